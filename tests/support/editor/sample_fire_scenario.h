// A scenario's first steps on the samples' fire, as a person starts: the first run's notice closed,
// then Fire opened by its arrow in the Library window and one of its emitters clicked.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor.h"
#include "support/editor/scenario.h"

namespace test_kit {

constexpr int kSampleFireStartFrames = 240; // the sample library is open and its fire playing by then
constexpr const char* kLibraryTab = "###effect_library_tab";
constexpr const char* kDockHost = "Vyrelight Docspace"; // the window holding the panes' tabs

// The samples' fire (its edited effect) with `emitter` clicked and edited; null, with the failure
// added, when a step could not be taken.
inline vyr_effect_descriptor_s* ClickSampleFireEmitter(scenario* s, const char* emitter, vyr_effect_descriptor_s** fire) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (!scenario_until(s, kSampleFireStartFrames, [&] { return editor.selection.edited_effect != nullptr; }, "the samples' fire") ||
        !scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the notice") ||
        !scenario_click(s, {nullptr, "OK"})) {
        ADD_FAILURE() << scenario_last_error(s);
        return nullptr;
    }
    *fire = editor.selection.edited_effect;
    if (!scenario_open_row(s, {kLibraryTab, "Fire"}) || !scenario_click(s, {kLibraryTab, emitter})) {
        ADD_FAILURE() << scenario_last_error(s) << scenario_labels(s, kLibraryTab);
        return nullptr;
    }
    if (!editor.selection.edited_emitter) ADD_FAILURE() << emitter << " is not edited after its click";
    return editor.selection.edited_emitter;
}

// A shot of the window with the preview stopped by the playback tool bar's Stop (back at the effect's
// start, paused, with its seed) and stepped on by `steps` updates (N, the next frame), so it shows what
// the effect's state draws then; the pointer is taken off the panes first.
inline bool ShootStoppedPreview(scenario* s, int steps, test_kit::screenshot* shot) {
    if (!scenario_click(s, {"Preview", "##preview_stop"})) {
        ADD_FAILURE() << scenario_last_error(s);
        return false;
    }
    for (int i = 0; i < steps; ++i) scenario_key(s, "n");
    const ImRect status = scenario_window_rect(s, "Status");
    scenario_move(s, ImVec2(status.Min.x + 4.0f, status.GetCenter().y));
    scenario_frames(s, 4);
    return scenario_shoot(s, shot);
}

// Particle Behaviour Overtime and its Particle Size opened in the Properties window, and Base Size
// dragged 10 pixels to the right: one revision of the edited effect. False, with the failure added,
// when a step could not be taken.
inline bool DragBaseSize(scenario* s) {
    if (!scenario_click(s, {"Properties", "Particle Behaviour Overtime"}) || !scenario_click(s, {"Properties", "Particle Size"})) {
        ADD_FAILURE() << scenario_last_error(s);
        return false;
    }
    if (!scenario_drag(s, {"Properties", "Base Size##base"}, ImVec2(10.0f, 0.0f), 2)) {
        ADD_FAILURE() << scenario_last_error(s);
        return false;
    }
    return true;
}

// The edited effect's sprite sheet exported as a person exports it, with the settings it has: the
// Export tab, its Save button, the file dialog answered with `path`, Export Animation; true once the
// file is there (else false, with the failure added).
inline bool ExportSheetFromExportTab(scenario* s, const std::string& path) {
    if (!scenario_click(s, {kDockHost, "Export"}) || !scenario_click(s, {"Export", "Save##save_animation"})) {
        ADD_FAILURE() << scenario_last_error(s) << scenario_labels(s, nullptr);
        return false;
    }
    scenario_answer_dialog(s, path);
    if (!scenario_click(s, {nullptr, "Export Animation"})) {
        ADD_FAILURE() << scenario_last_error(s);
        return false;
    }
    return scenario_until(s, 120, [&] { return std::filesystem::exists(path); }, "the exported sheet");
}

// Lit pixels of the Preview window's canvas now.
inline size_t PreviewLitPixels(scenario* s) {
    test_kit::screenshot shot;
    if (!scenario_shoot(s, &shot)) {
        ADD_FAILURE() << "no screenshot";
        return 0;
    }
    return scenario_lit_pixels(shot, scenario_preview_canvas(s));
}

} // namespace test_kit
