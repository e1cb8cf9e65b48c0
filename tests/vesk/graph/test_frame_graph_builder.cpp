// Building frame graphs on the mock backend: resource declarations, the usages connections record,
// duplicate names, and the builder's memory. Compilation has its own tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vesk/frame_graph_fixture.h"
#include "vesk/vesk.h"

using test_kit::frame_graph_context;

namespace {

// The lookup goes by the hash of the name and not by the node's address, so two nodes that share a
// name cannot be told apart here. A null result means that the pass recorded no input under that
// name, which is how the tests notice a connection that went elsewhere.
vesk_resource_usage_t* input_of(vesk_pass_node_t* pass, const vesk_resource_node_t* resource) {
    return vesk__usage_map_find(&pass->inputs, vesk__name_hash(resource->name));
}
// The same lookup on the writing side. A successful vesk_ConnectOutput does not guarantee an entry
// here: a depth image that has been read since its last write is filed under the inputs instead.
vesk_resource_usage_t* output_of(vesk_pass_node_t* pass, const vesk_resource_node_t* resource) {
    return vesk__usage_map_find(&pass->outputs, vesk__name_hash(resource->name));
}

// The initialiser is positional: format, resource flags, width, height, mip levels, layers. The
// default of 64 by 64 is deliberately nonzero as far as the builder is concerned, because a zero
// size is replaced by the swapchain's when there is one. The info struct is a local that dies on
// return, so only the returned node may be used afterwards.
vesk_resource_node_t* builder_transient_image(const char* name, uint32_t format, uint32_t width = 64, uint32_t height = 64) {
    vesk_image_resource_info_t info = {format, 0, width, height, 1, 1};
    return vesk_AddTransientImageResource(name, &info);
}

// Gives its tests an open graph inside a running frame, so they can declare resources and passes
// straight away. A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against
// a missing graph.
struct BuilderTest : ::testing::Test {
    frame_graph_context fixture;
    void SetUp() override {
        // The frame has to begin before the graph does: a graph begun inside a frame takes its
        // memory from the current frame slot, while one begun outside makes the builder own an
        // allocator. The BuilderMemory tests cover both cases.
        fixture.begin_frame();
        ASSERT_EQ(vesk_BeginFrameGraph(fixture.context(), "Builder", nullptr), 1);
    }
    // Reads through the current builder on each call, so it works only while a builder exists.
    // After vesk_EndFrameGraph the test below uses the returned pointer instead.
    vesk_frame_graph_t* graph() const { return vesk__get_frame_graph_builder()->graph; }
};

// A duplicate is not refused: the second node is created with the next id and stays in the graph.
// The damage is recorded in the graph's result, which later stops compilation.
TEST_F(BuilderTest, DuplicateNamesAreKeptButMakeTheGraphInvalidAndCompileToNothing) {
    vesk_resource_node_t* first = builder_transient_image("Target", vesk_format_r8g8b8a8_unorm);
    vesk_resource_node_t* second = builder_transient_image("Target", vesk_format_r8g8b8a8_unorm);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(graph()->resource_nodes.count, 2u);
    // The name map still leads to the first node, so a lookup by name never reaches the second
    // one.
    EXPECT_EQ(vesk__map_get(&graph()->resource_names, vesk__name_hash("Target")), first);
    EXPECT_EQ(graph()->result, (uint32_t)vesk_frame_graph_result_invalid);

    // A complete pass with a task and an output is added so that the final pass count of zero
    // below comes from the invalid result and not from a graph that had no passes.
    vesk_BeginRenderPass("Draw");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_ConnectOutput(first);
    // Set by hand so that the last check means something: ending the invalid graph has to clear
    // this flag, and without this line it could have been clear all along.
    fixture.context()->flags |= vesk_context_flag_batch_submitted;
    vesk_frame_graph_t* ended = vesk_EndFrameGraph();
    EXPECT_EQ(vesk_GetFrameGraphResult(ended), (uint32_t)vesk_frame_graph_result_invalid);
    EXPECT_EQ(vesk_GetFrameGraphFinalPassCount(ended), 0u);
    EXPECT_FALSE(ended->flags & vesk_frame_graph_flag_compiled);
    EXPECT_FALSE(fixture.context()->flags & vesk_context_flag_batch_submitted);
}

// The two log targets treat repeats differently. The console gets a line per duplicate, while the
// collected list holds one entry for the repeated message.
TEST(BuilderMessages, ADuplicateNameIsPrintedWithLogToConsoleAndCollectedOnceWithLogToMemory) {
    // The log flags belong to the device and are handed over when the fixture is built, which is
    // why this test makes its own fixture and does not use BuilderTest.
    frame_graph_context fixture(test_kit::queue_layout::one_family, true,
                                vesk_device_flag_log_to_console | vesk_device_flag_log_to_memory);
    vesk_BeginFrameGraph(fixture.context(), "Messages", nullptr);
    testing::internal::CaptureStdout();
    // Three additions make two duplicates: i = 0 registers the name, and i = 1 and i = 2 each
    // report an error.
    for (int i = 0; i < 3; ++i) builder_transient_image("Same", vesk_format_r8g8b8a8_unorm);
    std::string printed = testing::internal::GetCapturedStdout();
    const std::string line = "\033[1;33mVesk Validation Error: Error: You have tried to add a resource to the graph with the same "
                             "name as another resource.";
    // Position 0 shows that nothing was printed ahead of the message. The next search starts at 1
    // to step past this match and find the second one.
    EXPECT_EQ(printed.find(line), 0u);
    EXPECT_NE(printed.find(line, 1), std::string::npos); // the second and third duplicates are printed too
    EXPECT_EQ(vesk_GetValidationErrorCount(fixture.device()), 1u);
    vesk_ResetValidationErrors(fixture.device());
}

// The first writer has no earlier contents to keep, so it clears. The second has to preserve what
// the first drew, so it loads, and loading adds colour read to its access. The stage, layout and
// attachment mark are the same for both.
TEST_F(BuilderTest, AColourImageWrittenByTwoGraphicsPassesIsClearedThenLoaded) {
    vesk_resource_node_t* target = builder_transient_image("Colour", vesk_format_r8g8b8a8_unorm);
    vesk_SetResourceClearColor(target, 0.25f, 0.5f, 0.75f, 1.0f);
    vesk_pass_node_t* first = vesk_BeginRenderPass("First");
    vesk_ConnectOutput(target);
    vesk_pass_node_t* second = vesk_BeginRenderPass("Second");
    vesk_ConnectOutput(target);

    struct Case {
        vesk_pass_node_t* pass;
        uint32_t load_op, access;
    } cases[] = {{first, vesk_load_op_clear, vesk_access_color_write},
                 {second, vesk_load_op_load, vesk_access_color_write | vesk_access_color_read}};
    for (const Case& c : cases) {
        vesk_resource_usage_t* usage = output_of(c.pass, target);
        ASSERT_NE(usage, nullptr) << c.pass->name;
        EXPECT_EQ(usage->usage_kind, (uint32_t)vesk_usage_color_write);
        EXPECT_EQ(usage->load_op, c.load_op) << c.pass->name;
        EXPECT_EQ(usage->access, c.access) << c.pass->name;
        EXPECT_EQ(usage->stage, (uint32_t)vesk_stage_color_attachment_output);
        EXPECT_EQ(usage->layout, (uint32_t)vesk_layout_color_attachment);
        EXPECT_EQ(usage->attachment, 1u);
        // Index 2 is the third component given to vesk_SetResourceClearColor, 0.75. It is recorded
        // on both usages, also on the one that loads and so does not clear.
        EXPECT_EQ(usage->clear_value[2], 0.75f);
    }
    // The image was declared with no flags, so this bit comes from connecting it as a colour
    // output.
    EXPECT_TRUE(target->image.info.flags & vesk_image_flag_color_attachment);
    // Outputs do not count as consumers, not even the second one, whose access includes a read.
    EXPECT_EQ(target->consumer_count, 0u);
}

// For a depth image the history decides what an output connection means. With no earlier use it is
// a clearing write, after another write it is a loading write, and after a read it becomes a depth
// test that leaves the image unchanged.
TEST_F(BuilderTest, DepthConnectionsFollowWhatTheImageWentThrough) {
    // Written, read, then connected as an output again: the last is a read-only depth input.
    vesk_resource_node_t* depth = builder_transient_image("Depth", VESK_DEVICE_DEPTH_FORMAT);
    vesk_pass_node_t* write = vesk_BeginRenderPass("Write");
    vesk_ConnectOutput(depth);
    vesk_pass_node_t* read = vesk_BeginRenderPass("Read");
    vesk_ConnectInput(depth);
    vesk_pass_node_t* test = vesk_BeginRenderPass("Test");
    vesk_ConnectOutput(depth);
    // Written twice without a read: the second write loads.
    vesk_resource_node_t* other = builder_transient_image("Other Depth", VESK_DEVICE_DEPTH_FORMAT);
    vesk_pass_node_t* again_first = vesk_BeginRenderPass("Again First");
    vesk_ConnectOutput(other);
    vesk_pass_node_t* again_second = vesk_BeginRenderPass("Again Second");
    vesk_ConnectOutput(other);

    // The usages are collected after the last connection, so the table shows the final state of
    // the passes. The third row looks among the inputs although the test connected an output.
    struct Case {
        const char* what;
        vesk_resource_usage_t* usage;
        uint32_t kind, load_op, layout, access;
    } cases[] = {
        {"first write", output_of(write, depth), vesk_usage_depth_write, vesk_load_op_clear, vesk_layout_depth_attachment,
         vesk_access_depth_write},
        {"read", input_of(read, depth), vesk_usage_sampled_read, vesk_load_op_dont_care, vesk_layout_shader_read_only,
         vesk_access_shader_read},
        {"output after a read", input_of(test, depth), vesk_usage_depth_read_only, vesk_load_op_load, vesk_layout_depth_read_only,
         vesk_access_depth_read},
        {"first of two writes", output_of(again_first, other), vesk_usage_depth_write, vesk_load_op_clear,
         vesk_layout_depth_attachment, vesk_access_depth_write},
        {"second of two writes", output_of(again_second, other), vesk_usage_depth_write, vesk_load_op_load,
         vesk_layout_depth_attachment, vesk_access_depth_write | vesk_access_depth_read},
    };
    for (const Case& c : cases) {
        // A missing usage ends the test here, before the checks below dereference it, and the
        // row's label tells which connection was lost.
        ASSERT_NE(c.usage, nullptr) << c.what;
        EXPECT_EQ(c.usage->usage_kind, c.kind) << c.what;
        EXPECT_EQ(c.usage->load_op, c.load_op) << c.what;
        EXPECT_EQ(c.usage->layout, c.layout) << c.what;
        EXPECT_EQ(c.usage->access, c.access) << c.what;
    }
    // The counterpart of the third row: the read-only connection is filed as an input and leaves
    // no output behind.
    EXPECT_EQ(output_of(test, depth), nullptr);
    // The test sets no clear value for this image, so 1.0 is what a depth image gets by default.
    EXPECT_EQ(output_of(write, depth)->clear_value[0], 1.0f);
    EXPECT_EQ(output_of(write, depth)->aspect, (uint32_t)vesk_aspect_depth);
    EXPECT_EQ(depth->consumer_count, 2u); // the read and the read-only test
}

// The usage map is keyed by resource, so the second call finds the entry already there. The
// consumer count follows the calls and not the entries, hence 1 usage but 2 consumers. An image
// read by a compute pass is recorded as a storage image, where a render pass records a sampled
// read.
TEST_F(BuilderTest, AnInputConnectedTwiceIsOneUsageCountedTwice) {
    vesk_resource_node_t* source = builder_transient_image("Source", vesk_format_r8g8b8a8_unorm);
    vesk_pass_node_t* pass = vesk_BeginComputePass("Filter");
    vesk_ConnectInput(source);
    vesk_ConnectInput(source);
    EXPECT_EQ(vesk__usage_count(&pass->inputs), 1u);
    EXPECT_EQ(source->consumer_count, 2u);
    EXPECT_EQ(input_of(pass, source)->usage_kind, (uint32_t)vesk_usage_storage_image_read);
    EXPECT_EQ(input_of(pass, source)->stage, (uint32_t)vesk_stage_compute_shader);
    EXPECT_TRUE(source->flags & vesk_resource_flag_connected_input);
}

// Zero in the info means "choose for me": width and height come from the swapchain, and mip levels
// and layers become 1. Nonzero values are kept, as the second image shows with 32, 3 and 2.
TEST_F(BuilderTest, TransientImagesTakeTheSwapchainSizeAndSensibleDefaults) {
    vesk_image_resource_info_t info = {VESK_DEVICE_DEPTH_FORMAT, vesk_image_resource_array_view | vesk_image_resource_transfer_source, 0, 0, 0, 0};
    vesk_resource_node_t* depth = vesk_AddTransientImageResource("Depth", &info);
    EXPECT_EQ(depth->image.info.width, test_kit::kSwapchainWidth);
    EXPECT_EQ(depth->image.info.height, test_kit::kSwapchainHeight);
    EXPECT_EQ(depth->image.info.mip_levels, 1u);
    EXPECT_EQ(depth->image.info.layer_count, 1u);
    EXPECT_EQ(depth->image.info.format, test_kit::kDeviceDepthFormat);
    EXPECT_EQ(depth->image.info.aspect_flags, (uint32_t)vesk_aspect_depth);
    EXPECT_EQ(depth->image.info.sample_count, 1u);
    // The caller's resource flags are translated into image flags, a separate set of constants, so
    // the two must not be compared directly.
    EXPECT_EQ(depth->image.info.flags, (uint32_t)(vesk_image_flag_array_view | vesk_image_flag_transfer_src));
    EXPECT_EQ(depth->kind, (uint32_t)vesk_resource_kind_depth_image);
    EXPECT_EQ(depth->flags, (uint32_t)vesk_resource_flag_transient);
    for (uint32_t index : depth->bindless_indexes) EXPECT_EQ(index, VESK_NO_BINDLESS_INDEX);

    // The sample count has to be set before the second image is added, since the node already
    // carries it when the call returns. The depth image above did not ask for multisampling and
    // has 1 sample.
    test_kit::mock_set_value(vesk_platform_slot_get_msaa_sample_count, 4);
    vesk_image_resource_info_t msaa = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_multisampled | vesk_image_resource_host_visible,
                                       32, 16, 3, 2};
    vesk_resource_node_t* colour = vesk_AddTransientImageResource("Colour", &msaa);
    EXPECT_EQ(colour->kind, (uint32_t)vesk_resource_kind_image);
    EXPECT_EQ(colour->image.info.sample_count, 4u);
    EXPECT_EQ(colour->image.info.flags, 0x186u);
    EXPECT_EQ(colour->image.info.width, 32u);
    EXPECT_EQ(colour->image.info.mip_levels, 3u);
    EXPECT_EQ(colour->image.info.layer_count, 2u);

