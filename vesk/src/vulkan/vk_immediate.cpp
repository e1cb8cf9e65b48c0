// Immediate command buffers on Vulkan: begin (a lent device queue, a one-time command buffer with
// the global bindless set bound), end (submit, signal the queue's timeline, wait for it), and the
// commands recorded on them: buffer copies and fills, copies into images, mip generation, clears,
// blits, resolves, push constants and dispatches.

#include <string.h>

#include "buffers/buffers.h"
#include "commands/immediate_guard.h"
#include "core/log.h"
#include "device/device.h"
#include "device/queues.h"
#include "resources/descriptors.h"
#include "resources/images.h"
#include "resources/pipeline_layouts.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_image_layouts.h"
#include "vulkan/vk_images.h"
#include "vulkan/vk_immediate.h"
#include "vulkan/vk_queues.h"

// Records short pieces of GPU work and runs them while the caller waits. Begin borrows a queue,
// allocates a one-time command buffer on it and binds the global descriptor set; the commands then
// record into that buffer, and end submits it, waits on the queue's timeline and gives the queue
// back. The command buffer handle in the queue's backend is the shared state: null means nothing
// is being recorded, and the recording functions then do nothing or report failure. Image commands
// also depend on the layout kept in the image's backend record. A command's success means it was
// recorded, not that it has run.
#define VESK__IMMEDIATE_WAIT_MICROSECONDS 1000000000ull // how long an end waits for its submission
// The limit is a multiple of 4, so every piece after the first still starts at an offset aligned
// as vkCmdUpdateBuffer requires.
#define VESK__UPDATE_BUFFER_PIECE 65536ull              // the most vkCmdUpdateBuffer writes at once

// vk_copy_buffer_regions_to_image copies regions byte for byte into Vulkan structs, so a change to
// either layout has to stop the build here.
static_assert(sizeof(vesk_buffer_image_region_t) == sizeof(VkBufferImageCopy), "a region is a Vulkan buffer-image copy");
static_assert(offsetof(vesk_buffer_image_region_t, aspect_mask) == offsetof(VkBufferImageCopy, imageSubresource) &&
                  offsetof(vesk_buffer_image_region_t, offset_x) == offsetof(VkBufferImageCopy, imageOffset) &&
                  offsetof(vesk_buffer_image_region_t, width) == offsetof(VkBufferImageCopy, imageExtent),
              "offset, row length, image height, subresource, offset, extent");

static vesk_queue_backend_t* queue_backend(const vesk_queue_t* queue) { return (vesk_queue_backend_t*)queue->backend; }
static vesk_image_backend_t* immediate_image_backend(const vesk_image_t* image) { return (vesk_image_backend_t*)image->backend; }

// Accepts a null queue, so functions that call it first can leave the queue unchecked until they
// use it themselves.
VkCommandBuffer vesk__vk_immediate_command_buffer(const vesk_queue_t* queue) {
    return queue && queue->backend ? queue_backend(queue)->command_buffer : VK_NULL_HANDLE;
}

// The queue's command buffer when the queue, its buffer and the image backends are there.
static VkCommandBuffer recording(const vesk_queue_t* queue) { return vesk__vk_immediate_command_buffer(queue); }

// Blocks of one pool share a VkBuffer, so this handle alone does not identify a block: commands on
// it must add the block's offset.
static VkBuffer pool_buffer(vesk_device_t* device, vesk_buffer_t* buffer) {
    return (VkBuffer)device->platform->get_buffer_ptr(buffer);
}

// ------------------------------------------------------------------------------------------------
// Begin and end
// ------------------------------------------------------------------------------------------------

// Frees the queue's command buffer and gives the queue back.
static void finish(vesk_queue_t* queue) {
    vesk_queue_backend_t* record = queue_backend(queue);
    vesk_device_backend_t* backend = vesk__vk_device_backend(queue->device);
    // The buffer is freed and its handle cleared before the queue is given back, because the
    // command pool belongs to the queue. Once returned, the queue may be taken by another thread,
    // and Vulkan does not allow unsynchronized use of one pool.
    if (record->command_buffer) vkFreeCommandBuffers(backend->device, record->command_pool, 1, &record->command_buffer);
    record->command_buffer = VK_NULL_HANDLE;
    vesk__give_back_immediate_queue(queue);
}

