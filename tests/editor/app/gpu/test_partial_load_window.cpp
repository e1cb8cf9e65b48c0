// The whole editor (the scenario driver: a story of real X events in, screenshots out) opening, as
// its argument, a package whose inventory names its one shape's file otherwise (one bit of the name
// flipped), the validation layer on and silent:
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

#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/program.h"
#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vyr/package_image.h"

namespace {
// The names of this file stay apart from those of the other window tests compiled with it.
namespace partial_load_window {

using test_kit::temporary_folder;

constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/app/gpu/";
constexpr int kReferenceTolerance = 8;     // per channel
constexpr size_t kReferenceAllowance = 200; // pixels that may differ more
constexpr int kLoadFrames = 600;           // the library is open by then
constexpr int kSettleFrames = 120;         // a notice has risen into its place, a question come up, by then
constexpr uint32_t kTenMinutesMs = 10 * 60 * 1000;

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

// The window at `rect` of the screen now, as a picture.
scenario_picture shoot(scenario* s, const ImRect& rect) {
    test_kit::screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    return scenario_crop(shot, rect);
}

void expect_as_reference(const scenario_picture& picture, const char* reference_name) {
    ASSERT_GE(picture.width, 50u) << reference_name << ": the window is not drawn inside the screenshot";
    ASSERT_GE(picture.height, 30u) << reference_name << ": the window is not drawn inside the screenshot";
    EXPECT_LE(scenario_pixels_off_reference(picture, std::string(kReferenceFolder) + reference_name, kReferenceTolerance, kReferenceAllowance),
              kReferenceAllowance);
}

class PartialLoadWindow : public test_kit::DisplaySuite {};

TEST_F(PartialLoadWindow, ALibraryNotLoadedWholeIsToldAndCtrlSAsksInsteadOfSaving) {
    temporary_folder folder;
    const std::string package = DamagedPackage();
    ASSERT_FALSE(package.empty());
    const std::string path = folder.at("damaged.vyr");
    ASSERT_TRUE(test_kit::WriteFile(path, package));
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display->name;
    desc.library = path;
    std::string notice;
    bool notice_sticky = false, queued_a_save = false, question_closed = false, through = false;
    scenario_picture notice_shot, question_shot;
    scenario_play(desc, scenario_settings(1280, 800, false), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] {
            return editor.document.library && !editor.jobs.file_op_pending && !editor.load_staging.partial_load.source.empty();
        }, "the library's open"));
        scenario_frame_clock(s, kTenMinutesMs); // every plain notice's time is up
        uint32_t ms = 0;
        ASSERT_TRUE(scenario_until(s, kSettleFrames, [&] {
            return !vyr_editor::NotificationsMoving(&editor.notifications, editor.notifications.clock_ms(), &ms);
        }, "the notices in their places"));
        std::string window_name;
        ASSERT_TRUE(find_notice(&window_name, &notice, &notice_sticky));
        notice_shot = shoot(s, scenario_window_rect(s, window_name.c_str()));

        scenario_on_frame(s, [&] { queued_a_save |= editor.jobs.file_op_pending; });
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, kSettleFrames, [&] { return editor.load_staging.partial_load.asking; }, "the question"));
        scenario_item cancel;
        ASSERT_TRUE(scenario_wait_item(s, {vyr_editor::kUnloadedSaveTitle, "Cancel"}, &cancel, kSettleFrames))
            << scenario_last_error(s) << scenario_labels(s, vyr_editor::kUnloadedSaveTitle);
        question_shot = shoot(s, scenario_window_rect(s, vyr_editor::kUnloadedSaveTitle));
        scenario_click_at(s, ImFloor(cancel.hit_rect.GetCenter()));
        scenario_frames(s, 10);
        question_closed = !editor.load_staging.partial_load.asking && scenario_window_rect(s, vyr_editor::kUnloadedSaveTitle).GetWidth() == 0.0f;
        through = true;
    });
    EXPECT_TRUE(through) << "the story did not reach its end";

    // The notice names what was left out and stays.
    EXPECT_TRUE(notice_sticky);
    EXPECT_NE(notice.find("shape \"smoke.png\" (file \"smoke.png\"): its file is not in the library (line 4)"), std::string::npos) << notice;
    EXPECT_NE(notice.find("shape file \"smoke.pnf\": no shape line of the library text names it"), std::string::npos) << notice;
    EXPECT_NE(notice.find("saving over it asks first"), std::string::npos) << notice;
    expect_as_reference(notice_shot, "partial_load_notice.ppm");

    // Ctrl+S asked instead of saving; Cancel closed the question; the file is as it was.
    EXPECT_FALSE(queued_a_save);
    expect_as_reference(question_shot, "partial_load_question.ppm");
    EXPECT_TRUE(question_closed);
    EXPECT_TRUE(test_kit::read_text_file(path) == package) << "the library not loaded whole was written over";
}

} // namespace partial_load_window
} // namespace
