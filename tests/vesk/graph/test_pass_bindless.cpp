// Bindless indexes of transients in pass tasks, on the mock backend: a compiled graph whose pass
// tasks ask for the indexes of the images and buffers their pass connected, as execution would run
// them. Indexes are taken once per resource and binding, written with the layout the pass reads the
// resource in, entered on the slot's release list and given back from it.

#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "device/device_hooks.h"
#include "graph/frame_graph.h"
#include "resources/descriptors.h"
#include "support/vesk/frame_graph_fixture.h"
#include "vesk/vesk.h"

using test_kit::frame_graph_context;
using test_kit::mock_calls;

namespace {

// Each test declares a small graph of a writing and a reading pass, compiles it, and then calls
// the reader's task directly instead of executing the graph. The context supplies the bindless
// layout, the replaced per-mip hook and an open frame. The task stores its answers in a
// task_record handed over as user data, which the test checks afterwards. Indexes taken in the
// task also show up on the resource nodes, in the mock's recorded calls and on the release list of
// the current frame slot, so the order of queries in a task fixes the order the checks expect.
constexpr uint32_t kNone = VESK_NO_BINDLESS_INDEX;

// Per-mip views as the backend would make them: one per mip level of the image.
vesk_image_view_t mip_view_records[16];
vesk_image_view_array_t mip_view_array;
vesk_image_view_array_t* make_mip_views(vesk_device_t*, vesk_image_t* image, uint32_t, uint32_t, uint32_t, yorp_linear_allocator_t*) {
    // One static array serves every call, so a second call overwrites what the first returned.
    // Clearing it also means that a store found in it later was set by the caller, not left here.
    mip_view_array = {};
    mip_view_array.count = image->info.mip_levels;
    mip_view_array.views = mip_view_records;
    return &mip_view_array;
}

// The fixture's device with a real global layout on the mock backend (binding 6 holds 3 indexes, so
// it can run full), inside a frame; the layout is released at the end.
struct pass_bindless_context : frame_graph_context {
    pass_bindless_context() {
        // The limits go into the options before the layout is created from them. The 3 is the size
        // of binding 6, which fill_binding_6 uses up.
        device()->options.bindless = {64, {1024, 1024, 1024, 256, 256}, 1024, 3, 64};
        EXPECT_TRUE(vesk__create_global_bindless_layout(device()));
        device()->platform->create_image_views_per_mip = make_mip_views;
        begin_frame();
    }
    // A derived destructor runs before the base's, so the fixture's device and context still exist
    // while the layouts and each slot's release list are freed.
    ~pass_bindless_context() {
        vesk__free_default_pipeline_layout(device());
        vesk__release_global_bindless_layout(device());
        for (auto& slot : context()->release_lists.lists) vesk__vec_free(allocator_of_context(), slot[vesk_release_list_bindless_indexes]);
    }
    // Runs a pass's task as execution would, on the graph's command list.
    static void run_task(vesk_frame_graph_t* graph, vesk_pass_node_t* pass) {
        // The query functions receive just the command list, so the graph and the pass whose
        // inputs are looked up by name must be set on it before the task is called.
        graph->command_list.frame_graph = graph;
        graph->command_list.pass = pass;
        pass->task(&graph->command_list, pass->task_user_data);
    }
    vesk_bindless_release_t* release_list(uint32_t slot) const {
        return (vesk_bindless_release_t*)context()->release_lists.lists[slot][vesk_release_list_bindless_indexes];
    }
};

// What the pass task saw.
struct task_record {
    // Index 0 is a correct answer in these tests, so the fields start at kNone to tell a query
    // that never ran from one that got the first index.
    uint32_t sampled = kNone, sampled_again = kNone, storage = kNone, storage_full = kNone;
    uint32_t buffer = kNone, buffer_again = kNone, layer = kNone;
    uint32_t* mips = nullptr;
    uint32_t* mips_again = nullptr;
    uint32_t* mips_full = nullptr;
    vesk_resource_node_t* shadow = nullptr;
};

// The order here is what the test's positions rely on: binding 1, then 6, then the buffer's 5,
// then four mips on 3. Repeated queries and the Layer query must add nothing in between.
void read_shadow(vesk_command_list_t* list, void* user_data) {
    auto* seen = (task_record*)user_data;
    vesk_resource_node_t* shadow = vesk_GetPassInputResource(list, "Shadow");
    seen->shadow = shadow;
    seen->sampled = vesk_GetTransientSampledImageBindlessIndex(list, shadow, 1);
    seen->sampled_again = vesk_GetTransientSampledImageBindlessIndex(list, shadow, 1);
    seen->storage = vesk_GetTransientSampledImageBindlessIndex(list, shadow, 6);
    seen->buffer = vesk_GetTransientBufferBindlessIndex(list, vesk_GetPassInputResource(list, "Particles"));
    seen->buffer_again = vesk_GetTransientBufferBindlessIndex(list, vesk_GetPassInputResource(list, "Particles"));
    seen->layer = vesk_GetTransientBufferBindlessIndex(list, vesk_GetPassInputResource(list, "Layer"));
    seen->mips = vesk_GetTransientSampledMipBindlessIndexes(list, shadow, 3);
    seen->mips_again = vesk_GetTransientSampledMipBindlessIndexes(list, shadow, 3);
}

TEST(PassBindless, TransientIndexesAreTakenOncePerFrameWrittenAndGivenBackWithTheSlot) {
    pass_bindless_context fixture;
    ASSERT_TRUE(vesk_BeginFrameGraph(fixture.context(), "Shadows", nullptr));
    // The 4 is the mip count: make_mip_views returns that many views, and the task should get four
    // mip indexes.
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_flags(0), 256, 256, 4, 1};
    vesk_resource_node_t* shadow = vesk_AddTransientImageResource("Shadow", &info);
    vesk_buffer_resource_info_t buffer_info = {0, 4096};
    vesk_resource_node_t* particles = vesk_AddTransientBufferResource("Particles", &buffer_info);
    vesk_resource_node_t* layer = vesk_AddTransientBufferResource("Layer", &buffer_info);
    layer->bindless_indexes[0] = 42; // as a layer resource arrives: its layer's own index
    vesk_ImportSwapchainResource();
    vesk_BeginComputePass("Write");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_ConnectOutput(shadow);
    vesk_ConnectOutput(particles);
    vesk_ConnectOutput(layer);
    task_record seen;
    vesk_pass_node_t* reader = vesk_BeginRenderPass("Read");
    vesk_SetPassTask(read_shadow, &seen);
    vesk_ConnectInput(shadow);
    vesk_ConnectInput(particles);
    vesk_ConnectInput(layer);
    vesk_ConnectSwapChainOutput();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(graph->bindless_layout, fixture.device()->bindless_layout);

