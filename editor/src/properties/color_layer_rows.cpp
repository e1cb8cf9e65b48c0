// The rows for how an emitter's colours are blended and tinted, which draw layer its particles go
// to, how strongly drag slows them, and in which order an effect's particles are drawn. The hue rows
// change no stored property: they re-tint the colour graphs from the copies kept in the editor's
// record of the descriptor.
#include <stdio.h>

#include "interface/icons.h"
#include "interface/widget_edits.h"
#include "properties/row_widgets.h"
#include "interface/widgets.h"

namespace vyr_editor {

static const char* const kInterpolationModes[] = {"Linear sRGB", "OKLCH", "HSL", "Linear RGB"};
static constexpr uint32_t kEmitterColorGraph = 31; // the graph change processing refreshes after a colour mode change
static constexpr uint32_t kRibbonColorGraph = 13;

//-------------------------------------------------------------------------------------------------
// [SECTION] Colour interpolation and hue
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(ParticleColorInterpolationMode) {
    vyr_library_s* library = emitter->library;
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(library, emitter->common.graph_list);
    if (!list) return ImRect();
    int mode = (int)list->color_interpolation_mode;
    SetRowComboWidth(context.properties, kComboWidth, kInterpolationModes[mode >= 0 && mode < 4 ? mode : 0]);
    const bool changed = ImGui::Combo(MakeRowLabel(row, "Color Interpolation").c_str(), &mode, kInterpolationModes, 4);
    const ImRect rect = LastItemRect();
    if (changed && (uint32_t)mode != list->color_interpolation_mode) {
        // The door writes the mode, plots the list's ramp row again (a shared row: a row of its own, which
        // the emitter's particle row is pointed at) and fills the particle row, as its key's table says, and
        // derives the colour graph; the preview follows by the tier and uploads the ramps and the particle
        // properties.
        const vyr_str_t<32> shown = vyr_ColorInterpolationName((uint32_t)mode);
        const ValueText value = IntText(mode);
        Edit edit = PropertyValueEditOf(emitter, "color_interpolation_mode", value.c_str(), vyr_change_tier_restart_when_single,
                                        "color interpolation mode");
        edit.value_override = shown.c_str();
        edit.graph = vyr_GetEffectGraph(emitter, emitter->type == vyr_type_ribbon_emitter ? kRibbonColorGraph : kEmitterColorGraph);
        ApplyEdit(context.edit, edit);
    }
    return rect;
}

// Hands the hue the slider drawn last holds to the door, one entry a frame: a live step while it is
// held, finished (recorded) when it is let go. The door waits for the preview stage, writes the hue,
// re-tints the colours from their copies, brings the GPU rows up to date and restarts the preview
// when a colour list had to take a new ramp row; the preview uploads the ramps and the properties.
static void hand_in_hue(PropertyContext& context, vyr_effect_descriptor_s* descriptor, float hue, float color_factor, EditRecord record) {
    Edit edit;
    if (!WidgetEditStep(vyr_change_trigger_held, &edit.step)) return;
    edit.descriptor = descriptor;
    edit.tier = vyr_change_tier_refresh;
    edit.record = record;
    edit.text = "Hue was adjusted.";
    edit.hue = hue;
    edit.color_factor = color_factor;
    edit.hue_write = EditHueWrite{descriptor, hue, color_factor};
    edit.derive = EditDerive_GpuRows;
    edit.gpu = EditGpu_ColorRamps | EditGpu_Properties;
    ApplyEdit(context.edit, edit);
}

VYR_PROPERTY_DRAW_FN(ParticleHue) {
    const EmitterData* data = GetEmitterData(context.edit.history, emitter);
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(emitter->library, emitter->common.graph_list);
    if (!data || !list) return ImRect();
    SetRowItemWidth(context.properties, kComboWidth);
    float hue = data->hue; // the door writes it
    ImGui::SliderFloat("Hue##Emitter", &hue, 0.0f, 360.0f, "%.1f");
    ImGui::KeepCursorVisibleForItem();
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_EmitterHue);
    hand_in_hue(context, emitter, hue, data->color_factor, EditRecord_Color);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EffectGlobalHue) {
    const EmitterData* data = GetEmitterData(context.edit.history, effect);
    if (!data) return ImRect();
    SetRowItemWidth(context.properties, kComboWidth);
    float hue = data->hue; // the door writes it
    ImGui::SliderFloat("Hue##Effect", &hue, 0.0f, 360.0f, "%.1f");
    ImGui::KeepCursorVisibleForItem();
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_EffectHue);
    hand_in_hue(context, effect, hue, data->color_factor, EditRecord_EffectHue);
    return rect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Layer, draw order and drag
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterLayer) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    int layer = (int)shared->layer;
    SetRowItemWidth(context.properties, kDragWidth);
    ImGui::InputInt("Layer", &layer, 1, 100);
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_Layer);
    // Every step of the input is a revision of its own; the door writes the layer.
    if (layer != (int)shared->layer && layer >= 0 && layer <= 3) {
        char value[16];
        snprintf(value, sizeof value, "%d", layer);
        ApplyPropertyValue(context.edit, emitter, "layer", value, vyr_change_tier_restart);
    }
    return rect;
}

