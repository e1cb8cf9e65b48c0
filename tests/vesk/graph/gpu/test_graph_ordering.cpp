// The order of reads and writes in frame graphs, on lavapipe with synchronization validation
// watching: a pass that rewrites a buffer an earlier pass read runs after that read, for every pair
// of pass kinds as reader and writer, with both in one batch and with each in a wave submission
// spread over two queues; and a storage buffer copied out after a compute pass that does not touch
// it. The values read back tell which contents each pass saw. One device serves the whole suite.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "graph/frame_graph.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;

constexpr uint32_t kValues = 256;
constexpr uint64_t kBytes = kValues * sizeof(uint32_t);
constexpr uint32_t kSide = 16;              // the graphics reader draws each value into one pixel of a 16 x 16 image
constexpr uint32_t kFormatR32Uint = 98;     // Vulkan's R32_UINT
constexpr uint32_t kOld = 1000, kNew = 5000; // value i of the buffer before and after its rewrite: base + i

// Copies one storage buffer into another (mode 0) or fills one with base + i (mode 1), through
// the bindless storage-buffer binding.
const char* const kValuesShader = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 64) in;
layout(set = 0, binding = 5) buffer Values { uint values[]; } buffers[];
layout(push_constant) uniform Push { uint source; uint target; uint base; uint mode; } push;
void main() {
    uint i = gl_GlobalInvocationID.x;
    uint value = push.mode == 0u ? buffers[nonuniformEXT(push.source)].values[i] : push.base + i;
    buffers[nonuniformEXT(push.target)].values[i] = value;
}
)";

// Draws value i (an instance-rate vertex attribute) into pixel (i % 16, i / 16).
const char* const kCellVertex = R"(#version 450
layout(location = 0) in uint value;
layout(location = 0) flat out uint carried;
const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
    vec2 cell = vec2(gl_InstanceIndex % 16, gl_InstanceIndex / 16);
    gl_Position = vec4((cell + corners[gl_VertexIndex]) / 8.0 - 1.0, 0.0, 1.0);
    carried = value;
}
)";
const char* const kCellFragment = R"(#version 450
layout(location = 0) flat in uint carried;
layout(location = 0) out uint target;
void main() { target = carried; }
)";

struct values_push {
    uint32_t source, target, base, mode;
};

// What the whole suite shares: the device, a context, the shaders and pipelines, and three
// host-visible buffers: "Values" (read, then rewritten), "Read Out" (what the reader saw) and the
// new values a copy rewrites "Values" from.
struct shared_gpu {
    test_device gpu;
    vesk_context_t* context = nullptr;
    vesk_shader_handle values_shader = {}, cell_vertex = {}, cell_fragment = {};
    vesk_compute_handle compute_handle = {};
    vesk_compute_t* compute = nullptr;
    vesk_pipeline_template_t* cells = nullptr;
    vesk_buffer_t* values = nullptr;
    vesk_buffer_t* read_out = nullptr;
    vesk_buffer_t* new_values = nullptr;
    uint32_t values_index = VESK_NO_BINDLESS_INDEX, read_out_index = VESK_NO_BINDLESS_INDEX, new_values_index = VESK_NO_BINDLESS_INDEX;

