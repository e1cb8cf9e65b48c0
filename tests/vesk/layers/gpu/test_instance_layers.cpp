// Instance layers on lavapipe: coloured quads written into a per-context layer, uploaded into the
// layer's transient buffer, drawn into a transient image (by vesk_DrawInstanceLayer, and by a task
// walking the instructions within the layer's viewport and scissor), copied into an imported image
// and counted pixel by pixel; a per-frame-in-flight layer drawn three frames unchanged without an upload copy;
// a layer uploaded and drawn through its storage-buffer index in one graph;
// the growth rule, vesk_DrawInstanceBuffer's results and the instruction rules as tables.
// Synchronization validation watches every run.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "buffers/buffers.h"
#include "context/context.h"
#include "device/device.h"
#include "layers/layers.h"
#include "resources/descriptors.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/quad_layer.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::colour_counts;
using test_kit::declare_layer_frame;
using test_kit::test_device;
using test_kit::headless_context;
using test_kit::quad;
using test_kit::quad_pipeline;
using test_kit::raw_image;

constexpr uint32_t kSize = 64;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The four quadrants of the target, one colour each.
const quad kQuadrants[4] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, kRed},
    {0.0f, -1.0f, 1.0f, 0.0f, kGreen},
    {-1.0f, 0.0f, 0.0f, 1.0f, kBlue},
    {0.0f, 0.0f, 1.0f, 1.0f, kWhite},
};

// A draw task that walks the layer's instructions itself: the layer's scissor and viewport, then
// each instruction's pipeline and instances.
void walk_instance_layer(vesk_command_list_t* list, void* user_data) {
    auto* layer = (vesk_layer_t*)user_data;
    vesk_cmd_BindVertexBuffer(list, 0, vesk_GetLayerResourceBuffer(layer));
    vesk_cmd_LayerViewport(list, layer);
    while (const vesk_layer_instruction_t* instruction = vesk_NextLayerInstruction(layer)) {
        vesk_pipeline_t* pipeline = vesk_GetPipeline(instruction->pipeline, list);
        if (!pipeline) continue;
        vesk_cmd_BindPipeline(list, pipeline);
        vesk_cmd_DrawLayerInstruction(list, 6, instruction);
    }
}

// Runs one frame of the layer graph and waits for it; write fills the layer once the frame has begun
// (a per-context layer moves to the frame's set on its first start).
template <typename Write>
void run_frame(test_device& gpu, vesk_context_t* context, vesk_layer_t* layer, raw_image& readback, Write write,
               vesk_pass_task_t draw = test_kit::draw_instance_layer) {
    ASSERT_EQ(vesk_BeginFrame(context), 1);
    write();
    vesk_BeginFrameGraph(context, "Layer frame", nullptr);
    declare_layer_frame(layer, readback, draw);
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_EndFrame(context, graph);
    ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph)) << gpu.log_text();
    ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
}

TEST(InstanceLayers, QuadsDrawnIntoATransientImageAreCountedByColour) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        quad_pipeline quads(gpu.device);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_layer_handle handle = vesk_CreateInstanceLayer(context, "Quads", sizeof(quad), 2);
        vesk_layer_t* layer = vesk_GetLayer(handle);
        ASSERT_NE(layer, nullptr);
        vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
        // Two frames, so both buffer sets are used; the second draws only three quadrants.
        for (uint32_t frame = 0; frame < 2; ++frame) {
            uint32_t drawn = frame == 0 ? 4 : 3;
            run_frame(gpu, context, layer, readback, [&] {
                EXPECT_EQ(vesk_StartInstanceDrawing(layer, quads.pipeline), 0u);
                // Two instructions: the first through vesk_NextInstance, the rest as one buffer.
                *(quad*)vesk_NextInstance(layer) = kQuadrants[0];
                EXPECT_EQ(vesk_StartInstanceDrawing(layer, quads.pipeline), 1u);
                EXPECT_NE(vesk_DrawInstanceBuffer(layer, &kQuadrants[1], drawn - 1), (uint32_t)vesk_draw_instances_failed);
            });
            EXPECT_EQ(vesk_GetLayerInstructionCount(layer), 2u);
            EXPECT_EQ(vesk_GetLayerFrameInFlight(layer), context->frame_in_flight);
            std::map<uint32_t, uint32_t> counts = colour_counts(readback);
            const uint32_t quarter = kSize * kSize / 4;
            EXPECT_EQ(counts[kRed], quarter) << "frame " << frame;
            EXPECT_EQ(counts[kGreen], quarter) << "frame " << frame;
            EXPECT_EQ(counts[kBlue], quarter) << "frame " << frame;
            EXPECT_EQ(counts[kWhite], drawn == 4 ? quarter : 0u) << "frame " << frame;
            EXPECT_EQ(counts[kBlack], drawn == 4 ? 0u : quarter) << "frame " << frame;
        }
        // A task walking the instructions itself draws into the layer's viewport (the left half),
        // cut to its scissor (the top left quarter): of the four quadrants, red and green show.
        vesk_SetLayerViewPort(layer, 0, 0, kSize / 2, kSize, (float)(kSize / 2), (float)kSize);
        vesk_SetLayerScissor(layer, 0, 0, kSize / 2, kSize / 2);
        run_frame(
            gpu, context, layer, readback,
            [&] {
                vesk_StartInstanceDrawing(layer, quads.pipeline);
                EXPECT_NE(vesk_DrawInstanceBuffer(layer, kQuadrants, 4), (uint32_t)vesk_draw_instances_failed);
            },
            walk_instance_layer);
        std::map<uint32_t, uint32_t> counts = colour_counts(readback);
        const uint32_t eighth = kSize * kSize / 8;
        EXPECT_EQ(counts[kRed], eighth);
        EXPECT_EQ(counts[kGreen], eighth);
        EXPECT_EQ(counts[kBlack], 6 * eighth);
        vesk_FreeLayer(handle);
        EXPECT_NE(vesk_GetLayer(handle), nullptr); // until its frame in flight comes round again
    }
    vesk_DestroyContext(context);
}

