// Recovery saving with the editor's clock in the test's hands: when a save starts and when it
// waits, what a good and a failed save leave in the settings and the notifications, and that a
// writer failing half-way through leaves the previous recovery file whole. The save itself runs on
// the recovery thread over a snapshot taken on the main thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/editor/editor_fixture.h"
#include "support/vyr/file_support.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::EditorTest;
using test_kit::read_text_file;
using namespace vyr_editor;

std::atomic<uint32_t> g_now{0};

class RecoveryTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The context keeps its first growth of the library list and, from its first load, its key
        // dictionary and graph indexes.
        library = vyr_CreateLibrary();
        test_kit::NewDescriptor(library, nullptr, vyr_type_effect, "Fire");
        ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, folder.at("prime.vyr").c_str(), nullptr));
        vyr_FreeLibrary(vyr_LoadEffectLibrary(folder.at("prime.vyr").c_str(), nullptr, nullptr, nullptr));
        vyr_FreeLibrary(library);
        blocks_before = vyrGetAllocator()->blocks_in_use;

        RegisterSettings();
        editor->settings.config_file_path = folder.at("config.cfg");
        editor->app.clock_ms = [] { return g_now.load(); };
        editor->notifications.clock_ms = editor->app.clock_ms;
        g_now = 1000;
        library = vyr_CreateLibrary();
        library->name = vyr_str_t<256>("effects.vyr");
        test_kit::NewDescriptor(library, nullptr, vyr_type_effect, "Fire");
        library->unsaved_changes = 1; // an edit since the last save: what a recovery file keeps
        editor->document.library = library;
        SetAutoRecoveryFile(&editor->jobs, &editor->notifications, folder.at("effects.vyr").c_str());
        editor->jobs.recovery_timer = 1000;
    }
    void TearDown() override {
        if (editor->jobs.recovery_thread.joinable()) editor->jobs.recovery_thread.join();
        vyr_FreeLibrary(library);
        EditorTest::TearDown();
    }
    // Frames until the running save has been joined (at most 60 s: a sanitizer build on a loaded
    // machine writes many times slower).
    void FinishSave() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A snapshot still being taken (a few root items a frame) goes on first.
        while ((editor->jobs.recovery_thread.joinable() || editor->jobs.recovery_build.library) && std::chrono::steady_clock::now() < limit) {
            MaybeSaveRecoveryFile(editor.get());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_FALSE(editor->jobs.recovery_thread.joinable());
    }
    std::string RecoveryPath() { return folder.at("effects.vyr_r"); }
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (Notification& n : editor->notifications.notifications)
            texts.push_back(std::string(n.title.c_str()) + ": " + (n.message.data ? n.message.data : ""));
        return texts;
    }
    test_kit::temporary_folder folder;
    vyr_library_s* library = nullptr;
};

// The interval is over only past 120,000 ms, also across the wrap of the 32-bit clock; a save then
// writes a package that loads back, and records itself in the settings file.
TEST_F(RecoveryTest, SavesOnlyAfterTheIntervalAndRecordsTheFile) {
    EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), RecoveryPath().c_str());
    ASSERT_TRUE(editor->jobs.recovery_enabled);
    g_now = 1000 + kRecoveryIntervalMs;
    MaybeSaveRecoveryFile(editor.get());
    EXPECT_FALSE(editor->jobs.recovery_thread.joinable());
    EXPECT_EQ(editor->jobs.recovery_timer, 1000u);

    g_now = 1000 + kRecoveryIntervalMs + 1;
    MaybeSaveRecoveryFile(editor.get());
    EXPECT_TRUE(editor->jobs.recovery_running);
    EXPECT_EQ(editor->jobs.recovery_timer, g_now.load());
    FinishSave();
    EXPECT_TRUE(Notices().empty());
    const std::string config = read_text_file(folder.at("config.cfg"));
    EXPECT_NE(config.find("\ntry_autorecover=1\n"), std::string::npos);
    EXPECT_NE(config.find("\nautorecovery_file=" + RecoveryPath() + "\n"), std::string::npos);
    vyr_library_s* recovered = vyr_LoadEffectLibrary(RecoveryPath().c_str(), nullptr, nullptr, nullptr);
    ASSERT_EQ(vyr_GetLibraryErrorStatus(recovered) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
    ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(recovered), 1u);
    EXPECT_STREQ(vyr_GetDescriptorName(vyr_GetLibraryRootDescriptor(recovered, 0)), "Fire");
    vyr_FreeLibrary(recovered);

    // The clock wraps between the start of the wait and now.
    editor->jobs.recovery_timer = 0xFFFFFF00u;
    g_now = 0xFFFFFF00u + kRecoveryIntervalMs + 1; // wraps past 0
    MaybeSaveRecoveryFile(editor.get());
    EXPECT_TRUE(editor->jobs.recovery_running);
    FinishSave();
}

