// vyr_stream_s: the exact size and NUL accounting of Appendf and AddLine and their growth, SetText's
// block reuse, ReadLine over CRLF, empty lines and a missing final line feed, bounded byte reads and
// writes, copies, reading whole files (empty, missing, not a regular file, too big), and a failed
// allocation leaving the stream as it was; the text splitter's rules and the name and line helpers.

#include <gtest/gtest.h>

#include "support/vyr/file_support.h"
#include "support/vyr/test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace {

using StreamTest = test_kit::ContextTest;

vyr_stream_s empty_stream() {
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    return stream;
}

// The stream's bytes in use, NULs included.
std::string stream_bytes_of(const vyr_stream_s& stream) {
    return stream.data ? std::string(stream.data, stream.size) : std::string();
}

std::string stream_text_of(vyr_line_t line) {
    return std::string(line.start, line.length);
}

using test_kit::temporary_folder;

// ------------------------------------------------------------------------------------------------
// Appending and lines
// ------------------------------------------------------------------------------------------------

TEST_F(StreamTest, AppendfCountsOneNulAndContinuesOverIt) {
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.Appendf("%s", "hello"));
    EXPECT_EQ(stream_bytes_of(s), std::string("hello\0", 6));
    EXPECT_EQ(s.capacity, 6u); // 0 + new size
    ASSERT_TRUE(s.Appendf("%d%c", 42, '!'));
    EXPECT_EQ(stream_bytes_of(s), std::string("hello42!\0", 9));
    EXPECT_EQ(s.capacity, 15u); // the capacity was not above 9: 6 + 9

    // Nothing to append changes nothing.
    char* block = s.data;
    EXPECT_TRUE(s.Appendf(""));
    EXPECT_TRUE(s.Appendf("%s", ""));
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(stream_bytes_of(s), std::string("hello42!\0", 9));

    // An appended text that fits leaves the block in place; bytes after the NUL stay zero.
    ASSERT_TRUE(s.Appendf("ab"));
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.size, 11u);
    for (uint64_t i = s.size; i < s.capacity; i++) EXPECT_EQ(s.data[i], 0);
    s.Free();
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size | s.capacity | s.position, 0u);
}

TEST_F(StreamTest, AddLineEndsEachLineWithAFeedAndOneNul) {
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.AddLine("%s=%s", "a", "1"));
    EXPECT_EQ(s.capacity, 10u); // twice the format's length, reserved for the first line
    EXPECT_EQ(stream_bytes_of(s), std::string("a=1\n\0", 5));
    ASSERT_TRUE(s.AddLine("%s=%s", "bb", "22"));
    EXPECT_EQ(stream_bytes_of(s), std::string("a=1\nbb=22\n\0", 11)); // size = characters + 1
    EXPECT_EQ(s.capacity, 20u);

    // Empty lines, including the very first one on a stream without a block.
    vyr_stream_s e = empty_stream();
    ASSERT_TRUE(e.AddLine(""));
    EXPECT_EQ(stream_bytes_of(e), std::string("\n\0", 2));
    ASSERT_TRUE(e.AddLine("%s", ""));
    ASSERT_TRUE(e.Appendf("x"));
    ASSERT_TRUE(e.AddLine("y"));
    EXPECT_EQ(stream_bytes_of(e), std::string("\n\nxy\n\0", 6));

    // An empty stream that already has a block starts over at offset 0.
    vyr_stream_s r = empty_stream();
    ASSERT_TRUE(r.Reserve(64));
    ASSERT_TRUE(r.AddLine("%u", 7u));
    EXPECT_EQ(stream_bytes_of(r), std::string("7\n\0", 3));
    EXPECT_EQ(r.capacity, 64u);

    // A long line built up over many growths keeps every byte.
    vyr_stream_s big = empty_stream();
    std::string expected;
    for (int i = 0; i < 500; i++) {
        ASSERT_TRUE(big.AddLine("line %d %s", i, std::string((size_t)(i % 37), 'x').c_str()));
        expected += "line " + std::to_string(i) + " " + std::string((size_t)(i % 37), 'x') + "\n";
    }
    EXPECT_EQ(stream_bytes_of(big), expected + std::string(1, '\0'));
    s.Free();
    e.Free();
    r.Free();
    big.Free();
}

