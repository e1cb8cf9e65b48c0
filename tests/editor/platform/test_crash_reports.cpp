// Crash reports: finding the newest dump not reported yet in a temporary "crashes" folder, the
// start-up check that bundles and records it in config.cfg, opening the report's folder through a
// launcher the test puts in place, and the GPU description's format (the notices are
// interface/test_crash_notice.cpp).
#include <dirent.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crash_reports.h"
#include "interface/crash_notice.h"
#include "platform/launcher.h"
#include "support/editor/editor_fixture.h"
#include "vesk/vesk.h"

namespace {

namespace fs = std::filesystem;
using test_kit::EditorTest;
using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;

// A regular file that opens but cannot be read, even by root: reading the process's own memory at
// address 0 fails.
constexpr const char* kUnreadableReportFile = "/proc/self/mem";

// Sets the file's last write time to a fixed moment plus `seconds` (links: their target's).
void SetTime(const fs::path& path, int seconds) {
    // The static base is taken once, on the first call, so offsets given at different moments stay
    // comparable: 100 and 300 are 200 seconds apart however long the test takes between the two
    // calls. Starting a day back keeps offsets such as 900 in the past.
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, base + std::chrono::seconds(seconds));
}

// ------------------------------------------------------------------------------------------------
// Finding the newest dump
// ------------------------------------------------------------------------------------------------

// One entry of a crashes folder: a regular file, a folder, or a link to a file outside the folder
// (or to nothing), with its last write time.
enum EntryKind { kFile, kFolder, kLink, kDanglingLink };
struct Entry {
    const char* name;
    EntryKind kind;
    // Offset in seconds handed to SetTime, so a larger number is a newer entry. It is ignored for
    // kDanglingLink, which has no target to carry a time.
    int time;
};

// One folder layout and one question asked of it. A null `expected` also means that the search
// must return false.
struct FindCase {
    const char* title;
    std::vector<Entry> entries;
    // A bare file name, without its folder; the empty string stands for no dump reported so far.
    const char* last_seen;
    const char* expected; // the dump reported, or null for none
};

// Builds `base`/crashes from the table, with `base`/elsewhere beside it for the link targets.
// Keeping the targets outside crashes means that a linked dump can be found only through its link.
void MakeEntries(const fs::path& base, const std::vector<Entry>& entries) {
    fs::path crashes = base / "crashes";
    fs::create_directories(crashes);
    fs::create_directories(base / "elsewhere");
    for (const Entry& entry : entries) {
        fs::path path = crashes / entry.name;
        switch (entry.kind) {
        case kFile:
            WriteFile(path.string(), entry.name);
            break;
        case kFolder:
            fs::create_directory(path);
            break;
        case kLink: {
            fs::path target = base / "elsewhere" / entry.name;
            // The target takes the link's own name but other contents, and it must exist before
            // SetTime follows the link to it.
            WriteFile(target.string(), "linked dump");
            fs::create_symlink(target, path);
            break;
        }
        case kDanglingLink:
            fs::create_symlink(base / "elsewhere" / "gone.dmp", path);
            break;
        }
        // Comes after the entry is made, because writing a file sets its time to now. Dangling
        // links are left out because last_write_time follows links and this overload throws when
        // the target is missing.
        if (entry.kind != kDanglingLink) SetTime(path, entry.time);
    }
}

