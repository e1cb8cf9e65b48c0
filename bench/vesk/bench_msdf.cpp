// MSDF glyph generation: the printable ASCII characters 32 to 126 of DejaVu Sans, generated one after
// the other as a font is built, at several pixel sizes with the 8-pixel border and a 4-pixel range.
// The counter "glyphs/s" is the generation rate; "texels" the bitmap area of one pass.

#include <benchmark/benchmark.h>

#include "assets/msdf_generator.h"
#include "support/vesk/dejavu_font.h"

namespace {

constexpr int kFirstCharacter = 32, kLastCharacter = 126;
constexpr uint32_t kBorder = 8;
constexpr float kRange = 4.0f;

void BM_MsdfAsciiGlyphs(benchmark::State& state) {
    const test_kit::loaded_font& font = test_kit::dejavu_sans();
    if (!font.loaded) {
        state.SkipWithError("DejaVuSans.ttf is missing (package fonts-dejavu-core)");
        return;
    }
    const float size = (float)state.range(0);
    const float scale = stbtt_ScaleForMappingEmToPixels(&font.info, size);
    int glyphs[kLastCharacter + 1];
    for (int c = kFirstCharacter; c <= kLastCharacter; ++c) glyphs[c] = stbtt_FindGlyphIndex(&font.info, c);
    uint64_t generated = 0, texels = 0;
    for (auto _ : state) {
        texels = 0;
        for (int c = kFirstCharacter; c <= kLastCharacter; ++c) {
            vesk__msdf_bitmap_t bitmap;
            if (vesk__msdf_gen_glyph(&bitmap, &font.info, glyphs[c], kBorder, scale, kRange, nullptr)) {
                texels += (uint64_t)bitmap.width * bitmap.height;
                benchmark::DoNotOptimize(bitmap.pixels[0]);
            }
            vesk__msdf_free_bitmap(&bitmap, nullptr);
            ++generated;
        }
    }
    state.counters["glyphs/s"] = benchmark::Counter((double)generated, benchmark::Counter::kIsRate);
    state.counters["texels"] = (double)texels;
}
BENCHMARK(BM_MsdfAsciiGlyphs)->Arg(16)->Arg(32)->Arg(48)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
