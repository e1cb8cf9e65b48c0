// The editor as a new designer meets it in a first hour: run whole in this process on lavapipe under
// an Xvfb display of the suite's own, its window 1600 x 1000, the validation layer on and silent:
// - the first frame a restart presents already shows the interface: the menu bar's words are in the
//   first screenshot;
// - the first start's notice saying where the sample library was copied is drawn over the About and
//   Help windows: where it lies over them, the picture changes when the notice goes;
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "app/program.h"
#include "export/sprite_export.h"
#include "panes/dock_host.h"
#include "support/editor/editor_fixture.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "support/vesk/xvfb_display.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;
constexpr uint32_t kWindowTop = 5;     // the lowest y the editor opens its window at
constexpr int kFrameLimit = 4000;      // a script not through by then has failed
constexpr int kSettleFrames = 4;       // frames for a selection, an opened section or a scroll to take effect

// One run of the editor, driven frame by frame by its script until the script says it is through.
struct FirstHourRun {
    std::string display;
    int frames = 0;
    bool done = false;
    std::function<void(FirstHourRun&)> script;           // after every rendered frame
    std::function<void(FirstHourRun&)> interface_script; // after each frame's interface, before it is drawn
    uint32_t validation_messages = 0;
    bool validation_on = false;
    std::string log_path;
};

void on_frame(void* user) {
    FirstHourRun& run = *(FirstHourRun*)user;
    run.frames += 1;
    if (!run.done && run.script) run.script(run);
    if (run.frames >= kFrameLimit && !run.done) {
        ADD_FAILURE() << "the script was not through after " << kFrameLimit << " frames";
        run.done = true;
    }
    // The window closes once no background work runs (a library may still be loading).
    if (run.done && !BackgroundWorkPending(vyr_editor::editor.jobs)) SetCloseFlag(&vyr_editor::editor.app, true);
}

// Runs the editor in `folder` (its settings there) until the run's script is through.
int run_editor(const temporary_folder& folder, FirstHourRun* run, std::string* console, const std::string& library = std::string()) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    std::string program = "vyr_editor", argument = library;
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = library.empty() ? 1 : 2;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation | vesk_device_flag_synchronization_validation |
                          vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.interface_hook = [](void* user) {
        FirstHourRun& run = *(FirstHourRun*)user;
        if (!run.done && run.interface_script) run.interface_script(run);
    };
    launch.before_shutdown = [](void* user) {
        FirstHourRun& run = *(FirstHourRun*)user;
        vesk_device_t* device = vyr_editor::editor.app.device;
        run.validation_messages = vesk_GetValidationErrorCount(device);
        run.validation_on = (device->flags & vesk_device_flag_validation) != 0;
    };
    launch.keep_drawing = true; // the frames are the script's clock
    launch.frame_hook_user = run;
    const char* data_home = getenv("XDG_DATA_HOME");
    const std::string previous_data_home = data_home ? data_home : "";
    setenv("XDG_DATA_HOME", folder.at("data").c_str(), 1); // where a first run copies the samples
    testing::internal::CaptureStdout();
    const int code = vyr_editor::RunEditor(launch);
    *console = testing::internal::GetCapturedStdout();
    if (data_home) setenv("XDG_DATA_HOME", previous_data_home.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::filesystem::current_path(previous);
    run->log_path = folder.at("vesk_log.txt");
    return code;
}

// The settings of a 1600 x 1000 window at the screen's corner, and `more`.
void write_settings(const temporary_folder& folder, const std::string& more) {
    WriteFile(folder.at("config.cfg"), "window_maximised=0\nwindow_width=" + std::to_string(kWindowWidth) + "\nwindow_height=" +
                                           std::to_string(kWindowHeight) + "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n" + more);
}

// The screen as it shows now, once the GPU has finished the frames asked for.
test_kit::screenshot shoot(const FirstHourRun& run, const char* name) {
    test_kit::screenshot shot;
    vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
    EXPECT_TRUE(test_kit::take_screenshot(run.display, std::string(testing::TempDir()) + name, &shot));
    return shot;
}

int channel(uint32_t rgb, int shift) { return (int)(rgb >> shift & 0xFF); }
int colour_difference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, abs(channel(a, shift) - channel(b, shift)));
    return most;
}

// The pixels of `area` (window coordinates) that differ between two screenshots by more than a
// small tolerance.
size_t pixels_changed(const test_kit::screenshot& a, const test_kit::screenshot& b, const ImRect& area) {
    size_t changed = 0;
    for (uint32_t y = (uint32_t)area.Min.y; y < (uint32_t)area.Max.y; ++y)
        for (uint32_t x = (uint32_t)area.Min.x; x < (uint32_t)area.Max.x; ++x)
            if (colour_difference(a.at(x, y + kWindowTop), b.at(x, y + kWindowTop)) > 40) changed++;
    return changed;
}

ImRect window_rect(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active ? window->Rect() : ImRect();
}

ImRect overlap(ImRect a, const ImRect& b) {
    a.ClipWithFull(b);
    return a.GetWidth() > 0.0f && a.GetHeight() > 0.0f ? a : ImRect();
}

