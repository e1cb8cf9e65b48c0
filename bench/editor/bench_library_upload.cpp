// Uploading a library's shapes on lavapipe (validation off): 64 PNG shapes of 128 x 128 RGBA (a
// quarter of them 4-frame sheets of 64 x 64) decoded by the shape loader, uploaded in one staging
// buffer and one command buffer with their mip chains, then their 64 GPU shape rows and the colour
// ramps; one iteration is the whole upload of a fresh set.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include <stb/stb_image_write.h>

#include "preview/preview.h"
#include "support/editor/shape_images.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kShapes = 64;
constexpr uint32_t kSide = 128;

// The PNG writer may hand over its output in several pieces, so each call appends; `context` is
// the entry of `files` being encoded.
void append_bytes(void* context, void* data, int size) {
    std::vector<uint8_t>* bytes = (std::vector<uint8_t>*)context;
    bytes->insert(bytes->end(), (uint8_t*)data, (uint8_t*)data + size);
}

void BM_UploadLibraryOf64Shapes(benchmark::State& state) {
    vyr_InitialiseVyrelightMemory(256 << 20, nullptr);
    vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(0);
    // Each step runs only if the one before gave a non-null result, so the single check of
    // `context` covers the builder and the device too.
    vesk_device_t* device = builder ? vesk_EndDeviceBuilder(builder) : nullptr;
    vesk_create_context_info_t info = {};
    info.context_memory_size = 4u << 20;
    vesk_context_t* context = device ? vesk_CreateHeadlessContext(device, &info) : nullptr;
    if (!context) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    // The PNGs are encoded once, before the timed loop, so an iteration pays for decoding them but
    // not for making them.
    std::vector<std::vector<uint8_t>> files(kShapes);
    for (uint32_t i = 0; i < kShapes; ++i) {
        const std::vector<uint8_t> pixels = shape_test::MakeImage(shape_test::kSpriteKinds[i % 3], kSide, kSide);
        stbi_write_png_to_func(append_bytes, &files[i], kSide, kSide, 4, pixels.data(), kSide * 4);
    }
    vyr_library_s* library = vyr_CreateLibrary();
    uint64_t bytes = 0;
    for (auto _ : state) {
        vyr_library_render_resources_s resources = {};
        vesk_vyr_InitVyrelightRenderResources(context, &resources, {}, {}, {}, {}, {});
        // Sized in full up front, so the address of each shape given to the loader stays good
        // until the end of the iteration.
        std::vector<vyr_image_data_s> shapes(kShapes);
        vyr_gpu_shapes_s* rows = vyr_CreateGPUShapesList();
        for (uint32_t i = 0; i < kShapes; ++i) {
            memset((void*)&shapes[i], 0, sizeof(shapes[i]));
            shapes[i].format = vyr_image_format_rgba_png;
            // Every fourth shape (3, 7, 11 and so on, 16 of the 64) is a sheet. Its file is still
            // 128 x 128, but width and height give one frame: 4 frames of 64 x 64 fill the same
            // 16,384 pixels.
            const bool sheet = i % 4 == 3;
            shapes[i].width = shapes[i].height = sheet ? kSide / 2 : kSide;
            shapes[i].frame_count = sheet ? 4.0f : 1.0f;
            vesk_vyr_ShapeLoader("shape", &shapes[i], files[i].data(), (int)files[i].size(), &resources);
        }
        if (vesk__vyr_upload_pending_shapes(&resources) != kShapes) state.SkipWithError("a shape did not upload");
        for (uint32_t i = 0; i < kShapes; ++i) {
            vyr_gpu_image_data_s row = {};
            vesk_vyr_GetUV(vyr_GetImagePointer(&shapes[i]), &row, 0);
            vyr_AddGPUShape(rows, row);
        }
        vesk_vyr_UpdateVyrelightImageData(context, &resources, rows);
        // No effect is ever added to `library`, so the ramps are built from an empty one.
        vesk__vyr_build_color_ramps_texture(&resources, library);
        bytes += 0;
        // Counts the compressed PNG sizes, not the decoded pixels or mips. The sum grows over the
        // iterations, so it is reported below without multiplying by their number.
        for (const std::vector<uint8_t>& file : files) bytes += file.size();
        vyr_FreeGPUShapesList(rows);
        // Still inside the timed loop: freeing the set and waiting for the device count towards
        // each iteration.
        vesk_vyr_FreeVyrelightRenderResources(&resources);
        vesk_WaitForIdleDevice(device);
        vesk_UpdateDevice(device);
        vesk_UpdateDevice(device);
    }
    state.SetBytesProcessed((int64_t)bytes);
    state.counters["shapes"] = kShapes;
    vyr_FreeLibrary(library);
    vesk_DestroyContext(context);
    vesk_DestroyDevice(device);
    vyr__release_context_memory(false);
}
BENCHMARK(BM_UploadLibraryOf64Shapes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
