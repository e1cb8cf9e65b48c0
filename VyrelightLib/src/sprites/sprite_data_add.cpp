// Adding one recorded effect of a live library to an animation manager: its emitter and ribbon
// property rows, its frame-set record, and its sprite and ribbon rows rebased onto the manager's
// arrays.

#include <string.h>

#include "vyrelight.h"

namespace {

void fill(vyr_vector_t<uint32_t>* map, uint32_t count) {
    map->resize(count);
    for (uint32_t i = 0; i < count; i++) map->data[i] = 0xFFFFFFFFu;
}

// The manager row of a properties slot, 0xFFFFFFFF when the slot is not one of the effect's.
uint32_t row_of(const vyr_vector_t<uint32_t>& map, uint32_t slot) { return slot < map.size ? map.data[slot] : 0xFFFFFFFFu; }

// A deep copy of a frame set whose arrays the manager will own.
void copy_record(const vyr_sprite_data_metrics_s& from, vyr_sprite_data_metrics_s* to) {
    *to = from;
    memset((void*)&to->frames, 0, sizeof(to->frames));
    memset((void*)&to->ribbon_frames, 0, sizeof(to->ribbon_frames));
    memset((void*)&to->property_rows, 0, sizeof(to->property_rows));
    for (const vyr_frame_meta_s& f : from.frames) to->frames.push_back(f);
    for (const vyr_ribbon_frame_meta_s& f : from.ribbon_frames) to->ribbon_frames.push_back(f);
}

// The effect's sprite data: given, or the library's record, recorded on the stage first when it is
// missing; null when there is none to be had. `settings` is read again after a recording, which may
// have grown the library's arrays.
vyr_sprite_data_s* sprite_data_to_add(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect, vyr_stage_s* stage,
                                      const float* camera_position, vyr_sprite_data_s* sprite_data, vyr_sprite_data_settings_s** settings) {
    if (sprite_data) return sprite_data;
    vyr_library_s* library = effect->library;
    sprite_data = vyr__library_sprite_data(library, effect->path_hash, false);
    if (!sprite_data) {
        if (!stage || !*settings) return nullptr;
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        float camera[3];
        memcpy(camera, camera_position ? camera_position : origin, sizeof(camera));
        int32_t progress = 0;
        vyr__record_sprite_data(stage, effect, *settings, nullptr, manager->update_rate, camera, &progress);
        sprite_data = vyr__library_sprite_data(library, effect->path_hash, false);
        if (!sprite_data) return nullptr;
    }
    *settings = vyr_GetEffectSpriteDataSettings(library, effect);
    return sprite_data;
}

// The record's frame counts and length: the sprite data's own when it was given (or the effect has no
// settings), else the effect's settings.
void set_record_counts(vyr_sprite_data_metrics_s* record, const vyr_sprite_data_s* sprite_data, const vyr_sprite_data_settings_s* settings,
                       bool given) {
    if (given || !settings) {
        record->frames_after_compression = sprite_data->compressed.frame_count;
        record->real_frames = sprite_data->recorded.frame_count;
    } else {
        record->frames_after_compression = settings->frames_after_compression;
        record->real_frames = settings->frames;
        record->animation_length_in_time = settings->animation_length_in_time;
        record->animation_flags = settings->flags;
    }
}

// The compressed sprite rows appended to the manager's, rebased onto its rows: links, the weight in
// the alpha word's high byte, the emitter's property row in the frame word's high half; the frame
// records follow them.
void add_sprite_rows(vyr_animation_manager_s* manager, const vyr_sprite_data_s* sprite_data, const vyr_vector_t<uint32_t>& emitter_rows,
                     vyr_sprite_data_metrics_s* record) {
    const uint32_t start = manager->sprite_rows.size;
    const vyr_sprite_data_soa_s& sprites = sprite_data->compressed_sprite_arrays;
    const uint32_t sprite_count = sprite_data->compressed_sprites.size;
    record->start_offset = start;
    record->total_sprites = sprite_count;
    record->total_memory_for_sprites = sprite_count * VYR_RECORDED_INSTANCE_BYTES;
    // Grown only when the rows do not fit: a manager reset and loaded again keeps its block, where
    // growing by the growth rule on every load made the block half as large again each time.
    if (start + sprite_count > manager->sprite_rows.capacity) manager->sprite_rows.reserve(manager->sprite_rows.grow_capacity(start + sprite_count));
    for (uint32_t i = 0; i < sprite_count; i++) {
        vyr_instance_s row = sprites.instances[i];
        if (row.captured_index != VYR_SPRITE_DATA_NO_LINK) row.captured_index += start;
        const float weight = vyr__clamp_or_zero(sprites.weights[i], 0.0f, 1.0f);
        row.alpha = (row.alpha & 0x00FFFFFFu) | ((uint32_t)(weight * 255.0f) << 24);
        const uint32_t emitter_row = row_of(emitter_rows, sprites.capture_records[i].properties_slot);
        row.frame = (row.frame & 0xFFFFu) | ((emitter_row & 0xFFFFu) << 16);
        manager->sprite_rows.push_back(row);
    }
    for (vyr_frame_meta_s& f : record->frames) {
        for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) f.index_offset[l] += start;
        f.frame_start += start;
    }
    manager->buffer_metrics.total_sprite_memory += (uint64_t)sprite_count * VYR_RECORDED_INSTANCE_BYTES;
}

