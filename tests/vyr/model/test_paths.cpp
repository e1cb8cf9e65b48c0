// Emitter paths: building nodes and arc lengths (no points, the default path, a circle, the offset and
// the reverse flag, short paths, a node buffer that must grow, an unbuilt path), copying, a released
// and reused slot, and even spacing over the whole path (open and closed) and over selections,
// including the calls that must do nothing (fewer than four points, selections outside the path).

#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using Points = std::vector<vyr_vec3_t>;

// Paths live in slots of the fixture's library and are handled by pointer. Several tests hold one
// path's pointer while they add another, so they rely on a slot staying where it is when the
// library gains more paths.
class PathTest : public test_kit::LibraryTest {
protected:
    // A fresh path slot with default settings and the given control points.
    vyr_emitter_path_s* NewPath(const Points& points) {
        // This call fills the slot with default settings and 32 default points, unlike
        // vyr__allocate_library_path, which hands out an empty one. The default points are
        // replaced below, but the settings, such as a path_node_count of 32, remain until a build.
        uint32_t index = vyr__add_emitter_path_attributes(library);
        vyr_emitter_path_s* path = vyr__get_library_path(library, index);
        SetPoints(path, points);
        return path;
    }
    static void SetPoints(vyr_emitter_path_s* path, const Points& points) {
        // Resetting the count keeps the array's memory, so values of a longer earlier path can
        // remain beyond the new end. The test without points depends on such leftovers.
        path->points.size = 0;
        for (const vyr_vec3_t& p : points) path->points.push_back(p);
    }
    static Points GetPoints(const vyr_emitter_path_s* path) {
        // An empty path returns early so that no pointer arithmetic is done on a data pointer that
        // may be null.
        if (!path->points.size) return {};
        return Points(path->points.data, path->points.data + path->points.size);
    }
    static vyr_vec3_t Node(const vyr_emitter_path_s* path, uint32_t i) {
        return {path->nodes.x[i], path->nodes.y[i], path->nodes.z[i]};
    }
    // The node view and the buffer's arrays agree, are 16-byte aligned and hold the built nodes.
    static void ExpectNodesBound(const vyr_emitter_path_s* path) {
        // A failed ASSERT leaves just this helper: it prevents indexing four arrays that may not
        // be there, but the calling test carries on.
        const vyr_soa_buffer_s& buffer = path->node_buffer;
        ASSERT_EQ(buffer.arrays.size, 4u);
        const float* const views[4] = {path->nodes.x, path->nodes.y, path->nodes.z, path->nodes.w};
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(buffer.arrays.data[k].pointer, views[k]) << "array " << k;
            EXPECT_EQ((uintptr_t)views[k] % 16, 0u) << "array " << k;
        }
        // The capacity is counted in nodes and comes in groups of four, so it usually exceeds the
        // node count: five nodes get room for eight.
        EXPECT_GE(buffer.capacity, path->path_node_count);
        EXPECT_EQ(buffer.capacity % 4, 0u);
    }
};

// Compares bytes rather than values, so even a change in the last bit of a coordinate counts, and
// 0.0f differs from -0.0f. The empty case is settled first because data() of an empty vector may
// be null, which memcmp must not be given.
bool SameBits(const Points& a, const Points& b) {
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(vyr_vec3_t)) == 0);
}

