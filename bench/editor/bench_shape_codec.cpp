// The shape block codec and shape files, single thread, on generated images (tests/support):
// - Bc7Encode: a 1024 x 1024 photograph-like image (landscape, foliage, still life) encoded with the
//   encoder's parameters, in pixels per second, with the PSNR (RGBA, dB) of its decode;
//   Bc7EncodeThorough: the same at 256 x 256 with every mode and partition tried, beside the
//   encoder's own PSNR on that image (default_psnr_db);
// - Bc4Encode, Bc5Encode: a 1024 x 1024 luminance (and alpha) plane;
// - Bc7Decode: the 1024 x 1024 block stream back to RGBA;
// - Ktx2Write: a 256-frame sheet of 64 x 64 frames written as a KTX2 shape (format 9 BC7 or 7
//   BC4, with or without zstd), every mip level of every frame;
// - Ktx2Read: the same file's levels loaded (parsed, and inflated when supercompressed), and
//   Ktx2Decode: decoded to an RGBA sheet.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/shape_images.h"

using namespace vyr_editor;

namespace {

// The particle library's allocator holds the byte vectors.
struct LibraryMemory {
    LibraryMemory() { vyr_InitialiseVyrelightMemory(256 << 20, nullptr); }
} library_memory;

constexpr uint32_t kSide = 1024;
constexpr uint32_t kFrames = 256, kFrameSide = 64;
const uint32_t kPhotos[] = {shape_test::kLandscape, shape_test::kFoliage, shape_test::kStillLife};

const std::vector<uint8_t>& Photo(uint32_t kind, uint32_t side) {
    static std::vector<uint8_t> images[2][6];
    std::vector<uint8_t>& image = images[side == kSide][kind];
    if (image.empty()) image = shape_test::MakeImage(kind, side, side);
    return image;
}

void EncodeBc7(benchmark::State& state, const Bc7EncoderParams* params, uint32_t side) {
    const uint32_t kind = kPhotos[state.range(0)];
    const std::vector<uint8_t>& rgba = Photo(kind, side);
    std::vector<uint8_t> blocks((side / 4) * (side / 4) * 16);
    uint8_t warm[16];
    EncodeBc7Block(rgba.data(), warm); // the encoder's tables, once
    for (auto _ : state) {
        uint8_t texels[64];
        for (uint32_t by = 0; by < side / 4; ++by) {
            for (uint32_t bx = 0; bx < side / 4; ++bx) {
                for (uint32_t j = 0; j < 4; ++j) memcpy(texels + 16 * j, &rgba[((by * 4 + j) * side + bx * 4) * 4], 16);
                uint8_t* block = &blocks[(by * (side / 4) + bx) * 16];
                if (params) {
                    EncodeBc7BlockWith(*params, texels, block);
                } else {
                    EncodeBc7Block(texels, block);
                }
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    std::vector<uint8_t> decoded(rgba.size());
    DecodeBlockPlane(*ShapeBlockFormatRow(9), blocks.data(), side, side, decoded.data());
    state.counters["psnr_db"] = shape_test::Psnr(rgba, decoded, 4);
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetLabel(shape_test::ImageKindName(kind));
}

void Bc7Encode(benchmark::State& state) { EncodeBc7(state, nullptr, kSide); }
BENCHMARK(Bc7Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

void Bc7EncodeThorough(benchmark::State& state) {
    const Bc7EncoderParams thorough = Bc7ThoroughParams();
    EncodeBc7(state, &thorough, 256);
    // The encoder's own parameters on the same image, for comparison.
    const std::vector<uint8_t>& rgba = Photo(kPhotos[state.range(0)], 256);
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(*ShapeBlockFormatRow(9), rgba.data(), 256, 256, &blocks);
    std::vector<uint8_t> decoded(rgba.size());
    DecodeBlockPlane(*ShapeBlockFormatRow(9), blocks.data, 256, 256, decoded.data());
    blocks.free();
    state.counters["default_psnr_db"] = shape_test::Psnr(rgba, decoded, 4);
}
BENCHMARK(Bc7EncodeThorough)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// One (BC4) or two (BC5) channels of the landscape.
void EncodeBc4Plane(benchmark::State& state, uint32_t format) {
    const std::vector<uint8_t>& rgba = Photo(shape_test::kLandscape, kSide);
    const BlockFormatInfo& row = *ShapeBlockFormatRow(format);
    std::vector<uint8_t> plane((size_t)kSide * kSide * row.channels);
    PackShapeTexels(format, rgba.data(), (uint64_t)kSide * kSide, plane.data());
    vyr_vector_t<uint8_t> blocks = {};
    for (auto _ : state) {
        blocks.clear();
        EncodeBlockPlane(row, plane.data(), kSide, kSide, &blocks);
        benchmark::DoNotOptimize(blocks.data);
    }
    blocks.free();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void Bc4Encode(benchmark::State& state) { EncodeBc4Plane(state, vyr_image_format_luminance_bc4); }
BENCHMARK(Bc4Encode)->Unit(benchmark::kMillisecond);

void Bc5Encode(benchmark::State& state) { EncodeBc4Plane(state, vyr_image_format_luminance_alpha_bc5); }
BENCHMARK(Bc5Encode)->Unit(benchmark::kMillisecond);

void Bc7Decode(benchmark::State& state) {
    const std::vector<uint8_t>& rgba = Photo(shape_test::kStillLife, kSide);
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(*ShapeBlockFormatRow(9), rgba.data(), kSide, kSide, &blocks);
    std::vector<uint8_t> decoded(rgba.size());
    for (auto _ : state) {
        DecodeBlockPlane(*ShapeBlockFormatRow(9), blocks.data, kSide, kSide, decoded.data());
        benchmark::DoNotOptimize(decoded.data());
    }
    blocks.free();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(Bc7Decode)->Unit(benchmark::kMillisecond);

// The 256-frame sheet (16 x 16 frames of 64 x 64) as a shape file.
const std::vector<uint8_t>& SheetFile(uint32_t format, bool supercompress) {
    static std::vector<uint8_t> files[10][2];
    std::vector<uint8_t>& file = files[format][supercompress];
    if (file.empty()) file = ktx2_test::ShapeFile(format, kFrameSide, kFrameSide, kFrames, supercompress, shape_test::kSmoke);
    return file;
}

void Ktx2Write(benchmark::State& state) {
    const uint32_t format = (uint32_t)state.range(0);
    const bool supercompress = state.range(1) != 0;
    std::vector<uint8_t> sheet = shape_test::MakeImage(shape_test::kSmoke, kFrameSide * 16, kFrameSide * 16);
    vesk_bitmap_t bitmap = ktx2_test::WrapRgba(sheet, kFrameSide * 16, kFrameSide * 16);
    vyr_vector_t<uint8_t> output = {};
    for (auto _ : state) {
        if (!EncodeShapePixels(&bitmap, format, kFrames, kFrameSide, kFrameSide, supercompress, &output)) state.SkipWithError("write failed");
    }
    state.counters["file_kb"] = output.size / 1024.0;
    output.free();
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("frames/s");
}
BENCHMARK(Ktx2Write)->ArgsProduct({{7, 9}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

void Ktx2Read(benchmark::State& state) {
    const std::vector<uint8_t>& file = SheetFile((uint32_t)state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
        if (!levels) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(levels);
        free(levels);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Ktx2Read)->ArgsProduct({{7, 9}, {0, 1}})->Unit(benchmark::kMillisecond);

void Ktx2Decode(benchmark::State& state) {
    const std::vector<uint8_t>& file = SheetFile((uint32_t)state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        vesk_bitmap_t bitmap;
        if (!DecodeShapePixels(file.data(), (int64_t)file.size(), (uint32_t)state.range(0), 0, 0, &bitmap)) {
            state.SkipWithError("decode failed");
        }
        free(bitmap.data);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Ktx2Decode)->ArgsProduct({{7, 9}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
