// The per-effect spawn step of a tick.
//
// [SECTION] Helpers
// [SECTION] Effect part
// [SECTION] Emitter transform and amount
// [SECTION] Reservation, runs, bank and routing
// [SECTION] The step

#include <math.h>

#include "vyrelight.h"
#include "core/soa_growth.h"
#include "gpu/gpu_group_spawn.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_sequences.h"
#include "spawn/spawn_step.h"
#include "stage/stage_effects.h"
#include "stage/stage_tick.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kOrdered = VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_DRAW_ORDER_BY_AGE;
constexpr float kFarAway = 3.4028235e38f;
constexpr uint32_t kGoldenStep = 0x9E3779B9u;


void store_count(uint32_t* count, uint32_t value) { __atomic_store_n(count, value, __ATOMIC_RELAXED); }

} // namespace

// Once, as a tick normally needs, and fully when a step longer than the loop left the age past the
// length again.
double vyr__wrap_loop_age(double age, float loop_length) {
    if (!(loop_length > 0.0f) || !(age > loop_length)) return age;
    age -= loop_length;
    if (age > loop_length) age = fmod(age, (double)loop_length);
    return age;
}

vyr_vector_t<vyr_depth_entry_s>* vyr__effect_ordering_list(vyr_effect_state_s* effect, uint32_t layer) {
    layer &= VYR_STAGE_LAYERS - 1;
    return &effect->layer_instances[2 * layer + (effect->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST + layer] & 1u)];
}

vyr_buffer_t* vyr__spawn_instance_target(vyr_stage_s* stage, uint32_t layer) {
    const uint32_t capture = VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON;
    if ((vyr__stage_flags(stage) & capture) == capture) return &stage->capture_instances[stage->buffer_parity & 1][layer & (VYR_STAGE_LAYERS - 1)];
    return &stage->instances[0];
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Effect part
// ------------------------------------------------------------------------------------------------

// Ages the effect's user spawn locations by one tick; a location new this tick keeps its age once.
static void vyr__advance_location_clocks(vyr_user_spawn_locations_s* set, double dt) {
    for (uint32_t i = 0; i < set->active.size; i++) {
        const uint32_t g = set->active.data[i];
        if (g >= set->locations.size) continue;
        vyr_user_spawn_location_s* location = &set->locations.data[g];
        if (location->flags & VYR_LOCATION_NEW) {
            location->flags &= ~VYR_LOCATION_NEW;
        } else if (!(location->flags & VYR_LOCATION_PAUSED)) {
            location->previous_age = location->age;
            location->age += dt;
        }
    }
}

// The global graphs (times the host's multipliers) and the transform graphs at the effect's age.
static void vyr__sample_effect_graphs(vyr_effect_state_s* effect) {
    const float age = (float)effect->age;
    const double clock = effect->age_seconds;
    const vyr_graph_list_s* list = effect->library ? vyr__get_library_graph_list(effect->library, effect->graph_list_index) : nullptr;
    float* values = effect->global_values;
    const float width = vyr__sample_list_graph(list, vyr_graph_global_width, age, clock) * effect->particle_width_multiplier;
    values[vyr_global_value_life] = vyr__sample_list_graph(list, vyr_graph_global_life, age, clock) * effect->life_multiplier;
    values[vyr_global_value_width] = width;
    values[vyr_global_value_height] = (effect->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE)
                                          ? width
                                          : vyr__sample_list_graph(list, vyr_graph_global_height, age, clock) * effect->particle_height_multiplier;
    values[vyr_global_value_velocity] = vyr__sample_list_graph(list, vyr_graph_global_velocity, age, clock) * effect->velocity_multiplier;
    values[vyr_global_value_roll_spin] = vyr__sample_list_graph(list, vyr_graph_global_roll_spin, age, clock) * effect->spin_multiplier[0];
    values[vyr_global_value_pitch_spin] = vyr__sample_list_graph(list, vyr_graph_global_pitch_spin, age, clock) * effect->spin_multiplier[1];
    values[vyr_global_value_yaw_spin] = vyr__sample_list_graph(list, vyr_graph_global_yaw_spin, age, clock) * effect->spin_multiplier[2];
    values[vyr_global_value_intensity] = vyr__sample_list_graph(list, vyr_graph_global_intensity, age, clock) * effect->intensity_multiplier;
    values[vyr_global_value_splatter] = vyr__sample_list_graph(list, vyr_graph_global_splatter, age, clock) * effect->splatter_multiplier;
    values[vyr_global_value_weight] = vyr__sample_list_graph(list, vyr_graph_global_weight, age, clock) * effect->weight_multiplier;
    effect->noise = vyr__sample_list_graph(list, vyr_graph_global_noise, age, clock);
    if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_EMITTER_SIZE)) {
        effect->emitter_size[0] = vyr__sample_list_graph(list, vyr_graph_global_emitter_width, age, clock);
        effect->emitter_size[1] = vyr__sample_list_graph(list, vyr_graph_global_emitter_height, age, clock);
        effect->emitter_size[2] = vyr__sample_list_graph(list, vyr_graph_global_emitter_depth, age, clock);
    }
    if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_SCALE))
        effect->overall_scale = vyr__sample_list_graph(list, vyr_graph_global_overall_scale, age, clock);
    effect->stretch = vyr__sample_list_graph(list, vyr_graph_global_stretch, age, clock);

    const vyr_graph_list_s* transform = effect->library ? vyr__get_library_graph_list(effect->library, effect->transform_graph_list_index) : nullptr;
    if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_ORIENTATION)) {
        effect->roll = vyr__sample_list_graph(transform, 0, age, clock);
        effect->pitch = vyr__sample_list_graph(transform, 1, age, clock);
        effect->yaw = vyr__sample_list_graph(transform, 2, age, clock);
    }
    effect->translation = {vyr__sample_list_graph(transform, 3, age, clock), vyr__sample_list_graph(transform, 4, age, clock),
                           vyr__sample_list_graph(transform, 5, age, clock)};
}

