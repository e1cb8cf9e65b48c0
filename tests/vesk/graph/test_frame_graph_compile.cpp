// Compiling frame graphs on the mock backend: culling, merging, queues and waves, versions, the
// barriers between passes (read from the mock's recorded calls), the swapchain's semaphores,
// transient lifetimes and rendering descriptions, and an editor-like graph compiled whole.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/vesk/editor_like_graph.h"
#include "vesk/vesk.h"

using test_kit::frame_graph_context;
using test_kit::queue_layout;

namespace {

// One recorded barrier, decoded from the mock's call (buffer barriers have no layouts).
struct recorded_barrier {
    // The node and the barrier set say which resource and which pass group a recorded call belongs
    // to. They serve to pick calls out of the record and take no part in comparisons.
    vesk_resource_node_t* resource;
    const vesk_execution_barriers_t* barriers;
    // Non-zero for a barrier recorded on the acquire side, zero for one on the release side. Like
    // the two pointers above, it is used for filtering only.
    uint32_t acquire;
    uint64_t source_access, destination_access;
    uint32_t old_layout, new_layout;
    uint32_t source_family, destination_family;
    uint64_t source_stage, destination_stage;

    // Only accesses, layouts, families and stages are compared. An expected barrier made by
    // barrier() has null pointers and acquire 0, so comparing those fields too would make every
    // expectation fail.
    bool operator==(const recorded_barrier& o) const {
        return source_access == o.source_access && destination_access == o.destination_access && old_layout == o.old_layout &&
               new_layout == o.new_layout && source_family == o.source_family && destination_family == o.destination_family &&
               source_stage == o.source_stage && destination_stage == o.destination_stage;
    }
};

// GoogleTest uses this operator to print the barriers when a comparison fails. Accesses and stages
// are printed in hex, layouts and families in decimal. The stream manipulators stay in force until
// the next one, so moving a field can change its base. Families are cast to a signed type, so a
// value with all bits set prints as -1.
std::ostream& operator<<(std::ostream& out, const recorded_barrier& b) {
    return out << std::hex << "{access 0x" << b.source_access << " -> 0x" << b.destination_access << ", layout " << std::dec
               << b.old_layout << " -> " << b.new_layout << ", family " << (int32_t)b.source_family << " -> "
               << (int32_t)b.destination_family << std::hex << ", stage 0x" << b.source_stage << " -> 0x" << b.destination_stage << "}";
}

constexpr uint32_t kIgnored = VESK_QUEUE_FAMILY_IGNORED;

// The barriers recorded for a resource in a pass group: acquire ones or release ones.
std::vector<recorded_barrier> barriers_of(const vesk_pass_group_t* group, const vesk_resource_node_t* resource, bool acquire) {
    // The whole record of mock calls is searched and its order is kept, so the result lists the
    // barriers in the order in which they were recorded.
    std::vector<recorded_barrier> found;
    for (const test_kit::mock_call& call : test_kit::mock_all_calls()) {
        recorded_barrier b = {};
        if (call.slot == vesk_platform_slot_add_image_barrier) {
            // The indices are the argument positions of the platform call and must follow its
            // signature. An image barrier has eleven arguments, with the layouts at 5 and 6, the
            // families at 7 and 8 and the stages at 9 and 10.
            b = {call.pointer<vesk_resource_node_t>(0), call.pointer<const vesk_execution_barriers_t>(1), call.u32(2), call.word(3),
                 call.word(4), call.u32(5), call.u32(6), call.u32(7), call.u32(8), call.word(9), call.word(10)};
        } else if (call.slot == vesk_platform_slot_add_memory_buffer_barrier) {
            // A buffer barrier has no layouts, so the arguments after the accesses move up by two:
            // families at 5 and 6, stages at 7 and 8. Both layouts are filled with 0, and expected
            // buffer barriers have to use 0 as well.
            b = {call.pointer<vesk_resource_node_t>(0), call.pointer<const vesk_execution_barriers_t>(1), call.u32(2), call.word(3),
                 call.word(4), 0, 0, call.u32(5), call.u32(6), call.word(7), call.word(8)};
        } else {
            continue;
        }
        // A group is recognised by the address of its barriers member, which is what the call was
        // given. This works only while the graph's groups stay where they were when the barriers
        // were recorded.
        if (b.barriers == &group->barriers && b.resource == resource && (b.acquire != 0) == acquire) found.push_back(b);
    }
    return found;
}

// A barrier as the tests write it: accesses, layouts, families, stages.
recorded_barrier barrier(uint64_t source_access, uint64_t destination_access, uint32_t old_layout, uint32_t new_layout,
                         uint32_t source_family, uint32_t destination_family, uint64_t source_stage, uint64_t destination_stage) {
    return {nullptr, nullptr, 0, source_access, destination_access, old_layout, new_layout, source_family, destination_family,
            source_stage, destination_stage};
}

// The group's acquire and release barriers for the resource are exactly these.
void expect_barriers(const vesk_pass_group_t* group, const vesk_resource_node_t* resource, const std::vector<recorded_barrier>& acquire,
                     const std::vector<recorded_barrier>& release) {
    // Whole lists are compared, so a barrier too many, one too few or a different order fails. An
    // empty list states that the group must record none on that side.
    EXPECT_EQ(barriers_of(group, resource, true), acquire) << "acquire barriers of " << resource->name;
    EXPECT_EQ(barriers_of(group, resource, false), release) << "release barriers of " << resource->name;
}

vesk_pass_group_t* group_of(vesk_frame_graph_t* graph, const vesk_pass_node_t* pass) {
    // Passes that were merged share one pass_key, so each of them leads to the same group.
    return (vesk_pass_group_t*)vesk__map_get(&graph->pass_groups, pass->pass_key);
}

uint32_t index_of(vesk_frame_graph_t* graph, const vesk_pass_group_t* group) {
    // Searches by address and gives the index that a resource's producer field uses. That is not
    // the group's place in the execution order, for which execution_index is there. A group that
    // is not in the graph gives VESK_NO_GROUP.
    for (uint32_t i = 0; i < vesk__pass_group_count(graph); ++i) {
        if (vesk__pass_group(graph, i) == group) return i;
    }
    return VESK_NO_GROUP;
}

vesk_resource_usage_t* group_input(vesk_pass_group_t* group, const vesk_resource_node_t* resource) {
    // Usages are found by the hash of the resource's name, and versions are found under the name
    // of their root. A test can therefore pass the node it declared and read from the usage which
    // version the group really works on.
    return vesk__usage_map_find(&group->inputs, vesk__name_hash(resource->name));
}
vesk_resource_usage_t* group_output(vesk_pass_group_t* group, const vesk_resource_node_t* resource) {
    return vesk__usage_map_find(&group->outputs, vesk__name_hash(resource->name));
}

// Declares a pass with its connections; a null task leaves the pass without one.
vesk_pass_node_t* pass(uint32_t kind, const char* name, std::initializer_list<vesk_resource_node_t*> inputs,
                       std::initializer_list<vesk_resource_node_t*> outputs, vesk_pass_task_t task = vesk_EmptyRenderPass) {
    // Any kind other than compute or transfer begins a render pass. Beginning must come first,
    // because setting the task and connecting resources take no pass argument and act on the pass
    // begun last.
    vesk_pass_node_t* node = kind == vesk_queue_kind_compute    ? vesk_BeginComputePass(name)
                             : kind == vesk_queue_kind_transfer ? vesk_BeginTransferPass(name)
                                                                : vesk_BeginRenderPass(name);
    if (task) vesk_SetPassTask(task, nullptr);
    // Connections are made in the order of the lists, inputs first. The order of the outputs
    // matters for resolve targets, which belong to the colour attachment connected before them.
    for (vesk_resource_node_t* input : inputs) vesk_ConnectInput(input);
    for (vesk_resource_node_t* output : outputs) vesk_ConnectOutput(output);
    return node;
}
vesk_pass_node_t* render(const char* name, std::initializer_list<vesk_resource_node_t*> in, std::initializer_list<vesk_resource_node_t*> out,
                         vesk_pass_task_t task = vesk_EmptyRenderPass) {
    return pass(vesk_queue_kind_graphics, name, in, out, task);
}
vesk_pass_node_t* compute(const char* name, std::initializer_list<vesk_resource_node_t*> in, std::initializer_list<vesk_resource_node_t*> out) {
    return pass(vesk_queue_kind_compute, name, in, out);
}
// A graphics pass that reads its inputs and renders to the swapchain.
vesk_pass_node_t* present(const char* name, std::initializer_list<vesk_resource_node_t*> in) {
    // The pass is still the current one after render() returns, so the swapchain output lands on
    // it. For the same reason a test can connect further outputs after calling present().
    vesk_pass_node_t* node = render(name, in, {});
    vesk_ConnectSwapChainOutput();
    return node;
}

vesk_resource_node_t* image(const char* name, uint32_t format = vesk_format_r8g8b8a8_unorm, uint32_t flags = 0, uint32_t layers = 1) {
    // Width and height are left at 0 and there is a single mip level; tests that need several
    // views pass the number of layers.
    vesk_image_resource_info_t info = {format, flags, 0, 0, 1, layers};
    return vesk_AddTransientImageResource(name, &info);
}
vesk_resource_node_t* buffer(const char* name, uint32_t flags = 0) {
    vesk_buffer_resource_info_t info = {flags, 1024};
    return vesk_AddTransientBufferResource(name, &info);
}

// Every pass group runs once, after the groups that produce what it reads.
void expect_dependencies_respected(vesk_frame_graph_t* graph) {
    uint32_t count = vesk__pass_group_count(graph);
    // This becomes the inverse of the execution order: an order of {2, 0, 1} gives the positions
    // {1, 2, 0}. Every entry starts as VESK_NO_USE, so a group met for a second time is noticed.
    std::vector<uint32_t> position(count, VESK_NO_USE);
    // With equal counts and no group met twice, each group runs exactly once. A failed ASSERT
    // returns from this helper only, and the calling test carries on.
    ASSERT_EQ(vesk__vec_count(graph->execution_order), count);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(position[graph->execution_order[i]], VESK_NO_USE) << "group " << graph->execution_order[i] << " runs twice";
        position[graph->execution_order[i]] = i;
    }
    for (uint32_t g = 0; g < count; ++g) {
        vesk_pass_group_t* group = vesk__pass_group(graph, g);
        for (uint32_t i = 0; i < vesk__usage_count(&group->inputs); ++i) {
            uint32_t producer = group->inputs.values[i].resource->producer;
            // Two kinds of input put no demand on the order: those that no group in the graph
            // produces, such as contents read before the first write, and those that the group
            // produces itself.
            if (producer != VESK_NO_GROUP && producer != g) {
                EXPECT_LT(position[producer], position[g]) << group->pass_nodes[0]->name << " reads "
                                                            << group->inputs.values[i].resource->name;
            }
        }
    }
}

