// The shape block codec: BC4 and BC5 blocks of the fixed endpoint search (exact on constant and
// two-value blocks, close on photographs), BC7 blocks built bit by bit from the published layout
// for every mode, BC7 encoding of generated photographs and sprites within stated PSNRs, planes
// with edges, and the compressed preview of a bitmap.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "shape_files/block_codec.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"
#include "support/editor/shape_images.h"

using namespace vyr_editor;

namespace {

class BlockCodec : public test_kit::LibraryMemoryTest {};

using Block8 = std::array<uint8_t, 8>;
using Values = std::array<uint8_t, 16>;

Block8 EncodeBc4(const Values& values) {
    Block8 block;
    EncodeBc4Block(values.data(), block.data());
    return block;
}

Values DecodeBc4(const Block8& block) {
    Values values;
    DecodeBc4Block(block.data(), values.data());
    return values;
}

uint32_t IndexOf(const Block8& block, uint32_t texel) {
    uint64_t bits = 0;
    for (uint32_t b = 0; b < 6; ++b) bits |= (uint64_t)block[2 + b] << (8 * b);
    return (bits >> (3 * texel)) & 7u;
}

// ------------------------------------------------------------------------------------------------
// BC4 and BC5
// ------------------------------------------------------------------------------------------------

TEST_F(BlockCodec, Bc4ConstantBlocks) {
    struct Case {
        uint8_t value;
        uint8_t e0, e1, index;
    };
    const Case cases[] = {{1, 1, 1, 0}, {77, 77, 77, 0}, {254, 254, 254, 0}, {0, 0, 0, 0}, {255, 0, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.value);
        Values values;
        values.fill(c.value);
        const Block8 block = EncodeBc4(values);
        EXPECT_EQ(block[0], c.e0);
        EXPECT_EQ(block[1], c.e1);
        for (uint32_t t = 0; t < 16; ++t) EXPECT_EQ(IndexOf(block, t), c.index) << t;
        EXPECT_EQ(DecodeBc4(block), values);
    }
}

TEST_F(BlockCodec, Bc4TwoValueBlocksAreExact) {
    struct Case {
        uint8_t low, high;
    };
    const Case cases[] = {{0, 255}, {10, 200}, {0, 100}, {100, 255}, {127, 128}, {1, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " and " + std::to_string(c.high));
        Values values;
        for (uint32_t t = 0; t < 16; ++t) values[t] = (t * 7 + t / 3) % 2 ? c.high : c.low;
        const Block8 block = EncodeBc4(values);
        EXPECT_EQ(DecodeBc4(block), values);
        if (c.low == 0 && c.high == 255) {
            EXPECT_EQ(block[0], 255); // eight-value mode, the first endpoint the larger
            EXPECT_EQ(block[1], 0);
        }
    }
}

// The decoder's palettes: eight values when the first byte is larger, else six and the fixed 0, 255.
TEST_F(BlockCodec, Bc4PalettesFromTheEndpointBytes) {
    Block8 eight = {200, 10, 0, 0, 0, 0, 0, 0};
    Block8 six = {10, 200, 0, 0, 0, 0, 0, 0};
    uint64_t bits = 0;
    for (uint32_t t = 0; t < 8; ++t) bits |= (uint64_t)t << (3 * t);
    for (uint32_t b = 0; b < 6; ++b) eight[2 + b] = six[2 + b] = (uint8_t)(bits >> (8 * b));
    const Values a = DecodeBc4(eight), b = DecodeBc4(six);
    const uint8_t eight_values[8] = {200, 10, (6 * 200 + 10 + 3) / 7, (5 * 200 + 20 + 3) / 7, (4 * 200 + 30 + 3) / 7,
                                     (3 * 200 + 40 + 3) / 7, (2 * 200 + 50 + 3) / 7, (200 + 60 + 3) / 7};
    const uint8_t six_values[8] = {10, 200, (40 + 200 + 2) / 5, (30 + 400 + 2) / 5, (20 + 600 + 2) / 5, (10 + 800 + 2) / 5, 0, 255};
    for (uint32_t t = 0; t < 8; ++t) {
        EXPECT_EQ(a[t], eight_values[t]) << t;
        EXPECT_EQ(b[t], six_values[t]) << t;
    }
}

// The six-value palette rounds each fifth to the nearest (adds 2 before dividing by 5): endpoints
// whose sums leave remainders of 2 and 3 tell it from truncating and from rounding halves up.
TEST_F(BlockCodec, Bc4SixValuePaletteRoundsToTheNearest) {
    struct Case {
        uint8_t e0, e1;
        uint8_t between[4]; // palette entries 2 to 5
    };
    const Case cases[] = {
        {4, 42, {12, 19, 27, 34}},    // sums 60, 98, 136, 174
        {1, 2, {1, 1, 2, 2}},         // sums 6, 7, 8, 9
        {100, 103, {101, 101, 102, 102}},
    };
    uint64_t bits = 0;
    for (uint32_t t = 0; t < 8; ++t) bits |= (uint64_t)t << (3 * t);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.e0) + ", " + std::to_string(c.e1));
        Block8 block = {c.e0, c.e1, 0, 0, 0, 0, 0, 0};
        for (uint32_t b = 0; b < 6; ++b) block[2 + b] = (uint8_t)(bits >> (8 * b));
        const Values values = DecodeBc4(block);
        const uint8_t expected[8] = {c.e0, c.e1, c.between[0], c.between[1], c.between[2], c.between[3], 0, 255};
        for (uint32_t t = 0; t < 8; ++t) EXPECT_EQ(values[t], expected[t]) << t;
    }
}

