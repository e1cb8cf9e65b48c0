// The preview camera's stored settings: reset keeps the view mode, a record holding NaN or infinity
// or a speed or floor height out of all reason is reset, a sound one is left alone, and selecting an
// effect whose stored settings are damaged gives the preview a finite camera; a previewed effect is
// placed where the view meets the floor.
#include <math.h>

#include "editor.h"
#include "editor/history_fixture.h"
#include "preview/preview_camera.h"

namespace {

using namespace vyr_editor;

// Each mode starts from its own default record, has five fields changed and is reset. The mode
// itself is never passed to the reset, so the reset can only take it from the record it is given.
TEST(PreviewCameraSettings, ResetKeepsTheViewMode) {
    const uint32_t modes[] = {1, 2, 4};
    for (uint32_t mode : modes) {
        vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(mode);
        settings.camera.position_y = 40.0f;
        settings.camera.fov = 0.2f;
        settings.preview_effect_z_offset = 1.0f;
        settings.preview_camera_speed = 99.0f;
        settings.preview_attach_effect_to_camera = 1;
        ResetCameraSettings(settings);
        const vyr_preview_camera_settings_s expected = vyr__default_preview_camera_settings(mode);
        // Comparing bytes covers the whole record, so a field the reset forgets fails here even if
        // the test never names it.
        EXPECT_EQ(memcmp(&settings, &expected, sizeof(settings)), 0) << "mode " << mode;
    }
}

// Each front is a unit vector, so reach is a distance in world units along the view.
struct ViewPlacementCase {
    vesk_vec3 front;
    float reach;
    vyr_vec3_t expected;
    const char* why;
};

TEST(PlaceInView, OnTheFloorWithinReachElseAtReachAlongTheView) {
    vesk_camera_t camera = {};
    camera.position = {0.0f, 4.0f, 0.0f};
    const ViewPlacementCase cases[] = {
        {{0.0f, -1.0f, 0.0f}, 10.0f, {0.0f, -1.0f, 0.0f}, "down onto the floor 5 away"},
        {{0.0f, -1.0f, 0.0f}, 3.0f, {0.0f, 1.0f, 0.0f}, "the floor is beyond reach"},
        {{0.0f, 0.0f, -1.0f}, 6.0f, {0.0f, 4.0f, -6.0f}, "level: never meets the floor"},
        {{0.0f, 0.6f, -0.8f}, 5.0f, {0.0f, 7.0f, -4.0f}, "above the horizon"},
        {{0.6f, -0.8f, 0.0f}, 10.0f, {3.75f, -1.0f, 0.0f}, "down at a slant"},
    };
    for (const ViewPlacementCase& c : cases) {
        // The front is set directly while yaw and pitch stay zero, so the expected points hold
        // only if placement follows the front vector and not the angles.
        camera.front = c.front;
        const vyr_vec3_t at = PlaceInView(camera, -1.0f, c.reach);
        EXPECT_NEAR(at.x, c.expected.x, 1e-5f) << c.why;
        EXPECT_NEAR(at.y, c.expected.y, 1e-5f) << c.why;
        EXPECT_NEAR(at.z, c.expected.z, 1e-5f) << c.why;
    }
}

TEST(PreviewCameraSettings, DamagedRecordsAreReset) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*damage)(vyr_preview_camera_settings_s&);
        bool reset;
    };
    // The speed limit counts by magnitude and includes its end: -1000000 is kept, 1000001 is
    // reset. A float holds both values exactly, so rounding can't merge them.
    const Case cases[] = {
        {"sound record", [](vyr_preview_camera_settings_s&) {}, false},
        {"speed at the limit", [](vyr_preview_camera_settings_s& s) { s.preview_camera_speed = -1000000.0f; }, false},
        {"speed past the limit", [](vyr_preview_camera_settings_s& s) { s.preview_camera_speed = 1000001.0f; }, true},
        {"floor past the limit", [](vyr_preview_camera_settings_s& s) { s.camera.floor_height = -2.0e6f; }, true},
        {"NaN position", [](vyr_preview_camera_settings_s& s) { s.camera.position_x = NAN; }, true},
        {"infinite pitch", [](vyr_preview_camera_settings_s& s) { s.camera.pitch = INFINITY; }, true},
        {"NaN yaw", [](vyr_preview_camera_settings_s& s) { s.camera.yaw = -NAN; }, true},
        {"infinite field of view", [](vyr_preview_camera_settings_s& s) { s.camera.fov = -INFINITY; }, true},
        {"NaN floor", [](vyr_preview_camera_settings_s& s) { s.camera.floor_height = NAN; }, true},
        {"NaN speed", [](vyr_preview_camera_settings_s& s) { s.preview_camera_speed = NAN; }, true},
        {"infinite isometric scale", [](vyr_preview_camera_settings_s& s) { s.camera.isometric_scale = INFINITY; }, true},
        {"NaN z offset", [](vyr_preview_camera_settings_s& s) { s.preview_effect_z_offset = NAN; }, true},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one case's damage out of the next.
        vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(2);
        settings.camera.position_x = 1.5f; // a user's own choice, kept when nothing is damaged
        c.damage(settings);
        EXPECT_EQ(MaybeResetCameraSettings(settings), c.reset) << c.what;
        if (c.reset) {
            const vyr_preview_camera_settings_s expected = vyr__default_preview_camera_settings(2);
            // One bad field costs the whole record: the 1.5 set above must give way to the default
            // too.
            EXPECT_EQ(memcmp(&settings, &expected, sizeof(settings)), 0) << c.what;
        } else {
            EXPECT_EQ(settings.camera.position_x, 1.5f) << c.what;
        }
    }
}

class PreviewCameraSelection : public test_kit::HistoryTest {};

TEST_F(PreviewCameraSelection, SelectingAnEffectWithNaNSettingsGivesAFiniteCamera) {
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Smoke", 1);
    ReIndexRootParent(&editor->history, library);
    editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
    // This points into the effect's own settings, so the checks after the selection see whether
    // the stored record was mended, not just the preview's camera.
    vyr_preview_camera_settings_s* settings = vyr__effect_camera_settings(effect);
    ASSERT_NE(settings, nullptr);
    settings->camera.position_y = NAN;
    settings->camera.yaw = INFINITY;
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    EXPECT_TRUE(isfinite(settings->camera.position_y));
    EXPECT_TRUE(isfinite(settings->camera.yaw));
    const vesk_camera_t& camera = editor->preview.camera;
    // Infinity has no sine or cosine, so a front worked out from the damaged yaw would be NaN; the
    // effect's position is checked as well.
    const float values[] = {camera.position.x, camera.position.y, camera.position.z, camera.front.x, camera.front.y, camera.front.z,
                            editor->preview.effect_position.x, editor->preview.effect_position.y, editor->preview.effect_position.z};
    for (float value : values) EXPECT_TRUE(isfinite(value));
}

} // namespace
