// The name tables and the easing preview curves, filled once at start-up.
#include "interface/name_tables.h"

namespace vyr_editor {

// Turns enumeration values into the text the panels show, and samples the easing functions into
// point lists for their previews. Static rows of key and name are put into the keyed tables of the
// NameTables passed in; the easing rows serve twice, for the names and as the list of curves to
// sample through EasingCurveValue. The two Init functions fill separate members, so neither needs
// the other to have run. ReleaseNameTables gives back the storage both built. The force names
// bypass the struct and are looked up directly.
const char* const export_options[3] = {"Sprite Sheet", "Animation Strip", "Separate Images"};
// A const array at namespace scope is private to its source file by default; the header's extern
// declaration, seen first, is what lets other files link to this one and the one above.
const char* const export_color_options[3] = {"Full Color", "1 Color Alpha", "Grey Scale"};

// Rows in the order they are inserted; that order is what the path toolbar shows.
static const NameRow kBillboarding[] = {{0, "Align to Camera"}, {1, "Free Align"}, {3, "Align to Vector"}, {2, "Align to Camera and Vector"}};
static const NameRow kEmissionTypes[] = {
    {vyr_emission_point, "Point"},         {vyr_emission_area, "Area"},
    {vyr_emission_line, "Line"},           {vyr_emission_ellipse, "Ellipse"},
    {vyr_emission_disc, "Disc"},           {vyr_emission_cylinder, "Cylinder"},
    {vyr_emission_icosphere, "Icosphere"}, {vyr_emission_path, "Path"},
    {vyr_emission_other_emitter, "Other Emitter"}, {vyr_emission_spawn_on_ribbon, "Spawn on Ribbon"},
    {vyr_emission_user, "User"}};
// A subset of the emission types under the same keys, so a value picked here means the same in
// kEmissionTypes.
static const NameRow kRibbonEmissionTypes[] = {{vyr_emission_point, "Point"}, {vyr_emission_area, "Area"},
                                               {vyr_emission_ellipse, "Ellipse"}, {vyr_emission_cylinder, "Cylinder"}};
static const NameRow kEmissionDirections[] = {{vyr_direction_inwards, "Inwards"},     {vyr_direction_outwards, "Outwards"},
                                              {vyr_direction_both_ways, "Both Ways"}, {vyr_direction_specified, "Specified"},
                                              {vyr_direction_surface, "Surface"},     {vyr_direction_path_gradient, "Path Gradient"}};
static const NameRow kEndBehaviours[] = {{0, "Loop"}, {1, "Kill"}, {2, "Let Free"}};
static const NameRow kPathExtrusions[] = {{0, "Arc Extrusion"}, {1, "Linear Extrusion"}};
static const NameRow kAngleSettings[] = {
    {VYR_ANGLE_RANDOM_ROLL, "random roll"},   {VYR_ANGLE_SPECIFY_ROLL, "specify roll"},
    {VYR_ANGLE_ALIGN_ROLL, "align roll"},     {VYR_ANGLE_ALIGN_WITH_EMISSION, "align with emission"},
    {VYR_ANGLE_RANDOM_PITCH, "random pitch"}, {VYR_ANGLE_RANDOM_YAW, "random yaw"},
    {VYR_ANGLE_SPECIFY_PITCH, "specify pitch"}, {VYR_ANGLE_SPECIFY_YAW, "specify yaw"}};
static const NameRow kSpriteDataInterpolation[] = {{0, "No Interpolation"}, {1, "GPU Interpolation"}};
static const NameRow kRibbonOrientations[] = {{0, "Always Face Camera"}, {1, "Fixed Angle"}, {2, "Frenet Serret Frame"}};
// InitEasingCurves walks these rows too: a new row gets both a name and a curve, but the curve is
// a straight line until EasingCurveValue has a case for it.
static const NameRow kEasings[] = {{vyr_easing_constant, "Constant"}, {vyr_easing_linear, "Linear"}, {vyr_easing_smoothstep, "Smooth Step"},
                                   {vyr_easing_out_in, "Out In Cubic"}, {vyr_easing_in_cubic, "In Cubic"}, {vyr_easing_out_cubic, "Out Cubic"},
                                   {vyr_easing_in_out_cubic, "In Out Cubic"}};
static const NameRow kNoiseAlgorithms[] = {{0, "None"}, {1, "White Noise"}, {2, "Simplex"}, {3, "Curl"}, {4, "Value"}};
// The keys skip 3, so a row's position cannot stand in for its key.
static const NameRow kViewModes[] = {{1, "Perspective"}, {2, "Isometric"}, {4, "2D Flat"}};
static const NameRow kPresetPaths[] = {{0, "Vertical Line"}, {1, "Horizontal Line"}, {2, "Ring"}, {3, "Flat Ring"}, {4, "Spiral"},
                                       {5, "Spiral Sphere"}, {6, "Whirlpool"}, {7, "Triangle"}, {8, "Loop"}, {9, "Whispy Loop"},
                                       {10, "Whispy Loops"}, {11, "Infinity Loop 1"}, {12, "Infinity Loop 2"}, {13, "Fly Path"}, {14, "Meander"}};

// N is deduced from the array, so a table can gain rows without a count to keep in step. The names
// are string literals, which last for the whole run.
template <size_t N>
static void fill(vyr_storage_map_t<const char*>* table, const NameRow (&rows)[N]) {
    for (const NameRow& row : rows) table->SetIndex(row.key, row.name);
}

// Position is the key here: entry i names alignment value i, so reordering the entries renames the
// values.
static const char* const kVectorAlignNames[4] = {"Vector is Motion", "Vector is Initial Emission", "Vector is Emitter Rotation",
                                                  "Vector is Path Gradient"};

void InitNameTables(NameTables* names) {
    fill(&names->billboarding_names, kBillboarding);
    fill(&names->emission_type_names, kEmissionTypes);
    fill(&names->ribbon_emission_type_names, kRibbonEmissionTypes);
    fill(&names->emission_direction_names, kEmissionDirections);
    fill(&names->end_behaviour_names, kEndBehaviours);
    fill(&names->path_extrusion_names, kPathExtrusions);
    fill(&names->angle_setting_names, kAngleSettings);
    fill(&names->sprite_data_interpolation_names, kSpriteDataInterpolation);
    fill(&names->ribbon_orientation_names, kRibbonOrientations);
    fill(&names->easing_names, kEasings);
    fill(&names->noise_algorithm_names, kNoiseAlgorithms);
    fill(&names->view_mode_names, kViewModes);
    fill(&names->preset_path_names, kPresetPaths);
    // The 4 repeats the size of both arrays; a fifth name needs all three changed.
    for (uint32_t i = 0; i < 4; ++i) names->vector_align_names[i] = kVectorAlignNames[i];
}

// x is not clamped: outside [0, 1] the formulas simply run on.
double EasingCurveValue(uint32_t easing, double x) {
    switch (easing) {
    // InitEasingCurves writes this same 0.5 into its two points without calling here, so the two
    // must change together.
    case vyr_easing_constant: return 0.5;
    case vyr_easing_smoothstep: return x * x * (3.0 - 2.0 * x);
    // Two parabolas that meet, both flat, at (0.5, 0.5): x = 0.25 gives 0.375 and x = 0.75 gives
    // 0.625.
    case vyr_easing_out_in: return x < 0.5 ? x * (2.0 - 2.0 * x) : 2.0 * (x - 0.5) * (x - 0.5) + 0.5;
    case vyr_easing_in_cubic: return x * x * x;
    // The ease-in cubic turned half round: x = 0.5 gives 0.875, where ease-in gives 0.125.
    case vyr_easing_out_cubic: return 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x);
    case vyr_easing_in_out_cubic: {
        if (x < 0.5) return 4.0 * x * x * x;
        // Mirrors the first half about (0.5, 0.5): x = 0.25 gave 0.0625, and x = 0.75 makes t 0.5
        // and the result 0.9375.
        double t = 2.0 - 2.0 * x;
        return 1.0 - t * t * t / 2.0;
    }
    // Also takes any value without a case above.
    default: return x; // linear
    }
}

