// A frame graph shaped like the editor's preview frame: GPU particle simulation and ribbon building
// in compute, a gizmo upload, particles, ribbons and gizmos drawn into one colour and depth target
// (three passes that merge), a bloom chain of five downsample and four upsample passes, tone mapping,
// the GUI into the swapchain, and a debug pass whose output nobody reads (culled). 18 passes, 21
// resources, 17 of them transient. Shared by the frame graph tests and the benchmark.
#pragma once

#include "support/vesk/frame_graph_fixture.h"

namespace test_kit {

constexpr uint32_t kEditorGraphPasses = 18;
constexpr uint32_t kEditorGraphResources = 21;
constexpr uint32_t kEditorGraphBloomLevels = 5;
constexpr uint32_t kEditorGraphMergedPasses = 3;   // particles, ribbons and gizmos share their attachments
constexpr uint32_t kEditorGraphGroups = kEditorGraphPasses - 1 - (kEditorGraphMergedPasses - 1); // one culled

inline const char* const kBloomDownNames[kEditorGraphBloomLevels] = {"Bloom Down 0", "Bloom Down 1", "Bloom Down 2", "Bloom Down 3",
                                                                    "Bloom Down 4"};
inline const char* const kBloomUpNames[kEditorGraphBloomLevels - 1] = {"Bloom Up 0", "Bloom Up 1", "Bloom Up 2", "Bloom Up 3"};
inline const char* const kBloomDownPassNames[kEditorGraphBloomLevels] = {"Bloom Downsample 0", "Bloom Downsample 1",
                                                                        "Bloom Downsample 2", "Bloom Downsample 3",
                                                                        "Bloom Downsample 4"};
inline const char* const kBloomUpPassNames[kEditorGraphBloomLevels - 1] = {"Bloom Upsample 0", "Bloom Upsample 1",
                                                                          "Bloom Upsample 2", "Bloom Upsample 3"};

// What the graph imports: records that outlive every frame.
struct editor_graph_imports {
    vesk_buffer_t particles = {65536, 0, nullptr, 0x80 | 0x20};   // instance data: vertex and storage
    vesk_buffer_t indirect_draws = {4096, 65536, nullptr, 0x100}; // indirect draw commands
    vesk_image_t shape_atlas = {};

