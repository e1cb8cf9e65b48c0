// Ribbon geometry on the CPU, the reference the ribbon compute shader is checked against: straight,
// curved and degenerate ribbons as tables of expected corner positions, two ribbons on two path
// runs each staying on its own run, the index pattern of a ribbon, and dead or out-of-range ribbons
// drawn as nothing.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "render/ribbon_geometry.h"
#include "render/ribbon_renderer.h"
#include "support/editor/ribbon_rows.h"

using namespace vyr_editor;

namespace {

vyr_ribbon_row_s Ribbon(uint32_t first_segment, float width, bool alive = true) {
    return test_kit::RibbonRow(first_segment, width, alive, 5u << 13);
}

struct Corner {
    float x, y, z;
};

struct GeometryCase {
    const char* name;
    std::vector<Corner> path;
    float camera[3];
    float width;
    std::vector<Corner> corners; // left then right at each sample
};

TEST(RibbonGeometry, CornersOfStraightCurvedAndDegenerateRibbons) {
    const float s = 0.25f * 10.0f / sqrtf(101.0f), t = 0.25f / sqrtf(101.0f);
    const GeometryCase cases[] = {
        // Along x, seen from +z: the side is -y, so the left corner is above the path.
        {"straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 10}, 0.5f,
         {{0, 0.25f, 0}, {0, -0.25f, 0}, {1, 0.25f, 0}, {1, -0.25f, 0}, {2, 0.25f, 0}, {2, -0.25f, 0}}},
        // A quarter turn: the second segment runs along y, its side leaning towards the camera.
        {"curved", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 0, 10}, 0.5f,
         {{0, 0.25f, 0}, {0, -0.25f, 0}, {1 - s, 0, -t}, {1 + s, 0, t}, {1 - s, 1, -t}, {1 + s, 1, t}}},
        // No length: the direction falls back to y, the side to x.
        {"repeated sample", {{0, 0, 0}, {0, 0, 0}}, {0, 0, 10}, 0.5f, {{-0.25f, 0, 0}, {0.25f, 0, 0}, {-0.25f, 0, 0}, {0.25f, 0, 0}}},
        // Pointing at the camera: the side falls back past both crosses with z to x.
        {"towards the camera", {{0, 0, 0}, {0, 0, 1}}, {0, 0, 10}, 0.5f, {{-0.25f, 0, 0}, {0.25f, 0, 0}, {-0.25f, 0, 1}, {0.25f, 0, 1}}},
        // The camera on the path: the direction to it falls back to z.
        {"camera on the path", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 1.0f, {{0, 0.5f, 0}, {0, -0.5f, 0}, {1, 0.5f, 0}, {1, -0.5f, 0}}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vyr_ribbon_segment_s> path;
        for (const Corner& p : c.path) path.push_back({{p.x, p.y, p.z}, 0});
        const vyr_ribbon_row_s row = Ribbon(0, c.width);
        const uint32_t n = (uint32_t)path.size(); // a ribbon of n segments follows n samples
        RibbonGeometryInput input = {path.data(), (uint32_t)path.size(), &row, 0, 1, n, 0, {c.camera[0], c.camera[1], c.camera[2]}};
        std::vector<vyr_ribbon_vertex_s> vertices(RibbonVertexCount(n));
        std::vector<uint32_t> indices(RibbonIndexCount(n));
        ASSERT_TRUE(BuildRibbonGeometry(input, 0, vertices.data(), indices.data()));
        ASSERT_EQ(c.corners.size(), vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            EXPECT_NEAR(vertices[i].position[0], c.corners[i].x, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(vertices[i].position[1], c.corners[i].y, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(vertices[i].position[2], c.corners[i].z, 1e-5f) << "vertex " << i;
            EXPECT_FLOAT_EQ(vertices[i].uv[0], (float)(i / 2) / (float)(n - 1));
            EXPECT_FLOAT_EQ(vertices[i].uv[1], (float)(i % 2));
            EXPECT_EQ(vertices[i].image_word, 5u << 13);
        }
    }
}

// Both faces of both triangles between each sample and the next, numbered from the dispatch's
// vertex offset; the second ribbon of a dispatch starts 2n vertices later.
TEST(RibbonGeometry, IndicesCoverBothFacesOfEachSegment) {
    const vyr_ribbon_segment_s path[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 1, 0}, 0}, {{2, 1, 0}, 0}};
    const vyr_ribbon_row_s rows[] = {Ribbon(0, 1.0f), Ribbon(3, 1.0f)};
    RibbonGeometryInput input = {path, 6, rows, 0, 2, 3, 0, {0, 0, 10}};
    ASSERT_EQ(RibbonIndexCount(3), 24u);
    std::vector<vyr_ribbon_vertex_s> vertices(2 * RibbonVertexCount(3));
    std::vector<uint32_t> indices(2 * RibbonIndexCount(3));
    ASSERT_TRUE(BuildRibbonGeometry(input, 100, vertices.data(), indices.data()));
    const uint32_t expected[24] = {100, 101, 102, 101, 103, 102, 100, 102, 101, 101, 102, 103,
                                   102, 103, 104, 103, 105, 104, 102, 104, 103, 103, 104, 105};
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(indices[i], expected[i]) << i;
        EXPECT_EQ(indices[24 + i], expected[i] + 6) << i;
    }
    EXPECT_NEAR(vertices[6].position[1], 1.5f, 0.01f); // the second ribbon's first left corner
}