// Each test starts with an open frame and an open graph, declares its passes and ends the graph
// itself. The layout has a default value because GoogleTest constructs the fixture without
// arguments.
struct CompileTest : ::testing::Test {
    frame_graph_context fixture;
    explicit CompileTest(queue_layout layout = queue_layout::one_family) : fixture(layout) {}
    void SetUp() override {
        fixture.begin_frame();
        // The name matters: tests pass "Compile" to fixture.graph_queue to get the queues that
        // belong to this graph.
        vesk_BeginFrameGraph(fixture.context(), "Compile", nullptr);
    }
};
// The same open graph on a context with three queue families, so that work on the compute and
// transfer queues shows up with family numbers of its own.
struct ThreeFamilyCompileTest : CompileTest {
    ThreeFamilyCompileTest() : CompileTest(queue_layout::three_families) {}
};

//-------------------------------------------------------------------------------------------------
// Culling
//-------------------------------------------------------------------------------------------------

struct CullingCase {
    const char* what;
    // Declares passes into the graph that the test has already begun. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    void (*build)();
    // The numbers in each row follow this order; groups is the number of pass groups left after
    // culling and merging.
    uint32_t result, culled_passes, culled_resources, groups;
};

const CullingCase kCullingCases[] = {
    {"a pass without a task is culled though its output is read",
     [] {
         // X is not counted as a culled resource in this row, because Present still reads it. Only
         // the pass without a task goes, which leaves one group.
         vesk_ImportSwapchainResource();
         vesk_resource_node_t* x = image("X");
         render("No Task", {}, {x}, nullptr);
         present("Present", {x});
     },
     0, 1, 0, 1},
    {"do-not-cull keeps a pass without a task",
     [] {
         vesk_ImportSwapchainResource();
         vesk_resource_node_t* x = image("X");
         render("Kept", {}, {x}, nullptr);
         // Acts on the pass begun last, so it has to come before present() begins the next one.
         vesk_DoNotCull();
         present("Present", {x});
     },
     0, 0, 0, 2},
    {"a graph whose every pass is culled has nothing to execute",
     [] { render("Unread", {}, {image("X")}); },
     vesk_frame_graph_result_nothing_to_execute, 1, 0, 0},
    {"a dead chain is culled link by link, the rest runs",
     [] {
         // Nobody reads C, so Chain C goes first. That takes away the only reader of B, so Chain B
         // goes, and then Chain A in the same way: three passes, three resources and one remaining
         // group.
         vesk_ImportSwapchainResource();
         vesk_resource_node_t* a = image("A");
         vesk_resource_node_t* b = image("B");
         vesk_resource_node_t* c = image("C");
         render("Chain A", {}, {a});
         render("Chain B", {a}, {b});
         render("Chain C", {b}, {c});
         present("Present", {});
     },
     0, 3, 3, 1},
    {"a transient nobody uses is a culled resource",
     [] {
         // Present reads Used, so Fill stays and no pass is culled. Only the image without any
         // connection counts as a culled resource, and two groups remain.
         vesk_ImportSwapchainResource();
         image("Declared Only");
         vesk_resource_node_t* used = buffer("Used");
         compute("Fill", {}, {used});
         present("Present", {used});
     },
     0, 0, 1, 2},
};

