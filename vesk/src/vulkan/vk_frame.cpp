// The Vulkan operations of the frame cycle: command buffers of the context queue records, the
// swapchain acquire and present, the present-only submission of a frame that drew nothing to the
// swapchain, and the waits for a slot's last frame.

#include <string.h>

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

// Supplies the device-side steps of one frame as functions that vesk__vk_fill_frame_operations
// writes into the platform table. They share two indices: context->frame_in_flight picks the
// slot's command pools, acquire semaphore and pending timeline, while swapchain->image_index,
// written by the acquire, picks the image and its render-finished semaphore. An acquire therefore
// has to succeed before present_frame or dummy_submit_for_present_only runs. The present-only path
// stores its timeline in pending_frame_wait, which both slot waits read later. Device loss seen
// while acquiring, presenting or submitting here is kept as a flag on the context.
uint32_t vesk__vk_queue_stages(uint32_t queue_index) {
    switch (queue_index) {
    case vesk_queue_index_compute: return VESK_QUEUE_STAGES_COMPUTE;
    case vesk_queue_index_transfer: return VESK_QUEUE_STAGES_TRANSFER;
    // Every index other than compute and transfer gets the graphics stages, so an unknown index is
    // not reported.
    default: return VESK_QUEUE_STAGES_GRAPHICS;
    }
}

// ------------------------------------------------------------------------------------------------
// Command buffers
// ------------------------------------------------------------------------------------------------

static bool begin_command_buffer(vesk_command_list_t* list) {
    VkCommandBufferBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // One-time submit means the buffer must be recorded again before each further submission.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkBeginCommandBuffer(vesk__vk_command_buffer(list), &info);
    // The result is noted before it is reduced to a bool, because the caller can no longer tell
    // one error from another.
    vesk__vk_note_result(vesk__vk_device_backend(list->device), result);
    return result == VK_SUCCESS;
}

// Hands back the raw VkResult, unlike begin_command_buffer, so here the caller judges success
// itself.
static vesk_backend_result end_command_buffer(vesk_command_list_t* list) { return vkEndCommandBuffer(vesk__vk_command_buffer(list)); }

