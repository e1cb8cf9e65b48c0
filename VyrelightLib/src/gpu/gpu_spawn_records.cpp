// Building the records a GPU emitter's particles are generated from: the spawn block of one tick
// (from the spawn work entry and the emitter's state) and one spawn run, with its multipliers, per
// user spawn location that gives the emitter particles.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "spawn/emission_directions.h"
#include "spawn/emission_shapes.h"
#include "spawn/spawn_frame.h"

namespace {

void store3(float* out, vyr_vec3_t v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void store_quaternion(float* out, vyr_quaternion_t q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

uint32_t at_most_16_bits(uint32_t value) {
    return value < 0xFFFFu ? value : 0xFFFFu;
}

} // namespace

void vyr__build_gpu_spawn_block(vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter,
                                vyr_gpu_spawn_block_s* block) {
    memset(block, 0, sizeof *block);
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    const vyr_common_state_properties_s& common = emitter->common;
    const uint32_t a = common.state_flags;
    const uint32_t b = common.property_flags;
    const uint32_t state = emitter->state_flags;
    const uint32_t profile = common.control_profile;
    const uint32_t type = entry->emission_type;
    const bool relative = (a & VYR_STATE_RELATIVE_POSITION) != 0;
    const bool point_type = type == vyr_emission_point || type == vyr_emission_user;
    const float age = entry->emitter_age;
    static const float no_globals[vyr_global_value_count] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const float* globals = entry->global_values ? entry->global_values : no_globals;

    const vyr_spawn_emission_s emission = vyr__resolve_spawn_emission(entry, *emitter);
    const uint32_t angle_setting = properties ? properties->angle_setting : 0u;
    const vyr_angle_steps_s emission_steps = properties ? properties->emission_steps : vyr_angle_steps_s{};
    const vyr_angle_steps_s roll_steps = properties ? properties->roll_steps : vyr_angle_steps_s{};
    const uint32_t direction = properties ? properties->emission_direction : (uint32_t)vyr_direction_specified;
    const vyr_image_data_s* image = common.image;
    const float frames = image ? image->frame_count : 0.0f;

    // Flags.
    uint32_t flags = 0;
    if (relative) flags |= VYR_GPU_SPAWN_RELATIVE;
    if (a & VYR_STATE_RANDOM_COLOR) flags |= VYR_GPU_SPAWN_RANDOM_VALUE;
    if ((a & VYR_STATE_IMAGE_RANDOM_START_FRAME) && frames > 1.0f) flags |= VYR_GPU_SPAWN_RANDOM_FRAME;
    if (b & VYR_PROPERTY_BASE_UNIFORM_SIZE) flags |= VYR_GPU_SPAWN_UNIFORM_SIZE;
    if (state & vyr_state_billboard_3d) flags |= VYR_GPU_SPAWN_BILLBOARD_3D;
    if (angle_setting & VYR_ANGLE_SPECIFY_PITCH) flags |= VYR_GPU_SPAWN_FIXED_PITCH;
    if (angle_setting & VYR_ANGLE_SPECIFY_YAW) flags |= VYR_GPU_SPAWN_FIXED_YAW;
    if (angle_setting & VYR_ANGLE_SPECIFY_ROLL) flags |= VYR_GPU_SPAWN_FIXED_ROLL;
    if (state & vyr_state_relative_angle) flags |= VYR_GPU_SPAWN_RELATIVE_ANGLE;
    const bool stepped = emission_steps.distribution != vyr_angle_distribution_random && (point_type || direction == vyr_direction_specified);
    if (emission.range != 0.0f && !stepped) flags |= VYR_GPU_SPAWN_CONE;
    const uint32_t offset_noise = vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_value;
    if (profile & offset_noise) flags |= VYR_GPU_SPAWN_NOISE_OFFSETS;
    const bool noise = (profile & (offset_noise | vyr_profile_noise_white)) != 0;
    if (noise) flags |= VYR_GPU_SPAWN_NOISE;
    if (type == vyr_emission_user) flags |= VYR_GPU_SPAWN_USER;
    if (a & VYR_STATE_FILL_AREA) flags |= VYR_GPU_SPAWN_FILL_AREA;
    if (b & VYR_PROPERTY_AREA_OPEN_ENDS) flags |= VYR_GPU_SPAWN_OPEN_ENDS;
    if (a & VYR_STATE_UNIFORM_DISTRIBUTION) flags |= VYR_GPU_SPAWN_UNIFORM;
    if (!point_type) flags |= VYR_GPU_SPAWN_SHAPE;
    uint32_t dims[3] = {1, 1, 1};
    const uint32_t grid = vyr__generated_grid_setup(entry, *emitter, dims);
    flags |= grid & (VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_GRID_RANDOM | VYR_GPU_SPAWN_GRID_REVERSE);
    if (stepped) flags |= VYR_GPU_SPAWN_EMISSION_STEPS;
    if (roll_steps.distribution != vyr_angle_distribution_random && !(state & vyr_state_billboard_3d) && !(angle_setting & VYR_ANGLE_SPECIFY_ROLL)) {
        flags |= VYR_GPU_SPAWN_ROLL_STEPS;
    }

    block->uid_counter = entry->uid_counter;
    block->flags = flags;
    block->run_count = entry->run_count;
    store3(block->direction, vyr__orient_emission_direction(*emitter, vyr_emission_point, {0.0f, 1.0f, 0.0f}, emission.pitch, emission.yaw, nullptr));
    if (flags & VYR_GPU_SPAWN_CONE) block->cone_cos = cosf(emission.range * 0.5f);
    if (!(a & (VYR_STATE_RELATIVE_POSITION | VYR_STATE_EMITTER_HANDLE_AUTO_CENTER))) {
        store3(block->rotated_handle, vyr__rotate_vector_quaternion(emitter->rotation, emitter->handle));
    }
    block->splatter = emission.splatter;
    if (noise && shared) {
        const float seconds = age * 0.001f;
        block->noise_step[0] = shared->base_noise_step_x * seconds;
        block->noise_step[1] = shared->base_noise_step_y * seconds;
        block->noise_step[2] = shared->base_noise_step_z * seconds;
        block->noise_resolution = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_noise_resolution, age) + 0.01f;
        block->noise_offset_variation = shared->noise_offset_variation;
        if (entry->effect_slot < stage->effect_states.size) block->noise_offset = stage->effect_states.data[entry->effect_slot].noise_base_offset;
    }
    block->angle_offset_pitch = common.angle_offset_pitch;
    block->angle_offset_yaw = common.angle_offset_yaw;
    block->angle_offset_roll = common.angle_offset;
    block->frame_count = frames;

    const vyr_spawn_size_s size = vyr__resolve_spawn_size(entry, *emitter);
    block->base_width = size.width;
    block->base_height = size.height;
    block->width_variation = size.width_variation;
    block->height_variation = size.height_variation;

    const float frame_length = (float)stage->frame_delta_ms;
    block->frame_length = frame_length;
    // A frame of no length gives no cap on the inverse life.
    block->inverse_frame_length = frame_length > 0.0f ? 1.0f / frame_length : 0.0f;
    block->overall_scale = entry->overall_scale;
    block->velocity = globals[vyr_global_value_velocity];

    const float life = globals[vyr_global_value_life];
    block->base_life = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_base_life, age) * life;
    block->life_variation = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_life, age) * life;
    if ((state & vyr_state_wrap_single) && (vyr__stage_flags(stage) & VYR_STAGE_LOOPED_RECORDING)) block->base_life = stage->recording_loop_length;
    const float weight = globals[vyr_global_value_weight];
    block->base_weight = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_base_weight, age) * weight;
    block->weight_variation = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_weight, age) * weight;

    const vyr_spawn_spin_s spin = vyr__resolve_spawn_spin(entry, *emitter);
    block->spin[0] = spin.roll;
    block->spin[1] = spin.pitch;
    block->spin[2] = spin.yaw;
    block->spin_variation[0] = spin.roll_variation;
    block->spin_variation[1] = spin.pitch_variation;
    block->spin_variation[2] = spin.yaw_variation;
    if (properties) {
        block->impulse = properties->spawn_impulse;
        block->impulse_variation = properties->spawn_impulse_variation;
    }
    if (shared) block->image_start_frame = shared->image_start_frame;

    const float arc_size = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_arc_size, age);
    const float arc_offset = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_arc_offset, age);
    if (type == vyr_emission_ellipse) {
        vyr__ellipse_band(arc_size, arc_offset, &block->arc[0], &block->arc[1]);
    } else if (type == vyr_emission_disc) {
        block->arc[0] = arc_size < 0.0f ? 0.0f : (arc_size > VYR_TWO_PI ? VYR_TWO_PI : arc_size);
        block->arc[1] = arc_offset;
    } else {
        block->arc[0] = arc_size;
        block->arc[1] = arc_offset;
    }
    block->spawned_before = entry->uid_counter - entry->emitter_index * 0x9E3779B9u;

    block->emitter_size[0] = emitter->emitter_size[0];
    block->emitter_size[1] = emitter->emitter_size[1];
    block->emitter_size[2] = emitter->emitter_size[2];
    block->emission_type = type;
    const vyr_quaternion_t identity = {1.0f, 0.0f, 0.0f, 0.0f};
    store_quaternion(block->rotation, relative ? identity : emitter->rotation);
    const float hp = -emission.pitch * 0.5f, hy = emission.yaw * 0.5f;
    const vyr_quaternion_t qx = {cosf(hp), sinf(hp), 0.0f, 0.0f};
    const vyr_quaternion_t qy = {cosf(hy), 0.0f, sinf(hy), 0.0f};
    vyr_quaternion_t orientation = qx * qy;
    if (!relative) orientation = orientation * emitter->rotation;
    store_quaternion(block->orientation, orientation);
    store3(block->handle, emitter->handle);
    block->emission_direction = direction;
    if (grid & VYR_GPU_SPAWN_GRID) {
        block->grid_start = entry->grid_start;
        for (uint32_t i = 0; i < 3; i++) block->grid_points[i] = dims[i] ? dims[i] : 1;
    }
    store3(block->step_axis, vyr__orient_emission_direction(*emitter, type, {0.0f, 0.0f, 1.0f}, emission.pitch, emission.yaw, nullptr));
    block->emission_range = emission.range;
    block->emission_jitter = emission_steps.jitter;
    block->roll_jitter = roll_steps.jitter;
    block->divisions = at_most_16_bits(emission_steps.divisions) | at_most_16_bits(roll_steps.divisions) << 16;
    block->distributions = (emission_steps.distribution & 3u) | (roll_steps.distribution & 3u) << 2 | (emission_steps.flags & 0xFu) << 4 |
                           (roll_steps.flags & 0xFu) << 8;
    block->emitter_position = emitter->emitter_index;
}

