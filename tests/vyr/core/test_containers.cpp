// vyr_vector_t growth, reserve, resize, insert and find_erase (including values that alias the
// vector's own elements); vyr_str_t setting, appending, cutting at N - 1 for every capacity
// 32..512 without a byte written past the text, and case-insensitive Find; vyr_FormatString's
// bounds; vyr_storage_map_t lookups, sorted inserts, overwrites and Remove (against a std::map
// model); and no block left behind once every container is freed.

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vyrelight.h"

#if defined(VYR_HAVE_XXHASH)
#include <xxhash.h>
#endif

namespace {

// Every test runs inside a fresh library context and checks that it gave back every block.
using ContainerTest = test_kit::ContextTest;

// An element bigger than a word, with no operator== (find_erase compares its bytes).
struct Item {
    uint64_t a;
    uint32_t b;
    uint32_t c;
};

Item item(uint32_t n) { return Item{n * 1000003ull, n, ~n}; }

template <typename T>
vyr_vector_t<T> empty_vector(uint32_t alignment = 0) {
    vyr_vector_t<T> v;
    memset(&v, 0, sizeof(v)); // all-zero bytes are an empty vector
    v.alignment = alignment;
    return v;
}

// ------------------------------------------------------------------------------------------------
// vyr_vector_t
// ------------------------------------------------------------------------------------------------

TEST_F(ContainerTest, PushBackGrowsByHalfAgainFromEight) {
    struct Step {
        uint32_t pushes;
        uint32_t capacity;
    };
    const Step steps[] = {{1, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 18}, {19, 27}, {28, 40}, {41, 60}};
    vyr_vector_t<uint32_t> v = empty_vector<uint32_t>();
    uint32_t pushed = 0;
    for (const Step& step : steps) {
        while (pushed < step.pushes) {
            uint32_t& slot = v.push_back(pushed * 7);
            EXPECT_EQ(&slot, &v[pushed]);
            pushed++;
        }
        EXPECT_EQ(v.size, step.pushes);
        EXPECT_EQ(v.capacity, step.capacity) << "after push " << step.pushes;
    }
    for (uint32_t i = 0; i < v.size; i++) ASSERT_EQ(v[i], i * 7);
    v.free();
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.capacity, 0u);
}

TEST_F(ContainerTest, ReserveIsExactAndNeverShrinks) {
    vyr_vector_t<Item> v = empty_vector<Item>();
    for (uint32_t i = 0; i < 5; i++) v.push_back(item(i));
    Item* block = v.data;

    v.reserve(8); // not above the capacity: nothing happens
    EXPECT_EQ(v.data, block);
    EXPECT_EQ(v.capacity, 8u);
    v.reserve(3);
    EXPECT_EQ(v.data, block);
    EXPECT_EQ(v.capacity, 8u);

    v.reserve(21); // exactly the request, elements kept
    EXPECT_EQ(v.capacity, 21u);
    EXPECT_EQ(v.size, 5u);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(v[i].b, i);

    vyr_vector_t<Item> fresh = empty_vector<Item>();
    fresh.reserve(3);
    EXPECT_EQ(fresh.capacity, 3u);
    EXPECT_EQ(fresh.size, 0u);
    v.free();
    fresh.free();
}

TEST_F(ContainerTest, ResizeAppliesTheGrowthRule) {
    struct Case {
        uint32_t reserved;
        uint32_t new_size;
        uint32_t capacity;
    };
    const Case cases[] = {{0, 20, 20}, {12, 13, 18}, {12, 5, 12}, {12, 12, 12}, {0, 3, 8}, {8, 0, 8}};
    for (const Case& c : cases) {
        vyr_vector_t<uint32_t> v = empty_vector<uint32_t>();
        v.reserve(c.reserved);
        for (uint32_t i = 0; i < c.reserved && i < 4; i++) v.push_back(i + 1);
        v.resize(c.new_size);
        EXPECT_EQ(v.size, c.new_size);
        EXPECT_EQ(v.capacity, c.capacity) << "reserve " << c.reserved << " resize " << c.new_size;
        for (uint32_t i = 0; i < c.reserved && i < 4 && i < c.new_size; i++) EXPECT_EQ(v[i], i + 1);
        v.free();
    }
}

