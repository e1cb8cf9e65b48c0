// Showing the tooltips and filling their table (see tooltips.h; the texts are in tooltip_texts.cpp).
#include "interface/tooltips.h"

#include <imgui.h>

#include "interface/interface.h"
#include "interface/icons.h"
#include "settings/settings.h"

namespace vyr_editor {

// Fills a table of static texts indexed by tooltip number and draws the entry for the hovered
// control. LoadToolTips has to run first: on an empty table a lookup gives "" and the tooltip
// shows its icon alone. Both show functions ask ImGui about the item submitted last, so they
// belong directly after their control.
constexpr const char* kToolTipIcon = "\xEF\x88\x86  "; // U+F206 and two blanks before the text

void LoadToolTips(ToolTips* tooltips) {
    vyr_vector_t<const char*>& texts = tooltips->texts;
    if (texts.capacity < ToolTip_Count) texts.reserve(ToolTip_Count);
    texts.clear();
    // Each slot starts as "", so a member absent from the text list still yields a printable
    // string.
    for (uint32_t tip = 0; tip < ToolTip_Count; ++tip) texts.push_back("");
    for (uint32_t i = 0; i < kToolTipTextCount; ++i) {
        // Placed by member number, not by list position: a number of 540 or more is skipped, and a
        // repeated member keeps its last text.
        if (kToolTipTexts[i].tip < ToolTip_Count) texts[kToolTipTexts[i].tip] = kToolTipTexts[i].text;
    }
}

const char* ToolTipTextOf(const ToolTips& tooltips, EditorToolTip tip) {
    return tip < tooltips.texts.size ? tooltips.texts.data[tip] : "";
}

static void draw_tooltip(const Interface* ui, EditorToolTip tip) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kToolTipWrapFontSizes);
    ImGui::TextUnformatted(kToolTipIcon);
    ImGui::SameLine();
    ImGui::TextUnformatted(ToolTipTextOf(ui->tooltips, tip));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void ShowToolTip(const Interface* ui, const Settings* settings, EditorToolTip tip, bool force) {
    if (!ImGui::IsItemHovered()) return; // a disabled item is never hovered here
    // `force` bypasses the setting only; the hover test above still applies.
    if (!force && !SettingBool(*settings, "show_tool_tips")) return;
    draw_tooltip(ui, tip);
}

void ShowToolTipIfDisabled(const Interface* ui, const Settings* settings, EditorToolTip tip, bool show) {
    if (!show || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    if (!SettingBool(*settings, "show_tool_tips")) return;
    draw_tooltip(ui, tip);
}

void ReleaseToolTips(ToolTips* tooltips) { tooltips->texts.free(); }

} // namespace vyr_editor