// Each endpoint search tries the four values from its extreme inwards and no more: in these blocks
// the best pair found has one endpoint on the last step (three in), where a search of three steps
// stops short, and one step further in would have given a smaller error, which a search of five
// steps would take. The six-value blocks hold 0 and 255, which that palette gives exactly.
TEST_F(BlockCodec, Bc4EndpointSearchTakesFourStepsFromEachExtreme) {
    struct Case {
        const char* what;
        Values values;
        Block8 block;
    };
    const Case cases[] = {
        {"eight values, e0 three below the largest",
         {113, 134, 150, 125, 139, 151, 142, 151, 146, 155, 135, 145, 128, 140, 135, 134},
         {0x98, 0x71, 0x21, 0x3C, 0x0C, 0x02, 0xD5, 0x91}},
        {"eight values, e1 three above the smallest",
         {66, 98, 115, 97, 72, 72, 104, 72, 60, 101, 71, 114, 99, 77, 108, 105},
         {0x71, 0x3F, 0x19, 0xF6, 0xEB, 0xD9, 0x31, 0x4B}},
        {"six values, e0 three above the smallest inner value",
         {31, 13, 15, 14, 1, 28, 41, 4, 4, 44, 31, 34, 9, 28, 255, 0},
         {0x04, 0x2A, 0x95, 0x64, 0x06, 0x48, 0x2B, 0xDE}},
        {"six values, e1 three below the largest inner value",
         {162, 209, 164, 255, 176, 0, 184, 195, 197, 203, 184, 203, 179, 206, 177, 173},
         {0xA3, 0xCE, 0x08, 0x2E, 0xAF, 0xCD, 0xB2, 0x4C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeBc4(c.values), c.block);
    }
}

// One channel of a generated image as a plane, encoded and decoded through the row.
std::vector<uint8_t> RoundTripPlane(const BlockFormatInfo& row, const std::vector<uint8_t>& plane, uint32_t width, uint32_t height) {
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(row, plane.data(), width, height, &blocks);
    EXPECT_EQ(blocks.size, (width + 3) / 4 * ((height + 3) / 4) * row.bytes_per_block);
    std::vector<uint8_t> decoded(plane.size());
    DecodeBlockPlane(row, blocks.data, width, height, decoded.data());
    blocks.free();
    return decoded;
}

double PlanePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst) {
    double sum = 0.0;
    *worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = (int)a[i] - (int)b[i];
        sum += d * d;
        if (abs(d) > *worst) *worst = abs(d);
    }
    return sum == 0.0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * (double)a.size() / sum);
}

