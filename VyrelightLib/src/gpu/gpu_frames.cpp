// GPU particle frames: what the host takes at most once per tick (every recorded group's tick
// records and emitter row, the spawn and force rows, packed spawn locations and handed-over
// particles), the upload layout of a frame, the buffer sizes, statistics and the stage's GPU switch.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "gpu/gpu_particles.h"
#include "simulation/particle_forces.h"
#include "spawn/spawn_sequences.h"
#include "stage/stage_update.h"

namespace {

// Gathers what the stage's GPU particle groups recorded into row arrays and describes them as one
// upload. vyr_GetGPUParticleFrame waits for the stage's work, writes an emitter row per usable
// group, joins tick records and spawn rows into one array of 64-byte rows, and points the frame at
// the stage's own arrays. vyr__layout_gpu_frame then sets the offsets that
// vyr_CopyGPUParticleUpload copies by, so the copy has to come before vyr__empty_gpu_frame or the
// next taken frame changes those arrays. The frame counter ties the steps together: it stamps
// packed location sets and the old ranges a frame reports.
uint64_t round_up(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

// The noise speed-bias range of an emitter's noise bias b; no bias gives (+0, +0), not -0.
void speed_bias_range(float b, float out[2]) {
    // A positive bias spreads both ways and a negative one only towards its own sign, each limited
    // to 1: 0.5 gives (-0.5, 0.5), -0.5 gives (0, -0.5), 3 gives (-1, 1). A NaN fails every
    // comparison and ends in the last branch.
    if (b == 0.0f) out[0] = 0.0f, out[1] = 0.0f;
    else if (b < -1.0f) out[0] = 0.0f, out[1] = -1.0f;
    else if (b < 0.0f) out[0] = 0.0f, out[1] = b;
    else if (b <= 1.0f) out[0] = -b, out[1] = b;
    else out[0] = -1.0f, out[1] = 1.0f;
}

// The emitter's first enabled noise slot, null when none.
const vyr_force_s* first_noise(const vyr_particle_emitter_properties_s* properties) {
    if (!properties) return nullptr;
    // Capped so that a force_count above VYR_MAX_FORCES cannot carry the scan past that many
    // slots.
    const uint32_t count = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < count; i++) {
        if (properties->forces[i].type == vyr_force_noise && properties->forces[i].enabled) return &properties->forces[i];
    }
    return nullptr;
}

// One enabled force outside world space that asks for a location clock is enough.
// emitter_flag_word consults this for relative locations only, because world locations get the
// clock flag regardless of forces.
bool needs_location_clocks(const vyr_particle_emitter_properties_s* properties) {
    if (!properties) return false;
    const uint32_t count = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < count; i++) {
        const vyr_force_s* force = &properties->forces[i];
        if (force->enabled && force->space != vyr_force_space_world && vyr__force_needs_location_clock(force)) return true;
    }
    return false;
}

