// Vyrelight for editing tools: what an editor of effect libraries needs of the particle library beyond
// what a game does. It reaches into the model (descriptors, their property records and graphs) and
// keeps what derives from them in step, and it brings an edit into the effects a stage is running,
// under the library's rules. A tool includes this header (it includes vyrelight.h); a game needs only
// vyrelight.h.
//
// Index
//   [SECTION] Descriptors and the tree: walking, kinds and lookups, names and places, adding, copying,
//             hiding, emitters switched on and drawn
//   [SECTION] Property records: a descriptor's records, the library's record slots, property lines,
//             forces and emission settings
//   [SECTION] Graphs: finding them, types and presets, nodes and values, curve handles, graph edits,
//             graph and force lines of the library text
//   [SECTION] Derived values: what follows an edit of an emitter or of the library (maximum life,
//             control profile, state flags, GPU words, compute nodes, colour ramps, shapes)
//   [SECTION] Bookmarks, shapes, paths and sprite data
//   [SECTION] Files for tools: streams, safe writes, data files, packages, text
//   [SECTION] Maths, colours and hashing for tools
//   [SECTION] The running stage: effects in a stage, and edits brought into running instances
//
// Conventions: as vyrelight.h. The model's functions do not wait for a stage: a tool that edits a
// descriptor a stage is running waits for that stage first (vyr_CompleteStageWork), and then brings
// the edit in with the functions of the last section.
#pragma once

#include "vyrelight.h"

// =================================================================================================
// [SECTION] Descriptors and the tree
// =================================================================================================

// ---- Walking the tree --------------------------------------------------------------------------
// Visit every descriptor of `roots` (or of the library, its effect templates' effects included) and
// their subtrees depth first, each before its children, in display order. `visit(descriptor)` returns
// true to stop; the walk returns whether it was stopped. Deep trees cannot overflow the call stack.
template <typename Visit> bool vyr_WalkDescriptors(vyr_effect_descriptor_s* const* roots, uint32_t root_count, Visit visit) { return vyr__walk_descriptors(roots, root_count, visit); }
template <typename Visit> bool vyr_WalkLibrary(vyr_library_s* library, Visit visit) { return vyr__walk_library(library, visit); }

// ---- Kinds and lookups -------------------------------------------------------------------------
vyr_effect_descriptor_s* vyr_GetRootEffect(vyr_effect_descriptor_s* descriptor);                     // the effect at the top of its tree, stopping below folders; itself for a root
bool vyr_IsRootEffect(const vyr_effect_descriptor_s* descriptor);                                    // an effect at the top of the tree or directly in a folder
bool vyr_IsEmitter(const vyr_effect_descriptor_s* descriptor);                                       // a particle emitter or a ribbon emitter
bool vyr_EmitsFromAnotherEmitter(uint32_t emission_type);                                            // the emission type spawns from another emitter's particles
bool vyr_IsDescriptorHidden(const vyr_effect_descriptor_s* descriptor);                              // hidden: out of the path map, kept in its place
vyr_effect_descriptor_s* vyr_GetLibraryEffectByKey(vyr_library_s* library, uint64_t key);            // the descriptor with that key anywhere in the library; null when none
bool vyr_IsValidEffectKey(vyr_library_s* library, uint64_t key);                                     // the key names a descriptor of the library
bool vyr_IsFiniteEffect(vyr_effect_descriptor_s* effect);                                            // every child that is not hidden ends by itself
bool vyr_IsFiniteEmitter(vyr_effect_descriptor_s* descriptor);                                       // a single shot with a limit, or amounts that end at 0 or below
float vyr_GetEffectHighestLoopLength(const vyr_effect_descriptor_s* descriptor);                     // the largest loop length of it and its descendants
float vyr_GetEffectLifetime(vyr_effect_descriptor_s* effect, float frame_length);                    // 0 for an effect that never ends
vyr_preview_camera_settings_s* vyr_GetEffectCameraSettings(vyr_effect_descriptor_s* descriptor);     // its preview-camera record; null when it has none
void* vyr_GetDescriptorUserData(const vyr_effect_descriptor_s* descriptor);                          // the tool's pointer kept with the descriptor; null when none
void vyr_SetDescriptorUserData(vyr_effect_descriptor_s* descriptor, void* data);                     // stores the tool's pointer with the descriptor

// ---- Names, places and paths -------------------------------------------------------------------
void vyr_SetDescriptorName(vyr_effect_descriptor_s* descriptor, const char* name);                   // cut at 63 characters
void vyr_ReindexLibrary(vyr_library_s* library);                                                     // renumbers the library's descriptors after a change of the tree
void vyr_ReindexEffect(vyr_effect_descriptor_s* descriptor);                                         // renumbers the places of a descriptor's children
void vyr_UpdateLibraryEffectPaths(vyr_library_s* library);                                           // rebuilds every descriptor's path and the path map
void vyr_SetEffectLibraryPaths(vyr_effect_descriptor_s* descriptor);                                 // rebuilds the paths of a descriptor and its subtree

// The tree's own order: a root's place among the library's roots, a child's among its siblings.
vyr_effect_descriptor_s* vyr_MoveDescriptorUp(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);   // one place up; null when already first
vyr_effect_descriptor_s* vyr_MoveDescriptorDown(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // one place down; null when already last
vyr_effect_descriptor_s* vyr_MoveDescriptorTo(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position); // to `position` among its siblings, in one move; null when it is in no tree
bool vyr_RenameDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name); // false for an empty, clashing (ignoring case) or unusable name; the paths follow
bool vyr_DescriptorNameTaken(vyr_library_s* library, const vyr_effect_descriptor_s* parent, const vyr_effect_descriptor_s* descriptor, const char* name); // another of parent's children (the library's roots for no parent) has the name, ignoring case