// Luminance (BC4) and luminance + alpha (BC5) of the photographs and sprites, within a stated error.
TEST_F(BlockCodec, Bc4AndBc5OnGeneratedImages) {
    const uint32_t size = 96;
    for (uint32_t kind : {shape_test::kLandscape, shape_test::kFoliage, shape_test::kStillLife, shape_test::kSmoke,
                          shape_test::kGlow}) {
        SCOPED_TRACE(shape_test::ImageKindName(kind));
        const std::vector<uint8_t> rgba = shape_test::MakeImage(kind, size, size);
        std::vector<uint8_t> luminance(size * size), pairs(size * size * 2);
        for (uint32_t i = 0; i < size * size; ++i) {
            luminance[i] = ShapeLuminance(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
            pairs[2 * i] = luminance[i];
            pairs[2 * i + 1] = rgba[4 * i + 3];
        }
        int worst = 0;
        EXPECT_GE(PlanePsnr(luminance, RoundTripPlane(*ShapeBlockFormatRow(7), luminance, size, size), &worst), 40.0);
        EXPECT_LE(worst, 12);
        EXPECT_GE(PlanePsnr(pairs, RoundTripPlane(*ShapeBlockFormatRow(8), pairs, size, size), &worst), 40.0);
        EXPECT_LE(worst, 12);
    }
}

// A BC5 block is the BC4 block of the first channel followed by that of the second.
TEST_F(BlockCodec, Bc5IsTwoBc4Blocks) {
    std::vector<uint8_t> plane(32);
    Values first, second;
    for (uint32_t t = 0; t < 16; ++t) {
        first[t] = plane[2 * t] = (uint8_t)(t * 13);
        second[t] = plane[2 * t + 1] = t % 3 ? 0 : 255;
    }
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(*ShapeBlockFormatRow(8), plane.data(), 4, 4, &blocks);
    ASSERT_EQ(blocks.size, 16u);
    const Block8 a = EncodeBc4(first), b = EncodeBc4(second);
    EXPECT_EQ(memcmp(blocks.data, a.data(), 8), 0);
    EXPECT_EQ(memcmp(blocks.data + 8, b.data(), 8), 0);
    blocks.free();
}

// A 5 x 3 plane makes two blocks whose texels past the edges repeat the last row and column; the
// stream is appended after what the vector held; a 0 x 0 plane appends nothing.
TEST_F(BlockCodec, PlaneEdgesRepeatAndStreamsAppend) {
    const uint32_t width = 5, height = 3;
    std::vector<uint8_t> plane(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) plane[y * width + x] = (x + y) % 2 ? 200 : 50;
    }
    vyr_vector_t<uint8_t> blocks = {};
    blocks.push_back(0xEE);
    EncodeBlockPlane(*ShapeBlockFormatRow(7), plane.data(), width, height, &blocks);
    ASSERT_EQ(blocks.size, 1u + 16u);
    EXPECT_EQ(blocks.data[0], 0xEE);
    for (uint32_t b = 0; b < 2; ++b) {
        Block8 block;
        memcpy(block.data(), blocks.data + 1 + 8 * b, 8);
        const Values texels = DecodeBc4(block);
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t x = std::min(b * 4 + i, width - 1), y = std::min(j, height - 1);
                EXPECT_EQ(texels[j * 4 + i], plane[y * width + x]) << "block " << b << " texel " << i << "," << j;
            }
        }
    }
    std::vector<uint8_t> decoded(width * height, 0);
    DecodeBlockPlane(*ShapeBlockFormatRow(7), blocks.data + 1, width, height, decoded.data());
    EXPECT_EQ(decoded, plane);

    const uint32_t before = blocks.size;
    EncodeBlockPlane(*ShapeBlockFormatRow(9), plane.data(), 0, 0, &blocks);
    EXPECT_EQ(blocks.size, before);
    uint8_t untouched = 0x5A;
    DecodeBlockPlane(*ShapeBlockFormatRow(9), blocks.data, 0, 0, &untouched);
    EXPECT_EQ(untouched, 0x5A);
    blocks.free();
}

// ------------------------------------------------------------------------------------------------
// BC7 blocks built from the published layout
// ------------------------------------------------------------------------------------------------

