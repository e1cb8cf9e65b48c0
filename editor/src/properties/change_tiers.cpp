// The change tier of each property key: how much of the running preview an edit of it rebuilds.
// Keys the table does not list get the full tier, kTierRestartWhenSingle.
#include "properties/properties.h"

#include <string.h>

namespace vyr_editor {

// The answer for a null key as well as for an unlisted one.
constexpr vyr_change_tier kDefaultChangeTier = kTierRestartWhenSingle;

struct ChangeTierRow {
    const char* key;
    vyr_change_tier tier;
};

// The rows are grouped by tier. Those with kTierRestartWhenSingle give the same answer as an
// unlisted key, so dropping one changes no lookup, whereas dropping "sort_passes" would move it
// from kTierRestart to the default. A misspelt key raises no error: the real key just gets the
// default. Keys the angle step rows put together from a prefix, such as "roll_jitter", must match
// their rows here letter for letter.
constexpr ChangeTierRow kChangeTiers[] = {
    {"exclude_from_global_hue", kTierRefresh}, {"ribbon_noise_frequency", kTierRefresh},
    {"ribbon_noise_lock_rate", kTierRefresh}, {"ribbon_noise_octaves", kTierRefresh},
    {"ribbon_noise_phase_range", kTierRefresh}, {"ribbon_noise_speed", kTierRefresh},

    {"image_animate", kTierRefreshAndRedraw}, {"image_frame_rate", kTierRefreshAndRedraw},
    {"image_play_once", kTierRefreshAndRedraw}, {"image_random_start_frame", kTierRefreshAndRedraw},
    {"image_reverse_animation", kTierRefreshAndRedraw},

    {"delay_spawning", kTierRestart}, {"draw_order_by_age", kTierRestart}, {"draw_order_by_depth", kTierRestart},
    {"guaranteed_draw_order", kTierRestart}, {"match_amount_to_grid_points", kTierRestart},
    {"noise_base_offset_range", kTierRestart}, {"orient_to_camera", kTierRestart}, {"relative_position", kTierRestart},
    {"ribbon_lag", kTierRestart}, {"ribbon_lag_time", kTierRestart}, {"ribbon_noise", kTierRestart},
    {"ribbon_path_morph", kTierRestart}, {"run_on_gpu", kTierRestart}, {"single", kTierRestart},
    {"single_decay_amount", kTierRestart}, {"single_decay_shape", kTierRestart}, {"single_decay_time", kTierRestart},
    {"sort_passes", kTierRestart}, {"spawn_amount", kTierRestart}, {"static_ribbon", kTierRestart},
    {"user_spawn_locations", kTierRestart}, {"warmup_time", kTierRestart},

    {"alt_color_lifetime_sampling", kTierRestartWhenSingle}, {"alt_size_lifetime_sampling", kTierRestartWhenSingle},
    {"alt_velocity_lifetime_sampling", kTierRestartWhenSingle}, {"area_open_ends", kTierRestartWhenSingle},
    {"emission_distribution", kTierRestartWhenSingle}, {"emission_divisions", kTierRestartWhenSingle},
    {"emission_jitter", kTierRestartWhenSingle}, {"emission_layout", kTierRestartWhenSingle},
    {"emission_steps_restart", kTierRestartWhenSingle}, {"emitter_handle_auto_center", kTierRestartWhenSingle},
    {"fill_area", kTierRestartWhenSingle}, {"grid_columns", kTierRestartWhenSingle},
    {"grid_rows", kTierRestartWhenSingle}, {"grid_spawn_clockwise", kTierRestartWhenSingle},
    {"grid_spawn_random", kTierRestartWhenSingle}, {"loop_length", kTierRestartWhenSingle},
    {"noise_offset_variation", kTierRestartWhenSingle}, {"path_rotation_distribution", kTierRestartWhenSingle},
    {"path_rotation_divisions", kTierRestartWhenSingle}, {"path_rotation_jitter", kTierRestartWhenSingle},
    {"path_rotation_lifetime", kTierRestartWhenSingle}, {"path_rotation_range_yaw_only", kTierRestartWhenSingle},
    {"path_rotation_stagger", kTierRestartWhenSingle}, {"path_rotation_steps_restart", kTierRestartWhenSingle},
    {"random_color", kTierRestartWhenSingle}, {"ribbon_orient_to_surface_normal", kTierRestartWhenSingle},
    {"roll_distribution", kTierRestartWhenSingle}, {"roll_divisions", kTierRestartWhenSingle},
    {"roll_jitter", kTierRestartWhenSingle}, {"roll_steps_restart", kTierRestartWhenSingle},
    {"spawn_on_grid", kTierRestartWhenSingle}, {"uniform_distribution", kTierRestartWhenSingle},
    {"use_spawn_ratio", kTierRestartWhenSingle}, {"wrap_single_sprite", kTierRestartWhenSingle},
};
// Adding or removing a row stops the build until the number is changed with it. It checks only the
// count: a key listed twice, or one swapped for another, passes.
static_assert(sizeof(kChangeTiers) / sizeof(kChangeTiers[0]) == 67, "the tier table holds 67 keys");

// Fills the map that GetPropertyChangeTier searches, so it has to run before the first lookup;
// until then the keys of the table have no entry and would be given the default tier.
void InitPropertyChangeTiers(Properties* properties) {
    for (const ChangeTierRow& row : kChangeTiers) properties->change_tiers.Insert(row.key, row.tier);
}

// Looks the key up by a hash computed here over its characters, without the closing zero and with
// seed 0. That must be the same hash the map makes of a name in Insert, or no listed key would be
// found. The lookup adds nothing to the map.
vyr_change_tier GetPropertyChangeTier(const Properties* properties, const char* key) {
    // Has to come first, as strlen cannot take a null pointer.
    if (!key) return kDefaultChangeTier;
    vyr_hasher_s hasher;
    const uint64_t hash = vyr_Hash(&hasher, key, strlen(key), 0);
    const uint32_t index = properties->change_tiers.GetIndex(hash);
    // VYR_NONE marks a key without an entry and is no valid position, so it is tested before the
    // data is indexed.
    return index == VYR_NONE ? kDefaultChangeTier : properties->change_tiers.data.data[index];
}

} // namespace vyr_editor
