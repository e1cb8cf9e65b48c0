// Folder libraries: recognising "effects.txt", reading a folder and its shape files into a package,
// loading it, and shape names that would lead out of the library's "shapes" folder.

#include <unistd.h>

#include <algorithm>

#include "support/vyr/library_text_support.h"

#include "support/vyr/file_support.h"

namespace {

using test_kit::Lines;
using test_kit::Loaded;
using test_kit::ShapeLoads;
using test_kit::temporary_folder;
using test_kit::WriteFile;


// A library folder in a temporary folder (the library folder is "lib" inside it, so files can lie
// beside it).
class FolderTest : public test_kit::LibraryTextTest {
protected:
    void SetUp() override {
        LibraryTextTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        folder = temp.at("lib");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder + "/shapes").c_str(), 0755), 0);
    }
    void Write(const std::string& name, const std::string& content) { ASSERT_TRUE(WriteFile(folder + "/" + name, content)); }

    // The folder read into a package: the result, and the entry names besides "data.txt".
    uint32_t ReadFolder(std::vector<std::string>* names = nullptr, vyr_package_header_s* header = nullptr) {
        vyr_package_s* package = vyr__create_package("");
        uint32_t result = vyr__load_package_folder(folder.c_str(), package, true);
        for (uint32_t i = 0; names && i < package->entries.size(); i++) {
            if (strcmp(package->entries.data[i].name, "data.txt") != 0) names->push_back(package->entries.data[i].name);
        }
        if (header) *header = package->header;
        vyr__free_package(package);
        return result;
    }

    temporary_folder temp;
    std::string folder;
};

TEST_F(FolderTest, EffectsTextGivesTheVersions) {
    struct Case {
        std::string text;
        uint32_t result, library_version, file_version;
    } cases[] = {
        {"library_version=12\nfile_version=6\n16776972\n", 0, 12, 6},
        {"library_version=3", 0, 3, 0},
        {"library_version=3\r\nfile_version=5\r\n", 0, 3, 5},
        {"library_version=3\nfile_version=4\n", 0, 3, 4},
        {"library_version=1\n" + std::string(300, '#') + "\nfile_version=6\n", 0, 1, 0}, // beyond the first 255 bytes
        {"", 0x10000, 0, 0},
        {"version=1\n", 0x20000, 0, 0},
        {"library_versio", 0x20000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("effects.txt", c.text);
        uint32_t file_version = 99, library_version = 99;
        EXPECT_EQ(vyr__folder_has_library_data(folder.c_str(), &file_version, &library_version), c.result);
        EXPECT_EQ(vyr_ValidateEffectPackage(folder.c_str()), c.result);
        if (c.result) continue;
        EXPECT_EQ(library_version, c.library_version);
        EXPECT_EQ(file_version, c.file_version);
        vyr_package_header_s header;
        EXPECT_EQ(ReadFolder(nullptr, &header), 0u);
        EXPECT_EQ(header.library_version, c.library_version);
        EXPECT_EQ(header.format_version, c.file_version);
    }
    unlink((folder + "/effects.txt").c_str());
    EXPECT_EQ(vyr__folder_has_library_data(folder.c_str(), nullptr, nullptr), 0x10000u);
    vyr_package_s* package = vyr__create_package("");
    EXPECT_EQ(vyr__load_package_folder(temp.at("none").c_str(), package, true), 32u);
    vyr__free_package(package);
}

TEST_F(FolderTest, ShapeLinesNameFilesInTheShapesFolder) {
    Write("shapes/smoke", "smoke bytes");
    Write("shapes/smoke.png", "png bytes");
    Write("shapes/late", "late bytes");
    struct Case {
        const char* line;
        uint32_t result;
        const char* entry;
    } cases[] = {
        {"smoke,0,1,8,8,1,5", 0, "smoke"},
        {"smoke,0,1,8,8,1,5,smoke.png", 0, "smoke.png"},
        {"smoke,0,1,8,8", 8, nullptr},          // five pieces
        {"", 8, nullptr},                       // an empty line in the section
        {"gone,0,1,8,8,1,5", 8, nullptr},       // no such file
        {"x,0,1,8,8,1,5,data.txt", 8, nullptr}, // already an entry
        {"smoke,0,1,8,8,1,5\nsmoke,1,1,8,8,1,6", 0, "smoke"}, // one file for two lines: read once, nothing left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Write("effects.txt", Lines({"library_version=1", "file_version=6", "16776966", c.line, "16776967", "late,0,1,8,8,1,5", "16776972"}));
        std::vector<std::string> names;
        EXPECT_EQ(ReadFolder(&names), c.result);
        ASSERT_EQ(names.size(), c.entry ? 1u : 0u); // the line after 16776967 is not looked at
        if (c.entry) {
            EXPECT_EQ(names[0], c.entry);
        }
    }
}

TEST_F(FolderTest, ShapeNamesNeverLeadOutOfTheShapesFolder) {
    ASSERT_TRUE(WriteFile(temp.at("secret"), "secret bytes"));
    ASSERT_EQ(symlink(temp.at("secret").c_str(), (folder + "/shapes/link.png").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/shapes/pipe").c_str(), 0600), 0);
    Write("shapes/good.png", "good");
    const char* lines[] = {"a,0,1,8,8,1,5,../../secret", "../../secret,0,1,8,8,1,5", "a,0,1,8,8,1,5,..", "a,0,1,8,8,1,5,/etc/hostname",
                           "a,0,1,8,8,1,5,sub\\x", "a,0,1,8,8,1,5,link.png", "a,0,1,8,8,1,5,pipe", "a,0,1,8,8,1,5,tab\tname"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Write("effects.txt", Lines({"library_version=1", "file_version=6", "16776966", line, "good,0,1,8,8,1,0,good.png", "16776967",
                                    "16776960", "name=E", "16776962", "name=M", "16776963", "16776961", "16776972"}));
        std::vector<std::string> names;
        EXPECT_EQ(ReadFolder(&names), 8u);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0], "good.png");
        ShapeLoads loads;
        Loaded loaded(vyr_LoadEffectLibrary(folder.c_str(), ShapeLoads::Load, nullptr, &loads));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SHAPE_ERROR | VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
        // The shape left out is named, with the file its line names.
        ASSERT_EQ(vyr_GetLibraryUnloadedCount(loaded), 1u);
        const vyr_unloaded_item_s* item = vyr_GetLibraryUnloadedItem(loaded, 0);
        EXPECT_EQ(item->reason, (uint32_t)vyr_unloaded_file_missing);
        const std::string text = line;
        EXPECT_EQ(std::string(item->name.c_str()), text.substr(0, text.find(',')));
        const bool names_a_file = std::count(text.begin(), text.end(), ',') >= 7; // else the file is named by the shape
        EXPECT_EQ(std::string(item->place.c_str()), names_a_file ? text.substr(text.rfind(',') + 1) : text.substr(0, text.find(',')));
        ASSERT_EQ(loads.calls.size(), 1u); // only the good shape reached the host
        EXPECT_EQ(loads.calls[0].first, "good");
        EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), 1u);
    }
}

