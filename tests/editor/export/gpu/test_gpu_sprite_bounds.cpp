// The recorded frames' bounding boxes on lavapipe with the validation layer on: the "sprite_bounds"
// compute reduces each frame's sprites in groups of 256 and the groups are merged on the CPU; every
// frame's box and sphere equal the CPU's for known effects (a point emitter at rest, a fountain, a
// stream in one direction, and a dense fountain whose frames span several groups), and a frame
// without sprites stays all zero. The "ribbon_bounds" compute does the same for the frames' ribbons:
// its group boxes are those of each run of 256 ribbons, and the frames' boxes merged from sprites and
// ribbons equal the CPU's (ribbons alone, several groups, ribbons the rules leave out or shrink).
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "editor.h"
#include "render/render_shaders.h"
#include "export/sprite_export.h"
#include "support/editor/recording_scene.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

TEST(SpriteBoundsGroups, AFrameIsReducedInGroupsOf256) {
    const struct {
        uint64_t sprites;
        uint32_t groups;
    } cases[] = {{0, 0}, {1, 1}, {255, 1}, {256, 2}, {600, 3}, {1024, 5}};
    for (const auto& c : cases) EXPECT_EQ(SpriteBoundsGroups(c.sprites), c.groups) << c.sprites;
}

class GpuSpriteBoundsTest : public test_kit::RecordingSceneTest {
protected:
    void SetUp() override {
        RecordingSceneTest::SetUp();
        ASSERT_TRUE(PrepareGpuSpriteBounds(gpu.device, &bounds)) << gpu.log_text();
    }
    void TearDown() override {
        ReleaseGpuSpriteBounds(&bounds);
        vyr__free_sprite_data(&record);
        RecordingSceneTest::TearDown();
    }
    // Records `effect` for `frames` frames at 60 a second into the emptied manager; its record there.
    vyr_sprite_data_metrics_s* Record(vyr_effect_descriptor_s* effect, uint32_t frames) {
        vyr__free_sprite_data(&record);
        record = {};
        vyr_ResetAnimationManager(manager);
        RecordInto(effect, frames, &record);
        return RecordOf(effect);
    }

    vyr_sprite_data_s record = {};
    GpuSpriteBounds bounds;
};

struct BoundsCase {
    const char* name;
    float rate, life_ms, speed;
    bool stream;        // the emission range closed: every particle flies the same way
    uint32_t frames;
    uint32_t most_groups; // a frame reaches at least this many groups of 256
};

