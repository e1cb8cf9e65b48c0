// The resource package: read from the path set last, kept open once read (a new path is read by the
// next opening, after the package is closed), tried again on every read while it is missing, and an
// empty entry read as a missing one.
#include <string.h>

#include <string>

#include "preview/preview.h"
#include "support/editor/editor_fixture.h"
#include "support/temporary_folder.h"

namespace {

using namespace vyr_editor;
using test_kit::temporary_folder;

class ResourcePackageTest : public test_kit::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        CloseResourcePackage();
        kept_path = GetResourcePackagePath();
    }
    void TearDown() override {
        CloseResourcePackage();
        SetResourcePackagePath(kept_path.c_str());
        EditorTest::TearDown();
    }
    // A package at `name` in the folder whose entry "note.txt" holds `note`.
    std::string Package(const char* name, const char* note) {
        const std::string path = folder.at(name);
        vyr_package_s* package = vyr__create_package(path.c_str());
        vyr__add_package_bytes(package, "note.txt", note, strlen(note));
        vyr__add_package_bytes(package, "empty.txt", "", 0);
        EXPECT_TRUE(vyr__save_package_disk(package));
        vyr__free_package(package);
        return path;
    }
    // The entry "note.txt" as read now; empty when it could not be read.
    static std::string Note(const char* entry = "note.txt") {
        vyr_stream_s stream = {};
        const bool read = ReadResourceStream(entry, nullptr, &stream);
        std::string text = read ? std::string(stream.data, (size_t)stream.size) : std::string();
        stream.Free();
        return text;
    }

    temporary_folder folder;
    std::string kept_path;
};

TEST_F(ResourcePackageTest, TheGetterGivesThePathSetLast) {
    const std::string first = Package("first.pkg", "first");
    SetResourcePackagePath(first.c_str());
    EXPECT_EQ(std::string(GetResourcePackagePath()), first);
    SetResourcePackagePath(nullptr);
    EXPECT_STREQ(GetResourcePackagePath(), "");
    EXPECT_EQ(Note(), "") << "no path, no package";
}

TEST_F(ResourcePackageTest, ANewPathIsReadOnlyOnceTheOpenPackageIsClosed) {
    const std::string first = Package("first.pkg", "first"), second = Package("second.pkg", "second");
    SetResourcePackagePath(first.c_str());
    EXPECT_EQ(Note(), "first");
    SetResourcePackagePath(second.c_str());
    EXPECT_EQ(std::string(GetResourcePackagePath()), second);
    EXPECT_EQ(Note(), "first") << "the open package is still the one read";
    CloseResourcePackage();
    EXPECT_EQ(Note(), "second");
}

TEST_F(ResourcePackageTest, AMissingPackageIsTriedAgainOnEveryReadAndAnEmptyEntryReadsAsMissing) {
    const std::string path = folder.at("late.pkg");
    SetResourcePackagePath(path.c_str());
    EXPECT_EQ(Note(), "");
    EXPECT_EQ(Package("late.pkg", "here now"), path);
    EXPECT_EQ(Note(), "here now");
    EXPECT_EQ(Note("empty.txt"), "");
    EXPECT_EQ(Note("no such entry"), "");
}

} // namespace
