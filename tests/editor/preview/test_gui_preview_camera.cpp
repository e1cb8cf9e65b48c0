// The preview camera driven the way a user drives it, through the GUI test driver: the Preview
// window is drawn every frame and, as the main loop does, the mouse and the camera keys are handed
// to the camera after it. Each case is a table row of input and the camera state it leaves:
// - a right-button drag that starts over the canvas turns the camera (yaw follows the horizontal
//   motion, pitch the vertical, by the mouse sensitivity in degrees per pixel) and the look goes on
//   outside the canvas while the button is held; one that starts outside it turns nothing;
// - during a look W and S move the camera along its view, A and D strafe it, the arrows lift and
//   lower it, by the effect's camera speed; without a look the keys move nothing;
// - the camera popup's "Reset Defaults" puts position, pitch, yaw and field of view back (the view
//   mode kept), and the "Field of View" drag zooms.
// The effect's camera settings remember where the mouse and keys left the camera. The post-processing
// popup edits the effect's preview record: rows hidden while they do nothing (bloom rows with bloom
// off, the vignette radius without a vignette, the blur rows without a radial blur), "Enable Bloom"
// turning the editor's bloom switch, the mip levels kept within 2 to 8, and no undo step recorded.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <math.h>

#include <vector>

#include "app/composition.h"
#include "app/pane_table.h"
#include "editor.h"
#include "preview/preview_camera.h"
#include "viewport/preview_context.h"
#include "viewport/preview_window.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"
#include "interface/name_tables.h"
#include "viewport/playback_toolbar.h"
#include "preview/trail_mode.h"

using namespace vyr_editor;

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kFrameMs = 1000.0f / 60.0f;
const ImVec2 kWindowPos = {100.0f, 50.0f};
const ImVec2 kWindowSize = {800.0f, 600.0f};

class PreviewCamera : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        AllowLibraries();
        library = vyr_CreateLibrary();
        editor->document.library = library;
        MakePreviewStage();
        effect = test_kit::RichEffect(library, "Fire", 1);
        blocks_before += test_kit::LayOutComputeNodes(); // as an opened library has them
        ReIndexRootParent(&editor->history, library);
        editor->app.update_rate.update_interval_ms = kFrameMs;
        InitNameTables(&editor->names);
        ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
        draw = [this] { DrawAndMove(); };
        Step(2); // the window and its canvas are laid out
    }
    void TearDown() override {
        vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        ReleaseLibraryUserData(EditContextOf(editor.get()));
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        EditorGuiTest::TearDown();
    }

    // One frame of the Preview window, then the camera takes the mouse and the keys as the main
    // loop hands them over.
    void DrawAndMove() {
        ImGui::SetNextWindowPos(kWindowPos);
        ImGui::SetNextWindowSize(kWindowSize);
        DrawPane(editor.get(), Pane_Preview);
        const ImGuiIO& io = ImGui::GetIO();
        UpdateMouse(&editor->preview, &editor->selection, io.MousePos.x, io.MousePos.y, io.MouseDown[ImGuiMouseButton_Right]);
        const CameraKeys keys = {io.KeysDown[GLFW_KEY_W], io.KeysDown[GLFW_KEY_S], io.KeysDown[GLFW_KEY_A],
                                 io.KeysDown[GLFW_KEY_D], io.KeysDown[GLFW_KEY_UP], io.KeysDown[GLFW_KEY_DOWN]};
        UpdateCameraKeys(&editor->preview, &editor->selection, keys, kFrameMs);
        // One update a frame: the running clock advances and a left button held on the canvas
        // places the effect.
        editor->preview.running_clock_s += kFrameMs / 1000.0f;
        if (editor->preview.canvas.canvas_pressed && HandlePreviewMouseDown(PreviewContextOf(editor.get())))
            editor->app.frame_clock.autoplay_seconds = 0;
    }
    ImVec2 CanvasCentre() const {
        const Preview& p = editor->preview;
        return ImVec2(p.canvas.canvas_position[0] + p.canvas.preview_size[0] * 0.5f, p.canvas.canvas_position[1] + p.canvas.preview_size[1] * 0.5f);
    }
    vyr_preview_camera_settings_s* Settings() { return vyr__effect_camera_settings(effect); }
    // Where the preview stage holds the effect.
    vyr_vec3_t StagePosition() {
        vyr_vec3_t at = {NAN, NAN, NAN};
        vyr_GetEffectPositionVec3(editor->preview.preview_stage, editor->preview.preview_effect, &at);
        return at;
    }
    void ExpectAt(const vyr_vec3_t& at, const vyr_vec3_t& expected, float tolerance = 1e-4f) {
        EXPECT_NEAR(at.x, expected.x, tolerance);
        EXPECT_NEAR(at.y, expected.y, tolerance);
        EXPECT_NEAR(at.z, expected.z, tolerance);
    }
    void OpenCameraPopup() {
        Click("Preview", "\xEF\x91\xB5##camera_controls");
        Step(2);
    }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
};

