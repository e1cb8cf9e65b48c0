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

// Turns the CPU-side spawn state into the fixed records a GPU generates particles from. The block
// builder resolves the entry's optional pointers into one source record, works out the switches,
// then passes both to four fillers, some of which test those switches, so the switches have to
// come first. The run builder works on its own: it resolves one user spawn location into a run and
// reports whether it also filled a multiplier record. Both builders zero their output before
// writing, so a field that is skipped reads as 0.
void store3(float* out, vyr_vec3_t v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Written member by member as x, y, z, w, because the struct's own order differs: the initialisers
// below put w first. A plain memory copy would shift the components.
void store_quaternion(float* out, vyr_quaternion_t q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Saturates instead of wrapping, so a value fits one half of a packed word: 70000 becomes 65535,
// where plain truncation would give 4464.
uint32_t at_most_16_bits(uint32_t value) {
    return value < 0xFFFFu ? value : 0xFFFFu;
}

// What the parts of a spawn block read of the entry and its emitter.
struct block_source_s {
    vyr_stage_s* stage;
    const vyr_spawn_work_entry_s* entry;
    const vyr_particle_emitter_state_s* emitter;
    const vyr_particle_emitter_properties_s* properties; // may be null
    const vyr_shared_emitter_properties_s* shared;       // may be null
    uint32_t type;                                       // emission type
    bool relative;
    float age;                                           // the emitter's age at the spawn, ms
    const float* globals;                                // the effect's global values (1 each without)
    vyr_spawn_emission_s emission;
    vyr_angle_steps_s emission_steps;
    vyr_angle_steps_s roll_steps;
    uint32_t direction;                                  // emission direction
    uint32_t angle_setting;
    float frames;                                        // of the emitter's shape
};

// The block's switches (VYR_GPU_SPAWN_*), with the grid's points per axis in `dims`.
uint32_t block_flags(const block_source_s& src, uint32_t dims[3]) {
    const vyr_common_state_properties_s& common = src.emitter->common;
    const uint32_t a = common.state_flags;
    const uint32_t b = common.property_flags;
    const uint32_t state = src.emitter->state_flags;
    const uint32_t profile = common.control_profile;
    // Point and user emission have no shape to spread over: they get no shape switch, and their
    // emission steps apply whatever the direction mode.
    const bool point_type = src.type == vyr_emission_point || src.type == vyr_emission_user;
    uint32_t flags = 0;
    if (src.relative) flags |= VYR_GPU_SPAWN_RELATIVE;
    if (a & VYR_STATE_RANDOM_COLOR) flags |= VYR_GPU_SPAWN_RANDOM_VALUE;
    // With one frame there is nothing to pick from, and an emitter without an image has a frame
    // count of 0, so both leave the switch off.
    if ((a & VYR_STATE_IMAGE_RANDOM_START_FRAME) && src.frames > 1.0f) flags |= VYR_GPU_SPAWN_RANDOM_FRAME;
    if (b & VYR_PROPERTY_BASE_UNIFORM_SIZE) flags |= VYR_GPU_SPAWN_UNIFORM_SIZE;
    if (state & vyr_state_billboard_3d) flags |= VYR_GPU_SPAWN_BILLBOARD_3D;
    if (src.angle_setting & VYR_ANGLE_SPECIFY_PITCH) flags |= VYR_GPU_SPAWN_FIXED_PITCH;
    if (src.angle_setting & VYR_ANGLE_SPECIFY_YAW) flags |= VYR_GPU_SPAWN_FIXED_YAW;
    if (src.angle_setting & VYR_ANGLE_SPECIFY_ROLL) flags |= VYR_GPU_SPAWN_FIXED_ROLL;
    if (state & vyr_state_relative_angle) flags |= VYR_GPU_SPAWN_RELATIVE_ANGLE;
    // A shaped emitter steps its emission angles only when its direction is the specified one;
    // with another direction mode the configured steps are ignored and a non-zero range becomes a
    // cone.
    const bool stepped = src.emission_steps.distribution != vyr_angle_distribution_random && (point_type || src.direction == vyr_direction_specified);
    if (src.emission.range != 0.0f && !stepped) flags |= VYR_GPU_SPAWN_CONE;
    // White noise is left out of this mask on purpose of the two tests below: it turns on the
    // noise switch but not the noise offsets.
    const uint32_t offset_noise = vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_value;
    if (profile & offset_noise) flags |= VYR_GPU_SPAWN_NOISE_OFFSETS;
    if (profile & (offset_noise | vyr_profile_noise_white)) flags |= VYR_GPU_SPAWN_NOISE;
    if (src.type == vyr_emission_user) flags |= VYR_GPU_SPAWN_USER;
    if (a & VYR_STATE_FILL_AREA) flags |= VYR_GPU_SPAWN_FILL_AREA;
    if (b & VYR_PROPERTY_AREA_OPEN_ENDS) flags |= VYR_GPU_SPAWN_OPEN_ENDS;
    if (a & VYR_STATE_UNIFORM_DISTRIBUTION) flags |= VYR_GPU_SPAWN_UNIFORM;
    if (!point_type) flags |= VYR_GPU_SPAWN_SHAPE;
    // The returned word is masked so that no bit other than the three grid switches can leak into
    // the block's flags.
    const uint32_t grid = vyr__generated_grid_setup(src.entry, *src.emitter, dims);
    flags |= grid & (VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_GRID_RANDOM | VYR_GPU_SPAWN_GRID_REVERSE);
    if (stepped) flags |= VYR_GPU_SPAWN_EMISSION_STEPS;
    // Roll steps give way to a 3D billboard and to a specified roll, so neither is ever combined
    // with them.
    if (src.roll_steps.distribution != vyr_angle_distribution_random && !(state & vyr_state_billboard_3d) &&
        !(src.angle_setting & VYR_ANGLE_SPECIFY_ROLL)) {
        flags |= VYR_GPU_SPAWN_ROLL_STEPS;
    }
    return flags;
}

// The emitter's direction, cone, rotated handle and splatter, and the noise offsets and resolution.
void fill_block_emission(const block_source_s& src, vyr_gpu_spawn_block_s* block) {
    const vyr_particle_emitter_state_s* emitter = src.emitter;
    const uint32_t a = emitter->common.state_flags;
    // Oriented as for a point emitter whatever the real emission type is, starting from +Y. The
    // step axis in fill_block_steps passes the real type instead.
    store3(block->direction, vyr__orient_emission_direction(*emitter, vyr_emission_point, {0.0f, 1.0f, 0.0f}, src.emission.pitch, src.emission.yaw, nullptr));
    // The range is the full opening angle, so half of it is measured from the axis: a range of 90
    // degrees in radians stores cos(45 degrees), about 0.707. Stepped emission has no cone and
    // keeps 0.
    if (block->flags & VYR_GPU_SPAWN_CONE) block->cone_cos = cosf(src.emission.range * 0.5f);
    // Relative and auto-centred emitters keep a zero rotated handle; the unrotated one is still
    // stored by fill_block_shape.
    if (!(a & (VYR_STATE_RELATIVE_POSITION | VYR_STATE_EMITTER_HANDLE_AUTO_CENTER))) {
        store3(block->rotated_handle, vyr__rotate_vector_quaternion(emitter->rotation, emitter->handle));
    }
    block->splatter = src.emission.splatter;
    if ((block->flags & VYR_GPU_SPAWN_NOISE) && src.shared) {
        // Age is in milliseconds and the base steps are scaled by seconds: a step of 0.5 at age
        // 2000 gives 1.0.
        const float seconds = src.age * 0.001f;
        block->noise_step[0] = src.shared->base_noise_step_x * seconds;
        block->noise_step[1] = src.shared->base_noise_step_y * seconds;
        block->noise_step[2] = src.shared->base_noise_step_z * seconds;
        // The added 0.01 keeps the resolution above zero when the graph gives 0.
        block->noise_resolution = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_noise_resolution, src.age) + 0.01f;
        block->noise_offset_variation = src.shared->noise_offset_variation;
        // A slot beyond the stage's effect states is not read; the offset then stays 0.
        if (src.entry->effect_slot < src.stage->effect_states.size) block->noise_offset = src.stage->effect_states.data[src.entry->effect_slot].noise_base_offset;
    }
}

// What every particle starts with: angle offsets, size, frame length, velocity, life, weight, spin,
// impulse and image frame, with the effect's global values.
void fill_block_particle_values(const block_source_s& src, vyr_gpu_spawn_block_s* block) {
    vyr_stage_s* stage = src.stage;
    const vyr_particle_emitter_state_s* emitter = src.emitter;
    const vyr_common_state_properties_s& common = emitter->common;
    const float age = src.age;
    block->angle_offset_pitch = common.angle_offset_pitch;
    block->angle_offset_yaw = common.angle_offset_yaw;
    block->angle_offset_roll = common.angle_offset;
    block->frame_count = src.frames;
    const vyr_spawn_size_s size = vyr__resolve_spawn_size(src.entry, *emitter);
    block->base_width = size.width;
    block->base_height = size.height;
    block->width_variation = size.width_variation;
    block->height_variation = size.height_variation;
    const float frame_length = (float)stage->frame_delta_ms;
    block->frame_length = frame_length;
    // A frame of no length gives no cap on the inverse life.
    block->inverse_frame_length = frame_length > 0.0f ? 1.0f / frame_length : 0.0f;
    block->overall_scale = src.entry->overall_scale;
    block->velocity = src.globals[vyr_global_value_velocity];
    const float life = src.globals[vyr_global_value_life];
    // Life and its variation take the same global multiplier, which keeps their ratio: 1000 and
    // 200 with a multiplier of 0.5 become 500 and 100.
    block->base_life = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_base_life, age) * life;
    block->life_variation = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_life, age) * life;
    // Has to follow the graph sample above, since it replaces the scaled life outright: in a
    // looped recording the base life is exactly the loop's length, with no global multiplier.
    if ((emitter->state_flags & vyr_state_wrap_single) && (vyr__stage_flags(stage) & VYR_STAGE_LOOPED_RECORDING)) block->base_life = stage->recording_loop_length;
    const float weight = src.globals[vyr_global_value_weight];
    block->base_weight = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_base_weight, age) * weight;
    block->weight_variation = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_variation_weight, age) * weight;
    const vyr_spawn_spin_s spin = vyr__resolve_spawn_spin(src.entry, *emitter);
    // Spin is stored as roll, pitch, yaw; the variations below must keep the same order.
    block->spin[0] = spin.roll;
    block->spin[1] = spin.pitch;
    block->spin[2] = spin.yaw;
    block->spin_variation[0] = spin.roll_variation;
    block->spin_variation[1] = spin.pitch_variation;
    block->spin_variation[2] = spin.yaw_variation;
    if (src.properties) {
        block->impulse = src.properties->spawn_impulse;
        block->impulse_variation = src.properties->spawn_impulse_variation;
    }
    if (src.shared) block->image_start_frame = src.shared->image_start_frame;
}