    shared_gpu() : gpu(test_kit::lavapipe()) {
        if (!gpu.device) return;
        context = test_kit::headless_context(gpu.device);
        values_shader = vesk_CreateShader(gpu.device, kValuesShader, vesk_shader_type_compute, "values", nullptr, 1);
        compute_handle = vesk_CreateCompute(gpu.device, values_shader);
        compute = vesk_GetCompute(compute_handle);
        cell_vertex = vesk_CreateShader(gpu.device, kCellVertex, vesk_shader_type_vertex, "cell_vert", nullptr, 1);
        cell_fragment = vesk_CreateShader(gpu.device, kCellFragment, vesk_shader_type_fragment, "cell_frag", nullptr, 1);
        cells = vesk_CreatePipelineTemplate(gpu.device, "cells");
        vesk_SetPipelineShaders(cells, cell_vertex, cell_fragment);
        vesk_SetPipelineBlend(cells, vesk_BlendStateOpaque());
        vesk_SetPipelineCullMode(cells, 0);
        vesk_SetPipelineEnableVertexInput(cells);
        vesk_AddVertexInputBindingDescription(cells, 0, sizeof(uint32_t), 1);
        vesk_AddVertexAttribute(cells, 0, 0, kFormatR32Uint, 0);
        vesk_buffer_info_t upload, readback;
        vesk_CreateBufferInfo(&upload, vesk_buffer_type_vertex_storage, vesk_memory_type_cpu_to_gpu);
        vesk_CreateBufferInfo(&readback, vesk_buffer_type_storage, vesk_memory_type_gpu_to_cpu);
        values = vesk_CreateBuffer(gpu.device, kBytes, &upload);
        new_values = vesk_CreateBuffer(gpu.device, kBytes, &upload);
        read_out = vesk_CreateBuffer(gpu.device, kBytes, &readback);
        if (values) values_index = vesk_AcquireStorageBufferIndex(gpu.device, values);
        if (read_out) read_out_index = vesk_AcquireStorageBufferIndex(gpu.device, read_out);
        if (new_values) new_values_index = vesk_AcquireStorageBufferIndex(gpu.device, new_values);
    }
    ~shared_gpu() {
        if (!gpu.device) return;
        vesk_WaitForIdleDevice(gpu.device);
        if (values_index != VESK_NO_BINDLESS_INDEX) vesk_ReleaseStorageBufferIndex(gpu.device, values_index);
        if (read_out_index != VESK_NO_BINDLESS_INDEX) vesk_ReleaseStorageBufferIndex(gpu.device, read_out_index);
        if (new_values_index != VESK_NO_BINDLESS_INDEX) vesk_ReleaseStorageBufferIndex(gpu.device, new_values_index);
        for (vesk_buffer_t* buffer : {values, new_values, read_out}) {
            if (buffer) vesk_FreeBufferNow(buffer);
        }
        vesk_FreePipelineTemplate(cells);
        vesk_FreeCompute(compute_handle);
        if (context) vesk_DestroyContext(context);
        vesk_FreeShader(values_shader);
        vesk_FreeShader(cell_vertex);
        vesk_FreeShader(cell_fragment);
    }
    bool ready() const {
        return gpu.device && context && compute && cells && values && new_values && read_out && values_index != VESK_NO_BINDLESS_INDEX &&
               read_out_index != VESK_NO_BINDLESS_INDEX && new_values_index != VESK_NO_BINDLESS_INDEX;
    }
};

shared_gpu* shared = nullptr;

// ------------------------------------------------------------------------------------------------
// Pass tasks
// ------------------------------------------------------------------------------------------------

void dispatch_values(vesk_command_list_t* list, const values_push& push) {
    vesk_cmd_BindComputePipeline(list, shared->compute);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    vesk_cmd_DispatchCompute(list, kValues / 64, 1, 1);
}

// Readers: each leaves in "Read Out" (directly, or through the graphics reader's image and a copy)
// the values it saw in "Values".
void copy_values_out(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyBuffer(list, vesk_GetPassInputBuffer(list, "Values"), vesk_GetPassOutputBuffer(list, "Read Out"), kBytes);
}
void dispatch_copy_out(vesk_command_list_t* list, void*) { dispatch_values(list, {shared->values_index, shared->read_out_index, 0, 0}); }
void draw_cells(vesk_command_list_t* list, void*) {
    vesk_pipeline_t* pipeline = vesk_GetPipeline(shared->cells, list);
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)kSide, (float)kSide, 0.0f, 1.0f);
    vesk_cmd_BindVertexBuffer(list, 0, vesk_GetPassInputBuffer(list, "Values"));
    vesk_cmd_Draw(list, 6, kValues, 0, 0);
}
void copy_cells_out(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageToBuffer(list, vesk_GetPassInputResource(list, "Cells"), vesk_GetPassOutputResource(list, "Read Out"), 0);
}

// Writers: each rewrites "Values" with kNew + i.
void copy_new_values_in(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyBuffer(list, shared->new_values, vesk_GetPassOutputBuffer(list, "Values"), kBytes);
}
void dispatch_new_values(vesk_command_list_t* list, void*) { dispatch_values(list, {0, shared->values_index, kNew, 1}); }
// Fills the buffer of new values (a buffer no other pass of its graph touches).
void dispatch_elsewhere(vesk_command_list_t* list, void*) { dispatch_values(list, {0, shared->new_values_index, kNew, 1}); }

// ------------------------------------------------------------------------------------------------
// Declaring the graphs
// ------------------------------------------------------------------------------------------------

const char* kind_name(uint32_t kind) {
    return kind == vesk_queue_kind_graphics ? "Graphics" : kind == vesk_queue_kind_compute ? "Compute" : "Transfer";
}

vesk_pass_node_t* begin_pass(uint32_t kind, const char* name) {
    return kind == vesk_queue_kind_graphics  ? vesk_BeginRenderPass(name)
           : kind == vesk_queue_kind_compute ? vesk_BeginComputePass(name)
                                             : vesk_BeginTransferPass(name);
}

