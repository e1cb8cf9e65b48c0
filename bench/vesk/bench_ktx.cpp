// KTX load throughput on lavapipe (validation off), in bytes of the file per second, from the file
// on disk (in the page cache) to an image ready for sampling:
// - ReadKtx: reading and gathering every level into the host buffer only (no GPU);
// - LoadKtx: the whole load, reading, staging, the copies and the layout moves, for a 2048 x 2048
//   RGBA8 texture with its full mip chain (22 MB), a 512 x 512 RGBA8 cube map with mips (8 MB) and a
//   2048 x 2048 BC7 texture with mips (5.6 MB). Rates of the whole load are in real time: lavapipe
//   copies on threads of its own.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/vesk/bench_window.h"
#include "support/vesk/ktx1_writer.h"

#include "assets/ktx_textures.h"
#include "vesk/vesk.h"

namespace {

enum texture_kind { kRgba8Mipmapped, kCubeMipmapped, kBc7Mipmapped };

test_kit::Ktx1Texture Texture(int kind) {
    switch (kind) {
    case kCubeMipmapped: return test_kit::MakeKtx1(test_kit::Ktx1Rgba8(), 512, 512, 10, 0, 6);
    case kBc7Mipmapped: return test_kit::MakeKtx1(test_kit::Ktx1Bc7(), 2048, 2048, 12);
    default: return test_kit::MakeKtx1(test_kit::Ktx1Rgba8(), 2048, 2048, 12);
    }
}

const char* Name(int kind) {
    switch (kind) {
    case kCubeMipmapped: return "cube RGBA8 512, 10 levels";
    case kBc7Mipmapped: return "BC7 2048, 12 levels";
    default: return "RGBA8 2048, 12 levels";
    }
}

// The texture written to a file of the benchmark's own, removed at the end of its scope.
struct texture_file {
    std::string path;
    size_t size = 0;
    explicit texture_file(int kind) : path("/tmp/vesk_bench_ktx_" + std::to_string(getpid()) + ".ktx") {
        const std::vector<uint8_t> bytes = test_kit::WriteKtx1(Texture(kind));
        FILE* file = fopen(path.c_str(), "wb");
        if (file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) size = bytes.size();
        if (file) fclose(file);
    }
    ~texture_file() { unlink(path.c_str()); }
};

void BM_ReadKtx(benchmark::State& state) {
    texture_file file((int)state.range(0));
    state.SetLabel(Name((int)state.range(0)));
    for (auto _ : state) {
        vesk_image_collection_t texture;
        if (!vesk__load_ktx(&texture, nullptr, file.path.c_str())) {
            state.SkipWithError("the texture did not read");
            break;
        }
        benchmark::DoNotOptimize(texture.bitmap_array.data);
        vesk_FreeImageCollection(&texture);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size);
}

void BM_LoadKtx(benchmark::State& state) {
    texture_file file((int)state.range(0));
    state.SetLabel(Name((int)state.range(0)));
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    vesk_device_t* device = gpu.device;
    if (!device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    for (auto _ : state) {
        const vesk_image_handle image = vesk_LoadKTX(device, file.path.c_str());
        if (!image.value) {
            state.SkipWithError("the texture did not load");
            break;
        }
        vesk_FreeImageNow(image);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size);
}

} // namespace

BENCHMARK(BM_ReadKtx)->Arg(kRgba8Mipmapped)->Arg(kCubeMipmapped)->Arg(kBc7Mipmapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKtx)->Arg(kRgba8Mipmapped)->Arg(kCubeMipmapped)->Arg(kBc7Mipmapped)->Unit(benchmark::kMillisecond)->UseRealTime();
