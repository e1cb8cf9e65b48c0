// The frame graph cache on the mock backend: keys, keeping a compiled graph in its promoted block,
// replacement, flushing, the allocator-growth warning, and a steady cached frame that allocates
// nothing. Also what pass tasks read: their resources by name and the resource getters.

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "device/device.h"
#include "support/vesk/editor_like_graph.h"
#include "vesk/vesk.h"

using test_kit::frame_graph_context;

namespace {

//-------------------------------------------------------------------------------------------------
// Keys
//-------------------------------------------------------------------------------------------------

TEST(CacheKey, HashesTheSwapchainWordsAndTheDataBytes) {
    frame_graph_context fixture;
    // The flag has to be set before the key is filled, because the key takes its vsync word from
    // the context at that moment and the checks below expect 1.
    fixture.context()->flags |= vesk_context_flag_vsync;
    vesk_frame_graph_cache_key_t key;
    ASSERT_EQ(vesk_InitialiseCacheKey(&key, fixture.context(), nullptr, 0), &key);
    EXPECT_EQ(key.swapchain_width, test_kit::kSwapchainWidth);
    EXPECT_EQ(key.swapchain_height, test_kit::kSwapchainHeight);
    EXPECT_EQ(key.swapchain_format, test_kit::kSwapchainFormat);
    EXPECT_EQ(key.vsync, 1u);
    // The expected hash is built by hand from four 32-bit words in the order width, height,
    // format, vsync: 16 bytes hashed from VESK_HASH_SEED. Another order of the words would give
    // another hash.
    uint32_t words[4] = {test_kit::kSwapchainWidth, test_kit::kSwapchainHeight, test_kit::kSwapchainFormat, 1};
    uint64_t plain = vesk_Hash(words, sizeof(words), VESK_HASH_SEED);
    EXPECT_EQ(vesk__hash_cache_key(&key), plain);

    const char first[] = "preview:effect-1", second[] = "preview:effect-2";
    // Each row holds the data pointer and size given to the key and the hash that must come out. A
    // null pointer or a size of 0 leaves the hash of the four words alone; otherwise the hash of
    // the data bytes is added to it, and the uint64_t sum may wrap. sizeof counts the terminating
    // zero, so "preview:effect-1" is hashed as 17 bytes.
    struct Case {
        const char* what;
        const void* data;
        uint64_t size;
        uint64_t expected;
    } cases[] = {
        {"no data", nullptr, 0, plain},
        {"a null pointer with a size", nullptr, 8, plain},
        {"data of size 0", first, 0, plain},
        {"data", first, sizeof(first), plain + vesk_Hash(first, sizeof(first), VESK_HASH_SEED)},
        {"other data bytes", second, sizeof(second), plain + vesk_Hash(second, sizeof(second), VESK_HASH_SEED)},
    };
    // One key object is refilled for every row, so a row would also fail if data from the row
    // before it stayed in the key.
    for (const Case& c : cases) {
        vesk_InitialiseCacheKey(&key, fixture.context(), c.data, c.size);
        EXPECT_EQ(vesk__hash_cache_key(&key), c.expected) << c.what;
    }
    // Indices 3 and 4 are the two rows that carry data; a row inserted before them shifts these
    // numbers.
    EXPECT_NE(cases[3].expected, cases[4].expected);

    // The four words are ORed together, so a single comparison with 0 proves that each of them is
    // zero for the headless context.
    frame_graph_context headless(test_kit::queue_layout::one_family, false);
    vesk_InitialiseCacheKey(&key, headless.context(), nullptr, 0);
    EXPECT_EQ(key.swapchain_width | key.swapchain_height | key.swapchain_format | key.vsync, 0u);
}

//-------------------------------------------------------------------------------------------------
// The cache
//-------------------------------------------------------------------------------------------------

struct CacheTest : ::testing::Test {
    frame_graph_context fixture;
    test_kit::editor_graph_imports imports;
    vesk_frame_graph_cache_key_t key = {};
    // Six letters in an array of eight leave two zero bytes at the end, and sizeof(data) passes
    // all eight to the key. A lookup has to use the same size to reach the same hash.
    const char data[8] = "editor";

