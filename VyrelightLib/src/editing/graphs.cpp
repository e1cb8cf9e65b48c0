// The editing interface's graphs: lookups, types and presets, nodes, handles, edits and their lines.
#include "vyrelight_editing.h"

// Forwards the public graph calls to the model's internal graph functions, which do the lookups,
// sampling, edits and writing. Graphs are reached through an effect and an index or through a
// library and an id, and the calls further down then work on that graph or on one of its nodes.
// Arguments go on in the order given and results come back unchanged; vyr_ResetGraph is the one
// call that adds a value of its own. Nothing is checked or remembered here between calls.
vyr_graph_s* vyr_GetEffectGraph(vyr_effect_descriptor_s* descriptor, uint32_t index) { return vyr__get_effect_graph_by_index(descriptor, index); }
// Uses a different internal lookup from vyr_GetEffectGraph, so an index for one shouldn't be
// assumed to fit the other.
vyr_graph_s* vyr_GetEffectTransformGraph(vyr_effect_descriptor_s* descriptor, uint32_t index) { return vyr__get_effect_transform_graph_by_index(descriptor, index); }
// Types and indices are both plain uint32_t here, so the compiler won't notice a type passed where
// an index is expected.
uint32_t vyr_GetEffectGraphIndex(vyr_effect_descriptor_s* descriptor, uint32_t type) { return vyr__get_effect_graph_index_by_type(descriptor, type); }
// Both arguments are uint32_t, so swapping kind and type compiles without complaint.
uint32_t vyr_GraphListIndexOfType(uint32_t kind, uint32_t type) { return vyr__graph_list_index_of_type(kind, type); }
vyr_graph_list_s* vyr_GetLibraryGraphList(vyr_library_s* library, uint32_t slot) { return vyr__get_library_graph_list(library, slot); }
// The id is passed by value, so the lookup can't alter the caller's copy.
vyr_graph_s* vyr_GetGraph(vyr_library_s* library, vyr_graph_id_s id) { return vyr__get_graph(library, id); }
uint32_t vyr_AddLibraryGraphs(vyr_library_s* library, uint32_t kind) { return vyr__add_library_graphs(library, kind); }
uint32_t vyr_AddLibraryTransformGraphs(vyr_library_s* library) { return vyr__add_library_transform_graphs(library); }
vyr_str_t<64> vyr_GraphTypeName(uint32_t type) { return vyr__graph_type_to_property_string(type); }
// The type alone isn't enough: the caller has to say whether the graph is a transform graph, as
// nothing at this level works that out.
vyr_change_tier vyr_GetGraphChangeTier(uint32_t type, bool transform) { return vyr__get_graph_change_tier(type, transform); }
// The limits depend on the preset alone, so they can be asked for before a graph exists.
vyr_vec2_t vyr_GetMaxGraphValues(vyr_graph_preset preset) { return vyr__get_max_graph_values(preset); }
vyr_vec2_t vyr_GetMinGraphValues(vyr_graph_preset preset) { return vyr__get_min_graph_values(preset); }
// Curve limits come from a separate lookup from the node limits of vyr_GetMaxGraphValues, so one
// pair must not stand in for the other.
vyr_vec2_t vyr_GetMaxGraphCurveValues(vyr_graph_preset preset) { return vyr__get_max_graph_curve_values(preset); }
vyr_vec2_t vyr_GetMinGraphCurveValues(vyr_graph_preset preset) { return vyr__get_min_graph_curve_values(preset); }
bool vyr_GraphCurvesCanOvershoot(vyr_graph_preset preset) { return vyr__graph_curves_can_overshoot(preset); }
bool vyr_IsColorGraphType(uint32_t type) { return vyr__is_color_graph_type(type); }
bool vyr_IsGPUGraphType(uint32_t type) { return vyr__is_gpu_graph_type(type); }
bool vyr_IsTransformGraphType(uint32_t type) { return vyr__is_transform_graph_type(type); }
bool vyr_IsAngleGraphType(uint32_t type) { return vyr__is_angle_graph_type(type); }
bool vyr_IsAngleOvertimeGraphType(uint32_t type) { return vyr__is_angle_overtime_graph_type(type); }
bool vyr_IsGlobalPercentageGraphType(uint32_t type) { return vyr__is_global_percentage_graph_type(type); }
bool vyr_IsOvertimePercentageGraphType(uint32_t type) { return vyr__is_overtime_percentage_graph_type(type); }
bool vyr_IsOtherGraphType(uint32_t type) { return vyr__is_everythine_else_graph_type(type); }
// Tests a graph, where vyr_IsAngleGraphType tests a bare type number; a caller holding only the
// type needs the latter.
bool vyr_IsAngleGraph(const vyr_graph_s* graph) { return vyr__is_angle_graph(graph); }
bool vyr_IsFactorGraph(const vyr_graph_s* graph) { return vyr__is_factor_graph(graph); }
bool vyr_IsLerpGraph(const vyr_graph_s* graph) { return vyr__is_lerp_graph(graph); }
bool vyr_IsOverlengthGraph(const vyr_graph_s* graph) { return vyr__is_overlength_graph(graph); }
bool vyr_IsOvertimeGraph(const vyr_graph_s* graph) { return vyr__is_overtime_graph(graph); }
bool vyr_IsPositionOvertimeGraph(const vyr_graph_s* graph) { return vyr__is_overtime_graph_that_does_affect_position(graph); }
uint32_t vyr_GraphNodeCount(const vyr_graph_s* graph) { return vyr__graph_node_count(graph); }
// The constness of the graph picks the overload: a mutable graph gives a node that can be written,
// a const graph gives a read-only one through the version below.
vyr_attribute_node_s* vyr_GraphNode(vyr_graph_s* graph, uint32_t i) { return vyr__graph_node(graph, i); }
const vyr_attribute_node_s* vyr_GraphNode(const vyr_graph_s* graph, uint32_t i) { return vyr__graph_node(graph, i); }
// Goes from a node to its position, the opposite direction to vyr_GraphNode.
uint32_t vyr_GraphNodePosition(const vyr_graph_s* graph, const vyr_attribute_node_s* node) { return vyr__graph_node_position(graph, node); }
// Gives a read-only node even for a mutable graph, as there is no second overload here.
const vyr_attribute_node_s* vyr_GetGraphLastNode(const vyr_graph_s* graph) { return vyr__get_graph_last_node(graph); }
float vyr_GraphNodeValue(const vyr_graph_s* graph, uint32_t i) { return vyr__graph_value_by_index(graph, i); }
float vyr_GetGraphFirstValue(const vyr_graph_s* graph) { return vyr__get_graph_first_value(graph); }
// Hands out a writable float. A write through it passes through none of the edit functions here,
// so whatever should follow an edit is left to the caller.
float* vyr_GetGraphFirstValuePointer(vyr_graph_s* graph) { return vyr__link_graph_first_value(graph); }
float vyr_GetGraphLastValue(const vyr_graph_s* graph) { return vyr__get_graph_last_value(graph); }
float vyr_GetGraphMaxValue(const vyr_graph_s* graph) { return vyr__get_graph_max_value(graph); }
// Takes an age, while vyr_SampleGraph takes a fraction and vyr_SampleMultiNodeGraph a frame. All
// three are plain floats, so passing the wrong one compiles and gives a wrong value.
float vyr_GetGraphValueByAge(const vyr_graph_s* graph, float age) { return vyr__get_graph_value_by_age(graph, age); }
float vyr_GetLinearGraphValue(const vyr_graph_s* graph, float fraction) { return vyr__get_linear_graph_value_by_percent_of_life(graph, fraction); }
float vyr_SampleGraph(const vyr_graph_s* graph, float fraction) { return vyr__sample_graph(graph, fraction); }
// The oscillator time is a double while the frame is a float, so a clock kept in double isn't
// narrowed on its way in.
float vyr_SampleMultiNodeGraph(const vyr_graph_s* graph, float frame, double oscillator_time) { return vyr__sample_multi_node_graph(graph, frame, oscillator_time); }
vyr_str_t<256> vyr_GetGraphPropertyText(const vyr_graph_s* graph, const vyr_str_t<256>* key) { return vyr__get_graph_property_as_string(graph, key); }
vyr_str_t<32> vyr_GraphEasingName(uint32_t easing) { return vyr__graph_sampling_type_to_string(easing); }
vyr_str_t<32> vyr_ColorInterpolationName(uint32_t mode) { return vyr__get_color_interpolation_as_string(mode); }
bool vyr_IsNodeCurved(const vyr_attribute_node_s* node) { return vyr__is_node_curve(node); }
bool vyr_NodeCurvesAreInitialised(const vyr_attribute_node_s* node) { return vyr__node_curves_are_initialised(node); }
// Takes no true or false argument, so at this level it can't be used to clear the mark.
void vyr_SetNodeCurvesInitialised(vyr_attribute_node_s* node) { vyr__set_node_curve_initialised(node); }
void vyr_InitGraph(vyr_graph_s* graph, uint32_t bucket_size) { vyr__init_graph(graph, bucket_size); }
// The pointer arrives by value, so the caller's own variable is unchanged after the call and has
// to be reset by the caller if it is kept.
void vyr_FreeGraph(vyr_graph_s* graph) { vyr__free_graph(graph); }
// The source comes first and the target second, the reverse of vyr_CopyStream.
void vyr_CopyGraph(const vyr_graph_s* source, vyr_graph_s* target, bool copy_all) { vyr__copy_graph(source, target, copy_all); }
// The source list isn't const, so a caller holding a const list can't pass it.
void vyr_CopyGraphList(vyr_graph_list_s* source, vyr_graph_list_s* target) { vyr__copy_graph_list(source, target); }
// The three sources come first and then the three targets, each in red, green, blue order. The
// sources share one type and so do the targets, so a swapped channel compiles and goes unnoticed.
void vyr_CopyGraphColors(const vyr_graph_s* from_red, const vyr_graph_s* from_green, const vyr_graph_s* from_blue, vyr_graph_s* to_red, vyr_graph_s* to_green, vyr_graph_s* to_blue) { vyr__copy_graph_colors(from_red, from_green, from_blue, to_red, to_green, to_blue); }
// The internal reset's last argument is fixed at 0.0f; vyr_ResetGraphNodes passes no such value.
void vyr_ResetGraph(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes) { vyr__reset_graph(graph, value, preset, add_nodes, 0.0f); }
void vyr_ResetGraphNodes(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes) { vyr__reset_graph_nodes(graph, value, preset, add_nodes); }
vyr_attribute_node_s* vyr_ClearGraphToOne(vyr_graph_s* graph, float value) { return vyr__clear_graph_to_one(graph, value); }
void vyr_ClearLerpGraph(vyr_graph_s* graph) { vyr__clear_lerp_graph(graph); }
void vyr_TruncateGraphNodes(vyr_graph_s* graph, uint32_t count) { vyr__truncate_graph_nodes(graph, count); }
// The flags sit between the value and the handle coordinates. A float put there by mistake is
// converted to an integer, so 0.5f would arrive as 0 and the later coordinates would each be one
// place off.
vyr_attribute_node_s* vyr_AddGraphNode(vyr_graph_s* graph, float frame, float value, uint32_t flags, float left_x, float left_y, float right_x, float right_y) { return vyr__add_graph_node_values(graph, frame, value, flags, left_x, left_y, right_x, right_y); }
// Has the same arguments as vyr_AddGraphNode but a separate internal operation, so the two aren't
// interchangeable.
vyr_attribute_node_s* vyr_AppendGraphNode(vyr_graph_s* graph, float frame, float value, uint32_t flags, float left_x, float left_y, float right_x, float right_y) { return vyr__append_graph_node_values(graph, frame, value, flags, left_x, left_y, right_x, right_y); }
// Takes only a frame and a value; a node that needs flags or handles goes in through the add or
// append call.
vyr_attribute_node_s* vyr_InsertGraphNode(vyr_graph_s* graph, float frame, float value) { return vyr__insert_graph_node(graph, frame, value); }
// The caller's node pointer isn't cleared by the call, so it must not be relied on once the node
// is deleted.
bool vyr_DeleteGraphNode(vyr_graph_s* graph, vyr_attribute_node_s* node) { return vyr__delete_graph_node(graph, node); }
// The frame and value are passed as pointers to non-const floats, so the call may write to them;
// read them again afterwards instead of assuming that the requested numbers were kept.
bool vyr_SetGraphNode(vyr_graph_s* graph, vyr_attribute_node_s* node, float* frame, float* value) { return vyr__set_node(graph, node, frame, value); }
// The left flag chooses which handle is meant, and there is no result to test. As in
// vyr_SetGraphNode, the frame and value may be changed through their pointers.
void vyr_SetGraphNodeHandle(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float* frame, float* value) { vyr__set_node_curve(graph, node, left, frame, value); }
void vyr_SetAdjacentNodeCurves(vyr_graph_s* graph, vyr_attribute_node_s* node) { vyr__set_adjacent_node_curves(graph, node); }
void vyr_SetNodeCurveFrames(vyr_graph_s* graph) { vyr__set_node_curve_frames(graph); }
void vyr_UnsetNodeCurves(vyr_graph_s* graph, uint32_t i) { vyr__unset_curves(graph, i); }
void vyr_ClampGraphNodes(vyr_graph_s* graph) { vyr__clamp_graph_nodes(graph); }
// The graph is const and the node isn't, so it is the node that this call may change, while
// vyr_ClampGraphNodes takes the whole graph as mutable.
void vyr_ClampGraphNode(const vyr_graph_s* graph, vyr_attribute_node_s* node) { vyr__clamp_node(graph, node); }
void vyr_FlipGraph(vyr_graph_s* graph) { vyr__flip_graph(graph); }
bool vyr_SortGraph(vyr_graph_s* graph) { return vyr__sort_graph(graph); }
void vyr_ReindexGraph(vyr_graph_s* graph) { vyr__reindex_graph(graph); }
void vyr_ResetEffectGraphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) { vyr__reset_effect_graphs(descriptor, add_nodes); }
// Neither this call nor vyr_ResetEffectGraphs calls the other here, so a caller who wants both
// sets reset should make both calls.
void vyr_ResetTransformGraphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) { vyr__reset_transform_graphs(descriptor, add_nodes); }
void vyr_UpdateGraphOscillator(vyr_graph_s* graph) { vyr__update_graph_wide_oscillator(graph); }
void vyr_UpdateLerpGraph(vyr_graph_s* graph) { vyr__update_lerp_graph(graph); }
// The recurse flag is the caller's choice and has no default visible at this call, so pass it
// deliberately when an effect has children.
void vyr_UpdateLerpGraphsOfEffect(vyr_effect_descriptor_s* descriptor, bool recurse) { vyr__update_lerp_graphs_of_effect(descriptor, recurse); }
// The stream comes before the graph here, while the two writers below take the name first and the
// stream last.
bool vyr_WriteGraphLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream, const vyr_graph_s* graph, bool with_name) { return vyr__add_graph_to_stream(descriptor, stream, graph, with_name); }
// Writes nodes only by its own internal call; the settings line has its own writer,
// vyr_WriteGraphSettingsLine.
bool vyr_WriteGraphNodeLines(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream) { return vyr__stream_graph(name, descriptor, graph, stream); }
bool vyr_WriteGraphSettingsLine(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream) { return vyr__stream_graph_properties(name, descriptor, graph, stream); }
// Forces, their graph nodes and their graph settings are written by three separate calls, each
// with its own result, so a caller who writes all of them has three results to check.
bool vyr_WriteForceLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) { return vyr__stream_emitter_forces(descriptor, stream); }
bool vyr_WriteForceGraphNodeLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) { return vyr__stream_emitter_force_graphs(descriptor, stream); }
bool vyr_WriteForceGraphSettingsLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) { return vyr__stream_emitter_force_graph_properties(descriptor, stream); }
