// The editor run for real, in this process, on lavapipe under an Xvfb display of the test's own,
// with the validation layer on and no validation message allowed, opening (as its argument) a
// package whose inventory names its one shape's file otherwise (one bit of the name flipped):
// - the notice "Library not loaded whole" names the shape and its file, the entry no line names, and
//   that saving over the file asks first; ten minutes later by its clock (a plain notice would have
//   gone long before) it is still drawn, and its window, shot, matches its reference
//   tests/editor/app/gpu/partial_load_notice.ppm;
// - Ctrl+S, pressed as real X key events, writes nothing: the question "Save over a library not
//   loaded whole?" comes up listing what was left out, and its window matches its reference
//   tests/editor/app/gpu/partial_load_question.ppm; a real click on its Cancel closes it, and the
//   file is byte for byte as it was.
// The references are regenerated on purpose with
//   VESK_UPDATE_REFERENCE_IMAGES=1 build/release/tests/editor/editor_gpu_tests --gtest_filter='PartialLoadWindow.*'
// (review the pictures before committing them).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/program.h"
#include "editor.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"
#include "support/editor/window_events.h"
#include "support/vesk/reference_image.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/watchdog.h"
#include "support/vyr/package_image.h"

namespace {
// The names of this file stay apart from those of the other window tests compiled with it.
namespace partial_load_window {

using test_kit::read_text_file;
using test_kit::temporary_folder;

constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/app/gpu/";
constexpr int kReferenceTolerance = 8;     // per channel
constexpr size_t kReferenceAllowance = 200; // pixels that may differ more
constexpr int kSettleFrames = 40;          // a window has risen into its place and been drawn by then
constexpr int kMostFrames = 3000;          // the run gives up after this many frames
constexpr uint32_t kTenMinutesMs = 10 * 60 * 1000;
constexpr int kShotTop = 5;                // the editor's window sits this far down the screen

// The library: one effect whose emitter draws the one shape.
std::string LibraryText(uint64_t key) {
    const std::string k = std::to_string(key);
    return "library_version=1\nfile_version=6\n16776966\nsmoke.png,0,1,8,8,1," + k + "\n16776967\n16776960\nname=Fire\n16776962\nname=Sparks\nimage_hash=" +
           k + "\n16776963\n16776961\n16776972\n";
}

// The package with its inventory naming the shape's file "smoke.pnf"; empty on failure.
std::string DamagedPackage() {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    const std::string shape = std::string("\x89PNG\r\n\x1a\n", 8) + "the shape's bytes";
    vyr_hasher_s hasher;
    std::string image = test_kit::PackageImage(LibraryText(vyr_Hash(&hasher, shape.data(), shape.size(), 0)), {{"smoke.png", shape}});
    vyr__release_context_memory(false);
    const size_t name = image.rfind("smoke.png");
    if (name == std::string::npos) return std::string();
    image[name + 8] ^= 1;
    return image;
}

enum Phase { WaitForLoad, ShootNotice, ReleaseSave, WaitForQuestion, ReleaseCancel, WaitForClose, Closing };

// What the frame hook sees and does.
struct LoadRun {
    std::string display;
    std::string path;
    Phase phase = WaitForLoad;
    int frames = 0;
    int mark = 0;                 // the frame the phase started
    std::string notice;           // the notice's text when it was shot
    bool notice_sticky = false;
    ImRect notice_rect, question_rect;
    test_kit::screenshot notice_shot, question_shot;
    bool queued_a_save = false;   // a file operation was pending while the question was up
    bool question_closed = false;
    uint32_t validation_messages = 0;
    bool validation_on = false;
};

uint32_t g_clock_offset = 0; // added to the notifications' clock

uint32_t later_clock() { return vyr_editor::RealtimeMs() + g_clock_offset; }

// The notice of the open that left something out: its window's name and text; false when none is listed.
bool find_notice(std::string* window_name, std::string* text, bool* sticky) {
    vyr_editor::Notifications& list = vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(list.notifications_lock);
    for (const vyr_editor::Notification& n : list.notifications) {
        if (strcmp(n.title.c_str(), vyr_editor::kNotLoadedWholeTitle) != 0) continue;
        *window_name = "notification##" + std::to_string(n.id);
        *text = n.message.data ? n.message.data : "";
        *sticky = n.sticky;
        return true;
    }
    return false;
}

// A drawn window's rectangle; empty when it is not drawn this frame.
ImRect drawn_window(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->WasActive ? window->Rect() : ImRect();
}

void shoot(LoadRun* run, test_kit::screenshot* shot) {
    vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
    EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_partial_load.xwd", shot));
}

// Where the question's Cancel button is: the last of its row of three at the foot of the window,
// each as wide as its label and the modals' button padding.
ImVec2 cancel_button_centre(const ImRect& question) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float padding = 14.0f, spacing = 6.0f, height = ImGui::GetFontSize() + 2 * 10.0f; // PushModalButtonLook
    const float first = ImGui::CalcTextSize("Save As...").x + 2 * padding, second = ImGui::CalcTextSize("Save Over It").x + 2 * padding;
    const float cancel = ImGui::CalcTextSize("Cancel").x + 2 * padding;
    return ImVec2(question.Min.x + style.WindowPadding.x + first + spacing + second + spacing + cancel * 0.5f,
                  question.Max.y - style.WindowPadding.y - height * 0.5f);
}

void on_frame(void* user) {
    LoadRun* run = (LoadRun*)user;
    run->frames++;
    vyr_editor::Editor& editor = vyr_editor::editor;
    const int since = run->frames - run->mark;
    const auto next = [run](Phase phase) {
        run->phase = phase;
        run->mark = run->frames;
    };
    switch (run->phase) {
    case WaitForLoad:
        if (editor.document.library && !editor.jobs.file_op_pending && !editor.document.partial_load.source.empty()) {
            g_clock_offset = kTenMinutesMs; // every plain notice's time is up
            editor.notifications.clock_ms = later_clock;
            next(ShootNotice);
        }
        break;
    case ShootNotice: {
        uint32_t ms = 0;
        if (since < kSettleFrames || vyr_editor::NotificationsMoving(&editor.notifications, later_clock(), &ms)) break;
        std::string window_name;
        if (find_notice(&window_name, &run->notice, &run->notice_sticky)) run->notice_rect = drawn_window(window_name.c_str());
        shoot(run, &run->notice_shot);
        test_kit::SendEditorKey(run->display, XK_Control_L, true);
        test_kit::SendEditorKey(run->display, XK_s, true, ControlMask);
        next(ReleaseSave);
        break;
    }
    case ReleaseSave:
        if (since < 3) break;
        test_kit::SendEditorKey(run->display, XK_s, false, ControlMask);
        test_kit::SendEditorKey(run->display, XK_Control_L, false, ControlMask);
        next(WaitForQuestion);
        break;
    case WaitForQuestion:
        run->queued_a_save |= editor.jobs.file_op_pending;
        if (!editor.document.partial_load.asking || since < kSettleFrames) break;
        run->question_rect = drawn_window(vyr_editor::kUnloadedSaveTitle);
        shoot(run, &run->question_shot);
        if (run->question_rect.GetWidth() > 0.0f) {
            const ImVec2 cancel = cancel_button_centre(run->question_rect);
            test_kit::SendEditorButton(run->display, Button1, true, (int)cancel.x, (int)cancel.y);
        }
        next(ReleaseCancel);
        break;
    case ReleaseCancel:
        if (since < 3) break;
        if (run->question_rect.GetWidth() > 0.0f) {
            const ImVec2 cancel = cancel_button_centre(run->question_rect);
            test_kit::SendEditorButton(run->display, Button1, false, (int)cancel.x, (int)cancel.y);
        }
        next(WaitForClose);
        break;
    case WaitForClose:
        if (since < 10) break;
        run->question_closed = !editor.document.partial_load.asking && drawn_window(vyr_editor::kUnloadedSaveTitle).GetWidth() == 0.0f;
        test_kit::SendEditorCloseRequest(run->display);
        next(Closing);
        break;
    case Closing:
        break;
    }
    if (run->frames == kMostFrames) {
        ADD_FAILURE() << "the run did not get past phase " << run->phase;
        SetCloseFlag(&editor.app, true);
    }
}

void before_shutdown(void* user) {
    LoadRun* run = (LoadRun*)user;
    vesk_device_t* device = vyr_editor::editor.app.device;
    run->validation_messages = vesk_GetValidationErrorCount(device);
    run->validation_on = (device->flags & vesk_device_flag_validation) != 0;
}

// The window at `rect` in a screenshot as RGBA pixels; empty when it is not inside the shot.
std::vector<uint32_t> window_pixels(const test_kit::screenshot& shot, const ImRect& rect, uint32_t* width, uint32_t* height) {
    const uint32_t left = (uint32_t)rect.Min.x, top = (uint32_t)rect.Min.y + kShotTop;
    *width = (uint32_t)rect.GetWidth(), *height = (uint32_t)rect.GetHeight();
    std::vector<uint32_t> pixels;
    if (*width < 50 || *height < 30 || left + *width > shot.width || top + *height > shot.height) return pixels;
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            const uint32_t rgb = shot.at(left + x, top + y);
            pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    }
    return pixels;
}