static vyr_vec3_t vyr__descriptor_handle(const vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return {0.0f, 0.0f, 0.0f};
    return {descriptor->emitter_handle_x, descriptor->emitter_handle_y, descriptor->emitter_handle_z};
}

// World position and rotation; a host move is spread over the ticks left in the update.
static void vyr__place_effect(vyr_stage_s* stage, vyr_effect_state_s* effect) {
    const uint32_t jump = VYR_EFFECT_TELEPORT | VYR_EFFECT_NO_TRAIL;
    if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_PLACED)) {
        vyr_vec3_t world = vyr__add_vec3(vyr__add_vec3(effect->local_position, effect->translation), vyr__scale_vec3(vyr__descriptor_handle(effect->descriptor), effect->overall_scale));
        if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_ORIENTATION)) effect->rotation = vyr__euler_to_quaternion(effect->pitch, effect->yaw, effect->roll);
        const uint32_t n = stage->ticks_remaining;
        if (!(vyr__effect_flags(effect) & jump) && n > 1) world = vyr__add_vec3(effect->previous_world_position, vyr__scale_vec3(vyr__sub_vec3(world, effect->previous_world_position), 1.0f / (float)n));
        effect->world_position = world;
    }
    if (vyr__effect_flags(effect) & jump) effect->previous_world_position = effect->world_position;
}

// Bits of the bookmarks the effect's clock has passed.
static void vyr__cross_bookmarks(vyr_effect_state_s* effect) {
    if (effect->bookmark_times[0] == 0.0f) return;
    const float loop_length = effect->descriptor ? effect->descriptor->common.loop_length : 0.0f;
    const float warmup = effect->descriptor ? effect->descriptor->warmup_time : 0.0f;
    const double t = loop_length != 0.0f ? effect->age : effect->running_time - (double)warmup;
    for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS && effect->bookmark_times[i] != 0.0f; i++) {
        if (t >= (double)effect->bookmark_times[i]) effect->bookmarks_crossed |= (uint8_t)(1u << i);
    }
}

