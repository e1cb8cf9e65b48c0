// The safe save: a save replaces the target and keeps its permissions; one that fails part-way (a
// device that fills up, simulated with a file-size limit) or cannot start (a missing folder, a path
// too long) reports failure, leaves the old file intact and no temporary file behind. The folder
// helpers in a temporary folder (whole paths, a path blocked by a file, emptiness, removal), and
// the name helpers as tables: SanitizeFileName, MakeUniqueFileName's sequences, reserved device
// names and SplitFileExtension.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "vyrelight.h"
#include "support/vyr/file_support.h"
#include "support/vyr/test_support.h"

namespace {

using test_kit::temporary_folder;
using test_kit::WithFileSizeLimit;
using test_kit::Exists;
using test_kit::ReadFile;
using test_kit::WriteFile;

// ------------------------------------------------------------------------------------------------
// The safe save
// ------------------------------------------------------------------------------------------------

TEST(SafeSave, ReplacesTheTargetAndKeepsItsPermissions) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("library.vyr");
    ASSERT_TRUE(WriteFile(target, "old contents"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    const std::string saved = "new contents, longer than the old";
    ASSERT_TRUE(vyr__save_file(target.c_str(), saved.data(), saved.size()));
    EXPECT_EQ(ReadFile(target), saved);
    EXPECT_FALSE(Exists(target + ".vyrtmp"));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // In pieces, to a new file, and an empty file.
    vyr_safe_file_s file;
    std::string fresh = folder.at("fresh.txt");
    ASSERT_TRUE(vyr__safe_file_begin(&file, fresh.c_str()));
    EXPECT_TRUE(Exists(fresh + ".vyrtmp"));
    EXPECT_FALSE(Exists(fresh)); // nothing under the real name until the commit
    EXPECT_TRUE(vyr__safe_file_write(&file, "abc", 3));
    EXPECT_TRUE(vyr__safe_file_write(&file, "", 0));
    EXPECT_TRUE(vyr__safe_file_write(&file, "def", 3));
    ASSERT_TRUE(vyr__safe_file_commit(&file));
    EXPECT_EQ(ReadFile(fresh), "abcdef");
    EXPECT_FALSE(Exists(fresh + ".vyrtmp"));
    ASSERT_TRUE(vyr__save_file(fresh.c_str(), nullptr, 0));
    EXPECT_EQ(ReadFile(fresh), "");
}

TEST(SafeSave, AbandonedOrImpossibleSavesLeaveTheTargetAlone) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("keep.txt");
    ASSERT_TRUE(WriteFile(target, "keep me"));

    vyr_safe_file_s file;
    ASSERT_TRUE(vyr__safe_file_begin(&file, target.c_str()));
    EXPECT_TRUE(vyr__safe_file_write(&file, "partial", 7));
    vyr__safe_file_abandon(&file);
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(Exists(target + ".vyrtmp"));
    EXPECT_FALSE(vyr__safe_file_write(&file, "x", 1));
    EXPECT_FALSE(vyr__safe_file_commit(&file));
    EXPECT_EQ(ReadFile(target), "keep me");

    // A folder that does not exist: nothing is created.
    std::string missing = folder.at("missing/effects.txt");
    EXPECT_FALSE(vyr__save_file(missing.c_str(), "x", 1));
    EXPECT_FALSE(Exists(folder.at("missing")));

    // A path too long for the buffers, and no path.
    std::string long_path = folder.path + "/" + std::string(VYR_MAX_PATH, 'l');
    EXPECT_FALSE(vyr__save_file(long_path.c_str(), "x", 1));
    EXPECT_FALSE(vyr__save_file(nullptr, "x", 1));
    EXPECT_FALSE(vyr__save_file("", "x", 1));

    // A target that is a folder cannot be replaced by a file.
    std::string sub = folder.at("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_FALSE(vyr__save_file(sub.c_str(), "x", 1));
    EXPECT_TRUE(Exists(sub));
    EXPECT_FALSE(Exists(sub + ".vyrtmp"));
}

// A device that fills up part-way through a save: a child process limits the size of the files it
// may write (with SIGXFSZ ignored, writes past the limit fail with EFBIG) and saves more than that
// over an existing file. The old file must come through whole, with no temporary file left.
TEST(SafeSave, ASaveThatFailsPartWayLeavesTheOldFileIntact) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("effects.vyr");
    std::string small = folder.at("small.txt");
    const std::string old_contents = "the library as it was\n" + std::string(100, 'o');
    ASSERT_TRUE(WriteFile(target, old_contents));

    const size_t limit = 16 * 1024;
    for (size_t size : {limit + 1, 3 * limit + 5, (size_t)1 << 20}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(WithFileSizeLimit(limit, [&] {
                std::string under(limit / 2, 'u'); // the limit lets a small save through
                if (!vyr__save_file(small.c_str(), under.data(), under.size())) return 11;
                std::string payload(size, 'n');
                if (vyr__save_file(target.c_str(), payload.data(), payload.size())) return 12;
                // In small pieces, so the last bytes are still buffered when the commit flushes them.
                vyr_safe_file_s file;
                if (!vyr__safe_file_begin(&file, target.c_str())) return 13;
                for (size_t at = 0; at < size; at += 1000)
                    vyr__safe_file_write(&file, payload.data() + at, size - at < 1000 ? size - at : 1000);
                return vyr__safe_file_commit(&file) ? 14 : 0;
            }));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "11: small save failed, 12 and 14: failure reported as success";
        EXPECT_TRUE(ReadFile(target) == old_contents) << "the old file changed, save of " << size;
        EXPECT_FALSE(Exists(target + ".vyrtmp")) << size;
        EXPECT_EQ(ReadFile(small).size(), limit / 2);
    }
}

// ------------------------------------------------------------------------------------------------
// Folders and files
// ------------------------------------------------------------------------------------------------

TEST(FileSystem, CreateFolderPathMakesEveryMissingFolder) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string deep = folder.at("a/b/c");
    EXPECT_TRUE(CreateFolderPath(deep.c_str()));
    EXPECT_TRUE(vyr__path_is_folder(folder.at("a/b").c_str()));
    EXPECT_TRUE(vyr__path_is_folder(deep.c_str()));
    EXPECT_TRUE(CreateFolderPath(deep.c_str()));                       // already there
    EXPECT_TRUE(CreateFolderPath(folder.at("a/b/d/").c_str()));       // a trailing separator
    EXPECT_TRUE(vyr__path_is_folder(folder.at("a/b/d").c_str()));
    EXPECT_TRUE(CreateFolderPath(folder.at("w\\v").c_str()));        // the backslash separates too
    EXPECT_TRUE(vyr__path_is_folder(folder.at("w").c_str()));