// ---- Adding, copying, freeing and hiding descriptors -------------------------------------------
vyr_effect_descriptor_s* vyr_AddLibraryEffect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // appends a root (an effect; a folder stays a folder)
vyr_effect_descriptor_s* vyr_PlaceLibraryEffect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position); // a root at `position` (those from there move down one; past the end appends), in one placement
bool vyr_DetachDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);              // out of its parent's children or the roots, with its subtree; false when it is in no tree
vyr_effect_descriptor_s* vyr_AddLibraryFolder(vyr_library_s* library, const vyr_str_t<64>* name);    // a new root folder
vyr_effect_descriptor_s* vyr_AddEmitterToEffect(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, uint32_t type); // appends an emitter (1) or ribbon (2); a pairing with a non-sibling is dropped
vyr_effect_descriptor_s* vyr_AddEffectToEmitter(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* effect); // appends a sub-effect (or an effect to a folder)
vyr_effect_descriptor_s* vyr_CloneEffectIntoLibrary(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags); // detached deep copy of an effect for the library, paired emitters pointing at the copy's own
vyr_effect_descriptor_s* vyr_CloneEmitter(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags); // detached deep copy of an emitter, pairings as they are
void vyr_FreeDescriptor(vyr_effect_descriptor_s* descriptor);                                        // the whole subtree; ignores non-descriptors
void vyr_HideDescriptor(vyr_effect_descriptor_s* descriptor);                                        // out of the path map with its subtree; keeps its place
void vyr_ShowDescriptor(vyr_effect_descriptor_s* descriptor);                                        // back into the path map

// ---- Emitters switched on and drawn ------------------------------------------------------------
void vyr_EnableAllEmitters(vyr_effect_descriptor_s* descriptor);                                     // switches every emitter under the descriptor on
void vyr_DisableAllEmitters(vyr_effect_descriptor_s* descriptor);                                    // switches every emitter under the descriptor off
void vyr_DisableAllEmittersExcept(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept);   // switches every child of the effect off but `kept` (and the emitter `kept` spawns from)
void vyr_RenderOnlyEmitter(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept);          // draws only `kept` of the effect's emitters; the others still run
void vyr_RenderAllEmitters(vyr_effect_descriptor_s* effect);                                         // draws every emitter of the effect again

// =================================================================================================
// [SECTION] Property records
// =================================================================================================

// ---- The records of a descriptor ---------------------------------------------------------------
vyr_shared_emitter_properties_s* vyr_GetSharedProperties(vyr_effect_descriptor_s* descriptor);       // the descriptor's shared property record; null when it has none
vyr_particle_emitter_properties_s* vyr_GetParticleEmitterProperties(vyr_effect_descriptor_s* descriptor); // the particle-emitter record; null for other kinds
vyr_ribbon_emitter_properties_s* vyr_GetRibbonEmitterProperties(vyr_effect_descriptor_s* descriptor); // the ribbon-emitter record; null for other kinds
vyr_gpu_particle_properties_s* vyr_GetGPUParticleProperties(vyr_effect_descriptor_s* descriptor);    // the GPU-particle record of a particle emitter; null when it has none

// ---- The library's record slots ----------------------------------------------------------------
// The record at `slot` of one of the library's slot arrays; null for a null library or a slot past the array.
template <typename T> T* vyr_LibraryRecord(vyr_library_s* library, vyr_vector_t<T> vyr_library_s::*array, uint32_t slot) { return vyr__library_record(library, array, slot); }
uint32_t vyr_AllocateSharedProperties(vyr_library_s* library);                                       // a new shared property record (free list first); its slot
uint32_t vyr_AllocateParticleEmitterProperties(vyr_library_s* library);                              // a new particle-emitter record (free list first); its slot
uint32_t vyr_AllocatePreviewCameraSettings(vyr_library_s* library);                                  // a new preview-camera record (free list first) in view mode 0; its slot
uint32_t vyr_AllocateLibraryPath(vyr_library_s* library);                                            // a new, empty path record (free list first); its slot
uint32_t vyr_CloneSharedProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination); // a copy of the source library's record in the destination; its slot there
uint32_t vyr_CloneParticleEmitterProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination); // a copy of the source library's record in the destination; its slot there
uint32_t vyr_CloneRibbonEmitterProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination); // a copy of the source library's record in the destination; its slot there
uint32_t vyr_CloneGPUParticleProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination); // a copy of the source library's record in the destination; its slot there
void vyr_CopyParticleEmitterProperties(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target); // copies the settings of one particle-emitter record into another of the library
void vyr_FreeLibraryStateSlots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common); // gives the record slots of a descriptor's common state back to the library
void vyr_AddPreviewCameraSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);      // gives the effect a preview-camera record when it has none
void vyr_AddSpriteDataSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);         // gives the effect a sprite-data settings record when it has none
void vyr_AddSpriteSheetSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);        // gives the effect a sprite-sheet settings record when it has none
vyr_preview_camera_settings_s vyr_DefaultPreviewCameraSettings(uint32_t view_mode);                  // a preview-camera record with every default, in that view mode
vyr_sprite_sheet_settings_s vyr_DefaultSpriteSheetSettings(void);                                    // a sprite-sheet settings record with every default