    void SetUp() override { vesk_InitialiseCacheKey(&key, fixture.context(), data, sizeof(data)); }
    // One frame that builds the editor-like graph under the key (or without one).
    vesk_frame_graph_t* build_frame(bool keyed = true) {
        fixture.begin_frame();
        // A keyed graph that was cached stays readable after the frame because it lives in its
        // promoted block. Callers that pass false drop the returned pointer, since such a graph
        // lives in the slot's linear allocator.
        vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(fixture.context(), imports, keyed ? &key : nullptr);
        fixture.end_frame();
        return graph;
    }
    // The allocator is picked by the current frame_in_flight, so the result belongs to the frame
    // that is open when this is called and should not be carried over to another frame.
    yorp_linear_allocator_t* slot() { return &fixture.context()->frame_graph_allocators[fixture.context()->frame_in_flight]; }
};

TEST_F(CacheTest, AKeyedGraphIsKeptInItsPromotedBlockWhileTheSlotGoesOnWithAFreshOne) {
    fixture.begin_frame();
    // The address must be read before the graph is built: once the graph is cached, the slot
    // points at a different block and the old one can no longer be reached through it.
    void* block = slot()->data;
    vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(fixture.context(), imports, &key);
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    EXPECT_TRUE(graph->flags & vesk_frame_graph_flag_cached);
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), graph);
    uint64_t used = vesk_GetFrameGraphCachedSize(graph);
    EXPECT_GT(used, sizeof(vesk_frame_graph_t));
    // The graph structure sits inside the promoted block but not at its very start, and the cached
    // size is measured from the start of the block.
    EXPECT_TRUE((char*)graph > (char*)block && (char*)graph < (char*)block + used);
    uint64_t kept = yorp_BlockSize(yorp_BlockHeader(block));
    // The block is trimmed down to what the graph uses, with less than 64 bytes to spare: for 1000
    // used bytes a kept size from 1000 to 1063 passes.
    EXPECT_GE(kept, used);
    EXPECT_LT(kept, used + 64) << "the rest of the block was given back";
    // The slot needs a complete replacement, not just another address: full capacity, nothing used
    // yet, and user_data pointing at the context's memory again.
    EXPECT_NE(slot()->data, block);
    EXPECT_EQ(slot()->capacity, test_kit::kFrameGraphBlockBytes);
    EXPECT_EQ(slot()->current_offset, 0u);
    EXPECT_EQ(slot()->user_data, &fixture.context()->memory);
    fixture.end_frame();

    // Both slots build uncached graphs again; the cached one is untouched.
    for (int frame = 0; frame < 2; ++frame) build_frame(false);
    // The pointer alone would not show that the two uncached frames wrote over the graph, so its
    // name, its group count and a walk through its plan are checked as well.
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), graph);
    EXPECT_STREQ(graph->name, "Editor Frame");
    EXPECT_EQ(vesk_GetFrameGraphFinalPassCount(graph), test_kit::kEditorGraphGroups);
    // One pass of the editor-like graph is culled, so the walk meets one pass fewer than were
    // declared.
    EXPECT_EQ(test_kit::walk_compiled_plan(graph), test_kit::kEditorGraphPasses - 1);
}

TEST_F(CacheTest, AGraphEndedUnderAKeyAlreadyCachedReplacesItAndFreesTheOldBlock) {
    vesk_frame_graph_t* first = build_frame();
    // The numbers are taken after the first keyed frame, which already created the cache's vectors
    // and its first promoted block. The second frame should then cancel out: one block more for
    // the slot, one less for the replaced graph.
    yorp_allocator_stats after_first = fixture.context_stats();
    vesk_frame_graph_t* second = build_frame();
    // The block of the first graph has been freed by now, so only its address may be compared; it
    // must not be read.
    EXPECT_NE(first, second);
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), second);
    EXPECT_EQ(vesk__vec_count(fixture.context()->frame_graph_cache.values), 1u);
    EXPECT_EQ(fixture.context_stats().blocks_in_use, after_first.blocks_in_use) << "one block promoted, one freed";
}