// The distance from the camera, through the fast inverse square root of its square.
static float vyr__camera_depth(const vyr_stage_s* stage, vyr_vec3_t position) {
    const vyr_vec3_t d = vyr__sub_vec3(position, stage->camera_position);
    return 1.0f / vyr__fast_inverse_sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Emitter transform and amount
// ------------------------------------------------------------------------------------------------

// Gives an expired effect's emitter back: bank and own spawn-location list to the pools, GPU group
// released, row onto the free list.
static void vyr__release_emitter(vyr_stage_s* stage, uint32_t e) {
    pthread_mutex_lock(&stage->slot_mutex);
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[e];
    vyr__free_particle_list(stage, e);
    if ((emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) && emitter->spawn_location_list != VYR_NONE) {
        vyr__free_spawn_location_list(stage, e);
        emitter->spawn_location_list = VYR_NONE;
    }
    vyr__release_gpu_group(stage, emitter);
    stage->free_particle_emitters.push_back(e);
    pthread_mutex_unlock(&stage->slot_mutex);
}

bool vyr__spawn_job_stays_inline(const vyr_spawn_work_entry_s* entry) {
    return entry->spawn_count < vyr__spawn_particles_per_job;
}

bool vyr__spawn_entry_keeps_order(const vyr_spawn_work_entry_s* entry) {
    return ((entry->effect_flags & kOrdered) && entry->depth_list) || entry->emission_type == vyr_emission_other_emitter || entry->spawn_locations;
}

// A zeroed entry at the end of the stage's spawn entries. The vector does not move while queued jobs
// and parked entries point into it: when it is full the queue is completed first and the parked
// pointers follow the move.
static vyr_spawn_work_entry_s* vyr__append_spawn_entry(vyr_stage_s* stage) {
    vyr_vector_t<vyr_spawn_work_entry_s>* entries = &stage->spawn_work_entries;
    if (entries->size == entries->capacity) {
        vyr__complete_work_queue(&stage->work_queue);
        vyr_spawn_work_entry_s* before = entries->data;
        entries->grow_to(entries->grow_capacity(entries->size + 1));
        if (before && before != entries->data) {
            for (uint32_t i = 0; i < stage->queued_spawn_entries.size; i++) {
                vyr_spawn_work_entry_s*& parked = stage->queued_spawn_entries.data[i];
                if (parked >= before && parked < before + entries->size) parked = entries->data + (parked - before);
            }
        }
    }
    vyr_spawn_work_entry_s* entry = &entries->data[entries->size++];
    memset((void*)entry, 0, sizeof(*entry));
    return entry;
}

// Position and rotation of the emitter this tick (steps 5 and 8 to 14 of the emitter part, the delay
// test of step 6 aside).
static void vyr__place_emitter(vyr_stage_s* stage, vyr_effect_state_s* effect, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry,
                               vyr_vec3_t translation, vyr_vec3_t angles) {
    const uint32_t type = entry->emission_type;

    // Emitter size.
    const float age = (float)emitter->age;
    float width = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_emitter_width, age);
    float height = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_emitter_height, age);
    const float depth = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_emitter_depth, age);
    if (type == vyr_emission_point || type == vyr_emission_user) width = height = 0.0f;
    else if (type == vyr_emission_line) width = 0.0f;
    emitter->emitter_size[0] = width * effect->emitter_size[0];
    emitter->emitter_size[1] = height * effect->emitter_size[1];
    emitter->emitter_size[2] = depth * effect->emitter_size[2];

    emitter->handle = (emitter->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) ? vyr_vec3_t{0.0f, 0.0f, 0.0f}
                                                                                            : vyr__descriptor_handle(emitter->descriptor);

    const vyr_transform_state_s parent = {effect->world_position, effect->rotation, effect->overall_scale};
    if (emitter->state_flags & VYR_EMITTER_STATE_FACE_CAMERA) {
        vyr_vec3_t facing;
        if (vyr__solve_camera_facing_rotations(stage->camera_position, &parent, vyr__add_vec3(emitter->local_position, translation), &facing)) {
            emitter->local_rotation[0] = facing.x;
            emitter->local_rotation[1] = facing.y;
            emitter->local_rotation[2] = facing.z;
            emitter->state_flags &= ~VYR_EMITTER_STATE_FACE_CAMERA;
        }
    }

    const vyr_vec3_t rotations = {emitter->local_rotation[0] + angles.x, emitter->local_rotation[1] + angles.y, emitter->local_rotation[2] + angles.z};
    float overall_scale = 1.0f;
    vyr__transform_3d(rotations, &overall_scale, &emitter->world_position, emitter->local_position, translation, &emitter->rotation, &parent);

    if (type == vyr_emission_spawn_on_ribbon && (emitter->state_flags & VYR_EMITTER_STATE_RELATIVE_RIBBON) && emitter->ribbon_source < stage->ribbon_emitter_states.size) {
        emitter->rotation = stage->ribbon_emitter_states.data[emitter->ribbon_source].rotation;
    }

    if (entry->spawn_locations) {
        emitter->location_offset = vyr__sub_vec3(emitter->world_position, effect->world_position);
        if (!(vyr__effect_flags(effect) & VYR_EFFECT_HOST_PLACED)) {
            emitter->location_offset = vyr__add_vec3(vyr__add_vec3(emitter->location_offset, vyr__scale_vec3(vyr__descriptor_handle(effect->descriptor), effect->overall_scale)),
                                           effect->translation);
        }
    }

    if (emitter->state_flags & (VYR_EFFECT_TELEPORT | VYR_EFFECT_NO_TRAIL)) {
        emitter->previous_world_position = emitter->world_position;
        emitter->previous_rotation = emitter->rotation;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Reservation, runs, bank and routing
// ------------------------------------------------------------------------------------------------

// Room in the instance buffer for the emitter's live particles and up to `amount` new ones. The
// buffer is never counted past its capacity: when even the live particles do not fit, the emitter
// gets no new particles and only the rows that are left.
static void vyr__reserve_instances(vyr_effect_state_s* effect, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry,
                                   vyr_buffer_t* target, uint32_t live, uint32_t layer) {
    const uint64_t n = target->count;
    const uint64_t cap = target->capacity;
    const uint64_t free_rows = n < cap ? cap - n : 0;
    uint64_t reserved;
    if ((uint64_t)live + entry->amount < free_rows) {
        reserved = (uint64_t)live + entry->amount;
    } else if (live < free_rows) {
        entry->amount = (uint32_t)(free_rows - live);
        reserved = free_rows;
    } else {
        entry->amount = 0;
        reserved = free_rows;
    }
    store_count(&target->count, (uint32_t)(n + reserved));
    emitter->instance_count = (uint32_t)reserved;
    emitter->instance_offset = effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer];
    effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] += (uint32_t)reserved;
}

