// What the designer is told and asked around library files, through the editor's file entries:
// - a package save that fails on a full disk or in a read-only folder names the file and the reason
//   the system gave; a path with letters beyond ASCII saves and reopens;
// - a folder library whose "effects.txt" is empty, not a regular file or a link to nothing says so,
//   rather than that there is none;
// - the save dialogs start in the library's own folder (as it is when the dialog is asked, an
//   absolute path every dialog program takes), the open and import dialogs in the folder of the
//   library that is open, with titles that say what they do;
// - folder libraries and packages under paths far longer than 512 bytes save, open and save again,
//   and a save refused there names the whole path.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/composition.h"
#include "support/editor/library_files_fixture.h"
#include "support/small_disk.h"
#include "support/vyr/file_support.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

// What the replaced dialogs were asked and answer.
struct DialogCall {
    std::string title;
    std::string start;
};
std::vector<DialogCall> g_dialogs;
std::string g_answer; // empty: cancelled

bool record_save(const char* title, const char* start, FilePatterns, std::string* out) {
    g_dialogs.push_back({title, start});
    *out = g_answer;
    return !g_answer.empty();
}
bool record_folder(const char* title, const char* start, std::string* out) {
    g_dialogs.push_back({title, start});
    *out = g_answer;
    return !g_answer.empty();
}

class LibraryFileWords : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        editor->app.dialogs.save_file = record_save;
        editor->app.dialogs.select_folder = record_folder;
        g_dialogs.clear();
        g_answer.clear();
    }
    // Runs a save entry as the file modal does; the dialogs answer `answer`.
    int32_t Save(LibrarySaveFn entry, const std::string& answer) {
        g_answer = answer;
        editor->jobs.folder_save_error = vyr_save_error_t();
        editor->jobs.save_version_bumped = false;
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        const int32_t result = entry(LibraryFilesContextOf(editor.get()));
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        return result;
    }
    // Opens `path` on the main thread; the result.
    int32_t Open(const std::string& path) {
        editor->jobs.file_op_result = vyrFileResult_Done;
        editor->ui.error_message.clear();
        return LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), false);
    }
};

// A package save that fails says which file and why, in the system's words; nothing is left at the
// target. A path in letters beyond ASCII saves and opens like any other.
TEST_F(LibraryFileWords, AFailedPackageSaveNamesTheFileAndTheSystemsReason) {
    OpenEveryTagLibrary(2, 1, 64 * 1024); // about 200 KB of shapes: more than the small disk holds
    test_kit::small_disk full(64 * 1024, false);
    test_kit::small_disk read_only(64 * 1024, true);
    // Without root, a file-size limit stands in for the full disk and a system folder for the
    // read-only one.
    struct Case {
        const char* what;
        std::string path;
        int reason;
        bool limit_file_size;
    };
    const Case cases[] = {
        {"a full disk", full.mounted ? full.folder.at("fx.vyr") : folder.at("full.vyr"), full.mounted ? ENOSPC : EFBIG, !full.mounted},
        {"a read-only folder", read_only.mounted ? read_only.folder.at("fx.vyr") : std::string("/sys/vyr_test_fx.vyr"),
         read_only.mounted ? EROFS : EACCES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t result = c.limit_file_size ? test_kit::WithFileSizeLimit(32 * 1024, [&] { return Save(SaveEffectLibraryAs, c.path); })
                                                 : Save(SaveEffectLibraryAs, c.path);
        EXPECT_EQ(result, vyrFileResult_Failed);
        const std::string error = editor->jobs.folder_save_error.c_str();
        EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(strerror(c.reason)), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(c.path));
        EXPECT_FALSE(fs::exists(c.path + ".vyrtmp"));
        EXPECT_EQ(editor->document.library->has_file, 0);
    }

    const std::string wide = folder.at("Bibliothèque d'effets 火花/Étincelles ✨.vyr");
    fs::create_directories(fs::path(wide).parent_path());
    ASSERT_EQ(Save(SaveEffectLibraryAs, wide), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    const std::string text = TextOf(editor->document.library);
    ASSERT_EQ(Open(wide), vyrFileResult_Done) << editor->ui.error_message;
    EXPECT_STREQ(editor->document.library->name.c_str(), "Étincelles ✨.vyr");
    EXPECT_TRUE(TextOf(editor->document.library) == text);
}

// A folder library whose "effects.txt" cannot be used says what is wrong with it.
TEST_F(LibraryFileWords, AnUnusableEffectsTextIsToldForWhatItIs) {
    struct Case {
        const char* what;
        void (*make)(const std::string& text_path);
        const char* words;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "No effects.txt in the folder\n"},
        {"empty", [](const std::string& p) { test_kit::WriteFile(p, ""); }, "effects.txt in the folder is empty\n"},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, "effects.txt in the folder is not a regular file\n"},
        {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "effects.txt in the folder is not a regular file\n"},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("gone.txt", p); }, "effects.txt in the folder is a link to nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string library = folder.at(std::string("lib ") + c.what);
        fs::create_directories(library);
        c.make(library + "/effects.txt");
        EXPECT_NE(Open(library), vyrFileResult_Done);
        EXPECT_EQ(editor->ui.error_message, "Could not load the library \"" + library + "\":\n" + c.words);
    }
}

