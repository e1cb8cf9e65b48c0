// A scenario's first steps on the samples' fire, as a person starts: the first run's notice closed,
// then Fire opened by its arrow in the Library window and one of its emitters clicked.
#pragma once

#include <gtest/gtest.h>

#include "editor.h"
#include "support/editor/scenario.h"

namespace test_kit {

constexpr int kSampleFireStartFrames = 240; // the sample library is open and its fire playing by then
constexpr const char* kLibraryTab = "###effect_library_tab";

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

} // namespace test_kit
