// The debug window drawn through the GUI test driver: its readouts, the validation row while a check
// runs, the lines of a running GPU effect's particle group and of the ranges it moved out of, and no
// statistics taken while the window is collapsed.
#include "support/editor/editor_gui_fixture.h"
#include "support/vyr/library_builder.h"
#include "viewport/debug_window.h"

namespace {

using test_kit::EditorGuiTest;

int g_stats_calls = 0;

vyr_gpu_particle_stats_s* counting_stats(vyr_gpu_particle_stats_s* stats, vyr_stage_s*) {
    ++g_stats_calls;
    stats->capacity = 4096;
    stats->range_slots = 512;
    stats->groups_with_range = 2;
    stats->alive = 300;
    stats->groups_without_range = 1;
    stats->unplaced_spawns = 9;
    return stats;
}

class DebugWindowTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        g_stats_calls = 0;
        editor->preview.gpu_stats_source = counting_stats;
        draw = [this] {
            if (collapse) ImGui::SetNextWindowCollapsed(true, ImGuiCond_Always);
            DrawDebug(PreviewListenerContextOf(editor.get()), &editor->ui, editor->app.context);
        };
    }
    void TearDown() override {
        if (stage || library) FreeGpuFountain(); // after a failed assertion
        EditorGuiTest::TearDown();
    }

    // The preview's stage holding a one-emitter GPU fountain (at user spawn locations when
    // `locations`), made from a library of its own; both freed by FreeGpuFountain.
    uint32_t StartGpuFountain(bool locations, uint32_t gpu_capacity) {
        AllowLibraries();
        editor->preview.gpu_stats_source = vyr_GetGPUParticleStats;
        library = vyr_CreateLibrary();
        vyr_effect_descriptor_s* effect = test_kit::Fountain(library, "Sparks", 1, 300.0f, 500.0f, 2.0f);
        effect->children.data[0]->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        if (locations) effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        else effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 2000;
        info.gpu_particle_capacity = gpu_capacity;
        stage = vyr_CreateStage(info);
        if (!stage) return VYR_INVALID_EFFECT_HANDLE;
        editor->preview.preview_stage = stage;
        return vyr__add_effect_to_stage(stage, effect);
    }

    void FreeGpuFountain() {
        editor->preview.preview_stage = nullptr;
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        stage = nullptr;
        library = nullptr;
        vyrCurrentContext->stages.free(); // the stage registry's memory
        vyr__free_graph_lookups();
    }

    bool collapse = false;
    vyr_library_s* library = nullptr;
    vyr_stage_s* stage = nullptr;
};

TEST_F(DebugWindowTest, ShowsValuesPoolAndResults) {
    editor->ui.debug_values.SetIndex(1, {"Updates", 2.0f});
    editor->ui.debug_values.SetIndex(2, {"Lerp", 0.5f});
    vyr_editor::GPUValidationResult row = {};
    row.label = "Fire";
    row.verdict = vyr_editor::kGPUValidationStragglers;
    row.over_tolerance_count = 3;
    editor->preview.gpu_validation.results.push_back(row);
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Updates: 2.000000"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Lerp: 0.500000"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Mouse: "));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Fire: matched, 3 rounding stragglers"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "GPU pool: 512 / 4096 slots, 2 rings, 300 live"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Blocked emitters: 1, Dropped spawns: 9"));
    Click("Debug", "Print frame graph");
    EXPECT_TRUE(editor->ui.print_frame_graph_requested);
    Click("Debug", "GPU profiling");
    EXPECT_FALSE(editor->preview.gpu_profiling_enabled);
}

TEST_F(DebugWindowTest, ValidationControlsDoNotReactWhileACheckRuns) {
    editor->preview.gpu_validation.state = vyr_editor::GPUValidation_Running;
    editor->preview.gpu_validation.status = "Running";
    Step(2);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {"Debug", "Validate GPU Simulation"}));
    Click("Debug", "Validate GPU Simulation");
    EXPECT_EQ(editor->preview.gpu_validation.status, "Running");
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Running"));

    editor->preview.gpu_validation.state = vyr_editor::GPUValidation_Idle;
    Step();
    Click("Debug", "Validate GPU Simulation");
    // Without a renderer there is no GPU simulation to check.
    EXPECT_EQ(editor->preview.gpu_validation.status, "Needs an effect in the preview and the GPU simulation on.");
}