TEST_F(GpuSpriteBoundsTest, TheGpuBoxesEqualTheCpuBoxes) {
    const BoundsCase cases[] = {
        {"a point emitter at rest", 300.0f, 2000.0f, 0.0f, false, 24, 1},
        {"a fountain", 300.0f, 2000.0f, 3.0f, false, 24, 1},
        {"a stream in one direction", 300.0f, 2000.0f, 30.0f, true, 24, 1},
        {"a dense fountain", 6000.0f, 2000.0f, 2.0f, false, 16, 5},
    };
    for (const BoundsCase& c : cases) {
        vyr_effect_descriptor_s* effect = test_kit::Fountain(library, c.name, 1, c.rate, c.life_ms, c.speed);
        if (c.stream) {
            test_kit::SetGraph(effect->children.data[0], vyr_graph_property_emission_range, 0.0f);
            vyr__update_all_library_graphs(library);
        }
        vyr_sprite_data_metrics_s* metrics = Record(effect, c.frames);
        ASSERT_NE(metrics, nullptr) << c.name;
        ASSERT_EQ(metrics->frames.size, c.frames) << c.name;
        ASSERT_TRUE(CalculateRecordBoundingBoxes(manager, effect->path_hash, c.frames)) << c.name;
        const std::vector<vyr_frame_meta_s> cpu(metrics->frames.data, metrics->frames.data + metrics->frames.size);
        for (vyr_frame_meta_s& frame : metrics->frames) {
            for (int a = 0; a < 3; a++) frame.min_corner[a] = frame.max_corner[a] = frame.bounding_sphere[a] = NAN;
            frame.bounding_sphere[3] = NAN;
        }
        ASSERT_TRUE(CalculateRecordBoundingBoxesOnGpu(&bounds, manager, effect->path_hash, c.frames)) << c.name << gpu.log_text();
        uint32_t most = 0, empty = 0;
        for (uint32_t f = 0; f < c.frames; f++) {
            const vyr_frame_meta_s& want = cpu[f];
            const vyr_frame_meta_s& got = metrics->frames.data[f];
            uint64_t sprites = 0;
            for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) sprites += got.sprite_count[l];
            most = std::max(most, SpriteBoundsGroups(sprites));
            empty += sprites == 0;
            for (int a = 0; a < 3; a++) {
                const float tolerance = 1e-5f * (1.0f + fabsf(want.max_corner[a]) + fabsf(want.min_corner[a]));
                EXPECT_NEAR(got.min_corner[a], want.min_corner[a], tolerance) << c.name << " frame " << f << " axis " << a;
                EXPECT_NEAR(got.max_corner[a], want.max_corner[a], tolerance) << c.name << " frame " << f << " axis " << a;
                EXPECT_NEAR(got.bounding_sphere[a], want.bounding_sphere[a], tolerance) << c.name << " frame " << f;
            }
            EXPECT_NEAR(got.bounding_sphere[3], want.bounding_sphere[3], 1e-5f * (1.0f + want.bounding_sphere[3])) << c.name << " frame " << f;
            if (sprites == 0) {
                for (int a = 0; a < 4; a++) EXPECT_EQ(got.bounding_sphere[a], 0.0f) << c.name << " frame " << f;
                for (int a = 0; a < 3; a++) EXPECT_EQ(got.max_corner[a] - got.min_corner[a], 0.0f) << c.name << " frame " << f;
            }
        }
        EXPECT_GE(most, c.most_groups) << c.name;
        EXPECT_LT(empty, c.frames) << c.name << ": some frame has sprites";
        if (c.speed > 0.0f) { EXPECT_GT(metrics->frames.data[c.frames - 1].bounding_sphere[3], 0.1f) << c.name; }
    }
}