void InitEasingCurves(NameTables* names) {
    vyr_storage_map_t<vyr_vector_t<PlotPoint>>& easing_curves = names->easing_curves;
    for (const NameRow& row : kEasings) {
        const uint32_t easing = (uint32_t)row.key;
        uint32_t index = easing_curves.GetIndex(row.key);
        // On the first build the key is missing; its position is known only after the insertion,
        // hence the second lookup.
        if (index == VYR_NONE) {
            vyr_vector_t<PlotPoint> empty = {};
            easing_curves.SetIndex(row.key, empty);
            index = easing_curves.GetIndex(row.key);
        }
        vyr_vector_t<PlotPoint>& curve = easing_curves.data[index]; // a second build reuses the block
        // Without this, a second build would append its points after the old ones.
        curve.clear();
        // A flat line needs only its two ends.
        if (easing == vyr_easing_constant) {
            curve.reserve(kConstantCurvePoints);
            curve.push_back({0.0, 0.5});
            curve.push_back({1.0, 0.5});
            continue;
        }
        curve.reserve(kEasingCurvePoints);
        // The linear curve steps by 1/64 and so stops short of 1; the others reach it.
        const double step = easing == vyr_easing_linear ? 1.0 / kEasingCurvePoints : 1.0 / (kEasingCurvePoints - 1);
        for (uint32_t i = 0; i < kEasingCurvePoints; ++i) {
            // Multiplied out from i rather than summed, so rounding does not build up along the
            // curve. The last linear x is 63/64 = 0.984375.
            double x = i * step;
            curve.push_back({x, EasingCurveValue(easing, x)});
        }
    }
}

void ReleaseNameTables(NameTables* names) {
    // Has to list every keyed name table that InitNameTables fills; vector_align_names is a plain
    // array and holds nothing to free.
    vyr_storage_map_t<const char*>* tables[] = {
        &names->billboarding_names, &names->emission_type_names,   &names->ribbon_emission_type_names,
        &names->emission_direction_names, &names->sprite_data_interpolation_names, &names->ribbon_orientation_names,
        &names->end_behaviour_names, &names->angle_setting_names,  &names->path_extrusion_names,
        &names->easing_names,        &names->noise_algorithm_names, &names->view_mode_names,
        &names->preset_path_names};
    for (vyr_storage_map_t<const char*>* table : tables) table->free();
    // Each curve has its own block, freed first because the curves are reached through the map's
    // storage.
    for (vyr_vector_t<PlotPoint>& curve : names->easing_curves.data) curve.free();
    names->easing_curves.free();
}

constexpr const char* kForceTypeNames[] = {"Wind", "Attract", "Vortex", "Shockwave", "Noise"}; // by vyr_force_type
constexpr const char* kUnknownForceName = "Force";

const char* ForceTypeToString(uint32_t kind) {
    // The bound follows the array: 4 gives "Noise", 5 gives "Force". As kind is unsigned, a
    // negative value converted to it is huge and also gets the fallback.
    return kind < sizeof(kForceTypeNames) / sizeof(kForceTypeNames[0]) ? kForceTypeNames[kind] : kUnknownForceName;
}

const char* ForceSpaceToString(uint32_t space) {
    switch (space) {
    case vyr_force_space_effect: return "Effect";
    case vyr_force_space_emitter: return "Emitter";
    default: return "World";
    }
}

} // namespace vyr_editor
