// The editing interface's descriptors and tree: the model's own operations under their public names,
// and the moves, renames and name checks that treat a root and a child alike.
#include "vyrelight_editing.h"

// Puts public names over the model's internal descriptor operations and holds no state of its own.
// The one-line functions hand their arguments straight on, so what a null or foreign descriptor
// leads to is decided by the internal operation. The functions at the end do more: up, down and
// rename look at descriptor->parent to choose between an operation on a child inside its parent
// and one on a root in the library, while the name check chooses by the parent it is given.
vyr_effect_descriptor_s* vyr_GetRootEffect(vyr_effect_descriptor_s* descriptor) { return vyr__get_root_effect(descriptor); }
bool vyr_IsRootEffect(const vyr_effect_descriptor_s* descriptor) { return vyr__is_root_effect(descriptor); }
bool vyr_IsEmitter(const vyr_effect_descriptor_s* descriptor) { return vyr__is_emitter_type(descriptor); }
// Takes the emission type itself and not a descriptor, so the question can be asked before an
// emitter exists.
bool vyr_EmitsFromAnotherEmitter(uint32_t emission_type) { return vyr__emits_from_another_emitter(emission_type); }
bool vyr_IsDescriptorHidden(const vyr_effect_descriptor_s* descriptor) { return vyr__is_descriptor_hidden(descriptor); }
vyr_effect_descriptor_s* vyr_GetLibraryEffectByKey(vyr_library_s* library, uint64_t key) { return vyr__get_library_effect_by_key(library, key); }
bool vyr_IsValidEffectKey(vyr_library_s* library, uint64_t key) { return vyr__is_valid_effect_key(library, key); }
bool vyr_IsFiniteEffect(vyr_effect_descriptor_s* effect) { return vyr__is_finite_effect(effect); }
bool vyr_IsFiniteEmitter(vyr_effect_descriptor_s* descriptor) { return vyr__is_finite_emitter(descriptor); }
float vyr_GetEffectHighestLoopLength(const vyr_effect_descriptor_s* descriptor) { return vyr__get_effect_highest_loop_length(descriptor); }
float vyr_GetEffectLifetime(vyr_effect_descriptor_s* effect, float frame_length) { return vyr__get_effect_lifetime(effect, frame_length); }
vyr_preview_camera_settings_s* vyr_GetEffectCameraSettings(vyr_effect_descriptor_s* descriptor) { return vyr__effect_camera_settings(descriptor); }
void* vyr_GetDescriptorUserData(const vyr_effect_descriptor_s* descriptor) { return vyr__get_effect_user_data(descriptor); }
// The pointer is opaque at this level: nothing here reads it, copies what it points at or frees
// it.
void vyr_SetDescriptorUserData(vyr_effect_descriptor_s* descriptor, void* data) { vyr__set_effect_user_data(descriptor, data); }
// Takes no library and returns nothing, so a caller can't learn from it whether the name clashes;
// vyr_DescriptorNameTaken answers that, and vyr_RenameDescriptor reports a result.
void vyr_SetDescriptorName(vyr_effect_descriptor_s* descriptor, const char* name) { vyr__set_effect_name(descriptor, name); }
void vyr_ReindexLibrary(vyr_library_s* library) { vyr__reindex_library(library); }
void vyr_ReindexEffect(vyr_effect_descriptor_s* descriptor) { vyr__reindex_effect(descriptor); }
void vyr_UpdateLibraryEffectPaths(vyr_library_s* library) { vyr__update_library_effect_paths(library); }
void vyr_SetEffectLibraryPaths(vyr_effect_descriptor_s* descriptor) { vyr__set_effect_library_paths(descriptor); }
vyr_effect_descriptor_s* vyr_AddLibraryEffect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) { return vyr__add_library_effect(library, descriptor); }
// The result comes from the internal call and not from the argument, so code that carries on with
// the descriptor should use the returned pointer.
vyr_effect_descriptor_s* vyr_PlaceLibraryEffect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position) { return vyr__place_library_effect(library, descriptor, position); }
bool vyr_DetachDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) { return vyr__detach_descriptor(library, descriptor); }
vyr_effect_descriptor_s* vyr_AddLibraryFolder(vyr_library_s* library, const vyr_str_t<64>* name) { return vyr__add_new_library_folder(library, name); }
vyr_effect_descriptor_s* vyr_AddEmitterToEffect(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, uint32_t type) { return vyr__add_emitter_to_effect(effect, emitter, type); }
vyr_effect_descriptor_s* vyr_AddEffectToEmitter(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* effect) { return vyr__add_effect_to_emitter(emitter, effect); }
// The internal clone's second argument is fixed at nullptr; a caller who needs to supply it has to
// use the internal function.
vyr_effect_descriptor_s* vyr_CloneEffectIntoLibrary(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags) { return vyr__clone_effect_into_library(source, nullptr, library, flags); }
vyr_effect_descriptor_s* vyr_CloneEmitter(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags) { return vyr__clone_emitter(source, library, flags); }
void vyr_FreeDescriptor(vyr_effect_descriptor_s* descriptor) { vyr__free_effect(descriptor); }
void vyr_HideDescriptor(vyr_effect_descriptor_s* descriptor) { vyr__hide_descriptor(descriptor); }
void vyr_ShowDescriptor(vyr_effect_descriptor_s* descriptor) { vyr__show_descriptor(descriptor); }
void vyr_EnableAllEmitters(vyr_effect_descriptor_s* descriptor) { vyr__enable_all_emitters(descriptor); }
void vyr_DisableAllEmitters(vyr_effect_descriptor_s* descriptor) { vyr__disable_all_emitters(descriptor); }
// Goes through a different internal operation from vyr_RenderOnlyEmitter, which takes the same two
// arguments, so swapping one call for the other changes which operation runs.
void vyr_DisableAllEmittersExcept(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept) { vyr__disable_all_emitters_except(effect, kept); }
void vyr_RenderOnlyEmitter(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept) { vyr__do_not_render_all_emitters_except(effect, kept); }
void vyr_RenderAllEmitters(vyr_effect_descriptor_s* effect) { vyr__render_all_emitters(effect); }

