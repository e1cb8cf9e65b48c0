// The editor's interface answers input from the frame after the first, before the GPU particles'
// compute is built: on a software GPU building it takes seconds (more under load), and it is built
// on a thread of its own beside the frames. Here the build is held until the story lets it go:
// meanwhile frames go on and the File menu opens and is drawn; once let go, the compute and the
// particle pool are made, and an emitter turned to Run on GPU is simulated there as on the CPU. A
// close while the build is held waits for it and shuts down cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "editor.h"
#include "gpu_particles/gpu_validation.h"
#include "document/edit_door.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using vyr_editor::editor;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr auto kLongestHold = std::chrono::seconds(30); // a build the frames wait for ends the test, not the run
constexpr size_t kMenuPixels = 1000;                      // pixels of the menu's rectangle the opened menu changes at the least
constexpr const char* kLibrary = "###effect_library_tab"; // the Library window, titled by its library

// The held build: it waits for the story's word (at most `g_hold`), then builds.
std::mutex g_gate_lock;
std::condition_variable g_gate;
bool g_let_go = false;
bool g_built = false; // the held build has built
std::chrono::milliseconds g_hold = kLongestHold;

vesk_compute_handle held_build(vesk_device_t* device, vesk_shader_handle shader) {
    std::unique_lock<std::mutex> lock(g_gate_lock);
    g_gate.wait_for(lock, g_hold, [] { return g_let_go; });
    lock.unlock();
    const vesk_compute_handle compute = vesk_CreateCompute(device, shader);
    lock.lock();
    g_built = true;
    return compute;
}

void hold_builds(std::chrono::milliseconds hold) {
    std::lock_guard<std::mutex> lock(g_gate_lock);
    g_let_go = false;
    g_built = false;
    g_hold = hold;
    editor.preview.gpu_compute_build.builder = held_build; // the editor object starts each run as constructed
}

void let_go() {
    std::lock_guard<std::mutex> lock(g_gate_lock);
    g_let_go = true;
    g_gate.notify_all();
}

bool held_build_done() {
    std::lock_guard<std::mutex> lock(g_gate_lock);
    return g_built;
}

