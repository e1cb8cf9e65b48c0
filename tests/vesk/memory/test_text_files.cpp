// Renderer text (exact growth, formatting, appending), XXH64 hashing against the system xxhash,
// and the file helpers: whole-file reads in text and binary mode, existence and modified times.

#include <gtest/gtest.h>

#include "support/comma_locale.h"

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <string>

#include "memory/files.h"
#include "memory/hash.h"
#include "memory/vector.h"
#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

namespace {

// Checks the renderer's growable texts, its hash and its file readers against exact sizes and
// reference values. Texts and file blobs are both counted vectors from a yorp_allocator, so the
// tests read count and capacity straight off the char pointer; a text's count includes its closing
// zero. Tests that allocate use a 64 KiB arena of their own, and several end by asking it whether
// every block came back. Hashes are compared with the system's XXH64 and between the streaming and
// one-shot forms, while the file tests read from a temporary_file that removes itself.
constexpr uint64_t kEmptyDigestSeedZero = 0xEF46DB3751D8E999ull; // XXH64 of no bytes, seed 0

// ------------------------------------------------------------------------------------------------
// Text
// ------------------------------------------------------------------------------------------------

TEST(Text, SetTextGrowsToExactlyWhatTheTextNeeds) {
    test_kit::arena pool(64 * 1024);
    yorp_allocator* a = pool.allocator;
    vesk_text_t text = nullptr;
    // A null text is a valid empty one with size 0, whereas "" has size 1 because its zero is
    // counted.
    EXPECT_EQ(vesk_TextLength(text), 0u);
    EXPECT_EQ(vesk_TextSize(text), 0u);

    ASSERT_EQ(vesk_SetText(a, &text, ""), 1);
    // A request for one element comes out with capacity 8; growth beyond that gets exactly what is
    // needed, as the 22 below shows: 21 characters and the zero.
    EXPECT_EQ(vesk__vec_capacity(text), 8u);
    EXPECT_EQ(vesk_TextSize(text), 1u);
    char* storage = text;
    ASSERT_EQ(vesk_SetText(a, &text, "abc"), 1);
    EXPECT_EQ(text, storage); // fits in 8
    EXPECT_EQ(vesk_TextSize(text), 4u);
    EXPECT_STREQ(text, "abc");
    ASSERT_EQ(vesk_SetText(a, &text, "a longer line of text"), 1);
    EXPECT_EQ(vesk__vec_capacity(text), 22u); // exact, not 1.5 times
    EXPECT_EQ(vesk_TextLength(text), 21u);
    // The source lies inside the destination, so the old bytes must be read before they are
    // overwritten or released. The 19 characters from index 2 move to the front.
    ASSERT_EQ(vesk_SetText(a, &text, text + 2), 1); // part of itself
    EXPECT_STREQ(text, "longer line of text");
    // Setting null releases the storage and resets the pointer, unlike setting "", which keeps a
    // block holding one zero.
    ASSERT_EQ(vesk_SetText(a, &text, nullptr), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);

    // The size passed here counts the zero, so 1 makes an empty text, with the same capacity of 8
    // as setting "" gave.
    ASSERT_EQ(vesk_ResizeText(a, &text, 1), 1);
    EXPECT_EQ(vesk__vec_capacity(text), 8u);
    EXPECT_EQ(vesk_TextSize(text), 1u);
    ASSERT_EQ(vesk_ResizeText(a, &text, 30), 1);
    EXPECT_EQ(vesk__vec_capacity(text), 30u);
    EXPECT_EQ(vesk_TextSize(text), 30u);
    vesk_FreeText(a, &text);
    EXPECT_EQ(text, nullptr);
}

TEST(Text, FormattedTextGrowsExactlyAndAppendsAfterItsZero) {
    test_kit::arena pool(64 * 1024);
    yorp_allocator* a = pool.allocator;
    vesk_text_t text = nullptr;
    ASSERT_EQ(vesk_SetTextf(a, &text, "%s", ""), 1);
    EXPECT_EQ(vesk__vec_capacity(text), 8u);
    EXPECT_EQ(vesk_TextSize(text), 1u);
    // The result has 16 characters, so with its zero it needs 17 and outgrows the 8 held so far.
    ASSERT_EQ(vesk_SetTextf(a, &text, "pass %d of %s", 12, "bloom"), 1);
    EXPECT_STREQ(text, "pass 12 of bloom");
    EXPECT_EQ(vesk_TextSize(text), 17u);
    EXPECT_EQ(vesk__vec_capacity(text), 17u);

    vesk_text_t letter = nullptr;
    ASSERT_EQ(vesk_SetText(a, &letter, "a"), 1);
    // The new text starts on the old zero: 'a' and its zero are size 2, and one more character
    // makes 3.
    ASSERT_EQ(vesk_AppendTextf(a, &letter, "%c", 'b'), 1);
    EXPECT_STREQ(letter, "ab");
    EXPECT_EQ(vesk_TextSize(letter), 3u);
    ASSERT_EQ(vesk_AppendTextf(a, &letter, "%s", ""), 1); // nothing to add
    EXPECT_EQ(vesk_TextSize(letter), 3u);

    vesk_text_t fresh = nullptr;
    // Appending to a null text works like setting it; "7" and its zero get a capacity of exactly
    // 2.
    ASSERT_EQ(vesk_AppendTextf(a, &fresh, "%d", 7), 1);
    EXPECT_STREQ(fresh, "7");
    EXPECT_EQ(vesk_TextSize(fresh), 2u);
    EXPECT_EQ(vesk__vec_capacity(fresh), 2u);
    vesk_FreeText(a, &text);
    vesk_FreeText(a, &letter);
    vesk_FreeText(a, &fresh);
    EXPECT_EQ(pool.check(), "");
}

TEST(TextFaults, AShorterFormattedTextLeavesTheCountMatchingIt) {
    test_kit::arena pool(64 * 1024);
    vesk_text_t text = nullptr;
    ASSERT_EQ(vesk_SetTextf(pool.allocator, &text, "%s", "long text here"), 1);
    ASSERT_EQ(vesk_SetTextf(pool.allocator, &text, "%s", "ab"), 1);
    // The first text left a count of 15. An append starts at count - 1, which is index 2 with the
    // right count but index 14 with the old one, beyond the zero where readers stop.
    EXPECT_EQ(vesk_TextSize(text), 3u);
    // With the old count kept, the append would land after the old text's zero and be lost.
    ASSERT_EQ(vesk_AppendTextf(pool.allocator, &text, "%s", "c"), 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(vesk_TextSize(text), 4u);
}

TEST(Text, NumbersAreFormattedTheSameInEveryLocale) {
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string that saved points to, so the name is copied
    // before the locale changes.
    std::string previous = saved ? saved : "C";
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_NUMERIC)) << COMMA_LOCALE_MISSING;
    test_kit::arena pool(64 * 1024);
    vesk_text_t text = nullptr;
    // Plain printf formatting would write "1,5" under this locale.
    ASSERT_EQ(vesk_SetTextf(pool.allocator, &text, "%.1f", 1.5), 1);
    ASSERT_EQ(vesk_AppendTextf(pool.allocator, &text, " %.2f", 0.25), 1);
    setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_STREQ(text, "1.5 0.25");
}