TEST_F(StreamTest, SetTextReusesABlockThatFits) {
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.SetText("hello"));
    EXPECT_EQ(s.size, 6u);
    EXPECT_EQ(s.capacity, 6u);
    char* block = s.data;

    s.position = 3;
    ASSERT_TRUE(s.SetText("world")); // capacity == length + 1: same block, position kept
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.position, 3u);
    EXPECT_EQ(stream_bytes_of(s), std::string("world\0", 6));

    ASSERT_TRUE(s.SetText(s.data + 2)); // its own text
    EXPECT_EQ(stream_bytes_of(s), std::string("rld\0", 4));

    ASSERT_TRUE(s.SetText("a longer text")); // a new block, position reset
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.capacity, 14u);
    EXPECT_EQ(stream_bytes_of(s), std::string("a longer text\0", 14));
    s.Free();
}

TEST_F(StreamTest, ReserveIsExactAndKeepsTheBytes) {
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.SetText("abc"));
    s.position = 2;
    ASSERT_TRUE(s.Reserve(3)); // below the capacity: nothing happens
    EXPECT_EQ(s.capacity, 4u);
    ASSERT_TRUE(s.Reserve(100));
    EXPECT_EQ(s.capacity, 100u);
    EXPECT_EQ(s.size, 4u);
    EXPECT_EQ(s.position, 2u);
    EXPECT_EQ(((uintptr_t)s.data) % 16, 0u);
    EXPECT_EQ(stream_bytes_of(s), std::string("abc\0", 4));
    for (int i = 4; i < 100; i++) ASSERT_EQ(s.data[i], 0);
    s.Free();
}

// ------------------------------------------------------------------------------------------------
// Reading lines and bytes
// ------------------------------------------------------------------------------------------------

TEST_F(StreamTest, ReadLineSplitsAtFeedsAndDropsOneCarriageReturn) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {std::string("a\r\nbc\r\n\0", 8), {"a", "bc"}},
        {std::string("a\n\nb", 4), {"a", "", "b"}},      // an empty line between two feeds
        {std::string("last", 4), {"last"}},              // no final feed, no NUL
        {std::string("first\nlast\0", 11), {"first", "last"}},
        {std::string("\0", 1), {}},                      // only a NUL: no line at all
        {std::string("x\r\r\n\r\n", 6), {"x\r", ""}},    // only one carriage return goes
        {std::string("\n", 1), {""}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}}, // a NUL inside the text is a character
    };
    for (const Case& c : cases) {
        vyr_stream_s s = empty_stream();
        ASSERT_TRUE(vyr__copy_data_to_stream(&s, c.bytes.data(), c.bytes.size()));
        for (const std::string& expected : c.lines) {
            vyr_line_t line = s.ReadLine();
            ASSERT_NE(line.start, nullptr) << "an empty line is not the end marker";
            EXPECT_EQ(line.end - line.start, (ptrdiff_t)line.length);
            EXPECT_EQ(stream_text_of(line), expected);
        }
        vyr_line_t end = s.ReadLine();
        EXPECT_EQ(end.start, nullptr);
        EXPECT_EQ(end.end, nullptr);
        EXPECT_EQ(end.length, 0u);
        EXPECT_EQ(s.ReadLine().start, nullptr); // and stays at the end
        s.Free();
    }
    vyr_stream_s none = empty_stream(); // no block
    EXPECT_EQ(none.ReadLine().start, nullptr);
}