// Two ribbons on two runs of three samples, the second run ending the path (as a batch's last run
// does): each ribbon's corners lie on its own run and its last pair on the run's last sample; the
// first does not join the second run and the second is drawn, nothing being read past the path.
TEST(RibbonGeometry, EachRibbonStaysOnItsOwnPathRun) {
    constexpr uint32_t n = 3;
    const vyr_ribbon_segment_s path[] = {{{1, 1, 0}, 0}, {{2, 1, 0}, 0}, {{3, 1, 0}, 0}, {{1, -1, 0}, 0}, {{2, -1, 0}, 0}, {{3, -1, 0}, 0}};
    const vyr_ribbon_row_s rows[] = {Ribbon(0, 0.5f), Ribbon(n, 0.5f)};
    RibbonGeometryInput input = {path, 6, rows, 0, 2, n, 0, {2, 0, 10}};
    const uint32_t per_ribbon = RibbonVertexCount(n);
    std::vector<vyr_ribbon_vertex_s> vertices(2 * per_ribbon);
    std::vector<uint32_t> indices(2 * RibbonIndexCount(n));
    ASSERT_TRUE(BuildRibbonGeometry(input, 0, vertices.data(), indices.data()));
    for (uint32_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const uint32_t run = r * n;
        for (uint32_t v = r * per_ribbon; v < (r + 1) * per_ribbon; ++v)
            EXPECT_LE(test_kit::DistanceToRun(path, run, n, vertices[v].position), 0.25f + 1e-5f) << "vertex " << v << " leaves its run";
        const vyr_ribbon_vertex_s* last = &vertices[(r + 1) * per_ribbon - 2];
        for (uint32_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(0.5f * (last[0].position[axis] + last[1].position[axis]), path[run + n - 1].position[axis], 1e-5f) << "axis " << axis;
        EXPECT_FLOAT_EQ(last[0].uv[0], 1.0f);
        const uint32_t* own = indices.data() + r * RibbonIndexCount(n);
        for (uint32_t i = 0; i < RibbonIndexCount(n); ++i) {
            EXPECT_GE(own[i], r * per_ribbon);
            EXPECT_LT(own[i], (r + 1) * per_ribbon);
        }
        EXPECT_NE(own[0], own[2]) << "drawn, not degenerate";
    }
}

// Dead ribbons, ribbons without a path run and runs past the path's end draw nothing: zeroed
// vertices and every index the ribbon's first vertex.
TEST(RibbonGeometry, DeadAndOutOfRangeRibbonsAreDegenerate) {
    const vyr_ribbon_segment_s path[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}};
    const vyr_ribbon_row_s rows[] = {Ribbon(0, 1.0f, false), Ribbon(VYR_RIBBON_ROW_SEGMENT_MASK, 1.0f), Ribbon(1, 1.0f)};
    for (uint32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        RibbonGeometryInput input = {path, 2, rows, r, 1, 2, 0, {0, 0, 10}};
        std::vector<vyr_ribbon_vertex_s> vertices(RibbonVertexCount(2), vyr_ribbon_vertex_s{{9, 9, 9}, 9, {9, 9}, 9, 9});
        std::vector<uint32_t> indices(RibbonIndexCount(2), 77);
        ASSERT_TRUE(BuildRibbonGeometry(input, 40, vertices.data(), indices.data()));
        for (uint32_t index : indices) EXPECT_EQ(index, 40u);
        for (const vyr_ribbon_vertex_s& vertex : vertices) EXPECT_EQ(vertex.position[0], 0.0f);
    }
    RibbonGeometryInput empty = {path, 2, rows, 0, 1, 0, 0, {0, 0, 10}};
    vyr_ribbon_vertex_s vertex;
    uint32_t index;
    EXPECT_FALSE(BuildRibbonGeometry(empty, 0, &vertex, &index));
}

} // namespace

// The ribbon renderer's dispatch size (elements / 1024 + 1 groups) and an empty batch: a renderer
// with no stage added has nothing to draw.
TEST(RibbonRenderer, WorkGroupsOfADispatchAndAnEmptyBatch) {
    const uint32_t cases[][2] = {{0, 1}, {1023, 1}, {1024, 2}, {4100, 5}};
    for (const auto& c : cases) EXPECT_EQ(vyr_editor::RibbonWorkGroups(c[0]), c[1]) << c[0] << " elements";
    vyr_editor::vyr_ribbon_renderer_s renderer;
    vyr_editor::vesk_vyr_CreateRibbonRenderer(nullptr, &renderer, nullptr, nullptr);
    EXPECT_FALSE(vyr_editor::vesk_vyr_HasRibbonsToDraw(&renderer));
    EXPECT_FALSE(vyr_editor::vesk_vyr_AddRibbonStage(&renderer, nullptr));
    uint64_t bytes[5] = {1, 1, 1, 1, 1};
    vyr_editor::RibbonBatchBytes(&renderer, bytes);
    for (uint64_t b : bytes) EXPECT_EQ(b, 0u);
}
