// Instance layers (validation off):
// - FillLayerNextInstance: 1,000,000 48-byte instances written one by one through vesk_NextInstance
//   into a layer's staging memory per frame (items: instances, bytes: their bytes);
// - FillLayerInstanceBuffer: the same instances copied in with one vesk_DrawInstanceBuffer;
// - MemcpyReference: a plain memcpy of the same bytes into host-visible memory, in the same run;
// - InstancedQuadsFrame: the frame time on lavapipe of 100,000 instanced quads drawn from a
//   per-context layer into a 1280 x 768 transient image (upload, draw; frames in flight overlap).

#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "support/vesk/layer_frame.h"
#include "support/vesk/quad_layer.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kInstances = 1000000;
constexpr uint64_t kInstanceSize = 48; // the particle library's instance record

struct layer_fixture {
    vesk_device_t* device = nullptr;
    vesk_context_t* context = nullptr;
    vesk_layer_handle handle = {};
    vesk_layer_t* layer = nullptr;

    layer_fixture(uint64_t instance_size, uint32_t instances) {
        vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(0);
        device = builder ? vesk_EndDeviceBuilder(builder) : nullptr;
        if (!device) return;
        vesk_create_context_info_t info = {};
        context = vesk_CreateHeadlessContext(device, &info);
        if (!context) return;
        handle = vesk_CreateInstanceLayer(context, "Bench", instance_size, instances);
        layer = vesk_GetLayer(handle);
    }
    ~layer_fixture() {
        if (context) {
            vesk_WaitForIdleDevice(device);
            vesk_DestroyContext(context);
        }
        if (device) vesk_DestroyDevice(device);
    }
};

void set_counters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.SetBytesProcessed(state.iterations() * kInstances * kInstanceSize);
}

void BM_FillLayerNextInstance(benchmark::State& state) {
    layer_fixture fixture(kInstanceSize, kInstances + 1); // room to spare: the last slot would grow the buffer
    if (!fixture.layer) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    uint8_t record[kInstanceSize];
    memset(record, 0x3C, sizeof(record));
    for (auto _ : state) {
        vesk_ResetLayerInstructions(fixture.layer);
        vesk_StartInstanceDrawing(fixture.layer, nullptr);
        for (uint32_t i = 0; i < kInstances; ++i) {
            void* slot = vesk_NextInstance(fixture.layer);
            memcpy(slot, record, kInstanceSize);
        }
        vesk_EndInstanceInstructions(fixture.layer);
        benchmark::ClobberMemory();
    }
    set_counters(state);
}
BENCHMARK(BM_FillLayerNextInstance)->Unit(benchmark::kMillisecond);

void BM_FillLayerInstanceBuffer(benchmark::State& state) {
    layer_fixture fixture(kInstanceSize, kInstances + 1); // room to spare: the last slot would grow the buffer
    if (!fixture.layer) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    std::vector<uint8_t> source((size_t)kInstances * kInstanceSize, 0x3C);
    for (auto _ : state) {
        vesk_ResetLayerInstructions(fixture.layer);
        vesk_StartInstanceDrawing(fixture.layer, nullptr);
        vesk_DrawInstanceBuffer(fixture.layer, source.data(), kInstances);
        vesk_EndInstanceInstructions(fixture.layer);
        benchmark::ClobberMemory();
    }
    set_counters(state);
}
BENCHMARK(BM_FillLayerInstanceBuffer)->Unit(benchmark::kMillisecond);

void BM_MemcpyReference(benchmark::State& state) {
    layer_fixture fixture(kInstanceSize, kInstances + 1); // room to spare: the last slot would grow the buffer
    if (!fixture.layer) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    std::vector<uint8_t> source((size_t)kInstances * kInstanceSize, 0x3C);
    void* target = vesk_BufferData(vesk_GetLayerStagingVertexBuffer(fixture.layer));
    for (auto _ : state) {
        memcpy(target, source.data(), source.size());
        benchmark::ClobberMemory();
    }
    set_counters(state);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);

void BM_InstancedQuadsFrame(benchmark::State& state) {
    constexpr uint32_t kQuads = 100000, kWidth = 1280, kHeight = 768;
    layer_fixture fixture(sizeof(test_kit::quad), kQuads);
    if (!fixture.layer) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    vesk_layer_t* layer = fixture.layer;
    vesk_SetLayerViewPort(layer, 0, 0, kWidth, kHeight, (float)kWidth, (float)kHeight);
    std::vector<test_kit::quad> quads(kQuads);
    for (uint32_t i = 0; i < kQuads; ++i) {
        float x = (float)(i % 400) / 200.0f - 1.0f, y = (float)(i / 400) / 125.0f - 1.0f;
        quads[i] = {x, y, x + 0.01f, y + 0.016f, 0xFF000000u | i};
    }
    {
        test_kit::quad_pipeline pipeline(fixture.device);
        for (auto _ : state) {
            vesk_UpdateDevice(fixture.device);
            if (!vesk_BeginFrame(fixture.context)) continue;
            vesk_StartInstanceDrawing(layer, pipeline.pipeline);
            vesk_DrawInstanceBuffer(layer, quads.data(), kQuads);
            vesk_BeginFrameGraph(fixture.context, "Quads", nullptr);
            test_kit::declare_layer_draw(layer, kWidth, kHeight);
            vesk_EndFrame(fixture.context, vesk_EndFrameGraph());
        }
        vesk_WaitForIdleDevice(fixture.device);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_InstancedQuadsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