// ---- Property lines (the library text's "name,value" lines) ------------------------------------
vyr_str_t<256> vyr_GetPropertyText(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key);  // the property's value as a library text writes it; empty for an unknown name
uint32_t vyr_GetPropertyCount(void);                                                                 // names of the property table ("name" is not among them)
const char* vyr_GetPropertyName(uint32_t index, uint32_t* kind);                                     // a name of the table, in the getter's search order, and its kind; null past the end
uint32_t vyr_SplitLinePieces(const char* text, uint64_t length, vyr_line_pieces_t* pieces, char delimiter, uint32_t max_pieces); // splits a library text line at the delimiter into at most max_pieces pieces; their count
void vyr_AssignPropertyLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);         // sets the property named by piece 0 to piece 1
void vyr_AssignPropertyText(vyr_effect_descriptor_s* descriptor, const char* key, const char* value);  // sets the named property to the value as a library text writes it; an unknown name changes nothing
void vyr_AssignGraphProperties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);      // applies a graph setting line to the named graph
void vyr_AssignGraphNodeLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);        // adds the node of a node line to the named graph
void vyr_AssignForceLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);            // fills one force slot of an emitter ("force", "force2", "force3")
void vyr_AssignForceGraphProperties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces); // setting line of a force's wave graph ("force_wave_N")
void vyr_AssignForceGraphNodeLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);   // adds the node of a node line of a force's wave graph ("force_wave_N")

// ---- Forces and emission settings --------------------------------------------------------------
vyr_force_s* vyr_AddEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t type);                // a new force of the type in the emitter's next free slot; null when all eight are in use
void vyr_DeleteEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t index);                    // removes the force at the index; the ones after it move up
bool vyr_MoveEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t from, uint32_t to);          // the ones between shift by one; false past the forces in use
void vyr_ClearEmitterForces(vyr_effect_descriptor_s* descriptor);                                    // removes every force of the emitter
void vyr_GetVortexFluctuation(const vyr_force_s* force, float time, float window, vyr_vortex_fluctuation_s* out); // the vortex force's fluctuation at `time` over a sampling `window`, both in seconds
vyr_emission_step_layout vyr_GetEmissionStepLayout(const vyr_angle_steps_s* steps);                  // the steps' layout from their bits: 2 when bit 2 is set, else 1 when bit 1 is, else 0
void vyr_SetEmissionStepLayout(vyr_angle_steps_s* steps, uint32_t layout);                           // any layout but 1 and 2 leaves both bits clear
float vyr_GridPointsSpawnAmount(const vyr_common_state_properties_s& common, const vyr_shared_emitter_properties_s* shared, float amount); // the particles one spawn of a grid emission gives for the amount
void vyr_SanitizeGPUEmitter(vyr_effect_descriptor_s* descriptor);                                    // drops what a run_on_gpu emitter cannot use; others untouched

// =================================================================================================
// [SECTION] Graphs
// =================================================================================================

// ---- Finding a descriptor's graphs -------------------------------------------------------------
vyr_graph_s* vyr_GetEffectGraph(vyr_effect_descriptor_s* descriptor, uint32_t index);                // the descriptor's property graph at the list index; null when it has none there
vyr_graph_s* vyr_GetEffectTransformGraph(vyr_effect_descriptor_s* descriptor, uint32_t index);       // the descriptor's transform graph at the list index; null when it has none there
uint32_t vyr_GetEffectGraphIndex(vyr_effect_descriptor_s* descriptor, uint32_t type);                // property list below 94, else transform list
uint32_t vyr_GraphListIndexOfType(uint32_t kind, uint32_t type);                                     // the reverse; VYR_NONE when the list has no such graph
vyr_graph_list_s* vyr_GetLibraryGraphList(vyr_library_s* library, uint32_t slot);                    // the library's graph list in that slot; null for a slot out of range
vyr_graph_s* vyr_GetGraph(vyr_library_s* library, vyr_graph_id_s id);                                // the graph an id names; null when it names none
uint32_t vyr_AddLibraryGraphs(vyr_library_s* library, uint32_t kind);                                // a list of the kind's graphs at their defaults, in a reused free slot or a new one; its slot
uint32_t vyr_AddLibraryTransformGraphs(vyr_library_s* library);                                      // a transform list (kind 5: roll, pitch, yaw, translate x, y, z); its slot

// ---- Graph types and presets -------------------------------------------------------------------
vyr_str_t<64> vyr_GraphTypeName(uint32_t type);                                                      // the name a library text gives the graph type; empty for unused types (54) and past 101
vyr_change_tier vyr_GetGraphChangeTier(uint32_t type, bool transform);                               // how a running effect takes an edit of this graph type
vyr_vec2_t vyr_GetMaxGraphValues(vyr_graph_preset preset);                                           // the preset's upper limits of a node: (last frame, largest value)
vyr_vec2_t vyr_GetMinGraphValues(vyr_graph_preset preset);                                           // the preset's lower limits of a node: (0, smallest value)
vyr_vec2_t vyr_GetMaxGraphCurveValues(vyr_graph_preset preset);                                      // the preset's upper limits of a curve handle: (last frame, largest value)
vyr_vec2_t vyr_GetMinGraphCurveValues(vyr_graph_preset preset);                                      // the preset's lower limits of a curve handle: (0, smallest value)
bool vyr_GraphCurvesCanOvershoot(vyr_graph_preset preset);                                           // curve handles may take values past the preset's limits
bool vyr_IsColorGraphType(uint32_t type);                                                            // an overtime colour channel: red, green, blue, blend factor, heat response (48-52)
bool vyr_IsGPUGraphType(uint32_t type);                                                              // a type of the GPU range, overtime intensity to factor intensity (55-93)
bool vyr_IsTransformGraphType(uint32_t type);                                                        // a graph of an effect's transform list (roll to translate z, 94-99)
bool vyr_IsAngleGraphType(uint32_t type);                                                            // a graph type whose values are angles
bool vyr_IsAngleOvertimeGraphType(uint32_t type);                                                    // the overtime direction graph (70), whose values are angles over a particle's life
bool vyr_IsGlobalPercentageGraphType(uint32_t type);                                                 // a global graph (0-16), whose values scale the emitters' as fractions
bool vyr_IsOvertimePercentageGraphType(uint32_t type);                                               // an overtime graph whose values are fractions (48-80 but velocity adjuster 53 and direction 70)
bool vyr_IsOtherGraphType(uint32_t type);                                                            // a type of none of the named groups
bool vyr_IsAngleGraph(const vyr_graph_s* graph);                                                     // the graph's values are angles: an angle type, overtime direction (70) or overlength fixed angle (86)
bool vyr_IsFactorGraph(const vyr_graph_s* graph);                                                    // a factor graph (life, size, velocity, intensity: 90-93)
bool vyr_IsLerpGraph(const vyr_graph_s* graph);                                                      // a graph whose sampled values are cached
bool vyr_IsOverlengthGraph(const vyr_graph_s* graph);                                                // a ribbon's overlength graph (81-89), sampled along the ribbon's length
bool vyr_IsOvertimeGraph(const vyr_graph_s* graph);                                                  // an overtime graph (48-80 but the velocity adjuster, 53), sampled over a particle's life
bool vyr_IsPositionOvertimeGraph(const vyr_graph_s* graph);                                          // an overtime graph that moves particles: velocity, weight, velocity turbulence, noise resolution, motion randomness (59, 63, 68, 71, 72)

