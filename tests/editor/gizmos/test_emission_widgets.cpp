// The emission direction widgets: which form each emission type and direction takes, the single
// arrow with its cone, rim or fan and stepped directions, and sample arrows over shapes and paths
// (both ways, points at the origin, short paths).
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;


// Baseline shared by the tests: identity rotations with the 1 in the first component, unit sizes
// and scale, everything else zero, so no steps, no path, no pitch or yaw. The range of 0.5 matters
// to the sample tests, whose 37 lines per arrow include a cone of that range.
widget_emission_input_t input(uint32_t type, uint32_t direction) {
    widget_emission_input_t in = {};
    in.emission_type = type;
    in.emission_direction = direction;
    in.rotation = in.path_rotation = {1, 0, 0, 0};
    in.width = in.height = in.depth = 1;
    in.scale = 1;
    in.range = 0.5f;
    return in;
}

// Only the form is decided here and nothing is drawn. The path is merely zeroed, so the rows with
// a path expect a form chosen by the pointer being set, not by the node count; the minimum length
// shows up later, when the widgets are pushed.
TEST(EmissionWidgets, FormOfEachTypeAndDirection) {
    vyr_emitter_path_s some_path = {};
    struct {
        uint32_t type, direction;
        bool edge, trajectory, has_path;
        emission_widget_form expected;
    } cases[] = {
        {vyr_emission_point, vyr_direction_inwards, false, false, false, emission_widget_single_arrow},
        {vyr_emission_user, vyr_direction_surface, false, false, false, emission_widget_single_arrow},
        {vyr_emission_line, vyr_direction_outwards, true, false, false, emission_widget_none},
        {vyr_emission_line, vyr_direction_outwards, false, false, false, emission_widget_sample_arrows},
        {vyr_emission_path, vyr_direction_path_gradient, false, false, true, emission_widget_sample_arrows},
        {vyr_emission_path, vyr_direction_path_gradient, false, true, true, emission_widget_none},
        {vyr_emission_path, vyr_direction_outwards, false, false, false, emission_widget_none},
        {vyr_emission_path, vyr_direction_both_ways, false, false, true, emission_widget_sample_arrows},
        {vyr_emission_area, vyr_direction_specified, false, false, false, emission_widget_single_arrow},
        {vyr_emission_disc, vyr_direction_surface, false, false, false, emission_widget_single_arrow},
        {vyr_emission_cylinder, vyr_direction_surface, false, false, false, emission_widget_sample_arrows},
        {vyr_emission_area, vyr_direction_surface, false, false, false, emission_widget_none},
        {vyr_emission_area, vyr_direction_both_ways, false, false, false, emission_widget_sample_arrows},
        {vyr_emission_other_emitter, vyr_direction_outwards, false, false, false, emission_widget_none},
        {vyr_emission_spawn_on_ribbon, vyr_direction_outwards, false, false, false, emission_widget_none},
        {vyr_emission_area, vyr_direction_path_gradient, false, false, false, emission_widget_none},
    };
    for (const auto& c : cases) {
        widget_emission_input_t in = input(c.type, c.direction);
        in.edge_traversal = c.edge;
        in.path_as_trajectory = c.trajectory;
        in.path = c.has_path ? &some_path : nullptr;
        // The message gives type and direction but not the flags, so the two line rows, or the two
        // path gradient rows, can't be told apart by it.
        EXPECT_EQ(EmissionWidgetForm(in), c.expected) << "type " << c.type << " direction " << c.direction;
    }
}

// The line counts are sums. A range of 1 gives 76 lines, layout 2 keeps them all, layout 1 keeps
// the 48 of the rim and layout 0 leaves 7; each step then adds one line. Five steps over the cone
// thus make 81, while divisions are held between 1 and 64, so 100 of them make 140.
TEST(EmissionWidgets, SingleArrowWithConeFanRimAndSteps) {
    struct {
        const char* name;
        float range;
        uint32_t distribution, divisions, layout;
        uint32_t lines;
    } cases[] = {
        {"cone of 0.5", 1.0f, 0, 0, 0, 76},
        {"range 0: no cone", 0.0f, 0, 0, 0, 0},
        {"range above 2 pi: half range pi", 7.0f, 0, 0, 0, 48 + 8 * 24},
        {"steps spread over the cone", 1.0f, 1, 5, 2, 76 + 5},
        {"steps round the rim", 1.0f, 1, 5, 1, 48 + 5},
        {"a fan of steps", 1.0f, 1, 5, 0, 7 + 5},
        {"more than 64 steps draw 64", 1.0f, 1, 100, 2, 76 + 64},
        {"0 divisions draw one", 1.0f, 1, 0, 2, 76 + 1},
    };
    for (const auto& c : cases) {
        widget_emission_input_t in = input(vyr_emission_point, vyr_direction_outwards);
        in.range = c.range;
        in.steps.distribution = c.distribution;
        in.steps.divisions = c.divisions;
        vyr__set_emission_step_layout(&in.steps, c.layout);
        // Fresh writers for each row, so the counts below belong to this row alone.
        writers w;
        PushEmissionWidgets(w.lines, w.draw, in, {0, 0, 5});
        // The same 52 vertices are expected in every row: range and steps change only the lines,
        // and a range of 0 still leaves the solid arrow.
        EXPECT_EQ(w.draw.vertex_count, 52u) << c.name << ": the solid arrow";
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
    }
}