    // The pass picks up its multisampled mark from the output connected to it; nothing is
    // requested on the pass itself.
    vesk_pass_node_t* pass = vesk_BeginRenderPass("Multisampled");
    vesk_ConnectOutput(colour);
    EXPECT_TRUE(pass->flags & vesk_pass_flag_multisampled_output);
}

// With no swapchain there is no size to fall back on, so a zero width stays 0 and the graph is not
// sized for the caller. Importing the swapchain returns null and also marks the graph invalid.
TEST(BuilderHeadless, WithoutASwapchainTransientsKeepTheirSizeAndTheSwapchainCannotBeImported) {
    frame_graph_context fixture(test_kit::queue_layout::one_family, false);
    vesk_BeginCommandGraph(fixture.context(), "Headless", nullptr);
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, 0, 0, 0, 1, 1};
    EXPECT_EQ(vesk_AddTransientImageResource("Sized By Nothing", &info)->image.info.width, 0u);
    EXPECT_EQ(vesk_ImportSwapchainResource(), nullptr);
    EXPECT_EQ(vesk__get_frame_graph_builder()->graph->result, (uint32_t)vesk_frame_graph_result_invalid);
    vesk_BeginRenderPass("Present");
    vesk_ConnectSwapChainOutput(); // nothing to connect: no crash
}