// The ribbon path segments appended, each ribbon property row pointed at its path's first segment.
void add_ribbon_segments(vyr_animation_manager_s* manager, const vyr_sprite_data_s* sprite_data, const vyr_vector_t<uint32_t>& ribbon_rows,
                         vyr_sprite_data_metrics_s* record) {
    const uint32_t segment_start = manager->ribbon_segments.size;
    record->ribbon_segment_start_offset = segment_start;
    for (const vyr_ribbon_segment_s& segment : sprite_data->ribbon_segments) manager->ribbon_segments.push_back(segment);
    const uint32_t slots = sprite_data->ribbon_segment_starts.size < ribbon_rows.size ? sprite_data->ribbon_segment_starts.size : ribbon_rows.size;
    for (uint32_t s = 0; s < slots; s++) {
        const uint32_t first = sprite_data->ribbon_segment_starts.data[s];
        const uint32_t r = ribbon_rows.data[s];
        if (first != 0xFFFFFFFFu && r != 0xFFFFFFFFu && r < manager->ribbon_properties.size)
            manager->ribbon_properties.data[r].segment_start = first + segment_start;
    }
}

// The compressed ribbon rows appended, rebased: links, segments, the property row and weight in the
// playback word, and the colour ramp in the image word's high half as a live ribbon row holds it.
void add_ribbon_rows(vyr_animation_manager_s* manager, const vyr_sprite_data_s* sprite_data, const vyr_vector_t<uint32_t>& ribbon_rows,
                     vyr_sprite_data_metrics_s* record) {
    const uint32_t ribbon_start = manager->ribbon_rows.size;
    const uint32_t segment_start = record->ribbon_segment_start_offset;
    record->ribbon_start_offset = ribbon_start;
    const vyr_ribbon_data_soa_s& ribbons = sprite_data->compressed_ribbon_arrays;
    const uint32_t ribbon_count = sprite_data->compressed_ribbons.size;
    for (uint32_t i = 0; i < ribbon_count; i++) {
        vyr_ribbon_data_s row = ribbons.ribbons[i];
        if (row.captured_index != VYR_SPRITE_DATA_NO_LINK) row.captured_index += ribbon_start;
        if (row.segment_start != 0xFFFFFFFFu) row.segment_start += segment_start;
        const uint32_t r = row_of(ribbon_rows, ribbons.capture_records[i].properties_slot);
        const float weight = vyr__clamp_or_zero(ribbons.weights[i], 0.0f, 1.0f);
        row.playback = (r << 16) | (uint32_t)(weight * 65535.0f);
        const uint32_t v = r < manager->ribbon_properties.size ? manager->ribbon_properties.data[r].color_ramp_index : 0u;
        // v is bitmap * 256 + row; the high half of the image word holds them as a live ribbon row
        // does: the row in its high byte, the bitmap in its low 15 bits.
        const uint32_t packed = ((v & 0xFFu) << 8) | ((v >> 8) & 0x7FFFu);
        row.image = (row.image & 0xFFFFu) | packed << 16;
        manager->ribbon_rows.push_back(row);
    }
    record->total_ribbons = ribbon_count;
    record->total_memory_for_ribbons = ribbon_count * 64u;
}

// Per ribbon frame, the ribbons of each of the effect's `count` ribbon property rows (from
// `first_row`), and the largest of them kept with the manager's rows.
void count_ribbon_property_rows(vyr_animation_manager_s* manager, const vyr_sprite_data_s* sprite_data, const vyr_vector_t<uint32_t>& ribbon_rows,
                                uint32_t first_row, uint32_t count, vyr_sprite_data_metrics_s* record) {
    if (!count) return;
    const vyr_ribbon_data_soa_s& ribbons = sprite_data->compressed_ribbon_arrays;
    const uint32_t ribbon_count = sprite_data->compressed_ribbons.size;
    const uint64_t entries = (uint64_t)record->ribbon_frames.size * count;
    for (uint64_t k = 0; k < entries; k++) record->property_rows.push_back(0u);
    for (uint32_t f = 0; f < record->ribbon_frames.size; f++) {
        const vyr_ribbon_frame_meta_s& rf = record->ribbon_frames.data[f];
        for (uint32_t i = 0; i < rf.ribbon_count; i++) {
            const uint32_t index = rf.index_offset + i;
            if (index >= ribbon_count) break;
            const uint32_t r = row_of(ribbon_rows, ribbons.capture_records[index].properties_slot);
            if (r >= first_row && r - first_row < count) record->property_rows.data[f * count + (r - first_row)]++;
        }
    }
    vyr__add_ribbon_property_max_counts(manager, record);
}

} // namespace

void vyr_AddSpriteData(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect, vyr_stage_s* stage, const float* camera_position,
                       vyr_sprite_data_s* sprite_data) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG) || !vyr__has_tag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    vyr_library_s* library = effect->library;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    vyr_sprite_data_settings_s* settings = vyr_GetEffectSpriteDataSettings(library, effect);
    const bool given = sprite_data != nullptr;
    sprite_data = sprite_data_to_add(manager, effect, stage, camera_position, sprite_data, &settings);
    if (!sprite_data) return;
    vyr__bind_sprite_data(sprite_data);

    // Emitter and ribbon property rows, with maps from library slots to the manager's rows.
    vyr_vector_t<uint32_t> emitter_rows, ribbon_rows;
    memset((void*)&emitter_rows, 0, sizeof(emitter_rows));
    memset((void*)&ribbon_rows, 0, sizeof(ribbon_rows));
    fill(&emitter_rows, library->particle_emitter_properties.size);
    fill(&ribbon_rows, library->ribbon_properties.size);
    const uint32_t first_ribbon_row = manager->ribbon_properties.size;
    bool animated = false;
    vyr__add_effect_emitter_properties(manager, effect, &emitter_rows, &ribbon_rows, &animated);
    const uint32_t ribbon_row_count = manager->ribbon_properties.size - first_ribbon_row;

    // The record, keyed by the effect's path hash; a record of that key already there is replaced.
    vyr_sprite_data_metrics_s record;
    copy_record(sprite_data->compressed, &record);
    record.name = vyr_str_t<64>(effect->name.text);
    record.path_hash = effect->path_hash;
    record.flags = animated ? 1u : 0u;
    record.ribbon_property_start = first_ribbon_row;
    record.ribbon_property_count = ribbon_row_count;
    set_record_counts(&record, sprite_data, settings, given);
    add_sprite_rows(manager, sprite_data, emitter_rows, &record);
    if (record.total_ribbons != 0) {
        add_ribbon_segments(manager, sprite_data, ribbon_rows, &record);
        add_ribbon_rows(manager, sprite_data, ribbon_rows, &record);
        count_ribbon_property_rows(manager, sprite_data, ribbon_rows, first_ribbon_row, ribbon_row_count, &record);
        for (vyr_ribbon_frame_meta_s& f : record.ribbon_frames) {
            f.index_offset += record.ribbon_start_offset;
            f.captured_offset += record.ribbon_start_offset;
        }
    }
    vyr__store_animation_manager_record(manager, effect->path_hash, &record); // takes over the record's arrays
    manager->sprite_rows_generation = vyr__next_sprite_data_generation();
    emitter_rows.free();
    ribbon_rows.free();
}