// Rows for the live particles of an emitter that spawns nothing this tick.
static void vyr__keep_live_instances(vyr_stage_s* stage, vyr_effect_state_s* effect, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry,
                                     uint32_t live, bool unreserved) {
    entry->amount = 0;
    if (unreserved) {
        emitter->instance_count = live;
        return;
    }
    const uint32_t layer = entry->shared_properties->layer & (VYR_STAGE_LAYERS - 1);
    vyr__reserve_instances(effect, emitter, entry, vyr__spawn_instance_target(stage, layer), live, layer);
    stage->layer_counts[layer] += emitter->instance_count;
    effect->instance_total += emitter->instance_count;
}

// Whether the emitter steps angles per user spawn location (emission, roll or path rotation steps).
static bool vyr__steps_angles(const vyr_particle_emitter_state_s* emitter, const vyr_spawn_work_entry_s* entry) {
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    if (!properties) return false;
    const uint32_t type = entry->emission_type;
    if (properties->emission_steps.distribution != 0 && (type == vyr_emission_point || type == vyr_emission_user || properties->emission_direction == vyr_direction_specified)) {
        return true;
    }
    if (properties->roll_steps.distribution != 0 && !(emitter->state_flags & vyr_state_billboard_3d) &&
        !(properties->angle_setting & VYR_ANGLE_SPECIFY_ROLL)) {
        return true;
    }
    if ((emitter->state_flags & VYR_EMITTER_STATE_PATH_SLOTS) && (emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY)) {
        const vyr_emitter_path_s* path = emitter->library ? vyr__get_library_path(emitter->library, emitter->common.path) : nullptr;
        return path && path->rotation_steps.distribution != 0;
    }
    return false;
}

// Shares the tick's count over the entry's user spawn runs and prepares the anchor's run cursor.
static void vyr__prepare_user_runs(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry, uint32_t c) {
    const uint32_t built = entry->run_count;
    entry->run_count = 0;
    entry->current_run = 0;
    entry->run_end = 0;
    if (c == 0 || built == 0) return;
    const bool single = (emitter->common.state_flags & VYR_STATE_SINGLE) != 0;
    entry->run_count = vyr__share_user_spawn_runs(&stage->user_spawn_runs, entry->first_run, built, c, single, &emitter->run_phase);

    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    vyr_user_spawn_run_s* runs = stage->user_spawn_runs.data + entry->first_run;
    const vyr_vec3_t offset = emitter->location_offset;
    if (!(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) && (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)) {
        for (uint32_t r = 0; r < entry->run_count; r++) {
            runs[r].offset = offset;
            if (!(set->flags & VYR_LOCATION_SET_ROTATED) || runs[r].location >= set->locations.size) continue;
            const uint64_t packed = set->locations.data[runs[r].location].rotation;
            if (packed != VYR_PACKED_IDENTITY_ROTATION) runs[r].offset = vyr__rotate_vector_quaternion(vyr__unpack_location_rotation(packed), offset);
        }
    }

    if (vyr__steps_angles(emitter, entry)) {
        vyr_vector_t<vyr_location_sequence_s>* sequences = &emitter->location_sequences;
        for (uint32_t r = 0; r < entry->run_count; r++) {
            const uint32_t location = runs[r].location;
            if (location >= set->locations.size) continue;
            if (location >= sequences->size) {
                const uint32_t old = sequences->size;
                sequences->resize(location + 1);
                for (uint32_t i = old; i < sequences->size; i++) sequences->data[i] = {VYR_NONE, 0};
            }
            vyr_location_sequence_s* pair = &sequences->data[location];
            const uint32_t generation = set->locations.data[location].generation;
            if (pair->generation == generation) {
                runs[r].sequence_start = pair->counter;
                pair->counter += runs[r].count;
            } else {
                *pair = {generation, runs[r].count};
                runs[r].sequence_start = 0;
            }
        }
    }

    vyr__begin_spawn_runs(entry, *emitter);
}

