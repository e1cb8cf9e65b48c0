// The graph and emitter tests the insight reports are built from: whether a graph changes over time,
// holds a value other than its default, and whether an emitter's particles really move, spin or
// stretch. Comparisons are written so that a NaN counts as non-zero and as different.
#include "insights/insights.h"

#include "curves/curves.h"

namespace vyr_editor {

namespace {

// Minus zero equals 0.0f, so it counts as zero here.
bool nonzero(float value) { return !(value == 0.0f); }
bool differ(float a, float b) { return !(a == b); }

bool graph_is_curved(const vyr_graph_s* graph) { return graph->flags & VYR_GRAPH_BEZIER; }

// Comparing neighbours is enough, since a run of equal neighbours holds one value throughout. The
// test is exact, so nodes at 1.0 and 1.001 already count as a change. Writing `i + 1 < count`
// keeps an empty graph out of the loop, where an unsigned `count - 1` would wrap round to a huge
// number.
bool graph_nodes_differ(const vyr_graph_s* graph) {
    const uint32_t count = vyr_GraphNodeCount(graph);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const vyr_attribute_node_s* node = vyr_GraphNode(graph, i);
        const vyr_attribute_node_s* next = vyr_GraphNode(graph, i + 1);
        if (differ(node->value, next->value)) return true;
        // Two nodes at 1 still bulge between them when a handle sits at 1.5. Only the right handle
        // of the earlier node and the left handle of the later one shape a segment, so the outer
        // handles of the first and last node are left out.
        if (graph_is_curved(graph) && (differ(node->value, node->right_y) || differ(next->value, next->left_y))) return true;
    }
    return false;
}

// "Has values" of a graph that may be missing from the list.
bool has_values(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    const vyr_graph_s* graph = DescriptorGraph(descriptor, index);
    return graph && GraphHasValues(graph);
}

// The overtime graph scales the base and variation amounts, so a base of 2 under an overtime graph
// held at 0 comes to nothing. EmitterHasWeight relies on the same rule.
bool axis_spins(vyr_effect_descriptor_s* emitter, uint32_t overtime, uint32_t base, uint32_t variation) {
    return has_values(emitter, overtime) && (has_values(emitter, base) || has_values(emitter, variation));
}

// Two pi, a full turn in radians, which EmitterPathIsExtruded compares with the arc size exactly.
constexpr float kFullTurn = 6.28318530717958647692f;

} // namespace

bool GraphChangesOvertime(const vyr_graph_s* graph) {
    // This test comes first so that nodes at 0 and 5 under constant easing read as unchanging.
    // Callers then judge such a graph by its first value alone.
    if (graph->easing == vyr_easing_constant) return false;
    if (GraphOscillates(graph)) return true;
    return graph_nodes_differ(graph);
}

float GraphFirstValue(const vyr_graph_s* graph) { return vyr_GraphNodeCount(graph) ? vyr_GraphNode(graph, 0)->value : 0.0f; }

bool GraphHasValues(const vyr_graph_s* graph) {
    // The first test catches a graph running from 0 to 1, which its first value alone would make
    // look empty.
    return GraphChangesOvertime(graph) || (vyr_GraphNodeCount(graph) && nonzero(GraphFirstValue(graph)));
}

bool GraphIsDefault(const vyr_graph_s* graph, float value) {
    // An empty graph is default for whatever `value` is asked about. Nodes at 1 and 1 match a
    // `value` of 1, while nodes at 1 and 2 match none.
    return !GraphChangesOvertime(graph) && (vyr_GraphNodeCount(graph) == 0 || !differ(GraphFirstValue(graph), value));
}

bool GraphIsDefaultRamp(const vyr_graph_s* graph, float start, float end) {
    if (vyr_GraphNodeCount(graph) != 2) return false;
    return !differ(vyr_GraphNode(graph, 0)->value, start) && !differ(vyr_GraphNode(graph, 1)->value, end) && !GraphOscillates(graph);
}

bool GraphEasedOscillates(const vyr_graph_s* graph) { return graph->easing != vyr_easing_constant && GraphOscillates(graph); }

namespace {
// Static storage lets the two functions below return its address. Missing graphs share this one
// object, so it has to stay empty.
const vyr_graph_s kNoGraph = {}; // what a missing graph reads as: no nodes
} // namespace

// The result is not null, so it can go straight into the graph tests, which read through the
// pointer without checking it.
const vyr_graph_s* InsightGraph(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    const vyr_graph_s* graph = DescriptorGraph(descriptor, index);
    return graph ? graph : &kNoGraph;
}

