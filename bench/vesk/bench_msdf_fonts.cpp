// MSDF fonts built from DejaVu Sans: the whole glyph set (characters 32 to 126 generated, best fit
// found and packed into the atlas) at several pixel sizes with a 4-pixel range. "glyphs/s" counts
// the characters of the set per second of building; "atlas texels" is the packed atlas's area.
// A second benchmark reads the font cache file of the 32-pixel font back from memory.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assets/msdf_fonts.h"
#include "support/vesk/dejavu_font.h"

namespace {

constexpr float kRange = 4.0f;
constexpr int kGlyphsPerFont = VESK_FONT_LAST_GLYPH - VESK_FONT_FIRST_GLYPH + 1;

void BM_MsdfFontBuild(benchmark::State& state) {
    const test_kit::loaded_font& font = test_kit::dejavu_sans();
    if (!font.loaded) {
        state.SkipWithError("DejaVuSans.ttf is missing (package fonts-dejavu-core)");
        return;
    }
    uint64_t glyphs = 0, texels = 0;
    for (auto _ : state) {
        vesk_msdf_font_t built;
        if (!vesk__generate_font_glyphs(&built, font.bytes.data(), font.bytes.size(), (float)state.range(0), kRange)) {
            state.SkipWithError("the font did not build");
            return;
        }
        texels = built.collection.bitmap_array.total_size / 4;
        vesk_FreeFont(&built);
        glyphs += kGlyphsPerFont;
    }
    state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
    state.counters["atlas texels"] = (double)texels;
}
BENCHMARK(BM_MsdfFontBuild)->Arg(16)->Arg(32)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_MsdfFontFileRead(benchmark::State& state) {
    const test_kit::loaded_font& font = test_kit::dejavu_sans();
    vesk_msdf_font_t built;
    if (!font.loaded || !vesk__generate_font_glyphs(&built, font.bytes.data(), font.bytes.size(), 32.0f, kRange)) {
        state.SkipWithError("the font did not build");
        return;
    }
    const std::string path = "/tmp/vesk_bench_font_" + std::to_string(getpid()) + ".vfnt";
    vesk_SaveMSDF(&built, path.c_str());
    vesk_FreeFont(&built);
    uint64_t size = 0;
    uint8_t* bytes = vesk__read_font_bytes(path.c_str(), &size);
    unlink(path.c_str());
    for (auto _ : state) {
        vesk_msdf_font_t read;
        if (!vesk__parse_font_file(&read, bytes, size, "bench")) state.SkipWithError("the file did not read");
        vesk_FreeFont(&read);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * size));
    free(bytes);
}
BENCHMARK(BM_MsdfFontFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