// How a case's input starts: over the canvas or outside the window.
enum Start { OverCanvas, Outside };

struct DragCase {
    const char* name;
    Start start;
    ImVec2 motion;       // pixels moved while the right button is held
    bool right_button;   // the button is held during the motion
    float yaw_degrees;   // the change of yaw
    float pitch_degrees; // the change of pitch
};

TEST_F(PreviewCamera, ARightButtonDragOverTheCanvasTurnsTheCamera) {
    const float s = editor->preview.canvas.mouse_sensitivity;
    const DragCase cases[] = {
        {"right by 100", OverCanvas, {100.0f, 0.0f}, true, 100.0f * s, 0.0f},
        {"left by 60", OverCanvas, {-60.0f, 0.0f}, true, -60.0f * s, 0.0f},
        {"down by 40", OverCanvas, {0.0f, 40.0f}, true, 0.0f, -40.0f * s},
        {"up and right", OverCanvas, {30.0f, -50.0f}, true, 30.0f * s, 50.0f * s},
        {"on out of the window while held", OverCanvas, {500.0f, 0.0f}, true, 500.0f * s, 0.0f},
        {"without the button", OverCanvas, {100.0f, 40.0f}, false, 0.0f, 0.0f},
        {"begun outside the window", Outside, {100.0f, 40.0f}, true, 0.0f, 0.0f},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCameraSettings(*Settings());
        UpdateCamera(Settings()->camera, editor->preview.camera);
        const float yaw = editor->preview.camera.yaw, pitch = editor->preview.camera.pitch;
        const ImVec2 from = c.start == OverCanvas ? CanvasCentre() : ImVec2(20.0f, 20.0f);
        gui_driver_queue_mouse_move(driver, from, 2);
        if (c.right_button) gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true, 2);
        gui_driver_queue_mouse_move(driver, ImVec2(from.x + c.motion.x, from.y + c.motion.y), 2);
        if (c.right_button) gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false, 2);
        gui_driver_run_queued(driver);
        EXPECT_NEAR((editor->preview.camera.yaw - yaw) / kDegrees, c.yaw_degrees, 1e-3f);
        EXPECT_NEAR((editor->preview.camera.pitch - pitch) / kDegrees, c.pitch_degrees, 1e-3f);
        // The settings remember the turned camera; the look ended with the button.
        EXPECT_FLOAT_EQ(Settings()->camera.yaw, editor->preview.camera.yaw);
        EXPECT_FALSE(editor->preview.canvas.camera_look);
        EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse, 0);
    }
}

struct KeyCase {
    const char* name;
    int key;
    bool look;            // the right button is held over the canvas
    vesk_vec3 direction;  // the unit direction the camera moves in, in the default camera's frame
};

