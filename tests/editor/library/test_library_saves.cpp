// Saving the open library through the editor's file entries: Save As, Save, Export and the folder
// saves write what reopens to the same library text and shapes; the library's own path and flags
// change only on the main thread, and only for saves that name it; a save killed half-way through
// its write (a child process killed) leaves the old file whole, and what it left beside it is swept
// by the next open or save of the library (a whole newer copy kept and named).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

std::string g_dialog_answer; // what the replaced dialogs answer; empty: cancelled

bool answer_save(const char*, const char*, FilePatterns, std::string* out) {
    *out = g_dialog_answer;
    return !g_dialog_answer.empty();
}
bool answer_folder(const char*, const char*, std::string* out) {
    *out = g_dialog_answer;
    return !g_dialog_answer.empty();
}

class LibrarySaves : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        editor->app.dialogs.save_file = answer_save;
        editor->app.dialogs.select_folder = answer_folder;
        g_dialog_answer.clear();
    }
    // Runs a save entry as the file modal does: prepared on the main thread, applied after it.
    int32_t Save(LibrarySaveFn entry, const std::string& answer) {
        g_dialog_answer = answer;
        editor->jobs.save_version_bumped = false;
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        const int32_t result = entry(LibraryFilesContextOf(editor.get()));
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        return result;
    }
    // Opens `path` in the editor as the file thread would, on the main thread; the shapes read
    // with it replace the editor's.
    void Reopen(const std::string& path) {
        editor->jobs.file_op_result = vyrFileResult_Done;
        ASSERT_EQ(LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), false), vyrFileResult_Done) << editor->ui.error_message;
    }
    std::string ShapeBytes(const char* name) {
        for (const ParticleShape& shape : editor->shapes.library_shapes.data)
            if (strcmp(shape.name.c_str(), name) == 0) return std::string(shape.file_bytes.data, (size_t)shape.file_bytes.size);
        return std::string();
    }
};

TEST_F(LibrarySaves, SaveAsSaveAndExportReopenToTheSameLibrary) {
    OpenEveryTagLibrary(3, 2);
    vyr_library_s* library = editor->document.library;
    library->unsaved_changes = 1;
    const std::string spark = ShapeBytes("Spark.png");

    const std::string saved = folder.at("fire.vyr");
    const uint32_t version = library->library_version;
    ASSERT_EQ(Save(SaveEffectLibraryAs, saved), vyrFileResult_Done);
    EXPECT_EQ(library->library_version, version + 1); // unsaved changes are the next version
    const std::string text = TextOf(library);
    EXPECT_STREQ(library->file_path.data, saved.c_str());
    EXPECT_STREQ(library->name.c_str(), "fire.vyr");
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->unsaved_changes, 0);

    // Export writes a copy: the library keeps its path, name and unsaved flag.
    library->unsaved_changes = 1;
    const std::string exported = folder.at("copy.vyr");
    ASSERT_EQ(Save(ExportEffectLibraryPackage, exported), vyrFileResult_Done);
    EXPECT_EQ(library->library_version, version + 1);
    EXPECT_STREQ(library->file_path.data, saved.c_str());
    EXPECT_STREQ(library->name.c_str(), "fire.vyr");
    EXPECT_EQ(library->unsaved_changes, 1);

    // Save writes to the library's own path.
    editor->jobs.file_op_path.clear();
    ASSERT_EQ(Save(SaveEffectLibraryPackage, ""), vyrFileResult_Done);
    EXPECT_EQ(library->unsaved_changes, 0);
    EXPECT_FALSE(fs::exists(saved + ".vyrtmp"));

    // Every reopened copy holds the same state as the first: the saved package, the exported one,
    // and the reopened library saved as again.
    std::vector<uint64_t> hashes;
    const std::string again = folder.at("again.vyr");
    for (const std::string& path : {saved, exported, again}) {
        SCOPED_TRACE(path);
        if (path == again) {
            ASSERT_EQ(Save(SaveEffectLibraryAs, again), vyrFileResult_Done);
        }
        Reopen(path);
        ASSERT_NE(editor->document.library, library);
        EXPECT_TRUE(TextOf(editor->document.library) == text) << "the reopened library's text differs";
        EXPECT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape
        EXPECT_TRUE(ShapeBytes("Spark.png") == spark);
        library = editor->document.library;
        if (hashes.empty()) hashes = EffectHashes(library);
        ASSERT_GT(hashes.size(), 1u);
        EXPECT_EQ(EffectHashes(library), hashes);
    }
}

