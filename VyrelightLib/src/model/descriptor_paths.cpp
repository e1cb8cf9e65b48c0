// Paths and the path map: a root's path is its name, a child's path its parent's path, a slash and
// its own name. Every visible descriptor is registered under the XXH64 of its path; a path that
// would repeat gets a ".N" variant, so visible paths stay unique. Paths hold at most 255 characters:
// longer ones are cut (never inside a UTF-8 sequence), and a variant's base is cut so that its ".N"
// still fits, so two paths cut alike still end up distinct.

#include <stdio.h>
#include <string.h>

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

void vyr__add_library_path(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* path, bool replace) {
    vyr_storage_map_t<vyr_effect_descriptor_s*>* map = &library->effect_paths;
    vyr__path_text_t final_path;
    vyr__set_path_text(&final_path, path ? path : "", "");
    uint64_t hash = vyr__hash_name(&map->hasher, final_path.text);

    uint32_t index = map->GetIndex(hash);
    bool taken = index != VYR_NONE && index < map->data.size;
    if (taken && !replace) {
        vyr__path_text_t base;
        vyr__variant_base(final_path.text, &base);
        for (uint32_t number = 0;; number++) {
            vyr__path_text_t candidate;
            vyr__variant_candidate(&base, number, &candidate);
            uint64_t candidate_hash = vyr__hash_name(&map->hasher, candidate.text);
            uint32_t candidate_index = map->GetIndex(candidate_hash);
            if (candidate_index == VYR_NONE || candidate_index >= map->data.size) {
                final_path = candidate;
                hash = candidate_hash;
                break;
            }
        }
    }
    vyr__store_descriptor_path(descriptor, final_path.text);
    map->SetIndex(hash, descriptor);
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
        child->path_hash = vyr__hash_name(&map->hasher, child_path.text);
        vyr__add_library_path(library, child, child_path.text, replace);
    }
}

void vyr__update_library_effect_paths(vyr_library_s* library) {
    library->effect_paths.map.size = 0;
    library->effect_paths.data.size = 0;
    // The library's own hasher: two libraries may have their paths rebuilt on two threads at once.
    vyr_hasher_s* hasher = &library->effect_paths.hasher;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (vyr__is_descriptor_hidden(root)) continue;
        vyr__store_descriptor_path(root, root->name.text);
        root->path_hash = vyr__hash_name(hasher, root->path.text);
        vyr__add_library_path(library, root, root->path.text, false);
    }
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