float Distance(vyr_vec3_t a, vyr_vec3_t b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Points on a line along x at the given positions.
Points Line(std::vector<float> xs) {
    Points points;
    for (float x : xs) points.push_back({x, 0.0f, 0.0f});
    return points;
}

// ------------------------------------------------------------------------------------------------
// Building
// ------------------------------------------------------------------------------------------------

TEST_F(PathTest, NoPointsBuildFourNodesAtTheOrigin) {
    // One slot has had no points at all. The other has held ten nonzero ones and been built, so
    // its point array and node buffer still contain old values when the count drops to zero.
    vyr_emitter_path_s* fresh = vyr__get_library_path(library, vyr__allocate_library_path(library));
    vyr_emitter_path_s* emptied = NewPath(Line({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    vyr__build_path_nodes(emptied);
    emptied->points.size = 0; // every control point removed after a build

    for (vyr_emitter_path_s* path : {fresh, emptied}) {
        path->offset = {0, 0, 0};
        vyr__build_path_nodes(path);
        // A build without control points falls back to four, the smallest count that has a segment
        // to measure, and it changes the point list itself as well as the nodes.
        EXPECT_EQ(path->path_node_count, 4u);
        ASSERT_EQ(path->points.size, 4u);
        // The loop runs to the capacity, not the size, so the leftovers of the ten old points must
        // have been cleared too, including those beyond the four points now in use.
        for (uint32_t i = 0; i < path->points.capacity; i++) {
            EXPECT_EQ(path->points.data[i].x, 0.0f);
            EXPECT_EQ(path->points.data[i].y, 0.0f);
            EXPECT_EQ(path->points.data[i].z, 0.0f);
        }
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(Node(path, i).x, 0.0f);
            EXPECT_EQ(Node(path, i).y, 0.0f);
            EXPECT_EQ(path->nodes.w[i], 0.0f);
        }
        // Four nodes have one measured segment, which gives 16 samples plus the leading zero, 16 *
        // 1 + 1 = 17. The entries exist even though the length is 0.
        EXPECT_EQ(path->arc_lengths.size, 17u);
        EXPECT_EQ(path->length, 0.0f);
        ExpectNodesBound(path);
    }
    EXPECT_EQ(fresh->points.capacity, 8u);
}

TEST_F(PathTest, DefaultPathMeasuresFromTheSecondToTheSecondLastNode) {
    vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__add_emitter_path_attributes(library));
    ASSERT_EQ(path->points.size, 32u);
    vyr__build_path_nodes(path);
    EXPECT_EQ(path->path_node_count, 32u);
    // The first and last nodes only shape the curve, so 32 nodes have 32 - 3 = 29 measured
    // segments and 16 * 29 + 1 = 465 entries. At a spacing of 0.25 the length is 29 * 0.25 = 7.25.
    ASSERT_EQ(path->arc_lengths.size, 16u * 29u + 1u);
    EXPECT_NEAR(path->length, 7.25f, 1e-4f);
    EXPECT_EQ(path->arc_lengths[0], 0.0f);
    EXPECT_NEAR(path->arc_lengths[16], 0.25f, 1e-5f); // one segment = one point spacing
    // The table is a running sum from the start of the curve, so it may stay level but must not
    // fall, and its last entry is the path's length.
    for (uint32_t i = 1; i < path->arc_lengths.size; i++) EXPECT_GE(path->arc_lengths[i], path->arc_lengths[i - 1]);
    EXPECT_EQ(path->length, path->arc_lengths[path->arc_lengths.size - 1]);
    ExpectNodesBound(path);

    // The offset moves every node but not the length.
    path->offset = {1.0f, 2.0f, -3.0f};
    vyr__build_path_nodes(path);
    EXPECT_EQ(Node(path, 0).x, 1.0f);
    // The last default point has y = 31 * 0.25 = 7.75. These numbers are exact in binary floating
    // point, so the sum can be compared without a tolerance.
    EXPECT_EQ(Node(path, 31).y, 7.75f + 2.0f);
    EXPECT_EQ(Node(path, 31).z, -3.0f);
    EXPECT_NEAR(path->length, 7.25f, 1e-4f);
}

TEST_F(PathTest, CircleLengthWithinTheSampleAccuracy) {
    // 36 points round a unit circle, 10 degrees apart: the visible curve covers 33 steps.
    Points points;
    for (int i = 0; i < 36; i++) {
        float angle = (float)i * 10.0f * 0.017453292f;
        points.push_back({cosf(angle), 0.0f, sinf(angle)});
    }
    vyr_emitter_path_s* path = NewPath(points);
    vyr__build_path_nodes(path);
    // The expected value is the true arc, 33 steps of 10 degrees in radians, about 5.76. The
    // length is summed from 16 samples a segment, so a bent curve is matched only within a
    // tolerance.
    EXPECT_NEAR(path->length, 33.0f * 10.0f * 0.017453292f, 2e-3f);
}

TEST_F(PathTest, ReverseFlagBuildsFromTheLastControlPoint) {
    Points points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 3, 1}};
    vyr_emitter_path_s* path = NewPath(points);
    path->offset = {10.0f, 20.0f, 30.0f};
    vyr__build_path_nodes(path);
    // The length is saved now because the second build overwrites it.
    const float forward_length = path->length;

    path->flags |= VYR_PATH_REVERSE_DIRECTION;
    vyr__build_path_nodes(path);
    for (uint32_t i = 0; i < 5; i++) {
        // Node i must come from control point 4 - i, with the offset added after the choice. The
        // points are not symmetric, so a path built forwards would fail here.
        const vyr_vec3_t& p = points[4 - i];
        EXPECT_EQ(Node(path, i).x, p.x + 10.0f) << "node " << i;
        EXPECT_EQ(Node(path, i).y, p.y + 20.0f) << "node " << i;
        EXPECT_EQ(Node(path, i).z, p.z + 30.0f) << "node " << i;
    }
    EXPECT_TRUE(SameBits(GetPoints(path), points)); // the control points keep their order
    EXPECT_NEAR(path->length, forward_length, 1e-5f);
}

