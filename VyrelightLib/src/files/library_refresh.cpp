// The library refresh: the library's package or folder read again into a temporary library, then
// merged into the live one (the contract: vyr/library_refresh.h).
//
// [SECTION] Reading the saved library
// [SECTION] Shapes
// [SECTION] Updated and missing effects
// [SECTION] Added effects and folders
// [SECTION] Templates
// [SECTION] Rebuilding what depends on them
// [SECTION] Stages
// [SECTION] The refresh
//
// Once the merge has begun it always runs to the end: a shape that cannot be read is skipped, a
// descriptor that cannot be made is left out, and whenever shapes came or went the emitters are
// linked again, so no emitter or stage state is left pointing into a shape list that has moved.

#include "vyrelight.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "simulation/simulation_services.h"

namespace {

// ------------------------------------------------------------------------------------------------
// [SECTION] Reading the saved library
// ------------------------------------------------------------------------------------------------

enum saved_read_e { saved_read, saved_unchanged, saved_unreadable };

bool is_regular_file(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The 64 header bytes of a package file; false when it is no regular file, is shorter, or does not
// begin "VYR!".
bool read_package_header(const char* path, vyr_package_header_s* header) {
    FILE* file = vyr__open_regular_file(path);
    if (!file) return false;
    const bool whole = fread(header, 1, sizeof(*header), file) == sizeof(*header);
    fclose(file);
    return whole && header->magic == VYR_PACKAGE_MAGIC;
}

// "data.txt" of the package file at `path` as the one entry of an in-memory package, with the file's
// format version (the loader reads the text by it) and library version; the package loader's result.
uint32_t read_package_text(const char* path, const vyr_package_header_s* header, vyr_package_s* package) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    const uint32_t status = vyr__load_file_from_package(path, "data.txt", &entry.data);
    if (status != VYR_PACKAGE_OK) {
        entry.data.Free();
        return status;
    }
    memcpy(entry.name, "data.txt", sizeof("data.txt"));
    entry.name_length = sizeof("data.txt");
    vyr__add_entry_to_package(package, entry);
    package->entry_count = package->entries.size();
    package->header.format_version = header->format_version;
    package->header.library_version = header->library_version;
    package->flags |= VYR_PACKAGE_FROM_MEMORY;
    return VYR_PACKAGE_OK;
}

// Reads the version on disk into the result and, when it differs from the live one, the library text
// into a new package (*out, which the caller frees in every case).
saved_read_e read_saved_library(const char* path, bool folder, uint32_t live_version, vyr_refresh_result_s* result, vyr_package_s** out) {
    *out = nullptr;
    uint32_t version = 0;
    vyr_package_header_s header;
    if (folder) {
        if (vyr__folder_has_library_data(path, nullptr, &version) != 0) return saved_unreadable;
    } else {
        if (!read_package_header(path, &header)) return saved_unreadable;
        version = header.library_version;
    }
    if (version) {
        result->library_version = version;
        if (version == live_version) return saved_unchanged;
    }

    vyr_package_s* package = vyr__create_package("");
    if (!package) return saved_unreadable;
    *out = package;
    const uint32_t status = folder ? vyr__load_package_folder(path, package, false) : read_package_text(path, &header, package);
    const char* text = nullptr;
    uint64_t length = 0;
    if ((status & VYR_LOAD_STOPPING_BITS) || !vyr__package_entry_bytes(package, "data.txt", &text, &length) || length == 0) return saved_unreadable;
    return saved_read;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Shapes
// ------------------------------------------------------------------------------------------------

// The file a shape of `library` is stored in: its recorded file name, else its own name.
const char* shape_file_name(vyr_library_s* library, const vyr_image_data_s* shape) {
    const uint32_t file = library->shape_files.GetIndex(shape->image_hash);
    if (file < library->shape_files.data.size && library->shape_files.data.data[file].file_name.characters())
        return library->shape_files.data.data[file].file_name.text;
    return shape->name.text;
}

// Emitters of the saved library that name `stored` name `key` instead.
void move_saved_shape_references(vyr_library_s* saved, uint64_t stored, uint64_t key) {
    vyr_vector_t<vyr_shared_emitter_properties_s>& shared = saved->shared_properties;
    for (uint32_t i = 0; i < shared.size; i++) {
        if (shared.data[i].image_hash == stored) shared.data[i].image_hash = key;
    }
}

struct shape_callbacks_s {
    vyr_shape_loader_callback loader;
    vyr_shape_remover_callback remover;
    void* user_data;
};

// Loads one shape new on disk into the live library. Its key is the hash of the bytes read: a key
// stored in the text that no longer matches its file is moved to the real one in the saved library,
// so the effects copied from it name the shape that was loaded. Returns the key now on disk (0 when
// the file could not be read).
uint64_t load_new_shape(vyr_library_s* live, vyr_library_s* saved, uint32_t index, const char* path, const shape_callbacks_s* callbacks,
                        vyr_refresh_result_s* result) {
    const vyr_image_data_s stored_shape = saved->particle_shapes.data.data[index];
    const uint64_t stored = stored_shape.image_hash;
    vyr_str_t<256> file_name(shape_file_name(saved, &stored_shape));
    vyr_stream_s bytes;
    memset((void*)&bytes, 0, sizeof(bytes));
    if (!vyr__read_library_shape_file(path, file_name.text, &bytes)) {
        printf("%s\n", VYR_REFRESH_SHAPE_ERROR_MESSAGE);
        result->flags |= VYR_REFRESH_SHAPE_NOT_LOADED;
        return 0;
    }
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, bytes.data, bytes.size, 0);
    if (key != stored) move_saved_shape_references(saved, stored, key);
    if (!vyr__library_shape_exists(live, key)) {
        vyr_image_data_s shape = stored_shape;
        shape.image = nullptr;
        shape.image_hash = key;
        if (shape.format == vyr_image_format_unknown) shape.format = vyr__detect_image_format(bytes.data, bytes.size);
        if (callbacks->loader && bytes.size <= (uint64_t)INT_MAX) {
            callbacks->loader(shape.name.text, &shape, bytes.data, (int)bytes.size, callbacks->user_data);
            shape.image_hash = key; // the shape map keeps each shape under its own key
        }
        live->particle_shapes.SetIndex(key, shape);
        vyr__record_library_shape_file(live, key, file_name.text, bytes.data, bytes.size);
        result->shapes_added++;
    }
    bytes.Free();
    return key;
}

// Loads the shapes new on disk and drops the live shapes that are gone from it; true when the
// live shape list changed.
bool merge_shapes(vyr_library_s* live, vyr_library_s* saved, const char* path, const shape_callbacks_s* callbacks, vyr_refresh_result_s* result) {
    vyr_storage_map_t<uint8_t> on_disk; // every key the saved library names, real keys of new shapes included
    memset((void*)&on_disk, 0, sizeof(on_disk));
    const uint32_t saved_count = saved->particle_shapes.data.size;
    for (uint32_t i = 0; i < saved_count; i++) on_disk.SetIndex(saved->particle_shapes.data.data[i].image_hash, 1);
    for (uint32_t i = 0; i < saved_count; i++) {
        if (vyr__library_shape_exists(live, saved->particle_shapes.data.data[i].image_hash)) continue;
        const uint64_t key = load_new_shape(live, saved, i, path, callbacks, result);
        if (key) on_disk.SetIndex(key, 1);
    }

    vyr_vector_t<uint64_t> gone;
    memset((void*)&gone, 0, sizeof(gone));
    for (uint32_t i = 0; i < live->particle_shapes.data.size; i++) {
        const uint64_t key = live->particle_shapes.data.data[i].image_hash;
        if (on_disk.GetIndex(key) == VYR_NONE) gone.push_back(key);
    }
    for (uint32_t i = 0; i < gone.size; i++) {
        const uint32_t index = live->particle_shapes.GetIndex(gone.data[i]);
        if (index >= live->particle_shapes.data.size) continue;
        vyr_image_data_s removed = live->particle_shapes.data.data[index];
        if (!vyr__remove_library_shape(live, gone.data[i])) continue;
        result->shapes_removed++;
        if (callbacks->remover) callbacks->remover(&removed, callbacks->user_data);
    }
    gone.free();
    on_disk.free();
    const bool changed = result->shapes_added || result->shapes_removed;
    if (changed) result->flags |= VYR_REFRESH_SHAPES_CHANGED;
    return changed;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Updated and missing effects
// ------------------------------------------------------------------------------------------------

// Every live effect at the root or inside folders (at any depth) meets the saved effect of its path.
void update_effects(vyr_library_s* saved, vyr_effect_descriptor_s* const* items, uint32_t count, vyr_refresh_result_s* result, uint32_t depth) {
    for (uint32_t i = 0; i < count; i++) {
        vyr_effect_descriptor_s* item = items[i];
        if (!vyr__has_tag(item, VYR_EFFECT_DESCRIPTOR_TAG)) continue;
        if (item->type == vyr_type_effect) {
            vyr__update_effect_from_disk(item, vyr_GetLibraryDescriptor(saved, item->path.text), result);
        } else if (item->type == vyr_type_folder && depth < VYR_MAX_READ_DEPTH) {
            update_effects(saved, item->children.data, item->children.size, result, depth + 1);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Added effects and folders
// ------------------------------------------------------------------------------------------------

// A detached copy of a saved effect in the live library, holding the saved effect's sprite-sheet,
// sprite-data and preview-camera settings in new records of its own; null without memory.
vyr_effect_descriptor_s* copy_saved_effect(vyr_library_s* live, vyr_effect_descriptor_s* saved) {
    vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(saved, nullptr, live, VYR_CLONE_OVERWRITE_FLAGS);
    if (!copy) return nullptr;
    // A copy into another library already has new records; the saved settings go into those.
    vyr__adopt_disk_effect_settings(copy, saved, copy->sprite_sheet_settings, copy->sprite_data_settings, copy->preview_camera_settings);
    copy->effect_flags &= ~(VYR_EFFECT_REFRESH_MISSING | VYR_EFFECT_REFRESH_UPDATED);
    return copy;
}

// A saved folder and the live folders of the same paths, from the root down; a live folder that
// does not exist yet is made when an effect is added below it.
struct folder_chain_s {
    vyr_effect_descriptor_s* saved[VYR_MAX_READ_DEPTH];
    vyr_effect_descriptor_s* live[VYR_MAX_READ_DEPTH];
    uint32_t depth;
};

vyr_effect_descriptor_s* live_folder(vyr_library_s* library, folder_chain_s* chain) {
    for (uint32_t i = 0; i < chain->depth; i++) {
        if (chain->live[i]) continue;
        vyr_effect_descriptor_s* folder = vyr_CreateEffectDescriptor(vyr_type_folder);
        if (!folder) return nullptr;
        folder->name = chain->saved[i]->name;
        folder->library = library;
        if (i == 0) vyr__add_library_effect(library, folder);
        else vyr__add_effect_to_emitter(chain->live[i - 1], folder);
        chain->live[i] = folder;
    }
    return chain->live[chain->depth - 1];
}

// The effects of the deepest saved folder of the chain whose paths the live library lacks, and
// those of its folders.
void add_folder_effects(vyr_library_s* live, folder_chain_s* chain, vyr_refresh_result_s* result) {
    vyr_effect_descriptor_s* saved_folder = chain->saved[chain->depth - 1];
    for (uint32_t i = 0; i < saved_folder->children.size; i++) {
        vyr_effect_descriptor_s* child = saved_folder->children.data[i];
        if (!child) continue;
        vyr_effect_descriptor_s* existing = vyr_GetLibraryDescriptor(live, child->path.text);
        if (child->type == vyr_type_effect) {
            if (existing) continue;
            vyr_effect_descriptor_s* folder = live_folder(live, chain);
            vyr_effect_descriptor_s* copy = folder ? copy_saved_effect(live, child) : nullptr;
            if (!copy) continue;
            vyr__add_effect_to_emitter(folder, copy);
            result->effects_added++;
        } else if (child->type == vyr_type_folder && chain->depth < VYR_MAX_READ_DEPTH) {
            if (existing && existing->type != vyr_type_folder) continue; // the path names a live effect
            chain->saved[chain->depth] = child;
            chain->live[chain->depth] = existing;
            chain->depth++;
            add_folder_effects(live, chain, result);
            chain->depth--;
        }
    }
}

void add_new_effects(vyr_library_s* live, vyr_library_s* saved, vyr_refresh_result_s* result) {
    folder_chain_s chain;
    for (uint32_t i = 0; i < saved->effects.size; i++) {
        vyr_effect_descriptor_s* root = saved->effects.data[i];
        if (!root) continue;
        vyr_effect_descriptor_s* existing = vyr_GetLibraryDescriptor(live, root->path.text);
        if (root->type == vyr_type_effect) {
            if (existing) continue;
            vyr_effect_descriptor_s* copy = copy_saved_effect(live, root);
            if (!copy) continue;
            vyr__add_library_effect(live, copy);
            result->effects_added++;
        } else if (root->type == vyr_type_folder) {
            if (existing && existing->type != vyr_type_folder) continue; // the path names a live effect
            chain.saved[0] = root;
            chain.live[0] = existing;
            chain.depth = 1;
            add_folder_effects(live, &chain, result);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Templates
// ------------------------------------------------------------------------------------------------

// A template whose source is gone or missing on disk is marked for deletion and its copy missing;
// the others are cleared of both, and those whose source was rebuilt are rebuilt with it (their
// overrides applied again). A rebuilt copy carries its source's updated mark, so a running copy is
// restarted like its source.
void refresh_templates(vyr_library_s* library) {
    for (uint32_t i = 0; i < library->effect_templates.size; i++) {
        vyr_effect_template_s* effect_template = library->effect_templates.data[i];
        if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG)) continue;
        vyr_effect_descriptor_s* copy = vyr__has_tag(effect_template->effect, VYR_EFFECT_DESCRIPTOR_TAG) ? effect_template->effect : nullptr;
        const bool live = vyr__template_source_is_live(effect_template) && !(effect_template->source->effect_flags & VYR_EFFECT_REFRESH_MISSING);
        if (!live) {
            effect_template->flags |= VYR_TEMPLATE_MARKED_FOR_DELETION;
            if (copy) copy->effect_flags |= VYR_EFFECT_REFRESH_MISSING;
            continue;
        }
        effect_template->flags &= ~(VYR_TEMPLATE_MARKED_FOR_DELETION | VYR_TEMPLATE_REFUSED_NOTICE_PRINTED);
        if (copy) copy->effect_flags &= ~VYR_EFFECT_REFRESH_MISSING;
        if (effect_template->source->effect_flags & VYR_EFFECT_REFRESH_UPDATED) vyr__rebuild_template_copy(effect_template);
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Rebuilding what depends on them
// ------------------------------------------------------------------------------------------------

void rebuild_library(vyr_library_s* library, bool shapes_changed, bool effects_changed, vyr_refresh_result_s* result) {
    if (!shapes_changed && !effects_changed) return;
    const uint64_t fallback = library->particle_shapes.data.size ? library->particle_shapes.data.data[0].image_hash : 0;
    vyr__update_library_particle_shape_references(library, fallback);
    if (shapes_changed) {
        if (library->uv_lookup) {
            vyr_UpdateLibraryGPUImageData(library);
            result->flags |= VYR_REFRESH_GPU_SHAPES_REBUILT;
        } else {
            vyr__update_library_image_indexes(library);
        }
    }
    result->flags |= VYR_REFRESH_EMITTERS_RELINKED;
    if (!effects_changed) return;

    vyr__update_all_library_graphs(library);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    for (uint32_t i = 0; i < library->paths.size; i++) {
        vyr_emitter_path_s* path = &library->paths[i];
        if (!path->freed && path->node_buffer.size == 0) vyr__build_path_nodes(path);
    }
    vyr__update_library_control_profiles(library);
    vyr__update_library_compute_nodes();
    result->flags |= VYR_REFRESH_GRAPHS_REBUILT;
}

// Clears the updated mark on every descriptor of the library, template copies included.
void clear_updated_marks(vyr_library_s* library) {
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&stack, 0, sizeof(stack));
    vyr__push_library_roots(library, &stack);
    while (stack.size) {
        vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
        if (!descriptor) continue;
        descriptor->effect_flags &= ~VYR_EFFECT_REFRESH_UPDATED;
        for (uint32_t i = 0; i < descriptor->children.size; i++) stack.push_back(descriptor->children.data[i]);
    }
    stack.free();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Stages
// ------------------------------------------------------------------------------------------------

vyr_vector_t<vyr_stage_s*>* context_stages(void) {
    return vyrCurrentContext ? &vyrCurrentContext->stages.data : nullptr;
}

void refresh_running_effects(vyr_library_s* library) {
    vyr_vector_t<vyr_stage_s*>* stages = context_stages();
    for (uint32_t i = 0; stages && i < stages->size; i++) {
        vyr__stage_for_each_active_effect(stages->data[i], vyr__refresh_running_effect, library);
        vyr__purge_expired_effects(stages->data[i]);
    }
}

void refresh_cached_shapes(vyr_library_s* library) {
    vyr__wait_for_idle_stages();
    vyr_vector_t<vyr_stage_s*>* stages = context_stages();
    for (uint32_t i = 0; stages && i < stages->size; i++) vyr__stage_for_each_shape_cache(stages->data[i], library, vyr__refresh_cached_shape, library);
}

// A record of a settings array copied into another's slot (`slot` when it is one, else a new one);
// `slot` unchanged when the saved effect has no record of the kind.
template <typename T>
uint32_t adopt_record(const vyr_vector_t<T>* from, uint32_t saved_slot, vyr_vector_t<T>* to, uint32_t slot) {
    if (!from || saved_slot >= from->size) return slot;
    const T record = from->data[saved_slot]; // copied first: `from` may be `to`, and growing moves it
    if (slot != VYR_NONE && slot < to->size) {
        to->data[slot] = record;
        return slot;
    }
    to->push_back(record);
    return to->size - 1;
}

// The record a copy took at the end of an array, given back when the effect no longer names it.
template <typename T>
void drop_unused_last(vyr_vector_t<T>* array, uint32_t taken, uint32_t kept) {
    if (taken != kept && taken != VYR_NONE && array->size && taken == array->size - 1) array->size--;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Stages (the visitors) and what both refreshes share
// ------------------------------------------------------------------------------------------------

void vyr__refresh_running_effect(vyr_stage_s* stage, const vyr_stage_effect_ref_s* effect, void* library) {
    if (!effect || !library || effect->library != library) return;
    vyr_effect_descriptor_s* descriptor = effect->descriptor;
    if (!vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    if (descriptor->effect_flags & VYR_EFFECT_REFRESH_MISSING) vyr_HardExpireEffect(stage, effect->effect_handle);
    else if (descriptor->effect_flags & VYR_EFFECT_REFRESH_UPDATED) vyr__restart_stage_effect(stage, effect->effect_slot);
}

void vyr__refresh_cached_shape(vyr_effect_descriptor_s* descriptor, vyr_image_data_s** cached_shape, void* library_pointer) {
    if (!cached_shape) return;
    vyr_library_s* library = (vyr_library_s*)library_pointer;
    vyr_image_data_s* shape = nullptr;
    if (vyr__has_tag(library, VYR_LIBRARY_TAG) && vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG) && descriptor->library == library) {
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        const uint32_t index = shared ? library->particle_shapes.GetIndex(shared->image_hash) : VYR_NONE;
        if (index < library->particle_shapes.data.size) shape = &library->particle_shapes.data.data[index];
    }
    // A shape that left the library is no longer pointed at: its record has moved or is gone.
    *cached_shape = shape;
}

const char* vyr__library_file_path(vyr_library_s* library) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    const vyr_stream_s* path = &library->file_path;
    if (!path->data || path->size == 0 || !memchr(path->data, 0, (size_t)path->size) || path->data[0] == 0) return nullptr;
    return path->data;
}

void vyr__wait_for_idle_stages(void) {
    vyr_vector_t<vyr_stage_s*>* stages = context_stages();
    for (uint32_t i = 0; stages && i < stages->size; i++) vyr__stage_wait_until_idle(stages->data[i]);
}

bool vyr__read_library_shape_file(const char* library_path, const char* file_name, vyr_stream_s* bytes) {
    if (!bytes) return false;
    bytes->Free();
    if (!library_path || !file_name) return false;
    if (vyr__path_is_folder(library_path)) {
        // One plain name inside "shapes": never a path out of it, never a link.
        if (!vyr__shape_file_name_is_safe(file_name)) return false;
        char path[VYR_MAX_PATH];
        const int written = snprintf(path, sizeof(path), "%s/%s/%s", library_path, "shapes", file_name);
        if (written <= 0 || (size_t)written >= sizeof(path)) return false;
        return vyr__read_regular_file(path, bytes, false);
    }
    if (!is_regular_file(library_path) || vyr__load_file_from_package(library_path, file_name, bytes) != VYR_PACKAGE_OK || bytes->size == 0) {
        bytes->Free();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Effects from disk
// ------------------------------------------------------------------------------------------------

void vyr__adopt_disk_effect_settings(vyr_effect_descriptor_s* live, vyr_effect_descriptor_s* saved, uint32_t sheet_slot, uint32_t data_slot,
                                     uint32_t camera_slot) {
    if (!vyr__has_tag(live, VYR_EFFECT_DESCRIPTOR_TAG) || !vyr__has_tag(saved, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    vyr_library_s* to = live->library;
    vyr_library_s* from = saved->library;
    if (!vyr__has_tag(to, VYR_LIBRARY_TAG) || !vyr__has_tag(from, VYR_LIBRARY_TAG)) return;
    live->sprite_sheet_settings = adopt_record(&from->sprite_sheet_settings, saved->sprite_sheet_settings, &to->sprite_sheet_settings, sheet_slot);
    live->sprite_data_settings = adopt_record(&from->sprite_data_settings, saved->sprite_data_settings, &to->sprite_data_settings, data_slot);
    live->preview_camera_settings =
        adopt_record(&from->preview_camera_settings, saved->preview_camera_settings, &to->preview_camera_settings, camera_slot);
}

void vyr__update_effect_from_disk(vyr_effect_descriptor_s* live, vyr_effect_descriptor_s* saved, vyr_refresh_result_s* result) {
    if (!vyr__has_tag(live, VYR_EFFECT_DESCRIPTOR_TAG) || !result) return;
    if (!vyr__has_tag(saved, VYR_EFFECT_DESCRIPTOR_TAG) || saved->type != live->type) {
        if (!(live->effect_flags & VYR_EFFECT_REFRESH_MISSING)) {
            live->effect_flags |= VYR_EFFECT_REFRESH_MISSING;
            result->effects_missing++;
            result->flags |= VYR_REFRESH_EFFECTS_MISSING;
        }
        return;
    }
    live->effect_flags &= ~VYR_EFFECT_REFRESH_MISSING;
    if (saved->version <= live->version) return;
    vyr_library_s* library = live->library;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;

    // What the host holds on to: the descriptor, its uid, its settings slots, and what it set on it.
    const uint32_t uid = live->uid;
    uint32_t sheet = live->sprite_sheet_settings, data = live->sprite_data_settings, camera = live->preview_camera_settings;
    void* user_data = live->user_data;
    const vyr_effect_update_callback update_callback = live->update_callback;

    vyr_effect_descriptor_s* target = live;
    vyr__overwrite_effect(saved, &target); // empties it, copies the saved effect in (flags 3), remaps pairs
    // The copy took new settings records; the kept slots take the saved settings instead, and a
    // slot the effect did not have is the copy's.
    const uint32_t taken_sheet = live->sprite_sheet_settings, taken_data = live->sprite_data_settings, taken_camera = live->preview_camera_settings;
    if (sheet == VYR_NONE) sheet = taken_sheet;
    if (data == VYR_NONE) data = taken_data;
    if (camera == VYR_NONE) camera = taken_camera;
    vyr__adopt_disk_effect_settings(live, saved, sheet, data, camera);
    drop_unused_last(&library->sprite_sheet_settings, taken_sheet, live->sprite_sheet_settings);
    drop_unused_last(&library->sprite_data_settings, taken_data, live->sprite_data_settings);
    drop_unused_last(&library->preview_camera_settings, taken_camera, live->preview_camera_settings);

    live->uid = uid;
    live->user_data = user_data;
    live->update_callback = update_callback;
    live->effect_flags = (live->effect_flags & ~VYR_EFFECT_REFRESH_MISSING) | VYR_EFFECT_REFRESH_UPDATED;
    result->effects_updated++;
    result->flags |= VYR_REFRESH_EFFECTS_UPDATED;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The refresh
// ------------------------------------------------------------------------------------------------

void vyr_RefreshLibrary(vyr_library_s* library, vyr_shape_loader_callback shape_loader, vyr_uv_lookup_callback uv_lookup,
                        vyr_shape_remover_callback shape_remover, void* user_data, vyr_refresh_result_s* result) {
    if (!result) return;
    const bool is_library = vyr__has_tag(library, VYR_LIBRARY_TAG);
    if (is_library && uv_lookup) library->uv_lookup = uv_lookup;
    result->flags = 0;
    result->library_version = is_library ? library->library_version : 0;
    result->effects_updated = result->effects_added = result->effects_missing = 0;
    result->shapes_added = result->shapes_removed = 0;
    const char* path = vyr__library_file_path(library);
    if (!path || !vyrCurrentContext) {
        result->flags = VYR_REFRESH_UNREADABLE;
        return;
    }

    // The saved library, into a temporary library that no context-wide walk reaches.
    const bool folder = vyr__path_is_folder(path);
    vyr_package_s* package = nullptr;
    const saved_read_e read = read_saved_library(path, folder, library->library_version, result, &package);
    vyr_library_s* saved = read == saved_read ? vyr_CreateLibrary() : nullptr;
    if (read != saved_read || !saved) {
        if (package) vyr__free_package(package);
        if (read != saved_unchanged) result->flags |= VYR_REFRESH_UNREADABLE;
        return;
    }
    vyrCurrentContext->libraries.Remove((uint64_t)(uintptr_t)saved);
    vyr__load_effect_library_package(package, saved, nullptr, nullptr, nullptr, true);

    // Nothing runs the library while it changes.
    vyr__wait_for_idle_stages();

    // Shapes, then effects: copies of saved effects find the new shapes.
    const shape_callbacks_s callbacks = {shape_loader, shape_remover, user_data};
    const bool shapes_changed = merge_shapes(library, saved, path, &callbacks, result);
    update_effects(saved, library->effects.data, library->effects.size, result, 0);
    add_new_effects(library, saved, result);
    if (result->effects_added) result->flags |= VYR_REFRESH_EFFECTS_ADDED;
    refresh_templates(library);
    rebuild_library(library, shapes_changed, result->effects_added || result->effects_updated, result);

    // Running effects, then the marks that drove them.
    refresh_running_effects(library);
    clear_updated_marks(library);
    if (shapes_changed) refresh_cached_shapes(library);

    result->flags |= VYR_REFRESH_MERGED;
    library->library_version = result->library_version;
    vyr_FreeLibrary(saved);
    vyr__free_package(package);
}
