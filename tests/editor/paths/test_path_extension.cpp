// Extending a path from the Path Length panel, as a table: each end on forward and backwards paths,
// a lone point, a path whose end segment has no length, and the 1,024-point limit (including a path
// already past it, which must not shrink).
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "support/editor/editor_fixture.h"

namespace {

namespace ve = vyr_editor;

// Paths allocate through the library allocator, which the editor fixture sets up.
class PathExtension : public test_kit::EditorTest {};

// A path of n control points along x, one apart (node i at (i, 0, 0)), built.
struct line_path {
    vyr_emitter_path_s path;
    // Builds a path whose expected results can be read off its indices. With n = 0 the node build
    // is skipped, leaving an initialised path without points.
    line_path(uint32_t n, uint32_t flags) {
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        path.flags = flags;
        path.points.resize(n);
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = {(float)i, 0.0f, 0.0f};
        path.editor_node_count = n;
        if (n) vyr__build_path_nodes(&path);
    }
    // Releases the path at the end of the scope, so every table row works on memory of its own.
    ~line_path() { vyr__free_path_memory(&path); }
};

bool near(vyr_vec3_t a, vyr_vec3_t b) { return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f; }

TEST_F(PathExtension, AddsPointsAlongTheEndSegmentWithinTheLimit) {
    const uint32_t R = VYR_PATH_REVERSE_DIRECTION;
    struct Case {
        const char* what;
        uint32_t count, flags;
        int32_t extend;
        bool at_end;
        int32_t added;
        // Stored order, not listed order: on a backwards path, extending the listed end changes
        // first and leaves last alone.
        vyr_vec3_t first, last;            // stored control points after the call
        // Listed order, spanning the old end node and the added ones. For the backwards path of 4
        // extended by 2 at its end, listed node i is stored at 5 - i, so 3..5 covers stored 2 down
        // to 0, x = 0 to -2. It stays -1, -1 when nothing is added.
        int32_t selection_start, selection_end;
    };
    const Case cases[] = {
        {"end of a forward path", 4, 0, 3, true, 3, {0, 0, 0}, {6, 0, 0}, 3, 6},
        {"start of a forward path: the farthest first", 4, 0, 2, false, 2, {-2, 0, 0}, {3, 0, 0}, 0, 2},
        {"end of a backwards path is its stored start", 4, R, 2, true, 2, {-2, 0, 0}, {3, 0, 0}, 3, 5},
        {"start of a backwards path is its stored end", 4, R, 2, false, 2, {0, 0, 0}, {5, 0, 0}, 0, 2},
        {"a lone point goes up by 0.25", 1, 0, 2, true, 2, {0, 0, 0}, {0, 0.5f, 0}, 0, 2},
        {"a lone point goes down by 0.25 at the start", 1, 0, 2, false, 2, {0, -0.5f, 0}, {0, 0, 0}, 0, 2},
        {"1,020 points and 16 asked: 4 added", 1020, 0, 16, true, 4, {0, 0, 0}, {1023, 0, 0}, 1019, 1023},
        {"a full path takes no more", 1024, 0, 16, true, 0, {0, 0, 0}, {1023, 0, 0}, -1, -1},
        {"a path already past the limit is left whole", 1100, 0, 16, false, 0, {0, 0, 0}, {1099, 0, 0}, -1, -1},
        {"nothing asked", 4, 0, 0, true, 0, {0, 0, 0}, {3, 0, 0}, -1, -1},
        {"a negative count", 4, 0, -5, true, 0, {0, 0, 0}, {3, 0, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line_path p(c.count, c.flags);
        ve::PathTools tools;
        EXPECT_EQ(ve::ExtendPath(&tools, &p.path, c.extend, c.at_end), c.added);
        const uint32_t n = p.path.points.size;
        ASSERT_EQ(n, c.count + (uint32_t)c.added);
        // The bound is the larger of the limit and the starting count: 1,024 for the row starting
        // at 1,020, but 1,100 for the one already past it.
        EXPECT_LE(n, c.count > ve::kMaxPathControlPoints ? c.count : ve::kMaxPathControlPoints);
        EXPECT_TRUE(near(p.path.points.data[0], c.first)) << p.path.points.data[0].x << ", " << p.path.points.data[0].y;
        EXPECT_TRUE(near(p.path.points.data[n - 1], c.last)) << p.path.points.data[n - 1].x << ", " << p.path.points.data[n - 1].y;
        // Catches points inserted at the start in the wrong order, which the two end checks could
        // miss. A lone point is skipped because it grows along y.
        for (uint32_t i = 1; i < n && c.count > 1; i++) EXPECT_NEAR(p.path.points.data[i].x - p.path.points.data[i - 1].x, 1.0f, 1e-3f) << i;
        EXPECT_EQ(tools.path_selection_start, c.selection_start);
        EXPECT_EQ(tools.path_selection_end, c.selection_end);
        if (c.added) {
            EXPECT_EQ(p.path.editor_node_count, n);
            EXPECT_EQ(p.path.path_node_count, n) << "the path was not rebuilt";
        }
    }
}

TEST_F(PathExtension, AnEndSegmentWithoutLengthStepsStraightUpOrDown) {
    line_path p(3, 0);
    // All three control points now coincide at (1, 0, 0), so neither end segment gives a
    // direction.
    p.path.points.data[2] = p.path.points.data[1];
    p.path.points.data[0] = p.path.points.data[1];
    // Null tools are accepted: the path still grows, with no selection to set.
    EXPECT_EQ(ve::ExtendPath(nullptr, &p.path, 1, true), 1);
    EXPECT_TRUE(near(p.path.points.data[3], {1, 0.25f, 0}));
    // Points 0 and 1 still coincide after the first call, so the start falls back to a vertical
    // step too.
    EXPECT_EQ(ve::ExtendPath(nullptr, &p.path, 1, false), 1);
    EXPECT_TRUE(near(p.path.points.data[0], {1, -0.25f, 0}));
    // Without a point to start from, nothing is added.
    line_path empty(0, 0);
    EXPECT_EQ(ve::ExtendPath(nullptr, &empty.path, 4, true), 0);
    EXPECT_EQ(empty.path.points.size, 0u);
}

} // namespace
