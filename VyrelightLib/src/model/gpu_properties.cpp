// The two words of a particle emitter's GPU particle-properties row that depend on other records:
// the packed colour-ramp location and the image index of its shape; for one emitter, the direct
// emitters of an effect, or every emitter of a library.

#include <string.h>

#include "vyrelight.h"

uint32_t vyr__pack_color_ramp_location(uint32_t location) {
    return ((location >> 16) & 0x7FFFu) << 8 | (location & 0xFFFFu);
}

void vyr__update_emitter_gpu_properties(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type != vyr_type_emitter) return;
    vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(descriptor);
    if (!gpu) return;
    const vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    gpu->color_ramp_location = list ? vyr__pack_color_ramp_location(list->color_ramp_location) : 0;
    vyr__update_emitter_image_index(descriptor);
}

void vyr__update_effect_gpu_properties(vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    for (uint32_t i = 0; i < effect->children.size; i++) vyr__update_emitter_gpu_properties(effect->children.data[i]);
}

void vyr__update_all_library_gpu_properties(vyr_library_s* library) {
    if (!library) return;
    vyr__walk_library(library, [](vyr_effect_descriptor_s* descriptor) {
        vyr__update_emitter_gpu_properties(descriptor);
        return false;
    });
}
