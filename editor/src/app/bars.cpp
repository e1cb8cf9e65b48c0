// The tool bar under the main menu ("MenuBar") and the status bar along the bottom edge ("Status"):
// two fixed, borderless bars of abutting items, re-placed every frame.
#include "app/interface_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/orchestrator_contexts.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "preview/preview.h"
#include "settings/settings.h"
#include "interface/interface.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/screen.h"
#include "library/library_context.h"
#include "panes/dock_host.h"
#include "shapes/shape_encoder.h"

namespace vyr_editor {

// Draws both bars from the state handed in through the CommandContext and turns button presses
// into file, library or preview actions. Each bar runs the same sequence: begin_bar opens the
// window and pushes the look, the items follow, then pop_bar_look, SetWindowPos and End close it
// in that order. The items share one row because the helpers leave the cursor on it with SameLine,
// so the next helper simply continues there. Nothing is kept between frames here: which edit
// buttons work comes from the library pane's flags, and the status figures from the preview, the
// shape encoder and the app.
constexpr float kBarHeight = 37.0f;
constexpr float kToolButtonWidth = 30.0f;
constexpr float kBarSeparatorWidth = 10.0f;
constexpr float kBarSeparatorHeight = 5.0f;
constexpr float kNextFrameRaise = 4.0f;
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// The counts pushed here, three colours and one style variable, must equal those popped in
// pop_bar_look, or the look leaks into later windows.
static void push_bar_look() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    // SameLine advances by the item spacing, so zero makes neighbouring buttons touch; gaps come
    // only from bar_separator.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
}

static void pop_bar_look() {
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(1);
}

// Opens a bar window of the full screen width and pushes the bar look; false (window ended) when
// there is nothing to draw.
static bool begin_bar(PaneLayer* panes, float ui_scale, const char* name) {
    // Applies to the next window begun, so it has to precede BeginClearedWindow. With a scale of
    // 1.5 the bar is 37 * 1.5 = 55.5 pixels high.
    ImGui::SetNextWindowSize(ImVec2(ScreenWidth(), kBarHeight * ui_scale), ImGuiCond_Always);
    if (!BeginClearedWindow(panes, name, nullptr, kBarFlags)) {
        // The look is not pushed yet on this path, so a caller that gets false just returns and
        // must call neither pop_bar_look nor End.
        ImGui::End();
        return false;
    }
    push_bar_look();
    return true;
}

// Expects the cursor to be on the row already and leaves it there. At scale 2 the glyph stands
// between two gaps of 20 pixels each.
static void bar_separator(float s) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 0.1f));
    ImGui::Dummy(ImVec2(kBarSeparatorWidth * s, kBarSeparatorHeight));
    ImGui::SameLine();
    ImGui::TextUnformatted(kIconSeparator);
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(kBarSeparatorWidth * s, kBarSeparatorHeight));
    ImGui::SameLine();
    ImGui::PopStyleColor(1);
}

// A tool bar button showing `glyph`, with its tooltip; true when pressed. A disabled one neither
// reacts nor shows its tooltip.
static bool tool_button(const Interface& ui, const Settings& settings, const char* glyph, EditorToolTip tooltip, bool enabled) {
    // The button is submitted in both states so that the row keeps its layout; the same `enabled`
    // test below closes what DisableNext opened.
    if (!enabled) DisableNext();
    bool pressed = ImGui::Button(glyph, ImVec2(kToolButtonWidth * ui.ui_scale, 0));
    ImGui::SameLine();
    if (!enabled) {
        EndDisable();
        return false;
    }
    ShowToolTip(&ui, &settings, tooltip);
    return pressed;
}

// Buttons are tested in drawing order and each acts at once when pressed, while the bar's window
// is still open.
void DrawMenuBar(const CommandContext& context) {
    const Interface& ui = *context.ui;
    const Settings& settings = *context.settings;
    const float s = ui.ui_scale;
    const LibraryPane& edit = *context.library_pane;
    if (!begin_bar(context.panes, s, "MenuBar")) return;
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() - 3.0f, ImGui::GetCursorPosY() - 3.0f));

    // Each button runs its command, the library's, as the menu item of the same name does.
    if (tool_button(ui, settings, kIconNew, ToolTip_NewLibrary, true)) AskNewLibrary(context.files);
    if (tool_button(ui, settings, kIconOpen, ToolTip_OpenLibrary, true)) MenuOpen(context.files);
    if (tool_button(ui, settings, kIconSave, ToolTip_SaveLibrary, true)) MenuSave(context.files);
    bar_separator(s);
    if (tool_button(ui, settings, kIconCopy, ToolTip_Copy, edit.edit_has_selection)) RunLibraryCommand<MenuCopy>(context);
    if (tool_button(ui, settings, kIconCut, ToolTip_Cut, edit.edit_has_selection)) RunLibraryCommand<MenuCut>(context);
    if (tool_button(ui, settings, kIconPaste, ToolTip_Paste, edit.edit_can_paste)) RunLibraryCommand<MenuPaste>(context);
    bar_separator(s);
    if (tool_button(ui, settings, kIconMoveUp, ToolTip_MoveUp, edit.edit_can_move_up)) RunLibraryCommand<MenuMoveUp>(context);
    if (tool_button(ui, settings, kIconMoveDown, ToolTip_MoveDown, edit.edit_can_move_down)) RunLibraryCommand<MenuMoveDown>(context);

    pop_bar_look();
    // SetWindowPos moves the current window, so it must come before End. The main menu's height as
    // y puts the bar directly beneath it.
    ImGui::SetWindowPos(ImVec2(0, ui.menu_bar_height), ImGuiCond_Always);
    ImGui::End();
}