static bool set_next_command_buffer(vesk_command_list_t* list, vesk_context_queue_t* queue) {
    // Buffers are pooled per slot and reused: next_command_buffer is a cursor into the slot's
    // vector, and a new buffer is allocated only when the cursor has reached its end. With two
    // buffers and the cursor at 2, a third is allocated and pushed, and the cursor becomes 3.
    vesk_context_t* context = list->context;
    auto* backend = (vesk_context_queue_backend_t*)queue->backend;
    auto* command_list = (vesk_command_list_backend_t*)list->backend;
    if (!backend || !command_list) return false;
    uint32_t slot = context->frame_in_flight;
    // A reference, since the push below may have to replace the stored vector pointer; a plain
    // copy would leave the backend with the old one.
    VkCommandBuffer*& buffers = backend->command_buffers[slot];
    if (queue->next_command_buffer < vesk__vec_count(buffers)) {
        command_list->command_buffer = buffers[queue->next_command_buffer++];
        return true;
    }
    VkCommandBufferAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = backend->command_pools[slot];
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    vesk__vk_context_tag(context, vesk_platform_command_command_buffer);
    if (!VESK__VK_CHECK(context->device, vkAllocateCommandBuffers(vesk__vk_device_backend(context->device)->device, &info, &command_buffer))) {
        return false;
    }
    // The vector is what makes the buffer findable for reuse. If it cannot grow, the buffer goes
    // straight back to its pool, and the cursor and the command list stay as they were.
    if (!vesk__vec_push(vesk__context_allocator(context), buffers, command_buffer)) {
        vkFreeCommandBuffers(vesk__vk_device_backend(context->device)->device, backend->command_pools[slot], 1, &command_buffer);
        return false;
    }
    queue->next_command_buffer = vesk__vec_count(buffers);
    command_list->command_buffer = command_buffer;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Swapchain acquire and present
// ------------------------------------------------------------------------------------------------

// Any error of the acquire (not only an out-of-date swapchain) leaves no image acquired: going on
// would wait on a semaphore nothing signals. A lost device is marked on the context.
static bool acquire_swapchain_image(vesk_swapchain_t* swapchain) {
    vesk_context_t* context = swapchain->context;
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    // The timeout never expires, so the call blocks until an image is available or an error
    // occurs. The semaphore is chosen by slot because the image index is not known until the call
    // returns.
    VkResult result = vkAcquireNextImageKHR(device->device, backend->swapchain, UINT64_MAX,
                                            backend->image_available[context->frame_in_flight], VK_NULL_HANDLE, &swapchain->image_index);
    vesk__vk_note_result(device, result);
    // A suboptimal swapchain still delivers an image and signals the semaphore, so the frame must
    // go on and consume both.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return true;
    // An out-of-date swapchain is an ordinary result of resizing, so it is returned as false
    // without being logged.
    if (result != VK_ERROR_OUT_OF_DATE_KHR) VESK__LOG_VULKAN_ERROR(context->device, result);
    if (result == VK_ERROR_DEVICE_LOST) context->flags |= vesk_context_flag_device_lost;
    return false;
}

static bool framebuffer_size_unchanged(vesk_context_t* context) {
    // Without a callback there is no size to compare, so the swapchain counts as fitting. With
    // one, only the framebuffer size matters and the window size is ignored: an extent of 1280x720
    // against a reported 1920x1080 gives false.
    if (!context->window.size_callback) return true;
    int32_t width = 0, height = 0, window_width = 0, window_height = 0;
    context->window.size_callback(&context->window, &width, &height, &window_width, &window_height);
    return (uint32_t)width == context->swapchain->extent[0] && (uint32_t)height == context->swapchain->extent[1];
}

static bool present_frame(vesk_context_t* context, vesk_context_queue_t* queue) {
    vesk_swapchain_t* swapchain = context->swapchain;
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    // Indexed by image and not by slot: a present does not tell when it has finished with its wait
    // semaphore, but once the same image is acquired again the semaphore can be reused.
    VkSemaphore wait = backend->render_finished[swapchain->image_index];
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &wait;
    info.swapchainCount = 1;
    info.pSwapchains = &backend->swapchain;
    info.pImageIndices = &swapchain->image_index;
    VkQueue handle = ((vesk_queue_backend_t*)queue->device_queue->backend)->queue;
    VkResult result = vkQueuePresentKHR(handle, &info);
    vesk__vk_note_result(device, result);
    if (result == VK_ERROR_DEVICE_LOST) context->flags |= vesk_context_flag_device_lost;
    // True is returned only when the present worked, no vsync change is pending and the window
    // still has the swapchain's size.
    if (!(context->flags & vesk_context_flag_vsync_change) && result != VK_ERROR_OUT_OF_DATE_KHR) {
        // The window's size is asked for as well: a resized window need not report itself through
        // the present's result, and the swapchain must follow it.
        if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return framebuffer_size_unchanged(context);
        // Any other error (a lost surface or device) fails the present, so the swapchain is rebuilt.
        VESK__LOG_VULKAN_ERROR(context->device, result);
        return false;
    }
    // Reached for a pending vsync change or an out-of-date swapchain. Both return false, so a
    // vsync change asks for a rebuild even when the present itself succeeded.
    vesk__take_vsync_request(context);
    return false;
}

// ------------------------------------------------------------------------------------------------
// The present-only submission
// ------------------------------------------------------------------------------------------------

static bool record_present_transition(vesk_context_t* context, VkCommandBuffer command_buffer) {
    // Records a buffer holding a single barrier. A present requires the image in the present
    // layout, and in a frame without swapchain drawing nothing else has moved it there.
    vesk_swapchain_t* swapchain = context->swapchain;
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!VESK__VK_CHECK(context->device, vkBeginCommandBuffer(command_buffer, &begin))) return false;
    auto* image = (vesk_image_backend_t*)swapchain->images[swapchain->image_index].backend;
    VkImageMemoryBarrier2 barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // Matches the stage at which the submission waits for the acquire semaphore, so the layout
    // change is ordered after that wait. The access masks stay zero because no earlier writes are
    // kept and the present needs no access mask.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    // Starting from undefined is valid whatever layout the image was in, at the price of its old
    // contents.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vesk__vk_device_backend(context->device)->cmd_pipeline_barrier2(command_buffer, &dependency);
    // Later transitions take their starting layout from this field, so it has to follow the
    // barrier.
    image->layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    return VESK__VK_CHECK(context->device, vkEndCommandBuffer(command_buffer));
}