    // The graph is not executed, so the test supplies the buffer itself. It must be set before the
    // task runs, because the descriptor write is expected to carry this very pointer.
    vesk_buffer_t placed = {4096, 512, nullptr, vesk_buffer_usage_storage}; // as placement leaves it
    particles->buffer = &placed;
    // Resetting after the graph is built leaves just the task's own descriptor writes to be
    // counted below.
    test_kit::mock_reset();
    fixture.run_task(graph, reader);

    EXPECT_EQ(seen.shadow, shadow);
    EXPECT_EQ(seen.sampled, 0u);
    EXPECT_EQ(seen.sampled_again, seen.sampled) << "asked twice: the same index";
    EXPECT_EQ(seen.storage, 0u) << "binding 6 is a binding of its own";
    // The node keeps an image's index under its binding number. A buffer's index sits in entry 0,
    // although its descriptor is written to binding 5.
    EXPECT_EQ(shadow->bindless_indexes[1], 0u);
    EXPECT_EQ(shadow->bindless_indexes[6], 0u);
    EXPECT_EQ(seen.buffer, 0u);
    EXPECT_EQ(seen.buffer_again, 0u);
    EXPECT_EQ(particles->bindless_indexes[0], 0u);
    EXPECT_EQ(seen.layer, 42u) << "a layer's buffer index is its own: nothing taken";
    ASSERT_EQ(vesk__vec_count(seen.mips), 4u);
    // This compares pointers: the second query must return the same array, not a new one with
    // equal values.
    EXPECT_EQ(seen.mips_again, seen.mips);
    for (uint32_t mip = 0; mip < 4; ++mip) EXPECT_EQ(seen.mips[mip], mip);
    EXPECT_EQ(shadow->mip_views, &mip_view_array);
    EXPECT_EQ(shadow->mip_views->store, vesk__device_store(fixture.device(), vesk_device_store_image_view_arrays));

