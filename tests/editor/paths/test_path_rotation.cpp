// Turning and scaling path nodes as tables: the rotation frame along, up and on a vanishing tangent;
// the falloff weights; whole, weighted and split turns; the ring drag counting past a full turn and
// the split rings missing at the path's ends; whole and weighted scaling and the scale amount of a
// handle dragged by one gizmo size.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "paths/paths.h"
#include "paths/path_rotation.h"

namespace {

using namespace vyr_editor;

constexpr float kHalfPi = 1.57079633f;

void expect_near(vesk_vec3 a, vesk_vec3 b, const char* name, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance) << name;
    EXPECT_NEAR(a.y, b.y, tolerance) << name;
    EXPECT_NEAR(a.z, b.z, tolerance) << name;
}

// Built node arrays of `count` nodes from a position function.
struct node_arrays {
    std::vector<float> x, y, z;
    vyr_path_nodes_soa_s soa() {
        vyr_path_nodes_soa_s n = {};
        n.x = x.data(), n.y = y.data(), n.z = z.data();
        return n;
    }
    vesk_vec3 at(int i) const { return {x[i], y[i], z[i]}; }
};
template <typename F> node_arrays make_nodes(int count, F position) {
    node_arrays n;
    for (int i = 0; i < count; i++) {
        const vesk_vec3 p = position(i);
        n.x.push_back(p.x), n.y.push_back(p.y), n.z.push_back(p.z);
    }
    return n;
}

