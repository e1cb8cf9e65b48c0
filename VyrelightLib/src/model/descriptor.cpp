// Effect descriptors: creating and naming them, the records they name, walking and querying the
// tree (indexes, roots, names, hidden), the enabled and do-not-render flags, freeing a subtree, the
// public getters and the lookups by path and by effect key. Path registration is descriptor_paths.cpp.

#include "vyrelight.h"

#include <stdio.h>
#include <string.h>


// Bytes of `text` to keep so that at most `limit` are kept and no UTF-8 sequence is cut in two.
static uint32_t vyr__utf8_prefix(const char* text, uint32_t limit) {
    // The scan stops one byte past the limit, so a very long name is not walked to its end; a
    // result of limit + 1 just means there is more text than fits.
    uint32_t length = (uint32_t)strnlen(text, (size_t)limit + 1);
    if (length <= limit) return length;
    // With a limit of 4, "abcé" is five bytes: text[4] is the second byte of é, so the length
    // drops to 3, where the lead byte stops the loop and "abc" is kept.
    length = limit;
    // The first byte dropped continues a sequence: drop that sequence's earlier bytes too.
    while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    return length;
}

// ------------------------------------------------------------------------------------------------
// Creating and naming
// ------------------------------------------------------------------------------------------------

vyr_effect_descriptor_s* vyr_CreateEffectDescriptor(uint32_t type) {
    vyr_effect_descriptor_s* descriptor = (vyr_effect_descriptor_s*)vyrAllocateAligned(sizeof(vyr_effect_descriptor_s), 16);
    if (!descriptor) return nullptr;
    // Zeroing gives an empty name, path and child list and a null library and parent. The record
    // getters below answer null until a library is set.
    memset((void*)descriptor, 0, sizeof(*descriptor));
    descriptor->tag = VYR_EFFECT_DESCRIPTOR_TAG;
    descriptor->type = type;
    descriptor->library_index = VYR_NONE;
    descriptor->effect_flags = type == vyr_type_effect ? VYR_EFFECT_GLOBAL_UNIFORM_SIZE : 0;
    descriptor->sort_passes = 1;

    vyr_common_state_properties_s* common = &descriptor->common;
    // Slot 0 is a real slot, so unset ones must hold VYR_NONE; with a 0 left here,
    // vyr__release_subtree would free the graph list of whoever holds slot 0.
    common->graph_list = VYR_NONE;
    common->transform_graph_list = VYR_NONE;
    common->path = VYR_NONE;
    common->second_path = VYR_NONE;
    common->emitter_properties = VYR_NONE;
    common->shared_properties = VYR_NONE;
    common->reserved_slot = VYR_NONE;
    common->gpu_particle_properties = 0;
    const uint32_t angle_offset_bits = 0x40C90FE4u; // just above 2 pi
    // The bits are copied because an assignment would convert the integer to a float of about 1.09
    // billion.
    memcpy(&common->angle_offset, &angle_offset_bits, sizeof(float));
    common->property_flags = (type == vyr_type_effect || type == vyr_type_emitter)
                                 ? VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE
                                 : 0;
    common->state_flags = VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_EMITTER_HANDLE_AUTO_CENTER; // 0x50
    return descriptor;
}

// The text is cut to VYR_MAX_NAME_CHARACTERS bytes, not characters, and the stored length counts
// the terminator: "Fire" gives 5, a null or empty name gives 1.
void vyr__set_effect_name(vyr_effect_descriptor_s* descriptor, const char* name) {
    if (!name) name = "";
    uint32_t length = vyr__utf8_prefix(name, VYR_MAX_NAME_CHARACTERS);
    // Clearing the whole array first leaves nothing of a longer old name behind. It also means
    // `name` must not point into this descriptor's own text, which is gone before the copy.
    memset(descriptor->name.text, 0, sizeof(descriptor->name.text));
    memcpy(descriptor->name.text, name, length);
    descriptor->name.length = length + 1;
}

// The pointer is stored as it is and vyr__release_subtree does not free it, so its owner has to
// outlive or release it separately.
void vyr__set_effect_user_data(vyr_effect_descriptor_s* descriptor, void* data) {
    descriptor->user_data = data;
}

void* vyr__get_effect_user_data(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->user_data;
}

// Prints the top level of the library without descending into folders. The result is what printf
// returned for the last line, or 0 when the library has no effects.
int vyr_ListEffectNames(vyr_library_s* library) {
    int result = 0;
    for (uint32_t i = 0; i < library->effects.size; i++) result = printf("%i) %s\n", (int)i, library->effects.data[i]->name.text);
    return result;
}