TEST(Culling, CasesAsATable) {
    for (const CullingCase& c : kCullingCases) {
        // Every row gets a context of its own, so no counts or flags carry over from the row
        // before.
        frame_graph_context fixture;
        fixture.begin_frame();
        vesk_BeginFrameGraph(fixture.context(), "Culling", nullptr);
        c.build();
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), c.result) << c.what;
        EXPECT_EQ(vesk_GetFrameGraphCulledPassesCount(graph), c.culled_passes) << c.what;
        EXPECT_EQ(vesk_GetFrameGraphCulledResourceCount(graph), c.culled_resources) << c.what;
        EXPECT_EQ(vesk_GetFrameGraphFinalPassCount(graph), c.groups) << c.what;
        // A graph that ends with nothing to execute must still clear the building flag, or the
        // context would be left in the middle of a build.
        if (c.result == vesk_frame_graph_result_nothing_to_execute) {
            EXPECT_FALSE(fixture.context()->flags & vesk_context_flag_building_graph) << c.what;
        }
    }
}

//-------------------------------------------------------------------------------------------------
// Pass groups, queues and waves
//-------------------------------------------------------------------------------------------------

TEST_F(CompileTest, GraphicsPassesOnTheSameAttachmentsMergeAndComputePassesNever) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* colour = image("Colour");
    vesk_resource_node_t* depth = image("Depth", VESK_DEVICE_DEPTH_FORMAT);
    vesk_resource_node_t* lines = buffer("Lines", vesk_buffer_resource_vertex);
    vesk_resource_node_t* storage = image("Storage");
    // Nothing but Overlay reads this buffer. Once Overlay is merged into the group of Opaque, the
    // whole group has to wait for this pass, although Opaque itself does not need it.
    vesk_pass_node_t* fill = compute("Fill Lines", {}, {lines});
    vesk_pass_node_t* opaque = render("Opaque", {}, {colour, depth});
    vesk_pass_node_t* overlay = render("Overlay", {lines}, {colour, depth});
    // These two write the same image, just as the two graphics passes share their attachments, yet
    // they must stay two groups.
    vesk_pass_node_t* first = compute("First", {}, {storage});
    vesk_pass_node_t* second = compute("Second", {}, {storage});
    present("Present", {colour, storage});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    EXPECT_EQ(opaque->pass_key, overlay->pass_key);
    vesk_pass_group_t* drawn = group_of(graph, opaque);
    ASSERT_EQ(vesk__vec_count(drawn->pass_nodes), 2u);
    EXPECT_EQ(drawn->pass_nodes[0], opaque);
    EXPECT_EQ(drawn->pass_nodes[1], overlay);
    EXPECT_NE(group_input(drawn, lines), nullptr) << "the group reads what any of its passes read";
    // Opaque is the first to write the attachment, so the group clears it once. Taking the load
    // operation from Overlay would tie the group to a pass that draws on top of existing contents.
    EXPECT_EQ(group_output(drawn, colour)->load_op, (uint32_t)vesk_load_op_clear) << "the first pass's outputs";
    EXPECT_NE(first->pass_key, second->pass_key);
    EXPECT_NE(group_of(graph, first), group_of(graph, second));
    // Six passes are declared and two of them share a group, which leaves five.
    EXPECT_EQ(vesk_GetFrameGraphFinalPassCount(graph), 5u);
    EXPECT_EQ(vesk_GetPassOutputKey(fill), fill->pass_key);
    expect_dependencies_respected(graph);
}

TEST_F(ThreeFamilyCompileTest, ALevelOfOneKindRunsOnGraphicsAndGraphicsLevelsShareOneWave) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* particles = buffer("Particles");
    vesk_resource_node_t* lit = image("Lit");
    // The three passes form a chain, so each level holds a single pass and therefore a single
    // kind. That is the condition under which the compute pass is moved to the graphics queue.
    vesk_pass_node_t* simulate = compute("Simulate", {}, {particles});
    vesk_pass_node_t* draw = render("Draw", {particles}, {lit});
    present("Present", {lit});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    vesk_pass_group_t* simulated = group_of(graph, simulate);
    // The requested fields keep what the pass asked for, while kind, queue and family tell where
    // it really runs. Here they differ: compute was asked for, graphics is used.
    EXPECT_EQ(simulated->requested_kind, (uint32_t)vesk_queue_kind_compute);
    ASSERT_NE(simulated->requested_queue, nullptr);
    EXPECT_EQ(simulated->requested_queue, fixture.graph_queue("Compile", 1)) << "the graph's own record for compute";
    EXPECT_EQ(simulated->requested_queue->family, fixture.family(1));
    EXPECT_EQ(simulated->kind, (uint32_t)vesk_queue_kind_graphics);
    EXPECT_EQ(simulated->queue, fixture.graph_queue("Compile", 0));
    EXPECT_EQ(simulated->queue->family, fixture.family(0));
    EXPECT_EQ(simulated->family, 0u);
    ASSERT_EQ(vesk__vec_count(graph->waves), 1u);
    EXPECT_EQ(vesk__vec_count(graph->waves[0].groups), 3u);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 1u);
    // Despite its name the getter returns a mask of queue kinds, not a number of batches, so a
    // submission with graphics work alone gives the graphics bit.
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 0), (uint32_t)vesk_queue_kind_graphics);
    vesk_submission_batch_t* batch = vesk_GetFrameGraphSubmissionBatch(graph, 0, 0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(vesk_GetSubmissionBatchPassCount(batch), 3u);
    EXPECT_EQ(batch->first_use_of_queue, 1u);
    // The stage mask of a batch joins the stages of all its groups, so the moved compute pass
    // still adds its compute stage to this graphics batch.
    EXPECT_EQ(batch->stage_mask, (uint32_t)(vesk_stage_compute_shader | vesk_stage_graphics_pass));
    // Asking for a queue without work in the submission, or for a submission past the end, gives
    // null.
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatch(graph, 0, 1), nullptr);
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatch(graph, 1, 0), nullptr);
    // Draw is the second of the three groups, hence the 1 at the front. The last argument is the
    // queue index, 0 for graphics; the next test has groups at 1 and 2.
    EXPECT_EQ(group_of(graph, draw)->position, vesk__position(1, 0, 0));
    EXPECT_EQ(graph->signal_timeline, &fixture.context()->frame_timelines[fixture.context()->frame_in_flight]);
}

