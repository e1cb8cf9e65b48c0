// The sample library's text with its fire's over-life intensity made a falling curve (2 at birth,
// 0.5 at death, stored as the samples store it: two nodes, "multi_node=0"): whatever the easing,
// the loaded graph's two-node lookup follows the curve, and a stage running the effect writes
// instance rows whose intensity lies on it, never 0.

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/vyr/library_text_support.h"
#include "simulation/control_policies.h"
#include "vyrelight.h"

namespace {

class OverLifeCurves : public test_kit::LibraryTextTest {};

// A file that cannot be opened gives an empty string here; the failure then shows in
// FallingIntensity, whose first search finds nothing.
std::string SampleText() {
    std::ifstream file(VYR_SAMPLES_FOLDER "/Sample Effects/effects.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The sample text with the first over-life intensity graph falling from 2 to 0.5 with `easing`.
std::string FallingIntensity(uint32_t easing, bool bezier) {
    std::string text = SampleText();
    // Changes the first match only, and a missing `from` fails the test but leaves the text as it
    // was. The three calls search separately, so they edit one graph only while the first match of
    // each belongs to the same emitter.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    // The two nodes mirror each other about half of the life: 0.3 against 0.7, and 2 against 0.5.
    // That symmetry is why the bezier case also passes through 1.25 at half.
    replace("overtime_intensity,0.000000,1.000000,0,0.000000,1.000000,0.000000,1.000000",
            "overtime_intensity,0.000000,2.000000,0,0.000000,2.000000,0.300000,2.000000");
    replace("overtime_intensity,1.000000,1.000000,0,0.000000,1.000000,0.000000,1.000000",
            "overtime_intensity,1.000000,0.500000,0,0.700000,0.500000,1.000000,0.500000");
    // With a one-digit easing the line takes 55 characters and its NUL, so it fits.
    char settings[64];
    snprintf(settings, sizeof(settings), "overtime_intensity,easing_type=%u,use_bezier_sampling=%d,", easing, bezier ? 1 : 0);
    replace("overtime_intensity,easing_type=0,use_bezier_sampling=0,", settings);
    return text;
}

// Compares the whole name, case included, and returns the library's own descriptor, so the result
// must not outlive the library.
vyr_effect_descriptor_s* EffectNamed(vyr_library_s* library, const char* name) {
    for (uint32_t i = 0; i < library->effects.size; ++i) {
        if (std::string(library->effects.data[i]->name.text) == name) return library->effects.data[i];
    }
    return nullptr;
}

// Reads the lowest of the four lanes. The callers fill the lanes with one value, so a single lane
// is enough to check.
float Lane0(__m128 value) {
    return _mm_cvtss_f32(value);
}

struct Curve {
    const char* name;
    uint32_t easing;
    bool bezier;
    // Constant still holds 2 here. Linear gives (2 + 0.5) / 2 = 1.25, and smoothstep agrees
    // because 0.5 * 0.5 * (3 - 2 * 0.5) = 0.5.
    float at_half; // the curve's value at half of the life
};

TEST_F(OverLifeCurves, TwoNodeIntensityCurvesOfTheSamplesReachTheInstanceRows) {
    const Curve curves[] = {
        {"constant", vyr_easing_constant, false, 2.0f},
        {"linear", vyr_easing_linear, false, 1.25f},
        {"smoothstep", vyr_easing_smoothstep, false, 1.25f},
        {"linear bezier", vyr_easing_linear, true, 1.25f},
    };
    for (const Curve& curve : curves) {
        SCOPED_TRACE(curve.name);
        test_kit::ShapeLoads loads;
        test_kit::Loaded loaded(test_kit::LoadText(FallingIntensity(curve.easing, curve.bezier), 6, &loads));
        ASSERT_NE(loaded.library, nullptr);
        vyr_effect_descriptor_s* fire = EffectNamed(loaded, "Fire");
        ASSERT_NE(fire, nullptr);
        ASSERT_GT(fire->children.size, 0u);
        vyr_effect_descriptor_s* flames = fire->children.data[0];
        const vyr_graph_list_s* list = vyr__get_library_graph_list(loaded, flames->common.graph_list);
        ASSERT_NE(list, nullptr);
        const vyr_graph_s* graph = &list->graphs.data[vyr_emitter_graph_overtime_intensity];
        EXPECT_EQ(graph->easing, curve.easing);
        EXPECT_FALSE(graph->flags & VYR_GRAPH_MULTI_NODE);

        vyr_wide_lookup_s lookup;
        vyr__setup_wide_lookup(&lookup, vyr__control_sampler(list, vyr_emitter_graph_overtime_intensity));
        EXPECT_FLOAT_EQ(Lane0(vyr__wide_lookup(lookup, _mm_set1_ps(0.0f))), 2.0f);
        EXPECT_NEAR(Lane0(vyr__wide_lookup(lookup, _mm_set1_ps(0.5f))), curve.at_half, 0.01f);
        // A constant curve holds its birth value to the very end, so the second node's 0.5 never
        // shows.
        EXPECT_FLOAT_EQ(Lane0(vyr__wide_lookup(lookup, _mm_set1_ps(1.0f))), curve.easing == vyr_easing_constant ? 2.0f : 0.5f);

        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 2;
        info.max_emitters = 8;
        info.max_particles = 2000;
        vyr_stage_s* stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        vyr__enable_all_emitters(fire);
        ASSERT_NE(vyr__add_effect_to_stage(stage, fire), VYR_INVALID_EFFECT_HANDLE);
        // Thirty ticks of 16.67 ms make half a second of simulated time in which particles can
        // spawn and age.
        for (int tick = 0; tick < 30; ++tick) vyr_UpdateStage(stage, 1000.0 / 60.0);
        vyr_CompleteStageWork(stage);
        uint32_t rows_seen = 0;
        for (const vyr_buffer_t& buffer : stage->instances) {
            const vyr_instance_s* rows = (const vyr_instance_s*)buffer.data;
            for (uint32_t k = 0; k < buffer.count; ++k, ++rows_seen) {
                // Intensity sits in the low 16 bits, scaled by 255.9921875: 2 is stored near 512
                // and 0.5 near 128. The mask drops whatever the upper bits hold.
                const float intensity = (float)(rows[k].intensity & 0xFFFFu) / 255.9921875f;
                // The bounds are the curve's range of 0.5 to 2 with a little room for rounding, so
                // they suit each easing.
                EXPECT_GE(intensity, 0.45f) << "row " << k;
                EXPECT_LE(intensity, 2.01f) << "row " << k;
            }
        }
        // Without this count, a stage that wrote no rows would pass the loop above unchecked.
        EXPECT_GT(rows_seen, 0u);
        vyr_FreeStage(stage);
    }
    vyrCurrentContext->stages.free();
}

} // namespace