// Counts the uploads recorded through the backend table.
uint32_t upload_count = 0;
bool (*original_upload)(vesk_command_list_t*, vesk_buffer_uploader_t*) = nullptr;
bool counting_upload(vesk_command_list_t* list, vesk_buffer_uploader_t* upload) {
    upload_count++;
    return original_upload(list, upload);
}

TEST(InstanceLayers, AnUnchangedPerFrameInFlightLayerIsDrawnWithoutAnUpload) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    original_upload = gpu.device->platform->upload_buffer;
    gpu.device->platform->upload_buffer = counting_upload;
    upload_count = 0;
    {
        quad_pipeline quads(gpu.device);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_layer_handle handle = vesk_CreateFIFInstanceLayer(context, "Particles", sizeof(quad), 8);
        vesk_layer_t* layer = vesk_GetLayer(handle);
        ASSERT_NE(layer, nullptr);
        vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
        vesk_ResetInstanceLayer(layer);
        EXPECT_EQ(vesk_LayerHasChanged(layer), 1);
        vesk_StartInstanceDrawing(layer, quads.pipeline);
        EXPECT_EQ(vesk_DrawInstanceBuffer(layer, kQuadrants, 4), (uint32_t)vesk_draw_instances_copied);
        std::map<uint32_t, uint32_t> first;
        for (int frame = 0; frame < 4; ++frame) {
            run_frame(gpu, context, layer, readback, [] {});
            EXPECT_EQ(upload_count, 1u) << "frame " << frame;
            EXPECT_EQ(vesk_LayerHasChanged(layer), 0);
            std::map<uint32_t, uint32_t> counts = colour_counts(readback);
            if (frame == 0) {
                first = counts;
                EXPECT_EQ(counts[kRed], kSize * kSize / 4);
                EXPECT_EQ(counts[kWhite], kSize * kSize / 4);
            } else {
                EXPECT_EQ(counts, first) << "frame " << frame;
            }
            memset((char*)readback.mapped + readback.layout.offset, 0, readback.layout.size);
        }
        vesk_FreeLayer(handle);
    }
    vesk_DestroyContext(context);
}

// Quads read by the vertex shader from the layer's storage-buffer index (no vertex input): five
// words a quad, the index in the push constants.
const char* const kBindlessQuadVertex = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(std430, set = 0, binding = 5) readonly buffer Quads { uint words[]; } quads[];
layout(push_constant) uniform Push { uint quads_index; } push;
layout(location = 0) out vec4 tint;
const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
    uint base = uint(gl_InstanceIndex) * 5u;
    vec4 rect = vec4(uintBitsToFloat(quads[push.quads_index].words[base]), uintBitsToFloat(quads[push.quads_index].words[base + 1u]),
                     uintBitsToFloat(quads[push.quads_index].words[base + 2u]), uintBitsToFloat(quads[push.quads_index].words[base + 3u]));
    gl_Position = vec4(mix(rect.xy, rect.zw, corners[gl_VertexIndex]), 0.0, 1.0);
    tint = unpackUnorm4x8(quads[push.quads_index].words[base + 4u]);
}
)";