TEST_F(ThreeFamilyCompileTest, ALevelOfSeveralKindsGetsASubmissionOfItsOwnAndTheGraphEndsWithASyncPass) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* particles = buffer("Particles");
    // No pass reads Particles or Staging. Flagging them as essential keeps their passes from being
    // culled, and with no dependencies between them all three passes end up on the first level.
    vesk_FlagResourceAsEssential(particles);
    vesk_resource_node_t* staging = buffer("Staging");
    vesk_FlagResourceAsEssential(staging);
    vesk_pass_node_t* gui = present("GUI", {});
    vesk_pass_node_t* simulate = compute("Simulate", {}, {particles});
    vesk_pass_node_t* copy = pass(vesk_queue_kind_transfer, "Copy", {}, {staging});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 2u);
    // The value is a mask: graphics, compute and transfer together make 1 + 2 + 4 = 7, although
    // there are three batches, at indices 0 to 2.
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 0), 7u);
    vesk_submission_batch_t* compute_batch = vesk_GetFrameGraphSubmissionBatch(graph, 0, 1);
    vesk_submission_batch_t* transfer_batch = vesk_GetFrameGraphSubmissionBatch(graph, 0, 2);
    ASSERT_NE(compute_batch, nullptr);
    ASSERT_NE(transfer_batch, nullptr);
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatch(graph, 0, 3), nullptr);
    ASSERT_NE(compute_batch->queue, nullptr);
    EXPECT_EQ(compute_batch->queue, fixture.graph_queue("Compile", 1));
    EXPECT_EQ(compute_batch->queue->family, fixture.family(1));
    EXPECT_EQ(compute_batch->family, 1u);
    EXPECT_EQ(transfer_batch->family, 2u);
    EXPECT_EQ(group_of(graph, simulate)->position, vesk__position(0, 0, 1));
    EXPECT_EQ(group_of(graph, copy)->position, vesk__position(0, 0, 2));
    EXPECT_EQ(group_of(graph, gui)->position, vesk__position(0, 0, 0));

    // Three declared passes plus the sync pass that compiling appends, which makes the sync pass
    // the last one, at index 3.
    ASSERT_EQ(vesk_GetFrameGraphFinalPassCount(graph), 4u);
    vesk_pass_group_t* sync = vesk_GetFrameGraphFinalPass(graph, 3);
    EXPECT_EQ(sync->flags, (uint32_t)vesk_pass_flag_sync_pass);
    EXPECT_EQ(sync->stage, (uint32_t)vesk_stage_bottom_of_pipe);
    EXPECT_EQ(sync->queue, fixture.graph_queue("Compile", 0));
    EXPECT_STREQ(sync->pass_nodes[0]->name, "Sync Pass");
    EXPECT_EQ(sync->pass_nodes[0]->type_index, (uint32_t)vesk_pass_type_sync);
    // The appended group is entered in the map under the hash of its name, so it can be looked up
    // like a declared one.
    EXPECT_EQ(vesk__map_get(&graph->pass_groups, vesk__name_hash("Sync Pass")), sync);
    EXPECT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 1), 1u);
    vesk_submission_batch_t* last = vesk_GetFrameGraphSubmissionBatch(graph, 1, 0);
    EXPECT_EQ(vesk_GetSubmissionBatchPassCount(last), 1u);
    EXPECT_EQ(last->stage_mask, (uint32_t)vesk_stage_bottom_of_pipe);
    // GUI already used the graphics queue in the first submission, so this batch is not the first
    // to use it.
    EXPECT_EQ(last->first_use_of_queue, 0u);
    ASSERT_EQ(vesk__vec_count(graph->waves), 2u);
    EXPECT_EQ(graph->waves[1].level, 1u);
}

// The place of a group in the execution order.
uint32_t execution_index(vesk_frame_graph_t* graph, const vesk_pass_group_t* group) {
    // Two steps are needed because the execution order stores group indices: first the index of
    // the group, then the place at which that index stands. VESK_NO_USE means that it is not in
    // the order.
    uint32_t index = index_of(graph, group);
    for (uint32_t i = 0; i < vesk__vec_count(graph->execution_order); ++i) {
        if (graph->execution_order[i] == index) return i;
    }
    return VESK_NO_USE;
}

// Passes that read each other's outputs run in the order they were declared: Ping reads X as it
// was and writes Y; Pong reads Ping's Y and rewrites X (a new version), after Ping's read.
TEST_F(CompileTest, PassesThatReadEachOthersOutputsRunAsDeclared) {
    vesk_resource_node_t* x = buffer("X");
    vesk_resource_node_t* y = buffer("Y");
    // Each pass has its output read by the other, so neither is culled even though the graph
    // writes nothing essential.
    vesk_pass_node_t* ping = compute("Ping", {x}, {y});
    vesk_pass_node_t* pong = compute("Pong", {y}, {x});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    EXPECT_LT(execution_index(graph, group_of(graph, ping)), execution_index(graph, group_of(graph, pong)));
    EXPECT_EQ(group_input(group_of(graph, ping), x)->resource, x) << "the contents before the rewrite";
    vesk_resource_node_t* rewritten = group_output(group_of(graph, pong), x)->resource;
    EXPECT_EQ(rewritten->root, x);
    EXPECT_EQ(rewritten->version, 1u);
    // Pong writes version 1, not the node that was declared. No group therefore produces the
    // original X, and Ping's read of it does not depend on Pong, which is what keeps the two from
    // forming a cycle.
    EXPECT_EQ(x->producer, VESK_NO_GROUP);
    expect_dependencies_respected(graph);
}

// The swapchain has one image a frame, whoever writes it: a pass that reads it and feeds the pass
// that renders into it depends on that pass, which depends on it.
TEST_F(CompileTest, PassesThatReadEachOthersOutputsThroughTheSwapchainFormACycle) {
    vesk_resource_node_t* swapchain = vesk_ImportSwapchainResource();
    vesk_resource_node_t* y = buffer("Y");
    compute("Ping", {swapchain}, {y});
    present("Pong", {y});
    EXPECT_EQ(vesk_GetFrameGraphResult(vesk_EndFrameGraph()), (uint32_t)vesk_frame_graph_result_cycle);
}

//-------------------------------------------------------------------------------------------------
// Versions
//-------------------------------------------------------------------------------------------------

