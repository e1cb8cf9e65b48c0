// Saving the open library through the editor's file entries: Save As, Save, Export and the folder
// saves write what reopens to the same library text and shapes; the library's own path and flags
// change only on the main thread, and only for saves that name it; a save killed half-way through
// its write (a child process killed) leaves the old file whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
        ApplySaveOutcome(&editor->jobs, &editor->document, editor->shapes);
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

// A child process saves over a good package and is killed while the new bytes are being written:
// the target still holds the old package, byte for byte.
TEST_F(LibrarySaves, SaveKilledHalfWayLeavesTheOldFileWhole) {
    OpenEveryTagLibrary(0, 0, 8u << 20); // about 24 MiB of shapes: the write takes a while
    const std::string path = folder.at("big.vyr");
    ASSERT_EQ(Save(SaveEffectLibraryAs, path), vyrFileResult_Done);
    const std::string old_bytes = test_kit::read_text_file(path);
    ASSERT_GT(old_bytes.size(), 24u << 20);
    vyr__set_effect_name(editor->document.library->effects.data[0], "Renamed"); // the next save differs

    bool killed_mid_write = false;
    for (int attempt = 0; attempt < 3 && !killed_mid_write; attempt++) {
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        editor->jobs.file_op_path = path;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(SaveEffectLibraryPackage(LibraryFilesContextOf(editor.get())) == vyrFileResult_Done ? 0 : 1);
        const std::string temporary = path + ".vyrtmp";
        // Only a guard against a child that hangs: under ThreadSanitizer on two busy cores the child
        // takes more than 20 s to reach its first write.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        int status = 0;
        bool reaped = false;
        while (std::chrono::steady_clock::now() < limit) {
            std::error_code error;
            if (fs::exists(temporary, error) && fs::file_size(temporary, error) > 0) {
                kill(child, SIGKILL);
                killed_mid_write = true;
                break;
            }
            if (waitpid(child, &status, WNOHANG) == child) { // finished before it was seen
                reaped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!reaped) {
            kill(child, SIGKILL); // a child stuck past the limit is not left behind
            waitpid(child, &status, 0);
        }
        fs::remove(temporary);
        if (!killed_mid_write) test_kit::WriteFile(path, old_bytes);
    }
    ASSERT_TRUE(killed_mid_write) << "every save ended before it could be killed";
    EXPECT_TRUE(test_kit::read_text_file(path) == old_bytes) << "the old package is not whole";
    vyr_library_s* reread = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(vyr_GetLibraryErrorStatus(reread) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
    vyr_FreeLibrary(reread);
}

} // namespace