TEST_F(PathTest, ThreeNodesOrFewerHaveNoArcLengths) {
    vyr_emitter_path_s* path = NewPath(Line({0, 1, 2, 3, 4}));
    vyr__build_path_nodes(path);
    // A nonzero length has to exist first; otherwise the zeros expected below could simply be
    // values that were never written.
    ASSERT_GT(path->length, 0.0f);
    for (const Points& points : {Line({0, 1, 2}), Line({5})}) {
        SetPoints(path, points);
        vyr__build_path_nodes(path);
        EXPECT_EQ(path->path_node_count, (uint32_t)points.size());
        EXPECT_EQ(path->arc_lengths.size, 0u);
        EXPECT_EQ(path->length, 0.0f);
        EXPECT_EQ(Node(path, 0).x, points[0].x);
    }
}

TEST_F(PathTest, GrowingTheNodeBufferKeepsTheViewBound) {
    vyr_emitter_path_s* path = NewPath(Line({0, 1, 2, 3, 4}));
    vyr__build_path_nodes(path);
    // The division is integral: 5 / 4 is 1, so the capacity is 4 * 2 = 8.
    EXPECT_EQ(path->node_buffer.capacity, 8u); // 4 × (5 / 4 + 1)
    const float* first_block = path->nodes.x;

    // The counts rise far past the first capacity and then drop to 12, so both reallocation and
    // reuse of an oversized buffer are covered, on the same path.
    for (uint32_t n : {8u, 50u, 2049u, 12u}) {
        Points points;
        // x and z have opposite signs and y repeats every seven points, so swapped component
        // arrays or nodes lost while growing show up as wrong values.
        for (uint32_t i = 0; i < n; i++) points.push_back({(float)i, (float)(i % 7), -(float)i});
        SetPoints(path, points);
        vyr__build_path_nodes(path);
        ASSERT_EQ(path->path_node_count, n);
        ExpectNodesBound(path);
        for (uint32_t i = 0; i < n; i++) {
            ASSERT_EQ(Node(path, i).x, points[i].x) << "n " << n << " node " << i;
            ASSERT_EQ(Node(path, i).z, points[i].z) << "n " << n << " node " << i;
            ASSERT_EQ(path->nodes.w[i], 0.0f);
        }
        // The table follows the count in both directions: 16 * 5 + 1 = 81 entries for 8 nodes,
        // 32737 for 2049, then 145 for 12.
        EXPECT_EQ(path->arc_lengths.size, 16u * (n - 3) + 1);
    }
    EXPECT_NE(path->nodes.x, first_block);
    EXPECT_GE(path->node_buffer.capacity, 2049u); // never shrinks
}