// The layer's copy and a draw reading the copied buffer through its bindless index in one graph:
// the copy must be finished before the vertex shader reads, not only before vertex input.
TEST(InstanceLayers, AnUploadAndABindlessDrawShareOneGraph) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        quad_pipeline quads(gpu.device);
        vesk_shader_handle vertex = vesk_CreateShader(gpu.device, kBindlessQuadVertex, vesk_shader_type_vertex, "bindless_quad_vert", nullptr, 1);
        ASSERT_TRUE(vesk_IsValidHandle(vertex)) << gpu.log_text();
        vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(gpu.device, "bindless quads");
        vesk_SetPipelineShaders(pipeline, vertex, quads.fragment);
        vesk_SetPipelineBlend(pipeline, vesk_BlendStateOpaque());
        vesk_SetPipelineCullMode(pipeline, 0);
        vesk_SetPipelineDisableVertexInput(pipeline);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_layer_handle handle = vesk_CreateFIFInstanceLayer(context, "Bindless quads", sizeof(quad), 8);
        vesk_layer_t* layer = vesk_GetLayer(handle);
        ASSERT_NE(layer, nullptr);
        vesk_AcquireInstanceLayerBufferIndex(gpu.device, layer);
        vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
        for (uint32_t frame = 0; frame < 2; ++frame) {
            const uint32_t drawn = frame == 0 ? 4 : 3;
            vesk_ResetInstanceLayer(layer);
            vesk_StartInstanceDrawing(layer, pipeline);
            const uint32_t index = vesk_GetLayerVertexDescriptorIndex(layer, 0);
            ASSERT_NE(index, VESK_NO_BINDLESS_INDEX);
            vesk_SetLayerPushConstants(layer, &index, sizeof(index));
            EXPECT_EQ(vesk_DrawInstanceBuffer(layer, kQuadrants, drawn), (uint32_t)vesk_draw_instances_copied);
            run_frame(gpu, context, layer, readback, [] {});
            std::map<uint32_t, uint32_t> counts = colour_counts(readback);
            const uint32_t quarter = kSize * kSize / 4;
            EXPECT_EQ(counts[kRed], quarter) << "frame " << frame;
            EXPECT_EQ(counts[kBlue], quarter) << "frame " << frame;
            EXPECT_EQ(counts[kWhite], drawn == 4 ? quarter : 0u) << "frame " << frame;
        }
        vesk_FreeLayer(handle);
        vesk_FreePipelineTemplate(pipeline);
        vesk_FreeShader(vertex);
    }
    vesk_DestroyContext(context);
}

// ------------------------------------------------------------------------------------------------
// Rules as tables
// ------------------------------------------------------------------------------------------------

TEST(InstanceLayers, GrowthRule) {
    struct row {
        uint64_t capacity, unit, minimum, expected;
    };
    const row rows[] = {
        {480, 48, 0, 720},   // 10 whole instances: 15
        {48, 48, 0, 96},     // 1 + 0 is not larger: 2
        {40, 48, 0, 384},    // less than one instance: 8
        {0, 48, 0, 384},
        {100, 48, 0, 144},   // 2 whole instances (the rest is not counted): 3
        {480, 48, 480, 0},   // the minimum fits: no growth
        {480, 48, 2000, 2000}, // the minimum beats 15 instances
        {480, 48, 500, 720},   // 15 instances beat the minimum
    };
    for (const row& r : rows) {
        EXPECT_EQ(vesk__instance_growth_size(r.capacity, r.unit, r.minimum), r.expected)
            << "capacity " << r.capacity << " unit " << r.unit << " minimum " << r.minimum;
    }
}