// An empty library, or one with no unsaved changes (its file holds all of it), is never saved, yet
// waits another interval; a blocked save does nothing at all; a running file operation or sprite
// recording restarts the wait.
TEST_F(RecoveryTest, EmptySavedBlockedOrBusyLibrariesWait) {
    struct Row {
        const char* what;
        bool empty, saved, blocked, file_thread, sprite_thread;
        uint32_t timer_after; // 0: now
    };
    const Row rows[] = {
        {"empty library", true, false, false, false, false, 0},
        {"no unsaved changes", false, true, false, false, false, 0},
        {"blocked", false, false, true, false, false, 1000},
        {"file operation", false, false, false, true, false, 0},
        {"sprite recording", false, false, false, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        vyr_library_s* empty = vyr_CreateLibrary();
        editor->document.library = row.empty ? empty : library;
        library->unsaved_changes = row.saved ? 0 : 1;
        editor->jobs.recovery_timer = 1000;
        editor->jobs.recovery_blocked = row.blocked;
        std::atomic<bool> release{false};
        auto hold = [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        if (row.file_thread) editor->jobs.file_op_thread = std::thread(hold);
        if (row.sprite_thread) editor->jobs.sprite_recording_thread = std::thread(hold);
        g_now = 1000 + 10 * kRecoveryIntervalMs;
        MaybeSaveRecoveryFile(editor.get());
        EXPECT_FALSE(editor->jobs.recovery_thread.joinable());
        EXPECT_FALSE(editor->jobs.recovery_running);
        EXPECT_EQ(editor->jobs.recovery_timer, row.timer_after ? row.timer_after : g_now.load());
        release = true;
        if (editor->jobs.file_op_thread.joinable()) editor->jobs.file_op_thread.join();
        if (editor->jobs.sprite_recording_thread.joinable()) editor->jobs.sprite_recording_thread.join();
        editor->jobs.recovery_blocked = false;
        // Once the thread is gone the wait runs again in full.
        if (row.file_thread || row.sprite_thread) {
            g_now = g_now + kRecoveryIntervalMs;
            MaybeSaveRecoveryFile(editor.get());
            EXPECT_FALSE(editor->jobs.recovery_running);
            g_now = g_now + 1;
            MaybeSaveRecoveryFile(editor.get());
            EXPECT_TRUE(editor->jobs.recovery_running);
            FinishSave();
        }
        editor->document.library = library;
        vyr_FreeLibrary(empty);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.at("config.cfg.vyrtmp")));
}

// What the main thread makes of each result: settings written only after a good save, the notices
// after a failed one. A finished save is not joined while saving is blocked.
TEST_F(RecoveryTest, ResultsBecomeSettingsOrNotices) {
    struct Row {
        int32_t result;
        const char* notice; // "" for none
    };
    const Row rows[] = {
        {0, ""},
        {1, "WARNING: Unable to save the recovery file!"},
        {2, "WARNING:  Not enough disk space to save recovery file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("result " + std::to_string(row.result));
        std::filesystem::remove(folder.at("config.cfg"));
        for (Notification& n : editor->notifications.notifications) n.message.Free();
        editor->notifications.notifications.clear();
        editor->jobs.recovery_running = true;
        editor->jobs.recovery_thread = std::thread([this, &row] {
            editor->jobs.recovery_result = row.result;
            editor->jobs.recovery_done.store(true, std::memory_order_release);
        });
        while (!editor->jobs.recovery_done.load()) std::this_thread::yield();
        editor->jobs.recovery_blocked = true;
        MaybeSaveRecoveryFile(editor.get());
        EXPECT_TRUE(editor->jobs.recovery_thread.joinable());
        editor->jobs.recovery_blocked = false;
        MaybeSaveRecoveryFile(editor.get());
        EXPECT_FALSE(editor->jobs.recovery_thread.joinable());
        EXPECT_FALSE(editor->jobs.recovery_running);
        EXPECT_FALSE(editor->jobs.recovery_done.load());
        EXPECT_EQ(editor->jobs.recovery_result, 0);
        EXPECT_EQ(std::filesystem::exists(folder.at("config.cfg")), row.result == 0);
        if (row.notice[0]) {
            EXPECT_EQ(Notices(), std::vector<std::string>{row.notice});
        } else {
            EXPECT_TRUE(Notices().empty());
        }
    }
}

// Working from a recovery file: every save repeats the warning about it.
TEST_F(RecoveryTest, WorkingFromARecoveryFileWarnsAtEverySave) {
    library->name = vyr_str_t<256>("effects.vyr_r");
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, folder.at("effects.vyr_r").c_str());
    EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), RecoveryPath().c_str());
    for (int save = 1; save <= 2; ++save) {
        g_now = g_now + kRecoveryIntervalMs + 1;
        MaybeSaveRecoveryFile(editor.get());
        FinishSave();
        ASSERT_EQ(Notices().size(), (size_t)save);
        EXPECT_EQ(Notices().back(),
                  "WARNING: You're still working from a recovery file. It's recommended that you save this file as a normal vyr file, or just "
                  "load a new effects file if you don't need any of these recoverd changes");
    }
}

