// Path, file-name and folder helpers: name and extension tables, extension replacement, text
// splitting and joining, whole-file reads and writability checks in temporary folders.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_paths.h"
#include "support/editor/editor_fixture.h"

namespace {

using test_kit::EditorTest;
using test_kit::temporary_folder;
using test_kit::WriteFile;

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(Paths, FileFromPath) {
    const TextCase cases[] = {
        {"/home/user/fx/effects.vyr", "effects.vyr"},
        {"C:\\fx\\effects.vyr", "effects.vyr"},
        {"effects.vyr", "effects.vyr"},
        {"/home/user/fx/", ""},
        {"/effects.vyr", "effects.vyr"}, // the last component, also after a leading separator
        {"", ""},
        {"a", "a"},
        {"/", ""},
        {"fx/sub\\effects.vyr_r", "effects.vyr_r"},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(vyr_editor::GetFileFromPath(c.input).c_str(), c.expected) << c.input;
    EXPECT_EQ(vyr_editor::GetFileFromPath("").length, 0u);
}

TEST(Paths, FileExtension) {
    const TextCase cases[] = {
        {"effects.vyr", "vyr"},
        {"my.effects.vyr_r", "vyr_r"},
        {"archive.tar.gz", "gz"},
        {"a..b", ".b"},
        {"effects", ""},
        {".cfg", ""},
        {"effects.", ""},
        {"/home/user/my.dir/effects", ""}, // a dot in a folder is not the file's extension
        {"/home/user/my.dir/effects.vyr", "vyr"},
        {"C:\\my.fx\\effects", ""},
        {"", ""},
        {"name.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"}, // cut at 15 characters, never past the 16 bytes
    };
    for (const TextCase& c : cases) EXPECT_STREQ(vyr_editor::GetFileExtension(c.input).c_str(), c.expected) << c.input;
}

TEST(Paths, SetFileExtension) {
    const TextCase cases[] = {
        {"/home/user/fx/effects.vyr", "/home/user/fx/effects.vyr_r"},
        {"/home/user/my.fx/effects.vyr", "/home/user/my.fx/effects.vyr_r"},
        {"/home/user/my.fx/library", "/home/user/my.fx/library.vyr_r"}, // a folder library stays inside its folder
        {"UnsavedEffects", "UnsavedEffects.vyr_r"},
        {"./UnsavedEffects", "./UnsavedEffects.vyr_r"},
        {"effects.vyr.", "effects.vyr_r"},
        {"my.effects.vyr", "my.effects.vyr_r"},
        {"", ""},
        {"/home/user/fx/", "/home/user/fx/"}, // no name to give an extension
    };
    for (const TextCase& c : cases) {
        vyr_str_t<256> text(c.input);
        vyr_editor::SetFileExtension(&text, "vyr_r");
        EXPECT_STREQ(text.c_str(), c.expected) << c.input;
    }
    // A result that would not fit is refused rather than cut into another file's name.
    std::string long_path = "/" + std::string(250, 'f') + ".vyr";
    vyr_str_t<256> text(long_path.c_str());
    EXPECT_FALSE(vyr_editor::SetFileExtension(&text, "vyr_r"));
    EXPECT_STREQ(text.c_str(), long_path.c_str());
}

TEST(Paths, ExplodeAndImplode) {
    std::vector<std::string> list = {"kept"};
    vyr_editor::Explode("a,,b,", ',', &list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "", "b"}));
    list.clear();
    vyr_editor::Explode("", ',', &list);
    EXPECT_TRUE(list.empty());
    vyr_editor::Explode(",x", ',', &list);
    EXPECT_EQ(list, (std::vector<std::string>{"", "x"}));

    EXPECT_EQ(vyr_editor::Implode(", ", {"a", "b"}), "a, b");
    EXPECT_EQ(vyr_editor::Implode(", ", {}), "");
    EXPECT_EQ(vyr_editor::Implode("/", {"only"}), "only");
}

class PathFiles : public EditorTest {
protected:
    temporary_folder folder;
};

TEST_F(PathFiles, SetFileExtensionOfAStream) {
    vyr_stream_s stream = {};
    ASSERT_TRUE(stream.SetText("/fx/my.lib/effects.vyr"));
    EXPECT_TRUE(vyr_editor::SetFileExtension(&stream, "vyr_r"));
    EXPECT_STREQ(stream.data, "/fx/my.lib/effects.vyr_r");
    stream.Free();
}

