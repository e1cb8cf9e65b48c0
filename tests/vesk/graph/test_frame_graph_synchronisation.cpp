// Synchronisation that compilation and execution owe a frame graph, on the mock backend: a depth
// attachment nobody reads still serves its pass's depth test, a group that writes what an earlier
// group of its batch read waits for it (for reads at two stages, for both), a resolve into the
// swapchain leaves it ready to present, the pass that draws into the swapchain waits for the writes
// of what it samples, a transient image starts after the storage writes before it in its batch and
// (past the first wave) after its batch's wait on the wave before, and with three queue families the
// alias masks of transients stay inside their batch and each wave's semaphores are carried to the next wave.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "support/vesk/frame_graph_fixture.h"
#include "vesk/vesk.h"

using test_kit::frame_graph_context;
using test_kit::queue_layout;

namespace {

constexpr uint32_t kFamilyIgnored = VESK_QUEUE_FAMILY_IGNORED;

// One barrier as the mock recorded it (buffer barriers have no layouts).
struct sync_barrier {
    uint64_t source_access, destination_access;
    uint32_t old_layout, new_layout;
    uint32_t source_family, destination_family;
    uint64_t source_stage, destination_stage;
    bool operator==(const sync_barrier&) const = default;
};

std::ostream& operator<<(std::ostream& out, const sync_barrier& b) {
    return out << std::hex << "{access 0x" << b.source_access << " -> 0x" << b.destination_access << std::dec << ", layout "
               << b.old_layout << " -> " << b.new_layout << ", family " << (int32_t)b.source_family << " -> "
               << (int32_t)b.destination_family << std::hex << ", stage 0x" << b.source_stage << " -> 0x" << b.destination_stage << "}";
}

// The release (acquire = false) or acquire barriers the group got for the resource, in order.
std::vector<sync_barrier> barriers(const vesk_pass_group_t* group, const vesk_resource_node_t* resource, bool acquire) {
    std::vector<sync_barrier> found;
    for (const test_kit::mock_call& call : test_kit::mock_all_calls()) {
        bool image = call.slot == vesk_platform_slot_add_image_barrier;
        if (!image && call.slot != vesk_platform_slot_add_memory_buffer_barrier) continue;
        if (call.pointer<vesk_resource_node_t>(0) != resource || call.pointer<const vesk_execution_barriers_t>(1) != &group->barriers ||
            (call.u32(2) != 0) != acquire) {
            continue;
        }
        found.push_back(image ? sync_barrier{call.word(3), call.word(4), call.u32(5), call.u32(6), call.u32(7), call.u32(8), call.word(9),
                                                 call.word(10)}
                              : sync_barrier{call.word(3), call.word(4), 0, 0, call.u32(5), call.u32(6), call.word(7), call.word(8)});
    }
    return found;
}

vesk_pass_group_t* sync_group_of(vesk_frame_graph_t* graph, const vesk_pass_node_t* pass) {
    return (vesk_pass_group_t*)vesk__map_get(&graph->pass_groups, pass->pass_key);
}

// A pass of a queue kind with its connections and an empty task.
vesk_pass_node_t* sync_pass(uint32_t kind, const char* name, std::initializer_list<vesk_resource_node_t*> inputs,
                       std::initializer_list<vesk_resource_node_t*> outputs) {
    vesk_pass_node_t* node = kind == vesk_queue_kind_compute ? vesk_BeginComputePass(name) : vesk_BeginRenderPass(name);
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    for (vesk_resource_node_t* input : inputs) vesk_ConnectInput(input);
    for (vesk_resource_node_t* output : outputs) vesk_ConnectOutput(output);
    return node;
}

vesk_resource_node_t* transient_image(const char* name, uint32_t format = vesk_format_r8g8b8a8_unorm, uint32_t flags = 0) {
    vesk_image_resource_info_t info = {format, flags, 64, 64, 1, 1};
    return vesk_AddTransientImageResource(name, &info);
}

// A buffer record for imports: size bytes with the usage bits.
vesk_buffer_t buffer_record(uint64_t size, uint32_t usage) {
    vesk_buffer_t record = {};
    record.size = size;
    record.usage = usage;
    return record;
}

// An image record for imports, as image creation would describe a 64 x 64 RGBA8 image.
vesk_image_t image_record() {
    vesk_image_t record = {};
    record.header = vesk__object_word(vesk_struct_type_image);
    record.info = {64, 64, 1, 1, 1, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0, 0, 0, 0, 0};
    record.default_view.header = vesk__object_word(vesk_struct_type_image_view);
    record.default_view.image = &record;
    return record;
}

struct Synchronisation : ::testing::Test {
    frame_graph_context fixture;
    explicit Synchronisation(queue_layout layout = queue_layout::one_family) : fixture(layout) {}
    void SetUp() override {
        fixture.begin_frame();
        vesk_BeginFrameGraph(fixture.context(), "Synchronisation", nullptr);
    }
};
struct ThreeFamilySynchronisation : Synchronisation {
    ThreeFamilySynchronisation() : Synchronisation(queue_layout::three_families) {}
};

// A pass that draws with depth testing into a depth image no later pass reads keeps it as its depth
// attachment, with a lifetime and the barrier into the attachment layout; a pass that writes only
// such a depth image is culled as before.
TEST_F(Synchronisation, ADepthAttachmentNobodyReadsStillServesItsPass) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* colour = transient_image("Colour");
    vesk_resource_node_t* depth = transient_image("Depth", VESK_DEVICE_DEPTH_FORMAT);
    vesk_resource_node_t* unread = transient_image("Unread Depth", VESK_DEVICE_DEPTH_FORMAT);
    vesk_pass_node_t* draw = sync_pass(vesk_queue_kind_graphics, "Draw", {}, {colour, depth});
    sync_pass(vesk_queue_kind_graphics, "Depth Only", {}, {unread});
    sync_pass(vesk_queue_kind_graphics, "Present", {colour}, {});
    vesk_ConnectSwapChainOutput();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    vesk_pass_group_t* group = sync_group_of(graph, draw);
    EXPECT_EQ(group->depth.view, &depth->image_view);
    EXPECT_EQ(group->rendering.depth_format, test_kit::kDeviceDepthFormat);
    EXPECT_EQ(group->depth.load_op, (uint32_t)vesk_load_op_clear);
    EXPECT_NE(depth->transient_allocation_index, VESK_NO_USE) << "the depth image gets memory";
    EXPECT_EQ(barriers(group, depth, true), (std::vector<sync_barrier>{{0, vesk_access_depth_write, vesk_layout_undefined,
                                                                              vesk_layout_depth_attachment, kFamilyIgnored, kFamilyIgnored, 0,
                                                                              vesk_stage_fragment_tests}}));
    EXPECT_EQ(vesk_GetFrameGraphCulledPassesCount(graph), 1u) << "the depth-only pass nobody needs";
    EXPECT_EQ(vesk_GetFrameGraphCulledResourceCount(graph), 1u) << "its depth image";
    EXPECT_EQ(unread->transient_allocation_index, VESK_NO_USE);
}