// `noise` is the emitter's noise slot when its particles take noise, else null.
uint32_t emitter_flag_word(const vyr_gpu_emitter_view_s* view, uint32_t set_flags, const vyr_force_s* noise, bool bias) {
    const vyr_particle_emitter_state_s* emitter = view->emitter;
    const uint32_t a = emitter->common.state_flags, b = emitter->common.property_flags;
    const uint32_t profile = emitter->common.control_profile, state = emitter->state_flags;
    uint32_t flags = VYR_GPU_EMITTER_ALWAYS;
    const uint32_t align = view->properties ? view->properties->vector_align_type : 0u;
    // The relative bit qualifies velocity alignment alone; with another align type a relative
    // emitter does not get it.
    if (align == 1) flags |= VYR_GPU_EMITTER_ALIGN_VELOCITY | ((a & VYR_STATE_RELATIVE_POSITION) ? VYR_GPU_EMITTER_ALIGN_RELATIVE : 0u);
    else if (align == 2) flags |= VYR_GPU_EMITTER_ALIGN_VECTOR;
    if (a & VYR_STATE_RANDOM_COLOR) flags |= VYR_GPU_EMITTER_RANDOM_COLOR;
    if (b & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) flags |= VYR_GPU_EMITTER_LIFETIME_UNIFORM_SIZE;
    if (b & VYR_PROPERTY_BASE_UNIFORM_SIZE) flags |= VYR_GPU_EMITTER_BASE_UNIFORM_SIZE;
    if (a & VYR_STATE_DO_NOT_RENDER) flags |= VYR_GPU_EMITTER_DO_NOT_RENDER;
    if (profile & vyr_profile_spin_roll) flags |= VYR_GPU_EMITTER_SPIN_ROLL;
    if (profile & vyr_profile_spin_3d) flags |= VYR_GPU_EMITTER_SPIN_3D;
    if (state & vyr_state_billboard_3d) flags |= VYR_GPU_EMITTER_BILLBOARD_3D;
    if (state & vyr_state_relative_angle) flags |= VYR_GPU_EMITTER_RELATIVE_ANGLE;
    if (a & VYR_STATE_IMAGE_PLAY_ONCE) flags |= VYR_GPU_EMITTER_IMAGE_PLAY_ONCE;
    if (a & VYR_STATE_IMAGE_REVERSE_ANIMATION) flags |= VYR_GPU_EMITTER_IMAGE_REVERSE;
    if (view->properties && view->properties->drag_variation > 0.0f) flags |= VYR_GPU_EMITTER_DRAG_VARIATION;
    const bool rotated = (set_flags & VYR_LOCATION_SET_ROTATED) != 0;
    if (view->locations == VYR_GPU_LOCATIONS_RELATIVE && rotated) flags |= VYR_GPU_EMITTER_RELATIVE_LOCATIONS_ROTATED;
    if (noise) {
        // The algorithm is stored less one, so algorithm 3 puts 2 in the field. The caller passes
        // a slot only when its algorithm is not 0; with 0 the unsigned subtraction would wrap and
        // spill ones over the other flags.
        flags |= VYR_GPU_EMITTER_NOISE | (noise->noise_algorithm - 1u) << VYR_GPU_EMITTER_NOISE_ALGORITHM_SHIFT;
        if (bias) flags |= VYR_GPU_EMITTER_NOISE_SPEED_BIAS;
    }
    if (view->locations == VYR_GPU_LOCATIONS_WORLD || (view->locations == VYR_GPU_LOCATIONS_RELATIVE && needs_location_clocks(view->properties)))
        flags |= VYR_GPU_EMITTER_LOCATION_CLOCKS;
    if (view->locations == VYR_GPU_LOCATIONS_WORLD && rotated) flags |= VYR_GPU_EMITTER_WORLD_LOCATIONS_ROTATED;
    if (view->locations == VYR_GPU_LOCATIONS_WORLD) flags |= VYR_GPU_EMITTER_LOCATION_FRAMES;
    return flags;
}