    // Recorded arguments are read by position: 1 is the binding, 3 the descriptor type, 4 the
    // image, 5 the view, 6 the sampler, 7 the layout and 8 the set.
    auto images = mock_calls(vesk_platform_slot_update_bindless_image_descriptor);
    ASSERT_EQ(images.size(), 6u) << "sampled, storage and four mips";
    EXPECT_EQ(images[0].u32(1), 1u);
    EXPECT_EQ(images[0].u32(3), (uint32_t)vesk_descriptor_type_sampled_image);
    EXPECT_EQ(images[0].pointer<vesk_image_t>(4), &shadow->image);
    EXPECT_EQ(images[0].pointer<vesk_image_view_t>(5), shadow->image_view);
    EXPECT_EQ(images[0].word(6), 0u) << "no sampler";
    EXPECT_EQ(images[0].u32(7), 5u) << "read in the layout its pass connected it with, not the placed image's undefined one";
    EXPECT_EQ(images[0].pointer<vesk_descriptor_set_t>(8), graph->bindless_set);
    EXPECT_EQ(images[1].u32(1), 6u);
    EXPECT_EQ(images[1].u32(3), (uint32_t)vesk_descriptor_type_storage_image);
    EXPECT_EQ(images[1].u32(7), 1u) << "storage images are read in the general layout";
    // Calls 0 and 1 are the sampled and storage writes and call 2 is mip 0, so call 3 is mip 1 and
    // must carry the second view record.
    EXPECT_EQ(images[3].u32(1), 3u);
    EXPECT_EQ(images[3].pointer<vesk_image_view_t>(5), &mip_view_records[1]);
    auto buffers = mock_calls(vesk_platform_slot_update_bindless_storage_buffer_descriptor);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].u32(1), 5u);
    EXPECT_EQ(buffers[0].pointer<vesk_buffer_t>(3), &placed);

    // Everything taken is on the release list of the frame's slot, and given back from it.
    uint32_t slot = fixture.context()->frame_in_flight;
    vesk_bindless_release_t* entries = fixture.release_list(slot);
    // One sampled, one storage, one buffer and four mip entries make 7. The repeated queries and
    // Layer's preset 42 add none.
    ASSERT_EQ(vesk__vec_count(entries), 7u);
    // The exclusive or turns slot 0 into 1 and 1 into 0, which picks the other frame's list.
    EXPECT_EQ(vesk__vec_count(fixture.release_list(slot ^ 1)), 0u);
    EXPECT_EQ(entries[0].layout, fixture.device()->bindless_layout);
    EXPECT_EQ(entries[0].binding, 1u);
    EXPECT_EQ(entries[2].binding, 5u);
    // Checked before the release, so that the same index being invalid afterwards shows the
    // release had an effect.
    EXPECT_TRUE(vesk_IsBindlessIndexValid(fixture.device(), 0, 1));
    vesk__release_bindless_entries(entries);
    for (uint32_t binding : {1u, 3u, 5u, 6u}) EXPECT_FALSE(vesk_IsBindlessIndexValid(fixture.device(), 0, binding)) << binding;
    fixture.end_frame();
}

void fill_binding_6(vesk_command_list_t* list, void* user_data) {
    auto* seen = (task_record*)user_data;
    // A, B and C take the three indexes of binding 6, so D's queries below find it full.
    for (const char* name : {"A", "B", "C"}) vesk_GetTransientSampledImageBindlessIndex(list, vesk_GetPassInputResource(list, name), 6);
    seen->storage_full = vesk_GetTransientSampledImageBindlessIndex(list, vesk_GetPassInputResource(list, "D"), 6);
    seen->mips_full = vesk_GetTransientSampledMipBindlessIndexes(list, vesk_GetPassInputResource(list, "D"), 6);
}

TEST(PassBindless, AFullBindingGivesNoIndex) {
    pass_bindless_context fixture;
    ASSERT_TRUE(vesk_BeginFrameGraph(fixture.context(), "Full", nullptr));
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_flags(0), 16, 16, 2, 1};
    std::vector<vesk_resource_node_t*> images;
    for (const char* name : {"A", "B", "C", "D"}) images.push_back(vesk_AddTransientImageResource(name, &info));
    vesk_BeginComputePass("Write");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    for (vesk_resource_node_t* image : images) vesk_ConnectOutput(image);
    task_record seen;
    vesk_pass_node_t* reader = vesk_BeginComputePass("Read");
    vesk_SetPassTask(fill_binding_6, &seen);
    for (vesk_resource_node_t* image : images) vesk_ConnectInput(image);
    // The reader connects no output, so it is marked to survive culling when the graph is
    // compiled.
    vesk_DoNotCull();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    fixture.run_task(graph, reader);
    EXPECT_EQ(seen.storage_full, kNone);
    EXPECT_EQ(images[3]->bindless_indexes[6], kNone);
    // With no index left for either of D's two mips, the result is a null pointer rather than an
    // array of missing indexes.
    EXPECT_EQ(seen.mips_full, nullptr);
    // The three entries belong to A, B and C; D's failed queries must leave none to give back. The
    // count also proves the task ran, since the results expected above equal the record's
    // defaults.
    EXPECT_EQ(vesk__vec_count(fixture.release_list(fixture.context()->frame_in_flight)), 3u);
    fixture.end_frame();
}

} // namespace
