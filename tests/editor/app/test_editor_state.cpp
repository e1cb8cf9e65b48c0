// The editor state: a new editor's defaults, the update timing, the curve editor's scaling and the
// one global instance.
#include <math.h>
#include <string.h>

#include <memory>

#include <gtest/gtest.h>

#include "editor.h"

namespace {

using vyr_editor::Editor;

// One row of the defaults table. Both values are widened to double so that integers, flags, enums
// and floats fit one table, and the member's text serves only to label a failure.
struct NumberCase {
    const char* member;
    double actual;
    double expected;
};

TEST(EditorState, NewEditorHoldsTheDefaults) {
    // No particle-library context exists here: constructing the editor must not need one.
    ASSERT_EQ(vyrGetAllocator(), nullptr);
    auto editor = std::make_unique<Editor>();
    const Editor& e = *editor;

    // The comparison below is exact, so each expected value needs the precision of the field it
    // checks. That is why graph_values[7] is given as 0.1f: widened to double it is about
    // 0.10000000149, which differs from the double 0.1. Values such as 75.0 and 100.0 are exact in
    // both types.
    const NumberCase numbers[] = {
        {"file_op", (double)e.jobs.file_op, 1},
        {"file_op_result", (double)e.jobs.file_op_result, 0},
        {"gpu_profiling_enabled", (double)e.preview.gpu_profiling_enabled, 1},
        {"gpu_validation_updates", (double)e.preview.gpu_validation.updates, 120},
        {"active_force_index", (double)e.gizmos.hints.active_force_index, -1},
        {"selected_path_node", (double)e.selection.path_node, -1},
        {"update_frequency", e.app.update_rate.update_frequency, 0.0},
        {"ui_scale", e.ui.ui_scale, 1.0},
        {"recovery_enabled", (double)e.jobs.recovery_enabled, 1},
        {"graph_handle_sizes[0]", e.curves.graph_handle_sizes[0], 75.0},
        {"graph_values[7]", e.curves.graph_values[7], 0.1f},
        {"graph_values[8]", e.curves.graph_values[8], 100.0},
    };
    // EXPECT rather than ASSERT, so one wrong default does not hide the rows after it.
    for (const NumberCase& c : numbers) EXPECT_EQ(c.actual, c.expected) << c.member;

    // Texts: the preset messages and the recovery file; every path empty until main sets it.
    EXPECT_STREQ(e.jobs.recovery_file_path.c_str(), "unnamed_recovery.vyr");
    // The text has 20 characters, 16 for "unnamed_recovery" and 4 for ".vyr", and the NUL makes
    // 21.
    EXPECT_EQ(e.jobs.recovery_file_path.length, 21u); // the terminating NUL counts
    EXPECT_EQ(e.ui.confirm_save_message, "You have unsaved changes...");
    EXPECT_EQ(e.ui.error_message, "Something went wrong");
    EXPECT_EQ(e.ui.please_wait_message, "Please wait...");
    EXPECT_EQ(e.jobs.file_op_message, "Please wait...");
    for (const std::string* path : {&e.app.base_folder, &e.settings.config_file_path, &e.window_layouts.imgui_ini_path,
                                    &e.window_layouts.layouts_file_path})
        EXPECT_TRUE(path->empty());
    EXPECT_EQ(e.window_layouts.pending_layout.length, 0u);

    // Containers own nothing, pointers are null, the atomics are clear, no thread runs.
    EXPECT_EQ(e.settings.config.data.data, nullptr);
    EXPECT_EQ(e.notifications.notifications.data, nullptr);
    EXPECT_EQ(e.names.easing_curves.map.data, nullptr);
    EXPECT_EQ(e.document.library, nullptr);
    EXPECT_EQ(e.preview.preview_stage, nullptr);
    EXPECT_EQ(e.app.device, nullptr);
    EXPECT_EQ(e.jobs.request_code.load(), 0u);
    EXPECT_FALSE(e.jobs.library_loading.load());
    EXPECT_FALSE(e.jobs.file_op_done.load());
    // A std::thread that is still joinable when destroyed ends the program, so the editor released
    // at the end of this test must hold none.
    EXPECT_FALSE(e.jobs.file_op_thread.joinable());
    EXPECT_FALSE(e.jobs.recovery_thread.joinable());
    EXPECT_FALSE(e.jobs.sprite_recording_thread.joinable());
}

TEST(EditorState, UpdateFrequencySetsTheThreeIntervals) {
    auto editor = std::make_unique<Editor>();
    // The results are compared exactly, so the expected values must round as the stored floats do.
    // Microseconds are written as 1000 times the rounded milliseconds, not as 1000000 / frequency,
    // which may differ in the last bit. At 60 updates per second that gives 16.666666 ms and
    // 16666.666 us.
    const struct {
        float frequency, ms, seconds, us;
    } cases[] = {
        {60.0f, 16.666666f, 0.016666668f, 16666.666f},
        {30.0f, 1000.0f / 30.0f, 1.0f / 30.0f, 1000.0f * (1000.0f / 30.0f)},
        {120.0f, 1000.0f / 120.0f, 1.0f / 120.0f, 1000.0f * (1000.0f / 120.0f)},
    };
    // All rows use the same editor, so each rate must also fully replace the intervals of the one
    // before.
    for (const auto& c : cases) {
        EXPECT_TRUE(SetUpdateFrequency(&editor->app.update_rate, c.frequency));
        EXPECT_EQ(editor->app.update_rate.update_frequency, c.frequency);
        EXPECT_EQ(editor->app.update_rate.update_interval_ms, c.ms) << c.frequency;
        EXPECT_EQ(editor->app.update_rate.update_interval_seconds, c.seconds) << c.frequency;
        EXPECT_EQ(editor->app.update_rate.update_interval_us, c.us) << c.frequency;
    }
}

// A rate of 0 or less (or not a number) has no interval: it is refused and the last rate stays.
TEST(EditorState, UpdateFrequencyOfZeroOrLessIsRefused) {
    auto editor = std::make_unique<Editor>();
    // Sets a known good rate first, since the checks below need something to compare the kept
    // values with.
    ASSERT_TRUE(SetUpdateFrequency(&editor->app.update_rate, 60.0f));
    // NAN and INFINITY need their own rows: NAN fails every ordered comparison, so a plain "rate
    // <= 0" would let it pass, and INFINITY is above zero but would give an interval of 0.
    const float refused[] = {0.0f, -0.0f, -30.0f, NAN, INFINITY, -INFINITY};
    for (float rate : refused) {
        EXPECT_FALSE(SetUpdateFrequency(&editor->app.update_rate, rate)) << rate;
        EXPECT_EQ(editor->app.update_rate.update_frequency, 60.0f) << rate;
        EXPECT_EQ(editor->app.update_rate.update_interval_ms, 1000.0f / 60.0f) << rate;
        EXPECT_TRUE(isfinite(editor->app.update_rate.update_interval_us)) << rate;
    }
}

TEST(EditorState, GraphSizesFollowTheInterfaceScale) {
    auto editor = std::make_unique<Editor>();
    editor->ui.ui_scale = 2.0f;
    UpdateGraphDPI(&editor->curves, editor->ui.ui_scale);
    const float sizes[6] = {120, 80, 8, 8, 10, 10};
    // Both graph_sizes and the handle sizes are expected already multiplied by the scale: the
    // first handle size goes from its default 75 to 150 at scale 2.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(editor->curves.graph_sizes[i], sizes[i]) << i;
    EXPECT_EQ(editor->curves.graph_handle_sizes[0], 150.0f);
    EXPECT_EQ(editor->curves.graph_handle_sizes[1], 100.0f);
    EXPECT_EQ(editor->curves.graph_values[5], 40.0f);
    EXPECT_EQ(editor->curves.graph_values[6], 20.0f);
    // Scaling again starts from the unscaled sizes, not from the scaled ones.
    UpdateGraphDPI(&editor->curves, editor->ui.ui_scale);
    // Had the second call multiplied the stored result, this would be 240.
    EXPECT_EQ(editor->curves.graph_sizes[0], 120.0f);
}

TEST(EditorState, ResetClipboardForgetsTheCopiedEmitter) {
    auto editor = std::make_unique<Editor>();
    // The address 0x10 is only a non-null marker and must not be dereferenced. All three fields
    // start nonzero, so a reset that missed one would show.
    editor->history.emitter_properties_clipboard = {reinterpret_cast<vyr_effect_descriptor_s*>(0x10), 7, 2};
    ResetClipboard(&editor->history);
    EXPECT_EQ(editor->history.emitter_properties_clipboard.emitter, nullptr);
    EXPECT_EQ(editor->history.emitter_properties_clipboard.key, 0u);
    EXPECT_EQ(editor->history.emitter_properties_clipboard.kind, 0u);
}

} // namespace