// Needs at least one spawn record, as it reads the oldest one unchecked; the caller skips groups
// without any. It can also append to the stage's location rows, so the frame's pointer to them may
// be taken only after the last emitter row is written.
void write_emitter_row(vyr_stage_s* stage, const vyr_gpu_emitter_view_s* view, const vyr_gpu_particle_group_s* group, uint32_t first_record,
                       float seconds, vyr_gpu_emitter_row_s* row) {
    const vyr_particle_emitter_state_s* emitter = view->emitter;
    const vyr_effect_state_s* effect = view->effect;
    // Several fields below are set in one branch only, such as the previous-frame values, the
    // relative angle and the location offset. Zeroing first gives them a defined value when that
    // branch is not taken.
    memset(row, 0, sizeof(*row));
    row->range_start = group->range_start;
    row->range_capacity = group->range_capacity;
    row->first_tick_record = first_record;
    row->tick_record_count = group->spawn_records.size;
    row->oldest_head = group->spawn_records.data[0].head;
    // Particles retired since the first record still count, as they lived during part of the
    // recorded ticks. With 100 alive, 250 retired and 230 retired at the first record, 120 slots
    // are live; a range of 110 slots limits that to 110.
    const uint64_t live = (uint64_t)group->alive + group->retired - group->first_record_retired;
    row->live_slots = (uint32_t)(live < group->range_capacity ? live : group->range_capacity);
    row->compute_node_start = emitter->descriptor ? emitter->descriptor->compute_node_start : 0u;
    row->properties_row = emitter->common.gpu_particle_properties << 16;
    row->instance_offset = group->instance_offset;
    // The group's in-frame flag still describes the previously taken frame here, because the
    // caller sets it after this row is written. Setting it earlier would make a group's first row
    // refer to a previous frame that it was not in.
    const bool previous = (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) && (group->flags & VYR_GPU_GROUP_IN_FRAME);
    if (previous) {
        // The frame_ values are the group's counters as saved at the last taken frame, so the
        // differences are what was retired and added since then.
        row->previous_instance_offset = group->frame_instance_offset;
        row->previous_retired = group->retired - group->frame_retired;
        row->previous_added = group->added - group->frame_added;
    }
    row->intensity = effect->global_values[vyr_global_value_intensity];
    // The factor is 1/60, so the stretch is relative to a step of a sixtieth of a second: a
    // stretch of 2 stays 2 when the records cover 1/60 s and becomes 1 when they cover 1/30 s.
    // With no time covered the division is skipped.
    row->stretch = effect->stretch * 0.016666668f;
    if (seconds > 0.0f) row->stretch /= seconds;
    row->image_frame_rate = vyr__state_image_frame_rate(&emitter->common);
    row->image_end_frame = emitter->common.image_end_frame;
    // For a turn about the x axis, x and w are the sine and cosine of half the angle, so doubling
    // the atan2 result gives the whole angle. A quarter turn has x = w = 0.707 and yields pi/2.
    if ((emitter->state_flags & vyr_state_relative_angle) && !(emitter->state_flags & vyr_state_billboard_3d))
        row->relative_angle = 2.0f * atan2f(emitter->rotation.x, emitter->rotation.w);

    uint32_t set_flags = 0;
    bool relative_frame = false;
    if (view->locations != VYR_GPU_LOCATIONS_NONE) {
        vyr_user_spawn_locations_s* set = effect->spawn_locations;
        // Packing comes before the offset is read, since it is what sets gpu_offset for this
        // frame. Emitters of the same effect share the set, and later calls in the frame return at
        // once with the offset still valid. The set is used unchecked, so the view may name
        // locations only for an effect that has one.
        vyr__pack_gpu_spawn_locations(stage, set);
        row->first_location_row = set->gpu_offset;
        row->location_count = set->locations.size;
        set_flags = set->flags;
    }
    row->rotation[0] = emitter->rotation.x;
    row->rotation[1] = emitter->rotation.y;
    row->rotation[2] = emitter->rotation.z;
    row->rotation[3] = emitter->rotation.w;
    if (view->locations == VYR_GPU_LOCATIONS_NONE && (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) &&
        vyr__gpu_relative_frame_emission(view->emission_type)) {
        // A relative emitter at its own place: its particles, offset by its handle and turned by
        // it, are scaled and set at its world position, which one location row of its own holds.
        row->location_offset[0] = emitter->handle.x;
        row->location_offset[1] = emitter->handle.y;
        row->location_offset[2] = emitter->handle.z;
        // The index is taken before the push, so it names the row about to be added.
        row->first_location_row = stage->gpu_location_rows.size;
        vyr_gpu_location_row_s place;
        memset(&place, 0, sizeof(place));
        place.position[0] = emitter->world_position.x;
        place.position[1] = emitter->world_position.y;
        place.position[2] = emitter->world_position.z;
        place.id = 0xFFFFFFFFu; // no spawn location's
        stage->gpu_location_rows.push_back(place);
        relative_frame = true;
    } else if (view->locations == VYR_GPU_LOCATIONS_RELATIVE) {
        const vyr_quaternion_t inverse = vyr__conjugate_quaternion(emitter->rotation);
        // A zero or negative overall scale gives 0 instead of a division by zero, which leaves
        // just the handle in the offset.
        const float scale = effect->overall_scale > 0.0f ? 1.0f / effect->overall_scale : 0.0f;
        // The offset is brought into the emitter's own frame by undoing its rotation and then its
        // scale. If turning gives (4, 0, 2) and the overall scale is 2, the result is (2, 0, 1); a
        // handle of (1, 0, 0) makes it (3, 0, 1). Path emission leaves the handle out.
        vyr_vec3_t offset = vyr__rotate_vector_quaternion(inverse, emitter->location_offset);
        offset = {offset.x * scale, offset.y * scale, offset.z * scale};
        if (view->emission_type != vyr_emission_path) offset = {offset.x + emitter->handle.x, offset.y + emitter->handle.y, offset.z + emitter->handle.z};
        row->location_offset[0] = offset.x;
        row->location_offset[1] = offset.y;
        row->location_offset[2] = offset.z;
    }
    const vyr_force_s* noise_slot = first_noise(view->properties);
    // Both sides must agree: a noise bit in the control profile and an enabled noise slot with a
    // nonzero algorithm. This is also what keeps the algorithm field in emitter_flag_word from
    // wrapping.
    const bool noise = (emitter->common.control_profile & (vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_white |
                                                           vyr_profile_noise_value)) &&
                       noise_slot && noise_slot->noise_algorithm != 0;
    const float bias = view->properties ? view->properties->noise_speed_bias : 0.0f;
    if (noise) speed_bias_range(bias, row->noise_speed_bias);
    row->flags = emitter_flag_word(view, set_flags, noise ? noise_slot : nullptr, noise && bias != 0.0f);
    // These two flags depend on the group's history and on the branch taken above, which
    // emitter_flag_word does not see, so they are added after its result is stored.
    if (previous) row->flags |= VYR_GPU_EMITTER_PREVIOUS_FRAME;
    if (relative_frame) row->flags |= VYR_GPU_EMITTER_RELATIVE_FRAME;
    // The effect's key wins over the emitter's own, which serves when the effect has none.
    row->gpu_key = effect->gpu_key != VYR_NONE ? effect->gpu_key : emitter->common.gpu_key;
    row->delay_spawning = emitter->common.delay_spawning;
    row->loop_length = emitter->common.loop_length;
}

} // namespace