// Groups of one batch that read a resource and then write it: the reader releases it to the
// writer, whose uses taken together (an implicit input before the write) wait for the read. A
// buffer and an image in one layout, each rewritten after a first write; three families for the
// image, so its compute groups keep their own layouts.
TEST_F(Synchronisation, AWriteAfterAnotherGroupsReadOfABufferWaitsForTheRead) {
    vesk_buffer_t vertices_record = buffer_record(1024, vesk_buffer_usage_vertex | vesk_buffer_usage_storage);
    vesk_resource_node_t* vertices = vesk_ImportBufferResource("Vertices", &vertices_record, nullptr);
    vesk_resource_node_t* picture = transient_image("Picture");
    vesk_FlagResourceAsEssential(picture);
    sync_pass(vesk_queue_kind_compute, "Fill", {}, {vertices});
    vesk_pass_node_t* draw = sync_pass(vesk_queue_kind_graphics, "Draw", {vertices}, {picture});
    vesk_pass_node_t* refill = sync_pass(vesk_queue_kind_graphics, "Refill", {}, {vertices}); // copies into it
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 1u) << "one batch";
    ASSERT_LT(sync_group_of(graph, draw)->position, sync_group_of(graph, refill)->position);
    std::vector<sync_barrier> released = barriers(sync_group_of(graph, draw), vertices, false);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].source_access, (uint64_t)vesk_access_vertex_attribute_read);
    EXPECT_EQ(released[0].source_stage, (uint64_t)vesk_stage_vertex_input);
    EXPECT_TRUE(released[0].destination_access & vesk_access_transfer_write) << released[0];
    EXPECT_TRUE(released[0].destination_stage & vesk_stage_transfer) << released[0];
    EXPECT_EQ(released[0].source_family, released[0].destination_family);
}

TEST_F(ThreeFamilySynchronisation, AWriteAfterAnotherGroupsReadOfAnImageWaitsForTheRead) {
    vesk_resource_node_t* field = transient_image("Field");
    vesk_FlagResourceAsEssential(field);
    sync_pass(vesk_queue_kind_compute, "Seed", {}, {field});
    vesk_pass_node_t* read = sync_pass(vesk_queue_kind_compute, "Read Field", {field}, {});
    vesk_DoNotCull();
    vesk_pass_node_t* rewrite = sync_pass(vesk_queue_kind_compute, "Rewrite Field", {}, {field});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 1u) << "one batch";
    EXPECT_EQ(sync_group_of(graph, read)->position, vesk__position(1, 0, 0));
    EXPECT_EQ(sync_group_of(graph, rewrite)->position, vesk__position(2, 0, 0));
    const uint32_t compute = vesk_stage_compute_shader;
    const uint32_t shader = vesk_access_shader_read | vesk_access_shader_write;
    // A compute pass's images are ordered for shader reads and writes alike: the reading group's
    // accesses (read and write) are made to wait for before every use of the rewrite (its implicit
    // read and its write).
    EXPECT_EQ(barriers(sync_group_of(graph, read), field, false),
              (std::vector<sync_barrier>{{shader, shader, vesk_layout_general, vesk_layout_general, 0, 0, compute, compute}}));
}

