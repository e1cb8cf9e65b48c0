// The line readers of the library text (see vyr/library_reader.h).
//
// [SECTION] Splitting and numbers
// [SECTION] Property lines
// [SECTION] Graph node lines
// [SECTION] Graph setting lines
// [SECTION] Force lines
// [SECTION] Bookmarks, path points and shape lines

#include "vyrelight.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>


// ------------------------------------------------------------------------------------------------
// [SECTION] Splitting and numbers
// ------------------------------------------------------------------------------------------------

static void vyr__put_piece(vyr_line_pieces_t* pieces, const char* characters, uint32_t count) {
    if (pieces->size == pieces->capacity) pieces->reserve(pieces->capacity ? pieces->capacity * 2 : 16);
    vyr_str_t<256>* piece = &pieces->data[pieces->size++];
    memcpy(piece->text, characters, count);
    piece->text[count] = 0;
    piece->length = count + 1;
}

// The common case, a text without NULs and a delimiter that is not NUL: each piece runs from its
// first character (which may be the delimiter itself) to the next delimiter.
static uint32_t vyr__split_plain(const char* text, uint64_t length, vyr_line_pieces_t* pieces, char delimiter, uint32_t max_pieces) {
    uint32_t total = 0;
    const char* at = text;
    const char* end = text + length;
    while (at < end) {
        const char* search = at + 1; // the first character belongs to the piece whatever it is
        const char* stop = search < end ? (const char*)memchr(search, delimiter, (size_t)(end - search)) : nullptr;
        if (!stop) stop = end;
        const uint64_t characters = (uint64_t)(stop - at);
        if (total < max_pieces) vyr__put_piece(pieces, at, characters < 255 ? (uint32_t)characters : 255u);
        total++;
        at = stop + 1;
    }
    return total;
}

uint32_t vyr__split_line_pieces(const char* text, uint64_t length, vyr_line_pieces_t* pieces, char delimiter, uint32_t max_pieces) {
    if (!pieces) return 0;
    pieces->clear();
    if (!text) return 0;
    if (delimiter != 0 && !memchr(text, 0, (size_t)length)) return vyr__split_plain(text, length, pieces, delimiter, max_pieces);
    return vyr__split_string_bounded(text, length, pieces, delimiter, max_pieces);
}

// A conversion took the whole text: at least one character converted and nothing after it.
static bool vyr__converted_whole(const char* text, const char* end) {
    return end != text && *end == 0;
}

bool vyr__read_whole_i32(const char* text, int32_t* value) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const long read = vyr__parse_long(text, &end);
    if (!vyr__converted_whole(text, end) || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) return false;
    *value = (int32_t)read;
    return true;
}

bool vyr__read_whole_u32(const char* text, uint32_t* value) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long read = vyr__parse_ulong(text, &end);
    if (!vyr__converted_whole(text, end) || errno == ERANGE || read > UINT32_MAX) return false;
    *value = (uint32_t)read;
    return true;
}

bool vyr__read_whole_u64(const char* text, uint64_t* value) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long read = vyr__parse_ull(text, &end);
    if (!vyr__converted_whole(text, end) || errno == ERANGE) return false;
    *value = (uint64_t)read;
    return true;
}

bool vyr__read_whole_float(const char* text, float* value) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const float read = vyr__parse_float(text, &end);
    if (!vyr__converted_whole(text, end) || errno == ERANGE || !isfinite(read)) return false;
    *value = read;
    return true;
}

long vyr__read_leading_long(const char* text) {
    return text ? vyr__parse_long(text, nullptr) : 0;
}

double vyr__read_leading_double(const char* text) {
    return text ? vyr__parse_double(text, nullptr) : 0.0;
}

// A real of a comma line, as strtod reads it and narrowed to float; false when it is not finite.
static bool vyr__leading_finite_float(const char* text, float* value) {
    const float read = (float)vyr__read_leading_double(text);
    if (!isfinite(read)) return false;
    *value = read;
    return true;
}

static vyr_data_types_dictionary_s* vyr__dictionary(void) {
    return vyr__context_dictionary();
}

// The dictionary's kind of a key; false when the key is not known.
static bool vyr__key_kind(const char* key, vyr_data_type* kind) {
    vyr_data_types_dictionary_s* dictionary = vyr__dictionary();
    return dictionary && key && vyr__get_data_type(dictionary, key, strlen(key), kind);
}

