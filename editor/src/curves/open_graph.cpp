// Opening a descriptor's graph in the curve editor: the slot of its graph type is bound to the
// descriptor and becomes the open one. The Graph window that draws it is not built yet.
#include "curves/curves.h"

#include "properties/properties.h"

namespace vyr_editor {

// The graph-type table of a descriptor's kind; null for a folder.
static const vyr_vector_t<uint32_t>* kind_table(const Properties* properties, const vyr_effect_descriptor_s* descriptor) {
    switch (descriptor->type) {
    case vyr_type_effect: return &properties->graph_type_indexes[GraphListKind_Effect];
    case vyr_type_emitter: return &properties->graph_type_indexes[GraphListKind_Emitter];
    case vyr_type_ribbon_emitter: return &properties->graph_type_indexes[GraphListKind_Ribbon];
    default: return nullptr;
    }
}

// The place of graph `type` in the descriptor kind's list; VYR_NONE when the kind lacks it.
static uint32_t graph_index(const Properties* properties, const vyr_effect_descriptor_s* descriptor, uint32_t type) {
    const vyr_vector_t<uint32_t>* table = descriptor ? kind_table(properties, descriptor) : nullptr;
    return table && type < table->size ? table->data[type] : VYR_NONE;
}

bool SetCurrentGraph(Curves* curves, Properties* properties, vyr_effect_descriptor_s* owner, uint32_t type, uint32_t list_slot, bool uniform) {
    const uint32_t index = graph_index(properties, owner, type);
    if (index == VYR_NONE || type >= properties->graph_slots.size) {
        UnSetCurrentGraph(curves);
        return false;
    }
    if (curves->current_graph) curves->current_graph->graph_type = kNoGraphType;
    OpenGraph* slot = &properties->graph_slots.data[type];
    slot->graph_type = type;
    slot->descriptor = owner;
    slot->graph_ids[0] = {type, index, list_slot};
    slot->shown_id = 0;
    slot->id_count = 1;
    slot->selected_node = -1;
    slot->uniform = uniform ? 1 : 0;
    slot->descriptor_kind = owner->type;
    curves->current_graph = slot;
    return true;
}

uint32_t GetNearestGraphType(const Curves* curves, const Properties* properties, const vyr_effect_descriptor_s* descriptor) {
    const OpenGraph* open = curves->current_graph;
    if (!open || open->graph_type == kNoGraphType) return kNoGraphType;
    return graph_index(properties, descriptor, open->graph_type) != VYR_NONE ? open->graph_type : kNoGraphType;
}

} // namespace vyr_editor
