// Running a story against the editor: the editor on the main thread, the story on its own, taking
// turns at the frame hook.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/program.h"
#include "editor.h"
#include "support/editor/scenario.h"
#include "support/editor/scenario_state.h"
#include "support/temporary_folder.h"
#include "support/editor/user_folders.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"

scenario* g_scenario = nullptr;

void scenario__fail(scenario* s, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s->error = text;
}

namespace {

constexpr int kCloseFramesAfterFailure = 20; // a failed story may leave a question open: the run ends soon
constexpr double kWakeSeconds = 60.0;       // a resting editor draws the frame its input wakes within this
constexpr int kFileWorkSeconds = 180;       // the frames of a file operation are not counted by a wait for this long

// The main thread, after each frame: counts it and runs the story's frame hook; at its own pace it
// only tells the waiting story; else once the frames the story asked for have run it does the
// story's work for the main thread, hands the turn to the story and waits for it back. After the
// story, it watches the close request take effect.
void on_frame(void* user) {
    scenario* s = (scenario*)user;
    std::unique_lock<std::mutex> lock(s->lock);
    s->frames++;
    s->clock_frames.store(s->frames, std::memory_order_relaxed);
    if (s->story_done) {
        const int bound = testing::Test::HasFailure() ? kCloseFramesAfterFailure : s->desc.close_frames;
        // Not while the file operation runs: its thread may wait for a request that only a frame
        // serves, and the close joins it (a person's close is refused then).
        if (!s->close_forced && s->close_frame != 0 && s->frames - s->close_frame >= bound && !vyr_editor::editor.jobs.file_op_pending) {
            ADD_FAILURE() << "the editor did not close within " << bound << " frames of the close request";
            s->close_forced = true;
            vyr_editor::SetCloseFlag(&vyr_editor::editor.app, true);
        }
        return;
    }
    if (!s->hooks_installed) {
        s->hooks_installed = true;
        scenario__install_probe(s);
        scenario__install_dialogs(s);
    }
    if (s->own_pace) { // the story may be ending meanwhile: its hooks wait for the frames it lets run
        s->turn_changed.notify_all();
        return;
    }
    if (s->frame_hook) s->frame_hook();
    if (--s->frames_left > 0 || s->interface_frames < s->interface_frames_wanted) return;
    if (s->main_work) {
        s->main_work();
        s->main_work = nullptr;
    }
    s->story_turn = true;
    s->turn_changed.notify_all();
    s->turn_changed.wait(lock, [s] { return !s->story_turn || s->story_done; });
}

// After each frame's interface ticks: the story's interface hook.
void on_interface(void* user) {
    scenario* s = (scenario*)user;
    std::lock_guard<std::mutex> lock(s->lock);
    if (s->interface_hook && !s->story_done && !s->own_pace) s->interface_hook();
}

// The notifications' clock of a story that asked for the frame clock.
uint32_t frame_clock_ms() {
    const scenario* s = g_scenario;
    if (!s) return vyr_editor::RealtimeMs();
    return s->clock_base_ms + (uint32_t)s->clock_frames.load(std::memory_order_relaxed) * kScenarioFrameClockMs;
}

// Once the main loop has returned: the validation layer's count, and the story is let finish
// before the editor is released under it.
void before_shutdown(void* user) {
    scenario* s = (scenario*)user;
    vesk_device_t* device = vyr_editor::editor.app.device;
    std::unique_lock<std::mutex> lock(s->lock);
    s->validation_messages = vesk_GetValidationErrorCount(device);
    s->validation_on = (device->flags & vesk_device_flag_validation) != 0;
    s->closed_on_request = s->close_frame != 0 && !s->close_forced;
    s->editor_closed = true;
    s->turn_changed.notify_all();
    s->turn_changed.wait(lock, [s] { return s->story_done; });
    scenario__remove_probe(s);
    vyr_editor::editor.notifications.clock_ms = vyr_editor::RealtimeMs;
}

// The story's thread: waits for the first frame, plays the story, and sends the close request (the
// editor may be parked or resting) unless the story sent one.
void play_story(scenario* s, const std::function<void(scenario*)>* story) {
    bool closed = false;
    {
        std::unique_lock<std::mutex> lock(s->lock);
        s->turn_changed.wait(lock, [s] { return s->story_turn || s->editor_closed; });
        closed = s->editor_closed;
    }
    if (closed) {
        ADD_FAILURE() << "the editor ended before its first frame";
    } else {
        scenario__open_input(s);
        (*story)(s);
        scenario__close_input(s);
    }
    bool close = false;
    {
        // The hooks may use the story's variables, which are gone now.
        std::lock_guard<std::mutex> lock(s->lock);
        s->main_work = s->frame_hook = s->interface_hook = nullptr;
        close = !s->editor_closed && s->close_frame == 0;
        if (close) s->close_frame = s->frames;
    }
    if (close) scenario__send_close_request(s);
    std::lock_guard<std::mutex> lock(s->lock);
    s->story_done = true;
    s->story_turn = false;
    s->own_pace = false;
    s->turn_changed.notify_all();
}

// What the editor prints is captured while it runs, and with it GoogleTest's report of a failure:
// failures are said again on the standard error as they happen.
class FailuresToStandardError : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.failed()) fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?", result.line_number(), result.message());
    }
};

} // namespace