TEST_F(PathTest, UnbuiltPathMeasuresNothing) {
    // Settings say 32 nodes but nothing was built: the measure must not read the missing arrays.
    vyr_emitter_path_s* path = NewPath({});
    // The settings count and the built arrays are separate facts: emptying the points leaves the
    // count at 32 while the node buffer has no arrays yet.
    ASSERT_EQ(path->path_node_count, 32u);
    // A nonzero length is planted so that the 0 expected afterwards must have been written by the
    // call.
    path->length = 5.0f;
    vyr__build_path_arc_lengths(path);
    EXPECT_EQ(path->length, 0.0f);
    EXPECT_EQ(path->arc_lengths.size, 0u);
}

TEST_F(PathTest, InitialisedNodeBufferForTheEditor) {
    vyr_soa_buffer_s buffer;
    vyr_path_nodes_soa_s nodes;
    // Both structures start zeroed because setting up a buffer gives back a block it already
    // holds, so stray pointers on the stack must not look like one.
    memset(&buffer, 0, sizeof(buffer));
    memset(&nodes, 0, sizeof(nodes));
    vyr__init_paths_soa(&buffer, &nodes, 2048);
    // The rounding adds a group even when the count already divides by four: 4 * (2048 / 4 + 1) =
    // 2052.
    EXPECT_EQ(buffer.capacity, 2052u);
    EXPECT_EQ(buffer.alignment, 16u);
    EXPECT_EQ(buffer.entry_size, 16u);
    ASSERT_EQ(buffer.arrays.size, 4u);
    EXPECT_EQ(buffer.arrays.data[0].pointer, nodes.x);
    EXPECT_EQ(buffer.arrays.data[3].pointer, nodes.w);
    // The four component arrays lie one after another in a single block, so y starts 2052 floats
    // after x, and the last w at index 2051 is inside it.
    EXPECT_EQ((char*)nodes.y - (char*)nodes.x, 2052 * 4);
    EXPECT_EQ(nodes.w[2051], 0.0f);
    vyr__init_paths_soa(&buffer, &nodes, 0); // set up again: the first block is given back
    EXPECT_EQ(buffer.capacity, 4u);
    // This buffer is on the stack and belongs to no library path, so the test has to free it
    // itself.
    vyr__free_soa_buffer(&buffer);
}

