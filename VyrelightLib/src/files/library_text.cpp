// The whole library text: version lines, the shapes section, then every visible root item between
// its section tags, and the end tag.
//
// [SECTION] Shared pieces
// [SECTION] Shape lines
// [SECTION] Graph blocks
// [SECTION] Effect settings blocks
// [SECTION] Sections
// [SECTION] The library text
//
// The tree is written whole: folders inside folders as nested folder sections, and sub-effects
// (effects under an emitter or ribbon emitter) as effect sections inside their parent's section,
// just before its end tag. A sub-effect that shares its chain's global graphs leaves their lines to
// the effect at the top of the chain. Every effect writes the settings of its transform graphs after
// those of its global graphs, as emitters do, so none of them is lost. Hidden descriptors are left
// out with everything below them. Nesting deeper than VYR_LIBRARY_TEXT_MAX_DEPTH (or a tree that
// loops) is refused rather than followed: the writer then reports failure.

#include <limits.h>
#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "files/text_tags.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Shared pieces
// ------------------------------------------------------------------------------------------------

namespace {

struct text_writer {
    vyr_stream_s* stream;
    vyr_library_s* library;
    bool ok;

    template <typename... Args>
    void line(const char* format, Args... args) {
        if (ok) ok = vyr__stream_add_line(stream, format, args...);
    }
    void tag(vyr_text_tag tag) { line("%i", (int)tag); }
    void also(bool appended) { ok = ok && appended; }
};

inline double f(float value) { return (double)value; }

// A float as an int without undefined behaviour: NaN gives 0, the rest is clamped to the int range.
int whole(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return (int)value;
}

vyr_library_s* library_of(vyr_effect_descriptor_s* descriptor, vyr_library_s* library) {
    return library ? library : descriptor->library;
}

bool is_descriptor(const vyr_effect_descriptor_s* descriptor) {
    return vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG);
}

// "name=<name>" with the name made fit for a line; no line for an empty name (the reader would take
// "name=" for a broken line).
void name_line(text_writer& out, const vyr_effect_descriptor_s* descriptor) {
    char raw[sizeof(descriptor->name.text)];
    memcpy(raw, descriptor->name.text, sizeof(raw));
    raw[sizeof(raw) - 1] = 0;
    vyr_str_t<256> name;
    vyr__line_safe_name(raw, 0, &name);
    if (name.characters() == 0) return;
    out.line("%s=%s", "name", name.text);
}

