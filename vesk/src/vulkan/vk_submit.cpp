// The Vulkan side of synchronisation in frame graphs: the barrier lists compilation fills and
// execution records, the timeline semaphores that order a graph's waves, the queue-ordering
// timelines, and the submission of one batch with its waits and signals.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "core/log.h"
#include "device/device.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_frame.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_queues.h"

// Turns a compiled frame graph into Vulkan barriers and queue submissions. During compilation
// barriers are appended to per-group lists without handles; at execution the acquire and release
// steps look up the current images and buffers and record the lists. Each wave is then submitted
// batch by batch, and the semaphores it signalled are carried over as the waits of the next wave,
// so the carry-over has to run between two waves. Timeline values kept on the host must agree with
// what the queues will signal, so a failed submission takes back the values it had advanced. The
// rest of the program reaches this code through the platform table filled at the end.
#define VESK__SUBMIT_LIST_CAPACITY 16 // first capacity of the per-submission semaphore lists

// A batch's backend: the semaphore lists of its last successful submission.
struct vesk_batch_backend_t {
    VkSemaphoreSubmitInfo* waits;
    VkSemaphoreSubmitInfo* signals;
};

// Zeroing matters: the list pointers in these records start null, which the code here takes as an
// empty list. A null allocator or a failed allocation gives null, and nothing is cleared.
static void* new_zeroed(yorp_linear_allocator_t* allocator, uint64_t size) {
    void* record = allocator ? vesk__linear_allocate(allocator, size) : nullptr;
    if (record) memset(record, 0, size);
    return record;
}

// Holds the Vulkan half of a group's barriers. The matching resource lists sit in the group's own
// barrier record, and append_barrier grows both together.
static void* new_execution_barriers_backend(yorp_linear_allocator_t* allocator) {
    return new_zeroed(allocator, sizeof(vesk_barriers_backend_t));
}

// Its two lists stay null until a submission of the batch succeeds.
static void* new_submission_batch_backend(yorp_linear_allocator_t* allocator) {
    return new_zeroed(allocator, sizeof(vesk_batch_backend_t));
}

// The allocator is stored in the record because carry_over_semaphores and submit_frame_graph_batch
// are given only this backend and grow their semaphore lists from it.
static void* new_execution_backend(yorp_linear_allocator_t* allocator) {
    auto* backend = (vesk_execution_backend_t*)new_zeroed(allocator, sizeof(vesk_execution_backend_t));
    if (backend) backend->allocator = allocator;
    return backend;
}

// The command list lives in its graph, so its backend goes with the graph's memory (and into the
// cache with it).
static void* new_frame_graph_context_backend(vesk_context_t*) {
    void* backend = vesk__graph_allocate(sizeof(vesk_command_list_backend_t));
    if (backend) memset(backend, 0, sizeof(vesk_command_list_backend_t));
    return backend;
}

// The handles start null so that a set that was only partly created can go through the normal
// cleanup, which skips null entries.
static void* new_frame_graph_semaphores_backend(vesk_context_t* context) {
    void* handles = vesk__allocate(vesk__context_allocator(context), sizeof(VkSemaphore) * VESK_FRAME_GRAPH_SEMAPHORE_COUNT);
    if (handles) memset(handles, 0, sizeof(VkSemaphore) * VESK_FRAME_GRAPH_SEMAPHORE_COUNT);
    return handles;
}

// ------------------------------------------------------------------------------------------------
// Barrier lists
// ------------------------------------------------------------------------------------------------

static yorp_linear_allocator_t* graph_allocator() {
    // Null when there is no frame-graph builder; append_barrier then marks the resource's graph
    // invalid instead of storing the barrier.
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    return builder ? builder->allocator : nullptr;
}

// Appends a barrier and its resource, keeping the two lists in step: when either cannot grow the
// graph is marked invalid and neither changes.
template <typename Barrier>
static void append_barrier(vesk_resource_node_t* resource, Barrier*& barriers, vesk_resource_node_t**& resources,
                           const Barrier& barrier) {
    yorp_linear_allocator_t* allocator = graph_allocator();
    // Room is made in both lists before either is pushed to. If the second had to grow after the
    // first push and failed, every later barrier would be paired with the wrong resource in
    // record_barriers.
    if (!allocator || !vesk__vec_make_room(allocator, barriers) || !vesk__vec_make_room(allocator, resources)) {
        // The flag is added with an or, so result bits set earlier survive.
        if (resource->graph) resource->graph->result |= vesk_frame_graph_result_invalid;
        return;
    }
    vesk__vec_push(allocator, barriers, barrier);
    vesk__vec_push(allocator, resources, resource);
}

