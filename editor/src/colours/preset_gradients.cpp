// The preset gradients (built once at start-up) with the popup that offers them adjusted in hue,
// brightness, saturation and contrast, and the 48 colour swatches with their popup.
#include "colours/colours.h"
#include "interface/widgets.h"

#include <stdio.h>

namespace vyr_editor {

// RGB() takes 0xRRGGBB, swaps red and blue and sets alpha to 255, which is ImGui's default packed
// order with red in the lowest byte. 0xFF8C00 becomes 0xFF008CFF: red 0xFF stays low, green 0x8C
// keeps its place, and blue 0x00 moves up.
const uint32_t vyr_color_palette[kColorPaletteSize] = {
#define RGB(hex) (0xFF000000u | ((hex >> 16) & 0xFFu) | (hex & 0xFF00u) | ((hex & 0xFFu) << 16))
    RGB(0xFFFCF0), RGB(0xFFF03C), RGB(0xFFC800), RGB(0xFF8C00), RGB(0xF05A0A), RGB(0xDC320A), RGB(0xC80F05), RGB(0x8C0805),
    RGB(0xFFDCB4), RGB(0xF0D232), RGB(0xD2A01E), RGB(0xAA500F), RGB(0x823C0F), RGB(0x50230A), RGB(0x6E0F14), RGB(0x50050A),
    RGB(0xE6F0FF), RGB(0xA0DCFF), RGB(0x00DCFF), RGB(0x1E78FF), RGB(0x143CD2), RGB(0x0A1EAA), RGB(0x050F64), RGB(0x030832),
    RGB(0xB4FF96), RGB(0x64F028), RGB(0x0AB450), RGB(0x00968C), RGB(0x9628D2), RGB(0xD214A0), RGB(0xFF64A0), RGB(0xFF3264),
    RGB(0xFFFFFF), RGB(0xC8C3BE), RGB(0x9B9691), RGB(0x73706C), RGB(0x4E4B48), RGB(0x302E2C), RGB(0x191816), RGB(0x080808),
    RGB(0xBEAAE6), RGB(0x7828C8), RGB(0xFF6E50), RGB(0xF08C78), RGB(0x828C28), RGB(0x146428), RGB(0x0A5050), RGB(0x372D28),
#undef RGB
};

namespace {

// One colour stop: a position from 0 (start of the gradient) to 1 (end), with channels in red,
// green, blue order.
struct PresetStop {
    float time;
    float rgb[3];
};

struct PresetTable {
    // How many entries of stops are in use, at most 5; the rest are zero-filled and must not be
    // read.
    uint32_t count;
    PresetStop stops[5];
};

// Row order is the preset index: the popup draws the bars in it and ApplyPresetGradient selects by
// it. Stops run in rising time, the first at 0 and the last at 1.
const PresetTable kPresets[kPresetGradientCount] = {
    {5, {{0, {1, 1, 0.95f}}, {0.15f, {1, 0.9f, 0.3f}}, {0.4f, {0.9f, 0.3f, 0.05f}}, {0.7f, {0.3f, 0.05f, 0.02f}}, {1, {0.02f, 0.02f, 0.02f}}}},
    {4, {{0, {1, 1, 0.9f}}, {0.3f, {1, 0.65f, 0.1f}}, {0.7f, {0.85f, 0.25f, 0.03f}}, {1, {0.55f, 0.08f, 0.02f}}}},
    {4, {{0, {1, 0.95f, 0.4f}}, {0.3f, {1, 0.5f, 0.1f}}, {0.6f, {0.7f, 0.15f, 0.05f}}, {1, {0.15f, 0.13f, 0.12f}}}},
    {4, {{0, {1, 0.7f, 0.2f}}, {0.25f, {0.8f, 0.35f, 0.08f}}, {0.55f, {0.35f, 0.15f, 0.05f}}, {1, {0.08f, 0.07f, 0.06f}}}},
    {3, {{0, {1, 0.6f, 0.1f}}, {0.5f, {0.7f, 0.1f, 0.02f}}, {1, {0.15f, 0.02f, 0.01f}}}},
    {4, {{0, {1, 0.9f, 0.3f}}, {0.33f, {0.9f, 0.4f, 0.1f}}, {0.66f, {0.4f, 0.1f, 0.08f}}, {1, {0.1f, 0.1f, 0.15f}}}},
    {3, {{0, {0.55f, 0.45f, 0.35f}}, {0.5f, {0.3f, 0.25f, 0.2f}}, {1, {0.08f, 0.07f, 0.06f}}}},
    {3, {{0, {0.6f, 0.58f, 0.55f}}, {0.5f, {0.28f, 0.27f, 0.26f}}, {1, {0.07f, 0.07f, 0.07f}}}},
    {4, {{0, {0.9f, 0.95f, 1}}, {0.3f, {0.3f, 0.8f, 1}}, {0.7f, {0.1f, 0.3f, 0.9f}}, {1, {0.03f, 0.05f, 0.2f}}}},
    {3, {{0, {1, 1, 1}}, {0.4f, {0.3f, 0.6f, 1}}, {1, {0.5f, 0.1f, 0.8f}}}},
    {3, {{0, {0.8f, 1, 0.3f}}, {0.5f, {0.2f, 0.7f, 0.1f}}, {1, {0.02f, 0.15f, 0.02f}}}},
    {3, {{0, {1, 0.9f, 1}}, {0.4f, {1, 0.3f, 0.6f}}, {1, {0.3f, 0.05f, 0.3f}}}},
    {2, {{0, {0.9f, 1, 0.2f}}, {1, {0.6f, 0.85f, 0.15f}}}},
    {2, {{0, {0.83f, 0.24f, 1}}, {1, {0.23f, 0.17f, 1}}}},
    {5, {{0, {1, 1, 0.41f}}, {0.25f, {0.41f, 0.67f, 1}}, {0.5f, {0.68f, 0.41f, 1}}, {0.75f, {1, 0.41f, 0.78f}}, {1, {0.98f, 0.5f, 0.05f}}}},
};

// Same order as PresetStop::rgb and PresetGradient::graphs, so a single index c picks the channel
// in all three.
constexpr uint32_t kColorGraphTypes[3] = {vyr_graph_overtime_red, vyr_graph_overtime_green, vyr_graph_overtime_blue};

// The stop's colour in the three graphs at index i.
vyr_rgb_s stop_color(vyr_graph_s* const graphs[3], uint32_t i) {
    return {vyr_GraphNode(graphs[0], i)->value, vyr_GraphNode(graphs[1], i)->value, vyr_GraphNode(graphs[2], i)->value};
}

ImU32 packed_preset_colour(vyr_rgb_s c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f));
}

} // namespace