// Dropping every group's tick records means that a group recording nothing new is left out of the
// next frame. The location rows stay until that frame is taken. Frames point into these arrays, so
// a taken frame's rows have to be copied before this runs.
void vyr__empty_gpu_frame(vyr_stage_s* stage) {
    stage->gpu_particle_rows.clear();
    stage->gpu_spawn_rows.clear();
    stage->gpu_emitter_rows.clear();
    stage->gpu_frame_rows.clear();
    stage->gpu_range_moves.clear(); // the taken frame reported them
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) stage->gpu_groups.data[i].spawn_records.clear();
}

void vyr__pack_gpu_spawn_locations(vyr_stage_s* stage, vyr_user_spawn_locations_s* set) {
    // The stamp makes a set shared by several emitters pack once per frame, and its rows are not
    // duplicated.
    if (!set || set->gpu_stamp == stage->gpu_frame_counter) return;
    set->gpu_stamp = stage->gpu_frame_counter;
    set->gpu_offset = stage->gpu_location_rows.size;
    const uint32_t count = set->locations.size;
    // Unused slots get a row too, so a location's row is the set's offset plus its slot index.
    // Growing the array can move it, which is why row pointers are taken after this.
    stage->gpu_location_rows.resize(set->gpu_offset + count);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_user_spawn_location_s* location = &set->locations.data[i];
        vyr_gpu_location_row_s* row = &stage->gpu_location_rows.data[set->gpu_offset + i];
        row->position[0] = location->position.x;
        row->position[1] = location->position.y;
        row->position[2] = location->position.z;
        // The slot index sits in the low bits with the generation above it, so a reused slot has a
        // different id from its former occupant. Slots not in use carry all ones.
        row->id = (location->flags & VYR_LOCATION_IN_USE) ? (i | location->generation << VYR_LOCATION_INDEX_BITS) : 0xFFFFFFFFu;
        row->rotation = location->rotation;
        row->age = (float)location->age;
        row->paused = (location->flags & VYR_LOCATION_PAUSED) ? 1u : 0u;
    }
}

