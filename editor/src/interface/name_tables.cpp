// The name tables and the easing preview curves, filled once at start-up.
#include "interface/name_tables.h"

#include "editor.h"

namespace vyr_editor {

const char* const export_options[3] = {"Sprite Sheet", "Animation Strip", "Separate Images"};
const char* const export_color_options[3] = {"Full Color", "1 Color Alpha", "Grey Scale"};

// Rows in the order they are inserted; that order is what the path toolbar shows.
static const NameRow kBillboarding[] = {{0, "Align to Camera"}, {1, "Free Align"}, {3, "Align to Vector"}, {2, "Align to Camera and Vector"}};
static const NameRow kEmissionTypes[] = {{0, "Point"}, {1, "Area"}, {2, "Line"}, {3, "Ellipse"}, {9, "Disc"}, {4, "Cylinder"},
                                         {5, "Icosphere"}, {6, "Path"}, {7, "Other Emitter"}, {8, "Spawn on Ribbon"}, {10, "User"}};
static const NameRow kRibbonEmissionTypes[] = {{0, "Point"}, {1, "Area"}, {3, "Ellipse"}, {4, "Cylinder"}};
static const NameRow kEmissionDirections[] = {{0, "Inwards"}, {1, "Outwards"}, {2, "Both Ways"}, {3, "Specified"}, {4, "Surface"}, {5, "Path Gradient"}};
static const NameRow kEndBehaviours[] = {{0, "Loop"}, {1, "Kill"}, {2, "Let Free"}};
static const NameRow kPathExtrusions[] = {{0, "Arc Extrusion"}, {1, "Linear Extrusion"}};
static const NameRow kAngleSettings[] = {{2, "random roll"}, {4, "specify roll"}, {1, "align roll"}, {8, "align with emission"},
                                         {16, "random pitch"}, {32, "random yaw"}, {64, "specify pitch"}, {128, "specify yaw"}};
static const NameRow kSpriteDataInterpolation[] = {{0, "No Interpolation"}, {1, "GPU Interpolation"}};
static const NameRow kRibbonOrientations[] = {{0, "Always Face Camera"}, {1, "Fixed Angle"}, {2, "Frenet Serret Frame"}};
static const NameRow kEasings[] = {{vyr_easing_constant, "Constant"}, {vyr_easing_linear, "Linear"}, {vyr_easing_smoothstep, "Smooth Step"},
                                   {vyr_easing_out_in, "Out In Cubic"}, {vyr_easing_in_cubic, "In Cubic"}, {vyr_easing_out_cubic, "Out Cubic"},
                                   {vyr_easing_in_out_cubic, "In Out Cubic"}};
static const NameRow kNoiseAlgorithms[] = {{0, "None"}, {1, "White Noise"}, {2, "Simplex"}, {3, "Curl"}, {4, "Value"}};
static const NameRow kViewModes[] = {{1, "Perspective"}, {2, "Isometric"}, {4, "2D Flat"}};
static const NameRow kPresetPaths[] = {{0, "Vertical Line"}, {1, "Horizontal Line"}, {2, "Ring"}, {3, "Flat Ring"}, {4, "Spiral"},
                                       {5, "Spiral Sphere"}, {6, "Whirlpool"}, {7, "Triangle"}, {8, "Loop"}, {9, "Whispy Loop"},
                                       {10, "Whispy Loops"}, {11, "Infinity Loop 1"}, {12, "Infinity Loop 2"}, {13, "Fly Path"}, {14, "Meander"}};

template <size_t N>
static void fill(vyr_storage_map_t<const char*>* table, const NameRow (&rows)[N]) {
    for (const NameRow& row : rows) table->SetIndex(row.key, row.name);
}

void Editor::InitNameTables() {
    fill(&billboarding_names, kBillboarding);
    fill(&emission_type_names, kEmissionTypes);
    fill(&ribbon_emission_type_names, kRibbonEmissionTypes);
    fill(&emission_direction_names, kEmissionDirections);
    fill(&end_behaviour_names, kEndBehaviours);
    fill(&path_extrusion_names, kPathExtrusions);
    fill(&angle_setting_names, kAngleSettings);
    fill(&sprite_data_interpolation_names, kSpriteDataInterpolation);
    fill(&ribbon_orientation_names, kRibbonOrientations);
    fill(&easing_names, kEasings);
    fill(&noise_algorithm_names, kNoiseAlgorithms);
    fill(&view_mode_names, kViewModes);
    fill(&preset_path_names, kPresetPaths);
    vector_align_names[0] = "Vector is Motion";
    vector_align_names[1] = "Vector is Initial Emission";
    vector_align_names[2] = "Vector is Emitter Rotation";
    vector_align_names[3] = "Vector is Path Gradient";
}

double EasingCurveValue(uint32_t easing, double x) {
    switch (easing) {
    case vyr_easing_constant: return 0.5;
    case vyr_easing_smoothstep: return x * x * (3.0 - 2.0 * x);
    case vyr_easing_out_in: return x < 0.5 ? x * (2.0 - 2.0 * x) : 2.0 * (x - 0.5) * (x - 0.5) + 0.5;
    case vyr_easing_in_cubic: return x * x * x;
    case vyr_easing_out_cubic: return 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x);
    case vyr_easing_in_out_cubic: {
        if (x < 0.5) return 4.0 * x * x * x;
        double t = 2.0 - 2.0 * x;
        return 1.0 - t * t * t / 2.0;
    }
    default: return x; // linear
    }
}

void Editor::InitEasingCurves() {
    for (const NameRow& row : kEasings) {
        const uint32_t easing = (uint32_t)row.key;
        uint32_t index = easing_curves.GetIndex(row.key);
        if (index == kNoIndexU32) {
            vyr_vector_t<PlotPoint> empty = {};
            easing_curves.SetIndex(row.key, empty);
            index = easing_curves.GetIndex(row.key);
        }
        vyr_vector_t<PlotPoint>& curve = easing_curves.data[index]; // a second build reuses the block
        curve.clear();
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
            double x = i * step;
            curve.push_back({x, EasingCurveValue(easing, x)});
        }
    }
}

} // namespace vyr_editor
