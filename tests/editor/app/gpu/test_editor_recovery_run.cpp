// A designer's runs of the whole editor around a crash, the editor a child process on a display of
// the suite's own (lavapipe), driven by X events as a person's keys, clicks and the window's close
// button send them, and looked at through screenshots of the screen:
// 1. The library fx.vyr is opened, edited (Ctrl+Shift+F adds a folder), recovery-saved, edited again
//    and saved with Ctrl+S; then the editor is killed (kill -9).
// 2. The next start (as a designer starts it, with no library named) opens fx.vyr as saved, both
//    folders in the Library window, and offers no older recovery file. Edited again (a third folder)
//    and recovery-saved, the editor is killed once more.
// 3. The next start recovers the edit: the Library window shows the recovery file's three folders.
//    File > Quit (the close button) asks about the recovered work instead of closing; Yes saves it
//    through the save dialog (a stand-in for zenity answers fx.vyr, and the dialog started in the
//    library's folder), the editor closes, and fx.vyr holds the recovered edit, its recovery file
//    gone and not offered again.
// The Library window and the question are compared with references beside this file, rewritten on
// purpose with
//   VESK_UPDATE_REFERENCE_IMAGES=1 build/release/tests/editor/editor_gpu_tests --gtest_filter='EditorRecoveryRun.*'
// (the settings give the editor a fixed 1280 x 720 window, no start-up windows and a recovery save
// every 2 seconds, so that the test need not wait two minutes).
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/editor/display_suite.h"
#include "support/editor/editor_process.h"
#include "support/vesk/reference_image.h"
#include "support/vesk/screenshot.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/app/gpu/";
constexpr double kStartSeconds = 180;   // a start on a loaded machine under a sanitizer is slow
constexpr double kStepSeconds = 60;     // an open, a save or a recovery save
constexpr int kTolerance = 8;           // per channel
constexpr size_t kAllowance = 60;       // pixels that may differ more

// Where the pictures are compared, in the editor's 1280 x 720 window (its own pixels, wherever it
// sits on the screen): the Library window's tab and its first rows, and the middle of the window
// where a question is asked (its left part, which the notices at the right edge do not reach).
struct Region {
    int x, y, width, height;
};
constexpr Region kLibraryRows = {0, 65, 256, 250};
constexpr Region kQuestion = {395, 285, 380, 140};
// Where the question's Yes button is drawn (its reference shows it there), and a place of the
// window where the pointer rests on nothing.
constexpr int kYesX = 570, kYesY = 396;
constexpr int kRestX = 1200, kRestY = 700;

const char* kSettings =
    "window_maximised=0\nwindow_width=1280\nwindow_height=720\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\nshow_help_window=0\nfirst_run=0\nautorecovery_interval_seconds=2\n";

// The names of the root items of a library file; "unreadable" when it does not load.
std::vector<std::string> roots_of(const std::string& path) {
    std::vector<std::string> names;
    if (vyr_InitialiseVyrelightMemory(16 << 20, nullptr) == nullptr) return {"no memory"};
    vyr_library_s* library = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    if (vyr_GetLibraryErrorStatus(library) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED) names.push_back("unreadable");
    for (uint32_t i = 0; i < vyr_GetLibraryRootDescriptorCount(library); i++)
        names.push_back(vyr_GetDescriptorName(vyr_GetLibraryRootDescriptor(library, i)));
    vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return names;
}

