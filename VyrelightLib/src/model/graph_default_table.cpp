// The preset and default value that a reset gives each graph type of each list kind, and the few
// entries where the fill-in of graphs a loaded library left empty uses another default.
//
// The value of a preset whose default nodes have a fixed shape (22 curve, 28 and 39 line 0 to 1,
// 35 bell) is not used; those entries hold 0.

#include "vyrelight.h"

namespace {

struct default_row_s {
    uint8_t type;
    uint8_t preset;
    float value;
};

// Emitter list (kind 1), by graph type.
const default_row_s emitter_defaults[] = {
    {17, 3, 0.0f},   {18, 3, 0.0f},          // emission pitch, yaw
    {19, 5, 0.0f},                            // emission range
    {20, 6, 0.0f},                            // splatter
    {21, 6, 1.0f},   {22, 6, 1.0f}, {23, 6, 1.0f}, // emitter width, height, depth
    {24, 6, 0.0f},                            // extrusion
    {25, 4, 6.2831855f},                      // arc size
    {26, 4, 0.0f},                            // arc offset
    {27, 8, 1000.0f},                         // base life
    {28, 9, 1.0f},                            // base amount
    {29, 10, 0.0f},                           // base velocity
    {30, 6, 0.1f},   {31, 6, 0.1f},          // base width, height
    {32, 11, 0.0f},                           // base weight
    {33, 14, 0.0f},  {34, 14, 0.0f}, {35, 14, 0.0f}, // base spins
    {36, 8, 0.0f},                            // variation life
    {37, 9, 0.0f},                            // variation amount
    {38, 10, 0.0f},                           // variation velocity
    {39, 6, 0.0f},   {40, 6, 0.0f},          // variation width, height
    {41, 12, 0.0f},                           // variation weight
    {42, 0, 0.0f},                            // variation path trajectory scale
    {43, 15, 0.0f},  {44, 15, 0.0f}, {45, 15, 0.0f}, // variation spins
    {46, 13, 300.0f},                         // variation noise resolution
    {47, 13, 1.0f},                           // variation motion randomness
    {48, 19, 1.0f},  {49, 19, 1.0f}, {50, 19, 1.0f}, // red, green, blue
    {51, 25, 0.0f},                           // blend factor
    {52, 27, 1.0f},                           // heat response
    {53, 0, 1.0f},                            // velocity adjuster
    {55, 27, 1.0f},                           // intensity
    {56, 25, 0.0f},                           // alpha sharpness
    {57, 25, 1.0f},                           // curved alpha
    {58, 28, 0.0f},                           // gradient mapper: line 0 to 1
    {59, 33, 0.0f},                           // velocity
    {60, 26, 1.0f},  {61, 26, 1.0f},         // width, height
    {63, 22, 0.0f},                           // weight: curve 0 to 1
    {64, 20, 0.0f},  {65, 20, 0.0f}, {66, 20, 0.0f}, // spins over life
    {67, 26, 0.0f},                           // stretch
    {68, 18, 30.0f},                          // velocity turbulence
    {69, 26, 0.0f},                           // direction turbulence
    {70, 23, 0.0f},                           // direction
    {71, 26, 1.0f},                           // noise resolution
    {72, 26, 0.0f},                           // motion randomness
    {90, 26, 1.0f},  {91, 26, 1.0f}, {92, 26, 1.0f}, {93, 26, 1.0f}, // factors
};

// Ribbon emitter list (kind 2), by graph type.
const default_row_s ribbon_defaults[] = {
    {20, 6, 0.0f},                            // splatter
    {21, 6, 0.0f},   {22, 6, 0.0f}, {23, 6, 0.0f}, // emitter width, height, depth
    {24, 6, 0.0f},                            // extrusion
    {25, 4, 6.2831855f},                      // arc size
    {26, 4, 0.0f},                            // arc offset
    {27, 8, 1000.0f},                         // base life
    {28, 9, 1.0f},                            // base amount
    {30, 6, 0.2f},                            // base width
    {36, 8, 0.0f},                            // variation life
    {37, 9, 0.0f},                            // variation amount
    {39, 6, 0.0f},                            // variation width
    {48, 19, 1.0f},  {49, 19, 1.0f}, {50, 19, 1.0f}, // red, green, blue
    {51, 25, 0.0f},                           // blend factor
    {52, 27, 1.0f},                           // heat response
    {55, 27, 1.0f},                           // intensity
    {56, 25, 1.0f},                           // alpha sharpness
    {57, 25, 1.0f},                           // curved alpha
    {58, 28, 0.0f},                           // gradient mapper: line 0 to 1
    {60, 26, 1.0f},                           // width
    {62, 26, 1.0f},                           // overall scale
    {73, 31, 0.0f},                           // UV offset y
    {74, 31, 1.0f},                           // UV scale y
    {75, 40, 0.0f},                           // clip offset
    {76, 25, 1.0f},                           // clip size
    {77, 34, 0.0f},                           // morph amount
    {78, 36, 0.0f},                           // noise amount
    {79, 37, 0.0f},                           // noise scroll
    {80, 38, 0.0f},                           // lag amount
    {81, 27, 1.0f},                           // intensity over length
    {82, 25, 1.0f},  {83, 25, 1.0f},         // alpha sharpness, curved alpha over length
    {84, 28, 0.0f},                           // gradient map over length: line 0 to 1
    {85, 26, 1.0f},                           // width over length
    {86, 24, 0.0f},                           // fixed angle
    {87, 34, 0.0f},                           // morph bias
    {88, 35, 0.0f},                           // noise envelope: bell
    {89, 39, 0.0f},                           // lag profile: line 0 to 1
};

// Where the fill-in after loading differs from the reset.
const default_row_s emitter_loaded_defaults[] = {
    {64, 20, 1.0f}, {65, 20, 1.0f}, {66, 20, 1.0f}, // spins over life
    {68, 17, 0.0f},                                  // velocity turbulence
};

const default_row_s ribbon_loaded_defaults[] = {
    {21, 6, 1.0f}, {22, 6, 1.0f}, {23, 6, 1.0f}, // emitter width, height, depth
    {56, 25, 0.0f},                               // alpha sharpness
    {73, 26, 0.0f},                               // UV offset y
    {74, 26, 1.0f},                               // UV scale y
};

template <size_t N>
const default_row_s* find_row(const default_row_s (&rows)[N], uint32_t type) {
    for (size_t i = 0; i < N; i++) {
        if (rows[i].type == type) return &rows[i];
    }
    return nullptr;
}

vyr_graph_default_s from_row(const default_row_s* row) {
    vyr_graph_default_s result;
    result.preset = row ? row->preset : 0;
    result.value = row ? row->value : 0.0f;
    return result;
}

vyr_graph_default_s make_default(vyr_graph_preset preset, float value) {
    vyr_graph_default_s result;
    result.preset = preset;
    result.value = value;
    return result;
}

} // namespace