TEST(InstanceLayers, InstanceWritesAndInstructions) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    const uint64_t size = 16;
    vesk_layer_handle handle = vesk_CreateInstanceLayer(context, "Rules", size, 4);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    const uint64_t capacity = layer->sets[0].staging->size / size; // whole records the staging buffer holds
    std::vector<uint8_t> records((capacity + 8) * size, 0xAB);

    // Starting twice without instances stores neither; both starts give the same index.
    EXPECT_EQ(vesk_StartInstanceDrawing(layer, nullptr), 0u);
    EXPECT_EQ(vesk_StartInstanceDrawing(layer, nullptr), 0u);
    EXPECT_EQ(vesk_GetLayerInstructionCount(layer), 0u);

    // vesk_DrawInstanceBuffer: 0 records, an exact fill, then growth.
    struct draw_row {
        uint32_t count;
        uint32_t result;
    };
    const draw_row draws[] = {
        {0, vesk_draw_instances_copied},
        {(uint32_t)capacity, vesk_draw_instances_copied},
        {3, vesk_draw_instances_grown},
    };
    uint32_t written = 0;
    for (const draw_row& d : draws) {
        vesk_buffer_t* before = layer->sets[0].staging;
        EXPECT_EQ(vesk_DrawInstanceBuffer(layer, records.data(), d.count), d.result) << "count " << d.count;
        written += d.count;
        EXPECT_EQ(vesk_GetInstanceLayerCount(layer), written);
        if (d.result == vesk_draw_instances_copied) {
            EXPECT_EQ(layer->sets[0].staging, before);
        }
    }
    // A viewport change is stored with no instances; the next start stores it as its own entry.
    vesk_SetLayerDrawingViewport(layer, 1, 2, 3, 4, 30.0f, 40.0f);
    EXPECT_EQ(vesk_StartInstanceDrawing(layer, nullptr), 2u);
    EXPECT_EQ(vesk_GetLayerInstructionCount(layer), 2u);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 1)->draw_mode, (uint32_t)vesk_layer_draw_viewport_change);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 1)->scissor.width, 3u);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 0)->count, written);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 2), nullptr);
    EXPECT_EQ(vesk_GetLayerInstructionPushConstants(layer, 2), nullptr);
    vesk_EndInstanceInstructions(layer);
    EXPECT_EQ(vesk_GetLayerVertexMemoryInUse(layer), written * size);

    // The cursor gives each instruction once, then null, then starts again.
    EXPECT_EQ(vesk_NextLayerInstruction(layer), vesk_GetLayerInstruction(layer, 0));
    EXPECT_EQ(vesk_NextLayerInstruction(layer), vesk_GetLayerInstruction(layer, 1));
    EXPECT_EQ(vesk_NextLayerInstruction(layer), nullptr);
    EXPECT_EQ(vesk_NextLayerInstruction(layer), vesk_GetLayerInstruction(layer, 0));

    // Push constants beyond 128 bytes are cut, not written past the instruction.
    uint8_t big[200];
    memset(big, 0x5A, sizeof(big));
    vesk_layer_instruction_t guard = layer->open;
    vesk_SetLayerPushConstants(layer, big, sizeof(big));
    EXPECT_EQ(((uint8_t*)vesk_GetLayerPushConstants(layer))[127], 0x5A);
    EXPECT_EQ(layer->open.first, guard.first);
    EXPECT_EQ(layer->open.pipeline, guard.pipeline);

    // Records the caller counts itself are clamped to the staging buffer.
    vesk_ResetLayerInstructions(layer);
    uint64_t room = layer->sets[0].staging->size / size;
    vesk_DrawInstanceInstruction(layer, (uint32_t)room + 100);
    EXPECT_EQ(vesk_GetInstanceLayerCount(layer), room);

    vesk_SetLayerColorf(layer, 1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(vesk_GetLayerColor(layer), 0xFF007FFFu);
    vesk_FreeLayer(handle);
    vesk_DestroyContext(context);
}

// Growing a per-frame-in-flight layer's device buffer loses its contents, so the set is uploaded again.
TEST(InstanceLayers, ReservingDeviceCapacityMarksTheSetForUpload) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_layer_handle handle = vesk_CreateFIFInstanceLayer(context, "Reserve", 48, 4);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(vesk_LayerHasChanged(layer), 0);
    vesk_ReserveInstanceLayerDeviceCapacity(layer, 1000);
    EXPECT_GE(vesk_GetLayerVertexBuffer(layer)->size, 48000u);
    EXPECT_EQ(vesk_LayerHasChanged(layer), 1);
    vesk_FreeLayer(handle);
    vesk_DestroyContext(context);
}

