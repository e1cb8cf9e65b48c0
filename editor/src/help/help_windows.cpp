// The Help window (a tool bar with back, forward and close, the keyword search, and the index of
// sections and pages with each open page drawn as Markdown), the About window and the author notes.
#include "help/help.h"

#include <string.h>

#include <imgui.h>

#include "document/history.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "panes/dock_host.h"
#include "panes/pane_ids.h"
#include "settings/settings.h"

namespace vyr_editor {

namespace {

constexpr const char* kAboutWindow = "About Vyrelight";
constexpr float kAboutWidth = 650.0f; // times the interface scale
constexpr float kAboutNarrowest = 300.0f; // the About window beside the notifications, times the interface scale
constexpr float kAboutShortest = 120.0f;
constexpr float kToolButtonWidth = 30.0f;

bool tool_button(const char* label, bool enabled, float width) {
    if (!enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.35f);
    const bool pressed = ImGui::Button(label, ImVec2(width, 0.0f)) && enabled;
    if (!enabled) ImGui::PopStyleVar();
    return pressed;
}

void draw_tool_bar(Help* help, float ui_scale) {
    const float width = kToolButtonWidth * ui_scale;
    const bool can_go_back = help->history.size && help->history_position > 0;
    const bool can_go_forward = help->history_position + 1 < help->history.size;
    if (tool_button(kIconHelpBack, can_go_back, width)) OpenHelpHistoryEntry(help, help->history_position - 1);
    ImGui::SameLine();
    if (tool_button(kIconHelpForward, can_go_forward, width)) OpenHelpHistoryEntry(help, help->history_position + 1);
    ImGui::SameLine();
    if (tool_button(kIconHelpClose, true, width)) {
        CloseAllHelpFiles(help);
        AddHelpHistory(help, 0);
    }
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSearch);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-width - ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::InputTextWithHint("##Search Help", "Search keywords", help->search, sizeof help->search) && strlen(help->search) >= 3) {
        // A search opens every matching page and its section, without touching the history.
        for (HelpFile& page : help->pages.data) {
            if (!HelpPageMatches(&page, help->search)) continue;
            page.open = true;
            if (page.section < help->sections.size) help->sections[page.section].open = true;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button(kIconFailed, ImVec2(width, 0.0f))) help->search[0] = 0;
}

void draw_page(Help* help, uint64_t key, const MarkdownConfig* config) {
    const uint32_t index = help->pages.GetIndex(key);
    if (index == VYR_NONE) return;
    HelpFile* page = &help->pages.data[index];
    ImGui::PushID((const void*)(uintptr_t)key);
    ImGui::SetNextItemOpen(page->open, ImGuiCond_Always);
    const bool open = ImGui::TreeNode(page->title.c_str());
    if (open != page->open) {
        page->open = open;
        if (open) AddHelpHistory(help, key); // opened by hand
    }
    if (page->scroll_to) {
        ImGui::SetScrollHereY(0.0f);
        page->scroll_to = false;
    }
    if (open) {
        DrawMarkdown(page->text.data, page->text.size, config);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

} // namespace

void DrawHelp(const HelpContext& context) {
    Help* help = context.help;
    draw_tool_bar(help, context.ui->ui_scale);
    const MarkdownConfig& config = context.markdown;
    if (ImGui::BeginChild("Help Sub Window")) {
        for (uint32_t s = 0; s < help->sections.size; ++s) {
            HelpSection* section = &help->sections[s];
            if (!section->pages.size) continue;
            ImGui::SetNextItemOpen(section->open, ImGuiCond_Always);
            section->open = ImGui::CollapsingHeader(section->name.c_str());
            if (!section->open) continue;
            for (uint32_t p = 0; p < section->pages.size; ++p) draw_page(help, section->pages[p], &config);
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

// The About window's heading and page, drawn with the editor's Markdown configuration `config`.
static void draw_about_text(Help* help, const Interface* ui, const MarkdownConfig& config) {
    if (ImFont* heading = ui->fonts.heading1) ImGui::PushFont(heading);
    ImGui::Text("Vyrelight Editor %s", vyrStringVersion);
    if (ui->fonts.heading1) ImGui::PopFont();
    const uint32_t index = help->pages.GetIndex(HelpPageKey(kAboutPage));
    if (index != VYR_NONE) {
        const vyr_stream_s& text = help->pages.data[index].text;
        DrawMarkdown(text.data, text.size, &config);
    }
}

// Appears without taking the focus: on a first start it opens in the frame the start-up load's
// modal first shows, which Dear ImGui 1.86 cannot order a focused new window behind. It opens over
// the Graphs window's area and fills it, so the preview stays in view: its text scrolls there above
// the checkbox and the button, which stay in view. While notifications stand over that area it gives
// them their room (narrower, or else shorter), so that they cover none of its text. Where the layout
// has no such area it opens in the middle, as tall as its text.
void DrawAbout(const HelpContext& context) {
    Help* help = context.help;
    if (!help->show_about_window) {
        help->about_placed = false;
        return;
    }
    PaneRect area = {};
    const bool beside = PaneAreaBeside(context.panes, kPaneTitles[Pane_Graphs], kPaneTitles[Pane_Preview], &area);
    if (beside) {
        const float s = context.ui->ui_scale;
        LeaveRoomForNotifications(NotificationsRoom(context.notifications), ImGui::GetStyle().ItemSpacing.x, kAboutNarrowest * s,
                                  kAboutShortest * s, &area.x, &area.y, &area.w, &area.h);
        ImGui::SetNextWindowSize(ImVec2(area.w, area.h), ImGuiCond_Always);
        if (!help->about_placed) ImGui::SetNextWindowPos(ImVec2(area.x, area.y), ImGuiCond_Always);
        help->about_placed = true;
    } else {
        ImGui::SetNextWindowSize(ImVec2(kAboutWidth * context.ui->ui_scale, 0.0f), ImGuiCond_Always);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        if (!help->about_placed) ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    if (ImGui::Begin(kAboutWindow, &help->show_about_window, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing)) {
        if (!beside) {
            draw_about_text(help, context.ui, context.markdown);
        } else {
            if (ImGui::BeginChild("##about_text", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()))) draw_about_text(help, context.ui, context.markdown);
            ImGui::EndChild();
        }
        Settings* settings = context.settings;
        const uint32_t setting = settings->config.GetIndex("show_about_at_start");
        bool on_start = setting != VYR_NONE && settings->config.data[setting].flag_value;
        if (ImGui::Checkbox("Show on Start Up", &on_start)) vyr_AddDataBool(&settings->config, "show_about_at_start", on_start);
        ImGui::SameLine();
        if (ImGui::Button("Close")) help->show_about_window = false;
    }
    ImGui::End();
}

} // namespace vyr_editor
