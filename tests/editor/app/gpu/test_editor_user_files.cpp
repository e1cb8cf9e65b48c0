// The editor's own files where a Linux desktop program keeps them, run for real (in this process
// through the scenario driver, or as the program in a child process) on lavapipe under an Xvfb
// display of the suite's own, the validation layer on and silent:
// - run from a working folder no one can write to, it keeps its settings, window settings and log in
//   the user's folders, and a run from elsewhere opens the window those settings left;
// - a state folder that cannot be written is said in the window: the notice is drawn;
// - an older editor's settings in the working folder are moved into the config folder and used;
// - an editor that crashes (the test-only trigger) leaves a report in the crashes folder, which the
//   next start packs into a ZIP with the dump and the crashed run's log and announces: the notice
//   is drawn and names each file of the ZIP; no file of it holds the crashed run's environment or
//   arguments;
// - damaged settings files ("config.cfg", "imgui.ini", "window_layouts.dat") are kept aside before
//   anything is written in their place, the good settings are used, the default layout places the
//   Library and the Preview, and the window says so for each;
// - with HOME and the XDG variables unset, the settings go to the working folder and the window
//   and the console say where;
// - an editor killed while its first run copies the samples leaves no half library under the
//   copy's name, and the next start copies them again and opens the whole copy;
// - a copy of the samples that fails once the data folder was made opens the build's copy with the
//   "could not copy" notice drawn, not a folder that does not exist.
// A notice counts as drawn when the screenshot's pixels inside its window change once it is taken away.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/program.h"
#include "editor.h"
#include "platform/crash_handler.h"
#include "platform/user_data.h"
#include "platform/user_folders.h"
#include "settings/damaged_files.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/editor_process.h"
#include "support/editor/scenario.h"
#include "support/editor/user_folders.h"
#include "support/editor/zip_entries.h"
#include "support/vesk/watchdog.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::user_config_path;
using test_kit::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kUnwritable = "/proc"; // no one, root included, can make files here
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerTakesFaults = true; // its own handler comes after the editor's and ends the process
#else
constexpr bool kSanitizerTakesFaults = false;
#endif
constexpr const char* kWindowSettings = "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\nwindow_maximised=0\n"
                                        "window_width=960\nwindow_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n";
constexpr const char* kFirstRunSettings = "first_run=1\nshow_about_at_start=0\nshow_help_window=0\nwindow_maximised=0\n"
                                          "window_width=960\nwindow_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n";
constexpr int kCloseFrame = 400;            // a run that waits for something gives up here
constexpr int kNoticeSettledFrames = 120;   // a notice has risen into its place by then
constexpr int kNoticeGoneFrames = 6;        // frames between taking the notices away and the second shot
constexpr int kNoticeTolerance = 40;        // per channel: a pixel changed by more shows the notice went
constexpr float kNoticeDrawnShare = 0.05f;  // of the notice window's pixels at least this many change (its text)
constexpr double kChildSeconds = 120.0;     // a child editor's longest run
constexpr int kPaddingFiles = 6000;         // files that make the samples' copy long enough to be cut short

// What a run of the editor in this process saw.
struct FilesRun {
    std::string console;
    bool error_shown = false;
    std::string error_message;
    int window_width = 0, window_height = 0; // the main window's size in the first frames
    bool gui_writes_its_file = false;        // the GUI was given a settings file name to write itself
    // A notice looked for by its title: its message, its window and two shots, with and without it.
    bool notice_listed = false;
    std::string notice_message;
    ImRect notice_rect;                      // in the window's pixels
    test_kit::screenshot with_notice, without_notice;
    bool question_asked = false;             // the close asked about unsaved work
};

// The library open once no file operation is pending; empty while there is none.
std::string opened_library() {
    const vyr_editor::Editor& editor = vyr_editor::editor;
    const vyr_library_s* library = editor.document.library;
    if (!library || !library->has_file || editor.jobs.file_op_pending || !library->file_path.data) return std::string();
    return std::string(library->file_path.data, library->file_path.size).c_str();
}

// Waits for a library to open; its path, empty (and a failure) when none opened.
std::string wait_for_library(scenario* s) {
    std::string path;
    EXPECT_TRUE(scenario_until(s, kCloseFrame, [&] { return !(path = opened_library()).empty(); }, "a library"));
    return path;
}