// The region of the run's window, shot from the screen where the window sits, as RGBA, red lowest.
std::vector<uint32_t> region_of(const test_kit::editor_process& run, const std::string& display, const std::string& shot_path,
                                const Region& region) {
    int left = 0, top = 0;
    test_kit::screenshot shot;
    if (!run.window_origin(&left, &top) || !test_kit::take_screenshot(display, shot_path, &shot)) return {};
    std::vector<uint32_t> pixels;
    for (int y = top + region.y; y < top + region.y + region.height; y++)
        for (int x = left + region.x; x < left + region.x + region.width; x++) {
            const uint32_t rgb = (uint32_t)x < shot.width && (uint32_t)y < shot.height ? shot.at(x, y) : 0;
            pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    return pixels;
}

// The region once it has stopped changing (three looks in a row the same), up to `seconds`.
std::vector<uint32_t> settled_region(const test_kit::editor_process& run, const std::string& display, const std::string& shot_path,
                                     const Region& region, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<uint32_t> pixels = region_of(run, display, shot_path, region);
    for (int same = 0; same < 2 && std::chrono::steady_clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::vector<uint32_t> next = region_of(run, display, shot_path, region);
        same = test_kit::pixels_off(next, pixels, 0) == 0 ? same + 1 : 0;
        pixels = std::move(next);
    }
    return pixels;
}

// Waits until the region shows its reference (the editor draws what it was told a few frames
// later, and a notice may slide past), up to `seconds`; the pixels off at the last look. A
// reference rewritten on purpose is taken once the region has settled.
size_t wait_for_picture(const test_kit::editor_process& run, const std::string& display, const std::string& shot_path, const Region& region,
                        const char* reference_name, double seconds) {
    const std::string path = std::string(kReferenceFolder) + reference_name;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const char* update = getenv(test_kit::kUpdateReferenceVariable);
    std::vector<uint32_t> pixels = update && update[0] && update[0] != '0' ? settled_region(run, display, shot_path, region, seconds)
                                                                          : region_of(run, display, shot_path, region);
    std::vector<uint32_t> reference = test_kit::reference_pixels(path, pixels, region.width, region.height);
    while (test_kit::pixels_off(pixels, reference, kTolerance) > kAllowance && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pixels = region_of(run, display, shot_path, region);
    }
    return test_kit::pixels_off_kept(path, pixels, reference, region.width, region.height, kTolerance, kAllowance);
}

// Ctrl+Shift+F: a new folder in the library, an edit.
void add_folder(test_kit::editor_process* run) { EXPECT_TRUE(run->key_chord({XK_Control_L, XK_Shift_L, XK_f})); }

class EditorRecoveryRun : public test_kit::DisplaySuite {};

TEST_F(EditorRecoveryRun, EditCrashRestartRecoverQuit) {
    temporary_folder folder;
    const std::string library = folder.at("fx.vyr");
    const std::string recovery = folder.at("fx.vyr_r");
    const std::string shot = folder.at("shot.xwd");
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str())); // the library the designer starts from
    test_kit::editor_process run(folder.path);
    ASSERT_TRUE(WriteFile(run.settings_file(), kSettings));
    // The save dialog: a stand-in for zenity that notes how it was asked and answers fx.vyr.
    fs::create_directories(folder.at("bin"));
    const std::string dialog = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + folder.at("dialog_calls.txt") + "'\necho '" + library + "'\n";
    ASSERT_TRUE(WriteFile(folder.at("bin/zenity"), dialog));
    chmod(folder.at("bin/zenity").c_str(), 0755);
    const char* path = getenv("PATH");
    run.extra_environment = {"PATH=" + folder.at("bin") + ":" + (path ? path : "/usr/bin:/bin")};
    const auto started = std::chrono::steady_clock::now();

    // 1. Open, edit, a recovery save, edit again, Ctrl+S; killed.
    ASSERT_TRUE(run.start({library}));
    size_t seen = run.wait_for_output("Library opened: " + library + "\n", kStartSeconds);
    ASSERT_GT(seen, 0u) << run.output();
    ASSERT_TRUE(run.wait_for_window(kStepSeconds));
    add_folder(&run);
    seen = run.wait_for_output("Recovery file saved: " + recovery + "\n", kStepSeconds, seen);
    ASSERT_GT(seen, 0u) << run.output();
    add_folder(&run);
    EXPECT_TRUE(run.key_chord({XK_Control_L, XK_s}));
    seen = run.wait_for_output("Library saved: " + library + "\n", kStepSeconds, seen);
    ASSERT_GT(seen, 0u) << run.output();
    run.crash();
    EXPECT_EQ(roots_of(library), (std::vector<std::string>{"Fire", "New Folder", "New Folder.1"}));

    // 2. The next start opens the library as saved: nothing older is offered over it.
    const size_t second_start = run.output().size();
    ASSERT_TRUE(run.start());
    size_t loaded = 0;
    const std::vector<std::string> either = {"Library opened: " + library + "\n", "Recovery file loaded: "};
    const size_t opened = run.wait_for_any_output(either, kStartSeconds, second_start, &loaded);
    ASSERT_GT(opened, 0u) << run.output().substr(second_start);
    ASSERT_EQ(loaded, 0u) << "the older recovery file was loaded over the saved library";
    ASSERT_TRUE(run.wait_for_window(kStepSeconds));
    EXPECT_LE(wait_for_picture(run, display->name, shot, kLibraryRows, "recovery_run_saved.ppm", 20), kAllowance)
        << "the Library window does not show the saved library";
    add_folder(&run);
    seen = run.wait_for_output("Recovery file saved: " + recovery + "\n", kStepSeconds, opened);
    ASSERT_GT(seen, 0u) << run.output().substr(second_start);
    run.crash();

    // 3. The next start recovers the edit; quitting asks, and Yes saves it over the library. No
    // recovery save comes meanwhile (each would repeat its notice about working from a recovery file).
    std::string settings = read_text_file(run.settings_file());
    const size_t interval = settings.find("autorecovery_interval_seconds=");
    ASSERT_NE(interval, std::string::npos);
    settings.replace(interval, settings.find('\n', interval) - interval, "autorecovery_interval_seconds=600");
    ASSERT_TRUE(WriteFile(run.settings_file(), settings));
    const size_t third_start = run.output().size();
    ASSERT_TRUE(run.start());
    seen = run.wait_for_output("Recovery file loaded: " + recovery + "\n", kStartSeconds, third_start);
    ASSERT_GT(seen, 0u) << run.output().substr(third_start);
    ASSERT_TRUE(run.wait_for_window(kStepSeconds));
    EXPECT_LE(wait_for_picture(run, display->name, shot, kLibraryRows, "recovery_run_recovered.ppm", 20), kAllowance)
        << "the Library window does not show the recovered edit";
    ASSERT_TRUE(run.move_pointer(kRestX, kRestY));
    ASSERT_TRUE(run.request_close());
    EXPECT_EQ(run.wait_for_exit(3), -1) << "the editor closed without asking about the recovered work";
    ASSERT_TRUE(run.running());
    EXPECT_EQ(read_text_file(run.settings_file()).find("\ntry_autorecover=0\n"), std::string::npos) << "the run was marked clean before the answer";
    ASSERT_LE(wait_for_picture(run, display->name, shot, kQuestion, "recovery_run_quit_asks.ppm", 20), kAllowance) << "no question about the unsaved work";
    ASSERT_TRUE(run.click(kYesX, kYesY));
    EXPECT_EQ(run.wait_for_exit(kStepSeconds), 0) << run.output().substr(third_start);
    EXPECT_EQ(roots_of(library), (std::vector<std::string>{"Fire", "New Folder", "New Folder.1", "New Folder.2"}));
    EXPECT_FALSE(fs::exists(recovery)) << "the saved recovery file is still there";
    EXPECT_NE(read_text_file(run.settings_file()).find("\ntry_autorecover=0\n"), std::string::npos);
    // The save dialog was asked to start at the library, in its own folder.
    const std::string calls = read_text_file(folder.at("dialog_calls.txt"));
    EXPECT_NE(calls.find("--filename=" + library + "\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("--title=Save effect library\n"), std::string::npos) << calls;
    printf("The three runs took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace
