// Background file operations through the modal "File": every operation against every kind of
// result (what the user is told and what the editor records), the notice for files of older
// formats, a cancelled open, the wait for a running recovery save, and a real library opened on the
// file thread and swapped in by the main thread between frames while every frame reads the library,
// a sprite-data export whose file thread waits while the main loop works its boxes out, and a
// crash report of a stack overflow on the file thread.
#include <math.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/crash_child.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/vyr/library_builder.h"
#include "platform/crash_handler.h"

namespace {

using test_kit::EditorGuiTest;
using test_kit::temporary_folder;
using namespace vyr_editor;

constexpr const char* kLibraryPath = "/libraries/effects.vyr";
constexpr const char* kSaveFailed =
    "Could not save the file, make sure there's enough disk space and that the location your saving to is not readonly.";

// What the stub entry of every operation does.
std::atomic<int32_t> g_result{0};
std::atomic<uint32_t> g_old_version{kCurrentFileVersion};

int32_t stub_entry(const LibraryFilesContext& context) {
    if (g_old_version != kCurrentFileVersion) {
        context.jobs->old_version_notice = true;
        context.jobs->loaded_file_version = g_old_version;
    }
    context.jobs->file_op_result = g_result;
    return g_result;
}

bool cancel_open(const char*, const char*, FilePatterns, std::string*) { return false; }
bool cancel_folder(const char*, const char*, std::string*) { return false; }

class FileOperationTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        AllowLibraries();
        RegisterSettings();
        for (FileOpEntry& entry : editor->jobs.file_op_entries.entries) entry = stub_entry;
        editor->app.dialogs.open_file = cancel_open;
        editor->app.dialogs.save_file = cancel_open;
        editor->app.dialogs.select_folder = cancel_folder;
        editor->app.clock_ms = [] { return 777000u; };
        editor->notifications.clock_ms = editor->app.clock_ms;
        editor->document.library = vyr_CreateLibrary();
        editor->document.library->file_path.SetText(kLibraryPath);
        g_result = 0;
        g_old_version = kCurrentFileVersion;
        draw = [this] {
            ProcessRequests(editor.get());
            DrawFileModal(editor.get());
            DrawErrorHappenedModal(&editor->ui);
            UpdateRequestCounts(&editor->jobs);
        };
    }
    void TearDown() override {
        vyr_FreeLibrary(editor->document.library);
        EditorGuiTest::TearDown();
    }
    // Queues the operation and steps frames until it has been joined and reported.
    void Run(int32_t op, const char* path = "") {
        ASSERT_TRUE(QueueFileOperation(&editor->jobs, op, path, "Working..."));
        ASSERT_TRUE(StepUntil([this] { return !editor->jobs.file_op_pending; })) << "the operation never finished";
        Step(); // the modal closes
    }
    std::string Setting(const char* key) {
        uint32_t index = editor->settings.config.GetIndex(key);
        return index == VYR_NONE ? "<none>" : editor->settings.config.data[index].text_value.c_str();
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (Notification& n : editor->notifications.notifications) titles.push_back(n.title.c_str());
        return titles;
    }
    std::string Message(size_t i) {
        const Notification& n = editor->notifications.notifications.data[i];
        return n.message.data ? std::string(n.message.data) : std::string();
    }
    void Reset() {
        for (Notification& n : editor->notifications.notifications) n.message.Free();
        editor->notifications.notifications.clear();
        editor->ui.error_modal_requested = false;
        editor->ui.error_message.clear();
        if (editor->history.emitter_data.size()) editor->history.emitter_data.data.data[0].saved_version = 0;
        for (const char* key : {"recent1", "recent2", "recent3", "recent4", "load_last_file_path"}) vyr__add_data_value_str(&editor->settings.config, key, "");
        editor->jobs.recovery_timer = 0;
        editor->preview.paused = false;
        editor->jobs.folder_save_error = vyr_save_error_t();
    }
};