// Waits for the notice titled `title`: once it has settled in its place the window is shot with it;
// then the notices are taken away and it is shot again.
void shoot_notice(scenario* s, FilesRun* run, const char* title) {
    vyr_editor::Notifications* notifications = &vyr_editor::editor.notifications;
    scenario_frame_clock(s); // the notice lasts as many frames as it takes to rise
    std::string window_name;
    ASSERT_TRUE(scenario_until(s, kCloseFrame, [&] {
        std::lock_guard<std::mutex> lock(notifications->notifications_lock);
        for (const vyr_editor::Notification& notice : notifications->notifications) {
            if (strcmp(notice.title.c_str(), title) != 0) continue;
            run->notice_listed = true;
            run->notice_message = notice.message.data ? notice.message.data : "";
            window_name = "notification##" + std::to_string(notice.id);
        }
        return run->notice_listed;
    }, title));
    uint32_t ms = 0;
    EXPECT_TRUE(scenario_until(s, kNoticeSettledFrames, [&] {
        return !vyr_editor::NotificationsMoving(notifications, notifications->clock_ms(), &ms);
    }, "the notice in its place"));
    run->notice_rect = scenario_window_rect(s, window_name.c_str());
    EXPECT_TRUE(scenario_shoot(s, &run->with_notice));
    scenario_on_main(s, [&] {
        std::lock_guard<std::mutex> lock(notifications->notifications_lock);
        for (vyr_editor::Notification& notice : notifications->notifications) notice.message.Free();
        notifications->notifications.clear();
    });
    scenario_frames(s, kNoticeGoneFrames);
    EXPECT_TRUE(scenario_shoot(s, &run->without_notice));
}

// The notice was listed, lies inside the 960 x 540 window, and its pixels changed when it went.
void expect_notice_drawn(const FilesRun& run) {
    ASSERT_TRUE(run.notice_listed) << "no notice";
    ASSERT_GT(run.notice_rect.GetWidth(), 50.0f);
    ASSERT_GT(run.notice_rect.GetHeight(), 20.0f);
    EXPECT_LE(run.notice_rect.Max.x, 960.0f + 1.0f);
    EXPECT_LE(run.notice_rect.Max.y, 540.0f + 1.0f);
    ASSERT_EQ(run.with_notice.width, run.without_notice.width);
    ASSERT_GT(run.with_notice.width, 0u);
    const scenario_picture with = scenario_crop(run.with_notice, run.notice_rect), without = scenario_crop(run.without_notice, run.notice_rect);
    const size_t changed = scenario_pixels_changed(with, without, kNoticeTolerance), total = with.pixels.size();
    EXPECT_GT((float)changed, kNoticeDrawnShare * (float)total) << changed << " of " << total << " pixels changed";
}

// Closes the editor as its close button does and waits for the question about the unsaved work it
// holds; the run then ends without an answer.
void close_to_the_question(scenario* s, FilesRun* run) {
    scenario_close(s);
    run->question_asked = scenario_until(s, kCloseFrame, [] { return vyr_editor::editor.ui.confirm_save_requested; }, "the question");
    scenario_on_main(s, [] { vyr_editor::SetCloseFlag(&vyr_editor::editor.app, true); });
}

class EditorUserFiles : public test_kit::DisplaySuite {
protected:
    // Plays the story in `working_folder` with the user's folders in `folder` (and `environment`
    // set); the run must end cleanly with the validation layer silent and no error shown.
    void RunCleanly(const temporary_folder& folder, const std::string& working_folder, FilesRun* run,
                    const std::function<void(scenario*)>& story, const std::vector<std::string>& environment = {}) {
        scenario_desc desc;
        desc.folder = folder.path;
        desc.display = display->name;
        desc.working_folder = working_folder;
        desc.environment = environment;
        const scenario_result result = scenario_run(desc, [&](scenario* s) {
            scenario_on_frame(s, [run] {
                vyr_editor::Editor& editor = vyr_editor::editor;
                run->gui_writes_its_file = run->gui_writes_its_file || ImGui::GetIO().IniFilename != nullptr;
                if (editor.ui.error_modal_requested.load() && !run->error_shown) {
                    run->error_shown = true;
                    run->error_message = editor.ui.error_message;
                }
            });
            scenario_frames(s, 2);
            run->window_width = (int)ImGui::GetIO().DisplaySize.x, run->window_height = (int)ImGui::GetIO().DisplaySize.y;
            story(s);
        });
        scenario_expect_clean(result);
        run->console = result.console;
        EXPECT_FALSE(run->error_shown) << run->error_message;
    }
};