// The grid cursor of a GPU emitter that generates a grid at user spawn locations: the entry's first
// point and the cursor after the tick's c points.
static void vyr__advance_gpu_grid(vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry, uint32_t c) {
    uint32_t dims[3] = {1, 1, 1};
    const uint32_t grid = vyr__generated_grid_setup(entry, *emitter, dims);
    entry->grid_start = 0;
    if ((grid & (VYR_GRID_MODE_ON | VYR_GRID_MODE_RANDOM)) != VYR_GRID_MODE_ON) return;
    const uint32_t type = entry->emission_type;
    const uint32_t N = vyr__grid_pass_points(type, grid, dims);
    if (N == 0) return;
    uint32_t point[3];
    for (uint32_t axis = 0; axis < 3; axis++) {
        const float v = emitter->cursor[axis];
        point[axis] = v > 0.0f ? vyr__random_trunc_u32(v) : 0u;
        if (point[axis] > dims[axis] - 1) point[axis] = dims[axis] - 1;
    }
    const uint32_t p = vyr__grid_walk_index(type, grid, dims, point) % N;
    entry->grid_start = p;
    const uint64_t step = c % N;
    const uint32_t q = (grid & VYR_GRID_MODE_REVERSE) ? (uint32_t)((N + (uint64_t)p - step) % N) : (uint32_t)(((uint64_t)p + step) % N);
    uint32_t out[3];
    vyr__grid_march_point(type, grid, dims, q, out);
    for (uint32_t axis = 0; axis < 3; axis++) emitter->cursor[axis] = (float)out[axis];
}

// Makes room for c new rows at the end of the emitter's bank; false (nothing changed) when the bank
// cannot grow. A ring that moved to row 0 takes its ordering records along.
static bool vyr__extend_bank(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry, uint32_t c) {
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[emitter->particle_bank];
    const uint32_t old_count = bank->size;
    entry->bank_start = old_count;
    const uint64_t wanted = (uint64_t)old_count + c;
    if (wanted > 0xFFFFFFFFull) return false;
    if ((int64_t)wanted < (int64_t)bank->capacity - (int64_t)bank->trim_extra) {
        bank->size = (uint32_t)wanted;
        return true;
    }
    const uint32_t old_start = bank->start_index;
    if (!vyr__grow_soa_arrays_bounded(bank, (uint32_t)wanted)) return false;
    bank->size = (uint32_t)wanted;
    if (old_start != 0 && entry->depth_list && old_count) {
        const vyr_particle_soa_s* arrays = &stage->particle_arrays[emitter->particle_bank];
        vyr_vector_t<vyr_depth_entry_s>* list = entry->depth_list;
        for (uint32_t row = 0; row < old_count; row++) {
            const uint32_t position = arrays->depth_index[row];
            if (position < list->size) list->data[position].particle_id = (emitter->particle_bank << 20) | row;
        }
    }
    return true;
}

// A spawn source keeps one location row per bank row.
static void vyr__fit_source_list(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    if (!(emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE)) return;
    const uint32_t index = emitter->spawn_location_list;
    if (index == VYR_NONE || index >= stage->spawn_location_lists.size) return;
    vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[index];
    const uint32_t wanted = stage->particle_banks.data[emitter->particle_bank].capacity;
    if (list->capacity < wanted) vyr__grow_soa_arrays(list, list->capacity, wanted, true, true);
}

