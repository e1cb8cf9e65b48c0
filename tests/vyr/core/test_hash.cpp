// XXH64: one-shot and streaming digests against the system xxhash library (when present) and pinned
// reference values, split independence, and the no-op and read-only guarantees of the streaming calls.

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "vyrelight.h"

#if defined(VYR_HAVE_XXHASH)
#include <xxhash.h>
#endif

namespace {

// The state is embedded in maps and packages; its layout is fixed.
static_assert(sizeof(vyr_hasher_s) == 80, "hasher state is 4 lanes, a 32-byte buffer and two counters");
// The four 8-byte lanes fill bytes 0 to 31, the buffer 32 to 63, and the counters start at 64 and
// 72, which gives the total of 80.
static_assert(offsetof(vyr_hasher_s, buffer) == 32);
static_assert(offsetof(vyr_hasher_s, buffered_count) == 64);
static_assert(offsetof(vyr_hasher_s, total_length) == 72);

// The output of mt19937_64 is fixed by the C++ standard, so a seed gives the same bytes on every
// platform and a failure can be repeated.
std::vector<uint8_t> random_bytes(size_t count, uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = (uint8_t)engine();
    return bytes;
}

uint64_t one_shot(const void* data, uint64_t length, uint64_t seed) {
    vyr_hasher_s hasher;
    memset(&hasher, 0xA5, sizeof(hasher)); // a dirty scratch state must not matter
    return vyr_Hash(&hasher, data, length, seed);
}

// Streams `bytes` in pieces ending at the given cut positions (ascending, each <= size).
uint64_t streamed(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts, uint64_t seed) {
    vyr_hasher_s hasher;
    memset(&hasher, 0x5A, sizeof(hasher));
    // The state was filled with a pattern first, so anything the reset forgets to set would show
    // up as a wrong digest.
    vyr__hasher_reset(&hasher, seed);
    size_t at = 0;
    for (size_t cut : cuts) {
        // Equal neighbouring cuts, or a cut at 0, feed a piece of length zero, which must change
        // nothing.
        vyr__hasher_add(&hasher, bytes.data() + at, cut - at);
        at = cut;
    }
    // The rest after the last cut. It is the whole input when there are no cuts, and empty when
    // the last cut is at the end.
    vyr__hasher_add(&hasher, bytes.data() + at, bytes.size() - at);
    return vyr__get_hash(&hasher);
}

// The all-ones seed makes the additions to the seed wrap around, and 0 is the seed that name keys
// use.
const uint64_t kSeeds[] = {0, 1, 0x9E3779B185EBCA87ull, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull};

TEST(Hash, PinnedReferenceValues) {
    struct Case {
        const char* text;
        uint64_t seed;
        uint64_t expected;
    };
    // These values need no system library, so they hold the algorithm in place in every build. The
    // lengths are 0, 1, 3, 8, 32, 33 and 43: below one 32-byte stripe, exactly one, and one with a
    // tail.
    const Case cases[] = {
        {"", 0, 0xEF46DB3751D8E999ull},
        {"", 0x9E3779B185EBCA87ull, 0x6EC6D05F61C7E7A7ull},
        {"a", 0, 0xD24EC4F1A98C6E5Bull},
        {"abc", 0, 0x44BC2CF5AD770999ull},
        {"abcd1234", 0, 0x934CC60CA632AC4Dull},
        {"0123456789abcdef0123456789abcdef", 0, 0x642A94958E71E6C5ull},
        {"0123456789abcdef0123456789abcdef0", 0, 0xE87684F08D6D0816ull},
        {"The quick brown fox jumps over the lazy dog", 0, 0x0B242D361FDA71BCull},
        {"The quick brown fox jumps over the lazy dog", 0x9E3779B185EBCA87ull, 0xB8A8089ADD7E03D9ull},
    };
    for (const Case& c : cases) {
        const size_t length = strlen(c.text);
        EXPECT_EQ(one_shot(c.text, length, c.seed), c.expected) << '"' << c.text << '"';
        // Built from the length without the terminator, so both ways of hashing see the same
        // bytes.
        std::vector<uint8_t> bytes(c.text, c.text + length);
        EXPECT_EQ(streamed(bytes, {}, c.seed), c.expected) << '"' << c.text << '"';
    }
}

#if defined(VYR_HAVE_XXHASH)
TEST(Hash, EveryShortLengthMatchesSystemXxh64) {
    const std::vector<uint8_t> bytes = random_bytes(300, 1);
    for (uint64_t seed : kSeeds) {
        // 300 bytes are nine stripes of 32 and a tail of 12, so every tail length from 0 to 31
        // occurs both with and without full stripes before it.
        for (size_t length = 0; length <= 300; ++length) {
            const uint64_t expected = XXH64(bytes.data(), length, seed);
            ASSERT_EQ(one_shot(bytes.data(), length, seed), expected) << "length " << length << " seed " << seed;
            // Byte by byte exercises every buffer fill level.
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
            std::vector<size_t> cuts;
            // Cuts at 1 to length - 1 make pieces of one byte; the last byte is fed by the final
            // add in streamed.
            for (size_t i = 1; i < length; ++i) cuts.push_back(i);
            ASSERT_EQ(streamed(prefix, cuts, seed), expected) << "length " << length << " seed " << seed;
        }
    }
}

TEST(Hash, UnalignedInputMatchesSystemXxh64) {
    // The 8 extra bytes keep the longest read inside the vector: offset 7 plus 4096 ends at 4103
    // of 4104.
    const std::vector<uint8_t> bytes = random_bytes(4096 + 8, 2);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length : {31u, 32u, 63u, 64u, 100u, 4096u})
            EXPECT_EQ(one_shot(bytes.data() + offset, length, 7), XXH64(bytes.data() + offset, length, 7));
}