// A working folder no one can write to: the settings, the GUI's settings and the log go to the
// user's folders, nothing is said of a log that could not be made, and the window size stored at
// quit opens the window of the next run, started from another folder.
TEST_F(EditorUserFiles, ARunFromAReadOnlyFolderKeepsItsSettingsInTheUsersFolders) {
    test_kit::watchdog guard(240, "two runs of the editor from different working folders");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folders.config("config.cfg"), kWindowSettings);
    FilesRun first;
    RunCleanly(folder, kUnwritable, &first, [](scenario* s) {
        scenario_resize(s, 800, 500);
        scenario_frames(s, 20);
    });
    EXPECT_EQ(first.console.find("Could Not Create Log file!"), std::string::npos) << first.console;
    const std::string settings = read_text_file(folders.config("config.cfg"));
    EXPECT_NE(settings.find("\nwindow_width=800\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\ntry_autorecover=0\n"), std::string::npos) << settings;
    // The GUI's settings file is the editor's to write, through the safe save; the GUI never writes it.
    EXPECT_NE(read_text_file(folders.config("imgui.ini")).find("[Panes][Layout]"), std::string::npos);
    EXPECT_FALSE(first.gui_writes_its_file);
    EXPECT_EQ(read_text_file(folders.state("vesk_log.txt")).rfind("Start of Log\n", 0), 0u);

    fs::create_directories(folder.at("elsewhere"));
    FilesRun second;
    RunCleanly(folder, folder.at("elsewhere"), &second, [](scenario*) {});
    EXPECT_EQ(second.window_width, 800);
    EXPECT_EQ(second.window_height, 500);
    // The first run's log was kept for a crash report; the working folder holds nothing of the editor's.
    EXPECT_EQ(read_text_file(folders.state("vesk_log.prev.txt")).rfind("Start of Log\n", 0), 0u);
    EXPECT_TRUE(fs::is_empty(folder.at("elsewhere")));
}

// A state folder that cannot be made: the window says which folder, why, and what is not kept.
TEST_F(EditorUserFiles, AFolderThatCannotBeWrittenIsSaidInTheWindow) {
    test_kit::watchdog guard(120, "a run with a state folder that cannot be written");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folders.config("config.cfg"), kWindowSettings);
    FilesRun run;
    RunCleanly(folder, folder.path, &run, [&](scenario* s) { shoot_notice(s, &run, vyr_editor::kFoldersNotWritableTitle); },
               {std::string("XDG_STATE_HOME=") + kUnwritable});
    expect_notice_drawn(run);
    EXPECT_NE(run.notice_message.find("\"/proc/Vyrelight/\""), std::string::npos) << run.notice_message;
    EXPECT_NE(run.notice_message.find("the log, crash reports and the new library's recovery file will not be kept"), std::string::npos)
        << run.notice_message;
    EXPECT_NE(run.console.find(std::string(vyr_editor::kFoldersNotWritableTitle) + ": /proc/Vyrelight/"), std::string::npos) << run.console;
}

// Saves an empty library as a package at `path` (the particle library ends afterwards: the editor
// starts it afresh); false when it could not.
bool save_empty_library(const std::string& path) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return false;
    vyr_library_s* library = vyr_CreateLibrary();
    const bool saved = library && vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr);
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return saved;
}