TEST_F(PathFiles, LoadFileIntoBuffer) {
    vyr_vector_t<char> buffer = {};
    WriteFile(folder.at("bytes.bin"), std::string("a\0b\nc", 5));
    vyr_editor::LoadFileIntoBuffer(folder.at("bytes.bin").c_str(), &buffer);
    ASSERT_EQ(buffer.size, 5u);
    EXPECT_EQ(std::string(buffer.data, 5), std::string("a\0b\nc", 5));
    EXPECT_EQ(buffer.capacity, 8u); // an empty buffer grows to at least 8

    vyr_editor::LoadFileIntoBuffer(folder.at("missing.bin").c_str(), &buffer);
    EXPECT_EQ(buffer.size, 0u);
    vyr_editor::LoadFileIntoBuffer(folder.path.c_str(), &buffer); // a folder has no bytes to read
    EXPECT_EQ(buffer.size, 0u);
    buffer.free();

    const char bytes[] = "embedded";
    vyr_stream_s* stream = vyr_editor::LoadIncBinFile(bytes, 8);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, 8u);
    EXPECT_EQ(memcmp(stream->data, bytes, 8), 0);
    vyr__free_stream(stream);
}

bool LeftAProbe(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(vyr_editor::kWriteProbePrefix, 0) == 0) return true;
    }
    return false;
}

TEST_F(PathFiles, Writability) {
    WriteFile(folder.at("plain.txt"), "x");
    WriteFile(folder.at(".vyr_write_probe.tmp"), "the user's own file");
    std::filesystem::create_directory(folder.at("sub"));
    symlink(folder.at("sub").c_str(), folder.at("link").c_str());

    struct Case {
        std::string folder;
        bool writable;
    } cases[] = {
        {folder.path, true},
        {folder.at("sub"), true},
        {folder.at("link"), true},        // followed to the folder
        {folder.at("plain.txt"), false},  // a regular file is no folder
        {folder.at("missing"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(vyr_editor::IsFolderWritable(c.folder.c_str()), c.writable) << c.folder;
    EXPECT_EQ(test_kit::read_text_file(folder.at(".vyr_write_probe.tmp")), "the user's own file"); // never truncated
    std::filesystem::remove(folder.at(".vyr_write_probe.tmp"));
    EXPECT_FALSE(LeftAProbe(folder.path));
    EXPECT_FALSE(LeftAProbe(folder.at("sub")));

    EXPECT_TRUE(vyr_editor::IsFileLocationWritable(folder.at("new.vyr").c_str()));
    EXPECT_FALSE(vyr_editor::IsFileLocationWritable(folder.at("missing/new.vyr").c_str()));
    EXPECT_FALSE(vyr_editor::IsFileLocationWritable(folder.at("plain.txt/new.vyr").c_str()));

    // A folder without write permission; root writes anywhere, so only an ordinary user can check it.
    if (geteuid() != 0) {
        std::filesystem::create_directory(folder.at("locked"));
        chmod(folder.at("locked").c_str(), 0500);
        EXPECT_FALSE(vyr_editor::IsFolderWritable(folder.at("locked").c_str()));
        EXPECT_TRUE(std::filesystem::is_empty(folder.at("locked")));
    }
}

TEST_F(PathFiles, BareFileNamesTestTheWorkingFolder) {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    EXPECT_TRUE(vyr_editor::IsFileLocationWritable("effects.vyr"));
    EXPECT_TRUE(vyr_editor::IsFolderWritable(""));
    EXPECT_FALSE(LeftAProbe(folder.path));
    std::filesystem::current_path(previous);
}

TEST_F(PathFiles, LibraryFolder) {
    editor->app.dialog_folder = "/home/ann/"; // the user's home folder: a dialog never starts in the working folder
    EXPECT_EQ(vyr_editor::GetLibraryFolder(editor->document.library, editor->app.dialog_folder), "/home/ann/"); // no library

    vyr_library_s* library = (vyr_library_s*)calloc(1, sizeof(vyr_library_s));
    editor->document.library = library;
    EXPECT_EQ(vyr_editor::GetLibraryFolder(editor->document.library, editor->app.dialog_folder), "/home/ann/"); // a library never saved

    std::filesystem::create_directory(folder.at("sub"));
    struct Case {
        std::string path;
        std::string folder;
    } cases[] = {
        {folder.at("effects.vyr"), folder.path + "/"},
        {folder.at("sub/effects.vyr"), folder.at("sub/")},
        {"/proc/effects.vyr", "/proc/"},                  // a folder no one can write: the library's all the same
        {folder.at("missing/effects.vyr"), "/home/ann/"}, // a folder that is gone
        {"effects.vyr", "/home/ann/"},               // a bare file name
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(library->file_path.SetText(c.path.c_str()));
        EXPECT_EQ(vyr_editor::GetLibraryFolder(editor->document.library, editor->app.dialog_folder), c.folder) << c.path;
    }
    library->file_path.Free();
    free(library);
    editor->document.library = nullptr;
}

} // namespace