// Vertex takes precedence over index: the first row has both flags and gets kind 6, not the 10 of
// the index-only row. Either host flag changes the memory properties from 1 to 6 and leaves kind
// and usage as they would be without it.
TEST_F(BuilderTest, TransientBuffersTakeTheirKindFromTheirFlags) {
    struct Case {
        uint32_t flags, kind, usage, memory;
    } cases[] = {
        {vesk_buffer_resource_vertex | vesk_buffer_resource_index, 6, 0x83, 1},
        {vesk_buffer_resource_index, 10, 0x43, 1},
        {0, 2, 0x23, 1},
        {vesk_buffer_resource_host_visible, 2, 0x23, 6},
        {vesk_buffer_resource_host_coherent | vesk_buffer_resource_vertex, 6, 0x83, 6},
    };
    // Matched to the cases by position, so a new row needs a name here and a larger loop bound.
    // The names have to differ, because a duplicate would make the graph invalid.
    const char* names[] = {"Vertex And Index", "Index", "Storage", "Host Storage", "Host Vertex"};
    for (uint32_t i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        vesk_buffer_resource_info_t info = {c.flags, 4096};
        vesk_resource_node_t* buffer = vesk_AddTransientBufferResource(names[i], &info);
        EXPECT_EQ(buffer->kind, c.kind) << names[i];
        EXPECT_EQ(buffer->buffer_info.usage, c.usage) << names[i];
        EXPECT_EQ(buffer->buffer_info.memory_properties, c.memory) << names[i];
        EXPECT_EQ(buffer->buffer_size, 4096u);
    }
}