// The emission shape: its arc, size, rotation and orientation, handle, direction mode and grid.
void fill_block_shape(const block_source_s& src, const uint32_t dims[3], vyr_gpu_spawn_block_s* block) {
    const vyr_spawn_work_entry_s* entry = src.entry;
    const vyr_particle_emitter_state_s* emitter = src.emitter;
    const float arc_size = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_arc_size, src.age);
    const float arc_offset = vyr__sample_emitter_graph(*emitter, vyr_emitter_graph_arc_offset, src.age);
    // The meaning of the two arc values depends on the type: an ellipse stores the pair computed
    // by vyr__ellipse_band, the others store size and offset.
    if (src.type == vyr_emission_ellipse) {
        vyr__ellipse_band(arc_size, arc_offset, &block->arc[0], &block->arc[1]);
    } else if (src.type == vyr_emission_disc) {
        // Limits a disc's arc to between nothing and one full turn: -1 becomes 0 and 7 becomes two
        // pi. The offset is not limited.
        block->arc[0] = arc_size < 0.0f ? 0.0f : (arc_size > VYR_TWO_PI ? VYR_TWO_PI : arc_size);
        block->arc[1] = arc_offset;
    } else {
        block->arc[0] = arc_size;
        block->arc[1] = arc_offset;
    }
    // Takes the emitter's own share, its index times the constant, back off the counter. The
    // unsigned arithmetic wraps, so an overflowing product still cancels: for index 2 the share is
    // 0x3C6EF372, and a counter of 0x3C6EF377 leaves 5.
    block->spawned_before = entry->uid_counter - entry->emitter_index * 0x9E3779B9u;
    block->emitter_size[0] = emitter->emitter_size[0];
    block->emitter_size[1] = emitter->emitter_size[1];
    block->emitter_size[2] = emitter->emitter_size[2];
    block->emission_type = src.type;
    const vyr_quaternion_t identity = {1.0f, 0.0f, 0.0f, 0.0f};
    store_quaternion(block->rotation, src.relative ? identity : emitter->rotation);
    // A quaternion holds the cosine and sine of half its angle, hence the halving. Pitch is
    // negated, so a pitch of 90 degrees gives w 0.707 and x -0.707.
    const float hp = -src.emission.pitch * 0.5f, hy = src.emission.yaw * 0.5f;
    const vyr_quaternion_t qx = {cosf(hp), sinf(hp), 0.0f, 0.0f};
    const vyr_quaternion_t qy = {cosf(hy), 0.0f, sinf(hy), 0.0f};
    vyr_quaternion_t orientation = qx * qy;
    // Quaternion products do not commute, so the emitter's rotation must stay the right-hand
    // factor. A relative emitter leaves it out here, just as its stored rotation is the identity.
    if (!src.relative) orientation = orientation * emitter->rotation;
    store_quaternion(block->orientation, orientation);
    store3(block->handle, emitter->handle);
    block->emission_direction = src.direction;
    if (block->flags & VYR_GPU_SPAWN_GRID) {
        block->grid_start = entry->grid_start;
        // An axis with no points counts as one, so the product of the axes cannot become zero
        // through it: 4, 0, 3 is stored as 4, 1, 3.
        for (uint32_t i = 0; i < 3; i++) block->grid_points[i] = dims[i] ? dims[i] : 1;
    }
}