// The order of steps matters. Brightness scales RGB and clips each channel, so it can shift the
// hue: (0.9, 0.3, 0.05) at 2 gives (1, 0.6, 0.1). Hue, saturation and contrast then work on the
// HSV form of that result.
vyr_rgb_s AdjustPresetColor(const PresetAdjustment& adjustment, vyr_rgb_s color) {
    vyr_rgb_s scaled = {ImMin(color.r * adjustment.brightness, 1.0f), ImMin(color.g * adjustment.brightness, 1.0f),
                        ImMin(color.b * adjustment.brightness, 1.0f)};
    vyr_hsv_s hsv = vyr_RGBToHSV(scaled);
    hsv.h += adjustment.hue;
    // One subtraction is enough because the slider adds at most 360: hue 300 plus 120 gives 420,
    // wrapped to 60.
    if (hsv.h > 360.0f) hsv.h -= 360.0f;
    hsv.s = ImMin(hsv.s * adjustment.saturation, 1.0f);
    // Contrast stretches the value around 0.5. At 2, a value of 0.4 drops to 0.3 and 0.8 would
    // reach 1.1, so it is clamped to 1; at 0 every colour ends at 0.5.
    hsv.v = ImClamp((hsv.v - 0.5f) * adjustment.contrast + 0.5f, 0.0f, 1.0f);
    return vyr_HSVToRGB(hsv);
}