    ASSERT_TRUE(WriteFile(folder.at("file"), "x"));
    EXPECT_FALSE(CreateFolderPath(folder.at("file").c_str()));        // exists, but as a file
    EXPECT_FALSE(CreateFolderPath(folder.at("file/under").c_str()));  // a file in the way
    std::string too_long = folder.path + "/" + std::string(VYR_MAX_PATH, 'p');
    EXPECT_FALSE(CreateFolderPath(too_long.c_str()));
    EXPECT_FALSE(CreateFolderPath(""));
    std::string long_piece = folder.at(std::string(300, 'q') + "/x");
    EXPECT_FALSE(CreateFolderPath(long_piece.c_str()));

    mode_t mask = umask(0);
    umask(mask);
    EXPECT_TRUE(CreateFolder(folder.at("one").c_str()));
    EXPECT_TRUE(CreateFolder(folder.at("one").c_str()));
    EXPECT_FALSE(CreateFolder(folder.at("file").c_str())); // a file of that name is no folder
    EXPECT_FALSE(CreateFolder(folder.at("none/two").c_str()));
    struct stat info;
    ASSERT_EQ(stat(folder.at("one").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u & ~(unsigned)mask);
}

TEST(FileSystem, ExistsEmptyRemoveReplace) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string sub = folder.at("sub");
    ASSERT_TRUE(CreateFolder(sub.c_str()));
    EXPECT_TRUE(PathExists(sub.c_str()));
    EXPECT_TRUE(FolderIsEmpty(sub.c_str()));
    EXPECT_TRUE(FolderIsEmpty(folder.at("missing").c_str())); // cannot be opened: empty