TEST_F(ContainerTest, InsertAtEndFrontAndMiddle) {
    // Inserting at the end pointer builds the same vector as push_back, growth included.
    vyr_vector_t<uint32_t> pushed = empty_vector<uint32_t>();
    vyr_vector_t<uint32_t> inserted = empty_vector<uint32_t>();
    for (uint32_t i = 0; i < 30; i++) {
        pushed.push_back(i);
        uint32_t* at = inserted.insert(inserted.end(), i);
        EXPECT_EQ(at, inserted.end() - 1);
        EXPECT_EQ(*at, i);
        EXPECT_EQ(inserted.capacity, pushed.capacity);
    }
    EXPECT_EQ(memcmp(pushed.data, inserted.data, 30 * sizeof(uint32_t)), 0);

    // At the front, both with room to spare and when full (capacity 8, size 8).
    for (uint32_t fill : {5u, 8u}) {
        vyr_vector_t<uint32_t> v = empty_vector<uint32_t>();
        for (uint32_t i = 0; i < fill; i++) v.push_back(i + 1);
        uint32_t* at = v.insert(v.begin(), 99);
        EXPECT_EQ(at, v.begin());
        ASSERT_EQ(v.size, fill + 1);
        EXPECT_EQ(v[0], 99u);
        for (uint32_t i = 0; i < fill; i++) EXPECT_EQ(v[i + 1], i + 1);
        v.free();
    }

    // In the middle of a full vector: the position is recomputed in the new block.
    vyr_vector_t<uint32_t> v = empty_vector<uint32_t>();
    for (uint32_t i = 0; i < 8; i++) v.push_back(i);
    uint32_t* at = v.insert(v.begin() + 3, 77);
    EXPECT_EQ(at, v.begin() + 3);
    const uint32_t expected[] = {0, 1, 2, 77, 3, 4, 5, 6, 7};
    ASSERT_EQ(v.size, 9u);
    EXPECT_EQ(v.capacity, 12u);
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(v[i], expected[i]);

    // Into an empty vector, whose begin and end are null.
    vyr_vector_t<uint32_t> none = empty_vector<uint32_t>();
    EXPECT_EQ(*none.insert(none.begin(), 5), 5u);
    EXPECT_EQ(none.size, 1u);

    pushed.free();
    inserted.free();
    v.free();
    none.free();
}

TEST_F(ContainerTest, FindErase) {
    vyr_vector_t<Item> v = empty_vector<Item>();
    for (uint32_t i = 0; i < 6; i++) v.push_back(item(i));

    Item* place = v.find_erase(item(2)); // compares bytes: Item has no ==
    ASSERT_EQ(v.size, 5u);
    EXPECT_EQ(place, v.begin() + 2);
    EXPECT_EQ(place->b, 3u); // the successor moved into the place
    const uint32_t after_middle[] = {0, 1, 3, 4, 5};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(v[i].b, after_middle[i]);

    Item* absent = v.find_erase(item(42)); // absent: unchanged
    EXPECT_EQ(absent, v.end());
    EXPECT_EQ(v.size, 5u);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(v[i].b, after_middle[i]);

    Item* last = v.find_erase(item(5)); // the last element: its place is the new end
    EXPECT_EQ(last, v.end());
    EXPECT_EQ(v.size, 4u);

    // Only the first of equal elements goes.
    vyr_vector_t<int> ints = empty_vector<int>();
    for (int x : {4, 7, 4, 9}) ints.push_back(x);
    int* first = ints.find_erase(4);
    EXPECT_EQ(first, ints.begin());
    ASSERT_EQ(ints.size, 3u);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], 4);
    EXPECT_EQ(ints[2], 9);

    vyr_vector_t<int> nothing = empty_vector<int>();
    EXPECT_EQ(nothing.find_erase(1), nothing.end());
    v.free();
    ints.free();
}

