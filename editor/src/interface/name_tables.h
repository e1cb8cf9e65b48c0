// Display names of the particle library's enumerations and of a few editor choices, as the panels
// show them. A keyed table maps the value to its name; combos walk it in key order, the path
// toolbar in insertion order. Filled once at start-up, read only afterwards.
#pragma once

#include <stdint.h>

#include "interface/plot.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// One row of a keyed name table.
struct NameRow {
    uint64_t key;
    const char* name;
};

constexpr uint32_t kEasingCurvePoints = 64;     // points of every easing preview curve but Constant
constexpr uint32_t kConstantCurvePoints = 2;

// Names of the sprite export layouts, indexed by the layout.
extern const char* const export_options[3];
// Names of the sprite export colour options, indexed by the option.
extern const char* const export_color_options[3];

// The keyed tables (from the value to its name) and the easing preview curves.
struct NameTables {
    vyr_storage_map_t<const char*> billboarding_names = {};
    vyr_storage_map_t<const char*> emission_type_names = {};
    vyr_storage_map_t<const char*> ribbon_emission_type_names = {};
    vyr_storage_map_t<const char*> emission_direction_names = {};
    vyr_storage_map_t<const char*> sprite_data_interpolation_names = {};
    vyr_storage_map_t<const char*> ribbon_orientation_names = {};
    vyr_storage_map_t<const char*> end_behaviour_names = {};
    vyr_storage_map_t<const char*> angle_setting_names = {};
    vyr_storage_map_t<const char*> path_extrusion_names = {};
    vyr_storage_map_t<const char*> easing_names = {};
    vyr_storage_map_t<const char*> noise_algorithm_names = {};
    vyr_storage_map_t<const char*> view_mode_names = {};
    vyr_storage_map_t<const char*> preset_path_names = {};
    const char* vector_align_names[4] = {};                   // indexed by the vector alignment
    vyr_storage_map_t<vyr_vector_t<PlotPoint>> easing_curves = {}; // by vyr_graph_easing_type
};

// Fills the display-name tables of the enumerations the panels show.
void InitNameTables(NameTables* names);
// Builds the sample curves the easing tooltip draws.
void InitEasingCurves(NameTables* names);
// The y of an easing preview curve at x in [0, 1]; easing is a vyr_graph_easing_type value.
double EasingCurveValue(uint32_t easing, double x);
// Gives back the tables and the curves.
void ReleaseNameTables(NameTables* names);
// The display name of a force kind (vyr_force_type); "Force" for an unknown one.
const char* ForceTypeToString(uint32_t kind);
// The display name of the space a force works in (vyr_force_space); "World" for an unknown one.
const char* ForceSpaceToString(uint32_t space);

} // namespace vyr_editor