TEST_F(StreamTest, ByteReadsAndWritesStayWithinTheSize) {
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.Reserve(16));
    s.size = 10;
    const char bytes[] = "0123456789";
    ASSERT_TRUE(s.Write(bytes, 6));
    EXPECT_FALSE(s.Write(bytes, 5)); // 6 + 5 > 10: nothing written, position kept
    EXPECT_EQ(s.position, 6u);
    ASSERT_TRUE(s.Write(bytes + 6, 4));
    EXPECT_EQ(s.position, 10u);
    EXPECT_FALSE(s.Write(bytes, 1));

    s.position = 0;
    char out[16] = {};
    ASSERT_TRUE(s.Read(out, 4));
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_FALSE(s.Read(out, 7));
    EXPECT_EQ(s.position, 4u);
    EXPECT_FALSE(s.Read(out, UINT64_MAX)); // no wrap-around
    ASSERT_TRUE(s.Read(out, 6));
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_TRUE(s.Read(out, 0));

    s.size = 1000; // a size past the block never lets a write run over it
    s.position = 12;
    EXPECT_FALSE(s.Write(bytes, 8));
    s.Free();
}

// ------------------------------------------------------------------------------------------------
// Copies, streams of their own, files
// ------------------------------------------------------------------------------------------------

TEST_F(StreamTest, CopiesAreExactSizedAndIndependent) {
    vyr_stream_s source = empty_stream();
    vyr_stream_s copy = empty_stream();
    ASSERT_TRUE(source.Reserve(64));
    ASSERT_TRUE(source.SetText("payload"));
    source.position = 5;
    ASSERT_TRUE(copy.SetText("old contents here"));
    copy.position = 3;

    ASSERT_TRUE(vyr__copy_stream(&copy, &source));
    EXPECT_EQ(copy.size, 8u);
    EXPECT_EQ(copy.capacity, 8u);
    EXPECT_EQ(copy.position, 0u);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(stream_bytes_of(copy), stream_bytes_of(source));

    ASSERT_TRUE(vyr__copy_data_to_stream(&copy, copy.data + 3, 4)); // from its own block
    EXPECT_EQ(stream_bytes_of(copy), std::string("load"));

    vyr_stream_s nothing = empty_stream();
    ASSERT_TRUE(vyr__copy_stream(&copy, &nothing));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.size, 0u);

    vyr_stream_s* own = vyr__create_stream();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->tag, VYR_STREAM_TAG);
    EXPECT_EQ(own->size | own->capacity | own->position, 0u);
    ASSERT_TRUE(own->AddLine("x"));
    vyr__free_stream(own); // the block and the record
    vyr__free_stream(&source); // untagged: left alone
    EXPECT_NE(source.data, nullptr);
    source.Free();
}

TEST_F(StreamTest, ReadEntireFile) {
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::string empty = folder.at("empty"), text = folder.at("text");
    ASSERT_TRUE(test_kit::WriteFile(empty, ""));
    ASSERT_TRUE(test_kit::WriteFile(text, "line 1\r\nline 2"));

    struct Case {
        std::string path;
        bool add_nul;
        std::string bytes; // what the stream holds afterwards
    };
    const Case cases[] = {
        {empty, true, std::string("\0", 1)},
        {empty, false, ""},
        {text, true, std::string("line 1\r\nline 2\0", 15)},
        {text, false, "line 1\r\nline 2"},
    };
    for (const Case& c : cases) {
        vyr_stream_s s = empty_stream();
        vyr__read_entire_file(c.path.c_str(), &s, c.add_nul);
        EXPECT_EQ(stream_bytes_of(s), c.bytes) << c.path << " " << c.add_nul;
        s.Free();
    }

    // A stream big enough keeps its block (and its position); a small one gets an exact block.
    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.Reserve(100));
    char* block = s.data;
    vyr__read_entire_file(text.c_str(), &s, true);
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.ReadLine().length, 6u);
    EXPECT_EQ(stream_text_of(s.ReadLine()), "line 2");
    s.Free();

    // What cannot be read leaves the stream untouched: a missing file, a folder, and a file too
    // big for one block (a sparse file, so no disk space is used).
    std::string huge = folder.path + "/huge";
    int descriptor = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, 5ll << 30), 0);
    close(descriptor);
    for (std::string path : {folder.path + "/missing", folder.path, huge}) {
        vyr_stream_s kept = empty_stream();
        ASSERT_TRUE(kept.SetText("kept"));
        kept.position = 2;
        char* before = kept.data;
        vyr__read_entire_file(path.c_str(), &kept, true);
        EXPECT_EQ(kept.data, before) << path;
        EXPECT_EQ(stream_bytes_of(kept), std::string("kept\0", 5)) << path;
        EXPECT_EQ(kept.position, 2u);
        kept.Free();
    }

    EXPECT_TRUE(vyr__path_is_folder(folder.path.c_str()));
    EXPECT_FALSE(vyr__path_is_folder(text.c_str()));
    EXPECT_FALSE(vyr__path_is_folder((folder.path + "/missing").c_str()));
    EXPECT_EQ(vyr__open_file((folder.path + "/missing").c_str(), "rb"), nullptr);
}