scenario_result scenario_run(const scenario_desc& desc, const std::function<void(scenario*)>& story) {
    scenario_result result;
    test_kit::keep_validation_layer_loaded();
    test_kit::watchdog guard(desc.watchdog_seconds, "a scenario's run of the editor");
    const auto start = std::chrono::steady_clock::now();
    scenario* s = new scenario;
    s->desc = desc;
    g_scenario = s;

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(desc.working_folder.empty() ? desc.folder : desc.working_folder);
    std::string program = "vyr_editor";
    std::string argument = desc.library;
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = desc.library.empty() ? 1 : 2;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation | vesk_device_flag_synchronization_validation |
                          vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(desc.resources).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.interface_hook = on_interface;
    launch.before_shutdown = before_shutdown;
    launch.frame_hook_user = s;
    launch.keep_drawing = !desc.rests; // the frames are the story's clock
    // The user's folders (settings, the log, the sample copy) are the run's own, in its folder.
    test_kit::scoped_variable config_home("XDG_CONFIG_HOME", (desc.folder + "/config").c_str());
    test_kit::scoped_variable state_home("XDG_STATE_HOME", (desc.folder + "/state").c_str());
    test_kit::scoped_variable data_home("XDG_DATA_HOME", (desc.folder + "/data").c_str());
    std::vector<std::unique_ptr<test_kit::scoped_variable>> variables;
    for (const std::string& entry : desc.environment) {
        const size_t equals = entry.find('=');
        variables.push_back(std::make_unique<test_kit::scoped_variable>(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str()));
    }

    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    FailuresToStandardError* failures = new FailuresToStandardError;
    listeners.Append(failures);
    std::thread story_thread(play_story, s, &story);
    testing::internal::CaptureStdout();
    result.exit_code = vyr_editor::RunEditor(launch);
    result.console = testing::internal::GetCapturedStdout();
    {
        // A run that could not start never drew a frame nor shut down through the hook.
        std::lock_guard<std::mutex> lock(s->lock);
        s->editor_closed = true;
        s->turn_changed.notify_all();
    }
    story_thread.join();
    delete listeners.Release(failures);

    std::filesystem::current_path(previous);
    result.frames = s->frames;
    result.closed_on_request = s->closed_on_request;
    result.validation_messages = s->validation_messages;
    result.validation_on = s->validation_on;
    result.log = test_kit::read_text_file(desc.folder + "/state/Vyrelight/vesk_log.txt");
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_scenario = nullptr;
    delete s;
    return result;
}

std::string scenario_settings(int width, int height, bool first_run, const std::string& more) {
    return std::string("first_run=") + (first_run ? "1" : "0") + "\nload_last_file=0\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=" +
           std::to_string(width) + "\nwindow_height=" + std::to_string(height) +
           "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n" + more;
}

scenario_result scenario_play(const std::string& folder, const std::string& display, const std::string& settings,
                              const std::function<void(scenario*)>& story) {
    scenario_desc desc;
    desc.folder = folder;
    desc.display = display;
    return scenario_play(desc, settings, story);
}

scenario_result scenario_play(const scenario_desc& desc, const std::string& settings, const std::function<void(scenario*)>& story) {
    std::filesystem::create_directories(desc.folder + "/config/Vyrelight");
    EXPECT_TRUE(test_kit::WriteFile(desc.folder + "/config/Vyrelight/config.cfg", settings));
    const scenario_result result = scenario_run(desc, story);
    scenario_expect_clean(result);
    printf("[ story    ] %d frames in %.1f s\n", result.frames, result.seconds);
    return result;
}

void scenario_expect_clean(const scenario_result& result) {
    EXPECT_EQ(result.exit_code, vyr_editor::kExitOk) << result.console;
    EXPECT_TRUE(result.closed_on_request);
    EXPECT_TRUE(result.validation_on);
    EXPECT_EQ(result.validation_messages, 0u) << result.log;
}

//-------------------------------------------------------------------------------------------------
// Frames and waiting
//-------------------------------------------------------------------------------------------------