// An older editor kept its settings in its working folder, and the recovery file of a run that
// crashed: they move to the user's folders, the editor opens with those settings and recovers from
// the moved file; the working folder keeps the user's own files only.
TEST_F(EditorUserFiles, AnOlderEditorsSettingsAreMovedFromTheWorkingFolderAndUsed) {
    test_kit::watchdog guard(120, "a run that moves an older editor's files");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    const std::string work = folder.at("work");
    fs::create_directories(work);
    std::string old_settings = kWindowSettings;
    old_settings.replace(old_settings.find("window_width=960"), 16, "window_width=840");
    WriteFile(work + "/config.cfg", old_settings + "try_autorecover=1\nautorecovery_file=./UnsavedEffects.vyr_r\n");
    WriteFile(work + "/imgui.ini", "[Window][Debug##Default]\nPos=60,60\nSize=400,400\n");
    WriteFile(work + "/effects.vyr", "the user's library");
    ASSERT_TRUE(save_empty_library(work + "/UnsavedEffects.vyr_r"));
    FilesRun run;
    std::string opened;
    RunCleanly(folder, work, &run, [&](scenario* s) {
        opened = wait_for_library(s); // the recovery file
        close_to_the_question(s, &run); // what it recovered is unsaved work
    });
    EXPECT_TRUE(run.question_asked);
    EXPECT_EQ(run.window_width, 840);
    const std::string recovery = folders.state("UnsavedEffects.vyr_r");
    EXPECT_EQ(opened, recovery);
    EXPECT_FALSE(fs::exists(work + "/UnsavedEffects.vyr_r"));
    const std::string settings = read_text_file(folders.config("config.cfg"));
    EXPECT_NE(settings.find("\nwindow_width=840\n"), std::string::npos);
    EXPECT_NE(settings.find("\nautorecovery_file=" + recovery + "\n"), std::string::npos) << settings;
    EXPECT_TRUE(fs::exists(folders.config("imgui.ini")));
    EXPECT_FALSE(fs::exists(work + "/config.cfg"));
    EXPECT_FALSE(fs::exists(work + "/imgui.ini"));
    EXPECT_EQ(read_text_file(work + "/effects.vyr"), "the user's library");
}

// The GNU build id in an ELF file, in hex, as readelf shows it: the note's header (name size 4, the
// id's size, type 3) and its name "GNU" found in the file's bytes; empty when there is none.
std::string file_build_id(const std::string& path) {
    const std::string bytes = read_text_file(path);
    const std::string name("\x03\0\0\0GNU\0", 8);
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        if (at < 8 || bytes.compare(at - 8, 4, std::string("\x04\0\0\0", 4)) != 0) continue;
        const uint32_t size = (uint8_t)bytes[at - 4] | (uint32_t)(uint8_t)bytes[at - 3] << 8;
        if (size == 0 || size > 64 || at + 8 + size > bytes.size()) continue;
        std::string id;
        for (uint32_t i = 0; i < size; ++i) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", (unsigned)(uint8_t)bytes[at + 8 + i]);
            id += hex;
        }
        return id;
    }
    return std::string();
}