// One of the two exclusive order checkboxes; turning it on turns the other off as a revision of its own,
// so undo and redo step through both.
static void order_checkbox(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect, const char* key, const char* label,
                           uint32_t flag, const char* other_key, uint32_t other_flag) {
    uint32_t flags = effect->effect_flags;
    ImGui::CheckboxFlags(MakeRowLabel(row, label).c_str(), &flags, flag);
    if (!ImGui::IsItemDeactivatedAfterEdit()) return;
    ApplyEdit(context.edit, PropertyEditOf(effect, key, GetPropertyChangeTier(context.edit.tables, key)), [&] {
        effect->effect_flags = (effect->effect_flags & ~flag) | (flags & flag);
        return true;
    });
    if ((effect->effect_flags & flag) && (effect->effect_flags & other_flag))
        ApplyPropertyValue(context.edit, effect, other_key, "0", GetPropertyChangeTier(context.edit.tables, other_key));
}

VYR_PROPERTY_DRAW_FN(EffectDrawOrder) {
    const uint32_t restrictions = effect->type == vyr_type_effect ? EffectRestrictions(effect) : 0;
    const bool nothing_sorted = restrictions & EffectNote_NothingSorted;
    if (nothing_sorted) ImGui::BeginDisabled();
    order_checkbox(row, context, effect, "draw_order_by_age", "Draw in Age Order", VYR_EFFECT_DRAW_ORDER_BY_AGE, "draw_order_by_depth",
                   VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    const ImRect first = LastItemRect();
    if (nothing_sorted) ShowToolTipIfDisabled(ToolTip_OrderAllOnGpuNote, true);
    else RowToolTip(ToolTip_AgeOrder);
    order_checkbox(row, context, effect, "draw_order_by_depth", "Draw in Depth Order", VYR_EFFECT_DRAW_ORDER_BY_DEPTH, "draw_order_by_age",
                   VYR_EFFECT_DRAW_ORDER_BY_AGE);
    ImRect last = LastItemRect();
    if (nothing_sorted) {
        ShowToolTipIfDisabled(ToolTip_OrderAllOnGpuNote, true);
    } else {
        RowToolTip(ToolTip_DepthOrder);
        if (restrictions & EffectNote_OnlyCpuSorted) {
            ImGui::TextColored(kRestrictionColor, "%s GPU emitters aren't ordered", kIconWarning);
            RowToolTip(ToolTip_OrderSomeOnGpuNote, true);
            last = LastItemRect();
        }
    }
    if (effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) {
        CheckboxFlagProperty(context.edit, effect, "guaranteed_draw_order",
                             MakeRowLabel(row, "Guarantee Order Each Frame").c_str(), &effect->effect_flags, VYR_EFFECT_GUARANTEED_DRAW_ORDER, "");
        last = LastItemRect();
        RowToolTip(ToolTip_GuaranteedOrder);
        if (!(effect->effect_flags & VYR_EFFECT_GUARANTEED_DRAW_ORDER)) {
            SetRowItemWidth(context.properties, kDragWidth);
            DragUIntProperty(context.edit, effect, "sort_passes", "Extra Sort Passes", &effect->sort_passes, 1.0f, 0, 5, "");
            last = LastItemRect();
            RowToolTip(ToolTip_SortPasses);
        }
    }
    if (nothing_sorted) ImGui::EndDisabled();
    return SpanRects(first, last);
}

// A drag value drawn on a copy: the door writes it, one entry a frame while held, and records it when
// let go; at or below 0.001 a released value is stored as 0.
static ImRect drag_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* key, const char* label,
                       const float* value, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    float copy = *value;
    ImGui::DragFloat(MakeRowLabel(row, label).c_str(), &copy, 0.01f, 0.0f, 10.0f, "%.3f");
    const ImRect rect = LastItemRect();
    if (ImGui::IsItemDeactivatedAfterEdit() && copy <= 0.001f) copy = 0.0f;
    const ValueText text = FloatText(copy);
    HandHeldEdit(context.edit, PropertyValueEditOf(emitter, key, text.c_str(), vyr_change_tier_restart_when_single));
    RowToolTip(tooltip);
    return rect;
}

VYR_PROPERTY_DRAW_FN(ParticleDragHalfLife) {
    return drag_row(row, context, emitter, "drag_half_life", "Drag##base", &vyr_GetParticleEmitterProperties(emitter)->drag_half_life,
                    ToolTip_EmitterDrag);
}

VYR_PROPERTY_DRAW_FN(ParticleDragVariation) {
    return drag_row(row, context, emitter, "drag_variation", "Drag Variation##base", &vyr_GetParticleEmitterProperties(emitter)->drag_variation,
                    ToolTip_EmitterDragVariation);
}

} // namespace vyr_editor
