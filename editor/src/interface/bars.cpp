// The tool bar under the main menu ("MenuBar") and the status bar along the bottom edge ("Status"):
// two fixed, borderless bars of abutting items, re-placed every frame.
#include "editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/labels.h"
#include "interface/screen.h"

namespace vyr_editor {

// Height before scaling; begin_bar multiplies it by the interface scale, so a scale of 1.5 gives
// 55.5 pixels.
constexpr float kBarHeight = 37.0f;
constexpr float kToolButtonWidth = 30.0f;
// Used on both sides of the separator glyph, so a separator takes 20 pixels plus the glyph at
// scale 1.
constexpr float kBarSeparatorWidth = 10.0f;
constexpr float kBarSeparatorHeight = 5.0f;
constexpr float kNextFrameRaise = 4.0f;
// NoMove only stops the user from dragging a bar; the SetWindowPos calls at the end of each bar
// still place it.
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// Icon glyphs of the bars (UTF-8).
constexpr const char* kIconNew = "\xEF\x95\x95";        // U+F555
constexpr const char* kIconOpen = "\xEF\x94\xA3";       // U+F523
constexpr const char* kIconSave = "\xEF\x8F\x84";       // U+F3C4
constexpr const char* kIconCopy = "\xEF\x93\x8C";       // U+F4CC
constexpr const char* kIconCut = "\xEF\x93\x94";        // U+F4D4
constexpr const char* kIconPaste = "\xEF\x9A\x87";      // U+F687
constexpr const char* kIconMoveUp = "\xEF\x94\xAE";     // U+F52E
constexpr const char* kIconMoveDown = "\xEF\x8E\xB8";   // U+F3B8
constexpr const char* kIconSeparator = "\xEF\x8F\xB0";  // U+F3F0
constexpr const char* kIconShapes = "\xEF\x84\xA9";     // U+F129

constexpr const char* kNewLibraryQuestion =
    "There are unsaved changes, do you want to save them before creating a new library?";

// One tool bar button: its glyph, command, tooltip.
struct ToolButton {
    // Also the button's ImGui label and so its ID: two buttons in one bar must not share a glyph.
    const char* glyph;
    // Takes only Editor methods without arguments or result, called on the editor that draws the
    // bar.
    void (Editor::*command)();
    uint32_t tooltip_id;
    const char* tooltip;
};

// Clears the idle button and border colours but leaves the hover and pressed colours alone, so
// buttons still show a response. Zero spacing together with SameLine makes the items touch.
static void push_bar_look() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
}

// The counts must match push_bar_look: three colours and one style variable. Change both together,
// or the styles leak into other windows.
static void pop_bar_look() {
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(1);
}

// Opens a bar window of the full screen width and pushes the bar look; false (window ended) when
// there is nothing to draw.
static bool begin_bar(const Editor* editor, const char* name) {
    // Must come before Begin, because it applies to the next window opened.
    ImGui::SetNextWindowSize(ImVec2(ScreenWidth(editor), kBarHeight * editor->ui_scale), ImGuiCond_Always);
    // ImGui needs End even when Begin returns false. The look is not pushed yet at this point, so
    // a caller that gets false must return without popping or ending anything.
    if (!ImGui::Begin(name, nullptr, kBarFlags)) {
        ImGui::End();
        return false;
    }
    push_bar_look();
    return true;
}

// Expects the cursor to be on the bar's line already and leaves it there, so the next item can
// follow directly.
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

// A tool bar button; a disabled one neither reacts nor shows its tooltip.
static void tool_button(Editor* editor, const ToolButton& button, bool enabled) {
    // Opens the span that EndDisable closes below; both hang on the same flag, which keeps ImGui's
    // stacks balanced.
    if (!enabled) DisableNext();
    bool pressed = ImGui::Button(button.glyph, ImVec2(kToolButtonWidth * editor->ui_scale, 0));
    ImGui::SameLine();
    if (!enabled) {
        EndDisable();
        return;
    }
    // SameLine adds no item, so the button is still ImGui's last item when the tooltip is handled.
    editor->ShowToolTip(button.tooltip_id, button.tooltip);
    // The command runs at once, in the middle of the bar, so buttons drawn after it read their
    // enabled flags from the state it leaves.
    if (pressed) (editor->*button.command)();
}

// New library: ask first when the open library has unsaved changes.
static void new_library_command(Editor* editor) {
    // Without an open library there is nothing to save, so the request goes straight through.
    // Otherwise only the question is recorded here and no library is requested.
    if (editor->library && editor->library->unsaved_changes) {
        editor->confirm_save_requested = true;
        editor->confirm_save_message = kNewLibraryQuestion;
        editor->confirm_save_action = 1;
        return;
    }
    editor->RequestNewLibrary();
}