// Builds the barrier without its image, which record_barriers fills in at each execution because
// the resource's current view may then name another image. Only the stages go through
// vesk__vk_stage; access masks, layouts and family indices are stored as given.
static void add_image_barrier(vesk_resource_node_t* resource, vesk_execution_barriers_t* barriers, int acquire, uint64_t source_access,
                              uint64_t destination_access, uint32_t old_layout, uint32_t new_layout, uint32_t source_family,
                              uint32_t destination_family, uint64_t source_stage, uint64_t destination_stage) {
    auto* backend = (vesk_barriers_backend_t*)barriers->backend;
    if (!backend) return;
    VkImageMemoryBarrier2 barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = vesk__vk_stage(source_stage);
    barrier.srcAccessMask = source_access;
    barrier.dstStageMask = vesk__vk_stage(destination_stage);
    barrier.dstAccessMask = destination_access;
    barrier.oldLayout = (VkImageLayout)old_layout;
    barrier.newLayout = (VkImageLayout)new_layout;
    barrier.srcQueueFamilyIndex = source_family;
    barrier.dstQueueFamilyIndex = destination_family;
    // Vulkan does not accept a range of zero layers, so an unset count becomes 1. A layer count of
    // 6 covers layers 0 to 5.
    uint32_t layers = resource->image.info.layer_count ? resource->image.info.layer_count : 1;
    // The level count of 1 is only provisional: record_barriers replaces it with the image's mip
    // count. The layer count is not refreshed there, so the value taken here is the one recorded.
    barrier.subresourceRange = {vesk__determine_aspect_flag(resource->image.info.format), 0, 1, 0, layers};
    if (acquire) append_barrier(resource, backend->acquire_images, barriers->acquire_images, barrier);
    else append_barrier(resource, backend->release_images, barriers->release_images, barrier);
}

// Leaves buffer, offset and size at zero. They depend on the pool the buffer lives in at
// execution, so record_barriers writes them just before the barrier is recorded.
static void add_memory_buffer_barrier(vesk_resource_node_t* resource, vesk_execution_barriers_t* barriers, int acquire,
                                      uint64_t source_access, uint64_t destination_access, uint32_t source_family,
                                      uint32_t destination_family, uint64_t source_stage, uint64_t destination_stage) {
    auto* backend = (vesk_barriers_backend_t*)barriers->backend;
    if (!backend) return;
    VkBufferMemoryBarrier2 barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    barrier.srcStageMask = vesk__vk_stage(source_stage);
    barrier.srcAccessMask = source_access;
    barrier.dstStageMask = vesk__vk_stage(destination_stage);
    barrier.dstAccessMask = destination_access;
    barrier.srcQueueFamilyIndex = source_family;
    barrier.dstQueueFamilyIndex = destination_family;
    if (acquire) append_barrier(resource, backend->acquire_buffers, barriers->acquire_buffers, barrier);
    else append_barrier(resource, backend->release_buffers, barriers->release_buffers, barrier);
}

// Prefers the image behind the resource's view and falls back to the image embedded in the
// resource. resource_image_backend makes the same choice and must keep doing so, or the layout
// would be tracked on a different image from the one the barrier names.
VkImage vesk__vk_resource_image(const vesk_resource_node_t* resource) {
    const vesk_image_t* image = resource->image_view && resource->image_view->image ? resource->image_view->image : &resource->image;
    const auto* backend = (const vesk_image_backend_t*)image->backend;
    return backend ? backend->image : VK_NULL_HANDLE;
}

// The image behind the resource's current view, whose tracked layout follows the barriers.
static vesk_image_backend_t* resource_image_backend(const vesk_resource_node_t* resource) {
    const vesk_image_t* image = resource->image_view && resource->image_view->image ? resource->image_view->image : &resource->image;
    return (vesk_image_backend_t*)image->backend;
}

// Reads the handle straight from the start of the pool's backend record, so the VkBuffer has to
// stay its first member. A missing buffer, pool or backend gives a null handle, which callers
// treat as a resource to skip.
static VkBuffer pool_buffer(const vesk_buffer_t* buffer) {
    return buffer && buffer->pool && buffer->pool->backend ? *(const VkBuffer*)buffer->pool->backend : VK_NULL_HANDLE;
}