// The ribbons of a recorded fountain's frames, made up: per frame a count of ribbons at seeded random
// places and widths, some with a position or width the rules leave out or shrink, and a frame whose
// sprites are taken away so that only its ribbons box it.
TEST_F(GpuSpriteBoundsTest, TheRibbonBoxesOnTheGpuEqualTheCpus) {
    vyr_effect_descriptor_s* effect = test_kit::Fountain(library, "ribbons beside sprites", 1, 300.0f, 2000.0f, 3.0f);
    const uint32_t ribbon_counts[] = {0, 3, 600, 6, 256, 40, 0, 257};
    constexpr uint32_t kFrames = sizeof(ribbon_counts) / sizeof(ribbon_counts[0]);
    vyr_sprite_data_metrics_s* metrics = Record(effect, kFrames);
    ASSERT_NE(metrics, nullptr);
    ASSERT_EQ(metrics->frames.size, kFrames);
    for (uint32_t frame : {5u, 6u}) {
        for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) metrics->frames.data[frame].sprite_count[l] = 0;
    }
    manager->ribbon_rows.clear();
    metrics->ribbon_frames.resize(kFrames);
    vyr_random_s random = {{0x1234ABCDull, 0x9876FEDCull}};
    for (uint32_t f = 0; f < kFrames; f++) {
        metrics->ribbon_frames.data[f] = {manager->ribbon_rows.size, manager->ribbon_rows.size, ribbon_counts[f]};
        for (uint32_t r = 0; r < ribbon_counts[f]; r++) {
            vyr_ribbon_data_s ribbon = {};
            for (int a = 0; a < 3; a++) ribbon.position[a] = vyr_RandomRangeFromTo(&random, -10.0f, 10.0f) + (float)f;
            ribbon.width = vyr_RandomRangeZeroToMax(&random, 3.0f);
            if (f == 3) {
                // Left out, grown by nothing, grown by half its size, and one kept as it stands.
                const float odd[] = {NAN, INFINITY, -4.0f, 1.0f};
                if (r == 0) ribbon.position[1] = odd[0];
                if (r == 1) ribbon.width = odd[1];
                if (r == 2) ribbon.width = odd[2];
                if (r == 3) ribbon.position[0] = 1000.0f;
            }
            manager->ribbon_rows.push_back(ribbon);
        }
    }
    ASSERT_TRUE(CalculateRecordBoundingBoxes(manager, effect->path_hash, kFrames));
    const std::vector<vyr_frame_meta_s> cpu(metrics->frames.data, metrics->frames.data + kFrames);
    for (vyr_frame_meta_s& frame : metrics->frames) {
        for (int a = 0; a < 3; a++) frame.min_corner[a] = frame.max_corner[a] = frame.bounding_sphere[a] = NAN;
        frame.bounding_sphere[3] = NAN;
    }
    ASSERT_TRUE(CalculateRecordBoundingBoxesOnGpu(&bounds, manager, effect->path_hash, kFrames)) << gpu.log_text();
    for (uint32_t f = 0; f < kFrames; f++) {
        const vyr_frame_meta_s& want = cpu[f];
        const vyr_frame_meta_s& got = metrics->frames.data[f];
        for (int a = 0; a < 3; a++) {
            const float tolerance = 1e-5f * (1.0f + fabsf(want.max_corner[a]) + fabsf(want.min_corner[a])); // the sprites' reach
            EXPECT_NEAR(got.min_corner[a], want.min_corner[a], tolerance) << "frame " << f << " axis " << a;
            EXPECT_NEAR(got.max_corner[a], want.max_corner[a], tolerance) << "frame " << f << " axis " << a;
        }
        for (int a = 0; a < 4; a++) EXPECT_NEAR(got.bounding_sphere[a], want.bounding_sphere[a], 1e-5f * (1.0f + fabsf(want.bounding_sphere[3])));
    }
    EXPECT_EQ(cpu[3].max_corner[0], 1000.0f + 0.5f * manager->ribbon_rows.data[metrics->ribbon_frames.data[3].index_offset + 3].width);
    EXPECT_EQ(cpu[6].bounding_sphere[3], 0.0f) << "neither sprites nor ribbons: all zero";
    EXPECT_GT(cpu[5].bounding_sphere[3], 1.0f) << "ribbons alone box a frame";
    // The compute's own boxes: each run of 256 ribbons of a frame, then an empty box closing a frame
    // whose count is a multiple of 256.
    std::vector<float> boxes;
    uint32_t groups = 0;
    for (uint32_t count : ribbon_counts) groups += SpriteBoundsGroups(count);
    ASSERT_EQ(groups, 10u);
    boxes.resize(groups * 8);
    ASSERT_TRUE(CopyBufferToHostNow(gpu.device, bounds.ribbons.boxes, groups * 32, boxes.data()));
    uint32_t box = 0;
    for (uint32_t f = 0; f < kFrames; f++) {
        const vyr_ribbon_frame_meta_s& frame = metrics->ribbon_frames.data[f];
        for (uint32_t g = 0; g < SpriteBoundsGroups(frame.ribbon_count); g++, box++) {
            float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
            for (uint32_t r = g * 256; r < frame.ribbon_count && r < (g + 1) * 256; r++) {
                const vyr_ribbon_data_s& ribbon = manager->ribbon_rows.data[frame.index_offset + r];
                if (!isfinite(ribbon.position[0]) || !isfinite(ribbon.position[1]) || !isfinite(ribbon.position[2])) continue;
                const float reach = isfinite(ribbon.width) ? fabsf(ribbon.width) * 0.5f : 0.0f;
                for (int a = 0; a < 3; a++) low[a] = fminf(low[a], ribbon.position[a] - reach), high[a] = fmaxf(high[a], ribbon.position[a] + reach);
            }
            for (int a = 0; a < 3; a++) {
                EXPECT_EQ(boxes[box * 8 + a], low[a]) << "frame " << f << " group " << g;
                EXPECT_EQ(boxes[box * 8 + 4 + a], high[a]) << "frame " << f << " group " << g;
            }
        }
    }
}

} // namespace
