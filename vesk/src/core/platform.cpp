// Registering backends and giving a device its table of backend operations.

#include "core/platform.h"

#include <string.h>

#include "core/log.h"
#include "device/device.h"

// Keeps one setup function per platform number and uses it to build a device's operation table.
// Registration must come before device initialisation, which looks the function up, fills a zeroed
// table and then asks that table for the backend record.
vesk_platform_setup_t vesk__platform_setup_callbacks[VESK_PLATFORM_SETUP_COUNT];

// Registering the same number again replaces the earlier function.
int vesk__register_platform(uint32_t index, vesk_platform_setup_t setup) {
    if (index >= VESK_PLATFORM_SETUP_COUNT) return 0;
    vesk__platform_setup_callbacks[index] = setup;
    return 1;
}

const char* vesk__platform_slot_name(uint32_t slot) {
    switch (slot) {
// Expands each list entry to a case: X(0, begin_command_buffer) returns "begin_command_buffer" for
// 0.
#define VESK__PLATFORM_SLOT_NAME(number, name) \
    case number: return #name;
        VESK_PLATFORM_SLOTS(VESK__PLATFORM_SLOT_NAME)
#undef VESK__PLATFORM_SLOT_NAME
    default: return "";
    }
}

int vesk__initialise_device_platform(vesk_device_t* device, uint32_t platform) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_platform_t* table = (vesk_platform_t*)vesk__allocate(allocator, sizeof(vesk_platform_t));
    if (!table) return 0;
    memset(table, 0, sizeof(*table));
    if (platform != vesk_platform_vulkan) {
        yorp_Free(allocator, table);
        return 0;
    }
    // The Vulkan check above also keeps this index within the array.
    vesk_platform_setup_t setup = vesk__platform_setup_callbacks[platform];
    if (!setup) {
        yorp_Free(allocator, table);
        vesk__print_warning("No platform set up function found. Make sure you called the appropriate function for the "
                            "platform that you want to use like vesk_BeginVulkanDevice()\n");
        return 0;
    }
    setup(table);
    // Attached before the constructor call, so device->platform is already set when the backend
    // runs.
    device->platform = table;
    device->backend = table->new_device_backend(device);
    if (!device->backend) {
        vesk__free_device_platform(device);
        return 0;
    }
    return 1;
}

void vesk__free_device_platform(vesk_device_t* device) {
    if (device->platform) yorp_Free(vesk__device_allocator(device), device->platform);
    // Cleared so that a second call frees nothing.
    device->platform = nullptr;
}