// One barrier command with the given image and buffer barriers; nothing when both are empty.
static void record_dependency(VkCommandBuffer command_buffer, vesk_device_backend_t* device, const VkImageMemoryBarrier2* images,
                              uint32_t image_count, const VkBufferMemoryBarrier2* buffers, uint32_t buffer_count) {
    // Callers rely on this check: record_barriers closes runs without testing whether they hold
    // anything.
    if (image_count + buffer_count == 0) return;
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = image_count;
    dependency.pImageMemoryBarriers = image_count ? images : nullptr;
    dependency.bufferMemoryBarrierCount = buffer_count;
    dependency.pBufferMemoryBarriers = buffer_count ? buffers : nullptr;
    device->cmd_pipeline_barrier2(command_buffer, &dependency);
}

// Records a group's barriers in runs of those whose resource has its image or buffer this time; a
// resource without one closes a run and is skipped. The barriers stay where compilation put them,
// in step with their resources, so a cached graph records them alike at its next execution. The
// last buffer run goes together with the last image run.
static void record_barriers(VkCommandBuffer command_buffer, vesk_device_backend_t* device, VkImageMemoryBarrier2* images,
                            vesk_resource_node_t** image_resources, VkBufferMemoryBarrier2* buffers,
                            vesk_resource_node_t** buffer_resources) {
    // Both counts come from the barrier lists, and the same index is then used on the resource
    // lists. That is valid only because append_barrier never lets the two differ in length.
    uint32_t image_count = vesk__vec_count(images);
    uint32_t buffer_count = vesk__vec_count(buffers);
    if (image_count == 0 && buffer_count == 0) return;
    // Images: each barrier names the image behind the resource's current view.
    uint32_t image_start = 0, image_length = 0;
    // For images A, B, one without a handle, then C, the run A and B (start 0, length 2) is
    // recorded when the third is reached. C then starts a new run at index 3, which is left for
    // the final command.
    for (uint32_t i = 0; i < image_count; ++i) {
        vesk_resource_node_t* resource = image_resources[i];
        VkImageMemoryBarrier2& barrier = images[i];
        // Looked up afresh at each execution, so a cached graph does not reuse the handle of an
        // earlier frame's image.
        barrier.image = vesk__vk_resource_image(resource);
        // A mip count of zero means one level here, as a range without levels would be invalid.
        barrier.subresourceRange.levelCount = resource->image.info.mip_levels ? resource->image.info.mip_levels : 1;
        // The tracked layouts move as the barrier is recorded, not when it is compiled, so code
        // that records later commands sees the layout the image will have at that point of the
        // command buffer.
        if (resource->image_layout_field) {
            *resource->image_layout_field = barrier.newLayout;
            resource->layout = barrier.newLayout;
        }
        vesk_image_backend_t* image = resource_image_backend(resource);
        if (image) image->layout = barrier.newLayout;
        if (barrier.image) {
            // The start is taken only when the run is empty; later images just lengthen it. The
            // barriers of a run must be adjacent in the array, since Vulkan is given a pointer and
            // a count.
            if (image_length++ == 0) image_start = i;
            continue;
        }
        // Several missing images in a row are harmless: after the first one the length is 0 and
        // record_dependency does nothing.
        record_dependency(command_buffer, device, images + image_start, image_length, nullptr, 0);
        image_length = 0;
    }
    // Buffers in runs of resources that have their buffer.
    uint32_t buffer_start = 0, buffer_length = 0;
    for (uint32_t i = 0; i < buffer_count; ++i) {
        vesk_buffer_t* buffer = buffer_resources[i]->buffer;
        VkBuffer handle = pool_buffer(buffer);
        // A non-null handle also proves that the buffer pointer is not null, so offset and size
        // may be read inside this branch.
        if (handle) {
            if (buffer_length++ == 0) buffer_start = i;
            buffers[i].buffer = handle;
            // The range covers just this buffer's part of the pool's VkBuffer. Other buffers
            // sharing the pool are not touched by the barrier.
            buffers[i].offset = buffer->offset;
            buffers[i].size = buffer->size;
            continue;
        }
        record_dependency(command_buffer, device, nullptr, 0, buffers + buffer_start, buffer_length);
        buffer_length = 0;
    }
    // Whatever is still open on either side goes out as a single command. When no resource was
    // missing, this is the only command of the whole group.
    record_dependency(command_buffer, device, images + image_start, image_length, buffers + buffer_start, buffer_length);
}