// Opens the Fire's Flames in the Library window as a person does (its arrow, unless it is open, then its row).
vyr_effect_descriptor_s* select_flames(scenario* s) {
    scenario_item row, flames;
    EXPECT_TRUE(scenario_wait_item(s, {kLibrary, "Fire"}, &row)) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    if (!scenario_find(s, {kLibrary, "Flames"}, &flames)) scenario_click_at(s, ImVec2(row.rect.Min.x + 10.0f, row.rect.GetCenter().y));
    EXPECT_TRUE(scenario_click(s, {kLibrary, "Flames"})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    return editor.selection.edited_emitter;
}

class LiveStart : public test_kit::DisplaySuite {};

TEST_F(LiveStart, TheMenuOpensWhileTheGpuParticleComputeIsBuiltThenGpuEmittersMatchTheCpu) {
    test_kit::temporary_folder folder;
    hold_builds(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestHold));
    const auto start = std::chrono::steady_clock::now();
    // A first start: the sample library opens with its fire playing.
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        // The first frame is drawn and the build has begun, held.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLongestHold) << "the first frame waited for the build";
        EXPECT_TRUE(editor.preview.gpu_particles_tried);
        const int first = scenario_frame_count(s);
        // The samples open and their notice is answered, the File menu opens and is drawn.
        ASSERT_TRUE(scenario_until(s, 240, [] { return editor.selection.edited_effect != nullptr; }, "the samples' fire"));
        ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the samples' notice"));
        ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
        scenario_frames(s, 2);
        test_kit::screenshot before, after;
        ASSERT_TRUE(scenario_shoot(s, &before));
        ASSERT_TRUE(scenario_menu(s, {"File"})) << scenario_last_error(s);
        scenario_item item;
        ASSERT_TRUE(scenario_wait_item(s, {nullptr, "Open Library"}, &item, 10)) << scenario_last_error(s) << scenario_labels(s, nullptr);
        scenario_frames(s, 2);
        ASSERT_TRUE(scenario_shoot(s, &after));
        const ImRect menu = scenario_window_rect(s, item.window.c_str());
        EXPECT_GT(scenario_pixels_changed(scenario_crop(before, menu), scenario_crop(after, menu), 24), kMenuPixels) << "the menu was not drawn";
        EXPECT_GT(scenario_frame_count(s), first + 2);
        // All of it while the build is held: no compute yet, nor a pool.
        EXPECT_FALSE(vesk_IsValidHandle(editor.preview.gpu_particles.compute));
        EXPECT_EQ(editor.preview.gpu_particles.pool, nullptr);
        ASSERT_TRUE(scenario_click(s, {"##MainMenuBar", "File"})) << scenario_last_error(s); // closes the menu
        scenario_frames(s, 2);
        let_go();
        ASSERT_TRUE(scenario_until(s, 6000, [] { return editor.preview.gpu_particles.pool != nullptr; }, "the GPU particle pool"));
        EXPECT_TRUE(vesk_IsValidHandle(editor.preview.gpu_particles.compute));

        // The fire's flames turned to Run on GPU are simulated on the compute built beside the frames:
        // the status bar counts them, and the GPU-versus-CPU check finds them where the CPU has them.
        ASSERT_NE(select_flames(s), nullptr);
        scenario_item run_on_gpu;
        if (!scenario_find(s, {"Properties", "Run on GPU"}, &run_on_gpu)) {
            ASSERT_TRUE(scenario_click(s, {"Properties", "Emitter Options"})) << scenario_last_error(s);
        }
        ASSERT_TRUE(scenario_click(s, {"Properties", "Run on GPU"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
        EXPECT_TRUE(scenario_until(s, 600, [] { return editor.preview.gpu_particle_count > 0; }, "GPU particles"));
        scenario_frames(s, 2);
        EXPECT_FALSE(scenario_text_shown(s, "Status", "GPU Particles: 0")) << scenario_texts(s, "Status");
        vyr_editor::StartGPUValidation(vyr_editor::PreviewListenerContextOf(&editor)); // the debug window's Validate button
        ASSERT_NE(editor.preview.gpu_validation.state, (int32_t)vyr_editor::GPUValidation_Idle) << editor.preview.gpu_validation.status;
        EXPECT_TRUE(scenario_until(s, 3000, [] { return editor.preview.gpu_validation.state == vyr_editor::GPUValidation_Idle; }, "the check's end"));
        EXPECT_EQ(editor.preview.gpu_validation.status, vyr_editor::kGPUValidationPassedText);
        EXPECT_FALSE(editor.preview.gpu_validation.results.empty());
        // The change saved (into the samples' copy in the run's own folder): the close asks nothing.
        scenario_key(s, "ctrl+s");
        scenario_frames(s, 10);
    });
    let_go(); // a story that ended early leaves no build waiting
}

TEST_F(LiveStart, AClosedWindowWaitsForTheBuildAndShutsDownCleanly) {
    test_kit::temporary_folder folder;
    hold_builds(std::chrono::milliseconds(3000)); // never let go: the close comes while the build is held
    bool building_at_close = false;
    const scenario_result result = scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, false), [&](scenario* s) {
        EXPECT_TRUE(editor.preview.gpu_particles_tried);
        building_at_close = !held_build_done() && editor.preview.gpu_particles.pool == nullptr;
    });
    EXPECT_TRUE(building_at_close) << "the build ended before the close";
    // The close waited for the build and freed what it made with the rest (scenario_play checks that
    // the shutdown was clean and the validation layer silent, a pipeline left undestroyed included).
    EXPECT_TRUE(held_build_done());
    EXPECT_NE(result.console.find("Successful shutdown of Vyrelight."), std::string::npos) << result.console;
}

} // namespace