// Room for c ordering records of new particles, marked unused until the spawn job writes them.
static void vyr__extend_ordering_list(vyr_vector_t<vyr_depth_entry_s>* list, uint32_t c) {
    const uint32_t old = list->size;
    const uint64_t needed = (uint64_t)old + c;
    if (needed > list->capacity) {
        uint64_t capacity = needed + needed / 2;
        if (capacity < 8) capacity = 8;
        list->grow_to((uint32_t)(capacity > 0xFFFFFFFFull ? needed : capacity));
    }
    list->size = (uint32_t)needed;
    for (uint32_t i = old; i < list->size; i++) list->data[i] = {VYR_NONE, 0.0f};
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The step
// ------------------------------------------------------------------------------------------------

// The emitter clock after its spawn, and whether the emitter still counts as active.
static bool vyr__advance_emitter_clock(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter) {
    emitter->age = vyr__wrap_loop_age(emitter->age + stage->frame_delta_ms, emitter->common.loop_length);
    emitter->state_flags &= ~VYR_EMITTER_STATE_TELEPORT;
    const bool has_particles = emitter->particle_bank < stage->particle_banks.size && stage->particle_banks.data[emitter->particle_bank].size > 0;
    const bool releasing = !(emitter->state_flags & VYR_EMITTER_STATE_NO_SPAWN) && emitter->single_elapsed > 0.0f;
    return vyr__gpu_group_has_live_particles(stage, emitter) || has_particles || releasing;
}

// Spawning proper of one emitter whose records are all there: amount, reservation, count, runs,
// bank, grid, routing and accounting. Returns the entry when it is to go on the work queue at once.
static vyr_spawn_work_entry_s* vyr__spawn_from_emitter(vyr_stage_s* stage, vyr_effect_state_s* effect, vyr_particle_emitter_state_s* emitter,
                                                       vyr_spawn_work_entry_s* entry, uint32_t e, bool warming_up) {
    vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    const uint32_t type = entry->emission_type;
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[emitter->particle_bank];
    const uint32_t live = bank->size;
    const vyr_gpu_particle_group_s* group = vyr__emitter_gpu_group(stage, emitter);
    entry->particles = &stage->particle_arrays[emitter->particle_bank];

    entry->amount = vyr__new_sprites_needed(stage, entry, e, effect, shared);

    // Instance reservation.
    const uint32_t layer = shared->layer & (VYR_STAGE_LAYERS - 1);
    vyr_buffer_t* target = vyr__spawn_instance_target(stage, layer);
    const bool reserves = !group && !warming_up;
    if (reserves) vyr__reserve_instances(effect, emitter, entry, target, live, layer);
    else emitter->instance_count = live + entry->amount;
    if (!group && (entry->effect_flags & kOrdered)) entry->depth_list = vyr__effect_ordering_list(effect, layer);

    // Spawn count of the tick and its user spawn runs.
    uint32_t c = vyr__tick_spawn_count(stage, entry, emitter);
    if (entry->spawn_locations) vyr__prepare_user_runs(stage, emitter, entry, c);
    else entry->run_count = 0;

    // Bank and grid.
    entry->uid_counter = e * kGoldenStep + emitter->spawn_counter;
    entry->sequence_start = emitter->spawn_counter;
    entry->emitter_age = (float)emitter->age;
    emitter->spawn_counter += c;
    const bool generated_type = type <= 4 || type == 9 || type == vyr_emission_user;
    const bool generates = (emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU) && entry->spawn_locations && generated_type &&
                           !(emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE);
    if (c > 0 && generates) vyr__advance_gpu_grid(emitter, entry, c);

    // A GPU group generates the tick's particles itself when it can; otherwise the CPU spawns them
    // into the bank and the GPU recorder hands them over. Without a range nothing can live there.
    if (group && !warming_up) {
        if (!group->range_capacity) {
            c = 0;
        } else if (live == 0 && generates) {
            entry->spawn_count = c;
            vyr__give_spawn_entry_to_gpu_group(stage, emitter, entry);
            return nullptr;
        }
    }

    entry->bank_start = live;
    if (c > 0 && !vyr__extend_bank(stage, emitter, entry, c)) c = 0;
    vyr__fit_source_list(stage, emitter);
    entry->depth_list_start = entry->depth_list ? entry->depth_list->size : 0u;
    entry->spawn_count = c;
    if (c == 0) {
        entry->run_count = 0;
        entry->current_run = 0;
        entry->run_end = 0;
    }

    // Routing.
    vyr_spawn_work_entry_s* queue_now = nullptr;
    if (c > 0) {
        if ((entry->effect_flags & kOrdered) && entry->depth_list) vyr__extend_ordering_list(entry->depth_list, c);
        if (vyr__spawn_entry_keeps_order(entry)) stage->queued_spawn_entries.push_back(entry);
        else queue_now = entry;
        if ((emitter->common.state_flags & VYR_STATE_SINGLE) && type != vyr_emission_other_emitter && !entry->spawn_locations &&
            (shared->single_decay_amount == 0 || !(shared->single_decay_time > 0.0f))) {
            emitter->state_flags |= VYR_EMITTER_STATE_SINGLE_DONE;
        }
    }

    // Accounting: the reserved rows the tick does not fill go back (c never exceeds the amount).
    if (reserves) {
        const uint32_t unused = entry->amount - c;
        store_count(&target->count, target->count - unused);
        effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] -= unused;
        emitter->instance_count -= unused;
        stage->layer_counts[layer] += emitter->instance_count;
        effect->instance_total += emitter->instance_count;
    }
    return queue_now;
}