const vyr_graph_s* InsightTransformGraph(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    const vyr_graph_s* graph = descriptor && descriptor->library ? vyr_GetEffectTransformGraph(descriptor, index) : nullptr;
    return graph ? graph : &kNoGraph;
}

vyr_graph_s* DescriptorGraph(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    if (!descriptor || !descriptor->library) return nullptr;
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(descriptor->library, descriptor->common.graph_list);
    // Emitters and ribbons number their graphs differently, so an index from the wrong enum that
    // happens to be in range passes this check and yields another graph.
    if (!list || index >= list->graphs.size) return nullptr;
    // This points into the library's own array, so it must not be kept across a change that
    // reallocates or frees the list.
    return &list->graphs.data[index];
}

bool EmitterHasVelocity(vyr_effect_descriptor_s* emitter) { return has_values(emitter, vyr_emitter_graph_overtime_velocity); }

bool EmitterHasStretch(vyr_effect_descriptor_s* emitter) {
    return EmitterHasVelocity(emitter) && has_values(emitter, vyr_emitter_graph_overtime_stretch);
}

bool EmitterHasWeight(vyr_effect_descriptor_s* emitter) {
    return axis_spins(emitter, vyr_emitter_graph_overtime_weight, vyr_emitter_graph_base_weight, vyr_emitter_graph_variation_weight);
}

bool EmitterHasSpin(vyr_effect_descriptor_s* emitter, uint32_t billboarding_option) {
    if (axis_spins(emitter, vyr_emitter_graph_overtime_roll_spin, vyr_emitter_graph_base_roll_spin, vyr_emitter_graph_variation_roll_spin))
        return true;
    if (billboarding_option != 1 && billboarding_option != 3) return false;
    return axis_spins(emitter, vyr_emitter_graph_overtime_pitch_spin, vyr_emitter_graph_base_pitch_spin, vyr_emitter_graph_variation_pitch_spin) ||
           axis_spins(emitter, vyr_emitter_graph_overtime_yaw_spin, vyr_emitter_graph_base_yaw_spin, vyr_emitter_graph_variation_yaw_spin);
}

bool EmitterHasNoise(vyr_effect_descriptor_s* emitter) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const uint32_t type = shared ? shared->emission_type : 0;
    const uint32_t follows = VYR_PROPERTY_EDGE_TRAVERSAL | VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    // Either flag is enough. Other emission types go on to the turbulence test even with a flag
    // set.
    if ((type == vyr_emission_line || type == vyr_emission_path) && (emitter->common.property_flags & follows)) return false;
    return has_values(emitter, vyr_emitter_graph_overtime_velocity_turbulance);
}

bool EmitterHasMotionRandomness(vyr_effect_descriptor_s* emitter) { return has_values(emitter, vyr_emitter_graph_overtime_motion_randomness); }

bool EmitterHasPath(vyr_effect_descriptor_s* descriptor) {
    if (descriptor->type == vyr_type_ribbon_emitter) return true;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    return shared && shared->emission_type == vyr_emission_path;
}

bool EmitterPathIsExtruded(vyr_effect_descriptor_s* descriptor) {
    const vyr_emitter_path_s* path = vyr_GetEmitterPath(descriptor);
    if (!path) return false;
    const bool ribbon = descriptor->type == vyr_type_ribbon_emitter;
    const uint32_t arc_size = ribbon ? (uint32_t)vyr_ribbon_graph_arc_size : (uint32_t)vyr_emitter_graph_arc_size;
    const uint32_t arc_offset = ribbon ? (uint32_t)vyr_ribbon_graph_arc_offset : (uint32_t)vyr_emitter_graph_arc_offset;
    const uint32_t extrusion = ribbon ? (uint32_t)vyr_ribbon_graph_extrusion : (uint32_t)vyr_emitter_graph_extrusion;
    if (path->path_extrusion_type == vyr_path_extrusion_arc) {
        const vyr_graph_s* size = DescriptorGraph(descriptor, arc_size);
        if (!size || !GraphHasValues(size)) return false;
        // This has to precede the full-turn test, because an arc that starts at a full turn and
        // then shrinks is still extruded.
        if (GraphChangesOvertime(size)) return true;
        if (vyr_GraphNodeCount(size) && differ(GraphFirstValue(size), kFullTurn)) return true;
        // Only a steady full turn gets this far, and it counts as extruded only when the offset
        // has values.
        return has_values(descriptor, arc_offset);
    }
    if (path->path_extrusion_type == vyr_path_extrusion_linear) return has_values(descriptor, extrusion);
    return false;
}

} // namespace vyr_editor