vyr_graph_default_s vyr__graph_default(uint32_t kind, uint32_t type, bool loaded) {
    switch (kind) {
    case vyr_type_effect:
        if (type >= vyr_graph_global_roll_spin && type <= vyr_graph_global_yaw_spin) return make_default(2, 1.0f);
        if (type <= vyr_graph_global_emitter_depth) return make_default(0, 1.0f);
        break;
    case vyr_type_emitter: {
        const default_row_s* row = loaded ? find_row(emitter_loaded_defaults, type) : nullptr;
        if (!row) row = find_row(emitter_defaults, type);
        if (row) return from_row(row);
        break;
    }
    case vyr_type_ribbon_emitter: {
        const default_row_s* row = loaded ? find_row(ribbon_loaded_defaults, type) : nullptr;
        if (!row) row = find_row(ribbon_defaults, type);
        if (row) return from_row(row);
        break;
    }
    case vyr_type_force:
        if (type == vyr_graph_force_wave) return make_default(21, 1.0f);
        break;
    case vyr_type_transform:
        if (type >= vyr_graph_transform_roll && type <= vyr_graph_transform_yaw) return make_default(3, 0.0f);
        if (type >= vyr_graph_transform_translate_x && type <= vyr_graph_transform_translate_z) return make_default(7, 0.0f);
        break;
    default:
        break;
    }
    // A type the kind's list does not hold.
    return make_default(0, 0.0f);
}