TEST(PathRotation, FrameAlongTheSelection) {
    struct {
        const char* name;
        vesk_vec3 step; // node i at i x step
        vesk_vec3 binormal, normal, tangent;
    } cases[] = {
        {"along x", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"straight up: reference X", {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        {"coincident nodes: the world axes", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        node_arrays n = make_nodes(8, [&](int i) { return vesk_vec3{c.step.x * i, c.step.y * i, c.step.z * i}; });
        vesk_vec3 axes[3];
        BuildPathRotationFrame(n.soa(), 8, 2, 5, axes);
        expect_near(axes[0], c.binormal, c.name);
        expect_near(axes[1], c.normal, c.name);
        expect_near(axes[2], c.tangent, c.name);
    }
}

TEST(PathRotation, FalloffWeights) {
    // One selected node with "Node Count" 4: 0.84375, 0.5, 0.15625, then 0, on both sides.
    const float expected[] = {0.0f, 0.15625f, 0.5f, 0.84375f, 1.0f, 0.84375f, 0.5f, 0.15625f, 0.0f};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(PathFalloffWeight(i, 4, 4, 4), expected[i]) << i;
    EXPECT_EQ(PathFalloffWeight(3, 4, 4, 0), 0.0f); // no falloff: the selection alone
    EXPECT_EQ(PathFalloffWeight(4, 4, 6, 0), 1.0f);
}

TEST(PathRotation, TurnsAsATable) {
    // Nine nodes along x (node i at x = i) turned by 90 degrees about z through node 4.
    struct {
        const char* name;
        int32_t type;
        vesk_widget_part_index part;
        int32_t lo, hi, falloff;
        std::vector<float> turned; // the angle each node turns by, as a fraction of 90 degrees
    } cases[] = {
        {"whole path", path_rotate_whole, vesk_widget_part_z, 4, 4, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"weighted, one node, count 4", path_rotate_weighted, vesk_widget_part_z, 4, 4, 4,
         {0, 0.15625f, 0.5f, 0.84375f, 1, 0.84375f, 0.5f, 0.15625f, 0}},
        {"weighted, count 0: the selection alone", path_rotate_weighted, vesk_widget_part_z, 3, 5, 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"split before", path_rotate_split, vesk_widget_part_x, 4, 4, 4, {1, 1, 1, 1, 0, 0, 0, 0, 0}},
        {"split after", path_rotate_split, vesk_widget_part_y, 4, 4, 4, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        node_arrays base = make_nodes(9, [](int i) { return vesk_vec3{(float)i, 0, 0}; });
        node_arrays out = base;
        path_turn_t turn = {c.type, c.part, c.lo, c.hi, c.falloff, {4, 0, 0}, {0, 0, 1}, kHalfPi};
        TurnPathNodes(base.x.data(), base.y.data(), base.z.data(), out.x.data(), out.y.data(), out.z.data(), 9, turn);
        for (int i = 0; i < 9; i++) {
            const float a = kHalfPi * c.turned[i], r = (float)i - 4.0f;
            expect_near(out.at(i), {4.0f + r * cosf(a), r * sinf(a), 0.0f}, c.name);
        }
    }
}

// A ring drag: the ray sweeps round the z ring of a gizmo at the origin seen from z = 10.
path_rotate_frame_t ring_frame_at(float angle, bool down, bool pressed) {
    path_rotate_frame_t f = {};
    f.shown = true;
    f.ray_origin = {cosf(angle), sinf(angle), 10}; // size 1: the ring has radius 1
    f.ray_direction = {0, 0, -1};
    f.camera_position = {0, 0, 10};
    f.preview_hovered = true, f.button_down = down, f.button_pressed = pressed;
    f.rotate_type = path_rotate_whole;
    f.axes[0] = {1, 0, 0}, f.axes[1] = {0, 1, 0}, f.axes[2] = {0, 0, 1};
    f.lo = 4, f.count = 9;
    return f;
}

TEST(PathRotation, ARingDragCountsPastAFullTurn) {
    PathRotateGizmo gizmo;
    float degrees = 0.0f;
    ASSERT_EQ(StepPathRotateGizmo(&gizmo, ring_frame_at(0.0f, true, true), &degrees), path_translate_started);
    EXPECT_EQ(gizmo.active, vesk_widget_part_z);
    for (int step = 1; step <= 12; step++) {
        ASSERT_EQ(StepPathRotateGizmo(&gizmo, ring_frame_at(step * 3.14159265f / 4.0f, true, false), &degrees), path_translate_moved);
    }
    EXPECT_NEAR(degrees, 540.0f, 0.01f); // one and a half turns, each step under half a turn
    EXPECT_EQ(StepPathRotateGizmo(&gizmo, ring_frame_at(0.0f, false, false), &degrees), path_translate_released);
    EXPECT_FALSE(gizmo.dragging);
    // Gone mid-drag: dropped, nothing to write back.
    StepPathRotateGizmo(&gizmo, ring_frame_at(0.0f, true, true), &degrees);
    path_rotate_frame_t gone = ring_frame_at(0.0f, true, false);
    gone.shown = false;
    EXPECT_EQ(StepPathRotateGizmo(&gizmo, gone, &degrees), path_translate_dropped);
    EXPECT_EQ(gizmo.hovered, vesk_widget_part_none);
}

TEST(PathRotation, SplitRingsAreMissingAtThePathsEnds) {
    // The split rings lie across the tangent (z here) at -0.3 and +0.3 gizmo sizes; seen along z
    // they overlap, so the ray hits both: the "before" ring wins a tie, and goes at node 0.
    struct {
        const char* name;
        int32_t lo;
        vesk_widget_part_index hovered;
    } cases[] = {
        {"middle: before wins the tie", 4, vesk_widget_part_x},
        {"first node: no before ring", 0, vesk_widget_part_y},
        {"last node: no after ring", 8, vesk_widget_part_x},
    };
    for (const auto& c : cases) {
        PathRotateGizmo gizmo;
        path_rotate_frame_t f = ring_frame_at(0.5f, false, false);
        f.rotate_type = path_rotate_split;
        f.lo = c.lo;
        float degrees = 0.0f;
        StepPathRotateGizmo(&gizmo, f, &degrees);
        EXPECT_EQ(gizmo.hovered, c.hovered) << c.name;
    }
}

TEST(PathScale, ScalesAsATable) {
    struct {
        const char* name;
        bool weighted;
        int32_t lo, hi, falloff;
        vesk_vec3 factors;
        std::vector<float> x; // the x of nodes 0..8 (node i at x = i) about the pivot x = 4
    } cases[] = {
        {"whole path doubles along x", false, 4, 4, 4, {2, 1, 1}, {-4, -2, 0, 2, 4, 6, 8, 10, 12}},
        {"weighted, count 1: the selection only", true, 3, 5, 1, {2, 1, 1}, {0, 1, 2, 2, 4, 6, 6, 7, 8}},
        {"weighted, count 4", true, 4, 4, 4, {2, 1, 1}, {0, 1 - 3 * 0.15625f, 2 - 2 * 0.5f, 3 - 0.84375f, 4, 5 + 0.84375f, 6 + 2 * 0.5f, 7 + 3 * 0.15625f, 8}},
    };
    for (const auto& c : cases) {
        node_arrays base = make_nodes(9, [](int i) { return vesk_vec3{(float)i, 1.0f, 0.0f}; });
        node_arrays out = base;
        ScalePathNodes(base.x.data(), base.y.data(), base.z.data(), out.x.data(), out.y.data(), out.z.data(), 9, c.weighted, c.lo, c.hi, c.falloff,
                       {4, 0, 0}, c.factors);
        for (int i = 0; i < 9; i++) {
            EXPECT_NEAR(out.x[i], c.x[i], 1e-5f) << c.name << " node " << i;
            EXPECT_EQ(out.y[i], 1.0f) << c.name; // y is scaled by 1
        }
    }
    // A handle dragged outward by one gizmo size (0.1 x the camera distance) is an amount of 1.
    EXPECT_FLOAT_EQ(PathScaleAmount({2.0f, 0, 0}, {0, 0, 20}, {0, 0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(PathScaleAmount({0, -0.5f, 0}, {0, 0, 50}, {0, 0, 0}), -0.5f / 3.0f); // the size is at most 3
}

} // namespace
