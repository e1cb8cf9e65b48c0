// Editing a library's tree: attaching descriptors as roots, emitters or sub-effects, creating new
// effects, folders and ribbon emitters with their default records, renaming, moving among siblings,
// hiding and showing, and deep copies of effects and emitters within a library or into another one.
// Every operation that changes the tree leaves sibling indexes, parents and the path map describing
// it; a copy is detached until the caller attaches it (or frees it with vyr__free_effect).
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"

// Clone flags.
#define VYR_CLONE_KEEP_USER_DATA 0x1u      // the copy keeps the source's user data (else null)
#define VYR_CLONE_OWN_GRAPH_LISTS 0x2u     // own graph and transform lists (always so between libraries)
#define VYR_CLONE_MARK_EFFECTS 0x4u        // effect flag 0x1000 on each copied effect
#define VYR_CLONE_OWN_PREVIEW_CAMERA 0x8u  // own preview-camera record (always so between libraries)
#define VYR_CLONE_EDITOR_FLAGS (VYR_CLONE_OWN_GRAPH_LISTS | VYR_CLONE_OWN_PREVIEW_CAMERA) // 10: every editor copy
#define VYR_CLONE_OVERWRITE_FLAGS (VYR_CLONE_KEEP_USER_DATA | VYR_CLONE_OWN_GRAPH_LISTS)  // 3: overwriting

struct vyr_effect_template_s;

// ---- Attaching (each takes a descriptor that is in no tree yet) ----------------------------------
vyr_effect_descriptor_s* vyr__add_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // appends a root (an effect; a folder stays a folder)
vyr_effect_descriptor_s* vyr__insert_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* anchor); // a root right after anchor; appended when anchor is no root
vyr_effect_descriptor_s* vyr__place_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position); // a root at `position` (the roots from there move down one; past the end appends), only its own paths registered
vyr_effect_descriptor_s* vyr__add_emitter_to_effect(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, uint32_t type); // appends an emitter (1) or ribbon (2); a pairing with a non-sibling is dropped
vyr_effect_descriptor_s* vyr__add_effect_to_emitter(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* effect); // appends a sub-effect (or an effect to a folder)

// ---- Creating (names are not checked against the siblings) ---------------------------------------
vyr_effect_descriptor_s* vyr__add_new_library_effect(vyr_library_s* library, const vyr_str_t<64>* name); // a new root effect with its default records and graphs
vyr_effect_descriptor_s* vyr__add_new_library_folder(vyr_library_s* library, const vyr_str_t<64>* name); // a new root folder
vyr_effect_descriptor_s* vyr__add_new_ribbon_to_effect(vyr_effect_descriptor_s* effect, const vyr_str_t<64>* name); // a new ribbon emitter, disabled, with a built path up the y axis

// ---- Renaming, moving, hiding -------------------------------------------------------------------
bool vyr__rename_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name); // a root; false for an empty, clashing (ignoring case) or unusable name
bool vyr__rename_child(vyr_effect_descriptor_s* descriptor, const char* name); // a descriptor with a parent; the same refusals among its siblings
bool vyr__is_usable_descriptor_name(const char* name); // not empty; no control character and no slash
vyr_effect_descriptor_s* vyr__library_move_up(vyr_library_s* library, vyr_effect_descriptor_s* root);   // null when first or no root
vyr_effect_descriptor_s* vyr__library_move_down(vyr_library_s* library, vyr_effect_descriptor_s* root); // null when last or no root
vyr_effect_descriptor_s* vyr__move_effect_up(vyr_effect_descriptor_s* descriptor);   // among its siblings; null when first
vyr_effect_descriptor_s* vyr__move_effect_down(vyr_effect_descriptor_s* descriptor); // among its siblings; null when last
vyr_effect_descriptor_s* vyr__move_descriptor_to(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position); // among its siblings (the roots for a root) to `position` of the list (past the end: last); null when not in the tree
bool vyr__detach_descriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // out of its parent's children or the roots and out of the path map, its subtree kept; false when not in the tree
void vyr__hide_descriptor(vyr_effect_descriptor_s* descriptor); // out of the path map with its subtree; keeps its place
void vyr__show_descriptor(vyr_effect_descriptor_s* descriptor); // back into the path map

// ---- Copying ------------------------------------------------------------------------------------
void vyr__clone_effect(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* library, uint32_t flags); // deep copy into an existing descriptor object
vyr_effect_descriptor_s* vyr__clone_effect_into_library(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* ignored, vyr_library_s* library, uint32_t flags); // detached deep copy, paired emitters pointing at the copy's own
vyr_effect_descriptor_s* vyr__clone_effect_for_template(vyr_effect_descriptor_s* source, vyr_library_s* library); // a template's copy: own graph lists, paired emitters remapped, left in the path map
vyr_effect_descriptor_s* vyr__clone_emitter(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags); // detached deep copy of an emitter, pairings as they are
void vyr__overwrite_effect(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s** target); // *target becomes a copy of source (flags 3); a live target keeps its object and its place
void vyr__add_template_path(vyr_effect_template_s* effect_template, vyr_effect_descriptor_s* descriptor, const char* path); // the descriptor and its whole subtree into the template's descriptor map