// ---- Reading nodes and values ------------------------------------------------------------------
uint32_t vyr_GraphNodeCount(const vyr_graph_s* graph);                                               // the nodes of the graph; 0 when empty
vyr_attribute_node_s* vyr_GraphNode(vyr_graph_s* graph, uint32_t i);                                 // node i, to change (i below the count; not checked)
const vyr_attribute_node_s* vyr_GraphNode(const vyr_graph_s* graph, uint32_t i);                     // node i, to read (i below the count; not checked)
uint32_t vyr_GraphNodePosition(const vyr_graph_s* graph, const vyr_attribute_node_s* node);          // storage place of a node of the graph; VYR_NONE when it is not one
const vyr_attribute_node_s* vyr_GetGraphLastNode(const vyr_graph_s* graph);                          // the graph's last node; null when empty
float vyr_GraphNodeValue(const vyr_graph_s* graph, uint32_t i);                                      // node i's value (i below the count; not checked)
float vyr_GetGraphFirstValue(const vyr_graph_s* graph);                                              // the first node's value; 0 when empty
float* vyr_GetGraphFirstValuePointer(vyr_graph_s* graph);                                            // the first node's value, to edit in place; null when empty
float vyr_GetGraphLastValue(const vyr_graph_s* graph);                                               // the last node's value; 0 when empty
float vyr_GetGraphMaxValue(const vyr_graph_s* graph);                                                // largest node value (a constant two-node graph: its first); 0 when empty
float vyr_GetGraphValueByAge(const vyr_graph_s* graph, float age);                                   // the same without the oscillator; 0 when empty
float vyr_GetLinearGraphValue(const vyr_graph_s* graph, float fraction);                             // straight between the enclosing nodes; 0 when empty
float vyr_SampleGraph(const vyr_graph_s* graph, float fraction);                                     // a two-node graph at an eased fraction, from its nodes
float vyr_SampleMultiNodeGraph(const vyr_graph_s* graph, float frame, double oscillator_time);       // the graph's value at a frame, between its nodes and with its oscillator at `oscillator_time`; 0 when empty
vyr_str_t<256> vyr_GetGraphPropertyText(const vyr_graph_s* graph, const vyr_str_t<256>* key);        // the graph setting's value as a library text writes it; empty for an unknown name
vyr_str_t<32> vyr_GraphEasingName(uint32_t easing);                                                  // the name a library text gives an easing; empty for unknown easings
vyr_str_t<32> vyr_ColorInterpolationName(uint32_t mode);                                             // the name a library text gives a colour interpolation mode; "Unknown" for unknown modes

// ---- Curve handles -----------------------------------------------------------------------------
bool vyr_IsNodeCurved(const vyr_attribute_node_s* node);                                             // the node has curve handles
bool vyr_NodeCurvesAreInitialised(const vyr_attribute_node_s* node);                                 // the node's handles have been placed
void vyr_SetNodeCurvesInitialised(vyr_attribute_node_s* node);                                       // marks the node's handles as placed