// A compute group's shaders reach buffers and images through the bindless arrays, where any of
// them may be read or written: those of other frames in flight as well as the ones its pass
// connected. The group's own barriers order only what it connected, so a memory barrier goes before
// it (every earlier use of a buffer or an image by the stages that use them outside attachments:
// draws' indirect, index and vertex reads, shaders, copies) and after it (its writes before every
// later such use). A copy of a storage buffer after a compute group that never touched it is then
// no hazard, nor a compute group's write after a copy or a draw that read what it may write.
static bool runs_compute(const vesk_pass_group_t* group) {
    for (uint32_t p = 0; p < vesk__vec_count(group->pass_nodes); ++p) {
        // One compute pass is enough to put the memory barriers around the whole group, even if
        // its other passes are of another type.
        if (group->pass_nodes[p]->type_index == vesk_pass_type_compute) return true;
    }
    return false;
}

// The two directions mirror each other. Before compute, the users' stages are the source and the
// compute stage the destination; after compute they swap. The barrier names no resource, so it
// covers all memory those stages access.
static void record_shader_memory_barrier(vesk_command_list_t* list, bool before_compute) {
    const VkPipelineStageFlags2 drawing =
        VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    VkPipelineStageFlags2 users = VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT |
                                  VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    VkAccessFlags2 uses = VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT |
                          VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
    // A barrier may name only stages its queue supports. On a compute or transfer queue the
    // drawing stages would be invalid, so they are added only when the list's queue has vertex
    // input.
    if (list->queue_stages & vesk_stage_vertex_input) { // a graphics queue: draws run there too
        users |= drawing;
        uses |= VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT;
    }
    // Only writes need to be made available to later work, so reads are left out of the source
    // mask. A write after an earlier read is still ordered, because the stage masks alone make the
    // later stage wait.
    const VkAccessFlags2 writes = VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
    VkMemoryBarrier2 barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = before_compute ? users : VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    barrier.srcAccessMask = before_compute ? writes : VK_ACCESS_2_SHADER_WRITE_BIT;
    barrier.dstStageMask = before_compute ? VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT : users;
    barrier.dstAccessMask = before_compute ? VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT : uses;
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vesk__vk_device_backend(list->device)->cmd_pipeline_barrier2(vesk__vk_command_buffer(list), &dependency);
}

// The memory barrier does not depend on the group's own lists, so it is recorded even when the
// group has no barrier backend.
static void acquire_barrier(vesk_command_list_t* list, vesk_pass_group_t* group) {
    if (runs_compute(group)) record_shader_memory_barrier(list, true);
    auto* backend = (vesk_barriers_backend_t*)group->barriers.backend;
    if (!backend) return;
    record_barriers(vesk__vk_command_buffer(list), vesk__vk_device_backend(list->device), backend->acquire_images,
                    group->barriers.acquire_images, backend->acquire_buffers, group->barriers.acquire_buffers);
}

// Runs in the reverse order of acquire_barrier: the group's own releases first, then the memory
// barrier. A missing backend must not return early here, or a compute group would lose its closing
// barrier.
static void release_barrier(vesk_command_list_t* list, vesk_pass_group_t* group) {
    auto* backend = (vesk_barriers_backend_t*)group->barriers.backend;
    if (backend) {
        record_barriers(vesk__vk_command_buffer(list), vesk__vk_device_backend(list->device), backend->release_images,
                        group->barriers.release_images, backend->release_buffers, group->barriers.release_buffers);
    }
    if (runs_compute(group)) record_shader_memory_barrier(list, false);
}

// ------------------------------------------------------------------------------------------------
// Frame-graph semaphore sets
// ------------------------------------------------------------------------------------------------

static VkSemaphore* set_handles(const vesk_frame_graph_semaphores_t* set) { return (VkSemaphore*)set->backend; }

// Can be called twice on the same set, as the backend pointer is cleared at the end. It frees the
// handles and their array but not the set itself, which the caller frees. Vulkan requires that no
// pending submission still uses the semaphores.
void vesk__vk_cleanup_frame_graph_semaphore(vesk_context_t* context, vesk_frame_graph_semaphores_t* semaphores) {
    if (!semaphores || !semaphores->backend) return;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    // Vulkan requires the callbacks given at destruction to be compatible with those given at
    // creation, so this must stay the same structure that make_semaphore_set passes.
    const VkAllocationCallbacks* callbacks = &vesk__vk_context_backend(context)->callbacks;
    VkSemaphore* handles = set_handles(semaphores);
    for (uint32_t i = 0; i < VESK_FRAME_GRAPH_SEMAPHORE_COUNT; ++i) {
        if (handles[i]) vkDestroySemaphore(device, handles[i], callbacks);
    }
    yorp_Free(vesk__context_allocator(context), semaphores->backend);
    semaphores->backend = nullptr;
}