// A buffer's usage depends on the pass as well as on the buffer. The same vertex buffer is a
// vertex read in a render pass, a storage buffer in a compute pass and a transfer buffer in a
// copy.
TEST_F(BuilderTest, BufferConnectionsRecordTheirUsageByPassType) {
    vesk_buffer_t vertex_record = {1024, 0, nullptr, vesk_buffer_usage_vertex};
    // Has both usages on purpose. For imports index wins and the kind is 10, the reverse of the
    // transient buffers above, where vertex wins over index.
    vesk_buffer_t index_record = {1024, 0, nullptr, vesk_buffer_usage_index | vesk_buffer_usage_vertex};
    vesk_buffer_t indirect_record = {1024, 0, nullptr, vesk_buffer_usage_indirect};
    vesk_resource_node_t* vertices = vesk_ImportBufferResource("Vertices", &vertex_record, nullptr);
    vesk_resource_node_t* indexes = vesk_ImportBufferResource("Indexes", &index_record, nullptr);
    vesk_resource_node_t* indirect = vesk_ImportBufferResource("Indirect", &indirect_record, nullptr);
    EXPECT_EQ(vertices->kind, 6u);
    EXPECT_EQ(indexes->kind, 10u);
    EXPECT_EQ(indirect->kind, 18u);
    EXPECT_EQ(vertices->flags, (uint32_t)(vesk_resource_flag_imported | vesk_resource_flag_essential));
    // The node points at the caller's record itself, so the record has to live as long as the node
    // is used.
    EXPECT_EQ(vertices->buffer, &vertex_record);

    vesk_pass_node_t* draw = vesk_BeginRenderPass("Draw");
    vesk_ConnectInput(vertices);
    vesk_ConnectInput(indexes);
    vesk_ConnectInput(indirect);
    vesk_pass_node_t* compute = vesk_BeginComputePass("Compute");
    vesk_ConnectInput(vertices);
    vesk_ConnectOutput(indexes);
    vesk_pass_node_t* copy = vesk_BeginTransferPass("Copy");
    vesk_ConnectInput(vertices);
    vesk_ConnectOutput(indirect);

    // Both transfer rows expect the same kind and access, so the direction of a copy shows only in
    // which map holds the usage. The compute input is recorded as read and write, 0x60, while the
    // compute output is 0x40.
    struct Case {
        const char* what;
        vesk_resource_usage_t* usage;
        uint32_t kind, stage, access;
    } cases[] = {
        {"vertex read", input_of(draw, vertices), vesk_usage_vertex_read, vesk_stage_vertex_input, vesk_access_vertex_attribute_read},
        {"index read", input_of(draw, indexes), vesk_usage_index_read, vesk_stage_index_read, 0x6},
        {"indirect read", input_of(draw, indirect), vesk_usage_indirect_read, vesk_stage_draw_indirect,
         vesk_access_indirect_command_read},
        {"compute read", input_of(compute, vertices), vesk_usage_storage_buffer_read_write, vesk_stage_compute_shader, 0x60},
        {"compute write", output_of(compute, indexes), vesk_usage_storage_buffer_write, vesk_stage_compute_shader, 0x40},
        {"transfer read", input_of(copy, vertices), vesk_usage_transfer_buffer, vesk_stage_transfer, 0x1800},
        {"transfer write", output_of(copy, indirect), vesk_usage_transfer_buffer, vesk_stage_transfer, 0x1800},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.usage, nullptr) << c.what;
        EXPECT_EQ(c.usage->usage_kind, c.kind) << c.what;
        EXPECT_EQ(c.usage->stage, c.stage) << c.what;
        EXPECT_EQ(c.usage->access, c.access) << c.what;
        // Layouts apply to images, so a buffer usage leaves the field at 0.
        EXPECT_EQ(c.usage->layout, 0u) << c.what;
    }
    // One for each of the three passes that take the buffer as an input.
    EXPECT_EQ(vertices->consumer_count, 3u);
    // The record was imported with index and vertex usage only; being written by the compute pass
    // added the storage bit to the node.
    EXPECT_TRUE(indexes->buffer_info.usage & vesk_buffer_usage_storage);
}