// ---- Graph edits -------------------------------------------------------------------------------
void vyr_InitGraph(vyr_graph_s* graph, uint32_t bucket_size);                                        // zeroes the record and sets the node bucket size; it owns no storage yet
void vyr_FreeGraph(vyr_graph_s* graph);                                                              // frees the graph's node storage and leaves it empty; its settings stay
void vyr_CopyGraph(const vyr_graph_s* source, vyr_graph_s* target, bool copy_all);                   // copies the nodes (and with copy_all the settings) of source into target
void vyr_CopyGraphList(vyr_graph_list_s* source, vyr_graph_list_s* target);                          // copies every graph of one list into another
void vyr_CopyGraphColors(const vyr_graph_s* from_red, const vyr_graph_s* from_green, const vyr_graph_s* from_blue, vyr_graph_s* to_red, vyr_graph_s* to_green, vyr_graph_s* to_blue); // copies three colour channel graphs into the target channels
void vyr_ResetGraph(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes);       // puts the graph back to the preset with one value (and its nodes when asked)
void vyr_ResetGraphNodes(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes);  // as vyr_ResetGraph for the nodes only; the settings stay
vyr_attribute_node_s* vyr_ClearGraphToOne(vyr_graph_s* graph, float value);                          // leaves one node at frame 0 with the value clamped to the preset's limits; that node
void vyr_ClearLerpGraph(vyr_graph_s* graph);                                                         // empties the graph's sampled-value cache
void vyr_TruncateGraphNodes(vyr_graph_s* graph, uint32_t count);                                     // keeps the first count nodes and frees the buckets left empty
vyr_attribute_node_s* vyr_AddGraphNode(vyr_graph_s* graph, float frame, float value, uint32_t flags, float left_x, float left_y, float right_x, float right_y); // adds a node (with its handles) at its place by frame; null when memory runs out
vyr_attribute_node_s* vyr_AppendGraphNode(vyr_graph_s* graph, float frame, float value, uint32_t flags, float left_x, float left_y, float right_x, float right_y); // adds a node (with its handles) at the end; null when memory runs out
vyr_attribute_node_s* vyr_InsertGraphNode(vyr_graph_s* graph, float frame, float value);             // adds a node at its place by frame, keeping the nodes sorted; null when memory runs out
bool vyr_DeleteGraphNode(vyr_graph_s* graph, vyr_attribute_node_s* node);                            // false (nothing removed) for the last node
bool vyr_SetGraphNode(vyr_graph_s* graph, vyr_attribute_node_s* node, float* frame, float* value);   // moves the node to (frame, value) clamped to the preset (the first node stays at the first frame), its placed handles with it, and re-sorts; frame and value take what was set; true when the order changed
void vyr_SetGraphNodeHandle(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float* frame, float* value); // moves the node's left or right handle, clamped; frame and value take what was set
void vyr_SetAdjacentNodeCurves(vyr_graph_s* graph, vyr_attribute_node_s* node);                      // re-places the automatic handles of the node's neighbours
void vyr_SetNodeCurveFrames(vyr_graph_s* graph);                                                     // re-places the frames of every node's handles
void vyr_UnsetNodeCurves(vyr_graph_s* graph, uint32_t i);                                            // gives node i automatic handles again
void vyr_ClampGraphNodes(vyr_graph_s* graph);                                                        // keeps every node inside the preset's limits
void vyr_ClampGraphNode(const vyr_graph_s* graph, vyr_attribute_node_s* node);                       // puts one node (the graph's or a copy) inside the preset's limits, its handles as they are
void vyr_FlipGraph(vyr_graph_s* graph);                                                              // reverses the order of the node values (first with last), keeping their frames
bool vyr_SortGraph(vyr_graph_s* graph);                                                              // orders the nodes by frame; true when the order changed
void vyr_ReindexGraph(vyr_graph_s* graph);                                                           // renumbers the nodes' ids in their order
void vyr_ResetEffectGraphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);                     // puts every property graph of the descriptor back to its default
void vyr_ResetTransformGraphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);                  // puts every transform graph of the descriptor back to its default
void vyr_UpdateGraphOscillator(vyr_graph_s* graph);                                                  // refreshes the cache of the graph's oscillator settings
void vyr_UpdateLerpGraph(vyr_graph_s* graph);                                                        // rebuilds the graph's sampled-value cache (a two-node graph's, or a multi-node one's with its linear table)
void vyr_UpdateLerpGraphsOfEffect(vyr_effect_descriptor_s* descriptor, bool recurse);                // recomputes the sampled-value caches of a descriptor's graphs (and below, when asked)

// ---- Graph and force lines of the library text -------------------------------------------------
bool vyr_WriteGraphLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream, const vyr_graph_s* graph, bool with_name); // node lines, named by the graph's type or nameless
bool vyr_WriteGraphNodeLines(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream); // one node line per node, beginning with the name
bool vyr_WriteGraphSettingsLine(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream); // writes the graph's one settings line, beginning with the name; false when the stream cannot grow
bool vyr_WriteForceLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream);                 // one "force3,..." line per force in use of a particle emitter; unknown types skipped
bool vyr_WriteForceGraphNodeLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream);        // node lines of every force's wave graph, named "force_wave_<slot>"
bool vyr_WriteForceGraphSettingsLines(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream);    // settings line of every force's wave graph

// =================================================================================================
// [SECTION] Derived values
// =================================================================================================

// ---- What follows an edit of an emitter --------------------------------------------------------
float vyr_UpdateEmitterMaxLife(vyr_effect_descriptor_s* descriptor);                  // recomputes and stores the longest life an emitter's particles can have; returns it
void vyr_UpdateEmitterControlProfile(vyr_effect_descriptor_s* descriptor);            // sanitises, then recomputes a particle emitter's profile
void vyr_UpdateEmitterStateFlags(vyr_effect_descriptor_s* descriptor);                // recomputes cached_state_flags (0 for all but particle emitters)
void vyr_UpdateEmitterStatesOfEffect(vyr_effect_descriptor_s* effect);                // both words of each direct child; null does nothing
void vyr_UpdateSourceEmitterFlags(vyr_effect_descriptor_s* effect);                   // spawn-source marks of its emitters, recomputed from their pairings
void vyr_UpdateEmitterGPUProperties(vyr_effect_descriptor_s* descriptor);             // ramp word and image word of a particle emitter
void vyr_UpdateEffectGPUProperties(vyr_effect_descriptor_s* effect);                  // vyr_UpdateEmitterGPUProperties for every direct particle-emitter child of the effect

