// A library that does not load whole (a package whose inventory names a shape's file otherwise, a
// folder library whose shape file is gone) opens with a notice naming what was left out, which stays
// until dismissed, and is never saved over unasked: Save asks first, and a save onto its file by any
// other road (the package or folder save entry, Save As, Export) writes nothing and says why. Saved
// elsewhere, the old file stays whole; saved over it by the designer's choice, it is whole again.
#include <filesystem>
#include <string>
#include <vector>

#include "app/composition.h"
#include "interface/notifications.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

std::string g_partial_answer; // what the replaced dialogs answer; empty: cancelled

bool answer_partial_save(const char*, const char*, FilePatterns, std::string* out) {
    *out = g_partial_answer;
    return !g_partial_answer.empty();
}
bool answer_partial_folder(const char*, const char*, std::string* out) {
    *out = g_partial_answer;
    return !g_partial_answer.empty();
}

class PartialLoadSaves : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        editor->app.dialogs.save_file = answer_partial_save;
        editor->app.dialogs.select_folder = answer_partial_folder;
        g_partial_answer.clear();
    }
    LibraryFilesContext Files() { return LibraryFilesContextOf(editor.get()); }
    // Runs a save entry as the file modal does, onto `path` (the queued path and the dialogs' answer).
    int32_t Save(LibrarySaveFn entry, const std::string& path) {
        g_partial_answer = path;
        return RunSaveEntry(entry, path);
    }
    void Open(const std::string& path) { ASSERT_EQ(OpenOnMainThread(path), vyrFileResult_Done) << editor->ui.error_message; }
    void SaveNotWhole(const std::string& path, bool folder_library);
    void ExpectNeverSavedOverUnasked(bool folder_library);
    void ExpectGuardHoldsWhateverPathNamesIt(bool folder_library);
    // The notification titled `title`; null when none is listed.
    const Notification* Notice(const char* title) {
        for (const Notification& n : editor->notifications.notifications)
            if (strcmp(n.title.c_str(), title) == 0) return &n;
        return nullptr;
    }
};

// Saves the library of every section at `path` as a package (its inventory then names the shape
// "smoke" otherwise) or, with `folder_library`, a folder library (its shape file "smoke" then gone).
void PartialLoadSaves::SaveNotWhole(const std::string& path, bool folder_library) {
    OpenEveryTagLibrary();
    ASSERT_EQ(Save(folder_library ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs, path), vyrFileResult_Done);
    if (folder_library) {
        ASSERT_TRUE(fs::remove(path + "/shapes/smoke"));
    } else {
        std::string bytes = test_kit::read_text_file(path);
        const size_t name = bytes.rfind("smoke"); // the inventory comes last
        ASSERT_NE(name, std::string::npos);
        bytes[name + 4] ^= 1; // "smokd"
        ASSERT_TRUE(test_kit::WriteFile(path, bytes));
    }
}

// The whole story for a package or a folder library not loaded whole (SaveNotWhole).
void PartialLoadSaves::ExpectNeverSavedOverUnasked(bool folder_library) {
    const std::string path = folder.at(folder_library ? "lib" : "lib.vyr");
    SaveNotWhole(path, folder_library);
    const std::string before = test_kit::LibraryFileBytes(path);

    Open(path);
    const PartialLoad& partial = editor->load_staging.partial_load;
    EXPECT_EQ(partial.source, path);
    const std::string missing = "shape \"smoke\" (file \"smoke\"): its file is not in the library";
    EXPECT_NE(partial.report.find(missing), std::string::npos) << partial.report;
    const Notification* notice = Notice("Library not loaded whole");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->sticky);
    EXPECT_NE(std::string(notice->message.data).find(missing), std::string::npos);

    // Save asks; every road onto the file writes nothing and says why.
    MenuSave(Files());
    EXPECT_FALSE(editor->jobs.file_op_pending);
    EXPECT_TRUE(partial.asking);
    editor->load_staging.partial_load.asking = false;
    editor->library_pane.menu_command_done = false;
    const LibrarySaveFn in_place = folder_library ? SaveEffectLibraryFolder : SaveEffectLibraryPackage;
    const LibrarySaveFn save_as = folder_library ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs;
    for (LibrarySaveFn entry : {in_place, save_as, ExportEffectLibraryPackage}) {
        if (folder_library && entry == ExportEffectLibraryPackage) continue; // an export of a folder library is a package elsewhere
        EXPECT_EQ(Save(entry, path), vyrFileResult_Failed);
        EXPECT_EQ(std::string(editor->jobs.folder_save_error.c_str()), UnloadedSaveRefusal(editor->load_staging));
    }
    EXPECT_TRUE(test_kit::LibraryFileBytes(path) == before) << "the library not loaded whole was written over";

    // Saved elsewhere, the library is its new file's; the old one stays as it was and still is
    // not saved over unasked.
    const std::string elsewhere = folder.at(folder_library ? "copy" : "copy.vyr");
    ASSERT_EQ(Save(folder_library ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs, elsewhere), vyrFileResult_Done);
    EXPECT_STREQ(editor->document.library->file_path.data, elsewhere.c_str());
    EXPECT_EQ(Save(folder_library ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs, path), vyrFileResult_Failed);
    EXPECT_TRUE(test_kit::LibraryFileBytes(path) == before);

    // Saving over it, as the designer chose ("Save Over It"), writes it; what was not loaded is
    // given up and the file loads whole again.
    Open(path);
    editor->load_staging.partial_load.overwrite_chosen = true;
    QueueSave(Files());
    EXPECT_TRUE(editor->jobs.file_op_pending);
    EXPECT_EQ(editor->jobs.file_op, folder_library ? (int32_t)vyrFileOp_SaveFolder : (int32_t)vyrFileOp_Save);
    editor->jobs.file_op_pending = false;
    ASSERT_EQ(Save(folder_library ? SaveEffectLibraryFolder : SaveEffectLibraryPackage, path), vyrFileResult_Done);
    EXPECT_TRUE(editor->load_staging.partial_load.source.empty());
    vyr_library_s* reread = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(vyr_GetLibraryErrorStatus(reread) & kPartialLoadFlags, 0u);
    vyr_FreeLibrary(reread);
}

