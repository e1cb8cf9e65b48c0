// The change tier of each property key: how much of the running preview an edit of it rebuilds.
// Keys the table does not list get the full tier, vyr_change_tier_restart_when_single.
#include "document/graph_tables.h"

#include <string.h>

namespace vyr_editor {

// A named constant because GetPropertyChangeTier returns it from two places, for a null key and
// for a key that is not in the map, and both must give the same answer.
constexpr vyr_change_tier kDefaultChangeTier = vyr_change_tier_restart_when_single;

// One key and its tier. The keys are string literals, which live as long as the program, so a
// row's pointer stays valid after InitPropertyChangeTiers has returned.
struct ChangeTierRow {
    const char* key;
    vyr_change_tier tier;
};

// Rows are grouped by tier for reading; their order has no effect on a lookup. A key is matched
// whole, not by prefix: "ribbon_noise" restarts while "ribbon_noise_speed" only refreshes. The 34
// rows of the last group carry the same tier as kDefaultChangeTier, so a lookup gives the same
// answer with or without them today, but they would keep their tier if the default were changed.
constexpr ChangeTierRow kChangeTiers[] = {
    {"exclude_from_global_hue", vyr_change_tier_refresh}, {"ribbon_noise_frequency", vyr_change_tier_refresh},
    {"ribbon_noise_lock_rate", vyr_change_tier_refresh}, {"ribbon_noise_octaves", vyr_change_tier_refresh},
    {"ribbon_noise_phase_range", vyr_change_tier_refresh}, {"ribbon_noise_speed", vyr_change_tier_refresh},

    {"image_animate", vyr_change_tier_refresh_and_redraw}, {"image_frame_rate", vyr_change_tier_refresh_and_redraw},
    {"image_play_once", vyr_change_tier_refresh_and_redraw}, {"image_random_start_frame", vyr_change_tier_refresh_and_redraw},
    {"image_reverse_animation", vyr_change_tier_refresh_and_redraw},

    {"delay_spawning", vyr_change_tier_restart}, {"draw_order_by_age", vyr_change_tier_restart}, {"draw_order_by_depth", vyr_change_tier_restart},
    {"guaranteed_draw_order", vyr_change_tier_restart}, {"match_amount_to_grid_points", vyr_change_tier_restart},
    {"noise_base_offset_range", vyr_change_tier_restart}, {"orient_to_camera", vyr_change_tier_restart}, {"relative_position", vyr_change_tier_restart},
    {"ribbon_lag", vyr_change_tier_restart}, {"ribbon_lag_time", vyr_change_tier_restart}, {"ribbon_noise", vyr_change_tier_restart},
    {"ribbon_path_morph", vyr_change_tier_restart}, {"run_on_gpu", vyr_change_tier_restart}, {"single", vyr_change_tier_restart},
    {"single_decay_amount", vyr_change_tier_restart}, {"single_decay_shape", vyr_change_tier_restart}, {"single_decay_time", vyr_change_tier_restart},
    {"sort_passes", vyr_change_tier_restart}, {"spawn_amount", vyr_change_tier_restart}, {"static_ribbon", vyr_change_tier_restart},
    {"user_spawn_locations", vyr_change_tier_restart}, {"warmup_time", vyr_change_tier_restart},

    {"alt_color_lifetime_sampling", vyr_change_tier_restart_when_single}, {"alt_size_lifetime_sampling", vyr_change_tier_restart_when_single},
    {"alt_velocity_lifetime_sampling", vyr_change_tier_restart_when_single}, {"area_open_ends", vyr_change_tier_restart_when_single},
    {"emission_distribution", vyr_change_tier_restart_when_single}, {"emission_divisions", vyr_change_tier_restart_when_single},
    {"emission_jitter", vyr_change_tier_restart_when_single}, {"emission_layout", vyr_change_tier_restart_when_single},
    {"emission_steps_restart", vyr_change_tier_restart_when_single}, {"emitter_handle_auto_center", vyr_change_tier_restart_when_single},
    {"fill_area", vyr_change_tier_restart_when_single}, {"grid_columns", vyr_change_tier_restart_when_single},
    {"grid_rows", vyr_change_tier_restart_when_single}, {"grid_spawn_clockwise", vyr_change_tier_restart_when_single},
    {"grid_spawn_random", vyr_change_tier_restart_when_single}, {"loop_length", vyr_change_tier_restart_when_single},
    {"noise_offset_variation", vyr_change_tier_restart_when_single}, {"path_rotation_distribution", vyr_change_tier_restart_when_single},
    {"path_rotation_divisions", vyr_change_tier_restart_when_single}, {"path_rotation_jitter", vyr_change_tier_restart_when_single},
    {"path_rotation_lifetime", vyr_change_tier_restart_when_single}, {"path_rotation_range_yaw_only", vyr_change_tier_restart_when_single},
    {"path_rotation_stagger", vyr_change_tier_restart_when_single}, {"path_rotation_steps_restart", vyr_change_tier_restart_when_single},
    {"random_color", vyr_change_tier_restart_when_single}, {"ribbon_orient_to_surface_normal", vyr_change_tier_restart_when_single},
    {"roll_distribution", vyr_change_tier_restart_when_single}, {"roll_divisions", vyr_change_tier_restart_when_single},
    {"roll_jitter", vyr_change_tier_restart_when_single}, {"roll_steps_restart", vyr_change_tier_restart_when_single},
    {"spawn_on_grid", vyr_change_tier_restart_when_single}, {"uniform_distribution", vyr_change_tier_restart_when_single},
    {"use_spawn_ratio", vyr_change_tier_restart_when_single}, {"wrap_single_sprite", vyr_change_tier_restart_when_single},
};
// The groups hold 6, 5, 22 and 34 rows, 67 in all. A dropped row would raise no error at run time:
// without its row "spawn_amount" would quietly fall from restart to the default tier. Adding or
// removing a key therefore means changing this number too.
static_assert(sizeof(kChangeTiers) / sizeof(kChangeTiers[0]) == 67, "the tier table holds 67 keys");

// Copies the rows into the map of `tables`. Lookups read that map and not the array above, so this
// has to run on the same tables before the listed tiers can be found.
void InitPropertyChangeTiers(GraphTables* tables) {
    for (const ChangeTierRow& row : kChangeTiers) tables->change_tiers.Insert(row.key, row.tier);
}

// Hashes the key and asks the map for that hash, so an unlisted key is an ordinary case with an
// answer, not an error.
vyr_change_tier GetPropertyChangeTier(const GraphTables* tables, const char* key) {
    // Must come before the hashing, since strlen may not be given a null pointer. `tables` has no
    // such check and must be valid for any other key.
    if (!key) return kDefaultChangeTier;
    vyr_hasher_s hasher;
    // The length leaves out the terminating zero. The seed of 0 and the byte range have to agree
    // with how the map hashes the string keys given to Insert, or listed keys would be missed and
    // get the default.
    const uint64_t hash = vyr_Hash(&hasher, key, strlen(key), 0);
    const uint32_t index = tables->change_tiers.GetIndex(hash);
    // VYR_NONE marks a miss and is no position, so it is tested before the index is used on the
    // map's data.
    return index == VYR_NONE ? kDefaultChangeTier : tables->change_tiers.data.data[index];
}

} // namespace vyr_editor
