// The frame graph cache: a compiled graph ended with a cache key is kept whole in its context, in
// the linear block it was built in (shrunk to what it used), and fetched by key in later frames so
// that a steady frame builds and compiles nothing. Also the read-only accessors of compiled graphs.

#include <stdio.h>
#include <string.h>

#include "context/swapchain.h"
#include "core/log.h"
#include "device/device.h"
#include "graph/frame_graph.h"

//-------------------------------------------------------------------------------------------------
// Keys
//-------------------------------------------------------------------------------------------------

uint64_t vesk__hash_cache_key(const vesk_frame_graph_cache_key_t* key) {
    // The swapchain fields are copied into a plain array so that only their values are hashed.
    // Hashing the key struct itself would take in the address held in data, and equal contents at
    // two addresses would then give two different hashes.
    uint32_t words[4] = {key->swapchain_width, key->swapchain_height, key->swapchain_format, key->vsync};
    uint64_t hash = vesk_Hash(words, sizeof(words), VESK_HASH_SEED);
    // Extra data counts only when both pointer and size are set, so a pointer with size 0 hashes
    // the same as no data at all.
    if (key->data && key->data_size) hash += vesk_Hash(key->data, key->data_size, VESK_HASH_SEED);
    return hash;
}

// Returns the key it was given, so the call can be nested in another one; a null key gives null.
// Only the pointer to the data is stored, and the bytes are read each time the key is hashed, so
// they must stay alive and unchanged for as long as the key is in use.
vesk_frame_graph_cache_key_t* vesk_InitialiseCacheKey(vesk_frame_graph_cache_key_t* key, vesk_context_t* context, const void* data,
                                                      uint64_t data_size) {
    if (!key) return nullptr;
    memset(key, 0, sizeof(*key));
    // Without a context or swapchain the four swapchain fields keep the zeros from the memset, so
    // such keys differ by their data alone.
    if (context && context->swapchain) {
        key->swapchain_width = context->swapchain->extent[0];
        key->swapchain_height = context->swapchain->extent[1];
        key->swapchain_format = context->swapchain->format;
        key->vsync = context->flags & vesk_context_flag_vsync ? 1 : 0;
    }
    key->data = data;
    key->data_size = data_size;
    return key;
}

//-------------------------------------------------------------------------------------------------
// The cache map
//-------------------------------------------------------------------------------------------------

// Drops a cached graph: its placed images and arenas first, then the block it lives in.
static void drop_cached_graph(vesk_context_t* context, vesk_frame_graph_t* graph) {
    // Null is an ordinary case: cache_graph passes on whatever its lookup found, which is nothing
    // the first time a key is cached.
    if (!graph) return;
    vesk__retire_frame_graph_images(context, graph);
    vesk__return_frame_graph_arenas(context, graph);
    // The graph lies inside the block about to be freed, so the pointer is read out first and the
    // graph must not be touched after the free.
    void* block = graph->cached_block;
    graph->cached_block = nullptr;
    yorp_Free(vesk__context_allocator(context), block);
}

// Room for one more graph in the cache, so that entering a promoted graph cannot fail.
static bool make_room(vesk_context_t* context, vesk_map* cache) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    return vesk__vec_make_room(allocator, cache->entries) && vesk__vec_make_room(allocator, cache->values);
}

// Keeps the graph: its linear block becomes an ordinary block of the used size, and the allocator
// goes on with a fresh block. A graph cached under the same key before is dropped.
static void cache_graph(vesk_context_t* context, vesk_frame_graph_t* graph, yorp_linear_allocator_t* allocator) {
    yorp_allocator* host = vesk__context_allocator(context);
    vesk_map* cache = &context->frame_graph_cache;
    // Everything that can stop the caching is checked before the block changes hands. On this
    // return the graph is still usable and the allocator still owns its block; the graph is merely
    // not cached.
    if (!allocator->data || !make_room(context, cache)) return;
    void* block = allocator->data;
    // The used size has to be taken now, because the offset is lost once the allocator is set up
    // again below. With a block of 1000 bytes filled up to offset 300, the cached size is 300.
    graph->cached_size = allocator->current_offset;
    graph->cached_block = block;
    yorp_PromoteLinearBlock(host, block, graph->cached_size);
    // The graph is still written through its old pointer after the promotion, which therefore has
    // to shrink the block in place: the graph and its internal pointers refer to addresses within
    // it.
    graph->flags |= vesk_frame_graph_flag_cached;

    // Setting up the allocator again would not carry user_data over, so it is saved here and put
    // back afterwards.
    void* user_data = allocator->user_data;
    uint64_t size = context->frame_graph_allocation_size;
    void* fresh = size > YORP_LINEAR_ALIGNMENT ? vesk__allocate_aligned(host, size, YORP_LINEAR_ALIGNMENT) : nullptr;
    // If the allocator does not take the fresh block, nothing else owns it, so it is freed here.
    // The finished graph is cached either way, since it no longer depends on the allocator.
    if (!yorp_InitialiseLinearAllocator(allocator, fresh, size)) yorp_Free(host, fresh);
    allocator->user_data = user_data;

    // The old graph must be looked up before the insert, as afterwards the same hash would lead to
    // the new graph, and that one would be dropped.
    drop_cached_graph(context, (vesk_frame_graph_t*)vesk__map_get(cache, graph->cache_key_hash));
    vesk__map_insert(host, cache, graph->cache_key_hash, graph);
}