// Binds the global bindless set for the queue's kind: graphics and compute on a graphics queue,
// compute on a compute queue; nothing on a transfer queue.
static void bind_global_set(vesk_device_t* device, VkCommandBuffer command_buffer, uint32_t queue_kind) {
    // A device that has not yet got its bindless set or default layout can still record; the
    // commands then run without a global set.
    if (!device->bindless_set || !device->default_pipeline_layout) return;
    VkDescriptorSet set = vesk__vk_descriptor_set(device->bindless_set);
    VkPipelineLayout layout = vesk__vk_pipeline_layout(device->default_pipeline_layout);
    if (set == VK_NULL_HANDLE || layout == VK_NULL_HANDLE) return;
    if (queue_kind & vesk_queue_kind_graphics) {
        vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    }
    // A graphics queue gets both bind points, since Vulkan keeps separate descriptor bindings for
    // graphics and compute. A compute queue must skip the graphics one, which its family may not
    // support.
    if (queue_kind & (vesk_queue_kind_graphics | vesk_queue_kind_compute)) {
        vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    }
}

vesk_queue_t* vesk_imm_BeginCommandBuffer(vesk_device_t* device, uint32_t queue_kind) {
    // From here the queue is on loan, and every failure below must give it back. A queue that is
    // returned must go to vesk_imm_EndCommandBuffer, which releases it.
    vesk_queue_t* queue = vesk__take_immediate_queue(device, queue_kind);
    if (!queue) return nullptr;
    vesk_queue_backend_t* record = queue_backend(queue);
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = record->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_command_buffer);
    if (!VESK__VK_CHECK(device, vkAllocateCommandBuffers(backend->device, &allocate, &record->command_buffer))) {
        // No buffer exists yet, so the queue is returned directly instead of through finish. The
        // null handle keeps it from looking like an open recording.
        record->command_buffer = VK_NULL_HANDLE;
        vesk__give_back_immediate_queue(queue);
        return nullptr;
    }
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Matches how end works: the buffer is submitted once and then freed, so the driver may
    // optimize for a single use.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!VESK__VK_CHECK(device, vkBeginCommandBuffer(record->command_buffer, &begin))) {
        finish(queue);
        return nullptr;
    }
    if (queue_kind != vesk_queue_kind_transfer) bind_global_set(device, record->command_buffer, queue_kind);
    return queue;
}

bool vesk_imm_EndCommandBuffer(vesk_queue_t* queue) {
    // After finish the handle is null, so ending the same queue again stops here and does not give
    // it back twice, as long as nobody has begun on it in between.
    if (!queue || !recording(queue)) return false;
    vesk_device_t* device = queue->device;
    vesk_queue_backend_t* record = queue_backend(queue);
    if (!VESK__VK_CHECK(device, vkEndCommandBuffer(record->command_buffer))) {
        finish(queue);
        return false;
    }
    // Yields the new value: a timeline at 7 becomes 8, and this submission signals 8. Vulkan
    // requires each signalled value to be greater than the one before.
    uint64_t value = __atomic_add_fetch(&queue->timeline.value, 1, __ATOMIC_ACQ_REL);
    VkCommandBufferSubmitInfo command = {};
    command.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    command.commandBuffer = record->command_buffer;
    VkSemaphoreSubmitInfo signal = {};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    signal.semaphore = vesk__vk_timeline_semaphore(&queue->timeline);
    signal.value = value;
    // As the signal's stage, bottom of pipe covers all earlier stages, so the value is reached
    // after the whole command buffer has finished.
    signal.stageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    VkSubmitInfo2 submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signal;
    // No fence is passed; the timeline signal is what reports completion.
    if (!VESK__VK_CHECK(device, vesk__vk_device_backend(device)->queue_submit2(record->queue, 1, &submit, VK_NULL_HANDLE))) {
        // Nothing will signal the value after a failed submit. Taking it back keeps the wait
        // below, in a later end, from asking for a value that no submission reached.
        __atomic_sub_fetch(&queue->timeline.value, 1, __ATOMIC_ACQ_REL);
        finish(queue);
        return false;
    }
    // Blocks the calling thread, so once this succeeds the caller may read back results or reuse
    // the buffers involved.
    vesk_wait_status status = device->platform->wait_for_timeline(&queue->timeline, VESK__IMMEDIATE_WAIT_MICROSECONDS);
    // A submission that did not finish may still be running: the command buffer is freed only once
    // the queue is idle.
    if (status != vesk_wait_done) vkQueueWaitIdle(record->queue);
    finish(queue);
    // False here does not mean that nothing ran: after a failed wait the queue is still drained,
    // and the commands may have taken effect.
    return status == vesk_wait_done;
}