// A pass of the other kind than `kind` (graphics, or compute beside graphics) that does nothing
// but take part in the level, so the level runs on two queues.
uint32_t other_kind(uint32_t kind) { return kind == vesk_queue_kind_graphics ? vesk_queue_kind_compute : vesk_queue_kind_graphics; }

vesk_resource_node_t* transient_buffer(const char* name) {
    vesk_buffer_resource_info_t info = {0, kBytes};
    return vesk_AddTransientBufferResource(name, &info);
}

// The reader of `kind`: reads "Values" and leaves what it saw in "Read Out". Returns the pass that
// reads "Values".
vesk_pass_node_t* declare_reader(uint32_t kind, vesk_resource_node_t* values, vesk_resource_node_t* read_out) {
    vesk_pass_node_t* reader = begin_pass(kind, "Read");
    vesk_ConnectInput(values);
    if (kind != vesk_queue_kind_graphics) {
        vesk_ConnectOutput(read_out);
        vesk_SetPassTask(kind == vesk_queue_kind_compute ? dispatch_copy_out : copy_values_out, nullptr);
        vesk_EndPass();
        return reader;
    }
    vesk_image_resource_info_t info = {kFormatR32Uint, vesk_image_resource_transfer_source, kSide, kSide, 1, 1};
    vesk_resource_node_t* cells = vesk_AddTransientImageResource("Cells", &info);
    vesk_ConnectOutput(cells);
    vesk_SetPassTask(draw_cells, nullptr);
    vesk_EndPass();
    vesk_BeginTransferPass("Copy Cells Out");
    vesk_ConnectInput(cells);
    vesk_ConnectOutput(read_out);
    vesk_SetPassTask(copy_cells_out, nullptr);
    vesk_EndPass();
    return reader;
}

vesk_pass_node_t* declare_writer(uint32_t kind, vesk_resource_node_t* values) {
    vesk_pass_node_t* writer = begin_pass(kind, "Rewrite");
    vesk_ConnectOutput(values);
    vesk_SetPassTask(kind == vesk_queue_kind_compute ? dispatch_new_values : copy_new_values_in, nullptr);
    vesk_EndPass();
    return writer;
}

uint32_t bit_count_of(uint32_t mask) { return (uint32_t)__builtin_popcount(mask); }

vesk_pass_group_t* group_of(vesk_frame_graph_t* graph, const vesk_pass_node_t* pass) {
    return (vesk_pass_group_t*)vesk__map_get(&graph->pass_groups, pass->pass_key);
}

// ------------------------------------------------------------------------------------------------
// The suite
// ------------------------------------------------------------------------------------------------

struct ordering_case {
    uint32_t reader, writer; // queue kinds
    bool spread;             // each of the two in a wave submission of its own, on two queues
};

std::string case_name(const testing::TestParamInfo<ordering_case>& info) {
    return std::string(kind_name(info.param.reader)) + "Read" + kind_name(info.param.writer) + "Rewrite" +
           (info.param.spread ? "AcrossQueues" : "InOneBatch");
}

std::vector<ordering_case> every_pair() {
    const uint32_t kinds[] = {vesk_queue_kind_graphics, vesk_queue_kind_compute, vesk_queue_kind_transfer};
    std::vector<ordering_case> cases;
    for (bool spread : {false, true}) {
        for (uint32_t reader : kinds) {
            for (uint32_t writer : kinds) cases.push_back({reader, writer, spread});
        }
    }
    return cases;
}

struct GraphOrdering : testing::Test {
    static void SetUpTestSuite() { shared = new shared_gpu(); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(shared->ready()) << shared->gpu.log_text();
        uint32_t* old_values = (uint32_t*)vesk_BufferData(shared->values);
        uint32_t* new_values = (uint32_t*)vesk_BufferData(shared->new_values);
        for (uint32_t i = 0; i < kValues; ++i) {
            old_values[i] = kOld + i;
            new_values[i] = kNew + i;
        }
        memset(vesk_BufferData(shared->read_out), 0xEE, kBytes);
    }
    // Each case answers for the validation messages of its own graphs.
    void TearDown() override {
        vesk_device_t* device = shared->gpu.device;
        EXPECT_EQ(vesk_GetValidationErrorCount(device), 0u) << shared->gpu.collected_messages();
        vesk_ResetValidationErrors(device);
    }

    // Runs the graph being built and waits for it.
    static void run(vesk_frame_graph_t* graph) {
        ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        ASSERT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << shared->gpu.log_text();
    }
    // How many values of the buffer differ from base + i.
    static uint32_t differing(vesk_buffer_t* buffer, uint32_t base) {
        const uint32_t* values = (const uint32_t*)vesk_BufferData(buffer);
        uint32_t count = 0;
        for (uint32_t i = 0; i < kValues; ++i) count += values[i] != base + i ? 1 : 0;
        return count;
    }
};

