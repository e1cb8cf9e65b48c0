// What a shape takes from memory is bounded by what its file and its library record can hold: the
// render resources' shape loader and the editor's refuse a record or file that would make a small
// file ask for a large block, each with its message (the fuzz seeds of such files among them, with
// the memory their load reaches measured), and the frames they keep are whole cells of the decoded
// sheet.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "render/render_resources.h"
#include "shape_files/shape_files.h"
#include "shapes/shape_store.h"
#include "support/editor/library_memory.h"
#include "support/editor/shape_records.h"
#include "support/vesk/console.h"

using namespace vyr_editor;

namespace {

class ShapeLoaderMemory : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        TakeUnreadableShapeCount();
    }
    void TearDown() override {
        vesk_vyr_FreeLibraryImages(&resources);
        ReleaseShapes(&shapes);
        LibraryMemoryTest::TearDown();
    }
    // Loads the bytes through the render resources' loader (no device: nothing is uploaded); the
    // line it prints, empty when the shape loaded.
    std::string LoadForRendering(vyr_image_data_s* record, const std::string& bytes) {
        return test_kit::stdout_of([&] { vesk_vyr_ShapeLoader("fuzzed", record, bytes.data(), (int)bytes.size(), &resources); });
    }
    vyr_library_render_resources_s resources = {};
    Shapes shapes;
};

// A seed of the shape loader's fuzz target: 7 record bytes (format, then frame width, height and
// frame count as little-endian 16-bit values), then the file.
struct LoaderSeed {
    vyr_image_data_s record;
    std::string file;
};

LoaderSeed ReadSeed(const char* name) {
    const std::string path = std::string(VYR_EDITOR_TEST_SOURCE_DIR) + "/../../fuzz/corpus/shape_loader/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoaderSeed seed = {};
    EXPECT_GE(bytes.size(), 7u) << path;
    if (bytes.size() < 7) return seed;
    const uint8_t* field = (const uint8_t*)bytes.data();
    seed.record = test_kit::ShapeRecord(field[0] % 12, (float)(int16_t)(field[1] | field[2] << 8), (float)(int16_t)(field[3] | field[4] << 8),
                                        (float)(int16_t)(field[5] | field[6] << 8), 5);
    seed.file = bytes.substr(7);
    return seed;
}

// A "Name: value kB" line of /proc/self/status, in bytes.
uint64_t StatusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(strlen(name))) * 1024;
    return 0;
}

// How far the virtual memory of a process grows above its size while `call` runs: measured in a
// child process, whose peak starts at its size, so no earlier peak of this process hides it. A
// block asked for and never touched counts as much as one written.
uint64_t PeakGrowth(const std::function<void()>& call) {
    int ends[2];
    if (pipe(ends) != 0) return UINT64_MAX;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const uint64_t before = StatusBytes("VmSize:");
        call();
        const uint64_t peak = StatusBytes("VmPeak:");
        const uint64_t grown = peak > before ? peak - before : 0;
        const bool sent = write(ends[1], &grown, sizeof(grown)) == (ssize_t)sizeof(grown);
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    uint64_t grown = UINT64_MAX;
    if (child < 0 || read(ends[0], &grown, sizeof(grown)) != (ssize_t)sizeof(grown)) grown = UINT64_MAX;
    close(ends[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return grown;
}

constexpr uint64_t kLoadHeadroom = 64ull << 20; // far more than any of these small files may take

// Two inputs of a long fuzz campaign: a 17-byte TGA header of a 24677 x 17507 image given as a PNG
// shape (1.7 GB of pixels), and an 8 x 8 PNG whose image-data chunk claims 1.4 GB of a 48-byte
// file. Neither loader decodes them, and neither asks for more than a little memory on the way.
TEST_F(ShapeLoaderMemory, FuzzSeedsOfLargeBlocksFailWithTheirMessage) {
    for (const char* name : {"tga_header_of_a_huge_image", "png_chunk_past_the_file"}) {
        SCOPED_TRACE(name);
        const LoaderSeed seed = ReadSeed(name);
        ASSERT_FALSE(seed.file.empty());
        EXPECT_LT(PeakGrowth([&] {
                      vyr_image_data_s record = seed.record;
                      vyr_library_render_resources_s scratch = {};
                      vesk_vyr_ShapeLoader("fuzzed", &record, seed.file.data(), (int)seed.file.size(), &scratch);
                  }),
                  kLoadHeadroom);
        EXPECT_LT(PeakGrowth([&] {
                      vyr_image_data_s record = seed.record;
                      ShapeLoader("fuzzed", &record, seed.file.data(), (int)seed.file.size(), &shapes);
                  }),
                  kLoadHeadroom);

        vyr_image_data_s record = seed.record;
        EXPECT_NE(LoadForRendering(&record, seed.file).find("because its png could not be decoded"), std::string::npos);
        const vyr_render_image_s* entry = (const vyr_render_image_s*)vyr_GetImagePointer(&record);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->failed, 1u);
        vyr_image_data_s editor_record = seed.record;
        ShapeLoader("fuzzed", &editor_record, seed.file.data(), (int)seed.file.size(), &shapes);
        EXPECT_EQ(TakeUnreadableShapeCount(), 1u);
    }
}

// One PNG chunk: its length, type, data and CRC.
std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    const uint32_t length = (uint32_t)data.size();
    for (int shift = 24; shift >= 0; shift -= 8) chunk += (char)(length >> shift & 0xFF);
    chunk += std::string(type, 4) + data;
    const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)chunk.data() + 4, (uInt)(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += (char)(crc >> shift & 0xFF);
    return chunk;
}