static const char* vyr__piece(const vyr_line_pieces_t* pieces, uint32_t i) {
    return pieces->data[i].text;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Property lines
// ------------------------------------------------------------------------------------------------

void vyr__assign_property_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces, uint32_t unused) {
    (void)unused;
    if (!descriptor || !pieces || pieces->size < 2) return;
    vyr__assign_property_from_string(descriptor, pieces->data[0], vyr__piece(pieces, 1));
}

void vyr__assign_property_from_string(vyr_effect_descriptor_s* descriptor, vyr_str_t<256> key, const char* value) {
    if (!descriptor || !value) return;
    key.text[sizeof(key.text) - 1] = 0;
    vyr_data_type kind;
    if (!vyr__key_kind(key.text, &kind)) return;
    switch (kind) {
    case vyr_data_type_text:
        if (strcmp(key.text, "name") == 0) vyr__assign_effector_property_str(descriptor, &key, value);
        break;
    case vyr_data_type_int: {
        int32_t number;
        if (vyr__read_whole_i32(value, &number)) vyr__assign_effector_property_int(descriptor, &key, number);
        break;
    }
    case vyr_data_type_uint: {
        uint32_t number;
        if (vyr__read_whole_u32(value, &number)) vyr__assign_effector_property_u32(descriptor, &key, number);
        break;
    }
    case vyr_data_type_float: {
        float number;
        if (vyr__read_whole_float(value, &number)) vyr__assign_effector_property(descriptor, &key, number);
        break;
    }
    case vyr_data_type_bool: {
        int32_t number;
        if (vyr__read_whole_i32(value, &number)) vyr__assign_effector_property_bool(descriptor, &key, number != 0);
        break;
    }
    case vyr_data_type_u64: {
        uint64_t number;
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        if (!shared || !vyr__read_whole_u64(value, &number)) break;
        if (strcmp(key.text, "image_hash") == 0) shared->image_hash = number;
        else if (strcmp(key.text, "paired_emitter_hash") == 0) shared->paired_emitter_hash = number;
        break;
    }
    case vyr_data_type_graph_node: {
        // The key names a graph: the value, split at equals signs, follows it as a node line would.
        vyr_line_pieces_t pieces;
        memset((void*)&pieces, 0, sizeof(pieces));
        vyr__put_piece(&pieces, key.text, (uint32_t)strlen(key.text));
        vyr_line_pieces_t rest;
        memset((void*)&rest, 0, sizeof(rest));
        vyr__split_line_pieces(value, strlen(value), &rest, '=', VYR_MAX_LINE_PIECES);
        for (uint32_t i = 0; i < rest.size; i++) vyr__put_piece(&pieces, rest.data[i].text, rest.data[i].characters());
        vyr__assign_graph_node_data(descriptor, &pieces);
        rest.free();
        pieces.free();
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Graph node lines
// ------------------------------------------------------------------------------------------------

// Adds the node of a node line (pieces 1 to 7) to `graph` as vyr__add_graph_node adds one. A line
// holding a number that is not finite is ignored; the frame is brought into the graph's range.
static void vyr__add_node_from_pieces(vyr_graph_s* graph, const vyr_line_pieces_t* pieces) {
    if (!graph || pieces->size < 8) return;
    if (vyr__graph_node_count(graph) >= VYR_MAX_READ_GRAPH_NODES) return;
    const char* fields[8];
    for (uint32_t i = 0; i < 8; i++) fields[i] = vyr__piece(pieces, i);
    for (uint32_t i = 1; i < 8; i++) {
        float number;
        if (i != 3 && !vyr__leading_finite_float(fields[i], &number)) return;
    }
    vyr_attribute_node_s node;
    memset((void*)&node, 0, sizeof(node));
    vyr__assign_node_data(&node, fields, 8);
    const float last_frame = vyr__get_max_graph_values(graph->preset).x;
    if (!(node.frame >= 0.0f)) node.frame = 0.0f;
    if (node.frame > last_frame) node.frame = last_frame;
    vyr__add_graph_node(graph, &node);
}

// Graph `index` of the descriptor's list `slot`; null when the list is missing or shorter.
static vyr_graph_s* vyr__list_graph(vyr_effect_descriptor_s* descriptor, uint32_t slot, uint32_t index) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, slot);
    if (!list || index >= list->graphs.size) return nullptr;
    return &list->graphs.data[index];
}

// The name a descriptor's graph line is looked up by in the graph index table.
static void vyr__graph_lookup_name(const vyr_effect_descriptor_s* descriptor, const char* name, bool prefixed, bool folder_empty,
                                   char* out, size_t size) {
    const char* prefix = "";
    if (prefixed) {
        if (descriptor->type == vyr_type_emitter) prefix = "emitter_";
        else if (descriptor->type == vyr_type_ribbon_emitter) prefix = "ribbon_";
        else if (descriptor->type == vyr_type_folder && folder_empty) name = "";
    }
    snprintf(out, size, "%s%s", prefix, name);
}

void vyr__assign_graph_node_data(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || pieces->size == 0) return;
    const char* name = vyr__piece(pieces, 0);
    if (strcmp(name, "variation_noise_offset") == 0) {
        // An older graph: its value raises the emitter's noise offset variation.
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        float value;
        if (descriptor->type != vyr_type_emitter || !shared || pieces->size < 3) return;
        if (!vyr__leading_finite_float(vyr__piece(pieces, 2), &value)) return;
        if (value > shared->noise_offset_variation) shared->noise_offset_variation = value;
        return;
    }
    if (strcmp(name, "base_noise_offset") == 0) return;
    vyr_data_type kind;
    if (!vyr__key_kind(name, &kind)) return;
    if (pieces->size < 8) return; // never written: a short node line is ignored

    char lookup[300];
    vyr__graph_lookup_name(descriptor, name, kind != vyr_data_type_transform_node, false, lookup, sizeof(lookup));
    const uint32_t index = vyr__get_graph_index_by_name(lookup);
    if (index == VYR_NONE || (int32_t)index < 0) {
        printf("%s graph index was found to be invalid.\n", lookup);
        return;
    }
    vyr_graph_s* graph = nullptr;
    if (kind == vyr_data_type_graph_node) graph = vyr__list_graph(descriptor, descriptor->common.graph_list, index);
    else if (kind == vyr_data_type_transform_node) graph = vyr__list_graph(descriptor, descriptor->common.transform_graph_list, index);
    vyr__add_node_from_pieces(graph, pieces);
}