// ------------------------------------------------------------------------------------------------
// Records of a descriptor
// ------------------------------------------------------------------------------------------------

// Record `slot` of one of the descriptor's library arrays; null without a library or for a none slot.
template <typename T>
static T* vyr__descriptor_record(vyr_effect_descriptor_s* descriptor, vyr_vector_t<T> vyr_library_s::*array, uint32_t slot) {
    vyr_library_s* library = descriptor->library;
    if (!library || slot >= (library->*array).size) return nullptr;
    // This points into the array's own block, so it must not be held across anything that can move
    // that block, such as adding records.
    return &(library->*array).data[slot];
}

vyr_particle_emitter_properties_s* vyr__get_particle_emitter_properties(vyr_effect_descriptor_s* descriptor) {
    return vyr__descriptor_record(descriptor, &vyr_library_s::particle_emitter_properties, descriptor->common.emitter_properties);
}

vyr_shared_emitter_properties_s* vyr__get_shared_emitter_properties(vyr_effect_descriptor_s* descriptor) {
    return vyr__descriptor_record(descriptor, &vyr_library_s::shared_properties, descriptor->common.shared_properties);
}

vyr_gpu_particle_properties_s* vyr__get_gpu_particle_properties(vyr_effect_descriptor_s* descriptor) {
    return vyr__descriptor_record(descriptor, &vyr_library_s::gpu_particle_properties, descriptor->common.gpu_particle_properties);
}

// Shares the common.emitter_properties slot with vyr__get_particle_emitter_properties but indexes
// another array. The type is not checked here, so the caller must pick the getter that fits the
// descriptor.
vyr_ribbon_emitter_properties_s* vyr__get_ribbon_emitter_properties(vyr_effect_descriptor_s* descriptor) {
    return vyr__descriptor_record(descriptor, &vyr_library_s::ribbon_properties, descriptor->common.emitter_properties);
}

// ------------------------------------------------------------------------------------------------
// Tree queries
// ------------------------------------------------------------------------------------------------

// Numbers the descriptors of `list` by position, gives them `parent`, then does the same below each.
static void vyr__reindex_list(const vyr_vector_t<vyr_effect_descriptor_s*>& list, vyr_effect_descriptor_s* parent) {
    // Needed after a list gains, loses or reorders entries, since the stored index and parent are
    // plain copies of the position. Entries must not be null, and the recursion goes as deep as
    // the tree.
    for (uint32_t i = 0; i < list.size; i++) {
        vyr_effect_descriptor_s* descriptor = list.data[i];
        descriptor->library_index = i;
        descriptor->parent = parent;
        vyr__reindex_list(descriptor->children, descriptor);
    }
}

// The descriptor's own index and parent stay as they are; renumbering starts with its children.
void vyr__reindex_effect(vyr_effect_descriptor_s* descriptor) {
    vyr__reindex_list(descriptor->children, descriptor);
}

// Top-level descriptors get a null parent, which is what ends the climb in vyr__get_root_effect.
void vyr__reindex_library(vyr_library_s* library) {
    vyr__reindex_list(library->effects, nullptr);
}

// Climbs until the parent is a folder or null. In folder > effect A > emitter > effect B, both B
// and the emitter give A, and A gives itself.
vyr_effect_descriptor_s* vyr__get_root_effect(vyr_effect_descriptor_s* descriptor) {
    while (descriptor->parent && descriptor->parent->type != vyr_type_folder) descriptor = descriptor->parent;
    return descriptor;
}

bool vyr__is_root_effect(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->type == vyr_type_effect && (!descriptor->parent || descriptor->parent->type == vyr_type_folder);
}

// Looks at direct children alone. `descriptor` is left out of the comparison, so keeping its
// present name is no clash; with null there, every child is compared.
bool vyr__effect_name_exists(const vyr_effect_descriptor_s* parent, const vyr_effect_descriptor_s* descriptor, const char* name) {
    for (uint32_t i = 0; i < parent->children.size; i++) {
        const vyr_effect_descriptor_s* child = parent->children.data[i];
        if (child != descriptor && vyr__names_equal(child->name.text, name)) return true;
    }
    return false;
}

bool vyr__is_descriptor_hidden(const vyr_effect_descriptor_s* descriptor) {
    return (descriptor->common.state_flags & VYR_STATE_HIDDEN) != 0;
}

// ------------------------------------------------------------------------------------------------
// Enabling and render flags
// ------------------------------------------------------------------------------------------------

