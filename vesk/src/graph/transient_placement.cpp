// Transient placement: gives a compiled graph's transients their memory when the graph executes.
//
// Each transient is measured (images through an unbound image, or the slot's cache of the image it
// had last time), packed with aliasing into one bucket per memory category (transients whose
// lifetimes do not overlap share bytes, best fit), given an arena of that category with a backing
// large enough for the current frame-in-flight slot, and bound: buffers become ranges of the
// arena's buffer, images are bound at their offsets and get a view. An image placed at the same
// offset of the same backing as last time on the slot keeps its image and view, so a steady frame
// makes no Vulkan objects.
//
// Arenas belong to the context; a graph checks them out while it executes and hands them back
// through the slot's arena list, which is processed when the slot comes round again (or when a
// flush has waited). Replaced images and views, and outgrown backings, go to the slot's release
// lists in the same way.

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"

#define VESK__ARENA_LIST_CAPACITY 8 // first capacity of the context's arena list and of release lists

// An image and view retired from a slot cache, destroyed once the GPU is done with the slot.
struct vesk_retired_transient_image_t {
    void* image_backend;
    vesk_image_view_t* view;
};

static uint64_t round_up(uint64_t value, uint64_t alignment) {
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

static bool is_buffer_not_image(const vesk_resource_node_t* resource) { return !vesk__is_image_kind(resource->kind); }

// Appends a pointer to one of a slot's release lists; false when memory runs out.
static bool defer(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t kind, void* entry) {
    void**& list = (void**&)lists->lists[context->frame_in_flight][kind];
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (!list && !vesk__vec_reserve_to(allocator, list, VESK__ARENA_LIST_CAPACITY)) return false;
    return vesk__vec_push(allocator, list, entry) != nullptr;
}

static vesk_deferred_release_lists_t* lists_of(vesk_context_t* context, vesk_frame_graph_t* graph) {
    return graph->release_lists ? graph->release_lists : &context->release_lists;
}

// ------------------------------------------------------------------------------------------------
// Images and views
// ------------------------------------------------------------------------------------------------

// Destroys an image backend and a view now (neither used by the GPU, or the GPU is done with them).
static void destroy_image_now(vesk_device_t* device, void* image_backend, vesk_image_view_t* view) {
    vesk_platform_t* platform = device->platform;
    if (view) {
        platform->cleanup_image_view_backend(view);
        yorp_Free(vesk__device_allocator(device), view);
    }
    if (image_backend) {
        vesk_image_t image = {};
        image.store = vesk__device_store(device, vesk_device_store_images);
        image.backend = image_backend;
        image.info.flags = vesk_image_flag_external_memory; // the arena owns the memory
        platform->cleanup_image_backend(&image);
        yorp_Free(vesk__device_allocator(device), image_backend);
    }
}

// Moves an image and view to the slot's transient-image list; destroyed at once after a device
// wait when the list cannot take it.
static void retire_image(vesk_context_t* context, vesk_frame_graph_t* graph, void* image_backend, vesk_image_view_t* view) {
    auto* retired = (vesk_retired_transient_image_t*)vesk__allocate(vesk__context_allocator(context), sizeof(vesk_retired_transient_image_t));
    if (retired) {
        retired->image_backend = image_backend;
        retired->view = view;
        if (defer(context, lists_of(context, graph), vesk_release_list_transient_images, retired)) return;
        yorp_Free(vesk__context_allocator(context), retired);
    }
    context->device->platform->wait_for_idle_device(context->device);
    destroy_image_now(context->device, image_backend, view);
}

void vesk__retire_frame_graph_images(vesk_context_t* context, vesk_frame_graph_t* graph) {
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        if (is_buffer_not_image(allocation.resource)) continue;
        for (vesk_transient_image_cache_t& cache : allocation.cache) {
            if (!cache.valid) continue;
            retire_image(context, graph, cache.image_backend, cache.view);
            cache = {};
        }
    }
}

uint32_t vesk__return_frame_graph_arenas(vesk_context_t* context, vesk_frame_graph_t* graph) {
    vesk_deferred_release_lists_t* lists = lists_of(context, graph);
    for (uint32_t i = 0; i < graph->arena_count; ++i) {
        // Without room in the list the arena is checked in now: its memory is per slot, and the slot's
        // next placement waits for this slot's work like any other.
        if (!defer(context, lists, vesk_release_list_arenas, graph->arenas[i])) graph->arenas[i]->checked_out = 0;
        graph->arenas[i] = nullptr;
    }
    graph->arena_count = 0;
    return vesk__vec_count(lists->lists[context->frame_in_flight][vesk_release_list_arenas]);
}