TEST_F(CacheTest, UncachableGraphsAndANullKeyLeaveTheCacheAlone) {
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), nullptr), nullptr);
    build_frame(false);
    // The cache allocates nothing until a graph is really stored, so its entries vector is still
    // null here.
    EXPECT_EQ(fixture.context()->frame_graph_cache.entries, nullptr);

    fixture.begin_frame();
    vesk_BeginFrameGraph(fixture.context(), "Nothing", &key);
    // This pass has a task, but nothing reads it and it writes nothing, so it is culled and the
    // graph ends with a non-zero result. Such a graph is not cached, although it was given a key.
    vesk_BeginRenderPass("Unread");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_frame_graph_t* nothing = vesk_EndFrameGraph();
    fixture.end_frame();
    EXPECT_EQ(vesk_GetFrameGraphResult(nothing), (uint32_t)vesk_frame_graph_result_nothing_to_execute);
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), nullptr);
    EXPECT_FALSE(nothing->flags & vesk_frame_graph_flag_cached);
    EXPECT_EQ(fixture.context()->frame_graph_cache.entries, nullptr);
}

TEST_F(CacheTest, FlushingDropsEveryGraphAndItsBlock) {
    fixture.make_graph_queues("Editor Frame"); // they live with the context, not with the cache
    // The block counts below build on this number: with N blocks here, two cached graphs make N +
    // 4, flushing brings it back to N + 2, and freeing the cache brings it back to N.
    yorp_allocator_stats before = fixture.context_stats();
    build_frame();
    // Changing one word in a copy of the key is enough for a second entry. The lookup goes by the
    // words in the key, so the context's own vsync flag can stay as it is.
    vesk_frame_graph_cache_key_t other = key;
    other.vsync = 1;
    fixture.begin_frame();
    test_kit::build_editor_like_graph(fixture.context(), imports, &other);
    fixture.end_frame();
    EXPECT_EQ(vesk__vec_count(fixture.context()->frame_graph_cache.values), 2u);
    const uint32_t cache_vectors = 2; // the cache's entries and values, kept when it is flushed
    EXPECT_EQ(fixture.context_stats().blocks_in_use, before.blocks_in_use + cache_vectors + 2); // and two fresh slot blocks

    vesk_FlushCachedFrameGraphs(fixture.context());
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), nullptr);
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &other), nullptr);
    EXPECT_EQ(vesk__vec_count(fixture.context()->frame_graph_cache.entries), 0u);
    EXPECT_EQ(fixture.context_stats().blocks_in_use, before.blocks_in_use + cache_vectors);
    vesk__free_frame_graph_cache(fixture.context()); // context cleanup: nothing of the cache is left
    EXPECT_EQ(fixture.context_stats().blocks_in_use, before.blocks_in_use);
}

TEST(CacheGrowth, AGraphThatOutgrewItsBlockIsNotCachedAndTheWarningComesOnce) {
    // The sizes given here make the graph outgrow its block. It still compiles with result 0 in
    // each frame, but it never gets the cached flag.
    frame_graph_context fixture(test_kit::queue_layout::one_family, true, 0, 4ull << 20, 4096);
    test_kit::editor_graph_imports imports;
    vesk_frame_graph_cache_key_t key;
    vesk_InitialiseCacheKey(&key, fixture.context(), nullptr, 0);
    // Capturing starts before the first frame, because the warning is expected only once in the
    // four frames, and it ends before the checks that search the text.
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 4; ++frame) {
        fixture.begin_frame();
        vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(fixture.context(), imports, &key);
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_FALSE(graph->flags & vesk_frame_graph_flag_cached);
        fixture.end_frame();
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(vesk_GetCachedFrameGraph(fixture.context(), &key), nullptr);
    const std::string message = "Cannot cache the frame graph this frame as the frame graph allocator was not big enough.";
    size_t first = printed.find(message);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(printed.find(message, first + 1), std::string::npos) << "printed once, not every frame";
    // The colour sequence is seven characters long and has to stand directly before the message:
    // if the message starts at 20, the sequence starts at 13.
    EXPECT_EQ(printed.rfind("\033[1;33m", first), first - 7);
    // This has to be an ASSERT, as the next line reads the first report. That one report counts
    // all four frames although its text was printed once.
    ASSERT_EQ(vesk_ReportCount(fixture.context()), 1u);
    auto* report = (vesk_report_t*)fixture.device()->log.reports.values[0];
    EXPECT_EQ(report->count, 4u);
    vesk_ResetReports(fixture.context());
}