// Adding an element of the same vector: the value is read before its block is freed or shifted
// (ASan reports a use after free otherwise).
TEST_F(ContainerTest, ValuesFromTheSameVector) {
    vyr_vector_t<Item> v = empty_vector<Item>();
    for (uint32_t i = 0; i < 8; i++) v.push_back(item(i));
    ASSERT_EQ(v.size, v.capacity);
    v.push_back(v[0]); // full: grows
    ASSERT_EQ(v.size, 9u);
    EXPECT_EQ(memcmp(&v[8], &v[0], sizeof(Item)), 0);
    v.push_back(v[4]); // room left
    EXPECT_EQ(v[9].b, 4u);
    v.free();

    struct Case {
        uint32_t fill;     // 8: full, the insert grows; 6: the tail shifts in place
        uint32_t position;
        uint32_t source;
    };
    const Case cases[] = {{8, 0, 3}, {8, 5, 7}, {8, 5, 2}, {6, 0, 3}, {6, 2, 5}, {6, 4, 1}, {6, 6, 0}};
    for (const Case& c : cases) {
        vyr_vector_t<Item> w = empty_vector<Item>();
        for (uint32_t i = 0; i < c.fill; i++) w.push_back(item(i));
        Item* at = w.insert(w.begin() + c.position, w[c.source]);
        EXPECT_EQ(at, w.begin() + c.position);
        EXPECT_EQ(at->b, c.source) << "fill " << c.fill << " insert at " << c.position << " of element " << c.source;
        EXPECT_EQ(at->a, item(c.source).a);
        ASSERT_EQ(w.size, c.fill + 1);
        for (uint32_t i = 0, k = 0; i <= c.fill; i++) {
            if (i == c.position) continue;
            EXPECT_EQ(w[i].b, k++);
        }
        w.free();
    }
}

TEST_F(ContainerTest, AlignedVectorsKeepTheirAlignment) {
    for (uint32_t alignment : {16u, 64u, 256u}) {
        vyr_vector_t<Item> v = empty_vector<Item>(alignment);
        for (uint32_t i = 0; i < 100; i++) {
            v.push_back(item(i));
            ASSERT_EQ((uintptr_t)v.data % alignment, 0u) << "alignment " << alignment << " after " << i + 1;
        }
        v.reserve(300);
        EXPECT_EQ((uintptr_t)v.data % alignment, 0u);
        v.insert(v.begin(), item(7));
        v.resize(500);
        EXPECT_EQ((uintptr_t)v.data % alignment, 0u);
        EXPECT_EQ(v[1].b, 0u);
        EXPECT_EQ(v[100].b, 99u);
        v.free();
        EXPECT_EQ(v.alignment, alignment); // freeing keeps the alignment for the next block
    }
}

// A zeroed vector (alignment 0, the allocator's default) of elements that need 16 bytes still gets
// blocks aligned for them, wherever the allocator's earlier blocks leave its next free byte.
TEST_F(ContainerTest, AZeroedVectorIsAlignedForItsElements) {
    struct alignas(16) Wide {
        float lanes[4];
    };
    std::vector<void*> shifts;
    for (uint32_t round = 0; round < 16; round++) {
        shifts.push_back(vyrAllocate(8 + 8 * round)); // moves the next free byte by 8s
        vyr_vector_t<Wide> v = empty_vector<Wide>();
        for (uint32_t i = 0; i < 20; i++) {
            v.push_back(Wide{{(float)i, 0.0f, 0.0f, 0.0f}});
            ASSERT_EQ((uintptr_t)v.data % 16, 0u) << "round " << round << " after " << i + 1;
        }
        v.free();
    }
    for (void* p : shifts) vyr__container_free(p);
}

// ------------------------------------------------------------------------------------------------
// vyr_FormatString
// ------------------------------------------------------------------------------------------------

int format(char* buffer, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vyr_FormatString(buffer, size, fmt, args);
    va_end(args);
    return n;
}

TEST_F(ContainerTest, FormatStringNeverWritesPastItsSize) {
    char buffer[32];
    struct Case {
        size_t size;
        int result;
        const char* text;
    };
    // "value 12345 end" has 15 characters.
    const Case cases[] = {{32, 15, "value 12345 end"}, {16, 15, "value 12345 end"}, {15, 14, "value 12345 en"},
                          {8, 7, "value 1"},           {1, 0, ""},                    {2, 1, "v"}};
    for (const Case& c : cases) {
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(format(buffer, c.size, "value %d end", 12345), c.result) << "size " << c.size;
        EXPECT_STREQ(buffer, c.text);
        for (size_t i = c.size; i < sizeof(buffer); i++) ASSERT_EQ(buffer[i], '#') << "byte " << i << " of size " << c.size;
    }

    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(format(buffer, 0, "abc"), 0); // size 0: nothing written
    for (char b : buffer) ASSERT_EQ(b, '#');

    EXPECT_EQ(format(nullptr, 0, "%s-%d", "abcdef", 42), 9); // null buffer: the full length
    EXPECT_EQ(format(nullptr, 0, "%s", ""), 0);

    // An encoding error reports the characters that stand in the buffer, nothing past the NUL.
    const wchar_t euro[] = {0x20AC, 0};
    memset(buffer, '#', sizeof(buffer));
    int n = format(buffer, sizeof(buffer), "ab%lscd", euro);
    EXPECT_EQ((size_t)n, strlen(buffer));
    EXPECT_LE(n, 2);
    EXPECT_EQ(format(nullptr, 0, "ab%lscd", euro), 0);
}