// The published BC7 mode table: subsets, partition bits, rotation bits, index-selection bits,
// colour bits, alpha bits, p-bits per endpoint, p-bits per subset, index bits, second index bits.
const int kModes[8][10] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2}, {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};
const int kWeights2[4] = {0, 21, 43, 64};
const int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
// Partitions used below, as subsets per texel, with their anchor texels.
const int kTwoSubsetsPartition0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};  // anchor 15
const int kTwoSubsetsPartition13[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}; // anchor 15
const int kThreeSubsetsPartition0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}; // anchors 3, 15

struct Bc7Fields {
    int mode, partition, rotation, selection;
    const int* subsets;  // subset of each texel
    int anchors[3];
    int code[6][4];      // endpoint components as stored
    int pbit[6];         // per endpoint (both endpoints of a subset equal for shared p-bits)
    int index[16];
    int index2[16];
};

struct TestBitWriter {
    std::array<uint8_t, 16> bytes{};
    int position = 0;
    void Write(int value, int count) {
        for (int i = 0; i < count; ++i, ++position) {
            if ((value >> i) & 1) bytes[position / 8] |= (uint8_t)(1 << (position % 8));
        }
    }
};

bool IsAnchor(const Bc7Fields& f, int texel) {
    for (int s = 0; s < kModes[f.mode][0]; ++s) {
        if (f.anchors[s] == texel) return true;
    }
    return false;
}

std::array<uint8_t, 16> Pack(const Bc7Fields& f) {
    const int* m = kModes[f.mode];
    TestBitWriter w;
    w.Write(1 << f.mode, f.mode + 1);
    w.Write(f.partition, m[1]);
    w.Write(f.rotation, m[2]);
    w.Write(f.selection, m[3]);
    const int endpoints = 2 * m[0];
    for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < endpoints; ++e) w.Write(f.code[e][c], m[4]);
    }
    for (int e = 0; e < endpoints; ++e) w.Write(f.code[e][3], m[5]);
    if (m[6]) {
        for (int e = 0; e < endpoints; ++e) w.Write(f.pbit[e], 1);
    }
    if (m[7]) {
        for (int s = 0; s < m[0]; ++s) w.Write(f.pbit[2 * s], 1);
    }
    for (int t = 0; t < 16; ++t) w.Write(f.index[t], m[8] - (IsAnchor(f, t) ? 1 : 0));
    if (m[9]) {
        for (int t = 0; t < 16; ++t) w.Write(f.index2[t], m[9] - (t == 0 ? 1 : 0));
    }
    EXPECT_EQ(w.position, 128) << "mode " << f.mode;
    return w.bytes;
}

int Widen(int value, int bits) { return (value << (8 - bits)) | (value >> (2 * bits - 8)); }

int Endpoint(const Bc7Fields& f, int e, int channel) {
    const int* m = kModes[f.mode];
    const int bits = channel < 3 ? m[4] : m[5];
    if (bits == 0) return 255;
    if (m[6] || m[7]) return Widen((f.code[e][channel] << 1) | f.pbit[e], bits + 1);
    return bits == 8 ? f.code[e][channel] : Widen(f.code[e][channel], bits);
}

const int* WeightsOf(int bits) { return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4; }

std::array<uint8_t, 64> Expected(const Bc7Fields& f) {
    const int* m = kModes[f.mode];
    std::array<uint8_t, 64> texels{};
    for (int t = 0; t < 16; ++t) {
        const int s = f.subsets ? f.subsets[t] : 0;
        int color_bits = m[8], alpha_bits = m[9] ? m[9] : m[8];
        int color_index = f.index[t], alpha_index = m[9] ? f.index2[t] : f.index[t];
        if (f.selection) std::swap(color_bits, alpha_bits), std::swap(color_index, alpha_index);
        int value[4];
        for (int c = 0; c < 4; ++c) {
            const int w = c < 3 ? WeightsOf(color_bits)[color_index] : WeightsOf(alpha_bits)[alpha_index];
            value[c] = ((64 - w) * Endpoint(f, 2 * s, c) + w * Endpoint(f, 2 * s + 1, c) + 32) >> 6;
        }
        if (f.rotation) std::swap(value[3], value[f.rotation - 1]);
        for (int c = 0; c < 4; ++c) texels[4 * t + c] = (uint8_t)value[c];
    }
    return texels;
}