TEST(CrashReports, FindsTheNewestDumpNotReportedYet) {
    // Entries that must be passed over are given the later time, so accepting one would change the
    // answer: in the second case old.dmp at 100 can win only if each of the entries at 900 is
    // rejected.
    const FindCase cases[] = {
        {"newest wins", {{"a.dmp", kFile, 100}, {"b.dmp", kFile, 300}, {"c.dmp", kFile, 200}}, "", "b.dmp"},
        {"only the exact lower-case extension, only regular files",
         {{"old.dmp", kFile, 100}, {"NEW.DMP", kFile, 900}, {"new.Dmp", kFile, 900}, {"folder.dmp", kFolder, 900},
          {"notes.txt", kFile, 900}, {"x.dmp.zip", kFile, 900}, {"dmp", kFile, 900}},
         "",
         "old.dmp"},
        {"a link to a dump counts by its target's time",
         {{"old.dmp", kFile, 100}, {"link.dmp", kLink, 500}}, "", "link.dmp"},
        {"a dangling link is passed over", {{"old.dmp", kFile, 100}, {"dead.dmp", kDanglingLink, 0}}, "", "old.dmp"},
        {"only the last extension counts", {{"report.v2.dmp", kFile, 100}}, "", "report.v2.dmp"},
        {"the newest was reported: older dumps are never offered",
         {{"a.dmp", kFile, 100}, {"b.dmp", kFile, 300}}, "b.dmp", nullptr},
        {"an older dump was reported: the newest is offered",
         {{"a.dmp", kFile, 100}, {"b.dmp", kFile, 300}}, "a.dmp", "b.dmp"},
        {"the comparison with the last seen name is case-sensitive", {{"b.dmp", kFile, 300}}, "B.dmp", "b.dmp"},
        {"no dumps at all", {{"notes.txt", kFile, 100}}, "", nullptr},
        {"an empty folder", {}, "", nullptr},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A new folder for each case, so entries of one case can't be found by the next.
        temporary_folder folder;
        MakeEntries(folder.path, c.entries);
        // A marker rather than an empty string, so that a search which clears its outputs on
        // failure is noticed as well as one which fills them.
        std::string path = "untouched", name = "untouched";
        // The base folder as start-up gives it, ending in a separator.
        bool found = vyr_editor::FindLatestCrashReport(folder.path + "/", c.last_seen, &path, &name);
        EXPECT_EQ(found, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(name, c.expected);
            // The base already ends in a separator, so the expected path has exactly one slash
            // before "crashes"; a doubled one would fail here.
            EXPECT_EQ(path, folder.path + "/crashes/" + c.expected);
        } else {
            EXPECT_EQ(path, "untouched") << "out strings are filled only when a dump is found";
            EXPECT_EQ(name, "untouched");
        }
    }
}

// Covers two ways to have nothing to list: no entry called crashes, then a regular file of that
// name. The base is passed without a trailing separator here, unlike at start-up.
TEST(CrashReports, WithoutACrashesFolderNothingIsFound) {
    temporary_folder folder;
    std::string path, name;
    EXPECT_FALSE(vyr_editor::FindLatestCrashReport(folder.path, "", &path, &name));
    WriteFile(folder.at("crashes"), "a file, not a folder");
    EXPECT_FALSE(vyr_editor::FindLatestCrashReport(folder.path, "", &path, &name));
    EXPECT_TRUE(path.empty() && name.empty());
}

// The names of the folder's entries in the order the system lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    while (dirent* entry = readdir(listing)) {
        // readdir also returns the folder itself and its parent, which are not entries a test
        // created.
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(listing);
    return names;
}

// The listing order belongs to the file system and is neither sorted nor the order of creation, so
// the expected winner can't be written down in advance. It is read from the same folder just
// before the search, and nothing may be added or removed between the two listings.
TEST(CrashReports, OfDumpsWithEqualTimesTheFirstListedIsReported) {
    temporary_folder folder;
    std::vector<Entry> entries = {{"older.dmp", kFile, 100}};
    const char* tied[] = {"m.dmp", "c.dmp", "x.dmp", "a.dmp", "q.dmp", "k.dmp"};
    for (const char* name : tied) entries.push_back({name, kFile, 500});
    MakeEntries(folder.path, entries);
    std::set<std::string> tied_names(std::begin(tied), std::end(tied));
    std::string first_listed;
    for (const std::string& name : ListingOrder(folder.path + "/crashes")) {
        // older.dmp may well be listed first, but at time 100 it loses to the six at 500, so only
        // the tied names count.
        if (tied_names.count(name)) {
            first_listed = name;
            break;
        }
    }
    std::string path, name;
    ASSERT_TRUE(vyr_editor::FindLatestCrashReport(folder.path, "", &path, &name));
    EXPECT_EQ(name, first_listed);
}

// ------------------------------------------------------------------------------------------------
// The start-up check
// ------------------------------------------------------------------------------------------------