// Every operation against success, cancel and failure: the notification, the error text, the
// recent files and the saved revision marks.
TEST_F(FileOperationTest, OutcomeOfEveryOperationAndResult) {
    struct Row {
        int32_t op;
        int32_t result;
        const char* title;  // "" for no notification
        const char* error;  // "" for no error modal
        bool recent;        // the path went into the recent files
        bool marked_saved;  // the revisions were marked saved
    };
    const Row rows[] = {
        {vyrFileOp_Open, 0, "", "", true, false},
        {vyrFileOp_Open, 3, "", "", false, false},
        {vyrFileOp_Open, 64, "", "", false, false}, // the loader raises its own error
        {vyrFileOp_Save, 0, "Effect library has been saved.", "", false, true},
        {vyrFileOp_Save, 3, "", "", false, false},
        {vyrFileOp_Save, 1, "", kSaveFailed, false, false},
        {vyrFileOp_SaveAs, 0, "Effect library has been saved.", "", true, true},
        {vyrFileOp_SaveAs, 3, "", "", false, false},
        {vyrFileOp_SaveAs, 1, "", kSaveFailed, false, false},
        {vyrFileOp_Recover, 0, "Recovery file has been loaded", "", true, false},
        {vyrFileOp_Recover, 1, "Error recovering file", "", false, false},
        {vyrFileOp_Import, 0, "", "", false, false},
        {vyrFileOp_Import, 1, "", "", false, false},
        {vyrFileOp_ExportSpriteData, 0, "Sprite data has been exported.", "", false, false},
        {vyrFileOp_ExportSpriteData, 3, "", "", false, false},
        {vyrFileOp_ExportSpriteData, 1, "", kSaveFailed, false, false},
        {vyrFileOp_SaveFolder, 0, "", "", true, true},
        {vyrFileOp_SaveFolder, 1, "", "Could not save the library folder.", false, false},
        {vyrFileOp_SaveAsFolder, 0, "", "", true, true},
        {vyrFileOp_SaveAsFolder, 3, "", "", false, false},
        {vyrFileOp_SaveAsFolder, 1, "", "Could not save the library folder.", false, false},
        {vyrFileOp_ExportPackage, 0, "Effect library package has been exported.", "", false, false},
        {vyrFileOp_ExportPackage, 3, "", "", false, false},
        {vyrFileOp_ExportPackage, 1, "", kSaveFailed, false, false},
    };
    const vyr_str_t<64> name("Fire");
    vyr_effect_descriptor_s* effect = vyr__add_new_library_effect(editor->document.library, &name);
    effect->version = 3; // edited since the last save
    PrepareUserData(&editor->history, effect, true);
    for (const Row& row : rows) {
        SCOPED_TRACE("operation " + std::to_string(row.op) + " result " + std::to_string(row.result));
        Reset();
        g_result = row.result;
        Run(row.op);
        std::vector<std::string> titles = Titles();
        if (row.title[0]) {
            EXPECT_EQ(titles, std::vector<std::string>{row.title});
        } else {
            EXPECT_TRUE(titles.empty()) << titles[0];
        }
        EXPECT_EQ(editor->ui.error_modal_requested.load(), row.error[0] != 0);
        EXPECT_EQ(editor->ui.error_message, row.error);
        EXPECT_EQ(Setting("recent1"), row.recent ? kLibraryPath : "");
        EXPECT_EQ(Setting("load_last_file_path"), row.recent ? kLibraryPath : "");
        EXPECT_EQ(editor->history.emitter_data.data.data[0].saved_version, row.marked_saved ? 3u : 0u);
        // Every join leaves the editor idle, with the recovery wait started afresh.
        EXPECT_EQ(editor->jobs.file_op, vyrFileOp_None);
        EXPECT_EQ(editor->jobs.file_op_result, 0);
        EXPECT_FALSE(editor->jobs.recovery_blocked.load());
        EXPECT_FALSE(editor->jobs.library_loading.load());
        EXPECT_FALSE(editor->preview.paused);
        EXPECT_EQ(editor->jobs.recovery_timer, 777000u);
        EXPECT_TRUE(editor->preview.render.graph_lookups.dirty[0] && editor->preview.render.graph_lookups.dirty[1]);
    }
}

// Saving a library with unsaved changes raises its library version by one; a saved one keeps it.
TEST_F(FileOperationTest, SavingUnsavedChangesRaisesTheLibraryVersion) {
    for (int32_t op : {vyrFileOp_Save, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder, vyrFileOp_SaveAs}) {
        SCOPED_TRACE("operation " + std::to_string(op));
        for (uint8_t unsaved : {0, 1}) {
            editor->document.library->library_version = 7;
            editor->document.library->unsaved_changes = unsaved;
            Run(op);
            EXPECT_EQ(editor->document.library->library_version, unsaved && op != vyrFileOp_SaveAs ? 8u : 7u);
        }
    }
}