// The editor program crashes on purpose after its first frame: the process ends with SIGSEGV and
// leaves a report and a dump in the state folder's crashes folder. The next start packs them with
// the crashed run's log into a ZIP beside them and says so in a notice that names the ZIP.
TEST_F(EditorUserFiles, ACrashLeavesAReportThatTheNextStartPacksAndAnnounces) {
    test_kit::watchdog guard(300, "a crashing editor and the next start");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folders.config("config.cfg"), kWindowSettings);
    test_kit::editor_process child(folder.path);
    // Markers in the environment and the command line: no file of the report may hold them.
    const std::string environment_marker = "VyrEnvironmentMarker" + std::to_string(getpid());
    const std::string argument_marker = "VyrArgumentMarker" + std::to_string(getpid());
    child.extra_environment = {"DISPLAY=" + display->name, std::string(vyr_editor::kCrashTestVariable) + "=segv",
                               "VYR_TEST_MARKER=" + environment_marker};
    ASSERT_TRUE(child.start({folder.at(argument_marker + ".vyr")}));
    child.wait_for_exit(kChildSeconds);
    const std::string output = child.output();
    ASSERT_FALSE(child.running()) << output;
    // The editor's handler passes the signal on: to the default action, or to a sanitizer's handler,
    // which reports and exits.
    if (kSanitizerTakesFaults) {
        EXPECT_TRUE(child.exit_signal == SIGSEGV || child.exit_status != 0) << output;
    } else {
        EXPECT_EQ(child.exit_signal, SIGSEGV) << output;
    }
    EXPECT_NE(output.find("First frame drawn"), std::string::npos) << output;

    std::vector<fs::path> dumps, reports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.state("crashes"), error)) {
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
        if (entry.path().extension() == ".txt") reports.push_back(entry.path());
    }
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = read_text_file(reports[0].string());
    EXPECT_NE(report.find("\nSignal: 11 SIGSEGV"), std::string::npos) << report;
    EXPECT_NE(report.find("\nFaulting address: 0x0000000000000010\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\" (the main thread)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n#00 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("  vyr_editor+0x"), std::string::npos) << report;
    EXPECT_NE(report.find("\nGPU: llvmpipe"), std::string::npos) << report;
    EXPECT_NE(report.find("\nVersion: Alpha 38\n"), std::string::npos) << report;
    const std::string build_id = file_build_id(VYR_EDITOR_PROGRAM);
    ASSERT_FALSE(build_id.empty()) << "the editor program has no build id";
    EXPECT_NE(report.find("\nBuild id: " + build_id + "\n"), std::string::npos) << report;
    const std::string crashed_log = read_text_file(folders.state("vesk_log.txt"));
    const std::string last_log_line = crashed_log.substr(crashed_log.rfind('\n', crashed_log.size() - 2) + 1);
    EXPECT_NE(report.find("The last lines of the log ("), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - last_log_line.size()), last_log_line) << report;

    FilesRun next;
    RunCleanly(folder, folder.path, &next, [&](scenario* s) { shoot_notice(s, &next, "VYREditor crashed last time it ran"); });
    expect_notice_drawn(next);
    const std::string zip_name = dumps[0].stem().string() + ".zip";
    EXPECT_NE(next.notice_message.find("Please email " + zip_name + " to "), std::string::npos) << next.notice_message;
    const std::vector<test_kit::ZipEntry> entries = test_kit::ReadZip(folders.state("crashes/" + zip_name));
    const std::vector<std::string> packed = {dumps[0].filename().string(), reports[0].filename().string(), "vesk_log.prev.txt"};
    EXPECT_EQ(test_kit::Names(entries), packed);
    if (entries.size() == 3) {
        EXPECT_EQ(entries[1].bytes, report);
        EXPECT_EQ(entries[2].bytes, crashed_log);
        EXPECT_EQ(entries[0].bytes.substr(0, 8), "VYRDUMP1");
    }
    // The notice names each file of the ZIP and says what it holds, so it can be looked at first.
    for (const test_kit::ZipEntry& entry : entries) {
        EXPECT_NE(next.notice_message.find("\n- " + entry.name + ": "), std::string::npos) << next.notice_message;
        EXPECT_EQ(entry.bytes.find(environment_marker), std::string::npos) << entry.name << " holds the environment";
        EXPECT_EQ(entry.bytes.find(argument_marker), std::string::npos) << entry.name << " holds the command line";
    }
    EXPECT_NE(next.notice_message.find("no environment variable and no command line"), std::string::npos) << next.notice_message;
    for (const fs::directory_entry& file : fs::directory_iterator(folders.state("crashes"))) {
        const std::string bytes = read_text_file(file.path().string());
        EXPECT_EQ(bytes.find(environment_marker), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find(argument_marker), std::string::npos) << file.path();
    }
    // Reported once: the settings remember the dump.
    EXPECT_NE(read_text_file(folders.config("config.cfg")).find("\nlast_crash_report_seen=" + dumps[0].filename().string() + "\n"),
              std::string::npos);
}

