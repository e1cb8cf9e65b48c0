// Loading effect libraries from a package file, a package image in memory or a library folder, and
// the reader of the library text that builds the tree (the accepted text: vyr/library_loader.h).
//
// [SECTION] Entry bytes in place
// [SECTION] The reader's state
// [SECTION] Opening and closing descriptors
// [SECTION] Data lines and shapes
// [SECTION] After the last line
// [SECTION] The reader
// [SECTION] Public loaders
//
// A package file is read once: its bytes become the package image, the package is opened over that
// image, and "data.txt" and the shape files are read in place from it, so the file is neither read
// again nor copied entry by entry.

#include "vyrelight.h"

#include "files/text_tags.h"

#include <limits.h>
#include <string.h>

#include "simulation/simulation_services.h"


// ------------------------------------------------------------------------------------------------
// [SECTION] Entry bytes in place
// ------------------------------------------------------------------------------------------------

bool vyr__package_entry_bytes(vyr_package_s* package, const char* name, const char** bytes, uint64_t* size) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG) || !name || !bytes || !size) return false;
    const uint32_t index = package->entries.GetIndex(name);
    if (index == VYR_NONE || index >= package->entries.data.size) return false;
    vyr_package_entry_info_t* entry = &package->entries.data[index];
    if (entry->size == 0) {
        *bytes = "";
        *size = 0;
        return true;
    }
    // An entry added in memory (a folder's) or fetched already holds its own bytes.
    if (entry->data.data && entry->data.size == entry->size) {
        *bytes = entry->data.data;
        *size = entry->size;
        return true;
    }
    const vyr_stream_s* image = package->image;
    if (!image || !image->data || entry->offset > image->size || entry->size > image->size - entry->offset) return false;
    *bytes = image->data + entry->offset;
    *size = entry->size;
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The reader's state
// ------------------------------------------------------------------------------------------------

namespace {

// One open descriptor. `chain_list` is the global graph list of the effect at the top of the
// descriptor's chain, which a sub-effect opened inside it may share: an effect's own list at the top
// of a chain, the chain's list below it; VYR_NONE for folders and for emitters outside an effect.
// A sub-effect opens with a global list of its own and keeps it only when the text gives it a global
// graph line (`global_lines`); otherwise it shares its chain's list when it ends.
struct open_descriptor_s {
    vyr_effect_descriptor_s* descriptor;
    uint32_t chain_list;
    bool sub_effect;
    bool global_lines;
    uint32_t line; // its start tag's
};

struct shape_remap_s {
    uint64_t stored;
    uint64_t loaded;
};

struct reader_s {
    vyr_library_s* library;
    vyr_package_s* package;
    vyr_shape_loader_callback shape_loader;
    void* user_data;
    bool register_shapes_only;