// A save that failed with its writer's words (the folder writer's reason, the package writer's file
// and the system's reason) shows those words; a later save that leaves none shows the fixed text,
// never an earlier save's words.
constexpr const char* kWriterWords = "Could not save the library (No space left on device) to \"/x/fx.vyr\".";
bool g_leave_words = false;

TEST_F(FileOperationTest, AFailedSaveShowsTheWritersWords) {
    for (int32_t op : {vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_ExportPackage, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder}) {
        SCOPED_TRACE("operation " + std::to_string(op));
        for (bool words : {true, false}) {
            Reset();
            g_leave_words = words;
            editor->jobs.file_op_entries.entries[op] = [](const LibraryFilesContext& c) {
                if (g_leave_words) c.jobs->folder_save_error = vyr_save_error_t(kWriterWords);
                c.jobs->file_op_result = 1;
                return 1;
            };
            if (!words) editor->jobs.folder_save_error = vyr_save_error_t("an earlier save's words");
            Run(op);
            const bool folder = op == vyrFileOp_SaveFolder || op == vyrFileOp_SaveAsFolder;
            EXPECT_EQ(editor->ui.error_message, words ? kWriterWords : folder ? "Could not save the library folder." : kSaveFailed);
        }
    }
}

// A file of an older format: the sentence for its version and the note of every newer version, in
// table order; a file of the current format gets no notice.
TEST_F(FileOperationTest, OldVersionNoticeTexts) {
    const std::string kRibbons =
        "\n\n\xEF\x8E\x88 Ribbon clipping changed from a start/end pair to an offset and size. Your ribbon clip graphs are converted for you on load.";
    const std::string kBookmarks =
        "\n\n\xEF\x8E\x88 Effects can store bookmarks: named times on the preview timeline that a game can read back to sync its own events.";
    const std::string kShapes =
        "\n\n\xEF\x8E\x88 Shapes record the image format they were imported as, so they can be re-encoded without going back to the source file.";
    struct Row {
        uint32_t version;
        std::string text;
    };
    const Row rows[] = {
        {0, "This file predates the file format version numbering, the editor now saves version 6. Re-save it to bring it up to date." +
                kRibbons + kBookmarks + kShapes},
        {3, "This file was saved in format version 3, the editor now saves version 6. Re-save it to bring it up to date." + kRibbons +
                kBookmarks + kShapes},
        {5, "This file was saved in format version 5, the editor now saves version 6. Re-save it to bring it up to date." + kShapes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("version " + std::to_string(row.version));
        Reset();
        g_old_version = row.version;
        Run(vyrFileOp_Open);
        ASSERT_EQ(Titles(), std::vector<std::string>{"Old File Version"});
        EXPECT_EQ(Message(0), row.text);
        EXPECT_STREQ(editor->notifications.notifications.data[0].icon, "\xEF\x94\xAD");
        EXPECT_FALSE(editor->jobs.old_version_notice);
        EXPECT_EQ(editor->jobs.loaded_file_version, 0u);
    }
    Reset();
    g_old_version = kCurrentFileVersion;
    Run(vyrFileOp_Open);
    EXPECT_TRUE(Titles().empty());
}

// A recovery after a crash shows one combined notice for an hour, offering the report's folder.
TEST_F(FileOperationTest, RecoveryAfterACrashShowsOneCombinedNotice) {
    for (bool zipped : {true, false}) {
        Reset();
        editor->crash.crash_notice_pending = true;
        editor->crash.crash_report_zipped = zipped;
        editor->crash.crash_report_name = "crash_0001.dmp";
        Run(vyrFileOp_Recover);
        ASSERT_EQ(Titles(), std::vector<std::string>{"VYREditor crashed - your work has been recovered"});
        const std::string message = Message(0);
        EXPECT_NE(message.find("A crash report (crash_0001.dmp) was also saved."), std::string::npos);
        EXPECT_EQ(message.find(" Send the .txt file next to it as well.") != std::string::npos, !zipped);
        EXPECT_TRUE(editor->notifications.notifications.data[0].show_crash_report_button);
        EXPECT_GE(editor->notifications.notifications.data[0].expiry_ms - 777000u, kCrashNoticeExtraMs);
        EXPECT_FALSE(editor->crash.crash_notice_pending);
    }
}

// A cancelled open (the real loader, its dialog cancelled) changes nothing: no notice, no error, the
// recent files and the last file stay, the library stays.
TEST_F(FileOperationTest, CancelledOpenLeavesRecentFilesAlone) {
    editor->jobs.file_op_entries = DefaultFileOpEntries();
    Reset();
    vyr__add_data_value_str(&editor->settings.config, "recent1", "/older/first.vyr");
    vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", "/older/first.vyr");
    vyr_library_s* before = editor->document.library;
    Run(vyrFileOp_Open, "");
    EXPECT_TRUE(Titles().empty());
    EXPECT_FALSE(editor->ui.error_modal_requested.load());
    EXPECT_EQ(Setting("recent1"), "/older/first.vyr");
    EXPECT_EQ(Setting("recent2"), "");
    EXPECT_EQ(Setting("load_last_file_path"), "/older/first.vyr");
    EXPECT_EQ(editor->document.library, before);
    EXPECT_EQ(editor->jobs.request_code.load(), 0u);
}

// A stack overflow on the file-operation thread writes a crash report: the thread runs its
// operation with a stack of its own for the crash handler. In a child process, which the overflow
// ends with its signal.
TEST_F(FileOperationTest, AStackOverflowOnTheFileThreadIsReported) {
    if (test_kit::kSanitizerGuardsTheStack) return; // the sanitizer reports the overflow itself
    temporary_folder state;
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashHandler(state.path, "Test 7");
        editor->jobs.file_op_entries.entries[vyrFileOp_Import] = [](const LibraryFilesContext&) -> int32_t { _exit(test_kit::overflow_stack(0)); };
        QueueFileOperation(&editor->jobs, vyrFileOp_Import, "", "Working...");
        StepUntil([] { return false; });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    const test_kit::crash_files_found files =
        test_kit::crash_files(state.at(kCrashesFolder), kCrashCompanionExtension, kCrashDumpExtension);
    ASSERT_EQ(files.reports.size(), 1u);
    const std::string report = test_kit::read_text_file(files.reports[0]);
    EXPECT_NE(report.find("\nSignal: 11 SIGSEGV"), std::string::npos) << report;
    EXPECT_EQ(report.find("(the main thread)"), std::string::npos) << report;
}

// An operation queued while a recovery save runs starts only after the recovery thread was joined;
// a second operation cannot be queued over a pending one.
TEST_F(FileOperationTest, WaitsForARunningRecoverySave) {
    std::atomic<bool> release{false};
    editor->jobs.recovery_thread = std::thread([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(QueueFileOperation(&editor->jobs, vyrFileOp_Save, "", "Saving..."));
    EXPECT_FALSE(QueueFileOperation(&editor->jobs, vyrFileOp_Open, "", "Loading library."));
    Step(3);
    EXPECT_FALSE(editor->jobs.file_op_thread.joinable());
    EXPECT_FALSE(gui_driver_popup_open(driver, "File"));
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Save);
    release = true;
    editor->jobs.recovery_thread.join();
    EXPECT_TRUE(StepUntil([this] { return !editor->jobs.file_op_pending; }));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Effect library has been saved."});
}

// The modal shows the message and the running operation's second line, which is cleared when it closes.
TEST_F(FileOperationTest, ModalShowsTheProgressLineWhileRunning) {
    static std::atomic<bool> release;
    release = false;
    editor->jobs.file_op_entries.entries[vyrFileOp_ExportSpriteData] = [](const LibraryFilesContext& c) {
        SetFileOpDetail(c.jobs, "Recording effect 2 of 5");
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.jobs->file_op_result = 0;
        return 0;
    };
    ASSERT_TRUE(QueueFileOperation(&editor->jobs, vyrFileOp_ExportSpriteData, "", "Exporting sprite data..."));
    EXPECT_TRUE(StepUntil([this] { return gui_driver_text_shown(driver, "File", "Recording effect 2 of 5"); }));
    EXPECT_TRUE(gui_driver_text_shown(driver, "File", "Exporting sprite data..."));
    EXPECT_TRUE(editor->preview.paused);
    release = true;
    EXPECT_TRUE(StepUntil([this] { return !editor->jobs.file_op_pending; }));
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, "File"));
    EXPECT_EQ(FileOpDetail(&editor->jobs).characters(), 0u);
    EXPECT_FALSE(editor->preview.paused);
}

