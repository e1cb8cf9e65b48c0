// The spawn values a spawn job takes once from its emitter's graphs: the samples scaled by the
// effect's global values of the tick, from plain values or read from the job's records.

#include "vyrelight.h"
#include "spawn/spawn_frame.h"

// Only splatter is scaled by a global value; pitch, yaw and range pass through as sampled.
// global_values is indexed without a null check, so the caller must supply an array that reaches
// the splatter index.
vyr_spawn_emission_s vyr__resolve_spawn_emission(float splatter, float pitch, float yaw, float range, const float* global_values) {
    vyr_spawn_emission_s values;
    values.splatter = splatter * global_values[vyr_global_value_splatter];
    values.pitch = pitch;
    values.yaw = yaw;
    values.range = range;
    return values;
}

// Each axis has one factor, applied to base and variation alike, so the proportion between them
// holds: a base of 2 and a variation of 0.5 under a global of 3 become 6 and 1.5. A global of zero
// therefore stills both parts of that axis.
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

// Base and variation are kept apart in the result. The two flag words come from different owners,
// the emitter's properties and the effect, and only the base height depends on them.
vyr_spawn_size_s vyr__resolve_spawn_size(float base_width, float base_height, float variation_width, float variation_height,
                                         uint32_t property_flags, uint32_t effect_flags, const float* global_values) {
    const float width = global_values[vyr_global_value_width];
    const float height = global_values[vyr_global_value_height];
    vyr_spawn_size_s values;
    values.width = base_width * width;
    // With uniform size the height derives from base_width and base_height is ignored. Take a base
    // of 10 by 4 and globals of 2 and 3: without the property flag the result is 20 by 12, with it
    // 20 by 30, and with the effect flag as well 20 by 20, because the finished width is copied
    // and the global height drops out.
    if (!(property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE)) values.height = base_height * height;
    else if (effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) values.height = values.width;
    else values.height = base_width * height;
    // The variations stay per axis whatever the flags say, so each keeps its own sample and its
    // own global factor.
    values.width_variation = variation_width * width;
    values.height_variation = variation_height * height;
    return values;
}

// ------------------------------------------------------------------------------------------------
// The record-reading forms
// ------------------------------------------------------------------------------------------------

static const float vyr__unit_global_values[vyr_global_value_count] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// An entry without global values gets a table of ones, which leaves every sample unscaled and
// spares the plain forms a null case. The table must gain a 1.0f for each global value added to
// the enumeration, since C++ fills missing elements with zero and would silently zero whatever
// they scale.
static const float* vyr__entry_global_values(const vyr_spawn_work_entry_s* entry) {
    return entry->global_values ? entry->global_values : vyr__unit_global_values;
}

// The emitter's graph at `index` of its list, at the spawn's age.
static float vyr__spawn_sample(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t index) {
    return vyr__sample_emitter_graph(emitter, index, entry->emitter_age);
}

vyr_spawn_emission_s vyr__resolve_spawn_emission(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    return vyr__resolve_spawn_emission(vyr__spawn_sample(entry, emitter, vyr_emitter_graph_splatter),
                                       vyr__spawn_sample(entry, emitter, vyr_emitter_graph_emission_pitch),
                                       vyr__spawn_sample(entry, emitter, vyr_emitter_graph_emission_yaw),
                                       vyr__spawn_sample(entry, emitter, vyr_emitter_graph_emission_range), vyr__entry_global_values(entry));
}

// The six samples are all floats, so swapped arguments would still compile: the bases come first,
// then the variations, each as roll, pitch, yaw.
vyr_spawn_spin_s vyr__resolve_spawn_spin(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    return vyr__resolve_spawn_spin(vyr__spawn_sample(entry, emitter, vyr_emitter_graph_base_roll_spin), vyr__spawn_sample(entry, emitter, vyr_emitter_graph_base_pitch_spin),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_base_yaw_spin),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_variation_roll_spin),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_variation_pitch_spin),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_variation_yaw_spin), vyr__entry_global_values(entry));
}

vyr_spawn_size_s vyr__resolve_spawn_size(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    return vyr__resolve_spawn_size(vyr__spawn_sample(entry, emitter, vyr_emitter_graph_base_width), vyr__spawn_sample(entry, emitter, vyr_emitter_graph_base_height),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_variation_width),
                                   vyr__spawn_sample(entry, emitter, vyr_emitter_graph_variation_height), emitter.common.property_flags, entry->effect_flags,
                                   vyr__entry_global_values(entry));
}