// A PNG file put together by hand: its header claims width x height of the depth and colour type,
// its image data is `data` and a text chunk of `padding` bytes stands before it.
std::string HandMadePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, const std::string& data, size_t padding) {
    std::string header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += (char)(value >> shift & 0xFF);
    header += std::string({(char)depth, (char)colour, 0, 0, 0});
    const std::string text = "Comment" + std::string(1, '\0') + std::string(padding, 'x');
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("tEXt", text) + PngChunk("IDAT", data) + PngChunk("IEND", "");
}

// A zlib stream of `count` zero bytes.
std::string Zeros(size_t count) {
    const std::string zeros(count, '\0');
    uLongf size = compressBound((uLong)count);
    std::string stream(size, '\0');
    compress((Bytef*)stream.data(), &size, (const Bytef*)zeros.data(), (uLong)count);
    stream.resize(size);
    return stream;
}

// Damaged PNG files whose headers claim a 16384 x 16384 image: each is a few tens of kilobytes, of
// which the image data inflates to a few hundred bytes (the rest other chunks, or bytes after the
// stream's end). The decoder would ask for the whole image before finding its data short: they are
// refused first, and decoding one (the decoder alone, each loader, and the import of an image file)
// takes no more memory than a little, measured.
TEST_F(ShapeLoaderMemory, DamagedPngsClaimingAHugeImageTakeOnlyWhatTheirDataInflatesTo) {
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"RGBA image of 20 bytes of data among 40 kB", HandMadePng(16384, 16384, 8, 6, Zeros(1000), 40000)},
        {"one-bit grey image whose data ends early", HandMadePng(16384, 16384, 1, 0, Zeros(1000) + std::string(40000, '\x5a'), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.file.size(), 64u << 10);
        uint32_t width = 0, height = 0;
        EXPECT_LT(PeakGrowth([&] { free(DecodeShapePng((const uint8_t*)c.file.data(), c.file.size(), 4, &width, &height, nullptr)); }),
                  kLoadHeadroom);
        EXPECT_EQ(DecodeShapePng((const uint8_t*)c.file.data(), c.file.size(), 4, &width, &height, nullptr), nullptr);
        const vyr_image_data_s claimed = test_kit::ShapeRecord(vyr_image_format_rgba_png, 64, 64, 1);
        EXPECT_LT(PeakGrowth([&] {
                      vyr_image_data_s record = claimed;
                      vyr_library_render_resources_s scratch = {};
                      vesk_vyr_ShapeLoader("damaged", &record, c.file.data(), (int)c.file.size(), &scratch);
                  }),
                  kLoadHeadroom);
        EXPECT_LT(PeakGrowth([&] {
                      vyr_image_data_s record = claimed;
                      ShapeLoader("damaged", &record, c.file.data(), (int)c.file.size(), &shapes);
                  }),
                  kLoadHeadroom);
        vyr_image_data_s record = claimed;
        ShapeLoader("damaged", &record, c.file.data(), (int)c.file.size(), &shapes);
        EXPECT_EQ(TakeUnreadableShapeCount(), 1u);
        // The same file chosen for import as a new shape.
        EXPECT_LT(PeakGrowth([&] { free(LoadSTBBitmapMemory(c.file.data(), (int)c.file.size()).data); }), kLoadHeadroom);
        EXPECT_EQ(LoadSTBBitmapMemory(c.file.data(), (int)c.file.size()).data, nullptr);
    }
}