// A real library file opened on the file thread: it is loaded into a new library object, the main
// thread swaps it in between frames, and every frame reads either the old library or the new one,
// whole. A failed open leaves the open library as it was.
TEST_F(FileOperationTest, LoadedLibraryIsSwappedInBetweenFrames) {
    temporary_folder folder;
    const std::string path = folder.at("fire.vyr");
    {
        vyr_library_s* source = vyr_CreateLibrary();
        test_kit::NewDescriptor(source, nullptr, vyr_type_effect, "Fire");
        ASSERT_TRUE(vyr_SaveEffectLibraryPackage(source, path.c_str(), nullptr));
        vyr_FreeLibrary(source);
        // The context keeps its key dictionary and graph indexes from its first load on.
        const int32_t before_first_load = vyrGetAllocator()->blocks_in_use;
        vyr_FreeLibrary(vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr));
        blocks_before += vyrGetAllocator()->blocks_in_use - before_first_load;
    }
    editor->jobs.file_op_entries = DefaultFileOpEntries();
    vyr_library_s* old = editor->document.library;
    std::vector<std::string> seen; // what each frame found in the open library
    int held_off_frames = 0;       // frames whose library work for the GPU held off
    draw = [&] {
        ProcessRequests(editor.get());
        DrawFileModal(editor.get());
        if (LibraryWorkHeldOff(editor->jobs)) ++held_off_frames;
        vyr_library_s* library = editor->document.library;
        std::string roots = std::to_string(vyr_GetLibraryRootDescriptorCount(library));
        if (vyr_GetLibraryRootDescriptorCount(library)) roots += std::string(" ") + vyr_GetDescriptorName(vyr_GetLibraryRootDescriptor(library, 0));
        if (seen.empty() || seen.back() != roots) seen.push_back(roots);
        UpdateRequestCounts(&editor->jobs);
    };
    Run(vyrFileOp_Open, path.c_str());
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1 Fire"}));
    EXPECT_GT(held_off_frames, 0);
    EXPECT_NE(editor->document.library, old);
    EXPECT_EQ(editor->load_staging.loaded_library, nullptr);
    EXPECT_STREQ(editor->document.library->name.c_str(), "fire.vyr");
    EXPECT_EQ(Setting("recent1"), path);
    EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), folder.at("fire.vyr_r").c_str());
    EXPECT_TRUE(Titles().empty());
    EXPECT_EQ(editor->jobs.request_code.load(), 0u);
    EXPECT_FALSE(editor->jobs.library_loading.load());

    vyr_library_s* opened = editor->document.library;
    Run(vyrFileOp_Open, folder.at("missing.vyr").c_str());
    EXPECT_EQ(editor->document.library, opened);
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(editor->document.library), 1u);
    EXPECT_TRUE(editor->ui.error_modal_requested.load());
    EXPECT_NE(editor->ui.error_message.find("missing.vyr"), std::string::npos);
    EXPECT_EQ(editor->jobs.request_code.load(), 0u);
    EXPECT_EQ(Setting("recent1"), path);
}

} // namespace

