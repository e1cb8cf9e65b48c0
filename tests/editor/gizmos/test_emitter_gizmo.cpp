// The emitter position gizmo: drags of each axis from screen rays to handle values as a table
// (presses on the arrows, beside them and outside the preview, releases inside and outside, the
// gizmo going away mid-drag, the 2D view's Z arrow), and on an editor with a running preview one
// history entry per drag with the preview's emitter following the handle during the drag.
#include <math.h>

#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "gizmos/gizmo_context.h"
#include "gizmos/emitter_gizmo.h"
#include "preview/preview_instances.h"
#include "editor/history_fixture.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;

// One frame: where the ray goes through the plane z = 0 (looking along -z from z = 10), and the mouse.
struct mouse_frame {
    float x, y;
    bool hovered, down, pressed;
    // The default lets table rows give four values; a fifth is needed only for a frame in which
    // the gizmo is not shown.
    bool shown = true;
};

// Builds one step's input. The effect sits at the origin, so handle values are also world
// positions, and a ray going straight down from (x, y, 10) meets the handle's plane at exactly (x,
// y). The caller passes the current handle back in on each frame.
emitter_gizmo_input_t input_of(const mouse_frame& m, vesk_vec3 handle) {
    emitter_gizmo_input_t in = {};
    in.shown = m.shown;
    in.ray_origin = {m.x, m.y, 10};
    in.ray_direction = {0, 0, -1};
    in.effect_position = {0, 0, 0};
    in.handle = handle;
    in.camera_position = {0, 0, 10}; // gizmo size 1.5
    in.preview_hovered = m.hovered;
    in.button_down = m.down;
    in.button_pressed = m.pressed;
    return in;
}

// Each row runs its frames through one gizmo. A drag keeps the distance between the grabbed point
// and the handle: pressing at x = 1 with the handle at 0 and moving to 2.5 gives 2.5 - 1 = 1.5,
// while the drift to y = 0.3 is ignored because only the grabbed axis moves.
TEST(EmitterGizmo, DragsFromScreenRaysToHandleValues) {
    struct {
        const char* name;
        std::vector<mouse_frame> frames;
        // In the row that ends mid-drag this keeps the last moved value, 1.5 - 1 = 0.5: a dropped
        // drag is not rolled back.
        vesk_vec3 handle;                    // after the frames
        emitter_gizmo_event last;            // what the last frame did
        // After a release the part under the drag still counts as hovered, even with the mouse
        // outside the preview; only hiding the gizmo or missing the arrows gives none.
        vesk_widget_part_index hovered;      // after the frames
    } cases[] = {
        {"drag X by 1.5", {{1, 0.02f, true, true, true}, {2, 0.3f, true, true, false}, {2.5f, 0.3f, true, true, false}, {2.5f, 0.3f, true, false, false}},
         {1.5f, 0, 0}, emitter_gizmo_released, vesk_widget_part_x},
        {"drag Y down", {{0.02f, 1, true, true, true}, {0.4f, -0.5f, true, true, false}, {0.4f, -0.5f, true, false, false}},
         {0, -1.5f, 0}, emitter_gizmo_released, vesk_widget_part_y},
        {"release outside the preview still ends the drag", {{1, 0, true, true, true}, {1.25f, 0, false, true, false}, {1.25f, 0, false, false, false}},
         {0.25f, 0, 0}, emitter_gizmo_released, vesk_widget_part_x},
        {"press on empty space", {{1, 1, true, true, true}, {2, 2, true, true, false}}, {0, 0, 0}, emitter_gizmo_idle, vesk_widget_part_none},
        {"press outside the preview", {{1, 0, false, true, true}, {2, 0, false, true, false}}, {0, 0, 0}, emitter_gizmo_idle, vesk_widget_part_none},
        {"hover only", {{1, 0, true, false, false}}, {0, 0, 0}, emitter_gizmo_idle, vesk_widget_part_x},
        {"the Z arrow is parallel to the 2D ray", {{0, 0, true, true, true}}, {0, 0, 0}, emitter_gizmo_moved, vesk_widget_part_x},
        {"the gizmo goes away mid-drag", {{1, 0, true, true, true}, {1.5f, 0, true, true, false}, {1.5f, 0, true, true, false, false}},
         {0.5f, 0, 0}, emitter_gizmo_dropped, vesk_widget_part_none},
    };
    for (const auto& c : cases) {
        // The gizmo carries the drag from frame to frame, so it lives for a whole row and is new
        // for the next one.
        EmitterGizmo gizmo;
        vesk_vec3 handle = {0, 0, 0};
        emitter_gizmo_event event = emitter_gizmo_idle;
        for (const mouse_frame& m : c.frames) {
            // The result goes to a copy and is taken over only on a moved event, so a release or a
            // drop leaves the handle where the last move put it.
            vesk_vec3 moved = handle;
            event = StepEmitterGizmo(&gizmo, input_of(m, handle), &moved);
            if (event == emitter_gizmo_moved) handle = moved;
        }
        EXPECT_EQ(event, c.last) << c.name;
        EXPECT_NEAR(handle.x, c.handle.x, 1e-4f) << c.name;
        EXPECT_NEAR(handle.y, c.handle.y, 1e-4f) << c.name;
        EXPECT_NEAR(handle.z, c.handle.z, 1e-4f) << c.name;
        EXPECT_EQ(gizmo.hovered, c.hovered) << c.name;
        // Only the Z arrow row ends on a moved event, with the button still held. Its press at the
        // origin grabs X and reports a move although the handle stays at 0. The other rows must
        // end with no drag and no active part.
        if (event != emitter_gizmo_moved) {
            EXPECT_FALSE(gizmo.dragging) << c.name;
            EXPECT_EQ(gizmo.active, vesk_widget_part_none) << c.name;
        }
    }
}