// ------------------------------------------------------------------------------------------------
// Buffers
// ------------------------------------------------------------------------------------------------

static bool vk_cmd_copy_buffer_one_time(vesk_queue_t* queue, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size,
                                        uint64_t source_offset, uint64_t target_offset) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer) return false;
    // Caller offsets are relative to the blocks and are moved into the shared VkBuffer: a block at
    // 4096 with an offset of 256 starts at 4352. Size is not clamped, so both ranges must fit.
    // Source and target may resolve to the same VkBuffer, where Vulkan forbids overlapping ranges.
    VkBufferCopy region = {source->offset + source_offset, target->offset + target_offset, size};
    vkCmdCopyBuffer(command_buffer, pool_buffer(queue->device, source), pool_buffer(queue->device, target), 1, &region);
    return true;
}

void vesk_imm_FillBuffer(vesk_queue_t* queue, vesk_buffer_t* buffer, uint32_t value) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !buffer) return;
    // Repeats the 32-bit value over the whole block and stops at its end, where neighbours in the
    // pool begin. Vulkan requires both the offset and the size to be multiples of 4.
    vkCmdFillBuffer(command_buffer, pool_buffer(queue->device, buffer), buffer->offset, buffer->size, value);
}

void vesk_imm_UpdateBuffer(vesk_queue_t* queue, vesk_buffer_t* buffer, const void* data, uint64_t size) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !buffer || !data) return;
    // Longer data is cut to the block, so the update does not run into the next block of the pool.
    if (size > buffer->size) size = buffer->size;
    VkBuffer vk_buffer = pool_buffer(queue->device, buffer);
    const uint8_t* bytes = (const uint8_t*)data;
    // Whole pieces straight from the caller's data; the tail (not a multiple of 4) through a padded
    // copy, so no byte past the caller's size is read.
    uint64_t whole = size & ~3ull;
    // For 150002 bytes, whole is 150000 and goes out as pieces of 65536, 65536 and 18928. Vulkan
    // copies the data into the command buffer while recording, so the caller can release it on
    // return.
    for (uint64_t done = 0; done < whole;) {
        uint64_t piece = whole - done < VESK__UPDATE_BUFFER_PIECE ? whole - done : VESK__UPDATE_BUFFER_PIECE;
        vkCmdUpdateBuffer(command_buffer, vk_buffer, buffer->offset + done, piece, bytes + done);
        done += piece;
    }
    // The tail is written as a full word, padded with zeros: with 10 bytes, bytes 8 and 9 are
    // followed by two zeros at 10 and 11. The check keeps that padding from reaching past the
    // block.
    if (whole < size && whole + 4 <= buffer->size) {
        uint8_t tail[4] = {};
        memcpy(tail, bytes + whole, size - whole);
        vkCmdUpdateBuffer(command_buffer, vk_buffer, buffer->offset + whole, sizeof(tail), tail);
    }
}

// ------------------------------------------------------------------------------------------------
// Copies into images
// ------------------------------------------------------------------------------------------------