// A graph that did not fit its first block is not cached. The warning is gathered in the device's
// reports and printed the first time its text comes up, not every frame.
static void report_grown_allocator(vesk_context_t* context, yorp_linear_allocator_t* allocator) {
    unsigned long long capacity = yorp_GetLinearAllocatorCapacity(allocator);
    const char* format =
        "Cannot cache the frame graph this frame as the frame graph allocator was not big enough. Consider increasing the "
        "size of the frame graph allocator by setting frame_graph_allocation_size in the create info of the context when "
        "you create it. The current capacity of the frame graph after being grown is %llu bytes.\n";
    uint32_t count = vesk__add_report(context->device, VESK_FRAME_GRAPH_REPORT_CATEGORY, __LINE__, __FILE__, __func__, format, capacity);
    if (count == 1) vesk__print_warning(format, capacity);
}

// Compiles the graph being built and returns it whether or not it is cached; null comes back only
// when there is no builder or no graph in it. Caching needs a key hash other than 0, a result of 0
// and an allocator that never grew.
vesk_frame_graph_t* vesk_EndFrameGraph() {
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (!builder || !builder->graph) return nullptr;
    vesk_frame_graph_t* graph = vesk__compile_frame_graph();
    // Cleared ahead of the early returns, so that an invalid graph does not leave the builder
    // pointing at a pass either.
    builder->current_pass = nullptr;
    vesk_context_t* context = builder->context;
    if (graph->result == vesk_frame_graph_result_invalid) {
        context->flags &= ~vesk_context_flag_batch_submitted;
        return graph;
    }
    if (!graph->cache_key_hash || graph->result != 0) return graph;
    // A next block means the graph is spread over several blocks. cache_graph keeps only the one
    // in allocator->data, so parts of the graph would be left behind in the others.
    if (builder->allocator->next) {
        report_grown_allocator(context, builder->allocator);
        return graph;
    }
    cache_graph(context, graph, builder->allocator);
    return graph;
}

// The hash alone identifies a graph; the key's fields are not compared again. The cache keeps
// ownership, and the returned pointer is good until a graph is cached under the same hash or the
// cache is flushed.
vesk_frame_graph_t* vesk_GetCachedFrameGraph(vesk_context_t* context, const vesk_frame_graph_cache_key_t* key) {
    if (!context || !key) return nullptr;
    return (vesk_frame_graph_t*)vesk__map_get(&context->frame_graph_cache, vesk__hash_cache_key(key));
}

// Every graph pointer handed out by the cache is dangling after this call.
void vesk_FlushCachedFrameGraphs(vesk_context_t* context) {
    if (!context) return;
    vesk_map* cache = &context->frame_graph_cache;
    for (uint32_t i = 0; i < vesk__vec_count(cache->values); ++i) drop_cached_graph(context, (vesk_frame_graph_t*)cache->values[i]);
    // The vectors are emptied together, after the loop that still needs their count, so that no
    // entry is left leading to a freed graph.
    if (cache->entries) vesk__vec_set_count(cache->entries, 0);
    if (cache->values) vesk__vec_set_count(cache->values, 0);
    if (cache->free_indices) vesk__vec_set_count(cache->free_indices, 0);
}

// The flush has to come first, since the graphs can be reached only through the map that is freed
// next. Unlike the flush, this needs a context that is not null.
void vesk__free_frame_graph_cache(vesk_context_t* context) {
    vesk_FlushCachedFrameGraphs(context);
    vesk__map_free(vesk__context_allocator(context), &context->frame_graph_cache);
}

void vesk_PrintCompiledFrameGraph(vesk_frame_graph_t*) {
    fputs(VESK_PRINT_UNAVAILABLE_MESSAGE, stdout);
}

// Prints nothing when no graph is cached under the key.
void vesk_PrintCachedFrameGraph(vesk_context_t* context, const vesk_frame_graph_cache_key_t* key) {
    if (vesk_GetCachedFrameGraph(context, key)) fputs(VESK_PRINT_UNAVAILABLE_MESSAGE, stdout);
}

//-------------------------------------------------------------------------------------------------
// Accessors of compiled graphs
//-------------------------------------------------------------------------------------------------

uint32_t vesk_GetFrameGraphResult(vesk_frame_graph_t* graph) { return graph ? graph->result : 0; }

int vesk_RenderGraphWasExecuted(vesk_frame_graph_t* graph) { return graph && (graph->flags & vesk_frame_graph_flag_executed) ? 1 : 0; }

uint32_t vesk_GetFrameGraphCulledPassesCount(vesk_frame_graph_t* graph) { return graph ? graph->culled_pass_count : 0; }