void expect_as_reference(const test_kit::screenshot& shot, const ImRect& rect, const char* reference_name) {
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = window_pixels(shot, rect, &width, &height);
    ASSERT_FALSE(pixels.empty()) << reference_name << ": the window is not drawn inside the screenshot";
    const std::string reference_file = std::string(kReferenceFolder) + reference_name;
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, width, height);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, width, height, kReferenceTolerance, kReferenceAllowance),
              kReferenceAllowance);
}

class PartialLoadWindow : public test_kit::EditorDisplayTest {};

TEST_F(PartialLoadWindow, ALibraryNotLoadedWholeIsToldAndCtrlSAsksInsteadOfSaving) {
    test_kit::watchdog guard(180, "the editor with a library not loaded whole");
    temporary_folder folder;
    const std::string package = DamagedPackage();
    ASSERT_FALSE(package.empty());
    const std::string path = folder.at("damaged.vyr");
    ASSERT_TRUE(test_kit::WriteFile(path, package));
    test_kit::user_folders folders(folder); // the settings, the log: the run's own
    test_kit::WriteFile(folders.config("config.cfg"), "first_run=0\nload_last_file=0\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=1280\n"
                                                 "window_height=800\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n");
    LoadRun run;
    run.display = display->name;
    run.path = path;

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    std::string program = "vyr_editor", argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = 2;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation | vesk_device_flag_synchronization_validation |
                          vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.keep_drawing = true; // the hook counts frames as its clock
    launch.before_shutdown = before_shutdown;
    launch.frame_hook_user = &run;
    testing::internal::CaptureStdout();
    const int code = vyr_editor::RunEditor(launch);
    const std::string console = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previous);

    EXPECT_EQ(code, vyr_editor::kExitOk) << console;
    EXPECT_TRUE(run.validation_on);
    EXPECT_EQ(run.validation_messages, 0u) << read_text_file(folders.state("vesk_log.txt"));
    EXPECT_EQ(run.phase, Closing);

    // The notice names what was left out and stays.
    EXPECT_TRUE(run.notice_sticky);
    EXPECT_NE(run.notice.find("shape \"smoke.png\" (file \"smoke.png\"): its file is not in the library (line 4)"), std::string::npos) << run.notice;
    EXPECT_NE(run.notice.find("shape file \"smoke.pnf\": no shape line of the library text names it"), std::string::npos) << run.notice;
    EXPECT_NE(run.notice.find("saving over it asks first"), std::string::npos) << run.notice;
    expect_as_reference(run.notice_shot, run.notice_rect, "partial_load_notice.ppm");

    // Ctrl+S asked instead of saving; Cancel closed the question; the file is as it was.
    EXPECT_FALSE(run.queued_a_save);
    expect_as_reference(run.question_shot, run.question_rect, "partial_load_question.ppm");
    EXPECT_TRUE(run.question_closed);
    EXPECT_TRUE(read_text_file(path) == package) << "the library not loaded whole was written over";
}

} // namespace partial_load_window
} // namespace
