// The "Insights" window: the report of the effect, emitter or ribbon emitter selected in the library,
// kept in the descriptor's record and rebuilt only when an edit marked it stale or the restriction
// notes it was built for changed; drawn as Markdown, or as its read-only Markdown text.
#include "help/help.h"

#include <string>

#include <imgui.h>

#include "document/history.h"
#include "insights/insights.h"
#include "interface/icons.h"
#include "interface/widgets.h"
#include "platform/update_rate.h"
#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

constexpr const char* kInsightsWindow = "Insights";

void draw_hint() {
    ImGui::BeginGroupPanel(ImVec2(-1.0f, 0.0f), "%s", kIconUnavailable);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted("The insights tab is where you can get an overview about how an effect or emitter is setup. Click on an effect or emitter in "
                           "the library and the insights will show up here.");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::EndGroupPanel();
}

} // namespace

uint64_t InsightsRestrictionHash(vyr_effect_descriptor_s* descriptor) {
    if (descriptor->type != vyr_type_effect) return EmitterRestrictions(descriptor);
    uint64_t hash = EffectRestrictions(descriptor);
    for (vyr_effect_descriptor_s* child : descriptor->children)
        if (child) hash = hash * 31u + EmitterRestrictions(child);
    return hash;
}

void DrawInsights(const HelpContext& context) {
    Help* help = context.help;
    if (!help->show_insights_window) return;
    if (!ImGui::Begin(kInsightsWindow, &help->show_insights_window)) {
        ImGui::End();
        return;
    }
    vyr_effect_descriptor_s* selected = context.edit.selection->selected_tree_node;
    EmitterData* data = selected && selected->type < vyr_type_folder ? GetEmitterData(context.edit.history, selected) : nullptr;
    if (!data) {
        draw_hint();
        ImGui::End();
        return;
    }
    const uint64_t hash = InsightsRestrictionHash(selected);
    if (!StreamHasText(&data->insights_report) || data->insights_stale || data->insights_hash != hash) {
        // Rebuilt this frame, shown from the next.
        data->insights_hash = hash;
        data->insights_stale = 0;
        const float interval_ms = context.update_rate->update_interval_ms;
        const InsightInputs inputs = GatherInsightInputs(context.edit.history, context.edit.selection, interval_ms, selected);
        CreateInsights(&data->insights_report, selected, &inputs);
        ImGui::End();
        return;
    }
    const float top = ImGui::GetCursorPosY();
    vyr_stream_s* report = &data->insights_report;
    if (data->insights_raw_view) {
        if (ImGui::Button((std::string(kIconRenderedText) + "###edit_notes").c_str())) data->insights_raw_view = 0;
        // Selectable and copyable, never changed.
        ImGui::InputTextMultiline("###MarkDown", report->data, report->size, ImVec2(-1.0f, -1.0f), ImGuiInputTextFlags_ReadOnly);
    } else {
        DrawMarkdown(report->data, report->size, &context.markdown);
        if (HoverCornerButton((std::string(kIconEditText) + "###edit_notes").c_str(), top)) data->insights_raw_view = 1;
    }
    ImGui::End();
}

} // namespace vyr_editor
