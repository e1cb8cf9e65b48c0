// The shapes' PNG decoder against stb_image, which decoded the shapes before it: over seeded random
// files of every colour type and bit depth, interlaced or not, with palettes and transparency and
// every row filter, asked for 1, 2 or 4 channels, it gives the same pixels and channel count. Then
// what it adds: the reason of each file it refuses, rows counted as it goes, and a stop between rows.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <string>
#include <thread>

#include <stb/stb_image.h>

#include "shape_files/shape_files.h"
#include "support/editor/png_writer.h"

using namespace vyr_editor;

namespace {

std::string Describe(const test_kit::PngLayout& layout) {
    return std::to_string(layout.width) + "x" + std::to_string(layout.height) + " colour " + std::to_string(layout.colour) + " depth " +
           std::to_string(layout.depth) + (layout.interlace ? " interlaced" : "") + (layout.transparency.empty() ? "" : " tRNS");
}

TEST(PngDecoder, GivesWhatStbImageGivesForEveryLayout) {
    std::mt19937 random(5);
    for (int copy = 0; copy < 600; copy++) {
        test_kit::PngLayout layout = test_kit::RandomPngLayout(&random);
        const std::vector<uint32_t> samples = test_kit::RandomPngSamples(layout, &random);
        if (layout.colour != 3 && layout.colour != 4 && layout.colour != 6 && random() % 2) test_kit::AddTransparentKey(&layout, samples);
        const std::string file = test_kit::WritePng(layout, samples, &random);
        SCOPED_TRACE(Describe(layout));
        for (const uint32_t channels : {1u, 2u, 4u}) {
            int stb_width = 0, stb_height = 0, stb_channels = 0;
            uint8_t* expected = stbi_load_from_memory((const uint8_t*)file.data(), (int)file.size(), &stb_width, &stb_height, &stb_channels, (int)channels);
            ASSERT_NE(expected, nullptr) << stbi_failure_reason();
            uint32_t width = 0, height = 0, file_channels = 0;
            std::string reason;
            uint8_t* got = DecodePng((const uint8_t*)file.data(), file.size(), channels, &width, &height, &file_channels, nullptr, &reason);
            ASSERT_NE(got, nullptr) << reason;
            EXPECT_EQ(width, (uint32_t)stb_width);
            EXPECT_EQ(height, (uint32_t)stb_height);
            EXPECT_EQ(file_channels, (uint32_t)stb_channels);
            EXPECT_EQ(memcmp(got, expected, (size_t)width * height * channels), 0) << channels << " channels";
            free(got);
            stbi_image_free(expected);
        }
    }
}

// Each file the decoder refuses, with the sentence that says why.
TEST(PngDecoder, SaysWhyItRefusesAFile) {
    std::mt19937 random(9);
    test_kit::PngLayout layout;
    layout.width = 16;
    layout.height = 16;
    const std::string good = test_kit::WritePng(layout, test_kit::RandomPngSamples(layout, &random), &random, 1 << 20);
    const size_t data = good.find("IDAT");
    std::string bad_zlib = good;
    bad_zlib[data + 4] ^= 0x01;
    std::string bad_filter = good;
    {
        // Inflate, give the first row filter 9, deflate again.
        test_kit::PngLayout same = layout;
        std::mt19937 again(9);
        const std::vector<uint32_t> samples = test_kit::RandomPngSamples(same, &again);
        std::string raw(16 * (1 + 16 * 4), '\0');
        raw[0] = 9;
        std::string deflated(compressBound((uLong)raw.size()), '\0');
        uLongf length = (uLongf)deflated.size();
        compress2((Bytef*)deflated.data(), &length, (const Bytef*)raw.data(), (uLong)raw.size(), 9);
        deflated.resize(length);
        bad_filter = good.substr(0, data - 4);
        test_kit::AddPngChunk(&bad_filter, "IDAT", deflated);
        test_kit::AddPngChunk(&bad_filter, "IEND", "");
    }
    std::string wide = good;
    wide[16] = 0, wide[17] = 0, wide[18] = 0x40, wide[19] = 0x01; // 16385 pixels wide
    std::string bad_depth = good;
    bad_depth[24] = 3;
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"not a PNG", "GIF89a and more bytes", "The file is not a PNG image: it does not begin with the PNG signature."},
        {"cut inside its image data", good.substr(0, data + 40), "The file ends 36 bytes into its IDAT chunk of "},
        {"cut inside a chunk's header", good.substr(0, 14), "The file ends inside a chunk's header: it is cut short."},
        {"damaged zlib header", bad_zlib, "The file's image data is damaged (zlib: incorrect header check)."},
        {"a row with filter 9", bad_filter, "A row of the file's image data has a filter PNG does not have: the file is damaged."},
        {"past the side limit", wide, "The image is 16385 x 16 pixels, and a shape image is at most 16384 pixels on a side."},
        {"a depth RGBA does not have", bad_depth, "names a colour type and bit depth PNG does not have."},
        {"no image data", good.substr(0, data - 4) + good.substr(good.find("IEND") - 4), "The file has no image data (IDAT)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t width = 0, height = 0;
        std::string reason;
        EXPECT_EQ(DecodePng((const uint8_t*)c.file.data(), c.file.size(), 4, &width, &height, nullptr, nullptr, &reason), nullptr);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// The rows are counted as they are decoded, and a stop asked for from another thread ends the
// decoding between two rows, refused as cancelled.
TEST(PngDecoder, CountsItsRowsAndStopsWhenAsked) {
    std::mt19937 random(3);
    test_kit::PngLayout layout;
    layout.width = 300;
    layout.height = 200;
    layout.interlace = true;
    const std::string file = test_kit::WritePng(layout, test_kit::RandomPngSamples(layout, &random), &random, 4096);
    ImageDecodeProgress progress;
    uint32_t width = 0, height = 0;
    std::string reason;
    uint8_t* pixels = DecodePng((const uint8_t*)file.data(), file.size(), 4, &width, &height, nullptr, &progress, &reason);
    ASSERT_NE(pixels, nullptr) << reason;
    free(pixels);
    EXPECT_EQ(progress.total.load(), 25u + 25u + 25u + 50u + 50u + 100u + 100u); // the rows of the seven passes
    EXPECT_EQ(progress.done.load(), progress.total.load());

    ImageDecodeProgress stopped;
    stopped.cancel = true;
    EXPECT_EQ(DecodePng((const uint8_t*)file.data(), file.size(), 4, &width, &height, nullptr, &stopped, &reason), nullptr);
    EXPECT_EQ(reason, "The image's decoding was cancelled.");
    EXPECT_EQ(stopped.done.load(), 0u);
}

} // namespace