// The recovery path: a folder library or a new library gets ".vyr_r" appended; a read-only folder
// or a path longer than the system takes turns saving off.
TEST_F(RecoveryTest, RecoveryPathAndWhetherItCanBeWritten) {
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, (folder.path + "/UnsavedEffects").c_str());
    EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), (folder.path + "/UnsavedEffects.vyr_r").c_str());
    EXPECT_TRUE(editor->jobs.recovery_enabled);

    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, "/proc/effects.vyr");
    EXPECT_FALSE(editor->jobs.recovery_enabled);
    g_now = g_now + 10 * kRecoveryIntervalMs;
    MaybeSaveRecoveryFile(editor.get());
    EXPECT_FALSE(editor->jobs.recovery_running);

    const std::string long_path = folder.path + "/" + std::string(VYR_MAX_PATH, 'a') + ".vyr";
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, folder.at("effects.vyr").c_str());
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, long_path.c_str());
    EXPECT_FALSE(editor->jobs.recovery_enabled);
    EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), RecoveryPath().c_str()); // never a cut-off path
    EXPECT_EQ(Notices().size(), 1u);
}

// A library under a path far longer than 255 bytes (about 3,000, as deep as the system takes with
// room for the files' own names) keeps recovery saving on: the recovery file is written beside it,
// and the settings file names it and the library it stands for whole, as they read back at the
// next start.
TEST_F(RecoveryTest, ALibraryUnderAVeryLongPathKeepsItsRecoveryFile) {
    std::string deep = folder.path;
    for (int level = 0; deep.size() < 3000; level++) deep += "/" + std::to_string(level) + std::string(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string cases[][2] = {{deep + "/effects.vyr", deep + "/effects.vyr_r"}, {deep + "/Sparks", deep + "/Sparks.vyr_r"}};
    for (const auto& [path, recovery] : cases) {
        SCOPED_TRACE(path);
        SetAutoRecoveryFile(&editor->jobs, &editor->notifications, path.c_str());
        EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), recovery.c_str());
        EXPECT_TRUE(editor->jobs.recovery_enabled);
        EXPECT_TRUE(Notices().empty()) << Notices()[0];
        g_now = g_now + kRecoveryIntervalMs + 1;
        MaybeSaveRecoveryFile(editor.get());
        FinishSave();
        EXPECT_TRUE(std::filesystem::is_regular_file(recovery));
        // What the next start reads.
        vyr_AddDataText(&editor->settings.config, "autorecovery_file", "");
        vyr_AddDataText(&editor->settings.config, "autorecovery_library", "");
        LoadConfig(&editor->settings);
        EXPECT_EQ(SettingText(editor->settings, "autorecovery_file"), recovery);
        EXPECT_EQ(SettingText(editor->settings, "autorecovery_library"), path);
        EXPECT_TRUE(RecoveryFileIsNewer(recovery.c_str(), path.c_str()));
    }
}

