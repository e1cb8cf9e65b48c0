// What a recovery file is for, across runs of the editor: each run is this editor with its settings
// read back from the settings file the run before wrote, its file operations, modals and recovery
// saves run through frames of the GUI test driver with the editor's own entries, and the start-up
// load asked again as a new start asks it.
// - A library edited, recovery-saved, edited again and saved: the save retires the recovery file,
//   so the next start (after a crash) opens the library as saved, not the older recovery file.
// - A library recovered at start-up is unsaved work: closing asks, and the recovery file stays until
//   the designer saves it (Save As over the library it stands for) or discards it (No) on purpose;
//   Cancel keeps both.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "app/confirm_save.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::EditorGuiTest;
using test_kit::temporary_folder;
using namespace vyr_editor;
namespace fs = std::filesystem;

constexpr const char* kConfirm = "Are you sure?##confirm";

uint32_t g_now = 1000;     // the editor's clock
std::string g_save_answer; // what the save dialog answers; empty: cancelled

bool answer_save(const char*, const char*, FilePatterns, std::string* out) {
    *out = g_save_answer;
    return !g_save_answer.empty();
}

class RecoveryRunTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        AllowLibraries();
        // The context keeps its key dictionary and graph indexes from its first load on.
        WriteLibrary(folder.at("prime.vyr"), {"Prime"});
        const int32_t before_first_load = vyrGetAllocator()->blocks_in_use;
        vyr_FreeLibrary(vyr_LoadEffectLibrary(folder.at("prime.vyr").c_str(), nullptr, nullptr, nullptr));
        blocks_before += vyrGetAllocator()->blocks_in_use - before_first_load;

        RegisterSettings();
        editor->settings.config_file_path = folder.at("config.cfg");
        editor->app.clock_ms = [] { return g_now; };
        editor->notifications.clock_ms = editor->app.clock_ms;
        editor->app.dialogs.save_file = answer_save;
        editor->app.main_thread_id = pthread_self();
        g_now = 1000;
        g_save_answer.clear();
        editor->document.library = vyr_CreateLibrary();
        draw = [this] {
            ProcessRequests(editor.get());
            DrawFileModal(editor.get());
            DrawConfirmSaveModal(editor.get());
            DrawErrorHappenedModal(&editor->ui);
            MaybeSaveRecoveryFile(editor.get());
            UpdateRequestCounts(&editor->jobs);
        };
    }
    void TearDown() override {
        JoinEditorThreads(&editor->jobs);
        ReleaseDocument(&editor->document, &editor->load_staging);
        ReleaseNotifications(&editor->notifications);
        EditorGuiTest::TearDown();
    }
    static void WriteLibrary(const std::string& path, const std::vector<const char*>& effects) {
        vyr_library_s* library = vyr_CreateLibrary();
        for (const char* name : effects) test_kit::NewDescriptor(library, nullptr, vyr_type_effect, name);
        ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr));
        vyr_FreeLibrary(library);
    }
    // The names of a library file's effects; "unreadable" when it does not load.
    static std::vector<std::string> EffectsIn(const std::string& path) {
        vyr_library_s* library = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
        std::vector<std::string> names;
        if (vyr_GetLibraryErrorStatus(library) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED) names.push_back("unreadable");
        for (uint32_t i = 0; i < vyr_GetLibraryRootDescriptorCount(library); i++)
            names.push_back(vyr_GetDescriptorName(vyr_GetLibraryRootDescriptor(library, i)));
        vyr_FreeLibrary(library);
        return names;
    }
    // Runs a queued file operation to its report.
    void RunQueued() {
        ASSERT_TRUE(editor->jobs.file_op_pending);
        ASSERT_TRUE(StepUntil([this] { return !editor->jobs.file_op_pending; })) << "the operation never finished";
        Step(); // the modal closes
    }
    void Open(const std::string& path) {
        ASSERT_TRUE(QueueFileOperation(&editor->jobs, vyrFileOp_Open, path.c_str(), kLoadingLibraryMessage));
        RunQueued();
    }
    // An edit: a new effect, and the library has unsaved changes.
    void Edit(const char* name) {
        test_kit::NewDescriptor(editor->document.library, nullptr, vyr_type_effect, name);
        editor->document.library->unsaved_changes = 1;
    }
    // The interval passes and the recovery save runs to its end.
    void RecoverySave() {
        g_now += kRecoveryIntervalMs + 1;
        Step();
        ASSERT_TRUE(editor->jobs.recovery_running) << "no recovery save started";
        ASSERT_TRUE(StepUntil([this] { return !editor->jobs.recovery_running; }));
    }
    // Ctrl+S: File > Save, run to its end.
    void Save() {
        editor->library_pane.menu_command_done = false;
        MenuSave(LibraryFilesContextOf(editor.get()));
        RunQueued();
    }
    // The next start after a crash (nothing written at quit): the settings as the last run left them
    // on disk, and the start-up load they ask for.
    void Restart() {
        JoinEditorThreads(&editor->jobs);
        editor->jobs.recovery_blocked = false;
        editor->jobs.file_op_pending = false;
        InitConfig(&editor->settings, editor->app.base_folder);
        LoadConfig(&editor->settings);
        ReleaseNotifications(&editor->notifications);
        QueueStartupLoad(editor.get());
    }
    std::string ConfigLine(const char* key) {
        const std::string text = test_kit::read_text_file(folder.at("config.cfg"));
        const size_t at = text.find(std::string("\n") + key + "=");
        if (at == std::string::npos) return "<none>";
        const size_t end = text.find('\n', at + 1);
        return text.substr(at + 1, end - at - 1);
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (const Notification& n : editor->notifications.notifications) titles.push_back(n.title.c_str());
        return titles;
    }
    temporary_folder folder;
};

