// Paths and the path map: a root's path is its name, a child's path its parent's path, a slash and
// its own name. Every visible descriptor is registered under the XXH64 of its path; a path that
// would repeat gets a ".N" variant, so visible paths stay unique. Paths hold at most 255 characters:
// longer ones are cut (never inside a UTF-8 sequence), and a variant's base is cut so that its ".N"
// still fits, so two paths cut alike still end up distinct.

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "vyrelight.h"

typedef vyr_str_t<VYR_MAX_PATH_CHARACTERS + 1> vyr__path_text_t;

// Bytes of `text` (of `length` bytes) to keep so that at most `limit` are kept and no UTF-8
// sequence is cut in two.
static uint32_t vyr__utf8_keep(const char* text, uint32_t length, uint32_t limit) {
    if (length <= limit) return length;
    uint32_t keep = limit;
    while (keep > 0 && ((unsigned char)text[keep] & 0xC0) == 0x80) keep--;
    return keep;
}

// `prefix` (cut to leave room), then `suffix` whole; at most 255 characters.
static void vyr__set_path_text(vyr__path_text_t* out, const char* prefix, const char* suffix) {
    uint32_t prefix_length = (uint32_t)strlen(prefix);
    uint32_t suffix_length = (uint32_t)strlen(suffix);
    if (suffix_length > VYR_MAX_PATH_CHARACTERS) suffix_length = vyr__utf8_keep(suffix, suffix_length, VYR_MAX_PATH_CHARACTERS);
    uint32_t keep = vyr__utf8_keep(prefix, prefix_length, VYR_MAX_PATH_CHARACTERS - suffix_length);
    memset(out->text, 0, sizeof(out->text));
    memcpy(out->text, prefix, keep);
    memcpy(out->text + keep, suffix, suffix_length);
    out->length = keep + suffix_length + 1;
}

// The path text of `descriptor` := `path` (at most 255 characters).
static void vyr__store_descriptor_path(vyr_effect_descriptor_s* descriptor, const char* path) {
    if (descriptor->path.text == path) return;
    vyr__path_text_t text;
    vyr__set_path_text(&text, path, "");
    memset(descriptor->path.text, 0, sizeof(descriptor->path.text));
    memcpy(descriptor->path.text, text.text, text.length);
    descriptor->path.length = text.length;
}

// The base of a ".N" variant: split at dots, the whole text without a dot, the part before a single
// dot, and with two or more the pieces before the last two joined without separators.
static void vyr__variant_base(const char* text, vyr__path_text_t* base) {
    vyr_vector_t<vyr_str_t<256>> pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    vyr__split_string_vec(text, strlen(text), &pieces, '.');
    if (pieces.size <= 1) {
        vyr__set_path_text(base, text, "");
    } else if (pieces.size == 2) {
        vyr__set_path_text(base, pieces.data[0].text, "");
    } else {
        char joined[VYR_MAX_PATH_CHARACTERS + 1] = {0};
        uint32_t used = 0;
        for (uint32_t i = 0; i + 2 < pieces.size; i++) {
            uint32_t length = (uint32_t)strlen(pieces.data[i].text);
            if (length > VYR_MAX_PATH_CHARACTERS - used) length = VYR_MAX_PATH_CHARACTERS - used;
            memcpy(joined + used, pieces.data[i].text, length);
            used += length;
        }
        vyr__set_path_text(base, joined, "");
    }
    pieces.free();
}

// Candidate `number` of a variant: the base itself for 0, else the base (cut to fit) and ".N".
static void vyr__variant_candidate(const vyr__path_text_t* base, uint32_t number, vyr__path_text_t* candidate) {
    char suffix[16] = {0};
    if (number) snprintf(suffix, sizeof(suffix), ".%u", number);
    vyr__set_path_text(candidate, base->text, suffix);
}

// ------------------------------------------------------------------------------------------------
// Registering
// ------------------------------------------------------------------------------------------------