TEST_F(CacheTest, PrintingSaysThereIsNoPrintout) {
    build_frame();
    vesk_frame_graph_cache_key_t unknown = key;
    // Three print calls follow but only two lines are expected: no graph is cached under this key,
    // so the first call prints nothing.
    unknown.swapchain_width = 1;
    testing::internal::CaptureStdout();
    vesk_PrintCachedFrameGraph(fixture.context(), &unknown);
    vesk_PrintCachedFrameGraph(fixture.context(), &key);
    vesk_PrintCompiledFrameGraph(vesk_GetCachedFrameGraph(fixture.context(), &key));
    const std::string line = "--- Printing the frame graph is only available in debug mode or if you define VESK_DEBUGGING ---\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
}

TEST_F(CacheTest, ASteadyCachedFrameAllocatesNothing) {
    build_frame();
    uint64_t tasks = 0;
    yorp_allocator_stats before = fixture.context_stats();
    // One counter serves both allocators, so it is set to zero once, before either of them is
    // being counted.
    test_kit::allocator_touches() = 0;
    test_kit::count_allocator_touches(fixture.allocator_of_context());
    test_kit::count_allocator_touches(fixture.device_owner.allocator());
    for (int frame = 0; frame < 100; ++frame) {
        fixture.begin_frame();
        // The key is filled anew in every frame, so that filling it, hashing it and looking it up
        // all fall within the counted stretch.
        vesk_frame_graph_cache_key_t frame_key;
        vesk_InitialiseCacheKey(&frame_key, fixture.context(), data, sizeof(data));
        vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(fixture.context(), &frame_key);
        ASSERT_NE(graph, nullptr);
        tasks += test_kit::walk_compiled_plan(graph);
        fixture.end_frame();
    }
    test_kit::stop_counting_allocator_touches(fixture.allocator_of_context());
    test_kit::stop_counting_allocator_touches(fixture.device_owner.allocator());
    EXPECT_EQ(test_kit::allocator_touches().load(), 0u);
    EXPECT_EQ(tasks, 100u * (test_kit::kEditorGraphPasses - 1));
    EXPECT_EQ(fixture.context_stats().blocks_in_use, before.blocks_in_use);
    EXPECT_EQ(fixture.context_stats().free_bytes, before.free_bytes);
    // The linear allocators are checked on their own: an offset of 0 in every slot shows that no
    // graph memory was taken from them either.
    for (const yorp_linear_allocator_t& slot : fixture.context()->frame_graph_allocators) EXPECT_EQ(slot.current_offset, 0u);

    // The counter does see allocations: building a graph touches the allocator.
    test_kit::count_allocator_touches(fixture.allocator_of_context());
    // Without this second part, a counter that never counted would pass the zero check above. It
    // is reset after counting has been switched on, so only the new frame is measured.
    test_kit::allocator_touches() = 0;
    fixture.begin_frame();
    vesk_BeginCommandGraph(fixture.context(), "Counted", nullptr);
    fixture.end_frame();
    test_kit::stop_counting_allocator_touches(fixture.allocator_of_context());
    EXPECT_GT(test_kit::allocator_touches().load(), 0u);
}

//-------------------------------------------------------------------------------------------------
// What pass tasks read
//-------------------------------------------------------------------------------------------------