uint32_t g_now_ms = 5000;
// Stands in for the notifications' clock and stays at 5000, since nothing here advances g_now_ms.
uint32_t test_clock() { return g_now_ms; }

// Gives each test an editor whose base folder, crashes folder and config.cfg all lie in one
// temporary folder. Restart() repeats the wiring of SetUp on a new editor, so a setting added to
// one usually has to be added to the other.
class CrashStartup : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterSettings();
        editor->notifications.clock_ms = test_clock;
        editor->app.base_folder = folder.path + "/";
        editor->settings.config_file_path = folder.at("config.cfg");
        fs::create_directories(Crashes());
    }
    std::string Crashes() const { return folder.path + "/crashes"; }
    // Reads the value held in memory; what reached the disk is checked separately by reading
    // config.cfg.
    std::string LastSeen() { return vyr__get_data_str_value(&editor->settings.config, "last_crash_report_seen"); }
    // A fresh editor that reads config.cfg as the next start would.
    void Restart() {
        vyr_editor::vyr_CleanupEditorMemory(editor.get());
        // The new editor shares only the files in `folder` with the old one, so
        // last_crash_report_seen can come back only through config.cfg, which is loaded last, once
        // its path is set.
        editor = std::make_unique<vyr_editor::Editor>();
        RegisterSettings();
        editor->notifications.clock_ms = test_clock;
        editor->app.base_folder = folder.path + "/";
        editor->settings.config_file_path = folder.at("config.cfg");
        ASSERT_TRUE(LoadConfig(&editor->settings));
    }
    temporary_folder folder;
};

TEST_F(CrashStartup, ANewDumpIsBundledRecordedAsSeenAndItsNoticeLeftPending) {
    WriteFile(Crashes() + "/x.dmp", "dump bytes");
    WriteFile(Crashes() + "/x.txt", "what happened");
    editor->crash.crash_report_attachments.push_back(folder.at("vesk_log.prev.txt")); // missing: left out

    ASSERT_TRUE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    EXPECT_TRUE(editor->crash.crash_notice_pending);
    EXPECT_TRUE(editor->crash.crash_report_zipped);
    // The bundle lies beside the dump and takes its name with the extension replaced: x.dmp
    // becomes x.zip.
    EXPECT_EQ(editor->crash.crash_report_path, Crashes() + "/x.zip");
    EXPECT_EQ(editor->crash.crash_report_name, "x.zip");
    EXPECT_TRUE(fs::is_regular_file(Crashes() + "/x.zip"));
    // The notice will name each file of the bundle and what it holds.
    EXPECT_EQ(editor->crash.crash_report_contents,
              "- x.dmp: the raw dump: the crashed thread's registers, the top of its stack and the program's memory map "
              "(no environment variable and no command line)\n"
              "- x.txt: the report: the version, the GPU, the signal, the backtrace and the log's last lines");
    // The dump's name, not the bundle's, is what counts as seen, in memory and on disk at once.
    EXPECT_EQ(LastSeen(), "x.dmp");
    // The line breaks on both sides make this match a whole line, so a longer value such as
    // x.dmp.zip would not pass.
    EXPECT_NE(read_text_file(editor->settings.config_file_path).find("\nlast_crash_report_seen=x.dmp\n"), std::string::npos);

    // The next start finds nothing new, changes nothing and does not write the settings file.
    Restart();
    // Removed only after Restart() has loaded it. If the check saved the settings, the file would
    // appear again and the last expectation would fail.
    fs::remove(editor->settings.config_file_path);
    EXPECT_FALSE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    EXPECT_FALSE(editor->crash.crash_notice_pending);
    EXPECT_TRUE(editor->crash.crash_report_path.empty());
    EXPECT_FALSE(fs::exists(editor->settings.config_file_path));
}