TEST(Hash, RandomSplitsMatchSystemXxh64) {
    std::mt19937_64 engine(3);
    for (int round = 0; round < 2000; ++round) {
        // Sizes run from 0 to 4096, both included.
        const size_t size = engine() % 4097;
        const std::vector<uint8_t> bytes = random_bytes(size, engine());
        const uint64_t seed = (round % 4 == 0) ? 0 : engine();
        std::vector<size_t> cuts;
        const size_t pieces = engine() % 12;
        // The remainder by size + 1 lets a cut fall on the very end, and repeated cuts are
        // allowed, so empty pieces occur here too.
        for (size_t i = 0; i < pieces && size > 0; ++i) cuts.push_back(engine() % (size + 1));
        // streamed subtracts the previous cut from the next one, and an unsorted list would make
        // that unsigned length wrap.
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(streamed(bytes, cuts, seed), XXH64(bytes.data(), size, seed)) << "round " << round;
    }
}

TEST(Hash, OneShotLeavesStateReadyForStreaming) {
    const std::vector<uint8_t> bytes = random_bytes(1000, 4);
    for (size_t first : {0u, 5u, 31u, 32u, 33u, 200u}) {
        vyr_hasher_s hasher;
        // The one-shot call leaves the state as if its bytes had been streamed, so the add below
        // follows without a reset. With 33 bytes, for instance, one stripe is consumed and one
        // byte waits in the buffer.
        vyr_Hash(&hasher, bytes.data(), first, 9);
        vyr__hasher_add(&hasher, bytes.data() + first, bytes.size() - first);
        EXPECT_EQ(vyr__get_hash(&hasher), XXH64(bytes.data(), bytes.size(), 9)) << first;
    }
}
#endif // VYR_HAVE_XXHASH

TEST(Hash, SplitsAgreeWithOneShot) {
    // Without the system library the digest is still checked for independence from the splits, over
    // every tail path.
    const std::vector<uint8_t> bytes = random_bytes(64, 5);
    struct Case {
        size_t length;
        std::vector<size_t> cuts;
    };
    // The cuts aim at the buffer's edges. For length 64 with cuts 1 and 33, the pieces are 1, 32
    // and 31 bytes: the second fills the buffer with 31 bytes and leaves 1 over, and the third
    // fills it exactly. Cuts 0, 0, 64 put empty pieces at both ends.
    const Case cases[] = {
        {0, {}},           {1, {}},       {3, {1}},      {4, {2}},      {7, {3, 4}},
        {8, {7}},          {31, {30}},    {32, {1}},     {32, {}},      {32, {31}},
        {33, {16}},        {33, {32}},    {64, {1, 33}}, {64, {32}},    {64, {0, 0, 64}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + c.length);
        for (uint64_t seed : kSeeds)
            EXPECT_EQ(streamed(prefix, c.cuts, seed), one_shot(prefix.data(), c.length, seed)) << c.length;
    }
}