// A graphics group that copies into a buffer a compute group of the wave before read, in a batch
// that also draws from what that compute queue made: the batch's wait for the compute queue covers
// the copy's transfer stage as well as the draw's vertex input, on one family (two queues of it) as
// on three.
void expect_a_rewrite_to_wait_for_a_read_on_another_queue() {
    vesk_buffer_t values_record = buffer_record(1024, vesk_buffer_usage_vertex | vesk_buffer_usage_storage);
    vesk_resource_node_t* values = vesk_ImportBufferResource("Values", &values_record, nullptr);
    vesk_buffer_resource_info_t info = {vesk_buffer_resource_vertex, 1024};
    vesk_resource_node_t* counts = vesk_AddTransientBufferResource("Counts", &info);
    vesk_resource_node_t* picture = transient_image("Picture");
    vesk_resource_node_t* shown = transient_image("Shown");
    vesk_resource_node_t* blurred = transient_image("Blurred");
    for (vesk_resource_node_t* resource : {values, shown, blurred}) vesk_FlagResourceAsEssential(resource);
    vesk_pass_node_t* read = sync_pass(vesk_queue_kind_compute, "Count Values", {values}, {counts});
    sync_pass(vesk_queue_kind_graphics, "Draw Picture", {}, {picture});
    vesk_pass_node_t* rewrite = sync_pass(vesk_queue_kind_graphics, "Rewrite Values", {}, {values}); // copies into it
    sync_pass(vesk_queue_kind_graphics, "Show Counts", {counts}, {shown});
    sync_pass(vesk_queue_kind_compute, "Blur Picture", {picture}, {blurred});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    uint32_t read_at = sync_group_of(graph, read)->position, rewritten_at = sync_group_of(graph, rewrite)->position;
    EXPECT_EQ(vesk__position_submission(read_at), 0u);
    EXPECT_EQ(vesk__position_queue(read_at), (uint32_t)vesk_queue_index_compute);
    ASSERT_EQ(vesk__position_submission(rewritten_at), 1u);
    ASSERT_EQ(vesk__position_queue(rewritten_at), (uint32_t)vesk_queue_index_graphics);
    vesk_submission_batch_t* batch = vesk_GetFrameGraphSubmissionBatch(graph, 1, vesk_queue_index_graphics);
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->cross_queue_wait_stages & vesk_stage_vertex_input) << std::hex << batch->cross_queue_wait_stages;
    EXPECT_TRUE(batch->cross_queue_wait_stages & vesk_stage_transfer) << std::hex << batch->cross_queue_wait_stages;
}

TEST_F(Synchronisation, ARewriteWaitsForAReadOnAnotherQueueOfTheFamily) { expect_a_rewrite_to_wait_for_a_read_on_another_queue(); }
TEST_F(ThreeFamilySynchronisation, ARewriteWaitsForAReadOnAnotherFamily) { expect_a_rewrite_to_wait_for_a_read_on_another_queue(); }

// A buffer two groups read at different stages (a draw's vertex input, a compute pass's shader read)
// before a third rewrites it: both reads are ordered before the rewrite, not only the one placed
// last. Within the rewrite's batch by its barriers: the one before the rewrite when both are reads
// alone, or a chain of them when the compute pass's input is a read-write (the read before it then
// waits for it, and it for the rewrite's); a reader on another queue by the semaphore the rewrite's
// batch waits on, at the rewrite's stage. Checked on the compiled barriers: a device that runs its
// commands in order would draw the same picture without them. Chained, the second reader also reads
// what the first made, so both run one after the other on the rewrite's queue; else they share a
// level, and the compute read runs on the compute queue where the context has one.
struct TwoReads {
    bool compute_reads_first;
    bool chained;
    bool read_only; // the compute pass declares a read alone (as the renderer's own passes may), not a read-write
};

// The compute reader: its buffer connected as an input (a read-write), or declared a read alone.
vesk_pass_node_t* count_pass(bool read_only, vesk_resource_node_t* vertices, vesk_resource_node_t* also_read, vesk_resource_node_t* counts) {
    if (!read_only) {
        return also_read ? sync_pass(vesk_queue_kind_compute, "Count Vertices", {vertices, also_read}, {counts})
                         : sync_pass(vesk_queue_kind_compute, "Count Vertices", {vertices}, {counts});
    }
    vesk_pass_node_t* node = also_read ? sync_pass(vesk_queue_kind_compute, "Count Vertices", {also_read}, {counts})
                                       : sync_pass(vesk_queue_kind_compute, "Count Vertices", {}, {counts});
    vesk__add_pass_buffer_usage(node, vertices, vesk_usage_storage_buffer_read, vesk_stage_compute_shader, 0);
    return node;
}