namespace {

// Where registrations go: into the map itself, one sorted insertion a key; or, while the whole map
// is rebuilt, into its two vectors unsorted, with an open-addressed table telling which keys are
// taken, and the pairs sorted once at the end (a rebuild costs n log n, not a tail move a key). The
// map comes out the same either way. `variants` counts the paths that took a ".N" variant or
// replaced another descriptor's.
struct path_sink_s {
    struct slot_s {
        uint64_t key;
        uint32_t index; // into the map's values; VYR_NONE for an empty slot
    };
    vyr_storage_map_t<vyr_effect_descriptor_s*>* map;
    vyr_vector_t<slot_s> slots; // empty unless rebuilding; a power of two in size
    uint32_t used;
    uint32_t variants;
    uint32_t last_index;        // the value last stored while rebuilding; VYR_NONE for none
};

uint32_t slot_of(const path_sink_s* sink, uint64_t key) {
    const uint32_t mask = sink->slots.size - 1;
    uint32_t at = (uint32_t)(key ^ (key >> 32)) & mask;
    while (sink->slots.data[at].index != VYR_NONE && sink->slots.data[at].key != key) at = (at + 1) & mask;
    return at;
}

void size_table(path_sink_s* sink, uint32_t capacity) {
    vyr_vector_t<path_sink_s::slot_s> old = sink->slots;
    memset((void*)&sink->slots, 0, sizeof(sink->slots));
    sink->slots.resize(capacity);
    for (uint32_t i = 0; i < capacity; i++) sink->slots.data[i] = {0, VYR_NONE};
    for (uint32_t i = 0; i < old.size; i++) {
        if (old.data[i].index != VYR_NONE) sink->slots.data[slot_of(sink, old.data[i].key)] = old.data[i];
    }
    old.free();
}

bool rebuilding(const path_sink_s* sink) {
    return sink->slots.size != 0;
}

// The index of the value stored under `key`; VYR_NONE when the key is free.
uint32_t sink_find(const path_sink_s* sink, uint64_t key) {
    if (!rebuilding(sink)) {
        const uint32_t index = sink->map->GetIndex(key);
        return index < sink->map->data.size ? index : VYR_NONE;
    }
    return sink->slots.data[slot_of(sink, key)].index;
}

// As SetIndex: a taken key's value is overwritten in place, a free one appended.
void sink_set(path_sink_s* sink, uint64_t key, vyr_effect_descriptor_s* descriptor) {
    vyr_storage_map_t<vyr_effect_descriptor_s*>* map = sink->map;
    if (!rebuilding(sink)) {
        map->SetIndex(key, descriptor);
        return;
    }
    if ((sink->used + 1) * 2 > sink->slots.size) size_table(sink, sink->slots.size * 2);
    path_sink_s::slot_s* slot = &sink->slots.data[slot_of(sink, key)];
    if (slot->index != VYR_NONE) {
        map->data.data[slot->index] = descriptor;
    } else {
        *slot = {key, map->data.size};
        sink->used++;
        map->data.push_back(descriptor);
        map->map.push_back({key, slot->index});
    }
    sink->last_index = slot->index;
}

// `descriptor` under `path` (or under its ".N" variant when the path is taken and `replace` is not
// asked), then its visible children under their paths below it.
void register_path(path_sink_s* sink, vyr_effect_descriptor_s* descriptor, const char* path, bool replace) {
    vyr_hasher_s* hasher = &sink->map->hasher;
    vyr__path_text_t final_path;
    vyr__set_path_text(&final_path, path ? path : "", "");
    uint64_t hash = vyr__hash_name(hasher, final_path.text);

    const bool taken = sink_find(sink, hash) != VYR_NONE;
    if (taken) sink->variants++;
    if (taken && !replace) {
        vyr__path_text_t base;
        vyr__variant_base(final_path.text, &base);
        for (uint32_t number = 0;; number++) {
            vyr__path_text_t candidate;
            vyr__variant_candidate(&base, number, &candidate);
            uint64_t candidate_hash = vyr__hash_name(hasher, candidate.text);
            if (sink_find(sink, candidate_hash) == VYR_NONE) {
                final_path = candidate;
                hash = candidate_hash;
                break;
            }
        }
    }
    vyr__store_descriptor_path(descriptor, final_path.text);
    sink_set(sink, hash, descriptor);
    descriptor->path_hash = hash;

    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (vyr__is_descriptor_hidden(child)) continue;
        vyr__path_text_t child_path;
        char tail[VYR_MAX_NAME_CHARACTERS + 2 + 1];
        snprintf(tail, sizeof(tail), "/%s", child->name.text);
        // The parent's part is cut first, so the child's own name survives a long parent path.
        vyr__set_path_text(&child_path, final_path.text, tail);
        vyr__store_descriptor_path(child, child_path.text);
        child->path_hash = vyr__hash_name(hasher, child_path.text);
        register_path(sink, child, child_path.text, replace);
    }
}

path_sink_s map_sink(vyr_library_s* library) {
    path_sink_s sink;
    memset((void*)&sink, 0, sizeof(sink));
    sink.map = &library->effect_paths;
    sink.last_index = VYR_NONE;
    return sink;
}

} // namespace

