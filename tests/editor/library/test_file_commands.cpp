// The File menu's commands: what Save and Save As queue for each state of the library and what
// the queued operation then comes to through the real save entries with the dialogs answered by a
// script; the command guard and the pending operation; the unsaved-changes questions of New and
// Open; the recent files rotating, without duplicates, capped at four and kept in the settings.
#include <filesystem>
#include <string>
#include <vector>

#include "app/composition.h"
#include "shapes/default_shape.h"
#include "shapes/shape_store.h"
#include "support/editor/library_files_fixture.h"
#include "support/vyr/library_builder.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

// The dialogs' script: each dialog takes the next answer (empty: cancelled) and leaves its title.
std::vector<std::string> g_answers;
std::vector<std::string> g_titles;

bool next_answer(const char* title, std::string* out) {
    g_titles.push_back(title);
    if (g_answers.empty()) return false;
    *out = g_answers.front();
    g_answers.erase(g_answers.begin());
    return !out->empty();
}
bool scripted_save(const char* title, const char*, FilePatterns, std::string* out) { return next_answer(title, out); }
bool scripted_folder(const char* title, const char*, std::string* out) { return next_answer(title, out); }

constexpr const char* kReadOnly = "/proc"; // no one, root included, can make files here

class FileCommands : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        RegisterSettings();
        editor->app.dialogs.save_file = scripted_save;
        editor->app.dialogs.select_folder = scripted_folder;
        editor->document.library = vyr_CreateLibrary();
        g_answers.clear();
        g_titles.clear();
    }
    // The library as a state of the table: its path, name and flags.
    void SetLibrary(const std::string& path, bool has_file, bool unsaved) {
        vyr_library_s* library = editor->document.library;
        library->file_path.Free();
        if (!path.empty()) library->file_path.SetText(path.c_str());
        library->name = GetFileFromPath(path.c_str());
        library->has_file = has_file;
        library->unsaved_changes = unsaved;
    }
    // Runs the queued operation's entry as the file modal does and ends it.
    int32_t RunQueued() {
        Jobs* jobs = &editor->jobs;
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        const int32_t result = jobs->file_op_entries.entries[jobs->file_op](LibraryFilesContextOf(editor.get()));
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        jobs->save_sources = LibrarySaveSources();
        jobs->file_op_pending = false;
        editor->library_pane.menu_command_done = false;
        return result;
    }
    std::string Setting(const char* key) { return SettingText(editor->settings, key); }
    LibraryFilesContext Files() { return LibraryFilesContextOf(editor.get()); }
};