bool vyr__build_gpu_spawn_run(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* spawn_run, uint32_t first_particle,
                              vyr_gpu_spawn_run_s* run, vyr_gpu_spawn_multipliers_s* multipliers) {
    memset(run, 0, sizeof *run);
    if (multipliers) memset(multipliers, 0, sizeof *multipliers);
    const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, spawn_run);
    const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, spawn_run);
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;

    run->location_id = (spawn_run->location & VYR_LOCATION_INDEX_MASK) | (location ? location->generation << VYR_LOCATION_INDEX_BITS : 0u);
    run->first_particle = first_particle;
    run->count = spawn_run->count;
    run->none = VYR_NONE;
    const vyr_vec3_t offset = spawn_run->offset;
    const vyr_vec3_t position = location ? location->position : vyr_vec3_t{0.0f, 0.0f, 0.0f};
    const vyr_vec3_t previous = location ? location->previous_position : vyr_vec3_t{0.0f, 0.0f, 0.0f};
    store3(run->position, {position.x + offset.x, position.y + offset.y, position.z + offset.z});
    store3(run->previous_position, {previous.x + offset.x, previous.y + offset.y, previous.z + offset.z});
    run->rotation = location ? location->rotation : VYR_PACKED_IDENTITY_ROTATION;
    if (set && (set->flags & VYR_LOCATION_SET_ROTATED) && location && location->rotation != VYR_PACKED_IDENTITY_ROTATION) {
        run->flags |= VYR_GPU_RUN_ROTATED;
        const float x = (float)(int16_t)(uint16_t)location->rotation / 32767.0f;
        const float w = (float)(int16_t)(uint16_t)(location->rotation >> 48) / 32767.0f;
        run->roll = 2.0f * atan2f(x, w);
    }
    run->user_data = settings ? settings->user_data : 0u;
    run->step_start = spawn_run->sequence_start;

    if (!multipliers || !location || !settings || !(location->flags & (VYR_LOCATION_PARTICLE_SCALED | VYR_LOCATION_EMITTER_SIZED))) return false;
    multipliers->particle_width = settings->particle_width;
    multipliers->particle_height = (entry->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) ? settings->particle_width : settings->particle_height;
    multipliers->velocity = settings->velocity;
    multipliers->inverse_life = settings->life > 0.0f ? 1.0f / settings->life : 3.4028235e38f;
    multipliers->spin = settings->spin;
    multipliers->intensity = settings->intensity;
    multipliers->splatter = settings->splatter;
    multipliers->weight = settings->weight;
    multipliers->noise_offset = settings->noise_offset;
    multipliers->emitter_size[0] = settings->width;
    multipliers->emitter_size[1] = settings->height;
    multipliers->emitter_size[2] = settings->depth;
    if (settings->life != 1.0f) run->flags |= VYR_GPU_RUN_LIFE;
    return true;
}