TEST_F(LibrarySaves, FolderLibraryIsWrittenThroughTemporaryFilesAndReopensTheSame) {
    OpenEveryTagLibrary(2, 2);
    const std::string text = TextOf(editor->document.library, true);
    const std::string target = folder.at("Fx Library");
    ASSERT_EQ(Save(SaveEffectLibraryAsFolder, target + "/"), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    EXPECT_STREQ(editor->document.library->file_path.data, target.c_str());
    EXPECT_TRUE(LibraryLivesInAFolder(editor->document));
    EXPECT_TRUE(test_kit::read_text_file(target + "/effects.txt") == text) << "the library texts differ";
    uint32_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(target)) {
        EXPECT_NE(entry.path().extension(), ".vyrtmp") << entry.path();
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 4u); // effects.txt and three shapes

    // Saved again into its own folder, then reopened.
    editor->jobs.file_op_path.clear();
    ASSERT_EQ(Save(SaveEffectLibraryFolder, ""), vyrFileResult_Done);
    Reopen(target);
    EXPECT_TRUE(TextOf(editor->document.library, true) == text) << "the library texts differ";
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape

    // The reopened library saved into its folder again reopens to the same state.
    const std::vector<uint64_t> hashes = EffectHashes(editor->document.library);
    ASSERT_GT(hashes.size(), 1u);
    ASSERT_EQ(Save(SaveEffectLibraryFolder, ""), vyrFileResult_Done);
    Reopen(target);
    EXPECT_TRUE(TextOf(editor->document.library, true) == text) << "the library texts differ";
    EXPECT_EQ(EffectHashes(editor->document.library), hashes);
}

TEST_F(LibrarySaves, CancelledOrFailedSaveLeavesTheLibraryAsItWas) {
    OpenEveryTagLibrary();
    vyr_library_s* library = editor->document.library;
    library->unsaved_changes = 1;
    EXPECT_EQ(Save(SaveEffectLibraryAs, ""), vyrFileResult_Cancelled);
    EXPECT_EQ(Save(SaveEffectLibraryAsFolder, ""), vyrFileResult_Cancelled);
    EXPECT_EQ(Save(SaveEffectLibraryAs, folder.at("missing/folder/fire.vyr")), vyrFileResult_Failed);
    // A folder that holds other files is not taken over.
    fs::create_directories(folder.at("photos"));
    ASSERT_TRUE(test_kit::WriteFile(folder.at("photos/cat.jpg"), "meow"));
    EXPECT_EQ(Save(SaveEffectLibraryAsFolder, folder.at("photos")), vyrFileResult_Failed);
    EXPECT_NE(std::string(editor->jobs.folder_save_error.c_str()).find("is not empty"), std::string::npos);
    EXPECT_EQ(library->has_file, 0);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_EQ(library->file_path.data == nullptr || library->file_path.data[0] == 0, true);
}

// Runs `save` in a child process (its queued path `path`) and kills it as soon as `writing` sees a
// temporary file being written; true when it was killed then. A child that ends before it is seen
// (or hangs past a generous limit) is reaped.
bool KillSaveWhileWriting(vyr_editor::Editor* editor, LibrarySaveFn save, const std::string& path, const std::function<bool()>& writing) {
    PrepareLibrarySave(LibraryFilesContextOf(editor));
    editor->jobs.file_op_path = path;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(save(LibraryFilesContextOf(editor)) == vyrFileResult_Done ? 0 : 1);
    // Only a guard against a child that hangs: under ThreadSanitizer on two busy cores the child
    // takes more than 20 s to reach its first write.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    int status = 0;
    bool killed = false, reaped = false;
    while (std::chrono::steady_clock::now() < limit) {
        if (writing()) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        if (waitpid(child, &status, WNOHANG) == child) { // finished before it was seen
            reaped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!reaped) {
        if (!killed) kill(child, SIGKILL); // a child stuck past the limit is not left behind
        waitpid(child, &status, 0);
    }
    return killed;
}

// Whether a file at `path` has bytes in it.
bool has_bytes(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) && fs::file_size(path, error) > 0;
}

// A child process saves over a good package and is killed while the new bytes are being written:
// the target still holds the old package, byte for byte.
TEST_F(LibrarySaves, SaveKilledHalfWayLeavesTheOldFileWhole) {
    OpenEveryTagLibrary(0, 0, 8u << 20); // about 24 MiB of shapes: the write takes a while
    const std::string path = folder.at("big.vyr");
    ASSERT_EQ(Save(SaveEffectLibraryAs, path), vyrFileResult_Done);
    const std::string old_bytes = test_kit::read_text_file(path);
    ASSERT_GT(old_bytes.size(), 24u << 20);
    vyr__set_effect_name(editor->document.library->effects.data[0], "Renamed"); // the next save differs

    const std::string temporary = path + ".vyrtmp";
    bool killed_mid_write = false;
    for (int attempt = 0; attempt < 3 && !killed_mid_write; attempt++) {
        killed_mid_write = KillSaveWhileWriting(editor.get(), SaveEffectLibraryPackage, path, [&] { return has_bytes(temporary); });
        fs::remove(temporary);
        if (!killed_mid_write) test_kit::WriteFile(path, old_bytes);
    }
    ASSERT_TRUE(killed_mid_write) << "every save ended before it could be killed";
    EXPECT_TRUE(test_kit::read_text_file(path) == old_bytes) << "the old package is not whole";
    vyr_library_s* reread = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(vyr_GetLibraryErrorStatus(reread) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
    vyr_FreeLibrary(reread);
}

// The temporary files under a folder library (its text's and its shapes').
std::vector<std::string> leftovers_in(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().extension() == ".vyrtmp") found.push_back(entry->path().string());
    return found;
}