// Whether the preview stage's current list of active effects holds any.
static bool preview_has_effects(const Preview& preview) {
    // The stage is tested first because it can be null; the count is then not asked for.
    return preview.preview_stage && vyr_GetEffectCount(preview.preview_stage) > 0;
}

// Age in milliseconds of the preview effect, truncated toward zero.
static int32_t preview_effect_ms(const Preview& preview) {
    const vyr_effect_state_s* effect = vyr_GetRunningEffect(preview.preview_stage, preview.preview_effect);
    // When no effect is found the age reads as 0 instead of dereferencing null.
    return effect ? (int32_t)effect->age : 0;
}

// Reads the preview stage without a test of its own: call it only after preview_has_effects
// returned true.
static void status_playing(const Preview& preview, float s) {
    bar_separator(s);
    ImGui::Text("Now Playing: %s", preview.now_playing_text.text);
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("CPU Particles: %i", (int32_t)vyr_GetParticleCount(preview.preview_stage));
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("GPU Particles: %u", preview.gpu_particle_count);
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("Ribbons: %i", (int32_t)vyr_GetRibbonCount(preview.preview_stage));
    ImGui::SameLine();
}

static void status_paused(Preview* preview, float s, bool has_effects) {
    bar_separator(s);
    ImGui::Text("PAUSED");
    ImGui::SameLine();
    // Without effects there is no age to show and nothing to step, so the row ends after the word.
    if (!has_effects) return;
    ImGui::Text(" - %i millisecs", preview_effect_ms(*preview));
    ImGui::SameLine();
    bar_separator(s);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - kNextFrameRaise);
    // Only raises the request; the step itself is not taken while the bar is being drawn.
    if (ImGui::Button("Next Frame (N)")) preview->step_requested = true;
    ImGui::SameLine();
}

static void status_fps(uint32_t fps, float s) {
    bar_separator(s);
    ImGui::Text("FPS: %u", fps);
    ImGui::SameLine();
}

// The positive case is tested first: 5 reads "Every 5 seconds". Of the remaining values only
// kAutoplayNever means disabled, and the others wait for the effect's end.
static void status_autoplay(int32_t autoplay_effect) {
    if (autoplay_effect > 0)
        ImGui::Text("Autoplay Effect: Every %i seconds", autoplay_effect);
    else if (autoplay_effect == kAutoplayNever)
        ImGui::Text("Autoplay Effect: Disabled");
    else
        ImGui::Text("Autoplay Effect: When Effect Ends");
    ImGui::SameLine();
}

void DrawStatusBar(const CommandContext& context) {
    const float s = context.ui->ui_scale;
    Preview* preview = context.preview;
    if (!begin_bar(context.panes, s, "Status")) return;
    status_autoplay(preview->autoplay_effect);
    // The count is read once, so the number tested and the number shown agree; zero leaves the
    // item out.
    if (uint32_t jobs = ShapeEncodeCount()) {
        bar_separator(s);
        ImGui::Text("%s Processing shapes (%u)", kIconInformation, jobs);
        ImGui::SameLine();
    }
    if (preview->preview_trail_mode) {
        bar_separator(s);
        if (preview->trail_mode_hint_seconds != 0)
            ImGui::Text("Trail Mode Active (Timeout: %i)", preview->trail_mode_hint_seconds);
        else
            ImGui::Text("Trail Mode Active");
        ImGui::SameLine();
    }
    // With a file operation pending, or outside live mode, only the frame rate follows and the
    // preview stage is not read.
    if (context.jobs->file_op_pending || preview->preview_mode != PreviewMode_Live) {
        status_fps(context.app->fps, s);
    } else {
        // Asked once and used for both parts. A paused preview with effects shows the playing
        // figures as well as the paused part, which replaces only the frame rate.
        bool has_effects = preview_has_effects(*preview);
        if (has_effects) status_playing(*preview, s);
        if (preview->paused)
            status_paused(preview, s, has_effects);
        else
            status_fps(context.app->fps, s);
    }
    pop_bar_look();
    // Uses the window's actual height: on a screen 1080 high, a bar of 37 starts at y = 1043.
    ImGui::SetWindowPos(ImVec2(0, ScreenHeight() - ImGui::GetWindowHeight()), ImGuiCond_Always);
    ImGui::End();
}

} // namespace vyr_editor