// A folder library's path that ends in separators names the same folder: the recovery file sits
// beside it with ".vyr_r" appended, saving stays on, and nothing says the path is too long. The
// root names no file: saving is off, but not for being too long either.
TEST_F(RecoveryTest, AFolderPathEndingInSeparatorsKeepsRecoveryOn) {
    const std::string library_folder = folder.at("Sparks");
    for (const std::string& path : {library_folder + "/", library_folder + "//"}) {
        SetAutoRecoveryFile(&editor->jobs, &editor->notifications, path.c_str());
        EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), (library_folder + ".vyr_r").c_str()) << path;
        EXPECT_TRUE(editor->jobs.recovery_enabled) << path;
    }
    EXPECT_TRUE(Notices().empty());
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, "/");
    EXPECT_FALSE(editor->jobs.recovery_enabled);
    EXPECT_TRUE(Notices().empty());
}

// A write that fails half-way (the file-size limit stops it) leaves the previous recovery file whole
// and no temporary file behind, and reports the failure without touching the settings file.
TEST_F(RecoveryTest, WriterFailingHalfWayKeepsThePreviousFile) {
    g_now = g_now + kRecoveryIntervalMs + 1;
    MaybeSaveRecoveryFile(editor.get());
    FinishSave();
    const std::string previous = read_text_file(RecoveryPath());
    const std::string config = read_text_file(folder.at("config.cfg"));
    ASSERT_FALSE(previous.empty());

    for (int i = 0; i < 40; ++i) test_kit::NewDescriptor(library, nullptr, vyr_type_effect, ("Smoke " + std::to_string(i)).c_str());
    vyr_library_save_info_s info = {};
    info.recovery = true;
    vyr_stream_s* image = vyr_BuildEffectLibraryPackage(library, &info);
    ASSERT_NE(image, nullptr);
    const rlim_t half = (rlim_t)(image->size / 2);
    ASSERT_GT(half, previous.size());
    vyr__free_stream(image);

    g_now = g_now + kRecoveryIntervalMs + 1;
    test_kit::WithFileSizeLimit(half, [this] {
        // The snapshot may take a few frames; the writer starts at the last of them.
        do MaybeSaveRecoveryFile(editor.get());
        while (editor->jobs.recovery_build.library);
        // A writer that fails at once can be finished and joined by that very call: wait only while
        // it still runs, so the limit holds until its write is over.
        while (editor->jobs.recovery_thread.joinable() && !editor->jobs.recovery_done.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    });
    FinishSave();

    EXPECT_EQ(Notices(), std::vector<std::string>{"WARNING: Unable to save the recovery file!"});
    EXPECT_EQ(read_text_file(RecoveryPath()), previous);
    EXPECT_EQ(read_text_file(folder.at("config.cfg")), config);
    EXPECT_FALSE(std::filesystem::exists(RecoveryPath() + ".vyrtmp"));
}

// Shutting down while a recovery save runs: the save is joined before anything is released, it
// finishes whole, nothing of it is reported (a clean quit leaves "try_autorecover" as it was), and
// no further save starts while the editor closes.
TEST_F(RecoveryTest, ShutdownWithASaveInFlightJoinsItCleanly) {
    g_now = 1000 + kRecoveryIntervalMs + 1;
    MaybeSaveRecoveryFile(editor.get());
    ASSERT_TRUE(editor->jobs.recovery_thread.joinable());
    JoinEditorThreads(&editor->jobs);
    EXPECT_FALSE(editor->jobs.recovery_thread.joinable());
    EXPECT_EQ(editor->jobs.recovery_snapshot, nullptr);
    EXPECT_FALSE(editor->jobs.recovery_running);
    vyr_library_s* saved = vyr_LoadEffectLibrary(RecoveryPath().c_str(), nullptr, nullptr, nullptr);
    EXPECT_NE(saved, nullptr);
    vyr_FreeLibrary(saved);
    EXPECT_EQ(read_text_file(folder.at("config.cfg")), "");
    g_now = 1000 + 3 * kRecoveryIntervalMs;
    MaybeSaveRecoveryFile(editor.get());
    EXPECT_FALSE(editor->jobs.recovery_thread.joinable());
}

} // namespace
