// The Preview window: a tool bar (the camera and post-processing settings, "Resimulate on edit" and, while it is on, the
// playback buttons) over the canvas, an invisible button covering the rest of the window over which
// the preview's tone-mapped target is drawn. The canvas's size is the preview's: the render target
// is that size divided by "preview_texture_scale", and the camera's aspect ratio is the target's.
#include "preview/preview_window.h"

#include <imgui.h>
#include <math.h>

#include <algorithm>

#include "editor.h"
#include "history/preview_instances.h"
#include "interface/icons.h"
#include "interface/pane_table.h"
#include "panes/dock_host.h"
#include "preview/preview_camera.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

namespace {

const ImVec4 kTransparent = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kRadiansPerDegree = 0.017453292f;

// The tool bar's buttons: icons on a transparent face.
bool ToolButton(const char* icon, const char* id, bool enabled = true) {
    ImGui::BeginDisabled(!enabled);
    char label[64];
    snprintf(label, sizeof label, "%s##%s", icon, id);
    const bool pressed = ImGui::Button(label);
    ImGui::EndDisabled();
    return pressed;
}

// Restart, play or pause, stop and step (the playback tool bar).
void DrawPlaybackButtons(Editor* editor) {
    Preview* preview = &editor->preview;
    if (ToolButton(kIconRestart, "preview_restart")) {
        RestartEffect(editor, 0.0f);
        if (preview->paused) preview->refresh_requested = true; // the still frame shows the restart
    }
    ImGui::SameLine();
    if (preview->paused) {
        if (ToolButton(kIconPlay, "preview_play")) preview->paused = false;
    } else {
        if (ToolButton(kIconPause, "preview_pause")) preview->paused = true;
    }
    ImGui::SameLine();
    if (ToolButton(kIconStop, "preview_stop")) {
        preview->paused = true;
        RestartEffect(editor, 0.0f);
        preview->refresh_requested = true;
    }
    ImGui::SameLine();
    if (ToolButton(kIconStep, "preview_step", preview->paused)) preview->step_requested = true;
}

// A drag of an angle kept in radians, shown in degrees.
bool DragDegrees(const char* label, float* radians, float speed, float low, float high) {
    float degrees = *radians / kRadiansPerDegree;
    if (!ImGui::DragFloat(label, &degrees, speed, low, high, "%.0f", ImGuiSliderFlags_AlwaysClamp)) return false;
    *radians = degrees * kRadiansPerDegree;
    return true;
}

} // namespace

void DrawCameraControls(Editor* editor, vyr_preview_camera_settings_s& settings, vesk_camera_t& camera) {
    if (!ImGui::BeginPopup("camera_controls")) return;
    vyr_camera_settings_s& c = settings.camera;
    if (settings.preview_camera_view_mode == PreviewView_Perspective) {
        DragDegrees("Field of View", &c.fov, 1.0f, 10.0f, 160.0f);
    } else {
        ImGui::DragFloat("Zoom", &c.isometric_scale, 0.1f, 1.0f, 200.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    }
    if (settings.preview_camera_view_mode != PreviewView_Flat) {
        ImGui::DragFloat3("Position", &c.position_x, 0.05f, -10000.0f, 10000.0f, "%.2f");
        DragDegrees("Pitch", &c.pitch, 0.5f, -90.0f, 90.0f);
        DragDegrees("Yaw", &c.yaw, 0.5f, -9999.0f, 9999.0f);
        ImGui::DragFloat("Camera Speed", &settings.preview_camera_speed, 0.05f, 0.0f, 100.0f, "%.2f");
        ImGui::Separator();
        ImGui::DragFloat("Floor Height", &c.floor_height, 0.01f, -100.0f, 100.0f, "%.2f");
        bool hide_floor = c.hide_floor != 0;
        if (ImGui::Checkbox("Hide Floor", &hide_floor)) c.hide_floor = hide_floor ? 1 : 0;
    }
    ImGui::Separator();
    Preview* preview = &editor->preview;
    if (ImGui::DragFloat("Mouse Sensitivity", &preview->mouse_sensitivity, 0.001f, 0.0f, 0.0f, "%.3f")) {
        preview->mouse_sensitivity = std::max(preview->mouse_sensitivity, 0.0f);
        vyr__add_data_value_float(&editor->settings.config, "camera_mouse_sensitivity", preview->mouse_sensitivity);
    }
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("Reset Defaults")) ResetCameraSettings(settings);
    UpdateCamera(settings.camera, camera);
    ImGui::EndPopup();
}