    vyr_vector_t<open_descriptor_s> stack;
    vyr_line_pieces_t pieces;
    vyr_vector_t<shape_remap_s> remaps;
    vyr_storage_map_t<uint64_t> shape_files_read; // XXH64 of a file name read in this load -> its key
    vyr_storage_map_t<uint8_t> missing_shape_keys; // stored keys of shape lines whose files were not found
    uint32_t tag;
    uint32_t line;              // the line being read (the first is 1)
    uint32_t uid;               // descriptors created
    uint32_t flags;
    uint32_t file_version;
    uint32_t shapes_at_start;
    uint64_t first_shape_key;
    uint32_t saved_path;        // the first path while a second path is read
    vyr_effect_descriptor_s* saved_path_owner;
    bool ended;                 // the end tag was read
    bool stopped;               // reading stopped early
};

open_descriptor_s* top_entry(reader_s* reader) {
    return reader->stack.size ? &reader->stack.data[reader->stack.size - 1] : nullptr;
}

vyr_effect_descriptor_s* top_descriptor(reader_s* reader) {
    open_descriptor_s* top = top_entry(reader);
    return top ? top->descriptor : nullptr;
}

bool is_emitter_type(uint32_t type) {
    return type == vyr_type_emitter || type == vyr_type_ribbon_emitter;
}

uint32_t unloaded_kind(uint32_t type) {
    switch (type) {
    case vyr_type_emitter: return vyr_unloaded_emitter;
    case vyr_type_ribbon_emitter: return vyr_unloaded_ribbon_emitter;
    case vyr_type_folder: return vyr_unloaded_folder;
    default: return vyr_unloaded_effect;
    }
}

// An item the load leaves out: named in the report (flag 0x80000, with 0x10: some data not loaded).
void report_unloaded(reader_s* reader, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place) {
    reader->flags |= VYR_LOAD_CONTENT_NOT_LOADED | VYR_LOAD_SOME_DATA_NOT_LOADED;
    vyr__report_unloaded(reader->library, kind, reason, line, name, place);
}

// A descriptor the load leaves out, with the descriptor it stood in, and every descriptor already
// read into it (they go with it).
void report_descriptor(reader_s* reader, const vyr_effect_descriptor_s* descriptor, uint32_t reason, uint32_t line,
                       const vyr_effect_descriptor_s* container) {
    report_unloaded(reader, unloaded_kind(descriptor->type), reason, line, descriptor->name.c_str(), container ? container->name.c_str() : "");
    for (const vyr_effect_descriptor_s* child : descriptor->children) report_descriptor(reader, child, vyr_unloaded_in_unloaded, 0, descriptor);
}

// The line being read is not used (flag 0x10).
void unread_line(reader_s* reader) {
    reader->flags |= VYR_LOAD_SOME_DATA_NOT_LOADED;
    vyr__report_unread_line(reader->library, reader->line);
}

// The data line being read (split into the reader's pieces) is not used. A name line is the name of
// an item whose start line is missing or damaged: the item is named.
void unread_data_line(reader_s* reader) {
    unread_line(reader);
    const vyr_line_pieces_t* pieces = &reader->pieces;
    if (pieces->size == 2 && strcmp(pieces->data[0].text, "name") == 0)
        report_unloaded(reader, vyr_unloaded_item, vyr_unloaded_out_of_place, reader->line, pieces->data[1].text, "");
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Opening and closing descriptors
// ------------------------------------------------------------------------------------------------

void stop_reading(reader_s* reader) {
    reader->stopped = true;
    reader->flags |= VYR_LOAD_SOME_DATA_NOT_LOADED;
}

// A new descriptor of `type` owned by the library with the next uid; null (reading stopped) past the
// limits of depth and count.
vyr_effect_descriptor_s* create_descriptor(reader_s* reader, uint32_t type) {
    if (reader->stack.size >= VYR_MAX_READ_DEPTH || reader->uid >= VYR_MAX_READ_DESCRIPTORS) {
        stop_reading(reader);
        return nullptr;
    }
    vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
    if (!descriptor) {
        stop_reading(reader);
        return nullptr;
    }
    descriptor->library = reader->library;
    descriptor->uid = reader->uid++;
    return descriptor;
}

// The second path a descriptor reads into goes back to being its second path.
void restore_first_path(reader_s* reader, vyr_effect_descriptor_s* descriptor) {
    if (reader->saved_path_owner != descriptor) return;
    descriptor->common.path = reader->saved_path;
    reader->saved_path = VYR_NONE;
    reader->saved_path_owner = nullptr;
}

void open_effect(reader_s* reader) {
    open_descriptor_s* top = top_entry(reader);
    if (top && top->descriptor->type == vyr_type_effect) return; // an effect is open: older files repeat the start
    const bool sub_effect = top && is_emitter_type(top->descriptor->type) && top->chain_list != VYR_NONE;
    const uint32_t chain_list = sub_effect ? top->chain_list : VYR_NONE;
    vyr_effect_descriptor_s* effect = create_descriptor(reader, vyr_type_effect);
    if (!effect) return;
    vyr_library_s* library = reader->library;
    effect->common.graph_list = vyr__add_library_graphs(library, vyr_type_effect);
    vyr__reset_effect_graphs(effect, false);
    effect->common.transform_graph_list = vyr__add_library_transform_graphs(library);
    vyr__reset_transform_graphs(effect, false);
    vyr__add_library_sprite_sheet_settings(library, effect);
    vyr__add_library_sprite_data_settings(library, effect);
    vyr__add_library_preview_camera_settings_effect(library, effect);
    reader->stack.push_back({effect, sub_effect ? chain_list : effect->common.graph_list, sub_effect, false, reader->line});
}

void open_emitter(reader_s* reader, uint32_t type) {
    open_descriptor_s* top = top_entry(reader);
    const uint32_t chain_list = top && top->descriptor->type == vyr_type_effect ? top->chain_list : VYR_NONE;
    vyr_effect_descriptor_s* emitter = create_descriptor(reader, type);
    if (!emitter) return;
    vyr_library_s* library = reader->library;
    vyr_common_state_properties_s* common = &emitter->common;
    common->state_flags = 0;
    common->property_flags = 0;
    emitter->effect_flags = 0;
    emitter->ribbon_flags = type == vyr_type_ribbon_emitter ? VYR_RIBBON_STATIC : 0;
    common->path = VYR_NONE;
    common->second_path = VYR_NONE;
    common->shared_properties = vyr__allocate_library_shared_properties(library);
    if (type == vyr_type_emitter) {
        common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
        common->gpu_particle_properties = vyr__allocate_library_particle_gpu_properties(library);
    } else {
        common->emitter_properties = vyr__allocate_library_ribbon_emitter_properties(library);
    }
    common->graph_list = vyr__add_library_graphs(library, type);
    common->transform_graph_list = vyr__add_library_transform_graphs(library);
    if (type == vyr_type_emitter) vyr__reset_emitter_graphs(emitter, false);
    else vyr__reset_ribbon_graphs(emitter, false);
    vyr__reset_transform_graphs(emitter, false);
    reader->stack.push_back({emitter, chain_list, false, false, reader->line});
}

void open_folder(reader_s* reader) {
    vyr_effect_descriptor_s* folder = create_descriptor(reader, vyr_type_folder);
    if (folder) reader->stack.push_back({folder, VYR_NONE, false, false, reader->line});
}

// The open descriptor when it is of `type`; null (the line unread) for an end tag that matches nothing.
vyr_effect_descriptor_s* matching_top(reader_s* reader, uint32_t type) {
    vyr_effect_descriptor_s* top = top_descriptor(reader);
    if (top && top->type == type) return top;
    unread_line(reader);
    return nullptr;
}

void attach_child(vyr_effect_descriptor_s* parent, vyr_effect_descriptor_s* child) {
    child->parent = parent;
    parent->children.push_back(child);
}

void attach_root(reader_s* reader, vyr_effect_descriptor_s* descriptor) {
    descriptor->parent = nullptr;
    reader->library->effects.push_back(descriptor);
}

// A sub-effect whose text gave no global graph line shares the global graphs of its chain's top
// effect; the list it opened with goes back to the library.
void settle_sub_effect_graphs(reader_s* reader, open_descriptor_s* entry) {
    vyr_effect_descriptor_s* effect = entry->descriptor;
    if (!entry->sub_effect || entry->global_lines || entry->chain_list == VYR_NONE) return;
    vyr__free_library_graph_list(reader->library, effect->common.graph_list);
    effect->common.graph_list = entry->chain_list;
}

void close_effect(reader_s* reader) {
    vyr_effect_descriptor_s* effect = matching_top(reader, vyr_type_effect);
    if (!effect) return;
    settle_sub_effect_graphs(reader, top_entry(reader));
    vyr__repack_effect_bookmarks(effect);
    vyr__reindex_effect(effect);
    reader->stack.size--;
    vyr__initialise_unitialised_graphs(effect);
    vyr_effect_descriptor_s* container = top_descriptor(reader);
    if (container) attach_child(container, effect); // a folder, or an emitter holding a sub-effect
    else attach_root(reader, effect);
}

// Ends an older emitter's stored noise algorithm: it now lives in a noise force.
void convert_stored_noise(vyr_effect_descriptor_s* emitter) {
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
    if (!properties || properties->noise_algorithm == 0) return;
    const uint32_t algorithm = properties->noise_algorithm;
    properties->noise_algorithm = 0;
    const uint32_t forces = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < forces; i++) {
        if (properties->forces[i].type == vyr_force_noise) return;
    }
    auto graph = [emitter](uint32_t type) {
        return vyr__get_effect_graph_by_index(emitter, vyr__graph_list_index_of_type(vyr_type_emitter, type));
    };
    auto maximum = [](const vyr_graph_s* g) { return g ? vyr__get_graph_max_value(g) : 0.0f; };
    bool add = false;
    if (algorithm == 1) {
        add = maximum(graph(vyr_graph_overtime_motion_randomness)) > 0.0f;
    } else {
        const vyr_graph_s* turbulence = graph(vyr_graph_overtime_velocity_turbulance);
        add = maximum(turbulence) > 0.0f && maximum(graph(vyr_graph_overtime_noise_resolution)) > 0.0f;
        if (!add && turbulence && (turbulence->flags & VYR_GRAPH_BEZIER)) {
            const uint32_t count = vyr__graph_node_count(turbulence);
            add = (count > 0 && vyr__graph_node(turbulence, 0)->right_y != 0.0f) ||
                  (count == 2 && vyr__graph_node(turbulence, 1)->left_y != 0.0f);
        }
    }
    if (!add) return;
    // Adding may not move the record (the forces live inside it), but read it again to be plain.
    vyr_force_s* force = vyr__add_emitter_force(emitter, vyr_force_noise);
    if (!force) return;
    force->noise_algorithm = algorithm;
    force->strength = 1.0f;
}

// Attaches a closed emitter or ribbon emitter to the effect that encloses it, or frees it (named in
// the report) when no effect does. An attached one's maximum life is taken then: it reads the
// enclosing effect's global life, as it does whenever it is taken again later.
void attach_emitter(reader_s* reader, vyr_effect_descriptor_s* emitter) {
    const uint32_t line = top_entry(reader)->line;
    reader->stack.size--;
    vyr_effect_descriptor_s* container = top_descriptor(reader);
    if (container && container->type == vyr_type_effect) {
        attach_child(container, emitter);
        vyr__update_emitter_max_life(emitter);
        return;
    }
    report_descriptor(reader, emitter, vyr_unloaded_outside_effect, line, container);
    vyr__free_effect(emitter);
}

void close_emitter(reader_s* reader) {
    vyr_effect_descriptor_s* emitter = matching_top(reader, vyr_type_emitter);
    if (!emitter) return;
    restore_first_path(reader, emitter);
    vyr__reindex_effect(emitter);
    vyr__initialise_unitialised_graphs(emitter);
    convert_stored_noise(emitter);
    emitter->common.state_flags |= VYR_STATE_ENABLED;
    attach_emitter(reader, emitter);
}

void close_ribbon(reader_s* reader) {
    vyr_effect_descriptor_s* ribbon = matching_top(reader, vyr_type_ribbon_emitter);
    if (!ribbon) return;
    restore_first_path(reader, ribbon);
    vyr__reindex_effect(ribbon);
    vyr_common_state_properties_s* common = &ribbon->common;
    if ((ribbon->ribbon_flags & VYR_RIBBON_PATH_MORPH) && common->path != VYR_NONE && common->second_path == VYR_NONE) {
        // A morphing ribbon of an older file gets a copy of its path to morph to.
        const uint32_t second = vyr__add_emitter_path_attributes(reader->library);
        vyr__copy_path(vyr__get_library_path(reader->library, common->path), nullptr, vyr__get_library_path(reader->library, second));
        common->second_path = second;
    }
    vyr__initialise_unitialised_graphs(ribbon);
    common->state_flags |= VYR_STATE_ENABLED;
    vyr__update_ribbon_bucket_id(ribbon);
    attach_emitter(reader, ribbon);
}

void close_folder(reader_s* reader) {
    vyr_effect_descriptor_s* folder = matching_top(reader, vyr_type_folder);
    if (!folder) return;
    reader->stack.size--;
    vyr_effect_descriptor_s* container = top_descriptor(reader);
    if (container && container->type == vyr_type_folder) attach_child(container, folder);
    else attach_root(reader, folder); // a folder opened inside an effect lands at the root
}

void start_second_path(reader_s* reader) {
    vyr_effect_descriptor_s* top = top_descriptor(reader);
    if (!top || !is_emitter_type(top->type) || reader->saved_path_owner) return;
    vyr_common_state_properties_s* common = &top->common;
    if (common->second_path == VYR_NONE) {
        common->second_path = vyr__add_emitter_path_attributes(reader->library);
        vyr__get_library_path(reader->library, common->second_path)->points.clear();
    }
    reader->saved_path = common->path;
    reader->saved_path_owner = top;
    common->path = common->second_path;
}

void end_second_path(reader_s* reader) {
    vyr_effect_descriptor_s* top = top_descriptor(reader);
    if (top) restore_first_path(reader, top);
}

void read_tag(reader_s* reader, uint32_t tag) {
    reader->tag = tag;
    switch (tag) {
    case vyr_tag_effect_start: open_effect(reader); break;
    case vyr_tag_effect_end: close_effect(reader); break;
    case vyr_tag_emitter_start: open_emitter(reader, vyr_type_emitter); break;
    case vyr_tag_emitter_end: close_emitter(reader); break;
    case vyr_tag_ribbon_start: open_emitter(reader, vyr_type_ribbon_emitter); break;
    case vyr_tag_ribbon_end: close_ribbon(reader); break;
    case vyr_tag_folder_start: open_folder(reader); break;
    case vyr_tag_folder_end: close_folder(reader); break;
    case vyr_tag_morph_path_start: start_second_path(reader); break;
    case vyr_tag_morph_path_end: end_second_path(reader); break;
    case vyr_tag_end: reader->ended = true; break;
    default: break;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Data lines and shapes
// ------------------------------------------------------------------------------------------------

void read_shape_line(reader_s* reader) {
    vyr_image_data_s shape;
    vyr_str_t<256> file_name;
    if (!vyr__read_shape_line(&reader->pieces, reader->file_version, &shape, &file_name)) {
        report_unloaded(reader, vyr_unloaded_shape, vyr_unloaded_damaged_line, reader->line, reader->pieces.data[0].c_str(), "");
        return;
    }
    vyr_library_s* library = reader->library;
    const uint64_t stored_key = shape.image_hash;
    if (reader->shapes_at_start && stored_key && library->particle_shapes.GetIndex(stored_key) != VYR_NONE) {
        if (!reader->first_shape_key) reader->first_shape_key = stored_key; // the shape already there stays
        return;
    }
    if (reader->register_shapes_only) {
        if (!stored_key) return;
        library->particle_shapes.SetIndex(stored_key, shape);
        // The file the shape is stored in (no file is read): a refresh reads new shapes from it.
        vyr__record_library_shape_file(library, stored_key, file_name.text, nullptr, 0);
        if (!reader->first_shape_key) reader->first_shape_key = stored_key;
        return;
    }
    // A file is read, hashed and handed to the host once: a second line naming it adds nothing (the
    // writer names each file once; repeating a large file must not cost a hash and a host image each).
    // Its stored key still moves to the key of the file, so emitters that use it keep that shape.
    vyr_hasher_s hasher;
    const uint64_t name_key = vyr_Hash(&hasher, file_name.text, file_name.characters(), 0);
    const uint32_t read_before = reader->shape_files_read.GetIndex(name_key);
    if (read_before != VYR_NONE) {
        const uint64_t key = reader->shape_files_read.data.data[read_before];
        if (stored_key && stored_key != key) reader->remaps.push_back({stored_key, key});
        return;
    }
    const char* bytes = nullptr;
    uint64_t size = 0;
    if (!vyr__package_entry_bytes(reader->package, file_name.text, &bytes, &size)) {
        // Not in the package (or the folder's "shapes"): the shape is left out, and the emitters
        // that draw it are not named again for it.
        report_unloaded(reader, vyr_unloaded_shape, vyr_unloaded_file_missing, reader->line, shape.name.c_str(), file_name.c_str());
        if (stored_key) reader->missing_shape_keys.SetIndex(stored_key, 1);
        return;
    }
    const uint64_t key = vyr_Hash(&hasher, bytes, size, 0);
    reader->shape_files_read.SetIndex(name_key, key);
    if (stored_key && stored_key != key) reader->remaps.push_back({stored_key, key});
    vyr__record_library_shape_file(library, key, file_name.text, bytes, size);
    if (shape.format == vyr_image_format_unknown) shape.format = vyr__detect_image_format(bytes, size);
    shape.image_hash = key;
    if (reader->shape_loader && size > 0 && size <= (uint64_t)INT_MAX) {
        reader->shape_loader(shape.name.text, &shape, bytes, (int)size, reader->user_data);
        shape.image_hash = key; // the shape map keeps each shape under its own key
    }
    library->particle_shapes.SetIndex(key, shape);
    if (!reader->first_shape_key) reader->first_shape_key = key;
    if (!shape.image) reader->flags |= VYR_LOAD_SHAPE_NOT_SUPPLIED;
}

// The sections whose data lines the reader uses besides the property sections and the shapes.
bool takes_data_lines(uint32_t tag) {
    switch (tag) {
    case vyr_tag_graph_nodes_start:
    case vyr_tag_graph_settings_start:
    case vyr_tag_path_nodes_start:
    case vyr_tag_forces_start:
    case vyr_tag_force_graph_nodes_start:
    case vyr_tag_force_graph_settings_start:
    case vyr_tag_bookmarks_start:
        return true;
    default:
        return false;
    }
}

// The lines a text opens with: "library_version=" and "file_version=".
bool is_header_line(const vyr_line_pieces_t* pieces) {
    const char* key = pieces->data[0].text;
    return pieces->size == 2 && (strcmp(key, "library_version") == 0 || strcmp(key, "file_version") == 0);
}

bool is_property_tag(uint32_t tag) {
    switch (tag) {
    case vyr_tag_effect_start:
    case vyr_tag_emitter_start:
    case vyr_tag_sprite_settings_start:
    case vyr_tag_folder_start:
    case vyr_tag_preview_camera_start:
    case vyr_tag_ribbon_start:
    case vyr_tag_morph_path_start:
        return true;
    default:
        return false;
    }
}

void read_data_line(reader_s* reader, vyr_line_t line) {
    vyr_line_pieces_t* pieces = &reader->pieces;
    // Split at "=" when that gives exactly two pieces, else at ",". A line without "=" is split at
    // commas straight away: at "=" it would give one piece or none.
    bool split = false;
    if (memchr(line.start, '=', line.length) && vyr__count_line_pieces(line.start, line.length, '=', 3) == 2) {
        split = vyr__split_line_pieces(line.start, line.length, pieces, '=', 3) == 2;
    }
    if (!split) vyr__split_line_pieces(line.start, line.length, pieces, ',', VYR_MAX_LINE_PIECES);
    if (pieces->size < 2) {
        unread_data_line(reader);
        return;
    }

    const uint32_t tag = reader->tag;
    if (tag == vyr_tag_shapes_start) {
        read_shape_line(reader);
        return;
    }
    open_descriptor_s* entry = top_entry(reader);
    vyr_effect_descriptor_s* top = entry ? entry->descriptor : nullptr;
    if (is_property_tag(tag)) {
        vyr_data_type kind;
        const char* key = pieces->data[0].text;
        if (!top || !vyr__line_key_kind(key, &kind)) {
            unread_data_line(reader);
            return;
        }
        // A second name for a descriptor: an item whose start line is missing or damaged, read into
        // the one before it.
        if (strcmp(key, "name") == 0 && top->name.characters())
            report_unloaded(reader, unloaded_kind(top->type), vyr_unloaded_merged, reader->line, pieces->data[1].text, top->name.c_str());
        vyr__assign_property_from_string(top, pieces->data[0], pieces->data[1].text);
        return;
    }
    if (!takes_data_lines(tag)) {
        // Before the first tag only the text's first lines stand; elsewhere a data line under a tag
        // that takes none (an end tag, or a number no reader knows) is not used.
        if (tag != 0 || !is_header_line(pieces)) unread_data_line(reader);
        return;
    }
    if (!top || top->type == vyr_type_folder) {
        unread_data_line(reader);
        return;
    }
    if (entry->sub_effect && !entry->global_lines && (tag == vyr_tag_graph_nodes_start || tag == vyr_tag_graph_settings_start)) {
        // A global graph line (not a transform graph's) keeps the sub-effect's own global list.
        vyr_data_type kind;
        const char* name = pieces->data[0].text;
        entry->global_lines = vyr__line_key_kind(name, &kind) && kind == vyr_data_type_graph_node;
    }
    switch (tag) {
    case vyr_tag_graph_nodes_start: vyr__assign_graph_node_data(top, pieces); break;
    case vyr_tag_graph_settings_start: vyr__assign_graph_properties(top, pieces); break;
    case vyr_tag_path_nodes_start:
        if (pieces->size != 2) vyr__assign_path_point_line(top, pieces);
        break;
    case vyr_tag_forces_start: vyr__assign_force_line(top, pieces); break;
    case vyr_tag_force_graph_nodes_start: vyr__assign_force_graph_node_data(top, pieces); break;
    case vyr_tag_force_graph_settings_start: vyr__assign_force_graph_properties(top, pieces); break;
    case vyr_tag_bookmarks_start: vyr__assign_bookmark_line(top, pieces); break;
    default: break;
    }
}


// ------------------------------------------------------------------------------------------------
// [SECTION] After the last line
// ------------------------------------------------------------------------------------------------

// Descriptors the text left open are not in the library: each is freed, innermost first. The
// parents are set first so that a sub-effect's shared graph list is recognised as its chain's.
void free_open_descriptors(reader_s* reader) {
    if (!reader->stack.size) return;
    reader->flags |= VYR_LOAD_SOME_DATA_NOT_LOADED;
    for (uint32_t i = 0; i < reader->stack.size; i++) {
        vyr_effect_descriptor_s* descriptor = reader->stack.data[i].descriptor;
        restore_first_path(reader, descriptor);
        vyr_effect_descriptor_s* below = i ? reader->stack.data[i - 1].descriptor : nullptr;
        report_descriptor(reader, descriptor, reader->stopped ? vyr_unloaded_past_limits : vyr_unloaded_left_open, reader->stack.data[i].line,
                          below);
        const bool contained = below && ((descriptor->type == vyr_type_effect && is_emitter_type(below->type) &&
                                          reader->stack.data[i - 1].chain_list != VYR_NONE) ||
                                         (is_emitter_type(descriptor->type) && below->type == vyr_type_effect));
        descriptor->parent = contained ? below : nullptr;
    }
    while (reader->stack.size) vyr__free_effect(reader->stack.data[--reader->stack.size].descriptor);
}

// Files of version 3 and older kept the clip end in a ribbon's clip-size graph: it becomes relative
// to the clip offset at each node's frame, never below 0.
void convert_ribbon_clip_sizes(vyr_library_s* library) {
    for (uint32_t slot = 0; slot < library->graph_lists.size; slot++) {
        vyr_graph_list_s* list = &library->graph_lists.data[slot];
        if (list->kind != vyr_type_ribbon_emitter || list->graphs.size <= vyr_ribbon_graph_overtime_clip_size) continue;
        vyr_graph_s* size = &list->graphs.data[vyr_ribbon_graph_overtime_clip_size];
        const vyr_graph_s* offset = &list->graphs.data[vyr_ribbon_graph_overtime_clip_offset];
        for (uint32_t i = 0; i < vyr__graph_node_count(size); i++) {
            vyr_attribute_node_s* node = vyr__graph_node(size, i);
            const float value = node->value - vyr__sample_graph(offset, node->frame);
            node->value = value > 0.0f ? value : 0.0f;
        }
    }
}

// Emitters of shapes whose files changed since the save take the new keys.
void remap_shape_references(reader_s* reader) {
    if (!reader->remaps.size) return;
    reader->flags |= VYR_LOAD_SHAPES_CHANGED;
    vyr_vector_t<uint64_t>& changed = reader->library->load_report.changed_shapes;
    for (uint32_t r = 0; r < reader->remaps.size; r++) {
        bool known = false;
        for (uint64_t key : changed) known |= key == reader->remaps.data[r].loaded;
        if (!known) changed.push_back(reader->remaps.data[r].loaded);
    }
    vyr_vector_t<vyr_shared_emitter_properties_s>& shared = reader->library->shared_properties;
    for (uint32_t i = 0; i < shared.size; i++) {
        for (uint32_t r = 0; r < reader->remaps.size; r++) {
            if (shared.data[i].image_hash != reader->remaps.data[r].stored) continue;
            shared.data[i].image_hash = reader->remaps.data[r].loaded;
            break;
        }
    }
}

// Emitters whose shape the library does not hold are named, unless the shape itself is (its file
// was missing). Runs before the emitters are linked, which points such an emitter at the first shape.
void report_emitters_without_shapes(reader_s* reader) {
    vyr_library_s* library = reader->library;
    vyr__walk_library(library, [reader, library](vyr_effect_descriptor_s* descriptor) {
        if (!is_emitter_type(descriptor->type)) return false;
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        const uint64_t key = shared ? shared->image_hash : 0;
        if (!key || library->particle_shapes.GetIndex(key) != VYR_NONE || reader->missing_shape_keys.GetIndex(key) != VYR_NONE) return false;
        const vyr_effect_descriptor_s* parent = descriptor->parent;
        report_unloaded(reader, unloaded_kind(descriptor->type), vyr_unloaded_shape_missing, 0, descriptor->name.c_str(),
                        parent ? parent->name.c_str() : "");
        return false;
    });
}

// The rest of the text after the end tag, or after the line reading stopped at, is not read: each
// shape line and each effect, emitter, ribbon emitter and folder (by the name line after its start
// tag) there is named, and its lines that are not empty are counted. `pending` is a start tag that
// the stop came at, whose descriptor was not made.
void report_rest(reader_s* reader, vyr_stream_s* lines, uint32_t pending) {
    vyr_load_report_s* report = &reader->library->load_report;
    const uint32_t reason = reader->stopped ? vyr_unloaded_past_limits : vyr_unloaded_after_end;
    report->last_line_read = reader->line;
    auto is_start = [](uint32_t tag) {
        return tag == vyr_tag_effect_start || tag == vyr_tag_emitter_start || tag == vyr_tag_ribbon_start || tag == vyr_tag_folder_start;
    };
    if (!is_start(pending)) pending = 0;
    uint32_t tag = pending, start_line = reader->line, at = reader->line;
    auto name_pending = [&](const char* name) {
        if (!pending) return;
        const uint32_t type = pending == vyr_tag_emitter_start  ? vyr_type_emitter
                              : pending == vyr_tag_ribbon_start ? vyr_type_ribbon_emitter
                              : pending == vyr_tag_folder_start ? vyr_type_folder
                                                                : vyr_type_effect;
        report_unloaded(reader, unloaded_kind(type), reason, start_line, name, "");
        pending = 0;
    };
    for (vyr_line_t line = lines->ReadLine(); line.start; line = lines->ReadLine()) {
        at++;
        if (line.length == 0) continue;
        report->lines_not_reached++;
        uint32_t number;
        if (vyr__read_tag_line(line, &number)) {
            name_pending("");
            tag = number;
            if (is_start(tag)) {
                pending = tag;
                start_line = at;
            }
            continue;
        }
        vyr_line_pieces_t* pieces = &reader->pieces;
        if (pending && vyr__split_line_pieces(line.start, line.length, pieces, '=', 3) == 2 && strcmp(pieces->data[0].text, "name") == 0) {
            name_pending(pieces->data[1].text);
        } else if (tag == vyr_tag_shapes_start && vyr__split_line_pieces(line.start, line.length, pieces, ',', VYR_MAX_LINE_PIECES) >= 2) {
            report_unloaded(reader, vyr_unloaded_shape, reason, at, pieces->data[0].text, pieces->size >= 8 ? pieces->data[7].text : "");
        }
    }
    name_pending("");
    if (report->lines_not_reached) reader->flags |= VYR_LOAD_SOME_DATA_NOT_LOADED;
}

// The package's own entries besides the shape files: the text, the statistics, the author notes.
bool is_library_entry(const char* name) {
    const size_t length = strlen(name);
    if (strcmp(name, "data.txt") == 0 || strcmp(name, "stats.struct") == 0) return true;
    return length > 9 && strncmp(name, "notes_", 6) == 0 && strcmp(name + length - 3, ".md") == 0;
}

// A shape file of the package that no shape line read is named: its bytes were not used (a shape
// line naming it was damaged, or stood where shapes are not read).
void report_unnamed_files(reader_s* reader) {
    if (reader->register_shapes_only) return;
    for (const vyr_package_entry_info_t& entry : reader->package->entries.data) {
        const size_t length = strnlen(entry.name, sizeof(entry.name));
        if (length == sizeof(entry.name) || is_library_entry(entry.name)) continue;
        vyr_hasher_s hasher;
        if (reader->shape_files_read.GetIndex(vyr_Hash(&hasher, entry.name, length, 0)) != VYR_NONE) continue;
        report_unloaded(reader, vyr_unloaded_shape, vyr_unloaded_not_named, 0, "", entry.name);
    }
}

void finish_library(reader_s* reader, vyr_uv_lookup_callback uv_lookup) {
    vyr_library_s* library = reader->library;
    free_open_descriptors(reader);
    if (!reader->ended) {
        reader->flags |= VYR_LOAD_SOME_DATA_NOT_LOADED; // a text cut short
        library->load_report.cut_short = 1;
    }

    library->file_version = reader->file_version;
    if (reader->file_version <= 5) reader->flags |= VYR_LOAD_CONVERTED;
    if (reader->file_version <= 3) convert_ribbon_clip_sizes(library);
    vyr__update_all_library_graphs(library);
    vyr__reindex_library(library);
    remap_shape_references(reader);
    report_unnamed_files(reader);
    report_emitters_without_shapes(reader);
    if (reader->first_shape_key) vyr__update_library_particle_shape_references(library, reader->first_shape_key);
    vyr__update_library_effect_paths(library);
    for (uint32_t i = 0; i < library->paths.size; i++) {
        vyr_emitter_path_s* path = &library->paths[i];
        if (!path->freed) vyr__build_path_nodes(path);
    }
    vyr__update_library_control_profiles(library);
    library->uv_lookup = uv_lookup;
    if (uv_lookup) vyr_UpdateLibraryGPUImageData(library);
    vyr__update_library_compute_nodes();
    library->uid = reader->uid;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] The reader
// ------------------------------------------------------------------------------------------------

uint32_t vyr__load_effect_library_package(vyr_package_s* package, vyr_library_s* library, vyr_shape_loader_callback shape_loader,
                                          vyr_uv_lookup_callback uv_lookup, void* user_data, bool register_shapes_only) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || !vyr__has_tag(package, VYR_PACKAGE_TAG) || !vyr__has_tag(library, VYR_LIBRARY_TAG)) return VYR_LOAD_INCORRECT_PACKAGE;
    vyr__context_dictionary(); // filled once, when this is the context's first file
    if (context->graph_indexes.size() == 0) vyr__initialise_graph_indexes();
    vyr__make_icospheres(); // the point sets, when this is the context's first library; under its lock

    const char* text = nullptr;
    uint64_t length = 0;
    if (!vyr__package_entry_bytes(package, "data.txt", &text, &length)) return VYR_LOAD_NO_DATA;

    reader_s reader;
    memset((void*)&reader, 0, sizeof(reader));
    reader.library = library;
    reader.package = package;
    reader.shape_loader = shape_loader;
    reader.user_data = user_data;
    reader.register_shapes_only = register_shapes_only;
    reader.file_version = package->header.format_version;
    reader.shapes_at_start = library->particle_shapes.size();
    reader.saved_path = VYR_NONE;
    reader.pieces.reserve(VYR_MAX_LINE_PIECES);
    reader.stack.reserve(16);
    vyr__clear_load_report(library);

    // Lines are views into the entry's bytes: a stream over them that owns nothing.
    vyr_stream_s lines = vyr__view_stream(text, length);

    bool first = true;
    while (!reader.ended && !reader.stopped) {
        const vyr_line_t line = lines.ReadLine();
        if (!line.start) break;
        reader.line++;
        if (first) {
            first = false;
            const uint32_t count = vyr__split_line_pieces(line.start, line.length, &reader.pieces, '=', 3);
            if (count == 2 && strcmp(reader.pieces.data[0].text, "library_version") == 0)
                library->library_version = (uint32_t)vyr__read_leading_long(reader.pieces.data[1].text);
        }
        uint32_t tag;
        if (vyr__read_tag_line(line, &tag)) read_tag(&reader, tag);
        else read_data_line(&reader, line);
        if (reader.ended || reader.stopped) report_rest(&reader, &lines, reader.stopped ? reader.tag : 0);
    }

    finish_library(&reader, uv_lookup);
    reader.stack.free();
    reader.pieces.free();
    reader.remaps.free();
    reader.shape_files_read.free();
    reader.missing_shape_keys.free();
    return reader.flags;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Public loaders
// ------------------------------------------------------------------------------------------------

// Opens the package file at `path` into `package`, reading the file once into its image.
static uint32_t vyr__open_package_file(const char* path, vyr_package_s* package) {
    vyr_stream_s* image = package->image;
    if (!vyr__read_regular_file(path, image, true) || image->size == 0) return VYR_LOAD_CANNOT_READ;
    if (image->size < VYR_PACKAGE_HEADER_SIZE) return VYR_LOAD_WRONG_SIZE;
    uint32_t magic;
    memcpy(&magic, image->data, sizeof(magic));
    if (magic != VYR_PACKAGE_MAGIC) return VYR_LOAD_INVALID_FORMAT;
    const uint32_t result = vyr__load_package_stream(image, package);
    package->flags &= ~VYR_PACKAGE_FROM_MEMORY;
    if (result == VYR_PACKAGE_OK && !package->path.SetText(path)) return VYR_LOAD_CANNOT_READ;
    return result;
}

vyr_library_s* vyr_LoadEffectLibrary(const char* path, vyr_shape_loader_callback shape_loader, vyr_uv_lookup_callback uv_lookup, void* user_data) {
    vyr_library_s* library = vyr_CreateLibrary();
    if (!library) return nullptr;
    library->file_path.SetText(path ? path : "");
    vyr_package_s* package = vyr__create_package("");
    if (!package) {
        library->error_status = VYR_LOAD_CANNOT_READ;
        return library;
    }
    uint32_t status;
    if (path && vyr__path_is_folder(path)) status = vyr__load_package_folder(path, package, true);
    else status = path ? vyr__open_package_file(path, package) : VYR_LOAD_CANNOT_READ;
    library->error_status = status;
    // A folder whose shapes could not all be read (8), or without a usable "effects.txt" (then the
    // package has no "data.txt" and the reader adds 2), is still read.
    if (!(status & VYR_LOAD_STOPPING_BITS)) {
        library->error_status |= vyr__load_effect_library_package(package, library, shape_loader, uv_lookup, user_data, false);
    }
    vyr__free_package(package);
    return library;
}

vyr_library_s* vyr_LoadEffectLibraryFromMemory(const void* bytes, uint32_t size, vyr_shape_loader_callback shape_loader,
                                                vyr_uv_lookup_callback uv_lookup, void* user_data) {
    vyr_library_s* library = vyr_CreateLibrary();
    if (!library) return nullptr;
    vyr_package_s* package = vyr__create_package("");
    if (!package) {
        library->error_status = VYR_LOAD_CANNOT_READ;
        return library;
    }
    uint32_t status = VYR_LOAD_CANNOT_READ;
    if (vyr__copy_data_to_stream(package->image, bytes, bytes ? size : 0)) status = vyr__load_package_stream(package->image, package);
    library->error_status = status;
    if (status == VYR_PACKAGE_OK) {
        library->error_status = vyr__load_effect_library_package(package, library, shape_loader, uv_lookup, user_data, false);
    }
    vyr__free_package(package);
    return library;
}