// Every state of the library against Save and Save As: the queued operation and its text, then
// the result of running it with the dialog's scripted answer, and where the file went.
TEST_F(FileCommands, SaveAndSaveAsForEveryLibraryState) {
    struct Row {
        const char* state;
        const char* path;     // the library's path ("@" is the temporary folder)
        bool has_file;
        bool unsaved;
        bool folder_setting;  // "new_library_saves_as_folder"
        bool save_as;
        const char* answer;   // the dialog's answer ("@" the temporary folder; "" cancels)
        int32_t op;
        const char* text;
        int32_t result;
        const char* written;  // what exists afterwards ("" for nothing checked)
        bool asked;           // a dialog was shown
    };
    const Row rows[] = {
        {"new", "", false, false, false, false, "@/new.vyr", vyrFileOp_SaveAs, "Saving library as...", vyrFileResult_Done, "@/new.vyr", true},
        {"new, folders", "", false, false, true, false, "@/newlib", vyrFileOp_SaveAsFolder, "Saving library as...", vyrFileResult_Done, "@/newlib/effects.txt", true},
        {"new, cancelled", "", false, false, false, false, "", vyrFileOp_SaveAs, "Saving library as...", vyrFileResult_Cancelled, "", true},
        {"package", "@/lib.vyr", true, false, false, false, "", vyrFileOp_Save, "Saving library...", vyrFileResult_Done, "@/lib.vyr", false},
        {"unsaved package", "@/lib.vyr", true, true, false, false, "", vyrFileOp_Save, "Saving library...", vyrFileResult_Done, "@/lib.vyr", false},
        {"folder", "@/folderlib", true, false, false, false, "", vyrFileOp_SaveFolder, "Saving library...", vyrFileResult_Done, "@/folderlib/effects.txt", false},
        {"read-only folder", kReadOnly, true, false, false, false, "@/moved", vyrFileOp_SaveAsFolder, "Saving library as...", vyrFileResult_Done, "@/moved/effects.txt", true},
        {"read-only package", "/proc/lib.vyr", true, true, false, false, "/proc/lib2.vyr", vyrFileOp_SaveAs, "Saving library as...", vyrFileResult_Failed, "", true},
        {"recovery file", "@/lib.vyr_r", true, true, false, false, "@/kept.vyr", vyrFileOp_SaveAs, "Saving library as...", vyrFileResult_Done, "@/kept.vyr", true},
        {"file flag, empty path", "", true, true, false, false, "@/first.vyr", vyrFileOp_SaveAs, "Saving library as...", vyrFileResult_Done, "@/first.vyr", true},
        {"save as: new", "", false, false, false, true, "@/as.vyr", vyrFileOp_SaveAs, "Saving library...", vyrFileResult_Done, "@/as.vyr", true},
        {"save as: new, folders", "", false, false, true, true, "@/asfolder", vyrFileOp_SaveAsFolder, "Saving library...", vyrFileResult_Done, "@/asfolder/effects.txt", true},
        {"save as: package", "@/lib.vyr", true, false, false, true, "@/other.vyr", vyrFileOp_SaveAs, "Saving library...", vyrFileResult_Done, "@/other.vyr", true},
        {"save as: folder", "@/folderlib", true, false, false, true, "@/copy", vyrFileOp_SaveAsFolder, "Saving library...", vyrFileResult_Done, "@/copy/effects.txt", true},
        {"save as: read-only target", "@/lib.vyr", true, true, false, true, "/proc/x.vyr", vyrFileOp_SaveAs, "Saving library...", vyrFileResult_Failed, "", true},
    };
    auto resolve = [this](const char* text) {
        std::string s = text;
        if (!s.empty() && s[0] == '@') s = folder.path + s.substr(1);
        return s;
    };
    fs::create_directories(folder.at("folderlib"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        SetLibrary(resolve(row.path), row.has_file, row.unsaved);
        vyr__add_data_value_bool(&editor->settings.config, "new_library_saves_as_folder", row.folder_setting);
        g_answers = {resolve(row.answer)};
        g_titles.clear();
        row.save_as ? MenuSaveAs(Files()) : MenuSave(Files());
        ASSERT_TRUE(editor->jobs.file_op_pending);
        EXPECT_EQ(editor->jobs.file_op, row.op);
        EXPECT_EQ(editor->jobs.file_op_message, row.text);
        EXPECT_EQ(RunQueued(), row.result);
        EXPECT_EQ(editor->jobs.file_op_result, row.result);
        EXPECT_EQ(!g_titles.empty(), row.asked);
        if (row.written[0]) {
            EXPECT_TRUE(fs::exists(resolve(row.written)));
        }
        if (row.result == vyrFileResult_Done) {
            EXPECT_FALSE(editor->document.library->unsaved_changes);
            EXPECT_TRUE(editor->document.library->has_file);
        }
    }
}

// A held chord runs its command once; a pending operation keeps a second one from being queued.
TEST_F(FileCommands, GuardAndPendingOperationQueueOneCommand) {
    SetLibrary(folder.at("lib.vyr"), true, false);
    MenuSave(Files());
    ASSERT_TRUE(editor->jobs.file_op_pending);
    editor->jobs.file_op_pending = false;
    MenuSave(Files()); // the guard is still set: nothing queued
    EXPECT_FALSE(editor->jobs.file_op_pending);
    editor->library_pane.menu_command_done = false;
    MenuExportPackage(Files());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_ExportPackage);
    EXPECT_EQ(editor->jobs.file_op_message, "Exporting package...");
    editor->library_pane.menu_command_done = false;
    MenuConvertToFolder(Files()); // pending: only the guard is set
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_ExportPackage);
    EXPECT_TRUE(editor->library_pane.menu_command_done);
}