// The preview target as the interface draws it: the tone-mapped target of the frame graph's GUI
// pass, drawn with the GUI's own pipeline.
void ImGuiPreviewTargetCallback(const ImDrawList*, const ImDrawCmd* command) {
    vesk_imgui_callback_data_t* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    if (!data) return;
    Editor* editor = (Editor*)data->user_data;
    if (vesk_resource_node_t* target = vesk_GetPassInputResource(data->list, kTonemappedTarget)) {
        editor->preview.preview_region.image_bindless_index = vesk_GetTransientSampledImageBindlessIndex(data->list, target, kSampledArrayBinding);
    }
    *data->pipeline = nullptr; // the GUI's own pipeline
}

// The canvas: its size, the render target's, the hover and the image.
static void draw_canvas(Editor* editor) {
    Preview* preview = &editor->preview;
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    preview->preview_size[0] = std::max(1.0f, floorf(available.x));
    preview->preview_size[1] = std::max(1.0f, floorf(available.y));
    const float scale = (float)std::clamp(SettingInt(editor->settings, "preview_texture_scale"), 1, 4);
    preview->target_size[0] = std::max(1.0f, floorf(preview->preview_size[0] / scale));
    preview->target_size[1] = std::max(1.0f, floorf(preview->preview_size[1] / scale));
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    preview->canvas_position[0] = screen.x;
    preview->canvas_position[1] = screen.y;
    MainFrameGraphSizes& sizes = preview->frame_graph_sizes;
    sizes.preview_width = (uint32_t)preview->target_size[0];
    sizes.preview_height = (uint32_t)preview->target_size[1];
    ImGui::InvisibleButton("preview_canvas", ImVec2(preview->preview_size[0], preview->preview_size[1]),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);

    const bool right_down = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    if (ImGui::IsItemHovered()) {
        preview->preview_hovered = true;
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) preview->positioning = false;
    } else if (!right_down) {
        preview->preview_hovered = false; // a look that began over the canvas goes on while the button is held
    }

    ImGui::SetCursorPos(cursor);
    vesk_atlas_region_t* region = &preview->preview_region;
    region->width = (uint32_t)preview->preview_size[0];
    region->height = (uint32_t)preview->preview_size[1];
    region->uv[0] = region->uv[1] = 0.0f;
    region->uv[2] = region->uv[3] = 1.0f;
    region->layer_index = 0;
    region->frames = 1;
    region->sampler_bindless_index = preview->library_render_resources.sampler_index;
    vesk_imgui_DrawImage(region, preview->preview_size[0], preview->preview_size[1], ImGuiPreviewTargetCallback, editor);
}

bool DrawPreview(Editor* editor) {
    Preview* preview = &editor->preview;
    const bool shown = BeginPaneWindow(&editor->panes, kPanes[Pane_Preview].title, nullptr, ImGuiWindowFlags_NoScrollbar);
    if (!shown) {
        ImGui::End();
        return false;
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) preview->preview_mode = PreviewMode_Live;
    const bool edited = EffectIsBeingEdited(&editor->selection);

    ImGui::PushStyleColor(ImGuiCol_Button, kTransparent);
    ImGui::PushStyleColor(ImGuiCol_Border, kTransparent);
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, kTransparent);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    if (ToolButton(kIconCamera, "camera_controls", edited)) ImGui::OpenPopup("camera_controls");
    ImGui::SameLine();
    if (ToolButton(kIconPostProcessing, "post_processing_controls", edited)) ImGui::OpenPopup("post_processing_controls");
    if (edited) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSeparator);
        ImGui::SameLine();
        if (ImGui::Checkbox("Resimulate on edit", &preview->resimulate_on_edit)) {
            vyr__add_data_value_bool(&editor->settings.config, "resimulate_on_edit", preview->resimulate_on_edit);
            RestartEffect(editor, 0.0f);
        }
        if (preview->resimulate_on_edit) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSeparator);
            ImGui::SameLine();
            DrawPlaybackButtons(editor);
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));

    if (edited) {
        vyr_effect_descriptor_s* effect = editor->selection.edited_effect;
        if (vyr_preview_camera_settings_s* settings = vyr__effect_camera_settings(effect)) {
            DrawCameraControls(editor, *settings, preview->camera);
        }
        if (EmitterData* data = GetEmitterData(&editor->history, effect)) DrawPostProcessingControls(editor, data->preview_post_processing);
    }
    draw_canvas(editor);
    // The path tools over the canvas: the node menu first, then the toolbar and its windows.
    DrawPathNodeContextMenu(editor);
    DrawPathToolbar(editor);
    if (editor->gizmos.free_draw_open) UpdatePathFreeDrawInteraction(editor, GetCurrentEditingPath(editor));
    ImGui::End();
    return true;
}

} // namespace vyr_editor