namespace {

// A folder library opened as shell completion gives its path, with a separator at the end: it is
// the folder's library, named after the folder, and its recovery file sits beside the folder.
TEST_F(FileOperationTest, AFolderLibraryPathEndingInASeparatorKeepsRecoveryOn) {
    temporary_folder folder;
    const std::string library_folder = folder.at("Sparks");
    {
        vyr_library_s* source = vyr_CreateLibrary();
        test_kit::NewDescriptor(source, nullptr, vyr_type_effect, "Spark");
        vyr_save_error_t error;
        ASSERT_TRUE(vyr_SaveEffectLibraryFolder(source, library_folder.c_str(), nullptr, &error)) << error.c_str();
        vyr_FreeLibrary(source);
        const int32_t before_first_load = vyrGetAllocator()->blocks_in_use;
        vyr_FreeLibrary(vyr_LoadEffectLibrary(library_folder.c_str(), nullptr, nullptr, nullptr));
        blocks_before += vyrGetAllocator()->blocks_in_use - before_first_load;
    }
    editor->jobs.file_op_entries = DefaultFileOpEntries();
    for (const char* ending : {"/", "//"}) {
        SCOPED_TRACE(ending);
        Run(vyrFileOp_Open, (library_folder + ending).c_str());
        ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(editor->document.library), 1u);
        EXPECT_STREQ(editor->document.library->name.c_str(), "Sparks");
        EXPECT_STREQ(editor->document.library->file_path.data, library_folder.c_str());
        EXPECT_TRUE(editor->jobs.recovery_enabled);
        EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), (library_folder + ".vyr_r").c_str());
        EXPECT_TRUE(Titles().empty()) << "no warning that the path is too long";
        EXPECT_FALSE(editor->ui.error_modal_requested.load());
        EXPECT_EQ(Setting("recent1"), library_folder);
    }
}

