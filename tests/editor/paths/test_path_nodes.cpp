// Path node operations over paths of 2, 3, 10 and 1,024 nodes, open and closed, forward and
// backwards: each leaves a valid path within 1,024 control points, and the cases the designer
// meets most (trims at the limits, subdivide then decimate, closing) give the counts they should.
#include <math.h>
#include <string.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/editor/editor_fixture.h"

namespace {

using test_kit::EditorTest;
namespace ve = vyr_editor;

// A built path of n control points along a gentle helix (node i about 0.5 from node i - 1).
struct helix_path {
    // Owned by this struct: the constructor fills and builds it and the destructor frees it, so an
    // early return out of a test still releases the memory.
    vyr_emitter_path_s path;
    helix_path(uint32_t n, bool backwards) {
        // Zeroed before the library's own initialisation, so that no field starts with whatever
        // was on the stack.
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        // The flag has to be set before the build below, because the build is what lays out the
        // nodes in reverse: with 10 points, built node 0 is then stored point 9.
        if (backwards) path.flags |= VYR_PATH_REVERSE_DIRECTION;
        path.points.resize(n);
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = {cosf(0.3f * (float)i), 0.4f * (float)i, sinf(0.3f * (float)i)};
        vyr__build_path_nodes(&path);
    }
    ~helix_path() { vyr__free_path_memory(&path); }
};

// Checks the path, and the selection when the operation was given one inside the path.
void expect_valid(const ve::PathTools& tools, const vyr_emitter_path_s& path, uint32_t before, bool selection_was_valid, const char* what) {
    // Everything below is measured against the control points as the operation left them.
    const uint32_t n = path.points.size;
    EXPECT_LE(n, ve::kMaxPathControlPoints) << what;
    // Checked only on a drop, because the tests also run on paths of 2 and 3 nodes. An operation
    // that leaves such a path alone is right, although its count is below the minimum.
    if (n < before) {
        EXPECT_GE(n, ve::kMinPathControlPoints) << what; // a count that drops never goes below 4
    }
    EXPECT_EQ(path.path_node_count, n) << what << ": the path was not rebuilt";
    for (uint32_t i = 0; i < n; i++) {
        const vyr_vec3_t p = path.points.data[i];
        // ASSERT returns from this helper only, not from the test, so the caller has to look for
        // failures itself.
        ASSERT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) << what << " node " << i;
    }
    const int32_t s = tools.path_selection_start, e = tools.path_selection_end;
    // An operation may clear the selection, and then both ends are kNoPathNode and there is
    // nothing to check. If only one end is cleared, the range check still runs.
    if (selection_was_valid && (s != ve::kNoPathNode || e != ve::kNoPathNode)) {
        EXPECT_TRUE(s >= 0 && s <= e && e < (int32_t)n) << what << ": selection " << s << ".." << e << " of " << n;
    }
}