// Field values from a seed: every code within its bits, anchor indices one bit short.
Bc7Fields Fill(int mode, int partition, const int* subsets, std::initializer_list<int> anchors, uint32_t seed, int rotation = 0,
               int selection = 0) {
    Bc7Fields f = {};
    f.mode = mode, f.partition = partition, f.rotation = rotation, f.selection = selection, f.subsets = subsets;
    int a = 0;
    for (int anchor : anchors) f.anchors[a++] = anchor;
    const int* m = kModes[mode];
    uint32_t state = seed;
    auto next = [&](int bits) {
        state = state * 1664525u + 1013904223u;
        return bits > 0 ? (int)((state >> 8) & ((1u << bits) - 1)) : 0;
    };
    for (int e = 0; e < 6; ++e) {
        for (int c = 0; c < 3; ++c) f.code[e][c] = next(m[4]);
        f.code[e][3] = next(m[5]);
        f.pbit[e] = next(1);
    }
    if (m[7]) {
        for (int s = 0; s < 3; ++s) f.pbit[2 * s + 1] = f.pbit[2 * s];
    }
    for (int t = 0; t < 16; ++t) {
        f.index[t] = next(m[8] - (IsAnchor(f, t) ? 1 : 0));
        f.index2[t] = next(m[9] - (t == 0 ? 1 : 0));
    }
    return f;
}

std::string Describe(const Bc7Fields& f) {
    return "mode " + std::to_string(f.mode) + " partition " + std::to_string(f.partition) + " rotation " +
           std::to_string(f.rotation) + " selection " + std::to_string(f.selection);
}

TEST_F(BlockCodec, Bc7HandMadeBlocksOfEveryMode) {
    std::vector<Bc7Fields> blocks;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        blocks.push_back(Fill(0, 0, kThreeSubsetsPartition0, {0, 3, 15}, seed));
        blocks.push_back(Fill(1, 0, kTwoSubsetsPartition0, {0, 15}, seed));
        blocks.push_back(Fill(1, 13, kTwoSubsetsPartition13, {0, 15}, seed));
        blocks.push_back(Fill(2, 0, kThreeSubsetsPartition0, {0, 3, 15}, seed));
        blocks.push_back(Fill(3, 13, kTwoSubsetsPartition13, {0, 15}, seed));
        for (int rotation = 0; rotation < 4; ++rotation) {
            blocks.push_back(Fill(4, 0, nullptr, {0}, seed, rotation, 0));
            blocks.push_back(Fill(4, 0, nullptr, {0}, seed, rotation, 1));
            blocks.push_back(Fill(5, 0, nullptr, {0}, seed, rotation));
        }
        blocks.push_back(Fill(6, 0, nullptr, {0}, seed));
        blocks.push_back(Fill(7, 0, kTwoSubsetsPartition0, {0, 15}, seed));
    }
    for (const Bc7Fields& f : blocks) {
        SCOPED_TRACE(Describe(f));
        const std::array<uint8_t, 16> block = Pack(f);
        EXPECT_EQ(Bc7BlockMode(block.data()), f.mode);
        std::array<uint8_t, 64> texels;
        EXPECT_TRUE(DecodeBc7Block(block.data(), texels.data()));
        const std::array<uint8_t, 64> expected = Expected(f);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(memcmp(&texels[4 * t], &expected[4 * t], 4), 0)
                << "texel " << t << ": " << (int)texels[4 * t] << "," << (int)texels[4 * t + 1] << "," << (int)texels[4 * t + 2]
                << "," << (int)texels[4 * t + 3] << " expected " << (int)expected[4 * t] << "," << (int)expected[4 * t + 1] << ","
                << (int)expected[4 * t + 2] << "," << (int)expected[4 * t + 3];
        }
    }
}

