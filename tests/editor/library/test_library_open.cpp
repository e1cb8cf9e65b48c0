// Opening and importing on the file thread: the library is read into a new object and swapped in
// by the main thread between frames, so no frame sees a library half read or half freed; damaged
// input is refused with its load error in words and leaves the open library as it was; a recovery
// package written while the user goes on editing reopens to the library of its moment.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/composition.h"
#include "interface/notifications.h"
#include "shapes/default_shape.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

class LibraryOpen : public test_kit::LibraryFilesTest {
protected:
    void Frame() {
        ProcessRequests(editor.get());
        UpdateRequestCounts(&editor->jobs);
    }
    // Saves the open library as a package at `path` and returns its text.
    std::string SavePackage(const std::string& path) {
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        editor->jobs.file_op_path = path;
        EXPECT_EQ(SaveEffectLibraryPackage(LibraryFilesContextOf(editor.get())), vyrFileResult_Done);
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        return TextOf(editor->document.library);
    }
    // The error modal's first line for a library that did not load.
    static std::string Heading(const std::string& path) { return "Could not load the library \"" + path + "\":\n"; }
    // Opens `path` on the main thread; the result.
    int32_t Open(const std::string& path) {
        editor->jobs.file_op_result = vyrFileResult_Done;
        editor->ui.error_message.clear();
        return LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), false);
    }
};