TEST_F(CrashStartup, ADumpThatCannotBePackedIsReportedItselfAndStillRecordedAsSeen) {
    // Seen through the link this is a regular file with the right extension, so the search accepts
    // it and the failure comes only when its bytes are read for packing.
    fs::create_symlink(kUnreadableReportFile, Crashes() + "/x.dmp");
    ASSERT_TRUE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    EXPECT_TRUE(editor->crash.crash_notice_pending);
    EXPECT_FALSE(editor->crash.crash_report_zipped);
    EXPECT_EQ(editor->crash.crash_report_path, Crashes() + "/x.dmp");
    EXPECT_EQ(editor->crash.crash_report_name, "x.dmp");
    EXPECT_FALSE(fs::exists(Crashes() + "/x.zip")) << "no partial ZIP is left behind";
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the description open.
    EXPECT_EQ(editor->crash.crash_report_contents.rfind("- x.dmp: the raw dump: ", 0), 0u) << editor->crash.crash_report_contents;
    EXPECT_NE(read_text_file(editor->settings.config_file_path).find("\nlast_crash_report_seen=x.dmp\n"), std::string::npos);
}

TEST_F(CrashStartup, AfterTheReportedDumpIsDeletedTheNextNewestIsReportedAgain) {
    WriteFile(Crashes() + "/old.dmp", "1");
    WriteFile(Crashes() + "/new.dmp", "2");
    // Times are set explicitly because two files written in quick succession could get equal ones,
    // and the listing order would then decide.
    SetTime(Crashes() + "/old.dmp", 100);
    SetTime(Crashes() + "/new.dmp", 200);
    ASSERT_TRUE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    EXPECT_EQ(editor->crash.crash_report_name, "new.zip");

    Restart();
    EXPECT_FALSE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder))
        << "old.dmp is older than the reported dump";
    // The recorded name is still new.dmp, but the newest dump left is old.dmp. The two names
    // differ, so it is offered; the remaining new.zip does not count as a dump.
    fs::remove(Crashes() + "/new.dmp");
    Restart();
    ASSERT_TRUE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    EXPECT_EQ(editor->crash.crash_report_name, "old.zip");
    EXPECT_EQ(LastSeen(), "old.dmp");
}

TEST_F(CrashStartup, NoDumpNoNoticeAndNoWrite) {
    EXPECT_FALSE(CheckForCrashReportAtStartup(&editor->crash, &editor->settings, editor->app.base_folder));
    // With no notice pending, announcing returns false and queues nothing.
    EXPECT_FALSE(AnnounceCrashReport(&editor->crash, &editor->notifications, vyr_editor::crash_notice_last_run, editor->jobs.file_op_pending));
    EXPECT_TRUE(editor->notifications.notifications.empty());
    // SetUp sets only the path of config.cfg, so the file could exist here only if the check had
    // written it.
    EXPECT_FALSE(fs::exists(editor->settings.config_file_path));
}

// ------------------------------------------------------------------------------------------------
// Opening the report's folder
// ------------------------------------------------------------------------------------------------

std::vector<std::vector<std::string>> g_launches;

// Takes the place of the real launcher and starts no program. It copies the arguments, so the
// record does not depend on how long `argv` lives, and returns true as a successful launch would.
bool RecordingLauncher(const char* const* argv) {
    std::vector<std::string> arguments;
    // The vector ends with a null pointer, as for the exec functions, and has no separate count.
    for (const char* const* argument = argv; *argument; ++argument) arguments.push_back(*argument);
    g_launches.push_back(arguments);
    return true;
}

TEST(CrashReports, TheFolderIsOpenedWithXdgOpenAsOneArgument) {
    struct Case {
        const char* report;
        const char* folder; // null: nothing is launched
    };
    const Case cases[] = {
        {"./crashes/x.zip", "./crashes"},
        {"./crashes/x.dmp", "./crashes"},
        {"/home/user/Vyrelight/crashes/x.zip", "/home/user/Vyrelight/crashes"},
        {"x.zip", "."}, // a report without a folder lies in the working folder
        {"", nullptr},
        // Characters a shell would act on reach the program untouched, as one argument.
        {"./my \"crashes\" $(rm -rf ~) `id`; & |/x.zip", "./my \"crashes\" $(rm -rf ~) `id`; & |"},
    };
    // The launcher is global to the program, so the previous one is kept and put back after the
    // loop.
    vyr_editor::ProgramLauncher real = vyr_editor::SetProgramLauncher(RecordingLauncher);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        g_launches.clear();
        vyr_editor::ShowCrashReportInFileBrowser(c.report);
        if (!c.folder) {
            EXPECT_TRUE(g_launches.empty());
            continue;
        }
        // An assertion that stops the test, because the next line indexes the first launch.
        ASSERT_EQ(g_launches.size(), 1u);
        EXPECT_EQ(g_launches[0], (std::vector<std::string>{"xdg-open", c.folder}));
    }
    // Setting a launcher returns the one it replaces, so restoring the real one also confirms that
    // the recording one was still in place.
    EXPECT_EQ(vyr_editor::SetProgramLauncher(real), RecordingLauncher);
}