// Runs each combination of 4 node counts, 2 directions, open or closed, 8 operations, 8 selections
// and 10 node indices, 10,240 runs in all. It looks only at the rules that hold for all of them;
// the exact results are in the tests below.
TEST_F(EditorTest, PathNodeOperationsLeaveValidPaths) {
    using operation = std::function<void(ve::PathTools*, vyr_emitter_path_s*, int32_t)>;
    // Gives the operations one signature so that a single loop can run them. Those that work on
    // the selection or the whole path ignore the node index.
    struct Op {
        const char* name;
        operation run;
    };
    const Op ops[] = {
        {"trim end", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPath(g, p, k); }},
        {"trim start", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPathFromStart(g, p, k); }},
        {"straighten", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::StraightenPath(g, p); }},
        {"curve fit", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::SmoothPath(g, p); }},
        {"subdivide", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::SubdividePath(g, p); }},
        {"decimate", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::DecimatePath(g, p); }},
        {"close", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::ClosePath(g, p); }},
        {"loop", [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::FormPathLoop(g, p, k); }},
    };
    const uint32_t counts[] = {2, 3, 10, 1024};
    for (uint32_t n : counts) {
        const int32_t last = (int32_t)n - 1;
        // Nodes and selections at and past both ends, and inside.
        const int32_t nodes[] = {-1, 0, 1, 2, 3, last - 3, last - 1, last, last + 1, 5000};
        // Built from the open path's count, so some are bad on purpose: {0, last + 3} runs past
        // the end and {4, 2} is reversed. On 2 nodes {1, last - 1} becomes {1, 0}, reversed as
        // well.
        const int32_t selections[][2] = {{-1, -1}, {0, last}, {0, 1}, {1, last - 1}, {2, 5}, {last - 1, last}, {0, last + 3}, {4, 2}};
        for (bool backwards : {false, true}) {
            for (bool closed : {false, true}) {
                for (const Op& op : ops) {
                    for (const int32_t* sel : selections) {
                        for (int32_t k : nodes) {
                            // A new path and new tools for each run, so no operation works on what
                            // another one left.
                            helix_path path(n, backwards);
                            ve::PathTools tools;
                            // Closing comes before the selection is set, so the operation starts
                            // with exactly the selection from the table.
                            if (closed) ve::ClosePath(&tools, &path.path);
                            tools.path_selection_start = sel[0];
                            tools.path_selection_end = sel[1];
                            // Taken after closing, which may itself add nodes; only the tested
                            // operation's change is to be judged.
                            const uint32_t before = path.path.points.size;
                            // Uses the count after closing too: {0, 12} is outside an open path of
                            // 10 nodes but inside one that closing has grown to 13 or more.
                            const bool selection_was_valid = sel[0] >= 0 && sel[0] <= sel[1] && sel[1] < (int32_t)before;
                            op.run(&tools, &path.path, k);
                            SCOPED_TRACE(testing::Message() << op.name << " n=" << n << (backwards ? " backwards" : "") << (closed ? " closed" : "")
                                                            << " sel " << sel[0] << ".." << sel[1] << " node " << k);
                            expect_valid(tools, path.path, before, selection_was_valid, op.name);
                            // Stops at the first bad combination, whose trace names it, rather
                            // than repeating one fault through thousands of runs.
                            if (HasFatalFailure() || HasFailure()) return;
                        }
                    }
                }
            }
        }
    }
}

// The trims show the minimum of 4 nodes. Trimming the end at k keeps nodes 0 to k, so k = 3 leaves
// 4 and k = 2, which would leave 3, changes nothing. Trimming the start at k leaves n - k: of 10
// nodes, k = 6 leaves 4 and k = 7 is refused.
TEST_F(EditorTest, PathNodeOperationsGiveTheCountsAndSelections) {
    struct Case {
        const char* name;
        uint32_t n;
        int32_t start, end, node;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*run)(ve::PathTools*, vyr_emitter_path_s*, int32_t);
        uint32_t nodes_after;
        int32_t start_after, end_after;
    };
    // Subdividing 2 to 5 puts a node in each of 3 gaps, so 10 becomes 13 and the end moves from 5
    // to 8. Decimating 2 to 8 of those 13 drops 3 of the 7 selected nodes and gives 10 and 2 to 5
    // again. Trimming the start at 2 moves the selection 4 to 9 down to 2 to 7.
    const Case cases[] = {
        {"trim end at 3", 10, -1, -1, 3, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPath(g, p, k); }, 4, -1, -1},
        {"trim end at 2", 10, -1, -1, 2, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPath(g, p, k); }, 10, -1, -1},
        {"trim end past the last", 10, 1, 2, 12, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPath(g, p, k); }, 10, 1, 2},
        {"trim end inside the selection", 10, 2, 8, 5, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPath(g, p, k); }, 6, 2, 5},
        {"trim start at n - 4", 10, -1, -1, 6, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPathFromStart(g, p, k); }, 4, -1, -1},
        {"trim start at n - 3", 10, -1, -1, 7,
         [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPathFromStart(g, p, k); }, 10, -1, -1},
        {"trim start shifts the selection", 10, 4, 9, 2,
         [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::TrimPathFromStart(g, p, k); }, 8, 2, 7},
        {"subdivide 2 to 5", 10, 2, 5, 0, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::SubdividePath(g, p); }, 13, 2, 8},
        {"subdivide past 1,024", 1024, 0, 1023, 0, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::SubdividePath(g, p); }, 1024, 0, 1023},
        {"decimate 2 to 8", 13, 2, 8, 0, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::DecimatePath(g, p); }, 10, 2, 5},
        {"decimate 0 to 3", 10, 0, 3, 0, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t) { ve::DecimatePath(g, p); }, 9, 0, 2},
        {"loop on 7 nodes", 7, -1, -1, 20, [](ve::PathTools* g, vyr_emitter_path_s* p, int32_t k) { ve::FormPathLoop(g, p, k); }, 7, -1, -1},
    };
    for (const Case& c : cases) {
        // Both directions must give the same numbers: reversing a path may not change how many
        // nodes stay or where the selection ends up.
        for (bool backwards : {false, true}) {
            helix_path path(c.n, backwards);
            ve::PathTools tools;
            tools.path_selection_start = c.start;
            tools.path_selection_end = c.end;
            c.run(&tools, &path.path, c.node);
            EXPECT_EQ(path.path.points.size, c.nodes_after) << c.name << (backwards ? " backwards" : "");
            EXPECT_EQ(tools.path_selection_start, c.start_after) << c.name << (backwards ? " backwards" : "");
            EXPECT_EQ(tools.path_selection_end, c.end_after) << c.name << (backwards ? " backwards" : "");
        }
    }
}