// A mode 6 block worked out by hand: endpoints (255, 1, 129, 255) and (0, 254, 128, 254), texel t
// taking index t.
TEST_F(BlockCodec, Bc7Mode6WorkedByHand) {
    Bc7Fields f = {};
    f.mode = 6;
    const int codes[2][4] = {{127, 0, 64, 127}, {0, 127, 64, 127}};
    memcpy(f.code, codes, sizeof(codes));
    f.pbit[0] = 1, f.pbit[1] = 0;
    for (int t = 0; t < 16; ++t) f.index[t] = t;
    const std::array<uint8_t, 16> block = Pack(f);
    std::array<uint8_t, 64> texels;
    ASSERT_TRUE(DecodeBc7Block(block.data(), texels.data()));
    const uint8_t first[4] = {255, 1, 129, 255}, fifth[4] = {171, 84, 129, 255}, last[4] = {0, 254, 128, 254};
    EXPECT_EQ(memcmp(&texels[0], first, 4), 0);
    EXPECT_EQ(memcmp(&texels[20], fifth, 4), 0);
    EXPECT_EQ(memcmp(&texels[60], last, 4), 0);
}

TEST_F(BlockCodec, Bc7ReservedModeDecodesTransparentBlack) {
    std::array<uint8_t, 16> block{};
    block[5] = 0xFF; // bits past the first byte do not make a mode
    std::array<uint8_t, 64> texels;
    texels.fill(0x77);
    EXPECT_FALSE(DecodeBc7Block(block.data(), texels.data()));
    EXPECT_EQ(Bc7BlockMode(block.data()), -1);
    for (uint8_t v : texels) EXPECT_EQ(v, 0);
}

// ------------------------------------------------------------------------------------------------
// BC7 encoding
// ------------------------------------------------------------------------------------------------

std::vector<uint8_t> RoundTripBc7(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::vector<uint8_t>* stream = nullptr) {
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(*ShapeBlockFormatRow(9), rgba.data(), width, height, &blocks);
    std::vector<uint8_t> decoded(rgba.size());
    DecodeBlockPlane(*ShapeBlockFormatRow(9), blocks.data, width, height, decoded.data());
    if (stream) stream->assign(blocks.data, blocks.data + blocks.size);
    blocks.free();
    return decoded;
}

// Generated photographs and sprites decode within these PSNRs (RGBA, dB). The encoder measures
// about 0.5 dB above each.
TEST_F(BlockCodec, Bc7EncodingOfGeneratedImagesWithinStatedPsnr) {
    struct Case {
        uint32_t kind;
        double psnr;
    };
    const Case cases[] = {{shape_test::kLandscape, 46.0}, {shape_test::kFoliage, 47.5}, {shape_test::kStillLife, 44.0},
                          {shape_test::kGlow, 54.5},      {shape_test::kSmoke, 51.0},   {shape_test::kCutout, 48.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(shape_test::ImageKindName(c.kind));
        const std::vector<uint8_t> rgba = shape_test::MakeImage(c.kind, 128, 128);
        const std::vector<uint8_t> decoded = RoundTripBc7(rgba, 128, 128);
        EXPECT_GE(shape_test::Psnr(rgba, decoded, 4), c.psnr);
        // An opaque image stays opaque.
        bool opaque = true, stays_opaque = true;
        for (size_t i = 3; i < rgba.size(); i += 4) opaque &= rgba[i] == 255, stays_opaque &= decoded[i] == 255;
        if (opaque) {
            EXPECT_TRUE(stays_opaque);
        }
    }
}

// Blocks of one colour decode exactly, whatever the colour and alpha.
TEST_F(BlockCodec, Bc7SingleColourBlocksAreExact) {
    uint32_t state = 99;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1664525u + 1013904223u;
        std::array<uint8_t, 64> texels;
        for (int t = 0; t < 16; ++t) memcpy(&texels[4 * t], &state, 4);
        if (i < 256) texels.fill((uint8_t)i);
        std::array<uint8_t, 16> block;
        EncodeBc7Block(texels.data(), block.data());
        std::array<uint8_t, 64> decoded;
        ASSERT_TRUE(DecodeBc7Block(block.data(), decoded.data()));
        ASSERT_EQ(decoded, texels) << "colour " << std::hex << state;
    }
}