// The emission and roll steps: the step axis, range, jitters, divisions and distributions.
void fill_block_steps(const block_source_s& src, vyr_gpu_spawn_block_s* block) {
    // Turned by the same pitch and yaw as the emission direction, but starting from +Z.
    store3(block->step_axis, vyr__orient_emission_direction(*src.emitter, src.type, {0.0f, 0.0f, 1.0f}, src.emission.pitch, src.emission.yaw, nullptr));
    block->emission_range = src.emission.range;
    block->emission_jitter = src.emission_steps.jitter;
    block->roll_jitter = src.roll_steps.jitter;
    // Emission divisions take the low half and roll divisions the high half: 8 and 4 pack to
    // 0x00040008. Without the limit, a large emission count would spill into the roll half.
    block->divisions = at_most_16_bits(src.emission_steps.divisions) | at_most_16_bits(src.roll_steps.divisions) << 16;
    // From the lowest bit up: two bits of emission distribution, two of roll distribution, four of
    // emission flags, four of roll flags. Distributions 1 and 2 with flags 3 and 0 give 0x39.
    block->distributions = (src.emission_steps.distribution & 3u) | (src.roll_steps.distribution & 3u) << 2 | (src.emission_steps.flags & 0xFu) << 4 |
                           (src.roll_steps.flags & 0xFu) << 8;
    block->emitter_position = src.emitter->emitter_index;
}

} // namespace