    std::string file = sub + "/shape.png";
    ASSERT_TRUE(WriteFile(file, "pixels"));
    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_FALSE(FolderIsEmpty(sub.c_str()));
    EXPECT_FALSE(RemoveEmptyFolder(sub.c_str()));

    std::string other = sub + "/other.png";
    ASSERT_TRUE(WriteFile(other, "old"));
    EXPECT_TRUE(ReplaceFileAtPath(file.c_str(), other.c_str()));
    EXPECT_FALSE(PathExists(file.c_str()));
    EXPECT_EQ(ReadFile(other), "pixels");
    EXPECT_FALSE(ReplaceFileAtPath(file.c_str(), other.c_str())); // nothing to move
    EXPECT_EQ(ReadFile(other), "pixels");

    EXPECT_TRUE(RemoveFileAtPath(other.c_str()));
    EXPECT_FALSE(RemoveFileAtPath(other.c_str()));
    EXPECT_TRUE(FolderIsEmpty(sub.c_str()));
    EXPECT_TRUE(RemoveEmptyFolder(sub.c_str()));
    EXPECT_FALSE(PathExists(sub.c_str()));
    EXPECT_FALSE(PathExists(nullptr));
}

// ------------------------------------------------------------------------------------------------
// Names
// ------------------------------------------------------------------------------------------------

TEST(FileNames, SanitizeFileName) {
    struct Case {
        std::string name;
        std::string safe;
    };
    const Case cases[] = {
        {"fire.png", "fire.png"},
        {"CoN.txt", "_CoN.txt"},            // a reserved stem in any case, extension kept
        {"com1.tar.gz", "_com1.tar.gz"},
        {"lpt9", "_lpt9"},
        {"nul. ", "_nul"},                  // trailing dot and blank go first
        {"com0.txt", "com0.txt"},
        {"console.txt", "console.txt"},
        {".con", ".con"},                   // the stem is empty
        {"a:b?c", "a_b_c"},
        {"<>:\"/\\|?*", "_________"},
        {"tab\there\x7f", "tab_here_"},
        {"caf\xC3\xA9 \xE2\x9C\xA8", "caf\xC3\xA9 \xE2\x9C\xA8"}, // bytes from 0x80 pass
        {". . ..", "unnamed"},
        {"..", "unnamed"},
        {"", "unnamed"},
        {"name...", "name"},
        {std::string(248, 'a') + "  " + std::string(50, 'b'), std::string(248, 'a')}, // cut, then stripped
        {std::string(300, 'x'), std::string(250, 'x')},
        {std::string(249, 'x') + "\xC3\xA9", std::string(249, 'x')},                // no half character
    };
    for (const Case& c : cases) {
        vyr_str_t<256> out;
        SanitizeFileName(c.name.c_str(), &out);
        EXPECT_EQ(std::string(out.c_str()), c.safe) << "\"" << c.name << "\"";
        EXPECT_EQ(out.length, c.safe.size() + 1);
    }
    vyr_str_t<256> out;
    SanitizeFileName(nullptr, &out);
    EXPECT_STREQ(out.c_str(), "unnamed");

    const char* reserved[] = {"con", "PRN", "Aux", "nul", "com1", "COM9", "lpt1", "LpT5"};
    for (const char* name : reserved) EXPECT_TRUE(IsReservedDeviceName(name)) << name;
    const char* ordinary[] = {"co", "conn", "com", "com10", "lpt0", "", "con.txt"};
    for (const char* name : ordinary) EXPECT_FALSE(IsReservedDeviceName(name)) << name;
    EXPECT_FALSE(IsReservedDeviceName(nullptr));
}

class UniqueNames : public test_kit::ContextTest {};