TEST_F(PartialLoadSaves, APackageNotLoadedWholeIsNeverSavedOverUnasked) { ExpectNeverSavedOverUnasked(false); }

TEST_F(PartialLoadSaves, AFolderLibraryNotLoadedWholeIsNeverSavedOverUnasked) { ExpectNeverSavedOverUnasked(true); }

// The guard holds whatever path names the library not loaded whole: a link to it, "." in its path,
// and for a folder a separator at its end. Each would pass a comparison of path texts and write
// over what could not be read; the save entries given such a path write nothing and say why.
void PartialLoadSaves::ExpectGuardHoldsWhateverPathNamesIt(bool folder_library) {
    const std::string path = folder.at(folder_library ? "lib" : "lib.vyr");
    SaveNotWhole(path, folder_library);
    Open(path);
    ASSERT_EQ(editor->load_staging.partial_load.source, path);
    const std::string link = folder.at(folder_library ? "link" : "link.vyr");
    fs::create_symlink(path, link);
    std::vector<std::string> targets = {link, folder.at(".") + (folder_library ? "/lib" : "/lib.vyr")};
    if (folder_library) targets.insert(targets.end(), {path + "/", path + "//", path + "/."});
    for (const std::string& target : targets) EXPECT_TRUE(SaveWouldLoseUnloaded(editor->load_staging, target)) << target;
    EXPECT_FALSE(SaveWouldLoseUnloaded(editor->load_staging, folder.at(folder_library ? "copy" : "copy.vyr")));

    const std::string before = test_kit::LibraryFileBytes(path);
    const LibrarySaveFn save_as = folder_library ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Save(save_as, target), vyrFileResult_Failed);
        EXPECT_EQ(std::string(editor->jobs.folder_save_error.c_str()), UnloadedSaveRefusal(editor->load_staging));
    }
    EXPECT_TRUE(test_kit::LibraryFileBytes(path) == before) << "the library not loaded whole was written over";
}

TEST_F(PartialLoadSaves, TheGuardHoldsWhateverPathNamesAPackage) { ExpectGuardHoldsWhateverPathNamesIt(false); }

TEST_F(PartialLoadSaves, TheGuardHoldsWhateverPathNamesAFolderLibrary) { ExpectGuardHoldsWhateverPathNamesIt(true); }

// A library that loads whole leaves nothing to keep: Save queues at once.
TEST_F(PartialLoadSaves, AWholeLibrarySavesInPlaceAtOnce) {
    OpenEveryTagLibrary();
    const std::string path = folder.at("whole.vyr");
    ASSERT_EQ(Save(SaveEffectLibraryAs, path), vyrFileResult_Done);
    Open(path);
    EXPECT_TRUE(editor->load_staging.partial_load.source.empty());
    EXPECT_EQ(Notice("Library not loaded whole"), nullptr);
    MenuSave(Files());
    EXPECT_TRUE(editor->jobs.file_op_pending);
    EXPECT_EQ(editor->jobs.file_op, (int32_t)vyrFileOp_Save);
}

} // namespace
