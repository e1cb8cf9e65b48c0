// The key=value data file: the dictionary's keys and kinds; the value operations; the reader's line
// rules as a table of inputs and resulting stores (including long lines that must not inject a
// setting, carriage returns, NULs and the splitter's "=" rules); reading in pieces; the writer's
// exact text, a settings round trip through a file (a value of the longest length, a whole path, a "%", an unknown key,
// CRLF), saves and loads that fail; and numbers under a comma-decimal process locale.

#include <gtest/gtest.h>

#include "support/comma_locale.h"

#include "support/vyr/file_support.h"
#include "support/vyr/test_support.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vyrelight.h"

using namespace std::string_literals;

namespace {

using store_t = vyr_storage_map_t<vyr_data_entry_s>;

// Keys the tests add to the dictionary, as the editor adds its settings keys.
const std::string long_key(63, 'k');
constexpr size_t kText = VYR_DATA_TEXT_CHARACTERS; // the longest text value: a whole path
const char* const color_key = "grid_color";
const char* const setting_key = "window_title";

using test_kit::ReadFile;
// ASSERT_TRUE needs a function returning void. A failure returns from this helper only; the
// calling test carries on, already marked as failed.
void write_file(const std::string& path, const std::string& bytes) { ASSERT_TRUE(test_kit::WriteFile(path, bytes)); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not matched again. With "\n" to "\r\n", a match at 3 puts the new line feed at 4 and the
    // search goes on from 5.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// One line per entry, "key kind:value", in store order; also checks the fields a kind ties together.
std::string describe(const store_t& store) {
    std::string out;
    for (const vyr_data_entry_s& e : store.data) {
        char value[96];
        switch (e.kind) {
        case vyr_data_type_text:
            // A text's length counts its terminating zero: "abc" has 4 and an empty text has 1.
            // Length 0 is left for entries that hold no text.
            EXPECT_EQ(e.text_value.length, strlen(e.text_value.text) + 1) << e.key.text;
            snprintf(value, sizeof(value), "text:");
            break;
        case vyr_data_type_int:
            EXPECT_EQ(e.flag_value, e.signed_value != 0) << e.key.text;
            snprintf(value, sizeof(value), "int:%d", e.signed_value);
            break;
        case vyr_data_type_float:
            snprintf(value, sizeof(value), "float:%g", e.float_value);
            break;
        case vyr_data_type_bool:
            EXPECT_EQ(e.signed_value, e.flag_value ? 1 : 0) << e.key.text;
            snprintf(value, sizeof(value), "bool:%d", e.flag_value ? 1 : 0);
            break;
        case vyr_data_type_color:
            // A colour's 32 bits are also kept in the signed field, so 4278190335 reads there as
            // -16776961. The cast compares the bits, not the signed number.
            EXPECT_EQ((uint32_t)e.signed_value, e.color_value) << e.key.text;
            EXPECT_EQ(e.flag_value, e.color_value != 0) << e.key.text;
            snprintf(value, sizeof(value), "color:%u", e.color_value);
            break;
        default:
            snprintf(value, sizeof(value), "kind%u", (unsigned)e.kind);
        }
        if (e.kind != vyr_data_type_text) {
            // An entry that was a text before and has been given another kind must not keep its
            // old length.
            EXPECT_EQ(e.text_value.length, 0u) << e.key.text;
        }
        out += std::string(e.key.text) + " " + value;
        // The text is appended straight from the entry, so its length is not bounded by the small
        // value buffer.
        if (e.kind == vyr_data_type_text) out += e.text_value.text;
        out += "\n";
    }
    return out;
}

// Gives each test a dictionary with three added keys, an empty store and a temporary folder. The
// helpers run text through the reader into the store and take the writer's text back out of it.
class DataFileTest : public test_kit::ContextTest {
protected:
    void SetUp() override {
        test_kit::ContextTest::SetUp();
        // Both structures have to begin as zero bytes; the cast to void* keeps the compiler from
        // warning about clearing a class type.
        memset((void*)&dictionary, 0, sizeof(dictionary));
        memset((void*)&store, 0, sizeof(store));
        vyr__initialise_dictionary(&dictionary);
        // The added keys must go in after the dictionary is initialised, since initialising
        // empties the key map.
        dictionary.kinds.Insert(long_key.c_str(), vyr_data_type_text);
        dictionary.kinds.Insert(color_key, vyr_data_type_color);
        dictionary.kinds.Insert(setting_key, vyr_data_type_text);
        ASSERT_FALSE(folder.path.empty());
    }
    void TearDown() override {
        // The store and dictionary give back their memory before the base TearDown, which checks
        // the number of blocks still held.
        store.free();
        vyr__free_dictionary(&dictionary);
        test_kit::ContextTest::TearDown();
    }
    std::string path(const char* name) const { return folder.at(name); }
    // The size is passed along with the data, so a NUL inside the text reaches the reader instead
    // of ending the input.
    void parse(const std::string& text) { vyr__parse_data_text(&dictionary, &store, text.data(), text.size()); }
    std::string written() {
        vyr_stream_s stream;
        memset((void*)&stream, 0, sizeof(stream));
        EXPECT_TRUE(vyr__write_data_text(&store, &stream));
        // The stream's size includes one closing byte that is not part of the text, hence the
        // minus one. A stream that was never written to has size 0 and must not reach that
        // subtraction.
        std::string text = stream.size ? std::string(stream.data, stream.size - 1) : std::string();
        stream.Free();
        return text;
    }

    vyr_data_types_dictionary_s dictionary;
    store_t store;
    test_kit::temporary_folder folder;
};

// ------------------------------------------------------------------------------------------------
// The dictionary
// ------------------------------------------------------------------------------------------------

TEST_F(DataFileTest, DictionaryHoldsEveryKeyWithItsKind) {
    vyr_data_types_dictionary_s fresh;
    memset((void*)&fresh, 0, sizeof(fresh));
    EXPECT_EQ(fresh.initialised, 0u);
    vyr__initialise_dictionary(&fresh);
    EXPECT_EQ(fresh.initialised, 1u);

    // Every listed key is distinct (the four keys the list enters twice count once).
    EXPECT_EQ(fresh.kinds.size(), (uint32_t)VYR_DATA_DICTIONARY_KEYS);
    EXPECT_EQ(fresh.kinds.map.size, (uint32_t)VYR_DATA_DICTIONARY_KEYS);
    std::map<uint32_t, uint32_t> per_kind;
    for (vyr_data_type kind : fresh.kinds.data) per_kind[kind]++;
    // Maps each kind's number to how many keys have it, so renumbering a kind fails here as surely
    // as adding a key. The counts add up to 354; a new key has to raise both its kind's count and
    // VYR_DATA_DICTIONARY_KEYS.
    const std::map<uint32_t, uint32_t> expected = {{0, 1}, {1, 17}, {2, 53}, {3, 90}, {5, 69}, {7, 3},
                                                   {8, 2}, {9, 1}, {10, 106}, {11, 12}};
    EXPECT_EQ(per_kind, expected);

    struct Case {
        const char* key;
        int kind; // -1: unknown
    };
    // Lookups are exact: "Name" and "name " are unknown although "name" is listed, while both
    // spellings of the overall scale keys are present. "grid_color" is unknown because only the
    // fixture's dictionary had it added, not this fresh one.
    const Case cases[] = {
        {"name", 0}, {"version", 2}, {"total_sprites", 2}, {"animation_flags", 2}, {"blend_mode", 1},
        {"preview_camera_view_mode", 1}, {"sprite_data_extra_frames_count", 2}, {"image_handle_x", 3},
        {"preview_effect_z_offset", 3}, {"disable_billboard", 5}, {"preview_attach_effect_to_camera", 5},
        {"image_hash", 7}, {"path_hash", 7}, {"min_corner", 8}, {"handle", 9}, {"global_life", 10},
        {"global_overall_scale", 10}, {"global_overal_scale", 10}, {"overtime_overall_scale", 10},
        {"overtime_overal_scale", 10}, {"overtime_clip_end", 10}, {"propery_emitter_roll", 11},
        {"keyframe_translate_z", 11}, {"Name", -1}, {"name ", -1}, {"", -1}, {"grid_color", -1},
    };
    for (const Case& c : cases) {
        vyr_data_type kind = vyr_data_type_unused;
        bool known = vyr__get_data_type(&fresh, c.key, strlen(c.key), &kind);
        EXPECT_EQ(known, c.kind >= 0) << c.key;
        if (known) {
            EXPECT_EQ((int)kind, c.kind) << c.key;
        }
    }
    // By length: the first four characters of "namespace" are "name".
    vyr_data_type kind;
    // The lookup goes by the given length and does not look for a terminating zero, so a key can
    // be looked up in the middle of a longer text.
    EXPECT_TRUE(vyr__get_data_type(&fresh, "namespace", 4, &kind));

    // Initialising again starts from an empty key map and keeps its memory.
    fresh.kinds.Insert("window_width", vyr_data_type_int);
    const vyr_data_type* block = fresh.kinds.data.data;
    vyr__initialise_dictionary(&fresh);
    EXPECT_EQ(fresh.kinds.size(), (uint32_t)VYR_DATA_DICTIONARY_KEYS);
    EXPECT_EQ(fresh.kinds.data.data, block);
    // Initialising again drops the keys added by a caller, so they have to be inserted anew
    // afterwards.
    EXPECT_FALSE(vyr__get_data_type(&fresh, "window_width", 12, &kind));
    vyr__free_dictionary(&fresh);
    EXPECT_EQ(fresh.initialised, 0u);
}

TEST_F(DataFileTest, ContextDictionaryIsFreedWithTheContext) {
    vyr_storage_s* context = vyr_GetContext();
    // Creating the context leaves its dictionary unfilled; it is filled on first use.
    EXPECT_EQ(context->data_types.initialised, 0u);
    vyr__initialise_dictionary(&context->data_types);
    EXPECT_EQ(context->data_types.kinds.size(), (uint32_t)VYR_DATA_DICTIONARY_KEYS);
    // TearDown checks the block count after freeing, as the library's end does.
    vyr__free_dictionary(&context->data_types);
}

TEST_F(DataFileTest, FirstUseFromSeveralThreadsFillsTheContextDictionaryOnceAndLooksUpSafely) {
    vyr_storage_s* context = vyr_GetContext();
    // The race below is only tested if no earlier use has filled the dictionary already.
    ASSERT_EQ(context->data_types.initialised, 0u);
    // Four readers start their first files at once: one fills the dictionary, all then look keys
    // up side by side (TSan sees any shared scratch written by a lookup).
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        // The thread number is captured by value because the loop goes on changing t; the counters
        // are captured by reference and outlive the threads, which are joined below.
        readers.emplace_back([&wrong, t] {
            // Each thread asks for the dictionary itself, so the first fill may be contested. A
            // count above 0 means a null dictionary, a listed key not found or an unlisted one
            // found.
            vyr_data_types_dictionary_s* dictionary = vyr__context_dictionary();
            for (int round = 0; round < 2000; round++) {
                vyr_data_type kind;
                if (!dictionary || !vyr__get_data_type(dictionary, "name", 4, &kind)) wrong[t]++;
                if (dictionary && vyr__get_data_type(dictionary, "no_such_key", 11, &kind)) wrong[t]++;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    // Had two threads each filled it without the other noticing, keys could be missing or doubled;
    // the exact size shows a single complete fill.
    EXPECT_EQ(context->data_types.kinds.size(), (uint32_t)VYR_DATA_DICTIONARY_KEYS);
    vyr__free_dictionary(&context->data_types);
}

// ------------------------------------------------------------------------------------------------
// Values of a store
// ------------------------------------------------------------------------------------------------

TEST_F(DataFileTest, AddsBuildWholeEntriesInPlace) {
    EXPECT_TRUE(vyr__add_data_value_int(&store, "a", -5));
    EXPECT_TRUE(vyr__add_data_value_str(&store, "b", "text\r\n\n"));
    EXPECT_TRUE(vyr__add_data_value_bool(&store, "c", true));
    // Red goes into the lowest byte and alpha into the highest: 1 + 2*256 + 3*65536 + 4*16777216 =
    // 67305985, which is 0x04030201.
    EXPECT_TRUE(vyr__add_color_value(&store, "d", vyr_rgba8_s{1, 2, 3, 4}));
    EXPECT_TRUE(vyr__add_data_value_float(&store, "e", 0.25f));
    EXPECT_EQ(describe(store), "a int:-5\nb text:text\nc bool:1\nd color:67305985\ne float:0.25\n");
    EXPECT_EQ(vyr__get_data_color_value(&store, "d"), 0x04030201u);
    EXPECT_FLOAT_EQ(vyr__get_data_float_value(&store, "e"), 0.25f);
    EXPECT_STREQ(vyr__get_data_str_value(&store, "b"), "text");

    // Another add on a key changes its kind and keeps its position; the old fields are gone.
    EXPECT_TRUE(vyr__add_data_value_str(&store, "a", "now text"));
    EXPECT_TRUE(vyr__add_data_value_int(&store, "b", 0));
    EXPECT_TRUE(vyr__add_data_value_bool(&store, "d", false));
    EXPECT_EQ(describe(store), "a text:now text\nb int:0\nc bool:1\nd bool:0\ne float:0.25\n");
    EXPECT_EQ(store.data[1].text_value.length, 0u);

    // Texts: cut at VYR_DATA_TEXT_CHARACTERS (a whole path), line breaks at the end dropped down to an empty text.
    struct Text {
        std::string in;
        std::string stored;
    };
    // Cutting comes before dropping line breaks. In the last row the text is cut just after its
    // "\r", which then goes too and leaves kText - 1 characters. A line feed in the middle of a
    // text, as in "a\nb", is stored as it is.
    const Text texts[] = {
        {"", ""}, {"\r\n\r", ""}, {"\n", ""}, {"a\nb\r", "a\nb"}, {" x \r\r", " x "},
        {std::string(kText + 89, 'y'), std::string(kText, 'y')}, {std::string(kText - 1, 'y') + "\r" + "zz", std::string(kText - 1, 'y')},
    };
    for (const Text& t : texts) {
        ASSERT_TRUE(vyr__add_data_value_str(&store, "t", t.in.c_str()));
        EXPECT_EQ(std::string(vyr__get_data_str_value(&store, "t")), t.stored);
        EXPECT_EQ(store.data[store.GetIndex("t")].text_value.length, t.stored.size() + 1);
    }
    // A null text is accepted as a value, unlike the null key further down, which is refused.
    EXPECT_TRUE(vyr__add_data_value_str(&store, "t", nullptr));

    // Keys that a written line could not give back are refused; the store is unchanged.
    const uint32_t size = store.size();
    // One character over the longest key: 63 characters and the terminating zero fill the 64 of a
    // key field, and long_key shows that 63 are still accepted.
    const std::string too_long(64, 'q');
    // An "=" in a key would move the place where a line is split, and a line break would end the
    // line early. The empty key is refused as well.
    for (const char* key : {"", "a=b", "=a", "a\nb", "a\r", too_long.c_str()})
        EXPECT_FALSE(vyr__add_data_value_int(&store, key, 1)) << key;
    EXPECT_FALSE(vyr__add_data_value_str(&store, nullptr, "x"));
    EXPECT_EQ(store.size(), size);
    EXPECT_TRUE(vyr__add_data_value_int(&store, long_key.c_str(), 1));

    // Missing keys read as empty values.
    EXPECT_FALSE(vyr__has_data_value(&store, "missing"));
    EXPECT_TRUE(vyr__has_data_value(&store, "a"));
    EXPECT_STREQ(vyr__get_data_str_value(&store, "missing"), "");
    EXPECT_EQ(vyr__get_data_color_value(&store, "missing"), 0u);
    // A missing number reads as 0, just as a stored 0 does, so a caller that has to tell them
    // apart must ask vyr__has_data_value first.
    EXPECT_EQ(vyr__get_data_float_value(&store, "missing"), 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Reading
// ------------------------------------------------------------------------------------------------

// The store every reading case starts from: defaults that the file reads over.
void put_defaults(store_t* store) {
    vyr__add_data_value_float(store, "zoom", 1.0f);
    vyr__add_data_value_str(store, "name", "start");
}

// What describe() gives for put_defaults(); the two must be changed together, as most cases build
// their expected store from this text.
const std::string defaults = "zoom float:1\nname text:start\n";

struct ReadCase {
    const char* what;
    // A std::string rather than a C string, because one case holds NULs, which the s suffix on its
    // literal keeps.
    std::string input;
    std::string store; // describe() of the store afterwards
};

std::vector<ReadCase> read_cases() {
    // Exactly as long as a stored text may be, so cases that go past it show what the reader cuts.
    const std::string longest(kText, 'a');
    // Numbers wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 4294967296 as a boolean
    // gives false. In the long value cases a second "=" refuses the line while it is near enough
    // to be seen: at index kText + 10 it leaves the name alone. At kText + 204 it lies in the
    // dropped part, so the name is stored, cut to kText characters. In neither case may the tail
    // be taken for a line of its own.
    return {
        {"empty file", "", defaults},
        {"only empty lines", "\n\n\r\n\n", defaults},
        {"a value replaces a default in place", "zoom=2.5\n", "zoom float:2.5\nname text:start\n"},
        {"new keys are appended in file order; the last line needs no line feed", "blend_mode=3\nloop=1\nzoom=0.5",
         "zoom float:0.5\nname text:start\nblend_mode int:3\nloop bool:1\n"},
        {"the later of two lines wins", "name=a\nname=b\n", "zoom float:1\nname text:b\n"},
        {"nothing after the =", "name=\n", defaults},
        {"two = in a row keep the second", "name==b\n", "zoom float:1\nname text:=b\n"},
        {"a further = inside the value", "name=a=b\n", defaults},
        {"a = at the end closes the value", "name=a=\n", "zoom float:1\nname text:a\n"},
        {"a value of its own after that", "name=a==\n", defaults},
        {"a blank before the =", "name =x\n", defaults},
        {"a blank before the key", " name=x\n", defaults},
        {"a = before the key", "=name=x\n", defaults},
        {"no =, a lone =, and lines after them", "garbage\n=\n==\nblend_mode=1\n", defaults + "blend_mode int:1\n"},
        {"CRLF reads as LF", "name=abc\r\nblend_mode=12\r\nzoom=1.25\r\n",
         "zoom float:1.25\nname text:abc\nblend_mode int:12\n"},
        {"CRLF with nothing after the =", "name=\r\nloop=\r\n", defaults},
        {"a text of only carriage returns", "name=\r\r\r\n", defaults},
        {"carriage returns end a text, blanks stay", "name= a b \r\r\n", "zoom float:1\nname text: a b \n"},
        {"a colour followed by letters", "grid_color=4278190335ab\n", defaults + "grid_color color:4278190335\n"},
        {"kinds a data file does not carry",
         "version=3\nimage_hash=5\nmin_corner=1,2,3\nhandle=1,2\nglobal_life=0,1\ntransform_roll=0,1\n", defaults},
        {"unknown keys", "nope=1\nNAME=x\n" + std::string(64, 'k') + "=x\n", defaults},
        {"numbers that do not parse give 0", "blend_mode=abc\nloop=yes\nzoom=x\ngrid_color=-\n",
         "zoom float:0\nname text:start\nblend_mode int:0\nloop bool:0\ngrid_color color:0\n"},
        {"booleans take the low 32 bits", "loop=7\nsingle=4294967296\nhidden=-1\n",
         defaults + "loop bool:1\nsingle bool:0\nhidden bool:1\n"},
        {"integers take the low 32 bits", "blend_mode=4294967297\nlayer_mode=1\nemission_type=-2147483649\n",
         defaults + "blend_mode int:1\nemission_type int:2147483647\n"},
        {"floats take exponents and leading blanks", "zoom= 1e-2\nscale=-0x1p4\n", "zoom float:0.01\nname text:start\nscale float:-16\n"},
        {"a float beyond its range", "zoom=1e39\nscale=-1e300\n", "zoom float:inf\nname text:start\nscale float:-inf\n"},
        {"NULs are skipped", "bl\0end_mode=4\nname=a\0b\n"s, "zoom float:1\nname text:ab\nblend_mode int:4\n"},
        {"a 63-character key and a text of the longest length, CRLF: the longest line",
         long_key + "=" + longest + "\r\n", defaults + long_key + " text:" + longest + "\n"},
        {"a longer text is cut", long_key + "=" + longest + "bc\r\n", defaults + long_key + " text:" + longest + "\n"},
        {"a setting inside a long value is not read", "name=" + std::string(kText - 5, 'a') + "blend_mode=5\nzoom=3\n",
         "zoom float:3\nname text:start\n"},
        {"the rest of an overlong line is dropped", "name=" + std::string(kText + 189, 'a') + "blend_mode=5\nzoom=3\n",
         "zoom float:3\nname text:" + longest + "\n"},
        {"an overlong unknown key", std::string(kText + 89, 'x') + "=1\nblend_mode=2\n", defaults + "blend_mode int:2\n"},
        {"a long comment line", "#" + std::string(kText + 69, ' ') + "loop=1\nloop=0", defaults + "loop bool:0\n"},
    };
}

TEST_F(DataFileTest, ReadingLines) {
    for (const ReadCase& c : read_cases()) {
        // The entries and their key map are separate, so both are emptied; otherwise a key could
        // still lead to an entry that is gone.
        store.data.clear();
        store.map.clear();
        put_defaults(&store);
        parse(c.input);
        EXPECT_EQ(describe(store), c.store) << c.what;
    }
}

TEST_F(DataFileTest, ReadingInPiecesGivesTheSameStore) {
    std::string text;
    // The added line feed keeps a case whose last line has none, such as "zoom=0.5", from running
    // into the first line of the next case.
    for (const ReadCase& c : read_cases()) text += c.input + "\n";
    // This run starts from an empty store without the defaults, so the runs compared with it must
    // do the same.
    parse(text);
    const std::string whole = describe(store);

    // Step 1 separates every pair of bytes, including each "\r" from its "\n"; the larger steps
    // let pieces end at varied places within keys, values and overlong lines.
    for (size_t step : {1, 2, 7, 511, 512, 577, 4096, 4161}) {
        store.data.clear();
        store.map.clear();
        vyr_data_reader_s reader;
        // The reader holds an unfinished line from one piece to the next. The end call is needed
        // as well, since a last line without a line feed is only complete once the input is known
        // to be over.
        vyr__data_reader_begin(&reader, &dictionary, &store);
        for (size_t at = 0; at < text.size(); at += step)
            vyr__data_reader_add(&reader, text.data() + at, std::min(step, text.size() - at));
        vyr__data_reader_end(&reader);
        EXPECT_EQ(describe(store), whole) << "pieces of " << step;
    }

    // The file reader reads in blocks: the same text from a file.
    store.data.clear();
    // Loading reads over what the store already holds, so entries left from the last round would
    // hide any that the file load missed.
    store.map.clear();
    write_file(path("pieces.cfg"), text);
    EXPECT_TRUE(vyr__load_data_file(&dictionary, &store, path("pieces.cfg").c_str()));
    EXPECT_EQ(describe(store), whole);
}

TEST_F(DataFileTest, LoadsThatFailLeaveTheStore) {
    put_defaults(&store);
    EXPECT_FALSE(vyr__load_data_file(&dictionary, &store, path("missing.cfg").c_str()));
    // On POSIX systems a folder can often be opened for reading and fails only at the first read,
    // so this covers a failure after opening as well.
    EXPECT_FALSE(vyr__load_data_file(&dictionary, &store, folder.path.c_str()));
    EXPECT_FALSE(vyr__load_data_file(&dictionary, &store, nullptr));
    EXPECT_EQ(describe(store), defaults);

    write_file(path("empty.cfg"), "");
    // An empty file is a successful load that changes nothing, unlike the failures above, which
    // return false.
    EXPECT_TRUE(vyr__load_data_file(&dictionary, &store, path("empty.cfg").c_str()));
    EXPECT_EQ(describe(store), defaults);
}

// ------------------------------------------------------------------------------------------------
// Writing and the round trip
// ------------------------------------------------------------------------------------------------

TEST_F(DataFileTest, WritesOneLinePerEntry) {
    EXPECT_EQ(written(), "");
    const std::string long_text(kText, 'v');
    vyr__add_data_value_str(&store, "name", long_text.c_str());
    vyr__add_data_value_int(&store, "blend_mode", -3);
    vyr__add_data_value_float(&store, "zoom", 1.5f);
    vyr__add_data_value_bool(&store, "loop", true);
    vyr__add_color_value(&store, color_key, vyr_rgba8_s{255, 0, 0, 255});
    // The percent signs must come out as they are, which fails if a value is ever used as a format
    // string.
    vyr__add_data_value_str(&store, setting_key, "100% %s %n done");
    // Were the line feed written out, "blend_mode=9" would become a line of its own and read back
    // as a setting.
    vyr__add_data_value_str(&store, long_key.c_str(), "a\nblend_mode=9");
    vyr__add_data_value_str(&store, "recent1", "");
    vyr__add_data_value_float(&store, "big", 3.0e38f);
    char big[64];
    // A float this large prints as 39 digits before the point, so with the key, six decimals, the
    // line feed and the terminating zero it takes 52 of the 64 characters. The expected line is
    // formatted here because the nearest float is not exactly 3 followed by zeros.
    snprintf(big, sizeof(big), "big=%f\n", (double)3.0e38f);
    // Lines follow the order in which the keys were added. Floats have six decimals, and the
    // opaque red is 255 + 255*16777216 = 4278190335.
    EXPECT_EQ(written(), "name=" + long_text + "\n"
                         "blend_mode=-3\n"
                         "zoom=1.500000\n"
                         "loop=1\n"
                         "grid_color=4278190335\n"
                         "window_title=100% %s %n done\n" +
                             long_key + "=a\n" // the text stops at its line feed
                         "recent1=\n" +
                             big);

    // Entries a data file cannot hold are left out.
    vyr_data_entry_s odd = store.data[0];
    odd.kind = vyr_data_type_u64;
    odd.key = vyr_str_t<64>("odd");
    store.Insert("odd", odd);
    EXPECT_EQ(written().find("odd"), std::string::npos);
    EXPECT_EQ(written().find("name=" + long_text + "\n" + "blend_mode"), 0u);
}

TEST_F(DataFileTest, SettingsRoundTrip) {
    // Two characters at each end and kText - 4 between them make exactly the longest text, with
    // percent signs where formatting or cutting would damage them.
    const std::string long_text = "%d" + std::string(kText - 4, 'w') + "%%";
    ASSERT_EQ(long_text.size(), (size_t)kText);
    vyr__add_data_value_str(&store, "name", long_text.c_str());
    vyr__add_data_value_str(&store, long_key.c_str(), long_text.c_str());
    vyr__add_data_value_str(&store, setting_key, "50% of %s");
    vyr__add_data_value_str(&store, "not_in_the_dictionary", "kept in the file, skipped on reading");
    // The lowest int, written as a subtraction because 2147483648 alone does not fit in an int.
    vyr__add_data_value_int(&store, "blend_mode", -2147483647 - 1);
    vyr__add_data_value_float(&store, "zoom", -0.125f);
    // Exactly representable as a float and with only three decimals, so the writer's six decimals
    // lose nothing. The same holds for -0.125.
    vyr__add_data_value_float(&store, "scale", 1234567.875f);
    vyr__add_data_value_bool(&store, "loop", true);
    vyr__add_data_value_bool(&store, "hidden", false);
    vyr__add_color_value(&store, color_key, vyr_rgba8_s{1, 2, 3, 4});
    const std::string saved = path("config.cfg");
    ASSERT_TRUE(vyr__save_data_file(&store, saved.c_str()));
    const std::string text = ReadFile(saved);
    EXPECT_EQ(text, written());
    // No value here contains a line break, so the number of line feeds is the number of entries.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), (long)store.size());

    // What reads back: everything but the key the dictionary does not know.
    std::string expected = describe(store);
    // The erased text has to match this entry's whole line in describe(), kind and line feed
    // included, or the remains would spoil the comparison.
    expected.erase(expected.find("not_in_the_dictionary"), strlen("not_in_the_dictionary text:kept in the file, skipped on reading\n"));
    // The list holds its own copies of the text, so each pass can overwrite the saved file. The
    // second pass stands for a file whose line ends were changed to CRLF.
    for (const std::string& file_text : {text, replace_all(text, "\n", "\r\n")}) {
        write_file(saved, file_text);
        store_t again;
        memset((void*)&again, 0, sizeof(again));
        EXPECT_TRUE(vyr__load_data_file(&dictionary, &again, saved.c_str()));
        EXPECT_EQ(describe(again), expected) << (file_text.find('\r') != std::string::npos ? "CRLF" : "LF");
        // Freed in each pass, as this store is not the fixture's and TearDown does not reach it.
        again.free();
    }
}

TEST_F(DataFileTest, FailedSaveKeepsTheOldFile) {
    vyr__add_data_value_int(&store, "blend_mode", 4);
    const std::string saved = path("config.cfg");
    write_file(saved, "blend_mode=1\n");

    // The temporary file cannot be made: a folder stands in its way.
    const std::string temporary = saved + ".vyrtmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    EXPECT_FALSE(vyr__save_data_file(&store, saved.c_str()));
    EXPECT_EQ(ReadFile(saved), "blend_mode=1\n");
    // The folder must be gone before the save further down that is expected to work.
    ASSERT_EQ(rmdir(temporary.c_str()), 0);

    // No folder to write into.
    EXPECT_FALSE(vyr__save_data_file(&store, path("no/such/folder.cfg").c_str()));
    EXPECT_FALSE(vyr__save_data_file(&store, nullptr));

    // A save that works replaces the file whole and leaves no temporary behind.
    EXPECT_TRUE(vyr__save_data_file(&store, saved.c_str()));
    EXPECT_EQ(ReadFile(saved), "blend_mode=4\n");
    EXPECT_EQ(access(temporary.c_str(), F_OK), -1);

    // An empty store writes an empty file.
    store.data.clear();
    store.map.clear();
    // Saving nothing is still a save: the earlier "blend_mode=4" must not survive in the file.
    EXPECT_TRUE(vyr__save_data_file(&store, saved.c_str()));
    EXPECT_EQ(ReadFile(saved), "");
}

// ------------------------------------------------------------------------------------------------
// Numbers under a comma-decimal locale
// ------------------------------------------------------------------------------------------------

TEST_F(DataFileTest, NumbersIgnoreTheProcessLocale) {
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_ALL)) << COMMA_LOCALE_MISSING;
    // The locale belongs to the whole process, so it is put back by a destructor, which also runs
    // when a failed ASSERT leaves the test early. Tests that run later would otherwise format
    // numbers with a comma.
    struct restore_c_locale {
        ~restore_c_locale() { setlocale(LC_ALL, "C"); }
    } restore;
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    char check[16];
    snprintf(check, sizeof(check), "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5"); // the process really formats with a comma

    parse("zoom=1.5\nscale=2,5\n");
    ASSERT_EQ(store.size(), 2u);
    // An exact comparison is fine because 1.5 has an exact float value. A reader following the
    // locale would stop at the point and give 1.
    EXPECT_EQ(store.data[0].float_value, 1.5f);
    EXPECT_EQ(store.data[1].float_value, 2.0f); // the comma ends the number
    store.data.clear();
    store.map.clear();
    vyr__add_data_value_float(&store, "zoom", 1.5f);
    // Writing is checked as well as reading: the decimal sign in the file stays a point, so a file
    // saved under one locale reads back under another.
    EXPECT_EQ(written(), "zoom=1.500000\n");
}

} // namespace