// The window's damaged settings files as a campaign left them: "config.cfg" with NULs and a cut
// line between good ones, "imgui.ini" of garbage, "window_layouts.dat" of random bytes. Each is kept
// aside whole before anything is written in its place; the good settings (the recent files among
// them) are used and written back; the default layout places the Library and the Preview; the
// window says so for each file, and the notice is drawn.
TEST_F(EditorUserFiles, DamagedSettingsFilesAreKeptAsideAndTheirGoodSettingsUsed) {
    test_kit::watchdog guard(120, "a run with damaged settings files");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    const std::string config = std::string(kWindowSettings) + "recent1=/home/user/fx/fire.vyr\n" + std::string(40, '\0') +
                               "\nrecent2=/home/user/fx/smoke.vyr\nwindow_wid";
    const std::string gui = "[Window][Debug##Default]\nPos=60,60\n\x01\x02 garbage where the panes were \xFF\n";
    std::string layouts = "VYR!";
    for (int i = 0; i < 200; ++i) layouts.push_back((char)(i * 37 + 11));
    WriteFile(folders.config("config.cfg"), config);
    WriteFile(folders.config("imgui.ini"), gui);
    WriteFile(folders.config("window_layouts.dat"), layouts);
    FilesRun run;
    std::vector<std::string> messages;
    bool library_shown = false, preview_shown = false;
    RunCleanly(folder, folder.path, &run, [&](scenario* s) {
        EXPECT_TRUE(scenario_until(s, kCloseFrame, [&] {
            vyr_editor::Notifications* notifications = &vyr_editor::editor.notifications;
            std::lock_guard<std::mutex> lock(notifications->notifications_lock);
            messages.clear();
            for (const vyr_editor::Notification& notice : notifications->notifications)
                if (strcmp(notice.title.c_str(), vyr_editor::kDamagedFileTitle) == 0) messages.push_back(notice.message.data);
            return messages.size() == 3;
        }, "a notice for each damaged file"));
        shoot_notice(s, &run, vyr_editor::kDamagedFileTitle);
        library_shown = scenario_window_rect(s, "###effect_library_tab").GetArea() > 10000.0f;
        preview_shown = scenario_window_rect(s, "Preview").GetArea() > 10000.0f;
    });
    expect_notice_drawn(run);
    EXPECT_TRUE(library_shown);
    EXPECT_TRUE(preview_shown);

    struct Kept {
        const char* name;
        const std::string& bytes;
        const char* in_use; // what the notice says is in use
    } kept[] = {
        {"config.cfg", config, "the 12 settings read from its good lines (2 recent files) and the defaults of the settings on its 2 unreadable lines (the first is line 12)"},
        {"imgui.ini", gui, "the default window layout"},
        {"window_layouts.dat", layouts, "the shipped window layouts"},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.name);
        std::vector<fs::path> copies;
        for (const fs::directory_entry& entry : fs::directory_iterator(folders.config("")))
            if (entry.path().filename().string().rfind(std::string(k.name) + vyr_editor::kDamagedFileSuffix, 0) == 0) copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_text_file(copies[0].string()), k.bytes) << "kept aside byte for byte";
        bool announced = false;
        for (const std::string& message : messages)
            announced |= message.find("\"" + folders.config(k.name) + "\"") == 0 && message.find("It is kept as \"" + copies[0].string() + "\"") != std::string::npos &&
                         message.find(k.in_use) != std::string::npos;
        EXPECT_TRUE(announced) << testing::PrintToString(messages);
        EXPECT_NE(run.console.find(std::string(vyr_editor::kDamagedFileTitle) + ": \"" + folders.config(k.name)), std::string::npos) << run.console;
    }
    const std::string settings = read_text_file(folders.config("config.cfg"));
    EXPECT_NE(settings.find("\nrecent1=/home/user/fx/fire.vyr\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nrecent2=/home/user/fx/smoke.vyr\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nwindow_width=960\n"), std::string::npos) << settings;
    const std::string written_gui = read_text_file(folders.config("imgui.ini"));
    EXPECT_NE(written_gui.find("[Panes][Layout]\n"), std::string::npos) << written_gui;
    EXPECT_NE(written_gui.find("\nTab=Preview\n"), std::string::npos) << written_gui;
    EXPECT_FALSE(fs::exists(folders.config("window_layouts.dat"))) << "no layout was saved";
}

// No HOME and no XDG variable: the settings and the log go to the working folder, and the window
// and the console say where.
TEST_F(EditorUserFiles, WithoutHomeTheWorkingFolderThatKeepsTheSettingsIsSaid) {
    test_kit::watchdog guard(120, "a run without HOME");
    temporary_folder folder;
    const std::string work = folder.at("work");
    fs::create_directories(work);
    WriteFile(work + "/config.cfg", kWindowSettings);
    FilesRun run;
    RunCleanly(folder, work, &run, [&](scenario* s) { shoot_notice(s, &run, vyr_editor::kNoUserFolderTitle); },
               {"HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_DATA_HOME="});
    expect_notice_drawn(run);
    const std::string where = fs::canonical(work).string();
    EXPECT_NE(run.notice_message.find("so the log, crash reports and the new library's recovery file are kept in \"" + where + "\""),
              std::string::npos) << run.notice_message;
    EXPECT_NE(run.console.find(std::string(vyr_editor::kNoUserFolderTitle) + ": " + where + " (settings and window layouts)"),
              std::string::npos) << run.console;
    EXPECT_NE(read_text_file(work + "/config.cfg").find("\ntry_autorecover=0\n"), std::string::npos) << "the settings were kept there";
    EXPECT_EQ(run.window_width, 960);
}