TEST(PassResources, TasksFindTheirResourcesByNameAsTheirPassConnectedThem) {
    frame_graph_context fixture;
    fixture.begin_frame();
    vesk_BeginFrameGraph(fixture.context(), "Access", nullptr);
    int user = 7;
    vesk_SetFrameGraphUserData(&user);
    // The graph keeps the addresses of this record and of the user value, as the getters below
    // hand back the same pointers, so both locals must live as long as the graph is used.
    vesk_buffer_t vertices_record = {512, 0, nullptr, vesk_buffer_usage_vertex};
    vesk_resource_node_t* vertices = vesk_ImportBufferResource("Vertices", &vertices_record, nullptr);
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, 0, 64, 32, 3, 1};
    vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &info);
    vesk_resource_node_t* swapchain = vesk_ImportSwapchainResource();
    vesk_pass_node_t* first = vesk_BeginRenderPass("First");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_ConnectInput(vertices);
    vesk_ConnectOutput(target);
    vesk_pass_node_t* second = vesk_BeginComputePass("Second");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_ConnectOutput(target);
    vesk_ConnectInput(vertices);
    vesk_BeginRenderPass("Present");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_ConnectInput(target);
    vesk_ConnectSwapChainOutput();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    // The two writers of Target have to be separate groups. Only then does Second write a later
    // version, which is what makes the check for the root node further down mean something.
    ASSERT_NE(first->pass_key, second->pass_key);

    // Nothing is executed here. The command list is filled in by hand, and the getters find their
    // graph and pass through it, so changing list->pass changes whose resources are seen.
    vesk_command_list_t* list = &graph->command_list;
    list->frame_graph = graph;
    list->pass = second;
    EXPECT_EQ(vesk_GetContext(list), fixture.context());
    EXPECT_EQ(vesk_GetFrameGraphUserData(list), &user);
    EXPECT_EQ(vesk_GetPassInputResource(list, "Vertices"), vertices);
    EXPECT_EQ(vesk_GetPassInputBuffer(list, "Vertices"), &vertices_record);
    EXPECT_EQ(vesk_GetPassOutputResource(list, "Target"), target) << "the version's root, as connected";
    EXPECT_EQ(vesk_GetPassOutputBuffer(list, "Target"), nullptr);
    EXPECT_EQ(vesk_GetPassInputResource(list, "Target"), nullptr);
    EXPECT_EQ(vesk_GetPassOutputResource(list, "Nobody"), nullptr);
    list->pass = first;
    EXPECT_EQ(vesk_GetPassOutputResource(list, "Vertices"), nullptr);
    // With no current pass the lookup has to return null, even for a name that the graph knows.
    list->pass = nullptr;
    EXPECT_EQ(vesk_GetPassInputResource(list, "Vertices"), nullptr);

    EXPECT_EQ(vesk_GetResourceType(target), (uint32_t)vesk_resource_kind_image);
    EXPECT_EQ(vesk_GetResourceWidth(target), 64u);
    EXPECT_EQ(vesk_GetResourceHeight(target), 32u);
    EXPECT_EQ(vesk_GetResourceMipLevels(target), 3u);
    vesk_SetResourceWidth(target, 128);
    vesk_SetResourceHeight(target, 96);
    vesk_image_info_t description = vesk_GetResourceImageDescription(target);
    EXPECT_EQ(description.width, 128u);
    EXPECT_EQ(description.height, 96u);
    EXPECT_EQ(description.format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(vesk_GetResourceImage(target), &target->image);
    EXPECT_EQ(vesk_GetResourceImage(swapchain), nullptr);
    EXPECT_EQ(vesk_GetResourceImage(vertices), nullptr);
    EXPECT_EQ(vesk_GetResourceBuffer(vertices), &vertices_record);
    EXPECT_EQ(vesk_GetResourceBuffer(target), nullptr);
    EXPECT_EQ(vesk_ResourceBufferIsValid(vertices), 1);
    EXPECT_EQ(vesk_ResourceBufferIsValid(target), 0);
    vesk_SetResourceBufferSize(vertices, 2048);
    EXPECT_EQ(vertices->buffer_size, 2048u);
    vesk_SetResourceUserData(target, &user);
    EXPECT_EQ(vesk_GetResourceUserData(target), &user);
    fixture.end_frame();
}

} // namespace