// Six timeline semaphores at value 0. A set whose semaphores cannot all be made is not kept: the
// graph then has none and fails its execution instead of submitting null handles.
static vesk_frame_graph_semaphores_t* make_semaphore_set(vesk_context_t* context) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    auto* set = (vesk_frame_graph_semaphores_t*)vesk__allocate(allocator, sizeof(vesk_frame_graph_semaphores_t));
    if (!set) return nullptr;
    memset(set, 0, sizeof(*set));
    set->header = vesk__object_word(vesk_struct_type_frame_graph_semaphores);
    // If this fails, the loop below never starts, and the cleanup returns at once because the
    // backend is null.
    set->backend = new_frame_graph_semaphores_backend(context);
    bool made = set->backend != nullptr;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    // Stops at the first failure. If the fourth creation fails, the first three handles are in the
    // array and get destroyed below.
    for (uint32_t i = 0; made && i < VESK_FRAME_GRAPH_SEMAPHORE_COUNT; ++i) {
        VkSemaphoreTypeCreateInfo type = {};
        type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
        type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        VkSemaphoreCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        // The chained structure is what makes this a timeline semaphore; without it Vulkan creates
        // a binary one, and the values used at submission would have no meaning. Its initial value
        // is 0, matching the zeroed values in the set.
        info.pNext = &type;
        vesk__vk_context_tag(context, vesk_platform_command_semaphore);
        made = VESK__VK_CHECK(context->device,
                              vkCreateSemaphore(device, &info, &vesk__vk_context_backend(context)->callbacks, &set_handles(set)[i]));
    }
    if (!made) {
        vesk__vk_cleanup_frame_graph_semaphore(context, set);
        yorp_Free(allocator, set);
        return nullptr;
    }
    return set;
}

// Sets are found by the hash of the graph's name and made on first use. Graphs with the same name
// in one context therefore share semaphores and their values, and the values keep rising from one
// execution to the next.
static vesk_frame_graph_semaphores_t* get_frame_graph_semaphores(vesk_context_t* context, const char* name) {
    uint64_t key = vesk__name_hash(name);
    auto* set = (vesk_frame_graph_semaphores_t*)vesk__map_get(&context->frame_graph_semaphores, key);
    if (set) return set;
    set = make_semaphore_set(context);
    if (!set) return nullptr;
    // The map is what keeps the set for later lookups and for the final release, so a set that
    // cannot be inserted is destroyed at once.
    if (!vesk__map_insert(vesk__context_allocator(context), &context->frame_graph_semaphores, key, set)) {
        vesk__vk_cleanup_frame_graph_semaphore(context, set);
        yorp_Free(vesk__context_allocator(context), set);
        return nullptr;
    }
    return set;
}

// Frees each set in three steps: the Vulkan handles through the platform table, the object header,
// then the memory. The map goes last because the loop reads its values.
void vesk__free_frame_graph_semaphores(vesk_context_t* context) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk_map* sets = &context->frame_graph_semaphores;
    for (uint32_t i = 0; i < vesk__vec_count(sets->values); ++i) {
        auto* set = (vesk_frame_graph_semaphores_t*)sets->values[i];
        if (!set) continue;
        context->device->platform->cleanup_frame_graph_semaphore(context, set);
        vesk__clear_object_header(set);
        yorp_Free(allocator, set);
    }
    vesk__map_free(allocator, sets);
}

// ------------------------------------------------------------------------------------------------
// Submission
// ------------------------------------------------------------------------------------------------

static void set_timeline_value(vesk_execution_timeline_t* timeline, uint64_t value) {
    // Release order makes everything written before this store visible to a thread that reads the
    // new value with acquire order.
    __atomic_store_n(&timeline->value, value, __ATOMIC_RELEASE);
}

// Returns false when the list cannot grow, and callers must then not submit with it. The value
// counts only for timeline semaphores; Vulkan ignores it for binary ones, so the swapchain entries
// pass 0.
static bool push_semaphore(yorp_linear_allocator_t* allocator, VkSemaphoreSubmitInfo*& list, VkSemaphore semaphore, uint64_t value,
                           uint64_t stage) {
    // The first push reserves room for 16 entries, so an ordinary submission does not have to
    // regrow its list inside the linear allocator.
    if (!list && !vesk__vec_reserve_to(allocator, list, VESK__SUBMIT_LIST_CAPACITY)) return false;
    VkSemaphoreSubmitInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    info.semaphore = semaphore;
    info.value = value;
    info.stageMask = vesk__vk_stage(stage);
    info.deviceIndex = 0;
    return vesk__vec_push(allocator, list, info) != nullptr;
}