// New and Open with unsaved changes only ask; without them New asks for a new library and Open queues.
TEST_F(FileCommands, UnsavedChangesAreAskedAboutFirst) {
    struct Row {
        const char* command;
        void (*run)(const LibraryFilesContext&);
        ConfirmSaveAction action;
        const char* message;
    };
    const Row rows[] = {
        {"new", AskNewLibrary, ConfirmSave_NewLibrary, "There are unsaved changes, do you want to save them before creating a new library?"},
        {"open", MenuOpen, ConfirmSave_Open, "There are unsaved changes, do you want to save them before opening?"},
        {"open folder", MenuOpenFolder, ConfirmSave_Open, "There are unsaved changes, do you want to save them before opening?"},
        {"open recent", [](const LibraryFilesContext& c) { OpenRecentLibrary(c, "/libraries/recent.vyr"); }, ConfirmSave_OpenRecent,
         "There are unsaved changes, do you want to save them before opening?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        SetLibrary(folder.at("lib.vyr"), true, true);
        editor->ui.confirm_save_requested = false;
        editor->library_pane.menu_command_done = false;
        row.run(Files());
        EXPECT_TRUE(editor->ui.confirm_save_requested);
        EXPECT_EQ(editor->ui.confirm_save_action, row.action);
        EXPECT_EQ(editor->ui.confirm_save_message, row.message);
        EXPECT_FALSE(editor->jobs.file_op_pending);
        EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_None);
    }
    EXPECT_EQ(editor->jobs.file_op_path, "/libraries/recent.vyr"); // the follow-up opens it

    SetLibrary(folder.at("lib.vyr"), true, false);
    editor->ui.confirm_save_requested = false;
    AskNewLibrary(Files());
    EXPECT_FALSE(editor->ui.confirm_save_requested);
    EXPECT_EQ(editor->jobs.request_code.exchange(vyrRequest_None), (uint32_t)vyrRequest_NewLibrary);
    editor->library_pane.menu_command_done = false;
    MenuOpenFolder(Files());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
    EXPECT_EQ(editor->jobs.file_op_path, "");
    EXPECT_TRUE(editor->jobs.file_op_open_folder);
    EXPECT_EQ(editor->jobs.file_op_message, "Loading library.");
    editor->jobs.file_op_pending = false;
    OpenRecentLibrary(Files(), "/libraries/recent.vyr");
    EXPECT_EQ(editor->jobs.file_op_path, "/libraries/recent.vyr");
    EXPECT_FALSE(editor->jobs.file_op_open_folder);
}

