// What a graph type is: the predicates the simulation, the property panel and the curve editor ask of
// a type (their sets differ on purpose, each matches what its callers need), and the change tier of
// an edit of each type, that is, how much of a running preview the edit rebuilds.

#include "vyrelight.h"

static inline bool in_range(uint32_t type, uint32_t first, uint32_t last) {
    return type >= first && type <= last;
}

bool vyr__is_lerp_graph_type(uint32_t type) {
    return in_range(type, 55, 93) || type == vyr_graph_force_wave;
}

bool vyr__is_gpu_graph_type(uint32_t type) {
    return in_range(type, 55, 93);
}

bool vyr__is_overtime_graph(const vyr_graph_s* graph) {
    return in_range(graph->type, 48, 80) && graph->type != vyr_graph_overtime_velocity_adjuster;
}

bool vyr__is_overtime_graph_type(uint32_t type) {
    return in_range(type, 48, 80) && type != vyr_graph_overtime_noise_resolution;
}

bool vyr__is_overtime_percentage_graph_type(uint32_t type) {
    return in_range(type, 48, 80) && type != vyr_graph_overtime_velocity_adjuster && type != vyr_graph_overtime_direction;
}

bool vyr__is_overtime_graph_that_does_affect_position(const vyr_graph_s* graph) {
    switch (graph->type) {
    case vyr_graph_overtime_velocity:
    case vyr_graph_overtime_weight:
    case vyr_graph_overtime_velocity_turbulance:
    case vyr_graph_overtime_noise_resolution:
    case vyr_graph_overtime_motion_randomness:
        return true;
    default:
        return false;
    }
}

bool vyr__is_overlength_graph(const vyr_graph_s* graph) {
    return in_range(graph->type, 81, 89);
}

bool vyr__is_factor_graph(const vyr_graph_s* graph) {
    return in_range(graph->type, 90, 93);
}

bool vyr__is_color_graph_type(uint32_t type) {
    return in_range(type, 48, 52);
}

bool vyr__is_global_graph_type(uint32_t type) {
    return type <= 16;
}

bool vyr__is_global_percentage_graph_type(uint32_t type) {
    return type <= 16;
}

bool vyr__is_transform_graph_type(uint32_t type) {
    return in_range(type, 94, 99);
}

// Emission pitch, yaw and range, arc size and offset, base and variation spins, transform rotations.
bool vyr__is_angle_graph_type(uint32_t type) {
    switch (type) {
    case 17: case 18: case 19: case 25: case 26:
    case 33: case 34: case 35:
    case 43: case 44: case 45:
    case 94: case 95: case 96:
        return true;
    default:
        return false;
    }
}

bool vyr__is_angle_graph(const vyr_graph_s* graph) {
    return vyr__is_angle_graph_type(graph->type) || graph->type == vyr_graph_overtime_direction ||
           graph->type == vyr_graph_overlength_fixed_angle;
}

bool vyr__is_angle_overtime_graph_type(uint32_t type) {
    return type == vyr_graph_overtime_direction;
}

bool vyr__is_everythine_else_graph_type(uint32_t type) {
    return in_range(type, 20, 24) || in_range(type, 27, 32) || in_range(type, 36, 42) || type == 46 || type == 47 ||
           in_range(type, 81, 93) || in_range(type, 97, 101);
}

// Tier of each type 0-99 without the transform flag.
static const uint8_t change_tiers[100] = {
    3, 3, 4, 4, 4, 4, 4, 4, 4, 4, //  0-9
    4, 4, 1, 4, 4, 4, 4, 4, 4, 4, // 10-19
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 20-29
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 30-39
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 40-49
    4, 0, 0, 1, 4, 1, 0, 0, 0, 1, // 50-59
    1, 1, 1, 4, 1, 1, 4, 1, 4, 4, // 60-69
    4, 4, 4, 1, 1, 0, 0, 0, 0, 0, // 70-79
    0, 0, 0, 0, 0, 4, 1, 0, 0, 0, // 80-89
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 90-99
};

vyr_change_tier vyr__get_graph_change_tier(uint32_t type, bool transform) {
    if (transform && vyr__is_transform_graph_type(type)) return vyr_change_tier_refresh_and_redraw;
    if (type > 99) return vyr_change_tier_restart_when_single;
    return (vyr_change_tier)change_tiers[type];
}