class EditorFirstHour : public testing::Test {
protected:
    static inline test_kit::xvfb_display* display = nullptr;
    static void SetUpTestSuite() {
        test_kit::keep_validation_layer_loaded();
        display = new test_kit::xvfb_display("1920x1080x24");
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(display->ready()); }
    // Runs the editor to the end of the script and checks that it shut down cleanly and silently.
    void Run(const temporary_folder& folder, FirstHourRun* run, const std::string& library = std::string()) {
        run->display = display->name;
        std::string console;
        EXPECT_EQ(run_editor(folder, run, &console, library), vyr_editor::kExitOk) << console;
        EXPECT_TRUE(run->validation_on);
        EXPECT_EQ(run->validation_messages, 0u) << read_text_file(run->log_path);
    }
};

// Saves a library of one fountain as `name` in the folder; its path, empty on failure.
std::string save_fountain_library(const temporary_folder& folder, const char* name) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    vyr_library_s* library = vyr_CreateLibrary();
    std::string path = folder.at(name);
    if (library) test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
    if (!library || !vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr)) path.clear();
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return path;
}

// A restart that opens the last library: the very first frame it presents shows the menu bar's
// words (light text on the bar), not an empty frame of the window's background.
TEST_F(EditorFirstHour, TheFirstFrameOfARestartShowsTheInterface) {
    test_kit::watchdog guard(180, "a restart's first frame");
    temporary_folder folder;
    const std::string library = save_fountain_library(folder, "Fountain.vyr");
    ASSERT_FALSE(library.empty());
    write_settings(folder, "first_run=0\nload_last_file=1\nload_last_file_path=" + library + "\nshow_about_at_start=1\n");
    test_kit::screenshot first;
    float menu_bar_height = 0.0f;
    FirstHourRun run;
    run.script = [&](FirstHourRun& r) {
        first = shoot(r, "vyr_first_frame.xwd");
        menu_bar_height = vyr_editor::editor.ui.menu_bar_height;
        r.done = true;
    };
    Run(folder, &run);
    ASSERT_GE(first.width, (uint32_t)kWindowWidth);
    ASSERT_GT(menu_bar_height, 10.0f);
    size_t words = 0; // light pixels of the menu's words
    for (uint32_t y = kWindowTop; y < kWindowTop + (uint32_t)menu_bar_height; ++y)
        for (uint32_t x = 0; x < 400; ++x)
            if (channel(first.at(x, y), 0) > 160 && channel(first.at(x, y), 8) > 160 && channel(first.at(x, y), 16) > 160) words++;
    EXPECT_GT(words, 100u) << "the first frame shows no menu bar";
}

// A new designer's first start: the notice saying where the sample library was copied rises at the
// lower right, where the About and Help windows of the first start lie. Where it lies over them,
// the screen changes when the notice goes: it was drawn over them, not hidden behind them.
TEST_F(EditorFirstHour, TheFirstStartsNoticeIsDrawnOverTheAboutAndHelpWindows) {
    test_kit::watchdog guard(240, "the first start's notice");
    temporary_folder folder;
    write_settings(folder, "first_run=1\n");
    test_kit::screenshot with_notice, without_notice;
    ImRect notice, about, help;
    std::string title;
    int cleared_frame = 0;
    FirstHourRun run;
    run.script = [&](FirstHourRun& r) {
        vyr_editor::Notifications& notifications = vyr_editor::editor.notifications;
        if (cleared_frame == 0) {
            std::lock_guard<std::mutex> lock(notifications.notifications_lock);
            if (notifications.notifications.empty() || !GImGui->OpenPopupStack.empty()) return; // the library's load modal is up
            const vyr_editor::Notification& first = notifications.notifications[0];
            if (first.frames_drawn < 30) return; // risen most of the way
            title = first.title.c_str();
            notice = window_rect(("notification##" + std::to_string(first.id)).c_str());
            about = window_rect("About Vyrelight");
            help = window_rect("Help");
            with_notice = shoot(r, "vyr_notice.xwd");
            for (vyr_editor::Notification& n : notifications.notifications) n.message.Free();
            notifications.notifications.clear();
            cleared_frame = r.frames;
        } else if (r.frames == cleared_frame + kSettleFrames) {
            without_notice = shoot(r, "vyr_no_notice.xwd");
            r.done = true;
        }
    };
    Run(folder, &run);
    EXPECT_EQ(title, "Sample library");
    ASSERT_GE(with_notice.width, (uint32_t)kWindowWidth);
    ASSERT_GE(without_notice.width, (uint32_t)kWindowWidth);
    for (const ImRect& window : {about, help}) {
        const ImRect under = overlap(notice, window);
        ASSERT_GT(under.GetArea(), 2000.0f) << "the notice does not lie over the start-up window";
        const size_t changed = pixels_changed(with_notice, without_notice, under);
        EXPECT_GT(changed, (size_t)(under.GetArea() / 50)) << "of " << under.GetArea() << ": the notice is hidden behind the window";
    }
}

}  // namespace
