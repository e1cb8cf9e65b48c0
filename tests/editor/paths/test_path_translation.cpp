// Moving selected path nodes: the weighted falloff's weights (cut at the path's ends, none with a
// node count of 0), the chain keeping every segment length and not accumulating over repeated
// offsets, the reversed selection, writing built nodes back into control points, and the
// translation gizmo's drag from rays to offsets.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "paths/path_translation.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;

struct line_nodes {
    std::vector<float> x, y, z;
    explicit line_nodes(int n) : x(n), y(n, 0.0f), z(n, 0.0f) {
        for (int i = 0; i < n; i++) x[i] = (float)i;
    }
};

TEST(PathTranslation, WeightedFalloff) {
    struct {
        const char* name;
        int32_t lo, hi, falloff;
        std::vector<float> weights; // of nodes 0..11
    } cases[] = {
        {"one node, node count 4", 5, 5, 4, {0, 0, 0.15625f, 0.5f, 0.84375f, 1, 0.84375f, 0.5f, 0.15625f, 0, 0, 0}},
        {"cut at the start", 0, 1, 4, {1, 1, 0.84375f, 0.5f, 0.15625f, 0, 0, 0, 0, 0, 0, 0}},
        {"cut at the end", 10, 11, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1, 1}},
        {"node count 0 moves the selection alone", 4, 6, 0, {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        line_nodes base(12), out(12);
        for (int i = 0; i < 12; i++) out.y[i] = -7; // untouched nodes keep what they held
        ApplyWeightedTranslation(base.x.data(), base.y.data(), base.z.data(), out.x.data(), out.y.data(), out.z.data(), c.lo, c.hi, 12, c.falloff,
                                 {0, 1, 0});
        for (int i = 0; i < (int)c.weights.size(); i++) {
            if (c.weights[i] == 0) {
                EXPECT_EQ(out.y[i], -7.0f) << c.name << " node " << i;
            } else {
                EXPECT_NEAR(out.y[i], c.weights[i], 1e-6f) << c.name << " node " << i;
            }
        }
    }
}

TEST(PathTranslation, ChainKeepsSegmentLengths) {
    line_nodes base(10), out(10), twice(10);
    ApplyChainTranslation(base.x.data(), base.y.data(), base.z.data(), out.x.data(), out.y.data(), out.z.data(), 4, 5, 10, {0, 1, 0});
    EXPECT_FLOAT_EQ(out.y[4], 1.0f);
    EXPECT_FLOAT_EQ(out.y[5], 1.0f);
    for (int i = 1; i < 10; i++) {
        const float dx = out.x[i] - out.x[i - 1], dy = out.y[i] - out.y[i - 1], dz = out.z[i] - out.z[i - 1];
        EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 1.0f, 1e-5f) << "segment " << i;
    }
    EXPECT_GT(out.y[3], 0.0f) << "the neighbours swing toward the moved ends";
    EXPECT_LT(out.y[3], 1.0f);
    // Growing offsets never accumulate: the result is the same as one call with the last offset.
    for (float step : {0.25f, 0.5f, 1.0f})
        ApplyChainTranslation(base.x.data(), base.y.data(), base.z.data(), twice.x.data(), twice.y.data(), twice.z.data(), 4, 5, 10, {0, step, 0});
    for (int i = 0; i < 10; i++) EXPECT_EQ(twice.y[i], out.y[i]) << i;
    // A node right where its moved neighbour lands is carried along by its base segment.
    line_nodes coincide(4), moved(4);
    coincide.x = {0, 1, 2, 3};
    coincide.y = {0, 0, 1, 1};
    coincide.x[2] = 1;
    ApplyChainTranslation(coincide.x.data(), coincide.y.data(), coincide.z.data(), moved.x.data(), moved.y.data(), moved.z.data(), 1, 1, 4, {0, 1, 0});
    EXPECT_FLOAT_EQ(moved.x[2], 1.0f);
    EXPECT_FLOAT_EQ(moved.y[2], 2.0f);
}

TEST(PathTranslation, ReversedSelection) {
    int32_t lo, hi;
    // The preview lists built nodes as built on every path, so the selection is already in built order.
    PathSelectionInBuiltOrder(2, 5, &lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);
    PathSelectionInBuiltOrder(6, 6, &lo, &hi);
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 6);
    PathSelectionInBuiltOrder(6, 2, &lo, &hi); // an end below the start is raised to it
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 6);
}

using PathWriteBack = test_kit::EditorTest;

TEST_F(PathWriteBack, BuiltNodesGoBackIntoControlPoints) {
    for (bool reversed : {false, true}) {
        vyr_emitter_path_s path;
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        if (reversed) path.flags |= VYR_PATH_REVERSE_DIRECTION;
        path.offset = {1, 2, 3};
        path.points.resize(6);
        for (uint32_t i = 0; i < 6; i++) path.points.data[i] = {(float)i, 0, 0};
        vyr__build_path_nodes(&path);
        path.nodes.y[1] += 5; // a moved built node
        const float moved_x = path.nodes.x[1];
        BuiltNodesToControlPoints(&path, path.nodes.x, path.nodes.y, path.nodes.z, path.points.data);
        vyr__build_path_nodes(&path);
        EXPECT_FLOAT_EQ(path.nodes.y[1], 7.0f) << reversed;
        EXPECT_FLOAT_EQ(path.nodes.x[1], moved_x) << reversed;
        EXPECT_FLOAT_EQ(path.points.data[reversed ? 4 : 1].y, 5.0f) << reversed;
        vyr__free_path_memory(&path);
    }
}

TEST(PathTranslation, GizmoDragFromRays) {
    struct frame {
        float x, y;
        bool hovered, down, pressed, shown;
        path_translate_event expected;
    };
    // The gizmo at the origin seen along -z from z = 10: size 1.
    const std::vector<frame> drag = {
        {0.5f, 0.02f, true, true, true, true, path_translate_started},
        {1.25f, 0.3f, true, true, false, true, path_translate_moved},
        {1.25f, 0.3f, false, false, false, true, path_translate_released},
        {0.5f, 0.5f, true, true, true, true, path_translate_idle}, // beside the arrows
        {0.02f, 0.5f, true, true, true, true, path_translate_started},
        {0.02f, 0.75f, true, true, false, false, path_translate_dropped},
    };
    PathTranslateGizmo gizmo;
    vesk_vec3 offset = {};
    for (size_t i = 0; i < drag.size(); i++) {
        const frame& f = drag[i];
        path_translate_frame_t in = {f.shown, {f.x, f.y, 10}, {0, 0, -1}, {0, 0, 0}, {0, 0, 10}, f.hovered, f.down, f.pressed};
        EXPECT_EQ(StepPathTranslateGizmo(&gizmo, in, &offset), f.expected) << "frame " << i;
        if (i == 1) {
            EXPECT_NEAR(offset.x, 0.75f, 1e-5f);
            EXPECT_EQ(offset.y, 0.0f);
        }
    }
    EXPECT_FALSE(gizmo.dragging);
    EXPECT_EQ(gizmo.hovered, vesk_widget_part_none);
}

} // namespace