struct PassOrdering : GraphOrdering, testing::WithParamInterface<ordering_case> {};

// The reader is declared first, so it sees the old values, however the kinds of the two fall into
// batches and queues; the rewrite lands after it.
TEST_P(PassOrdering, ARewriteRunsAfterTheEarlierRead) {
    const ordering_case& c = GetParam();
    vesk_BeginCommandGraph(shared->context, "Ordering", nullptr);
    vesk_resource_node_t* values = vesk_ImportBufferResource("Values", shared->values, nullptr);
    vesk_resource_node_t* read_out = vesk_ImportBufferResource("Read Out", shared->read_out, nullptr);
    vesk_FlagResourceAsEssential(values);
    vesk_FlagResourceAsEssential(read_out);
    vesk_resource_node_t* beside = nullptr;
    if (c.spread) {
        // Work of another kind beside each of the two levels: each level then runs on two queues.
        beside = transient_buffer("Beside");
        begin_pass(other_kind(c.reader), "Beside Read");
        vesk_ConnectOutput(beside);
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    }
    vesk_pass_node_t* reader = declare_reader(c.reader, values, read_out);
    vesk_pass_node_t* writer = declare_writer(c.writer, values);
    if (c.spread) {
        vesk_resource_node_t* after = transient_buffer("After");
        vesk_FlagResourceAsEssential(after);
        begin_pass(other_kind(c.writer), "Beside Rewrite");
        vesk_ConnectInput(beside);
        vesk_ConnectOutput(after);
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
        vesk_EndPass();
    }
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    uint32_t read_at = group_of(graph, reader)->position, written_at = group_of(graph, writer)->position;
    if (c.spread) {
        EXPECT_EQ(vesk__position_submission(read_at), 0u);
        EXPECT_EQ(vesk__position_submission(written_at), 1u);
        EXPECT_GE(bit_count_of(vesk_GetFrameGraphSubmissionBatchCount(graph, 0)), 2u) << "the read's level runs on several queues";
        EXPECT_GE(bit_count_of(vesk_GetFrameGraphSubmissionBatchCount(graph, 1)), 2u) << "the rewrite's level runs on several queues";
    }
    run(graph);
    EXPECT_EQ(differing(shared->read_out, kOld), 0u) << "values the reader saw rewritten or missing, of " << kValues;
    EXPECT_EQ(differing(shared->values, kNew), 0u) << "values not rewritten, of " << kValues;
}

INSTANTIATE_TEST_SUITE_P(EveryPairOfPassKinds, PassOrdering, testing::ValuesIn(every_pair()), case_name);

// A storage buffer copied out after a compute pass that writes another buffer: the copy reads what
// the buffer held, and nothing is reported, though the compute shader reaches every storage buffer
// of the bindless set.
TEST_F(GraphOrdering, AStorageBufferCopiedOutAfterAnUnrelatedComputePass) {
    for (bool one_queue : {true, false}) {
        SCOPED_TRACE(one_queue ? "one queue" : "two queues");
        memset(vesk_BufferData(shared->new_values), 0xEE, kBytes);
        memset(vesk_BufferData(shared->read_out), 0xEE, kBytes);
        vesk_BeginCommandGraph(shared->context, "Copy After Compute", nullptr);
        vesk_resource_node_t* values = vesk_ImportBufferResource("Values", shared->values, nullptr);
        vesk_resource_node_t* read_out = vesk_ImportBufferResource("Read Out", shared->read_out, nullptr);
        vesk_resource_node_t* elsewhere = vesk_ImportBufferResource("Elsewhere", shared->new_values, nullptr);
        vesk_FlagResourceAsEssential(read_out);
        vesk_FlagResourceAsEssential(elsewhere);
        vesk_BeginComputePass("Fill Elsewhere");
        vesk_ConnectOutput(elsewhere);
        vesk_SetPassTask(dispatch_elsewhere, nullptr);
        vesk_EndPass();
        vesk_BeginTransferPass("Copy Out");
        vesk_ConnectInput(values);
        if (one_queue) vesk_ConnectInput(elsewhere); // after the fill: one level each, one batch
        vesk_ConnectOutput(read_out);
        vesk_SetPassTask(copy_values_out, nullptr);
        vesk_EndPass();
        run(vesk_EndFrameGraph());
        EXPECT_EQ(differing(shared->read_out, kOld), 0u);
        EXPECT_EQ(differing(shared->new_values, kNew), 0u);
        EXPECT_EQ(vesk_GetValidationErrorCount(shared->gpu.device), 0u) << shared->gpu.collected_messages();
    }
}

} // namespace