TEST_F(PreviewCamera, DuringALookTheKeysMoveAndStrafeTheCameraByItsSpeed) {
    // The default camera looks along -z and 30 degrees down.
    const float c30 = cosf(30.0f * kDegrees), s30 = sinf(30.0f * kDegrees);
    const KeyCase cases[] = {
        {"W forward", GLFW_KEY_W, true, {0.0f, -s30, -c30}},
        {"S backward", GLFW_KEY_S, true, {0.0f, s30, c30}},
        {"A strafes left", GLFW_KEY_A, true, {-1.0f, 0.0f, 0.0f}},
        {"D strafes right", GLFW_KEY_D, true, {1.0f, 0.0f, 0.0f}},
        {"Up lifts", GLFW_KEY_UP, true, {0.0f, c30, -s30}},
        {"Down lowers", GLFW_KEY_DOWN, true, {0.0f, -c30, s30}},
        {"W without a look", GLFW_KEY_W, false, {0.0f, 0.0f, 0.0f}},
    };
    constexpr int kHeldFrames = 6;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCameraSettings(*Settings());
        UpdateCamera(Settings()->camera, editor->preview.camera);
        const vesk_vec3 start = editor->preview.camera.position;
        gui_driver_queue_mouse_move(driver, CanvasCentre(), 2);
        if (c.look) gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true, 2);
        gui_driver_queue_key(driver, c.key, 0, true, kHeldFrames);
        gui_driver_queue_key(driver, c.key, 0, false, 1);
        if (c.look) gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false, 2);
        gui_driver_run_queued(driver);
        // Each frame with the key down moves the camera by speed x frame time.
        const float step = Settings()->preview_camera_speed * kFrameMs / 1000.0f;
        const vesk_vec3 end = editor->preview.camera.position;
        const float moved = sqrtf((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y) +
                                  (end.z - start.z) * (end.z - start.z));
        if (!c.look) {
            EXPECT_FLOAT_EQ(moved, 0.0f);
            continue;
        }
        const float frames = moved / step;
        EXPECT_NEAR(frames, roundf(frames), 1e-3f) << "moved " << moved;
        EXPECT_GE(frames, (float)kHeldFrames - 1.0f);
        EXPECT_LE(frames, (float)kHeldFrames + 1.0f);
        EXPECT_NEAR((end.x - start.x) / moved, c.direction.x, 1e-4f);
        EXPECT_NEAR((end.y - start.y) / moved, c.direction.y, 1e-4f);
        EXPECT_NEAR((end.z - start.z) / moved, c.direction.z, 1e-4f);
        EXPECT_FLOAT_EQ(Settings()->camera.position_z, end.z);
    }
}

TEST_F(PreviewCamera, ResetDefaultsInTheCameraPopupPutsTheCameraBackAndTheFieldOfViewZooms) {
    vyr_preview_camera_settings_s* settings = Settings();
    const vyr_preview_camera_settings_s defaults = *settings;
    // Turned and moved away first.
    gui_driver_queue_mouse_move(driver, CanvasCentre(), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true, 2);
    gui_driver_queue_key(driver, GLFW_KEY_W, 0, true, 4);
    gui_driver_queue_key(driver, GLFW_KEY_W, 0, false, 1);
    gui_driver_queue_mouse_move(driver, ImVec2(CanvasCentre().x + 80.0f, CanvasCentre().y + 30.0f), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false, 2);
    gui_driver_run_queued(driver);
    ASSERT_NE(settings->camera.yaw, defaults.camera.yaw);
    ASSERT_NE(settings->camera.position_z, defaults.camera.position_z);

    // The camera button opens the popup; "Reset Defaults" puts every field back, view mode kept.
    Click("Preview", "\xEF\x91\xB5##camera_controls");
    Step(2);
    Click(nullptr, "Reset Defaults");
    Step(2);
    EXPECT_FLOAT_EQ(settings->camera.yaw, defaults.camera.yaw);
    EXPECT_FLOAT_EQ(settings->camera.pitch, defaults.camera.pitch);
    EXPECT_FLOAT_EQ(settings->camera.position_z, defaults.camera.position_z);
    EXPECT_EQ(settings->preview_camera_view_mode, defaults.preview_camera_view_mode);
    const vesk_camera_t& camera = editor->preview.camera;
    EXPECT_FLOAT_EQ(camera.yaw, defaults.camera.yaw);
    EXPECT_FLOAT_EQ(camera.position.z, defaults.camera.position_z);

    // Zoom: dragging "Field of View" to the left narrows it (a degree a pixel, past the drag's
    // threshold); the camera and its projection follow.
    const vyr_uniform_record_s wide = PreviewUniformRecord(camera, PreviewView_Perspective, 400.0f, 200.0f);
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Field of View"}, ImVec2(-30.0f, 0.0f))) << gui_driver_last_error(driver);
    Step(2);
    const float fov_degrees = settings->camera.fov / kDegrees;
    EXPECT_LT(fov_degrees, 60.0f - 20.0f);
    EXPECT_GE(fov_degrees, 60.0f - 30.0f - 1e-3f);
    EXPECT_FLOAT_EQ(camera.fov, settings->camera.fov);
    const vyr_uniform_record_s narrow = PreviewUniformRecord(camera, PreviewView_Perspective, 400.0f, 200.0f);
    EXPECT_GT(narrow.projection.v[0].x, wide.projection.v[0].x * 1.4f);
}