// ------------------------------------------------------------------------------------------------
// A root and a child alike
// ------------------------------------------------------------------------------------------------

vyr_effect_descriptor_s* vyr_MoveDescriptorUp(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    // Must come before descriptor->parent is read on the next line, which would otherwise
    // dereference null.
    if (!descriptor) return nullptr;
    // A child is moved without the library, which is then unused; a root has no parent to be
    // ordered within, so the library has to come along.
    return descriptor->parent ? vyr__move_effect_up(descriptor) : vyr__library_move_up(library, descriptor);
}

vyr_effect_descriptor_s* vyr_MoveDescriptorDown(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return nullptr;
    // Makes the same choice as vyr_MoveDescriptorUp, so both directions agree on what counts as a
    // root.
    return descriptor->parent ? vyr__move_effect_down(descriptor) : vyr__library_move_down(library, descriptor);
}

vyr_effect_descriptor_s* vyr_MoveDescriptorTo(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position) {
    // There is no null check and no choice by parent here, unlike up and down: the internal move
    // receives the library and the descriptor together.
    return vyr__move_descriptor_to(library, descriptor, position);
}

bool vyr_RenameDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name) {
    // A null descriptor gives the same false as a failed rename, so the result alone doesn't tell
    // the two apart.
    if (!descriptor) return false;
    return descriptor->parent ? vyr__rename_child(descriptor, name) : vyr__rename_library_effect(library, descriptor, name);
}

bool vyr_DescriptorNameTaken(vyr_library_s* library, const vyr_effect_descriptor_s* parent, const vyr_effect_descriptor_s* descriptor, const char* name) {
    // A null name counts as not taken, so false doesn't prove that the name can be used.
    if (!name) return false;
    // The parent argument decides, not descriptor->parent, so a name can be checked against a
    // parent the descriptor doesn't belong to yet. The library isn't looked at on this path and
    // may be null.
    if (parent) return vyr__effect_name_exists(parent, descriptor, name);
    // The && stops at a null library: with parent and library both null, the name "Spark" gives
    // false and no lookup is made.
    return library && vyr__library_name_exists(library, descriptor, name);
}
