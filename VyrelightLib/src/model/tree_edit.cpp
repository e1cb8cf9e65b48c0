// Renaming descriptors, moving them among their siblings or the roots, taking them out of the tree,
// and hiding and showing them. Each change leaves the sibling indexes and the path map as a rebuild
// would: the map changes only by the paths that came or went (a move changes none), unless the map
// holds ".N" variants, whose owners depend on the tree's order; then it is rebuilt.

#include <string.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// Renaming
// ------------------------------------------------------------------------------------------------

bool vyr__is_usable_descriptor_name(const char* name) {
    if (!name || !name[0]) return false;
    for (const unsigned char* c = (const unsigned char*)name; *c; c++) {
        // A slash would make the name part of a path; control characters have no place in a label.
        if (*c < 0x20 || *c == 0x7F || *c == '/') return false;
    }
    return true;
}

// `name` as it will be stored: at most 63 bytes, never cutting a UTF-8 sequence in two. The checks
// run on this form, so a long name cannot pass them and then collide once it is cut.
static vyr_str_t<64> vyr__stored_name(const char* name) {
    uint32_t length = (uint32_t)strnlen(name, VYR_MAX_NAME_CHARACTERS + 1);
    if (length > VYR_MAX_NAME_CHARACTERS) {
        length = VYR_MAX_NAME_CHARACTERS;
        while (length > 0 && ((unsigned char)name[length] & 0xC0) == 0x80) length--;
    }
    vyr_str_t<64> stored;
    memcpy(stored.text, name, length);
    stored.text[length] = 0;
    stored.length = length + 1;
    return stored;
}

// The name of `descriptor` := `name`, its subtree's paths following: out of the map under the old
// name, in under the new one.
static void vyr__rename_in_place(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name) {
    const bool in_place = library && vyr__unregister_descriptor_paths(library, descriptor);
    vyr__set_effect_name(descriptor, name);
    if (in_place) vyr__settle_descriptor_paths(library, descriptor);
    else if (library) vyr__update_library_effect_paths(library);
}

bool vyr__rename_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name) {
    if (!library || !descriptor || descriptor->parent || !vyr__is_usable_descriptor_name(name)) return false;
    vyr_str_t<64> stored = vyr__stored_name(name);
    if (!vyr__is_usable_descriptor_name(stored.text) || vyr__library_name_exists(library, descriptor, stored.text)) return false;
    vyr__rename_in_place(library, descriptor, stored.text);
    return true;
}

bool vyr__rename_child(vyr_effect_descriptor_s* descriptor, const char* name) {
    if (!descriptor || !descriptor->parent || !vyr__is_usable_descriptor_name(name)) return false;
    vyr_str_t<64> stored = vyr__stored_name(name);
    if (!vyr__is_usable_descriptor_name(stored.text) || vyr__effect_name_exists(descriptor->parent, descriptor, stored.text)) return false;
    vyr__rename_in_place(descriptor->library, descriptor, stored.text);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Moving
// ------------------------------------------------------------------------------------------------

// Position of `descriptor` in `list`, VYR_NONE when absent.
static uint32_t vyr__position_in(const vyr_vector_t<vyr_effect_descriptor_s*>* list, const vyr_effect_descriptor_s* descriptor) {
    if (descriptor->library_index < list->size && list->data[descriptor->library_index] == descriptor) return descriptor->library_index;
    for (uint32_t i = 0; i < list->size; i++) {
        if (list->data[i] == descriptor) return i;
    }
    return VYR_NONE;
}

// The list `descriptor` stands in: its parent's children, or the library's roots.
static vyr_vector_t<vyr_effect_descriptor_s*>* vyr__siblings_of(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (descriptor->parent) return &descriptor->parent->children;
    return library ? &library->effects : nullptr;
}

// Sibling indexes from `first` to `last` (inclusive) numbered by position again.
static void vyr__renumber(vyr_vector_t<vyr_effect_descriptor_s*>* list, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last && i < list->size; i++) list->data[i]->library_index = i;
}

// The library a descriptor's paths live in: the given one for a root, its own for a child.
static vyr_library_s* vyr__paths_library(vyr_library_s* library, const vyr_effect_descriptor_s* descriptor) {
    return descriptor->parent ? descriptor->library : library;
}