// The save dialogs start in the library's own folder as it is when they are asked (the start taken
// when the last file operation began may be another library's, or the working folder's), given as
// an absolute path, and their titles say what they do.
TEST_F(LibraryFileWords, SaveDialogsStartInTheLibrarysFolderAndSayWhatTheyDo) {
    OpenEveryTagLibrary(1, 1);
    const std::string library_folder = folder.at("Fire Library");
    fs::create_directories(library_folder + "/sub");
    const std::string package = library_folder + "/fx.vyr";
    ASSERT_EQ(Save(SaveEffectLibraryAs, package), vyrFileResult_Done);
    const std::string folder_library = library_folder + "/Sparks";
    struct Case {
        const char* what;
        std::string library;    // opened first; relative to the working folder when not absolute
        LibrarySaveFn entry;
        const char* title;
        std::string start;
    };
    const Case cases[] = {
        {"save as", package, SaveEffectLibraryAs, "Save effect library", package},
        {"export", package, ExportEffectLibraryPackage, "Export Effect Library Package", package},
        {"convert to a folder library", package, SaveEffectLibraryAsFolder, "Convert to Folder Library", library_folder + "/fx"},
        {"save a folder library as a folder", folder_library, SaveEffectLibraryAsFolder, "Save Library As Folder", folder_library},
        {"save as, opened by a relative path", "sub/fx.vyr", SaveEffectLibraryAs, "Save effect library", library_folder + "/sub/fx.vyr"},
    };
    ASSERT_EQ(Save(SaveEffectLibraryAsFolder, folder_library), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    fs::copy_file(package, library_folder + "/sub/fx.vyr");
    const fs::path previous = fs::current_path();
    fs::current_path(library_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Open(c.library), vyrFileResult_Done) << editor->ui.error_message;
        g_dialogs.clear();
        EXPECT_EQ(Save(c.entry, ""), vyrFileResult_Cancelled);
        ASSERT_EQ(g_dialogs.size(), 1u);
        EXPECT_EQ(g_dialogs[0].title, c.title);
        EXPECT_EQ(g_dialogs[0].start, c.start);
    }
    fs::current_path(previous);
}