// The counts must be filled in first. Sections follow one another: emitter rows at 0, tick and
// spawn rows together, location rows, then particles, each start rounded up to its alignment. Sums
// are done in 64 bits so that large counts do not overflow.
void vyr__layout_gpu_frame(vyr_gpu_particle_frame_s* frame) {
    frame->spawn_offset = round_up((uint64_t)frame->emitter_count * sizeof(vyr_gpu_emitter_row_s), VYR_GPU_UPLOAD_ALIGNMENT);
    frame->location_offset = round_up(frame->spawn_offset + ((uint64_t)frame->tick_count + frame->spawn_count) * 64u, VYR_GPU_UPLOAD_ALIGNMENT);
    frame->particle_offset = round_up(frame->location_offset + (uint64_t)frame->location_count * sizeof(vyr_gpu_location_row_s), VYR_GPU_PARTICLE_UPLOAD_ALIGNMENT);
    frame->upload_size = frame->particle_offset + (uint64_t)frame->particle_count * sizeof(vyr_gpu_particle_spawn_s);
    // The same starts counted in rows, for reading the upload as an array of one row type. The
    // divisions are exact only while each alignment is a multiple of the row size, so changing a
    // row struct or an alignment must keep that.
    frame->spawn_index = (uint32_t)(frame->spawn_offset / 64u);
    frame->location_index = (uint32_t)(frame->location_offset / sizeof(vyr_gpu_location_row_s));
    frame->particle_index = (uint32_t)(frame->particle_offset / sizeof(vyr_gpu_particle_spawn_s));
}

