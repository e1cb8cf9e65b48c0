// The editing interface's property records, record slots, property lines and forces.
#include "vyrelight_editing.h"

// Exposes the model's property records, the library slots that hold them, the reading of property
// lines and the editing of forces. Records are fetched through a descriptor, while slots are
// allocated and cloned in a library and named by number. For text, a line is first split into
// pieces, and those pieces are then given to the assign call that suits the kind of line. This
// layer keeps nothing between calls, so choosing the right assign call is up to the caller.
vyr_shared_emitter_properties_s* vyr_GetSharedProperties(vyr_effect_descriptor_s* descriptor) { return vyr__get_shared_emitter_properties(descriptor); }
vyr_particle_emitter_properties_s* vyr_GetParticleEmitterProperties(vyr_effect_descriptor_s* descriptor) { return vyr__get_particle_emitter_properties(descriptor); }
vyr_ribbon_emitter_properties_s* vyr_GetRibbonEmitterProperties(vyr_effect_descriptor_s* descriptor) { return vyr__get_ribbon_emitter_properties(descriptor); }
vyr_gpu_particle_properties_s* vyr_GetGPUParticleProperties(vyr_effect_descriptor_s* descriptor) { return vyr__get_gpu_particle_properties(descriptor); }
// Returns a slot number and not a pointer, so the number means nothing without the library it came
// from.
uint32_t vyr_AllocateSharedProperties(vyr_library_s* library) { return vyr__allocate_library_shared_properties(library); }
uint32_t vyr_AllocateParticleEmitterProperties(vyr_library_s* library) { return vyr__allocate_library_particle_emitter_properties(library); }
uint32_t vyr_AllocatePreviewCameraSettings(vyr_library_s* library) { return vyr__allocate_library_preview_camera_settings(library); }
uint32_t vyr_AllocateLibraryPath(vyr_library_s* library) { return vyr__allocate_library_path(library); }
// The index belongs to the source library and the result to the destination. If slot 4 is cloned
// and 9 comes back, 9 must be used with the destination only.
uint32_t vyr_CloneSharedProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) { return vyr__clone_library_shared_properties(source, index, destination); }
uint32_t vyr_CloneParticleEmitterProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) { return vyr__clone_library_particle_emitter_properties(source, index, destination); }
// Ribbon and GPU particle records can be fetched and cloned through this interface, but it offers
// no allocate call for them.
uint32_t vyr_CloneRibbonEmitterProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) { return vyr__clone_library_ribbon_emitter_properties(source, index, destination); }
uint32_t vyr_CloneGPUParticleProperties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) { return vyr__clone_library_gpu_particle_properties(source, index, destination); }
// Copies between two records given by pointer, where the clone calls work with slot numbers; the
// library comes first, then the source, then the target.
void vyr_CopyParticleEmitterProperties(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target) { vyr__copy_emitter_properties(library, source, target); }
void vyr_FreeLibraryStateSlots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common) { vyr__free_library_state_slots(library, type, common); }
void vyr_AddPreviewCameraSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) { vyr__add_library_preview_camera_settings_effect(library, descriptor); }
void vyr_AddSpriteDataSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) { vyr__add_library_sprite_data_settings(library, descriptor); }
void vyr_AddSpriteSheetSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) { vyr__add_library_sprite_sheet_settings(library, descriptor); }
// The settings come back by value, so changing them affects no library until the caller stores
// them somewhere.
vyr_preview_camera_settings_s vyr_DefaultPreviewCameraSettings(uint32_t view_mode) { return vyr__default_preview_camera_settings(view_mode); }
vyr_sprite_sheet_settings_s vyr_DefaultSpriteSheetSettings(void) { return vyr__default_sprite_sheet_settings(); }
vyr_str_t<256> vyr_GetPropertyText(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key) { return vyr__get_property_as_string(descriptor, key); }
uint32_t vyr_GetPropertyCount(void) { return vyr__get_property_count(); }
// The name is the return value and the kind goes out through the pointer, so a single call can
// give both. vyr_GetPropertyCount gives the number of properties to walk.
const char* vyr_GetPropertyName(uint32_t index, uint32_t* kind) { return vyr__get_property_name(index, kind); }
// The length is passed separately from the text, and max_pieces caps the split. The pieces have
// the type that the assign calls below take, so splitting comes before assigning.
uint32_t vyr_SplitLinePieces(const char* text, uint64_t length, vyr_line_pieces_t* pieces, char delimiter, uint32_t max_pieces) { return vyr__split_line_pieces(text, length, pieces, delimiter, max_pieces); }
// The internal function's third argument is fixed at 0 for callers of this interface.
void vyr_AssignPropertyLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_property_line(descriptor, pieces, 0); }
// The key is turned into a vyr_str_t<256> for this one call. That temporary is gone once the
// statement ends, so the internal function must not keep a reference to it. The value is passed on
// as the raw pointer.
void vyr_AssignPropertyText(vyr_effect_descriptor_s* descriptor, const char* key, const char* value) { vyr__assign_property_from_string(descriptor, vyr_str_t<256>(key), value); }
// Node lines go to vyr_AssignGraphNodeLine instead. Both take the same pieces type, so the
// compiler can't tell when a line has been sent to the wrong one.
void vyr_AssignGraphProperties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_graph_properties(descriptor, pieces); }
void vyr_AssignGraphNodeLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_graph_node_data(descriptor, pieces); }
// Force lines have their own assign calls for the force, its graph settings and its graph nodes,
// matching the three force writers of the graph interface.
void vyr_AssignForceLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_force_line(descriptor, pieces); }
void vyr_AssignForceGraphProperties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_force_graph_properties(descriptor, pieces); }
void vyr_AssignForceGraphNodeLine(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) { vyr__assign_force_graph_node_data(descriptor, pieces); }
vyr_force_s* vyr_AddEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t type) { return vyr__add_emitter_force(descriptor, type); }
// Forces are named by index, so an index saved before a delete or a move should be looked up again
// and not reused.
void vyr_DeleteEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t index) { vyr__delete_emitter_force(descriptor, index); }
// Both positions are uint32_t, so a swapped from and to compiles; the result should be checked, as
// the move can report false.
bool vyr_MoveEmitterForce(vyr_effect_descriptor_s* descriptor, uint32_t from, uint32_t to) { return vyr__move_emitter_force(descriptor, from, to); }
void vyr_ClearEmitterForces(vyr_effect_descriptor_s* descriptor) { vyr__clear_emitter_forces(descriptor); }
void vyr_GetVortexFluctuation(const vyr_force_s* force, float time, float window, vyr_vortex_fluctuation_s* out) { vyr__get_vortex_fluctuation(force, time, window, out); }
vyr_emission_step_layout vyr_GetEmissionStepLayout(const vyr_angle_steps_s* steps) { return vyr__get_emission_step_layout(steps); }
// Takes a plain uint32_t although vyr_GetEmissionStepLayout returns the enum, so numbers outside
// the enum compile here too.
void vyr_SetEmissionStepLayout(vyr_angle_steps_s* steps, uint32_t layout) { vyr__set_emission_step_layout(steps, layout); }
// The common state comes by reference and so must exist, while the shared properties come by
// pointer.
float vyr_GridPointsSpawnAmount(const vyr_common_state_properties_s& common, const vyr_shared_emitter_properties_s* shared, float amount) { return vyr__grid_points_spawn_amount(common, shared, amount); }
void vyr_SanitizeGPUEmitter(vyr_effect_descriptor_s* descriptor) { vyr__sanitize_gpu_emitter(descriptor); }