vyr_effect_descriptor_s* vyr__move_descriptor_to(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position) {
    if (!descriptor || (!descriptor->parent && !library)) return nullptr;
    vyr_vector_t<vyr_effect_descriptor_s*>* list = vyr__siblings_of(library, descriptor);
    const uint32_t from = vyr__position_in(list, descriptor);
    if (from == VYR_NONE) return nullptr;
    const uint32_t to = position < list->size ? position : list->size - 1;
    if (to < from) memmove((void*)(list->data + to + 1), (const void*)(list->data + to), (size_t)(from - to) * sizeof(*list->data));
    else if (to > from) memmove((void*)(list->data + from), (const void*)(list->data + from + 1), (size_t)(to - from) * sizeof(*list->data));
    list->data[to] = descriptor;
    vyr__renumber(list, to < from ? to : from, to < from ? from : to);
    // Paths do not depend on the order, except which of two clashing paths takes the variant.
    vyr_library_s* paths = vyr__paths_library(library, descriptor);
    if (paths && paths->path_variant_count && to != from) vyr__update_library_effect_paths(paths);
    return descriptor;
}

// One place up (-1) or down (+1); the descriptor itself, null at either end.
static vyr_effect_descriptor_s* vyr__move_by_one(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, int step) {
    if (!descriptor || (!descriptor->parent && !library)) return nullptr;
    vyr_vector_t<vyr_effect_descriptor_s*>* list = vyr__siblings_of(library, descriptor);
    const uint32_t position = vyr__position_in(list, descriptor);
    if (position == VYR_NONE || (step < 0 && position == 0) || (step > 0 && position + 1 >= list->size)) return nullptr;
    const uint32_t other = step < 0 ? position - 1 : position + 1;
    return vyr__move_descriptor_to(library, descriptor, other);
}

vyr_effect_descriptor_s* vyr__library_move_up(vyr_library_s* library, vyr_effect_descriptor_s* root) {
    return root && !root->parent ? vyr__move_by_one(library, root, -1) : nullptr;
}

vyr_effect_descriptor_s* vyr__library_move_down(vyr_library_s* library, vyr_effect_descriptor_s* root) {
    return root && !root->parent ? vyr__move_by_one(library, root, 1) : nullptr;
}

vyr_effect_descriptor_s* vyr__move_effect_up(vyr_effect_descriptor_s* descriptor) {
    return descriptor && descriptor->parent ? vyr__move_by_one(descriptor->library, descriptor, -1) : nullptr;
}

vyr_effect_descriptor_s* vyr__move_effect_down(vyr_effect_descriptor_s* descriptor) {
    return descriptor && descriptor->parent ? vyr__move_by_one(descriptor->library, descriptor, 1) : nullptr;
}

bool vyr__detach_descriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || (!descriptor->parent && !library)) return false;
    vyr_library_s* paths = vyr__paths_library(library, descriptor);
    vyr_vector_t<vyr_effect_descriptor_s*>* list = vyr__siblings_of(library, descriptor);
    const uint32_t position = vyr__position_in(list, descriptor);
    if (position == VYR_NONE) return false;
    const bool in_place = paths && vyr__unregister_descriptor_paths(paths, descriptor);
    memmove((void*)(list->data + position), (const void*)(list->data + position + 1), (size_t)(list->size - position - 1) * sizeof(*list->data));
    list->size--;
    vyr__renumber(list, position, list->size);
    descriptor->parent = nullptr;
    if (paths && !in_place) vyr__update_library_effect_paths(paths);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Hiding and showing
// ------------------------------------------------------------------------------------------------

void vyr__hide_descriptor(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_library_s* library = descriptor->library;
    const bool in_place = library && !vyr__is_descriptor_hidden(descriptor) && vyr__unregister_descriptor_paths(library, descriptor);
    descriptor->common.state_flags |= VYR_STATE_HIDDEN;
    if (library && !in_place) vyr__update_library_effect_paths(library);
}

void vyr__show_descriptor(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_library_s* library = descriptor->library;
    if (!vyr__is_descriptor_hidden(descriptor)) return; // in view already
    descriptor->common.state_flags &= ~VYR_STATE_HIDDEN;
    vyr__settle_descriptor_paths(library, descriptor);
}