static bool vk_copy_buffer_to_image(vesk_queue_t* queue, vesk_buffer_t* buffer, uint64_t buffer_offset, vesk_image_t* image,
                                    uint32_t width, uint32_t height) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !image->backend) return false;
    VkBufferImageCopy region = {};
    // The offset counts from the start of the VkBuffer, as buffer->offset is not added here. Row
    // length and image height stay 0, which tells Vulkan the texels are tightly packed.
    region.bufferOffset = buffer_offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // Writes mip 0 of layer 0 with the full depth of a volume. A depth of 0 counts as 1, since
    // Vulkan does not accept an empty extent.
    region.imageExtent = {width, height, image->info.depth ? image->info.depth : 1u};
    // Uses the image's recorded layout and adds no barrier, so the image must already be in the
    // general or transfer destination layout, with the record saying so.
    vkCmdCopyBufferToImage(command_buffer, pool_buffer(queue->device, buffer), immediate_image_backend(image)->image,
                           immediate_image_backend(image)->layout, 1, &region);
    return true;
}

static bool vk_copy_buffer_regions_to_image(vesk_queue_t* queue, const vesk_buffer_image_region_t* regions, uint32_t count,
                                            vesk_buffer_t* buffer, uint64_t buffer_offset, vesk_image_t* image) {
    VkCommandBuffer command_buffer = recording(queue);
    // An empty list reports failure, because Vulkan requires at least one region.
    if (!command_buffer || !image->backend || count == 0) return false;
    yorp_allocator* allocator = vesk__device_allocator(queue->device);
    auto* copies = (VkBufferImageCopy*)vesk__allocate(allocator, (uint64_t)count * sizeof(VkBufferImageCopy));
    if (!copies) return false;
    memcpy(copies, regions, (uint64_t)count * sizeof(VkBufferImageCopy));
    // Region offsets are relative to buffer_offset: a region at 1024 with a buffer_offset of 256
    // reads from 1280. The shift is made on a copy because the caller's array is const.
    for (uint32_t i = 0; i < count; ++i) copies[i].bufferOffset += buffer_offset;
    // Expects the regions' mips to be in the transfer destination layout whatever the record says,
    // which suits an upload followed by vk_generate_mipmaps.
    vkCmdCopyBufferToImage(command_buffer, pool_buffer(queue->device, buffer), immediate_image_backend(image)->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, copies);
    // Vulkan reads the regions during the call, so the array can go before the command buffer is
    // submitted.
    yorp_Free(allocator, copies);
    return true;
}

int vesk_imm_CopyImageToBuffer(vesk_queue_t* queue, vesk_image_t* image, vesk_buffer_t* buffer) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !image || !image->backend || !buffer) return 0;
    VkBufferImageCopy region = {};
    // Texels land at the start of the block, tightly packed. The buffer must hold the whole first
    // level: 64 by 64 texels of 4 bytes take 16384 bytes.
    region.bufferOffset = buffer->offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image->info.width, image->info.height, 1};
    // No transition is recorded, so the image's recorded layout has to be general or transfer
    // source. The buffer holds the texels only after vesk_imm_EndCommandBuffer has succeeded.
    vkCmdCopyImageToBuffer(command_buffer, immediate_image_backend(image)->image, immediate_image_backend(image)->layout,
                           pool_buffer(queue->device, buffer), 1, &region);
    return 1;
}

// ------------------------------------------------------------------------------------------------
// Mip chains
// ------------------------------------------------------------------------------------------------