// The same texels encode to the same bytes every time, with the default and the thorough search;
// the thorough search is never worse on the whole image.
TEST_F(BlockCodec, Bc7EncodingIsDeterministic) {
    const std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kStillLife, 32, 32);
    std::vector<uint8_t> first, second;
    RoundTripBc7(rgba, 32, 32, &first);
    RoundTripBc7(rgba, 32, 32, &second);
    EXPECT_EQ(first, second);
    EXPECT_NE(bc7_encoder_params.opaque_modes, 0u); // filled once by the first encode
    const Bc7EncoderParams thorough = Bc7ThoroughParams();
    std::vector<uint8_t> decoded(rgba.size()), thorough_decoded(rgba.size());
    for (uint32_t b = 0; b < 64; ++b) {
        uint8_t texels[64], block[16], again[16];
        for (uint32_t j = 0; j < 4; ++j) memcpy(texels + 16 * j, &rgba[((b / 8 * 4 + j) * 32 + b % 8 * 4) * 4], 16);
        EncodeBc7BlockWith(thorough, texels, block);
        EncodeBc7BlockWith(thorough, texels, again);
        EXPECT_EQ(memcmp(block, again, 16), 0);
        uint8_t out[64];
        DecodeBc7Block(block, out);
        for (uint32_t j = 0; j < 4; ++j) memcpy(&thorough_decoded[((b / 8 * 4 + j) * 32 + b % 8 * 4) * 4], out + 16 * j, 16);
    }
    decoded = RoundTripBc7(rgba, 32, 32);
    EXPECT_GE(shape_test::Psnr(rgba, thorough_decoded, 4) + 0.01, shape_test::Psnr(rgba, decoded, 4));
}

// The first BC7 encodes, from several threads at once, set the encoder up once and agree.
TEST_F(BlockCodec, Bc7FirstEncodesOnSeveralThreadsAgree) {
    const std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kSmoke, 16, 16);
    std::vector<uint8_t> streams[4];
    std::vector<std::thread> threads;
    for (std::vector<uint8_t>& stream : streams) {
        threads.emplace_back([&rgba, &stream] {
            stream.resize(16 * 16);
            uint8_t texels[64];
            for (uint32_t b = 0; b < 16; ++b) {
                for (uint32_t j = 0; j < 4; ++j) memcpy(texels + 16 * j, &rgba[((b / 4 * 4 + j) * 16 + b % 4 * 4) * 4], 16);
                EncodeBc7Block(texels, &stream[16 * b]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<uint8_t>& stream : streams) EXPECT_EQ(stream, streams[0]);
}

// ------------------------------------------------------------------------------------------------
// Preview
// ------------------------------------------------------------------------------------------------

TEST_F(BlockCodec, PreviewShowsTheCompressedLook) {
    const std::vector<uint8_t> original = shape_test::MakeImage(shape_test::kGlow, 30, 18);
    for (uint32_t format = 0; format < 12; ++format) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> rgba = original;
        vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, 30, 18);
        PreviewShapeCompression(&bitmap, format);
        if (format < 6 || format > 9) {
            EXPECT_EQ(rgba, original);
            continue;
        }
        // What the format keeps: red as luminance, alpha, or both, or all four bytes.
        std::vector<uint8_t> expected = original;
        for (size_t i = 0; i < expected.size(); i += 4) {
            if (format == 7 || format == 8) expected[i + 1] = expected[i + 2] = expected[i];
            if (format == 7) expected[i + 3] = 255;
            if (format == 6) expected[i] = expected[i + 1] = expected[i + 2] = 255;
        }
        EXPECT_GE(shape_test::Psnr(expected, rgba, 4), 40.0);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (format == 7) {
                ASSERT_EQ(rgba[i + 3], 255);
            }
            if (format == 6) {
                ASSERT_EQ(rgba[i], 255);
            }
            if (format != 9) {
                ASSERT_TRUE(rgba[i] == rgba[i + 1] && rgba[i + 1] == rgba[i + 2]);
            }
        }
    }
}

} // namespace