TEST_F(ContainerTest, FormatStringIgnoresTheProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* set = nullptr;
    for (const char* name : names) {
        if ((set = setlocale(LC_NUMERIC, name))) break;
    }
    char buffer[32];
    EXPECT_EQ(format(buffer, sizeof(buffer), "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
    setlocale(LC_NUMERIC, "C");
    if (!set) {
        GTEST_LOG_(INFO) << "no comma-decimal locale installed; checked under the C locale only";
    }
}

// The numbers the files are read with: the same value, the same end and the same errno as strto* in
// the "C" locale, for the plain decimals the files hold (read without strto*) and for every other
// form (left to strto*), over seeded random texts.
TEST_F(ContainerTest, NumbersReadAsStrtoReadsThemInTheCLocale) {
    locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    ASSERT_NE(c_locale, (locale_t)0);
    std::mt19937_64 random(5);
    std::vector<std::string> texts = {"0", "-0", "0.000000", "-0.000000", "1.500000", "16777217", "16777216.5", "0.1", "-3.4028235e38", "1e5",
                                      "1.", ".5", "+2", " 7", "0x1A", "inf", "nan", "12abc", "1.5e", "9223372036854775807", "-9223372036854775808",
                                      "18446744073709551615", "18446744073709551616", "4294967296", "123456789012345678901", "0.3333333333333333333333",
                                      "9007199254740993", "1.00000005960464477539", "", "-", "-.5", "00012.50"};
    const char digits[] = "0123456789";
    for (int i = 0; i < 20000; i++) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const uint32_t whole = 1 + random() % 12;
        for (uint32_t d = 0; d < whole; d++) text += digits[random() % 10];
        if (random() % 3) {
            text += ".";
            const uint32_t fraction = random() % 12;
            for (uint32_t d = 0; d < fraction; d++) text += digits[random() % 10];
        }
        const uint32_t tail = random() % 8;
        if (tail == 0) text += "e" + std::to_string((int)(random() % 80) - 40);
        if (tail == 1) text += ",5";
        texts.push_back(text);
        // A float written "%f", as the files hold them.
        const uint32_t bits = (uint32_t)random();
        float f;
        memcpy(&f, &bits, sizeof(f));
        char written[64];
        snprintf(written, sizeof(written), "%f", (double)f);
        if (strlen(written) < 40) texts.push_back(written);
    }
    // `ours` and `theirs` read the text to the same value (bit for bit), the same end and the same errno.
    auto same = [](const std::string& text, auto ours, auto theirs) {
        char* end = nullptr;
        char* expected_end = nullptr;
        errno = 0;
        const auto value = ours(text.c_str(), &end);
        const int our_errno = errno;
        errno = 0;
        const auto expected = theirs(text.c_str(), &expected_end);
        EXPECT_EQ(memcmp(&value, &expected, sizeof(value)), 0) << value << " " << expected;
        EXPECT_EQ(end, expected_end);
        EXPECT_EQ(our_errno, errno);
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        same(text, vyr__parse_double, [&](const char* t, char** e) { return strtod_l(t, e, c_locale); });
        same(text, vyr__parse_float, [&](const char* t, char** e) { return strtof_l(t, e, c_locale); });
        same(text, vyr__parse_long, [&](const char* t, char** e) { return strtol_l(t, e, 10, c_locale); });
        same(text, vyr__parse_ulong, [&](const char* t, char** e) { return strtoul_l(t, e, 10, c_locale); });
        same(text, vyr__parse_ull, [&](const char* t, char** e) { return strtoull_l(t, e, 10, c_locale); });
        if (HasFailure()) break;
    }
    freelocale(c_locale);
}

// ------------------------------------------------------------------------------------------------
// vyr_str_t
// ------------------------------------------------------------------------------------------------

TEST_F(ContainerTest, StringSetAndAppend) {
    vyr_str_t<64> unset;
    EXPECT_EQ(unset.length, 0u);
    EXPECT_EQ(unset.characters(), 0u);
    EXPECT_STREQ(unset.c_str(), "");

    vyr_str_t<64> empty("");
    EXPECT_EQ(empty.length, 1u);
    vyr_str_t<64> word("Emitter");
    EXPECT_EQ(word.length, 8u);
    EXPECT_STREQ(word.c_str(), "Emitter");

    vyr_str_t<64> s("something");
    s.Setf("%s", ""); // an empty result leaves the string unset and zeroed
    EXPECT_EQ(s.length, 0u);
    for (char c : s.text) ASSERT_EQ(c, 0);
    s.Setf("%d/%s", 12, "ab");
    EXPECT_STREQ(s.c_str(), "12/ab");
    EXPECT_EQ(s.length, 6u);

    vyr_str_t<64> appended;
    appended.Appendf("%s", "ab");
    EXPECT_STREQ(appended.c_str(), "ab");
    EXPECT_EQ(appended.length, 3u);
    appended.Appendf("%c%c", 'c', 'd');
    EXPECT_STREQ(appended.c_str(), "abcd");
    EXPECT_EQ(appended.length, 5u);
    appended.Appendf("%s", ""); // nothing to add
    EXPECT_EQ(appended.length, 5u);
    appended.Appendf("/%03d", 7);
    EXPECT_STREQ(appended.c_str(), "abcd/007");
    EXPECT_EQ(appended.length, 9u);

    // The string's own text as an argument.
    vyr_str_t<64> self("abc");
    self.Setf("<%s>", self.c_str());
    EXPECT_STREQ(self.c_str(), "<abc>");
    self.Appendf("%s", self.c_str());
    EXPECT_STREQ(self.c_str(), "<abc><abc>");
    EXPECT_EQ(self.length, 11u);

    // An encoding error sets nothing and appends nothing.
    const wchar_t euro[] = {0x20AC, 0};
    vyr_str_t<64> bad("keep");
    bad.Appendf("x%ls", euro);
    EXPECT_STREQ(bad.c_str(), "keep");
    EXPECT_EQ(bad.length, 5u);
    bad.Setf("x%ls", euro);
    EXPECT_EQ(bad.length, 0u);
}

TEST_F(ContainerTest, StringFindIgnoresAsciiCase) {
    struct Case {
        const char* text;
        const char* sought;
        int32_t position;
    };
    const Case cases[] = {
        {"Hello World", "world", 6}, {"Hello World", "HELLO", 0}, {"abc", "ABC", 0},   {"abc", "abcd", -1},
        {"aXbXc", "xc", 3},          {"abc", "", 0},              {"abc", "d", -1},    {"Shape_01.PNG", ".png", 8},
        {"aaab", "aab", 1},          {"", "a", -1},               {"[x]", "[X]", 0},   {"\xC3\x89t\xC3\xA9", "t", 2},
    };
    for (const Case& c : cases) {
        vyr_str_t<32> s(c.text);
        EXPECT_EQ(s.Find(c.sought), c.position) << '"' << c.text << "\" / \"" << c.sought << '"';
    }
    vyr_str_t<32> unset;
    EXPECT_EQ(unset.Find("a"), -1);
}

// Text too long for N bytes is cut at N - 1 characters, with length N, by the constructor, Setf
// and Appendf, for each capacity. The string sits at the start of a heap block followed by a
// canary: a write past the struct breaks the canary, and past the block ASan reports it.
constexpr size_t kCanaryBytes = 32;

// The checks, kept out of the per-capacity template so its instantiations stay small.
void check_cut(const char* text, uint32_t length, uint32_t n, const unsigned char* canary, const std::string& long_text, const char* what) {
    EXPECT_EQ(length, n) << what << " N=" << n;
    EXPECT_EQ(strnlen(text, n), n - 1) << what << " N=" << n;
    EXPECT_EQ(memcmp(text, long_text.data(), n - 1), 0) << what << " N=" << n;
    for (size_t i = 0; i < kCanaryBytes; i++) {
        ASSERT_EQ(canary[i], 0xA5) << what << " wrote past the string, N=" << n;
    }
}

template <uint32_t N>
void check_cut_at_capacity(const std::string& long_text) {
    using S = vyr_str_t<N>;
    unsigned char* block = (unsigned char*)malloc(sizeof(S) + kCanaryBytes);
    memset(block, 0xA5, sizeof(S) + kCanaryBytes);
    const unsigned char* canary = block + sizeof(S);
    const char* all = long_text.c_str();
    std::string head = long_text.substr(0, N - 10), fit = long_text.substr(0, N - 1);

    S* s = new (block) S(all);
    check_cut(s->text, s->length, N, canary, long_text, "constructor");
    s = new (block) S();
    s->Setf("%s", all);
    check_cut(s->text, s->length, N, canary, long_text, "Setf");
    s = new (block) S();
    s->Appendf("%s", all); // unset string
    check_cut(s->text, s->length, N, canary, long_text, "Appendf on unset");
    s = new (block) S(head.c_str());
    s->Appendf("%s", all + (N - 10)); // partly filled
    check_cut(s->text, s->length, N, canary, long_text, "Appendf on partly filled");
    s->Appendf("%s", "more"); // full: nothing fits
    check_cut(s->text, s->length, N, canary, long_text, "Appendf on full");
    s = new (block) S(fit.c_str()); // exactly N - 1 fits whole
    check_cut(s->text, s->length, N, canary, long_text, "exact fit");
    free(block);
}

TEST_F(ContainerTest, StringCutAtCapacity) {
    std::string long_text;
    for (int i = 0; long_text.size() < 2000; i++) long_text += "segment" + std::to_string(i) + ";";
    // The capacities the library uses, and two that are not powers of two.
    check_cut_at_capacity<32>(long_text);
    check_cut_at_capacity<33>(long_text);
    check_cut_at_capacity<64>(long_text);
    check_cut_at_capacity<100>(long_text);
    check_cut_at_capacity<128>(long_text);
    check_cut_at_capacity<256>(long_text);
    check_cut_at_capacity<512>(long_text);
}

// ------------------------------------------------------------------------------------------------
// vyr_storage_map_t
// ------------------------------------------------------------------------------------------------

template <typename T>
vyr_storage_map_t<T> empty_map() {
    vyr_storage_map_t<T> map;
    memset(&map, 0, sizeof(map));
    return map;
}

template <typename T>
void expect_pairs_sorted_and_complete(const vyr_storage_map_t<T>& map) {
    ASSERT_EQ(map.map.size, map.data.size);
    std::vector<bool> seen(map.data.size, false);
    for (uint32_t i = 0; i < map.map.size; i++) {
        if (i) {
            ASSERT_LT(map.map[i - 1].key, map.map[i].key) << "pairs out of order at " << i;
        }
        ASSERT_LT(map.map[i].index, map.data.size);
        ASSERT_FALSE(seen[map.map[i].index]) << "index " << map.map[i].index << " used twice";
        seen[map.map[i].index] = true;
    }
}

uint64_t name_key(const char* name) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, name, strlen(name), 0);
}

