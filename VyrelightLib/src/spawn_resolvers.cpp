// The spawn values a spawn job takes once from its emitter's graphs: the samples scaled by the
// effect's global values of the tick.

#include "vyr/descriptor.h"
#include "vyr/spawn_sequences.h"

// Scales an emitter's sampled emission, spin and size by the tick's global values. Each function
// works only from its arguments, and global_values must hold every vyr_global_value_ index it
// reads. Emission scales splatter alone: a sample of 10 under a global of 0.5 gives 5, while
// pitch, yaw and range pass through.
vyr_spawn_emission_s vyr__resolve_spawn_emission(float splatter, float pitch, float yaw, float range, const float* global_values) {
    vyr_spawn_emission_s values;
    values.splatter = splatter * global_values[vyr_global_value_splatter];
    values.pitch = pitch;
    values.yaw = yaw;
    values.range = range;
    return values;
}

// Base and variation of an axis share one factor, so their ratio holds and a global of 0 stops
// both.
vyr_spawn_spin_s vyr__resolve_spawn_spin(float base_roll, float base_pitch, float base_yaw, float variation_roll, float variation_pitch,
                                         float variation_yaw, const float* global_values) {
    const float roll = global_values[vyr_global_value_roll_spin];
    const float pitch = global_values[vyr_global_value_pitch_spin];
    const float yaw = global_values[vyr_global_value_yaw_spin];
    vyr_spawn_spin_s values;
    values.roll = base_roll * roll;
    values.pitch = base_pitch * pitch;
    values.yaw = base_yaw * yaw;
    values.roll_variation = variation_roll * roll;
    values.pitch_variation = variation_pitch * pitch;
    values.yaw_variation = variation_yaw * yaw;
    return values;
}

vyr_spawn_size_s vyr__resolve_spawn_size(float base_width, float base_height, float variation_width, float variation_height,
                                         uint32_t property_flags, uint32_t effect_flags, const float* global_values) {
    const float width = global_values[vyr_global_value_width];
    const float height = global_values[vyr_global_value_height];
    vyr_spawn_size_s values;
    values.width = base_width * width;
    // Uniform size ignores base_height. With base_width 10, width global 2 and height global 3,
    // the height is 20 under the effect flag and 30 without it.
    if (!(property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE)) values.height = base_height * height;
    else if (effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) values.height = values.width;
    else values.height = base_width * height;
    // The uniform flags do not reach the variations: each keeps its own axis and global.
    values.width_variation = variation_width * width;
    values.height_variation = variation_height * height;
    return values;
}
