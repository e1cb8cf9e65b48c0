// Attaching descriptors to a library's tree: as roots (appended, after an anchor or placed at a
// position), as emitters of an effect and as sub-effects of an emitter. Each takes a new uid,
// renumbers the siblings and rebuilds the path map; a placement renumbers the roots from its place on
// and registers only the placed subtree's paths.

#include <string.h>

#include "vyrelight.h"

static void vyr__take_uid(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    descriptor->uid = ++library->uid;
}

vyr_effect_descriptor_s* vyr__add_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!library || !descriptor) return nullptr;
    return vyr__place_library_effect(library, descriptor, library->effects.size);
}

vyr_effect_descriptor_s* vyr__insert_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* anchor) {
    if (!library || !descriptor) return nullptr;
    // Right after the anchor; an anchor that is not one of the roots appends.
    uint32_t position = library->effects.size;
    for (uint32_t i = 0; anchor && i < library->effects.size; i++) {
        if (library->effects.data[i] == anchor) {
            position = i + 1;
            break;
        }
    }
    return vyr__place_library_effect(library, descriptor, position);
}

// Roots are effects; a folder keeps its type.
vyr_effect_descriptor_s* vyr__place_library_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, uint32_t position) {
    if (!library || !descriptor) return nullptr;
    if (descriptor->type != vyr_type_folder) descriptor->type = vyr_type_effect;
    descriptor->library = library;
    descriptor->parent = nullptr;
    vyr__take_uid(library, descriptor);
    vyr_vector_t<vyr_effect_descriptor_s*>* roots = &library->effects;
    if (position > roots->size) position = roots->size;
    roots->insert(roots->begin() + position, descriptor);
    for (uint32_t i = position; i < roots->size; i++) roots->data[i]->library_index = i;
    vyr__reindex_effect(descriptor);
    vyr__settle_descriptor_paths(library, descriptor);
    return descriptor;
}

vyr_effect_descriptor_s* vyr__add_emitter_to_effect(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, uint32_t type) {
    if (!effect || !emitter) return nullptr;
    vyr_library_s* library = effect->library;
    emitter->type = type;
    emitter->library = library;
    emitter->parent = effect;
    if (library) vyr__take_uid(library, emitter);
    effect->children.push_back(emitter);

    // A source to spawn from must be a sibling: a key naming any other descriptor is dropped.
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    if (library && shared && vyr__emits_from_another_emitter(shared->emission_type) && shared->paired_emitter_hash) {
        vyr_effect_descriptor_s* partner = vyr__get_library_effect_by_key(library, shared->paired_emitter_hash);
        if (partner && partner->parent != effect) shared->paired_emitter_hash = 0;
    }
    vyr__reindex_effect(effect);
    vyr__settle_descriptor_paths(library, emitter);
    return effect->children.data[effect->children.size - 1];
}

vyr_effect_descriptor_s* vyr__add_effect_to_emitter(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* effect) {
    if (!emitter || !effect) return nullptr;
    vyr_library_s* library = emitter->library;
    if (effect->type != vyr_type_folder) effect->type = vyr_type_effect;
    effect->library = library;
    effect->parent = emitter;
    if (library) vyr__take_uid(library, effect);
    emitter->children.push_back(effect);
    vyr__reindex_effect(emitter);
    vyr__settle_descriptor_paths(library, effect);
    return effect;
}
