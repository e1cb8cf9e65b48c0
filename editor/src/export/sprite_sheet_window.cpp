// The "Export" window: the exported effect recorded for a sprite sheet whenever its settings ask
// for it, and the sheet's settings in two popups, "mainoptions" (frame size, seed, looping, length,
// frames to record) and "animationrecordoptions" (colour option, layout, transparency, "Export
// Animation"). The export itself runs in the window's next frame. The canvas shows the recorded
// frame at the sheet's playback time (the "Frame" slider, play and pause), drawn into the sheet
// tab's target by the main frame graph (sheet_frame.cpp), tiled when seamless; this window keeps
// the recording, the camera and the settings current.
#include "export/sprite_export.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/tooltips.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "interface/name_tables.h"
#include "interface/tooltips.h"
#include "panes/dock_host.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_canvas.h"
#include "preview/view_controls.h"
#include "export/sheet_canvas.h"
#include "export/sheet_toolbar.h"
#include "settings/preview_modes.h"
#include "settings/settings.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

constexpr const char* kExportWindow = "Export";
constexpr const char* kMainOptionsPopup = "mainoptions";
constexpr const char* kRecordOptionsPopup = "animationrecordoptions";
constexpr const char* kZoomPopup = "animationzoom";
constexpr const char* kSheetCameraPopup = "animation_camera_controls";
constexpr float kSheetCameraPositionLimit = 10000.0f;
constexpr float kSheetCameraZoomMax = 200.0f;
constexpr float kSheetFloorLimit = 100.0f;
constexpr float kMinFieldOfViewDegrees = 10.0f, kMaxFieldOfViewDegrees = 160.0f;
constexpr float kPitchLimitDegrees = 90.0f, kYawLimitDegrees = 9999.0f;
constexpr const char* kCanvasId = "animation_canvas";
constexpr float kMinFrameSide = 16.0f;
constexpr float kMaxFrameSide = 1024.0f;
constexpr float kFrameSideStep = 128.0f;
constexpr float kOptionsItemWidth = 200.0f;
constexpr float kDisabledAlpha = 0.35f;
constexpr float kSheetPositionLimit = 99999.0f;
constexpr float kMaxOffsetIntoFrame = 100.0f;
constexpr float kMinSheetZoomField = 1.0f;   // the "Zoom" field of the isometric and 2D views
constexpr float kMaxSheetZoomField = 200.0f;
constexpr float kMinSheetScale = 0.001f;
constexpr float kMaxSheetScale = 25.0f;

constexpr uint32_t kMaxSheetFrameOffset = 1000;
constexpr uint32_t kMaxSheetExtraFrames = 1000;
constexpr uint32_t kMaxSheetSeed = 0x7FFFFFFFu;

static void sheet_tip(const SpriteExportContext& context, EditorToolTip tip) { ShowToolTip(context.ui, context.settings, tip); }

uint32_t NewSheetSeed(SpriteExport* sprite_export) { return vyr_RandomRangeZeroToMaxUInt(&sprite_export->seed_random, kMaxSheetSeed); }

bool SheetMagentaMaskWanted(const SpriteExport* sprite_export, const Preview* preview, const Settings& settings) {
    if (preview->preview_mode != PreviewMode_SpriteSheet) return false;
    const vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(sprite_export->exported_effect);
    if (!sheet || (sheet->animation_flags & kSpriteFlagNeedsRecording)) return false;
    if (SettingBool(settings, kMagentaMaskAlwaysSetting)) return true;
    return sprite_export->moving && SettingBool(settings, kMagentaMaskSetting);
}

float HalvedFrameSide(float side) { return fmaxf(kMinFrameSide, side > kFrameSideStep ? side - kFrameSideStep : side * 0.5f); }
float DoubledFrameSide(float side) { return fminf(kMaxFrameSide, side > kFrameSideStep ? side + kFrameSideStep : side * 2.0f); }

// Hands the door the exported effect's sprite-sheet settings at `step`, `value` a copy of them with
// the field's new value: the door writes them (after its wait for the preview stage) and marks the
// library unsaved; no revision records them, and the preview runs on as it is.
static void hand_sheet(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, EditStep step, const vyr_sprite_sheet_settings_s& value) {
    Edit edit;
    edit.step = step;
    edit.descriptor = effect;
    edit.show = EditShow_None;
    edit.settings_write.effect = effect;
    edit.settings_write.sheet = &value;
    ApplyEdit(context.edit, edit);
}

// The same for the field drawn last, one entry a frame: live while it is held and edited, finished
// when it is let go. A field let go with `records` set asks for a new recording.
static void hand_sheet_field(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_sheet_settings_s value, bool records) {
    EditStep step;
    if (!WidgetEditStep(vyr_change_trigger_held, &step)) return;
    if (records && step == EditStep_Done) value.animation_flags |= kSpriteFlagNeedsRecording;
    hand_sheet(context, effect, step, value);
}