// Returns true when the frame has at least one emitter row. A false result can still have taken
// the frame: with no usable group, the taken flag is set and the counter has advanced.
bool vyr_GetGPUParticleFrame(vyr_stage_s* stage, vyr_gpu_particle_frame_s* frame) {
    if (!frame) return false;
    // Cleared before any check, so a refused call leaves an empty frame and not stale pointers.
    memset(frame, 0, sizeof(*frame));
    if (!stage) return false;
    vyr__stage_wait_for_work(stage);
    if (!stage->gpu_allocator || (vyr__stage_flags(stage) & VYR_STAGE_GPU_FRAME_TAKEN)) return false;
    vyr__stage_set_flags(stage, VYR_STAGE_GPU_FRAME_TAKEN);
    stage->gpu_emitter_rows.clear();
    stage->gpu_frame_rows.clear();
    stage->gpu_location_rows.clear();
    stage->gpu_frame_counter++;
    if (stage->gpu_frame_counter == 0) stage->gpu_frame_counter = 1; // sets start with stamp 0: never "packed already"

    // Tick records, newest last, with the time of the newer ones; one emitter row per group.
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
        vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
        if (group->emitter == VYR_NONE) continue;
        vyr_gpu_emitter_view_s view;
        // A group left out also loses its in-frame flag, so when it comes back its row does not
        // claim previous instances.
        if (group->spawn_records.size == 0 || group->range_capacity == 0 || !vyr__view_gpu_emitter(stage, group->emitter, &view)) {
            group->flags &= ~VYR_GPU_GROUP_IN_FRAME;
            continue;
        }
        float newer = 0.0f, seconds = 0.0f;
        // Walks from newest to oldest, giving each record the total time of those after it: deltas
        // of 16, 17 and 18 ms yield 35, 18 and 0. This must precede the copy below, which takes
        // the finished values.
        for (uint32_t r = group->spawn_records.size; r-- > 0;) {
            vyr_gpu_tick_record_s* record = &group->spawn_records.data[r];
            record->newer_ms = newer;
            newer += record->delta_ms;
            seconds += record->delta_s;
        }
        const uint32_t first = stage->gpu_frame_rows.size;
        stage->gpu_frame_rows.resize(first + group->spawn_records.size);
        // Each tick record fills exactly one row of the combined array, so the record struct has
        // to stay the size of a 64-byte row.
        memcpy(&stage->gpu_frame_rows.data[first], group->spawn_records.data, (size_t)group->spawn_records.size * sizeof(vyr_gpu_tick_record_s));
        vyr_gpu_emitter_row_s row;
        write_emitter_row(stage, &view, group, first, seconds, &row);
        stage->gpu_emitter_rows.push_back(row);
        group->flags |= VYR_GPU_GROUP_IN_FRAME;
        // Saved after the row is written, since write_emitter_row compares the current counters
        // with the previous values.
        group->frame_retired = group->retired;
        group->frame_added = group->added;
        group->frame_instance_offset = group->instance_offset;
    }

    // The spawn rows follow the tick records; the row indexes are rebased onto the combined array
    // (each spawn row reaches exactly one frame: the next tick empties them).
    const uint32_t ticks = stage->gpu_frame_rows.size;
    const uint32_t spawns = stage->gpu_spawn_rows.size;
    stage->gpu_frame_rows.resize(ticks + spawns);
    if (spawns) memcpy(&stage->gpu_frame_rows.data[ticks], stage->gpu_spawn_rows.data, (size_t)spawns * sizeof(vyr_gpu_row64_s));
    // Only the copies in the combined array are changed; the groups' records and the stage's spawn
    // rows keep their own numbering. With 3 tick records, a first_row of 10 becomes 13.
    for (uint32_t r = 0; r < ticks; r++) {
        vyr_gpu_tick_record_s* record = (vyr_gpu_tick_record_s*)&stage->gpu_frame_rows.data[r];
        // Force rows lie among the spawn rows as well, so this index moves even for a tick without
        // a spawn block.
        record->first_force_row += ticks;
        if (!(record->flags & VYR_GPU_TICK_HAS_SPAWN_BLOCK)) continue;
        record->first_row += ticks;
        // Runs name their multipliers rows in the same array.
        const uint32_t block = record->first_row;
        // The runs start five rows into the block. A block whose five leading rows do not fit is
        // passed over, and the loop below stops at the end of the array whatever run count the
        // block states.
        if (block + 5 > ticks + spawns) continue;
        const uint32_t runs = stage->gpu_frame_rows.data[block].words[3];
        for (uint32_t k = 0; k < runs && block + 5 + k < ticks + spawns; k++) {
            uint32_t* multipliers = &stage->gpu_frame_rows.data[block + 5 + k].words[3];
            // All ones means that the run names no multipliers row, and adding to it would turn
            // that into a real index.
            if (*multipliers != 0xFFFFFFFFu) *multipliers += ticks;
        }
    }

    // Pointers are taken once all arrays have their final size, because a later resize could leave
    // them dangling.
    frame->emitter_rows = stage->gpu_emitter_rows.data;
    frame->tick_rows = (const vyr_gpu_tick_record_s*)stage->gpu_frame_rows.data;
    frame->spawn_rows = stage->gpu_frame_rows.data + ticks;
    frame->particle_rows = stage->gpu_particle_rows.data;
    frame->location_rows = stage->gpu_location_rows.data;
    frame->emitter_count = stage->gpu_emitter_rows.size;
    frame->tick_count = ticks;
    frame->spawn_count = spawns;
    frame->particle_count = stage->gpu_particle_rows.size;
    frame->location_count = stage->gpu_location_rows.size;
    frame->instance_start = stage->gpu_instance_start;
    frame->instance_total = stage->gpu_instance_total;
    memcpy(frame->layer_starts, stage->gpu_layer_starts, sizeof(frame->layer_starts));
    memcpy(frame->layer_counts, stage->gpu_layer_counts, sizeof(frame->layer_counts));
    // Ranges moved since the last taken frame: this frame reports them, and their old ranges are
    // held until the host releases this frame.
    frame->range_moves = stage->gpu_range_moves.data;
    frame->range_move_count = stage->gpu_range_moves.size;
    frame->frame_number = stage->gpu_frame_counter;
    // Frame 0 marks an old range that no frame has reported yet. The counter skips 0 when it
    // wraps, so a stamped range cannot look unreported again.
    for (uint32_t i = 0; i < stage->gpu_old_ranges.size; i++) {
        if (stage->gpu_old_ranges.data[i].frame == 0) stage->gpu_old_ranges.data[i].frame = stage->gpu_frame_counter;
    }
    vyr__layout_gpu_frame(frame);
    return frame->emitter_count > 0;
}

// The destination must hold upload_size bytes, and the stage's arrays must be unchanged since the
// frame was taken. Empty sections are skipped, as their pointers may be null, and the padding
// between sections is not written.
void vyr_CopyGPUParticleUpload(const vyr_gpu_particle_frame_s* frame, void* destination) {
    if (!frame || !destination) return;
    uint8_t* to = (uint8_t*)destination;
    if (frame->emitter_count) memcpy(to, frame->emitter_rows, (size_t)frame->emitter_count * sizeof(vyr_gpu_emitter_row_s));
    // One copy covers both kinds of row, relying on the spawn rows directly following the tick
    // rows in memory.
    if (frame->tick_count + frame->spawn_count) memcpy(to + frame->spawn_offset, frame->tick_rows, ((size_t)frame->tick_count + frame->spawn_count) * 64u);
    if (frame->location_count) memcpy(to + frame->location_offset, frame->location_rows, (size_t)frame->location_count * sizeof(vyr_gpu_location_row_s));
    if (frame->particle_count) memcpy(to + frame->particle_offset, frame->particle_rows, (size_t)frame->particle_count * sizeof(vyr_gpu_particle_spawn_s));
}

