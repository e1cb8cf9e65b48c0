// The edit listeners' curve-editor part: the open graph and the slots follow what the door tells
// (a subtree forgotten, another effect selected, a revision moved), and the Graphs window's names
// of the graph types name them in a revision's description. The composition root registers these.
#include "curves/curves.h"

namespace vyr_editor {

void ForgetGraphSlots(Curves* curves, const vyr_effect_descriptor_s* top) {
    for (OpenGraph& slot : curves->graph_slots) {
        if (!slot.descriptor) continue;
        bool inside = !top;
        for (const vyr_effect_descriptor_s* d = slot.descriptor; d && !inside; d = d->parent) inside = d == top;
        if (!inside) continue;
        slot.descriptor = nullptr;
        if (top && curves->current_graph == &slot) UnSetCurrentGraph(curves);
    }
    if (!top) UnSetCurrentGraph(curves);
}

void CloseGraphOfOtherEffect(Curves* curves, const vyr_effect_descriptor_s* previous, const vyr_effect_descriptor_s* effect) {
    if (previous && effect && previous->path_hash != effect->path_hash && curves->current_graph) UnSetCurrentGraph(curves);
}

void FollowRevisionGraph(Curves* curves, const GraphTables* tables, const vyr_effect_change_t& revision, RevisionGraph graph) {
    if (graph == RevisionGraph_Keep) return;
    vyr_effect_descriptor_s* descriptor = revision.descriptor;
    if (graph == RevisionGraph_Close || revision.graph_index < 0 || revision.graph_type >= vyr_graph_none) {
        UnSetCurrentGraph(curves);
        return;
    }
    // Width and height open as one where the graph's padlock says so.
    const uint32_t type = revision.graph_type;
    bool uniform = false;
    if (descriptor->type == vyr_type_effect) {
        uniform = (descriptor->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_base_width || type == vyr_graph_variation_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_overtime_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) != 0;
    }
    SetCurrentGraph(curves, tables, descriptor, type, vyr_GetEffectGraphIndex(descriptor, type), uniform);
}

const char* GraphSlotTitle(const Curves* curves, uint32_t graph_type) {
    const vyr_vector_t<OpenGraph>& slots = curves->graph_slots;
    return graph_type < slots.size ? slots.data[graph_type].graph_name : nullptr;
}

} // namespace vyr_editor
