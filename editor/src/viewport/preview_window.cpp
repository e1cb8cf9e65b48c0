// The Preview window: a tool bar (the camera and post-processing settings, "Resimulate on edit" and, while it is on, the
// playback buttons) over the canvas, an invisible button covering the rest of the window over which
// the preview's tone-mapped target is drawn. The canvas's size is the preview's: the render target
// is that size divided by "preview_texture_scale", and the camera's aspect ratio is the target's.
#include "viewport/preview_window.h"

#include <imgui.h>
#include <math.h>

#include <algorithm>

#include "export/sprite_export.h"
#include "gizmos/emitter_gizmo.h"
#include "gizmos/gizmo_context.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/tooltips.h"
#include "interface/widget_edits.h"
#include "panes/dock_host.h"
#include "panes/pane_ids.h"
#include "paths/path_context.h"
#include "paths/path_viewport.h"
#include "paths/paths.h"
#include "platform/update_rate.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_instances.h"
#include "preview/trail_mode.h"
#include "preview/view_controls.h"
#include "render/frame_graph_plan.h"
#include "settings/preview_modes.h"
#include "settings/settings.h"
#include "vesk/vesk_imgui.h"
#include "viewport/playback_toolbar.h"
#include "viewport/preview_context.h"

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

const ImVec4 kToggleOn = {0.86f, 0.31f, 0.02f, 0.53f};
constexpr float kBookmarkRowHeight = 10.0f; // room under the scrubber for the bookmark markers

// A tool-bar toggle: an icon on the "on" face while it is on; true when clicked.
bool ToggleButton(const char* icon, const char* id, bool on, bool enabled = true) {
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, kToggleOn);
    const bool pressed = ToolButton(icon, id, enabled);
    if (on) ImGui::PopStyleColor();
    return pressed;
}

// The thin bar between groups of the tool bar.
void ToolBarSeparator() {
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSeparator);
    ImGui::SameLine();
}

// Restart, play or pause, stop and step (the playback tool bar).
void DrawPlaybackButtons(PreviewContext& context) {
    Preview* preview = context.preview;
    if (ToolButton(kIconRestart, "preview_restart")) {
        preview->canvas.scrub_time_ms = 0.0f;
        QueueRestart(context.edit);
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
        preview->canvas.scrub_time_ms = 0.0f;
        QueueRestart(context.edit);
        preview->refresh_requested = true;
    }
    ImGui::SameLine();
    if (ToolButton(kIconStep, "preview_step", preview->paused)) {
        preview->canvas.scrub_time_ms += context.update_rate->update_interval_ms;
        preview->step_requested = true;
    }
}

// A drag of an angle kept in radians, shown in degrees.
bool DragDegrees(const char* label, float* radians, float speed, float low, float high) {
    float degrees = *radians / kRadiansPerDegree;
    if (!ImGui::DragFloat(label, &degrees, speed, low, high, "%.0f", ImGuiSliderFlags_AlwaysClamp)) return false;
    *radians = degrees * kRadiansPerDegree;
    return true;
}

} // namespace

// Hands the door the edited effect's preview-camera record at `step`, `value` a copy of it with the
// popup's new values: the door writes it (after its wait for the preview stage) and marks the library
// unsaved; no revision records it, and the preview runs on as it is.
static void hand_camera(PreviewContext& context, EditStep step, const vyr_preview_camera_settings_s& value) {
    Edit edit = SettingsEditOf(context.edit.selection->edited_effect, step);
    edit.settings_write.camera = &value;
    ApplyEdit(context.edit, edit);
}

// The same for the field drawn last, one entry a frame: live while it is held and edited, finished
// when it is let go.
static void hand_camera_field(PreviewContext& context, const vyr_preview_camera_settings_s& value) {
    EditStep step;
    if (WidgetEditStep(vyr_change_trigger_held, &step)) hand_camera(context, step, value);
}