void vyr__build_gpu_spawn_block(vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter,
                                vyr_gpu_spawn_block_s* block) {
    memset(block, 0, sizeof *block);
    // The initialiser lists ten ones. If the enum's count grows past ten, the remaining elements
    // become 0 and would wipe out whatever they multiply, so extend the list with it.
    static const float no_globals[vyr_global_value_count] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    block_source_s src;
    src.stage = stage;
    src.entry = entry;
    src.emitter = emitter;
    src.properties = entry->emitter_properties;
    src.shared = entry->shared_properties;
    src.type = entry->emission_type;
    src.relative = (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    src.age = entry->emitter_age;
    // From here on the fillers can index the globals without a null check; properties and shared
    // stay nullable and are tested where they are used.
    src.globals = entry->global_values ? entry->global_values : no_globals;
    src.emission = vyr__resolve_spawn_emission(entry, *emitter);
    src.angle_setting = src.properties ? src.properties->angle_setting : 0u;
    src.emission_steps = src.properties ? src.properties->emission_steps : vyr_angle_steps_s{};
    src.roll_steps = src.properties ? src.properties->roll_steps : vyr_angle_steps_s{};
    src.direction = src.properties ? src.properties->emission_direction : (uint32_t)vyr_direction_specified;
    src.frames = emitter->common.image ? emitter->common.image->frame_count : 0.0f;

    uint32_t dims[3] = {1, 1, 1};
    block->flags = block_flags(src, dims);
    block->uid_counter = entry->uid_counter;
    block->run_count = entry->run_count;
    fill_block_emission(src, block);
    fill_block_particle_values(src, block);
    fill_block_shape(src, dims, block);
    fill_block_steps(src, block);
}

// Returns true only when the multipliers were filled. On false a given multiplier record is all
// zeros, not ones, so it must not be applied. The run itself is complete either way.
bool vyr__build_gpu_spawn_run(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* spawn_run, uint32_t first_particle,
                              vyr_gpu_spawn_run_s* run, vyr_gpu_spawn_multipliers_s* multipliers) {
    memset(run, 0, sizeof *run);
    if (multipliers) memset(multipliers, 0, sizeof *multipliers);
    const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, spawn_run);
    const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, spawn_run);
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;

    // The index sits in the low bits with the generation above it; a run without a location has
    // generation 0.
    run->location_id = (spawn_run->location & VYR_LOCATION_INDEX_MASK) | (location ? location->generation << VYR_LOCATION_INDEX_BITS : 0u);
    run->first_particle = first_particle;
    run->count = spawn_run->count;
    run->none = VYR_NONE;
    const vyr_vec3_t offset = spawn_run->offset;
    const vyr_vec3_t position = location ? location->position : vyr_vec3_t{0.0f, 0.0f, 0.0f};
    const vyr_vec3_t previous = location ? location->previous_position : vyr_vec3_t{0.0f, 0.0f, 0.0f};
    // The same offset goes on both positions, so the movement between them stays the location's
    // own: 5 and 3 with an offset of 1 become 6 and 4, still 2 apart.
    store3(run->position, {position.x + offset.x, position.y + offset.y, position.z + offset.z});
    store3(run->previous_position, {previous.x + offset.x, previous.y + offset.y, previous.z + offset.z});
    run->rotation = location ? location->rotation : VYR_PACKED_IDENTITY_ROTATION;
    // The packed rotation is stored regardless; the switch and the roll angle need both a set
    // marked as rotated and a rotation other than the identity.
    if (set && (set->flags & VYR_LOCATION_SET_ROTATED) && location && location->rotation != VYR_PACKED_IDENTITY_ROTATION) {
        run->flags |= VYR_GPU_RUN_ROTATED;
        // Each component is a signed 16-bit fraction, x in the lowest bits and w in the highest.
        // The cast to int16_t restores the sign before scaling to about -1 to 1.
        const float x = (float)(int16_t)(uint16_t)location->rotation / 32767.0f;
        const float w = (float)(int16_t)(uint16_t)(location->rotation >> 48) / 32767.0f;
        // The rotation about the x axis alone; y and z are not read. With x and w both 0.707,
        // atan2f gives 45 degrees and the roll is 90.
        run->roll = 2.0f * atan2f(x, w);
    }
    run->user_data = settings ? settings->user_data : 0u;
    run->step_start = spawn_run->sequence_start;

    if (!multipliers || !location || !settings || !(location->flags & (VYR_LOCATION_PARTICLE_SCALED | VYR_LOCATION_EMITTER_SIZED))) return false;
    multipliers->particle_width = settings->particle_width;
    // Under the effect's uniform size the width multiplier drives both dimensions and the height
    // setting is ignored.
    multipliers->particle_height = (entry->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) ? settings->particle_width : settings->particle_height;
    multipliers->velocity = settings->velocity;
    // The reciprocal is stored: a life of 2 gives 0.5. A life of zero or less takes the largest
    // finite float, avoiding a division by zero.
    multipliers->inverse_life = settings->life > 0.0f ? 1.0f / settings->life : 3.4028235e38f;
    multipliers->spin = settings->spin;
    multipliers->intensity = settings->intensity;
    multipliers->splatter = settings->splatter;
    multipliers->weight = settings->weight;
    multipliers->noise_offset = settings->noise_offset;
    multipliers->emitter_size[0] = settings->width;
    multipliers->emitter_size[1] = settings->height;
    multipliers->emitter_size[2] = settings->depth;
    // A life multiplier of exactly 1 changes nothing, so its switch stays off. The switch is set
    // only past the early return, so a run flagged for life always has its multipliers.
    if (settings->life != 1.0f) run->flags |= VYR_GPU_RUN_LIFE;
    return true;
}