// Builds each preset in three reusable working graphs, then copies them into graphs the stored
// preset owns. It appends without clearing the list, so it is meant to run once until
// ReleaseColours empties it.
void CreatePresetGadients(Colours* colours) {
    colours->preset_gradients.alignment = alignof(PresetGradient);
    vyr_graph_s working[3];
    for (uint32_t c = 0; c < 3; ++c) {
        vyr_InitGraph(&working[c], 8);
        vyr_ResetGraph(&working[c], 0.0f, kColorGraphPreset, false);
        working[c].type = kColorGraphTypes[c];
    }
    for (const PresetTable& table : kPresets) {
        for (uint32_t c = 0; c < 3; ++c) {
            // The reset supplies the first stop's value, which is why the loop below starts at 1
            // and the first stop's time is never read.
            vyr_ResetGraph(&working[c], table.stops[0].rgb[c], kColorGraphPreset, true);
            for (uint32_t k = 1; k < table.count; ++k) vyr_AddGraphNode(&working[c], table.stops[k].time, table.stops[k].rgb[c], 0, 0, 0, 0, 0);
        }
        PresetGradient preset;
        for (uint32_t c = 0; c < 3; ++c) {
            vyr_InitGraph(&preset.graphs[c], 8);
            preset.graphs[c].preset = kColorGraphPreset;
            preset.graphs[c].type = kColorGraphTypes[c];
        }
        PresetGradient& added = colours->preset_gradients.push_back(preset);
        // The copy goes into the element returned by push_back, not the local preset, so the nodes
        // end up in the graphs that ReleaseColours later frees.
        for (uint32_t c = 0; c < 3; ++c) vyr_CopyGraph(&working[c], &added.graphs[c], false);
    }
    for (uint32_t c = 0; c < 3; ++c) vyr_FreeGraph(&working[c]);
}

// The graphs of each preset are freed before the array, since the array holds the handles needed
// to reach them.
void ReleaseColours(Colours* colours) {
    for (PresetGradient& preset : colours->preset_gradients) {
        for (vyr_graph_s& graph : preset.graphs) vyr_FreeGraph(&graph);
    }
    colours->preset_gradients.free();
    for (vyr_graph_s& graph : colours->clipboard) vyr_FreeGraph(&graph);
    colours->clipboard_filled = false;
    colours->gradient_states.free();
}

// Writes the preset, with the current popup adjustment applied, into the three caller graphs. An
// index past the end leaves them untouched.
void ApplyPresetGradient(Colours* colours, uint32_t index, vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue) {
    if (index >= colours->preset_gradients.size) return;
    PresetGradient& preset = colours->preset_gradients[index];
    vyr_graph_s* const graphs[3] = {&preset.graphs[0], &preset.graphs[1], &preset.graphs[2]};
    vyr_graph_s adjusted[3];
    for (uint32_t c = 0; c < 3; ++c) vyr_InitGraph(&adjusted[c], 8);
    // This copy supplies nodes with the right times, so the loop only overwrites values. Colours
    // are read from the stored preset and written to the copy, which keeps the preset unadjusted
    // and stops repeated use from compounding the adjustment.
    vyr_CopyGraphColors(graphs[0], graphs[1], graphs[2], &adjusted[0], &adjusted[1], &adjusted[2]);
    // The red graph's count serves all three, which relies on the channels having matching nodes;
    // CreatePresetGadients adds them in step.
    const uint32_t count = vyr_GraphNodeCount(&adjusted[0]);
    for (uint32_t k = 0; k < count; ++k) {
        const vyr_rgb_s c = AdjustPresetColor(colours->preset_adjustment, stop_color(graphs, k));
        vyr_GraphNode(&adjusted[0], k)->value = c.r;
        vyr_GraphNode(&adjusted[1], k)->value = c.g;
        vyr_GraphNode(&adjusted[2], k)->value = c.b;
    }
    vyr_CopyGraphColors(&adjusted[0], &adjusted[1], &adjusted[2], red, green, blue);
    for (uint32_t c = 0; c < 3; ++c) vyr_FreeGraph(&adjusted[c]);
    // The adjusted colours moved the nodes under their handles: the automatic ones follow.
    for (vyr_graph_s* graph : {red, green, blue}) vyr_ReindexGraph(graph);
}