    editor_graph_imports() {
        shape_atlas.header = vesk__object_word(vesk_struct_type_image);
        shape_atlas.info = {1024, 1024, 1, 1, 16, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0x20109, 0, 0, 0, 0};
        shape_atlas.layout = vesk_layout_shader_read_only;
    }
};

// A task that counts its calls (what the benchmark's plan walk runs).
inline void counting_task(vesk_command_list_t*, void* user_data) {
    if (user_data) ++*(uint64_t*)user_data;
}

// Builds and ends the graph on the calling thread; returns the compiled graph.
inline vesk_frame_graph_t* build_editor_like_graph(vesk_context_t* context, editor_graph_imports& imports,
                                                   const vesk_frame_graph_cache_key_t* key = nullptr, uint64_t* task_calls = nullptr) {
    vesk_BeginFrameGraph(context, "Editor Frame", key);
    vesk_pass_task_t task = counting_task;

    vesk_image_resource_info_t color_info = {vesk_format_r16g16b16a16_sfloat, 0, 0, 0, 1, 1};
    vesk_image_resource_info_t depth_info = {VESK_DEVICE_DEPTH_FORMAT, 0, 0, 0, 1, 1};
    vesk_resource_node_t* color = vesk_AddTransientImageResource("Preview Color", &color_info);
    vesk_resource_node_t* depth = vesk_AddTransientImageResource("Preview Depth", &depth_info);
    vesk_FlagResourceAsEssential(depth); // only ever an attachment
    vesk_resource_node_t* particles = vesk_ImportBufferResource("Particles", &imports.particles, nullptr);
    vesk_resource_node_t* indirect = vesk_ImportBufferResource("Indirect Draws", &imports.indirect_draws, nullptr);
    vesk_resource_node_t* atlas = vesk_ImportImageResource("Shape Atlas", &imports.shape_atlas, nullptr);
    vesk_buffer_resource_info_t gpu_particle_info = {0, 1 << 20};
    vesk_buffer_resource_info_t ribbon_vertex_info = {vesk_buffer_resource_vertex, 256 << 10};
    vesk_buffer_resource_info_t ribbon_index_info = {vesk_buffer_resource_index, 64 << 10};
    vesk_buffer_resource_info_t gizmo_info = {vesk_buffer_resource_vertex | vesk_buffer_resource_host_visible, 32 << 10};
    vesk_resource_node_t* gpu_particles = vesk_AddTransientBufferResource("GPU Particles", &gpu_particle_info);
    vesk_resource_node_t* ribbon_vertices = vesk_AddTransientBufferResource("Ribbon Vertices", &ribbon_vertex_info);
    vesk_resource_node_t* ribbon_indices = vesk_AddTransientBufferResource("Ribbon Indices", &ribbon_index_info);
    vesk_resource_node_t* gizmo_lines = vesk_AddTransientBufferResource("Gizmo Lines", &gizmo_info);
    vesk_resource_node_t* down[kEditorGraphBloomLevels];
    vesk_resource_node_t* up[kEditorGraphBloomLevels - 1];
    for (uint32_t i = 0; i < kEditorGraphBloomLevels; ++i) {
        vesk_image_resource_info_t info = {vesk_format_r16g16b16a16_sfloat, 0, kSwapchainWidth >> (i + 1), kSwapchainHeight >> (i + 1), 1, 1};
        down[i] = vesk_AddTransientImageResource(kBloomDownNames[i], &info);
        if (i + 1 < kEditorGraphBloomLevels) {
            info.width = kSwapchainWidth >> (i + 1);
            info.height = kSwapchainHeight >> (i + 1);
            up[i] = vesk_AddTransientImageResource(kBloomUpNames[i], &info);
        }
    }
    vesk_image_resource_info_t tonemapped_info = {vesk_format_r8g8b8a8_unorm, 0, 0, 0, 1, 1};
    vesk_resource_node_t* tonemapped = vesk_AddTransientImageResource("Tonemapped", &tonemapped_info);
    vesk_resource_node_t* unused_debug = vesk_AddTransientImageResource("Debug Overlay Target", &tonemapped_info);
    vesk_ImportSwapchainResource();

    vesk_BeginComputePass("Simulate GPU Particles");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(particles);
    vesk_ConnectOutput(gpu_particles);
    vesk_BeginComputePass("Build Ribbons");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(particles);
    vesk_ConnectOutput(ribbon_vertices);
    vesk_ConnectOutput(ribbon_indices);
    vesk_BeginTransferPass("Upload Gizmos");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectOutput(gizmo_lines);

    vesk_BeginRenderPass("Draw Particles");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(gpu_particles);
    vesk_ConnectInput(indirect);
    vesk_ConnectInput(atlas);
    vesk_ConnectOutput(color);
    vesk_ConnectOutput(depth);
    vesk_BeginRenderPass("Draw Ribbons");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(ribbon_vertices);
    vesk_ConnectInput(ribbon_indices);
    vesk_ConnectInput(atlas);
    vesk_ConnectOutput(color);
    vesk_ConnectOutput(depth);
    vesk_BeginRenderPass("Draw Gizmos");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(gizmo_lines);
    vesk_ConnectOutput(color);
    vesk_ConnectOutput(depth);

    for (uint32_t i = 0; i < kEditorGraphBloomLevels; ++i) {
        vesk_BeginComputePass(kBloomDownPassNames[i]);
        vesk_SetPassTask(task, task_calls);
        vesk_ConnectInput(i == 0 ? color : down[i - 1]);
        vesk_ConnectOutput(down[i]);
    }
    for (uint32_t i = kEditorGraphBloomLevels - 1; i-- > 0;) {
        vesk_BeginComputePass(kBloomUpPassNames[i]);
        vesk_SetPassTask(task, task_calls);
        vesk_ConnectInput(i + 2 == kEditorGraphBloomLevels ? down[i + 1] : up[i + 1]);
        vesk_ConnectInput(down[i]);
        vesk_ConnectOutput(up[i]);
    }

    vesk_BeginRenderPass("Tonemap");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(color);
    vesk_ConnectInput(up[0]);
    vesk_ConnectOutput(tonemapped);
    vesk_BeginRenderPass("Debug Overlay");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(tonemapped);
    vesk_ConnectOutput(unused_debug);
    vesk_BeginRenderPass("GUI");
    vesk_SetPassTask(task, task_calls);
    vesk_ConnectInput(tonemapped);
    vesk_ConnectInput(atlas);
    vesk_ConnectSwapChainOutput();
    vesk_EndPass();
    return vesk_EndFrameGraph();
}

} // namespace test_kit

namespace test_kit {

// Walks a compiled graph's plan the way execution does on the host, without a backend: wave
// submission by submission, batch by batch, each pass group's passes in order, running every task
// with the command list pointed at its pass and the group's rendering description. Returns the
// tasks run.
inline uint32_t walk_compiled_plan(vesk_frame_graph_t* graph) {
    uint32_t tasks = 0;
    vesk_command_list_t* list = &graph->command_list;
    list->frame_graph = graph;
    for (uint32_t s = 0; s < vesk__vec_count(graph->wave_submissions); ++s) {
        for (uint32_t q = 0; q < VESK_QUEUE_INDEX_COUNT; ++q) {
            const vesk_submission_batch_t& batch = graph->wave_submissions[s].batches[q];
            if (!batch.header) continue;
            list->wave_index = s;
            list->queue_index = q;
            for (uint32_t g = 0; g < vesk__vec_count(batch.groups); ++g) {
                const vesk_pass_group_t* group = vesk__pass_group(graph, batch.groups[g]);
                list->rendering = group->rendering;
                for (uint32_t p = 0; p < vesk__vec_count(group->pass_nodes); ++p) {
                    vesk_pass_node_t* pass = group->pass_nodes[p];
                    if (!pass->task) continue;
                    list->pass = pass;
                    pass->task(list, pass->task_user_data);
                    ++tasks;
                }
            }
        }
    }
    list->pass = nullptr;
    return tasks;
}

} // namespace test_kit