TEST_F(PathTest, CopyTakesSettingsAndPointsButLeavesTheNodes) {
    vyr_emitter_path_s* source = NewPath(Line({0, 1, 2, 3, 4, 5}));
    source->flags = VYR_PATH_REVERSE_DIRECTION | VYR_PATH_MODE_NODE;
    source->offset = {1, 2, 3};
    source->path_rotation_range = 0.5f;
    source->rotation_steps = {1, 6, 0.25f, 1};
    vyr__build_path_nodes(source);

    vyr_emitter_path_s* destination = NewPath(Line({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    vyr__build_path_nodes(destination);
    // The destination's node state is kept from before the copy, since the copy must leave both
    // the block and its contents alone.
    const float* nodes_before = destination->nodes.x;
    const float node_before = destination->nodes.x[0];

    vyr__copy_path(source, "copy", destination);
    EXPECT_EQ(memcmp(source, destination, VYR_PATH_SETTINGS_SIZE), 0);
    EXPECT_TRUE(SameBits(GetPoints(destination), GetPoints(source)));
    // The points are duplicated into the destination's own array, so editing one path later does
    // not change the other.
    EXPECT_NE(destination->points.data, source->points.data);
    // After a copy the nodes still describe the old points (node 0 has x = 9) while the length is
    // already the source's, so the destination needs a build before its nodes match.
    EXPECT_EQ(destination->nodes.x, nodes_before);
    EXPECT_EQ(destination->nodes.x[0], node_before);
    EXPECT_EQ(destination->length, source->length); // part of the settings block

    vyr__copy_path(source, "self", source); // a copy onto itself changes nothing
    EXPECT_EQ(source->points.size, 6u);
}

TEST_F(PathTest, ReleasedAndReusedSlotStartsEmpty) {
    const uint32_t index = vyr__add_emitter_path_attributes(library);
    vyr_emitter_path_s* path = vyr__get_library_path(library, index);
    path->flags = VYR_PATH_ROTATION_RANGE_YAW_ONLY;
    path->offset = {4, 5, 6};
    vyr__build_path_nodes(path);
    const uint32_t generation = path->generation;

    vyr__free_library_path(library, index);
    // The rest of the test looks at the slot through the old pointer, so the allocator must hand
    // back this same index.
    ASSERT_EQ(vyr__allocate_library_path(library), index);
    uint8_t zeros[VYR_PATH_SETTINGS_SIZE] = {};
    EXPECT_EQ(memcmp(path, zeros, VYR_PATH_SETTINGS_SIZE), 0);
    EXPECT_EQ(path->points.size, 0u);
    EXPECT_EQ(path->arc_lengths.size, 0u);
    EXPECT_EQ(path->node_buffer.capacity, 0u);
    // The generation is left out of the clearing and goes up by one over the release and reuse,
    // which lets a holder of the old number notice that the slot has changed hands.
    EXPECT_EQ(path->generation, generation + 1);
    EXPECT_EQ(path->freed, 0);

    vyr__build_path_nodes(path); // a reused slot builds like a new one
    EXPECT_EQ(path->path_node_count, 4u);
    ExpectNodesBound(path);
}

// ------------------------------------------------------------------------------------------------
// Even spacing
// ------------------------------------------------------------------------------------------------

// Largest over smallest distance between consecutive points first..last.
float SpacingRatio(const Points& points, size_t first, size_t last) {
    // The result is 1 for perfectly even spacing and grows with unevenness: distances 0.5, 2.5 and
    // 0.2 give 2.5 / 0.2 = 12.5. The point at last is included, as the end of the final distance.
    float low = INFINITY, high = 0.0f;
    for (size_t i = first; i < last; i++) {
        float d = Distance(points[i], points[i + 1]);
        low = fminf(low, d);
        high = fmaxf(high, d);
    }
    return high / low;
}

TEST_F(PathTest, OpenWholePathSpacingStartsOnTheOldSecondPoint) {
    // Evenly spaced points on a line: every segment measures the same, so the new points fall at
    // exact fractions of the visible curve from the old P[1] to just short of the old P[n-2].
    vyr_emitter_path_s* even = NewPath(Line({0, 1, 2, 3, 4, 5, 6, 7}));
    // The pair -1, -1 stands for no selection, which spaces the whole path.
    vyr__space_path_nodes_evenly(even, -1, -1);
    const Points spaced = GetPoints(even);
    // The visible curve runs from x = 1 to x = 6, so eight points share 5 units in seven steps of
    // about 0.714. Point 7 would land on 6 but is kept just short of it.
    for (uint32_t k = 0; k < 7; k++) EXPECT_NEAR(spaced[k].x, 1.0f + (float)k * 5.0f / 7.0f, 1e-4f) << "point " << k;
    EXPECT_NEAR(spaced[7].x, 5.9999f, 1e-4f);
    EXPECT_EQ(even->path_node_count, 8u); // built
    EXPECT_GT(even->length, 0.0f);

    const Points before = Line({0, 1, 1.5f, 4, 4.2f, 7, 9, 10});
    vyr_emitter_path_s* path = NewPath(before);
    vyr__space_path_nodes_evenly(path, -1, -1);
    const Points after = GetPoints(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].x, before[1].x);
    EXPECT_LT(after[7].x, before[6].x);
    EXPECT_GT(after[7].x, before[6].x - 0.01f);
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i].y, 0.0f);
        if (i) {
            EXPECT_GT(after[i].x, after[i - 1].x);
        }
    }
    // The old visible gaps are 0.5, 2.5, 0.2, 2.8 and 2, a ratio of 14, so the new ratio must be
    // below 3.5. Some unevenness is allowed because the distances compared are straight lines and
    // the curve is measured by samples.
    EXPECT_LT(SpacingRatio(after, 0, 7), SpacingRatio(before, 1, 6) / 4.0f);
}