// ---- What follows an edit of the library -------------------------------------------------------
void vyr_UpdateEmitterComputeNodes(vyr_effect_descriptor_s* descriptor);              // one emitter in place, or the full rebuild
void vyr_UpdateAllComputeNodes(void);                                                 // full rebuild over every registered library
void vyr_AddComputeNodesOfTree(vyr_effect_descriptor_s* descriptor);                 // rows for the emitters of a subtree just placed, the others' rows left where they are
bool vyr_UpdateLibraryColorGraphs(vyr_library_s* library, uint32_t graph_list_index); // re-plot after an edit; true when the list took a new row
bool vyr_UpdateEffectColorGraphs(vyr_effect_descriptor_s* effect);                    // vyr_UpdateLibraryColorGraphs for the list of every direct child of the effect; true when any took a new row
void vyr_RebuildLibraryColorRamps(vyr_library_s* library);                            // fresh rows for every emitter list, equal ramps sharing one
uint32_t vyr_PackColorRampLocation(uint32_t location);                                // bitmap * 256 + row, without the private bit
void vyr_UpdateEmitterImageIndex(vyr_effect_descriptor_s* descriptor);                // points the emitter at its shape's current image
void vyr_UpdateLibraryImageIndexes(vyr_library_s* library);                           // points every emitter of the library at its shape's current image
void vyr_UpdateLibraryShapeReferences(vyr_library_s* library, uint64_t fallback_key); // re-links every emitter to its shape by key; a missing one takes the fallback key's
void vyr_UpdateRibbonBucketId(vyr_effect_descriptor_s* descriptor);                   // copies the ribbon's segment count into the key that picks its bucket
void vyr_InitialiseGraphIndexes(void);                                                // fills the current context's table of graph list indexes by name (its set-up does it); nothing without a context

// =================================================================================================
// [SECTION] Bookmarks, shapes, paths and sprite data
// =================================================================================================

// ---- Bookmarks ---------------------------------------------------------------------------------
uint32_t vyr_GetBookmarkCount(const vyr_effect_descriptor_s* descriptor);                            // the descriptor's bookmarks in use
uint32_t vyr_AddBookmark(vyr_effect_descriptor_s* descriptor, float time, const char* name);         // index after sorting; VYR_NONE when full
void vyr_RemoveBookmark(vyr_effect_descriptor_s* descriptor, uint32_t index);                        // removes the bookmark at the index; the later ones move up
void vyr_SetBookmarkName(vyr_bookmark_s* bookmark, const char* name);                                // cut to the bookmark's name size
void vyr_SetBookmarkFlag(vyr_effect_descriptor_s* descriptor, uint32_t index, uint32_t flag, bool on); // sets or clears a flag of the bookmark at the index
uint32_t vyr_SortBookmarks(vyr_effect_descriptor_s* descriptor, uint32_t index);                     // where `index` ends up
float vyr_GetPlayStartTime(const vyr_effect_descriptor_s* descriptor);                               // the time of the bookmark flagged as the play start; 0 when none

// ---- Shapes ------------------------------------------------------------------------------------
bool vyr_LibraryShapeExists(vyr_library_s* library, uint64_t key);                                   // the library has a shape with that key
void vyr_RecordShapeFile(vyr_library_s* library, uint64_t key, const char* file_name, const void* data, uint64_t size); // keeps the file's name and bytes as the library's shape under the key
bool vyr_RemoveLibraryShape(vyr_library_s* library, uint64_t key);                                   // removes the shape with the key; false when none
uint32_t vyr_RefreshLibraryShape(vyr_library_s* library, vyr_image_data_s* shape, const void* data, uint32_t size, uint32_t allow_resize, uint32_t frame_count, vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover, void* user_data); // replaces the shape's image with new bytes; a result code
bool vyr_IsSafeShapeFileName(const char* name);                                                      // one plain name fit for a shape line: no separator, "..", control character, "," or "=", no leading "."
vyr_image_format vyr_DetectImageFormat(const void* data, uint64_t size);                             // RGBA PNG (1) for bytes with a PNG signature, else raw RGBA (5)
vyr_image_format vyr_RefreshedImageFormat(const void* data, uint64_t size, vyr_image_format previous); // the kind of PNG or KTX2 the bytes hold (grey kept as alpha when `previous` was an alpha kind); unknown (0) when neither
bool vyr_ReadImageDimensions(const void* data, uint64_t size, uint32_t* width, uint32_t* height, uint32_t* frames, bool* is_ktx); // the image's size and frames from its header; false when it is neither a PNG nor a KTX2

// ---- Emitter paths -----------------------------------------------------------------------------
vyr_emitter_path_s* vyr_GetLibraryPath(vyr_library_s* library, uint32_t index);                      // the library's path at the index; null out of range
uint32_t vyr_AddLibraryPath(vyr_library_s* library);                                                 // a detached path: default settings, 32 points up the y axis, unbuilt
void vyr_CopyPath(const vyr_emitter_path_s* source, const char* label, vyr_emitter_path_s* destination); // settings and control points; destination left unbuilt
void vyr_BuildPathNodes(vyr_emitter_path_s* path);                                                   // nodes from control points + offset (reversed when flagged), then arc lengths
void vyr_SpacePathNodesEvenly(vyr_emitter_path_s* path, int32_t first, int32_t last);                // -1, -1: the whole path; then builds. Nothing with fewer than 4 points or first/last not 0 <= first < last <= n - 1

// ---- Sprite data -------------------------------------------------------------------------------
vyr_sprite_data_s* vyr_GetLibrarySpriteData(vyr_library_s* library, uint64_t path_hash, bool create); // the library's record for an effect; null when absent and not created
void vyr_RecordSpriteData(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings, vyr_sprite_data_s* sprite_data, float frame_rate, const float* camera_position, int32_t* progress); // records the effect's frames into sprite data as the settings ask
void vyr_FreeSpriteData(vyr_sprite_data_s* sprite_data);                                             // frees every block the record owns and leaves it empty and recordable
void vyr_BindSpriteData(vyr_sprite_data_s* sprite_data);                                             // points the four buffers at the record's own array structures again