// The settings with the frame size the fields edit.
static vyr_sprite_sheet_settings_s with_frame_size(const SpriteExport* sprite_export, vyr_sprite_sheet_settings_s sheet) {
    sheet.frame_width = sprite_export->frame_size_edit[0];
    sheet.frame_height = sprite_export->frame_size_edit[1];
    return sheet;
}

// The settings with the camera the camera fields edit.
static vyr_sprite_sheet_settings_s with_camera(const vyr_sprite_sheet_settings_s& sheet, const vyr_camera_settings_s& camera) {
    vyr_sprite_sheet_settings_s copy = sheet;
    copy.camera = camera;
    return copy;
}

static void begin_disabled(bool disabled) {
    if (!disabled) return;
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
}
static void end_disabled(bool disabled) {
    if (!disabled) return;
    ImGui::PopStyleVar();
    ImGui::PopItemFlag();
}

static void draw_frame_side(const SpriteExportContext& context, vyr_sprite_sheet_settings_s* sheet, vyr_effect_descriptor_s* effect, int axis,
                            const char* minus, const char* plus, const char* label) {
    SpriteExport* sprite_export = context.sprite_export;
    float& side = sprite_export->frame_size_edit[axis];
    // The buttons and the let-go field apply the edited size to the settings kept with the library.
    bool stepped = false;
    if (ImGui::Button(minus)) side = HalvedFrameSide(side), stepped = true;
    ImGui::SameLine();
    if (ImGui::Button(plus)) side = DoubledFrameSide(side), stepped = true;
    if (stepped) hand_sheet(context, effect, EditStep_Done, with_frame_size(sprite_export, *sheet));
    ImGui::SameLine();
    ImGui::DragFloat(label, &side, 1.0f, kMinFrameSide, kMaxFrameSide, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemDeactivatedAfterEdit()) hand_sheet(context, effect, EditStep_Done, with_frame_size(sprite_export, *sheet));
}