void vyr__assign_force_graph_node_data(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || pieces->size < 8) return;
    vyr_graph_s* graph = vyr__get_force_graph_from_saved_name(descriptor, &pieces->data[0]);
    vyr__add_node_from_pieces(graph, pieces);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Graph setting lines
// ------------------------------------------------------------------------------------------------

static void vyr__set_graph_flag(vyr_graph_s* graph, uint32_t flag, bool on) {
    if (on) graph->flags |= flag;
    else graph->flags &= ~flag;
}

void vyr__assign_graph_property_values(vyr_graph_s* graph, vyr_line_pieces_t* pieces) {
    if (!graph) return;
    vyr_line_pieces_t parts;
    memset((void*)&parts, 0, sizeof(parts));
    for (uint32_t i = 0; pieces && i < pieces->size; i++) {
        const vyr_str_t<256>& piece = pieces->data[i];
        if (vyr__split_line_pieces(piece.text, piece.characters(), &parts, '=', 2) != 2) continue;
        const char* key = parts.data[0].text;
        const char* value = parts.data[1].text;
        vyr_data_type kind;
        if (!vyr__key_kind(key, &kind)) continue;
        if (kind == vyr_data_type_uint) {
            uint32_t number;
            if (!vyr__read_whole_u32(value, &number)) continue;
            if (strcmp(key, "easing_type") == 0 || strcmp(key, "sampling_type") == 0) graph->easing = number;
            else if (strcmp(key, "oscillator_type") == 0) graph->oscillator_type = number;
        } else if (kind == vyr_data_type_bool) {
            int32_t number;
            if (!vyr__read_whole_i32(value, &number)) continue;
            if (strcmp(key, "use_bezier_sampling") == 0) vyr__set_graph_flag(graph, VYR_GRAPH_BEZIER, number != 0);
            else if (strcmp(key, "enable_oscillator") == 0) vyr__set_graph_flag(graph, VYR_GRAPH_OSCILLATOR, number != 0);
            else if (strcmp(key, "multi_node") == 0) vyr__set_graph_flag(graph, VYR_GRAPH_MULTI_NODE, number != 0);
        } else if (kind == vyr_data_type_float) {
            float number;
            if (!vyr__read_whole_float(value, &number)) continue;
            if (strcmp(key, "oscillator_frequency") == 0) graph->oscillator.frequency = number;
            else if (strcmp(key, "oscillator_amplitude") == 0) graph->oscillator.amplitude = number;
            else if (strcmp(key, "oscillator_offset_x") == 0) graph->oscillator.offset_x = number;
            else if (strcmp(key, "oscillator_offset_y") == 0) graph->oscillator.offset_y = number;
        }
    }
    parts.free();
    vyr__update_graph_wide_oscillator(graph);
}

