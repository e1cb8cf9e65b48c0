// Packing a crash report into a ZIP beside the dump: entries in order, deflated at the fastest level
// and named by file name alone, an existing ZIP reused, missing companions and attachments left
// out, and a dump that cannot be packed leaving no partial ZIP. Each ZIP is read back with minizip.
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crash_reports.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/zip_entries.h"

namespace {

namespace fs = std::filesystem;
using test_kit::Names;
using test_kit::read_text_file;
using test_kit::ReadZip;
using test_kit::ZipEntry;
using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr unsigned long kDeflate = 8;       // the ZIP compression method number of deflate
constexpr unsigned long kSuperFastBits = 6; // general-purpose flag bits 1 and 2: deflate's fastest level
constexpr const char* kUnreadableFile = "/proc/self/mem"; // opens, but reading it fails, even for root

// A text of `size` bytes that deflate shrinks, spanning several read chunks when large.
std::string LogText(size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) text += "frame " + std::to_string(line) + ": all is well\n";
    text.resize(size);
    return text;
}

TEST(CrashBundle, PacksTheDumpItsCompanionAndTheAttachmentsInOrder) {
    temporary_folder folder;
    fs::create_directories(folder.at("crashes"));
    fs::create_directories(folder.at("logs"));
    std::string dump = folder.at("crashes/x.dmp");
    std::string dump_bytes = LogText(300 * 1024); // several chunks
    WriteFile(dump, dump_bytes);
    WriteFile(folder.at("crashes/x.txt"), "what happened");
    WriteFile(folder.at("vesk_log.prev.txt"), "Start of Log\n");
    WriteFile(folder.at("logs/extra.log"), "");
    const std::string attachments[] = {
        folder.at("vesk_log.prev.txt"),
        "",                              // skipped
        folder.at("missing.txt"),      // skipped
        folder.at("logs/extra.log"),   // an empty file is still packed
    };
    std::string bundle;
    ASSERT_TRUE(vyr_editor::BundleCrashReport(dump, attachments, 4, &bundle));
    EXPECT_EQ(bundle, folder.at("crashes/x.zip"));

    std::vector<ZipEntry> entries = ReadZip(bundle);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"x.dmp", "x.txt", "vesk_log.prev.txt", "extra.log"}));
    const std::string expected[] = {dump_bytes, "what happened", "Start of Log\n", ""};
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(entries[i].method, kDeflate);
        EXPECT_EQ(entries[i].flag & kSuperFastBits, kSuperFastBits);
        EXPECT_TRUE(entries[i].bytes == expected[i]);
    }
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(entries[0].compressed_size, dump_bytes.size() / 4) << "the dump is compressed";
}

TEST(CrashBundle, AttachmentCountsOfZeroOrLessMeanNone) {
    for (int32_t count : {0, -1}) {
        temporary_folder folder;
        std::string dump = folder.at("x.dmp");
        WriteFile(dump, "dump");
        WriteFile(folder.at("log.txt"), "log");
        const std::string attachments[] = {folder.at("log.txt")};
        std::string bundle;
        ASSERT_TRUE(vyr_editor::BundleCrashReport(dump, attachments, count, &bundle)) << count;
        EXPECT_EQ(Names(ReadZip(bundle)), std::vector<std::string>{"x.dmp"}) << count;
    }
    temporary_folder folder;
    WriteFile(folder.at("x.dmp"), "dump");
    std::string bundle;
    ASSERT_TRUE(vyr_editor::BundleCrashReport(folder.at("x.dmp"), nullptr, 3, &bundle));
    EXPECT_EQ(Names(ReadZip(bundle)), std::vector<std::string>{"x.dmp"});
}

TEST(CrashBundle, CompanionsAndAttachmentsThatAreNotRegularFilesAreLeftOut) {
    temporary_folder folder;
    std::string dump = folder.at("x.dmp");
    WriteFile(dump, "dump");
    ASSERT_EQ(mkfifo(folder.at("x.txt").c_str(), 0600), 0); // opening it to read would wait for a writer
    fs::create_directory(folder.at("logs.txt"));
    const std::string attachments[] = {folder.at("logs.txt"), kUnreadableFile};
    std::string bundle;
    ASSERT_TRUE(vyr_editor::BundleCrashReport(dump, attachments, 2, &bundle));
    EXPECT_EQ(Names(ReadZip(bundle)), std::vector<std::string>{"x.dmp"});
}

TEST(CrashBundle, OnlyTheLastExtensionIsReplaced) {
    temporary_folder folder;
    std::string dump = folder.at("report.v2.dmp");
    WriteFile(dump, "dump");
    WriteFile(folder.at("report.v2.txt"), "companion");
    WriteFile(folder.at("report.txt"), "not the companion");
    std::string bundle;
    ASSERT_TRUE(vyr_editor::BundleCrashReport(dump, nullptr, 0, &bundle));
    EXPECT_EQ(bundle, folder.at("report.v2.zip"));
    EXPECT_EQ(Names(ReadZip(bundle)), (std::vector<std::string>{"report.v2.dmp", "report.v2.txt"}));
}

TEST(CrashBundle, AnExistingZipIsReportedAndNotRebuilt) {
    temporary_folder folder;
    std::string dump = folder.at("x.dmp");
    WriteFile(dump, "dump");
    WriteFile(folder.at("x.txt"), "companion");
    WriteFile(folder.at("x.zip"), "something else entirely");
    std::string bundle;
    ASSERT_TRUE(vyr_editor::BundleCrashReport(dump, nullptr, 0, &bundle));
    EXPECT_EQ(bundle, folder.at("x.zip"));
    EXPECT_EQ(read_text_file(bundle), "something else entirely");
}

TEST(CrashBundle, ADumpThatCannotBePackedFailsAndLeavesNoZip) {
    struct Case {
        const char* title;
        const char* dump;       // inside the folder; null: the empty path
        const char* link_to;    // the dump is a link to this path
        bool dump_is_a_folder;
    };
    const Case cases[] = {
        {"empty path", nullptr, nullptr, false},
        {"missing dump", "x.dmp", nullptr, false},
        {"unreadable dump", "x.dmp", kUnreadableFile, false},
        {"a folder in place of the dump", "x.dmp", nullptr, true},
        {"a folder that does not exist", "gone/x.dmp", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        temporary_folder folder;
        WriteFile(folder.at("x.txt"), "companion"); // present, yet no bundle is made
        std::string dump = c.dump ? folder.at(c.dump) : "";
        if (c.link_to) fs::create_symlink(c.link_to, dump);
        if (c.dump_is_a_folder) fs::create_directory(dump);
        std::string bundle = "untouched";
        EXPECT_FALSE(vyr_editor::BundleCrashReport(dump, nullptr, 0, &bundle));
        EXPECT_EQ(bundle, "untouched");
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path))
            EXPECT_NE(entry.path().extension(), ".zip") << entry.path();
    }
}

} // namespace
