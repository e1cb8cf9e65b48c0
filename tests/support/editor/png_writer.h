// PNG files of every layout PNG has, written from samples for tests: each colour type and bit depth,
// interlaced or not, with a palette and transparency chunk when asked, each row given a filter of
// its own (so every filter is undone by the decoder under test), the image data split over several
// IDAT chunks.
//
//   test_kit::PngLayout layout;            // 8-bit RGBA, not interlaced
//   layout.width = 5; layout.height = 3;
//   std::string file = test_kit::WritePng(layout, test_kit::RandomPngSamples(layout, &random), &random);
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include <zlib.h>

namespace test_kit {

struct PngLayout {
    uint32_t width = 1, height = 1;
    uint32_t depth = 8;       // bits of a sample: 1, 2, 4, 8 or 16 as the colour type allows
    uint32_t colour = 6;      // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlace = false;   // Adam7
    std::vector<uint8_t> palette;      // RGB triples (colour type 3)
    std::vector<uint8_t> transparency; // the tRNS chunk's bytes; empty for none
};

inline uint32_t PngChannels(uint32_t colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Samples of the whole image, one value (0 to 2^depth - 1) per channel of each pixel, row by row; a
// palette image's indexes lie within its palette.
inline std::vector<uint32_t> RandomPngSamples(const PngLayout& layout, std::mt19937* random) {
    const uint32_t channels = PngChannels(layout.colour);
    std::vector<uint32_t> samples((size_t)layout.width * layout.height * channels);
    const uint32_t limit = layout.colour == 3 ? (uint32_t)layout.palette.size() / 3 : 1u << layout.depth;
    for (uint32_t& sample : samples) sample = (*random)() % (limit ? limit : 1);
    return samples;
}

inline void AddPngChunk(std::string* file, const char* type, const std::string& data) {
    auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    const std::string typed = std::string(type, 4) + data;
    *file += be32((uint32_t)data.size()) + typed + be32((uint32_t)crc32(0, (const Bytef*)typed.data(), (uInt)typed.size()));
}

// The file: the rows of each pass packed, each with a random filter applied, deflated and split into
// IDAT chunks of at most `chunk_bytes`.
inline std::string WritePng(const PngLayout& layout, const std::vector<uint32_t>& samples, std::mt19937* random, size_t chunk_bytes = 97) {
    static const uint32_t kPassX[7] = {0, 4, 0, 2, 0, 1, 0}, kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    const uint32_t channels = PngChannels(layout.colour), bits = channels * layout.depth, filter_bytes = bits / 8 ? bits / 8 : 1;
    std::string raw;
    for (uint32_t pass = 0; pass < (layout.interlace ? 7u : 1u); pass++) {
        const uint32_t x0 = layout.interlace ? kPassX[pass] : 0, y0 = layout.interlace ? kPassY[pass] : 0;
        const uint32_t sx = layout.interlace ? kStepX[pass] : 1, sy = layout.interlace ? kStepY[pass] : 1;
        const uint32_t w = layout.width > x0 ? (layout.width - x0 + sx - 1) / sx : 0;
        const uint32_t h = layout.height > y0 ? (layout.height - y0 + sy - 1) / sy : 0;
        if (!w || !h) continue;
        const size_t row_bytes = ((size_t)w * bits + 7) / 8;
        std::vector<uint8_t> previous(row_bytes, 0);
        for (uint32_t r = 0; r < h; r++) {
            std::vector<uint8_t> row(row_bytes, 0);
            for (uint32_t i = 0; i < w; i++) {
                const size_t pixel = ((size_t)(y0 + r * sy) * layout.width + x0 + i * sx) * channels;
                for (uint32_t c = 0; c < channels; c++) {
                    const uint32_t value = samples[pixel + c];
                    if (layout.depth == 16) {
                        row[(i * channels + c) * 2] = (uint8_t)(value >> 8);
                        row[(i * channels + c) * 2 + 1] = (uint8_t)value;
                    } else if (layout.depth == 8) {
                        row[i * channels + c] = (uint8_t)value;
                    } else {
                        const size_t bit = (size_t)i * layout.depth;
                        row[bit / 8] |= (uint8_t)(value << (8 - layout.depth - bit % 8));
                    }
                }
            }
            const uint8_t filter = (uint8_t)((*random)() % 5);
            std::vector<uint8_t> filtered(row_bytes);
            for (size_t i = 0; i < row_bytes; i++) {
                const int a = i >= filter_bytes ? row[i - filter_bytes] : 0, b = previous[i], c = i >= filter_bytes ? previous[i - filter_bytes] : 0;
                int predicted = 0;
                if (filter == 1) predicted = a;
                if (filter == 2) predicted = b;
                if (filter == 3) predicted = (a + b) / 2;
                if (filter == 4) {
                    const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                filtered[i] = (uint8_t)(row[i] - predicted);
            }
            raw += (char)filter;
            raw.append((const char*)filtered.data(), filtered.size());
            previous = row;
        }
    }
    std::string deflated(compressBound((uLong)raw.size()), '\0');
    uLongf length = (uLongf)deflated.size();
    compress2((Bytef*)deflated.data(), &length, (const Bytef*)raw.data(), (uLong)raw.size(), 9);
    deflated.resize(length);

    std::string file("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    AddPngChunk(&file, "IHDR",
                be32(layout.width) + be32(layout.height) + std::string{(char)layout.depth, (char)layout.colour, 0, 0, (char)(layout.interlace ? 1 : 0)});
    if (!layout.palette.empty()) AddPngChunk(&file, "PLTE", std::string(layout.palette.begin(), layout.palette.end()));
    if (!layout.transparency.empty()) AddPngChunk(&file, "tRNS", std::string(layout.transparency.begin(), layout.transparency.end()));
    for (size_t at = 0; at < deflated.size(); at += chunk_bytes) AddPngChunk(&file, "IDAT", deflated.substr(at, chunk_bytes));
    AddPngChunk(&file, "IEND", "");
    return file;
}

// A random layout of at most `side` pixels a side: any colour type with a bit depth it allows,
// interlaced or not, a palette of 1 to 256 colours for colour type 3, and a transparency chunk now
// and then (alpha for part of the palette, or a key colour, which some pixels then have).
inline PngLayout RandomPngLayout(std::mt19937* random, uint32_t side = 33) {
    PngLayout layout;
    static const uint32_t kColours[5] = {0, 2, 3, 4, 6};
    layout.colour = kColours[(*random)() % 5];
    static const uint32_t kGreyDepths[5] = {1, 2, 4, 8, 16}, kPaletteDepths[4] = {1, 2, 4, 8};
    if (layout.colour == 0) layout.depth = kGreyDepths[(*random)() % 5];
    else if (layout.colour == 3) layout.depth = kPaletteDepths[(*random)() % 4];
    else layout.depth = (*random)() % 2 ? 8 : 16;
    layout.width = 1 + (*random)() % side;
    layout.height = 1 + (*random)() % side;
    layout.interlace = (*random)() % 2;
    if (layout.colour == 3) {
        const uint32_t colours = 1 + (*random)() % (1u << layout.depth);
        for (uint32_t i = 0; i < colours * 3; i++) layout.palette.push_back((uint8_t)(*random)());
        if ((*random)() % 2) {
            const uint32_t alphas = 1 + (*random)() % colours;
            for (uint32_t i = 0; i < alphas; i++) layout.transparency.push_back((uint8_t)(*random)());
        }
    }
    return layout;
}

// A key colour for the transparency chunk of a grey or RGB layout, taken from its first pixel so
// that some pixels match it.
inline void AddTransparentKey(PngLayout* layout, const std::vector<uint32_t>& samples) {
    const uint32_t channels = PngChannels(layout->colour);
    layout->transparency.clear();
    for (uint32_t c = 0; c < channels; c++) {
        layout->transparency.push_back((uint8_t)(samples[c] >> 8));
        layout->transparency.push_back((uint8_t)samples[c]);
    }
}

// A side x side 8-bit grey PNG whose rows run from black at the left to white at the right, every row
// after the first the same (filter "up"), deflated row by row without the rows ever held together:
// 300 KB for 16384 pixels a side.
inline std::string GreyGradientPng(uint32_t side) {
    std::string first(1 + side, '\0'), same(1 + side, '\0');
    for (uint32_t x = 0; x < side; x++) first[1 + x] = (char)(x * 256ull / side);
    same[0] = 2;
    z_stream stream = {};
    deflateInit(&stream, 9);
    std::string deflated;
    char out[1 << 16];
    for (uint32_t y = 0; y <= side; y++) {
        const std::string& row = y == 0 ? first : same;
        stream.next_in = (Bytef*)(y < side ? row.data() : nullptr);
        stream.avail_in = y < side ? (uInt)row.size() : 0;
        int result = Z_OK;
        do {
            stream.next_out = (Bytef*)out;
            stream.avail_out = sizeof(out);
            result = deflate(&stream, y < side ? Z_NO_FLUSH : Z_FINISH);
            deflated.append(out, sizeof(out) - stream.avail_out);
        } while (stream.avail_out == 0 || (y == side && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    std::string file("\x89PNG\r\n\x1a\n", 8);
    AddPngChunk(&file, "IHDR", be32(side) + be32(side) + std::string{8, 0, 0, 0, 0});
    AddPngChunk(&file, "IDAT", deflated);
    AddPngChunk(&file, "IEND", "");
    return file;
}

} // namespace test_kit
