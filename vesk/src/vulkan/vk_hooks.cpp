// Stand-ins for the Vulkan steps of parts built later: the classic render-pass operations and their
// cache, and table slots that contexts call before their modules exist. Each does nothing until its
// part defines it and deletes the stand-in here.

#include "context/context.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

void vesk__vk_use_classic_render_pass_operations(vesk_platform_t*) {}
void vesk__vk_cleanup_legacy_render_pass_cache(vesk_device_t*) {}

// Slot 26 (buffers queued for destruction in a slot) and slot 47 (the wait for a slot's last frame):
// until buffers and the frame cycle exist, a context has neither, and a swapchain rebuild's wait for
// the device to be idle covers every submission. The setup function fills these first, so a
// module's own fill replaces them.
static void flush_no_used_buffers(vesk_context_t*, uint32_t) {}
static void wait_for_no_frame(vesk_context_t*, uint32_t) {}

void vesk__vk_fill_stand_in_operations(vesk_platform_t* table) {
    table->flush_used_buffers = flush_no_used_buffers;
    table->wait_for_fif_semaphore = wait_for_no_frame;
}