uint32_t vesk_GetFrameGraphCulledResourceCount(vesk_frame_graph_t* graph) { return graph ? graph->culled_resource_count : 0; }

uint32_t vesk_GetFrameGraphFinalPassCount(vesk_frame_graph_t* graph) { return graph ? vesk__pass_group_count(graph) : 0; }

// Valid indices run from 0 to the final pass count minus 1; anything else gives null.
vesk_pass_group_t* vesk_GetFrameGraphFinalPass(vesk_frame_graph_t* graph, uint32_t index) {
    return graph && index < vesk__pass_group_count(graph) ? vesk__pass_group(graph, index) : nullptr;
}

uint64_t vesk_GetPassOutputKey(vesk_pass_node_t* pass) { return pass ? pass->pass_key : 0; }

// Expects the key that vesk_GetPassOutputKey returns. A null graph gives null, so the callers
// below need no check of their own.
static vesk_pass_group_t* group_by_key(vesk_frame_graph_t* graph, uint64_t pass_key) {
    return graph ? (vesk_pass_group_t*)vesk__map_get(&graph->pass_groups, pass_key) : nullptr;
}

// A result of 0 can mean a null graph, an unknown pass key or a group that creates no transients.
uint32_t vesk_GetFrameGraphPassTransientCreateCount(vesk_frame_graph_t* graph, uint64_t pass_key) {
    vesk_pass_group_t* group = group_by_key(graph, pass_key);
    return group ? vesk__vec_count(group->transient_create) : 0;
}

uint32_t vesk_GetFrameGraphPassTransientFreeCount(vesk_frame_graph_t* graph, uint64_t pass_key) {
    vesk_pass_group_t* group = group_by_key(graph, pass_key);
    return group ? vesk__vec_count(group->transient_free) : 0;
}

// A cached graph keeps the clear colours it was built with: the colour the resource was declared
// with is set again on version 0, which every later version's attachment reads when its pass begins.
int vesk_SetFrameGraphClearColor(vesk_frame_graph_t* graph, const char* name, float r, float g, float b, float a) {
    if (!graph || !name) return 0;
    auto* resource = (vesk_resource_node_t*)vesk__map_get(&graph->resource_names, vesk__name_hash(name));
    if (!resource) return 0;
    // A resource with no root is version 0 itself. If the name leads to version 2, the colour goes
    // to its root instead.
    vesk_SetResourceClearColor(resource->root ? resource->root : resource, r, g, b, a);
    return 1;
}

uint32_t vesk_GetFrameGraphSubmissionCount(vesk_frame_graph_t* graph) { return graph ? vesk__vec_count(graph->wave_submissions) : 0; }

uint32_t vesk_GetFrameGraphSubmissionBatchCount(vesk_frame_graph_t* graph, uint32_t submission) {
    // A null graph has a submission count of 0, so this test also keeps the next line from reading
    // through null.
    if (submission >= vesk_GetFrameGraphSubmissionCount(graph)) return 0;
    return graph->wave_submissions[submission].queue_mask;
}

vesk_submission_batch_t* vesk_GetFrameGraphSubmissionBatch(vesk_frame_graph_t* graph, uint32_t submission, uint32_t batch) {
    if (submission >= vesk_GetFrameGraphSubmissionCount(graph)) return nullptr;
    vesk_wave_submission_t* record = &graph->wave_submissions[submission];
    if (batch >= record->queue_mask || batch >= VESK_QUEUE_INDEX_COUNT) return nullptr;
    return &record->batches[batch];
}

uint32_t vesk_GetSubmissionBatchPassCount(vesk_submission_batch_t* batch) { return batch ? vesk__vec_count(batch->groups) : 0; }

// This is the part of the linear block in use at promotion, not the size the block was first
// allocated with.
uint64_t vesk_GetFrameGraphCachedSize(vesk_frame_graph_t* graph) { return graph ? graph->cached_size : 0; }

int vesk_ContextDeviceWasLost(vesk_context_t* context) { return context && (context->flags & vesk_context_flag_device_lost) ? 1 : 0; }

vesk_context_t* vesk_GetContext(vesk_command_list_t* list) { return list ? list->context : nullptr; }

vesk_extent_t vesk_GetRenderAreaExtent(vesk_command_list_t* list) {
    if (!list) return {0, 0};
    // The frame graph's own swapchain goes before the context's, and either one settles the extent
    // before the pass is looked at.
    vesk_swapchain_t* swapchain = list->frame_graph && list->frame_graph->swapchain ? list->frame_graph->swapchain : list->context->swapchain;
    if (swapchain) return {swapchain->extent[0], swapchain->extent[1]};
    if (list->pass && list->frame_graph) {
        auto* group = (vesk_pass_group_t*)vesk__map_get(&list->frame_graph->pass_groups, list->pass->pass_key);
        // Width and height are pointers read at the time of the call, so a changed value shows up
        // without rebuilding the graph. Only the width is tested, so whoever sets it must set the
        // height as well.
        if (group && group->render_area.width) return {*group->render_area.width, *group->render_area.height};
    }
    return {0, 0};
}