// Returns true only in the frame a preset is clicked, after the target graphs have been written.
// The sliders edit the adjustment stored in colours, so it outlasts the popup, and bars and
// applied result use the same values.
bool DrawPresetGradientPopup(Colours* colours, float ui_scale, vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue) {
    if (!ImGui::BeginPopup("color_gradient_popup")) return false;
    PresetAdjustment& adjustment = colours->preset_adjustment;
    // The cursor stays visible while a slider is dragged: the presets below show what it does.
    ImGui::SliderFloat("Hue", &adjustment.hue, 0.0f, 360.0f, "%.1f", 0);
    ImGui::KeepCursorVisibleForItem();
    ImGui::SliderFloat("Brightness", &adjustment.brightness, 0.0f, 5.0f, "%.2f", 0);
    ImGui::KeepCursorVisibleForItem();
    ImGui::SliderFloat("Saturation", &adjustment.saturation, 0.0f, 2.0f, "%.2f", 0);
    ImGui::KeepCursorVisibleForItem();
    ImGui::SliderFloat("Contrast", &adjustment.contrast, 0.0f, 3.0f, "%.2f", 0);
    ImGui::KeepCursorVisibleForItem();

    const float height = 20.0f * ui_scale;
    for (uint32_t i = 0; i < colours->preset_gradients.size; ++i) {
        PresetGradient& preset = colours->preset_gradients[i];
        vyr_graph_s* const graphs[3] = {&preset.graphs[0], &preset.graphs[1], &preset.graphs[2]};
        // Read before the button, which moves the cursor on; the bar is painted over the button's
        // area from this corner.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        char label[32];
        snprintf(label, sizeof(label), "preset_gradient##%u", i);
        // ImGui does not accept a zero-sized invisible button, hence the minimum width of 1.
        if (ImGui::InvisibleButton(label, ImVec2(ImMax(ImGui::GetContentRegionAvail().x, 1.0f), height))) {
            ApplyPresetGradient(colours, i, red, green, blue);
            ImGui::CloseCurrentPopup();
            // This early return needs its own EndPopup, as every successful BeginPopup must be
            // matched.
            ImGui::EndPopup();
            return true;
        }
        // The preset as a bar: each stop shaded into the next; the last reaches the right edge.
        const float w = ImGui::GetItemRectSize().x;
        ImDrawList* draw_list = ImGui::GetWindowDrawList();
        const uint32_t count = vyr_GraphNodeCount(graphs[0]);
        for (uint32_t k = 0; k < count; ++k) {
            const bool last = k + 1 == count;
            const float t0 = vyr_GraphNode(graphs[0], k)->frame;
            // A segment runs from its stop to the next. On a 200 pixel bar, stops at 0 and 0.15
            // fill pixels 0 to 30. A last stop at 1 gives an empty segment; an earlier one would
            // be extended in flat colour.
            const float t1 = last ? 1.0f : vyr_GraphNode(graphs[0], k + 1)->frame;
            const ImU32 left = packed_preset_colour(AdjustPresetColor(adjustment, stop_color(graphs, k)));
            const ImU32 right = last ? left : packed_preset_colour(AdjustPresetColor(adjustment, stop_color(graphs, k + 1)));
            // Corners go clockwise from the top left, so left, right, right, left blends
            // horizontally only.
            draw_list->AddRectFilledMultiColor(ImVec2(p.x + w * t0, p.y), ImVec2(p.x + w * t1, p.y + height), left, right, right, left);
        }
    }
    ImGui::EndPopup();
    return false;
}

// Returns the clicked swatch, or all zeros when nothing was picked. Palette entries are opaque, so
// an alpha above 0 tells a pick, even a near-black one, from no pick.
ImVec4 PresetColorButtonsPopup(float ui_scale) {
    ImVec4 chosen(0.0f, 0.0f, 0.0f, 0.0f);
    if (!ImGui::BeginPopup("color_swatch_popup")) return chosen;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
    for (uint32_t i = 0; i < kColorPaletteSize; ++i) {
        const uint32_t color = vyr_color_palette[i];
        const ImVec4 swatch = ImGui::ColorConvertU32ToFloat4(color);
        char label[24];
        // The ID comes from the colour itself, so palette entries must stay distinct or two
        // buttons would share one ID.
        snprintf(label, sizeof(label), "##%u", color);
        if (ImGui::ColorButton(label, ImVec4(swatch.x, swatch.y, swatch.z, 1.0f), 0, ImVec2(25.0f * ui_scale, 25.0f * ui_scale))) {
            // The loop carries on after a click, so the style pop and EndPopup below still run.
            chosen = swatch;
            ImGui::CloseCurrentPopup();
        }
        // Every swatch but the last of a row keeps the next one on its line; with rows of 8, index
        // 7 would end the first row.
        if (i % kColorPaletteRow != kColorPaletteRow - 1) ImGui::SameLine();
    }
    ImGui::PopStyleVar();
    ImGui::EndPopup();
    return chosen;
}

} // namespace vyr_editor