TEST_F(BuilderTest, AnImageWrittenByATransferPassIsATransferWriteOutput) {
    vesk_resource_node_t* source = builder_transient_image("Source", vesk_format_r8g8b8a8_unorm);
    vesk_resource_node_t* target = builder_transient_image("Target", vesk_format_r8g8b8a8_unorm);
    vesk_pass_node_t* copy = vesk_BeginTransferPass("Copy");
    vesk_ConnectInput(source);
    vesk_ConnectOutput(target);
    vesk_resource_usage_t* read = input_of(copy, source);
    vesk_resource_usage_t* written = output_of(copy, target);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(written, nullptr);
    // The written image must not turn up as an input too, or the pass would seem to depend on its
    // earlier contents.
    EXPECT_EQ(input_of(copy, target), nullptr);
    EXPECT_EQ(read->layout, (uint32_t)vesk_layout_transfer_src);
    EXPECT_EQ(read->access, (uint32_t)vesk_access_transfer_read);
    EXPECT_EQ(written->usage_kind, (uint32_t)vesk_usage_transfer_write);
    EXPECT_EQ(written->layout, (uint32_t)vesk_layout_transfer_dst);
    EXPECT_EQ(written->access, (uint32_t)vesk_access_transfer_write);
    EXPECT_EQ(written->stage, (uint32_t)vesk_stage_transfer);
    EXPECT_TRUE(target->image.info.flags & vesk_image_flag_transfer_dst);
    EXPECT_EQ(target->consumer_count, 0u);
    EXPECT_NE(copy->pass_key, (uint64_t)vesk_queue_kind_transfer); // an output: it counts in the pass key
}