// The mouse is at the middle (50, 50) of a 100 by 100 image, so the ray must run along the view
// axis. With the flag off the direction is checked within a tolerance and for unit length; with it
// on, the depth values must be exact.
TEST(EmitterGizmo, MouseRayFromThePreviewImage) {
    const vesk_matrix4 view = vesk_LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    const vesk_matrix4 projection = vesk_Perspective(1.0471976f, 1.0f, 0.1f, 100.0f);
    vesk_vec3 origin, direction;
    PreviewMouseRay(&projection, &view, {0, 0, 10}, 50, 50, 100, 100, false, &origin, &direction);
    EXPECT_NEAR(origin.z, 10.0f, 1e-6f);
    EXPECT_NEAR(direction.z, -1.0f, 1e-4f) << "the centre of the image looks straight ahead";
    EXPECT_NEAR(sqrtf(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z), 1.0f, 1e-5f);
    PreviewMouseRay(&projection, &view, {0, 0, 10}, 50, 50, 100, 100, true, &origin, &direction);
    EXPECT_EQ(origin.z, 10.0f);
    EXPECT_EQ(direction.z, -1.0f);
}

// Runs the gizmo through UpdateGizmoInteraction on a real editor, so that history and the running
// preview take part.
class EmitterGizmoOnEditor : public test_kit::HistoryTest {
protected:
    void SetUp() override {
        test_kit::HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        SettleLibrary();
        emitter = effect->children.data[0];
        // With this flag set the gizmo does not react, as the end of the test below checks, so it
        // is cleared before any drag.
        emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER; // new emitters are centred
        Select(effect);
        Select(emitter);
        // Same camera and effect position as in input_of, so (x, y) means the same point here as
        // in the table.
        editor->preview.camera.position = {0, 0, 10};
        editor->preview.effect_position = {0, 0, 0};
    }
    // One frame of the gizmo with the ray along -z through (x, y).
    void Frame(float x, float y, bool down, bool pressed, bool toggle = true) {
        emitter_gizmo_frame_t frame = {};
        frame.widget_toggle = toggle;
        frame.preview_drawn = frame.preview_hovered = true;
        frame.ray_origin = {x, y, 10};
        frame.ray_direction = {0, 0, -1};
        frame.button_down = down, frame.button_pressed = pressed;
        // The context is made anew for each frame; what has to last between frames is in the gizmo
        // member.
        UpdateGizmoInteraction(GizmoContextOf(editor.get()), &gizmo, frame);
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    EmitterGizmo gizmo;
};

// The press at x = 1 grabs the X arrow of a handle at 0, so during the drag the handle is the
// ray's x minus 1.
TEST_F(EmitterGizmoOnEditor, ADragIsOneHistoryEntryAndThePreviewFollowsIt) {
    const vyr_particle_emitter_state_s* live = GetPreviewEmitter(&editor->preview, emitter);
    ASSERT_NE(live, nullptr) << "the effect runs in the preview";
    const uint32_t before = Revisions();
    Frame(1, 0, true, true);
    ASSERT_TRUE(gizmo.dragging) << "effect edited " << EffectIsBeingEdited(&editor->selection) << ", emitter " << (void*)editor->selection.edited_emitter
                                << ", effect at " << editor->preview.effect_position.x << " " << editor->preview.effect_position.y << " "
                                << editor->preview.effect_position.z << ", flags " << emitter->common.state_flags << " type " << emitter->type << ", handle " << emitter->emitter_handle_x << " " << emitter->emitter_handle_y;
    for (float x : {1.5f, 2.0f, 3.0f}) {
        Frame(x, 0.2f, true, false);
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f); // the next preview update
        // Completes the stage's work before the emitter's state is read.
        vyr_CompleteStageWork(editor->preview.preview_stage);
        // Looked up again after each update instead of reusing the earlier pointer.
        live = GetPreviewEmitter(&editor->preview, emitter);
        ASSERT_NE(live, nullptr);
        EXPECT_NEAR(live->handle.x, x - 1, 1e-5f) << "the running emitter follows the drag";
        EXPECT_EQ(Revisions(), before) << "nothing is recorded while dragging";
    }
    // Releases where the last move ended, so the handle stays at 3 - 1 = 2 and only the recording
    // is new.
    Frame(3, 0.2f, false, false);
    EXPECT_FLOAT_EQ(emitter->emitter_handle_x, 2.0f);
    ASSERT_EQ(Revisions(), before + 1);
    // The count before the drag is the index of the entry the release appended; the assertion
    // above makes sure it exists.
    const vyr_effect_change_t& last = GetEmitterData(&editor->history, effect)->revisions.data[before];
    // The zero y in the text also shows that the ray's drift to y = 0.2 never reached the handle.
    EXPECT_STREQ(last.description.c_str(), "E0 (particle emitter): emitter offset changed to 2.000000, 0.000000, 0.000000.###");

    // With the toggle off, or an auto-centred emitter, nothing hovers or moves.
    Frame(3, 0, true, true, false);
    // The handle is now at 2, so x = 3 is again 1 along the X arrow: this press would grab it if
    // the toggle were on.
    EXPECT_EQ(gizmo.hovered, vesk_widget_part_none);
    emitter->common.state_flags |= VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
    Frame(3, 0, true, true);
    // The toggle is on again here, so the flag alone has to stop the drag; otherwise the handle
    // would go to 3.
    Frame(4, 0, true, false);
    EXPECT_FALSE(gizmo.dragging);
    EXPECT_FLOAT_EQ(emitter->emitter_handle_x, 2.0f);
    EXPECT_EQ(Revisions(), before + 1);
}

} // namespace