// At rest the arrow points along +Y; pitch tilts it towards +Z and yaw then turns it about Y.
// Pitch 0.5 with yaw 0.7 gives about (-0.309, 0.878, 0.367), so a tip at (-0.232, 0.658, 0.275)
// once scaled by 0.75.
TEST(EmissionWidgets, ArrowFollowsPitchYawAndTheCameraTurn) {
    struct {
        float pitch, yaw;
        bool face_camera;
        vesk_vec3 tip; // the arrow's tip direction
    } cases[] = {
        {0, 0, false, {0, 1, 0}},
        {0.5f, 0, false, {0, cosf(0.5f), sinf(0.5f)}},
        {0.5f, 0.7f, false, {-sinf(0.7f) * sinf(0.5f), cosf(0.5f), cosf(0.7f) * sinf(0.5f)}},
        {0, 0, true, {-1, 0, 0}}, // (x, y, z) -> (-y, z, -x)
    };
    for (const auto& c : cases) {
        widget_emission_input_t in = input(vyr_emission_point, vyr_direction_outwards);
        in.pitch = c.pitch, in.yaw = c.yaw, in.orient_to_camera = c.face_camera;
        writers w;
        PushEmissionWidgets(w.lines, w.draw, in, {0, 0, 5});
        // The arrow's cone tip is the first vertex after the 34 of the shaft; the size is 0.15 x 5.
        const float size = 0.75f;
        // Index 34 depends on the shaft being written first with exactly 34 vertices; a change to
        // its tessellation moves the tip and also alters the total of 52 checked above.
        EXPECT_NEAR(w.vertex_memory[34].position[0], c.tip.x * size, 1e-5f);
        EXPECT_NEAR(w.vertex_memory[34].position[1], c.tip.y * size, 1e-5f);
        EXPECT_NEAR(w.vertex_memory[34].position[2], c.tip.z * size, 1e-5f);
    }
}

TEST(EmissionWidgets, SampleArrowsOverShapes) {
    // One sample on X, one at the origin and one on Y. The origin gives no direction to follow,
    // and the cylinder drops Y, which leaves the third sample without one too, hence its single
    // arrow.
    const vyr_vec3_t samples[3] = {{0.5f, 0, 0}, {0, 0, 0}, {0, 0.5f, 0}};
    constexpr uint32_t kArrowLines = 37; // the line, and the 16-sided cone of a range of 0.5
    struct {
        const char* name;
        uint32_t type, direction;
        uint32_t arrows;
    } cases[] = {
        {"outwards: the sample at the origin has none", vyr_emission_area, vyr_direction_outwards, 2},
        {"both ways: two each", vyr_emission_area, vyr_direction_both_ways, 4},
        {"cylinder surface: no Y factor", vyr_emission_cylinder, vyr_direction_surface, 1},
        {"ellipse surface", vyr_emission_ellipse, vyr_direction_surface, 2},
    };
    for (const auto& c : cases) {
        widget_emission_input_t in = input(c.type, c.direction);
        in.shape_samples = samples;
        in.shape_sample_count = 3;
        writers w;
        PushEmissionWidgets(w.lines, w.draw, in, {0, 0, 5});
        // Both ways doubles the two usable samples to 4 arrows, which is 148 lines and 40
        // vertices.
        EXPECT_EQ(w.lines.count, c.arrows * kArrowLines) << c.name;
        EXPECT_EQ(w.draw.vertex_count, c.arrows * 10) << c.name;
    }
    // Inwards points back to the centre.
    widget_emission_input_t in = input(vyr_emission_area, vyr_direction_inwards);
    in.shape_samples = samples;
    // Only the first sample, at x = 0.5, is used, so an arrow towards the centre must end at a
    // smaller x than it starts.
    in.shape_sample_count = 1;
    writers w;
    PushEmissionWidgets(w.lines, w.draw, in, {0, 0, 5});
    EXPECT_LT(w.line_memory[0].end[0], w.line_memory[0].start[0]);
}

using EmissionPathWidgets = test_kit::EditorTest;

TEST_F(EmissionPathWidgets, PathGradientArrowsAndShortPaths) {
    // One length on each side of the four-node minimum.
    for (uint32_t n : {3u, 10u}) {
        vyr_emitter_path_s path;
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        path.points.resize(n);
        // Nodes one unit apart straight up the Y axis, so the gradient is +Y everywhere.
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = {0.0f, (float)i, 0.0f};
        // The nodes are built from the points, so this comes after the points are filled in and
        // before the widgets read the path.
        vyr__build_path_nodes(&path);
        widget_emission_input_t in = input(vyr_emission_path, vyr_direction_path_gradient);
        in.path = &path;
        writers w;
        PushEmissionWidgets(w.lines, w.draw, in, {0, 0, 5});
        if (n < 4) {
            EXPECT_EQ(w.lines.count, 0u) << "a path of fewer than four nodes shows nothing";
        } else {
            EXPECT_EQ(w.draw.vertex_count, 8u * 10u) << "eight arrows along the path";
            // Up the path: every arrow points along +Y.
            for (uint32_t a = 0; a < 8; a++) EXPECT_GT(w.line_memory[a * 37].end[1], w.line_memory[a * 37].start[1]);
        }
        // The input only points at the path, so it is freed after the last use. The checks above
        // are EXPECTs, which carry on after a failure; an ASSERT would return early and skip this.
        vyr__free_path_memory(&path);
    }
}

} // namespace