TEST(Hash, NullAndEmptyInputs) {
    const char byte = 'x';
    for (uint64_t seed : kSeeds) {
        // The reference for the empty input comes from a valid pointer with length 0; the null
        // forms below must match it.
        const uint64_t empty = one_shot(&byte, 0, seed);
        EXPECT_EQ(one_shot(nullptr, 0, seed), empty);
        EXPECT_EQ(one_shot(nullptr, 100, seed), empty); // a null pointer feeds nothing whatever the length
        vyr_hasher_s hasher;
        vyr__hasher_reset(&hasher, seed);
        EXPECT_EQ(vyr__get_hash(&hasher), empty);
        vyr_Hash(&hasher, nullptr, 100, seed);
        // XXH64 mixes the total length into the digest, so counting the 100 bytes that were not
        // read would change the result.
        EXPECT_EQ(hasher.total_length, 0u);
        EXPECT_EQ(hasher.buffered_count, 0u);
    }
    EXPECT_EQ(one_shot(nullptr, 0, 0), 0xEF46DB3751D8E999ull);
    EXPECT_EQ(vyr_Hash(nullptr, "abc", 3, 0), 0x44BC2CF5AD770999ull); // no scratch given: one is used inside
}

TEST(Hash, AddingNothingLeavesStateByteIdentical) {
    const std::vector<uint8_t> bytes = random_bytes(100, 6);
    // The fill levels are an empty state, a part-filled buffer, one full stripe, and a stripe with
    // 13 bytes left over.
    for (size_t fed : {0u, 5u, 32u, 45u}) {
        vyr_hasher_s hasher;
        // Gives every byte a known value before the reset, since the comparison covers all 80
        // bytes, including parts of the buffer that hold no input yet.
        memset(&hasher, 0xC3, sizeof(hasher));
        vyr__hasher_reset(&hasher, 11);
        vyr__hasher_add(&hasher, bytes.data(), fed);
        vyr_hasher_s before;
        memcpy(&before, &hasher, sizeof(hasher));
        vyr__hasher_add(&hasher, nullptr, 0);
        vyr__hasher_add(&hasher, nullptr, 17);
        vyr__hasher_add(&hasher, bytes.data(), 0);
        EXPECT_EQ(memcmp(&before, &hasher, sizeof(hasher)), 0) << fed;
    }
}

TEST(Hash, DigestIsReadOnlyAndRepeatable) {
    const std::vector<uint8_t> bytes = random_bytes(100, 7);
    for (size_t fed : {0u, 9u, 32u, 77u}) {
        vyr_hasher_s hasher;
        vyr__hasher_reset(&hasher, 0);
        vyr__hasher_add(&hasher, bytes.data(), fed);
        vyr_hasher_s before;
        memcpy(&before, &hasher, sizeof(hasher));
        // The final mixing has to work on copies of the lanes. Mixing in place would change the
        // second digest, and the bytes compared below as well.
        const uint64_t first = vyr__get_hash(&hasher);
        EXPECT_EQ(vyr__get_hash(&hasher), first);
        EXPECT_EQ(memcmp(&before, &hasher, sizeof(hasher)), 0);
        // Streaming continues after a digest.
        vyr__hasher_add(&hasher, bytes.data() + fed, bytes.size() - fed);
        EXPECT_EQ(vyr__get_hash(&hasher), one_shot(bytes.data(), bytes.size(), 0)) << fed;
    }
}

TEST(Hash, NameKeysExcludeTheTerminator) {
    const char* names[] = {"", "a", "Emitter", "Library/Effects/Fire/Sparks with a rather long path name"};
    for (const char* name : names) {
        vyr_hasher_s hasher;
        // The scratch state is passed in uninitialised: the call must set it up itself, with seed
        // 0.
        const uint64_t key = vyr__hash_name(&hasher, name);
        EXPECT_EQ(key, one_shot(name, strlen(name), 0)) << name;
        // Keys that included the terminator would not match keys made from a counted string. The
        // empty name is covered too, as zero bytes against one.
        EXPECT_NE(key, one_shot(name, strlen(name) + 1, 0)) << name;
        vyr__hasher_reset(&hasher, 0);
        vyr__hasher_add(&hasher, name, strlen(name));
        EXPECT_EQ(vyr__get_hash(&hasher), key) << name;
    }
    vyr_hasher_s hasher;
    EXPECT_EQ(vyr__hash_name(&hasher, "abc"), 0x44BC2CF5AD770999ull);
    EXPECT_EQ(vyr__hash_name(&hasher, nullptr), 0xEF46DB3751D8E999ull); // null name: the empty key
}

} // namespace