TEST_F(ContainerTest, MapMissesReturnNone) {
    vyr_storage_map_t<uint32_t> map = empty_map<uint32_t>();
    EXPECT_EQ(map.GetIndex(0ull), VYR_NONE);
    EXPECT_EQ(map.GetIndex(~0ull), VYR_NONE);
    EXPECT_EQ(map.GetIndex("anything"), VYR_NONE);

    for (uint64_t key : {100ull, 300ull, 200ull, 0x8000000000000000ull}) map.SetIndex(key, (uint32_t)key);
    struct Case {
        uint64_t key;
        uint32_t index;
    };
    // Keys compare as unsigned 64-bit numbers: the top bit is the largest, not negative.
    const Case cases[] = {{99, VYR_NONE},  {100, 0},           {150, VYR_NONE}, {200, 2},
                          {300, 1},        {301, VYR_NONE},    {0, VYR_NONE},   {0x8000000000000000ull, 3},
                          {~0ull, VYR_NONE}, {0x7FFFFFFFFFFFFFFFull, VYR_NONE}};
    for (const Case& c : cases) EXPECT_EQ(map.GetIndex(c.key), c.index) << "key " << c.key;
    expect_pairs_sorted_and_complete(map);
    map.free();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.GetIndex(100ull), VYR_NONE);
}

