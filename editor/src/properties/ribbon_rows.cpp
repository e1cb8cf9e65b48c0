// The rows that set up ribbon emitters (emission type, segment count, how the compute shader builds
// the ribbon, its noise algorithm) and the particle-emitter switch that spreads particles spawned on
// a ribbon over its length.
#include <stdio.h>

#include "interface/name_tables.h"
#include "interface/widget_edits.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

// A combo over the values `values` of a name table; returns the chosen value, VYR_NONE when none
// other than the current one was chosen.
static uint32_t name_combo(const char* label, const vyr_storage_map_t<const char*>& names, const uint32_t* values, uint32_t count,
                           uint32_t current, const char* closed, EditorToolTip (*tooltip)(uint32_t), ImRect* rect) {
    const bool open = ImGui::BeginCombo(label, closed);
    *rect = LastItemRect();
    uint32_t chosen = VYR_NONE;
    if (!open) return chosen;
    for (uint32_t i = 0; i < count; i++) {
        const char* name = NameOf(names, values[i]);
        if (!name) continue;
        const bool selected = values[i] == current;
        if (ImGui::Selectable(name, selected) && !selected) chosen = values[i];
        if (tooltip) RowToolTip(tooltip(values[i]));
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    return chosen;
}

// The tooltip of a ribbon shader type: face the camera, fixed angle, curvature frame.
static EditorToolTip ribbon_shader_tooltip(uint32_t value) {
    constexpr EditorToolTip kShaderToolTips[] = {ToolTip_RibbonFaceCamera, ToolTip_RibbonFixedAngle, ToolTip_RibbonCurvatureFrame};
    return value < 3 ? kShaderToolTips[value] : ToolTip_RibbonFaceCamera;
}

VYR_PROPERTY_DRAW_FN(RibbonEmissionType) {
    static const uint32_t kValues[] = {vyr_emission_point, vyr_emission_area, vyr_emission_ellipse, vyr_emission_cylinder};
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const char* closed = NameOf(context.names->ribbon_emission_type_names, shared->emission_type);
    SetRowComboWidth(context.properties, kComboWidth, closed ? closed : "");
    ImRect rect;
    const uint32_t chosen = name_combo(MakeRowLabel(row, "Emission Type").c_str(), context.names->ribbon_emission_type_names, kValues, 4,
                                       shared->emission_type, closed ? closed : "Point", &RibbonEmissionTypeToolTip, &rect);
    if (chosen != VYR_NONE) {
        char text[32];
        snprintf(text, sizeof text, "%u", chosen);
        ApplyPropertyValue(context.edit, emitter, "emission_type", text, vyr_change_tier_restart_when_single);
    }
    RowToolTip(ToolTip_EmissionType);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonSegmentCount) {
    vyr_ribbon_emitter_properties_s* properties = vyr_GetRibbonEmitterProperties(emitter);
    static const uint32_t kMin = 32, kMax = 1024;
    uint32_t working = properties->ribbon_segment_count;
    SetRowItemWidth(context.properties, kDragWidth);
    ImGui::DragScalar("Segment Count", ImGuiDataType_U32, &working, 32.0f, &kMin, &kMax);
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_RibbonSegments);
    // One entry a frame: the preview follows the drag at the light tier; the revision is written once,
    // when it ends, restarting the ribbon. The door keeps the ribbon's bucket with its segments.
    Edit edit;
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) {
        char text[32];
        snprintf(text, sizeof text, "%u", RoundRibbonSegmentCount(working));
        edit.tier = edit.step == EditStep_Live ? vyr_change_tier_refresh_and_redraw : vyr_change_tier_restart;
        edit.descriptor = emitter;
        edit.key = "ribbon_segment_count";
        edit.value = text;
        edit.record = EditRecord_Property;
        ApplyEdit(context.edit, edit);
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonGeneration) {
    static const uint32_t kValues[] = {0, 1, 2};
    vyr_ribbon_emitter_properties_s* properties = vyr_GetRibbonEmitterProperties(emitter);
    const char* closed = NameOf(context.names->ribbon_orientation_names, properties->ribbon_shader_type);
    SetRowComboWidth(context.properties, kComboWidth, closed ? closed : "");
    ImRect rect;
    const uint32_t chosen = name_combo("Ribbon Compute Shader", context.names->ribbon_orientation_names, kValues, 3, properties->ribbon_shader_type,
                                       closed ? closed : "", &ribbon_shader_tooltip, &rect);
    if (chosen != VYR_NONE) {
        char text[32];
        snprintf(text, sizeof text, "%u", chosen);
        ApplyPropertyValue(context.edit, emitter, "ribbon_shader_type", text, vyr_change_tier_restart, "ribbon shader type",
                          NameOf(context.names->ribbon_orientation_names, chosen));
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseAlgorithm) {
    static const uint32_t kSupported[] = {2, 4}; // Simplex and Value: the kinds ribbons support
    vyr_ribbon_emitter_properties_s* properties = vyr_GetRibbonEmitterProperties(emitter);
    const char* closed = NameOf(context.names->noise_algorithm_names, properties->ribbon_noise_algorithm);
    SetRowItemWidth(context.properties, kDragWidth);
    ImRect rect;
    const uint32_t chosen = name_combo(MakeRowLabel(row, "Noise Algorithm").c_str(), context.names->noise_algorithm_names, kSupported, 2,
                                       properties->ribbon_noise_algorithm, closed ? closed : "", nullptr, &rect);
    if (chosen != VYR_NONE) {
        char text[32];
        snprintf(text, sizeof text, "%u", chosen);
        ApplyPropertyValue(context.edit, emitter, "ribbon_noise_algorithm", text, vyr_change_tier_refresh, "noise algorithm");
    }
    RowToolTip(ToolTip_RibbonNoiseFieldType);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonGridEmission) {
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    const bool filled = emitter->common.state_flags & VYR_STATE_FILL_AREA;
    if (type == vyr_emission_ellipse || type == vyr_emission_icosphere || (type == vyr_emission_cylinder && filled)) return ImRect();
    CheckboxFlagProperty(context.edit, emitter, "spawn_on_grid", MakeRowLabel(row, "Spawn Overlength of Ribbon").c_str(),
                         &emitter->common.state_flags, VYR_STATE_SPAWN_ON_GRID, "");
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_EmissionOverRibbonLength);
    return rect;
}

} // namespace vyr_editor
