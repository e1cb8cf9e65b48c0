// Library files at the edges, as a designer meets them in the whole editor (the scenario driver:
// real X events in, the dialogs' table answering; a child process where the editor must crash), on
// lavapipe under the suite's Xvfb with the validation layer on and silent:
// - the last run's recovery file cannot be read: the start opens the library it stood for, as last
//   saved, and its notice (drawn) says the recovery file could not be read and where it is kept; the
//   file is kept there, whole;
// - Ctrl+S on a library in a folder that cannot be written (a read-only file system) says why it is
//   not saved in place (the notice, drawn, names the folder and the system's reason) and the save
//   dialog starts in the library's own folder, not the editor's state folder;
// - a folder library whose name is 200 characters long opens with its name on the library's tab (cut
//   to fit), never "Unsaved Effect Library";
// - an editor killed (kill -9) while a library it opened was open: the next start opens that library
//   and speaks of no other ("Effects.vyr").
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "platform/file_paths.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_process.h"
#include "support/editor/scenario.h"
#include "support/small_disk.h"
#include "support/temporary_folder.h"
#include "support/vyr/library_builder.h"

namespace {
// The names of this file stay apart from those of the other window tests compiled with it.
namespace library_file_faults_window {

using test_kit::read_text_file;
using test_kit::temporary_folder;
namespace fs = std::filesystem;

constexpr int kLoadFrames = 600;       // a library is open, a save asked, by then
constexpr int kSettleFrames = 120;     // a notice has risen into its place by then
constexpr int kNoticeGoneFrames = 6;   // frames between taking a notice away and the second shot
constexpr int kNoticeTolerance = 40;   // per channel: a pixel changed by more shows the notice went
constexpr float kNoticeDrawnShare = 0.05f; // of the notice window's pixels at least this many change
constexpr double kChildSeconds = 180;  // a child editor's start and open on a loaded machine

std::string open_path() {
    const vyr_library_s* library = vyr_editor::editor.document.library;
    return library && library->file_path.data ? library->file_path.data : "";
}

bool idle() { return vyr_editor::editor.document.library && !vyr_editor::editor.jobs.file_op_pending; }

// A notice looked for by its title: its text, and whether the window shows it (the pixels inside
// its window change once it is taken away).
struct Notice {
    bool listed = false;
    std::string message;
    bool drawn = false;
};

// Finds the notice titled `title`, waits for it to settle, and shoots it with and without it.
Notice look_at_notice(scenario* s, const char* title) {
    Notice notice;
    vyr_editor::Notifications& list = vyr_editor::editor.notifications;
    uint32_t id = 0;
    auto find = [&] {
        std::lock_guard<std::mutex> lock(list.notifications_lock);
        for (const vyr_editor::Notification& n : list.notifications)
            if (strcmp(n.title.c_str(), title) == 0) {
                notice.listed = true;
                notice.message = n.message.data ? n.message.data : "";
                id = n.id;
            }
        return notice.listed;
    };
    if (!scenario_until(s, kSettleFrames, find, title)) return notice;
    uint32_t ms = 0;
    scenario_until(s, kSettleFrames, [&] { return !vyr_editor::NotificationsMoving(&list, list.clock_ms(), &ms); }, "the notices in their places");
    const ImRect rect = scenario_window_rect(s, ("notification##" + std::to_string(id)).c_str());
    test_kit::screenshot with, without;
    if (rect.GetWidth() < 1.0f || !scenario_shoot(s, &with)) return notice;
    scenario_on_main(s, [] { vyr_editor::ReleaseNotifications(&vyr_editor::editor.notifications); });
    scenario_frames(s, kNoticeGoneFrames);
    if (!scenario_shoot(s, &without)) return notice;
    const scenario_picture a = scenario_crop(with, rect), b = scenario_crop(without, rect);
    notice.drawn = scenario_pixels_changed(a, b, kNoticeTolerance) > kNoticeDrawnShare * (float)a.pixels.size();
    return notice;
}

class LibraryFileFaultsWindow : public test_kit::DisplaySuite {
protected:
    // Plays the story with the settings of scenario_settings and `more`, the editor opening `library`
    // (none when empty); no error modal may come up.
    void Play(const temporary_folder& folder, const std::string& library, const std::string& more, const std::function<void(scenario*)>& story) {
        scenario_desc desc;
        desc.folder = folder.at("user");
        desc.display = display->name;
        desc.library = library;
        bool error_shown = false;
        std::string error;
        const scenario_result result = scenario_play(desc, scenario_settings(1280, 720, false, more), [&](scenario* s) {
            scenario_on_frame(s, [&] {
                if (!vyr_editor::editor.ui.error_modal_requested.load() || error_shown) return;
                error_shown = true;
                error = vyr_editor::editor.ui.error_message;
            });
            story(s);
        });
        EXPECT_FALSE(error_shown) << error;
        if (HasFailure()) printf("%s", result.console.c_str());
    }
};

// The recovery file the last run left cannot be read: the library it stood for opens as last
// saved, and the notice says so and where the recovery file is kept.
TEST_F(LibraryFileFaultsWindow, AnUnreadableRecoveryFileOpensItsLibraryAndSaysWhereItIsKept) {
    temporary_folder folder;
    const std::string library = folder.at("fx.vyr");
    const std::string recovery = folder.at("fx.vyr_r");
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str()));
    const std::string damaged = "VYR!" + std::string(200, '\x7f'); // a recovery file cut short and overwritten
    ASSERT_TRUE(test_kit::WriteFile(recovery, damaged));
    const std::string more = "try_autorecover=1\nautorecovery_file=" + recovery + "\nautorecovery_library=" + library + "\n";
    Notice notice;
    std::string opened;
    Play(folder, "", more, [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [] { return idle() && !open_path().empty(); }, "a library open"));
        opened = open_path();
        notice = look_at_notice(s, "Error recovering file");
    });
    EXPECT_EQ(opened, library) << "the editor did not open the library the recovery file stood for";
    ASSERT_TRUE(notice.listed);
    EXPECT_TRUE(notice.drawn);
    const size_t kept_at = notice.message.find("It is kept as \"" + recovery + ".damaged-");
    ASSERT_NE(kept_at, std::string::npos) << notice.message;
    const std::string kept = notice.message.substr(kept_at + 15, notice.message.find('"', kept_at + 15) - kept_at - 15);
    EXPECT_EQ(read_text_file(kept), damaged) << kept;
    EXPECT_NE(notice.message.find("\"fx.vyr\" was opened as it was last saved"), std::string::npos) << notice.message;
    // Not offered again: the settings no longer ask for it.
    EXPECT_NE(read_text_file(folder.at("user/config/Vyrelight/config.cfg")).find("\ntry_autorecover=0\n"), std::string::npos);
}