void vyr__assign_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || pieces->size == 0) return;
    const char* name = vyr__piece(pieces, 0);
    if (strcmp(name, "base_noise_offset") == 0 || strcmp(name, "variation_noise_offset") == 0) return;
    vyr_data_type kind;
    if (!vyr__key_kind(name, &kind)) {
        printf("%s data type was found to be invalid.\n", name);
        return;
    }
    char lookup[300];
    vyr__graph_lookup_name(descriptor, name, kind == vyr_data_type_graph_node, true, lookup, sizeof(lookup));
    const uint32_t index = vyr__get_graph_index_by_name(lookup);
    if (index == VYR_NONE || (int32_t)index < 0) {
        printf("%s property graph index was found to be invalid.\n", lookup);
        return;
    }
    vyr_graph_s* graph = nullptr;
    if (kind == vyr_data_type_graph_node) graph = vyr__list_graph(descriptor, descriptor->common.graph_list, index);
    else if (kind == vyr_data_type_transform_node) graph = vyr__list_graph(descriptor, descriptor->common.transform_graph_list, index);
    if (graph) vyr__assign_graph_property_values(graph, pieces);
}

void vyr__assign_force_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || pieces->size == 0) return;
    vyr_graph_s* graph = vyr__get_force_graph_from_saved_name(descriptor, &pieces->data[0]);
    if (graph) vyr__assign_graph_property_values(graph, pieces);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Force lines
// ------------------------------------------------------------------------------------------------

// What one force line sets. The fields before the kind block change only where `has_` says so; the
// kind block is always written (cleared, then what the line gives).
struct vyr__force_patch_s {
    uint32_t type, space, enabled;
    float strength;
    bool has_delay, has_direction, has_origin, has_radius, has_axis;
    float delay, radius;
    vyr_vec3_t direction, origin, axis;
    float first, second; // kind values (the noise algorithm goes to `first_bits`)
    bool first_is_integer;
    uint32_t first_bits;
    float fluctuation, fluctuation_speed;
    uint32_t lobes, seed;
};

// Reads the pieces of a force line; `ok` turns false when a real that is read is not finite.
struct vyr__force_pieces_s {
    const vyr_line_pieces_t* pieces;
    bool ok;

    float real(uint32_t i) {
        float value = 0.0f;
        if (!vyr__leading_finite_float(vyr__piece(pieces, i), &value)) ok = false;
        return value;
    }
    vyr_vec3_t vec3(uint32_t i) { return {real(i), real(i + 1), real(i + 2)}; }
    int32_t integer(uint32_t i) { return (int32_t)vyr__read_leading_long(vyr__piece(pieces, i)); }
    uint32_t unsigned_integer(uint32_t i) { return (uint32_t)vyr__parse_ulong(vyr__piece(pieces, i), nullptr); }
};