TEST_F(PathTest, ClosedPathSpacingKeepsTheLoopClosed) {
    // A loop of m points at the given angles; P[1] and P[n-2] both sit at angle 0, P[0] repeats
    // P[n-3] and P[n-1] repeats P[2].
    auto loop = [](std::vector<float> angles) {
        // The last angle is a full turn and repeats the first, so the point before the start is
        // the second-last angle. Nine angles thus give 11 points: P[0] equals P[8], and P[10]
        // equals P[2].
        auto at = [](float angle) { return vyr_vec3_t{cosf(angle), sinf(angle), 0.0f}; };
        Points points = {at(angles[angles.size() - 2])};
        for (float angle : angles) points.push_back(at(angle));
        points.push_back(at(angles[1]));
        return points;
    };
    // Evenly spread points already lie at equal distances: closed spacing keeps them.
    std::vector<float> regular;
    for (int i = 0; i <= 8; i++) regular.push_back((float)i * 6.2831855f / 8.0f);
    const Points circle = loop(regular);
    vyr_emitter_path_s* even = NewPath(circle);
    vyr__space_path_nodes_evenly(even, -1, -1);
    const Points kept = GetPoints(even);
    for (size_t i = 0; i < circle.size(); i++) EXPECT_LT(Distance(kept[i], circle[i]), 1e-5f) << "point " << i;

    const Points before = loop({0, 0.2f, 0.3f, 1.5f, 1.7f, 3.0f, 4.5f, 4.6f, 6.2831855f});
    const size_t n = before.size();
    // The sine and cosine of a full turn are not exactly those of 0, so the loop's ends meet only
    // within a small distance. This confirms the input is close enough to be meant as closed.
    ASSERT_LT(Distance(before[1], before[n - 2]), 1e-3f);
    vyr_emitter_path_s* path = NewPath(before);
    vyr__space_path_nodes_evenly(path, -1, -1);
    const Points after = GetPoints(path);
    // Although the input ends met only roughly, the three overlapping pairs must come out bit for
    // bit equal, or the loop would have a seam.
    EXPECT_TRUE(SameBits({after[1]}, {after[n - 2]}));
    EXPECT_TRUE(SameBits({after[2]}, {after[n - 1]}));
    EXPECT_TRUE(SameBits({after[0]}, {after[n - 3]}));
    EXPECT_TRUE(SameBits({after[1]}, {before[1]})); // the loop starts where it started
    // The old chord lengths range from about 0.1 to 1.49, a ratio near 15, so the new one must be
    // under about 3.7.
    EXPECT_LT(SpacingRatio(after, 1, n - 2), SpacingRatio(before, 1, n - 2) / 4.0f);
}

// A curve with unevenly spaced points.
Points Wiggle(uint32_t n) {
    Points points;
    float x = 0.0f;
    for (uint32_t i = 0; i < n; i++) {
        // One step in three is long, so x runs 2, 2.3, 2.6, 4.6 and so on, and nearly any stretch
        // has uneven gaps to correct.
        x += (i % 3 == 0) ? 2.0f : 0.3f;
        points.push_back({x, sinf(x), 0.5f * (float)i});
    }
    return points;
}