// A real sprite-data export on the file thread: its thread hands the recorded manager to the main
// loop (vyrRequest_BoundingBoxes) and waits; the loop's frames serve the request, the export goes
// on and writes every frame's box, the same as the CPU's boxes of the rows read back, with the
// request word at 0.
std::string g_export_path;

TEST_F(FileOperationTest, ASpriteDataExportWaitsForItsBoxesFromTheMainLoop) {
    temporary_folder folder;
    g_export_path = folder.at("fire.vyrsd");
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* fire = test_kit::Fountain(library, "Fire", 1, 300.0f, 2000.0f, 3.0f);
    fire->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    ASSERT_LT(fire->sprite_data_settings, library->sprite_data_settings.size);
    library->sprite_data_settings.data[fire->sprite_data_settings].frames = 8;
    {
        // The context's registries of stages and managers grow once and keep that memory.
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr_stage_info_s info;
        vyr_FreeStage(vyr_CreateStage(*vyr_CreateStageInfo(&info, 0)));
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(10, 1000));
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
    }
    editor->jobs.file_op_entries.entries[vyrFileOp_ExportSpriteData] = [](const LibraryFilesContext& c) { return SaveEffectSpriteData(c, g_export_path.c_str()); };
    bool boxes_asked = false;
    const std::function<void()> frame = draw;
    draw = [&] {
        boxes_asked = boxes_asked || editor->jobs.request_code.load() == vyrRequest_BoundingBoxes;
        frame();
    };
    Run(vyrFileOp_ExportSpriteData);
    draw = frame;
    EXPECT_TRUE(boxes_asked) << "the file thread asked the main loop for the boxes";
    EXPECT_EQ(editor->jobs.request_code.load(), 0u);
    EXPECT_EQ(editor->jobs.file_op_result, vyrFileResult_Done);
    EXPECT_EQ(editor->sprite_export.export_manager.load(), nullptr);

    const int32_t before_load = vyrGetAllocator()->blocks_in_use;
    vyr_animation_manager_s* back = vyr_CreateAnimationManager(10, 1000);
    ASSERT_NE(back, nullptr);
    // Rows and records are what is looked at: no shape loader.
    EXPECT_EQ(vyr_LoadSpriteData(g_export_path.c_str(), back, nullptr, nullptr) & ~VYR_SPRITE_DATA_NO_SHAPE_LOADER, 0u);
    const uint32_t index = back->sprite_data.GetIndex(fire->path_hash);
    if (index == VYR_NONE) vyr_FreeAnimationManager(back);
    ASSERT_NE(index, VYR_NONE);
    const std::vector<vyr_frame_meta_s> written(back->sprite_data.data.data[index].frames.data,
                                                back->sprite_data.data.data[index].frames.data + back->sprite_data.data.data[index].frames.size);
    ASSERT_TRUE(CalculateRecordBoundingBoxes(back, fire->path_hash, (uint32_t)written.size()));
    uint32_t boxed = 0;
    for (size_t f = 0; f < written.size(); f++) {
        const vyr_frame_meta_s& want = back->sprite_data.data.data[index].frames.data[f];
        boxed += want.total_sprites > 0;
        for (int a = 0; a < 3; a++) { // written as text to six decimals
            EXPECT_NEAR(written[f].min_corner[a], want.min_corner[a], 1e-5f * (1.0f + fabsf(want.min_corner[a]))) << "frame " << f;
            EXPECT_NEAR(written[f].max_corner[a], want.max_corner[a], 1e-5f * (1.0f + fabsf(want.max_corner[a]))) << "frame " << f;
        }
    }
    EXPECT_GT(boxed, 0u);
    vyr_FreeAnimationManager(back);
    blocks_before += vyrGetAllocator()->blocks_in_use - before_load; // the context keeps what its first load grew
}

} // namespace