// Decodes a force line into a patch; false when the line cannot be used.
static bool vyr__decode_force_line(const vyr_line_pieces_t* pieces, vyr__force_patch_s* patch) {
    memset((void*)patch, 0, sizeof(*patch));
    vyr__force_pieces_s read = {pieces, true};
    const uint32_t count = pieces->size;
    const char* form = vyr__piece(pieces, 0);
    if (strcmp(form, "force") == 0) {
        // The oldest form: type, space, enabled bit, direction and strength at fixed places.
        if (count < 16) return false;
        patch->type = (uint32_t)read.integer(2);
        patch->space = (uint32_t)read.integer(3);
        patch->enabled = (uint32_t)read.integer(4) & 1u;
        patch->direction = read.vec3(5);
        patch->has_direction = true;
        patch->strength = read.real(13);
    } else {
        const uint32_t d = strcmp(form, "force3") == 0 ? 1 : 0; // "force3" carries the delay
        const uint32_t k = 6 + d;
        if (count < k) return false;
        patch->type = (uint32_t)read.integer(2);
        patch->space = (uint32_t)read.integer(3);
        patch->enabled = read.integer(4) != 0 ? 1u : 0u;
        patch->strength = read.real(5);
        if (d) {
            patch->delay = read.real(6);
            patch->has_delay = true;
        }
        switch (patch->type) {
        case vyr_force_wind:
            if (count >= k + 3) {
                patch->direction = read.vec3(k);
                patch->has_direction = true;
            }
            break;
        case vyr_force_attract:
            if (count >= k + 4) {
                patch->origin = read.vec3(k);
                patch->radius = read.real(k + 3);
                patch->has_origin = patch->has_radius = true;
            }
            break;
        case vyr_force_vortex:
            if (count >= k + 9) {
                patch->origin = read.vec3(k);
                patch->radius = read.real(k + 3);
                patch->axis = read.vec3(k + 4);
                patch->first = read.real(k + 7);
                patch->second = read.real(k + 8);
                patch->has_origin = patch->has_radius = patch->has_axis = true;
                if (count >= k + 13) {
                    patch->fluctuation = read.real(k + 9);
                    patch->fluctuation_speed = read.real(k + 10);
                    patch->lobes = (uint32_t)read.integer(k + 11);
                    patch->seed = read.unsigned_integer(k + 12);
                } else {
                    patch->fluctuation_speed = 0.5f;
                    patch->lobes = 3;
                }
            }
            break;
        case vyr_force_shockwave:
            if (count >= k + 6) {
                patch->origin = read.vec3(k);
                patch->radius = read.real(k + 3);
                patch->first = read.real(k + 4);
                patch->second = read.real(k + 5);
                patch->has_origin = patch->has_radius = true;
            }
            break;
        case vyr_force_noise:
            if (count >= k + 1) {
                patch->first_is_integer = true;
                patch->first_bits = (uint32_t)read.integer(k);
                if (count >= k + 5) {
                    patch->origin = read.vec3(k + 1);
                    patch->radius = read.real(k + 4);
                    patch->has_origin = patch->has_radius = true;
                }
            }
            break;
        default:
            break;
        }
    }
    // No written force has another type, and no simulation knows one.
    return read.ok && patch->type <= vyr_force_noise;
}

void vyr__assign_force_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || descriptor->type != vyr_type_emitter || pieces->size < 2) return;
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return;
    int32_t slot;
    if (!vyr__read_whole_i32(vyr__piece(pieces, 1), &slot) || slot < 0 || slot >= VYR_MAX_FORCES) return;
    vyr__force_patch_s patch;
    if (!vyr__decode_force_line(pieces, &patch)) return;
    vyr_force_s* force = vyr__resolve_force_slot(descriptor, properties, (uint32_t)slot);
    if (!force) return;

    vyr__set_emitter_force_type(force, patch.type); // clears the kind block the line then fills
    force->space = patch.space;
    force->enabled = patch.enabled;
    force->strength = patch.strength;
    if (patch.has_delay) force->delay = patch.delay;
    if (patch.has_direction) force->direction = patch.direction;
    if (patch.has_origin) force->origin = patch.origin;
    if (patch.has_radius) force->radius = patch.radius;
    if (patch.has_axis) force->axis = patch.axis;
    if (patch.first_is_integer) force->noise_algorithm = patch.first_bits;
    else force->radial_ratio = patch.first;
    force->axial_ratio = patch.second;
    force->fluctuation = patch.fluctuation;
    force->fluctuation_speed = patch.fluctuation_speed;
    force->lobes = patch.lobes;
    force->seed = patch.seed;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Bookmarks, path points and shape lines
// ------------------------------------------------------------------------------------------------