// =================================================================================================
// [SECTION] Files for tools
// =================================================================================================

// ---- Streams and whole files -------------------------------------------------------------------
vyr_stream_s* vyr_CreateStream(void);                                                                // a zeroed stream of its own; vyr_DestroyStream frees it
void vyr_DestroyStream(vyr_stream_s* stream);                                                        // frees the stream's bytes and the record; ignores a wrong tag
bool vyr_CopyStream(vyr_stream_s* destination, const vyr_stream_s* source);                          // exact-size copy, position 0
vyr_stream_s vyr_ViewStream(const char* text, uint64_t length);                                      // a stream over text it does not own, for reading lines; never destroy it
bool vyr_WriteBytesToStream(vyr_stream_s* stream, const void* bytes, uint64_t length);               // appends the bytes at the stream's position; false when memory runs out
void vyr_ReadEntireFile(const char* path, vyr_stream_s* stream, bool add_nul);                       // unopenable: untouched; short read: emptied
FILE* vyr_OpenFile(const char* path, const char* mode);                                              // fopen; null on failure
bool vyr_PathIsFolder(const char* path);                                                             // exists and is a directory
bool vyr_SaveFile(const char* path, const void* bytes, size_t length);                               // writes the bytes to the path through a temporary file; false (old file intact) on any failure

// ---- Safe writes (a temporary file that replaces the target) -----------------------------------
bool vyr_BeginSafeFile(vyr_safe_file_s* file, const char* path);                                     // false when the path is too long or the temporary cannot be created
bool vyr_WriteSafeFile(vyr_safe_file_s* file, const void* bytes, size_t length);                     // false once any write has failed
bool vyr_CommitSafeFile(vyr_safe_file_s* file);                                                      // true only when every step succeeded and the target was replaced
void vyr_AbandonSafeFile(vyr_safe_file_s* file);                                                     // closes and removes the temporary; the target is untouched

// ---- Data files (the settings files of tools) --------------------------------------------------
vyr_data_types_dictionary_s* vyr_GetDataDictionary(void);                                            // the current context's data-file dictionary (filled on first use); null without a context
void vyr_InitialiseDataDictionary(vyr_data_types_dictionary_s* dictionary);                          // empties the key map (keeping its memory), enters the 354 keys, sets initialised
bool vyr_GetDataType(vyr_data_types_dictionary_s* dictionary, const char* key, size_t length, vyr_data_type* kind); // kind of the key's first length characters; false when unknown; safe from several threads
bool vyr_AddDataBool(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, bool value);       // adds or replaces a true/false entry (kind 5, value 0 or 1); false for an unusable key
bool vyr_AddDataInt(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, int value);         // adds or replaces an integer entry (kind 1, flag set when not zero); false for an unusable key
bool vyr_AddDataFloat(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, float value);     // adds or replaces a number entry (kind 3); false for an unusable key
bool vyr_AddDataText(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, const char* text); // adds or replaces a text entry (kind 0), cut at 511 characters, trailing line feeds and carriage returns dropped; false for an unusable key
bool vyr_AddDataColor(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, vyr_rgba8_s color); // adds or replaces a colour entry (kind 6: colour and signed value packed, flag set when not zero); false for an unusable key
const char* vyr_GetDataText(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key);            // the entry's text, valid until a new key is added; "" when absent
uint32_t vyr_GetDataColor(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key);              // the packed colour; 0 when absent
void vyr_ParseDataText(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* text, size_t length); // reads a whole data text into the store, line by line; lines with an unknown key or no "key=value" are skipped
bool vyr_LoadDataFile(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* path); // false when the file cannot be opened (store unchanged) or a read fails
bool vyr_SaveDataFile(vyr_storage_map_t<vyr_data_entry_s>* store, const char* path);                 // safe save; false (old file intact) on any failure

// ---- Packages ----------------------------------------------------------------------------------
vyr_package_s* vyr_CreatePackage(const char* path);                                                  // a new empty package for the path (null or "" gives a scratch package); null when memory runs out
void vyr_FreePackage(vyr_package_s* package);                                                        // every entry's data, the tables, the image, the path and the package
void vyr_AddPackageEntry(vyr_package_s* package, vyr_package_entry_info_t entry);                    // takes over entry.data; a name already there is replaced in place and its old data freed
vyr_package_entry_info_t* vyr_GetPackageEntry(vyr_package_s* package, const char* name);             // the entry with its bytes loaded; null when absent or unreadable (a later call tries again)
uint32_t vyr_ListPackageEntries(const char* path, const char* prefix, vyr_vector_t<vyr_str_t<256>>* names); // appends the names of the file's entries that begin with the prefix, reading only the header and inventory; a result code
uint32_t vyr_LoadPackageEntry(const char* path, const char* name, vyr_stream_s* stream);             // one entry straight from a package file into the stream; a result code
uint32_t vyr_LoadPackageFile(const char* path, vyr_package_s* package);                              // reads the whole file into the image and opens it; a result code
uint32_t vyr_LoadPackageStream(vyr_stream_s* stream, vyr_package_s* package);                        // copies the bytes into the image (unless it is the image) and opens them; a result code
bool vyr_SavePackage(vyr_package_s* package);                                                        // writes the package to its path through a temporary file; false (old file intact) on any failure

// ---- Text --------------------------------------------------------------------------------------
void vyr_SplitText(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter); // splits text at the delimiter into pieces of up to 255 characters
long vyr_ReadLeadingInteger(const char* text);                                                       // strtol base 10 of the text's start; 0 when none
float vyr_TextFloat(float value);                                                                    // the float a library text gives back for `value`: written "%f" (six decimals) and read again
bool vyr_NamesMatchIgnoringCase(const char* a, const char* b);                                       // same length, equal after ASCII lower-casing