// Ctrl+S on a library on a read-only file system: the notice says why it is not saved in place, and
// the save dialog starts in the library's own folder.
TEST_F(LibraryFileFaultsWindow, ASaveWhereTheLibraryCannotBeWrittenSaysWhyAndStartsInItsFolder) {
    temporary_folder folder;
    test_kit::small_disk disk(1 << 20, false);
    const std::string shelf = disk.mounted ? disk.folder.path : folder.at("shelf");
    fs::create_directories(shelf);
    const std::string library = shelf + "/fx.vyr";
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str()));
    if (disk.mounted) ASSERT_EQ(mount(nullptr, shelf.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    else ASSERT_EQ(chmod(shelf.c_str(), 0555), 0);
    if (vyr_editor::IsFolderWritable(shelf.c_str())) GTEST_SKIP() << "no folder here can be made read-only";
    const std::string reason = vyr_editor::FolderWriteProblem(shelf);
    Notice notice;
    std::vector<std::string> dialogs, starts;
    Play(folder, library, "", [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && open_path() == library; }, "the library open"));
        scenario_key(s, "ctrl+shift+f");
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && !scenario_dialogs_asked(s).empty(); }, "the save dialog"));
        dialogs = scenario_dialogs_asked(s);
        starts = scenario_dialog_starts(s);
        notice = look_at_notice(s, "Library not saved in place");
        // Closed as the window's close button closes it; the question about the edit answered No.
        scenario_close(s);
        ASSERT_TRUE(scenario_click(s, {nullptr, "No##confirmno"})) << scenario_last_error(s);
    });
    if (!disk.mounted) chmod(shelf.c_str(), 0755);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Save effect library (cancelled)"});
    EXPECT_EQ(starts, std::vector<std::string>{library}) << "the save dialog did not start in the library's own folder";
    ASSERT_TRUE(notice.listed) << "the save turned into Save As without a word";
    EXPECT_TRUE(notice.drawn);
    EXPECT_NE(notice.message.find("\"fx.vyr\" cannot be saved where it is: its folder \"" + shelf + "\" cannot be written (" + reason + ")"),
              std::string::npos)
        << notice.message;
}

