// The Preview window driven through the GUI test driver for the viewport tests: an edited emitter
// running in the preview stage, the camera looking down -z at the origin from z = 8, the window
// drawn at 1280 x 720, and the mouse moved, pressed and released where world points show.
#pragma once

#include <vector>

#include "app/composition.h"
#include "app/pane_table.h"
#include "editor.h"
#include "paths/path_context.h"
#include "paths/path_viewport.h"
#include "editor/history_fixture.h"
#include "preview/preview_camera.h"
#include "viewport/preview_window.h"
#include "support/editor/editor_gui_fixture.h"

namespace test_kit {

class PreviewWindowTest : public HistoryTestOn<EditorGuiTest> {
protected:
    // Edits `emitter` of `effect` (the library settled first), runs the preview stage a tick so the
    // emitter runs there, puts the effect at the origin and the camera at z = 8 looking down -z, and
    // draws the Preview window a few frames.
    void ShowInPreview(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter) {
        SettleLibrary();
        Select(effect);
        Select(emitter);
        vyr_editor::UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
        vyr_CompleteStageWork(editor->preview.preview_stage);
        editor->preview.effect_position = {0.0f, 0.0f, 0.0f};
        vesk_camera_t& camera = editor->preview.camera;
        camera = vesk_CreateCamera();
        camera.position = {0.0f, 0.0f, 8.0f};
        camera.front = {0.0f, 0.0f, -1.0f};
        camera.up = {0.0f, 1.0f, 0.0f};
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            vyr_editor::DrawPane(editor.get(), vyr_editor::Pane_Preview);
        };
        Step(3);
    }
    // Where a world point shows on the screen, under the matrices the preview draws with.
    ImVec2 Screen(vesk_vec3 p) {
        vesk_matrix4 view, projection;
        vyr_editor::PreviewCanvasMatrices(PathToolContextOf(editor.get()), &view, &projection);
        const float w = editor->preview.canvas.preview_size[0], h = editor->preview.canvas.preview_size[1];
        const vyr_preview_camera_settings_s* settings = vyr_editor::GetPreviewCameraSettings(&editor->preview, &editor->selection);
        const bool flat = settings && settings->preview_camera_view_mode == vyr_editor::PreviewView_Flat;
        const vesk_vec2 s = flat ? vesk_WorldToScreenOrtho(&p, &projection, &view, w, h) : vesk_WorldToScreen(&p, &projection, &view, w, h);
        return ImVec2(s.x + editor->preview.canvas.canvas_position[0], s.y + editor->preview.canvas.canvas_position[1]);
    }
    // Presses at the first point and moves through the rest with the button held (not released).
    void PressAndMove(const std::vector<vesk_vec3>& points) {
        gui_driver_queue_mouse_move(driver, Screen(points[0]), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        for (size_t k = 1; k < points.size(); k++) gui_driver_queue_mouse_move(driver, Screen(points[k]));
        gui_driver_run_queued(driver);
    }
    // Lets the left button up and draws one more frame.
    void Release() {
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        gui_driver_queue_wait(driver, 1);
        gui_driver_run_queued(driver);
    }
};

} // namespace test_kit
