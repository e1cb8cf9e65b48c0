// The force widgets for a table of forces (each type, with and without strength and profile, a
// delay still ahead, a shockwave before and after its front passes the radius, negative strength,
// a force in the emitter's space), by lines, triangles and colours.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;


// Gives 1 for any input, so the profile adds no variation of its own to the arrows.
float profile_one(const void*, float) { return 1.0f; }

// Fields not set here keep the library's initial values. The wind row relies on that for a
// direction that is not zero, and all drawn rows for an enabled force.
vyr_force_s make_force(uint32_t type, float strength) {
    vyr_force_s f = vyr__initial_force();
    f.type = type;
    f.strength = strength;
    f.radius = 1.0f;
    f.axis = {0, 1, 0};
    return f;
}

// Keeps the pointer to the force, which therefore has to outlive the input. Positions stay at zero
// and the rotations are identity, w first, so a force is drawn at its own origin unless a test
// moves it.
widget_force_input_t input_for(const vyr_force_s* force, bool profile, float age_ms = 0.0f) {
    widget_force_input_t in = {};
    in.force = force;
    in.effect_rotation = in.emitter_rotation = {1, 0, 0, 0};
    in.scale = 1.0f;
    in.age_ms = age_ms;
    // A null profile is a case of its own: attract then draws its outer shell but no arrows.
    in.profile = profile ? profile_one : nullptr;
    return in;
}

constexpr uint32_t kSphere = 432; // a whole wire ellipsoid
// An arrow is one line plus this many vertices, so rows add the arrow count to both. Attract
// expects 432 + 42 = 474 lines and 42 * 10 = 420 vertices.
constexpr uint32_t kArrowVertices = 10;

TEST(ForceWidgets, EachTypeAsATable) {
    struct {
        const char* name;
        vyr_force_s force;
        bool profile;
        // Compared with the delay and the shockwave's travel. At age 50 a delay of 100 is still
        // ahead, giving the waiting colour. At speed 1 the front is at 0.5 after 500 ms, inside
        // radius 1, and at 2 after 2000 ms, past it, which leaves one shell.
        float age_ms;
        uint32_t lines, arrows;
        // Colour of the first line only; rows that draw nothing hold 0, which is not compared.
        uint32_t first_colour;
    } cases[] = {
        {"wind", make_force(vyr_force_wind, 1), false, 0, 9, 9, kForceColourStrong},
        {"wind, no direction", [] { auto f = make_force(vyr_force_wind, 1); f.direction = {0, 0, 0}; return f; }(), false, 0, 0, 0, 0},
        {"attract, strength 0", make_force(vyr_force_attract, 0), true, 0, kSphere, 0, kForceColourFaint},
        {"attract, no profile", make_force(vyr_force_attract, 1), false, 0, kSphere, 0, kForceColourFaint},
        {"attract", make_force(vyr_force_attract, 1), true, 0, kSphere + 42, 42, kForceColourFaint},
        {"attract, delayed", [] { auto f = make_force(vyr_force_attract, 1); f.delay = 100; return f; }(), true, 50, kSphere + 42, 42,
         kForceColourWaitingFaint},
        {"attract, no radius", [] { auto f = make_force(vyr_force_attract, 1); f.radius = 0; return f; }(), true, 0, 0, 0, 0},
        {"vortex", make_force(vyr_force_vortex, 1), true, 0, 104 + 1 + 16, 16, kForceColourFaint},
        {"vortex, strength 0", make_force(vyr_force_vortex, 0), true, 0, 105, 0, kForceColourFaint},
        {"vortex, no axis", [] { auto f = make_force(vyr_force_vortex, 1); f.axis = {0, 0, 0}; return f; }(), true, 0, 0, 0, 0},
        {"vortex, fluctuating", [] { auto f = make_force(vyr_force_vortex, 1); f.fluctuation = 0.5f; return f; }(), true, 0, 105 + 32, 32,
         kForceColourFaint},
        {"shockwave, front inside", [] { auto f = make_force(vyr_force_shockwave, 1); f.shockwave_speed = 1; f.shockwave_thickness = 0.2f; return f; }(),
         true, 500, 3 * kSphere + 14, 14, kForceColourFaint},
        {"shockwave, front passed", [] { auto f = make_force(vyr_force_shockwave, 1); f.shockwave_speed = 1; return f; }(), true, 2000, kSphere, 0,
         kForceColourFaint},
        {"noise", make_force(vyr_force_noise, 1), true, 0, kSphere, 0, kForceColourFaint},
        {"disabled", [] { auto f = make_force(vyr_force_noise, 1); f.enabled = 0; return f; }(), true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // New writers for each row, so the counts start from zero.
        writers w;
        const widget_force_input_t in = input_for(&c.force, c.profile, c.age_ms);
        PushForceWidget(w.lines, w.draw, in, {0, 0, 5});
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_EQ(w.draw.vertex_count, c.arrows * kArrowVertices) << c.name;
        if (c.lines) { EXPECT_EQ(w.line_memory[0].colour, c.first_colour) << c.name; }
    }
}

TEST(ForceWidgets, NegativeStrengthPointsInwardsAndPlacementFollowsTheSpace) {
    vyr_force_s pull = make_force(vyr_force_attract, -1);
    pull.space = vyr_force_space_emitter;
    pull.origin = {1, 0, 0};
    widget_force_input_t in = input_for(&pull, true);
    // The effect stays at the origin, so only a force placed in the emitter's space ends up at 3 +
    // 1 = 4.
    in.emitter_position = {3, 0, 0};
    writers w;
    PushForceWidget(w.lines, w.draw, in, {4, 0, 5});
    // The shell's lines come first, at 0 to 431, so index kSphere is the first arrow; the
    // assertion guards that read.
    ASSERT_EQ(w.lines.count, kSphere + 42);
    // The first arrow stands on the +X side of the innermost shell around (4, 0, 0) and points back in.
    const widget_line_instance_t& arrow = w.line_memory[kSphere];
    EXPECT_NEAR(arrow.start[0], 4 + 0.33f, 1e-5f);
    // The arrow starts on the +X side, so a smaller x at its end means it points to the centre.
    EXPECT_LT(arrow.end[0], arrow.start[0]);
    // Arrows have the strong colour, while the shell's first line in the table is faint.
    EXPECT_EQ(arrow.colour, kForceColourStrong);
}

} // namespace