// ------------------------------------------------------------------------------------------------
// The GPU description's format (on a real GPU: tests/editor/platform/gpu/test_gpu_description.cpp)
// ------------------------------------------------------------------------------------------------

vesk_gpu_identity_t Identity(const std::string& name, const std::string& driver, const std::string& info) {
    // Zeroed first because strncpy adds no terminator when the text fills the count. Copying at
    // most size - 1 bytes leaves the last byte zero, and numbers the caller doesn't set are
    // printed as 0.
    vesk_gpu_identity_t identity = {};
    strncpy(identity.device_name, name.c_str(), sizeof(identity.device_name) - 1);
    strncpy(identity.driver_name, driver.c_str(), sizeof(identity.driver_name) - 1);
    strncpy(identity.driver_info, info.c_str(), sizeof(identity.driver_info) - 1);
    return identity;
}

TEST(CrashReports, TheGpuDescriptionFormat) {
    vesk_gpu_identity_t gpu = Identity("NVIDIA GeForce RTX 3070", "NVIDIA", "535.104.05");
    gpu.vendor_id = 0x10DE;
    gpu.device_id = 0x2484;
    // Vulkan packs the major version from bit 22, the minor from bit 12 and the patch in the low
    // 12 bits, so this is 1.3.242.
    gpu.api_version = (1u << 22) | (3u << 12) | 242u;
    gpu.driver_version = 2243297600u; // printed raw, not decoded by vendor
    char text[vyr_editor::kGpuDescriptionSize];
    vyr_editor::FormatGpuDescription(gpu, text);
    EXPECT_STREQ(text, "NVIDIA GeForce RTX 3070 | vendor 0x10DE device 0x2484 | Vulkan 1.3.242 | driver NVIDIA 535.104.05 "
                       "(raw 2243297600)");

    // Small ids keep four digits; a five-digit vendor id (Mesa's 0x10005) prints whole.
    vesk_gpu_identity_t mesa = Identity("llvmpipe", "llvmpipe", "Mesa");
    mesa.vendor_id = 0x10005;
    mesa.device_id = 0;
    mesa.api_version = (1u << 22) | (4u << 12) | 305u;
    vyr_editor::FormatGpuDescription(mesa, text);
    EXPECT_STREQ(text, "llvmpipe | vendor 0x10005 device 0x0000 | Vulkan 1.4.305 | driver llvmpipe Mesa (raw 0)");

    // Texts that together exceed 255 characters are cut there.
    vesk_gpu_identity_t wordy = Identity(std::string(200, 'n'), std::string(200, 'd'), std::string(255, 'i'));
    vyr_editor::FormatGpuDescription(wordy, text);
    // The name takes 200 characters and the fixed text up to "driver " takes 55, which makes 255,
    // so the cut falls just before the first 'd' of the driver's name.
    EXPECT_EQ(std::string(text), std::string(200, 'n') + " | vendor 0x0000 device 0x0000 | Vulkan 0.0.0 | driver ");
    EXPECT_EQ(strlen(text), 255u);

    // `text` still holds the 255 characters of the call above, so the empty result shows that a
    // null GPU clears the buffer as well as returning false.
    EXPECT_FALSE(vyr_editor::DescribeGpuForCrashReport(nullptr, text));
    EXPECT_STREQ(text, "");
    vyr_editor::RecordGpuInfoForCrashReport(nullptr); // does nothing
}

} // namespace
