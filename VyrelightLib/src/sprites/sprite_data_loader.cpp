// Loading a sprite-data package into an animation manager.
//
// [SECTION] Numbers and lines
// [SECTION] The text reader: sections, keys and records
// [SECTION] Checks of records against the rows they name
// [SECTION] Rows, colour ramps and shapes
// [SECTION] Entry points
//
// The package comes from outside, so the reader checks every record before it reaches the manager:
// a record whose offsets, counts or frames point past the rows the package holds is left out, and
// row fields that index other rows are cleared when they do not. The manager is emptied before
// anything is loaded into it, so the records and the rows always belong together. Nothing is left
// out unsaid: as a library load does, the load names in the manager's load report every record,
// shape and entry it leaves out (flag 0x80000 with 0x10) and counts the lines of the text it could
// not use (flag 0x10), told by vyr_DescribeSpriteDataLoad in the library load's words.

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vyrelight.h"
#include "files/text_tags.h"

namespace {

// ------------------------------------------------------------------------------------------------
// [SECTION] Numbers and lines
// ------------------------------------------------------------------------------------------------

// A whole piece of decimal digits that fits in 64 bits.
bool parse_u64(const char* text, uint64_t* out) {
    if (!text || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    const unsigned long long value = vyr__parse_ull(text, &end);
    if (!end || *end != 0) return false;
    // strtoull saturates on overflow; a saturated value is only accepted when it was written so.
    if (value == ~0ull && strcmp(text, "18446744073709551615") != 0) return false;
    *out = (uint64_t)value;
    return true;
}

bool parse_u32(const char* text, uint32_t* out) {
    uint64_t value = 0;
    if (!parse_u64(text, &value) || value > 0xFFFFFFFFull) return false;
    *out = (uint32_t)value;
    return true;
}

// A finite number that fits in a float.
bool parse_f32(const char* text, float* out) {
    if (!text || !text[0]) return false;
    char* end = nullptr;
    const double value = vyr__parse_double(text, &end);
    if (!end || end == text || *end != 0 || !isfinite(value) || fabs(value) > (double)FLT_MAX) return false;
    *out = (float)value;
    return true;
}

// "a,b[,c]": exactly `count` finite numbers.
bool parse_floats(const char* text, float* out, uint32_t count, vyr_vector_t<vyr_str_t<256>>* scratch) {
    scratch->clear();
    if (vyr__split_string_bounded(text, strlen(text), scratch, ',', count + 1) != count) return false;
    for (uint32_t i = 0; i < count; i++) {
        if (!parse_f32(scratch->data[i].text, &out[i])) return false;
    }
    return true;
}

// The tag a line holds, or 0 when it is no tag.
uint32_t line_tag(vyr_line_t line) {
    if (line.length == 0 || line.length > 10 || !vyr__line_is_uint(line)) return 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < line.length; i++) value = value * 10 + (uint64_t)(line.start[i] - '0');
    return value >= vyr_tag_first && value <= vyr_tag_last ? (uint32_t)value : 0;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The text reader: sections, keys and records
// ------------------------------------------------------------------------------------------------

enum section_t : uint32_t {
    section_none,        // between records
    section_ignored,     // after an opening tag out of place: lines are passed over until the next tag
    section_effect,
    section_frame,
    section_frame_index,
    section_ribbon_frame,
    section_ribbon_count,
    section_emitter,
    section_shapes,
};

struct reader_s {
    vyr_animation_manager_s* manager;
    vyr_package_s* package;
    vyr_sprite_shape_loader shape_loader;
    void* user_data;
    vyr_data_types_dictionary_s* dictionary;
    uint32_t flags;

    vyr_load_report_s* report;
    uint32_t line;        // the line being read (the first is 1)
    uint32_t effect_line; // the open effect record's start tag
    uint32_t emitter_line; // the open emitter row's start tag

    uint32_t lost_lines;      // lines since the last record began or ended that no record took
    uint32_t unread_since_tag; // lines not used since the last tag
    uint32_t unread_before_tag; // the same, up to the tag being read
    vyr_str_t<64> lost_name;  // the name line among them

    uint32_t keys_read;   // the keys the open record or row has had, a bit each
    bool merge_told;      // the open record or row was named as holding another's lines

    section_t section;
    bool effect_open;
    bool name_refused;
    vyr_str_t<256> refused_name;
    vyr_sprite_data_metrics_s effect;
    vyr_frame_meta_s frame;
    vyr_ribbon_frame_meta_s ribbon_frame;
    bool count_read;
    uint32_t ribbon_count;
    vyr_animation_emitter_properties_s emitter;

    vyr_vector_t<vyr_str_t<256>> pieces;
    vyr_vector_t<vyr_str_t<256>> scratch;
    vyr_storage_map_t<uint8_t> entries_read; // XXH64 of the name of each entry the load used
    vyr_hasher_s hasher;
};

// A line of the text the load reached but could not use (flag 16).
void unread(reader_s* r) {
    r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
    vyr__add_unread_line(r->report, r->line);
    r->unread_since_tag++;
}

// An item the load leaves out: named in the report (flag 0x80000, with 16: some data not loaded).
void leave_out(reader_s* r, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place) {
    r->flags |= VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SOME_NOT_LOADED;
    vyr__add_unloaded_item(r->report, kind, reason, line, name, place);
}

void mark_read(reader_s* r, const char* entry_name) {
    r->entries_read.SetIndex(vyr_Hash(&r->hasher, entry_name, strlen(entry_name), 0), 1);
}

void drop_effect(reader_s* r) {
    if (!r->effect_open) return;
    r->refused_name = vyr_str_t<256>();
    vyr__free_sprite_data_metrics(&r->effect);
    memset((void*)&r->effect, 0, sizeof(r->effect));
    r->effect_open = false;
    r->name_refused = false;
}

bool record_fits(const reader_s* r, const vyr_sprite_data_metrics_s* record);

// Stores the finished effect record under the key of its name; a record of that name already in the
// manager is replaced (its arrays freed).
void commit_effect(reader_s* r) {
    vyr_sprite_data_metrics_s* record = &r->effect;
    const bool unnamed = !r->name_refused && record->name.characters() == 0;
    if (r->name_refused || unnamed || !record_fits(r, record)) {
        const uint32_t reason = r->name_refused ? vyr_unloaded_name_too_long : unnamed ? vyr_unloaded_no_name : vyr_unloaded_past_rows;
        leave_out(r, vyr_unloaded_effect, reason, r->effect_line, r->name_refused ? r->refused_name.c_str() : record->name.c_str(), "");
        drop_effect(r);
        return;
    }
    const uint64_t key = vyr_Hash(&r->hasher, record->name.text, record->name.characters(), 0);
    record->path_hash = key;
    vyr__store_animation_manager_record(r->manager, key, record); // takes over the arrays
    memset((void*)record, 0, sizeof(*record));
    r->effect_open = false;
    r->name_refused = false;
}

// The key and value of a line split at "=", or its comma pieces; false (flag 16) when fewer than two.
bool split_line(reader_s* r, vyr_line_t line, bool* comma_line) {
    r->pieces.clear();
    const uint32_t met = vyr__split_string_bounded(line.start, line.length, &r->pieces, '=', 3);
    *comma_line = false;
    if (met == 2) return true;
    r->pieces.clear();
    const uint32_t commas = vyr__split_string_bounded(line.start, line.length, &r->pieces, ',', 6);
    if (commas < 2) {
        unread(r);
        return false;
    }
    *comma_line = true;
    r->pieces.size = commas < 6 ? commas : 6; // six means "too many"
    return true;
}

// A key the open record or row has had before, now with another value: the lines of a record whose
// start tag was lost (a damaged or missing line) are being read into this one. That record is left
// out, once, by the name it gives (`name`) and the record it went into (`place`); a key given again
// with the same value is only a line not used.
void key_again(reader_s* r, uint32_t key_bit, bool same, uint32_t kind, const char* name, const char* place) {
    if (!(r->keys_read & key_bit)) {
        r->keys_read |= key_bit;
        return;
    }
    if (same || r->merge_told) return unread(r);
    leave_out(r, kind, vyr_unloaded_merged, r->line, name, place);
    r->merge_told = true;
}

void read_effect_key(reader_s* r, const char* key, const char* value) {
    vyr_sprite_data_metrics_s& e = r->effect;
    vyr_data_type kind;
    if (!vyr__get_data_type(r->dictionary, key, strlen(key), &kind)) {
        unread(r);
        return;
    }
    if (strcmp(key, "name") == 0) {
        key_again(r, 1u, strcmp(value, r->name_refused ? r->refused_name.c_str() : e.name.c_str()) == 0, vyr_unloaded_effect, value,
                  r->name_refused ? r->refused_name.c_str() : e.name.c_str());
        r->name_refused = strlen(value) > 63;
        if (r->name_refused) {
            r->refused_name = vyr_str_t<256>(value);
            return;
        }
        e.name = vyr_str_t<64>(value);
        return;
    }
    struct u32_key { const char* name; uint32_t* field; };
    const u32_key keys[] = {
        {"start_offset", &e.start_offset},
        {"frames_after_compression", &e.frames_after_compression},
        {"real_frames", &e.real_frames},
        {"frame_count", &e.frame_count},
        {"total_sprites", &e.total_sprites},
        {"total_memory_for_sprites", &e.total_memory_for_sprites},
        {"flags", &e.flags},
        {"animation_flags", &e.animation_flags},
        {"total_ribbons", &e.total_ribbons},
        {"total_memory_for_ribbons", &e.total_memory_for_ribbons},
        {"ribbon_start_offset", &e.ribbon_start_offset},
        {"ribbon_segment_start_offset", &e.ribbon_segment_start_offset},
        {"ribbon_property_start", &e.ribbon_property_start},
        {"ribbon_property_count", &e.ribbon_property_count},
    };
    for (uint32_t i = 0; i < sizeof(keys) / sizeof(keys[0]); i++) {
        const u32_key& k = keys[i];
        if (strcmp(key, k.name) != 0) continue;
        if (kind != vyr_data_type_uint) return; // a key of another type is passed over
        uint32_t read = 0;
        if (!parse_u32(value, &read)) return unread(r);
        key_again(r, 2u << i, read == *k.field, vyr_unloaded_effect, "", e.name.c_str());
        *k.field = read;
        return;
    }
    if (strcmp(key, "animation_length_in_time") == 0 && kind == vyr_data_type_float) {
        float length = 0.0f;
        if (!parse_f32(value, &length) || !(length >= 0.0f)) return unread(r);
        key_again(r, 1u << 20, length == e.animation_length_in_time, vyr_unloaded_effect, "", e.name.c_str());
        e.animation_length_in_time = length;
        return;
    }
    if (strcmp(key, "path_hash") != 0) unread(r); // a key of another section
    // "path_hash" is written for the reader's information; the record is keyed by its name.
}

void read_frame_key(reader_s* r, const char* key, const char* value) {
    vyr_frame_meta_s& f = r->frame;
    bool ok = true;
    if (strcmp(key, "total_sprites") == 0) ok = parse_u32(value, &f.total_sprites);
    else if (strcmp(key, "min_corner") == 0) ok = parse_floats(value, f.min_corner, 3, &r->scratch);
    else if (strcmp(key, "max_corner") == 0) ok = parse_floats(value, f.max_corner, 3, &r->scratch);
    if (!ok) unread(r);
}

// "index_offset,a,b,c,d" or "sprite_count,a,b,c,d": exactly five pieces.
void read_frame_index_line(reader_s* r, bool comma_line) {
    if (!comma_line) return;
    uint32_t* target = nullptr;
    if (strcmp(r->pieces.data[0].text, "index_offset") == 0) target = r->frame.index_offset;
    else if (strcmp(r->pieces.data[0].text, "sprite_count") == 0) target = r->frame.sprite_count;
    else return;
    uint32_t values[4];
    bool ok = r->pieces.size == 5;
    for (uint32_t l = 0; ok && l < 4; l++) ok = parse_u32(r->pieces.data[l + 1].text, &values[l]);
    if (ok) memcpy(target, values, sizeof(values));
    else unread(r);
}

void read_ribbon_frame_key(reader_s* r, const char* key, const char* value) {
    vyr_ribbon_frame_meta_s& f = r->ribbon_frame;
    bool ok = true;
    if (strcmp(key, "index_offset") == 0) ok = parse_u32(value, &f.index_offset);
    else if (strcmp(key, "captured_offset") == 0) ok = parse_u32(value, &f.captured_offset);
    else if (strcmp(key, "ribbon_count") == 0) ok = parse_u32(value, &f.ribbon_count);
    if (!ok) unread(r);
}

void read_emitter_key(reader_s* r, const char* key, const char* value) {
    vyr_animation_emitter_properties_s& row = r->emitter;
    vyr_animation_emitter_properties_s read = row;
    bool ok = true;
    uint32_t bit = 0;
    if (strcmp(key, "handle") == 0) {
        ok = parse_floats(value, read.handle, 2, &r->scratch);
        bit = 1;
    } else if (strcmp(key, "color_ramp_index") == 0) ok = parse_u32(value, &read.color_ramp_index), bit = 2;
    else if (strcmp(key, "flags") == 0) ok = parse_u32(value, &read.flags), bit = 4;
    else if (strcmp(key, "start_frame_index") == 0) ok = parse_u32(value, &read.start_frame_index), bit = 8;
    else if (strcmp(key, "animation_frames") == 0) ok = parse_f32(value, &read.animation_frames), bit = 16;
    if (!ok) return unread(r);
    if (bit) key_again(r, bit, memcmp(&read, &row, sizeof(row)) == 0, vyr_unloaded_emitter, "", "");
    row = read;
}

void read_shape_line(reader_s* r, vyr_line_t line);

// A tag out of place: passed over, and counted as a line not used.
void stray(reader_s* r) { unread(r); }

// The lines no record took since the last record began or ended are forgotten.
void forget_lost_lines(reader_s* r) {
    r->lost_lines = 0;
    r->lost_name = vyr_str_t<64>();
}

// An end tag, with no record of its kind open, after lines that no record took: the record they
// belonged to lost its start tag and is left out, by the name it gave; any other stray end tag is
// only a line not used.
void stray_end(reader_s* r, uint32_t kind) {
    const bool open = kind == vyr_unloaded_effect ? r->effect_open : r->section == section_emitter;
    if (open || (!r->lost_lines && !r->unread_before_tag)) return stray(r);
    leave_out(r, kind, vyr_unloaded_no_start, r->line, r->lost_name.c_str(), "");
    forget_lost_lines(r);
}

// An emitter row left for another section before its end tag is left out.
void abandon_emitter(reader_s* r) {
    if (r->section == section_emitter) leave_out(r, vyr_unloaded_emitter, vyr_unloaded_not_closed, r->emitter_line, "", "");
}

// A new top-level section opens: an effect record or emitter row still open is unfinished and
// left out, by name.
void open_top_level(reader_s* r, section_t section) {
    if (r->effect_open) {
        leave_out(r, vyr_unloaded_effect, vyr_unloaded_not_closed, r->effect_line, r->effect.name.c_str(), "");
        drop_effect(r);
    } else {
        abandon_emitter(r);
    }
    forget_lost_lines(r);
    r->section = section;
}

void open_effect(reader_s* r) {
    open_top_level(r, section_effect);
    memset((void*)&r->effect, 0, sizeof(r->effect));
    r->effect_open = true;
    r->name_refused = false;
    r->effect_line = r->line;
    r->keys_read = 0;
    r->merge_told = false;
}

void close_effect(reader_s* r) {
    if (r->section != section_effect || !r->effect_open) return stray_end(r, vyr_unloaded_effect);
    commit_effect(r);
    forget_lost_lines(r);
    r->section = section_none;
}

// A frame opens inside an effect; out of place, its lines are passed over (inside the shapes section
// they stay the shapes' lines).
void open_frame(reader_s* r) {
    if (r->section == section_effect) {
        memset((void*)&r->frame, 0, sizeof(r->frame));
        r->section = section_frame;
        return;
    }
    stray(r);
    abandon_emitter(r);
    if (r->section != section_shapes) r->section = section_ignored;
}

// A frame closes with its first sprite and its bounding sphere, the sphere around its box.
void close_frame(reader_s* r) {
    if (r->section != section_frame) return stray(r);
    vyr_frame_meta_s& f = r->frame;
    f.frame_start = f.index_offset[0];
    float squared = 0.0f;
    for (int a = 0; a < 3; a++) {
        f.bounding_sphere[a] = (f.min_corner[a] + f.max_corner[a]) * 0.5f;
        const float half = (f.max_corner[a] - f.min_corner[a]) * 0.5f;
        squared += half * half;
    }
    f.bounding_sphere[3] = sqrtf(squared);
    r->effect.frames.push_back(f);
    r->section = section_effect;
}

// A tag that moves the reader from section `from` to `to`; in any other section it is stray.
void move_section(reader_s* r, section_t from, section_t to) {
    if (r->section == from) r->section = to;
    else stray(r);
}

// A section that only an effect holds opens; out of place, its lines are passed over.
bool open_in_effect(reader_s* r, section_t section) {
    if (r->section == section_effect) {
        r->section = section;
        return true;
    }
    stray(r);
    abandon_emitter(r);
    r->section = section_ignored;
    return false;
}

void open_ribbon_frame(reader_s* r) {
    if (open_in_effect(r, section_ribbon_frame)) memset((void*)&r->ribbon_frame, 0, sizeof(r->ribbon_frame));
}

void close_ribbon_frame(reader_s* r) {
    if (r->section != section_ribbon_frame) return stray(r);
    r->effect.ribbon_frames.push_back(r->ribbon_frame);
    r->section = section_effect;
}

void open_ribbon_count(reader_s* r) {
    if (open_in_effect(r, section_ribbon_count)) r->count_read = false;
}

// A ribbon count closes: its value is added, a count that was never read is not.
void close_ribbon_count(reader_s* r) {
    if (r->section != section_ribbon_count) return stray(r);
    if (r->count_read) r->effect.property_rows.push_back(r->ribbon_count);
    else stray(r);
    r->section = section_effect;
}

void open_emitter(reader_s* r) {
    open_top_level(r, section_emitter);
    memset((void*)&r->emitter, 0, sizeof(r->emitter));
    r->emitter_line = r->line;
    r->keys_read = 0;
    r->merge_told = false;
}

void close_emitter(reader_s* r) {
    if (r->section != section_emitter) return stray_end(r, vyr_unloaded_emitter);
    r->manager->emitter_properties.push_back(r->emitter);
    r->manager->emitter_shape_keys.push_back(0); // a stored row keeps the shape index it was written with
    forget_lost_lines(r);
    r->section = section_none;
}

// One tag line. Tags out of place are passed over (flag 16), so a stray closing tag never closes a
// record twice and the lines after a stray opening tag are never read into another record.
// Returns false at the end tag.
bool read_tag(reader_s* r, uint32_t tag) {
    r->unread_before_tag = r->unread_since_tag;
    switch (tag) {
    case vyr_tag_end: return false;
    case vyr_tag_sprite_effect_start: open_effect(r); break;
    case vyr_tag_sprite_effect_end: close_effect(r); break;
    case vyr_tag_frame_start: open_frame(r); break;
    case vyr_tag_frame_index_start: move_section(r, section_frame, section_frame_index); break;
    case vyr_tag_frame_index_end: move_section(r, section_frame_index, section_frame); break;
    case vyr_tag_frame_end: close_frame(r); break;
    case vyr_tag_ribbon_frame_start: open_ribbon_frame(r); break;
    case vyr_tag_ribbon_frame_end: close_ribbon_frame(r); break;
    case vyr_tag_ribbon_count_start: open_ribbon_count(r); break;
    case vyr_tag_ribbon_count_end: close_ribbon_count(r); break;
    case vyr_tag_emitter_start: open_emitter(r); break;
    case vyr_tag_emitter_end: close_emitter(r); break;
    case vyr_tag_shapes_start: open_top_level(r, section_shapes); break;
    case vyr_tag_shapes_end: move_section(r, section_shapes, section_none); break;
    default: stray(r); break;
    }
    r->unread_since_tag = 0; // a stray tag itself is not a line of the record it stands in
    return true;
}

void read_line(reader_s* r, vyr_line_t line) {
    switch (r->section) {
    case section_none:
    case section_ignored: {
        // A line where no record takes it; a name among such lines names the record they belonged to.
        r->lost_lines++;
        if (line.length > 5 && memcmp(line.start, "name=", 5) == 0) {
            char name[64];
            const uint32_t n = line.length - 5 < sizeof(name) - 1 ? line.length - 5 : (uint32_t)sizeof(name) - 1;
            memcpy(name, line.start + 5, n);
            name[n] = 0;
            r->lost_name = vyr_str_t<64>(name);
        }
        return unread(r);
    }
    case section_shapes: read_shape_line(r, line); return;
    case section_ribbon_count:
        if (r->count_read) return; // one value per block
        r->count_read = true;
        {
            char text[16];
            const uint32_t n = line.length < sizeof(text) - 1 ? line.length : (uint32_t)sizeof(text) - 1;
            memcpy(text, line.start, n);
            text[n] = 0;
            if (line.length >= sizeof(text) || !parse_u32(text, &r->ribbon_count)) {
                r->count_read = false;
                unread(r);
            }
        }
        return;
    default: break;
    }
    bool comma_line = false;
    if (!split_line(r, line, &comma_line)) return;
    const char* key = r->pieces.data[0].text;
    const char* value = r->pieces.data[1].text;
    switch (r->section) {
    case section_effect:
        if (!comma_line) read_effect_key(r, key, value);
        else unread(r);
        break;
    case section_frame:
        if (!comma_line) read_frame_key(r, key, value);
        break;
    case section_frame_index: read_frame_index_line(r, comma_line); break;
    case section_ribbon_frame:
        if (!comma_line) read_ribbon_frame_key(r, key, value);
        break;
    case section_emitter:
        if (!comma_line) read_emitter_key(r, key, value);
        break;
    default: break;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Checks of records against the rows they name
// ------------------------------------------------------------------------------------------------

bool range_fits(uint64_t first, uint64_t count, uint64_t size) { return first <= size && count <= size - first; }

// Every row, frame and count the record names lies within the manager's loaded rows, so playback
// never reads past them.
bool record_fits(const reader_s* r, const vyr_sprite_data_metrics_s* e) {
    const vyr_animation_manager_s* m = r->manager;
    const uint64_t sprites = m->sprite_rows.size;
    const uint64_t ribbons = m->ribbon_rows.size;
    if (!range_fits(e->start_offset, e->total_sprites, sprites)) return false;
    if (e->frame_count > e->frames.size) return false;
    if (!(e->animation_length_in_time >= 0.0f) || !isfinite(e->animation_length_in_time)) return false;
    for (const vyr_frame_meta_s& f : e->frames) {
        uint64_t sum = 0;
        for (uint32_t l = 0; l < 4; l++) {
            if (!range_fits(f.index_offset[l], f.sprite_count[l], sprites)) return false;
            sum += f.sprite_count[l];
        }
        if (!range_fits(f.frame_start, f.total_sprites, sprites)) return false;
        if (f.total_sprites > sum) return false;
    }
    if (!range_fits(e->ribbon_start_offset, e->total_ribbons, ribbons)) return false;
    for (const vyr_ribbon_frame_meta_s& f : e->ribbon_frames) {
        if (!range_fits(f.index_offset, f.ribbon_count, ribbons)) return false;
        if (!range_fits(f.captured_offset, f.ribbon_count, ribbons)) return false;
    }
    if (e->ribbon_frames.size && e->ribbon_frames.size < e->frame_count) return false;
    if (!range_fits(e->ribbon_property_start, e->ribbon_property_count, m->ribbon_properties.size)) return false;
    if (e->ribbon_property_count && e->ribbon_frames.size &&
        (uint64_t)e->property_rows.size < (uint64_t)e->ribbon_frames.size * e->ribbon_property_count) return false;
    // The per-frame counts fill the ribbon groups: a frame's counts never add up to more ribbons than
    // the frame holds, and there are no counts for frames without a ribbon frame record.
    if (e->ribbon_property_count) {
        const uint64_t rows = e->ribbon_property_count;
        if ((uint64_t)e->property_rows.size > (uint64_t)e->ribbon_frames.size * rows) return false;
        for (uint32_t f = 0; f < e->ribbon_frames.size; f++) {
            uint64_t sum = 0;
            for (uint64_t j = 0; j < rows; j++) sum += e->property_rows.data[f * rows + j];
            if (sum > e->ribbon_frames.data[f].ribbon_count) return false;
        }
    }
    return true;
}

// Row fields that index other rows: a captured index past the rows becomes "none", an emitter row
// or segment start past its rows is cleared.
void check_row_links(reader_s* r) {
    vyr_animation_manager_s* m = r->manager;
    bool bad_sprites = false, bad_ribbons = false, bad_properties = false;
    const uint32_t sprite_count = m->sprite_rows.size;
    const uint32_t emitter_rows = m->emitter_properties.size;
    for (vyr_instance_s& row : m->sprite_rows) {
        if (row.captured_index != 0xFFFFFFFFu && row.captured_index >= sprite_count) {
            row.captured_index = 0xFFFFFFFFu;
            bad_sprites = true;
        }
        if ((row.frame >> 16) >= emitter_rows && (row.frame >> 16) != 0) {
            row.frame &= 0xFFFFu;
            bad_sprites = true;
        }
    }
    const uint32_t ribbon_count = m->ribbon_rows.size;
    const uint32_t segment_count = m->ribbon_segments.size;
    for (vyr_ribbon_data_s& row : m->ribbon_rows) {
        if (row.captured_index != 0xFFFFFFFFu && row.captured_index >= ribbon_count) {
            row.captured_index = 0xFFFFFFFFu;
            bad_ribbons = true;
        }
        if (row.segment_start != 0xFFFFFFFFu && row.segment_start >= segment_count) {
            row.segment_start = 0xFFFFFFFFu;
            bad_ribbons = true;
        }
    }
    for (vyr_animation_ribbon_properties_s& row : m->ribbon_properties) {
        if (row.segment_start != 0xFFFFFFFFu && row.segment_start >= segment_count) {
            row.segment_start = 0xFFFFFFFFu;
            bad_properties = true;
        }
    }
    if (bad_sprites) leave_out(r, vyr_unloaded_entry, vyr_unloaded_bad_links, 0, "sprite_data", "");
    if (bad_ribbons) leave_out(r, vyr_unloaded_entry, vyr_unloaded_bad_links, 0, "ribbon_data", "");
    if (bad_properties) leave_out(r, vyr_unloaded_entry, vyr_unloaded_bad_links, 0, "ribbon_properties", "");
}

// The ribbon groups are not stored: each ribbon property row is given the group of its segment count
// again, and each row's largest per-frame ribbon count is gathered from the records.
void rebuild_ribbon_tables(vyr_animation_manager_s* m) {
    m->ribbon_groups.clear();
    for (vyr_animation_ribbon_properties_s& row : m->ribbon_properties) row.group_index = vyr__animation_ribbon_group_of(m, row.segment_count);
    m->ribbon_property_max_counts.clear();
    for (uint32_t i = 0; i < m->ribbon_properties.size; i++) m->ribbon_property_max_counts.push_back(0u);
    // One shape key per row, as the adding step keeps them, so rows added later line up with theirs;
    // a stored row keeps the shape index it was written with.
    m->ribbon_shape_keys.clear();
    for (uint32_t i = 0; i < m->ribbon_properties.size; i++) m->ribbon_shape_keys.push_back(0u);
    for (const vyr_sprite_data_metrics_s& e : m->sprite_data.data) vyr__add_ribbon_property_max_counts(m, &e);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Rows, colour ramps and shapes
// ------------------------------------------------------------------------------------------------

// Replaces a row array with the whole rows of the named entry, when the package has it and it is not
// empty (`required`: the array is emptied even so); a trailing partial row is left out, by name.
template <typename T>
void load_rows(reader_s* r, const char* name, vyr_vector_t<T>* rows, uint32_t row_size, bool required) {
    static_assert(sizeof(T) > 0, "rows");
    const char* bytes = nullptr;
    uint64_t size = 0;
    if (!vyr__package_entry_bytes(r->package, name, &bytes, &size)) return;
    mark_read(r, name);
    if (!size && !required) return;
    const uint64_t count = size / row_size;
    if (count > 0xFFFFFFFFull / sizeof(T)) {
        leave_out(r, vyr_unloaded_entry, vyr_unloaded_past_limits, 0, name, "");
        return;
    }
    if (size % row_size) leave_out(r, vyr_unloaded_entry, vyr_unloaded_cut_row, 0, name, "");
    rows->clear();
    rows->resize((uint32_t)count);
    if (count) memcpy((void*)rows->data, bytes, (size_t)count * row_size);
}

// "color_ramp_0", "color_ramp_1", ... until the first one missing. Each bitmap is 524288 bytes; a
// shorter entry fills the start of it, the rest stays zero, and no further ramps are read.
void load_color_ramps(reader_s* r) {
    vyr_color_ramp_bitmap_data_t& ramps = r->manager->color_ramps;
    for (uint32_t n = 0; n < VYR_COLOR_RAMP_MAX_BITMAPS; n++) {
        char name[32];
        snprintf(name, sizeof(name), "color_ramp_%u", n);
        const char* bytes = nullptr;
        uint64_t size = 0;
        if (!vyr__package_entry_bytes(r->package, name, &bytes, &size)) break;
        vyr_bitmap_s* bitmap = vyr__append_color_ramp_bitmap(&ramps);
        if (!bitmap) {
            leave_out(r, vyr_unloaded_entry, vyr_unloaded_past_limits, 0, name, "");
            break;
        }
        mark_read(r, name);
        const uint64_t copy = size < VYR_COLOR_RAMP_BITMAP_BYTES ? size : VYR_COLOR_RAMP_BITMAP_BYTES;
        if (copy) memcpy(bitmap->pixels, bytes, (size_t)copy);
        ramps.row_count = ramps.color_ramp_bitmaps.size * VYR_COLOR_RAMP_SIZE;
        if (size != VYR_COLOR_RAMP_BITMAP_BYTES) {
            // A short entry is the last one read: every bitmap taken before it is backed by a whole
            // entry of the file, so a small file of empty entries cannot make the loader take a
            // bitmap for each.
            leave_out(r, vyr_unloaded_entry, vyr_unloaded_cut_row, 0, name, "");
            break;
        }
    }
}

// Whether a shape line's frame size and frame count fit its file: within the side and frame limits,
// and, where the file's header tells its size (PNG, KTX2), no frame larger than the image and no more
// frames than it holds (a KTX2 file's layers, a sheet's whole cells); raw pixels no more than its bytes.
bool shape_fits_file(float frames, float width, float height, uint32_t format, const void* bytes, uint64_t size) {
    if (frames > (float)VYR_MAX_READ_SHAPE_FRAMES || width > (float)VYR_MAX_SHAPE_SIDE || height > (float)VYR_MAX_SHAPE_SIDE) return false;
    const uint32_t count = (uint32_t)frames, w = (uint32_t)width, h = (uint32_t)height;
    uint32_t file_width = 0, file_height = 0, layers = 0;
    bool ktx = false;
    if (!vyr__read_image_dimensions(bytes, size, &file_width, &file_height, &layers, &ktx)) {
        if (format == 0) format = vyr__detect_image_format(bytes, size);
        return format != vyr_image_format_rgba_raw || (uint64_t)w * h * 4 <= size; // a damaged header is the host decoder's to find
    }
    if (w > file_width || h > file_height) return false;
    if (count <= 1) return true;
    if (ktx) return count <= layers;
    return w && h && (uint64_t)(file_width / w) * (file_height / h) >= count;
}

// name,0,frames,width,height[,format[,hash[,entry name]]]: the shape's file is the entry of the
// eighth piece, or of its name. Each line is checked (and its entry counted as read) with or
// without a shape loader; only with one is the shape made.
void read_shape_line(reader_s* r, vyr_line_t line) {
    r->pieces.clear();
    const uint32_t count = vyr__split_string_bounded(line.start, line.length, &r->pieces, ',', 8);
    const char* name = r->pieces.size ? r->pieces.data[0].text : "";
    if (count < 5) {
        leave_out(r, vyr_unloaded_shape, vyr_unloaded_damaged_line, r->line, name, "");
        r->unread_since_tag++; // perhaps a line of a record whose start tag was damaged
        return;
    }
    vyr_image_data_s image;
    memset((void*)&image, 0, sizeof(image));
    image.name = vyr_str_t<256>(name);
    float frames = 0.0f, width = 0.0f, height = 0.0f;
    bool ok = parse_f32(r->pieces.data[2].text, &frames) && parse_f32(r->pieces.data[3].text, &width) &&
              parse_f32(r->pieces.data[4].text, &height);
    if (ok && r->package->header.format_version > 5 && count > 5) ok = parse_u32(r->pieces.data[5].text, &image.format);
    if (ok && count > 6) ok = parse_u64(r->pieces.data[6].text, &image.image_hash);
    const char* entry_name = count > 7 ? r->pieces.data[7].text : name;
    if (!ok || frames < 0.0f || width < 0.0f || height < 0.0f) {
        leave_out(r, vyr_unloaded_shape, vyr_unloaded_damaged_line, r->line, name, count > 7 ? entry_name : "");
        r->unread_since_tag++;
        return;
    }
    // The entry's name is a file's: a path, ".." or a control character is no shape file.
    if (!vyr__shape_file_name_is_safe(entry_name)) {
        leave_out(r, vyr_unloaded_shape, vyr_unloaded_unsafe_name, r->line, name, entry_name);
        return;
    }
    const char* bytes = nullptr;
    uint64_t size = 0;
    if (!vyr__package_entry_bytes(r->package, entry_name, &bytes, &size)) {
        leave_out(r, vyr_unloaded_shape, vyr_unloaded_file_missing, r->line, name, entry_name);
        return;
    }
    mark_read(r, entry_name);
    if (!shape_fits_file(frames, width, height, image.format, bytes, size)) {
        leave_out(r, vyr_unloaded_shape, vyr_unloaded_size_past_file, r->line, name, entry_name);
        return;
    }
    if (!r->shape_loader) return;
    image.frame_count = frames;
    image.width = width;
    image.height = height;
    image.image_hash = vyr_Hash(&r->hasher, bytes, size, 0);
    // The shapes are keyed by their bytes: a line naming bytes already made is the same shape, and
    // making it again would drop the host image of the first from the map.
    if (r->manager->shapes.GetIndex(image.image_hash) != VYR_NONE) return;
    if (image.format == 0) image.format = vyr__detect_image_format(bytes, size);
    r->shape_loader(image.name.text, &image, bytes, size, r->user_data);
    r->manager->shapes.SetIndex(image.image_hash, image);
    if (!image.image) r->flags |= VYR_SPRITE_DATA_SHAPE_NOT_MADE;
}

// The rest of the text after the end tag is not read: its lines that are not empty are counted, and
// each effect record (by its name line), emitter row and shape line there is named.
void report_rest(reader_s* r, vyr_stream_s* view) {
    vyr_load_report_s* report = r->report;
    report->last_line_read = r->line;
    uint32_t section = 0, effect_line = 0;
    // A record the end tag came inside of is named by the load; an end tag after the end names one
    // begun before it only when no record of its kind was open there.
    bool effect_begun = r->effect_open, emitter_begun = r->section == section_emitter;
    for (vyr_line_t line = view->ReadLine(); line.start; line = view->ReadLine()) {
        r->line++;
        if (line.length == 0) continue;
        report->lines_not_reached++;
        if (const uint32_t tag = line_tag(line)) {
            if (effect_line) leave_out(r, vyr_unloaded_effect, vyr_unloaded_after_end, effect_line, "", "");
            effect_line = 0;
            if (tag == vyr_tag_emitter_start) leave_out(r, vyr_unloaded_emitter, vyr_unloaded_after_end, r->line, "", "");
            if (tag == vyr_tag_emitter_end && !emitter_begun) leave_out(r, vyr_unloaded_emitter, vyr_unloaded_after_end, r->line, "", "");
            if (tag == vyr_tag_sprite_effect_end && !effect_begun) leave_out(r, vyr_unloaded_effect, vyr_unloaded_after_end, r->line, "", "");
            if (tag == vyr_tag_emitter_start || tag == vyr_tag_emitter_end) emitter_begun = tag == vyr_tag_emitter_start;
            if (tag == vyr_tag_sprite_effect_start || tag == vyr_tag_sprite_effect_end) effect_begun = tag == vyr_tag_sprite_effect_start;
            if (tag == vyr_tag_sprite_effect_start) effect_line = r->line;
            section = tag;
            continue;
        }
        r->pieces.clear();
        if (effect_line && vyr__split_string_bounded(line.start, line.length, &r->pieces, '=', 3) == 2 && strcmp(r->pieces.data[0].text, "name") == 0) {
            leave_out(r, vyr_unloaded_effect, vyr_unloaded_after_end, effect_line, r->pieces.data[1].text, "");
            effect_line = 0;
        } else if (section == vyr_tag_shapes_start) {
            const uint32_t count = vyr__split_string_bounded(line.start, line.length, &r->pieces, ',', 8);
            leave_out(r, vyr_unloaded_shape, vyr_unloaded_after_end, r->line, r->pieces.size ? r->pieces.data[0].text : "",
                      count > 7 ? r->pieces.data[7].text : "");
        }
    }
    if (effect_line) leave_out(r, vyr_unloaded_effect, vyr_unloaded_after_end, effect_line, "", "");
    if (report->lines_not_reached) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
}

// Each entry of the package the load did not use is named: a shape file whose line was damaged or
// missing, a colour ramp after a gap in the numbers, an entry whose name was damaged.
void report_unused_entries(reader_s* r) {
    for (const vyr_package_entry_info_t& entry : r->package->entries.data) {
        const size_t length = strnlen(entry.name, sizeof(entry.name));
        if (length == sizeof(entry.name)) continue;
        if (r->entries_read.GetIndex(vyr_Hash(&r->hasher, entry.name, length, 0)) != VYR_NONE) continue;
        leave_out(r, vyr_unloaded_entry, vyr_unloaded_not_named, 0, entry.name, "");
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Entry points
// ------------------------------------------------------------------------------------------------

uint32_t load_opened_package(vyr_package_s* package, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader, void* user_data) {
    if (package->header.user_word != VYR_SPRITE_DATA_ROW_SIZE) return VYR_PACKAGE_BAD_MAGIC;
    const char* text = nullptr;
    uint64_t text_size = 0;
    if (!vyr__package_entry_bytes(package, "data.txt", &text, &text_size) || !vyr__file_exists_in_package(package, "sprite_data"))
        return VYR_PACKAGE_ENTRY_MISSING;

    reader_s r;
    memset((void*)&r, 0, sizeof(r));
    r.manager = manager;
    r.package = package;
    r.shape_loader = shape_loader;
    r.user_data = user_data;
    r.dictionary = &vyrCurrentContext->data_types;
    r.report = &manager->load_report;

    vyr_ResetAnimationManager(manager);
    mark_read(&r, "data.txt");
    load_rows(&r, "sprite_data", &manager->sprite_rows, VYR_SPRITE_DATA_ROW_SIZE, true);
    load_rows(&r, "ribbon_data", &manager->ribbon_rows, VYR_SPRITE_RIBBON_ROW_SIZE, false);
    load_rows(&r, "ribbon_segment_data", &manager->ribbon_segments, VYR_SPRITE_RIBBON_SEGMENT_SIZE, false);
    load_rows(&r, "ribbon_properties", &manager->ribbon_properties, VYR_SPRITE_RIBBON_PROPERTY_SIZE, false);

    vyr_stream_s view = vyr__view_stream(text, text_size);
    bool ended = false;
    for (;;) {
        const vyr_line_t line = view.ReadLine();
        if (!line.start) break;
        r.line++;
        if (r.section == section_ribbon_count && !r.count_read) {
            read_line(&r, line); // the value of a count block, whatever digits it has
            continue;
        }
        const uint32_t tag = line_tag(line);
        if (tag) {
            if (!read_tag(&r, tag)) {
                ended = true;
                report_rest(&r, &view);
                break;
            }
        } else if (line.length) {
            read_line(&r, line);
        }
    }
    // What the text's end left open is left out, by name; a text without its end tag is cut short.
    if (r.effect_open) leave_out(&r, vyr_unloaded_effect, vyr_unloaded_left_open, r.effect_line, r.effect.name.c_str(), "");
    else if (r.section == section_emitter) leave_out(&r, vyr_unloaded_emitter, vyr_unloaded_left_open, r.emitter_line, "", "");
    if (!ended) {
        r.flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        r.report->cut_short = 1;
    }
    drop_effect(&r);

    check_row_links(&r);
    manager->sprite_rows_generation = vyr__next_sprite_data_generation();
    // The package keeps no memory total; adding effects one by one would have counted every row.
    manager->buffer_metrics.total_sprite_memory = (uint64_t)manager->sprite_rows.size * VYR_RECORDED_INSTANCE_BYTES;
    rebuild_ribbon_tables(manager);
    load_color_ramps(&r);
    report_unused_entries(&r);
    if (!shape_loader) r.flags |= VYR_SPRITE_DATA_NO_SHAPE_LOADER;
    r.pieces.free();
    r.scratch.free();
    r.entries_read.free();
    return r.flags;
}

uint32_t load_package(vyr_package_s* package, uint32_t open_result, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader,
                      void* user_data) {
    uint32_t result = open_result;
    if (result == VYR_PACKAGE_OK) result = load_opened_package(package, manager, shape_loader, user_data);
    vyr__free_package(package);
    return result;
}

bool prepare(vyr_animation_manager_s* manager) {
    if (!vyrCurrentContext || !vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return false;
    vyr__context_dictionary(); // filled once, when this is the context's first file
    vyr__clear_report(&manager->load_report, vyr_load_source_sprite_data);
    return true;
}

} // namespace

uint32_t vyr_LoadSpriteData(const char* path, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader, void* user_data) {
    if (!prepare(manager)) return VYR_PACKAGE_INVALID_HANDLE;
    if (!path || !path[0]) return VYR_PACKAGE_CANNOT_READ;
    vyr_package_s* package = vyr__create_package(path);
    if (!package) return VYR_PACKAGE_CANNOT_READ;
    uint32_t result = vyr__load_package_file(path, package);
    if (result == VYR_PACKAGE_CANNOT_OPEN) result = VYR_PACKAGE_CANNOT_READ;
    return load_package(package, result, manager, shape_loader, user_data);
}

uint32_t vyr_LoadSpriteDataFromMemory(const void* bytes, uint64_t size, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader,
                                      void* user_data) {
    if (!prepare(manager)) return VYR_PACKAGE_INVALID_HANDLE;
    if (!bytes || size == 0) return VYR_PACKAGE_CANNOT_READ;
    vyr_package_s* package = vyr__create_package(nullptr);
    if (!package) return VYR_PACKAGE_CANNOT_READ;
    vyr_stream_s view = vyr__view_stream((const char*)bytes, size);
    const uint32_t result = vyr__load_package_stream(&view, package);
    return load_package(package, result, manager, shape_loader, user_data);
}

const vyr_load_report_s* vyr_GetSpriteDataLoadReport(const vyr_animation_manager_s* manager) {
    return vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG) ? &manager->load_report : nullptr;
}

uint32_t vyr_DescribeSpriteDataLoad(const vyr_animation_manager_s* manager, char* text, uint32_t capacity) {
    if (text && capacity) text[0] = 0;
    const vyr_load_report_s* report = vyr_GetSpriteDataLoadReport(manager);
    return report ? vyr_DescribeLoadReport(report, text, capacity) : 0;
}
