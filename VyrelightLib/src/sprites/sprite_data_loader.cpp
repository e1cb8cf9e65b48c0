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
// anything is loaded into it, so the records and the rows always belong together.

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

    section_t section;
    bool effect_open;
    bool name_refused;
    vyr_sprite_data_metrics_s effect;
    vyr_frame_meta_s frame;
    vyr_ribbon_frame_meta_s ribbon_frame;
    bool count_read;
    uint32_t ribbon_count;
    vyr_animation_emitter_properties_s emitter;

    vyr_vector_t<vyr_str_t<256>> pieces;
    vyr_vector_t<vyr_str_t<256>> scratch;
    vyr_hasher_s hasher;
};

void drop_effect(reader_s* r) {
    if (!r->effect_open) return;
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
    if (r->name_refused || record->name.characters() == 0 || !record_fits(r, record)) {
        r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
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
        r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        return false;
    }
    *comma_line = true;
    r->pieces.size = commas < 6 ? commas : 6; // six means "too many"
    return true;
}

void read_effect_key(reader_s* r, const char* key, const char* value) {
    vyr_sprite_data_metrics_s& e = r->effect;
    vyr_data_type kind;
    if (!vyr__get_data_type(r->dictionary, key, strlen(key), &kind)) {
        r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        return;
    }
    bool ok = true;
    if (strcmp(key, "name") == 0) {
        if (strlen(value) > 63) {
            r->name_refused = true;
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
    for (const u32_key& k : keys) {
        if (strcmp(key, k.name) != 0) continue;
        if (kind == vyr_data_type_uint) ok = parse_u32(value, k.field);
        if (!ok) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        return;
    }
    if (strcmp(key, "animation_length_in_time") == 0 && kind == vyr_data_type_float) {
        float length = 0.0f;
        if (parse_f32(value, &length) && length >= 0.0f) e.animation_length_in_time = length;
        else r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
    }
    // "path_hash" is written for the reader's information; the record is keyed by its name.
}

void read_frame_key(reader_s* r, const char* key, const char* value) {
    vyr_frame_meta_s& f = r->frame;
    bool ok = true;
    if (strcmp(key, "total_sprites") == 0) ok = parse_u32(value, &f.total_sprites);
    else if (strcmp(key, "min_corner") == 0) ok = parse_floats(value, f.min_corner, 3, &r->scratch);
    else if (strcmp(key, "max_corner") == 0) ok = parse_floats(value, f.max_corner, 3, &r->scratch);
    if (!ok) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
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
    else r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
}

void read_ribbon_frame_key(reader_s* r, const char* key, const char* value) {
    vyr_ribbon_frame_meta_s& f = r->ribbon_frame;
    bool ok = true;
    if (strcmp(key, "index_offset") == 0) ok = parse_u32(value, &f.index_offset);
    else if (strcmp(key, "captured_offset") == 0) ok = parse_u32(value, &f.captured_offset);
    else if (strcmp(key, "ribbon_count") == 0) ok = parse_u32(value, &f.ribbon_count);
    if (!ok) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
}

void read_emitter_key(reader_s* r, const char* key, const char* value) {
    vyr_animation_emitter_properties_s& row = r->emitter;
    bool ok = true;
    if (strcmp(key, "handle") == 0) {
        float handle[2];
        ok = parse_floats(value, handle, 2, &r->scratch);
        if (ok) {
            row.handle[0] = handle[0];
            row.handle[1] = handle[1];
        }
    } else if (strcmp(key, "color_ramp_index") == 0) ok = parse_u32(value, &row.color_ramp_index);
    else if (strcmp(key, "flags") == 0) ok = parse_u32(value, &row.flags);
    else if (strcmp(key, "start_frame_index") == 0) ok = parse_u32(value, &row.start_frame_index);
    else if (strcmp(key, "animation_frames") == 0) ok = parse_f32(value, &row.animation_frames);
    if (!ok) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
}

void read_shape_line(reader_s* r, vyr_line_t line);

// A tag out of place: passed over, and the text marked as not wholly loaded.
void stray(reader_s* r) { r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED; }

// A new top-level section opens: an effect still open is unfinished and dropped.
void open_top_level(reader_s* r, section_t section) {
    if (r->effect_open) {
        drop_effect(r);
        stray(r);
    }
    r->section = section;
}

void open_effect(reader_s* r) {
    open_top_level(r, section_effect);
    memset((void*)&r->effect, 0, sizeof(r->effect));
    r->effect_open = true;
    r->name_refused = false;
}

void close_effect(reader_s* r) {
    if (r->section != section_effect || !r->effect_open) return stray(r);
    commit_effect(r);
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
}

void close_emitter(reader_s* r) {
    if (r->section != section_emitter) return stray(r);
    r->manager->emitter_properties.push_back(r->emitter);
    r->manager->emitter_shape_keys.push_back(0); // a stored row keeps the shape index it was written with
    r->section = section_none;
}

// One tag line. Tags out of place are passed over (flag 16), so a stray closing tag never closes a
// record twice and the lines after a stray opening tag are never read into another record.
// Returns false at the end tag.
bool read_tag(reader_s* r, uint32_t tag) {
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
    return true;
}

void read_line(reader_s* r, vyr_line_t line) {
    switch (r->section) {
    case section_none:
    case section_ignored: return;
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
                r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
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
        else r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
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
    bool bad = false;
    const uint32_t sprite_count = m->sprite_rows.size;
    const uint32_t emitter_rows = m->emitter_properties.size;
    for (vyr_instance_s& row : m->sprite_rows) {
        if (row.captured_index != 0xFFFFFFFFu && row.captured_index >= sprite_count) {
            row.captured_index = 0xFFFFFFFFu;
            bad = true;
        }
        if ((row.frame >> 16) >= emitter_rows && (row.frame >> 16) != 0) {
            row.frame &= 0xFFFFu;
            bad = true;
        }
    }
    const uint32_t ribbon_count = m->ribbon_rows.size;
    const uint32_t segment_count = m->ribbon_segments.size;
    for (vyr_ribbon_data_s& row : m->ribbon_rows) {
        if (row.captured_index != 0xFFFFFFFFu && row.captured_index >= ribbon_count) {
            row.captured_index = 0xFFFFFFFFu;
            bad = true;
        }
        if (row.segment_start != 0xFFFFFFFFu && row.segment_start >= segment_count) {
            row.segment_start = 0xFFFFFFFFu;
            bad = true;
        }
    }
    for (vyr_animation_ribbon_properties_s& row : m->ribbon_properties) {
        if (row.segment_start != 0xFFFFFFFFu && row.segment_start >= segment_count) {
            row.segment_start = 0xFFFFFFFFu;
            bad = true;
        }
    }
    if (bad) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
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

// Replaces a row array with an entry's whole rows; a trailing partial row is left out (flag 16).
template <typename T>
void load_rows(reader_s* r, const vyr_package_entry_info_t* entry, vyr_vector_t<T>* rows, uint32_t row_size) {
    static_assert(sizeof(T) > 0, "rows");
    const uint64_t count = entry->size / row_size;
    if (entry->size % row_size) r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
    if (count > 0xFFFFFFFFull / sizeof(T)) {
        r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        return;
    }
    rows->clear();
    rows->resize((uint32_t)count);
    if (count) memcpy((void*)rows->data, entry->data.data, (size_t)count * row_size);
}

// "color_ramp_0", "color_ramp_1", ... until the first one missing. Each bitmap is 524288 bytes; a
// shorter entry fills the start of it, the rest stays zero, and no further ramps are read.
void load_color_ramps(reader_s* r) {
    vyr_color_ramp_bitmap_data_t& ramps = r->manager->color_ramps;
    for (uint32_t n = 0; n < VYR_COLOR_RAMP_MAX_BITMAPS; n++) {
        char name[32];
        snprintf(name, sizeof(name), "color_ramp_%u", n);
        if (!vyr__file_exists_in_package(r->package, name)) break;
        const vyr_package_entry_info_t* entry = vyr__get_package_file(r->package, name);
        if (!entry) {
            r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
            break;
        }
        vyr_bitmap_s* bitmap = vyr__append_color_ramp_bitmap(&ramps);
        if (!bitmap) {
            r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
            break;
        }
        const uint64_t copy = entry->size < VYR_COLOR_RAMP_BITMAP_BYTES ? entry->size : VYR_COLOR_RAMP_BITMAP_BYTES;
        if (copy) memcpy(bitmap->pixels, entry->data.data, (size_t)copy);
        ramps.row_count = ramps.color_ramp_bitmaps.size * VYR_COLOR_RAMP_SIZE;
        if (entry->size != VYR_COLOR_RAMP_BITMAP_BYTES) {
            // A short entry is the last one read: every bitmap taken before it is backed by a whole
            // entry of the file, so a small file of empty entries cannot make the loader take a
            // bitmap for each.
            r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
            break;
        }
    }
}

// name,0,frames,width,height[,format[,hash[,entry name]]]: the shape's file is the entry of the
// eighth piece, or of its name.
void read_shape_line(reader_s* r, vyr_line_t line) {
    if (!r->shape_loader) return;
    r->pieces.clear();
    const uint32_t count = vyr__split_string_bounded(line.start, line.length, &r->pieces, ',', 8);
    if (count < 5) return;
    vyr_image_data_s image;
    memset((void*)&image, 0, sizeof(image));
    image.name = vyr_str_t<256>(r->pieces.data[0].text);
    float frames = 0.0f, width = 0.0f, height = 0.0f;
    bool ok = parse_f32(r->pieces.data[2].text, &frames) && parse_f32(r->pieces.data[3].text, &width) &&
              parse_f32(r->pieces.data[4].text, &height);
    if (ok && r->package->header.format_version > 5 && count > 5) ok = parse_u32(r->pieces.data[5].text, &image.format);
    if (ok && count > 6) ok = parse_u64(r->pieces.data[6].text, &image.image_hash);
    if (!ok || frames < 0.0f || width < 0.0f || height < 0.0f) {
        r->flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
        return;
    }
    image.frame_count = frames;
    image.width = width;
    image.height = height;
    const char* entry_name = count > 7 ? r->pieces.data[7].text : r->pieces.data[0].text;
    const vyr_package_entry_info_t* entry = vyr__get_package_file(r->package, entry_name);
    if (!entry) return; // a shape stored nowhere is skipped
    image.image_hash = vyr_Hash(&r->hasher, entry->data.data, entry->size, 0);
    // The shapes are keyed by their bytes: a line naming bytes already made is the same shape, and
    // making it again would drop the host image of the first from the map.
    if (r->manager->shapes.GetIndex(image.image_hash) != VYR_NONE) return;
    if (image.format == 0) image.format = vyr__detect_image_format(entry->data.data, entry->size);
    r->shape_loader(image.name.text, &image, entry->data.data, entry->size, r->user_data);
    r->manager->shapes.SetIndex(image.image_hash, image);
    if (!image.image) r->flags |= VYR_SPRITE_DATA_SHAPE_NOT_MADE;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Entry points
// ------------------------------------------------------------------------------------------------

uint32_t load_opened_package(vyr_package_s* package, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader, void* user_data) {
    if (package->header.user_word != VYR_SPRITE_DATA_ROW_SIZE) return VYR_PACKAGE_BAD_MAGIC;
    vyr_package_entry_info_t* text = vyr__get_package_file(package, "data.txt");
    vyr_package_entry_info_t* sprites = vyr__get_package_file(package, "sprite_data");
    if (!text || !sprites) return VYR_PACKAGE_ENTRY_MISSING;

    reader_s r;
    memset((void*)&r, 0, sizeof(r));
    r.manager = manager;
    r.package = package;
    r.shape_loader = shape_loader;
    r.user_data = user_data;
    r.dictionary = &vyrCurrentContext->data_types;

    vyr_ResetAnimationManager(manager);
    load_rows(&r, sprites, &manager->sprite_rows, VYR_SPRITE_DATA_ROW_SIZE);
    if (vyr_package_entry_info_t* e = vyr__get_package_file(package, "ribbon_data"); e && e->size)
        load_rows(&r, e, &manager->ribbon_rows, VYR_SPRITE_RIBBON_ROW_SIZE);
    if (vyr_package_entry_info_t* e = vyr__get_package_file(package, "ribbon_segment_data"); e && e->size)
        load_rows(&r, e, &manager->ribbon_segments, VYR_SPRITE_RIBBON_SEGMENT_SIZE);
    if (vyr_package_entry_info_t* e = vyr__get_package_file(package, "ribbon_properties"); e && e->size)
        load_rows(&r, e, &manager->ribbon_properties, VYR_SPRITE_RIBBON_PROPERTY_SIZE);

    vyr_stream_s view = vyr__view_stream(text->data.data, text->size);
    for (;;) {
        const vyr_line_t line = view.ReadLine();
        if (!line.start) break;
        if (r.section == section_ribbon_count && !r.count_read) {
            read_line(&r, line); // the value of a count block, whatever digits it has
            continue;
        }
        const uint32_t tag = line_tag(line);
        if (tag) {
            if (!read_tag(&r, tag)) break;
        } else if (line.length) {
            read_line(&r, line);
        }
    }
    if (r.effect_open || (r.section != section_none && r.section != section_ignored)) r.flags |= VYR_SPRITE_DATA_SOME_NOT_LOADED;
    drop_effect(&r);

    check_row_links(&r);
    manager->sprite_rows_generation = vyr__next_sprite_data_generation();
    // The package keeps no memory total; adding effects one by one would have counted every row.
    manager->buffer_metrics.total_sprite_memory = (uint64_t)manager->sprite_rows.size * VYR_RECORDED_INSTANCE_BYTES;
    rebuild_ribbon_tables(manager);
    load_color_ramps(&r);
    if (!shape_loader) r.flags |= VYR_SPRITE_DATA_NO_SHAPE_LOADER;
    r.pieces.free();
    r.scratch.free();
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