static void vyr__set_descendant_state_flag(vyr_effect_descriptor_s* descriptor, uint32_t flag, bool on) {
    // The descriptor passed in keeps its own flag. Everything below it changes at any depth and
    // whatever its type, so nested effects are switched along with emitters.
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (on) child->common.state_flags |= flag;
        else child->common.state_flags &= ~flag;
        vyr__set_descendant_state_flag(child, flag, on);
    }
}

void vyr__enable_all_emitters(vyr_effect_descriptor_s* descriptor) {
    vyr__set_descendant_state_flag(descriptor, VYR_STATE_ENABLED, true);
}

void vyr__disable_all_emitters(vyr_effect_descriptor_s* descriptor) {
    vyr__set_descendant_state_flag(descriptor, VYR_STATE_ENABLED, false);
}

void vyr__disable_all_emitters_except(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept) {
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (child != kept) child->common.state_flags &= ~VYR_STATE_ENABLED;
    }
    // Set after the loop and outside it, so `kept` ends up enabled even when it is not a direct
    // child of `effect`. Descendants deeper than the direct children keep their flags.
    kept->common.state_flags |= VYR_STATE_ENABLED;

    // An emitter that spawns from another one needs its source running too.
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(kept);
    if (!shared || !vyr__emits_from_another_emitter(shared->emission_type) || !shared->paired_emitter_hash) return;
    // A record in `shared` proves that the library is not null, so the lookup can use it. This has
    // to follow the loop: the source may be a sibling that was just disabled.
    vyr_effect_descriptor_s* source = vyr__get_library_effect_by_key(kept->library, shared->paired_emitter_hash);
    if (source) source->common.state_flags |= VYR_STATE_ENABLED;
}

void vyr__render_all_emitters(vyr_effect_descriptor_s* effect) {
    for (uint32_t i = 0; i < effect->children.size; i++) effect->children.data[i]->common.state_flags &= ~VYR_STATE_DO_NOT_RENDER;
}

// Touches direct children and the render flag alone; whether an emitter is enabled does not
// change. Unlike the enabling version, `kept` is left alone if it is not among the children.
void vyr__do_not_render_all_emitters_except(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept) {
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (child == kept) child->common.state_flags &= ~VYR_STATE_DO_NOT_RENDER;
        else child->common.state_flags |= VYR_STATE_DO_NOT_RENDER;
    }
}

// ------------------------------------------------------------------------------------------------
// Freeing and clearing a subtree
// ------------------------------------------------------------------------------------------------

// Walks `top` and its subtree with an explicit stack, releasing graph lists and slots and freeing
// every descriptor except, when `keep_top`, `top` itself. A nested effect (an effect below an
// emitter) may share the global graph list of the effect at the top of its chain: such a list is
// released with that effect only, so freeing a nested effect alone leaves its chain's list taken.
struct vyr__subtree_entry_s {
    vyr_effect_descriptor_s* descriptor;
    uint32_t chain_list; // global list of the effect at the top of the descriptor's chain; VYR_NONE at a chain top
};