TEST_F(ContainerTest, MapNamesInDescendingKeyOrder) {
    std::vector<std::pair<uint64_t, std::string>> names;
    for (int i = 0; i < 40; i++) {
        std::string name = "Emitter/Sparks " + std::to_string(i);
        names.push_back({name_key(name.c_str()), name});
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    vyr_storage_map_t<uint32_t> map = empty_map<uint32_t>();
    for (uint32_t i = 0; i < names.size(); i++) {
        map.Insert(names[i].second.c_str(), i * 10);
        EXPECT_EQ(map.last_index, i);
    }
    expect_pairs_sorted_and_complete(map);
    EXPECT_EQ(map.GetIndex(names[0].second.c_str()), 0u); // the first inserted, the largest key
    EXPECT_EQ(map.map[map.map.size - 1].index, 0u);
    for (uint32_t i = 0; i < names.size(); i++) {
        uint32_t index = map.GetIndex(names[i].second.c_str());
        ASSERT_EQ(index, i);
        EXPECT_EQ(map.data[index], i * 10);
        EXPECT_EQ(map.GetIndex(names[i].first), i);
    }
#if defined(VYR_HAVE_XXHASH)
    // Names are keyed by XXH64 (seed 0) of their characters, the NUL excluded.
    for (const auto& entry : names) EXPECT_EQ(entry.first, XXH64(entry.second.data(), entry.second.size(), 0));
#endif
    map.free();
}

TEST_F(ContainerTest, MapInsertOverwrites) {
    vyr_storage_map_t<Item> map = empty_map<Item>();
    map.Insert("alpha", item(1));
    map.Insert("beta", item(2));
    map.Insert("gamma", item(3));
    uint32_t index = map.GetIndex("beta");
    Item& stored = map.Insert("beta", item(20));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.map.size, 3u);
    EXPECT_EQ(map.GetIndex("beta"), index);
    EXPECT_EQ(&stored, &map.data[index]);
    EXPECT_EQ(stored.b, 20u);
    EXPECT_EQ(map.last_index, index);

    map.SetIndex(name_key("alpha"), item(10));
    EXPECT_EQ(map.data[map.GetIndex("alpha")].b, 10u);
    EXPECT_EQ(map.data[map.GetIndex("gamma")].b, 3u);

    // A value of the map itself, added under a new key when the data block is full.
    vyr_storage_map_t<Item> full = empty_map<Item>();
    for (uint32_t i = 0; i < 8; i++) full.SetIndex(1000 + i, item(i));
    ASSERT_EQ(full.data.size, full.data.capacity);
    full.SetIndex(5, full.data[3]);
    EXPECT_EQ(full.data[full.GetIndex(5ull)].b, 3u);
    full.SetIndex(1000, full.data[7]); // overwrite with another element
    EXPECT_EQ(full.data[full.GetIndex(1000ull)].b, 7u);
    map.free();
    full.free();
}