// The host's bytes of one shape, or none.
const vyr_shape_bytes_s* shape_bytes(const vyr_library_save_info_s* info, uint64_t key) {
    if (!info || !info->shapes) return nullptr;
    for (uint32_t i = 0; i < info->shape_count; i++) {
        if (info->shapes[i].key == key) return &info->shapes[i];
    }
    return nullptr;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Shape lines: "name,0,frames,width,height,format,key" and, when the entry name differs
// from the name, ",entry name" after it. A shape without a name is written as "unnamed": an empty
// first field would shift every field after it.
// ------------------------------------------------------------------------------------------------

bool vyr_StreamShapeLine(const vyr_image_data_s* shape, const char* entry_name, const void* bytes, uint64_t size, vyr_stream_s* stream) {
    if (!shape || !stream) return true;
    char raw[sizeof(shape->name.text)];
    memcpy(raw, shape->name.text, sizeof(raw));
    raw[sizeof(raw) - 1] = 0;
    vyr_str_t<256> name, entry;
    vyr__line_safe_name(raw, '_', &name);
    if (name.characters() == 0) name = vyr_str_t<256>("unnamed");
    vyr__line_safe_name(entry_name ? entry_name : "", '_', &entry);

    uint32_t format = shape->format;
    if (format == vyr_image_format_unknown) format = vyr__detect_image_format(bytes, bytes ? size : 0);
    const int frames = whole(shape->frame_count), width = whole(shape->width), height = whole(shape->height);
    const unsigned long long key = (unsigned long long)shape->image_hash;
    if (strcmp(name.text, entry.text) == 0)
        return vyr__stream_add_line(stream, "%s,%i,%i,%i,%i,%i,%llu", name.text, 0, frames, width, height, (int)format, key);
    return vyr__stream_add_line(stream, "%s,%i,%i,%i,%i,%i,%llu,%s", name.text, 0, frames, width, height, (int)format, key, entry.text);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Graph blocks. Each graph is named by the type its list position holds, which is the
// name the reader looks the position up by.
// ------------------------------------------------------------------------------------------------

static void vyr__list_node_lines(text_writer& out, vyr_effect_descriptor_s* descriptor, uint32_t slot) {
    const vyr_graph_list_s* list = vyr__get_library_graph_list(out.library, slot);
    if (!list) return;
    for (uint32_t g = 0; g < list->graphs.size && out.ok; g++) {
        vyr_str_t<64> name = vyr__list_graph_name(list, g);
        if (name.characters() == 0) continue;
        out.also(vyr__stream_graph(name.text, descriptor, &list->graphs.data[g], out.stream));
    }
}

static void vyr__list_settings_lines(text_writer& out, vyr_effect_descriptor_s* descriptor, uint32_t slot) {
    const vyr_graph_list_s* list = vyr__get_library_graph_list(out.library, slot);
    if (!list) return;
    for (uint32_t g = 0; g < list->graphs.size && out.ok; g++) {
        vyr_str_t<64> name = vyr__list_graph_name(list, g);
        if (name.characters() == 0) continue;
        out.also(vyr__stream_graph_properties(name.text, descriptor, &list->graphs.data[g], out.stream));
    }
}

// A sub-effect that shares the global graphs of the effect at the top of its chain: that effect
// writes them, so the sub-effect's section leaves them out (the reader shares them again).
static bool vyr__shares_chain_graphs(vyr_effect_descriptor_s* effect) {
    if (effect->type != vyr_type_effect) return false;
    vyr_effect_descriptor_s* top = vyr__get_root_effect(effect);
    return top != effect && effect->common.graph_list == top->common.graph_list;
}

// Node lines of the transform graphs, then of the descriptor's own graphs.
static void vyr__graph_nodes_block(text_writer& out, vyr_effect_descriptor_s* descriptor) {
    out.tag(vyr_tag_graph_nodes_start);
    vyr__list_node_lines(out, descriptor, descriptor->common.transform_graph_list);
    if (!vyr__shares_chain_graphs(descriptor)) vyr__list_node_lines(out, descriptor, descriptor->common.graph_list);
    out.tag(vyr_tag_graph_nodes_end);
}

// Settings lines of the descriptor's own graphs, then of its transform graphs.
static void vyr__graph_settings_block(text_writer& out, vyr_effect_descriptor_s* descriptor) {
    out.tag(vyr_tag_graph_settings_start);
    if (!vyr__shares_chain_graphs(descriptor)) vyr__list_settings_lines(out, descriptor, descriptor->common.graph_list);
    vyr__list_settings_lines(out, descriptor, descriptor->common.transform_graph_list);
    out.tag(vyr_tag_graph_settings_end);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Effect settings blocks. Four sprite-sheet values that are exactly 0 are repaired in the
// library before they are written: frame width and height become 256, zoom and scale 1.
// ------------------------------------------------------------------------------------------------

static void vyr__sprite_settings_block(text_writer& out, const vyr_effect_descriptor_s* effect) {
    out.tag(vyr_tag_sprite_settings_start);
    vyr_library_s* library = out.library;
    if (effect->sprite_sheet_settings < library->sprite_sheet_settings.size) {
        vyr_sprite_sheet_settings_s* sheet = &library->sprite_sheet_settings.data[effect->sprite_sheet_settings];
        if (sheet->frame_width == 0.0f) sheet->frame_width = 256.0f;
        if (sheet->frame_height == 0.0f) sheet->frame_height = 256.0f;
        if (sheet->scale == 0.0f) sheet->scale = 1.0f;
        if (sheet->zoom == 0.0f) sheet->zoom = 1.0f;
        const vyr_camera_settings_s& camera = sheet->camera;
        out.line("frames=%u", sheet->frames);
        out.line("export_frame_count=%u", sheet->export_frame_count);
        out.line("current_frame=%u", sheet->current_frame);
        out.line("frame_offset=%u", sheet->frame_offset);
        out.line("extra_frames_count=%i", (int)sheet->extra_frames_count);
        out.line("position_x=%f", f(sheet->position_x));
        out.line("position_y=%f", f(sheet->position_y));
        out.line("position_z=%f", f(sheet->position_z));
        out.line("animation_offset_into_camera=%f", f(sheet->animation_offset_into_camera));
        out.line("frame_width=%f", f(sheet->frame_width));
        out.line("frame_height=%f", f(sheet->frame_height));
        out.line("animation_flags=%u", sheet->animation_flags);
        out.line("animation_view_mode=%i", (int)sheet->animation_view_mode);
        out.line("seed=%u", sheet->seed);
        out.line("zoom=%f", f(sheet->zoom));
        out.line("scale=%f", f(sheet->scale));
        out.line("playback_speed=%f", f(sheet->playback_speed));
        out.line("color_option=%i", (int)sheet->color_option);
        out.line("export_option=%i", (int)sheet->export_option);
        out.line("camera_position_x=%f", f(camera.position_x));
        out.line("camera_position_y=%f", f(camera.position_y));
        out.line("camera_position_z=%f", f(camera.position_z));
        out.line("camera_fov=%f", f(camera.fov));
        out.line("camera_hide_floor=%i", (int)camera.hide_floor);
        out.line("camera_floor_height=%f", f(camera.floor_height));
        out.line("camera_pitch=%f", f(camera.pitch));
        out.line("camera_yaw=%f", f(camera.yaw));
        out.line("camera_isometric_scale=%f", f(camera.isometric_scale));
        out.line("camera_isometric=%i", 0); // the sprite-sheet camera is never isometric
    }
    if (effect->sprite_data_settings < library->sprite_data_settings.size) {
        const vyr_sprite_data_settings_s& data = library->sprite_data_settings.data[effect->sprite_data_settings];
        out.line("sprite_data_seed=%u", data.seed);
        out.line("sprite_data_flags=%u", data.flags);
        out.line("sprite_data_frames=%u", data.frames);
        out.line("sprite_data_frame_offset=%u", data.frame_offset);
        out.line("sprite_data_extra_frames_count=%u", data.extra_frames_count);
        out.line("sprite_data_playback_speed=%f", f(data.playback_speed));
        out.line("sprite_data_recording_frame_rate=%f", f(data.recording_frame_rate));
    }
    out.tag(vyr_tag_sprite_settings_end);
}

static void vyr__preview_camera_block(text_writer& out, const vyr_effect_descriptor_s* effect) {
    out.tag(vyr_tag_preview_camera_start);
    vyr_library_s* library = out.library;
    if (effect->preview_camera_settings < library->preview_camera_settings.size) {
        const vyr_preview_camera_settings_s& preview = library->preview_camera_settings.data[effect->preview_camera_settings];
        const vyr_camera_settings_s& camera = preview.camera;
        out.line("preview_camera_position_x=%f", f(camera.position_x));
        out.line("preview_camera_position_y=%f", f(camera.position_y));
        out.line("preview_camera_position_z=%f", f(camera.position_z));
        out.line("preview_camera_fov=%f", f(camera.fov));
        out.line("preview_camera_hide_floor=%i", (int)camera.hide_floor);
        out.line("preview_camera_floor_height=%f", f(camera.floor_height));
        out.line("preview_camera_pitch=%f", f(camera.pitch));
        out.line("preview_camera_yaw=%f", f(camera.yaw));
        out.line("preview_camera_isometric_scale=%f", f(camera.isometric_scale));
        out.line("preview_camera_isometric=%i", (int)camera.isometric);
        out.line("preview_effect_z_offset=%f", f(preview.preview_effect_z_offset));
        out.line("preview_camera_speed=%f", f(preview.preview_camera_speed));
        out.line("preview_attach_effect_to_camera=%i", (int)preview.preview_attach_effect_to_camera);
        out.line("preview_camera_view_mode=%i", (int)preview.preview_camera_view_mode);
    }
    out.tag(vyr_tag_preview_camera_end);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Sections
// ------------------------------------------------------------------------------------------------

static void vyr__write_effect(text_writer& out, vyr_effect_descriptor_s* effect, uint32_t depth);
static void vyr__write_emitter(text_writer& out, vyr_effect_descriptor_s* emitter, uint32_t depth);
static void vyr__write_ribbon(text_writer& out, vyr_effect_descriptor_s* ribbon, uint32_t depth);

// Refuses (and fails the text) past the deepest nesting written.
static bool vyr__enter(text_writer& out, uint32_t depth) {
    if (depth > VYR_LIBRARY_TEXT_MAX_DEPTH) out.ok = false;
    return out.ok;
}

// The visible sub-effects of an emitter or ribbon emitter.
static void vyr__write_sub_effects(text_writer& out, vyr_effect_descriptor_s* parent, uint32_t depth) {
    for (uint32_t i = 0; i < parent->children.size && out.ok; i++) {
        vyr_effect_descriptor_s* child = parent->children.data[i];
        if (!is_descriptor(child) || vyr__is_descriptor_hidden(child)) continue;
        if (child->type == vyr_type_effect) vyr__write_effect(out, child, depth + 1);
    }
}

static void vyr__path_block(text_writer& out, uint32_t path_index) {
    if (path_index == VYR_NONE) return;
    const vyr_emitter_path_s* path = vyr__get_library_path(out.library, path_index);
    if (!path || path->freed) return;
    out.also(vyr__stream_path_properties(path, out.stream));
    out.also(vyr__stream_path_nodes(path, out.stream));
}

static void vyr__write_effect(text_writer& out, vyr_effect_descriptor_s* effect, uint32_t depth) {
    if (!vyr__enter(out, depth)) return;
    out.tag(vyr_tag_effect_start);
    name_line(out, effect);
    out.also(vyr__stream_effect_properties(effect, out.stream));

    out.tag(vyr_tag_bookmarks_start);
    out.also(vyr__stream_effect_bookmarks(effect, out.stream));
    out.tag(vyr_tag_bookmarks_end);

    vyr__graph_nodes_block(out, effect);
    vyr__graph_settings_block(out, effect);

    vyr__sprite_settings_block(out, effect);
    vyr__preview_camera_block(out, effect);

    // Effects hold emitters and ribbon emitters; an effect directly inside an effect is no part of
    // the tree the text describes (the reader would take its start tag for its parent's).
    for (uint32_t i = 0; i < effect->children.size && out.ok; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (!is_descriptor(child) || vyr__is_descriptor_hidden(child)) continue;
        if (child->type == vyr_type_emitter) vyr__write_emitter(out, child, depth + 1);
        else if (child->type == vyr_type_ribbon_emitter) vyr__write_ribbon(out, child, depth + 1);
    }
    out.tag(vyr_tag_effect_end);
}

static void vyr__write_emitter(text_writer& out, vyr_effect_descriptor_s* emitter, uint32_t depth) {
    if (!vyr__enter(out, depth)) return;
    out.tag(vyr_tag_emitter_start);
    name_line(out, emitter);
    out.also(vyr__stream_particle_emitter_properties(emitter, vyr__get_shared_emitter_properties(emitter),
                                                     vyr__get_particle_emitter_properties(emitter), emitter->common.state_flags,
                                                     emitter->common.property_flags, out.stream));
    vyr__path_block(out, emitter->common.path);

    out.tag(vyr_tag_forces_start);
    out.also(vyr__stream_emitter_forces(emitter, out.stream));
    out.tag(vyr_tag_forces_end);
    out.tag(vyr_tag_force_graph_nodes_start);
    out.also(vyr__stream_emitter_force_graphs(emitter, out.stream));
    out.tag(vyr_tag_force_graph_nodes_end);
    out.tag(vyr_tag_force_graph_settings_start);
    out.also(vyr__stream_emitter_force_graph_properties(emitter, out.stream));
    out.tag(vyr_tag_force_graph_settings_end);

    vyr__graph_nodes_block(out, emitter);
    vyr__graph_settings_block(out, emitter);

    vyr__write_sub_effects(out, emitter, depth);
    out.tag(vyr_tag_emitter_end);
}

static void vyr__write_ribbon(text_writer& out, vyr_effect_descriptor_s* ribbon, uint32_t depth) {
    if (!vyr__enter(out, depth)) return;
    out.tag(vyr_tag_ribbon_start);
    name_line(out, ribbon);
    out.also(vyr__stream_ribbon_emitter_properties(ribbon, vyr__get_shared_emitter_properties(ribbon),
                                                   vyr__get_ribbon_emitter_properties(ribbon), ribbon->common.state_flags,
                                                   ribbon->ribbon_flags, out.stream));
    vyr__path_block(out, ribbon->common.path);
    if (ribbon->common.second_path != VYR_NONE) {
        out.tag(vyr_tag_morph_path_start);
        vyr__path_block(out, ribbon->common.second_path);
        out.tag(vyr_tag_morph_path_end);
    }

    vyr__graph_nodes_block(out, ribbon);
    vyr__graph_settings_block(out, ribbon);
    out.tag(vyr_tag_graph_settings_start); // an empty settings block closes every ribbon section
    out.tag(vyr_tag_graph_settings_end);

    vyr__write_sub_effects(out, ribbon, depth);
    out.tag(vyr_tag_ribbon_end);
}

static void vyr__write_folder(text_writer& out, vyr_effect_descriptor_s* folder, uint32_t depth) {
    if (!vyr__enter(out, depth)) return;
    out.tag(vyr_tag_folder_start);
    name_line(out, folder);
    for (uint32_t i = 0; i < folder->children.size && out.ok; i++) {
        vyr_effect_descriptor_s* child = folder->children.data[i];
        if (!is_descriptor(child) || vyr__is_descriptor_hidden(child)) continue;
        if (child->type == vyr_type_effect) vyr__write_effect(out, child, depth + 1);
        else if (child->type == vyr_type_folder) vyr__write_folder(out, child, depth + 1);
    }
    out.tag(vyr_tag_folder_end);
}

static bool vyr__write_root(vyr_effect_descriptor_s* descriptor, vyr_library_s* library, vyr_stream_s* stream,
                            void (*write)(text_writer&, vyr_effect_descriptor_s*, uint32_t)) {
    if (!is_descriptor(descriptor) || !stream) return true;
    library = library_of(descriptor, library);
    if (!library) return true;
    text_writer out = {stream, library, true};
    write(out, descriptor, 0);
    return out.ok;
}

bool vyr_SaveSingleEffect(vyr_effect_descriptor_s* effect, vyr_library_s* library, vyr_stream_s* stream) {
    if (!is_descriptor(effect) || effect->type != vyr_type_effect || vyr__is_descriptor_hidden(effect)) return true;
    return vyr__write_root(effect, library, stream, vyr__write_effect);
}

bool vyr_SaveEmitter(vyr_effect_descriptor_s* emitter, vyr_library_s* library, vyr_stream_s* stream) {
    if (!is_descriptor(emitter) || emitter->type != vyr_type_emitter || vyr__is_descriptor_hidden(emitter)) return true;
    return vyr__write_root(emitter, library, stream, vyr__write_emitter);
}

bool vyr_SaveRibbonEmitter(vyr_effect_descriptor_s* ribbon, vyr_library_s* library, vyr_stream_s* stream) {
    if (!is_descriptor(ribbon) || ribbon->type != vyr_type_ribbon_emitter || vyr__is_descriptor_hidden(ribbon)) return true;
    return vyr__write_root(ribbon, library, stream, vyr__write_ribbon);
}

bool vyr_StreamEffects(vyr_effect_descriptor_s* descriptor, vyr_library_s* library, vyr_stream_s* stream) {
    if (!is_descriptor(descriptor) || vyr__is_descriptor_hidden(descriptor)) return true;
    if (descriptor->type == vyr_type_effect) return vyr__write_root(descriptor, library, stream, vyr__write_effect);
    if (descriptor->type == vyr_type_folder) return vyr__write_root(descriptor, library, stream, vyr__write_folder);
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The library text
// ------------------------------------------------------------------------------------------------

bool vyr_StreamLibraryHead(vyr_library_s* library, const vyr_package_entry_name_s* names, uint32_t name_count, const vyr_library_save_info_s* info,
                           vyr_stream_s* stream) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !stream) return false;
    text_writer out = {stream, library, true};
    out.line("library_version=%u", library->library_version);
    out.line("file_version=%u", (unsigned)VYR_LIBRARY_TEXT_FILE_VERSION);

    out.tag(vyr_tag_shapes_start);
    vyr_vector_t<uint32_t> saved;
    memset((void*)&saved, 0, sizeof(saved));
    vyr_CollectSavedShapes(library, info, &saved);
    for (uint32_t s = 0; s < saved.size && out.ok; s++) {
        const vyr_image_data_s* shape = &library->particle_shapes.data.data[saved.data[s]];
        const char* entry_name = "";
        for (uint32_t n = 0; names && n < name_count; n++) {
            if (names[n].key == shape->image_hash) {
                entry_name = names[n].name.text;
                break;
            }
        }
        const vyr_shape_bytes_s* bytes = shape_bytes(info, shape->image_hash);
        out.also(vyr_StreamShapeLine(shape, entry_name, bytes ? bytes->bytes : nullptr, bytes ? bytes->size : 0, stream));
    }
    saved.free();
    out.tag(vyr_tag_shapes_end);
    return out.ok;
}

bool vyr_StreamLibraryEnd(vyr_stream_s* stream) {
    if (!stream) return false;
    text_writer out = {stream, nullptr, true};
    out.tag(vyr_tag_end);
    return out.ok;
}

vyr_stream_s* vyr_StreamLibraryData(vyr_library_s* library, const vyr_package_entry_name_s* names, uint32_t name_count,
                                    const vyr_library_save_info_s* info) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    vyr_stream_s* stream = vyr__create_stream();
    if (!stream) return nullptr;
    stream->Reserve(VYR_LIBRARY_TEXT_RESERVE); // ordinary libraries fit; a larger one grows line by line

    text_writer out = {stream, library, true};
    out.also(vyr_StreamLibraryHead(library, names, name_count, info, stream));
    for (uint32_t i = 0; i < library->effects.size && out.ok; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (!is_descriptor(root) || vyr__is_descriptor_hidden(root)) continue;
        if (root->type == vyr_type_effect) vyr__write_effect(out, root, 0);
        else if (root->type == vyr_type_folder) vyr__write_folder(out, root, 0);
    }
    out.also(out.ok && vyr_StreamLibraryEnd(stream));

    if (!out.ok) {
        vyr__free_stream(stream);
        return nullptr;
    }
    return stream;
}