void vesk__run_transient_release_lists(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t slot) {
    vesk_device_t* device = context->device;
    yorp_allocator* allocator = vesk__context_allocator(context);
    auto* images = (vesk_retired_transient_image_t**)lists->lists[slot][vesk_release_list_transient_images];
    for (uint32_t i = 0; i < vesk__vec_count(images); ++i) {
        destroy_image_now(device, images[i]->image_backend, images[i]->view);
        yorp_Free(allocator, images[i]);
    }
    if (images) vesk__vec_set_count(images, 0);
    auto* backings = (vesk_arena_backing_t**)lists->lists[slot][vesk_release_list_arena_backings];
    for (uint32_t i = 0; i < vesk__vec_count(backings); ++i) device->platform->free_arena_backing(device, context, backings[i]);
    if (backings) vesk__vec_set_count(backings, 0);
    auto* arenas = (vesk_transient_arena_t**)lists->lists[slot][vesk_release_list_arenas];
    for (uint32_t i = 0; i < vesk__vec_count(arenas); ++i) arenas[i]->checked_out = 0;
    if (arenas) vesk__vec_set_count(arenas, 0);
}

void vesk__free_transient_arenas(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        vesk__run_transient_release_lists(context, &context->release_lists, slot);
        for (uint32_t kind = vesk_release_list_transient_images; kind <= vesk_release_list_arenas; ++kind) {
            vesk__vec_free(allocator, context->release_lists.lists[slot][kind]);
        }
    }
    for (uint32_t i = 0; i < vesk__vec_count(context->transient_arenas); ++i) {
        vesk_transient_arena_t* arena = context->transient_arenas[i];
        for (vesk_arena_backing_t* backing : arena->backing) {
            if (backing) device->platform->free_arena_backing(device, context, backing);
        }
        yorp_Free(allocator, arena);
    }
    vesk__vec_free(allocator, context->transient_arenas);
}

// ------------------------------------------------------------------------------------------------
// Phase 1: measure
// ------------------------------------------------------------------------------------------------

// The image description as placement settles it: no memory of its own, sizes at least 1, the
// aspect of its format, the full mip chain when asked for, and never more mips than its size has
// (a size provider may shrink an image below the chain it was declared with).
static void settle_image_info(vesk_image_info_t* info) {
    info->flags |= vesk_image_flag_external_memory | vesk_image_flag_device_local;
    if (info->width == 0) info->width = 1;
    if (info->height == 0) info->height = 1;
    if (info->depth == 0) info->depth = 1;
    info->aspect_flags = vesk__determine_aspect_flag_for_view(info->format);
    if (info->mip_levels == 0) info->mip_levels = 1;
    if (info->layer_count == 0) info->layer_count = 1;
    if ((info->flags & vesk_image_flag_generate_mipmaps) && info->mip_levels <= 1) {
        info->mip_levels = vesk__full_mip_count(info->width, info->height);
    }
    const uint32_t full_chain = vesk__full_mip_count(info->width, info->height);
    if (info->mip_levels > full_chain) info->mip_levels = full_chain;
}

static bool cache_matches(const vesk_transient_image_cache_t& cache, const vesk_image_info_t& info) {
    return cache.valid && cache.width == info.width && cache.height == info.height && cache.depth == info.depth &&
           cache.format == info.format && cache.mip_levels == info.mip_levels && cache.layer_count == info.layer_count;
}

// An unbound image for the resource's description in a new backend record; false when it cannot be made.
static bool make_unbound_image(vesk_context_t* context, vesk_resource_node_t* resource, vesk_transient_allocation_t& allocation,
                               uint64_t* size, uint64_t* alignment, uint32_t* category) {
    vesk_device_t* device = context->device;
    void* backend = device->platform->new_image_backend(device);
    if (!backend) return false;
    vesk_image_t image = resource->image;
    image.backend = backend;
    const vesk_image_info_t& info = image.info;
    uint32_t samples = info.sample_count ? info.sample_count : 1;
    if (!device->platform->create_transient_image_unbound(device, context, &image, info.layer_count, samples, info.flags, size,
                                                          alignment, category)) {
        yorp_Free(vesk__device_allocator(device), backend);
        return false;
    }
    allocation.image_backend = backend;
    return true;
}

