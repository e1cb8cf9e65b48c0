// The preset previews' uniform record: the preset camera's perspective view for the 256 x 256
// target, the running clock in whole milliseconds, alpha 0 while paused, and a record that holds no
// NaN whatever the camera holds; writing it without a uniform buffer does nothing.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "editor.h"
#include "preview/preview_camera.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/forward_camera.h"

using namespace vyr_editor;

namespace {

bool all_finite(const vyr_uniform_record_s& record) {
    const float* f = (const float*)&record;
    for (size_t i = 0; i < offsetof(vyr_uniform_record_s, target_height) / sizeof(float) + 1; i++)
        if (!isfinite(f[i])) return false;
    return true;
}

TEST(PresetUniform, ThePresetCamerasRecordForEachClockAndPauseState) {
    vesk_camera_t camera = vesk_CreateCamera();
    camera.position = {0.0f, 1.0f, 4.0f};
    camera.yaw = -1.5707963f;
    camera.fov = 1.0f;
    vesk_CameraUpdateFront(&camera);
    struct Case {
        float clock_s;
        bool paused;
        float alpha;
        uint32_t time_ms;
        float alpha_stored;
    };
    const Case cases[] = {
        {0.0f, false, 0.25f, 0u, 0.25f},  {1.2345f, false, 0.5f, 1234u, 0.5f}, {2.0f, true, 0.75f, 2000u, 0.0f},
        {-3.0f, false, 0.1f, 0u, 0.1f},   {NAN, false, 0.1f, 0u, 0.1f},        {INFINITY, true, 0.1f, 0u, 0.0f},
    };
    const vesk_matrix4 expected = vesk_Perspective(1.0f, 1.0f, kPreviewNearPlane, kPreviewFarPlane);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock_s);
        const vyr_uniform_record_s record = PresetUniformRecord(camera, c.clock_s, c.paused, c.alpha, 16.0f);
        EXPECT_EQ(record.preview_time_ms, c.time_ms);
        EXPECT_FLOAT_EQ(record.alpha, c.alpha_stored);
        EXPECT_FLOAT_EQ(record.update_time_ms, 16.0f);
        EXPECT_FLOAT_EQ(record.target_width, 256.0f);
        EXPECT_FLOAT_EQ(record.target_height, 256.0f);
        EXPECT_FLOAT_EQ(record.projection.v[0].x, expected.v[0].x) << "aspect 1";
        EXPECT_FLOAT_EQ(record.projection.v[1].y, -expected.v[1].y) << "y down in the target";
        EXPECT_FLOAT_EQ(record.projection.v[2].z, expected.v[2].z) << "near 0.1, far 10000";
        for (uint32_t r : record.reserved) EXPECT_EQ(r, 0u);
    }
    // The view looks from the camera along its front: a point ahead lands in front of it.
    const vyr_uniform_record_s record = PresetUniformRecord(camera, 0.0f, false, 0.0f, 0.0f);
    const vesk_vec3 ahead = vesk_AddVec3(camera.position, vesk_ScaleVec3(camera.front, 2.0f));
    const float view_z = record.view.v[0].z * ahead.x + record.view.v[1].z * ahead.y + record.view.v[2].z * ahead.z + record.view.v[3].z;
    EXPECT_NEAR(fabsf(view_z), 2.0f, 1e-4f);
}

TEST(PresetUniform, ACameraWithoutFieldOfViewFrontOrUpStillGivesAFiniteRecord) {
    vesk_camera_t zeroed;
    memset((void*)&zeroed, 0, sizeof(zeroed));
    vesk_camera_t broken = vesk_CreateCamera();
    broken.fov = NAN;
    broken.front = {NAN, 0.0f, 0.0f};
    broken.up = {INFINITY, 0.0f, 0.0f};
    for (const vesk_camera_t& camera : {zeroed, broken}) {
        const vyr_uniform_record_s record = PresetUniformRecord(camera, 1.0f, false, 0.5f, 16.0f);
        EXPECT_TRUE(all_finite(record));
    }
}

class PresetUniformOnEditor : public test_kit::EditorTest {};

TEST_F(PresetUniformOnEditor, WithoutAUniformBufferNothingIsWritten) {
    UpdatePresetUniform3d(&editor->preview); // no render resources were made
    EXPECT_FALSE(vesk_IsValidHandle(editor->preview.render.preset_render_resources.uniform_buffer));
}

} // namespace

namespace {

// Where each preset effect's preview sits for a camera at (0, 1, 6) looking along -z: the centre
// ray's point at the effect's distance, moved as its name (and, under "Ribbons", its emitter) asks.
struct PlaceCase {
    const char* effect;
    const char* emitter;
    float x, y, z;
};
const PlaceCase kPlaceCases[] = {
    {"Flares", "Any", 0.0f, 1.0f, 4.5f},         {"Basic", "Any", 0.0f, 1.0f, 3.0f},
    {"Fire", "Flames", 0.0f, 0.4f, 4.5f},        {"Paths", "Any", 0.0f, -0.5f, 1.0f},
    {"Ribbons", "Trail", -4.0f, 1.0f, -4.0f},    {"Ribbons", "Spiral", -2.0f, -3.0f, -4.0f},
    {"Ribbons", "Rising ribbons", -2.0f, -3.0f, -4.0f}, {"Ribbons", "Ripples", -4.0f, -1.0f, -4.0f},
    {"Smoke", "Plume", 0.0f, 1.0f, 5.0f},        {"fire", "Flames", 0.0f, 1.0f, 5.0f}, // names compare case-sensitively
    {"Trails", "Any", 0.0f, 0.0f, 0.0f}, // at t = 0 the moving point is (192, 0): checked below
};

} // namespace

TEST(PresetUniform, EachPresetEffectIsPlacedAlongTheCentreRayByItsName) {
    vesk_camera_t camera = vesk_CreateCamera();
    test_kit::look_along_minus_z(&camera, {0.0f, 1.0f, 6.0f});
    const vyr_uniform_record_s uniform = PresetUniformRecord(camera, 0.0f, false, 0.0f, 0.0f);
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(std::string(c.effect) + " / " + c.emitter);
        const vyr_vec3_t place = PresetEffectPlace(uniform, {0.0f, 1.0f, 6.0f}, c.effect, c.emitter, 0.0f);
        if (strcmp(c.effect, "Trails") == 0) {
            // The moving point starts at (192, 0): right of and above the centre ray, five units from the eye.
            const float dx = place.x, dy = place.y - 1.0f, dz = place.z - 6.0f;
            EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 5.0f, 1e-3f);
            EXPECT_GT(place.x, 0.5f);
            EXPECT_GT(place.y, 1.5f);
            continue;
        }
        EXPECT_NEAR(place.x, c.x, 1e-3f);
        EXPECT_NEAR(place.y, c.y, 1e-3f);
        EXPECT_NEAR(place.z, c.z, 1e-3f);
    }
}