// A new view mode: the camera ray becomes the camera's view, the effect goes onto it and the stage
// takes the new place through a new selection of the effect.
static void change_view_mode(PreviewContext& context, const vyr_preview_camera_settings_s& settings, uint32_t mode) {
    Preview* preview = context.preview;
    vyr_preview_camera_settings_s chosen = settings;
    chosen.preview_camera_view_mode = mode;
    hand_camera(context, EditStep_Done, chosen);
    const vesk_vec3 front = preview->camera.front;
    preview->camera_last_ray[0] = front.x, preview->camera_last_ray[1] = front.y, preview->camera_last_ray[2] = front.z;
    UpdateUniform3d(preview, GetPreviewCameraSettings(context.preview, context.edit.selection));
    preview->effect_position = PlaceOnCameraRay(settings, preview->camera.position, front);
    // Selected again, not only restarted: the selection applies the camera settings of the new view
    // to the preview camera and places the effect anew. It runs here, not queued through the door
    // for the frame's end: the popup's camera fields below and the canvas drawn after it read the
    // camera it sets in this frame, and selecting the effect again also ends the emitter selection
    // and the path being edited, which a queued restart would leave.
    Selection* selection = context.edit.selection;
    if (EffectIsBeingEdited(selection)) SetCurrentEffect(context.edit, selection->edited_effect);
}

void DrawCameraControls(PreviewContext& context, vyr_preview_camera_settings_s& settings, vesk_camera_t& camera) {
    if (!ImGui::BeginPopup("camera_controls")) return;
    Preview* preview = context.preview;
    const uint32_t mode = settings.preview_camera_view_mode;
    uint32_t chosen = mode;
    if (ViewModeCombo(context.names, mode, &chosen)) change_view_mode(context, settings, chosen);
    // The fields draw a copy of the effect's record; the door writes what they change into it.
    vyr_preview_camera_settings_s edited = settings;
    vyr_camera_settings_s& c = edited.camera;
    if (edited.preview_camera_view_mode == PreviewView_Perspective) {
        DragDegrees("Field of View", &c.fov, 1.0f, 10.0f, 160.0f);
        hand_camera_field(context, edited);
    } else {
        ImGui::DragFloat("Zoom", &c.isometric_scale, 0.1f, 1.0f, 200.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
        hand_camera_field(context, edited);
    }
    if (edited.preview_camera_view_mode != PreviewView_Flat) {
        ImGui::DragFloat3("Position", &c.position_x, 0.05f, -10000.0f, 10000.0f, "%.2f");
        hand_camera_field(context, edited);
        DragDegrees("Pitch", &c.pitch, 0.5f, -90.0f, 90.0f);
        hand_camera_field(context, edited);
        DragDegrees("Yaw", &c.yaw, 0.5f, -9999.0f, 9999.0f);
        hand_camera_field(context, edited);
        ImGui::DragFloat("Camera Speed", &edited.preview_camera_speed, 0.05f, 0.0f, 100.0f, "%.2f");
        hand_camera_field(context, edited);
        ShowToolTip(context.ui, context.settings, ToolTip_CameraSpeed);
        if (!c.isometric) {
            if (ImGui::DragFloat("Effect Z Offset", &edited.preview_effect_z_offset, 0.05f, -100.0f, 100.0f, "%.2f")) {
                const vesk_vec3 ray = {preview->camera_last_ray[0], preview->camera_last_ray[1], preview->camera_last_ray[2]};
                const vesk_vec3 at = vesk_AddVec3(camera.position, vesk_ScaleVec3(ray, edited.preview_effect_z_offset));
                preview->effect_position = {at.x, at.y, at.z};
                vyr_stage_s* stage = preview->preview_stage;
                if (stage && vyr_IsEffectHandleValid(stage, preview->preview_effect)) {
                    vyr_SetEffectPositionVec3(stage, preview->preview_effect, &preview->effect_position);
                }
            }
            hand_camera_field(context, edited);
        }
        ShowToolTip(context.ui, context.settings, ToolTip_EffectDistanceFromCamera);
        ImGui::Separator();
        static const char* const kScales[] = {"1:1", "2:1", "4:1"};
        const int32_t scale = std::clamp(SettingInt(*context.settings, "preview_texture_scale"), 1, 4);
        int32_t choice = scale >= 4 ? 2 : scale >= 2 ? 1 : 0;
        ImGui::SetNextItemWidth(150.0f);
        if (ImGui::Combo("Preview Texture Scale", &choice, kScales, 3)) {
            vyr_AddDataInt(&context.settings->config, "preview_texture_scale", 1 << choice);
        }
        ImGui::DragFloat("Floor Height", &c.floor_height, 0.01f, -100.0f, 100.0f, "%.2f");
        hand_camera_field(context, edited);
        bool hide_floor = c.hide_floor != 0;
        if (ImGui::Checkbox("Hide Floor", &hide_floor)) c.hide_floor = hide_floor ? 1 : 0, hand_camera(context, EditStep_Done, edited);
        bool attach = edited.preview_attach_effect_to_camera != 0;
        if (ImGui::Checkbox("Attach Effect To Camera", &attach))
            edited.preview_attach_effect_to_camera = attach ? 1 : 0, hand_camera(context, EditStep_Done, edited);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_AttachEffectToCamera);
    if (ImGui::IsItemDeactivatedAfterEdit() && !settings.preview_attach_effect_to_camera) QueueRestart(context.edit);
    ImGui::Separator();
    if (ImGui::DragFloat("Mouse Sensitivity", &preview->canvas.mouse_sensitivity, 0.001f, 0.0f, 0.0f, "%.3f")) {
        preview->canvas.mouse_sensitivity = std::max(preview->canvas.mouse_sensitivity, 0.0f);
        vyr_AddDataFloat(&context.settings->config, "camera_mouse_sensitivity", preview->canvas.mouse_sensitivity);
    }
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("Reset Defaults")) ResetCameraSettings(edited), hand_camera(context, EditStep_Done, edited);
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSeparator);
    ImGui::SameLine();
    if (ToolButton(kIconCopy, "copycamerasettings")) {
        preview->canvas.camera_clipboard = c;
        preview->canvas.camera_clipboard_full = true;
    }
    ShowToolTip(context.ui, context.settings, ToolTip_CopyCameraSettings);
    ImGui::SameLine();
    if (ToolButton(kIconPaste, "pastecamerasettings", preview->canvas.camera_clipboard_full))
        c = preview->canvas.camera_clipboard, hand_camera(context, EditStep_Done, edited);
    UpdateCamera(settings.camera, camera);
    ImGui::EndPopup();
}

