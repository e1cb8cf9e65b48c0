// Stand-ins for the Vulkan steps of parts built later: the classic render-pass operations and their
// cache. Each does nothing until its part defines it and deletes the stand-in here.

#include "vulkan/vk_backend.h"

void vesk__vk_use_classic_render_pass_operations(vesk_platform_t*) {}
void vesk__vk_cleanup_legacy_render_pass_cache(vesk_device_t*) {}