// There is one current pass at a time, and beginning another replaces it. The output connected
// after the second begin therefore lands on the compute pass, and the first stays empty.
TEST_F(BuilderTest, BeginningAPassEndsTheOneBeforeAndOutputsMakeThePassKey) {
    vesk_resource_node_t* target = builder_transient_image("Target", vesk_format_r8g8b8a8_unorm);
    vesk_pass_node_t* first = vesk_BeginRenderPass("First");
    vesk_pass_node_t* second = vesk_BeginComputePass("Second");
    vesk_ConnectOutput(target);
    EXPECT_EQ(vesk__usage_count(&first->outputs), 0u);
    EXPECT_EQ(vesk__usage_count(&second->outputs), 1u);
    // Without outputs the key is the queue kind and nothing more.
    EXPECT_EQ(first->pass_key, (uint64_t)vesk_queue_kind_graphics);
    EXPECT_EQ(first->stage, (uint32_t)vesk_stage_graphics_pass);
    EXPECT_EQ(second->stage, (uint32_t)vesk_stage_compute_shader);
    EXPECT_EQ(second->id, first->id + 1);

    // Rebuilds the bytes that go into the pass key. Field order and sizes matter because the raw
    // memory is hashed: 8 bytes of pointer plus four 4-byte fields make 24, with no padding. Since
    // the node's address is part of it, the key can differ from run to run and has to be computed
    // here.
    struct {
        uint64_t resource;
        uint32_t stage, layout, aspect, kind;
    } part = {(uint64_t)(uintptr_t)target, vesk_stage_compute_shader, vesk_layout_general, vesk_aspect_color,
              vesk_usage_storage_image_write};
    // The key is a sum: queue kind, plus the hash of the output's usage, plus the id of the
    // resource written.
    EXPECT_EQ(second->pass_key, vesk_queue_kind_compute + vesk_Hash(&part, 24, 0) + target->id);

    vesk_EndPass();
    vesk_ConnectOutput(target); // no current pass: nothing recorded
    EXPECT_EQ(vesk__usage_count(&second->outputs), 1u);
    EXPECT_EQ(vesk__get_frame_graph_builder()->current_pass, nullptr);
}

// A new graph starts with the device's bindless set and default pipeline layout.
// vesk_SetDescriptorSets replaces the list and does not append, so the count goes 1, 1, 10 and not
// 1, 2, 12.
TEST_F(BuilderTest, DescriptorSetsAreExactlyTheGivenOnes) {
    EXPECT_EQ(vesk__vec_count(graph()->descriptor_sets), 1u);
    EXPECT_EQ(graph()->descriptor_sets[0], fixture.device()->bindless_set);
    EXPECT_EQ(graph()->pipeline_layout, fixture.device()->default_pipeline_layout);

    vesk_descriptor_set_t* sets[10];
    // Made-up handles that the checks compare as addresses and never dereference. They are spaced
    // 16 apart, so sets[9] is 0x1090 and no two are equal.
    for (uint32_t i = 0; i < 10; ++i) sets[i] = (vesk_descriptor_set_t*)(uintptr_t)(0x1000 + i * 16);
    vesk_pipeline_layout_t* layout = (vesk_pipeline_layout_t*)(uintptr_t)0x2000;
    vesk_SetDescriptorSets(layout, sets, 1);
    EXPECT_EQ(vesk__vec_count(graph()->descriptor_sets), 1u);
    EXPECT_EQ(vesk__vec_capacity(graph()->descriptor_sets), 8u);
    EXPECT_EQ(graph()->descriptor_sets[0], sets[0]);
    EXPECT_EQ(graph()->pipeline_layout, layout);
    // Ten sets exceed the capacity of 8 seen above, so this call also makes the array grow.
    vesk_SetDescriptorSets(layout, sets, 10);
    EXPECT_EQ(vesk__vec_count(graph()->descriptor_sets), 10u);
    EXPECT_EQ(graph()->descriptor_sets[9], sets[9]);
}