// The open and import dialogs start in the folder of the library that is open, also when that
// folder cannot be written (a library opened from a read-only disk), and in the user's home without
// one; their titles say what they do.
TEST_F(LibraryFileWords, OpenAndImportDialogsStartInTheOpenLibrarysFolder) {
    OpenEveryTagLibrary(1, 1);
    editor->app.dialog_folder = "/home/ann/";
    editor->app.dialogs.open_file = record_save;
    // A tmpfs made read-only after the library is saved on it (without root: a folder made read-only).
    test_kit::small_disk disk(4 << 20, false);
    const std::string shelf = disk.mounted ? disk.folder.path : folder.at("shelf");
    fs::create_directories(shelf);
    ASSERT_EQ(Save(SaveEffectLibraryAs, shelf + "/fx.vyr"), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    if (disk.mounted) ASSERT_EQ(mount(nullptr, shelf.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    else ASSERT_EQ(chmod(shelf.c_str(), 0555), 0);
    ASSERT_EQ(Open(shelf + "/fx.vyr"), vyrFileResult_Done) << editor->ui.error_message;
    ASSERT_FALSE(IsFolderWritable(shelf.c_str()));
    struct Case {
        const char* what;
        bool import, folder;
        const char* title;
    };
    const Case cases[] = {
        {"open", false, false, "Open Effect Library"},
        {"open a folder library", false, true, "Open Library Folder"},
        {"import", true, false, "Import Effects From a Library"},
    };
    const LibraryFilesContext context = LibraryFilesContextOf(editor.get());
    for (const bool saved : {true, false}) {
        if (!saved) MenuNew(context); // a library never saved
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (saved ? "" : ", a new library"));
            g_dialogs.clear();
            g_answer.clear(); // cancelled
            editor->jobs.file_op_open_folder = c.folder;
            EXPECT_EQ(c.import ? ImportEffectLibrary(context, "", false) : LoadEffectLibraryFromFile(context, "", false), vyrFileResult_Cancelled);
            ASSERT_EQ(g_dialogs.size(), 1u);
            EXPECT_EQ(g_dialogs[0].title, c.title);
            EXPECT_EQ(g_dialogs[0].start, saved ? shelf + "/" : std::string("/home/ann/"));
        }
    }
    editor->jobs.file_op_open_folder = false;
    if (!disk.mounted) chmod(shelf.c_str(), 0755);
}

// A folder library and a package under a path of about 3,000 bytes (as deep as the system allows
// room for the library's own files) save, open and save again.
TEST_F(LibraryFileWords, LibrariesUnderPathsLongerThan512BytesSaveAndOpen) {
    OpenEveryTagLibrary(2, 1);
    std::string deep = folder.path;
    for (int level = 0; deep.size() < 3000; level++) deep += "/" + std::to_string(level) + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directories(deep));
    const std::string text = TextOf(editor->document.library, true);
    const std::string folder_library = deep + "/Sparks";
    const std::string package = deep + "/sparks.vyr";
    ASSERT_EQ(Save(SaveEffectLibraryAsFolder, folder_library), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    ASSERT_EQ(Save(SaveEffectLibraryAs, package), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    for (const std::string& path : {folder_library, package}) {
        SCOPED_TRACE(path.size());
        ASSERT_EQ(Open(path), vyrFileResult_Done) << editor->ui.error_message;
        EXPECT_STREQ(editor->document.library->file_path.data, path.c_str());
        EXPECT_TRUE(TextOf(editor->document.library, true) == text) << "the reopened library differs";
        editor->jobs.file_op_path.clear();
        EXPECT_EQ(Save(path == package ? SaveEffectLibraryPackage : SaveEffectLibraryFolder, ""), vyrFileResult_Done)
            << editor->jobs.folder_save_error.c_str();
    }
    // A save refused there names the file or folder whole, with the reason.
    const std::string notes = deep + "/Notes";
    ASSERT_TRUE(fs::create_directories(notes));
    ASSERT_TRUE(test_kit::WriteFile(notes + "/todo.txt", "not a library"));
    EXPECT_EQ(Save(SaveEffectLibraryAsFolder, notes), vyrFileResult_Failed);
    EXPECT_EQ(std::string(editor->jobs.folder_save_error.c_str()),
              "\"" + notes + "\" is not empty and has no Vyrelight effects.txt in it, so nothing was written in case it contains unrelated files.");
    const std::string nowhere = deep + "/gone/sparks.vyr";
    EXPECT_EQ(Save(SaveEffectLibraryAs, nowhere), vyrFileResult_Failed);
    EXPECT_EQ(std::string(editor->jobs.folder_save_error.c_str()),
              "Could not save the library (" + std::string(strerror(ENOENT)) + ") to \"" + nowhere +
                  "\". Make sure there's enough disk space and that the location you're saving to is not read-only.");
}

} // namespace