TEST_F(UniqueNames, MakeUniqueFileNameSequences) {
    vyr_vector_t<vyr_str_t<256>> used;
    memset((void*)&used, 0, sizeof(used));
    vyr_str_t<256> out;
    const uint64_t hash = 0x123456780000abcdull; // only the low 32 bits are printed

    const char* plain[] = {"smoke.png", "smoke_0000abcd.png", "smoke_0000abcd_1.png", "smoke_0000abcd_2.png"};
    for (const char* expected : plain) {
        MakeUniqueFileName("smoke", ".png", hash, false, &used, &out);
        EXPECT_STREQ(out.c_str(), expected);
        EXPECT_STREQ(used[used.size - 1].c_str(), expected); // added to the list
    }
    EXPECT_EQ(used.size, 4u);

    const char* hashed[] = {"fire_0000abcd.png", "fire_0000abcd_1.png", "fire_0000abcd_2.png"};
    for (const char* expected : hashed) {
        MakeUniqueFileName("fire", ".png", hash, true, &used, &out);
        EXPECT_STREQ(out.c_str(), expected);
    }

    // Collisions ignore case.
    used.push_back(vyr_str_t<256>("SPARK.PNG"));
    used.push_back(vyr_str_t<256>("Spark_DEADBEEF.png"));
    MakeUniqueFileName("spark", ".png", 0xdeadbeef, false, &used, &out);
    EXPECT_STREQ(out.c_str(), "spark_deadbeef_1.png");

    // The longest bases are shortened so that the suffix and extension always fit: every name is
    // new, and the loop ends.
    std::string long_base(300, 'b');
    std::string long_extension = "." + std::string(300, 'e');
    for (int i = 0; i < 12; i++) {
        MakeUniqueFileName(long_base.c_str(), ".png", hash, false, &used, &out);
        EXPECT_EQ(CountMatchingNames(&used, out.c_str()), 1u);
        EXPECT_EQ(out.length, 256u);
        EXPECT_EQ(std::string(out.c_str()).substr(out.length - 5), ".png");
        MakeUniqueFileName("x", long_extension.c_str(), hash, true, &used, &out);
        EXPECT_EQ(CountMatchingNames(&used, out.c_str()), 1u);
    }
    used.free();

    // An empty list takes the first candidate; no list at all just names it.
    vyr_vector_t<vyr_str_t<256>> fresh;
    memset((void*)&fresh, 0, sizeof(fresh));
    MakeUniqueFileName("a", ".txt", 1, false, &fresh, &out);
    EXPECT_STREQ(out.c_str(), "a.txt");
    ASSERT_EQ(fresh.size, 1u);
    EXPECT_STREQ(fresh[0].c_str(), "a.txt");
    fresh.free();
    MakeUniqueFileName("a", ".txt", 1, true, nullptr, &out);
    EXPECT_STREQ(out.c_str(), "a_00000001.txt");
}

TEST(FileNames, SplitFileExtension) {
    struct Case {
        std::string name;
        std::string stem;
        std::string extension;
    };
    const Case cases[] = {
        {"fire.png", "fire", ".png"},
        {"archive.tar.gz", "archive.tar", ".gz"}, // at the last dot
        {".hidden", ".hidden", ""},               // the only dot is the first character
        {".a.b", ".a", ".b"},
        {"noext", "noext", ""},
        {"trailing.", "trailing", "."},
        {"", "", ""},
        {std::string(300, 's') + ".txt", std::string(255, 's'), ".txt"},
        {"n." + std::string(300, 'e'), "n", "." + std::string(254, 'e')},
    };
    for (const Case& c : cases) {
        vyr_str_t<256> stem, extension;
        SplitFileExtension(c.name.c_str(), &stem, &extension);
        EXPECT_EQ(std::string(stem.c_str()), c.stem) << c.name;
        EXPECT_EQ(stem.length, c.stem.size() + 1) << c.name;
        EXPECT_EQ(std::string(extension.c_str()), c.extension) << c.name;
        EXPECT_EQ(extension.length, c.extension.size() + 1) << c.name; // empty is set: length 1
    }
}

} // namespace