// The camera popup's fields are the library's record of the effect's preview camera: a click, a
// drag and "Reset Defaults" hand the door what they change, which writes it after a wait for the
// preview stage and marks the library unsaved (no revision records it).
TEST_F(PreviewCamera, TheCameraPopupWritesTheEffectsCameraThroughTheDoor) {
    OpenCameraPopup();
    vyr_preview_camera_settings_s* settings = Settings();
    const uint32_t revisions = GetEmitterData(&editor->history, effect)->revisions.size;
    const uint8_t hidden = settings->camera.hide_floor;
    for (const char* label : {"Hide Floor", "Reset Defaults"}) {
        SCOPED_TRACE(label);
        library->unsaved_changes = 0;
        const EditDoorCounts before = editor->edits.counts;
        Click(nullptr, label);
        Step(1);
        const EditDoorCounts after = editor->edits.counts;
        EXPECT_EQ(after.door_entries, before.door_entries + 1) << "the click's one entry";
        EXPECT_EQ(after.stage_waits - before.stage_waits, after.door_entries - before.door_entries) << "after a wait for the preview stage";
        EXPECT_EQ(library->unsaved_changes, 1);
        if (label[0] == 'H') {
            EXPECT_NE(settings->camera.hide_floor, hidden);
        }
    }
    const EditDoorCounts before = editor->edits.counts;
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Field of View"}, ImVec2(-30.0f, 0.0f))) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_GT(editor->edits.counts.door_entries, before.door_entries) << "the drag's steps and its release";
    EXPECT_FLOAT_EQ(editor->preview.camera.fov, settings->camera.fov);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.size, revisions) << "no revision";
}

TEST_F(PreviewCamera, ThePostProcessingPopupEditsTheEffectsPreviewRecord) {
    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_NE(data, nullptr);
    vyr_post_processing_t& settings = data->preview_post_processing;
    const uint32_t revisions = data->revisions.size;
    Click("Preview", "\xEF\x92\x99##post_processing_controls");
    Step(2);
    auto shown = [&](const char* label) { return gui_driver_item_exists(driver, {nullptr, label}); };
    struct Row {
        const char* label;
        bool shown;
    };
    // The defaults: bloom on, no vignette, no radial blur.
    const Row defaults[] = {{"Exposure", true}, {"Enable Bloom", true}, {"Bloom Threshold", true}, {"Bloom Mip Levels", true},
                            {"Vignette Strength", true}, {"Vignette Radius", false}, {"Radial Blur", true}, {"Blur Falloff", false},
                            {"Use Effect Position", false}, {"Sharpen", true}};
    for (const Row& row : defaults) EXPECT_EQ(shown(row.label), row.shown) << row.label;

    // Dragging "Exposure" to the right raises it, into the record, without an undo step.
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Exposure"}, ImVec2(40.0f, 0.0f))) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_GT(settings.exposure, 1.1f);
    EXPECT_EQ(data->revisions.size, revisions);

    // A vignette and a radial blur bring their rows; the blur centre shows only without the
    // effect's position.
    settings.vignette_strength = 0.5f;
    settings.radial_blur = 0.1f;
    Step(2);
    EXPECT_TRUE(shown("Vignette Radius"));
    EXPECT_TRUE(shown("Blur Falloff"));
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "Blur Center")); // a two-field drag: its label is text
    Click(nullptr, "Use Effect Position");
    Step(2);
    EXPECT_FALSE(settings.use_effect_position);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Blur Center"));

    // A mip count stored out of range comes back within 2 to 8; "Enable Bloom" turns bloom off and
    // its rows go.
    settings.bloom_mip_levels = 40;
    Step(2);
    EXPECT_EQ(settings.bloom_mip_levels, 8);
    ASSERT_TRUE(editor->preview.render.bloom);
    Click(nullptr, "Enable Bloom");
    Step(2);
    EXPECT_FALSE(editor->preview.render.bloom);
    EXPECT_FALSE(shown("Bloom Threshold"));
    EXPECT_FALSE(shown("Bloom Mip Levels"));
}