static void vyr__release_subtree(vyr_effect_descriptor_s* top, bool keep_top) {
    vyr_library_s* top_library = top->library;
    bool top_library_live = vyr__has_tag(top_library, VYR_LIBRARY_TAG);

    vyr_vector_t<vyr__subtree_entry_s> stack;
    memset((void*)&stack, 0, sizeof(stack));
    uint32_t top_chain_list = VYR_NONE;
    // Starting inside a chain, the top's list is found by climbing now. If A and nested B both
    // hold list 4, freeing B starts with 4, sees a match and leaves the list to A.
    if (top->parent && top->parent->type != vyr_type_folder) top_chain_list = vyr__get_root_effect(top)->common.graph_list;
    stack.push_back({top, top_chain_list});

    while (stack.size) {
        // Copied out by value, because the pushes below may overwrite or move this place in the
        // stack.
        vyr__subtree_entry_s entry = stack.data[--stack.size];
        vyr_effect_descriptor_s* descriptor = entry.descriptor;
        // Clearing releases every list in the top's library; freeing in each descriptor's own.
        vyr_library_s* list_library = keep_top ? top_library : descriptor->library;
        bool list_library_live = keep_top ? top_library_live : vyr__has_tag(list_library, VYR_LIBRARY_TAG);
        if (list_library_live) {
            uint32_t list = descriptor->common.graph_list;
            // Freeing A from its top works the other way: A has no chain list, so its list 4 is
            // released, and B then matches 4 and is skipped, so the list is freed once. Other
            // types are not tested, as they do not share.
            bool shared = descriptor->type == vyr_type_effect && list == entry.chain_list;
            if (list != VYR_NONE && !shared) vyr__free_library_graph_list(list_library, list);
            if (descriptor->common.transform_graph_list != VYR_NONE) vyr__free_library_graph_list(list_library, descriptor->common.transform_graph_list);
        }

        // A folder begins no chain, so each child of it is a chain top again. The list travels in
        // the entry because parents are freed before their children and must not be reached
        // through `parent` here.
        uint32_t children_chain_list = VYR_NONE;
        if (descriptor->type != vyr_type_folder) children_chain_list = entry.chain_list != VYR_NONE ? entry.chain_list : descriptor->common.graph_list;
        // The children have to be on the stack before their array is freed, as it holds the
        // pointers to them.
        for (uint32_t i = 0; i < descriptor->children.size; i++) stack.push_back({descriptor->children.data[i], children_chain_list});
        descriptor->children.free();
        // This also runs for a kept top, which comes out of a clear with no path and no children
        // but with its name, library and parent.
        memset(descriptor->path.text, 0, sizeof(descriptor->path.text));
        descriptor->path.length = 0;

        // Property slots go back to the descriptor's own library, even when a clear releases the
        // graph lists in the top's.
        if (vyr__has_tag(descriptor->library, VYR_LIBRARY_TAG)) {
            vyr__free_library_property_slots(descriptor->library, descriptor->type, &descriptor->common);
        }
        if (descriptor == top && keep_top) continue;
        descriptor->tag = 0; // a stale pointer to it is no longer taken for a descriptor
        vyr_Free(vyrGetAllocator(), descriptor);
    }
    stack.free();
}

// The descriptor is not taken out of its parent's children or the library's effects. The caller
// must do that, then reindex, or those lists keep a dangling pointer.
void vyr__free_effect(vyr_effect_descriptor_s* descriptor) {
    if (!vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    vyr__release_subtree(descriptor, false);
}

// The descriptor survives, but its own graph lists and property slots are released along with
// those of its subtree.
void vyr__clear_effect(vyr_effect_descriptor_s* descriptor) {
    if (!vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    vyr__release_subtree(descriptor, true);
}

// ------------------------------------------------------------------------------------------------
// Public getters
// ------------------------------------------------------------------------------------------------

vyr_effect_descriptor_s* vyr_GetLibraryRootDescriptor(vyr_library_s* library, uint32_t i) {
    return i < library->effects.size ? library->effects.data[i] : nullptr;
}

uint32_t vyr_GetLibraryRootDescriptorCount(const vyr_library_s* library) {
    return library->effects.size;
}

uint32_t vyr_GetDescriptorType(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->type;
}

const char* vyr_GetDescriptorName(const vyr_effect_descriptor_s* descriptor) {
    // Points into the descriptor: a rename changes the text in place, and freeing the descriptor
    // ends it.
    return descriptor->name.text;
}

const char* vyr_GetDescriptorPath(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->path.text;
}

uint32_t vyr_GetDescriptorChildCount(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->children.size;
}

vyr_effect_descriptor_s* vyr_GetDescriptorChild(vyr_effect_descriptor_s* descriptor, uint32_t i) {
    return i < descriptor->children.size ? descriptor->children.data[i] : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Lookups
// ------------------------------------------------------------------------------------------------

vyr_effect_descriptor_s* vyr__get_library_effect_by_key(vyr_library_s* library, uint64_t key) {
    // VYR_NONE means the key is not registered; the size test also keeps an index past the array
    // from being read.
    uint32_t index = library->effect_paths.GetIndex(key);
    if (index == VYR_NONE || index >= library->effect_paths.data.size) return nullptr;
    return library->effect_paths.data.data[index];
}

bool vyr__is_valid_effect_key(vyr_library_s* library, uint64_t key) {
    return vyr__get_library_effect_by_key(library, key) != nullptr;
}

vyr_effect_descriptor_s* vyr_GetLibraryDescriptor(vyr_library_s* library, const char* path) {
    if (!path) return nullptr;
    // Path lookups use the one hasher stored in the library's map, whereas vyr__hash_color_graphs
    // keeps a local one so that it can run on several threads.
    return vyr__get_library_effect_by_key(library, vyr__hash_name(&library->effect_paths.hasher, path));
}

bool vyr_IsValidDescriptorPath(vyr_library_s* library, const char* path) {
    return vyr_GetLibraryDescriptor(library, path) != nullptr;
}