// The recent files: each path first, the others shifted down, none twice, four at most; recovery
// files and empty paths never enter; the last opened file follows.
TEST_F(FileCommands, RecentFilesRotateWithoutDuplicatesCappedAtFour) {
    struct Row {
        const char* path;
        std::vector<std::string> after; // recent1 to recent4
        const char* last;
    };
    const Row rows[] = {
        {"/a.vyr", {"/a.vyr", "", "", ""}, "/a.vyr"},
        {"/b.vyr", {"/b.vyr", "/a.vyr", "", ""}, "/b.vyr"},
        {"/c.vyr", {"/c.vyr", "/b.vyr", "/a.vyr", ""}, "/c.vyr"},
        {"/d.vyr", {"/d.vyr", "/c.vyr", "/b.vyr", "/a.vyr"}, "/d.vyr"},
        {"/e.vyr", {"/e.vyr", "/d.vyr", "/c.vyr", "/b.vyr"}, "/e.vyr"},      // /a.vyr falls off
        {"/c.vyr", {"/c.vyr", "/e.vyr", "/d.vyr", "/b.vyr"}, "/c.vyr"},      // the third moves first
        {"/c.vyr", {"/c.vyr", "/e.vyr", "/d.vyr", "/b.vyr"}, "/c.vyr"},      // already first
        {"/b.vyr", {"/b.vyr", "/c.vyr", "/e.vyr", "/d.vyr"}, "/b.vyr"},      // the fourth, not twice
        {"/r.vyr_r", {"/b.vyr", "/c.vyr", "/e.vyr", "/d.vyr"}, "/b.vyr"},    // a recovery file
        {"", {"/b.vyr", "/c.vyr", "/e.vyr", "/d.vyr"}, "/b.vyr"},            // never saved
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        UpdateRecent(&editor->settings, row.path);
        EXPECT_EQ((std::vector<std::string>{Setting("recent1"), Setting("recent2"), Setting("recent3"), Setting("recent4")}), row.after);
        EXPECT_EQ(Setting("load_last_file_path"), row.last);
    }
    // In the settings file: written and read back.
    editor->settings.config_file_path = folder.at("config.cfg");
    ASSERT_TRUE(SaveConfig(&editor->settings));
    InitConfig(&editor->settings, editor->app.base_folder);
    editor->settings.config_file_path = folder.at("config.cfg");
    ASSERT_TRUE(LoadConfig(&editor->settings));
    EXPECT_EQ(Setting("recent1"), "/b.vyr");
    EXPECT_EQ(Setting("recent4"), "/d.vyr");

    // Save in place puts the library first; a first save leaves the list until it succeeds.
    SetLibrary(folder.at("lib.vyr"), true, false);
    MenuSave(Files());
    EXPECT_EQ(Setting("recent1"), folder.at("lib.vyr"));
    editor->jobs.file_op_pending = false;
    editor->library_pane.menu_command_done = false;
    SetLibrary("", false, true);
    MenuSave(Files());
    EXPECT_EQ(Setting("recent1"), folder.at("lib.vyr"));
    EXPECT_EQ(Setting("load_last_file_path"), folder.at("lib.vyr"));
}

// New: an empty library without a file, and nothing of the old one kept (clipboard, bin, selection).
TEST_F(FileCommands, NewLeavesAnEmptyLibraryWithNothingOfTheOldOne) {
    vyr_library_s* old = editor->document.library;
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(old, "Fire");
    ReIndexRootParent(&editor->history, old);
    editor->document.tree_edits.clipboard = effect;
    editor->document.tree_edits.clipboard_has_content = true;
    MoveEffectToBin(&editor->history, effect);
    PushUndoStep(&editor->history.order, {UndoStep_Delete, 0, DescriptorKey(effect), 0, 0});
    editor->selection.selected_tree_node = effect;
    SetLibrary(folder.at("lib.vyr"), true, true);
    editor->app.base_folder = folder.path + "/";
    MenuNew(LibraryFilesContextOf(editor.get()));
    const vyr_library_s* library = editor->document.library;
    ASSERT_NE(library, old);
    EXPECT_FALSE(library->has_file);
    EXPECT_FALSE(library->unsaved_changes);
    EXPECT_TRUE(library->file_path.size <= 1);
    EXPECT_EQ(library->effects.size, 0u);
    // The built-in shape, with its image, in the library and the Shapes window.
    EXPECT_NE(library->particle_shapes.GetIndex(DefaultShapeKey()), VYR_NONE);
    const uint32_t shape = editor->shapes.library_shapes.GetIndex(DefaultShapeKey());
    ASSERT_NE(shape, VYR_NONE);
    EXPECT_NE(editor->shapes.library_shapes.data[shape].image, nullptr);
    EXPECT_EQ(editor->document.default_shape_key, DefaultShapeKey());
    EXPECT_EQ(editor->history.bin.size, 0u);
    EXPECT_EQ(editor->history.order.steps.size, 0u) << "the undo order named the old library";
    EXPECT_EQ(editor->document.tree_edits.clipboard, nullptr);
    EXPECT_FALSE(editor->document.tree_edits.clipboard_has_content);
    EXPECT_EQ(editor->selection.selected_tree_node, nullptr);
    EXPECT_EQ(std::string(editor->jobs.recovery_file_path.c_str()), folder.at("UnsavedEffects.vyr_r"));
}

} // namespace