// =================================================================================================
// [SECTION] Maths, colours and hashing for tools
// =================================================================================================

// ---- Vectors, rotations and splines ------------------------------------------------------------
float vyr_Vec3Length(vyr_vec3_t v);                                                                  // sqrt(x² + y² + z²)
vyr_quaternion_t vyr_EulerToQuaternion(float a, float b, float c);                                   // a turns about y, b about z, c about x
vyr_vec3_t vyr_RotateVector(vyr_quaternion_t q, vyr_vec3_t v);                                       // rotates v by the unit quaternion q
void vyr_CatmullRom(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t, vyr_vec3_t* out); // the point at t between p1 and p2 of a Catmull-Rom spline through the four points
void vyr_CatmullRomGradient(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t, vyr_vec3_t* out); // the spline's gradient at t between p1 and p2
void vyr_CatmullRomSoA(const float* xs, const float* ys, const float* zs, uint32_t index, float t, vyr_vec3_t* out); // the point at t between points index + 1 and index + 2 of coordinate arrays
vyr_vec3_t vyr_CatmullRomGradientSoA(const float* xs, const float* ys, const float* zs, float t);    // the gradient at t between the arrays' points 1 and 2

// ---- Numbers and colours -----------------------------------------------------------------------
uint16_t vyr_FloatToHalf(float value);                                                               // IEEE binary16, round to nearest even
float vyr_HalfToFloat(uint16_t half);                                                                // exact; NaN payloads kept
vyr_rgba8_s vyr_ConvertFloatColor(const float rgba[4]);                                              // each channel trunc(c * 255) with c clamped to 0..1 (NaN gives 0)
vyr_hsv_s vyr_RGBToHSV(vyr_rgb_s rgb);                                                               // hue in degrees; a grey or a colour with max <= 0 has hue 0, saturation 0
vyr_rgb_s vyr_HSVToRGB(vyr_hsv_s hsv);                                                               // hue in degrees; 360 and above give the hue-0 sector
vyr_hsl_s vyr_SRGBToHSL(float r, float g, float b);                                                  // hue in turns 0..1
vyr_rgb_s vyr_HSLToSRGB(float h, float s, float l);                                                  // hue in turns; channels clamped to 0..1
vyr_oklab_s vyr_SRGBToOKLab(float r, float g, float b);                                              // sRGB 0..1 to OKLab L, a, b (not L, C, h despite the name)
vyr_rgb_s vyr_OKLabToSRGB(float L, float a, float b);                                                // OKLab to sRGB, each channel clamped to 0..1

// ---- Objects, hashing and the context ----------------------------------------------------------
bool vyr_HasTag(const void* object, uint32_t tag);                                                   // the object is a library object of that kind (its tag matches); false for null
void vyr_ResetHasher(vyr_hasher_s* hasher, uint64_t seed);                                           // starts a new digest
void vyr_AddToHasher(vyr_hasher_s* hasher, const void* data, uint64_t length);                       // feeds bytes; nothing for null or 0
uint64_t vyr_GetHasherDigest(const vyr_hasher_s* hasher);                                            // digest of all bytes fed; state unchanged
uint64_t vyr_HashName(vyr_hasher_s* hasher, const char* name);                                       // key of a NUL-terminated name (seed 0, NUL excluded)
uint64_t vyr_GetContextSerial(void);                                                                 // a number that changes whenever the library's memory is set up anew

// =================================================================================================
// [SECTION] The running stage
// =================================================================================================

// ---- Effects in the stage ----------------------------------------------------------------------
uint32_t vyr_AddEffectToStage(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor); // the effect handle; VYR_INVALID_EFFECT_HANDLE when refused
bool vyr_IsEffectHandleValid(const vyr_stage_s* stage, uint32_t handle);                // the handle names an effect of the stage: slot in range and generation matching; false for a null stage
void vyr_WaitForIdleStages(void);                                                       // until the update thread of every stage of the context is idle
const vyr_effect_state_s* vyr_GetRunningEffect(vyr_stage_s* stage, uint32_t effect_handle);     // the effect's running state, to read between updates; null for an invalid handle
void vyr_AttachEffectToCamera(vyr_stage_s* stage, uint32_t effect_handle, bool attached);        // kept at the camera: placed without a trail each tick, its ribbons following

// ---- Bringing edits into running instances (each waits for the stage's update first) -----------
const vyr_particle_emitter_state_s* vyr_FindRunningEmitter(vyr_stage_s* stage, const vyr_effect_descriptor_s* emitter); // the first running instance of the particle emitter; null when none
const vyr_ribbon_emitter_state_s* vyr_FindRunningRibbon(vyr_stage_s* stage, const vyr_effect_descriptor_s* ribbon);      // the first running instance of the ribbon emitter; null when none
// Recomputes a particle emitter's control profile and state flags, then copies its flags, angle
// offsets and animation into every running instance of it (of a ribbon emitter: its flags and
// animation). True when a running particle emitter cannot follow (its noise kind changed, or its path
// was turned on): that instance is left as it was, and the effect should restart.
bool vyr_RefreshRunningEmitters(vyr_stage_s* stage, vyr_effect_descriptor_s* emitter);
float vyr_RefreshRunningMaxLife(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor); // recomputes the max life of the emitter (or of every emitter under an effect, hidden ones too) into its running instances; the emitter's (an effect's last emitter's); 0 for a non-descriptor
void vyr_RefreshRunningRibbonPath(vyr_stage_s* stage, const vyr_effect_descriptor_s* ribbon, const vyr_emitter_path_s* path); // resamples one of the ribbon's two paths into the segments of its running instances