void expect_a_rewrite_to_wait_for_reads_at_two_stages(const TwoReads& reads) {
    vesk_buffer_t vertices_record = buffer_record(1024, vesk_buffer_usage_vertex | vesk_buffer_usage_storage);
    vesk_resource_node_t* vertices = vesk_ImportBufferResource("Vertices", &vertices_record, nullptr);
    vesk_buffer_resource_info_t info = {0, 1024}; // a storage buffer
    vesk_resource_node_t* counts = vesk_AddTransientBufferResource("Counts", &info);
    vesk_resource_node_t* picture = transient_image("Picture");
    for (vesk_resource_node_t* resource : {counts, picture}) vesk_FlagResourceAsEssential(resource);
    sync_pass(vesk_queue_kind_compute, "Fill", {}, {vertices});
    vesk_pass_node_t *draw = nullptr, *count = nullptr;
    if (reads.compute_reads_first) {
        count = count_pass(reads.read_only, vertices, nullptr, counts);
        draw = reads.chained ? sync_pass(vesk_queue_kind_graphics, "Draw Vertices", {vertices, counts}, {picture})
                             : sync_pass(vesk_queue_kind_graphics, "Draw Vertices", {vertices}, {picture});
    } else {
        draw = sync_pass(vesk_queue_kind_graphics, "Draw Vertices", {vertices}, {picture});
        count = count_pass(reads.read_only, vertices, reads.chained ? picture : nullptr, counts);
    }
    vesk_pass_node_t* refill = sync_pass(vesk_queue_kind_graphics, "Refill", {}, {vertices}); // copies into it
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    const uint32_t rewrite_at = sync_group_of(graph, refill)->position;
    auto in_rewrite_batch = [&](uint32_t at) {
        return vesk__position_submission(at) == vesk__position_submission(rewrite_at) &&
               vesk__position_queue(at) == vesk__position_queue(rewrite_at);
    };
    for (const vesk_pass_node_t* reader : {draw, count}) {
        const uint32_t at = sync_group_of(graph, reader)->position;
        ASSERT_TRUE(vesk__position_submission(at) < vesk__position_submission(rewrite_at) || (in_rewrite_batch(at) && at < rewrite_at))
            << reader->name;
        if (reads.chained) {
            ASSERT_TRUE(in_rewrite_batch(at)) << reader->name << " runs in the rewrite's batch";
        }
    }

    // Within the rewrite's batch, the stages a reader's use is ordered before: from the barriers
    // after its commands (its group's release barriers) to those before the rewrite's (its group's
    // acquire barriers), each barrier whose source scope holds a stage reached so far reaches its
    // destination stages too (a chain of execution dependencies).
    std::vector<const vesk_pass_group_t*> batch_groups;
    for (uint32_t g = 0; g < vesk__pass_group_count(graph); ++g) {
        const vesk_pass_group_t* group = vesk__pass_group(graph, g);
        if (in_rewrite_batch(group->position) && group->position <= rewrite_at) batch_groups.push_back(group);
    }
    std::sort(batch_groups.begin(), batch_groups.end(), [](auto* a, auto* b) { return a->position < b->position; });
    auto stages_reached = [&](const vesk_pass_group_t* reader, uint64_t stage) {
        uint64_t reached = stage;
        for (const vesk_pass_group_t* group : batch_groups) {
            if (group->position < reader->position) continue;
            for (bool acquire : {true, false}) {
                if ((acquire && group == reader) || (!acquire && group->position == rewrite_at)) continue;
                for (const sync_barrier& b : barriers(group, vertices, acquire)) {
                    if (b.source_stage & reached) reached |= b.destination_stage;
                }
            }
        }
        return reached;
    };
    vesk_submission_batch_t* batch =
        vesk_GetFrameGraphSubmissionBatch(graph, vesk__position_submission(rewrite_at), vesk__position_queue(rewrite_at));
    ASSERT_NE(batch, nullptr);
    for (const vesk_pass_node_t* reader : {draw, count}) {
        const vesk_pass_group_t* group = sync_group_of(graph, reader);
        if (in_rewrite_batch(group->position)) {
            const uint64_t stage = reader == draw ? vesk_stage_vertex_input : vesk_stage_compute_shader;
            EXPECT_TRUE(stages_reached(group, stage) & vesk_stage_transfer)
                << reader->name << std::hex << ": its reads are ordered before stages 0x" << stages_reached(group, stage);
        } else if (vesk__position_submission(group->position) == vesk__position_submission(rewrite_at)) {
            EXPECT_TRUE(batch->cross_queue_wait_stages & vesk_stage_transfer) << reader->name << " on another queue";
        }
    }
}

struct TwoReadsCase {
    queue_layout layout;
    TwoReads reads;
};
struct TwoReadsSynchronisation : Synchronisation, ::testing::WithParamInterface<TwoReadsCase> {
    TwoReadsSynchronisation() : Synchronisation(GetParam().layout) {}
};

TEST_P(TwoReadsSynchronisation, ARewriteWaitsForBothReads) { expect_a_rewrite_to_wait_for_reads_at_two_stages(GetParam().reads); }

// Every queue layout with every order, chained or not, the compute read declared either way.
std::vector<TwoReadsCase> two_reads_cases() {
    std::vector<TwoReadsCase> cases;
    for (queue_layout layout : {queue_layout::one_family, queue_layout::three_families}) {
        for (int bits = 0; bits < 8; ++bits) cases.push_back({layout, {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}});
    }
    return cases;
}

std::string two_reads_name(const ::testing::TestParamInfo<TwoReadsCase>& info) {
    const TwoReadsCase& c = info.param;
    return std::string(c.layout == queue_layout::one_family ? "OneFamily" : "ThreeFamilies") +
           (c.reads.compute_reads_first ? "ComputeFirst" : "DrawFirst") + (c.reads.chained ? "Chained" : "SameLevel") +
           (c.reads.read_only ? "ReadOnly" : "ReadWrite");
}

INSTANTIATE_TEST_SUITE_P(QueueLayoutsAndOrders, TwoReadsSynchronisation, ::testing::ValuesIn(two_reads_cases()), two_reads_name);