TEST_F(CompileTest, AResourceWrittenByThreePassGroupsGetsVersionsOneAndTwo) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* r = image("R");
    vesk_resource_node_t* s = image("S");
    vesk_resource_node_t* t = image("T");
    vesk_pass_node_t* first = render("First", {}, {r});
    // S and T give the three writers different sets of attachments. With R alone they would be
    // merged into one group, and R would get no further versions.
    vesk_pass_node_t* second = render("Second", {}, {r, s});
    vesk_pass_node_t* third = render("Third", {}, {r, t});
    vesk_pass_node_t* reader = present("Reader", {r, s, t});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    // The list is indexed by version number, and entry 0 is the declared node itself. The later
    // entries exist because a second and a third group write R.
    auto* versions = (vesk_resource_node_t**)vesk__map_get(&graph->resource_versions, r->id);
    ASSERT_EQ(vesk__vec_count(versions), 3u);
    EXPECT_EQ(versions[0], r);
    vesk_pass_group_t* groups[] = {group_of(graph, first), group_of(graph, second), group_of(graph, third)};
    for (uint32_t v = 1; v < 3; ++v) {
        vesk_resource_node_t* version = versions[v];
        EXPECT_EQ(version->version, v);
        EXPECT_EQ(version->root, r);
        EXPECT_EQ(version->root_id, r->id);
        EXPECT_EQ(version->flags, (uint32_t)(vesk_resource_flag_version | vesk_resource_flag_written));
        EXPECT_EQ(version->image.info.format, r->image.info.format);
        EXPECT_EQ(group_output(groups[v], r)->resource, version);
        EXPECT_EQ(version->producer, index_of(graph, groups[v]));
        // Second and Third never connected R as an input. Compiling adds one, so that what was
        // drawn before is kept and the order of the writers is fixed.
        vesk_resource_usage_t* implicit = group_input(groups[v], r);
        ASSERT_NE(implicit, nullptr) << "writer " << v;
        EXPECT_EQ(implicit->resource, r) << "later writers read the resource as connected";
        EXPECT_EQ(implicit->access, (uint32_t)vesk_access_color_read);
        EXPECT_EQ(implicit->layout, (uint32_t)vesk_layout_color_attachment);
    }
    EXPECT_EQ(r->producer, index_of(graph, groups[0]));
    // A reader declared after all the writers gets the newest version, although it connected the
    // original node.
    EXPECT_EQ(group_input(group_of(graph, reader), r)->resource, versions[2]);
    EXPECT_EQ(r->consumer_count, 3u); // the reader and two implicit inputs
    // The events add up as three writes, two implicit reads and the read in Reader, all recorded
    // on the root node.
    EXPECT_EQ(vesk__vec_count(r->events), 6u);
    expect_dependencies_respected(graph);
}

TEST_F(CompileTest, TheSwapchainWrittenByTwoSeparatePassGroupsIsInvalid) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* extra = image("Extra");
    // No pass reads Extra, so the flag keeps it in the graph. Its purpose is to give Second other
    // outputs than First, so that the two cannot merge into a single writer of the swapchain.
    vesk_FlagResourceAsEssential(extra);
    present("First", {});
    vesk_pass_node_t* second = present("Second", {});
    vesk_ConnectOutput(extra);
    (void)second;
    EXPECT_EQ(vesk_GetFrameGraphResult(vesk_EndFrameGraph()), (uint32_t)vesk_frame_graph_result_invalid);
}

//-------------------------------------------------------------------------------------------------
// Barriers and semaphores
//-------------------------------------------------------------------------------------------------

TEST_F(CompileTest, AColourImageWrittenThenSampledOnOneQueueGetsItsTwoBarriers) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* lit = image("Lit");
    vesk_pass_node_t* a = render("Light", {}, {lit});
    vesk_pass_node_t* b = present("Compose", {lit});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_pass_group_t* writer = group_of(graph, a);
    vesk_pass_group_t* reader = group_of(graph, b);

    // The transient has no earlier contents, so its acquire starts from access 0, layout 0 and
    // stage 0. The release then leads from the attachment write to the sampling in Compose and
    // changes the layout from 2 to 5.
    expect_barriers(writer, lit, {barrier(0, 0x100, 0, 2, kIgnored, kIgnored, 0, 0x400)}, {barrier(0x100, 0x20, 2, 5, 0, 0, 0x400, 0x80)});
    // On a single queue the writer's release has already done everything the reader needs, and
    // this is the last use of the image, so the reader records nothing for it.
    expect_barriers(reader, lit, {}, {});
    // The swapchain: waited for at colour output, then moved to the present layout.
    expect_barriers(reader, graph->swapchain_resource, {barrier(0, 0x100, 0, 2, kIgnored, kIgnored, 0x400, 0x400)},
                    {barrier(0x100, 0, 2, vesk_layout_present_src, kIgnored, kIgnored, 0x400, 0x2000)});
    EXPECT_EQ(writer->uses_attachments, 1u);
}

TEST_F(CompileTest, TheLayoutAGroupLeavesAnImageInIsItsNextUsesOrWhereItEnds) {
    vesk_image_t imported_record = {};
    imported_record.info = {64, 64, 1, 1, 1, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0, 0, 0, 0, 0};
    // An imported image goes back to the layout its record holds at import, so this value is the
    // one expected for it in the table below.
    imported_record.layout = vesk_layout_shader_read_only;
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* lit = image("Lit");
    vesk_resource_node_t* imported = vesk_ImportImageResource("Imported", &imported_record, nullptr);
    vesk_pass_node_t* a = render("Light", {}, {lit, imported});
    vesk_pass_node_t* b = present("Compose", {lit});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_pass_group_t* writer = group_of(graph, a);
    vesk_pass_group_t* reader = group_of(graph, b);
    uint32_t writer_index = index_of(graph, writer), reader_index = index_of(graph, reader);
    struct Case {
        const char* what;
        uint32_t group;
        vesk_resource_node_t* resource;
        const vesk_resource_usage_t* usage;
        uint32_t layout;
    } cases[] = {
        {"the next use's layout", writer_index, lit, group_output(writer, lit), vesk_layout_shader_read_only},
        {"a last use not stored", reader_index, lit, group_input(reader, lit), vesk_layout_undefined},
        {"the swapchain", reader_index, graph->swapchain_resource, group_output(reader, graph->swapchain_resource),
         vesk_layout_present_src},
        {"an import: its starting layout", writer_index, imported, group_output(writer, imported), vesk_layout_shader_read_only},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.usage, nullptr) << c.what;
        EXPECT_EQ(vesk__determine_final_layout(c.group, c.resource, c.usage), c.layout) << c.what;
    }
    // The usage is copied so that the compiled graph stays unchanged. If the last use stores its
    // result, the image keeps the layout of that use instead of ending as undefined.
    vesk_resource_usage_t stored = *group_input(reader, lit);
    stored.store_op = vesk_store_op_store;
    EXPECT_EQ(vesk__determine_final_layout(reader_index, lit, &stored), (uint32_t)vesk_layout_shader_read_only);

    // The aspects are bits: 1 for colour, 2 for depth and 4 for stencil. A combined format has
    // both of the latter, 2 + 4 = 6, but a view of it covers the depth part alone, 2.
    struct Format {
        uint32_t format, aspect, view_aspect;
    } formats[] = {{vesk_format_r8g8b8a8_unorm, 1, 1}, {vesk_format_d16_unorm, 2, 2}, {vesk_format_d32_sfloat, 2, 2},
                   {vesk_format_s8_uint, 4, 4},        {vesk_format_d24_unorm_s8_uint, 6, 2}, {vesk_format_d32_sfloat_s8_uint, 6, 2}};
    for (const Format& f : formats) {
        EXPECT_EQ(vesk__determine_aspect_flag(f.format), f.aspect) << f.format;
        EXPECT_EQ(vesk__determine_aspect_flag_for_view(f.format), f.view_aspect) << f.format;
    }
}