// One classic barrier on mips [mip, mip + count) of every layer.
static void mip_barrier(VkCommandBuffer command_buffer, const vesk_image_t* image, uint32_t mip, uint32_t count,
                        VkAccessFlags source_access, VkAccessFlags target_access, VkImageLayout old_layout,
                        VkImageLayout new_layout, VkPipelineStageFlags source_stage, VkPipelineStageFlags target_stage) {
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = source_access;
    barrier.dstAccessMask = target_access;
    barrier.oldLayout = old_layout;
    barrier.newLayout = new_layout;
    // Ignored family indices mean no ownership transfer, so the barrier changes just layout and
    // access on the current queue.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = immediate_image_backend(image)->image;
    // The color aspect is enough because vk_generate_mipmaps turns depth and stencil formats away
    // before it records a barrier.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mip, count, 0, image->info.layer_count};
    vkCmdPipelineBarrier(command_buffer, source_stage, target_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

bool vesk__vk_can_generate_mipmaps(vesk_device_t* device, uint32_t format) {
    // A block-compressed image cannot be a blit target (lavapipe offers BC formats as blit sources
    // only), and the chain is made of linear blits from one level into the next.
    if (vesk__is_block_compressed_format(format) || vesk__is_depth_stencil_format(format)) return false;
    // A middle level is the target of one blit and the source of the next, so the format needs
    // both features, plus linear filtering for the downscale.
    const uint32_t needed =
        VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return (vesk__vk_format_features(device, format, false) & needed) == needed;
}

static bool vk_generate_mipmaps(vesk_queue_t* queue, vesk_image_t* image) {
    VkCommandBuffer command_buffer = recording(queue);
    // Every mip and layer must be in the transfer destination layout on entry, with mip 0 already
    // filled by copies on this command buffer or earlier. On false nothing has been recorded and
    // the layouts are unchanged.
    if (!command_buffer || !image->backend || !vesk__vk_can_generate_mipmaps(queue->device, image->info.format)) return false;
    const VkPipelineStageFlags transfer = VK_PIPELINE_STAGE_TRANSFER_BIT;
    const VkPipelineStageFlags shader = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    int32_t width = (int32_t)image->info.width;
    int32_t height = (int32_t)image->info.height;
    uint32_t levels = image->info.mip_levels;
    for (uint32_t level = 1; level < levels; ++level) {
        // Waits for the previous level to be written, by the upload or by the last blit, and makes
        // it readable as a source. Without this the blit could read texels that have not arrived.
        mip_barrier(command_buffer, image, level - 1, 1, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, transfer, transfer);
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, image->info.layer_count};
        blit.srcOffsets[1] = {width, height, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, image->info.layer_count};
        // Halves each side, rounding down but not below 1: an 8 by 4 image goes to 4 by 2, 2 by 1
        // and 1 by 1.
        blit.dstOffsets[1] = {width > 1 ? width / 2 : 1, height > 1 ? height / 2 : 1, 1};
        vkCmdBlitImage(command_buffer, immediate_image_backend(image)->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       immediate_image_backend(image)->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        // The level is finished once it has been read, so it goes to its final layout here and the
        // loop leaves only the last level to move.
        mip_barrier(command_buffer, image, level - 1, 1, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, transfer, shader);
        // Follows the target size just used, so the next pass reads exactly the area this one
        // wrote.
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
    // The last level was written but not read by a blit, so it is still a transfer destination.
    // With a single mip the loop does not run, and this moves level 0 by itself.
    mip_barrier(command_buffer, image, levels - 1, 1, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, transfer, shader);
    // Now that all levels share one layout, a single value describes the image. Both records are
    // set; vk_get_image_raw_layout reports the backend's. They change during recording, ahead of
    // the GPU.
    immediate_image_backend(image)->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    image->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Clears, blits and resolves
// ------------------------------------------------------------------------------------------------

// The layout an image is left in after a command that needed it elsewhere: its recorded layout, or
// transfer destination when it had none (an image cannot be moved back to undefined).
static uint32_t resting_layout(const vesk_image_t* image) {
    uint32_t layout = immediate_image_backend(image)->layout;
    return layout == VK_IMAGE_LAYOUT_UNDEFINED ? (uint32_t)VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : layout;
}

// Clears the whole image: to transfer destination, the clear, then back to its resting layout.
template <typename Clear>
static int clear_image(vesk_queue_t* queue, vesk_image_t* image, Clear clear) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !image || !image->backend) return 0;
    // Read before the first transition, so that the layout to return to does not depend on what
    // that transition records.
    uint32_t rest = resting_layout(image);
    uint32_t kinds = queue->family->kinds;
    const vesk_image_info_t& info = image->info;
    vesk__vk_record_image_transition(command_buffer, kinds, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, info.mip_levels, 0,
                                     info.layer_count);
    // The aspect follows the format; the clear callback can narrow it before recording.
    VkImageSubresourceRange range = {vesk__vk_transition_aspect(info.format), 0, info.mip_levels, 0, info.layer_count};
    clear(command_buffer, immediate_image_backend(image)->image, &range);
    // An image that rests in transfer destination is there already, including one that had no
    // recorded layout, so a second transition is not needed.
    if (rest != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        vesk__vk_record_image_transition(command_buffer, kinds, image, rest, 0, info.mip_levels, 0, info.layer_count);
    }
    return 1;
}

int vesk_imm_ClearColorImage(vesk_queue_t* queue, vesk_image_t* image, const uint32_t color[4]) {
    VkClearColorValue value;
    // Copies the bits without converting them, since VkClearColorValue is a union. For a float or
    // normalized format the caller passes float bits: 1.0 is 0x3F800000.
    memcpy(value.uint32, color, sizeof(value.uint32));
    return clear_image(queue, image, [&](VkCommandBuffer command_buffer, VkImage vk_image, VkImageSubresourceRange* range) {
        // vkCmdClearColorImage works on the color aspect, so this replaces the one derived from
        // the format.
        range->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        vkCmdClearColorImage(command_buffer, vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, range);
    });
}

int vesk_imm_ClearDepthStencilImage(vesk_queue_t* queue, vesk_image_t* image, float depth, uint32_t stencil) {
    // Depth has to lie between 0 and 1 unless the device enables unrestricted depth ranges. The
    // range keeps the aspect chosen by format.
    VkClearDepthStencilValue value = {depth, stencil};
    return clear_image(queue, image, [&](VkCommandBuffer command_buffer, VkImage vk_image, VkImageSubresourceRange* range) {
        vkCmdClearDepthStencilImage(command_buffer, vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, range);
    });
}

// A barrier on mip 0, layer 0 between two layouts.
static void first_level_barrier(VkCommandBuffer command_buffer, uint32_t kinds, const vesk_image_t* image, uint32_t from,
                                uint32_t to) {
    // The color aspect is fixed, so blits and resolves through this helper are for color images.
    VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vesk__vk_record_layout_barrier(command_buffer, kinds, immediate_image_backend(image)->image, range, from, to);
}

// Moves mip 0, layer 0 of both images to the transfer layouts, records the copy, and moves them
// back. An image without a recorded layout stays in its transfer layout, which is then recorded
// (only when it has a single mip and layer, so the record stays true for the whole image).
template <typename Copy>
static int transfer_first_level(vesk_queue_t* queue, vesk_image_t* source, vesk_image_t* target, Copy copy) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer || !source || !target || !source->backend || !target->backend) return 0;
    uint32_t kinds = queue->family->kinds;
    // These are the true old layouts for the barriers. From an undefined layout Vulkan may discard
    // the contents, so a source needs a recorded layout for its texels to survive the move.
    uint32_t source_layout = immediate_image_backend(source)->layout;
    uint32_t target_layout = immediate_image_backend(target)->layout;
    first_level_barrier(command_buffer, kinds, source, source_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    first_level_barrier(command_buffer, kinds, target, target_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    copy(command_buffer, immediate_image_backend(source)->image, immediate_image_backend(target)->image);
    // A source without a recorded layout ends in transfer destination as well, because
    // resting_layout does not tell source from target.
    first_level_barrier(command_buffer, kinds, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, resting_layout(source));
    first_level_barrier(command_buffer, kinds, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, resting_layout(target));
    vesk_image_t* images[2] = {source, target};
    for (vesk_image_t* image : images) {
        // The record holds one layout for the whole image, but just the first level of the first
        // layer was moved. With more mips or layers, recording the new layout would be untrue for
        // the rest.
        bool single = image->info.mip_levels == 1 && image->info.layer_count == 1;
        if (single && immediate_image_backend(image)->layout == VK_IMAGE_LAYOUT_UNDEFINED) {
            immediate_image_backend(image)->layout = (VkImageLayout)resting_layout(image);
            image->layout = immediate_image_backend(image)->layout;
        }
    }
    return 1;
}

int vesk_imm_BlitImage(vesk_queue_t* queue, vesk_image_t* source, vesk_image_t* target, int32_t source_x, int32_t source_y,
                       int32_t source_width, int32_t source_height, int32_t target_x, int32_t target_y, int32_t target_width,
                       int32_t target_height, uint32_t filter) {
    return transfer_first_level(queue, source, target, [&](VkCommandBuffer command_buffer, VkImage from, VkImage to) {
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[0] = {source_x, source_y, 0};
        // Vulkan wants two corners, not a size. A negative width or height mirrors the blit: x 100
        // with width -100 runs from 100 to 0. Rectangles of different sizes scale the image, using
        // the given filter.
        blit.srcOffsets[1] = {source_x + source_width, source_y + source_height, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[0] = {target_x, target_y, 0};
        blit.dstOffsets[1] = {target_x + target_width, target_y + target_height, 1};
        vkCmdBlitImage(command_buffer, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                       (VkFilter)filter);
    });
}

int vesk_imm_ResolveImage(vesk_queue_t* queue, vesk_image_t* source, vesk_image_t* target) {
    return transfer_first_level(queue, source, target, [&](VkCommandBuffer command_buffer, VkImage from, VkImage to) {
        VkImageResolve resolve = {};
        resolve.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        resolve.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Resolves the top-left area both images share: 1920 by 1080 into 1280 by 1440 covers 1280
        // by 1080. Vulkan expects a multisampled source and a single-sampled target of the same
        // format.
        uint32_t width = source->info.width < target->info.width ? source->info.width : target->info.width;
        uint32_t height = source->info.height < target->info.height ? source->info.height : target->info.height;
        resolve.extent = {width, height, 1};
        vkCmdResolveImage(command_buffer, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                          &resolve);
    });
}

// ------------------------------------------------------------------------------------------------
// Compute
// ------------------------------------------------------------------------------------------------

int vesk_imm_BindComputePipeline(vesk_queue_t* queue, vesk_compute_t* compute) {
    VkCommandBuffer command_buffer = recording(queue);
    VkPipeline pipeline = vesk__vk_compute_pipeline(compute);
    // A pipeline that has no Vulkan handle leaves the earlier binding and bound_compute as they
    // were.
    if (!command_buffer || pipeline == VK_NULL_HANDLE) return 0;
    vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    queue->bound_compute = compute;
    return 1;
}

void vesk_imm_SendPushConstants(vesk_queue_t* queue, const void* data, uint32_t size) {
    VkCommandBuffer command_buffer = recording(queue);
    // The queue is tested again because recording accepts null, while this line would read through
    // it.
    vesk_pipeline_layout_t* layout = queue ? queue->device->default_pipeline_layout : nullptr;
    if (!command_buffer || !layout || !data || size == 0) return;
    // Data beyond the layout's range is dropped: 200 bytes sent to a 128-byte range pass on the
    // first 128. Vulkan wants the size to be a multiple of 4.
    if (size > layout->push_constant_size) size = layout->push_constant_size;
    // Vulkan requires the stages of every range touched to be named, so the layout's own stages
    // are passed. It is the same layout the global set was bound with, which keeps that binding
    // compatible.
    vkCmdPushConstants(command_buffer, vesk__vk_pipeline_layout(layout), layout->push_constant_stages, 0, size, data);
}

int vesk_imm_DispatchCompute(vesk_queue_t* queue, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) {
    VkCommandBuffer command_buffer = recording(queue);
    if (!command_buffer) return 0;
    // Counts are workgroups, not invocations, and a compute pipeline must be bound first. No
    // barrier is recorded, so a dispatch that reads an earlier one's output needs one in between.
    vkCmdDispatch(command_buffer, groups_x, groups_y, groups_z);
    return 1;
}

// Fills just the slots that platform-neutral code calls through the table; the vesk_imm_ functions
// are called by name.
void vesk__vk_fill_immediate_operations(vesk_platform_t* table) {
    table->cmd_copy_buffer_one_time = vk_cmd_copy_buffer_one_time;
    table->copy_buffer_regions_to_image = vk_copy_buffer_regions_to_image;
    table->copy_buffer_to_image = vk_copy_buffer_to_image;
    table->generate_mipmaps = vk_generate_mipmaps;
}
