// The transform gizmos: their shapes and colours by hover and drag, and picking from the mouse ray
// as tables: axes and rings hit and missed, the pick zone past the arrow tip and behind the centre,
// the nearest of two overlapping handles, exact ties, rays parallel or edge-on, planes behind the
// eye, the two drag projections, and path nodes with a skip index.
#include <math.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_maths.h"
#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;

using vyr_editor::widget_maths::kPi;


constexpr vesk_widget_part_index X = vesk_widget_part_x, Y = vesk_widget_part_y, Z = vesk_widget_part_z, None = vesk_widget_part_none;

TEST(TransformGizmo, ShapesAndHighlightColours) {
    struct {
        vesk_widget_part_index hovered, active;
        uint32_t x, y, z;
    } cases[] = {
        {None, None, 0xff3232e6, 0xff32c832, 0xffe66432},
        {Y, None, 0xff3232e6, 0xff32b4ff, 0xffe66432},
        {None, Z, 0xff3232e6, 0xff32c832, 0xff32dcff},
        {X, X, 0xff32dcff, 0xff32c832, 0xffe66432}, // hovered and dragged: the active colour
    };
    for (const auto& c : cases) {
        writers t;
        PushWidgetTranslationGizmo(t.draw, {0, 0, 0}, 1, c.hovered, c.active);
        ASSERT_EQ(t.draw.vertex_count, 3u * 52u) << "three arrows of a 16-sided shaft and head";
        EXPECT_EQ(t.vertex_memory[0].colour, c.x);
        EXPECT_EQ(t.vertex_memory[52].colour, c.y);
        EXPECT_EQ(t.vertex_memory[104].colour, c.z);

        writers s;
        PushWidgetScaleGizmo(s.lines, s.draw, {0, 0, 0}, 2, c.hovered, c.active);
        ASSERT_EQ(s.draw.vertex_count, 3u * 14u);
        ASSERT_EQ(s.lines.count, 36u);
        EXPECT_EQ(s.line_memory[12].colour, c.y);
        EXPECT_NEAR(s.line_memory[0].width, 0.03f, 1e-7f);

        writers r;
        PushWidgetRotationGizmo(r.lines, {0, 0, 0}, 2, c.hovered, c.active);
        ASSERT_EQ(r.lines.count, 144u);
        const uint32_t colours[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; i++) {
            const vesk_widget_part_index part = (vesk_widget_part_index)(3 + i);
            const float width = part == c.active ? 0.08f : (part == c.hovered ? 0.06f : 0.04f);
            EXPECT_EQ(r.line_memory[48 * i].colour, colours[i]);
            EXPECT_NEAR(r.line_memory[48 * i].width, width, 1e-6f);
        }
    }
}

