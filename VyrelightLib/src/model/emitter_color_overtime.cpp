// Adding one colour over a particle's life to an emitter or ribbon emitter: a node in each of its
// red, green and blue graphs. Kept apart from the list code so that the list code does not pull in
// the node operations.

#include "vyrelight.h"

vyr_attribute_node_s* vyr__add_emitter_color_overtime(vyr_effect_descriptor_s* descriptor, float frame, vyr_vec3_t rgb) {
    // Indexes of the red, green and blue over-life graphs in the descriptor's own list.
    uint32_t red;
    if (descriptor->type == vyr_type_emitter) red = 31;
    else if (descriptor->type == vyr_type_ribbon_emitter) red = 13;
    else return nullptr;

    vyr_graph_s* graphs[3] = {vyr__get_effect_graph_by_index(descriptor, red), vyr__get_effect_graph_by_index(descriptor, red + 1),
                              vyr__get_effect_graph_by_index(descriptor, red + 2)};
    if (!graphs[0] || !graphs[1] || !graphs[2]) return nullptr;
    vyr__add_graph_node_values(graphs[0], frame, rgb.x, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    vyr__add_graph_node_values(graphs[1], frame, rgb.y, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    return vyr__add_graph_node_values(graphs[2], frame, rgb.z, 0, 0.0f, 0.0f, 0.0f, 0.0f);
}