// An imported image kept from frame to frame, which earlier frames sampled and left ready for
// sampling: a graph that redraws it first waits for those reads as it moves the image into the
// attachment layout, and hands it to the pass that samples it; a graph that keeps it as it is reads
// it with no barrier at all. Without the earlier reads, the redraw would wait for nothing.
TEST_F(Synchronisation, AKeptImageIsRedrawnAfterTheReadsOfEarlierFramesAndReadAsItIsOtherwise) {
    vesk_image_t kept_record = image_record();
    kept_record.layout = vesk_layout_shader_read_only;
    auto build = [&](bool redraw, bool sampled_earlier, vesk_pass_node_t** draw, vesk_pass_node_t** read, vesk_resource_node_t** kept) {
        *kept = vesk_ImportImageResource("Kept", &kept_record, nullptr);
        if (sampled_earlier) vesk_SetResourceSampledEarlier(*kept);
        vesk_resource_node_t* picture = transient_image("Picture");
        vesk_FlagResourceAsEssential(picture);
        *draw = redraw ? sync_pass(vesk_queue_kind_graphics, "Draw Kept", {}, {*kept}) : nullptr;
        *read = sync_pass(vesk_queue_kind_graphics, "Read Kept", {*kept}, {picture});
        return vesk_EndFrameGraph();
    };
    const uint32_t sampled = vesk_stage_fragment_shader | vesk_stage_compute_shader;
    vesk_pass_node_t *draw = nullptr, *read = nullptr;
    vesk_resource_node_t* kept = nullptr;

    vesk_frame_graph_t* redrawn = build(true, true, &draw, &read, &kept);
    ASSERT_EQ(vesk_GetFrameGraphResult(redrawn), 0u);
    EXPECT_EQ(barriers(sync_group_of(redrawn, draw), kept, true),
              (std::vector<sync_barrier>{{vesk_access_shader_read, vesk_access_color_write, vesk_layout_shader_read_only,
                                          vesk_layout_color_attachment, kFamilyIgnored, kFamilyIgnored, sampled,
                                          vesk_stage_color_attachment_output}}));
    std::vector<sync_barrier> handed = barriers(sync_group_of(redrawn, draw), kept, false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].source_access, (uint64_t)vesk_access_color_write) << handed[0];
    EXPECT_EQ(handed[0].new_layout, (uint32_t)vesk_layout_shader_read_only) << handed[0];
    EXPECT_TRUE(barriers(sync_group_of(redrawn, read), kept, true).empty());

    ASSERT_TRUE(vesk_BeginFrameGraph(fixture.context(), "Kept As It Is", nullptr));
    vesk_frame_graph_t* kept_graph = build(false, true, &draw, &read, &kept);
    ASSERT_EQ(vesk_GetFrameGraphResult(kept_graph), 0u);
    EXPECT_TRUE(barriers(sync_group_of(kept_graph, read), kept, true).empty()) << "read in the layout the last redraw left";
    EXPECT_TRUE(barriers(sync_group_of(kept_graph, read), kept, false).empty());

    ASSERT_TRUE(vesk_BeginFrameGraph(fixture.context(), "Not Sampled Before", nullptr));
    vesk_frame_graph_t* unsampled = build(true, false, &draw, &read, &kept);
    ASSERT_EQ(vesk_GetFrameGraphResult(unsampled), 0u);
    std::vector<sync_barrier> first = barriers(sync_group_of(unsampled, draw), kept, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].source_access, 0u) << "nothing earlier to wait for";
}

// A multisampled pass resolving into the swapchain leaves it in the present layout, as a pass
// rendering into it straight does.
TEST_F(Synchronisation, AResolveIntoTheSwapchainLeavesItReadyToPresent) {
    test_kit::mock_set_value(vesk_platform_slot_get_msaa_sample_count, 4);
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* multisampled = transient_image("Multisampled", test_kit::kSwapchainFormat, vesk_image_resource_multisampled);
    vesk_FlagResourceAsEssential(multisampled);
    vesk_pass_node_t* draw = sync_pass(vesk_queue_kind_graphics, "Draw", {}, {multisampled});
    vesk_ConnectSwapChainOutput();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    vesk_pass_group_t* group = sync_group_of(graph, draw);
    vesk_resource_node_t* swapchain = graph->swapchain_resource;
    ASSERT_EQ(vesk__vec_count(group->color_attachments), 1u);
    EXPECT_EQ(group->color_attachments[0].resolve_view, &swapchain->image_view);
    EXPECT_EQ(group->rendering.sample_count, 4u);
    EXPECT_EQ(barriers(group, swapchain, false),
              (std::vector<sync_barrier>{{vesk_access_color_write, 0, vesk_layout_color_attachment, vesk_layout_present_src, kFamilyIgnored,
                                              kFamilyIgnored, vesk_stage_color_attachment_output, vesk_stage_bottom_of_pipe}}));
    EXPECT_TRUE(graph->flags & vesk_frame_graph_flag_presents);
}