static bool measure(vesk_context_t* context, vesk_frame_graph_t* graph) {
    uint32_t slot = context->frame_in_flight;
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        vesk_resource_node_t* resource = allocation.resource;
        allocation.placed = 0;
        allocation.from_cache = 0;
        allocation.image_backend = nullptr;
        if (is_buffer_not_image(resource)) {
            if (resource->buffer == &allocation.buffer) resource->buffer = nullptr;
            else if (resource->buffer) continue; // a provider gave it a buffer
            if (resource->buffer_size == 0) continue;
            allocation.category = allocation.host_visible ? vesk_memory_category_host_buffers : vesk_memory_category_device_buffers;
            allocation.size = round_up(resource->buffer_size, allocation.alignment);
            allocation.placed = 1;
            continue;
        }
        settle_image_info(&resource->image.info);
        vesk_transient_image_cache_t& cache = allocation.cache[slot];
        if (cache_matches(cache, resource->image.info)) {
            allocation.size = cache.size;
            allocation.alignment = cache.alignment;
            allocation.category = cache.category;
            allocation.from_cache = 1;
        } else if (!make_unbound_image(context, resource, allocation, &allocation.size, &allocation.alignment, &allocation.category)) {
            return false;
        }
        allocation.placed = 1;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// Phase 2: alias
// ------------------------------------------------------------------------------------------------

// A range of a bucket that a finished transient left, with where and when it was last used.
struct free_range {
    uint64_t offset;
    uint64_t size;
    uint32_t last_position;
    uint32_t last_submission;
};

// The transients of one category: a running end, free ranges and the transients still live.
struct bucket {
    uint32_t category;
    uint64_t end;
    uint32_t count;
    uint64_t total;
    free_range* ranges;               // capacity 2n + 1
    uint32_t range_count;
    vesk_transient_allocation_t** active; // capacity n
    uint32_t active_count;
};

struct placement_scratch {
    bucket buckets[VESK_MAX_ARENA_CATEGORIES];
    uint32_t bucket_count;
};

static void add_range(bucket& b, uint64_t offset, uint64_t size, uint32_t position, uint32_t submission) {
    if (size == 0) return;
    b.ranges[b.range_count++] = {offset, size, position, submission};
}

static void remove_range(bucket& b, uint32_t index) {
    memmove(&b.ranges[index], &b.ranges[index + 1], sizeof(free_range) * (b.range_count - index - 1));
    b.range_count--;
}

// Finished transients (last use before this one's first) give their ranges back.
static void expire(bucket& b, const vesk_transient_allocation_t& allocation) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < b.active_count; ++i) {
        vesk_transient_allocation_t* live = b.active[i];
        if (live->last_use < allocation.first_use) {
            add_range(b, live->offset, live->size, live->last_use_position, live->last_use_submission);
        } else {
            b.active[kept++] = live;
        }
    }
    b.active_count = kept;
}

// A range is safe to reuse when its last use is in the same batch position (the compiled alias
// barriers order the accesses) or in an earlier wave submission.
static bool safe_to_reuse(const free_range& range, const vesk_transient_allocation_t& allocation) {
    return range.last_position == allocation.first_use_position || range.last_submission < allocation.first_use_submission;
}

static void place_in_bucket(bucket& b, vesk_transient_allocation_t& allocation) {
    b.count++;
    b.total += allocation.size;
    expire(b, allocation);
    uint32_t best = UINT32_MAX;
    uint64_t best_waste = UINT64_MAX;
    for (uint32_t i = 0; i < b.range_count; ++i) {
        const free_range& range = b.ranges[i];
        if (!safe_to_reuse(range, allocation)) continue;
        uint64_t start = round_up(range.offset, allocation.alignment);
        if (range.offset + range.size < start + allocation.size) continue;
        uint64_t waste = range.size - allocation.size;
        if (waste < best_waste) {
            best_waste = waste;
            best = i;
        }
    }
    if (best == UINT32_MAX) {
        allocation.offset = round_up(b.end, allocation.alignment);
        b.end = allocation.offset + allocation.size;
    } else {
        free_range range = b.ranges[best];
        remove_range(b, best);
        allocation.offset = round_up(range.offset, allocation.alignment);
        add_range(b, range.offset, allocation.offset - range.offset, range.last_position, range.last_submission);
        uint64_t end = allocation.offset + allocation.size;
        add_range(b, end, range.offset + range.size - end, range.last_position, range.last_submission);
    }
    b.active[b.active_count++] = &allocation;
}