void scenario_frames(scenario* s, int frames) {
    std::unique_lock<std::mutex> lock(s->lock);
    if (s->editor_closed) return;
    s->own_pace = false;
    s->frames_left = frames < 1 ? 1 : frames;
    s->interface_frames_wanted = s->interface_frames + s->frames_left;
    s->story_turn = false;
    s->turn_changed.notify_all();
    const auto parked = [s] { return s->story_turn || s->editor_closed; };
    // A resting editor draws when input wakes it: one that never does is said before the watchdog ends the run.
    if (s->desc.rests && !s->turn_changed.wait_for(lock, std::chrono::duration<double>(kWakeSeconds), parked))
        ADD_FAILURE() << "the resting editor drew no frame for " << kWakeSeconds << " s (frame " << s->frames << ")";
    s->turn_changed.wait(lock, parked);
}

bool scenario_until(scenario* s, int frames, const std::function<bool()>& condition, const char* what) {
    // The frames drawn while the editor's file operation runs are not counted: its thread opens or
    // saves at the machine's pace while the main thread draws the "File" modal's cheap frames, many
    // more of them on a loaded machine. An operation that never ends fails the wait after a while.
    const auto file_work_limit = std::chrono::steady_clock::now() + std::chrono::seconds(kFileWorkSeconds);
    for (int counted = 0;;) {
        if (condition()) return true;
        if (counted == frames) break;
        const bool file_work = vyr_editor::editor.jobs.file_op_pending && std::chrono::steady_clock::now() < file_work_limit;
        scenario_frames(s, 1);
        if (!file_work) counted++;
    }
    ADD_FAILURE() << "waited " << frames << " frames for " << what;
    return false;
}

int scenario_frame_count(scenario* s) {
    std::lock_guard<std::mutex> lock(s->lock);
    return s->frames;
}

const char* scenario_last_error(const scenario* s) { return s->error.c_str(); }

//-------------------------------------------------------------------------------------------------
// The editor's own thread
//-------------------------------------------------------------------------------------------------

void scenario_on_main(scenario* s, const std::function<void()>& work) {
    {
        std::lock_guard<std::mutex> lock(s->lock);
        s->main_work = work;
    }
    scenario_frames(s, 1);
}

void scenario_on_frame(scenario* s, const std::function<void()>& hook) {
    std::lock_guard<std::mutex> lock(s->lock);
    s->frame_hook = hook;
}

void scenario_on_interface(scenario* s, const std::function<void()>& hook) {
    std::lock_guard<std::mutex> lock(s->lock);
    s->interface_hook = hook;
}

void scenario_frame_clock(scenario* s, uint32_t skip_ms) {
    std::lock_guard<std::mutex> lock(s->lock);
    s->clock_base_ms = vyr_editor::RealtimeMs() + skip_ms - (uint32_t)s->frames * kScenarioFrameClockMs;
    s->clock_frames.store(s->frames, std::memory_order_relaxed);
    vyr_editor::editor.notifications.clock_ms = frame_clock_ms;
}

//-------------------------------------------------------------------------------------------------
// A resting editor
//-------------------------------------------------------------------------------------------------

namespace {

using steady = std::chrono::steady_clock;

// Lets the editor go at its own pace (the lock held).
void let_go(scenario* s) {
    s->own_pace = true;
    s->story_turn = false;
    s->turn_changed.notify_all();
}

} // namespace

bool scenario_rest(scenario* s, double quiet, double limit) {
    std::unique_lock<std::mutex> lock(s->lock);
    let_go(s);
    const steady::time_point start = steady::now(), end = start + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(limit));
    const steady::duration quiet_time = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(quiet));
    int last = s->frames;
    steady::time_point last_frame = start;
    while (!s->editor_closed) {
        s->turn_changed.wait_until(lock, std::min(last_frame + quiet_time, end), [&] { return s->frames != last || s->editor_closed; });
        const steady::time_point now = steady::now();
        if (s->frames != last) {
            last = s->frames;
            last_frame = now;
        } else if (now - last_frame >= quiet_time) {
            return true;
        }
        if (now >= end) break;
    }
    return false;
}

int scenario_frames_within(scenario* s, double seconds) {
    std::unique_lock<std::mutex> lock(s->lock);
    let_go(s);
    const int before = s->frames;
    const steady::time_point end = steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
    s->turn_changed.wait_until(lock, end, [s] { return s->editor_closed; });
    return s->frames - before;
}

bool scenario_frames_past(scenario* s, int count, double limit) {
    std::unique_lock<std::mutex> lock(s->lock);
    let_go(s);
    return s->turn_changed.wait_for(lock, std::chrono::duration<double>(limit), [s, count] { return s->frames > count || s->editor_closed; }) &&
           s->frames > count;
}