// ------------------------------------------------------------------------------------------------
// Hashing
// ------------------------------------------------------------------------------------------------

TEST(Hash, IsXxh64WithTheGivenSeed) {
    EXPECT_EQ(vesk_Hash(nullptr, 0, 0), kEmptyDigestSeedZero);
    EXPECT_EQ(vesk_Hash("abc", 0, 0), kEmptyDigestSeedZero);
    // A null pointer with a length counts as no bytes instead of being read.
    EXPECT_EQ(vesk_Hash(nullptr, 16, 0), kEmptyDigestSeedZero);
    EXPECT_EQ(vesk_Hash(nullptr, 0, VESK_HASH_SEED), XXH64(nullptr, 0, VESK_HASH_SEED));
    const char* names[] = {"a", "bloom", "swapchain image", "a name longer than thirty-two bytes for the long path"};
    for (const char* name : names) {
        // The seed is written out on the XXH64 side, so a changed VESK_HASH_SEED fails here;
        // hashes made with the old seed would no longer match.
        EXPECT_EQ(vesk_Hash(name, strlen(name), VESK_HASH_SEED), XXH64(name, strlen(name), 0xABCDEF99ull)) << name;
        EXPECT_NE(vesk_Hash(name, strlen(name), VESK_HASH_SEED), vesk_Hash(name, strlen(name), 0)) << name;
    }
}

TEST(Hash, TheStreamingHasherAgreesWithOneShot) {
    uint8_t bytes[1000];
    // Since 31 is odd, the bytes repeat only after 256, so swapped or skipped chunks change the
    // input.
    for (int i = 0; i < 1000; ++i) bytes[i] = (uint8_t)(i * 31 + 7);
    // XXH64 consumes 32-byte blocks, so these sizes fall below, on and above a block and leave
    // different remainders buffered between calls.
    const uint64_t chunks[] = {1, 7, 31, 32, 33, 200};
    for (uint64_t chunk : chunks) {
        vesk_hasher_t hasher;
        vesk__hash_initialise(&hasher, VESK_HASH_SEED);
        for (uint64_t at = 0; at < sizeof(bytes); at += chunk) {
            // The last chunk is cut to what is left: with 7, 142 full chunks cover 994 bytes and
            // the last adds 6.
            vesk__hasher_add(&hasher, bytes + at, at + chunk <= sizeof(bytes) ? chunk : sizeof(bytes) - at);
            // Neither a null pointer with a length nor a valid pointer with length 0 may change
            // the digest, even with a partial block waiting.
            vesk__hasher_add(&hasher, nullptr, 5);
            vesk__hasher_add(&hasher, bytes, 0);
        }
        EXPECT_EQ(vesk__hasher_digest(&hasher), vesk_Hash(bytes, sizeof(bytes), VESK_HASH_SEED)) << chunk;
    }
    vesk_hasher_t empty;
    vesk__hash_initialise(&empty, 0);
    EXPECT_EQ(vesk__hasher_digest(&empty), kEmptyDigestSeedZero);
}