void vyr__add_library_path(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* path, bool replace) {
    path_sink_s sink = map_sink(library);
    register_path(&sink, descriptor, path, replace);
    // Registered from outside the tree's own order: the map may no longer be what a rebuild makes
    // of the tree, so the next tree edit rebuilds it.
    library->path_variant_count += sink.variants + 1;
}

void vyr__update_library_effect_paths(vyr_library_s* library) {
    vyr_storage_map_t<vyr_effect_descriptor_s*>* map = &library->effect_paths;
    const uint32_t before = map->data.size;
    map->map.size = 0;
    map->data.size = 0;
    // The library's own hasher: two libraries may have their paths rebuilt on two threads at once.
    path_sink_s sink = map_sink(library);
    uint32_t capacity = 64;
    while (capacity < before * 2) capacity *= 2;
    size_table(&sink, capacity);
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (vyr__is_descriptor_hidden(root)) continue;
        vyr__store_descriptor_path(root, root->name.text);
        root->path_hash = vyr__hash_name(&map->hasher, root->path.text);
        register_path(&sink, root, root->path.text, false);
    }
    sink.slots.free();
    std::sort(map->map.data, map->map.data + map->map.size,
              [](const vyr_key_index_pair_s& a, const vyr_key_index_pair_s& b) { return a.key < b.key; });
    if (sink.last_index != VYR_NONE) map->last_index = sink.last_index;
    library->path_variant_count = sink.variants;
}

// ------------------------------------------------------------------------------------------------
// Paths of one subtree coming into view or going out of it
// ------------------------------------------------------------------------------------------------

// Whether `descriptor` stands in the tree (among its parent's children, or the library's roots) with
// neither itself nor any descriptor above it hidden: where a rebuild registers it.
static bool vyr__in_view(vyr_library_s* library, const vyr_effect_descriptor_s* descriptor) {
    for (const vyr_effect_descriptor_s* d = descriptor; d; d = d->parent) {
        if (vyr__is_descriptor_hidden(d)) return false;
        const vyr_vector_t<vyr_effect_descriptor_s*>* siblings = d->parent ? &d->parent->children : &library->effects;
        bool found = d->library_index < siblings->size && siblings->data[d->library_index] == d;
        for (uint32_t i = 0; i < siblings->size && !found; i++) found = siblings->data[i] == d;
        if (!found) return false;
    }
    return true;
}

// The visible descriptors of the subtree under `descriptor` (itself first), in the order a rebuild
// registers them.
static void vyr__push_visible_subtree(vyr_effect_descriptor_s* descriptor, vyr_vector_t<vyr_effect_descriptor_s*>* out) {
    out->push_back(descriptor);
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        if (!vyr__is_descriptor_hidden(descriptor->children.data[i])) vyr__push_visible_subtree(descriptor->children.data[i], out);
    }
}

bool vyr__register_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!library || !descriptor || library->path_variant_count) return false;
    if (!vyr__in_view(library, descriptor)) return true; // a rebuild leaves it out too
    // Every path stands as its names make it: the subtree's own are those too, unless one of them is
    // taken (or repeats within the subtree), when only a rebuild settles who takes a variant.
    vyr_hasher_s* hasher = &library->effect_paths.hasher;
    if (descriptor->parent) {
        vyr__path_text_t path;
        char tail[VYR_MAX_NAME_CHARACTERS + 2 + 1];
        snprintf(tail, sizeof(tail), "/%s", descriptor->name.text);
        vyr__set_path_text(&path, descriptor->parent->path.text, tail);
        vyr__store_descriptor_path(descriptor, path.text);
    } else {
        vyr__store_descriptor_path(descriptor, descriptor->name.text);
    }
    descriptor->path_hash = vyr__hash_name(hasher, descriptor->path.text);
    vyr_vector_t<vyr_effect_descriptor_s*> subtree;
    memset((void*)&subtree, 0, sizeof(subtree));
    vyr__push_visible_subtree(descriptor, &subtree);
    // The paths as the registration below stores them, each child's from its parent's.
    for (uint32_t i = 1; i < subtree.size; i++) {
        vyr_effect_descriptor_s* d = subtree.data[i];
        vyr__path_text_t path;
        char tail[VYR_MAX_NAME_CHARACTERS + 2 + 1];
        snprintf(tail, sizeof(tail), "/%s", d->name.text);
        vyr__set_path_text(&path, d->parent->path.text, tail);
        vyr__store_descriptor_path(d, path.text);
        d->path_hash = vyr__hash_name(hasher, path.text);
    }
    bool free_keys = true;
    for (uint32_t i = 0; i < subtree.size && free_keys; i++) {
        const uint64_t key = subtree.data[i]->path_hash;
        free_keys = library->effect_paths.GetIndex(key) == VYR_NONE;
        for (uint32_t j = 0; j < i && free_keys; j++) free_keys = subtree.data[j]->path_hash != key;
    }
    for (uint32_t i = 0; i < subtree.size && free_keys; i++) library->effect_paths.SetIndex(subtree.data[i]->path_hash, subtree.data[i]);
    subtree.free();
    return free_keys;
}

