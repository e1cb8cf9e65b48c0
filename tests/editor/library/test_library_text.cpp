// The library text as the editor writes it: written, read back by the particle library's own
// reader and written again it gives the same bytes; its section tags stand in the order the
// library's sections give them; numbers are the same under a comma-decimal locale; and a writer
// running after the main thread settled the library writes nothing into it.
#include <locale.h>

#include <string>
#include <vector>

#include "app/composition.h"
#include "support/comma_locale.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

class LibraryTextWriter : public test_kit::LibraryFilesTest {
protected:
    // The library text of the open library read back from its package and written again.
    std::string Rewritten(const std::string& first) {
        const LibrarySaveSources sources = GatherSaveSources(editor->shapes, editor->document.default_shape_key);
        const vyr_library_save_info_s info = SaveInfo(sources, false);
        vyr_stream_s* image = vyr_BuildEffectLibraryPackage(editor->document.library, &info);
        EXPECT_NE(image, nullptr);
        if (!image) return std::string();
        vyr_library_s* read = vyr_LoadEffectLibraryFromMemory(image->data, (uint32_t)image->size, nullptr, nullptr, nullptr);
        vyr__free_stream(image);
        EXPECT_EQ(vyr_GetLibraryErrorStatus(read) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
        std::string second = TextOf(read);
        vyr_FreeLibrary(read);
        return second;
    }
};

// The section tags of a text, in order, as hexadecimal names ("FFFF00").
std::vector<std::string> TagsOf(const std::string& text) {
    std::vector<std::string> tags;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            char hex[16];
            snprintf(hex, sizeof(hex), "%X", (unsigned)std::stoul(line));
            tags.push_back(hex);
        }
        start = end + 1;
    }
    return tags;
}

std::string Joined(const std::vector<std::string>& tags) {
    std::string out;
    for (const std::string& tag : tags) out += tag.substr(4) + " ";
    return out;
}

TEST_F(LibraryTextWriter, RoundTripGivesTheSameBytesWithEveryTagInTheSectionsOrder) {
    OpenEveryTagLibrary();
    const std::string first = TextOf(editor->document.library);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.rfind("library_version=", 0), 0u);
    EXPECT_NE(first.find("\nfile_version=6\n"), std::string::npos);
    EXPECT_TRUE(Rewritten(first) == first) << "the library texts differ";

    // Shapes; folder Fx { folder Inner { effect Fire { emitter, ribbon with a morph path } } };
    // the hidden effect "Cut" is left out with its subtree; the end of the library.
    const std::string effect_head = "00 2B 2C 04 05 1B 1C 08 09 0F 10 ";
    const std::string emitter = "02 1D 1E 23 24 25 26 27 28 04 05 1B 1C 03 ";
    const std::string ribbon = "19 1D 1E 29 1D 1E 2A 04 05 1B 1C 1B 1C 1A ";
    EXPECT_EQ(Joined(TagsOf(first)), "06 07 0D 0D " + effect_head + emitter + ribbon + "01 0E 0E 0C ");
    EXPECT_EQ(first.find("name=Cut"), std::string::npos);

    // Shapes whose names differ only in case carry their keys; a name of its own stays as it is.
    EXPECT_NE(first.find("\nsmoke,0,1,64,64,"), std::string::npos);
    const size_t spark = first.find("\nSpark.png,0,1,64,64,");
    ASSERT_NE(spark, std::string::npos);
    const std::string spark_line = first.substr(spark + 1, first.find('\n', spark + 1) - spark - 1);
    EXPECT_NE(spark_line.find(",Spark_"), std::string::npos) << spark_line;
}

TEST_F(LibraryTextWriter, NumbersAreTheSameUnderACommaDecimalLocale) {
    OpenEveryTagLibrary();
    const std::string in_c = TextOf(editor->document.library);
    const std::string saved_locale = setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_ALL)) << COMMA_LOCALE_MISSING;
    const std::string in_comma = TextOf(editor->document.library);
    const std::string rewritten = Rewritten(in_comma);
    setlocale(LC_ALL, saved_locale.c_str());
    EXPECT_TRUE(in_comma == in_c) << "the library texts differ";
    EXPECT_TRUE(rewritten == in_c) << "the library texts differ";
    EXPECT_NE(in_c.find("\nframe_width=256.000000\n"), std::string::npos);
}

// The main thread settles the four unset sprite-sheet settings before a save starts, so the writer
// on the file or recovery thread finds nothing to repair and leaves the library's bytes alone.
TEST_F(LibraryTextWriter, WriterAfterTheSettlingLeavesTheLibraryUntouched) {
    OpenEveryTagLibrary();
    vyr_library_s* library = editor->document.library;
    ASSERT_GT(library->sprite_sheet_settings.size, 0u);
    vyr_sprite_sheet_settings_s& sheet = library->sprite_sheet_settings.data[0];
    sheet.frame_width = sheet.frame_height = sheet.zoom = sheet.scale = 0.0f;
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(sheet.frame_width, 256.0f);
    EXPECT_EQ(sheet.frame_height, 256.0f);
    EXPECT_EQ(sheet.zoom, 1.0f);
    EXPECT_EQ(sheet.scale, 1.0f);
    const std::vector<vyr_sprite_sheet_settings_s> before(library->sprite_sheet_settings.data,
                                                          library->sprite_sheet_settings.data + library->sprite_sheet_settings.size);
    TextOf(library);
    EXPECT_EQ(memcmp(before.data(), library->sprite_sheet_settings.data, before.size() * sizeof(before[0])), 0);
}

TEST(LoadErrorWords, EachFlagHasItsLineInTheTablesOrder) {
    struct Case {
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {2048, ""},
        {0x10000 | 0x20000, ""},
        {3, "Incorrect package format\nData could not be loaded\n"},
        {5, "Could not add shape\nIncorrect package format\n"},
        {1536, "No inventory for the package was found\nInvalid inventory\n"},
        {0x7FF,
         "Could not add shape\nIncorrect package format\nData could not be loaded\nError loading shapes\nSome data not loaded\n"
         "Unable to open file\nUnable to read file\nWrong file size\nInvalid format\nNo inventory for the package was found\n"
         "Invalid inventory\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorCodeToString(c.flags), c.text) << c.flags;
}

} // namespace