TEST_F(ThreeFamilyCompileTest, ABufferHandedFromTheComputeQueueToGraphicsIsReleasedAndAcquired) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* particles = buffer("Particles");
    vesk_resource_node_t* background = image("Background");
    vesk_pass_node_t* simulate = compute("Simulate", {}, {particles});
    // This pass looks unrelated but is needed: it puts a graphics pass on the same level as
    // Simulate. Without it the level would hold compute work only and would run on the graphics
    // queue, and no handover between families would take place.
    render("Background", {}, {background});
    vesk_pass_node_t* draw = present("Draw", {particles, background});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_pass_group_t* producer = group_of(graph, simulate);
    vesk_pass_group_t* consumer = group_of(graph, draw);
    EXPECT_EQ(producer->family, 1u);
    EXPECT_EQ(consumer->family, 0u);

    // The handover is recorded twice, as a release on the producing queue and as an acquire on the
    // consuming one. Both halves have to name the same families, here from 1 to 0. They differ
    // only in the destination stage, since just the consumer's half names the stage that reads the
    // buffer.
    expect_barriers(producer, particles, {}, {barrier(0x40, 0x4, 0, 0, 1, 0, 0x800, 0x2000)});
    expect_barriers(consumer, particles, {barrier(0x40, 0x4, 0, 0, 1, 0, 0x800, 0x4)}, {});
    // Only the event of the write is marked, because the buffer changes families after it. The
    // read is the last use and hands nothing on.
    EXPECT_EQ(particles->events[0].transfer_pending, 1u);
    EXPECT_EQ(particles->events[1].transfer_pending, 0u);
    // Barriers do not order work on two different queues, so the batch of the consumer must also
    // wait for the compute work. The batch is found through the group's position, and index 0 is
    // the graphics queue.
    vesk_submission_batch_t* consumer_batch = &graph->wave_submissions[vesk__position_submission(consumer->position)].batches[0];
    EXPECT_TRUE(consumer_batch->cross_queue_wait_stages & vesk_stage_compute_shader);
}

TEST(CommandGraphBarriers, ATransientBufferIsMadeVisibleAfterItsLastUseWithoutAnOwnershipTransfer) {
    frame_graph_context fixture;
    vesk_BeginCommandGraph(fixture.context(), "Upload", nullptr);
    vesk_image_t target_record = {};
    target_record.info = {64, 64, 1, 1, 1, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0, 0, 0, 0, 0};
    // No pass reads this image, but it exists outside the graph, and Draw stays in the plan for
    // writing it.
    vesk_resource_node_t* target = vesk_ImportImageResource("Target", &target_record, nullptr);
    vesk_resource_node_t* vertices = buffer("Vertices", vesk_buffer_resource_vertex);
    compute("Fill", {}, {vertices});
    vesk_pass_node_t* draw = render("Draw", {vertices}, {target});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    // Draw is the last use, so there is no next reader to name and the release covers any memory
    // access at any stage. The frame graphs above expect no release after a last use. Both
    // families are ignored, so ownership stays where it is.
    expect_barriers(group_of(graph, draw), vertices, {},
                    {barrier(vesk_access_vertex_attribute_read, vesk_access_memory_read | vesk_access_memory_write, 0, 0, kIgnored,
                             kIgnored, vesk_stage_vertex_input, vesk_stage_all_commands)});
}

TEST_F(CompileTest, TheSwapchainIsWaitedForWhereItIsFirstUsedAndSignalledWhereItIsWritten) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* scene = image("Scene");
    render("Scene", {}, {scene});
    vesk_pass_node_t* gui = present("GUI", {scene});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    EXPECT_EQ(graph->flags & (vesk_frame_graph_flag_compiled | vesk_frame_graph_flag_presents),
              (uint32_t)(vesk_frame_graph_flag_compiled | vesk_frame_graph_flag_presents));
    vesk_pass_group_t* group = group_of(graph, gui);
    // Scene does not touch the swapchain, so both the wait and the signal are expected on the
    // batch that holds GUI.
    vesk_submission_batch_t* batch = &graph->wave_submissions[vesk__position_submission(group->position)].batches[0];
    ASSERT_EQ(vesk__vec_count(batch->wait_semaphores), 1u);
    EXPECT_EQ(batch->wait_semaphores[0].kind, (uint32_t)vesk_semaphore_swapchain_acquired);
    EXPECT_EQ(batch->wait_stages[0], (uint32_t)vesk_stage_color_attachment_output);
    ASSERT_EQ(vesk__vec_count(batch->signal_semaphores), 1u);
    EXPECT_EQ(batch->signal_semaphores[0].kind, (uint32_t)vesk_semaphore_rendering_finished);
    EXPECT_EQ(batch->signal_stages[0], (uint32_t)vesk_stage_bottom_of_pipe);
    EXPECT_EQ(batch->writes_swapchain, 1u);
    // This stage matches the wait stage of the semaphore. A first barrier that starts from it
    // follows the wait, so the layout is not changed before the image has been acquired.
    EXPECT_EQ(graph->swapchain_resource->previous_stage, (uint32_t)vesk_stage_color_attachment_output);

    ASSERT_EQ(vesk__vec_count(group->color_attachments), 1u);
    EXPECT_EQ(group->color_attachments[0].present, 1u);
    // The attachment holds the address of the node's view, and the render area likewise points at
    // the width, so the compiled group refers to these values instead of holding copies of them.
    EXPECT_EQ(group->color_attachments[0].view, &graph->swapchain_resource->image_view);
    EXPECT_EQ(group->rendering.color_attachment_count, 1u);
    EXPECT_EQ(group->rendering.color_formats[0], test_kit::kSwapchainFormat);
    EXPECT_EQ(*group->render_area.width, test_kit::kSwapchainWidth);
    EXPECT_NE(group->rendering_hash, 0u);
}

TEST_F(CompileTest, ASwapchainImportedButNeverUsedIsInvalidAndStillWaitedFor) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* target = image("Offscreen");
    vesk_FlagResourceAsEssential(target);
    render("Offscreen", {}, {target});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    EXPECT_EQ(vesk_GetFrameGraphResult(graph), (uint32_t)vesk_frame_graph_result_invalid);
    ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 1u);
    vesk_submission_batch_t* batch = vesk_GetFrameGraphSubmissionBatch(graph, 0, 0);
    // The graph is invalid, yet the wait must still be there: a semaphore signalled by acquiring
    // an image has to be waited on before it can be signalled again. No pass uses the swapchain,
    // so the transfer stage is expected as the wait stage.
    ASSERT_EQ(vesk__vec_count(batch->wait_semaphores), 1u);
    EXPECT_EQ(batch->wait_stages[0], (uint32_t)vesk_stage_transfer);
    // No group writes the swapchain, so no batch has a finished image to signal.
    EXPECT_EQ(vesk__vec_count(batch->signal_semaphores), 0u);
}

//-------------------------------------------------------------------------------------------------
// Transients and rendering descriptions
//-------------------------------------------------------------------------------------------------

