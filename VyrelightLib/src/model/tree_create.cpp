// Creating descriptors with their default records: a new root effect, a new root folder and a new
// ribbon emitter of an effect. Each is attached at once.

#include <string.h>

#include "vyrelight.h"

// One number sets both ribbon_segment_count and bucket_id of a new ribbon, so a change here moves
// the two together.
#define VYR_NEW_RIBBON_SEGMENTS 128u

// A null name is stored as the empty string, so callers may leave it out.
static void vyr__set_new_name(vyr_effect_descriptor_s* descriptor, const vyr_str_t<64>* name) {
    vyr__set_effect_name(descriptor, name ? name->text : "");
}

// Last step of both root creators. The uid is incremented before use, so library->uid holds the
// newest one given out: at 7, the new root gets 8. Appending moves no other root, so its index
// alone needs setting. The descriptor must have its name and library by now, because its paths are
// registered here.
static void vyr__append_root(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    descriptor->uid = ++library->uid;
    library->effects.push_back(descriptor);
    descriptor->library_index = library->effects.size - 1;
    vyr__reindex_effect(descriptor);
    vyr__settle_descriptor_paths(library, descriptor);
}

vyr_effect_descriptor_s* vyr__add_new_library_effect(vyr_library_s* library, const vyr_str_t<64>* name) {
    if (!library) return nullptr;
    vyr_effect_descriptor_s* effect = vyr_CreateEffectDescriptor(vyr_type_effect);
    if (!effect) return nullptr;
    effect->library = library;

    vyr_common_state_properties_s* common = &effect->common;
    common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
    common->shared_properties = vyr__allocate_library_shared_properties(library);
    // The result goes into graph_list before the reset, which is handed only the effect and so has
    // to find the graphs through it. The transform graphs keep the same order.
    common->graph_list = vyr__add_library_graphs(library, vyr_type_effect);
    vyr__reset_effect_graphs(effect, true);
    common->transform_graph_list = vyr__add_library_transform_graphs(library);
    vyr__reset_transform_graphs(effect, true);
    vyr__add_library_sprite_sheet_settings(library, effect);
    vyr__add_library_sprite_data_settings(library, effect);
    vyr__add_library_preview_camera_settings_effect(library, effect);

    vyr__set_new_name(effect, name);
    vyr__append_root(library, effect);
    return effect;
}

vyr_effect_descriptor_s* vyr__add_new_library_folder(vyr_library_s* library, const vyr_str_t<64>* name) {
    if (!library) return nullptr;
    vyr_effect_descriptor_s* folder = vyr_CreateEffectDescriptor(vyr_type_folder);
    if (!folder) return nullptr;
    // A folder takes no property records or graph lists; its common fields stay as
    // vyr_CreateEffectDescriptor left them.
    folder->library = library;
    vyr__set_new_name(folder, name);
    vyr__append_root(library, folder);
    return folder;
}

vyr_effect_descriptor_s* vyr__add_new_ribbon_to_effect(vyr_effect_descriptor_s* effect, const vyr_str_t<64>* name) {
    if (!effect || !effect->library) return nullptr;
    vyr_library_s* library = effect->library;
    vyr_effect_descriptor_s* ribbon = vyr_CreateEffectDescriptor(vyr_type_ribbon_emitter);
    if (!ribbon) return nullptr;
    ribbon->library = library;
    ribbon->parent = effect;

    vyr_common_state_properties_s* common = &ribbon->common;
    common->emitter_properties = vyr__allocate_library_ribbon_emitter_properties(library);
    common->shared_properties = vyr__allocate_library_shared_properties(library);

    // A straight line of 32 points up the y axis, a quarter apart, extruded linearly.
    common->path = vyr__add_emitter_path_attributes(library);
    vyr_emitter_path_s* path = vyr__get_library_path(library, common->path);
    // The count and extrusion type have to be set before the nodes are built, since
    // vyr__build_path_nodes gets nothing but the path.
    path->path_node_count = 32;
    path->path_extrusion_type = vyr_path_extrusion_linear;
    vyr__build_path_nodes(path);

    ribbon->ribbon_flags |= VYR_RIBBON_STATIC;
    vyr__get_shared_emitter_properties(ribbon)->emission_type = vyr_emission_point;
    vyr_ribbon_emitter_properties_s* properties = vyr__get_ribbon_emitter_properties(ribbon);
    properties->ribbon_segment_count = VYR_NEW_RIBBON_SEGMENTS;
    properties->bucket_id = VYR_NEW_RIBBON_SEGMENTS;
    // A new ribbon starts with no state bit at all: not enabled, not auto-centred.
    common->state_flags = 0;

    common->transform_graph_list = vyr__add_library_transform_graphs(library);
    common->graph_list = vyr__add_library_graphs(library, vyr_type_ribbon_emitter);
    vyr__reset_ribbon_graphs(ribbon, true);
    vyr__reset_transform_graphs(ribbon, true);

    vyr__set_new_name(ribbon, name);
    ribbon->uid = ++library->uid;
    effect->children.push_back(ribbon);
    // The ribbon must already be among the children when the effect is reindexed, or it would miss
    // its number among the siblings; its paths are settled after that.
    vyr__reindex_effect(effect);
    vyr__settle_descriptor_paths(library, ribbon);
    vyr__update_emitter_max_life(ribbon);
    return ribbon;
}
