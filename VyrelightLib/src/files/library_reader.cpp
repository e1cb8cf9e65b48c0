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

#include <string>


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
        // The first character belongs to the piece whatever it is. Pieces are short: a plain scan
        // finds the next delimiter sooner than a call would.
        const char* stop = at + 1;
        while (stop < end && *stop != delimiter) stop++;
        const uint64_t characters = (uint64_t)(stop - at);
        if (total < max_pieces) vyr__put_piece(pieces, at, characters < 255 ? (uint32_t)characters : 255u);
        total++;
        at = stop + 1;
    }
    return total;
}

uint32_t vyr__count_line_pieces(const char* text, uint64_t length, char delimiter, uint32_t limit) {
    if (!text) return 0;
    if (delimiter == 0 || memchr(text, 0, (size_t)length)) {
        vyr_line_pieces_t pieces;
        memset((void*)&pieces, 0, sizeof(pieces));
        const uint32_t total = vyr__split_string_bounded(text, length, &pieces, delimiter, 1);
        pieces.free();
        return total < limit ? total : limit;
    }
    uint32_t total = 0;
    const char* at = text;
    const char* end = text + length;
    while (at < end && total < limit) {
        const char* stop = at + 1;
        while (stop < end && *stop != delimiter) stop++;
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

// Answers of a name table kept between lines: a text reader asks for the same few hundred names line
// after line. An answer stands while the table does (the same table, its pairs neither moved nor
// grown), which the tables the library fills once at its start always do; it is kept per thread.
namespace {

struct remembered_name_s {
    char name[42];
    uint8_t length; // the name's length + 1; 0 for an empty entry
    bool known;
    uint32_t value;
};

constexpr uint32_t kRememberedNames = 512; // a power of two

struct remembered_names_s {
    const void* table;
    const void* pairs;
    uint32_t pair_count;
    remembered_name_s entries[kRememberedNames];
};

// The entry for `name` (of `length` characters, below 42), emptied first when the table is not the
// one the answers came from. Its place comes from the name's first and last eight bytes.
remembered_name_s* remembered(remembered_names_s* names, const void* table, const void* pairs, uint32_t pair_count, const char* name,
                              size_t length) {
    if (names->table != table || names->pairs != pairs || names->pair_count != pair_count) {
        memset((void*)names, 0, sizeof(*names));
        names->table = table;
        names->pairs = pairs;
        names->pair_count = pair_count;
    }
    uint64_t head = 0, tail = 0;
    memcpy(&head, name, length < 8 ? length : 8);
    if (length > 8) memcpy(&tail, name + length - 8, 8);
    const uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length;
    return &names->entries[(hash >> 40) & (kRememberedNames - 1)];
}

bool matches(const remembered_name_s* entry, const char* name, size_t length) {
    return entry->length == length + 1 && memcmp(entry->name, name, length) == 0;
}

void remember(remembered_name_s* entry, const char* name, size_t length, bool known, uint32_t value) {
    memcpy(entry->name, name, length);
    entry->length = (uint8_t)(length + 1);
    entry->known = known;
    entry->value = value;
}

thread_local remembered_names_s remembered_kinds;
thread_local remembered_names_s remembered_graph_indexes;

} // namespace

bool vyr__line_key_kind(const char* key, vyr_data_type* kind) {
    vyr_data_types_dictionary_s* dictionary = vyr__dictionary();
    if (!dictionary || !key) return false;
    const size_t length = strlen(key);
    if (length >= sizeof(remembered_name_s::name)) return vyr__get_data_type(dictionary, key, length, kind);
    const vyr_storage_map_t<vyr_data_type>& kinds = dictionary->kinds;
    remembered_name_s* entry = remembered(&remembered_kinds, dictionary, kinds.map.data, kinds.map.size, key, length);
    if (!matches(entry, key, length)) {
        vyr_data_type found = vyr_data_type_text;
        const bool known = vyr__get_data_type(dictionary, key, length, &found);
        remember(entry, key, length, known, (uint32_t)found);
    }
    if (entry->known && kind) *kind = (vyr_data_type)entry->value;
    return entry->known;
}

uint32_t vyr__line_graph_index(const char* name) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || !name) return VYR_NONE;
    const size_t length = strlen(name);
    if (length >= sizeof(remembered_name_s::name)) return vyr__get_graph_index_by_name(name);
    const vyr_storage_map_t<uint32_t>& indexes = context->graph_indexes;
    remembered_name_s* entry = remembered(&remembered_graph_indexes, &context->graph_indexes, indexes.map.data, indexes.map.size, name, length);
    if (!matches(entry, name, length)) remember(entry, name, length, true, vyr__get_graph_index_by_name(name));
    return entry->value;
}