TEST_F(EditorTest, PathNodeOperationsWorkOnTheNodesThePreviewShows) {
    // Straightening preview nodes 0 to 4 of a backwards path lines up the built nodes 0 to 4 (the
    // stored nodes 5 to 9) and leaves the rest where they were.
    helix_path path(10, true);
    // Copied first, because the operation changes the control points in place.
    std::vector<vyr_vec3_t> before(path.path.points.data, path.path.points.data + 10);
    ve::PathTools tools;
    tools.path_selection_start = 0;
    tools.path_selection_end = 4;
    ve::StraightenPath(&tools, &path.path);
    // Stored point i is built node 9 - i, so stored 0 to 4 are built nodes 9 to 5, outside the
    // selection. They are compared bit for bit, as they must not be touched at all.
    for (int i = 0; i < 5; i++) EXPECT_EQ(memcmp(&path.path.points.data[i], &before[i], sizeof(vyr_vec3_t)), 0) << i;
    // Read after straightening, so that these are the rebuilt nodes.
    const float* x = path.path.nodes.x;
    const float* y = path.path.nodes.y;
    // Inner nodes must lie at even fractions between the ends, node 1 at a quarter and node 2 at
    // half, not merely somewhere on the line.
    for (int i = 1; i < 4; i++) EXPECT_NEAR(x[i], x[0] + (x[4] - x[0]) * (float)i / 4.0f, 1e-5f) << i;
    for (int i = 1; i < 4; i++) EXPECT_NEAR(y[i], y[0] + (y[4] - y[0]) * (float)i / 4.0f, 1e-5f) << i;

    // Decimating keeps stored nodes 0, 2, 3 of 0 to 3.
    helix_path forward(10, false);
    std::vector<vyr_vec3_t> kept(forward.path.points.data, forward.path.points.data + 10);
    tools.path_selection_start = 0;
    tools.path_selection_end = 3;
    ve::DecimatePath(&tools, &forward.path);
    // Stored node 1 is dropped, node 3 stays as the end of the selection, and node 4, the first
    // one after it, moves down to place 3.
    const int expected[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; i++) EXPECT_EQ(memcmp(&forward.path.points.data[i], &kept[expected[i]], sizeof(vyr_vec3_t)), 0) << i;
}

TEST_F(EditorTest, ClosingAPathStaysWithinItsLimits) {
    // A path whose last node lies on node 1 keeps its count; coincident points change nothing; a
    // long gap adds nodes only up to 1,024.
    helix_path touching(4, false);
    touching.path.points.data[3] = touching.path.points.data[1];
    ve::PathTools tools;
    ve::ClosePath(&tools, &touching.path);
    EXPECT_EQ(touching.path.points.size, 4u);

    helix_path same(6, false);
    // With all points equal, every length and the gap between the ends are zero, so there is no
    // direction to close along.
    for (uint32_t i = 0; i < 6; i++) same.path.points.data[i] = {1, 2, 3};
    ve::ClosePath(&tools, &same.path);
    ve::FormPathLoop(&tools, &same.path, 4);
    EXPECT_EQ(same.path.points.size, 6u);
    // Also catches a division by the zero length: a NaN compares unequal to everything.
    EXPECT_EQ(same.path.points.data[0].x, 1.0f);

    helix_path far(1000, false);
    // At the path's spacing of about 0.5, a gap of roughly a million units would take some two
    // million nodes, while 1,000 points leave room for only 24.
    far.path.points.data[999] = {1e6f, 0, 0};
    ve::ClosePath(&tools, &far.path);
    EXPECT_EQ(far.path.points.size, ve::kMaxPathControlPoints);
    // The node-count setting has to follow the number of control points.
    EXPECT_EQ(far.path.editor_node_count, ve::kMaxPathControlPoints);
}

} // namespace