// "Position" (x and y only in the 2D view) and, in perspective, "Offset Into Frame" (the effect moved
// along the camera ray), else "Zoom" (the orthographic half-height of the view).
static void draw_placement_fields(const SpriteExportContext& context, vyr_sprite_sheet_settings_s* sheet, vyr_effect_descriptor_s* effect) {
    SpriteExport* sprite_export = context.sprite_export;
    float position[3] = {sheet->position_x, sheet->position_y, sheet->position_z};
    const bool flat = sheet->animation_view_mode == PreviewView_Flat;
    if (flat) ImGui::DragFloat2("Position", position, 0.01f, -kSheetPositionLimit, kSheetPositionLimit, "%.2f");
    else ImGui::DragFloat3("Position", position, 0.01f, -kSheetPositionLimit, kSheetPositionLimit, "%.2f");
    const vesk_vec3 camera = {sheet->camera.position_x, sheet->camera.position_y, sheet->camera.position_z};
    const vesk_vec3 typed = {position[0], position[1], position[2]};
    // The camera ray and the offset follow the typed position.
    if (ImGui::IsItemActive()) sprite_export->moving = true, sprite_export->camera_ray = SheetRayTowards(camera, typed);
    vyr_sprite_sheet_settings_s copy = *sheet;
    copy.position_x = position[0], copy.position_y = position[1], copy.position_z = position[2];
    copy.animation_offset_into_camera = SheetOffsetIntoCamera(camera, sprite_export->camera_ray, typed);
    hand_sheet_field(context, effect, copy, false);
    if (sheet->animation_view_mode == PreviewView_Perspective) {
        float offset = sheet->animation_offset_into_camera;
        ImGui::DragFloat("Offset Into Frame", &offset, 0.01f, 0.0f, kMaxOffsetIntoFrame, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        if (ImGui::IsItemActive()) sprite_export->positioning = sprite_export->moving = true;
        const vesk_vec3 at = SheetPointAlongRay(camera, sprite_export->camera_ray, offset);
        copy = *sheet;
        copy.animation_offset_into_camera = offset;
        copy.position_x = at.x, copy.position_y = at.y, copy.position_z = at.z;
        hand_sheet_field(context, effect, copy, false);
    } else {
        float zoom = sheet->camera.isometric_scale;
        ImGui::DragFloat("Zoom", &zoom, 0.01f, kMinSheetZoomField, kMaxSheetZoomField, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        if (ImGui::IsItemActive()) sprite_export->moving = true;
        copy = *sheet;
        copy.camera.isometric_scale = zoom;
        hand_sheet_field(context, effect, copy, false);
    }
}

static void draw_main_options(const SpriteExportContext& context, vyr_sprite_sheet_settings_s* sheet, vyr_effect_descriptor_s* effect) {
    SpriteExport* sprite_export = context.sprite_export;
    if (!ImGui::BeginPopup(kMainOptionsPopup)) return;
    sprite_export->sheet_popup_open = true;
    ImGui::PushItemWidth(kOptionsItemWidth * context.ui->ui_scale);
    draw_frame_side(context, sheet, effect, 0, "-##halfframewidth", "+##doubleframewidth", "Frame Width");
    draw_frame_side(context, sheet, effect, 1, "-##halfframeheight", "+##doubleframeheight", "Frame Height");
    draw_placement_fields(context, sheet, effect);
    vyr_sprite_sheet_settings_s copy = *sheet;
    ImGui::InputScalar("Seed", ImGuiDataType_U32, &copy.seed);
    sheet_tip(context, ToolTip_RandomSeed);
    // A new seed is a new recording once the field is let go.
    hand_sheet_field(context, effect, copy, true);
    ImGui::SameLine();
    if (ImGui::Button("Random##generate_seed")) {
        copy = *sheet;
        copy.seed = NewSheetSeed(sprite_export);
        copy.animation_flags |= kSpriteFlagNeedsRecording;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    copy = *sheet;
    ImGui::DragFloat("Scale", &copy.scale, 0.01f, kMinSheetScale, kMaxSheetScale, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemActive()) sprite_export->moving = true;
    hand_sheet_field(context, effect, copy, false);
    uint32_t flags = sheet->animation_flags;
    if (ImGui::CheckboxFlags("Seamless", &flags, kSpriteFlagSeamless)) {
        copy = *sheet;
        copy.animation_flags = flags;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    if (sheet->animation_flags & kSpriteFlagSeamless) {
        ImGui::SameLine();
        ImGui::Checkbox("Show Frame Border", &sprite_export->show_frame_border);
    }
    flags = sheet->animation_flags;
    if (ImGui::CheckboxFlags("Loop Animation", &flags, kSpriteFlagLoop)) {
        copy = *sheet;
        copy.animation_flags = flags | kSpriteFlagNeedsRecording;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    sheet_tip(context, ToolTip_Loop);
    const bool looping = (sheet->animation_flags & kSpriteFlagLoop) != 0;
    // Only an effect that ends by itself has a length to take the frame count from.
    const bool offers_auto_frames = !looping && vyr_IsFiniteEffect(effect);
    if (offers_auto_frames) {
        flags = sheet->animation_flags;
        if (ImGui::CheckboxFlags("Auto Set Frames", &flags, kSpriteFlagAutoSetFrames)) {
            copy = *sheet;
            copy.animation_flags = (flags & kSpriteFlagAutoSetFrames) ? flags | kSpriteFlagNeedsRecording : flags;
            hand_sheet(context, effect, EditStep_Done, copy);
        }
        sheet_tip(context, ToolTip_AutoFrameCount);
    }
    // The longest recording whose frames still fit one image of the largest size.
    const float side = context.renderer ? (float)vesk_GetMaxImageSize(context.renderer) : 16384.0f;
    const float frame_pixels = fmaxf(1.0f, (float)(int)sheet->frame_width * (float)(int)sheet->frame_height);
    const int32_t max_length = (int32_t)fmaxf(1.0f, fminf(side * side / frame_pixels, (float)INT32_MAX / 2.0f));
    // Locked only while the flag applies: a looping or endless effect keeps it hidden and set, and
    // its length must stay editable.
    const bool auto_frames = offers_auto_frames && (sheet->animation_flags & kSpriteFlagAutoSetFrames) != 0;
    begin_disabled(auto_frames);
    ImGui::DragInt("Length", &sprite_export->sheet_length_edit, 1.0f, 1, max_length, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        const uint32_t length = sprite_export->sheet_length_edit < 1 ? 1u : (uint32_t)sprite_export->sheet_length_edit;
        copy = *sheet;
        copy.frames = length;
        if (copy.current_frame > length) copy.current_frame = length;
        copy.animation_flags |= kSpriteFlagNeedsRecording;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    end_disabled(auto_frames);
    int32_t frames_to_record = (int32_t)sheet->export_frame_count;
    const int32_t most = sprite_export->sheet_length_edit > 1 ? sprite_export->sheet_length_edit : 1;
    ImGui::DragInt("Frames to Record", &frames_to_record, 1.0f, 1, most, "%d", ImGuiSliderFlags_AlwaysClamp);
    copy = *sheet;
    copy.export_frame_count = (uint32_t)(frames_to_record < 1 ? 1 : frames_to_record);
    hand_sheet_field(context, effect, copy, false);
    sheet_tip(context, ToolTip_FramesToRecord);
    // The offset and the extra frames are a new recording once let go.
    int32_t offset = (int32_t)(sheet->frame_offset > kMaxSheetFrameOffset ? kMaxSheetFrameOffset : sheet->frame_offset);
    ImGui::DragInt("Offset", &offset, 1.0f, 0, (int32_t)kMaxSheetFrameOffset, "%d", ImGuiSliderFlags_AlwaysClamp);
    copy = *sheet;
    copy.frame_offset = (uint32_t)(offset < 0 ? 0 : offset);
    hand_sheet_field(context, effect, copy, true);
    sheet_tip(context, ToolTip_FrameOffset);
    if (looping) {
        int32_t extra = (int32_t)(sheet->extra_frames_count > kMaxSheetExtraFrames ? kMaxSheetExtraFrames : sheet->extra_frames_count);
        ImGui::DragInt("Record Extra Frames", &extra, 1.0f, 0, (int32_t)kMaxSheetExtraFrames, "%d", ImGuiSliderFlags_AlwaysClamp);
        copy = *sheet;
        copy.extra_frames_count = (uint32_t)(extra < 0 ? 0 : extra);
        hand_sheet_field(context, effect, copy, true);
        sheet_tip(context, ToolTip_ExtraFrames);
    }
    // The mask is an editor setting (config.cfg), not the effect's: no edit refresh.
    Settings* settings = context.settings;
    const bool always = SettingBool(*settings, kMagentaMaskAlwaysSetting);
    begin_disabled(always);
    bool masked = SettingBool(*settings, kMagentaMaskSetting);
    if (ImGui::Checkbox("Draw Masked When Moving or Scaling", &masked)) vyr_AddDataBool(&settings->config, kMagentaMaskSetting, masked);
    end_disabled(always);
    sheet_tip(context, ToolTip_MagentaWhileMoving);
    bool masked_always = always;
    if (ImGui::Checkbox("Always Draw Masked", &masked_always))
        vyr_AddDataBool(&settings->config, kMagentaMaskAlwaysSetting, masked_always);
    sheet_tip(context, ToolTip_MagentaFrame);
    ImGui::PopItemWidth();
    ImGui::EndPopup();
}

// The popup "animationrecordoptions": the colour option, the layout and the transparency, kept with
// the library, and "Export Animation".
static void draw_record_options(const SpriteExportContext& context, vyr_sprite_sheet_settings_s* sheet, vyr_effect_descriptor_s* effect) {
    if (!ImGui::BeginPopup(kRecordOptionsPopup)) return;
    context.sprite_export->sheet_popup_open = true;
    vyr_sprite_sheet_settings_s copy = *sheet;
    int32_t color = (int32_t)(sheet->color_option < SheetColor_Count ? sheet->color_option : 0);
    if (ImGui::Combo("Color Options", &color, export_color_options, SheetColor_Count)) {
        copy.color_option = (uint32_t)color;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    copy = *sheet;
    int32_t layout = (int32_t)(sheet->export_option < SheetLayout_Count ? sheet->export_option : 0);
    if (ImGui::Combo("Save As", &layout, export_options, SheetLayout_Count)) {
        copy.export_option = (uint32_t)layout;
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    copy = *sheet;
    if (ImGui::CheckboxFlags("Transparency", &copy.animation_flags, kSpriteFlagTransparency)) hand_sheet(context, effect, EditStep_Done, copy);
    const bool too_large = SheetTooLarge(sheet->frame_width, sheet->frame_height, sheet->frames, sheet->export_option);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    begin_disabled(too_large);
    if (ImGui::Button("Export Animation")) {
        sheet->export_state = SheetExport_Requested;
        ImGui::CloseCurrentPopup();
    }
    end_disabled(too_large);
    if (too_large) {
        ImGui::TextUnformatted("Current frame size and number of frames would result in a texture that is too large. \n"
                               "Reduce the size or save as individual images.");
    }
    ImGui::EndPopup();
}

void DrawSpriteSheetCameraControls(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_sheet_settings_s& sheet,
                                   vesk_camera_t& camera) {
    SpriteExport* sprite_export = context.sprite_export;
    PreviewCanvas* canvas = &context.preview->canvas;
    if (!ImGui::BeginPopup(kSheetCameraPopup)) return;
    sprite_export->sheet_popup_open = true;
    // The fields draw a copy of the camera; the door writes what they change into the settings.
    vyr_camera_settings_s c = sheet.camera;
    const uint32_t mode = sheet.animation_view_mode;
    uint32_t chosen = mode;
    if (ViewModeCombo(context.names, mode, &chosen)) {
        vyr_sprite_sheet_settings_s copy = sheet;
        copy.animation_view_mode = chosen;
        // The 2D view has no depth: the effect goes to where the camera ray points.
        if (chosen == PreviewView_Flat) {
            copy.position_x = sprite_export->camera_ray.x, copy.position_y = sprite_export->camera_ray.y;
            copy.position_z = sprite_export->camera_ray.z;
        }
        hand_sheet(context, effect, EditStep_Done, copy);
    }
    const bool perspective = sheet.animation_view_mode == PreviewView_Perspective;
    const bool flat = sheet.animation_view_mode == PreviewView_Flat;
    if (perspective) {
        ImGui::DragAngle("Field of View", &c.fov, 0.0f, 1.0f, kMinFieldOfViewDegrees, kMaxFieldOfViewDegrees, "%.0f");
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
    } else {
        ImGui::DragFloat("Zoom", &c.isometric_scale, 0.01f, 0.0f, kSheetCameraZoomMax, "%.2f");
        if (ImGui::IsItemActive()) sprite_export->moving = true;
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
    }
    if (!flat) {
        ImGui::DragFloat3("Position", &c.position_x, 0.05f, -kSheetCameraPositionLimit, kSheetCameraPositionLimit, "%.2f");
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
    }
    if (perspective) {
        ImGui::DragAngle("Pitch", &c.pitch, 0.0f, 0.5f, -kPitchLimitDegrees, kPitchLimitDegrees, "%.0f");
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
        ImGui::DragAngle("Yaw", &c.yaw, 0.0f, 0.5f, -kYawLimitDegrees, kYawLimitDegrees, "%.0f");
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
        if (!c.isometric) {
            float offset = sheet.animation_offset_into_camera;
            ImGui::DragFloat("Effect Z Offset", &offset, 0.05f, 0.0f, kMaxOffsetIntoFrame, "%.2f", ImGuiSliderFlags_AlwaysClamp);
            if (ImGui::IsItemActive()) sprite_export->moving = true;
            // The effect moves along the camera ray with the offset.
            const vesk_vec3 from = {c.position_x, c.position_y, c.position_z};
            const vesk_vec3 at = SheetPointAlongRay(from, sprite_export->camera_ray, offset);
            vyr_sprite_sheet_settings_s copy = sheet;
            copy.animation_offset_into_camera = offset;
            copy.position_x = at.x, copy.position_y = at.y, copy.position_z = at.z;
            hand_sheet_field(context, effect, copy, false);
        }
        ImGui::Separator();
        ImGui::DragFloat("Floor Height", &c.floor_height, 0.01f, -kSheetFloorLimit, kSheetFloorLimit, "%.2f");
        hand_sheet_field(context, effect, with_camera(sheet, c), false);
    }
    if (!flat) {
        bool hide_floor = c.hide_floor != 0;
        if (ImGui::Checkbox("Hide Floor", &hide_floor)) c.hide_floor = hide_floor ? 1 : 0, hand_sheet(context, effect, EditStep_Done, with_camera(sheet, c));
    }
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("Reset Defaults")) c = vyr_DefaultSpriteSheetSettings().camera, hand_sheet(context, effect, EditStep_Done, with_camera(sheet, c));
    ImGui::SameLine();
    if (ImGui::Button("Copy##copycamerasettings")) {
        canvas->camera_clipboard = c;
        canvas->camera_clipboard_full = true;
    }
    ImGui::SameLine();
    begin_disabled(!canvas->camera_clipboard_full);
    if (ImGui::Button("Paste##pastecamerasettings") && canvas->camera_clipboard_full)
        c = canvas->camera_clipboard, hand_sheet(context, effect, EditStep_Done, with_camera(sheet, c));
    end_disabled(!canvas->camera_clipboard_full);
    SheetCameraFromSettings(sheet, &camera);
    ImGui::EndPopup();
}

// The popup "animationzoom": the canvas's display zoom, snapped to 1 near it.
static void draw_zoom_popup(SpriteExport* sprite_export) {
    if (!ImGui::BeginPopup(kZoomPopup)) return;
    sprite_export->sheet_popup_open = true;
    const bool zoomed = ImGui::SliderFloat("Zoom", &sprite_export->sheet_zoom, kSheetZoomMin, kSheetZoomMax, "%.2f");
    ImGui::KeepCursorVisibleForItem(); // a slider follows the pointer where it is: it is never put back
    if (zoomed) sprite_export->sheet_zoom = SnapSheetZoom(sprite_export->sheet_zoom);
    ImGui::EndPopup();
}

// The frame images on the canvas: one centred at the zoom, or with "Seamless" every tile that reaches
// into the canvas; only the first carries the callback that points the region at this frame's
// target. "Show Frame Border" outlines the centred frame among the tiles.
static void draw_frame_images(const SpriteExportContext& context, const vyr_sprite_sheet_settings_s* sheet, SheetCanvasPoint canvas,
                              SheetCanvasPoint centre, SheetCanvasPoint size) {
    SpriteExport* sprite_export = context.sprite_export;
    const float zoom = sprite_export->sheet_zoom > 0.0f ? sprite_export->sheet_zoom : 1.0f;
    vesk_atlas_region_t* region = &sprite_export->frame_region;
    region->width = SheetFrameSide(sprite_export->frame_size_edit[0]);
    region->height = SheetFrameSide(sprite_export->frame_size_edit[1]);
    region->uv[0] = region->uv[1] = 0.0f;
    region->uv[2] = region->uv[3] = 1.0f;
    region->layer_index = 0;
    region->frames = 1;
    region->sampler_bindless_index = context.preview->render.library_render_resources.sampler_index;
    const SheetCanvasPoint image = {(float)region->width * zoom, (float)region->height * zoom};
    const SheetCanvasPoint corner = SheetFrameTopLeft(canvas, centre, zoom, sheet->frame_width, sheet->frame_height);
    const bool seamless = (sheet->animation_flags & kSpriteFlagSeamless) != 0;
    static std::vector<SheetCanvasPoint> tiles; // kept between frames: the interface runs on the main thread only
    tiles.clear();
    if (seamless) {
        SheetTiles(corner, image, canvas, {canvas.x + size.x, canvas.y + size.y}, &tiles);
    } else {
        tiles.push_back(corner);
    }
    // The images are placed by moving the cursor itself, not through SetCursorScreenPos: tiles past
    // the canvas must not grow the window's content (a scroll bar would follow).
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 cursor = window->DC.CursorPos;
    ImGui::PushClipRect(ImVec2(canvas.x, canvas.y), ImVec2(canvas.x + size.x, canvas.y + size.y), true);
    for (size_t i = 0; i < tiles.size(); i++) {
        window->DC.CursorPos = ImVec2(tiles[i].x, tiles[i].y);
        vesk_imgui_DrawImage(region, image.x, image.y, i == 0 ? ImGuiSpriteSheetTargetCallback : nullptr, sprite_export);
    }
    ImGui::PopClipRect();
    if (seamless && sprite_export->show_frame_border) {
        SheetCanvasPoint top_left, bottom_right;
        SheetFrameBorder(canvas, centre, zoom, sheet->frame_width, sheet->frame_height, &top_left, &bottom_right);
        ImGui::GetWindowDrawList()->AddRect(ImVec2(top_left.x, top_left.y), ImVec2(bottom_right.x, bottom_right.y), kSheetFrameBorderColour,
                                            0.0f, 0, kSheetFrameBorderThickness);
    }
    window->DC.CursorPos = cursor;
}

// The "Frame" slider (of the toolbar's width) and the play or pause button (on a new row when the
// toolbar says so); while playing, the clock runs on by the frame's time.
static void draw_frame_controls(SpriteExport* sprite_export, Preview* preview, vyr_sprite_sheet_settings_s* sheet,
                                const SheetToolbarLayout& toolbar) {
    const uint32_t recorded = sprite_export->sheet_sprite_data_made ? sprite_export->sheet_sprite_data.compressed.frames.size : 0;
    if (sprite_export->sheet_playing && recorded) {
        sheet->current_time = SheetPlaybackTime(sheet->current_time, ImGui::GetIO().DeltaTime * 1000.0f, recorded);
        sheet->current_frame = SheetFrameAtTime(sheet->current_time, recorded) + 1;
    }
    int32_t frame = (int32_t)sheet->current_frame;
    const int32_t last = sheet->frames > 1 ? (int32_t)sheet->frames : 1;
    ImGui::SetNextItemWidth(toolbar.slider_width);
    const bool framed = ImGui::SliderInt("Frame", &frame, 1, last, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::KeepCursorVisibleForItem();
    if (framed) {
        sheet->current_frame = (uint32_t)(frame < 1 ? 1 : frame);
        sprite_export->sheet_playing = false;
        sheet->current_time = (float)sheet->current_frame * kSheetFrameMs;
    }
    if (!toolbar.new_row[SheetToolbar_Play]) ImGui::SameLine();
    if (ImGui::Button(sprite_export->sheet_playing ? "Pause##effect_animation" : "Play##effect_animation"))
        sprite_export->sheet_playing = !sprite_export->sheet_playing;
    // A playing sheet keeps the editor drawing at its rate, though nothing else moves.
    preview->animation_playing = sprite_export->sheet_playing && recorded != 0;
}

// The canvas below the toolbar: a held left button over it (no popup of the window open) places the
// effect where the ray through the frame pixel under the mouse meets the sheet view.
static void draw_canvas(const SpriteExportContext& context, vyr_sprite_sheet_settings_s* sheet, vyr_effect_descriptor_s* effect) {
    SpriteExport* sprite_export = context.sprite_export;
    const ImVec2 available = ImGui::GetContentRegionAvail();
    SheetCanvasPoint size, centre;
    SheetCanvasSize({available.x, available.y}, &size, &centre);
    sprite_export->canvas_size[0] = size.x, sprite_export->canvas_size[1] = size.y;
    sprite_export->canvas_centre[0] = centre.x, sprite_export->canvas_centre[1] = centre.y;
    const ImVec2 position = ImGui::GetCursorScreenPos();
    sprite_export->canvas_position[0] = position.x, sprite_export->canvas_position[1] = position.y;
    ImGui::InvisibleButton(kCanvasId, ImVec2(size.x, size.y));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) sprite_export->canvas_hovered = true;
    // The flag outlives the popup until the button is released, so the click that closes a popup
    // does not place the effect.
    const bool popup_open = sprite_export->sheet_popup_open;
    if (hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left) && !popup_open) {
        const ImVec2 mouse = ImGui::GetMousePos();
        const SheetCanvasPoint pixel =
            SheetFramePixel({mouse.x, mouse.y}, {position.x, position.y}, centre, sprite_export->sheet_zoom, sheet->frame_width, sheet->frame_height);
        vesk_vec3 at = {};
        sprite_export->camera_ray =
            SheetPlacementRay(*sheet, sprite_export->sheet_camera, pixel, &at, sprite_export->sheet_framed ? &sprite_export->sheet_framing : nullptr);
        vyr_sprite_sheet_settings_s copy = *sheet;
        copy.position_x = at.x, copy.position_y = at.y, copy.position_z = at.z;
        hand_sheet(context, effect, EditStep_Live, copy);
        sprite_export->positioning = true;
        sprite_export->moving = true;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && sprite_export->sheet_popup_open) sprite_export->sheet_popup_open = false;
    else if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // The placement, written while the button was held, is finished and kept with the library.
        if (sprite_export->positioning) hand_sheet(context, effect, EditStep_Done, *sheet);
        sprite_export->positioning = false;
    }
    if (!hovered && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) sprite_export->canvas_hovered = false;
    draw_frame_images(context, sheet, {position.x, position.y}, centre, size);
}

// Records the exported effect for the sheet when its settings ask for it or the recording held is
// another effect's, or loads the recording when the views' manager holds something else.
static void keep_recording_current(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_sheet_settings_s* sheet) {
    SpriteExport* sprite_export = context.sprite_export;
    if ((sheet->animation_flags & kSpriteFlagNeedsRecording) || sprite_export->sheet_recorded_effect != effect) {
        SheetCameraFromSettings(*sheet, &sprite_export->sheet_camera);
        if (sheet->export_frame_count == 0) sheet->export_frame_count = sheet->frames;
        sprite_export->sheet_length_edit = (int32_t)sheet->frames;
        sprite_export->frame_size_edit[0] = sheet->frame_width;
        sprite_export->frame_size_edit[1] = sheet->frame_height;
        RecordFrames(sprite_export, context.update_rate, context.preview->preview_stage);
        // The recording borrowed the preview stage and left it empty: the edited effect goes back
        // into it at the frame's end, so the live preview never comes back to nothing.
        QueueRestart(context.edit);
        sheet->animation_flags &= ~kSpriteFlagNeedsRecording;
        sprite_export->sheet_done = true;
        AddSpriteDataToAnimationManager(context, effect, &sprite_export->sheet_sprite_data, sheet->frames);
        sprite_export->sheet_recording_loaded = 1;
    } else if (sprite_export->sheet_recording_loaded != 1 && sprite_export->sheet_sprite_data_made) {
        AddSpriteDataToAnimationManager(context, effect, &sprite_export->sheet_sprite_data, sheet->frames);
        sprite_export->sheet_recording_loaded = 1;
    }
}

// The toolbar's buttons by SheetToolbarItem (the slider's entry is its label; play shares its room
// with pause).
constexpr const char* kSheetToolbarLabels[SheetToolbar_Count] = {
    "Options##sheet_options", "Fit##autofit", "Refresh##refreshanimation", "Camera##sheet_camera", "Post##post_processing_controls",
    "Zoom##sheet_zoom",       "Frame",        "Play##effect_animation",    "Save##save_animation",
};

// The toolbar's rows at the window's width, from the style and the labels' sizes.
static SheetToolbarLayout lay_out_sheet_toolbar() {
    const ImGuiStyle& style = ImGui::GetStyle();
    auto button = [&](const char* label) { return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * style.FramePadding.x; };
    float widths[SheetToolbar_Count];
    for (uint32_t i = 0; i < SheetToolbar_Count; ++i) widths[i] = button(kSheetToolbarLabels[i]);
    widths[SheetToolbar_Frame] = style.ItemInnerSpacing.x + ImGui::CalcTextSize(kSheetToolbarLabels[SheetToolbar_Frame], nullptr, true).x;
    widths[SheetToolbar_Play] = fmaxf(widths[SheetToolbar_Play], button("Pause##effect_animation"));
    SheetToolbarLayout layout;
    LayOutSheetToolbar(widths, style.ItemSpacing.x, ImGui::GetContentRegionAvail().x, &layout);
    return layout;
}

// The window shows the edited effect, also one selected while the window shows (its sheet is
// recorded then, see keep_recording_current).
static void follow_edited_effect(SpriteExport* sprite_export, Selection* selection) {
    vyr_effect_descriptor_s* edited = EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr;
    if (!edited || edited == ExportedEffect(sprite_export)) return;
    sprite_export->exported_effect = edited;
    sprite_export->sheet_playing = false;
}

void NoteEditedEmitter(const SpriteExportContext& context) {
    SpriteExport* sprite_export = context.sprite_export;
    Selection* selection = context.edit.selection;
    const vyr_effect_descriptor_s* emitter = selection->edited_emitter ? selection->edited_emitter : selection->edited_ribbon;
    if (emitter == sprite_export->noted_emitter) return;
    sprite_export->noted_emitter = emitter;
    if (!emitter || !EffectIsBeingEdited(selection)) return;
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(selection->edited_effect);
    if (!sheet || (sheet->animation_flags & kSpriteFlagNeedsRecording)) return;
    // The flag is the sheet's own state, no edit of the library: it is not marked unsaved.
    WaitForEditStage(context.edit);
    sheet->animation_flags |= kSpriteFlagNeedsRecording;
}

bool DrawSpriteSheetExporter(const SpriteExportContext& context) {
    SpriteExport* sprite_export = context.sprite_export;
    Preview* preview = context.preview;
    NoteEditedEmitter(context);
    sprite_export->moving = false; // the fields and the canvas set it again while they move the effect
    follow_edited_effect(sprite_export, context.edit.selection);
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    const bool shown = BeginPaneWindow(context.panes, kExportWindow, nullptr, 0);
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(effect);
    if (!shown || !sheet) {
        ImGui::End();
        return shown && sheet;
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) preview->preview_mode = PreviewMode_SpriteSheet;
    keep_recording_current(context, effect, sheet);
    SetExportImages(sprite_export);
    sprite_export->sheet_drawn = true;
    if (sheet->export_state == SheetExport_Requested) {
        sprite_export->sheet_playing = false;
        const SheetRenderer renderer = {context.renderer, &preview->render.library_render_resources, &preview->render.pipelines,
                                        preview->render.bloom};
        ExportSpriteSheet(context, renderer, "");
        sheet->export_state = SheetExport_Exported;
    }
    const SheetToolbarLayout toolbar = lay_out_sheet_toolbar();
    auto next = [&](SheetToolbarItem item) {
        if (!toolbar.new_row[item]) ImGui::SameLine();
    };
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Options])) ImGui::OpenPopup(kMainOptionsPopup);
    next(SheetToolbar_Fit);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Fit])) {
        vyr_sprite_sheet_settings_s fitted = *sheet;
        if (AutoFitAnimation(sprite_export, &fitted)) hand_sheet(context, effect, EditStep_Done, fitted);
    }
    next(SheetToolbar_Refresh);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Refresh])) sheet->animation_flags |= kSpriteFlagNeedsRecording;
    next(SheetToolbar_Camera);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Camera])) ImGui::OpenPopup(kSheetCameraPopup);
    next(SheetToolbar_Post);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Post])) ImGui::OpenPopup("post_processing_controls");
    sheet_tip(context, ToolTip_AnimationPostProcessing);
    next(SheetToolbar_Zoom);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Zoom])) ImGui::OpenPopup(kZoomPopup);
    next(SheetToolbar_Frame);
    draw_frame_controls(sprite_export, preview, sheet, toolbar);
    next(SheetToolbar_Save);
    if (ImGui::Button(kSheetToolbarLabels[SheetToolbar_Save])) ImGui::OpenPopup(kRecordOptionsPopup);
    draw_main_options(context, sheet, effect);
    DrawSpriteSheetCameraControls(context, effect, *sheet, sprite_export->sheet_camera);
    // The sheet's own post-processing: what its canvas and its exported frames are drawn with.
    if (EmitterData* data = GetEmitterData(context.edit.history, effect))
        DrawPostProcessingControls(context.ui->ui_scale, &preview->render.bloom, data->sheet_post_processing);
    draw_zoom_popup(sprite_export);
    draw_record_options(context, sheet, effect);
    ImGui::Text("%u x %u", sprite_export->sheet_image_size.width, sprite_export->sheet_image_size.height);
    draw_canvas(context, sheet, effect);
    ImGui::End();
    return true;
}

} // namespace vyr_editor