TEST_F(CompileTest, TransientsLiveFromFirstToLastUseAndWaitForTheWritesOfTheMemoryTheyMayReuse) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* t1 = image("T1");
    vesk_resource_node_t* y = image("Y");
    vesk_resource_node_t* t2 = image("T2");
    vesk_resource_node_t* host = buffer("Host", vesk_buffer_resource_host_visible);
    // The four passes run in a chain, at places 0 to 3. T1 lives from 0 to 1, Host from 0 to 3, Y
    // from 1 to 2 and T2 from 2 to 3. P1 therefore creates two resources and P4 frees two.
    vesk_pass_node_t* p1 = compute("P1", {}, {t1, host});
    // Reading and writing T1 gives it a second version, but both versions share one lifetime and
    // one allocation, so P2 creates Y only.
    vesk_pass_node_t* p2 = compute("P2", {t1}, {t1, y});
    vesk_pass_node_t* p3 = compute("P3", {y}, {t2});
    vesk_pass_node_t* p4 = present("P4", {t2, host});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    struct Case {
        vesk_pass_node_t* pass;
        uint32_t created, freed;
    } cases[] = {{p1, 2, 0}, {p2, 1, 1}, {p3, 1, 1}, {p4, 0, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(vesk_GetFrameGraphPassTransientCreateCount(graph, c.pass->pass_key), c.created) << c.pass->name;
        EXPECT_EQ(vesk_GetFrameGraphPassTransientFreeCount(graph, c.pass->pass_key), c.freed) << c.pass->name;
    }
    // A key that belongs to no pass gives a count of 0.
    EXPECT_EQ(vesk_GetFrameGraphPassTransientCreateCount(graph, 12345), 0u);
    EXPECT_EQ(t1->first_use, 0u);
    EXPECT_EQ(t1->last_use, 1u);
    // Nothing ended before place 0, so T1 cannot follow another resource in memory and has nothing
    // to wait for. The same goes for Host.
    EXPECT_EQ(t1->alias_stage, 0u);
    EXPECT_EQ(t2->alias_stage, (uint32_t)vesk_stage_compute_shader) << "T1 ended with a compute write in the same batch";
    // T1 ended at place 1 and T2 begins at place 2, so T2 may be given the same memory. The stage
    // and access of that last write become the source of T2's first barrier below, where a
    // transient with nothing before it would have zeros.
    EXPECT_EQ(t2->alias_access, (uint32_t)vesk_access_shader_write);
    EXPECT_EQ(host->alias_stage, 0u);
    // A compute pass's images are ordered for shader reads and writes alike (0x60).
    expect_barriers(group_of(graph, p3), t2, {barrier(0x40, 0x60, 0, 1, kIgnored, kIgnored, 0x800, 0x800)},
                    {barrier(0x60, 0x20, 1, 5, 0, 0, 0x800, 0x80)});

    ASSERT_EQ(vesk__vec_count(graph->transient_allocations), 4u);
    // The allocations are sorted by first use, and within a pass by the order of connection: P1
    // creates T1 and Host, P2 creates Y and P3 creates T2.
    const vesk_transient_allocation_t* allocations = graph->transient_allocations;
    EXPECT_EQ(allocations[0].resource, t1);
    EXPECT_EQ(allocations[1].resource, host);
    EXPECT_EQ(allocations[2].resource, y);
    EXPECT_EQ(allocations[3].resource, t2);
    EXPECT_EQ(allocations[0].host_visible, 0xFFFFFFFFu);
    EXPECT_EQ(allocations[0].alignment, 0u);
    EXPECT_EQ(allocations[1].host_visible, 1u);
    EXPECT_EQ(allocations[1].alignment, test_kit::kBufferAlignment);
    EXPECT_EQ(allocations[1].first_use, 0u);
    EXPECT_EQ(allocations[1].last_use, 3u);
    EXPECT_EQ(host->transient_allocation_index, 1u);
    // The swapchain is imported, so the graph allocates no memory for it and it has no index into
    // this list.
    EXPECT_EQ(graph->swapchain_resource->transient_allocation_index, VESK_NO_USE);
}

TEST_F(CompileTest, AResolveTargetBelongsToTheColourAttachmentBeforeIt) {
    // The mock now reports four samples, which is the sample count expected for the group below.
    test_kit::mock_set_value(vesk_platform_slot_get_msaa_sample_count, 4);
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* msaa = image("Multisampled", vesk_format_r8g8b8a8_unorm, vesk_image_resource_multisampled);
    vesk_resource_node_t* resolved = image("Resolved");
    vesk_resource_node_t* depth = image("Depth", VESK_DEVICE_DEPTH_FORMAT, vesk_image_resource_multisampled);
    vesk_resource_node_t* layered = image("Layered", vesk_format_r8g8b8a8_unorm, 0, 2);
    vesk_FlagResourceAsEssential(msaa);
    vesk_FlagResourceAsEssential(depth);
    // Views writes this image only and no pass reads it, so without the flag the pass would be
    // culled and there would be no view mask to check.
    vesk_FlagResourceAsEssential(layered);
    // The order of the outputs carries meaning. Resolved has a single sample and follows a
    // multisampled colour image, so it becomes the resolve target of that attachment instead of a
    // second attachment.
    vesk_pass_node_t* draw = render("Draw", {}, {msaa, resolved, depth});
    vesk_pass_node_t* views = render("Views", {}, {layered});
    present("Present", {resolved});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);

    vesk_pass_group_t* group = group_of(graph, draw);
    ASSERT_EQ(vesk__vec_count(group->color_attachments), 1u);
    const vesk_color_attachment_t& attachment = group->color_attachments[0];
    EXPECT_EQ(attachment.resource, msaa);
    EXPECT_EQ(attachment.load_op, (uint32_t)vesk_load_op_clear);
    EXPECT_EQ(attachment.resolve_layout, (uint32_t)vesk_layout_color_attachment);
    EXPECT_EQ(attachment.resolve_view, &resolved->image_view);
    EXPECT_EQ(group->rendering.color_attachment_count, 1u);
    EXPECT_EQ(group->rendering.sample_count, 4u);
    EXPECT_EQ(group->rendering.depth_format, test_kit::kDeviceDepthFormat);
    EXPECT_EQ(group->depth.view, &depth->image_view);
    EXPECT_EQ(group->depth.load_op, (uint32_t)vesk_load_op_clear);
    EXPECT_EQ(group->depth.clear_value[0], 1.0f);
    EXPECT_TRUE(depth->flags & vesk_resource_flag_depth_attachment);
    EXPECT_EQ(group->render_area.width, &msaa->image.info.width);
    EXPECT_EQ(group->rendering.rendering_hash, group->rendering_hash);
    // One bit is set for each layer: two layers give bits 0 and 1, which is 0x3.
    EXPECT_EQ(group_of(graph, views)->rendering.view_mask, 0x3u);
}