// The pass that draws into the swapchain while it samples what a draw and a compute pass wrote in
// the frame (the GUI drawing the preview's tone mapping in place, from the HDR target and the bloom
// chain): before its fragment shader reads, the draw's colour writes and the compute pass's storage
// writes are waited for, in the batch by a barrier from the write's stage and access into the
// sampled layout, across queues by the semaphore the swapchain pass's batch waits on at the
// fragment stage. The compute pass reads the drawn image too, as the bloom chain reads its source,
// so the drawn image's last use before the swapchain pass is that read. Checked on the compiled
// barriers, on one family as on three: a device that runs in order would draw the same picture.
void expect_the_swapchain_pass_to_wait_for_what_it_samples() {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* drawn = transient_image("Drawn", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* computed = transient_image("Computed", vesk_format_r16g16b16a16_sfloat);
    vesk_pass_node_t* draw = sync_pass(vesk_queue_kind_graphics, "Draw", {}, {drawn});
    vesk_pass_node_t* compute = sync_pass(vesk_queue_kind_compute, "Compute", {drawn}, {computed});
    vesk_pass_node_t* gui = sync_pass(vesk_queue_kind_graphics, "Draw Into The Swapchain", {drawn, computed}, {});
    vesk_ConnectSwapChainOutput();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    const vesk_pass_group_t* gui_group = sync_group_of(graph, gui);
    const uint32_t gui_at = gui_group->position;
    struct Write {
        const vesk_pass_node_t* writer;
        vesk_resource_node_t* image;
        uint64_t stage, access;
    };
    // The compute pass's storage use of the drawn image is a read-write to the synchronisation: the
    // barrier before the sampling then comes from the compute stage, after one from the draw.
    const Write writes[] = {{draw, drawn, vesk_stage_color_attachment_output, vesk_access_color_write},
                            {compute, drawn, vesk_stage_compute_shader, vesk_access_shader_write},
                            {compute, computed, vesk_stage_compute_shader, vesk_access_shader_write}};
    for (const Write& w : writes) {
        SCOPED_TRACE(std::string(w.writer->name) + " writing " + w.image->name);
        const vesk_pass_group_t* writer = sync_group_of(graph, w.writer);
        const bool same_batch = vesk__position_submission(writer->position) == vesk__position_submission(gui_at) &&
                                vesk__position_queue(writer->position) == vesk__position_queue(gui_at);
        if (!same_batch) {
            vesk_submission_batch_t* batch =
                vesk_GetFrameGraphSubmissionBatch(graph, vesk__position_submission(gui_at), vesk__position_queue(gui_at));
            ASSERT_NE(batch, nullptr);
            if (vesk__position_submission(writer->position) == vesk__position_submission(gui_at)) {
                EXPECT_TRUE(batch->cross_queue_wait_stages & vesk_stage_fragment_shader) << std::hex << batch->cross_queue_wait_stages;
            } else {
                EXPECT_LT(vesk__position_submission(writer->position), vesk__position_submission(gui_at));
            }
            continue;
        }
        // The writer's release barriers and the swapchain pass's acquire barriers, either of which
        // may carry the dependency.
        std::vector<sync_barrier> found = barriers(writer, w.image, false);
        for (const sync_barrier& b : barriers(gui_group, w.image, true)) found.push_back(b);
        bool covered = false;
        for (const sync_barrier& b : found) {
            covered = covered || ((b.source_stage & w.stage) && (b.source_access & w.access) && (b.destination_stage & vesk_stage_fragment_shader) &&
                                  (b.destination_access & vesk_access_shader_read) && b.new_layout == vesk_layout_shader_read_only);
        }
        if (w.writer == draw) {
            // The draw's writes reach the sampling through the compute pass's read, which waits for them.
            std::vector<sync_barrier> to_compute = barriers(sync_group_of(graph, compute), w.image, true);
            for (const sync_barrier& b : barriers(writer, w.image, false)) to_compute.push_back(b);
            for (const sync_barrier& b : to_compute) {
                covered = covered || ((b.source_stage & w.stage) && (b.source_access & w.access) &&
                                      (b.destination_stage & vesk_stage_compute_shader));
            }
        }
        EXPECT_TRUE(covered) << ::testing::PrintToString(found);
    }
    std::vector<sync_barrier> presented = barriers(gui_group, graph->swapchain_resource, false);
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back().new_layout, (uint32_t)vesk_layout_present_src);
}

TEST_F(Synchronisation, TheSwapchainPassWaitsForWhatItSamples) { expect_the_swapchain_pass_to_wait_for_what_it_samples(); }
TEST_F(ThreeFamilySynchronisation, TheSwapchainPassWaitsForWhatItSamples) { expect_the_swapchain_pass_to_wait_for_what_it_samples(); }

// A transient first used past the first wave may take the memory of one whose last use was in an
// earlier wave on another queue (the placement lets it: the wave's semaphores order the two). Its
// batch waits on those semaphores at the transient's first stage, and its first barrier (an image's
// layout change, itself a write) starts from that stage, so the barrier comes after the wait:
// without it, the layout change raced the other queue's last writes to the memory.
void expect_a_later_waves_transient_to_start_after_the_wait() {
    vesk_resource_node_t* scratch = transient_image("Scratch", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* counted = transient_image("Counted", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* fresh = transient_image("Fresh");
    vesk_resource_node_t* shown = transient_image("Shown");
    vesk_resource_node_t* picture = transient_image("Picture");
    vesk_resource_node_t* framed = transient_image("Framed");
    vesk_FlagResourceAsEssential(shown);
    // The compute queue's two passes beside two draws of the graphics queue, as the bloom chain
    // runs beside the sprite sheet's drawing.
    sync_pass(vesk_queue_kind_graphics, "Draw Picture", {}, {picture});
    sync_pass(vesk_queue_kind_compute, "Fill Scratch", {}, {scratch});
    sync_pass(vesk_queue_kind_graphics, "Frame Picture", {picture}, {framed});
    sync_pass(vesk_queue_kind_compute, "Count Scratch", {scratch}, {counted});
    vesk_pass_node_t* draw = sync_pass(vesk_queue_kind_graphics, "Draw Fresh", {counted, framed}, {fresh});
    sync_pass(vesk_queue_kind_graphics, "Show Fresh", {fresh}, {shown});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    const vesk_pass_group_t* group = sync_group_of(graph, draw);
    ASSERT_GT(vesk__position_submission(group->position), 0u) << "drawn in a later wave";
    vesk_submission_batch_t* batch =
        vesk_GetFrameGraphSubmissionBatch(graph, vesk__position_submission(group->position), vesk__position_queue(group->position));
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->cross_queue_wait_stages & vesk_stage_color_attachment_output) << std::hex << batch->cross_queue_wait_stages;
    const std::vector<sync_barrier> first = barriers(group, fresh, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].new_layout, (uint32_t)vesk_layout_color_attachment) << first[0];
    EXPECT_TRUE(first[0].source_stage & vesk_stage_color_attachment_output) << first[0];
}

