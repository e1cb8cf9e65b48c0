// Stand-ins for a device and a context as far as their host memory goes: each runs a yorp
// allocator in a block of its own (the device's from the system heap, the context's carved from the
// device allocator) and keeps the vesk_host_memory_t record the growing code reads.
#pragma once

#include <stdlib.h>

#include "memory/host_memory.h"

namespace test_kit {

struct host_device {
    uint32_t magic = vesk__object_word(vesk_struct_type_device);
    vesk_host_memory_t memory;
    void* block = nullptr;

    host_device(uint64_t block_size, uint64_t pool_size_setting) {
        block = malloc(block_size);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, block_size);
        vesk__initialise_host_memory(&memory, vesk__object_word(vesk_struct_type_device), this, nullptr, allocator, block,
                                     block_size, pool_size_setting);
    }
    ~host_device() {
        vesk__release_host_pools(&memory);
        free(block);
    }
    host_device(const host_device&) = delete;
    host_device& operator=(const host_device&) = delete;

    yorp_allocator* allocator() const { return memory.allocator; }
};

struct host_context {
    uint32_t magic = vesk__object_word(vesk_struct_type_context);
    vesk_host_memory_t memory;
    host_device* device;
    void* block = nullptr;

    host_context(host_device& owner, uint64_t block_size, uint64_t pool_size_setting) : device(&owner) {
        block = vesk__allocate(owner.allocator(), block_size);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, block_size);
        vesk__initialise_host_memory(&memory, vesk__object_word(vesk_struct_type_context), this, &owner.memory, allocator, block,
                                     block_size, pool_size_setting);
    }
    ~host_context() {
        vesk__release_host_pools(&memory);
        yorp_Free(device->allocator(), block);
    }
    host_context(const host_context&) = delete;
    host_context& operator=(const host_context&) = delete;

    yorp_allocator* allocator() const { return memory.allocator; }
};

} // namespace test_kit