// Splits one buffer into three regions of 32, 64 and 16 bytes per particle. A capacity of 1000
// needs 32000, 64000 and 16000 bytes, plus any padding before the second and third regions.
// Without an allocator or capacity all sizes stay 0.
void vyr_GetGPUParticleBufferSizes(vyr_gpu_particle_buffer_sizes_s* sizes, vyr_stage_s* stage) {
    if (!sizes) return;
    memset(sizes, 0, sizeof(*sizes));
    const uint64_t n = stage && stage->gpu_allocator ? stage->info.gpu_particle_capacity : 0u;
    if (n == 0) return;
    sizes->region1_size = n * 32u;
    sizes->region2_offset = round_up(n * 32u, VYR_GPU_UPLOAD_ALIGNMENT);
    sizes->region2_size = n * 64u;
    sizes->region3_offset = round_up(sizes->region2_offset + n * 64u, VYR_GPU_UPLOAD_ALIGNMENT);
    sizes->region3_size = n * 16u;
    // Region starts counted in elements of 64 and 16 bytes, which again requires the upload
    // alignment to be a multiple of both.
    sizes->region2_index = (uint32_t)(sizes->region2_offset / 64u);
    sizes->region3_index = (uint32_t)(sizes->region3_offset / 16u);
    sizes->total = sizes->region3_offset + n * 16u;
}

vyr_gpu_particle_stats_s* vyr_GetGPUParticleStats(vyr_gpu_particle_stats_s* stats, vyr_stage_s* stage) {
    if (!stats) return stats;
    memset(stats, 0, sizeof(*stats));
    if (!stage) return stats;
    vyr__stage_wait_for_work(stage);
    stats->capacity = stage->gpu_allocator ? stage->info.gpu_particle_capacity : 0u;
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
        const vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
        if (group->emitter == VYR_NONE) continue;
        // Groups without a range add nothing to the slot or alive totals and are just counted.
        if (group->range_capacity) {
            stats->range_slots += group->range_capacity;
            stats->alive += group->alive;
            stats->groups_with_range++;
        } else {
            stats->groups_without_range++;
        }
    }
    stats->unplaced_spawns = stage->gpu_unplaced_spawns;
    stats->held_ranges = stage->gpu_old_ranges.size;
    stats->range_moves = stage->gpu_range_move_total;
    return stats;
}

// Waits for running work first, so the switch does not change in the middle of it. Switching on a
// stage without an allocator is accepted, yet vyr_StageGPUSimulationIsOn still reports false.
void vyr_SetStageGPUSimulation(vyr_stage_s* stage, bool on) {
    if (!stage) return;
    vyr__stage_wait_for_work(stage);
    if (on) vyr__stage_clear_flags(stage, VYR_STAGE_GPU_SIMULATION_OFF);
    else vyr__stage_set_flags(stage, VYR_STAGE_GPU_SIMULATION_OFF);
}

bool vyr_StageGPUSimulationIsOn(vyr_stage_s* stage) {
    return stage && stage->gpu_allocator && !(vyr__stage_flags(stage) & VYR_STAGE_GPU_SIMULATION_OFF);
}

// Gives 0 for a generated emission type, 2 for one whose descriptor is a spawn location source,
// and 1 for other types or a null descriptor. Type 9 with the source flag gives 2, type 6 gives 1.
// Missing shared properties count as type 0, which is generated.
uint32_t vyr__get_emitter_gpu_spawn_path(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return 1;
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    const uint32_t type = shared ? shared->emission_type : 0u;
    const bool generated = type <= 4 || type == 9 || type == 10;
    if (!generated) return 1;
    return (descriptor->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) ? 2u : 0u;
}