// The node gets its own copy of the image struct, but its layout field and view pointers lead back
// into the caller's image. The image therefore has to outlive the node's use, and a later change
// to its info does not reach the copy.
TEST_F(BuilderTest, ImportsCopyTheImageAndKeepItsLayout) {
    vesk_image_t image = {};
    // The image is built by hand and not created through the library, so the object's type word
    // has to be filled in as well.
    image.header = vesk__object_word(vesk_struct_type_image);
    image.info = {256, 128, 1, 4, 1, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0x109, 0, 0, 0, 0};
    image.layout = vesk_layout_shader_read_only;
    vesk_resource_node_t* imported = vesk_ImportImageResource("Imported", &image, nullptr);
    EXPECT_EQ(imported->kind, (uint32_t)vesk_resource_kind_image);
    EXPECT_EQ(imported->layout, (uint32_t)vesk_layout_shader_read_only);
    EXPECT_EQ(imported->image_layout_field, &image.layout);
    EXPECT_EQ(imported->image_view, &image.default_view);
    EXPECT_EQ(imported->image.info.mip_levels, 4u);
    EXPECT_NE(&imported->image, &image);
    EXPECT_EQ(imported->flags, (uint32_t)(vesk_resource_flag_imported | vesk_resource_flag_essential));

    vesk_resource_node_t* swapchain = vesk_ImportSwapchainResource();
    ASSERT_NE(swapchain, nullptr);
    // The import takes no name, so the node brings its own. Lookups with output_of rely on it like
    // on any other name.
    EXPECT_STREQ(swapchain->name, "Test Window");
    EXPECT_EQ(swapchain->kind, (uint32_t)vesk_resource_kind_swapchain);
    EXPECT_EQ(swapchain->image.info.format, test_kit::kSwapchainFormat);
    EXPECT_EQ(swapchain->previous_stage, (uint32_t)vesk_stage_top_of_pipe);
    EXPECT_EQ(graph()->swapchain_resource, swapchain);
    EXPECT_TRUE(graph()->flags & vesk_frame_graph_flag_imports_swapchain);
    EXPECT_EQ(graph()->wait_timeline, &fixture.context()->frame_timelines[fixture.context()->frame_in_flight]);
    // The image index is changed after the import to show that the view is resolved when the
    // provider runs: index 2 then gives views[2].
    fixture.swapchain.image_index = 2;
    swapchain->image_provider(fixture.context(), swapchain);
    EXPECT_EQ(swapchain->image_view, fixture.swapchain.views[2]);
}

// A group just gathers resources until it is connected. Adding a member marks it essential but
// records no usage; vesk_ConnectOutputGroup then does the work of one vesk_ConnectOutput per
// member.
TEST_F(BuilderTest, GroupsConnectEveryMemberAndCopyCommandsCollectRegions) {
    vesk_resource_node_t* a = builder_transient_image("A", vesk_format_r8g8b8a8_unorm);
    vesk_resource_node_t* b = builder_transient_image("B", vesk_format_r8g8b8a8_unorm);
    // The swapchain has to be imported before vesk_AddSwapchainToGroup, which takes no resource
    // and so relies on the graph already having one.
    vesk_ImportSwapchainResource();
    vesk_resource_group_t* group = vesk_CreateResourceGroup();
    vesk_AddResourceToGroup(group, a);
    vesk_AddResourceToGroup(group, b);
    vesk_AddSwapchainToGroup(group);
    EXPECT_TRUE(a->flags & vesk_resource_flag_essential);
    // Joining the group is not a connection yet, so the flag is still clear at this point.
    EXPECT_FALSE(graph()->swapchain_resource->flags & vesk_resource_flag_connected_output);
    vesk_pass_node_t* pass = vesk_BeginRenderPass("Targets");
    vesk_ConnectOutputGroup(group);
    // The two images and the swapchain.
    EXPECT_EQ(vesk__usage_count(&pass->outputs), 3u);
    vesk_resource_usage_t* swapchain = output_of(pass, graph()->swapchain_resource);
    ASSERT_NE(swapchain, nullptr);
    EXPECT_EQ(swapchain->load_op, (uint32_t)vesk_load_op_clear);

    // The second field is the buffer's own offset. It reappears in each copy region, 128 for the
    // source and 4096 for the target, so callers pass only a size.
    vesk_buffer_t source = {64, 128, nullptr, 0}, target = {64, 4096, nullptr, 0};
    vesk_buffer_uploader_t uploader = {};
    vesk_AddCopyCommand(&uploader, &source, &target, 48);
    vesk_AddCopyCommand(&uploader, &source, &target, 16);
    EXPECT_EQ(uploader.flags, 1u);
    // Has to be an ASSERT, since the checks below index into the array.
    ASSERT_EQ(vesk__vec_count(uploader.regions), 2u);
    EXPECT_EQ(vesk__vec_capacity(uploader.regions), 16u);
    EXPECT_EQ(uploader.regions[0].source_offset, 128u);
    EXPECT_EQ(uploader.regions[0].target_offset, 4096u);
    EXPECT_EQ(uploader.regions[0].size, 48u);
}

