// The safe save: a save replaces the target and keeps its permissions; one that fails part-way (a
// device that fills up, simulated with a file-size limit) or cannot start (a missing folder, a path
// too long) reports failure, leaves the old file intact and no temporary file behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "vyr/files.h"

namespace {

// A folder under /tmp that is removed with everything in it at the end of the test.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/vyr_files_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempFolder() {
        if (!path.empty()) system(("rm -rf '" + path + "'").c_str());
    }
    std::string at(const std::string& name) const { return path + "/" + name; }
};

bool write_file(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && written;
}

std::string read_file(const std::string& path) {
    std::string content;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) content.append(buffer, n);
    fclose(f);
    return content;
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// ------------------------------------------------------------------------------------------------
// The safe save
// ------------------------------------------------------------------------------------------------

TEST(SafeSave, ReplacesTheTargetAndKeepsItsPermissions) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("library.vyr");
    ASSERT_TRUE(write_file(target, "old contents"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    const std::string saved = "new contents, longer than the old";
    ASSERT_TRUE(vyr__save_file(target.c_str(), saved.data(), saved.size()));
    EXPECT_EQ(read_file(target), saved);
    EXPECT_FALSE(exists(target + ".vyrtmp"));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // In pieces, to a new file, and an empty file.
    vyr_safe_file_s file;
    std::string fresh = folder.at("fresh.txt");
    ASSERT_TRUE(vyr__safe_file_begin(&file, fresh.c_str()));
    EXPECT_TRUE(exists(fresh + ".vyrtmp"));
    EXPECT_FALSE(exists(fresh)); // nothing under the real name until the commit
    EXPECT_TRUE(vyr__safe_file_write(&file, "abc", 3));
    EXPECT_TRUE(vyr__safe_file_write(&file, "", 0));
    EXPECT_TRUE(vyr__safe_file_write(&file, "def", 3));
    ASSERT_TRUE(vyr__safe_file_commit(&file));
    EXPECT_EQ(read_file(fresh), "abcdef");
    EXPECT_FALSE(exists(fresh + ".vyrtmp"));
    ASSERT_TRUE(vyr__save_file(fresh.c_str(), nullptr, 0));
    EXPECT_EQ(read_file(fresh), "");
}

TEST(SafeSave, AbandonedOrImpossibleSavesLeaveTheTargetAlone) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("keep.txt");
    ASSERT_TRUE(write_file(target, "keep me"));

    vyr_safe_file_s file;
    ASSERT_TRUE(vyr__safe_file_begin(&file, target.c_str()));
    EXPECT_TRUE(vyr__safe_file_write(&file, "partial", 7));
    vyr__safe_file_abandon(&file);
    EXPECT_EQ(read_file(target), "keep me");
    EXPECT_FALSE(exists(target + ".vyrtmp"));
    EXPECT_FALSE(vyr__safe_file_write(&file, "x", 1));
    EXPECT_FALSE(vyr__safe_file_commit(&file));
    EXPECT_EQ(read_file(target), "keep me");

    // A folder that does not exist: nothing is created.
    std::string missing = folder.at("missing/effects.txt");
    EXPECT_FALSE(vyr__save_file(missing.c_str(), "x", 1));
    EXPECT_FALSE(exists(folder.at("missing")));

    // A path too long for the buffers, and no path.
    std::string long_path = folder.path + "/" + std::string(VYR_MAX_PATH, 'l');
    EXPECT_FALSE(vyr__save_file(long_path.c_str(), "x", 1));
    EXPECT_FALSE(vyr__save_file(nullptr, "x", 1));
    EXPECT_FALSE(vyr__save_file("", "x", 1));

    // A target that is a folder cannot be replaced by a file.
    std::string sub = folder.at("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_FALSE(vyr__save_file(sub.c_str(), "x", 1));
    EXPECT_TRUE(exists(sub));
    EXPECT_FALSE(exists(sub + ".vyrtmp"));
}

// A device that fills up part-way through a save: a child process limits the size of the files it
// may write (with SIGXFSZ ignored, writes past the limit fail with EFBIG) and saves more than that
// over an existing file. The old file must come through whole, with no temporary file left.
TEST(SafeSave, ASaveThatFailsPartWayLeavesTheOldFileIntact) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string target = folder.at("effects.vyr");
    std::string small = folder.at("small.txt");
    const std::string old_contents = "the library as it was\n" + std::string(100, 'o');
    ASSERT_TRUE(write_file(target, old_contents));

    const size_t limit = 16 * 1024;
    for (size_t size : {limit + 1, 3 * limit + 5, (size_t)1 << 20}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl;
            getrlimit(RLIMIT_FSIZE, &rl);
            rl.rlim_cur = limit;
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(10);
            std::string under(limit / 2, 'u'); // the limit lets a small save through
            if (!vyr__save_file(small.c_str(), under.data(), under.size())) _exit(11);
            std::string payload(size, 'n');
            if (vyr__save_file(target.c_str(), payload.data(), payload.size())) _exit(12);
            // In small pieces, so the last bytes are still buffered when the commit flushes them.
            vyr_safe_file_s file;
            if (!vyr__safe_file_begin(&file, target.c_str())) _exit(13);
            for (size_t at = 0; at < size; at += 1000)
                vyr__safe_file_write(&file, payload.data() + at, size - at < 1000 ? size - at : 1000);
            _exit(vyr__safe_file_commit(&file) ? 14 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: small save failed, 12 and 14: failure reported as success";
        EXPECT_TRUE(read_file(target) == old_contents) << "the old file changed, save of " << size;
        EXPECT_FALSE(exists(target + ".vyrtmp")) << size;
        EXPECT_EQ(read_file(small).size(), limit / 2);
    }
}

} // namespace