void vyr__settle_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (library && !vyr__register_descriptor_paths(library, descriptor)) vyr__update_library_effect_paths(library);
}

bool vyr__unregister_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!library || !descriptor || library->path_variant_count) return false;
    if (!vyr__in_view(library, descriptor)) return true; // nothing of it is registered
    vyr_vector_t<vyr_effect_descriptor_s*> subtree;
    memset((void*)&subtree, 0, sizeof(subtree));
    vyr__push_visible_subtree(descriptor, &subtree);
    bool registered = true;
    for (uint32_t i = 0; i < subtree.size && registered; i++) {
        vyr_storage_map_t<vyr_effect_descriptor_s*>* map = &library->effect_paths;
        const uint32_t index = map->GetIndex(subtree.data[i]->path_hash);
        registered = index < map->data.size && map->data.data[index] == subtree.data[i];
        if (registered) map->Remove(subtree.data[i]->path_hash);
    }
    subtree.free();
    return registered;
}

void vyr__set_effect_library_paths(vyr_effect_descriptor_s* descriptor) {
    if (descriptor->parent || vyr__is_descriptor_hidden(descriptor)) return;
    vyr_library_s* library = descriptor->library;
    if (!library) return;
    if (!vyr__is_valid_effect_key(library, vyr__hash_name(&library->effect_paths.hasher, descriptor->path.text))) {
        vyr__add_library_path(library, descriptor, descriptor->path.text, false);
        return;
    }

    // A name no visible root carries, ignoring case: the base of the descriptor's name, then ".1", ...
    vyr__path_text_t base;
    vyr__variant_base(descriptor->name.text, &base);
    vyr__path_text_t candidate;
    for (uint32_t number = 0;; number++) {
        vyr__variant_candidate(&base, number, &candidate);
        bool taken = false;
        for (uint32_t i = 0; i < library->effects.size && !taken; i++) {
            const vyr_effect_descriptor_s* root = library->effects.data[i];
            taken = !vyr__is_descriptor_hidden(root) && vyr__names_equal(root->name.text, candidate.text);
        }
        if (!taken) break;
    }
    vyr__store_descriptor_path(descriptor, candidate.text);
    descriptor->path_hash = vyr__hash_name(&library->effect_paths.hasher, candidate.text);
    vyr__add_library_path(library, descriptor, candidate.text, false);
}

// ------------------------------------------------------------------------------------------------
// Paired emitters of a clone
// ------------------------------------------------------------------------------------------------

void vyr__remap_paired_emitters(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* clone) {
    if (source->type != vyr_type_effect || !source->library) return;

    // (child position, partner position) among the source's children.
    struct pair_s {
        uint32_t child;
        uint32_t partner;
    };
    vyr_vector_t<pair_s> pairs;
    memset((void*)&pairs, 0, sizeof(pairs));
    for (uint32_t i = 0; i < source->children.size; i++) {
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(source->children.data[i]);
        if (!shared || !vyr__emits_from_another_emitter(shared->emission_type) || !shared->paired_emitter_hash) continue;
        vyr_effect_descriptor_s* partner = vyr__get_library_effect_by_key(source->library, shared->paired_emitter_hash);
        if (!partner) continue;
        for (uint32_t j = 0; j < source->children.size; j++) {
            if (source->children.data[j] == partner) {
                pairs.push_back({i, j});
                break;
            }
        }
    }
    if (!pairs.size) return;

    vyr__set_effect_library_paths(clone);
    vyr__reindex_effect(clone);
    for (uint32_t p = 0; p < pairs.size; p++) {
        if (pairs.data[p].child >= clone->children.size || pairs.data[p].partner >= clone->children.size) continue;
        vyr_effect_descriptor_s* child = clone->children.data[pairs.data[p].child];
        vyr_effect_descriptor_s* partner = clone->children.data[pairs.data[p].partner];
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
        if (shared) shared->paired_emitter_hash = partner->path_hash;
    }
    pairs.free();
}