TEST_F(CompileTest, AResolveTargetWithNoColourAttachmentBeforeItIsInvalid) {
    test_kit::mock_set_value(vesk_platform_slot_get_msaa_sample_count, 4);
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* msaa = image("Multisampled", vesk_format_r8g8b8a8_unorm, vesk_image_resource_multisampled);
    vesk_resource_node_t* resolved = image("Resolved");
    vesk_FlagResourceAsEssential(msaa);
    // The same kinds of images as in the test before, but with the resolve target first. There is
    // no colour attachment yet for it to belong to, so the graph is refused.
    render("Draw", {}, {resolved, msaa});
    present("Present", {resolved});
    EXPECT_EQ(vesk_GetFrameGraphResult(vesk_EndFrameGraph()), (uint32_t)vesk_frame_graph_result_invalid);
}

TEST_F(CompileTest, ACopyIntoAnImageIsOrderedBeforeItsReader) {
    vesk_ImportSwapchainResource();
    vesk_resource_node_t* source = image("Source");
    vesk_FlagResourceAsEssential(source);
    vesk_resource_node_t* copied = image("Copied");
    render("Fill", {}, {source});
    vesk_pass_node_t* copy = pass(vesk_queue_kind_transfer, "Copy", {source}, {copied});
    present("Show", {copied});
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_pass_group_t* group = group_of(graph, copy);
    EXPECT_EQ(copied->producer, index_of(graph, group));
    // Nothing used the image before the copy, so the acquire starts from zeros. The release ties
    // the copy's write to the sampling in Show and changes the layout from 7 to 5, so Show cannot
    // read before the copy is done.
    expect_barriers(group, copied, {barrier(0, 0x1000, 0, 7, kIgnored, kIgnored, 0, 0x1000)},
                    {barrier(0x1000, 0x20, 7, 5, 0, 0, 0x1000, 0x80)});
    expect_dependencies_respected(graph);
}

//-------------------------------------------------------------------------------------------------
// An editor-like graph
//-------------------------------------------------------------------------------------------------

TEST(EditorLikeGraph, CompilesToTheExpectedPlanOnEitherQueueLayout) {
    uint64_t layout_hashes[2] = {};
    for (queue_layout layout : {queue_layout::one_family, queue_layout::three_families}) {
        // Each layout gets its own context and imports, so the plans are compiled independently
        // and can be held to the same numbers.
        frame_graph_context fixture(layout);
        fixture.begin_frame();
        test_kit::editor_graph_imports imports;
        vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(fixture.context(), imports);
        const char* what = layout == queue_layout::one_family ? "one family" : "three families";
        ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u) << what;
        EXPECT_EQ(graph->pass_nodes.count, test_kit::kEditorGraphPasses) << what;
        EXPECT_EQ(vesk_GetFrameGraphCulledPassesCount(graph), 1u) << what;
        EXPECT_EQ(vesk_GetFrameGraphCulledResourceCount(graph), 1u) << what;
        EXPECT_EQ(vesk_GetFrameGraphFinalPassCount(graph), test_kit::kEditorGraphGroups) << what;
        expect_dependencies_respected(graph);

        // The simulation, ribbons and gizmo upload overlap on their queues; everything after runs
        // in one graphics wave, in dependency order.
        ASSERT_EQ(vesk_GetFrameGraphSubmissionCount(graph), 2u) << what;
        // Again a mask of kinds: 2 for compute and 4 for transfer make 6, so this submission has
        // no graphics batch. Its compute batch holds two groups and its transfer batch one.
        EXPECT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 0), 6u) << what;
        EXPECT_EQ(vesk_GetSubmissionBatchPassCount(vesk_GetFrameGraphSubmissionBatch(graph, 0, 1)), 2u) << what;
        EXPECT_EQ(vesk_GetSubmissionBatchPassCount(vesk_GetFrameGraphSubmissionBatch(graph, 0, 2)), 1u) << what;
        EXPECT_EQ(vesk_GetFrameGraphSubmissionBatchCount(graph, 1), 1u) << what;
        vesk_submission_batch_t* main = vesk_GetFrameGraphSubmissionBatch(graph, 1, 0);
        // An ASSERT, because the loops below read twelve entries of this batch without checking
        // its size again.
        ASSERT_EQ(vesk_GetSubmissionBatchPassCount(main), 12u) << what;
        std::vector<const char*> order;
        // A group is named after its first pass, so the merged drawing passes appear as "Draw
        // Particles" alone.
        for (uint32_t i = 0; i < 12; ++i) order.push_back(vesk__pass_group(graph, main->groups[i])->pass_nodes[0]->name);
        const char* expected[] = {"Draw Particles", "Bloom Downsample 0", "Bloom Downsample 1", "Bloom Downsample 2",
                                  "Bloom Downsample 3", "Bloom Downsample 4", "Bloom Upsample 3", "Bloom Upsample 2",
                                  "Bloom Upsample 1", "Bloom Upsample 0", "Tonemap", "GUI"};
        for (uint32_t i = 0; i < 12; ++i) EXPECT_STREQ(order[i], expected[i]) << what;
        vesk_pass_group_t* draw = vesk__pass_group(graph, main->groups[0]);
        EXPECT_EQ(vesk__vec_count(draw->pass_nodes), test_kit::kEditorGraphMergedPasses) << what;
        EXPECT_EQ(draw->rendering.color_attachment_count, 1u) << what;
        EXPECT_EQ(draw->rendering.depth_format, test_kit::kDeviceDepthFormat) << what;
        EXPECT_NE(main->cross_queue_wait_stages, 0u) << what << ": the draw reads what the compute and transfer queues made";
        EXPECT_EQ(vesk__vec_count(main->wait_semaphores), 1u) << what;
        EXPECT_EQ(vesk__vec_count(main->signal_semaphores), 1u) << what;
        EXPECT_TRUE(graph->flags & vesk_frame_graph_flag_presents) << what;

        // Every transient used gets one lifetime; the unread debug target none.
        uint32_t created = 0, freed = 0;
        // Every lifetime must begin once and end once, so both sums have to match the number of
        // allocations.
        for (uint32_t g = 0; g < vesk__pass_group_count(graph); ++g) {
            created += vesk__vec_count(vesk__pass_group(graph, g)->transient_create);
            freed += vesk__vec_count(vesk__pass_group(graph, g)->transient_free);
        }
        EXPECT_EQ(created, 16u) << what;
        EXPECT_EQ(freed, 16u) << what;
        EXPECT_EQ(vesk__vec_count(graph->transient_allocations), 16u) << what;
        for (uint32_t i = 0; i < 16; ++i) EXPECT_LE(graph->transient_allocations[i].first_use, graph->transient_allocations[i].last_use);
        // Kept outside the loop, as the two hashes can only be compared once both layouts have
        // been compiled.
        layout_hashes[layout == queue_layout::one_family ? 0 : 1] = graph->submission_layout_hash;
        fixture.end_frame();
    }
    // Both layouts pass the same checks on groups, order and lifetimes, yet their hashes must
    // differ. A plan compiled for one set of queue families can thus be told from a plan for the
    // other.
    EXPECT_NE(layout_hashes[0], layout_hashes[1]);
}

} // namespace
