// The emitter position gizmo driven through the GUI test driver over the Preview window: the widget
// tool bar's toggle shows it, the mouse is pressed on an arrow where it shows on the canvas, moved
// with the button held and released. The handle follows the cursor along the arrow, the running
// emitter follows during the drag, the press never places the effect, and the release records
// exactly one history entry; the expected handles are a table.
#include <math.h>

#include <vector>

#include "editor.h"
#include "gizmos/emitter_gizmo.h"
#include "preview/preview_instances.h"
#include "interface/icons.h"
#include "preview/preview_camera.h"
#include "viewport/preview_window.h"
#include "render/render_resources.h"
#include "editor/preview_window_fixture.h"

namespace {

using namespace vyr_editor;

// The press and the end of a drag each land on whole pixels (about 0.015 world units at the gizmo).
constexpr float kTwoPixels = 0.03f;

class EmitterGizmoViewportTest : public test_kit::PreviewWindowTest {
protected:
    void SetUp() override {
        PreviewWindowTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        emitter = effect->children.data[0];
        emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER; // new emitters are centred
        emitter->emitter_handle_x = emitter->emitter_handle_y = emitter->emitter_handle_z = 0.0f;
        ShowInPreview(effect, emitter);
    }
    void ClickToggle() { Click("Preview", (std::string(kIconGizmo) + "##gizmo_toggle").c_str()); }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    vesk_vec3 Handle() { return {emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z}; }
    float GizmoSize() { return fminf(fmaxf(0.15f * 8.0f, 0.1f), 5.0f); } // the camera is 8 from the handle at the start
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

TEST_F(EmitterGizmoViewportTest, DragsOfEachArrowMoveTheHandleAsATableOneHistoryEntryEach) {
    EXPECT_FALSE(editor->preview.canvas.show_gizmo) << "the toggle is off at start";
    ClickToggle();
    ASSERT_TRUE(editor->preview.canvas.show_gizmo);
    const float size = GizmoSize();
    struct {
        const char* name;
        vesk_widget_part_index axis;
        vesk_vec3 grab;  // on the arrow, the handle at the origin
        vesk_vec3 move;  // the cursor's move in the plane z = 0
        vesk_vec3 delta; // the handle's change: along the dragged arrow only
    } drags[] = {
        {"X arrow to the right", vesk_widget_part_x, {0.6f * size, 0, 0}, {0.8f, 0, 0}, {0.8f, 0, 0}},
        {"Y arrow up from the moved handle", vesk_widget_part_y, {0.8f, 0.6f * size, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}},
        {"X arrow back to the left", vesk_widget_part_x, {0.8f + 0.6f * size, 0.5f, 0}, {-1.1f, 0, 0}, {-1.1f, 0, 0}},
    };
    for (const auto& d : drags) {
        const vesk_vec3 start = Handle();
        const vesk_vec3 expected = {start.x + d.delta.x, start.y + d.delta.y, start.z + d.delta.z};
        const uint32_t before = Revisions();
        const vyr_vec3_t placed = editor->preview.effect_position;
        const vesk_vec3 half = {d.grab.x + d.move.x * 0.5f, d.grab.y + d.move.y * 0.5f, 0};
        const vesk_vec3 end = {d.grab.x + d.move.x, d.grab.y + d.move.y, 0};
        PressAndMove({d.grab, half, end});
        ASSERT_TRUE(editor->gizmos.emitter_gizmo.dragging) << d.name;
        EXPECT_EQ(editor->gizmos.emitter_gizmo.active, d.axis) << d.name;
        EXPECT_FALSE(editor->preview.canvas.canvas_pressed) << d.name << ": the press on the arrow does not place the effect";
        EXPECT_EQ(Revisions(), before) << d.name << ": nothing is recorded while dragging";
        // The preview follows during the drag: the next preview update runs the emitter at the new handle.
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
        vyr_CompleteStageWork(editor->preview.preview_stage);
        const vyr_particle_emitter_state_s* live = GetPreviewEmitter(&editor->preview, emitter);
        ASSERT_NE(live, nullptr) << d.name;
        EXPECT_NEAR(live->handle.x, expected.x, kTwoPixels) << d.name;
        EXPECT_NEAR(live->handle.y, expected.y, kTwoPixels) << d.name;
        Release();
        EXPECT_FALSE(editor->gizmos.emitter_gizmo.dragging) << d.name;
        const vesk_vec3 h = Handle();
        EXPECT_NEAR(h.x, expected.x, kTwoPixels) << d.name;
        EXPECT_NEAR(h.y, expected.y, kTwoPixels) << d.name;
        // The other components do not move at all.
        if (d.axis != vesk_widget_part_x) { EXPECT_EQ(h.x, start.x) << d.name; }
        if (d.axis != vesk_widget_part_y) { EXPECT_EQ(h.y, start.y) << d.name; }
        EXPECT_EQ(h.z, start.z) << d.name;
        EXPECT_EQ(Revisions(), before + 1) << d.name << ": one history entry per drag";
        EXPECT_EQ(editor->preview.effect_position.x, placed.x) << d.name;
        EXPECT_EQ(editor->preview.effect_position.y, placed.y) << d.name;
    }
    const EmitterData* data = GetEmitterData(&editor->history, effect);
    EXPECT_NE(strstr(data->revisions.data[data->revisions.size - 1].description.c_str(), "E0 (particle emitter): emitter offset changed to "),
              nullptr);

    // The toggle off again: pressing where the arrow shows grabs nothing and the handle stays.
    ClickToggle();
    ASSERT_FALSE(editor->preview.canvas.show_gizmo);
    const vesk_vec3 kept = Handle();
    const uint32_t before = Revisions();
    PressAndMove({{kept.x + 0.6f * size, kept.y, 0}, {kept.x + 1.5f, kept.y, 0}});
    EXPECT_FALSE(editor->gizmos.emitter_gizmo.dragging);
    EXPECT_EQ(editor->gizmos.emitter_gizmo.hovered, vesk_widget_part_none);
    Release();
    EXPECT_EQ(Handle().x, kept.x);
    EXPECT_EQ(Revisions(), before);
}

TEST_F(EmitterGizmoViewportTest, APressOnEmptySpaceOrWithCenterEmitterGrabsNothing) {
    ClickToggle();
    const float size = GizmoSize();
    struct {
        const char* name;
        bool auto_centre;
        vesk_vec3 grab;
    } cases[] = {
        {"empty space above the gizmo", false, {1.5f * size, 1.5f * size, 0}},
        {"Center Emitter on", true, {0.6f * size, 0, 0}},
    };
    for (const auto& c : cases) {
        if (c.auto_centre) emitter->common.state_flags |= VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
        const uint32_t before = Revisions();
        PressAndMove({c.grab, {c.grab.x + 1.0f, c.grab.y, 0}});
        EXPECT_FALSE(editor->gizmos.emitter_gizmo.dragging) << c.name;
        EXPECT_EQ(editor->gizmos.emitter_gizmo.active, vesk_widget_part_none) << c.name;
        EXPECT_TRUE(editor->preview.canvas.canvas_pressed) << c.name << ": the press goes on to the preview's own click handling";
        Release();
        EXPECT_EQ(Handle().x, 0.0f) << c.name;
        EXPECT_EQ(Revisions(), before) << c.name;
    }
}

} // namespace
