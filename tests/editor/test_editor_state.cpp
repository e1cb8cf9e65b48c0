// The editor state: a new editor's defaults, the update timing, the curve editor's scaling and the
// one global instance.
#include <string.h>

#include <memory>

#include <gtest/gtest.h>

#include "editor.h"

namespace {

using vyr_editor::Editor;

// Copies the four bytes of a float into an integer so that a test can compare exact bit patterns.
// Unlike ==, this tells 0.0 from -0.0 and lets a NaN match itself. The memcpy avoids reading a
// float through an integer pointer, which the language leaves undefined.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One row of the defaults table, with both sides held as double so that integers, flags and floats
// share one loop. A double holds any 32-bit integer or float exactly, so the casts lose nothing.
// It can't hold every 64-bit integer, so such members need checks of their own.
struct NumberCase {
    const char* member;
    double actual;
    double expected;
};

TEST(EditorState, NewEditorHoldsTheDefaults) {
    // No particle-library context exists here: constructing the editor must not need one.
    ASSERT_EQ(vyrGetAllocator(), nullptr);
    // The ASSERT above leaves the test when an allocator exists, so this constructor runs only
    // with none in place.
    auto editor = std::make_unique<Editor>();
    const Editor& e = *editor;

    // The comparison is exact, so a float default that binary can't represent needs the f suffix:
    // 0.4f widened to double is not 0.4, while 0.5 or 75.0 is the same either way. The rows also
    // tell index types apart: a signed -1 becomes -1.0, but an unsigned index with all bits set
    // becomes 4294967295.0, written as 0xFFFFFFFFu.
    const NumberCase numbers[] = {
        {"file_op", (double)e.file_op, 1},
        {"file_op_result", (double)e.file_op_result, 0},
        {"gpu_profiling_enabled", (double)e.gpu_profiling_enabled, 1},
        {"gpu_validation_updates", (double)e.gpu_validation_updates, 120},
        {"gpu_validation_effect", (double)e.gpu_validation_effect, 0xFFFFFFFFu},
        {"gpu_particle_emitter_index", (double)e.gpu_particle_emitter_index, -1},
        {"gpu_instance_index", (double)e.gpu_instance_index, -1},
        {"gizmo_hovered_part", (double)e.gizmo_hovered_part, 6},
        {"gizmo_active_part", (double)e.gizmo_active_part, 6},
        {"path_gizmo_last_part", (double)e.path_gizmo_last_part, 6},
        {"active_force_index", (double)e.active_force_index, -1},
        {"key_repeat_delay", e.key_repeat_delay, 25.0},
        {"key_repeat_interval", e.key_repeat_interval, 5.0},
        {"key_repeat_count", e.key_repeat_count, 6.0},
        {"update_frequency", e.update_frequency, 0.0},
        {"background_image_scale[0]", e.background_image_scale[0], 1.0},
        {"background_image_scale[1]", e.background_image_scale[1], 1.0},
        {"ui_scale", e.ui_scale, 1.0},
        {"path_node_scale", e.path_node_scale, 1.0},
        {"path_line_size", e.path_line_size, 3.0},
        {"grid_scale", e.grid_scale, 1.0},
        {"grid_fade_start", e.grid_fade_start, 50.0},
        {"grid_fade_end", e.grid_fade_end, 150.0},
        {"path_extend_node_count", (double)e.path_extend_node_count, 16},
        {"preset_path_node_count", (double)e.preset_path_node_count, 32},
        {"node_influence_count", (double)e.node_influence_count, 4},
        {"spiral_start_radius", e.spiral_start_radius, 2.0},
        {"spiral_height", e.spiral_height, 8.0},
        {"wave_start_amplitude", e.wave_start_amplitude, 0.5},
        {"smoothing_iterations", (double)e.smoothing_iterations, 4},
        {"smoothing_strength", e.smoothing_strength, 0.5},
        {"free_draw_distance", e.free_draw_distance, 0.4f},
        {"path_generator_active", (double)e.path_generator_active, 1},
        {"path_generator_node", (double)e.path_generator_node, -1},
        {"path_transform.first_selected_node", (double)e.path_transform.first_selected_node, -1},
        {"path_transform.last_selected_node", (double)e.path_transform.last_selected_node, -1},
        {"library_window_counts[1]", (double)e.library_window_counts[1], 1},
        {"path_node_indexes[3]", (double)e.path_node_indexes[3], -1},
        {"pause_notification_id", (double)e.pause_notification_id, -1},
        {"camera_settings_index", (double)e.camera_settings_index, 0xFFFFFFFFu},
        {"preview_spawn_location_index", (double)e.preview_spawn_location_index, -1},
        {"preset_sub_emitter_index", (double)e.preset_sub_emitter_index, -1},
        {"preset_popup_values[5]", e.preset_popup_values[5], 1.0},
        {"current_path_attributes.attribute", (double)e.current_path_attributes.attribute, -1},
        {"shape_import_state.image_scale", e.shape_import_state.image_scale, 1.0},
        {"shape_import_format", (double)e.shape_import_format, 1},
        {"shape_import_analysis.white", (double)e.shape_import_analysis.white, 1},
        {"recovery_enabled", (double)e.recovery_enabled, 1},
        {"export_settings[1].frame_count", (double)e.export_settings[1].frame_count, 5},
        {"export_settings[0].speed", e.export_settings[0].speed, 1.0},
        {"export_settings[1].premultiply", (double)e.export_settings[1].premultiply, 1},
        {"sprite_sheet_exporter_flags[2]", (double)e.sprite_sheet_exporter_flags[2], 1},
        {"sprite_data_exporter_flags[0]", (double)e.sprite_data_exporter_flags[0], 0},
        {"drop_change.weight", e.drop_change.weight, 1.0},
        {"path_gizmo_rotation[1][1]", e.path_gizmo_rotation[1][1], 1.0},
        {"path_gizmo_rotation[0][1]", e.path_gizmo_rotation[0][1], 0.0},
        {"graph_handle_sizes[0]", e.graph_handle_sizes[0], 75.0},
        {"graph_grid_steps[0]", e.graph_grid_steps[0], 10000.0},
        {"graph_grid_steps[17]", e.graph_grid_steps[17], 0.025f},
        {"graph_values[7]", e.graph_values[7], 0.1f},
        {"graph_values[8]", e.graph_values[8], 100.0},
    };
    // EXPECT rather than ASSERT lets one run report all wrong defaults, and the member text names
    // the row, since the two numbers alone would not.
    for (const NumberCase& c : numbers) EXPECT_EQ(c.actual, c.expected) << c.member;

    // The bits stand for about 12.56638. Comparing them pins the default to one float, where a
    // rounded decimal could land on a neighbouring one.
    EXPECT_EQ(FloatBits(e.spiral_revolutions), 0x41490FE4u);
    // Compared as 64-bit integers, outside the table: as a double, ~0ull rounds up to 2^64, and so
    // do nearby smaller values, so a wrong default could pass.
    EXPECT_EQ(e.gpu_validation_location, ~0ull);
    EXPECT_EQ(e.preview_spawn_location, ~0ull);
    for (uint32_t index : e.playback_buffer_indexes) EXPECT_EQ(index, 0xFFFFFFFFu);

    // Colours, red in the low byte.
    const uint32_t colors[17] = {0xFF3296FF, 0xAF3296FF, 0xFF4BAF4B, 0x32FFFFFF, 0xC89696FF, 0xC896FF96,
                                 0xC8FF9696, 0x209696FF, 0x2096FF96, 0x20FF9696, 0x40FFFFFF, 0x1EFFFFFF,
                                 0x0FFFFFFF, 0xC80000FF, 0x6E3C3CFF, 0x32FFFFFF, 0xC8FFFFFF};
    // Compares 17 * 4 = 68 bytes, so graph_colors must hold at least that many, in this order. The
    // first entry, 0xFF3296FF, reads from the low byte up as red 0xFF, green 0x96, blue 0x32 and
    // alpha 0xFF.
    EXPECT_EQ(memcmp(e.graph_colors, colors, sizeof(colors)), 0);
    EXPECT_EQ(e.path_node_color, 0u);

    // Texts: the preset messages and the recovery file; every path empty until main sets it.
    EXPECT_STREQ(e.recovery_file_path.c_str(), "unnamed_recovery.vyr");
    // The name has 20 characters, and the NUL makes 21.
    EXPECT_EQ(e.recovery_file_path.length, 21u); // the terminating NUL counts
    EXPECT_EQ(e.confirm_save_message, "You have unsaved changes...");
    EXPECT_EQ(e.error_message, "Something went wrong");
    EXPECT_EQ(e.please_wait_message, "Please wait...");
    EXPECT_EQ(e.file_op_message, "Please wait...");
    EXPECT_EQ(e.recording_progress_text, "Please wait...");
    for (const std::string* path : {&e.base_folder, &e.config_file_path, &e.imgui_ini_path, &e.layouts_file_path,
                                    &e.shader_cache_path, &e.fonts_path, &e.docs_path, &e.docs_images_path,
                                    &e.log_file_path, &e.default_shape_name})
        EXPECT_TRUE(path->empty());
    EXPECT_EQ(e.pending_layout.length, 0u);

    // Containers own nothing, pointers are null, the atomics are clear, no thread runs.
    EXPECT_EQ(e.config.data.data, nullptr);
    EXPECT_EQ(e.notifications.data, nullptr);
    EXPECT_EQ(e.easing_curves.map.data, nullptr);
    EXPECT_EQ(e.graph_clipboard.nodes.buckets.data, nullptr);
    // The bucket size is already set although the bucket list above is still null: the constructor
    // configures the container without allocating for it.
    EXPECT_EQ(e.graph_clipboard.nodes.bucket_size, 8u);
    EXPECT_EQ(e.force_noise_graphs_clipboard[4].nodes.bucket_size, 8u);
    EXPECT_EQ(e.library, nullptr);
    EXPECT_EQ(e.preview_stage, nullptr);
    EXPECT_EQ(e.device, nullptr);
    EXPECT_EQ(e.request_code.load(), 0u);
    EXPECT_FALSE(e.library_loading.load());
    EXPECT_FALSE(e.file_op_done.load());
    // A std::thread that is still joinable when destroyed terminates the program, so an editor
    // that never started work must hold only empty threads to be released at the end of the test.
    EXPECT_FALSE(e.file_op_thread.joinable());
    EXPECT_FALSE(e.recovery_thread.joinable());
    EXPECT_FALSE(e.sprite_recording_thread.joinable());
    EXPECT_FALSE(e.spare_thread.joinable());
}

TEST(EditorState, UpdateFrequencySetsTheThreeIntervals) {
    auto editor = std::make_unique<Editor>();
    // Expected values follow ms = 1000 / f, seconds = 1 / f and us = 1000 * ms. At 60 that gives
    // 16.666666 ms, 0.016666668 s and 16666.666 us. The checks are exact, so computing a value by
    // another route, such as 1000000 / f, may round differently and fail.
    const struct {
        float frequency, ms, seconds, us;
    } cases[] = {
        {60.0f, 16.666666f, 0.016666668f, 16666.666f},
        {30.0f, 1000.0f / 30.0f, 1.0f / 30.0f, 1000.0f * (1000.0f / 30.0f)},
        {120.0f, 1000.0f / 120.0f, 1.0f / 120.0f, 1000.0f * (1000.0f / 120.0f)},
    };
    for (const auto& c : cases) {
        // The same editor takes each frequency in turn, so a call has to replace all the intervals
        // left by the one before.
        editor->SetUpdateFrequency(c.frequency);
        EXPECT_EQ(editor->update_frequency, c.frequency);
        EXPECT_EQ(editor->update_interval_ms, c.ms) << c.frequency;
        EXPECT_EQ(editor->update_interval_seconds, c.seconds) << c.frequency;
        EXPECT_EQ(editor->update_interval_us, c.us) << c.frequency;
    }
}

TEST(EditorState, GraphSizesFollowTheInterfaceScale) {
    auto editor = std::make_unique<Editor>();
    // Writing the scale changes no graph size by itself; UpdateGraphDPI has to run afterwards to
    // apply it.
    editor->ui_scale = 2.0f;
    editor->UpdateGraphDPI();
    const float sizes[6] = {120, 80, 8, 8, 10, 10};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(editor->graph_sizes[i], sizes[i]) << i;
    // Twice the default of 75 that a new editor holds at scale 1.
    EXPECT_EQ(editor->graph_handle_sizes[0], 150.0f);
    EXPECT_EQ(editor->graph_handle_sizes[1], 100.0f);
    EXPECT_EQ(editor->graph_values[5], 40.0f);
    EXPECT_EQ(editor->graph_values[6], 20.0f);
    // Scaling again starts from the unscaled sizes, not from the scaled ones.
    editor->UpdateGraphDPI();
    // Scaling the already scaled 120 by 2 would give 240 here.
    EXPECT_EQ(editor->graph_sizes[0], 120.0f);
}

TEST(EditorState, ResetClipboardForgetsTheCopiedEmitter) {
    auto editor = std::make_unique<Editor>();
    // Each field starts non-zero so that a field the reset skips shows up. The address 0x10 is
    // only a marker with no descriptor behind it, so ResetClipboard must drop the pointer without
    // reading or freeing what it points to.
    editor->emitter_properties_clipboard = {reinterpret_cast<vyr_effect_descriptor_s*>(0x10), 7, 2};
    editor->ResetClipboard();
    EXPECT_EQ(editor->emitter_properties_clipboard.emitter, nullptr);
    EXPECT_EQ(editor->emitter_properties_clipboard.key, 0u);
    EXPECT_EQ(editor->emitter_properties_clipboard.kind, 0u);
}

} // namespace
