// A library changed on disk by another program between this editor's open (or last save) and its
// next save, through the editor's save entries as the file modal runs them:
// - another editor's save (a new file put in place), an edit written in place with the file's size
//   and time kept (only its bytes tell), and a folder library's shape file replaced by another
//   shape's bytes each make the save ask (Save As... / Replace It / Cancel) naming what changed,
//   and write nothing until answered: Cancel (or no answer) keeps the other program's file and the
//   library unsaved, Replace It writes over it, Save As... writes elsewhere and keeps it;
// - the library as this editor left it, a file gone, another file chosen in Save As, an export over
//   the library, and shape files an image editor changed (adopted before the save) ask nothing;
// - the library is its file or folder by device and inode: a link to it, or its folder with a
//   separator at the end, asks as its own path does, and a file written while it was read counts
//   as changed.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/composition.h"
#include "support/editor/library_files_fixture.h"

namespace {
// The names of this file stay apart from those of the other library tests compiled with it.
namespace changed_on_disk {

using namespace vyr_editor;
namespace fs = std::filesystem;

// What the replaced dialogs answer and were asked.
std::string g_path_answer;                // a save or folder dialog's answer; empty: cancelled
std::vector<std::string> g_path_dialogs;  // their titles
std::string g_question_answer;            // the question's answer; empty: unanswered
std::vector<std::string> g_questions;     // "title: text"

bool answer_save(const char* title, const char*, FilePatterns, std::string* out) {
    g_path_dialogs.push_back(title);
    *out = g_path_answer;
    return !g_path_answer.empty();
}
bool answer_folder(const char* title, const char*, std::string* out) {
    g_path_dialogs.push_back(title);
    *out = g_path_answer;
    return !g_path_answer.empty();
}
int answer_question(const char* title, const char* text, const char* const* answers, int count) {
    g_questions.push_back(std::string(title) + ": " + text);
    for (int i = 0; i < count; i++)
        if (g_question_answer == answers[i]) return i;
    return -1;
}

// The names of the root items of the library at `path`.
std::vector<std::string> RootsOf(const std::string& path) {
    std::vector<std::string> names;
    vyr_library_s* library = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    for (uint32_t i = 0; library && i < vyr_GetLibraryRootDescriptorCount(library); i++)
        names.push_back(vyr_GetDescriptorName(vyr_GetLibraryRootDescriptor(library, i)));
    if (library) vyr_FreeLibrary(library);
    return names;
}

// Adds a root folder to `library`, as a designer's Add Folder does.
void AddFolder(vyr_library_s* library, const char* name) {
    vyr_str_t<64> folder_name(name);
    vyr__add_new_library_folder(library, &folder_name);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
}

class LibraryChangedOnDisk : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        editor->app.dialogs.save_file = answer_save;
        editor->app.dialogs.select_folder = answer_folder;
        editor->app.dialogs.choose = answer_question;
        g_path_answer.clear();
        g_path_dialogs.clear();
        g_question_answer.clear();
        g_questions.clear();
    }
    LibraryFilesContext Files() { return LibraryFilesContextOf(editor.get()); }
    // Runs a save entry as the file modal does onto `path` (the queued path; the path dialogs answer
    // `elsewhere`, the question `answer`).
    int32_t Save(LibrarySaveFn entry, const std::string& path, const std::string& answer = "", const std::string& elsewhere = "") {
        g_question_answer = answer;
        g_path_answer = elsewhere.empty() ? path : elsewhere;
        g_questions.clear();
        g_path_dialogs.clear();
        AdoptExternalShapeEdits(Files()); // as the file modal does before a folder save
        return RunSaveEntry(entry, path);
    }
    void Open(const std::string& path) { ASSERT_EQ(OpenOnMainThread(path), vyrFileResult_Done) << editor->ui.error_message; }
    // The library of every section saved as a package and as a folder library, to copy from.
    void SetUpSeeds() {
        OpenEveryTagLibrary();
        ASSERT_EQ(Save(SaveEffectLibraryAs, folder.at("seed.vyr")), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
        ASSERT_EQ(Save(SaveEffectLibraryAsFolder, folder.at("seed")), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    }
    // A copy of the seed library in `place` ("lib.vyr", or with `folder` the folder library "lib"),
    // opened from there; its path.
    std::string OpenCopyIn(const test_kit::temporary_folder& place, bool folder) {
        const std::string path = place.at(folder ? "lib" : "lib.vyr");
        fs::copy(folder ? this->folder.at("seed") : this->folder.at("seed.vyr"), path, fs::copy_options::recursive);
        Open(path);
        return path;
    }
    // The names of the files in a folder library's shapes folder, sorted.
    static std::vector<std::string> ShapeFileNames(const std::string& path) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(path + "/shapes")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Another editor on the same library adds a folder and saves it (a new file in place of the old).
    static void AnotherEditorSaves(const std::string& path, bool folder) {
        vyr_library_s* other = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        AddFolder(other, "Other Editor's Folder");
        vyr_save_error_t error;
        if (folder) EXPECT_TRUE(vyr_SaveEffectLibraryFolder(other, path.c_str(), nullptr, &error)) << error.c_str();
        else EXPECT_TRUE(vyr_SaveEffectLibraryPackage(other, path.c_str(), nullptr));
        vyr_FreeLibrary(other);
    }
    static LibrarySaveFn InPlace(bool folder) { return folder ? SaveEffectLibraryFolder : SaveEffectLibraryPackage; }
    static LibrarySaveFn SaveAs(bool folder) { return folder ? SaveEffectLibraryAsFolder : SaveEffectLibraryAs; }
};

// Writes `bytes` over the file in place (its inode kept), its size and modification time put back
// as they were: only its bytes tell that it changed.
void WriteInPlaceKeepingTime(const std::string& path, std::string bytes) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    bytes.resize((size_t)before.st_size, ' ');
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each way another program changes the library, each answer: the save asks first and writes only
// as answered.
TEST_F(LibraryChangedOnDisk, ASaveOverAnotherProgramsChangeAsksAndWritesOnlyAsAnswered) {
    SetUpSeeds();
    enum Change { AnotherEditor, InPlaceSameTime, ShapeFileSwapped };
    struct Case {
        const char* what;
        bool folder;
        Change change;
        const char* named; // what the question names as changed ("" for the shape file replaced)
    };
    const Case cases[] = {
        {"another editor saves the package", false, AnotherEditor, "(lib.vyr)"},
        {"another editor saves the folder library", true, AnotherEditor, "(effects.txt)"},
        {"the package written in place, its size and time kept", false, InPlaceSameTime, "(lib.vyr)"},
        {"effects.txt written in place, its size and time kept", true, InPlaceSameTime, "(effects.txt)"},
        {"a shape file replaced by another shape's bytes", true, ShapeFileSwapped, ""},
    };
    for (const Case& c : cases) {
        for (const char* answer : {"Cancel", "", "Replace It", "Save As..."}) {
            SCOPED_TRACE(std::string(c.what) + ", answered \"" + answer + "\"");
            test_kit::temporary_folder place;
            const std::string path = OpenCopyIn(place, c.folder);
            AddFolder(editor->document.library, "My Folder");
            editor->document.library->unsaved_changes = 1;
            if (c.change == AnotherEditor) AnotherEditorSaves(path, c.folder);
            if (c.change == InPlaceSameTime) {
                const std::string file = c.folder ? path + "/effects.txt" : path;
                std::string bytes = test_kit::read_text_file(file);
                bytes[bytes.size() / 2] ^= 0x20;
                WriteInPlaceKeepingTime(file, bytes);
            }
            std::string named = c.named;
            if (c.change == ShapeFileSwapped) {
                const std::vector<std::string> shapes = ShapeFileNames(path);
                ASSERT_GE(shapes.size(), 2u);
                fs::copy_file(path + "/shapes/" + shapes[0], path + "/shapes/" + shapes[1], fs::copy_options::overwrite_existing);
                named = "(shapes/" + shapes[1] + ")";
            }
            const std::string theirs = test_kit::LibraryFileBytes(path);
            const std::string elsewhere = place.at(c.folder ? "mine" : "mine.vyr");

            const int32_t result = Save(InPlace(c.folder), path, answer, elsewhere);
            ASSERT_EQ(g_questions.size(), 1u) << "the save did not ask";
            EXPECT_EQ(g_questions[0].find("Library changed on disk: \"" + std::string(c.folder ? "lib" : "lib.vyr") + "\" was changed on disk"), 0u)
                << g_questions[0];
            EXPECT_NE(g_questions[0].find(named), std::string::npos) << g_questions[0];
            const std::string answered = answer;
            if (answered == "Cancel" || answered.empty()) {
                EXPECT_EQ(result, vyrFileResult_Cancelled);
                EXPECT_TRUE(test_kit::LibraryFileBytes(path) == theirs) << "the other program's change was written over";
                EXPECT_TRUE(editor->document.library->unsaved_changes) << "the library counts as saved";
                EXPECT_STREQ(editor->document.library->file_path.data, path.c_str());
                EXPECT_TRUE(g_path_dialogs.empty());
            } else if (answered == "Replace It") {
                EXPECT_EQ(result, vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
                EXPECT_EQ(RootsOf(path), (std::vector<std::string>{"Fx", "My Folder"}));
                EXPECT_FALSE(editor->document.library->unsaved_changes);
                // Now the library's files are as this editor wrote them: the next save asks nothing.
                EXPECT_EQ(Save(InPlace(c.folder), path), vyrFileResult_Done);
                EXPECT_TRUE(g_questions.empty());
            } else {
                EXPECT_EQ(result, vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
                EXPECT_EQ(g_path_dialogs, (std::vector<std::string>{c.folder ? "Save Library As Folder" : "Save effect library"}));
                EXPECT_TRUE(test_kit::LibraryFileBytes(path) == theirs) << "Save As wrote over the changed library";
                EXPECT_EQ(RootsOf(elsewhere), (std::vector<std::string>{"Fx", "My Folder"}));
                EXPECT_STREQ(editor->document.library->file_path.data, elsewhere.c_str());
                EXPECT_FALSE(editor->document.library->unsaved_changes);
            }
        }
    }
}

// A save asks nothing where nothing of another program's would be written over.
TEST_F(LibraryChangedOnDisk, NothingOfAnotherProgramsToLoseAsksNothing) {
    SetUpSeeds();
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder library" : "a package");
        test_kit::temporary_folder place;
        const std::string path = OpenCopyIn(place, folder);
        // Saved again and again as this editor left it.
        for (int i = 0; i < 2; i++) {
            AddFolder(editor->document.library, "Again");
            EXPECT_EQ(Save(InPlace(folder), path), vyrFileResult_Done);
            EXPECT_TRUE(g_questions.empty());
        }
        // An export written over the library is this editor's too.
        if (!folder) {
            EXPECT_EQ(Save(ExportEffectLibraryPackage, path), vyrFileResult_Done);
            EXPECT_EQ(Save(InPlace(folder), path), vyrFileResult_Done);
            EXPECT_TRUE(g_questions.empty());
        }
        // Another library file chosen in Save As (its dialog asked about writing over it).
        const std::string other = place.at(folder ? "other" : "other.vyr");
        ASSERT_EQ(Save(SaveAs(folder), other), vyrFileResult_Done);
        AnotherEditorSaves(path, folder);
        EXPECT_EQ(Save(SaveAs(folder), path), vyrFileResult_Done);
        EXPECT_TRUE(g_questions.empty());
        // The library's file gone: nothing there to lose.
        fs::remove_all(path);
        EXPECT_EQ(Save(InPlace(folder), path), vyrFileResult_Done);
        EXPECT_TRUE(g_questions.empty());
        EXPECT_EQ(RootsOf(path).front(), "Fx");
    }
    // Shape files an image editor changed (bytes the editor does not know) are adopted, and one it
    // cannot read is kept: the save writes over neither.
    test_kit::temporary_folder place;
    const std::string path = OpenCopyIn(place, true);
    const std::vector<std::string> shapes = ShapeFileNames(path);
    ASSERT_GE(shapes.size(), 2u);
    const std::string painted = test_kit::GeneratedShapeFile(9, 4096);
    ASSERT_TRUE(test_kit::WriteFile(path + "/shapes/" + shapes[0], painted));
    ASSERT_TRUE(test_kit::WriteFile(path + "/shapes/" + shapes[1], "not an image"));
    ASSERT_TRUE(test_kit::WriteFile(path + "/shapes/notes.txt", "the artist's notes"));
    EXPECT_EQ(Save(SaveEffectLibraryFolder, path), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    EXPECT_TRUE(g_questions.empty()) << g_questions[0];
    EXPECT_EQ(test_kit::read_text_file(path + "/shapes/" + shapes[0]), painted);
    EXPECT_EQ(test_kit::read_text_file(path + "/shapes/" + shapes[1]), "not an image");
    EXPECT_EQ(test_kit::read_text_file(path + "/shapes/notes.txt"), "the artist's notes");
}

// The library's own file or folder is found by device and inode, whatever path names it; and one
// written while it was read counts as changed.
TEST_F(LibraryChangedOnDisk, TheLibraryIsItsFileWhateverPathNamesIt) {
    SetUpSeeds();
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder library" : "a package");
        test_kit::temporary_folder place;
        const std::string path = OpenCopyIn(place, folder);
        AnotherEditorSaves(path, folder);
        const std::string link = place.at(folder ? "link" : "link.vyr");
        fs::create_symlink(path, link);
        const std::string theirs = test_kit::LibraryFileBytes(path);
        std::vector<std::string> named_otherwise = {link, place.at(".") + (folder ? "/lib" : "/lib.vyr")};
        if (folder) named_otherwise.insert(named_otherwise.end(), {path + "/", path + "/./"});
        for (const std::string& target : named_otherwise) {
            SCOPED_TRACE(target);
            PrepareLibrarySave(Files());
            EXPECT_FALSE(LibraryChangesOnDisk(Files(), target, folder).empty()) << "the library named another way was not found";
        }
        // Save As onto the link asks as a save onto the library's own path does.
        EXPECT_EQ(Save(SaveAs(folder), path, "Cancel", link), vyrFileResult_Cancelled);
        EXPECT_EQ(g_questions.size(), 1u);
        EXPECT_TRUE(test_kit::LibraryFileBytes(path) == theirs);
    }
    // Written while it was read: the stamps taken at the load do not settle, so the save asks.
    test_kit::temporary_folder place;
    const std::string path = OpenCopyIn(place, false);
    const LibraryFileStamps before = StampLibraryFiles(path, false);
    AnotherEditorSaves(path, false);
    editor->load_staging.library_files = StampLoadedLibrary(path, before);
    EXPECT_FALSE(editor->load_staging.library_files.settled);
    PrepareLibrarySave(Files());
    EXPECT_EQ(LibraryChangesOnDisk(Files(), path, false), std::vector<std::string>{"lib.vyr"});
}

} // namespace changed_on_disk
} // namespace