TEST_F(Synchronisation, ALaterWavesTransientStartsAfterTheWait) { expect_a_later_waves_transient_to_start_after_the_wait(); }
TEST_F(ThreeFamilySynchronisation, ALaterWavesTransientStartsAfterTheWait) { expect_a_later_waves_transient_to_start_after_the_wait(); }

// A batch past the first wave that reads nothing of another queue waits on the wave before at every
// stage (a wait mask of 0): the first stages of the transients it makes, where a batch that reads
// another queue's results adds its waits, must not narrow that wait to those stages, or the
// transient's memory (taken from an earlier wave on any queue) and the rest of the batch's work
// would start before the wave before has finished. Checked on the compiled waits: a device that runs
// in order would draw the same picture without them.
void expect_a_later_batch_that_waits_everywhere_to_keep_waiting_everywhere() {
    vesk_resource_node_t* drawn = transient_image("Drawn");
    vesk_resource_node_t* filled = transient_image("Filled", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* framed = transient_image("Framed");
    vesk_resource_node_t* counted = transient_image("Counted", vesk_format_r16g16b16a16_sfloat);
    vesk_FlagResourceAsEssential(framed);
    vesk_FlagResourceAsEssential(counted);
    // Each queue's second pass reads what its own queue's first pass made, beside the other's.
    sync_pass(vesk_queue_kind_graphics, "Draw", {}, {drawn});
    sync_pass(vesk_queue_kind_compute, "Fill", {}, {filled});
    vesk_pass_node_t* frame = sync_pass(vesk_queue_kind_graphics, "Frame Drawn", {drawn}, {framed});
    vesk_pass_node_t* count = sync_pass(vesk_queue_kind_compute, "Count Filled", {filled}, {counted});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    for (const vesk_pass_node_t* pass : {frame, count}) {
        const vesk_pass_group_t* group = sync_group_of(graph, pass);
        SCOPED_TRACE(pass->name);
        ASSERT_GT(vesk__position_submission(group->position), 0u) << "in a later wave";
        const vesk_submission_batch_t* batch =
            vesk_GetFrameGraphSubmissionBatch(graph, vesk__position_submission(group->position), vesk__position_queue(group->position));
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->cross_queue_wait_stages, 0u) << std::hex << "waits only at 0x" << batch->cross_queue_wait_stages
                                                      << ", not at every stage";
    }
    // The batch makes transients of its own, whose first stages the later waves' rule looks at.
    const vesk_pass_group_t* framing = sync_group_of(graph, frame);
    bool makes = false;
    for (uint32_t t = 0; t < vesk__vec_count(framing->transient_create); ++t) makes = makes || framing->transient_create[t] == framed;
    EXPECT_TRUE(makes);
}

TEST_F(Synchronisation, ALaterBatchThatReadsNoOtherQueueKeepsWaitingAtEveryStage) {
    expect_a_later_batch_that_waits_everywhere_to_keep_waiting_everywhere();
}
TEST_F(ThreeFamilySynchronisation, ALaterBatchThatReadsNoOtherQueueKeepsWaitingAtEveryStage) {
    expect_a_later_batch_that_waits_everywhere_to_keep_waiting_everywhere();
}

// A transient image first used after a compute pass of its batch wrote storage images starts after
// those writes, though none of them ended before it: a shader reaches storage images through the
// bindless arrays, where the transient's view from an earlier frame stays, and the synchronisation
// checks take the earlier write for one of the transient too (a bloom chain's upsample levels made
// while the downsample levels, written just before, are still read).
TEST_F(Synchronisation, ATransientImageStartsAfterTheStorageWritesBeforeItInItsBatch) {
    vesk_resource_node_t* down = transient_image("Down Levels", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* up = transient_image("Up Levels", vesk_format_r16g16b16a16_sfloat);
    vesk_resource_node_t* shown = transient_image("Shown");
    vesk_FlagResourceAsEssential(shown);
    sync_pass(vesk_queue_kind_compute, "Downsample", {}, {down});
    vesk_pass_node_t* upsample = sync_pass(vesk_queue_kind_compute, "Upsample", {down}, {up});
    sync_pass(vesk_queue_kind_graphics, "Show", {up}, {shown});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    const std::vector<sync_barrier> first = barriers(sync_group_of(graph, upsample), up, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].source_stage & vesk_stage_compute_shader) << first[0];
    EXPECT_TRUE(first[0].source_access & vesk_access_shader_write) << first[0];
}