void DrawWidgetToolBar(PreviewContext& context) {
    Preview* preview = context.preview;
    if (ToggleButton(kIconGizmo, "gizmo_toggle", preview->canvas.show_gizmo)) preview->canvas.show_gizmo = !preview->canvas.show_gizmo;
    ImGui::SameLine();
    if (ToggleButton(kIconOutlines, "draw_outlines", preview->canvas.draw_outlines)) {
        preview->canvas.draw_outlines = !preview->canvas.draw_outlines;
        vyr_AddDataBool(&context.settings->config, "draw_outlines", preview->canvas.draw_outlines);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_EmitterOutlines);
}

// The tool bar's part while an effect is edited: render-selected-only, the widget tool bar, the
// sprite-data view and "Resimulate on edit".
static void draw_effect_tools(PreviewContext& context) {
    Preview* preview = context.preview;
    ToolBarSeparator();
    const bool only_played = preview->only_play_selected_emitter;
    if (ToggleButton(kIconRenderSelected, "render_selected_only", preview->canvas.render_selected_only, !only_played)) {
        preview->canvas.render_selected_only = !preview->canvas.render_selected_only;
        UpdateEmittersRenderState(preview, context.edit);
    }
    if (only_played) ShowToolTipIfDisabled(context.ui, context.settings, ToolTip_RenderSelectedOnlyUnavailable, true);
    else ShowToolTip(context.ui, context.settings, ToolTip_RenderSelectedOnly);
    ToolBarSeparator();
    DrawWidgetToolBar(context);
    ToolBarSeparator();
    EmitterData* data = GetEmitterData(context.edit.history, context.edit.selection->edited_effect);
    const bool sprite_data = data && data->panel_settings.preview_playback;
    if (ToggleButton("Sprite Data Baking", "sprite_data_view", sprite_data, data != nullptr)) {
        data->panel_settings.preview_playback = sprite_data ? 0 : 1;
        if (sprite_data) QueueRestart(context.edit);
    }
    ToolBarSeparator();
    if (ImGui::Checkbox("Resimulate on edit", &preview->resimulate_on_edit)) {
        vyr_AddDataBool(&context.settings->config, "resimulate_on_edit", preview->resimulate_on_edit);
        QueueRestart(context.edit);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_ResimulateOnEdit);
}