// Each set of a per-frame-in-flight layer gets its own storage-buffer index; a second call takes no
// more; a per-context layer (no device buffers) and a full binding give VESK_NO_BINDLESS_INDEX.
TEST(InstanceLayers, BufferIndexesOfBothSets) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    const uint32_t binding = vesk_bindless_binding_storage_buffers;

    vesk_layer_handle fif = vesk_CreateFIFInstanceLayer(context, "Particles", 48, 4);
    vesk_layer_t* layer = vesk_GetLayer(fif);
    ASSERT_NE(layer, nullptr);
    const uint32_t current = vesk_GetLayerVertexDescriptorIndex(layer, 0);
    vesk_ResetInstanceLayer(layer); // the other set becomes current; the first one is the previous set
    const uint32_t other = vesk_GetLayerVertexDescriptorIndex(layer, 0);
    EXPECT_EQ(vesk_GetLayerVertexDescriptorIndex(layer, 1), current);
    EXPECT_NE(current, other);
    for (uint32_t index : {current, other}) EXPECT_TRUE(vesk_IsBindlessIndexValid(gpu.device, index, binding)) << index;
    vesk_AcquireInstanceLayerBufferIndex(gpu.device, layer);
    EXPECT_EQ(vesk_GetLayerVertexDescriptorIndex(layer, 0), other);
    EXPECT_EQ(vesk_GetLayerVertexDescriptorIndex(layer, 1), current);
    EXPECT_EQ(vesk__acquire_bindless_index(gpu.device->bindless_layout, binding), std::max(current, other) + 1)
        << "the second call took indexes";
    vesk_ReleaseBindlessIndex(gpu.device, std::max(current, other) + 1, binding);
    EXPECT_EQ(layer->flags & vesk_layer_flag_bindless, (uint32_t)vesk_layer_flag_bindless);
    EXPECT_EQ(layer->bindless_set, gpu.device->bindless_set);

    vesk_layer_handle plain = vesk_CreateInstanceLayer(context, "Plain", 48, 4);
    vesk_AcquireInstanceLayerBufferIndex(gpu.device, vesk_GetLayer(plain));
    EXPECT_EQ(vesk_GetLayerVertexDescriptorIndex(vesk_GetLayer(plain), 0), VESK_NO_BINDLESS_INDEX);
    EXPECT_EQ(vesk_GetLayerVertexDescriptorIndex(vesk_GetLayer(plain), 1), VESK_NO_BINDLESS_INDEX);

    // A full binding: both sets get no index; once one is given back, the first set takes it.
    std::vector<uint32_t> taken;
    for (uint32_t index; (index = vesk__acquire_bindless_index(gpu.device->bindless_layout, binding)) != VESK_NO_BINDLESS_INDEX;) {
        taken.push_back(index);
    }
    ASSERT_FALSE(taken.empty());
    vesk_layer_handle full = vesk_CreateFIFInstanceLayer(context, "Full", 48, 4);
    vesk_layer_t* starved = vesk_GetLayer(full);
    ASSERT_NE(starved, nullptr);
    EXPECT_EQ(starved->sets[0].bindless_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_EQ(starved->sets[1].bindless_index, VESK_NO_BINDLESS_INDEX);
    vesk_ReleaseBindlessIndex(gpu.device, taken.back(), binding);
    vesk_AcquireInstanceLayerBufferIndex(gpu.device, starved);
    EXPECT_EQ(starved->sets[0].bindless_index, taken.back());
    EXPECT_EQ(starved->sets[1].bindless_index, VESK_NO_BINDLESS_INDEX);
    taken.pop_back();
    for (uint32_t index : taken) vesk_ReleaseBindlessIndex(gpu.device, index, binding);

    vesk_FreeLayer(fif);
    vesk_FreeLayer(plain);
    vesk_FreeLayer(full);
    vesk_DestroyContext(context);
}

// A freed layer stays reachable until its frame-in-flight slot comes round again; then its handle is
// stale, and stays so when a new layer takes the same slot.
TEST(InstanceLayers, AFreedLayerTurnsStaleOnceItsSlotIsProcessed) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(vesk_BeginFrame(context), 1);
    vesk_layer_handle handle = vesk_CreateInstanceLayer(context, "Freed", 16, 4);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    const uint32_t slot = context->frame_in_flight;
    vesk_FreeLayer(handle);
    vesk_FreeLayer(handle); // a second free is ignored
    vesk_EndFrame(context, nullptr);
    uint32_t frames = 0;
    for (; frames < 4 && vesk_GetLayer(handle); ++frames) {
        EXPECT_EQ(vesk_GetLayer(handle), layer) << "frame " << frames;
        ASSERT_EQ(vesk_BeginFrame(context), 1);
        if (context->frame_in_flight == slot) {
            EXPECT_EQ(vesk_GetLayer(handle), nullptr) << "the slot came round";
        }
        vesk_EndFrame(context, nullptr);
    }
    EXPECT_EQ(vesk_GetLayer(handle), nullptr);
    EXPECT_EQ(frames, 2u) << "stale only when the same slot is begun again";
    vesk_layer_handle reused = vesk_CreateInstanceLayer(context, "Reused", 16, 4);
    EXPECT_NE(vesk_GetLayer(reused), nullptr);
    EXPECT_EQ(vesk_GetLayer(handle), nullptr);
    vesk_FreeLayer(reused);
    vesk_DestroyContext(context);
}

} // namespace