TEST_F(FolderTest, LoadingAFolderLibrary) {
    const std::string smoke = "smoke file bytes";
    Write("shapes/smoke.png", smoke);
    Write("effects.txt", Lines({"library_version=7", "file_version=6", "16776966", "smoke,0,1,8,8,0,5,smoke.png", "16776967",
                                "16776960", "name=E", "16776962", "name=M", "image_hash=5", "16776963", "16776961", "16776972"}));
    ShapeLoads loads;
    Loaded loaded(vyr_LoadEffectLibrary(folder.c_str(), ShapeLoads::Load, nullptr, &loads));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SHAPES_CHANGED); // the line's key 5 is not the file's
    EXPECT_EQ(loaded->library_version, 7u);
    EXPECT_EQ(loaded->file_version, 6u);
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, smoke.data(), smoke.size(), 0);
    EXPECT_EQ(vyr__get_shared_emitter_properties(vyr_GetLibraryDescriptor(loaded, "E/M"))->image_hash, key);
    EXPECT_STREQ(loaded->file_path.data, folder.c_str());
    EXPECT_EQ(loaded->particle_shapes.data[0].format, (uint32_t)vyr_image_format_rgba_raw); // not a PNG

    // A folder written without a file version line is read as an old file.
    Write("effects.txt", Lines({"library_version=3", "16776960", "name=E", "16776961", "16776972"}));
    Loaded old(vyr_LoadEffectLibrary(folder.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(old), VYR_LOAD_CONVERTED);
    EXPECT_EQ(old->file_version, 0u);
}

TEST_F(FolderTest, FoldersThatAreNoLibrary) {
    struct Case {
        const char* text; // null: no effects.txt
        uint32_t flags;
    } cases[] = {{nullptr, 0x10000 | 2}, {"", 0x10000 | 2}, {"version=1\n16776972\n", 0x20000 | 2}};
    for (const Case& c : cases) {
        unlink((folder + "/effects.txt").c_str());
        if (c.text) Write("effects.txt", c.text);
        Loaded loaded(vyr_LoadEffectLibrary(folder.c_str(), nullptr, nullptr, nullptr));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), c.flags);
    }
    // "effects.txt" that is a folder, not a file.
    unlink((folder + "/effects.txt").c_str());
    ASSERT_EQ(mkdir((folder + "/effects.txt").c_str(), 0755), 0);
    EXPECT_EQ(vyr__folder_has_library_data(folder.c_str(), nullptr, nullptr), 0x10000u);
    // A path too long for a joined path is refused, not cut.
    std::string long_path = folder + "/" + std::string(600, 'd');
    EXPECT_EQ(vyr__folder_has_library_data(long_path.c_str(), nullptr, nullptr), 0x10000u);
}

} // namespace