TEST(TransformGizmo, RotationRingStartsOnThePerpendicularAndZeroAxisIsUp) {
    writers r;
    const vesk_vec3 axes[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    PushWidgetRotationGizmo(r.lines, {0, 0, 0}, 1, None, None, axes);
    // A zero axis counts as +Y: the ring starts at (0, 0, -1) and lies in y = 0.
    EXPECT_NEAR(r.line_memory[0].start[2], -1.0f, 1e-6f);
    for (int k = 0; k < 48; k++) ASSERT_NEAR(r.line_memory[k].end[1], 0.0f, 1e-6f);
    EXPECT_NEAR(r.line_memory[48].start[0], -1.0f, 1e-6f) << "about +Z the ring starts on (-1, 0, 0)";
}

// Rays straight down -z (or along a given direction) at the axis gizmo of size 2 at the origin.
TEST(TransformGizmo, AxisPicking) {
    const vesk_vec3 down = {0, 0, -1};
    struct {
        const char* name;
        vesk_vec3 origin, direction;
        float threshold;
        vesk_widget_part_index expected;
    } cases[] = {
        {"on the X arrow", {1, 0.05f, 5}, down, 0.1f, X},
        {"on the Y arrow", {0.05f, 1.5f, 5}, down, 0.1f, Y},
        {"beside both", {1, 1, 5}, down, 0.1f, None},
        {"4.9% past the tip", {2.098f, 0, 5}, down, 0.1f, X},
        {"6% past the tip", {2.12f, 0, 5}, down, 0.1f, None},
        {"6% behind the centre", {-0.12f, 0, 5}, down, 0.05f, None},
        {"near X and Y, X nearer", {0.5f, 0.04f, 5}, down, 0.6f, X},
        {"near X and Y, Y nearer", {0.04f, 0.5f, 5}, down, 0.6f, Y},
        {"exactly between X and Y", {0.5f, 0.5f, 5}, down, 1.0f, X}, // the earlier axis keeps the tie
        {"along the Z axis", {0, 0, 5}, down, 1.0f, X},              // Z is parallel: never picked; X and Y tie at 0
        {"parallel to X only", {-5, 0, 0.03f}, {1, 0, 0}, 0.1f, Z},
    };
    for (const auto& c : cases) EXPECT_EQ(HitTestAxisGizmo(c.origin, c.direction, {0, 0, 0}, 2, c.threshold), c.expected) << c.name;
    // The pick zone behind the centre along X, seen from above along -y so that only X and Z are candidates.
    EXPECT_EQ(HitTestAxisGizmo({-0.098f, 5, 0.5f}, {0, -1, 0}, {0, 0, 0}, 2, 0.6f), Z);
    EXPECT_EQ(HitTestAxisGizmo({-0.098f, 5, 0}, {0, -1, 0}, {0, 0, 0}, 2, 0.05f), X) << "4.9% behind the centre still picks";
    EXPECT_EQ(HitTestAxisGizmo({-0.12f, 5, 0.3f}, {0, -1, 0}, {0, 0, 0}, 2, 0.05f), None);
}

TEST(TransformGizmo, RingPicking) {
    const vesk_vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float r = 0.5773503f;
    struct {
        const char* name;
        vesk_vec3 origin, direction;
        float radius, threshold;
        vesk_widget_part_index expected;
    } cases[] = {
        {"on the Z ring, X and Y edge-on", {1, 0, 5}, {0, 0, -1}, 1, 0.1f, Z},
        {"inside the Z ring", {0.5f, 0, 5}, {0, 0, -1}, 1, 0.1f, None},
        {"Z ring behind the eye", {1, 0, -5}, {0, 0, -1}, 1, 0.1f, None},
        {"on the X ring from the side", {5, 0, 1}, {-1, 0, 0}, 1, 0.1f, X},
        {"three rings tie: X keeps it", {5, 5, 5}, {-r, -r, -r}, 0.05f, 0.1f, X},
    };
    for (const auto& c : cases) EXPECT_EQ(HitTestRotationGizmo(c.origin, c.direction, {0, 0, 0}, c.radius, c.threshold, axes), c.expected) << c.name;
    EXPECT_EQ(HitTestRotationGizmo({1, 0, 5}, {0, 0, -1}, {0, 0, 0}, 1, 0.1f), Z) << "the world-axes form";
}

TEST(TransformGizmo, Projections) {
    struct {
        vesk_vec3 origin, direction, axis_origin, axis;
        float expected;
    } axis_cases[] = {
        {{3, 0, 5}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, 3},
        {{3, 0, 5}, {0, 0, -1}, {0, 0, 0}, {2, 0, 0}, 1.5f}, // in axis-direction lengths
        {{3, 1, 5}, {0, 0, -2}, {1, 0, 0}, {1, 0, 0}, 2},
        {{3, 0, 5}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0}, // parallel
    };
    for (const auto& c : axis_cases) EXPECT_NEAR(ProjectRayOntoAxis(c.origin, c.direction, c.axis_origin, c.axis), c.expected, 1e-5f);
    // About +Z the angle is measured from (-1, 0, 0) turning towards (0, -1, 0).
    struct {
        vesk_vec3 origin, direction;
        float expected;
    } plane_cases[] = {
        {{-1, 0, 5}, {0, 0, -1}, 0},
        {{0, -1, 5}, {0, 0, -1}, kPi / 2},
        {{0, 1, 5}, {0, 0, -1}, -kPi / 2},
        {{0, -1, -5}, {0, 0, -1}, kPi / 2}, // the plane behind the eye still answers
        {{0, -1, 5}, {1, 0, 0}, 0},         // parallel to the plane
    };
    for (const auto& c : plane_cases) EXPECT_NEAR(ProjectRayOntoPlane(c.origin, c.direction, {0, 0, 0}, {0, 0, 1}), c.expected, 1e-5f);
}

TEST(TransformGizmo, PathNodePicking) {
    auto nodes = std::make_unique<PathPreviewNodes>();
    // Five nodes along x at z = 0, and a working copy of node 2 lifted to y = 1.
    for (int i = 0; i < 5; i++) nodes->preview.x[i] = (float)i, nodes->preview.y[i] = 0, nodes->preview.z[i] = 0;
    nodes->drag = nodes->preview;
    nodes->drag.y[2] = 1;
    const vesk_vec3 down = {0, 0, -1};
    const path_pick_state_t plain = {-1, -1, false}, previewing = {2, 2, true}, selected = {2, 2, false};
    struct {
        const char* name;
        vesk_vec3 origin;
        path_pick_state_t state;
        int32_t count, skip;
        vesk_vec3 offset;
        int32_t expected;
    } cases[] = {
        {"on node 3", {3.02f, 0, 5}, plain, 5, -1, {0, 0, 0}, 3},
        {"between 1 and 2, 1 nearer", {1.4f, 0, 5}, plain, 5, -1, {0, 0, 0}, 1},
        {"exactly between: lowest index", {1.5f, 0, 5}, plain, 5, -1, {0, 0, 0}, 1},
        {"skip the nearest", {1.45f, 0, 5}, plain, 5, 1, {0, 0, 0}, 2},
        {"no nodes", {1, 0, 5}, plain, 0, -1, {0, 0, 0}, -1},
        {"all behind the eye", {1, 0, -5}, plain, 5, -1, {0, 0, 0}, -1},
        {"moved by the offset", {4, 1, 5}, plain, 5, -1, {1, 1, 0}, 3},
        {"generator preview moves the selected node", {2, 1, 5}, previewing, 5, -1, {0, 0, 0}, 2},
        {"without the preview it stays", {2, 1, 5}, selected, 5, -1, {0, 0, 0}, -1},
        {"a count past the arrays is cut", {3, 0, 5}, plain, 100000, -1, {0, 0, 0}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestPathNodes(c.origin, down, nodes.get(), c.state, c.count, c.offset, 0.6f, c.skip), c.expected) << c.name;
}

} // namespace