// A transient waits for the writes of the transients that ended before it in its own batch, whose
// memory it may take; never for those of another queue's batch, which only the wave's semaphores
// order.
TEST_F(ThreeFamilySynchronisation, AliasMasksStayInsideTheirBatch) {
    vesk_resource_node_t* first = transient_image("First");
    vesk_resource_node_t* second = transient_image("Second");
    vesk_resource_node_t* third = transient_image("Third");
    for (vesk_resource_node_t* resource : {first, second, third}) vesk_FlagResourceAsEssential(resource);
    vesk_pass_node_t* draw_first = sync_pass(vesk_queue_kind_graphics, "Draw First", {}, {first});
    vesk_pass_node_t* draw_second = sync_pass(vesk_queue_kind_graphics, "Draw Second", {}, {second});
    vesk_pass_node_t* fill_third = sync_pass(vesk_queue_kind_compute, "Fill Third", {}, {third});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 0), (uint32_t)(vesk_queue_kind_graphics | vesk_queue_kind_compute));
    EXPECT_EQ(sync_group_of(graph, draw_first)->position, vesk__position(0, 0, 0));
    EXPECT_EQ(sync_group_of(graph, draw_second)->position, vesk__position(1, 0, 0));
    EXPECT_EQ(sync_group_of(graph, fill_third)->position, vesk__position(0, 0, 1));

    EXPECT_EQ(first->alias_stage, 0u);
    EXPECT_EQ(second->alias_stage, (uint32_t)vesk_stage_color_attachment_output) << "the first ended earlier in its batch";
    EXPECT_EQ(second->alias_access, (uint32_t)vesk_access_color_write);
    EXPECT_EQ(third->alias_stage, 0u) << "another queue's batch";
    EXPECT_EQ(third->alias_access, 0u);
}

// Executed across three queue families, a graph of two wave submissions submits each batch of the
// first, carries the first wave's semaphores, then submits the second: the batch that reads the
// compute queue's buffer waits at the stage that reads it.
TEST_F(ThreeFamilySynchronisation, EachWavesSemaphoresAreCarriedToTheNext) {
    vesk_buffer_t particles_record = buffer_record(1024, vesk_buffer_usage_vertex | vesk_buffer_usage_storage);
    vesk_image_t background_record = image_record(), picture_record = image_record();
    vesk_resource_node_t* particles = vesk_ImportBufferResource("Particles", &particles_record, nullptr);
    vesk_resource_node_t* background = vesk_ImportImageResource("Background", &background_record, nullptr);
    vesk_resource_node_t* picture = vesk_ImportImageResource("Picture", &picture_record, nullptr);
    sync_pass(vesk_queue_kind_compute, "Simulate", {}, {particles});
    sync_pass(vesk_queue_kind_graphics, "Draw Background", {}, {background});
    vesk_pass_node_t* compose = sync_pass(vesk_queue_kind_graphics, "Compose", {particles, background}, {picture});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 2u);
    vesk_submission_batch_t* composing = vesk_GetFrameGraphSubmissionBatch(graph, 1, 0);
    ASSERT_NE(composing, nullptr);
    EXPECT_EQ(vesk__position_submission(sync_group_of(graph, compose)->position), 1u);
    EXPECT_TRUE(composing->cross_queue_wait_stages & vesk_stage_vertex_input) << std::hex << composing->cross_queue_wait_stages;

    size_t before = test_kit::mock_all_calls().size();
    ASSERT_EQ(vesk__execute_frame_graph(fixture.context(), graph), 1);
    std::vector<test_kit::mock_call> calls = test_kit::mock_all_calls();
    std::vector<test_kit::mock_call> steps;
    for (const test_kit::mock_call& call : std::vector<test_kit::mock_call>(calls.begin() + before, calls.end())) {
        if (call.slot == vesk_platform_slot_submit_frame_graph_batch || call.slot == vesk_platform_slot_carry_over_semaphores) {
            steps.push_back(call);
        }
    }
    vesk_wave_submission_t* waves = graph->wave_submissions;
    const struct {
        uint32_t slot;
        const void* subject; // the batch submitted, or the wave carried
    } expected[] = {
        {vesk_platform_slot_submit_frame_graph_batch, &waves[0].batches[0]},
        {vesk_platform_slot_submit_frame_graph_batch, &waves[0].batches[1]},
        {vesk_platform_slot_carry_over_semaphores, &waves[0]},
        {vesk_platform_slot_submit_frame_graph_batch, &waves[1].batches[0]},
        {vesk_platform_slot_carry_over_semaphores, &waves[1]},
    };
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].slot, expected[i].slot);
        EXPECT_EQ(steps[i].pointer<void>(0), graph);
        EXPECT_EQ(steps[i].pointer<const void>(steps[i].slot == vesk_platform_slot_submit_frame_graph_batch ? 2 : 1), expected[i].subject);
        EXPECT_EQ(steps[i].pointer<void>(steps[i].slot == vesk_platform_slot_submit_frame_graph_batch ? 1 : 2), steps[0].pointer<void>(1))
            << "one execution record carries the waits";
    }
}

} // namespace