// Open, edit, a recovery save, edit again, Ctrl+S, then the editor is killed: the next start opens
// the library as saved. The recovery file held older work, and the save removed it.
TEST_F(RecoveryRunTest, ASaveAfterARecoverySaveIsWhatTheNextStartOpens) {
    const std::string library = folder.at("fx.vyr");
    WriteLibrary(library, {"Fire"});
    Open(library);
    Edit("Smoke");
    RecoverySave();
    ASSERT_EQ(EffectsIn(folder.at("fx.vyr_r")), (std::vector<std::string>{"Fire", "Smoke"}));
    ASSERT_EQ(ConfigLine("try_autorecover"), "try_autorecover=1");
    Edit("Spark");
    Save();
    EXPECT_EQ(EffectsIn(library), (std::vector<std::string>{"Fire", "Smoke", "Spark"}));
    EXPECT_FALSE(fs::exists(folder.at("fx.vyr_r"))) << "the save left the older recovery file";

    // Two minutes on, the saved library has nothing to recover.
    g_now += kRecoveryIntervalMs + 1;
    Step(2);
    EXPECT_FALSE(editor->jobs.recovery_running);
    EXPECT_FALSE(fs::exists(folder.at("fx.vyr_r")));

    Restart(); // killed: no quit wrote the settings
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
    EXPECT_EQ(editor->jobs.file_op_path, library);
    RunQueued();
    EXPECT_STREQ(editor->document.library->file_path.data, library.c_str());
    EXPECT_EQ(editor->document.library->unsaved_changes, 0);
    EXPECT_TRUE(Titles().empty());
}

// A library recovered at start-up holds work its library never got: closing asks about it, and the
// answer decides what becomes of the recovery file.
TEST_F(RecoveryRunTest, ARecoveredLibraryIsUnsavedWorkUntilSavedOrDiscarded) {
    enum Answer { Cancel, SaveOverTheLibrary, Discard };
    struct Case {
        const char* what;
        Answer answer;
        bool closes;
        std::vector<std::string> library_after; // fx.vyr
        bool recovery_file_after;               // fx.vyr_r
        const char* offered_after;              // try_autorecover in the settings file
    };
    const Case cases[] = {
        {"cancel", Cancel, false, {"Fire"}, true, "try_autorecover=1"},
        {"yes, saved over the library", SaveOverTheLibrary, true, {"Fire", "Smoke"}, false, "try_autorecover=0"},
        {"no", Discard, true, {"Fire"}, false, "try_autorecover=0"},
    };
    const std::string library = folder.at("fx.vyr");
    const std::string recovery = folder.at("fx.vyr_r");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last run saved fx.vyr with Fire, added Smoke, recovery-saved it and was killed.
        WriteLibrary(library, {"Fire"});
        fs::last_write_time(library, fs::file_time_type::clock::now() - std::chrono::minutes(5));
        WriteLibrary(recovery, {"Fire", "Smoke"});
        test_kit::WriteFile(folder.at("config.cfg"), "try_autorecover=1\nautorecovery_file=" + recovery + "\nautorecovery_library=" + library +
                                                         "\nload_last_file_path=" + library + "\n");
        editor->app.window_should_close = false;
        Restart();
        ASSERT_EQ(editor->jobs.file_op, vyrFileOp_Recover);
        RunQueued();
        ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(editor->document.library), 2u);
        EXPECT_EQ(editor->document.library->unsaved_changes, 1);

        RequestClose(editor.get()); // File > Quit, or the window's close button
        Step(2);
        ASSERT_TRUE(gui_driver_popup_open(driver, kConfirm)) << "closing did not ask about the recovered work";
        EXPECT_FALSE(editor->app.window_should_close);
        EXPECT_EQ(ConfigLine("try_autorecover"), "try_autorecover=1") << "the close marked the run clean before the answer";
        g_save_answer = c.answer == SaveOverTheLibrary ? library : "";
        Click(kConfirm, c.answer == Cancel ? "Cancel##confirmcancel" : c.answer == Discard ? "No##confirmno" : "Yes##confirmyes");
        Step(2);
        EXPECT_EQ(editor->app.window_should_close, c.closes);
        EXPECT_FALSE(editor->ui.error_modal_requested.load()) << editor->ui.error_message;
        EXPECT_EQ(EffectsIn(library), c.library_after);
        EXPECT_EQ(fs::exists(recovery), c.recovery_file_after);
        if (c.closes) {
            // What the shutdown writes, as a clean quit does.
            vyr_AddDataBool(&editor->settings.config, "try_autorecover", false);
            SaveConfig(&editor->settings);
        }
        EXPECT_EQ(ConfigLine("try_autorecover"), c.offered_after);
        editor->ui.confirm_save_requested = false;
        editor->ui.close_popups_requested = true;
        Step(2);
        editor->ui.close_popups_requested = false;
    }
}

} // namespace
