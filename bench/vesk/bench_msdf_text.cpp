// MSDF text drawing with DejaVu Sans at 32 pixels (validation off). Glyph generation is measured by
// vesk_bench_msdf_fonts (whole glyph sets) and vesk_bench_msdf (single glyphs).
// - MsdfTextLayout: 100 lines of 80 characters laid out with vesk_DrawMSDFText into a font layer's
//   staging memory per frame (items: the instances written, one per visible character);
// - MsdfTextFrame/lines: the frame time on lavapipe of that text, 48 lines at 16 pixels (one screenful,
//   about 3,300 glyph instances) or ten screenfuls drawn over each other, laid out, uploaded and drawn
//   through the text pipeline into a 1280 x 768 transient image (items: instances drawn; frames in
//   flight overlap).

#include <benchmark/benchmark.h>

#include <string>

#include "support/vesk/bench_window.h"
#include "support/vesk/layer_frame.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kLineCharacters = 80;
constexpr uint32_t kWidth = 1280, kHeight = 768;

// A line of printable text with spaces, as an editor's panels show.
const char* Line() {
    static const std::string line = [] {
        std::string text;
        const char* words[] = {"Emitter", "spawn", "rate", "0.25", "velocity", "(1.5, -2)", "colour", "over", "life"};
        for (uint32_t i = 0; text.size() < kLineCharacters; ++i) text += std::string(words[i % 9]) + " ";
        return text.substr(0, kLineCharacters);
    }();
    return line.c_str();
}

struct text_fixture {
    test_kit::test_device gpu{test_kit::lavapipe_for_benchmarks()};
    vesk_device_t* device = nullptr;
    vesk_context_t* context = nullptr;
    vesk_sampler_handle sampler = {};
    vesk_msdf_font_t font = {};
    vesk_font_resources_t resources = {};
    vesk_layer_t* layer = nullptr;

    text_fixture(uint32_t instances) {
        device = gpu.device;
        context = device ? test_kit::headless_context(device) : nullptr;
        if (!context) return;
        vesk_sampler_info_t sampler_info;
        sampler = vesk_CreateSampler(device, vesk_CreateSamplerInfo(&sampler_info));
        vesk_CreateMSDF(&font, context, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", vesk_AcquireSamplerIndex(device, sampler),
                        32.0f, 4.0f);
        const float transform[4] = {2.0f / kWidth, 2.0f / kHeight, -1.0f, -1.0f};
        vesk_SetFontTransform(&font, transform);
        resources = vesk_CreateFontResources(context, VESK_SHADERS_DIR "/font.vert", VESK_SHADERS_DIR "/font.frag");
        layer = vesk_GetLayer(vesk_CreateFontLayer(context, "Text", instances));
        if (layer) vesk_SetLayerViewPort(layer, 0, 0, kWidth, kHeight, (float)kWidth, (float)kHeight);
    }
    bool ready(benchmark::State& state) {
        if (layer && font.bindless_index != VESK_NO_BINDLESS_INDEX && resources.pipeline) return true;
        state.SkipWithError("no lavapipe device, font (fonts-dejavu-core) or text pipeline");
        return false;
    }
    // Lays out `lines` lines of text; returns the instances written.
    uint32_t write(uint32_t lines) {
        vesk_SetMSDFFontDrawing(layer, &font, &resources);
        for (uint32_t i = 0; i < lines; ++i) vesk_DrawMSDFText(layer, "%s", 0.0f, (float)(i % 48) * 16.0f, 0, 0, 0.5f, 0, Line());
        vesk_EndInstanceInstructions(layer);
        return vesk_GetInstanceLayerCount(layer);
    }
    ~text_fixture() {
        if (context) {
            vesk_WaitForIdleDevice(device);
            vesk_FreeFontResources(&resources);
            if (vesk_GetImage(font.atlas_image)) vesk_FreeImageNow(font.atlas_image);
            vesk_FreeFont(&font);
            vesk_DestroyContext(context);
        }
        if (vesk_GetSampler(sampler)) vesk_FreeSamplerNow(sampler);
    }
};

void BM_MsdfTextLayout(benchmark::State& state) {
    constexpr uint32_t kLines = 100;
    text_fixture fixture(kLines * kLineCharacters);
    if (!fixture.ready(state)) return;
    uint64_t instances = 0;
    for (auto _ : state) {
        vesk_ResetLayerInstructions(fixture.layer);
        instances += fixture.write(kLines);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)instances);
}
BENCHMARK(BM_MsdfTextLayout)->Unit(benchmark::kMicrosecond);

void BM_MsdfTextFrame(benchmark::State& state) {
    const uint32_t lines = (uint32_t)state.range(0);
    text_fixture fixture(lines * kLineCharacters);
    if (!fixture.ready(state)) return;
    uint64_t instances = 0;
    for (auto _ : state) {
        vesk_UpdateDevice(fixture.device);
        if (!vesk_BeginFrame(fixture.context)) continue;
        instances += fixture.write(lines);
        vesk_BeginFrameGraph(fixture.context, "Text", nullptr);
        test_kit::declare_layer_draw(fixture.layer, kWidth, kHeight);
        vesk_EndFrame(fixture.context, vesk_EndFrameGraph());
    }
    vesk_WaitForIdleDevice(fixture.device);
    state.SetItemsProcessed((int64_t)instances);
}
BENCHMARK(BM_MsdfTextFrame)->Arg(48)->Arg(480)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