TEST_F(ContainerTest, MapRemoveLowersLaterIndexes) {
    vyr_storage_map_t<uint64_t> map = empty_map<uint64_t>();
    const uint64_t keys[] = {50, 10, 40, 20, 30, 60}; // value = key, index = insertion order
    for (uint64_t key : keys) map.SetIndex(key, key);

    EXPECT_FALSE(map.Remove(35)); // absent: nothing changes
    EXPECT_EQ(map.size(), 6u);

    EXPECT_TRUE(map.Remove(40)); // index 2: indexes 3, 4, 5 become 2, 3, 4
    EXPECT_EQ(map.size(), 5u);
    expect_pairs_sorted_and_complete(map);
    EXPECT_EQ(map.GetIndex(40ull), VYR_NONE);
    const uint64_t after[] = {50, 10, 20, 30, 60};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(map.data[i], after[i]);
        EXPECT_EQ(map.GetIndex(after[i]), i);
    }

    EXPECT_TRUE(map.Remove(60)); // the last inserted
    EXPECT_TRUE(map.Remove(50)); // the first inserted
    expect_pairs_sorted_and_complete(map);
    for (uint64_t key : {10ull, 20ull, 30ull}) EXPECT_EQ(map.data[map.GetIndex(key)], key);
    EXPECT_EQ(map.GetIndex(10ull), 0u);
    EXPECT_FALSE(map.Remove(50));

    for (uint64_t key : {20ull, 10ull, 30ull}) EXPECT_TRUE(map.Remove(key));
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.map.size, 0u);
    map.SetIndex(7, 7); // usable again
    EXPECT_EQ(map.GetIndex(7ull), 0u);
    map.free();
}

