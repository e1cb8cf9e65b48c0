// The editing interface's derived values: what an edit of an emitter or of the library sets going.
#include "vyrelight_editing.h"

// Gives the editing interface its entry points for recomputing derived values, each a single call
// to an internal function with the same arguments. No call here triggers another, so an editor
// that needs several values brought up to date makes each call itself, unless the internal
// functions chain them. Returned values pass through unchanged.
float vyr_UpdateEmitterMaxLife(vyr_effect_descriptor_s* descriptor) { return vyr__update_emitter_max_life(descriptor); }
void vyr_UpdateEmitterControlProfile(vyr_effect_descriptor_s* descriptor) { vyr__update_emitter_control_profile(descriptor); }
void vyr_UpdateEmitterStateFlags(vyr_effect_descriptor_s* descriptor) { vyr__update_emitter_state_flags(descriptor); }
void vyr_UpdateEmitterStatesOfEffect(vyr_effect_descriptor_s* effect) { vyr__update_emitter_states_of_effect(effect); }
void vyr_UpdateSourceEmitterFlags(vyr_effect_descriptor_s* effect) { vyr__update_source_emitter_flags(effect); }
void vyr_UpdateEmitterGPUProperties(vyr_effect_descriptor_s* descriptor) { vyr__update_emitter_gpu_properties(descriptor); }
void vyr_UpdateEffectGPUProperties(vyr_effect_descriptor_s* effect) { vyr__update_effect_gpu_properties(effect); }
void vyr_UpdateEmitterComputeNodes(vyr_effect_descriptor_s* descriptor) { vyr__update_library_emitter_compute_nodes(descriptor); }
// Takes no descriptor or library, so what it works on must come from state the internal function
// reaches by itself.
void vyr_UpdateAllComputeNodes(void) { vyr__update_library_compute_nodes(); }
void vyr_AddComputeNodesOfTree(vyr_effect_descriptor_s* descriptor) { vyr__add_tree_compute_nodes(descriptor); }
// The list index is passed on without a range check, and the flag comes back as the internal
// function gave it.
bool vyr_UpdateLibraryColorGraphs(vyr_library_s* library, uint32_t graph_list_index) { return vyr__update_library_color_graphs(library, graph_list_index); }
bool vyr_UpdateEffectColorGraphs(vyr_effect_descriptor_s* effect) { return vyr__update_effect_color_graphs(effect); }
void vyr_RebuildLibraryColorRamps(vyr_library_s* library) { vyr__rebuild_library_color_ramps(library); }
// Takes and returns plain numbers, so the caller has to store the packed result itself.
uint32_t vyr_PackColorRampLocation(uint32_t location) { return vyr__pack_color_ramp_location(location); }
void vyr_UpdateEmitterImageIndex(vyr_effect_descriptor_s* descriptor) { vyr__update_emitter_image_index(descriptor); }
void vyr_UpdateLibraryImageIndexes(vyr_library_s* library) { vyr__update_library_image_indexes(library); }
// `fallback_key` is handed on without checking here that the library holds a shape under it.
void vyr_UpdateLibraryShapeReferences(vyr_library_s* library, uint64_t fallback_key) { vyr__update_library_particle_shape_references(library, fallback_key); }
void vyr_UpdateRibbonBucketId(vyr_effect_descriptor_s* descriptor) { vyr__update_ribbon_bucket_id(descriptor); }
void vyr_InitialiseGraphIndexes(void) { vyr__initialise_graph_indexes(); }