// ------------------------------------------------------------------------------------------------
// Files
// ------------------------------------------------------------------------------------------------

// A file of the given bytes in a fresh temporary folder, removed at the end.
struct temporary_file {
    std::string folder;
    std::string path;
    explicit temporary_file(const std::string& contents) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vesk_files_XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/data.bin";
        FILE* file = fopen(path.c_str(), "wb");
        if (!contents.empty()) fwrite(contents.data(), 1, contents.size(), file);
        fclose(file);
    }
    ~temporary_file() {
        // The file goes first because rmdir removes only empty folders.
        remove(path.c_str());
        rmdir(folder.c_str());
    }
};

TEST(Files, AWholeFileReadsIntoABlobOfItsSizeWithAZeroAddedInTextMode) {
    // The count is the file size, plus one in text mode. Counts of 0 and 1 get capacity 8, larger
    // ones exactly their count. The explicit length 14 keeps the zero in the middle of the string,
    // which a plain literal would cut at 6.
    struct Case {
        std::string contents;
        int text_mode;
        uint32_t count, capacity;
    } cases[] = {
        {"", 1, 1, 8},                                  // an empty file as text: a single zero
        {"", 0, 0, 8},                                  // as binary: an empty blob, not a failure
        {"x", 0, 1, 8},                                 {"x", 1, 2, 2},
        {std::string("vertex\0shader\n", 14), 0, 14, 14}, {std::string("vertex\0shader\n", 14), 1, 15, 15},
    };
    for (const Case& c : cases) {
        test_kit::arena pool(64 * 1024);
        temporary_file file(c.contents);
        char* blob = vesk__read_entire_file(pool.allocator, file.path.c_str(), c.text_mode);
        ASSERT_NE(blob, nullptr) << c.contents.size() << " " << c.text_mode;
        EXPECT_EQ(vesk__vec_count(blob), c.count) << c.contents.size() << " " << c.text_mode;
        EXPECT_EQ(vesk__vec_capacity(blob), c.capacity) << c.contents.size() << " " << c.text_mode;
        // A comparison by length, since a string comparison would stop at the zero inside the
        // contents.
        EXPECT_EQ(memcmp(blob, c.contents.data(), c.contents.size()), 0);
        if (c.text_mode) {
            EXPECT_EQ(blob[c.contents.size()], '\0');
        }
        vesk__free_file(pool.allocator, blob);
        // Freeing null must do nothing, so callers can pass on the result of a failed read.
        vesk__free_file(pool.allocator, nullptr);
        EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
    }
}

TEST(Files, AFileThatCannotBeReadLeavesNothingAllocated) {
    test_kit::arena pool(64 * 1024);
    EXPECT_EQ(vesk__read_entire_file(pool.allocator, "/nonexistent/vesk/file", 1), nullptr);
    EXPECT_EQ(vesk__file_exists("/nonexistent/vesk/file"), 0);
    // Larger than the allocator can hold.
    std::string big(128 * 1024, 'z');
    temporary_file file(big);
    EXPECT_EQ(vesk__file_exists(file.path.c_str()), 1);
    // The 128 KiB file cannot fit in the 64 KiB arena, so the read returns null and must leave no
    // block behind.
    EXPECT_EQ(vesk__read_entire_file(pool.allocator, file.path.c_str(), 0), nullptr);
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
    // The file itself opens, so the null above came from the allocation and not from the path. The
    // caller closes the handle.
    FILE* opened = vesk__open_file(file.path.c_str(), "rb");
    ASSERT_NE(opened, nullptr);
    fclose(opened);
}

TEST(Files, ModifiedTimesAreInNanoseconds) {
    temporary_file file("data");
    // utimensat takes the access time first and the modification time second; only the second is
    // read back.
    struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
    uint64_t modified = 0;
    EXPECT_EQ(vesk_GetFileModifiedTime(file.path.c_str(), &modified), 1);
    // The odd nanoseconds show that the fraction survives; a time in whole seconds would end in
    // nine zeros.
    EXPECT_EQ(modified, 1700000000ull * 1000000000ull + 123456789ull);
    EXPECT_EQ(vesk_GetFileModifiedTime("/nonexistent/vesk/file", &modified), 0);
    EXPECT_EQ(vesk_GetFileModifiedTime(nullptr, &modified), 0);
}

} // namespace