static bool vyr__key_kind(const char* key, vyr_data_type* kind) {
    return vyr__line_key_kind(key, kind);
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
    // Each real read once: the line is refused when one is not finite, and the node takes them as
    // vyr__assign_node_data would read them again (field 3 is the curved flag).
    float numbers[8] = {};
    for (uint32_t i = 1; i < 8; i++) {
        if (i != 3 && !vyr__leading_finite_float(vyr__piece(pieces, i), &numbers[i])) return;
    }
    vyr_attribute_node_s node;
    memset((void*)&node, 0, sizeof(node));
    node.frame = numbers[1];
    node.value = numbers[2];
    node.flags = vyr__parse_long(vyr__piece(pieces, 3), nullptr) != 0 ? (VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED) : 0;
    node.left_x = numbers[4];
    node.left_y = numbers[5];
    node.right_x = numbers[6];
    node.right_y = numbers[7];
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
    // The prefix, then the name cut to what fits, NUL-terminated (as "%s%s" into `size` bytes).
    const size_t prefix_length = strlen(prefix);
    size_t name_length = strlen(name);
    if (prefix_length + name_length >= size) name_length = size - 1 - prefix_length;
    memcpy(out, prefix, prefix_length);
    memcpy(out + prefix_length, name, name_length);
    out[prefix_length + name_length] = 0;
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
    const uint32_t index = vyr__line_graph_index(lookup);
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

// Splits `text` at `delimiter` as vyr__split_line_pieces does with room for two pieces, into `first`
// and `second` (each cut at 255 characters); returns the number of pieces met. The text holds no NUL.
static uint32_t vyr__split_pair(const char* text, uint32_t length, char delimiter, char (&first)[256], char (&second)[256]) {
    uint32_t total = 0;
    const char* at = text;
    const char* end = text + length;
    while (at < end) {
        const char* stop = at + 1; // the first character belongs to the piece whatever it is
        while (stop < end && *stop != delimiter) stop++;
        uint32_t characters = (uint32_t)(stop - at);
        if (characters > 255) characters = 255;
        if (total < 2) {
            char* piece = total == 0 ? first : second;
            memcpy(piece, at, characters);
            piece[characters] = 0;
        }
        total++;
        at = stop + 1;
    }
    return total;
}

// The settings of a graph settings line by name, and their kinds in the context dictionary, asked
// once per thread while the dictionary stands as filled. A key of another name sets nothing.
namespace {

constexpr const char* kGraphSettingNames[] = {"easing_type",          "sampling_type",        "oscillator_type",     "use_bezier_sampling",
                                          "enable_oscillator",    "multi_node",           "oscillator_frequency", "oscillator_amplitude",
                                          "oscillator_offset_x",  "oscillator_offset_y"};
constexpr uint32_t kGraphSettingCount = sizeof(kGraphSettingNames) / sizeof(kGraphSettingNames[0]);

struct graph_setting_kinds_s {
    const void* dictionary;
    const void* pairs;
    uint32_t pair_count;
    bool known[kGraphSettingCount];
    vyr_data_type kind[kGraphSettingCount];
};

thread_local graph_setting_kinds_s graph_setting_kinds;

constexpr uint8_t kGraphSettingLengths[kGraphSettingCount] = {11, 13, 15, 19, 17, 10, 20, 20, 19, 19};

constexpr bool lengths_match(uint32_t i = 0) {
    return i == kGraphSettingCount || (std::char_traits<char>::length(kGraphSettingNames[i]) == kGraphSettingLengths[i] && lengths_match(i + 1));
}
static_assert(lengths_match(), "each setting's length beside its name");

// The setting `key` names, or kGraphSettingCount; its dictionary kind in *kind (false: not known).
uint32_t graph_setting(const char* key, vyr_data_types_dictionary_s* dictionary, vyr_data_type* kind, bool* known) {
    const size_t length = strlen(key);
    uint32_t setting = 0;
    while (setting < kGraphSettingCount && (length != kGraphSettingLengths[setting] || memcmp(kGraphSettingNames[setting], key, length) != 0)) setting++;
    if (setting == kGraphSettingCount) return setting;
    graph_setting_kinds_s* kinds = &graph_setting_kinds;
    if (kinds->dictionary != dictionary || kinds->pairs != dictionary->kinds.map.data || kinds->pair_count != dictionary->kinds.map.size) {
        kinds->dictionary = dictionary;
        kinds->pairs = dictionary->kinds.map.data;
        kinds->pair_count = dictionary->kinds.map.size;
        for (uint32_t i = 0; i < kGraphSettingCount; i++) {
            kinds->kind[i] = vyr_data_type_text;
            kinds->known[i] = vyr__get_data_type(dictionary, kGraphSettingNames[i], strlen(kGraphSettingNames[i]), &kinds->kind[i]);
        }
    }
    *kind = kinds->kind[setting];
    *known = kinds->known[setting];
    return setting;
}

} // namespace

void vyr__assign_graph_property_values(vyr_graph_s* graph, vyr_line_pieces_t* pieces) {
    if (!graph) return;
    vyr_data_types_dictionary_s* dictionary = vyr__dictionary();
    char key[256], value[256];
    for (uint32_t i = 0; pieces && i < pieces->size; i++) {
        const vyr_str_t<256>& piece = pieces->data[i];
        // A piece holding a NUL is split the long way, as the line splitter would.
        const uint32_t characters = piece.characters();
        if (memchr(piece.text, 0, characters)) {
            vyr_line_pieces_t parts;
            memset((void*)&parts, 0, sizeof(parts));
            const bool pair = vyr__split_line_pieces(piece.text, characters, &parts, '=', 2) == 2;
            if (pair) {
                memcpy(key, parts.data[0].text, sizeof(key));
                memcpy(value, parts.data[1].text, sizeof(value));
            }
            parts.free();
            if (!pair) continue;
        } else if (vyr__split_pair(piece.text, characters, '=', key, value) != 2) {
            continue;
        }
        vyr_data_type kind;
        bool known = false;
        const uint32_t setting = dictionary ? graph_setting(key, dictionary, &kind, &known) : kGraphSettingCount;
        if (setting == kGraphSettingCount || !known) continue;
        // A setting is stored only when the dictionary gives it the kind it is stored as.
        if (kind == vyr_data_type_uint) {
            uint32_t number;
            if (setting > 2 || !vyr__read_whole_u32(value, &number)) continue;
            if (setting <= 1) graph->easing = number; // easing_type, sampling_type
            else graph->oscillator_type = number;
        } else if (kind == vyr_data_type_bool) {
            int32_t number;
            if (setting < 3 || setting > 5 || !vyr__read_whole_i32(value, &number)) continue;
            static const uint32_t kFlags[] = {VYR_GRAPH_BEZIER, VYR_GRAPH_OSCILLATOR, VYR_GRAPH_MULTI_NODE};
            vyr__set_graph_flag(graph, kFlags[setting - 3], number != 0);
        } else if (kind == vyr_data_type_float) {
            float number;
            if (setting < 6 || !vyr__read_whole_float(value, &number)) continue;
            float* fields[] = {&graph->oscillator.frequency, &graph->oscillator.amplitude, &graph->oscillator.offset_x, &graph->oscillator.offset_y};
            *fields[setting - 6] = number;
        }
    }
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
    const uint32_t index = vyr__line_graph_index(lookup);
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
