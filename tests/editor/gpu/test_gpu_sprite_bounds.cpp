// The recorded frames' bounding boxes on lavapipe with the validation layer on: the "sprite_bounds"
// compute reduces each frame's sprites in groups of 256 and the groups are merged on the CPU; every
// frame's box and sphere equal the CPU's for known effects (a point emitter at rest, a fountain, a
// stream in one direction, and a dense fountain whose frames span several groups), and a frame
// without sprites stays all zero.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <vector>

#include "editor.h"
#include "preview/render_shaders.h"
#include "preview/sprite_export.h"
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
        if (c.speed > 0.0f) EXPECT_GT(metrics->frames.data[c.frames - 1].bounding_sphere[3], 0.1f) << c.name;
    }
}

} // namespace