// A PNG taller (or wider) than the side limit, whose frames the record lays out inside it, is not
// kept as a shape with pixels: it is counted unreadable and draws blank.
TEST_F(ShapeLoaderMemory, APngPastTheSideLimitIsNotKept) {
    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall ? "1 x 16385" : "16385 x 1");
        const uint32_t width = tall ? 1 : 16385, height = tall ? 16385 : 1;
        const std::string file = HandMadePng(width, height, 8, 0, Zeros((size_t)height * (width + 1)), 0);
        vyr_image_data_s record = test_kit::ShapeRecord(vyr_image_format_luminance_png, 1, 1, 1);
        ShapeLoader("long", &record, file.data(), (int)file.size(), &shapes);
        EXPECT_EQ(TakeUnreadableShapeCount(), 1u);
        vyr_image_data_s drawn = test_kit::ShapeRecord(vyr_image_format_luminance_png, 1, 1, 1);
        EXPECT_NE(LoadForRendering(&drawn, file).find("because its png could not be decoded"), std::string::npos);
    }
}

// The render resources' loader takes raw pixels only from the file's bytes and frames only from
// whole cells of the decoded sheet, as the editor's loader does; what it keeps stages no more bytes
// than its pixels hold.
TEST_F(ShapeLoaderMemory, RenderLoaderBoundsShapesByTheirFileAndSheet) {
    const std::string png = test_kit::PngBytes(64, 64, 200);
    const std::string raw(16, '\x7f');
    // An 8 x 8 grey TGA file: an image, but no PNG.
    const std::string tga = std::string("\0\0\3\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x08\0", 18) + std::string(64, '\x01');
    std::string long_chunk = test_kit::PngBytes(8, 8, 9);
    long_chunk.replace(long_chunk.find("IDAT") - 4, 4, std::string("\x53\x01\x00\x00", 4));
    struct Case {
        const char* what;
        uint32_t format;
        float width, height, frames;
        const std::string* bytes;
        const char* reason; // null: loaded
    };
    const Case cases[] = {
        {"raw pixels past the file", vyr_image_format_rgba_raw, 16384, 16384, 1, &raw, "its raw pixels would run past the end of its file"},
        {"no image as raw pixels past the file", vyr_image_format_unknown, 4, 2, 1, &raw, "its raw pixels would run past the end of its file"},
        {"raw pixels the file holds", vyr_image_format_rgba_raw, 2, 2, 1, &raw, nullptr},
        {"no image as the raw pixels the file holds", vyr_image_format_unknown, 1, 4, 1, &raw, nullptr},
        {"frames past the sheet", vyr_image_format_rgba_png, 64, 64, 2, &png, "its frames do not fit in its image"},
        {"frame wider than the sheet", vyr_image_format_luminance_png, 16384, 1, 2, &png, "its frames do not fit in its image"},
        {"frames that fill the sheet", vyr_image_format_alpha_png, 32, 16, 8, &png, nullptr},
        {"another image kind as a PNG shape", vyr_image_format_rgba_png, 8, 8, 1, &tga, "its png could not be decoded"},
        {"PNG chunk past the file", vyr_image_format_luminance_alpha_png, 4, 4, 4, &long_chunk, "its png could not be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vyr_image_data_s record = test_kit::ShapeRecord(c.format, c.width, c.height, c.frames);
        const std::string printed = LoadForRendering(&record, *c.bytes);
        const vyr_render_image_s* entry = (const vyr_render_image_s*)vyr_GetImagePointer(&record);
        ASSERT_NE(entry, nullptr);
        if (c.reason) {
            EXPECT_NE(printed.find(std::string("because ") + c.reason), std::string::npos) << printed;
            EXPECT_EQ(entry->failed, 1u);
            EXPECT_EQ(entry->bitmap.data, nullptr);
        } else {
            EXPECT_EQ(printed, "");
            ASSERT_EQ(entry->failed, 0u);
            EXPECT_LE(vesk__vyr_shape_staging_bytes(entry), entry->bitmap.size);
            EXPECT_LE(entry->bitmap.size, (uint64_t)entry->width * entry->height * entry->frames * 4);
        }
    }
}

} // namespace
