// The Vulkan backend's setup function: every file of the module fills its own operations.

#include "vulkan/vk_backend.h"

void vesk__vk_initialise_platform_callbacks(vesk_platform_t* table) {
    vesk__vk_fill_diagnostic_operations(table);
    vesk__vk_fill_shader_operations(table);
}