#define VESK__NINTH_CATEGORY_MESSAGE "Transient resource %s needs a ninth memory category (%u); a graph places into at most eight.\n"

static bucket* bucket_of(vesk_context_t* context, placement_scratch& scratch, vesk_transient_allocation_t& allocation, uint32_t n) {
    for (uint32_t i = 0; i < scratch.bucket_count; ++i) {
        if (scratch.buckets[i].category == allocation.category) return &scratch.buckets[i];
    }
    if (scratch.bucket_count == VESK_MAX_ARENA_CATEGORIES) {
        const char* name = allocation.resource->name ? allocation.resource->name : "(unnamed)";
        vesk__log(context->device, VESK__NINTH_CATEGORY_MESSAGE, name, allocation.category);
        return nullptr;
    }
    yorp_linear_allocator_t* linear = &context->frame_graph_allocators[context->frame_in_flight];
    bucket& b = scratch.buckets[scratch.bucket_count];
    b = {};
    b.category = allocation.category;
    b.ranges = (free_range*)yorp_LinearAllocation(linear, sizeof(free_range) * (2ull * n + 1));
    b.active = (vesk_transient_allocation_t**)yorp_LinearAllocation(linear, sizeof(void*) * (uint64_t)n);
    if (!b.ranges || !b.active) return nullptr;
    scratch.bucket_count++;
    return &b;
}