void vyr__assign_bookmark_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || descriptor->type != vyr_type_effect || pieces->size < 4) return;
    if (strcmp(vyr__piece(pieces, 0), "bookmark") != 0) return;
    const uint32_t slot = (uint32_t)vyr__read_leading_long(vyr__piece(pieces, 1));
    if (slot >= VYR_MAX_BOOKMARKS) return;
    float time;
    if (!vyr__leading_finite_float(vyr__piece(pieces, 2), &time) || !(time > 0.0f)) return; // time 0 marks a free slot
    vyr_bookmark_s* bookmark = &descriptor->bookmarks[slot];
    memset((void*)bookmark, 0, sizeof(*bookmark));
    bookmark->time = time;
    bookmark->flags = (uint32_t)vyr__read_leading_long(vyr__piece(pieces, 3));
    // A name split at its own commas is joined again (at most 255 characters), then cut to 62
    // characters with every comma turned into a blank.
    char name[256];
    uint32_t used = 0;
    for (uint32_t i = 4; i < pieces->size && used < 255; i++) {
        if (i > 4) name[used++] = ',';
        const vyr_str_t<256>& piece = pieces->data[i];
        for (uint32_t c = 0; c < piece.characters() && used < 255; c++) name[used++] = piece.text[c];
    }
    name[used] = 0;
    vyr__set_bookmark_name(bookmark, name);
}

bool vyr__assign_path_point_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces) {
    if (!descriptor || !pieces || pieces->size < 3) return false;
    vyr_emitter_path_s* path = vyr__get_path(descriptor);
    if (!path) return false;
    vyr_vec3_t point;
    if (!vyr__leading_finite_float(vyr__piece(pieces, 0), &point.x) || !vyr__leading_finite_float(vyr__piece(pieces, 1), &point.y) ||
        !vyr__leading_finite_float(vyr__piece(pieces, 2), &point.z)) {
        return false;
    }
    path->points.push_back(point);
    return true;
}

// An integer piece of a shape line, brought into [0, limit].
static uint32_t vyr__shape_number(const vyr_line_pieces_t* pieces, uint32_t i, uint32_t limit) {
    const long value = vyr__read_leading_long(vyr__piece(pieces, i));
    if (value < 0) return 0;
    return (unsigned long)value > limit ? limit : (uint32_t)value;
}

bool vyr__read_shape_line(const vyr_line_pieces_t* pieces, uint32_t file_version, vyr_image_data_s* shape, vyr_str_t<256>* file_name) {
    if (!pieces || !shape || pieces->size < 5) return false;
    memset((void*)shape, 0, sizeof(*shape));
    shape->name = pieces->data[0];
    shape->shape_index = (uint32_t)vyr__read_leading_long(vyr__piece(pieces, 1));
    shape->frame_count = (float)vyr__shape_number(pieces, 2, VYR_MAX_READ_SHAPE_FRAMES);
    shape->width = (float)vyr__shape_number(pieces, 3, VYR_MAX_READ_SHAPE_SIZE);
    shape->height = (float)vyr__shape_number(pieces, 4, VYR_MAX_READ_SHAPE_SIZE);
    if (pieces->size >= 7) shape->image_hash = (uint64_t)vyr__parse_ull(vyr__piece(pieces, 6), nullptr);
    if (file_version > 5 && pieces->size != 5) {
        const long format = vyr__read_leading_long(vyr__piece(pieces, 5));
        shape->format = format >= 0 && format <= vyr_image_format_rgba_bc7 ? (uint32_t)format : vyr_image_format_unknown;
    }
    if (file_name) *file_name = pieces->size >= 8 ? pieces->data[7] : pieces->data[0];
    return true;
}

bool vyr__shape_file_name_is_safe(const char* name) {
    if (!name || !name[0] || strcmp(name, ".") == 0 || strstr(name, "..")) return false;
    for (const unsigned char* c = (const unsigned char*)name; *c; c++) {
        if (*c == '/' || *c == '\\' || *c < 0x20 || *c == 0x7F) return false;
    }
    return true;
}

bool vyr__read_tag_line(vyr_line_t line, uint32_t* tag) {
    if (!vyr__line_is_uint(line)) return false;
    uint64_t value = 0;
    for (uint32_t i = 0; i < line.length && value <= VYR_TAG_LINE_LAST; i++) value = value * 10 + (uint64_t)(line.start[i] - '0');
    if (value < VYR_TAG_LINE_FIRST || value > VYR_TAG_LINE_LAST) return false;
    *tag = (uint32_t)value;
    return true;
}