// One emitter of the effect: its entry, transform and spawn, then its clock and lists.
static void vyr__simulate_emitter(vyr_stage_s* stage, vyr_effect_state_s* effect, uint32_t slot, uint32_t e, uint32_t next_list, bool warming_up) {
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[e];

    vyr_spawn_work_entry_s* entry = vyr__append_spawn_entry(stage);
    entry->random = stage->random_ribbons;
    entry->emitter_index = e;
    entry->next_list = next_list;
    entry->stage = stage;
    entry->emitter_properties = vyr__library_record(emitter->library, &vyr_library_s::particle_emitter_properties, emitter->common.emitter_properties);
    entry->shared_properties = vyr__library_record(emitter->library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    entry->rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    entry->size_multipliers[0] = entry->size_multipliers[1] = entry->size_multipliers[2] = 1.0f;
    const uint32_t type = entry->shared_properties ? entry->shared_properties->emission_type : 0u;
    entry->emission_type = type;

    const bool has_bank = emitter->particle_bank < stage->particle_banks.size && emitter->particle_bank < stage->particle_arrays.size;
    const uint32_t live = has_bank ? stage->particle_banks.data[emitter->particle_bank].size : 0u;
    const bool has_group = vyr__emitter_gpu_group(stage, emitter) != nullptr;
    entry->gpu_capacity = vyr__advance_gpu_group_for_spawn(stage, emitter, live, warming_up);

    if ((vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && !vyr__emits_from_another_emitter(type)) entry->spawn_locations = effect->spawn_locations;

    // Emitter transform graphs: the translation on the last tick's clock, the angles on this one's.
    const vyr_graph_list_s* transform = emitter->library ? vyr__get_library_graph_list(emitter->library, emitter->common.transform_graph_list) : nullptr;
    const float age = (float)emitter->age;
    const vyr_vec3_t translation = {vyr__sample_list_graph(transform, 3, age, emitter->age_seconds),
                                    vyr__sample_list_graph(transform, 4, age, emitter->age_seconds),
                                    vyr__sample_list_graph(transform, 5, age, emitter->age_seconds)};
    emitter->previous_world_position = emitter->world_position;
    emitter->previous_rotation = emitter->rotation;
    emitter->age_seconds = emitter->age / 1000.0;
    const vyr_vec3_t angles = {vyr__sample_list_graph(transform, 1, age, emitter->age_seconds),
                               vyr__sample_list_graph(transform, 2, age, emitter->age_seconds),
                               vyr__sample_list_graph(transform, 0, age, emitter->age_seconds)};

    vyr_spawn_work_entry_s* queue_now = nullptr;
    if (effect->age < (double)emitter->common.delay_spawning && !entry->spawn_locations) {
        // In its spawn delay the emitter keeps the effect alive but neither ages nor spawns. A loop
        // can take the effect back into the delay while the emitter's particles live: they keep
        // their instance rows, and their bounds start afresh as on every tick.
        emitter->state_flags |= VYR_EMITTER_STATE_TELEPORT;
        effect->active_emitters++;
        emitter->bounds_min = {kFarAway, kFarAway, kFarAway};
        emitter->bounds_max = {-kFarAway, -kFarAway, -kFarAway};
        if (entry->shared_properties && has_bank) vyr__keep_live_instances(stage, effect, emitter, entry, live, has_group || warming_up);
        else emitter->instance_count = live;
    } else {
        entry->effect_flags = effect->effect_flags & (has_group ? ~kOrdered : ~0u);
        emitter->state_flags |= vyr__effect_flags(effect) & (VYR_EFFECT_TELEPORT | VYR_EFFECT_NO_TRAIL);
        if (!vyr__emits_from_another_emitter(type)) emitter->state_flags |= vyr__effect_flags(effect) & VYR_EFFECT_SOFT_EXPIRED;
        entry->global_values = effect->global_values;
        entry->overall_scale = effect->overall_scale;
        entry->effect_slot = slot;
        emitter->bounds_min = {kFarAway, kFarAway, kFarAway};
        emitter->bounds_max = {-kFarAway, -kFarAway, -kFarAway};

        vyr__place_emitter(stage, effect, emitter, entry, translation, angles);
        entry->rotation = emitter->rotation;
        // An emitter without its records or bank spawns nothing but still runs its clock.
        if (entry->shared_properties && has_bank) queue_now = vyr__spawn_from_emitter(stage, effect, emitter, entry, e, warming_up);
        else emitter->instance_count = live;

        if (vyr__advance_emitter_clock(stage, emitter)) effect->active_emitters++;
    }

    // Lists.
    if (warming_up) {
        vyr__stage_list_append(&stage->control_emitters, e);
    } else {
        effect->emitters[next_list].push_back(e);
        if (!has_group) vyr__stage_list_append(&stage->control_emitters, e);
    }

    // A small job runs here at once, once the step is done with the emitter; a larger one is parked
    // too and goes out with the tick's spawn phase, ahead of the entries parked for their order.
    if (queue_now && vyr__spawn_job_stays_inline(queue_now)) vyr__run_job(&stage->work_queue, vyr_work_queue_entry_s{vyr__do_spawn_work, queue_now});
    else if (queue_now) stage->queued_spawn_entries.push_back(queue_now);
}

void vyr__simulate_effect_spawn(vyr_stage_s* stage, vyr_effect_index_s index, uint32_t next_list) {
    if (!stage || index.slot >= stage->effect_states.size) return;
    next_list &= 1u;
    const bool warming_up = (vyr__stage_flags(stage) & VYR_STAGE_WARMING_UP) != 0;
    const uint32_t current = stage->active_list & 1u;
    const double dt = stage->frame_delta_ms;
    const uint32_t slot = index.slot;
    vyr_effect_state_s* effect = &stage->effect_states.data[slot];

    // Location clocks, lists and the tick's ranges.
    if ((vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && effect->spawn_locations) vyr__advance_location_clocks(effect->spawn_locations, dt);
    if (!warming_up && effect->emitters[next_list].data) effect->emitters[next_list].clear();
    effect->emitter_count_this_tick = effect->emitters[current].size;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] = 0;
        effect->layer_ranges[VYR_LAYER_RANGE_FIRST + layer] = stage->layer_counts[layer];
    }
    effect->instance_total = 0;
    effect->previous_world_position = effect->world_position;
    effect->age_seconds = effect->age / 1000.0;

    // Graphs.
    vyr__sample_effect_graphs(effect);

    // The host's update callback may change the effect; everything below reads it again.
    if (effect->descriptor && effect->descriptor->update_callback) {
        effect->descriptor->update_callback(stage, vyr__effect_handle(stage, slot));
        effect = &stage->effect_states.data[slot];
    }

    // Ordering lists at the start of the tick.
    if (effect->effect_flags & kOrdered) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            effect->layer_ranges[VYR_LAYER_RANGE_LIST_START + layer] = vyr__effect_ordering_list(effect, layer)->size;
        }
    }

    // Placement, clocks, bookmarks.
    vyr__place_effect(stage, effect);
    effect->running_time += dt;
    effect->age += dt;
    const float loop_length = effect->descriptor ? effect->descriptor->common.loop_length : 0.0f;
    if (loop_length > 0.0f && effect->age > loop_length) {
        effect->age = vyr__wrap_loop_age(effect->age, loop_length);
        if (effect->bookmark_times[0] != 0.0f) effect->bookmarks_crossed = 0;
    }
    vyr__cross_bookmarks(effect);

    // Idle time.
    if (effect->active_emitters != 0 || (vyr__effect_flags(effect) & (VYR_EFFECT_HAS_SPAWN_LOCATIONS | VYR_EFFECT_SOFT_EXPIRED)) == VYR_EFFECT_HAS_SPAWN_LOCATIONS) {
        effect->idle_time = 0.0f;
    } else {
        effect->idle_time += (float)dt;
    }
    if (vyr__effect_flags(effect) & VYR_EFFECT_HARD_EXPIRED) {
        effect->idle_timeout = 1.0f;
        effect->active_emitters = 0;
    }

    // Depth.
    if (vyr__stage_flags(stage) & VYR_STAGE_ORDER_EFFECTS) index.depth = vyr__camera_depth(stage, effect->world_position);

    // Expiry.
    vyr_vector_t<vyr_effect_index_s>* next = &stage->active_effects[next_list];
    if (effect->idle_timeout >= effect->idle_time) {
        if (!warming_up) vyr__stage_list_append(next, index);
    } else if (!(vyr__effect_flags(effect) & VYR_EFFECT_HARD_EXPIRED)) {
        vyr__effect_set_flags(effect, VYR_EFFECT_HARD_EXPIRED);
        if (!warming_up) vyr__stage_list_append(next, index);
    } else if (!warming_up) {
        pthread_mutex_lock(&stage->slot_mutex);
        // Atomic: the host may be testing the slot's handles (vyr__effect_handle) meanwhile.
        if (slot < stage->effect_generations.size) __atomic_fetch_add(&stage->effect_generations.data[slot], 1u, __ATOMIC_RELAXED);
        vyr__stage_list_append(&stage->free_effects, index);
        pthread_mutex_unlock(&stage->slot_mutex);
    }

    // The emitters.
    effect->active_emitters = 0;
    const bool expired = (vyr__effect_flags(effect) & VYR_EFFECT_HARD_EXPIRED) != 0;
    for (uint32_t k = 0; k < effect->emitter_count_this_tick; k++) {
        const uint32_t e = effect->emitters[current].data[k];
        if (e >= stage->particle_emitter_states.size) continue;
        if (expired) {
            stage->particle_emitter_states.data[e].state_flags |= VYR_EMITTER_STATE_EXPIRED;
            if (!warming_up) vyr__release_emitter(stage, e);
            continue;
        }
        vyr__simulate_emitter(stage, effect, slot, e, next_list, warming_up);
    }
}