// A fountain running on the GPU in a preview stage with GPU capacity: its group's lines show the
// emitter, its range in the pool, the ring's size and the tracking batches.
TEST_F(DebugWindowTest, ARunningGPUEffectShowsItsGroupLines) {
    ASSERT_NE(StartGpuFountain(false, 1000), VYR_INVALID_EFFECT_HANDLE);
    for (int tick = 0; tick < 12; ++tick) vyr_UpdateStage(stage, 1000.0 / 60.0);
    vyr_CompleteStageWork(stage);
    vyr_gpu_particle_stats_s stats = {};
    vyr_GetGPUParticleStats(&stats, stage);
    ASSERT_EQ(stats.groups_with_range, 1u);
    ASSERT_GT(stats.alive, 0u);
    Step(2);
    const vyr_gpu_particle_group_s& group = stage->gpu_groups.data[0];
    char line[128];
    snprintf(line, sizeof line, "GPU pool: %u / %u slots, 1 rings, %u live", stats.range_slots, stats.capacity, stats.alive);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;
    snprintf(line, sizeof line, "Group: emitter %u,", group.emitter);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;
    snprintf(line, sizeof line, "Base: %u, Capacity: %u", group.range_start, group.range_capacity);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;
    snprintf(line, sizeof line, "Current Size: %u", stats.alive);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", "Tracking batches: "));
    FreeGpuFountain();
}

// A GPU fountain at a user spawn location gains a second one while its particles live: its range
// moves, and the old range shows beside the live one, first until the move is taken in a frame,
// then until that frame is released, still after the effect has ended; released, it goes from the
// window.
TEST_F(DebugWindowTest, HeldRangesShowBesideTheLiveOnesUntilReleased) {
    const uint32_t handle = StartGpuFountain(true, 2048);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    const vyr_vec3_t places[2] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};
    ASSERT_NE(vyr_AddSpawnLocation(stage, handle, &places[0], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    vyr_gpu_particle_frame_s frame;
    for (int tick = 0; tick < 12; ++tick) {
        vyr_UpdateStage(stage, 1000.0 / 60.0);
        ASSERT_TRUE(vyr_GetGPUParticleFrame(stage, &frame));
        vyr_ReleaseGPUParticleRanges(stage, frame.frame_number);
    }
    Step(2);
    EXPECT_FALSE(gui_driver_text_shown(driver, "Debug", "Held: ")) << "nothing held before the move";

    ASSERT_NE(vyr_AddSpawnLocation(stage, handle, &places[1], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    vyr_UpdateStage(stage, 1000.0 / 60.0);
    vyr_CompleteStageWork(stage);
    ASSERT_EQ(stage->gpu_range_moves.size, 1u);
    const vyr_gpu_range_move_s move = stage->gpu_range_moves.data[0];
    const vyr_gpu_particle_group_s& group = stage->gpu_groups.data[0];
    Step(2);
    char line[160];
    snprintf(line, sizeof line, "Base: %u, Capacity: %u", group.range_start, group.range_capacity);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;
    snprintf(line, sizeof line, "Held: Base: %u, Capacity: %u, until its move is taken", move.old_start, move.old_capacity);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;

    ASSERT_TRUE(vyr_GetGPUParticleFrame(stage, &frame));
    ASSERT_EQ(frame.range_move_count, 1u);
    Step(2);
    snprintf(line, sizeof line, "Held: Base: %u, Capacity: %u, until frame %u is released", move.old_start, move.old_capacity, frame.frame_number);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;

    // The effect ends: its group goes, the range a taken frame reported stays held under its emitter.
    const uint32_t emitter = group.emitter;
    vyr_HardExpireEffect(stage, handle);
    vyr_UpdateStage(stage, 1000.0 / 60.0);
    vyr_CompleteStageWork(stage);
    vyr_gpu_particle_stats_s stats = {};
    ASSERT_EQ(vyr_GetGPUParticleStats(&stats, stage)->groups_with_range, 0u);
    Step(2);
    snprintf(line, sizeof line, "Released emitter %u: Held: Base: %u, Capacity: %u, until frame %u is released", emitter, move.old_start,
             move.old_capacity, frame.frame_number);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Debug", line)) << line;

    EXPECT_EQ(vyr_ReleaseGPUParticleRanges(stage, frame.frame_number), 1u);
    Step(2);
    EXPECT_FALSE(gui_driver_text_shown(driver, "Debug", "Held: ")) << "a released range is no longer listed";
    FreeGpuFountain();
}

TEST_F(DebugWindowTest, ACollapsedWindowTakesNoStatistics) {
    Step(2);
    EXPECT_GT(g_stats_calls, 0);
    collapse = true;
    Step(2);
    int calls = g_stats_calls;
    Step(5);
    EXPECT_EQ(g_stats_calls, calls);
    EXPECT_FALSE(gui_driver_text_shown(driver, "Debug", "GPU pool"));
}

} // namespace