// The playback tool bar (while "Resimulate on edit" is on): the buttons, the scrubber with its
// bookmarks, and the seed; the bookmark markers hang below it.
static void draw_playback_tool_bar(PreviewContext& context) {
    ImGui::PushStyleColor(ImGuiCol_Button, kTransparent);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    DrawPlaybackButtons(context);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, kTransparent);
    DrawScrubber(context.preview, context.edit);
    ImGui::PopStyleColor();
    ToolBarSeparator();
    DrawPreviewSeed(context.preview, context.edit);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, kBookmarkRowHeight));
}

// The preview as the interface draws it. When the GUI pass reads the preview's HDR target (the
// frame graph tone-maps a canvas-sized target in place), the tone mapping and the viewport widgets
// are drawn here, straight into the window under the canvas and cut to the command's clip
// rectangle; the image the draw list holds after this callback then draws nothing. Else the
// tone-mapped target of the frame graph's GUI pass is drawn: at the canvas's own size a texel to a
// pixel without blending (the tone mapping lays every pixel over the background, alpha 1, so
// blending would write the same colour after reading the window back, and the filtered read of a
// texel centre is the texel); a smaller target (a texture scale above 1) is stretched by the GUI's
// own filtered read.
void ImGuiPreviewTargetCallback(const ImDrawList*, const ImDrawCmd* command) {
    vesk_imgui_callback_data_t* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    if (!data) return;
    Preview* preview = (Preview*)data->user_data;
    vesk_atlas_region_t& region = preview->canvas.preview_region;
    vesk_resource_node_t* target = vesk_GetPassInputResource(data->list, kTonemappedTarget);
    if (!target) {
        region.image_bindless_index = VESK_NO_BINDLESS_INDEX;
        const ImDrawData* draw_data = ImGui::GetDrawData();
        const vesk_extent_t screen = vesk_GetRenderAreaExtent(data->list);
        vesk_rect_t scissor = {};
        if (!draw_data) return;
        const ImVec2 at = draw_data->DisplayPos, scale = draw_data->FramebufferScale;
        const float x = (preview->canvas.canvas_position[0] - at.x) * scale.x;
        const float y = (preview->canvas.canvas_position[1] - at.y) * scale.y;
        const float clip[4] = {std::max(command->ClipRect.x, preview->canvas.canvas_position[0]),
                               std::max(command->ClipRect.y, preview->canvas.canvas_position[1]),
                               std::min(command->ClipRect.z, preview->canvas.canvas_position[0] + preview->canvas.preview_size[0]),
                               std::min(command->ClipRect.w, preview->canvas.canvas_position[1] + preview->canvas.preview_size[1])};
        if (vesk_imgui_ClipToScissor(clip, at.x, at.y, scale.x, scale.y, screen.width, screen.height, &scissor)) {
            DrawTonemapInPlace(data->list, preview->render.post_passes.tonemap, x, y, scissor);
        }
        return;
    }
    region.image_bindless_index = vesk_GetTransientSampledImageBindlessIndex(data->list, target, kSampledArrayBinding);
    const bool texel_to_pixel = vesk_GetResourceWidth(target) == region.width && vesk_GetResourceHeight(target) == region.height;
    vesk_pipeline_template_t* opaque = texel_to_pixel ? preview->render.pipelines.templates[PreviewPipeline_ImGuiOpaqueImage] : nullptr;
    *data->pipeline = opaque ? vesk_GetPipeline(opaque, data->list) : nullptr; // null: the GUI's own
}

