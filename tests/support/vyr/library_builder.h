// The one library builder of the particle library's tests, benchmarks and fuzz targets: descriptors
// made and attached by hand the way the loader and the tree-editing operations leave them (slots,
// graph lists, parent, uid, sibling indexes and paths), graphs made constant, and the fountain
// effect the stage tests and benchmarks run. It needs no test framework.
#pragma once

#include <stdio.h>
#include <string.h>

#include "vyrelight.h"

namespace test_kit {

// Gives `descriptor` the slots its type owns in `library`: an effect its particle-emitter and
// shared records, global and transform lists and the three settings records; an emitter its
// particle, shared and GPU records and lists; a ribbon its ribbon and shared records, lists and a
// path; a folder nothing.
inline void TakeDescriptorSlots(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    vyr_common_state_properties_s* common = &descriptor->common;
    descriptor->library = library;
    switch (descriptor->type) {
    case vyr_type_effect:
        common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_effect);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        vyr__add_library_sprite_sheet_settings(library, descriptor);
        vyr__add_library_sprite_data_settings(library, descriptor);
        vyr__add_library_preview_camera_settings_effect(library, descriptor);
        break;
    case vyr_type_emitter:
        common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->gpu_particle_properties = vyr__allocate_library_particle_gpu_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_emitter);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        break;
    case vyr_type_ribbon_emitter:
        common->emitter_properties = vyr__allocate_library_ribbon_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_ribbon_emitter);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        common->path = vyr__allocate_library_path(library);
        break;
    default:
        break;
    }
}

// A new descriptor of `type` named `name` with its slots, attached under `parent` (a root when
// null). With `index` the library's sibling indexes and paths are rebuilt at once; builders of
// large libraries pass false and leave the tree unindexed, as the loader does until its end.
inline vyr_effect_descriptor_s* NewDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* parent, uint32_t type, const char* name,
                                              bool index = true) {
    vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
    vyr__set_effect_name(descriptor, name);
    TakeDescriptorSlots(library, descriptor);
    descriptor->uid = ++library->uid;
    descriptor->parent = parent;
    if (parent) parent->children.push_back(descriptor);
    else library->effects.push_back(descriptor);
    if (index) {
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
    }
    return descriptor;
}

// A particle emitter's graph of `type` (17 and up) or an effect's global graph (types 0 to 16) made
// constant. An emitter's longest life follows its life graphs, as the ageing trims by it.
inline void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
    const uint32_t index = type >= vyr_graph_property_emission_pitch ? vyr__graph_list_index_of_type(vyr_type_emitter, type) : type;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(descriptor, index), value);
    if (descriptor->type == vyr_type_emitter) vyr__update_emitter_max_life(descriptor);
}

// A root effect whose graphs hold their defaults (every global graph 1, transforms 0).
inline vyr_effect_descriptor_s* NewEffect(vyr_library_s* library, const char* name) {
    vyr_effect_descriptor_s* effect = NewDescriptor(library, nullptr, vyr_type_effect, name);
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_transform_graphs(effect, true);
    return effect;
}

// An enabled Point emitter of `rate` particles per second under `effect`: no variation, emitter size 1.
inline vyr_effect_descriptor_s* NewPointEmitter(vyr_effect_descriptor_s* effect, const char* name, float rate) {
    vyr_effect_descriptor_s* emitter = NewDescriptor(effect->library, effect, vyr_type_emitter, name);
    emitter->common.state_flags |= VYR_STATE_ENABLED;
    vyr__reset_emitter_graphs(emitter, true);
    vyr__reset_transform_graphs(emitter, true);
    SetGraph(emitter, vyr_graph_base_amount, rate);
    SetGraph(emitter, vyr_graph_variation_amount, 0.0f);
    SetGraph(emitter, vyr_graph_property_emitter_width, 1.0f);
    SetGraph(emitter, vyr_graph_property_emitter_height, 1.0f);
    SetGraph(emitter, vyr_graph_property_emitter_depth, 1.0f);
    return emitter;
}

// The fountain: an effect of `emitters` Point emitters ("E0", "E1" ...) of `rate` particles per second,
// each living `life_ms` and flying off at `speed` units per second in every direction; the graphs'
// four-lane caches (which the control job samples) are built.
inline vyr_effect_descriptor_s* Fountain(vyr_library_s* library, const char* name, uint32_t emitters, float rate, float life_ms, float speed) {
    vyr_effect_descriptor_s* effect = NewEffect(library, name);
    for (uint32_t i = 0; i < emitters; i++) {
        char emitter_name[16];
        snprintf(emitter_name, sizeof emitter_name, "E%u", i);
        vyr_effect_descriptor_s* emitter = NewPointEmitter(effect, emitter_name, rate);
        SetGraph(emitter, vyr_graph_base_life, life_ms);
        SetGraph(emitter, vyr_graph_variation_life, 0.0f);
        SetGraph(emitter, vyr_graph_base_velocity, speed);
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), speed);
        SetGraph(emitter, vyr_graph_property_emission_range, 360.0f);
    }
    vyr__update_all_library_graphs(library);
    return effect;
}

// A one-frame shape of `size` x `size` pixels named `name` in the library, keyed as a load keys it
// (the XXH64 of its file bytes); returns the key.
inline uint64_t AddShape(vyr_library_s* library, const char* name, const void* bytes, size_t byte_count, float size,
                         uint32_t format = vyr_image_format_unknown) {
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    shape.name = vyr_str_t<256>(name);
    vyr_hasher_s hasher;
    shape.image_hash = vyr_Hash(&hasher, bytes, byte_count, 0);
    shape.width = shape.height = size;
    shape.frame_count = 1.0f;
    shape.format = format;
    library->particle_shapes.SetIndex(shape.image_hash, shape);
    return shape.image_hash;
}

// Writes a library of one fountain effect, "Fire", at `path`: a package, or with `folder` a folder
// library. It works in a particle-library context of its own, made and released around it, so it
// is for a test whose editor runs in another process or has not started yet; false when it failed.
inline bool WriteFireLibrary(const char* path, bool folder = false) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return false;
    vyr_library_s* library = vyr_CreateLibrary();
    Fountain(library, "Fire", 1, 60.0f, 1500.0f, 2.0f);
    vyr_save_error_t error;
    const bool saved = folder ? vyr_SaveEffectLibraryFolder(library, path, nullptr, &error) : vyr_SaveEffectLibraryPackage(library, path, nullptr);
    vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return saved;
}

} // namespace test_kit
