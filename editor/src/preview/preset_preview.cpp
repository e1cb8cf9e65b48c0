// The preset preview: while a preset menu item is hovered, the preset stage plays that emitter
// alone, placed in front of the preset camera, and "Preset Preview Pass" draws it into the 256 x 256
// "Preset Target" that the item's tooltip shows.
#include <imgui.h>
#include <math.h>
#include <string.h>

#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

namespace {

// Plays one preset emitter at a time in the preset stage and shows it as a tooltip image.
// ShowPresetPreview draws the tooltip and restarts the stage when another emitter is hovered or
// the effect has expired. StepPresetPreview keeps the effect placed and advances it, and
// FeedPresetParticles queues the stage's instances for drawing. The state they share is
// preset_emitter and preset_effect in the Preview: while the emitter is null, stepping and placing
// do nothing.
constexpr float kPresetCentre = (float)kPresetTargetSide * 0.5f;

// How far along its ray a preset effect sits, and how it is moved from there, by its name.
struct PresetPlacing {
    const char* effect;
    float distance;
    // Added to the world x and y after the effect is put on its ray, so they do not turn with the
    // camera.
    float dx, dy;
};
constexpr PresetPlacing kPresetPlacings[] = {
    {"Trails", 5.0f, 0.0f, 0.0f},   {"Flares", 1.5f, 0.0f, 0.0f}, {"Basic", 3.0f, 0.0f, 0.0f},
    {"Fire", 1.5f, 0.0f, -0.6f},    {"Paths", 5.0f, 0.0f, -1.5f}, {"Ribbons", 10.0f, -4.0f, 0.0f},
};
constexpr PresetPlacing kOtherPresets = {"", 1.0f, 0.0f, 0.0f};

bool same_name(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

} // namespace

// Casts a ray from the eye through a pixel of the square view, goes the table's distance along it
// and then adds the offsets. With the eye at the origin and a ray of (0, 0, 1), "Fire" lands at
// (0, -0.6, 1.5).
vyr_vec3_t PresetEffectPlace(const vyr_uniform_record_s& uniform, vyr_vec3_t camera, const char* effect_name,
                             const char* emitter_name, float trail_time_s) {
    PresetPlacing placing = kOtherPresets;
    for (const PresetPlacing& row : kPresetPlacings) {
        if (same_name(row.effect, effect_name)) placing = row;
    }
    float x = kPresetCentre, y = kPresetCentre;
    if (same_name(effect_name, "Trails")) {
        const float t = trail_time_s;
        // The moving point stays inside the 256 pixel view, as x and y each swing at most 128
        // around the centre. At t = 0 it is at (192, 0).
        x = 64.0f * cosf(t) + 64.0f * sinf(2.0f * t) + kPresetCentre;
        y = kPresetCentre - 128.0f * cosf(1.75f * t);
    }
    if (same_name(effect_name, "Ribbons")) {
        // These replace offsets of the "Ribbons" row instead of adding to them: the first two
        // emitters get (-2, -4) in place of (-4, 0), while "Ripples" keeps dx at -4 and changes dy
        // to -2.
        if (same_name(emitter_name, "Spiral") || same_name(emitter_name, "Rising ribbons")) placing.dx = -2.0f, placing.dy = -4.0f;
        else if (same_name(emitter_name, "Ripples")) placing.dy = -2.0f;
    }
    const float side = (float)kPresetTargetSide;
    const vesk_vec3 at = vesk_ScreenRay(&uniform.projection, &uniform.view, x, y, side, side);
    const vesk_vec3 eye = {camera.x, camera.y, camera.z};
    vesk_vec3 direction = vesk_SubVec3(at, eye);
    const float length = sqrtf(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A ray point that coincides with the eye has no direction; skipping the division keeps NaN
    // out of the effect's position.
    if (length > 1e-6f) direction = {direction.x / length, direction.y / length, direction.z / length};
    return {camera.x + direction.x * placing.distance + placing.dx, camera.y + direction.y * placing.distance + placing.dy,
            camera.z + direction.z * placing.distance};
}

// Builds its own uniform record with alpha and update time left 0, since placing reads just the
// view and projection matrices from it.
void PositionPresetEffect(Preview* preview, uint32_t handle) {
    if (!preview->preset_stage || !preview->preset_emitter) return;
    preview->preset_camera.position.x = 0.0f;
    // The view the preset target is drawn with this frame (the uniform buffer may not exist yet).
    const vyr_uniform_record_s uniform = PresetUniformRecord(preview->preset_camera, preview->running_clock_s, preview->paused, 0.0f, 0.0f);
    const vyr_effect_descriptor_s* effect = preview->preset_emitter->parent;
    const vesk_vec3 eye = preview->preset_camera.position;
    const vyr_vec3_t place = PresetEffectPlace(uniform, {eye.x, eye.y, eye.z}, effect ? effect->name.c_str() : "",
                                               preview->preset_emitter->name.c_str(), preview->running_clock_s);
    vyr_SetEffectPositionVec3(preview->preset_stage, handle, &place);
}

void ForgetPresetPreview(Preview* preview) {
    if (preview->preset_stage) {
        vyr_CompleteStageWork(preview->preset_stage);
        vyr_ClearStage(preview->preset_stage, false);
    }
    // Cleared even without a stage, because PositionPresetEffect reads through this pointer and
    // the descriptor may go with its library.
    preview->preset_emitter = nullptr;
    preview->preset_effect = VYR_INVALID_EFFECT_HANDLE;
}

void ShowPresetPreview(Preview* preview, vyr_effect_descriptor_s* emitter) {
    preview->preset_preview_shown = true;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const float side = (float)kPresetTargetSide;
    ImGui::SetNextWindowSize(ImVec2(side, side));
    ImGui::BeginTooltip();
    // The image index is not set here; the draw callback fills it in, because the target is looked
    // up from the pass that draws the interface.
    vesk_atlas_region_t* region = &preview->preset_region;
    region->width = region->height = kPresetTargetSide;
    region->uv[0] = region->uv[1] = 0.0f;
    region->uv[2] = region->uv[3] = 1.0f;
    region->layer_index = 0;
    region->frames = 1;
    region->sampler_bindless_index = preview->render.preset_render_resources.sampler_index;
    vesk_imgui_DrawImage(region, side, side, ImGuiPresetPreviewTargetCallback, preview);
    ImGui::EndTooltip();
    ImGui::PopStyleVar();

    vyr_stage_s* stage = preview->preset_stage;
    vyr_effect_descriptor_s* effect = emitter ? emitter->parent : nullptr;
    if (!stage || !effect) return;
    vyr_CompleteStageWork(stage);
    // An emitter that is already playing has to leave here, or it would start again from its
    // beginning on each hovered frame.
    if (emitter == preview->preset_emitter && !vyr_IsEffectExpired(stage, preview->preset_effect)) return;
    vyr_ClearStage(stage, false);
    vyr_DisableAllEmittersExcept(effect, emitter);
    vyr_ReconfigureStage(stage, 0);
    preview->preset_effect = vyr_AddEffectToStage(stage, effect);
    // Must be set before placing: PositionPresetEffect takes the names from preset_emitter and
    // returns at once while it is null.
    preview->preset_emitter = emitter;
    PositionPresetEffect(preview, preview->preset_effect);
}

void StepPresetPreview(Preview* preview, float ms) {
    if (!preview->preset_stage || !preview->preset_emitter) return;
    // Placed before the update, so this step already runs at the new position, which for "Trails"
    // moves with running_clock_s.
    PositionPresetEffect(preview, preview->preset_effect);
    vyr_UpdateStage(preview->preset_stage, ms);
}

void FeedPresetParticles(Preview* preview, vesk_context_t* context, bool visible) {
    vyr_ribbon_renderer_s* ribbons = &preview->render.preset_ribbons;
    if (!ribbons->context && context && preview->render.preset_render_resources.context) {
        vesk_vyr_CreateRibbonRenderer(context, ribbons, &preview->render.preset_render_resources, &preview->render.graph_lookups);
    }
    if (ribbons->context) vesk_vyr_BeginRibbons(ribbons);
    vesk_layer_t* layer = vesk_GetLayer(preview->render.preset_render_resources.layer);
    if (!layer) return;
    // Reset before the visibility check, so a hidden preview leaves an empty layer and not the
    // instances of an earlier frame.
    vesk_ResetInstanceLayer(layer);
    const float side = (float)kPresetTargetSide;
    vesk_SetLayerViewPort(layer, 0, 0, kPresetTargetSide, kPresetTargetSide, side, side);
    if (!visible || !preview->preset_stage) return;
    if (ribbons->context && vyr_HasRibbonsToDraw(preview->preset_stage)) vesk_vyr_AddRibbonStage(ribbons, preview->preset_stage);
    for (uint32_t layer_index = 0; layer_index < kPreviewDepthLayers; ++layer_index) {
        const uint32_t count = vyr_GetInstanceCountByLayer(preview->preset_stage, layer_index);
        if (count == 0) continue;
        vesk_vyr_RenderInstances(&preview->render.preset_render_resources, vyr_GetInstanceBufferByLayer(preview->preset_stage, layer_index), count);
    }
}

void DrawPresetScene(vesk_command_list_t* list, void* user) {
    Preview* preview = (Preview*)user;
    vesk_vyr_DrawParticleLayer(list, &preview->render.preset_render_resources);
}

void ImGuiPresetPreviewTargetCallback(const ImDrawList*, const ImDrawCmd* command) {
    vesk_imgui_callback_data_t* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    if (!data) return;
    Preview* preview = (Preview*)data->user_data;
    // If the pass has no such input, the region keeps the index it had.
    if (vesk_resource_node_t* target = vesk_GetPassInputResource(data->list, kPresetTarget)) {
        preview->preset_region.image_bindless_index = vesk_GetTransientSampledImageBindlessIndex(data->list, target, kSampledArrayBinding);
    }
    *data->pipeline = nullptr; // the GUI's own pipeline
}

} // namespace vyr_editor