// Keeps submissions of one queue index in order. With the timeline at 7, the submission signals 8,
// and it also waits for 7 if the device queue has just changed, since separate queues have no
// order between them. The timeline is already advanced on return, so a caller whose submission
// fails must step it back.
vesk_execution_timeline_t* vesk__vk_add_queue_ordering_semaphores(vesk_context_t* context, int queue_changed, uint32_t queue_index,
                                                                  yorp_linear_allocator_t* allocator, VkSemaphoreSubmitInfo** waits,
                                                                  VkSemaphoreSubmitInfo** signals) {
    vesk_execution_timeline_t* timeline = &context->queue_timelines[queue_index];
    VkSemaphore semaphore = vesk__vk_timeline_semaphore(timeline);
    uint64_t value = vesk__timeline_value(timeline);
    // A value of 0 means that nothing has been submitted on this timeline yet, so there is nothing
    // to wait for.
    if (queue_changed && value > 0) push_semaphore(allocator, *waits, semaphore, value, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    set_timeline_value(timeline, value + 1);
    push_semaphore(allocator, *signals, semaphore, value + 1, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    return timeline;
}

// Submits one command buffer without a fence. The host can learn of its completion only through
// the timeline semaphores in the signal list.
VkResult vesk__vk_submit_command_buffer(vesk_device_t* device, vesk_queue_t* queue, VkCommandBuffer command_buffer,
                                        const VkSemaphoreSubmitInfo* waits, const VkSemaphoreSubmitInfo* signals) {
    VkCommandBufferSubmitInfo command = {};
    command.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    command.commandBuffer = command_buffer;
    VkSubmitInfo2 submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.waitSemaphoreInfoCount = vesk__vec_count(waits);
    submit.pWaitSemaphoreInfos = waits;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    submit.signalSemaphoreInfoCount = vesk__vec_count(signals);
    submit.pSignalSemaphoreInfos = signals;
    VkQueue handle = ((vesk_queue_backend_t*)queue->backend)->queue;
    return vesk__vk_device_backend(device)->queue_submit2(handle, 1, &submit, VK_NULL_HANDLE);
}

// The binary semaphore of a batch's own wait or signal entry; null for an unknown kind.
static VkSemaphore swapchain_semaphore(vesk_context_t* context, vesk_swapchain_t* swapchain, uint32_t kind) {
    if (!swapchain || !swapchain->backend) return VK_NULL_HANDLE;
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    // The acquire semaphore is chosen by frame slot, because the image index is not known until
    // the acquire has returned. The finished semaphore is chosen by image index, as presentation
    // may hold it until that image comes round again.
    if (kind == vesk_semaphore_swapchain_acquired) return backend->image_available[context->frame_in_flight];
    if (kind == vesk_semaphore_rendering_finished && swapchain->image_index < vesk__vec_count(backend->render_finished)) {
        return backend->render_finished[swapchain->image_index];
    }
    return VK_NULL_HANDLE;
}

// The frame-graph semaphore of the current slot and a queue index.
static uint32_t set_index(const vesk_context_t* context, uint32_t queue_index) {
    // Each frame slot owns a block of consecutive entries, one for each queue index. With three
    // queue indices, slot 1 and queue 2 give 1 * 3 + 2 = 5. The highest result has to stay below
    // VESK_FRAME_GRAPH_SEMAPHORE_COUNT.
    return context->frame_in_flight * VESK_QUEUE_INDEX_COUNT + queue_index;
}

// Submits the command list as one batch of the current wave. It gathers waits, takes a device
// queue, gathers signals and submits. A failure before the ordering timeline is advanced simply
// returns; after that point failures go through the common rollback below.
static bool submit_frame_graph_batch(vesk_frame_graph_t* graph, void* execution_backend, vesk_submission_batch_t* batch) {
    vesk_command_list_t* list = &graph->command_list;
    vesk_context_t* context = list->context;
    vesk_device_t* device = context->device;
    auto* execution = (vesk_execution_backend_t*)execution_backend;
    yorp_linear_allocator_t* allocator = execution->allocator;
    vesk_swapchain_t* swapchain = graph->swapchain ? graph->swapchain : context->swapchain;
    uint32_t queue_index = list->queue_index;
    bool first_wave = list->wave_index == 0;
    // With three waves, only wave index 2 is the last.
    bool last_wave = list->wave_index + 1 == vesk__vec_count(graph->wave_submissions);
    vesk_frame_graph_semaphores_t* set = graph->semaphores;
    if (!set || !set->backend) return false;
    bool listed = true;

    // Waits: the previous wave, the swapchain, then (first wave) the graph's wait timeline.
    VkSemaphoreSubmitInfo* waits = nullptr;
    // Without known stages the whole batch waits for the previous wave.
    uint64_t cross_queue_stages = batch->cross_queue_wait_stages ? batch->cross_queue_wait_stages : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // These are the semaphores carry_over_semaphores collected from the previous wave. Both lists
    // are read with the same index.
    for (uint32_t i = 0; i < vesk__vec_count(execution->wait_semaphores); ++i) {
        listed &= push_semaphore(allocator, waits, execution->wait_semaphores[i], execution->wait_values[i], cross_queue_stages);
    }
    for (uint32_t i = 0; i < vesk__vec_count(batch->wait_semaphores); ++i) {
        VkSemaphore semaphore = swapchain_semaphore(context, swapchain, batch->wait_semaphores[i].kind);
        // A null semaphore, as when there is no swapchain, is left out rather than treated as an
        // error.
        if (semaphore) listed &= push_semaphore(allocator, waits, semaphore, 0, batch->wait_stages[i]);
    }
    // Only the first wave needs this wait, since later waves wait for the ones before them. A
    // value of 0 is already reached by a timeline that starts at 0, so no wait is added.
    if (first_wave && graph->wait_timeline && vesk__timeline_value(graph->wait_timeline) != 0) {
        listed &= push_semaphore(allocator, waits, vesk__vk_timeline_semaphore(graph->wait_timeline),
                                 vesk__timeline_value(graph->wait_timeline), list->queue_stages);
    }

    // The device queue, and the order of this queue index's submissions.
    vesk_context_queue_t* record = batch->queue;
    // Stays at this value when the record already has a device queue, in which case no ordering
    // wait is needed.
    int32_t taken = vesk_context_queue_same;
    if (!record->device_queue) taken = vesk__acquire_context_queue(context, record, queue_index);
    // Checked before the ordering timeline moves, so returning here leaves no timeline value to
    // restore.
    if (taken == vesk_context_queue_unavailable || !listed) return false;
    VkSemaphoreSubmitInfo* signals = nullptr;
    // May also append to the waits, so the wait list is complete only after this call.
    vesk_execution_timeline_t* ordering = vesk__vk_add_queue_ordering_semaphores(context, taken == vesk_context_queue_changed,
                                                                                queue_index, allocator, &waits, &signals);

    // Signals: the batch's own, then the graph's signal timeline (last wave) or the wave's semaphore.
    for (uint32_t i = 0; i < vesk__vec_count(batch->signal_semaphores); ++i) {
        VkSemaphore semaphore = swapchain_semaphore(context, swapchain, batch->signal_semaphores[i].kind);
        if (semaphore) listed &= push_semaphore(allocator, signals, semaphore, 0, batch->signal_stages[i]);
    }
    // Null in every wave but the last, and also in the last when the graph has no signal timeline.
    // In that case the final batch signals only the queue ordering and its own entries.
    vesk_execution_timeline_t* signalled = last_wave ? graph->signal_timeline : nullptr;
    uint32_t wave_semaphore = set_index(context, queue_index);
    if (signalled) {
        uint64_t value = vesk__timeline_value(signalled) + 1;
        listed &= push_semaphore(allocator, signals, vesk__vk_timeline_semaphore(signalled), value, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT);
        // The value is raised before the submission and taken back if that fails, whereas the wave
        // semaphore's value below is raised only after success.
        set_timeline_value(signalled, value);
    } else if (!last_wave) {
        listed &= push_semaphore(allocator, signals, set_handles(set)[wave_semaphore], set->values[wave_semaphore] + 1,
                                 VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT);
    }

    // A list that could not grow is reported as a host memory failure, so it takes the same
    // rollback path as a failed submission without anything reaching the queue.
    VkResult result = listed ? vesk__vk_submit_command_buffer(device, record->device_queue, vesk__vk_command_buffer(list), waits, signals)
                             : VK_ERROR_OUT_OF_HOST_MEMORY;
    vesk__vk_note_result(vesk__vk_device_backend(device), result);
    if (result != VK_SUCCESS) {
        // Nothing will ever signal the advanced values, so they are stepped back. Otherwise a
        // later wait on them would never finish.
        if (signalled) set_timeline_value(signalled, vesk__timeline_value(signalled) - 1);
        set_timeline_value(ordering, vesk__timeline_value(ordering) - 1);
        VESK__LOG_VULKAN_ERROR(device, result);
        if (result == VK_ERROR_DEVICE_LOST) context->flags |= vesk_context_flag_device_lost;
        return false;
    }
    if (signalled) {
        // Records, for this frame slot, the timeline whose signal marks the end of the graph's
        // last wave.
        context->pending_frame_wait[context->frame_in_flight] = signalled;
    } else if (!last_wave) {
        // Commits the value just signalled. If it was 4, the batch signals 5 and 5 is stored,
        // which is the value carry_over_semaphores then hands to the next wave as its wait.
        set->values[wave_semaphore] += 1;
    }
    context->flags |= vesk_context_flag_batch_submitted;
    auto* kept = (vesk_batch_backend_t*)batch->backend;
    // The lists are kept by pointer and live in the execution's linear allocator, so they are
    // valid only as long as that memory is.
    if (kept) *kept = {waits, signals};
    return true;
}

// Has to run after the given wave's batches are submitted, because it reads the values those
// submissions have just stored. Each batch of the next wave then waits for every queue used in
// this one.
static void carry_over_semaphores(vesk_frame_graph_t* graph, vesk_wave_submission_t* wave, void* execution_backend) {
    auto* execution = (vesk_execution_backend_t*)execution_backend;
    vesk_context_t* context = graph->command_list.context;
    vesk_frame_graph_semaphores_t* set = graph->semaphores;
    // Only the counts are reset, so the storage is reused from wave to wave. The old waits are
    // dropped even when the graph has no semaphore set.
    if (execution->wait_semaphores) vesk__vec_set_count(execution->wait_semaphores, 0);
    if (execution->wait_values) vesk__vec_set_count(execution->wait_values, 0);
    if (!set || !set->backend) return;
    for (uint32_t q = 0; q < VESK_QUEUE_INDEX_COUNT; ++q) {
        // A zero header marks a queue index without a batch in this wave. Its semaphore got no new
        // signal, so there is nothing to wait for.
        if (!wave->batches[q].header) continue;
        uint32_t index = set_index(context, q);
        vesk__vec_push(execution->allocator, execution->wait_semaphores, set_handles(set)[index]);
        // Pushed in step with the semaphore above, as the submission pairs the two lists by index.
        vesk__vec_push(execution->allocator, execution->wait_values, set->values[index]);
    }
}

// ------------------------------------------------------------------------------------------------
// Raw objects
// ------------------------------------------------------------------------------------------------

static void* get_final_signal_ptr(vesk_frame_graph_semaphores_t* semaphores, uint32_t index) {
    // Returns the semaphore handle itself as a pointer, not the address of its slot. A missing set
    // or an index out of range gives null.
    return semaphores && semaphores->backend && index < VESK_FRAME_GRAPH_SEMAPHORE_COUNT ? (void*)set_handles(semaphores)[index] : nullptr;
}

// As above, the handle itself is returned. The kind bits decide which lookup is used: any image
// kind goes to the image, everything else is treated as a buffer.
static void* get_resource_ptr(vesk_resource_node_t* resource) {
    if (resource->kind & (vesk_resource_kind_image | vesk_resource_kind_swapchain | vesk_resource_kind_depth_image)) {
        return (void*)vesk__vk_resource_image(resource);
    }
    return (void*)pool_buffer(resource->buffer);
}

void vesk__vk_fill_submission_operations(vesk_platform_t* table) {
    table->new_execution_barriers_backend = new_execution_barriers_backend;
    table->new_submission_batch_backend = new_submission_batch_backend;
    table->new_execution_backend = new_execution_backend;
    table->new_frame_graph_context_backend = new_frame_graph_context_backend;
    table->new_frame_graph_semaphores_backend = new_frame_graph_semaphores_backend;
    table->add_image_barrier = add_image_barrier;
    table->add_memory_buffer_barrier = add_memory_buffer_barrier;
    table->acquire_barrier = acquire_barrier;
    table->release_barrier = release_barrier;
    table->get_frame_graph_semaphores = get_frame_graph_semaphores;
    table->cleanup_frame_graph_semaphore = vesk__vk_cleanup_frame_graph_semaphore;
    table->submit_frame_graph_batch = submit_frame_graph_batch;
    table->carry_over_semaphores = carry_over_semaphores;
    table->get_final_signal_ptr = get_final_signal_ptr;
    // Waiting and signalling share one function because a timeline semaphore serves both sides;
    // only the value used with it differs.
    table->get_final_wait_ptr = get_final_signal_ptr;
    table->get_resource_ptr = get_resource_ptr;
}