static bool dummy_submit_for_present_only(vesk_context_t* context) {
    // Stands in for the normal submission when nothing was drawn: it consumes the acquire
    // semaphore, signals the one the present waits for, and advances the slot's frame timeline so
    // that later waits still work.
    vesk_device_t* device = context->device;
    vesk_device_backend_t* device_backend = vesk__vk_device_backend(device);
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    vesk_swapchain_t* swapchain = context->swapchain;
    uint32_t slot = context->frame_in_flight;
    // Vulkan forbids resetting a pool while any of its buffers is still executing, so the slot's
    // previous frame must have been waited for before this call.
    if (!VESK__VK_CHECK(device, vkResetCommandPool(device_backend->device, backend->command_pools[slot], 0))) return false;
    vesk_context_queue_t* record = vesk__context_queue(context, vesk_queue_index_graphics);
    // A queue that already holds a device queue keeps it and counts as unchanged. Otherwise one is
    // acquired now, and a changed result makes the ordering helper below add a wait.
    int32_t taken = vesk_context_queue_same;
    if (!record->device_queue) taken = vesk__acquire_context_queue(context, record, vesk_queue_index_graphics);
    if (taken == vesk_context_queue_unavailable) return false;
    VkCommandBuffer command_buffer = backend->command_buffers[slot];
    if (!record_present_transition(context, command_buffer)) return false;

    yorp_linear_allocator_t* scratch = &device->scratch;
    VkSemaphoreSubmitInfo* waits = nullptr;
    VkSemaphoreSubmitInfo* signals = nullptr;
    // One record is refilled for each push. Its value stays zero for the two swapchain semaphores,
    // which are binary and ignore it; only the timeline entry sets it.
    VkSemaphoreSubmitInfo entry = {};
    entry.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    vesk_swapchain_backend_t* swapchain_backend = vesk__vk_swapchain_backend(swapchain);
    entry.semaphore = swapchain_backend->image_available[slot];
    entry.stageMask = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    vesk__vec_push(scratch, waits, entry);
    entry.semaphore = swapchain_backend->render_finished[swapchain->image_index];
    entry.stageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    vesk__vec_push(scratch, signals, entry);
    vesk_execution_timeline_t* frame = &context->frame_timelines[slot];
    // The timeline is to reach one more than its current value: at 7, this submission signals 8.
    uint64_t frame_value = vesk__timeline_value(frame) + 1;
    entry.semaphore = vesk__vk_timeline_semaphore(frame);
    entry.value = frame_value;
    vesk__vec_push(scratch, signals, entry);
    vesk_execution_timeline_t* ordering = vesk__vk_add_queue_ordering_semaphores(context, taken == vesk_context_queue_changed,
                                                                                vesk_queue_index_graphics, scratch, &waits, &signals);
    __atomic_store_n(&frame->value, frame_value, __ATOMIC_RELEASE);

    // A complete signal list has at least three entries: render-finished, the frame timeline and
    // the queue ordering. Fewer means a push failed, and submitting would leave a later wait
    // without its signal, so the case is turned into an out-of-memory result.
    bool listed = waits && signals && vesk__vec_count(signals) >= 3;
    VkResult result = listed ? vesk__vk_submit_command_buffer(device, record->device_queue, command_buffer, waits, signals)
                             : VK_ERROR_OUT_OF_HOST_MEMORY;
    vesk__vk_note_result(device_backend, result);
    // The semaphore lists live in this allocator, so it is reset only after the submit call has
    // read them, on success and failure alike.
    yorp_ResetLinearAllocator(scratch);
    if (result != VK_SUCCESS) {
        // Both timelines were advanced before the submit. Each goes back by one, for example from
        // 8 to 7, because a wait for a value that is never signalled would not end.
        __atomic_store_n(&frame->value, frame_value - 1, __ATOMIC_RELEASE);
        __atomic_store_n(&ordering->value, vesk__timeline_value(ordering) - 1, __ATOMIC_RELEASE);
        VESK__LOG_VULKAN_ERROR(device, result);
        if (result == VK_ERROR_DEVICE_LOST) context->flags |= vesk_context_flag_device_lost;
        return false;
    }
    // Set only after a successful submit, so the slot's waits have a signal to look forward to.
    context->pending_frame_wait[slot] = frame;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Waits
// ------------------------------------------------------------------------------------------------

static vesk_wait_status wait_for_renderer_semaphore(vesk_context_t* context) {
    // A slot with no pending timeline has nothing to wait for and is done at once. Otherwise the
    // context's limit is divided by 1000 for the helper, so 2,000,000 ns is passed as 2000, and
    // the status tells the caller how the wait ended.
    vesk_execution_timeline_t* pending = context->pending_frame_wait[context->frame_in_flight];
    if (!pending) return vesk_wait_done;
    return vesk__vk_wait_for_timeline(pending, context->semaphore_timeout_ns / 1000u);
}

static void wait_for_fif_semaphore(vesk_context_t* context, uint32_t frame_in_flight) {
    // The modulo lets a running frame number be passed as well as a slot. This wait has no
    // practical time limit and drops its status.
    vesk_execution_timeline_t* pending = context->pending_frame_wait[frame_in_flight % VESK_FRAMES_IN_FLIGHT];
    if (pending) vesk__vk_wait_for_timeline(pending, UINT64_MAX);
}

static vesk_backend_result queue_wait_idle(vesk_context_t*, vesk_context_queue_t* queue) {
    // A context queue without a device queue has nothing to drain, which counts as success.
    if (!queue->device_queue) return VK_SUCCESS;
    return vkQueueWaitIdle(((vesk_queue_backend_t*)queue->device_queue->backend)->queue);
}

// ------------------------------------------------------------------------------------------------
// Raw swapchain objects
// ------------------------------------------------------------------------------------------------

static void* get_swapchain_wait_semaphore(vesk_swapchain_t* swapchain, uint32_t frame_in_flight) {
    // The index wraps like the one in wait_for_fif_semaphore, and the result is the semaphore the
    // acquire signals for that slot.
    return (void*)vesk__vk_swapchain_backend(swapchain)->image_available[frame_in_flight % VESK_FRAMES_IN_FLIGHT];
}

static void* get_swapchain_signal_semaphore(vesk_swapchain_t* swapchain, uint32_t image_index) {
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    // Image indices are checked, not wrapped: an index past the end gives null, since another
    // image's semaphore would be the wrong one.
    return image_index < vesk__vec_count(backend->render_finished) ? (void*)backend->render_finished[image_index] : nullptr;
}

static void* get_swapchain_identifier(vesk_swapchain_t* swapchain) {
    // Guards against an index that does not fit the current image list, such as any index while
    // the list is empty.
    if (swapchain->image_index >= vesk__vec_count(swapchain->images)) return nullptr;
    auto* image = (vesk_image_backend_t*)swapchain->images[swapchain->image_index].backend;
    return image ? (void*)image->image : nullptr;
}

void vesk__vk_fill_frame_operations(vesk_platform_t* table) {
    table->begin_command_buffer = begin_command_buffer;
    table->end_command_buffer = end_command_buffer;
    table->set_next_command_buffer = set_next_command_buffer;
    table->acquire_swapchain_image = acquire_swapchain_image;
    table->present_frame = present_frame;
    table->dummy_submit_for_present_only = dummy_submit_for_present_only;
    table->wait_for_renderer_semaphore = wait_for_renderer_semaphore;
    table->wait_for_fif_semaphore = wait_for_fif_semaphore;
    table->queue_wait_idle = queue_wait_idle;
    table->get_swapchain_wait_semaphore = get_swapchain_wait_semaphore;
    table->get_swapchain_signal_semaphore = get_swapchain_signal_semaphore;
    table->get_swapchain_identifier = get_swapchain_identifier;
}
