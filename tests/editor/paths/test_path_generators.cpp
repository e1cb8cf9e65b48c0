// The path generators as tables: a straight selection bent by 90 degrees into a quarter circle of
// the chord's length with the rest of the path leaving along the arc's end tangent; a wave of
// frequency 2 keeping its ends on the chord, zigzag 1 giving the triangle wave, the rest rigid; the default spiral
// stepping 45 degrees and 0.5 in height over 17 nodes, a spherical one starting and ending on its
// axis; the easings; selections too short; and a preview never applied to another path, selection
// or node count.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "paths/paths.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::EditorTest;

constexpr float kGenPi = 3.14159265f;

// A built path of n control points along x (point i at x = i), at an offset.
struct straight_path {
    vyr_emitter_path_s path;
    explicit straight_path(uint32_t n, vyr_vec3_t offset = {0.0f, 0.0f, 0.0f}) {
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        path.points.resize(n);
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = {(float)i, 0.0f, 0.0f};
        path.offset = offset;
        vyr__build_path_nodes(&path);
    }
    ~straight_path() { vyr__free_path_memory(&path); }
};

void expect_point(vyr_vec3_t a, vyr_vec3_t b, const char* what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
float distance(vyr_vec3_t a, vyr_vec3_t b) { return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

using PathGeneratorTest = EditorTest;

TEST_F(PathGeneratorTest, ABendOfNinetyDegreesIsAQuarterCircleOfTheChordsLength) {
    straight_path p(10, {0.0f, 1.0f, 0.0f});
    std::vector<vyr_vec3_t> w;
    ASSERT_TRUE(GenerateBend(&p.path, 2, 6, kGenPi / 2.0f, 0.0f, &w));
    ASSERT_EQ(w.size(), 10u);
    // Along x the normal axis is (0, 1, 0) x (1, 0, 0) = (0, 0, -1); the radius is 4 / (pi / 2).
    const float r = 4.0f / (kGenPi / 2.0f);
    const vyr_vec3_t centre = {2.0f, 1.0f, -r};
    for (int j = 0; j <= 4; j++) EXPECT_NEAR(distance(w[2 + j], centre), r, 1e-4f) << "arc node " << j;
    expect_point(w[0], {0, 1, 0}, "before the selection: unchanged");
    expect_point(w[2], {2, 1, 0}, "the first selected node stays");
    expect_point(w[6], {2.0f + r, 1.0f, -r}, "a quarter turn");
    // Past the arc the path leaves along the arc's end tangent (0, 0, -1), one unit a node.
    expect_point(w[7], {2.0f + r, 1.0f, -r - 1.0f}, "node 7");
    expect_point(w[9], {2.0f + r, 1.0f, -r - 3.0f}, "node 9");
    // No angle: the path unchanged.
    ASSERT_TRUE(GenerateBend(&p.path, 2, 6, 0.0f, 0.0f, &w));
    for (int i = 0; i < 10; i++) expect_point(w[i], {(float)i, 1.0f, 0.0f}, "no bend");
}

TEST_F(PathGeneratorTest, WavesAsATable) {
    straight_path p(20);
    struct {
        const char* name;
        float zigzag;
        int node;
        float z; // the side offset of the node (the side is (0, 0, 1) along x)
    } cases[] = {
        {"sine, an eighth of a cycle in", 0.0f, 1, 0.5f * 0.70710678f},
        {"sine, a quarter cycle: the amplitude", 0.0f, 2, 0.5f},
        {"zigzag 1, an eighth in: half the amplitude", 1.0f, 1, 0.25f},
        {"zigzag 1, a quarter cycle: the amplitude", 1.0f, 2, 0.5f},
        {"ends stay on the chord (start)", 0.0f, 0, 0.0f},
        {"ends stay on the chord (end)", 1.0f, 16, 0.0f},
    };
    for (const auto& c : cases) {
        PathGenerators g;
        g.wave_zigzag = c.zigzag;
        std::vector<vyr_vec3_t> w;
        ASSERT_TRUE(GenerateWave(&p.path, 0, 16, g, &w)) << c.name;
        EXPECT_NEAR(w[c.node].z, c.z, 1e-4f) << c.name;
        EXPECT_NEAR(w[c.node].x, (float)c.node, 1e-4f) << c.name; // evenly along the chord
        // Past the wave the path follows rigidly: its segments keep their lengths.
        EXPECT_NEAR(distance(w[17], w[16]), 1.0f, 1e-4f) << c.name;
        EXPECT_NEAR(distance(w[19], w[17]), 2.0f, 1e-4f) << c.name;
    }
}

TEST_F(PathGeneratorTest, SpiralsAsATable) {
    straight_path p(20);
    PathGenerators g; // 720 degrees, radius 2, height 8
    std::vector<vyr_vec3_t> w;
    ASSERT_TRUE(GenerateSpiral(&p.path, 0, 16, g, &w));
    for (int j = 0; j <= 16; j++) {
        const float phi = (float)j * kGenPi / 4.0f;
        expect_point(w[j], {2.0f * cosf(phi), 0.5f * (float)j, 2.0f * sinf(phi)}, "default spiral", 1e-3f);
    }
    // The nodes after the spiral move with its end.
    expect_point(w[17], {17.0f + w[16].x - 16.0f, w[16].y, w[16].z}, "after the spiral");
    g.spiral_spherical = true;
    ASSERT_TRUE(GenerateSpiral(&p.path, 0, 16, g, &w));
    expect_point(w[0], {0, 0, 0}, "spherical start on the axis");
    expect_point(w[16], {0, 8, 0}, "spherical end on the axis");
    // Entering along x, the spiral's axis is x: its height runs along x.
    ASSERT_TRUE(GenerateSpiral(&p.path, 4, 12, PathGenerators(), &w));
    EXPECT_NEAR(w[12].x - w[4].x, 8.0f, 1e-3f);
}

TEST_F(PathGeneratorTest, EasingsAndShortSelections) {
    struct {
        int32_t easing;
        float t, expected;
    } easings[] = {
        {vyr_easing_constant, 0.7f, 0.0f},    {vyr_easing_linear, 0.7f, 0.7f},       {vyr_easing_in_cubic, 0.5f, 0.5f},
        {vyr_easing_out_cubic, 0.5f, 0.875f}, {vyr_easing_in_out_cubic, 0.75f, 0.9375f}, {vyr_easing_smoothstep, 0.25f, 0.15625f},
        {vyr_easing_out_in, 0.25f, 0.375f},   {vyr_easing_out_in, 0.75f, 0.625f},
    };
    for (const auto& e : easings) EXPECT_FLOAT_EQ(EaseGeneratorFraction(e.easing, e.t), e.expected) << e.easing << " at " << e.t;
    straight_path p(10);
    std::vector<vyr_vec3_t> w = {{9, 9, 9}};
    EXPECT_FALSE(GenerateBend(&p.path, 3, 4, 1.0f, 0.0f, &w)); // two nodes: nothing to shape
    EXPECT_FALSE(GenerateWave(&p.path, 8, 10, PathGenerators(), &w)); // past the path
    EXPECT_FALSE(GenerateSpiral(&p.path, -1, 4, PathGenerators(), &w));
    ASSERT_EQ(w.size(), 1u); // untouched
}

TEST_F(PathGeneratorTest, APreviewIsAppliedOnlyToThePathSelectionAndCountItWasMadeFor) {
    straight_path a(10), b(10);
    PathGenerators g;
    ASSERT_TRUE(GenerateBend(&a.path, 2, 6, 1.0f, 0.0f, &g.preview));
    g.preview_path = &a.path, g.preview_first = 2, g.preview_last = 6, g.preview_count = 10;
    EXPECT_FALSE(ApplyGeneratorPreview(g, &b.path, 2, 6)) << "another path";
    EXPECT_FALSE(ApplyGeneratorPreview(g, &a.path, 3, 6)) << "another selection";
    a.path.points.resize(11);
    a.path.points.data[10] = {10, 0, 0};
    EXPECT_FALSE(ApplyGeneratorPreview(g, &a.path, 2, 6)) << "another node count";
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(b.path.points.data[i].z, 0.0f) << "refused applies nothing";
    a.path.points.resize(10);
    ASSERT_TRUE(ApplyGeneratorPreview(g, &a.path, 2, 6));
    EXPECT_LT(a.path.points.data[6].z, 0.0f);
    EXPECT_EQ(a.path.path_node_count, 10u); // rebuilt
}

} // namespace