// The build's samples in the working folder (the editor looks there first), with `padding` more
// files in a folder of their own; their count.
size_t ship_samples(const std::string& working_folder, int padding) {
    const std::string shipped = working_folder + "/samples/Sample Effects";
    fs::create_directories(working_folder + "/samples");
    fs::copy(VYR_SAMPLES_FOLDER "/Sample Effects", shipped, fs::copy_options::recursive);
    if (padding > 0) fs::create_directories(shipped + "/padding");
    for (int i = 0; i < padding; ++i) WriteFile(shipped + "/padding/" + std::to_string(i) + ".bin", std::string(1024, (char)i));
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shipped)) files += entry.is_regular_file() ? 1 : 0;
    return files;
}

size_t count_files(const std::string& folder) {
    size_t files = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error); !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        files += entry->is_regular_file(error) ? 1 : 0;
    return files;
}

// A first run's copy of the samples cut short by a kill: no half library under the copy's name; the
// next start removes the partial copy, copies the samples whole and opens them.
TEST_F(EditorUserFiles, AnEditorKilledMidCopyNeverOpensHalfASampleLibrary) {
    test_kit::watchdog guard(300, "a first run killed mid-copy and the next start");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folders.config("config.cfg"), kFirstRunSettings);
    const size_t shipped_files = ship_samples(folder.path, kPaddingFiles);
    const std::string copy = folders.data("Sample Effects");
    const std::string data = folders.data("");

    test_kit::editor_process child(folder.path);
    child.extra_environment = {"DISPLAY=" + display->name};
    ASSERT_TRUE(child.start());
    const pid_t child_pid = child.pid;
    // Killed as soon as the copy is under way, whatever name it is made under.
    size_t copied = 0;
    for (int waited = 0; waited < 120000 && child.running() && copied == 0; ++waited) {
        copied = count_files(data);
        if (copied == 0) usleep(500);
    }
    const bool ended_early = !child.running();
    child.crash();
    copied = count_files(data);
    ASSERT_GT(copied, 0u) << "the copy was never seen under way"
                          << (ended_early ? " (the editor ended first, exit status " + std::to_string(child.exit_status) + ", signal " +
                                                std::to_string(child.exit_signal) + "):\n" + test_kit::read_text_file(child.output_path)
                                          : std::string());
    ASSERT_LT(copied, shipped_files) << "the copy ended before the kill: more padding is needed";
    const std::string partial = data + "/.Sample Effects" + vyr_editor::kPartialCopyInfix + std::to_string(child_pid);
    EXPECT_EQ(count_files(partial), copied) << "the copy under way is under its temporary name";
    EXPECT_FALSE(fs::exists(copy)) << "half a library under the copy's name";

    FilesRun next;
    std::string opened;
    RunCleanly(folder, folder.path, &next, [&](scenario* s) { opened = wait_for_library(s); });
    EXPECT_EQ(fs::path(opened).lexically_normal(), fs::path(copy).lexically_normal()) << next.console;
    EXPECT_EQ(count_files(copy), shipped_files);
    EXPECT_FALSE(fs::exists(partial));
}

// The data folder is made but the copy fails (the build's samples hold a pipe, which is not copied):
// the build's copy opens, with the notice that the copy could not be made.
TEST_F(EditorUserFiles, ACopyOfTheSamplesThatFailsOpensTheBuildsCopyWithItsNotice) {
    test_kit::watchdog guard(120, "a first run whose copy of the samples fails");
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folders.config("config.cfg"), kFirstRunSettings);
    ship_samples(folder.path, 0);
    const std::string shipped = folder.at("samples/Sample Effects");
    ASSERT_EQ(mkfifo((shipped + "/a pipe").c_str(), 0644), 0);
    FilesRun run;
    std::string opened_path;
    RunCleanly(folder, folder.path, &run, [&](scenario* s) {
        shoot_notice(s, &run, "Sample library not copied");
        opened_path = wait_for_library(s);
    });
    expect_notice_drawn(run);
    // The build's copy is named as found, relative to the working folder.
    const fs::path opened = fs::path(opened_path).is_absolute() ? fs::path(opened_path) : fs::path(folder.path) / opened_path;
    EXPECT_EQ(opened.lexically_normal(), fs::path(shipped).lexically_normal()) << opened_path;
    EXPECT_NE(run.notice_message.find(folders.data("")), std::string::npos) << run.notice_message;
    EXPECT_TRUE(fs::is_directory(folders.data("")));
    EXPECT_FALSE(fs::exists(folders.data("Sample Effects")));
    EXPECT_TRUE(fs::is_empty(folders.data(""))) << "a partial copy was left behind";
}

} // namespace
