// Importing a large image as a shape:
// - decoding an 8192 x 8192 grey PNG of 80 KB (every row the first one again) to RGBA: the shapes'
//   own PNG decoder, row by row straight into the image, against stb_image after the check that the
//   image data inflates to the whole image (an inflate that only counts), as the shapes decoded PNGs
//   before;
// - the whole editor drawing with the Import Shape dialog open on a 16384 x 16384 one (lavapipe, validation
//   off, 1280x768): its picture a texture of the thumbnail (at most 512 pixels a side) against one of
//   the whole image, as the dialog drew it before; the main thread's CPU per frame, the process's and
//   the frames per second. Needs a display for the second:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_shape_import
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include <stb/stb_image.h>
#include <zlib.h>

#include "app/composition.h"
#include "editor_session.h"
#include "shape_files/shape_files.h"
#include "shapes/shape_import_jobs.h"
#include "shapes/shapes_panel.h"
#include "support/editor/png_writer.h"

namespace {

constexpr uint32_t kSide = 8192;

// The gradient PNG of a side, made once.
const std::string& Gradient(uint32_t side = kSide) {
    static std::string files[3];
    std::string& file = files[side == kSide ? 0 : side == 64 ? 1 : 2];
    if (file.empty()) file = test_kit::GreyGradientPng(side);
    return file;
}

// Whether the file's one IDAT chunk inflates to `needed` bytes, counted in a small buffer.
bool InflatesTo(const std::string& file, uint64_t needed) {
    const size_t at = file.find("IDAT");
    const uint32_t length = (uint32_t)(uint8_t)file[at - 4] << 24 | (uint32_t)(uint8_t)file[at - 3] << 16 | (uint32_t)(uint8_t)file[at - 2] << 8 |
                            (uint8_t)file[at - 1];
    z_stream stream = {};
    inflateInit(&stream);
    stream.next_in = (Bytef*)file.data() + at + 4;
    stream.avail_in = length;
    uint8_t scratch[16384];
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK && produced < needed) {
        stream.next_out = scratch;
        stream.avail_out = sizeof(scratch);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += sizeof(scratch) - stream.avail_out;
    }
    inflateEnd(&stream);
    return produced >= needed;
}

void BM_DecodeLargePng(benchmark::State& state) {
    const std::string& file = Gradient();
    const bool own = state.range(0) == 1;
    for (auto _ : state) {
        uint8_t* pixels = nullptr;
        if (own) {
            uint32_t width = 0, height = 0;
            pixels = vyr_editor::DecodePng((const uint8_t*)file.data(), file.size(), 4, &width, &height, nullptr, nullptr, nullptr);
        } else if (InflatesTo(file, (uint64_t)kSide * (kSide + 1))) {
            int width = 0, height = 0, channels = 0;
            pixels = stbi_load_from_memory((const uint8_t*)file.data(), (int)file.size(), &width, &height, &channels, 4);
        }
        if (!pixels) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetLabel(own ? "the shapes' decoder" : "stb_image after the data check");
    state.SetBytesProcessed((int64_t)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_DecodeLargePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The dialog opened on the image a few frames in; with `whole` its picture is a texture of all of it.
struct DialogSession {
    bool whole = false;
    uint32_t side = kSide;
};

void open_dialog(editor_bench::Session* session, int frame) {
    if (frame != 5) return;
    const DialogSession* dialog = (const DialogSession*)session->user;
    const std::string& file = Gradient(dialog->side);
    vesk_bitmap_t bitmap = {};
    uint32_t width = 0, height = 0;
    bitmap.data = vyr_editor::DecodePng((const uint8_t*)file.data(), file.size(), 4, &width, &height, nullptr, nullptr, nullptr);
    bitmap.width = width, bitmap.height = height, bitmap.channels = 4, bitmap.bytes_per_pixel = 4, bitmap.stride = width * 4;
    bitmap.size = (uint64_t)width * height * 4;
    bitmap.format = vesk_format_r8g8b8a8_unorm;
    vyr_editor::ShapeContext context = vyr_editor::ShapeContextOf(&vyr_editor::editor);
    vyr_editor::BeginShapeImport(context, bitmap, "gradient.png", false);
    if (dialog->whole) vyr_editor::SetImportPreviewTexture(context, vyr_editor::editor.shapes.panel.import_bitmap);
}

void BM_ImportDialogFrame(benchmark::State& state) {
    DialogSession dialog;
    dialog.whole = state.range(0) == 0;
    dialog.side = (uint32_t)state.range(1);
    editor_bench::Session session;
    session.user = &dialog;
    session.on_frame = open_dialog;
    editor_bench::Run(state, &session);
    state.SetLabel(dialog.whole ? "picture of the whole image" : "picture of the thumbnail");
}
BENCHMARK(BM_ImportDialogFrame)->Args({1, 64})->Args({0, 16384})->Args({1, 16384})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