// A folder library whose name is 200 characters long shows its name on the library's tab.
TEST_F(LibraryFileFaultsWindow, AFolderLibraryWithALongNameShowsItOnItsTab) {
    temporary_folder folder;
    std::string name;
    while (name.size() < 200) name += "Sparks and smoke of the harbour fireworks, ";
    name.resize(200);
    const std::string library = folder.at(name);
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str(), true));
    std::string labels;
    Play(folder, library, "", [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && open_path() == library; }, "the library open"));
        scenario_frames(s, 3);
        labels = scenario_labels(s, nullptr);
    });
    EXPECT_EQ(labels.find("Unsaved Effect Library##pane_tab"), std::string::npos) << labels;
    EXPECT_NE(labels.find(name.substr(0, 30)), std::string::npos) << "the tab does not show the library's name\n" << labels;
}

// An editor killed while the library it opened was open: the next start opens that library, and no
// notice speaks of a library the designer never had.
TEST_F(LibraryFileFaultsWindow, AfterACrashTheNextStartOpensTheLibraryThatWasOpen) {
    temporary_folder folder;
    const std::string library = folder.at("fx.vyr");
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str()));
    test_kit::editor_process run(folder.at("user"));
    ASSERT_TRUE(test_kit::WriteFile(run.settings_file(), "first_run=0\nshow_about_at_start=0\nshow_help_window=0\nwindow_maximised=0\n"
                                                         "window_width=1280\nwindow_height=720\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"));
    ASSERT_TRUE(run.start({library}));
    ASSERT_GT(run.wait_for_output("Library opened: " + library + "\n", kChildSeconds), 0u) << run.output();
    run.crash();

    scenario_desc desc;
    desc.folder = folder.at("user");
    desc.display = display->name;
    std::string opened;
    std::vector<std::string> notices;
    const scenario_result result = scenario_run(desc, [&](scenario* s) {
        // Every notice posted, noted as it comes (a plain one goes after a few seconds).
        std::vector<uint32_t> seen;
        scenario_on_frame(s, [&] {
            vyr_editor::Notifications& list = vyr_editor::editor.notifications;
            std::lock_guard<std::mutex> lock(list.notifications_lock);
            for (const vyr_editor::Notification& n : list.notifications) {
                if (std::find(seen.begin(), seen.end(), n.id) != seen.end()) continue;
                seen.push_back(n.id);
                notices.push_back(std::string(n.title.c_str()) + ": " + (n.message.data ? n.message.data : ""));
            }
        });
        scenario_until(s, kLoadFrames, [] { return idle() && !open_path().empty(); }, "a library open");
        opened = open_path();
        scenario_on_frame(s, {});
    });
    scenario_expect_clean(result);
    EXPECT_EQ(opened, library) << "the library that was open was not opened again";
    for (const std::string& notice : notices) EXPECT_EQ(notice.find("Effects.vyr"), std::string::npos) << notice;
}

} // namespace library_file_faults_window
} // namespace
