// The change tier of each property key: how much of the running preview an edit of it rebuilds.
// Keys the table does not list get the full tier 4.
#include "properties/properties.h"

#include <string.h>

namespace vyr_editor {

constexpr vyr_change_tier kDefaultChangeTier = 4;

struct ChangeTierRow {
    const char* key;
    vyr_change_tier tier;
};

// Tier 0: applied to live particles; 1: the emitter's control data; 3: the effect restarts; 4: a
// restart when the emitter spawns once or the preview is paused. No key has tier 2.
constexpr ChangeTierRow kChangeTiers[] = {
    {"exclude_from_global_hue", 0}, {"ribbon_noise_frequency", 0}, {"ribbon_noise_lock_rate", 0},
    {"ribbon_noise_octaves", 0}, {"ribbon_noise_phase_range", 0}, {"ribbon_noise_speed", 0},

    {"image_animate", 1}, {"image_frame_rate", 1}, {"image_play_once", 1}, {"image_random_start_frame", 1},
    {"image_reverse_animation", 1},

    {"delay_spawning", 3}, {"draw_order_by_age", 3}, {"draw_order_by_depth", 3}, {"guaranteed_draw_order", 3},
    {"match_amount_to_grid_points", 3}, {"noise_base_offset_range", 3}, {"orient_to_camera", 3},
    {"relative_position", 3}, {"ribbon_lag", 3}, {"ribbon_lag_time", 3}, {"ribbon_noise", 3},
    {"ribbon_path_morph", 3}, {"run_on_gpu", 3}, {"single", 3}, {"single_decay_amount", 3},
    {"single_decay_shape", 3}, {"single_decay_time", 3}, {"sort_passes", 3}, {"spawn_amount", 3},
    {"static_ribbon", 3}, {"user_spawn_locations", 3}, {"warmup_time", 3},

    {"alt_color_lifetime_sampling", 4}, {"alt_size_lifetime_sampling", 4}, {"alt_velocity_lifetime_sampling", 4},
    {"area_open_ends", 4}, {"emission_distribution", 4}, {"emission_divisions", 4}, {"emission_jitter", 4},
    {"emission_layout", 4}, {"emission_steps_restart", 4}, {"emitter_handle_auto_center", 4}, {"fill_area", 4},
    {"grid_columns", 4}, {"grid_rows", 4}, {"grid_spawn_clockwise", 4}, {"grid_spawn_random", 4},
    {"loop_length", 4}, {"noise_offset_variation", 4}, {"path_rotation_distribution", 4},
    {"path_rotation_divisions", 4}, {"path_rotation_jitter", 4}, {"path_rotation_lifetime", 4},
    {"path_rotation_range_yaw_only", 4}, {"path_rotation_stagger", 4}, {"path_rotation_steps_restart", 4},
    {"random_color", 4}, {"ribbon_orient_to_surface_normal", 4}, {"roll_distribution", 4}, {"roll_divisions", 4},
    {"roll_jitter", 4}, {"roll_steps_restart", 4}, {"spawn_on_grid", 4}, {"uniform_distribution", 4},
    {"use_spawn_ratio", 4}, {"wrap_single_sprite", 4},
};
static_assert(sizeof(kChangeTiers) / sizeof(kChangeTiers[0]) == 67, "the tier table holds 67 keys");

void InitPropertyChangeTiers(Properties* properties) {
    for (const ChangeTierRow& row : kChangeTiers) properties->change_tiers.Insert(row.key, row.tier);
}

vyr_change_tier GetPropertyChangeTier(const Properties* properties, const char* key) {
    if (!key) return kDefaultChangeTier;
    vyr_hasher_s hasher;
    const uint64_t hash = vyr_Hash(&hasher, key, strlen(key), 0);
    const uint32_t index = properties->change_tiers.GetIndex(hash);
    return index == VYR_NONE ? kDefaultChangeTier : properties->change_tiers.data.data[index];
}

} // namespace vyr_editor
