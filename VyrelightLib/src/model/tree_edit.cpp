// Renaming descriptors, moving them up and down among their siblings or the roots, and hiding and
// showing them. Each change ends with the sibling indexes and the path map rebuilt.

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

bool vyr__rename_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* name) {
    if (!library || !descriptor || descriptor->parent || !vyr__is_usable_descriptor_name(name)) return false;
    vyr_str_t<64> stored = vyr__stored_name(name);
    if (!vyr__is_usable_descriptor_name(stored.text) || vyr__library_name_exists(library, descriptor, stored.text)) return false;
    vyr__set_effect_name(descriptor, stored.text);
    vyr__update_library_effect_paths(library);
    return true;
}

bool vyr__rename_child(vyr_effect_descriptor_s* descriptor, const char* name) {
    if (!descriptor || !descriptor->parent || !vyr__is_usable_descriptor_name(name)) return false;
    vyr_str_t<64> stored = vyr__stored_name(name);
    if (!vyr__is_usable_descriptor_name(stored.text) || vyr__effect_name_exists(descriptor->parent, descriptor, stored.text)) return false;
    vyr__set_effect_name(descriptor, stored.text);
    if (descriptor->library) vyr__update_library_effect_paths(descriptor->library);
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

// Swaps the entry at `position` with its neighbour `step` away (-1 or +1); false at either end.
static bool vyr__swap_with_neighbour(vyr_vector_t<vyr_effect_descriptor_s*>* list, uint32_t position, int step) {
    if (position == VYR_NONE) return false;
    if (step < 0 && position == 0) return false;
    if (step > 0 && position + 1 >= list->size) return false;
    uint32_t other = step < 0 ? position - 1 : position + 1;
    vyr_effect_descriptor_s* moved = list->data[position];
    list->data[position] = list->data[other];
    list->data[other] = moved;
    return true;
}

static vyr_effect_descriptor_s* vyr__move_root(vyr_library_s* library, vyr_effect_descriptor_s* root, int step) {
    if (!library || !root) return nullptr;
    uint32_t position = vyr__position_in(&library->effects, root);
    if (!vyr__swap_with_neighbour(&library->effects, position, step)) return nullptr;
    vyr__update_library_effect_paths(library);
    vyr__reindex_library(library);
    return library->effects.data[step < 0 ? position - 1 : position + 1];
}

static vyr_effect_descriptor_s* vyr__move_child(vyr_effect_descriptor_s* descriptor, int step) {
    if (!descriptor || !descriptor->parent) return nullptr;
    vyr_effect_descriptor_s* parent = descriptor->parent;
    uint32_t position = vyr__position_in(&parent->children, descriptor);
    if (!vyr__swap_with_neighbour(&parent->children, position, step)) return nullptr;
    vyr__reindex_effect(parent);
    if (descriptor->library) vyr__update_library_effect_paths(descriptor->library);
    return parent->children.data[step < 0 ? position - 1 : position + 1];
}

vyr_effect_descriptor_s* vyr__library_move_up(vyr_library_s* library, vyr_effect_descriptor_s* root) {
    return vyr__move_root(library, root, -1);
}

vyr_effect_descriptor_s* vyr__library_move_down(vyr_library_s* library, vyr_effect_descriptor_s* root) {
    return vyr__move_root(library, root, 1);
}

vyr_effect_descriptor_s* vyr__move_effect_up(vyr_effect_descriptor_s* descriptor) {
    return vyr__move_child(descriptor, -1);
}

vyr_effect_descriptor_s* vyr__move_effect_down(vyr_effect_descriptor_s* descriptor) {
    return vyr__move_child(descriptor, 1);
}

// ------------------------------------------------------------------------------------------------
// Hiding and showing
// ------------------------------------------------------------------------------------------------

void vyr__hide_descriptor(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    descriptor->common.state_flags |= VYR_STATE_HIDDEN;
    if (descriptor->library) vyr__update_library_effect_paths(descriptor->library);
}

void vyr__show_descriptor(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    descriptor->common.state_flags &= ~VYR_STATE_HIDDEN;
    if (descriptor->library) vyr__update_library_effect_paths(descriptor->library);
}