// ------------------------------------------------------------------------------------------------
// Failed allocations
// ------------------------------------------------------------------------------------------------

// A host that gives the first pool and refuses every later one, so the library runs out.
void* first_pool_only(void* user_data, size_t size, size_t) {
    int* calls = (int*)user_data;
    return (*calls)++ == 0 ? malloc(size) : nullptr;
}
void host_free(void*, void* pointer, size_t, size_t) {
    free(pointer);
}

TEST(StreamOutOfMemory, AFailedGrowthLeavesTheStreamAsItWas) {
    int calls = 0;
    vyr_host_allocator_s host = {&calls, first_pool_only, host_free};
    ASSERT_NE(vyr_InitialiseVyrelightMemory(1 << 20, &host), nullptr);
    int32_t blocks = vyrGetAllocator()->blocks_in_use;

    vyr_stream_s s = empty_stream();
    ASSERT_TRUE(s.AddLine("first"));
    std::string piece(64 * 1024, 'p');
    while (s.Appendf("%s", piece.c_str())) {
    }
    // The append that failed changed nothing; nor do the other operations that would need more.
    vyr_stream_s before = s;
    std::string contents = stream_bytes_of(s);
    std::string too_big(4 * s.capacity, 'q');
    EXPECT_FALSE(s.Appendf("%s", piece.c_str()));
    EXPECT_FALSE(s.AddLine("%s", piece.c_str()));
    EXPECT_FALSE(s.SetText(too_big.c_str()));
    EXPECT_FALSE(s.Reserve(VYR_MAXIMUM_BLOCK_SIZE + 16));
    EXPECT_FALSE(s.Reserve(s.capacity * 4));
    vyr_stream_s copy = empty_stream();
    ASSERT_TRUE(copy.SetText("small"));
    EXPECT_FALSE(vyr__copy_stream(&copy, &s));
    EXPECT_EQ(stream_bytes_of(copy), std::string("small\0", 6));
    EXPECT_EQ(s.data, before.data);
    EXPECT_EQ(s.size, before.size);
    EXPECT_EQ(s.capacity, before.capacity);
    EXPECT_EQ(s.position, before.position);
    EXPECT_EQ(stream_bytes_of(s), contents);

    // A first line whose reservation fails leaves an empty stream without a block.
    vyr_stream_s fresh = empty_stream();
    std::string long_format(2 * s.capacity, 'f');
    EXPECT_FALSE(fresh.AddLine(long_format.c_str()));
    EXPECT_EQ(fresh.data, nullptr);
    EXPECT_EQ(fresh.size | fresh.capacity, 0u);

    s.Free();
    copy.Free();
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks);
    vyr__release_context_memory(false);
}

// ------------------------------------------------------------------------------------------------
// Splitting and names
// ------------------------------------------------------------------------------------------------