TEST_F(PreviewCamera, TheViewModeComboChangesTheProjectionAndPutsTheEffectInView) {
    OpenCameraPopup();
    ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, "Field of View"}));
    struct ModeCase {
        const char* name;
        uint32_t mode;
        bool field_of_view, position;
    };
    const ModeCase cases[] = {
        {"Isometric", PreviewView_Isometric, false, true},
        {"2D Flat", PreviewView_Flat, false, false},
        {"Perspective", PreviewView_Perspective, true, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Click(nullptr, "View Mode");
        Step(1);
        Click(nullptr, c.name);
        Step(2);
        EXPECT_EQ(Settings()->preview_camera_view_mode, c.mode);
        EXPECT_EQ(gui_driver_item_exists(driver, {nullptr, "Field of View"}), c.field_of_view);
        EXPECT_EQ(gui_driver_item_exists(driver, {nullptr, "Zoom"}), !c.field_of_view);
        EXPECT_EQ(gui_driver_item_exists(driver, {nullptr, "Camera Speed"}), c.position);
        // The effect sits on the camera's view: at the reach (1 in the orthographic views, the
        // effect z offset in perspective; the floor is far below), in the flat view on the view
        // vector itself; the stage holds it there.
        const vesk_camera_t& camera = editor->preview.camera;
        const float reach = c.mode == PreviewView_Perspective ? Settings()->preview_effect_z_offset : 1.0f;
        const vyr_vec3_t expected = c.mode == PreviewView_Flat
                                        ? vyr_vec3_t{camera.front.x, camera.front.y, camera.front.z}
                                        : vyr_vec3_t{camera.position.x + camera.front.x * reach, camera.position.y + camera.front.y * reach,
                                                     camera.position.z + camera.front.z * reach};
        ExpectAt(editor->preview.effect_position, expected);
        ExpectAt(StagePosition(), expected);
        EXPECT_FLOAT_EQ(editor->preview.camera_last_ray[1], camera.front.y);
    }
}

TEST_F(PreviewCamera, CameraSettingsCopyAndPasteWithoutTheViewModeOffsetSpeedOrAttachment) {
    OpenCameraPopup();
    const char* paste = "\xEF\x9A\x87##pastecamerasettings";
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, paste})) << "nothing copied yet";
    vyr_preview_camera_settings_s* settings = Settings();
    settings->camera.floor_height = -3.0f;
    settings->camera.hide_floor = 1;
    const vyr_camera_settings_s copied = settings->camera;
    Click(nullptr, "\xEF\x93\x8C##copycamerasettings");
    Step(1);
    EXPECT_FALSE(gui_driver_item_disabled(driver, {nullptr, paste}));

    settings->camera.position_x = 42.0f;
    settings->camera.yaw = 0.5f;
    settings->camera.fov = 1.0f;
    settings->camera.floor_height = 7.0f;
    settings->camera.hide_floor = 0;
    settings->preview_effect_z_offset = 9.0f;
    settings->preview_camera_speed = 3.0f;
    settings->preview_attach_effect_to_camera = 1;
    settings->preview_camera_view_mode = PreviewView_Isometric;
    Step(1);
    Click(nullptr, paste);
    Step(1);
    EXPECT_FLOAT_EQ(settings->camera.position_x, copied.position_x);
    EXPECT_FLOAT_EQ(settings->camera.yaw, copied.yaw);
    EXPECT_FLOAT_EQ(settings->camera.fov, copied.fov);
    EXPECT_FLOAT_EQ(settings->camera.floor_height, -3.0f);
    EXPECT_EQ(settings->camera.hide_floor, 1);
    EXPECT_FLOAT_EQ(editor->preview.camera.position.x, copied.position_x);
    // What is not the camera's own stays.
    EXPECT_FLOAT_EQ(settings->preview_effect_z_offset, 9.0f);
    EXPECT_FLOAT_EQ(settings->preview_camera_speed, 3.0f);
    EXPECT_EQ(settings->preview_attach_effect_to_camera, 1);
    EXPECT_EQ(settings->preview_camera_view_mode, (uint32_t)PreviewView_Isometric);
}

struct ClickCase {
    const char* name;
    float floor_height;
    bool attach;
    vyr_vec3_t expected; // the default camera at (0, 3.5, 7.5) looks 30 degrees down along -z
};