// Draws the buttons from left to right in three groups, each item ending with SameLine. The flags
// that enable editing commands are read afresh every frame.
void Editor::DrawMenuBar() {
    float s = ui_scale;
    if (!begin_bar(this, "MenuBar")) return;
    // Moves the first button 3 pixels left and up, unscaled: a cursor at 8, 8 starts at 5, 5.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() - 3.0f, ImGui::GetCursorPosY() - 3.0f));

    // Not a ToolButton, because its command is a free function that may ask first, not an Editor
    // method.
    bool pressed_new = ImGui::Button(kIconNew, ImVec2(kToolButtonWidth * s, 0));
    ImGui::SameLine();
    ShowToolTip(445, "Create a new effect library, unsaved changes in the currently opened library will be lost.");
    if (pressed_new) new_library_command(this);
    tool_button(this, {kIconOpen, &Editor::MenuOpen, 446, "Load a new library into the editor. Unsaved changes in the currently opened library will be lost."}, true);
    tool_button(this, {kIconSave, &Editor::MenuSave, 447, "Save the library, will save as if the library hasn't been saved yet."}, true);
    bar_separator(s);
    tool_button(this, {kIconCopy, &Editor::MenuCopy, 449, "Copy the selected effect/emitter to the clipboard."}, edit_has_selection);
    tool_button(this, {kIconCut, &Editor::MenuCut, 448, "Cut the selected effect/emitter to the clipboard."}, edit_has_selection);
    tool_button(this, {kIconPaste, &Editor::MenuPaste, 450, "Paste the effect/emitter in the clipboard."}, edit_can_paste);
    bar_separator(s);
    tool_button(this, {kIconMoveUp, &Editor::MenuMoveUp, 451, "Move the selected effect/emitter up in the order."}, edit_can_move_up);
    tool_button(this, {kIconMoveDown, &Editor::MenuMoveDown, 452, "Move the selected effect/emitter down in the order."}, edit_can_move_down);

    // The look was pushed after Begin, so it has to be popped before End.
    pop_bar_look();
    ImGui::SetWindowPos(ImVec2(0, menu_bar_height), ImGuiCond_Always);
    ImGui::End();
}

// Whether the preview stage's current list of active effects holds any.
static bool preview_has_effects(const Editor* editor) {
    // The null test comes first, so the count is never asked of a missing stage.
    return editor->preview_stage && vyr_GetEffectCount(editor->preview_stage) > 0;
}

// Age in milliseconds of the preview effect, truncated toward zero.
static int32_t preview_effect_ms(const Editor* editor) {
    // The low 16 bits of the handle are the slot: 0x00030005 gives slot 5.
    uint32_t slot = editor->preview_effect & 0xFFFFu;
    // The stage is not tested here; the caller must know that the preview has effects, which
    // implies a stage. A slot past the end gives an age of 0.
    const vyr_stage_s* stage = editor->preview_stage;
    if (slot >= stage->effect_states.size) return 0;
    return (int32_t)stage->effect_states.data[slot].age;
}

// Reads the stage without a null test, so call it only after preview_has_effects returned true.
static void status_playing(Editor* editor, float s) {
    bar_separator(s);
    ImGui::Text("Now Playing: %s", editor->now_playing_text.text);
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("CPU Particles: %i", (int32_t)vyr_GetParticleCount(editor->preview_stage));
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("GPU Particles: %u", editor->gpu_particle_count);
    ImGui::SameLine();
    bar_separator(s);
    ImGui::Text("Ribbons: %i", (int32_t)vyr_GetRibbonCount(editor->preview_stage));
    ImGui::SameLine();
}

// Without effects it stops after "PAUSED", as there is no age to show and nothing to step.
static void status_paused(Editor* editor, float s, bool has_effects) {
    bar_separator(s);
    ImGui::Text("PAUSED");
    ImGui::SameLine();
    if (!has_effects) return;
    ImGui::Text(" - %i millisecs", preview_effect_ms(editor));
    ImGui::SameLine();
    bar_separator(s);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - kNextFrameRaise);
    // Only raises a request; the preview is not advanced while the bar is being drawn.
    if (ImGui::Button("Next Frame (N)")) editor->step_requested = true;
    ImGui::SameLine();
}

static void status_fps(Editor* editor, float s) {
    bar_separator(s);
    ImGui::Text("FPS: %u", editor->fps);
    ImGui::SameLine();
}

void Editor::DrawStatusBar() {
    float s = ui_scale;
    if (!begin_bar(this, "Status")) return;
    // The sign selects the mode: 5 means every 5 seconds, 0 is off and a negative value waits for
    // the effect to end.
    if (autoplay_effect > 0)
        ImGui::Text("Autoplay Effect: Every %i seconds", autoplay_effect);
    else if (autoplay_effect == 0)
        ImGui::Text("Autoplay Effect: Disabled");
    else
        ImGui::Text("Autoplay Effect: When Effect Ends");
    ImGui::SameLine();
    // The count is read once, so the number shown is the one that was tested; at 0 the item is
    // left out.
    if (uint32_t jobs = ShapeEncodeCount()) {
        bar_separator(s);
        ImGui::Text("%s Processing shapes (%u)", kIconShapes, jobs);
        ImGui::SameLine();
    }
    if (preview_trail_mode) {
        bar_separator(s);
        if (trail_mode_hint_seconds != 0)
            ImGui::Text("Trail Mode Active (Timeout: %i)", trail_mode_hint_seconds);
        else
            ImGui::Text("Trail Mode Active");
        ImGui::SameLine();
    }
    // In this case the preview stage is not read at all and only the frame rate is shown.
    if (file_op_pending || preview_mode != 0) {
        status_fps(this, s);
    } else {
        // Found once for both calls below. A paused preview with effects still shows its counts,
        // but "PAUSED" takes the place of the frame rate.
        bool has_effects = preview_has_effects(this);
        if (has_effects) status_playing(this, s);
        if (paused)
            status_paused(this, s, has_effects);
        else
            status_fps(this, s);
    }
    pop_bar_look();
    // Uses the window's actual height, so the bar meets the bottom edge: a screen of 1080 and a
    // bar of 37 give 1043.
    ImGui::SetWindowPos(ImVec2(0, ScreenHeight(this) - ImGui::GetWindowHeight()), ImGuiCond_Always);
    ImGui::End();
}

} // namespace vyr_editor