// The canvas: its size, the render target's, the hover and the image.
static void draw_canvas(PreviewContext& context) {
    Preview* preview = context.preview;
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    preview->canvas.preview_size[0] = std::max(1.0f, floorf(available.x));
    preview->canvas.preview_size[1] = std::max(1.0f, floorf(available.y));
    const float scale = (float)std::clamp(SettingInt(*context.settings, "preview_texture_scale"), 1, 4);
    preview->canvas.target_size[0] = std::max(1.0f, floorf(preview->canvas.preview_size[0] / scale));
    preview->canvas.target_size[1] = std::max(1.0f, floorf(preview->canvas.preview_size[1] / scale));
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    preview->canvas.canvas_position[0] = screen.x;
    preview->canvas.canvas_position[1] = screen.y;
    MainFrameGraphSizes& sizes = preview->render.frame_graph_sizes;
    sizes.preview_width = (uint32_t)preview->canvas.target_size[0];
    sizes.preview_height = (uint32_t)preview->canvas.target_size[1];
    ImGui::InvisibleButton("preview_canvas", ImVec2(preview->canvas.preview_size[0], preview->canvas.preview_size[1]),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);

    const bool right_down = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    const bool left_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    preview->canvas.canvas_pressed = ImGui::IsItemActive() && left_down;
    const float frame_s = ImGui::GetIO().DeltaTime;
    const vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(context.preview, context.edit.selection);
    if (ImGui::IsItemHovered()) {
        preview->canvas.preview_hovered = true;
        if (!left_down) {
            UpdateTrailModePosition(preview, settings, context.edit.selection, frame_s);
            preview->canvas.positioning = false;
        }
    } else if (UpdateTrailModePosition(preview, settings, context.edit.selection, frame_s)) {
        preview->canvas.preview_hovered = false;
        preview->canvas.positioning = false;
    } else if (!right_down) {
        preview->canvas.preview_hovered = false; // a look that began over the canvas goes on while the button is held
    }

    ImGui::SetCursorPos(cursor);
    vesk_atlas_region_t* region = &preview->canvas.preview_region;
    region->width = (uint32_t)preview->canvas.preview_size[0];
    region->height = (uint32_t)preview->canvas.preview_size[1];
    region->uv[0] = region->uv[1] = 0.0f;
    region->uv[2] = region->uv[3] = 1.0f;
    region->layer_index = 0;
    region->frames = 1;
    region->sampler_bindless_index = preview->render.library_render_resources.sampler_index;
    vesk_imgui_DrawImage(region, preview->canvas.preview_size[0], preview->canvas.preview_size[1], ImGuiPreviewTargetCallback, preview);
    // Whatever the window draws after the picture blends again.
    ImGui::GetWindowDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// The window has focus: the live preview is in charge again. Coming back from another view (the
// Export window's sheet borrowed the preview stage to record), the camera ray is aimed at the
// effect again and the effect starts over, unless the effect shows its sprite data.
static void regain_preview(PreviewContext& context, bool edited) {
    Preview* preview = context.preview;
    if (preview->preview_mode != PreviewMode_Live && edited) {
        UpdateUniform3d(preview, GetPreviewCameraSettings(context.preview, context.edit.selection));
        vyr_effect_descriptor_s* effect = context.edit.selection->edited_effect;
        const EmitterData* data = GetEmitterData(context.edit.history, effect);
        if (!(data && data->panel_settings.preview_playback)) {
            if (const vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect))
                UpdateCameraLastRay(preview, *settings, preview->effect_position);
            QueueRestart(context.edit);
        }
    }
    preview->preview_mode = PreviewMode_Live;
}

// Whether the preview stage runs the edited (or imported) effect in its slot.
static bool stage_runs_effect(const Preview& preview) {
    vyr_stage_s* stage = preview.preview_stage;
    return stage && vyr_GetEffectCount(stage) > 0 && vyr_IsEffectHandleValid(stage, preview.preview_effect);
}