TEST_F(PreviewCamera, AClickInTheCanvasPlacesTheEffectAndHoldsTrailModeOff) {
    const float c30 = cosf(30.0f * kDegrees);
    const ClickCase cases[] = {
        {"floor far below: at the z offset", -10.0f, false, {0.0f, 3.5f - 2.5f, 7.5f - 5.0f * c30}},
        {"floor nearer than the z offset", 2.0f, false, {0.0f, 2.0f, 7.5f - 3.0f * c30}},
        {"attached: at the camera", -10.0f, true, {0.0f, 3.5f, 7.5f}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCameraSettings(*Settings());
        Settings()->camera.floor_height = c.floor_height;
        Settings()->preview_attach_effect_to_camera = c.attach ? 1 : 0;
        UpdateCamera(Settings()->camera, editor->preview.camera);
        editor->preview.trail_mode_hint_seconds = 0;
        gui_driver_queue_mouse_move(driver, CanvasCentre(), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 2);
        gui_driver_run_queued(driver);
        EXPECT_TRUE(editor->preview.canvas.positioning);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
        gui_driver_run_queued(driver);
        // The mouse stands on whole pixels, up to half a pixel off the canvas centre.
        ExpectAt(editor->preview.effect_position, c.expected, 0.02f);
        ExpectAt(StagePosition(), c.expected, 0.02f);
        EXPECT_EQ(editor->preview.trail_mode_hint_seconds, kTrailHoldOffSeconds);
        EXPECT_FALSE(editor->preview.canvas.positioning) << "cleared with the button up";
        const vyr_effect_state_s& state = editor->preview.preview_stage->effect_states.data[EffectSlot(editor->preview.preview_effect)];
        EXPECT_EQ((state.state_flags & VYR_EFFECT_ATTACHED_TO_CAMERA) != 0, c.attach);
    }
    // Dragging with the button held moves the effect with the mouse.
    ResetCameraSettings(*Settings());
    UpdateCamera(Settings()->camera, editor->preview.camera);
    gui_driver_queue_mouse_move(driver, CanvasCentre(), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 2);
    gui_driver_run_queued(driver);
    const vyr_vec3_t pressed = editor->preview.effect_position;
    gui_driver_queue_mouse_move(driver, ImVec2(CanvasCentre().x + 100.0f, CanvasCentre().y), 2);
    gui_driver_run_queued(driver);
    EXPECT_GT(editor->preview.effect_position.x, pressed.x + 0.1f);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
    gui_driver_run_queued(driver);
}

TEST_F(PreviewCamera, TrailModeMovesTheEffectUntilAClickHoldsItOff) {
    editor->preview.preview_trail_mode = true;
    gui_driver_queue_mouse_move(driver, ImVec2(20.0f, 20.0f), 1); // away from the window
    gui_driver_run_queued(driver);
    const vyr_vec3_t start = editor->preview.effect_position;
    Step(30);
    EXPECT_TRUE(editor->preview.trail.active);
    const vyr_vec3_t moved = editor->preview.effect_position;
    EXPECT_GT(fabsf(moved.x - start.x) + fabsf(moved.y - start.y) + fabsf(moved.z - start.z), 0.05f);
    ExpectAt(StagePosition(), moved);

    // A click holds it off: the effect stays where the click put it.
    gui_driver_queue_mouse_move(driver, CanvasCentre(), 2);
    gui_driver_queue_click(driver);
    gui_driver_queue_mouse_move(driver, ImVec2(20.0f, 20.0f), 2);
    gui_driver_run_queued(driver);
    const vyr_vec3_t clicked = editor->preview.effect_position;
    Step(30);
    EXPECT_FALSE(editor->preview.trail.active);
    ExpectAt(editor->preview.effect_position, clicked, 0.0f);
    // Once the hold-off has run out the figure starts again around the clicked place.
    editor->preview.trail_mode_hint_seconds = 0;
    Step(1);
    EXPECT_TRUE(editor->preview.trail.active);
    Step(30);
    EXPECT_GT(fabsf(editor->preview.effect_position.x - clicked.x) + fabsf(editor->preview.effect_position.y - clicked.y), 0.01f);
    // An effect attached to the camera is left alone.
    Settings()->preview_attach_effect_to_camera = 1;
    const vyr_vec3_t attached = editor->preview.effect_position;
    Step(10);
    EXPECT_FALSE(editor->preview.trail.active);
    ExpectAt(editor->preview.effect_position, attached, 0.0f);
}

TEST(PreviewUniform, TheAspectRatioIsTheTargetsAndEachViewModeProjectsAsItSays) {
    vesk_camera_t camera = vesk_CreateCamera();
    vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(1);
    UpdateCamera(settings.camera, camera);
    struct Case {
        const char* name;
        uint32_t mode;
        float width, height;
    };
    const Case cases[] = {
        {"perspective, wide target", PreviewView_Perspective, 800.0f, 200.0f},
        {"perspective, tall target", PreviewView_Perspective, 200.0f, 800.0f},
        {"isometric", PreviewView_Isometric, 600.0f, 300.0f},
        {"2D flat", PreviewView_Flat, 300.0f, 600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vyr_uniform_record_s r = PreviewUniformRecord(camera, c.mode, c.width, c.height);
        EXPECT_FLOAT_EQ(r.target_width, c.width);
        EXPECT_FLOAT_EQ(r.target_height, c.height);
        // x scale over y scale is the inverse of the target's aspect ratio; y is flipped for Vulkan.
        EXPECT_NEAR(r.projection.v[0].x / -r.projection.v[1].y, c.height / c.width, 1e-5f);
        EXPECT_LT(r.projection.v[1].y, 0.0f);
        const bool orthographic = c.mode != PreviewView_Perspective;
        EXPECT_EQ(r.projection.v[3].w != 0.0f, orthographic) << "w row";
    }
}

// The playback tool bar shows while "Resimulate on edit" is on.
class PreviewPlayback : public PreviewCamera {
protected:
    void SetUp() override {
        PreviewCamera::SetUp();
        editor->preview.resimulate_on_edit = true;
        Step(2);
    }
    gui_driver_item Scrubber() {
        gui_driver_item item = {};
        EXPECT_TRUE(gui_driver_find(driver, {"Preview", "Time (ms)"}, &item)) << gui_driver_last_error(driver);
        return item;
    }
    ScrubberTrack Track() {
        const gui_driver_item item = Scrubber();
        const float maximum = ScrubberMaximum(editor->selection.preview_effect_lifetime, editor->preview.autoplay_effect);
        return ScrubberTrackOf(item.rect.Min.x, 500.0f, ImGui::GetStyle().GrabMinSize, maximum);
    }
    // Right-clicks the scrubber at a time and picks "Insert bookmark".
    void InsertBookmarkAt(float time_ms) {
        const gui_driver_item item = Scrubber();
        const float x = ScrubberXOf(Track(), time_ms);
        gui_driver_queue_mouse_move(driver, ImVec2(x, (item.rect.Min.y + item.rect.Max.y) * 0.5f), 2);
        gui_driver_queue_click(driver, ImGuiMouseButton_Right);
        gui_driver_run_queued(driver);
        Step(1);
        Click(nullptr, "Insert bookmark");
        Step(1);
    }
    ImVec2 Marker(uint32_t slot) {
        const gui_driver_item item = Scrubber();
        return ImVec2(ScrubberXOf(Track(), effect->bookmarks[slot].time), item.rect.Max.y + 5.0f);
    }
};

TEST_F(PreviewPlayback, ARightClickOnTheScrubberInsertsABookmarkThatAClickJumpsTo) {
    ASSERT_EQ(vyr__effect_bookmark_count(effect), 0u);
    InsertBookmarkAt(400.0f);
    ASSERT_EQ(vyr__effect_bookmark_count(effect), 1u);
    EXPECT_NEAR(effect->bookmarks[0].time, 400.0f, 15.0f); // a pixel of the track is about 10 ms
    char name[64];
    snprintf(name, sizeof name, "%.0f ms", effect->bookmarks[0].time);
    EXPECT_STREQ(effect->bookmarks[0].name.c_str(), name);

    // A click on its marker without moving jumps there (the paused scrubber shows the time).
    editor->preview.paused = true;
    editor->preview.immediate_update = false;
    editor->preview.canvas.scrub_time_ms = 0.0f;
    gui_driver_queue_mouse_move(driver, Marker(0), 2);
    gui_driver_queue_click(driver);
    gui_driver_run_queued(driver);
    Step(1);
    EXPECT_FLOAT_EQ(editor->preview.canvas.scrub_time_ms, effect->bookmarks[0].time);
    EXPECT_TRUE(editor->preview.immediate_update) << "restarted and re-simulated to the bookmark";
    EXPECT_EQ(editor->preview.canvas.dragged_bookmark, -1);

    // With eight bookmarks the item is disabled.
    for (int i = 1; i < VYR_MAX_BOOKMARKS; ++i) vyr__add_effect_bookmark(effect, 1000.0f + 100.0f * i, "more");
    const gui_driver_item item = Scrubber();
    gui_driver_queue_mouse_move(driver, ImVec2(ScrubberXOf(Track(), 200.0f), (item.rect.Min.y + item.rect.Max.y) * 0.5f), 2);
    gui_driver_queue_click(driver, ImGuiMouseButton_Right);
    gui_driver_run_queued(driver);
    Step(1);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Insert bookmark"}));
}

TEST_F(PreviewPlayback, ABookmarkDraggedPastAnotherChangesSlotAndKeepsItsStartFlag) {
    vyr__add_effect_bookmark(effect, 300.0f, "early");
    vyr__add_effect_bookmark(effect, 900.0f, "late");
    vyr__set_effect_bookmark_flag(effect, 0, VYR_BOOKMARK_PLAY_START, true);
    Step(1);
    const ImVec2 from = Marker(0);
    const float to_x = ScrubberXOf(Track(), 1500.0f);
    gui_driver_queue_mouse_move(driver, from, 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 2);
    gui_driver_queue_mouse_move(driver, ImVec2(from.x + 10.0f, from.y), 2);
    gui_driver_queue_mouse_move(driver, ImVec2(to_x, from.y), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
    gui_driver_run_queued(driver);
    ASSERT_EQ(vyr__effect_bookmark_count(effect), 2u);
    EXPECT_STREQ(effect->bookmarks[0].name.c_str(), "late");
    EXPECT_STREQ(effect->bookmarks[1].name.c_str(), "early");
    EXPECT_NEAR(effect->bookmarks[1].time, 1500.0f, 15.0f);
    EXPECT_TRUE(effect->bookmarks[1].flags & VYR_BOOKMARK_PLAY_START);
    EXPECT_FALSE(effect->bookmarks[0].flags & VYR_BOOKMARK_PLAY_START);
}

TEST_F(PreviewPlayback, TheBookmarkPopupWarnsOfASharedNameAndDeletes) {
    vyr__add_effect_bookmark(effect, 300.0f, "boom");
    vyr__add_effect_bookmark(effect, 900.0f, "boom");
    Step(1);
    gui_driver_queue_mouse_move(driver, Marker(1), 2);
    gui_driver_queue_click(driver, ImGuiMouseButton_Right);
    gui_driver_run_queued(driver);
    Step(1);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Bookmark slot 1"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, " Slot 0 has the same name"));
    Click(nullptr, "Delete##bookmark");
    Step(1);
    EXPECT_EQ(vyr__effect_bookmark_count(effect), 1u);
    EXPECT_EQ(editor->preview.canvas.context_bookmark, -1);
}

TEST_F(PreviewPlayback, AnEffectThatNeverEndsScrubsOverFiveSeconds) {
    editor->selection.preview_effect_lifetime = 0.0f;
    editor->preview.autoplay_effect = kAutoplayNever;
    Step(1);
    EXPECT_FLOAT_EQ(Track().maximum, 5000.0f);
    EXPECT_TRUE(gui_driver_item_exists(driver, {"Preview", "Seed##previewseed"}));
}

// Render-selected-only follows the selection: with the toggle clicked on while E0 is edited only E0
// renders; choosing the ribbon R hides E0 and shows R, and choosing the effect alone shows both.
TEST_F(PreviewCamera, RenderSelectedOnlyFollowsTheSelection) {
    vyr_effect_descriptor_s* e0 = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
    for (uint32_t i = 0; i < effect->children.size; ++i) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (child->type == vyr_type_emitter) e0 = child;
        if (child->type == vyr_type_ribbon_emitter) ribbon = child;
    }
    ASSERT_NE(e0, nullptr);
    ASSERT_NE(ribbon, nullptr);
    const auto hidden = [](const vyr_effect_descriptor_s* d) { return (d->common.state_flags & VYR_STATE_DO_NOT_RENDER) != 0; };
    SetCurrentEmitter(EditContextOf(editor.get()), e0, nullptr);
    Step(2);
    ASSERT_FALSE(editor->preview.canvas.render_selected_only);
    Click("Preview", "\xEF\x92\x9A##render_selected_only");
    Step(1);
    ASSERT_TRUE(editor->preview.canvas.render_selected_only);
    EXPECT_FALSE(hidden(e0));
    EXPECT_TRUE(hidden(ribbon));

    SetCurrentEmitter(EditContextOf(editor.get()), ribbon, nullptr);
    Step(1);
    EXPECT_TRUE(hidden(e0));
    EXPECT_FALSE(hidden(ribbon));

    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    Step(1);
    EXPECT_FALSE(hidden(e0));
    EXPECT_FALSE(hidden(ribbon));
}

} // namespace