static bool alias(vesk_context_t* context, vesk_frame_graph_t* graph, placement_scratch& scratch) {
    uint32_t n = vesk__vec_count(graph->transient_allocations);
    for (uint32_t t = 0; t < n; ++t) {
        vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        if (!allocation.placed) continue;
        bucket* b = bucket_of(context, scratch, allocation, n);
        if (!b) return false;
        place_in_bucket(*b, allocation);
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// Phase 3: arenas
// ------------------------------------------------------------------------------------------------

static vesk_transient_arena_t* graph_arena(const vesk_frame_graph_t* graph, uint32_t category) {
    for (uint32_t i = 0; i < graph->arena_count; ++i) {
        if (graph->arenas[i]->category == category) return graph->arenas[i];
    }
    return nullptr;
}

// A free arena of the category, the one this graph used last on the slot first; a new one when none.
static vesk_transient_arena_t* check_out_arena(vesk_context_t* context, vesk_frame_graph_t* graph, uint32_t category) {
    uint32_t slot = context->frame_in_flight;
    vesk_transient_arena_t* chosen = nullptr;
    for (uint32_t i = 0; i < vesk__vec_count(context->transient_arenas); ++i) {
        vesk_transient_arena_t* arena = context->transient_arenas[i];
        if (arena->category != category || arena->checked_out) continue;
        if (arena->last_graph[slot] == graph) {
            chosen = arena;
            break;
        }
        if (!chosen) chosen = arena;
    }
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (!chosen) {
        chosen = (vesk_transient_arena_t*)vesk__allocate(allocator, sizeof(vesk_transient_arena_t));
        if (!chosen) return nullptr;
        memset(chosen, 0, sizeof(*chosen));
        chosen->category = category;
        if ((!context->transient_arenas && !vesk__vec_reserve_to(allocator, context->transient_arenas, VESK__ARENA_LIST_CAPACITY)) ||
            !vesk__vec_push(allocator, context->transient_arenas, chosen)) {
            yorp_Free(allocator, chosen);
            return nullptr;
        }
    }
    chosen->checked_out = 1;
    if (chosen->last_graph[slot] != graph) {
        chosen->arena_generation[slot] = ++context->arena_counter;
        chosen->last_graph[slot] = graph;
    }
    graph->arenas[graph->arena_count++] = chosen;
    return chosen;
}

#define VESK__BACKING_FAILED_MESSAGE "Failed to allocate a transient arena backing of %llu bytes for category %u.\n"

// The slot's backing holds at least required bytes: an outgrown one is released with the slot and
// replaced by one of max(required, 1 MiB, one and a half times the old), in whole MiB.
static bool ensure_backing(vesk_context_t* context, vesk_frame_graph_t* graph, vesk_transient_arena_t* arena, uint64_t required) {
    uint32_t slot = context->frame_in_flight;
    if (required > arena->high_water[slot]) arena->high_water[slot] = required;
    vesk_arena_backing_t*& backing = arena->backing[slot];
    uint64_t start = 0;
    if (backing) {
        if (backing->pool.size >= required) return true;
        start = backing->pool.size + backing->pool.size / 2;
        if (!defer(context, lists_of(context, graph), vesk_release_list_arena_backings, backing)) {
            context->device->platform->wait_for_idle_device(context->device);
            context->device->platform->free_arena_backing(context->device, context, backing);
        }
        backing = nullptr;
        arena->backing_generation[slot]++;
        arena->growth_count[slot]++;
    }
    uint64_t size = required;
    if (size < VESK_ARENA_BACKING_GRANULE) size = VESK_ARENA_BACKING_GRANULE;
    if (size < start) size = start;
    size = round_up(size, VESK_ARENA_BACKING_GRANULE);
    backing = context->device->platform->create_arena_backing(context->device, context, arena->category, size);
    if (!backing) {
        vesk__log(context->device, VESK__BACKING_FAILED_MESSAGE, (unsigned long long)size, arena->category);
        return false;
    }
    arena->arena_generation[slot] = ++context->arena_counter;
    return true;
}

static bool provide_arenas(vesk_context_t* context, vesk_frame_graph_t* graph, placement_scratch& scratch) {
    for (uint32_t i = 0; i < scratch.bucket_count; ++i) {
        const bucket& b = scratch.buckets[i];
        if (b.end == 0) continue;
        vesk_transient_arena_t* arena = graph_arena(graph, b.category);
        if (!arena) arena = check_out_arena(context, graph, b.category);
        if (!arena || !ensure_backing(context, graph, arena, b.end)) return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// Phase 4: bind
// ------------------------------------------------------------------------------------------------

// Versions made by compilation stand for the same memory as their root.
static void share_with_versions(vesk_frame_graph_t* graph, vesk_resource_node_t* root) {
    auto* versions = (vesk_resource_node_t**)vesk__map_get(&graph->resource_versions, root->root_id);
    for (uint32_t i = 0; i < vesk__vec_count(versions); ++i) {
        vesk_resource_node_t* version = versions[i];
        if (version == root) continue;
        version->buffer = root->buffer;
        version->image_view = root->image_view;
        version->image.backend = root->image.backend;
        version->image_layout_field = root->image_layout_field;
    }
}

static void bind_buffer(vesk_transient_allocation_t& allocation, vesk_arena_backing_t* backing) {
    vesk_resource_node_t* resource = allocation.resource;
    allocation.buffer = {};
    allocation.buffer.size = allocation.size;
    allocation.buffer.offset = allocation.offset;
    allocation.buffer.pool = &backing->pool;
    allocation.buffer.usage = resource->buffer_info.usage;
    resource->buffer = &allocation.buffer;
    resource->previous_access = 0;
    resource->previous_stage = vesk_stage_top_of_pipe;
}

// A new image bound at the allocation's offset with a view of all its mips and layers, filling the
// slot's cache; false when binding or the view fails.
static bool bind_new_image(vesk_context_t* context, vesk_frame_graph_t* graph, vesk_transient_allocation_t& allocation,
                           vesk_transient_arena_t* arena, vesk_arena_backing_t* backing) {
    vesk_device_t* device = context->device;
    vesk_platform_t* platform = device->platform;
    vesk_resource_node_t* resource = allocation.resource;
    uint32_t slot = context->frame_in_flight;
    vesk_transient_image_cache_t& cache = allocation.cache[slot];
    if (!allocation.image_backend) {
        uint64_t size = 0, alignment = 0;
        uint32_t category = 0;
        if (!make_unbound_image(context, resource, allocation, &size, &alignment, &category)) return false;
    }
    if (cache.valid) {
        retire_image(context, graph, cache.image_backend, cache.view);
        cache = {};
    }
    void* backend = allocation.image_backend;
    allocation.image_backend = nullptr;
    vesk_image_t& image = resource->image;
    image.backend = backend;
    vesk_image_view_t* view = nullptr;
    bool bound = platform->bind_image_arena(device, &image, backing, allocation.offset);
    if (bound) {
        view = platform->create_image_view(device, &image, vesk__whole_image_view_type(&image.info), image.info.mip_levels, 0, 0,
                                           image.info.layer_count, nullptr);
    }
    if (!view) {
        image.backend = nullptr;
        destroy_image_now(device, backend, nullptr);
        return false;
    }
    view->store = vesk__device_store(device, vesk_device_store_image_views);
    const vesk_image_info_t& info = image.info;
    cache = {backend, view, info.width, info.height, info.depth, info.format, info.mip_levels, info.layer_count, allocation.offset,
             arena->arena_generation[slot], allocation.size, allocation.alignment, allocation.category, 1};
    if (resource->name && platform->set_image_name) platform->set_image_name(device, &image, resource->name);
    return true;
}

static void complete_image_record(vesk_context_t* context, vesk_transient_allocation_t& allocation) {
    vesk_resource_node_t* resource = allocation.resource;
    const vesk_transient_image_cache_t& cache = allocation.cache[context->frame_in_flight];
    vesk_image_t& image = resource->image;
    image.store = vesk__device_store(context->device, vesk_device_store_images);
    image.backend = cache.image_backend;
    image.memory = nullptr;
    for (uint32_t& index : image.bindless_indexes) index = VESK_NO_BINDLESS_INDEX;
    image.layout = vesk_layout_undefined;
    cache.view->image = &image;
    image.default_view = *cache.view;
    resource->image_view = cache.view;
    resource->image_layout_field = &image.layout;
    resource->layout = vesk_layout_undefined;
    resource->previous_stage = vesk_stage_top_of_pipe;
}

#define VESK__NO_ARENA_MESSAGE "Transient resource %s resolved to a 0 byte placement in category %u, no arena to place it in.\n"

static bool bind(vesk_context_t* context, vesk_frame_graph_t* graph) {
    uint32_t slot = context->frame_in_flight;
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        if (!allocation.placed) continue;
        vesk_resource_node_t* resource = allocation.resource;
        vesk_transient_arena_t* arena = graph_arena(graph, allocation.category);
        if (!arena || !arena->backing[slot]) {
            vesk__log(context->device, VESK__NO_ARENA_MESSAGE, resource->name ? resource->name : "(unnamed)", allocation.category);
            return false;
        }
        vesk_arena_backing_t* backing = arena->backing[slot];
        if (is_buffer_not_image(resource)) {
            bind_buffer(allocation, backing);
        } else {
            const vesk_transient_image_cache_t& cache = allocation.cache[slot];
            bool keep = allocation.from_cache && cache.offset == allocation.offset && cache.arena_generation == arena->arena_generation[slot];
            if (!keep && !bind_new_image(context, graph, allocation, arena, backing)) return false;
            complete_image_record(context, allocation);
        }
        share_with_versions(graph, resource);
    }
    return true;
}

// Unbound images measured for this execution but never bound are destroyed (the GPU never saw them).
static void drop_unbound_images(vesk_context_t* context, vesk_frame_graph_t* graph) {
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        if (allocation.image_backend) destroy_image_now(context->device, allocation.image_backend, nullptr);
        allocation.image_backend = nullptr;
    }
}

bool vesk__place_transient_resources(vesk_context_t* context, vesk_frame_graph_t* graph) {
    if (vesk__vec_count(graph->transient_allocations) == 0) return true;
    placement_scratch scratch = {};
    bool placed = measure(context, graph) && alias(context, graph, scratch) && provide_arenas(context, graph, scratch) &&
                  bind(context, graph);
    drop_unbound_images(context, graph);
    return placed;
}

// ------------------------------------------------------------------------------------------------
// Context queries
// ------------------------------------------------------------------------------------------------

uint32_t vesk_GetContextTransientArenaCount(vesk_context_t* context) {
    return context ? vesk__vec_count(context->transient_arenas) : 0;
}

int vesk_GetContextCheckedOutArenaCount(vesk_context_t* context) {
    int count = 0;
    for (uint32_t i = 0; context && i < vesk__vec_count(context->transient_arenas); ++i) count += (int)context->transient_arenas[i]->checked_out;
    return count;
}

uint64_t vesk_TrimContextTransientMemory(vesk_context_t* context) {
    if (!context || vesk__vec_count(context->transient_arenas) == 0) return 0;
    vesk_device_t* device = context->device;
    device->platform->wait_for_idle_device(device);
    uint64_t released = 0;
    for (uint32_t i = 0; i < vesk__vec_count(context->transient_arenas); ++i) {
        vesk_transient_arena_t* arena = context->transient_arenas[i];
        if (arena->checked_out) continue;
        for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
            if (!arena->backing[slot]) continue;
            released += arena->backing[slot]->pool.size;
            device->platform->free_arena_backing(device, context, arena->backing[slot]);
            arena->backing[slot] = nullptr;
            arena->backing_generation[slot]++;
            arena->arena_generation[slot] = ++context->arena_counter;
        }
    }
    return released;
}