bool HandlePreviewMouseDown(const PreviewContext& context) {
    Preview* preview = context.preview;
    if (preview->preview_mode == PreviewMode_SpriteSheet || context.edit.selection->path_mode != vyr_editor_path_mode_none) return false;
    const float x = preview->mouse_state.x - preview->canvas.canvas_position[0];
    const float y = preview->mouse_state.y - preview->canvas.canvas_position[1];
    const bool active = stage_runs_effect(*preview);
    const vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(preview, context.edit.selection);
    if (!settings) {
        preview->canvas.effect_placed = false;
    } else if (active && settings->preview_attach_effect_to_camera) {
        const vesk_vec3 at = preview->camera.position;
        preview->effect_position = {at.x, at.y, at.z};
    } else {
        const vesk_vec3 ray = UpdateCameraLastRayXY(preview, *settings, x, y);
        preview->effect_position = PlaceOnCameraRay(*settings, preview->camera.position, ray);
        preview->canvas.effect_placed = true;
    }
    if (settings && active) {
        vyr_stage_s* stage = preview->preview_stage;
        vyr_SetEffectPositionVec3(stage, preview->preview_effect, &preview->effect_position);
        vyr_AttachEffectToCamera(stage, preview->preview_effect, settings->preview_attach_effect_to_camera);
    }
    // The first call of a press restarts the effect at the frame's end, where the interface frame
    // after it (the main loop's tick draws it next) drains the door's queue.
    if (!preview->canvas.positioning) {
        QueueRestart(context.edit, preview->resimulate_on_edit ? PlayStartMs(context.edit.selection) : 0.0f);
    }
    preview->canvas.positioning = true;
    preview->trail_mode_hint_seconds = kTrailHoldOffSeconds;
    return true;
}

bool DrawPreview(PreviewContext& context) {
    Preview* preview = context.preview;
    const bool shown = BeginPaneWindow(context.panes, kPaneTitles[Pane_Preview], nullptr, ImGuiWindowFlags_NoScrollbar);
    if (!shown) {
        ImGui::End();
        return false;
    }
    Selection* selection = context.edit.selection;
    const bool edited = EffectIsBeingEdited(selection);
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) regain_preview(context, edited);

    ImGui::PushStyleColor(ImGuiCol_Button, kTransparent);
    ImGui::PushStyleColor(ImGuiCol_Border, kTransparent);
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, kTransparent);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    if (ToolButton(kIconCamera, "camera_controls", edited)) ImGui::OpenPopup("camera_controls");
    ImGui::SameLine();
    if (ToolButton(kIconPostProcessing, "post_processing_controls", edited)) ImGui::OpenPopup("post_processing_controls");
    if (edited) draw_effect_tools(context);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    if (edited) {
        EmitterData* data = GetEmitterData(context.edit.history, selection->edited_effect);
        if (data && data->panel_settings.preview_playback) {
            // The sprite-data view: the preview shows the recorded sprite data where there is some.
            preview->preview_mode = PreviewMode_SpriteData;
            preview->playback_visible = true;
            DrawSpriteDataView(context.sprite_data);
        } else {
            LeaveSpriteDataView(preview);
            if (preview->resimulate_on_edit) draw_playback_tool_bar(context);
        }
    } else {
        LeaveSpriteDataView(preview);
    }

    if (edited) {
        vyr_effect_descriptor_s* effect = selection->edited_effect;
        if (vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect)) {
            DrawCameraControls(context, *settings, preview->camera);
        }
        if (EmitterData* data = GetEmitterData(context.edit.history, effect))
            DrawPostProcessingControls(context.ui->ui_scale, &preview->render.bloom, data->preview_post_processing);
    }
    draw_canvas(context);
    // The path tools over the canvas: the node menu first, then the toolbar and its windows.
    const PathToolContext& tools = context.path_tools;
    DrawPathNodeContextMenu(tools);
    DrawPathToolbar(tools);
    // The viewport in its order: the emitter gizmo, the path gizmos with free drawing, then node picking.
    // A press the emitter gizmo or the path tools take does not go on to place the effect.
    if (UpdateEmitterGizmoFromMouse(context.gizmo)) preview->canvas.canvas_pressed = false;
    if (tools.path_tools->free_draw_open) UpdatePathFreeDrawInteraction(tools, GetCurrentEditingPath(tools));
    // The path gizmos and node picking, except while a free-draw stroke is being drawn.
    if (!tools.path_tools->free_draw_drawing && UpdatePathViewportFromMouse(tools)) preview->canvas.canvas_pressed = false;
    ImGui::End();
    return true;
}

} // namespace vyr_editor