// A save killed half-way through (a child process killed while it writes) leaves its temporary file;
// the next open of the library removes it, whole library or folder, without a word.
TEST_F(LibrarySaves, TheNextOpenRemovesWhatAKilledSaveLeft) {
    OpenEveryTagLibrary(0, 0, 8u << 20); // about 24 MiB of shapes: the writes take a while
    const std::string package = folder.at("big.vyr");
    const std::string library_folder = folder.at("Big Library");
    ASSERT_EQ(Save(SaveEffectLibraryAs, package), vyrFileResult_Done);
    ASSERT_EQ(Save(SaveEffectLibraryAsFolder, library_folder), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    struct Case {
        const char* what;
        LibrarySaveFn save;
        std::string path;
        std::function<std::vector<std::string>()> leftovers;
    };
    const Case cases[] = {
        {"package", SaveEffectLibraryPackage, package,
         [&] { return has_bytes(package + ".vyrtmp") ? std::vector<std::string>{package + ".vyrtmp"} : std::vector<std::string>{}; }},
        {"folder library", SaveEffectLibraryFolder, library_folder, [&] { return leftovers_in(library_folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A kill that lands just after a file was renamed into place leaves nothing: tried again.
        bool killed = false;
        for (int attempt = 0; attempt < 5 && !killed; attempt++) {
            killed = KillSaveWhileWriting(editor.get(), c.save, c.path, [&] {
                const std::vector<std::string> found = c.leftovers();
                return !found.empty() && has_bytes(found.front());
            }) && !c.leftovers().empty();
        }
        ASSERT_TRUE(killed) << "every save ended before it could be killed with a temporary file written";
        Reopen(c.path);
        EXPECT_TRUE(c.leftovers().empty()) << c.leftovers().front();
        for (const Notification& n : editor->notifications.notifications) EXPECT_STRNE(n.title.c_str(), "A save was cut short");
    }
}

// What a killed save can leave, and what the next open or save makes of it: a half-written file and
// one older than the library are removed; a whole copy written after the library is kept and named
// in a notice, until a save of the library makes it stale.
TEST_F(LibrarySaves, AWholeNewerCopyIsKeptAndNamedUntilTheNextSave) {
    OpenEveryTagLibrary(1, 1);
    const std::string package = folder.at("fx.vyr");
    const std::string library_folder = folder.at("Fx");
    ASSERT_EQ(Save(SaveEffectLibraryAs, package), vyrFileResult_Done);
    ASSERT_EQ(Save(SaveEffectLibraryAsFolder, library_folder), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    const std::string package_bytes = test_kit::read_text_file(package);
    const std::string text = test_kit::read_text_file(library_folder + "/effects.txt");
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* what;
        std::string library;   // opened and saved
        std::string leftover;
        std::string bytes;
        int minutes_after;     // the leftover was written this long after the library (negative: before)
        bool kept;
    };
    const Case cases[] = {
        {"a half-written package", package, package + ".vyrtmp", package_bytes.substr(0, package_bytes.size() / 2), 1, false},
        {"a whole package older than the library", package, package + ".vyrtmp", package_bytes, -1, false},
        {"a whole package newer than the library", package, package + ".vyrtmp", package_bytes, 1, true},
        {"a half-written library text", library_folder, library_folder + "/effects.txt.vyrtmp", text.substr(0, text.size() / 2), 1, false},
        {"a whole library text newer than the library", library_folder, library_folder + "/effects.txt.vyrtmp", text, 1, true},
        {"a half-written shape", library_folder, library_folder + "/shapes/Spark.png.vyrtmp", "\x89PNG", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Notification& n : editor->notifications.notifications) n.message.Free();
        editor->notifications.notifications.clear();
        const std::string own = fs::is_directory(c.library) ? c.library + "/effects.txt" : c.library;
        fs::last_write_time(own, now - std::chrono::minutes(10));
        ASSERT_TRUE(test_kit::WriteFile(c.leftover, c.bytes));
        fs::last_write_time(c.leftover, now - std::chrono::minutes(10) + std::chrono::minutes(c.minutes_after));
        Reopen(c.library);
        EXPECT_EQ(fs::exists(c.leftover), c.kept);
        std::vector<std::string> notices;
        for (const Notification& n : editor->notifications.notifications)
            if (strcmp(n.title.c_str(), "A save was cut short") == 0) notices.push_back(n.message.data);
        ASSERT_EQ(notices.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_NE(notices[0].find(c.leftover), std::string::npos) << notices[0];
            EXPECT_TRUE(test_kit::read_text_file(c.leftover) == c.bytes) << "the kept copy changed";
            // The next save of the library is newer than the copy: the copy goes.
            editor->jobs.file_op_path.clear();
            ASSERT_EQ(Save(fs::is_directory(c.library) ? SaveEffectLibraryFolder : SaveEffectLibraryPackage, ""), vyrFileResult_Done);
            EXPECT_FALSE(fs::exists(c.leftover));
        }
    }
}

} // namespace
