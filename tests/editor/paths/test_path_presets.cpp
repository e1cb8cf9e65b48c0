// Preset paths: every preset gives its node count, the node-count setting equal to it, finite
// points and, for closed shapes, the repeated first nodes at the end.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "support/editor/editor_fixture.h"

namespace {

using test_kit::EditorTest;
namespace ve = vyr_editor;

// Bit for bit and without a tolerance, so 0.0f and -0.0f count as different.
bool same(vyr_vec3_t a, vyr_vec3_t b) { return memcmp(&a, &b, sizeof(a)) == 0; }

TEST_F(EditorTest, EveryPresetPathKeepsItsNodeCount) {
    // Runs up to the enum's count, so a preset added before it is tested here as well and needs
    // its entry in kPathPresetNodeCounts.
    for (int32_t preset = 0; preset < ve::vyr_path_preset_count; preset++) {
        vyr_emitter_path_s path;
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        // Set before the preset is loaded, to show below that loading leaves it alone.
        path.offset = {1, 2, 3};
        ve::InitialisePath(&path, 0, preset);
        // The built count checked below comes from this call.
        vyr__build_path_nodes(&path);
        const uint32_t n = ve::kPathPresetNodeCounts[preset];
        EXPECT_EQ(path.points.size, n) << "preset " << preset;
        EXPECT_EQ(path.editor_node_count, n) << "preset " << preset;
        EXPECT_EQ(path.path_node_count, n) << "preset " << preset;
        EXPECT_EQ(path.offset.z, 3.0f); // the offset is kept
        for (uint32_t i = 0; i < n; i++) {
            const vyr_vec3_t p = path.points.data[i];
            ASSERT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) << "preset " << preset << " node " << i;
        }
        const bool closed = preset == ve::vyr_path_preset_ring || preset == ve::vyr_path_preset_flat_ring ||
                            preset == ve::vyr_path_preset_infinity_loop2 || preset == ve::vyr_path_preset_fly_path;
        if (closed) {
            // The last three points repeat the first three: with 32 points, 29, 30 and 31 equal 0,
            // 1 and 2. The match is exact, so points worked out again after a full turn could fail
            // through rounding.
            for (uint32_t k = 0; k < 3; k++) EXPECT_TRUE(same(path.points.data[n - 3 + k], path.points.data[k])) << "preset " << preset;
        }
        // No destructor does this here, so each pass frees its own path.
        vyr__free_path_memory(&path);
    }
}

TEST_F(EditorTest, PresetPathsHaveTheirShapes) {
    struct Case {
        int32_t preset;
        uint32_t node;
        vyr_vec3_t expected;
    };
    // Spot checks, mostly at first and last nodes. The lines' node 31 is at 7.75, which is 31
    // steps of 0.25, while the spiral's node 31 is already at the full height of 8.
    const Case cases[] = {
        {ve::vyr_path_preset_vertical_line, 31, {0, 7.75f, 0}},
        {ve::vyr_path_preset_horizontal_line, 31, {7.75f, 0, 0}},
        {ve::vyr_path_preset_spiral, 31, {2, 8, 0}},
        {ve::vyr_path_preset_spiral_sphere, 63, {0, 8, 0}},
        {ve::vyr_path_preset_whirlpool, 0, {0.4f, 0, 0}},
        {ve::vyr_path_preset_whirlpool, 47, {10.98f, 8, 0}},
        {ve::vyr_path_preset_meander, 0, {-1.13f, 0.89f, -0.57f}},
        {ve::vyr_path_preset_meander, 32, {8.85f, 5.27f, 8.81f}},
        {ve::vyr_path_preset_ring, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The index is not checked, so a row's node must be below that preset's node count.
        const vyr_vec3_t p = ve::PathPresetTable(c.preset)[c.node];
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << "preset " << c.preset;
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << "preset " << c.preset;
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << "preset " << c.preset;
    }
    const std::vector<vyr_vec3_t>& triangle = ve::PathPresetTable(ve::vyr_path_preset_triangle);
    // The triangle is not among the closed shapes tested above; its overlap is checked here, with
    // nodes 49 and 50 repeating those 48 places earlier.
    EXPECT_TRUE(same(triangle[49], triangle[1]) && same(triangle[50], triangle[2]));
    for (const vyr_vec3_t& p : triangle) EXPECT_EQ(p.x, 2.0f);
    // The count is one past the last preset, and asking for it must give an empty table.
    EXPECT_TRUE(ve::PathPresetTable(ve::vyr_path_preset_count).empty());
}

} // namespace