TEST_F(ContainerTest, MapRemoveKeepsCursorsOnTheirValues) {
    vyr_storage_map_t<uint64_t> map = empty_map<uint64_t>();
    for (uint64_t key = 1; key <= 6; key++) map.SetIndex(key * 100, key);
    map.walk_position = 4; // value 5
    map.last_index = 5;    // value 6
    map.Remove(200);       // index 1
    EXPECT_EQ(map.data[map.walk_position], 5u);
    EXPECT_EQ(map.data[map.last_index], 6u);
    map.Remove(600);       // the last value set
    EXPECT_EQ(map.last_index, VYR_NONE);
    map.walk_position = 0;
    map.Remove(300);
    EXPECT_EQ(map.walk_position, 0u);
    map.free();
}

// Random sets, overwrites and removals against a std::map of key -> value.
TEST_F(ContainerTest, MapMatchesAReferenceModel) {
    std::mt19937_64 engine(12345);
    vyr_storage_map_t<uint64_t> map = empty_map<uint64_t>();
    std::map<uint64_t, uint64_t> model;
    std::vector<uint64_t> insertion_order; // the values' order in data
    for (int step = 0; step < 20000; step++) {
        uint64_t key = engine() % 300;
        if (engine() % 3 == 0) {
            bool present = model.count(key) != 0;
            ASSERT_EQ(map.Remove(key), present);
            if (present) {
                insertion_order.erase(std::find(insertion_order.begin(), insertion_order.end(), key));
                model.erase(key);
            }
        } else {
            uint64_t value = engine();
            if (!model.count(key)) insertion_order.push_back(key);
            model[key] = value;
            EXPECT_EQ(map.SetIndex(key, value), value);
        }
        if (step % 97 == 0) {
            expect_pairs_sorted_and_complete(map);
            ASSERT_EQ(map.size(), model.size());
            for (uint32_t i = 0; i < insertion_order.size(); i++) ASSERT_EQ(map.GetIndex(insertion_order[i]), i);
            for (const auto& [k, v] : model) ASSERT_EQ(map.data[map.GetIndex(k)], v);
        }
    }
    map.free();
}

TEST_F(ContainerTest, FreedContainersLeaveNoBlocks) {
    vyr_memory_snapshot before;
    vyr_CreateMemorySnapshot(&before, (void*)vyr_GetContext()->pools[0]);
    {
        vyr_storage_map_t<vyr_str_t<64>> names = empty_map<vyr_str_t<64>>();
        vyr_vector_t<Item> items = empty_vector<Item>(64);
        vyr_vector_t<vyr_vector_t<uint32_t>> nested = empty_vector<vyr_vector_t<uint32_t>>();
        for (uint32_t i = 0; i < 500; i++) {
            vyr_str_t<64> name;
            name.Setf("node %u", i);
            names.Insert(name.c_str(), name);
            items.push_back(item(i));
            if (i % 50 == 0) nested.push_back(empty_vector<uint32_t>());
            nested[nested.size - 1].push_back(i);
        }
        for (uint32_t i = 0; i < 500; i += 3) {
            vyr_str_t<64> name;
            name.Setf("node %u", i);
            names.Remove(name_key(name.c_str()));
        }
        EXPECT_STREQ(names.data[names.GetIndex("node 499")].c_str(), "node 499");
        EXPECT_EQ(names.GetIndex("node 3"), VYR_NONE);
        for (auto& inner : nested) inner.free(); // freeing a vector never frees what its elements own
        nested.free();
        names.free();
        items.free();
    }
    vyr_memory_snapshot after;
    vyr_CreateMemorySnapshot(&after, (void*)vyr_GetContext()->pools[0]);
    EXPECT_EQ(after.blocks_in_use, before.blocks_in_use);
    EXPECT_EQ(after.used_size, before.used_size);
}

} // namespace