TEST_F(StreamTest, SplitterRules) {
    struct Case {
        std::string text;
        char delimiter;
        uint64_t length; // 0: the whole text
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {",a,,b,", ',', 0, {",a", ",b"}}, // leading and doubled delimiters start the next piece
        {"a,b", ',', 0, {"a", "b"}},
        {"abc", ',', 0, {"abc"}},
        {"", ',', 0, {}},
        {",,,", ',', 0, {",", ","}},
        {std::string("a\0b,c", 5), ',', 0, {"ab", "c"}}, // NULs skipped
        {std::string("a\0b", 3), '\0', 0, {"ab"}},        // a NUL delimiter splits nothing
        {"a b c", ' ', 3, {"a", "b"}},                     // only the first `length` characters
        {"x y", ' ', 0, {"x", "y"}},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 2; variant++) {
            vyr_vector_t<vyr_str_t<256>> pieces;
            memset((void*)&pieces, 0, sizeof(pieces));
            uint64_t length = c.length ? c.length : c.text.size();
            if (variant == 0) vyr__split_string_stack(c.text.data(), length, &pieces, c.delimiter);
            else vyr__split_string_vec(c.text.data(), length, &pieces, c.delimiter);
            ASSERT_EQ(pieces.size, c.pieces.size()) << "\"" << c.text << "\"";
            for (uint32_t i = 0; i < pieces.size; i++) {
                EXPECT_STREQ(pieces[i].c_str(), c.pieces[i].c_str());
                EXPECT_EQ(pieces[i].length, c.pieces[i].size() + 1);
            }
            pieces.free();
        }
    }

    // A piece longer than 255 characters is cut, and the next piece is whole.
    std::string text = std::string(300, 'z') + ";tail";
    vyr_vector_t<vyr_str_t<256>> pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    vyr__split_string_stack(text.data(), text.size(), &pieces, ';');
    ASSERT_EQ(pieces.size, 2u);
    EXPECT_EQ(pieces[0].length, 256u);
    EXPECT_EQ(std::string(pieces[0].c_str()), std::string(255, 'z'));
    EXPECT_STREQ(pieces[1].c_str(), "tail");
    pieces.free();
}

TEST_F(StreamTest, NameAndLineHelpers) {
    struct PathCase {
        const char* path;
        const char* name; // null: unset
    };
    const PathCase paths[] = {
        {"folder/effects/fire.vyr", "fire.vyr"},
        {"folder/effects/", "effects"},
        {"/root//x", "x"},
        {"plain", "plain"},
        {"back\\slash", "back\\slash"}, // only the forward slash separates
        {"/", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const PathCase& c : paths) {
        vyr_str_t<64> name = vyr__get_name_from_path(c.path);
        if (!c.name) {
            EXPECT_EQ(name.length, 0u) << (c.path ? c.path : "(null)");
        } else {
            EXPECT_STREQ(name.c_str(), c.name);
            EXPECT_EQ(name.length, strlen(c.name) + 1);
        }
    }
    std::string long_path = "a/" + std::string(100, 'n');
    vyr_str_t<64> cut = vyr__get_name_from_path(long_path.c_str());
    EXPECT_EQ(cut.length, 64u);
    EXPECT_EQ(std::string(cut.c_str()), std::string(63, 'n'));

    struct UintCase {
        const char* text;
        uint32_t length;
        bool is_uint;
    };
    const UintCase numbers[] = {{"0", 1, true}, {"1234567890", 10, true}, {"12a", 3, false}, {"-1", 2, false},
                                {" 1", 2, false}, {"", 0, false}, {"12x", 2, true}};
    for (const UintCase& c : numbers) {
        vyr_line_t line = {c.text, c.text + c.length, c.length};
        EXPECT_EQ(vyr__line_is_uint(line), c.is_uint) << c.text;
    }
    EXPECT_FALSE(vyr__line_is_uint(vyr_line_t{nullptr, nullptr, 0}));

    struct MatchCase {
        const char* a;
        const char* b;
        bool match;
    };
    const MatchCase matches[] = {{"Fire", "fIRE", true}, {"fire", "fire2", false}, {"", "", true},
                                 {"a_B", "A_b", true},   {"\xC3\x89", "\xC3\xA9", false}, {"ab", "a", false}};
    for (const MatchCase& c : matches) EXPECT_EQ(vyr__names_match_ignoring_case(c.a, c.b), c.match) << c.a << " " << c.b;

    vyr_vector_t<vyr_str_t<256>> names;
    memset((void*)&names, 0, sizeof(names));
    for (const char* n : {"Smoke.png", "smoke.PNG", "fire.png", "smoke.png2"}) names.push_back(vyr_str_t<256>(n));
    EXPECT_EQ(CountMatchingNames(&names, "SMOKE.png"), 2u);
    EXPECT_EQ(CountMatchingNames(&names, "spark.png"), 0u);
    names.free();
}

} // namespace