TEST_F(LibraryOpen, OpenAndImportOnTheFileThreadSwapOnlyWholeLibraries) {
    OpenEveryTagLibrary(20, 3);
    const std::string path = folder.at("fire.vyr");
    const std::string text = SavePackage(path);
    MenuNew(LibraryFilesContextOf(editor.get())); // an empty library is open while the saved one loads
    vyr_library_s* before = editor->document.library;

    std::atomic<bool> done{false};
    std::thread file_thread([&] {
        LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), true);
        done = true;
    });
    uint32_t frames = 0;
    while (!done) {
        Frame();
        // Every frame draws either the old library or the whole new one.
        vyr_library_s* shown = editor->document.library;
        if (shown != before) {
            ASSERT_EQ(vyr_GetLibraryErrorStatus(shown) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
            ASSERT_STREQ(shown->name.c_str(), "fire.vyr");
        }
        frames++;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    file_thread.join();
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(editor->jobs.file_op_result, vyrFileResult_Done);
    EXPECT_EQ(editor->load_staging.loaded_library, nullptr);
    EXPECT_TRUE(TextOf(editor->document.library) == text) << "the library texts differ";
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape

    // An import fills the import library and its shapes; the open library stays.
    vyr_library_s* open = editor->document.library;
    done = false;
    std::thread import_thread([&] {
        ImportEffectLibrary(LibraryFilesContextOf(editor.get()), path.c_str(), true);
        done = true;
    });
    while (!done) {
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    import_thread.join();
    EXPECT_EQ(editor->jobs.file_op_result, vyrFileResult_Done);
    EXPECT_EQ(editor->document.library, open);
    ASSERT_NE(editor->document.import_library, nullptr);
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(editor->document.import_library), vyr_GetLibraryRootDescriptorCount(open));
    EXPECT_EQ(EffectHashes(editor->document.import_library), EffectHashes(open));
    EXPECT_EQ(editor->shapes.import_shapes.size(), 3u + 1u); // the library's three and the default shape
}

TEST_F(LibraryOpen, DamagedInputIsRefusedInWordsAndTheOpenLibraryStays) {
    OpenEveryTagLibrary();
    const std::string good = folder.at("good.vyr");
    SavePackage(good);
    const std::string bytes = test_kit::read_text_file(good);
    vyr_library_s* open = editor->document.library;

    std::string no_inventory = bytes;
    const size_t inventory = no_inventory.rfind("INV!");
    ASSERT_NE(inventory, std::string::npos);
    no_inventory.replace(inventory, 4, "XXXX");
    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    };
    const Case cases[] = {
        {"bad_inventory.vyr", no_inventory, "Invalid inventory\n"},
        {"short.vyr", bytes.substr(0, 40), "Wrong file size\n"},
        {"not_a_package.vyr", std::string(4096, 'x'), "Invalid format\n"},
        {"empty.vyr", std::string(), "Unable to read file\n"},
        {"past_inventory.vyr", bytes.substr(0, bytes.size() / 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.at(c.name);
        ASSERT_TRUE(test_kit::WriteFile(path, c.bytes));
        const int32_t result = Open(path);
        EXPECT_NE(result, vyrFileResult_Done);
        EXPECT_EQ(editor->document.library, open);
        EXPECT_EQ(editor->ui.error_message, Heading(path) + ErrorCodeToString((uint32_t)result));
        if (c.words) {
            EXPECT_EQ(editor->ui.error_message, Heading(path) + c.words);
        }
    }
    EXPECT_EQ(Open(folder.at("missing.vyr")), (int32_t)VYR_LOAD_CANNOT_READ);
    EXPECT_EQ(editor->ui.error_message, Heading(folder.at("missing.vyr")) + "Unable to read file\n");
    fs::create_directories(folder.at("no_library"));
    EXPECT_NE(Open(folder.at("no_library")), vyrFileResult_Done);
    EXPECT_EQ(editor->ui.error_message, Heading(folder.at("no_library")) + "No effects.txt in the folder\n");
    EXPECT_EQ(editor->document.library, open);
}

// A library of more than 100 MiB (three shapes of 34 MiB) opens on the file thread while frames
// run, each seeing the old library or the whole new one; the same package cut in half, one byte
// short, or replaced by 100 MiB of other bytes is refused in words and changes nothing.
TEST_F(LibraryOpen, HundredMebibyteLibraryOpensWholeOrIsRefusedInWords) {
    OpenEveryTagLibrary(4, 2, 34u << 20);
    const std::string path = folder.at("big.vyr");
    const std::string text = SavePackage(path);
    ASSERT_GE(fs::file_size(path), 100u << 20);
    MenuNew(LibraryFilesContextOf(editor.get()));
    vyr_library_s* before = editor->document.library;

    std::atomic<bool> done{false};
    std::thread file_thread([&] {
        LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), true);
        done = true;
    });
    while (!done) {
        Frame();
        vyr_library_s* shown = editor->document.library;
        if (shown != before) {
            ASSERT_EQ(vyr_GetLibraryErrorStatus(shown) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
            ASSERT_STREQ(shown->name.c_str(), "big.vyr");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    file_thread.join();
    Frame();
    ASSERT_EQ(editor->jobs.file_op_result, vyrFileResult_Done) << editor->ui.error_message;
    EXPECT_TRUE(TextOf(editor->document.library) == text) << "the library texts differ";
    ASSERT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape
    for (const ParticleShape& shape : editor->shapes.library_shapes.data)
        if (shape.key != DefaultShapeKey()) { EXPECT_GT(shape.file_bytes.size, 34u << 20); }
    const std::vector<uint64_t> hashes = EffectHashes(editor->document.library);
    vyr_library_s* open = editor->document.library;

    std::string bytes = test_kit::read_text_file(path);
    struct Case {
        const char* name;
        std::string bytes;
        const char* words; // when the reason is one of a kind
    };
    const Case cases[] = {
        {"half.vyr", bytes.substr(0, bytes.size() / 2), nullptr},
        {"one_short.vyr", bytes.substr(0, bytes.size() - 1), nullptr},
        {"other.vyr", std::string(100u << 20, 'x'), "Invalid format\n"},
    };
    bytes.clear();
    bytes.shrink_to_fit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = folder.at(c.name);
        ASSERT_TRUE(test_kit::WriteFile(damaged, c.bytes));
        const int32_t result = Open(damaged);
        EXPECT_NE(result, vyrFileResult_Done);
        EXPECT_EQ(editor->ui.error_message, Heading(damaged) + ErrorCodeToString((uint32_t)result));
        if (c.words) {
            EXPECT_EQ(editor->ui.error_message, Heading(damaged) + c.words);
        }
        EXPECT_EQ(editor->document.library, open);
        fs::remove(damaged);
    }
    EXPECT_EQ(EffectHashes(editor->document.library), hashes);
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape
}

// A folder library whose text is cut short, holds a tag no section has, or names a shape file with
// a path in it opens what it can, with the notice that names what it left out: never a crash,
// never a file outside its shapes folder.
TEST_F(LibraryOpen, OddFolderTextOpensWhatItCan) {
    OpenEveryTagLibrary();
    const std::string target = folder.at("lib");
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    editor->jobs.file_op_path = target;
    ASSERT_EQ(SaveEffectLibraryFolder(LibraryFilesContextOf(editor.get())), vyrFileResult_Done);
    const std::string text = test_kit::read_text_file(target + "/effects.txt");
    ASSERT_TRUE(test_kit::WriteFile(folder.at("secret.png"), "\x89PNG\r\n\x1a\nsecret"));

    struct Case {
        const char* name;
        std::string text;
        const char* named; // what the notice names
    };
    const size_t shapes_end = text.find("\n16776967\n");
    ASSERT_NE(shapes_end, std::string::npos);
    const Case cases[] = {
        {"truncated", text.substr(0, text.size() * 2 / 3), "the library text is cut short"},
        {"unknown tag", text.substr(0, shapes_end + 1) + "16777100\nmystery=1\n" + text.substr(shapes_end + 1),
         "could not be read"},
        {"path in a shape name", text.substr(0, shapes_end + 1) + "../../secret.png,0,1,8,8,1,77,../../secret.png\n" + text.substr(shapes_end + 1),
         "shape \"../../secret.png\" (file \"../../secret.png\"): its file is not in the library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test_kit::WriteFile(target + "/effects.txt", c.text));
        const uint32_t before = editor->notifications.notifications.size;
        EXPECT_EQ(Open(target), vyrFileResult_Done) << editor->ui.error_message;
        for (const ParticleShape& shape : editor->shapes.library_shapes.data)
            EXPECT_EQ(std::string(shape.name.c_str()).find("secret"), std::string::npos);
        ASSERT_EQ(editor->notifications.notifications.size - before, 1u);
        const Notification& notice = editor->notifications.notifications.data[before];
        EXPECT_STREQ(notice.title.c_str(), kNotLoadedWholeTitle);
        EXPECT_NE(std::string(notice.message.data).find(c.named), std::string::npos) << notice.message.data;
        EXPECT_EQ(editor->load_staging.partial_load.source, target);
    }
}

TEST_F(LibraryOpen, RecoveryWrittenWhileTheUserEditsReopensToItsMoment) {
    OpenEveryTagLibrary(10, 2);
    vyr_library_s* library = editor->document.library;
    const std::string path = folder.at("fire.vyr_r");
    RecoverySnapshot* snapshot = BuildRecoverySnapshot(LibraryFilesContextOf(editor.get()));
    ASSERT_NE(snapshot, nullptr);
    const std::string text = TextOf(library);

    std::thread recovery(SaveRecoveryPackage, &editor->jobs, snapshot, path);
    // The user goes on editing the library the snapshot was taken of.
    char name[64];
    for (uint32_t i = 0; !editor->jobs.recovery_done.load(std::memory_order_acquire); i++) {
        vyr_effect_descriptor_s* effect = library->effects.data[i % library->effects.size];
        snprintf(name, sizeof(name), "Edited %u", i);
        vyr__set_effect_name(effect, name);
        library->unsaved_changes = 1;
    }
    recovery.join();
    FreeRecoverySnapshot(snapshot);
    EXPECT_EQ(editor->jobs.recovery_result, Recovery_Saved);
    EXPECT_NE(TextOf(library), text);

    // The run ends without a clean quit; the next one opens the recovery file.
    ASSERT_EQ(Open(path), vyrFileResult_Done) << editor->ui.error_message;
    EXPECT_TRUE(TextOf(editor->document.library) == text) << "the library texts differ";
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u + 1u); // the library's three and the default shape
}

} // namespace
