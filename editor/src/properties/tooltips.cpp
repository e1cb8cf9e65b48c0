// The property editor's release.
#include "properties/properties.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

void ReleaseProperties(Properties* properties) {
    properties->property_index_map.free();
    properties->property_alias_map.free();
    ReleasePropertyTables(properties);
    properties->change_tiers.free();
    for (OpenGraph& slot : properties->graph_slots) {
        for (vyr_graph_s& graph : slot.working_graphs) vyr_FreeGraph(&graph);
        slot.node_selection.free();
    }
    properties->graph_slots.free();
    for (vyr_vector_t<uint32_t>& table : properties->graph_type_indexes) table.free();
    properties->shared_graphs.free();
    ReleaseForceRows(&properties->force_rows);
}

} // namespace vyr_editor
