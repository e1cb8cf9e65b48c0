// A device and a context for tests that need no GPU: a device record in a host block of its own
// (allocator, log, stores) whose backend table is filled by the mock backend, and a context record
// with an allocator carved from the device's. Built the way device creation builds them, up to the
// backend; tear-down frees the stores, the diagnostics, the table and the host blocks.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "context/context.h"
#include "core/object_cleanup.h"
#include "device/device.h"
#include "support/vesk/mock_backend.h"

namespace vesk_test {

constexpr uint64_t kMockDeviceBlockBytes = 4ull << 20;
constexpr uint64_t kMockContextBlockBytes = 1ull << 20;

struct mock_device {
    vesk_device_t* device = nullptr;
    void* block = nullptr;

    explicit mock_device(uint32_t flags = 0, uint64_t block_bytes = kMockDeviceBlockBytes) {
        block = malloc(block_bytes);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, block_bytes);
        device = (vesk_device_t*)yorp_AllocateAligned(allocator, sizeof(vesk_device_t), 16);
        memset(device, 0, sizeof(*device));
        device->magic = vesk__object_word(vesk_struct_type_device);
        device->flags = flags;
        vesk__initialise_host_memory(&device->memory, device->magic, device, nullptr, allocator, block, block_bytes, block_bytes);
        vesk__register_platform(vesk_platform_vulkan, mock_initialise_platform_callbacks);
        vesk__initialise_device_platform(device, vesk_platform_vulkan);
        vesk__initialise_device_stores(device);
    }
    ~mock_device() {
        vesk__free_all_device_resource_stores(device);
        vesk__free_device_log(device);
        vesk__free_device_platform(device);
        yorp_Free(device->memory.allocator, device);
        vesk__release_host_pools(&device->memory);
        free(block);
    }
    mock_device(const mock_device&) = delete;
    mock_device& operator=(const mock_device&) = delete;

    yorp_allocator* allocator() const { return device->memory.allocator; }
    vesk_platform_t* platform() const { return device->platform; }
};

// A builder for a device on the mock backend, made by vesk_EndDeviceBuilder as any device is: platform
// 1 with the mock's setup registered there, no log file unless the test sets a folder, a small host
// block. Device creation, its updates and its destruction then run without a GPU.
inline vesk_device_builder_t* mock_device_builder(uint32_t flags = 0) {
    vesk__register_platform(vesk_platform_vulkan, mock_initialise_platform_callbacks);
    vesk_device_builder_t* builder = vesk__begin_device_builder();
    builder->platform = vesk_platform_vulkan;
    builder->flags = flags;
    builder->log_path = nullptr;
    builder->memory_pool_size = kMockDeviceBlockBytes;
    return builder;
}

struct mock_context {
    vesk_context_t* context = nullptr;
    vesk_device_t* device = nullptr;
    void* block = nullptr;

    explicit mock_context(mock_device& owner, uint64_t block_bytes = kMockContextBlockBytes)
        : mock_context(owner.device, block_bytes) {}
    // A context record on any device, a real one included (its stores and queues are the test's to set up).
    explicit mock_context(vesk_device_t* owner, uint64_t block_bytes = kMockContextBlockBytes) : device(owner) {
        block = vesk__allocate(owner->memory.allocator, block_bytes);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, block_bytes);
        context = (vesk_context_t*)yorp_AllocateAligned(allocator, sizeof(vesk_context_t), 16);
        memset(context, 0, sizeof(*context));
        context->magic = vesk__object_word(vesk_struct_type_context);
        context->device = owner;
        vesk__initialise_host_memory(&context->memory, context->magic, context, &owner->memory, allocator, block, block_bytes,
                                     block_bytes);
    }
    ~mock_context() {
        yorp_Free(context->memory.allocator, context);
        vesk__release_host_pools(&context->memory);
        yorp_Free(device->memory.allocator, block);
    }
    mock_context(const mock_context&) = delete;
    mock_context& operator=(const mock_context&) = delete;

    yorp_allocator* allocator() const { return context->memory.allocator; }
};

} // namespace vesk_test