// The builder functions work on an implicit current graph, so each has to cope with there being
// none. Those that return something return null.
TEST(BuilderWithoutAGraph, OperationsDoNothingAndReturnNull) {
    frame_graph_context fixture;
    EXPECT_EQ(vesk_BeginRenderPass("Nothing"), nullptr);
    EXPECT_EQ(vesk_BeginComputePass("Nothing"), nullptr);
    EXPECT_EQ(vesk_EndFrameGraph(), nullptr);
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, 0, 1, 1, 1, 1};
    EXPECT_EQ(vesk_AddTransientImageResource("Nothing", &info), nullptr);
    EXPECT_EQ(vesk_ImportSwapchainResource(), nullptr);
    EXPECT_EQ(vesk_CreateResourceGroup(), nullptr);
    // These return nothing to check; getting past them without a crash is the test.
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_DoNotCull();
    vesk_ConnectSwapChainOutput();
    vesk_EndPass();
    EXPECT_EQ(vesk_SetFrameGraphUserData(nullptr), nullptr);

    // With a graph open a null resource is no longer ignored: connecting it marks the graph
    // invalid.
    vesk_BeginFrameGraph(fixture.context(), "Connections", nullptr);
    vesk_BeginRenderPass("Null");
    vesk_ConnectInput(nullptr);
    EXPECT_EQ(vesk__get_frame_graph_builder()->graph->result, (uint32_t)vesk_frame_graph_result_invalid);
}

// Outside a frame there is no slot to borrow from, so the builder owns its allocator and cleanup
// has to return every block to the context. The loop runs the same check for frame graphs and
// command graphs.
TEST(BuilderMemory, AGraphBegunOutsideAFrameGivesItsMemoryBackAtCleanup) {
    for (bool command : {false, true}) {
        frame_graph_context fixture(test_kit::queue_layout::one_family, true, 0, 4ull << 20, 4096);
        // Taken after the fixture is complete and before the graph begins, so the comparison at
        // the end covers the graph's memory alone.
        yorp_allocator_stats before = fixture.context_stats();
        vesk__begin_graph(fixture.context(), "Outside", nullptr, command);
        EXPECT_TRUE(fixture.context()->flags & vesk_context_flag_building_graph);
        EXPECT_EQ(vesk__get_frame_graph_builder()->owns_allocator, 1u);
        // The strings are all made before the first c_str() is taken, because a growing vector may
        // move them and invalidate the pointers. They stay alive until after the cleanup.
        std::vector<std::string> names;
        for (int i = 0; i < 64; ++i) names.push_back("Grow " + std::to_string(i));
        for (const std::string& name : names) builder_transient_image(name.c_str(), vesk_format_r8g8b8a8_unorm);
        // Without this the test could pass with a single block and say nothing about releasing the
        // chained ones.
        EXPECT_NE(vesk__get_frame_graph_builder()->allocator->next, nullptr) << "the graph outgrew its first block";
        // Called directly, without ending the graph, as when building is abandoned halfway.
        vesk__cleanup_frame_graph_builder();
        EXPECT_EQ(vesk__get_frame_graph_builder(), nullptr);
        EXPECT_FALSE(fixture.context()->flags & vesk_context_flag_building_graph);
        yorp_allocator_stats after = fixture.context_stats();
        EXPECT_EQ(after.blocks_in_use, before.blocks_in_use) << (command ? "command graph" : "frame graph");
        EXPECT_EQ(after.free_bytes, before.free_bytes) << (command ? "command graph" : "frame graph");
    }
}

// Inside a frame the graph borrows the allocator of the frame in flight. The builder does not own
// it, so it is not the builder's to release.
TEST(BuilderMemory, AGraphBegunInsideAFrameUsesTheSlotsBlock) {
    frame_graph_context fixture;
    fixture.begin_frame();
    yorp_linear_allocator_t* slot = &fixture.context()->frame_graph_allocators[fixture.context()->frame_in_flight];
    vesk_BeginFrameGraph(fixture.context(), "Inside", nullptr);
    EXPECT_EQ(vesk__get_frame_graph_builder()->allocator, slot);
    EXPECT_EQ(vesk__get_frame_graph_builder()->owns_allocator, 0u);
    EXPECT_EQ(vesk__get_frame_graph_builder()->graph->release_lists, &fixture.context()->release_lists);
    // Strictly greater, because the graph struct is not the only thing placed in the slot when a
    // graph begins.
    EXPECT_GT(slot->current_offset, sizeof(vesk_frame_graph_t));
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_get_frame_graph_semaphores), 1u);
    // Argument 1 is the graph's name. Comparing with a std::string checks the text; two char
    // pointers would be compared by address.
    EXPECT_EQ(test_kit::mock_calls(vesk_platform_slot_get_frame_graph_semaphores)[0].pointer<const char>(1), std::string("Inside"));
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_new_frame_graph_context_backend), 1u);
    vesk_frame_graph_t* graph = vesk__get_frame_graph_builder()->graph;
    EXPECT_EQ(graph->header, 0x1B4E57u);
    EXPECT_EQ(graph->command_list.header, 0x294E57u);
    EXPECT_EQ(graph->command_list.context, fixture.context());
    EXPECT_NE(graph->command_list.backend, nullptr);
    EXPECT_EQ(graph->bindless_set, fixture.device()->bindless_set);
    fixture.end_frame();
    EXPECT_GT(slot->current_offset, 0u) << "the slot's block is reset when the slot comes round again";
}

} // namespace