TEST_F(PathTest, SelectionSpacingMovesOnlyTheInnerPoints) {
    const uint32_t n = 12;
    const Points before = Wiggle(n);
    // The selections cover an inner stretch, one touching each end of the path, the whole visible
    // curve (1 to 10), and the smallest one with a point to move (2 to 4).
    struct Case {
        int32_t first, last;
    } cases[] = {{3, 8}, {0, 5}, {1, 10}, {6, 11}, {2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        vyr_emitter_path_s* path = NewPath(before);
        vyr__space_path_nodes_evenly(path, c.first, c.last);
        const Points after = GetPoints(path);
        for (uint32_t i = 0; i < n; i++) {
            // The selected ends are fixed anchors, so only indices strictly between them may move;
            // for 3..8 those are 4 to 7.
            const bool inside = (int32_t)i > c.first && (int32_t)i < c.last;
            if (!inside) {
                EXPECT_TRUE(SameBits({after[i]}, {before[i]})) << "point " << i;
            }
        }
        bool moved = false;
        // Without this check a call that did nothing would satisfy the comparison of the outer
        // points.
        for (int32_t i = c.first + 1; i < c.last; i++) moved |= !SameBits({after[i]}, {before[i]});
        EXPECT_TRUE(moved);
        // A new path reports 32 nodes until it is built, so a count of 12 shows that spacing a
        // selection also rebuilds the path.
        EXPECT_EQ(path->path_node_count, n);
    }
}

TEST_F(PathTest, AdjacentOrFullSelectionSpacesTheWholePath) {
    const Points before = Wiggle(10);
    vyr_emitter_path_s* whole = NewPath(before);
    vyr__space_path_nodes_evenly(whole, -1, -1);
    // If spacing left these points alone, the comparisons below would also pass for calls that do
    // nothing.
    ASSERT_FALSE(SameBits(GetPoints(whole), before));
    // A pair of neighbours has no point between its ends to move, and 0..9 is the full path of
    // ten, so both are treated like the -1, -1 call.
    struct Case {
        int32_t first, last;
    } cases[] = {{4, 5}, {0, 1}, {8, 9}, {0, 9}};
    for (const Case& c : cases) {
        vyr_emitter_path_s* path = NewPath(before);
        vyr__space_path_nodes_evenly(path, c.first, c.last);
        EXPECT_TRUE(SameBits(GetPoints(path), GetPoints(whole))) << c.first << ".." << c.last;
    }
}

TEST_F(PathTest, SpacingThatCannotApplyDoesNothing) {
    struct Case {
        Points points;
        int32_t first, last;
    } cases[] = {
        {{}, -1, -1},
        {Line({0, 1, 3}), -1, -1},           // fewer than four points: no segment to measure
        {Line({0, 1, 3}), 0, 2},
        {Wiggle(8), 2, 8},                   // last beyond the path
        {Wiggle(8), 9, 12},
        {Wiggle(8), 5, 5},                   // first not before last
        {Wiggle(8), 6, 2},
        {Wiggle(8), 3, 0x7FFFFFFF},
    };
    // Each refusal must happen before anything is written: the points keep their bits and the node
    // buffer stays unallocated. For eight points the highest valid index is 7, so a last of 8 is
    // already too far.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.size() << " points, " << c.first << ".." << c.last);
        vyr_emitter_path_s* path = NewPath(c.points);
        vyr__space_path_nodes_evenly(path, c.first, c.last);
        EXPECT_TRUE(SameBits(GetPoints(path), c.points));
        EXPECT_EQ(path->node_buffer.capacity, 0u); // not built either
    }
}

TEST_F(PathTest, SpacingDegeneratePathsStaysInBounds) {
    const float nan = NAN;
    const Points cases[] = {
        Line({2, 2, 2, 2, 2, 2}),                              // all points coincide: length 0
        {{0, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {3, 0, 0}, {4, 0, 0}}, // a NaN point
        Line({0, 1e30f, -1e30f, 1e30f, 0}),                    // lengths overflow to infinity
        Line({0, 1, 2, 3}),                                    // one segment
    };
    for (const Points& points : cases) {
        // The three starts select the three routes: -1 for no selection, 0 for the full range and
        // 1 for a true selection up to the last point.
        for (int32_t first : {-1, 0, 1}) {
            vyr_emitter_path_s* path = NewPath(points);
            vyr__space_path_nodes_evenly(path, first, first < 0 ? -1 : (int32_t)points.size() - 1);
            // NaN or infinite lengths give no meaningful positions to compare, so the check is
            // that the calls return and keep the point count.
            EXPECT_EQ(path->points.size, points.size());
        }
    }
    vyr_emitter_path_s* path = NewPath(Line({2, 2, 2, 2, 2, 2}));
    vyr__space_path_nodes_evenly(path, -1, -1);
    // With a total length of 0 there is no distance to divide up, and the points must stay at 2
    // exactly instead of turning into NaN.
    for (const vyr_vec3_t& p : GetPoints(path)) EXPECT_EQ(p.x, 2.0f);
}

} // namespace
