// Device memory on Vulkan: buffer allocator records, buffer and image memory pools, bare device
// memory, mapping, the memory budget and the raw buffer of a range.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "context/context.h"
#include "core/log.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_images.h"

// What a buffer allocator keeps of Vulkan: the pool size and, for buffers, the requirements read
// from a throwaway buffer of its usage.
struct vesk_buffer_allocator_backend_t {
    // For buffers this doubles as the size of the throwaway buffer whose requirements are read.
    uint64_t pool_size;
    uint64_t alignment;                   // image memory: the request's alignment
    uint32_t memory_type_bits;            // image memory: the types the images accept
    // Copied from the request for both kinds of allocator, since it is set before the buffer and
    // image paths split.
    uint32_t memory_properties;
    // Stays zeroed for image memory, which has no buffer to describe.
    VkBufferCreateInfo create_info;
    // Stays zeroed for image memory and also when the throwaway buffer can't be created, so a size
    // of 0 means that nothing was measured.
    VkMemoryRequirements requirements;
};

// A pool's Vulkan side.
struct vesk_memory_pool_backend_t {
    VkBuffer buffer;                      // null for image memory pools
    VkDeviceMemory memory;
    // Filled only for buffer pools, as is the buffer handle.
    VkBufferCreateInfo create_info;
    // Index into the device's memory types. It is stored before the allocation is tried, so it
    // holds 0xFFFFFFFF when no type matched and the pool failed.
    uint32_t memory_type_index;
};


// Both the usage of pool buffers and the flags of memory allocations depend on this one test.
// Vulkan requires memory bound to a buffer with device-address usage to be allocated with the
// device-address flag, so the two must not diverge.
static bool has_buffer_device_address(const vesk_device_t* device) {
    return (device->enabled_features & vesk_device_feature_buffer_device_address) != 0;
}

// Pool buffers get this one broad usage whatever usage the allocator was asked for.
uint32_t vesk__vk_pool_buffer_usage(const vesk_device_t* device) {
    return VESK_POOL_BUFFER_USAGE | (has_buffer_device_address(device) ? VESK_POOL_BUFFER_DEVICE_ADDRESS : 0u);
}

// Returns the lowest type index that is allowed by type_bits and has all the requested properties;
// extra properties don't rule a type out. With type_bits 0b0110 and type 1 lacking a property that
// type 2 has, type 0 fails the mask, type 1 fails the property test and 2 is returned. The result
// is -1 when nothing fits, which allocate_memory turns into an error, so callers here pass it on
// unchecked.
int32_t vesk__vk_find_memory_type(const VkPhysicalDeviceMemoryProperties* memory, uint32_t type_bits, uint32_t properties) {
    // Vulkan has at most 32 memory types, so the shift stays within the 32-bit mask.
    for (uint32_t i = 0; i < memory->memoryTypeCount; ++i) {
        if ((type_bits & (1u << i)) && (memory->memoryTypes[i].propertyFlags & properties) == properties) return (int32_t)i;
    }
    return -1;
}

// ------------------------------------------------------------------------------------------------
// Records
// ------------------------------------------------------------------------------------------------

static void* vk_create_buffer_allocator_backend(vesk_device_t* device, vesk_context_t*, uint64_t pool_size,
                                                const vesk_buffer_info_t* info, uint32_t memory_type_bits) {
    // Taken from the device allocator even when a context is passed, and cleanup gives it back to
    // the same one.
    vesk_buffer_allocator_backend_t* record =
        (vesk_buffer_allocator_backend_t*)vesk__allocate(vesk__device_allocator(device), sizeof(vesk_buffer_allocator_backend_t));
    if (!record) return nullptr;
    memset(record, 0, sizeof(*record));
    record->pool_size = pool_size;
    record->memory_properties = info->memory_properties;
    // A usage of 0 marks image memory. There is no buffer to measure, so the caller's alignment
    // and type bits are kept instead.
    if (info->usage == 0) {
        record->alignment = info->alignment;
        record->memory_type_bits = memory_type_bits;
        return record;
    }
    record->create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    record->create_info.size = pool_size;
    record->create_info.usage = info->usage;
    record->create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    VkBuffer buffer = VK_NULL_HANDLE;
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_buffer);
    // A failed creation still returns the record, with its requirements left at zero; a null
    // return means only that the record itself couldn't be allocated.
    if (!VESK__VK_CHECK(device, vkCreateBuffer(vk_device, &record->create_info, vesk__vk_callbacks(device), &buffer))) return record;
    vkGetBufferMemoryRequirements(vk_device, buffer, &record->requirements);
    // The buffer was never bound to memory, so destroying it is all the cleanup it needs.
    vkDestroyBuffer(vk_device, buffer, vesk__vk_callbacks(device));
    return record;
}

static void vk_cleanup_buffer_allocator_backend(vesk_buffer_allocator_t* allocator) {
    if (allocator->backend) yorp_Free(vesk__device_allocator(allocator->device), allocator->backend);
    // Clearing the pointer makes a second cleanup harmless.
    allocator->backend = nullptr;
}

// Picks the host allocator for pool records: the context's if the buffer allocator belongs to one,
// otherwise the device's. Creation and cleanup both ask here, so the allocator's context must not
// change while it has pools.
static yorp_allocator* pool_owner_allocator(const vesk_buffer_allocator_t* allocator) {
    return allocator->context ? vesk__context_allocator(allocator->context) : vesk__device_allocator(allocator->device);
}

static void* vk_new_memory_pool_backend(vesk_buffer_allocator_t* allocator) {
    void* record = vesk__allocate(pool_owner_allocator(allocator), sizeof(vesk_memory_pool_backend_t));
    // The zeroing matters: cleanup and the failure path of pool creation treat null handles as
    // nothing to release.
    if (record) memset(record, 0, sizeof(vesk_memory_pool_backend_t));
    return record;
}

static vesk_memory_backend_t* vk_new_memory_backend(vesk_device_t* device) {
    vesk_memory_backend_t* record = (vesk_memory_backend_t*)vesk__allocate(vesk__device_allocator(device), sizeof(vesk_memory_backend_t));
    if (record) memset(record, 0, sizeof(*record));
    return record;
}

// Frees memory taken with allocate_memory, counting it off.
static void free_memory(vesk_device_t* device, VkDeviceMemory memory) {
    // Returning early for a null handle keeps the live count balanced, because a failed allocation
    // was never counted.
    if (memory == VK_NULL_HANDLE) return;
    vkFreeMemory(vesk__vk_device_backend(device)->device, memory, vesk__vk_callbacks(device));
    // Relaxed order is enough for a plain counter that doesn't guard other data.
    __atomic_sub_fetch(&device->live_device_memory_allocations, 1, __ATOMIC_RELAXED);
}

// Releases the buffer, the mapping, the memory and then the record. It copes with a pool whose
// creation failed partway, since null handles are skipped. The pool's buffer allocator must still
// exist, because it decides which host allocator gets the record back.
static void vk_cleanup_memory_pool_backend(vesk_device_memory_pool_t* pool) {
    vesk_memory_pool_backend_t* record = (vesk_memory_pool_backend_t*)pool->backend;
    if (!record) return;
    vesk_device_t* device = pool->device;
    if (record->buffer != VK_NULL_HANDLE) vkDestroyBuffer(vesk__vk_device_backend(device)->device, record->buffer, vesk__vk_callbacks(device));
    // Has to come before the memory is freed, as the memory handle is invalid afterwards.
    if (pool->mapped) vkUnmapMemory(vesk__vk_device_backend(device)->device, record->memory);
    pool->mapped = nullptr;
    free_memory(device, record->memory);
    yorp_Free(pool_owner_allocator(pool->allocator), record);
    pool->backend = nullptr;
}

static void vk_cleanup_memory_backend(vesk_memory_backend_t* memory) {
    if (!memory) return;
    // Memory is released before the record that holds its handle. The handle is null if the
    // allocation failed, and then only the record is freed.
    if (memory->device && memory->memory != VK_NULL_HANDLE) free_memory(memory->device, memory->memory);
    if (memory->device) yorp_Free(vesk__device_allocator(memory->device), memory);
}

// ------------------------------------------------------------------------------------------------
// Allocating
// ------------------------------------------------------------------------------------------------

// Allocates memory of a type, with the device-address flag when the device has the feature.
static VkResult allocate_memory(vesk_device_t* device, uint64_t size, int32_t type_index, VkDeviceMemory* memory) {
    VkMemoryAllocateFlagsInfo flags = {};
    flags.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The flags struct is chained only when the feature is on, because the device-address bit is
    // not valid without it. It is a local that has to live until vkAllocateMemory returns.
    allocate.pNext = has_buffer_device_address(device) ? &flags : nullptr;
    allocate.allocationSize = size;
    allocate.memoryTypeIndex = (uint32_t)type_index;
    // Catches the -1 of a failed type search before the cast value 0xFFFFFFFF can reach Vulkan.
    if (type_index < 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY; // no memory type has the properties asked for
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_allocate_memory_pool);
    VkResult result = vkAllocateMemory(vesk__vk_device_backend(device)->device, &allocate, vesk__vk_callbacks(device), memory);
    // Counts successes only, matching the decrement in free_memory.
    if (result == VK_SUCCESS) __atomic_add_fetch(&device->live_device_memory_allocations, 1, __ATOMIC_RELAXED);
    return result;
}

// Creates one buffer spanning the pool, then allocates and binds memory to suit it. Returns 1 on
// success and the VkResult on failure. The pool must already carry a zeroed record from
// vk_new_memory_pool_backend; on failure that record stays attached for the pool's cleanup to
// free.
static vesk_backend_result vk_add_buffer_memory_pool(vesk_device_t* device, vesk_context_t*, uint64_t pool_size,
                                                     vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool) {
    vesk_memory_pool_backend_t* record = (vesk_memory_pool_backend_t*)pool->backend;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    record->create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    record->create_info.size = pool_size;
    record->create_info.usage = vesk__vk_pool_buffer_usage(device);
    record->create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_buffer);
    VkResult result = vkCreateBuffer(vk_device, &record->create_info, vesk__vk_callbacks(device), &record->buffer);
    if (!VESK__VK_CHECK(device, result)) return result;
    // The requirements are read from the real buffer, not taken from the allocator's record,
    // because the pool's usage can differ from the one measured there.
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(vk_device, record->buffer, &requirements);
    int32_t type_index = vesk__vk_find_memory_type(&vesk__vk_device_backend(device)->memory_properties, requirements.memoryTypeBits,
                                                   allocator->info.memory_properties);
    record->memory_type_index = (uint32_t)type_index;
    vesk__log(device, "Allocating buffer memory pool, size: %llu type: %i, alignment: %llu, type bits: %i, Buffer: %p\n",
              (unsigned long long)requirements.size, (int)type_index, (unsigned long long)requirements.alignment,
              (int)requirements.memoryTypeBits, (void*)record->buffer);
    // Allocates the size the driver reports, which may exceed pool_size: a request for 1000 bytes
    // could need 1024.
    result = allocate_memory(device, requirements.size, type_index, &record->memory);
    if (result == VK_SUCCESS) result = vkBindBufferMemory(vk_device, record->buffer, record->memory, 0);
    if (!VESK__VK_CHECK(device, result)) {
        // Undoes whatever was done, whether the allocation or the binding failed. Resetting both
        // handles to null stops the later pool cleanup from releasing them again.
        vkDestroyBuffer(vk_device, record->buffer, vesk__vk_callbacks(device));
        record->buffer = VK_NULL_HANDLE;
        free_memory(device, record->memory);
        record->memory = VK_NULL_HANDLE;
        return result;
    }
    // Size and alignment are published only once the binding has succeeded.
    pool->size = requirements.size;
    pool->alignment = requirements.alignment;
    pool->minimum_allocation = allocator->minimum_allocation;
    return 1;
}

// Allocates bare memory with no buffer, so the type bits and alignment come from the allocator's
// request instead of a Vulkan query. Return values follow vk_add_buffer_memory_pool: 1 on success,
// the VkResult otherwise.
static vesk_backend_result vk_create_image_memory_pool(vesk_device_t* device, vesk_context_t*, uint64_t pool_size,
                                                       vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool) {
    vesk_memory_pool_backend_t* record = (vesk_memory_pool_backend_t*)pool->backend;
    int32_t type_index = vesk__vk_find_memory_type(&vesk__vk_device_backend(device)->memory_properties, allocator->info.memory_type_bits,
                                                   allocator->info.memory_properties);
    record->memory_type_index = (uint32_t)type_index;
    vesk__log(device, "Allocating image memory pool, size: %llu type: %i, alignment: %llu, type bits: %i\n",
              (unsigned long long)pool_size, (int)type_index, (unsigned long long)allocator->info.alignment,
              (int)allocator->info.memory_type_bits);
    VkResult result = allocate_memory(device, pool_size, type_index, &record->memory);
    if (!VESK__VK_CHECK(device, result)) return result;
    pool->size = pool_size;
    pool->alignment = allocator->info.alignment;
    // Raises the smallest allocation to at least the alignment. With a minimum of 256 and an
    // alignment of 1024 the pool uses 1024; with a minimum of 4096 it stays 4096.
    pool->minimum_allocation = allocator->minimum_allocation > pool->alignment ? allocator->minimum_allocation : pool->alignment;
    return 1;
}

static bool vk_create_device_memory(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* request,
                                    uint32_t memory_type_bits, vesk_memory_backend_t* memory) {
    int32_t type_index = vesk__vk_find_memory_type(&vesk__vk_device_backend(device)->memory_properties, memory_type_bits, request->memory_properties);
    // Set before the allocation so that, even if it fails, vk_cleanup_memory_backend can find the
    // allocator that owns the record.
    memory->device = device;
    VkResult result = allocate_memory(device, size, type_index, &memory->memory);
    return VESK__VK_CHECK(device, result);
}

// ------------------------------------------------------------------------------------------------
// Mapping, budget, raw buffer
// ------------------------------------------------------------------------------------------------

static vesk_backend_result vk_map_memory(vesk_device_memory_pool_t* pool, uint64_t size, uint64_t offset) {
    vesk_memory_pool_backend_t* record = (vesk_memory_pool_backend_t*)pool->backend;
    VkResult result = vkMapMemory(vesk__vk_device_backend(pool->device)->device, record->memory, offset, size, 0, &pool->mapped);
    VESK__VK_CHECK(pool->device, result);
    return result;
}

static void vk_unmap_memory(vesk_device_memory_pool_t* pool) {
    // A non-null mapped pointer is the record of an active mapping, so unmapping twice does
    // nothing the second time.
    if (!pool->mapped) return;
    vkUnmapMemory(vesk__vk_device_backend(pool->device)->device, ((vesk_memory_pool_backend_t*)pool->backend)->memory);
    pool->mapped = nullptr;
}

// Fills one row per heap and sums the device-local ones. The totals are added to, not assigned, so
// the caller must pass a zeroed budget. If the backend has no memory budget support, the struct is
// left untouched and valid keeps the caller's value.
static void vk_get_memory_budget(vesk_device_t* device, vesk_device_memory_budget_t* budget) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (!backend || !backend->memory_budget) return;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT heaps = {};
    heaps.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    VkPhysicalDeviceMemoryProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
    // Vulkan fills the chained struct in the same call, which gives budget and usage under the
    // same heap indices as the sizes.
    properties.pNext = &heaps;
    vkGetPhysicalDeviceMemoryProperties2(backend->physical_device, &properties);
    const VkPhysicalDeviceMemoryProperties& memory = properties.memoryProperties;
    budget->valid = 1;
    // Heaps beyond the fixed row count are dropped from the rows and from the totals alike.
    budget->heap_count = memory.memoryHeapCount < VESK_MAX_BUDGET_HEAPS ? memory.memoryHeapCount : VESK_MAX_BUDGET_HEAPS;
    for (uint32_t i = 0; i < budget->heap_count; ++i) {
        vesk_memory_heap_budget_t* row = &budget->heaps[i];
        row->size = memory.memoryHeaps[i].size;
        row->budget = heaps.heapBudget[i];
        row->usage = heaps.heapUsage[i];
        row->device_local = (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? 1 : 0;
        // Host heaps keep their row but don't count towards the totals. With device-local heaps of
        // 8192 and 256 MiB and a host heap of 16384 MiB, device_local_size comes to 8448 MiB.
        if (!row->device_local) continue;
        budget->device_local_size += row->size;
        budget->device_local_budget += row->budget;
        budget->device_local_usage += row->usage;
    }
}

VkDeviceMemory vesk__vk_pool_memory(const vesk_device_memory_pool_t* pool) {
    return pool && pool->backend ? ((const vesk_memory_pool_backend_t*)pool->backend)->memory : VK_NULL_HANDLE;
}

// Returns the pool's VkBuffer as a pointer, so buffers sharing a pool get the same value. It is
// null for a buffer without a backed pool and for image memory pools.
static void* vk_get_buffer_ptr(vesk_buffer_t* buffer) {
    if (!buffer || !buffer->pool || !buffer->pool->backend) return nullptr;
    return (void*)((vesk_memory_pool_backend_t*)buffer->pool->backend)->buffer;
}

static void vk_set_buffer_pool_name(vesk_device_t* device, vesk_device_memory_pool_t* pool, const char* name) {
    vesk_memory_pool_backend_t* record = (vesk_memory_pool_backend_t*)pool->backend;
    // Image memory pools have no buffer object to name and are skipped.
    if (record && record->buffer != VK_NULL_HANDLE) vesk__vk_set_object_name(device, VK_OBJECT_TYPE_BUFFER, (uint64_t)record->buffer, name);
}

// Most functions above are static and reachable from outside only through this table, so a new
// operation must be assigned here as well.
void vesk__vk_fill_memory_operations(vesk_platform_t* table) {
    table->create_buffer_allocator_backend = vk_create_buffer_allocator_backend;
    table->add_buffer_memory_pool = vk_add_buffer_memory_pool;
    table->create_image_memory_pool = vk_create_image_memory_pool;
    table->create_device_memory = vk_create_device_memory;
    table->get_memory_budget = vk_get_memory_budget;
    table->map_memory = vk_map_memory;
    table->unmap_memory = vk_unmap_memory;
    table->new_memory_pool_backend = vk_new_memory_pool_backend;
    table->new_memory_backend = vk_new_memory_backend;
    table->cleanup_buffer_allocator_backend = vk_cleanup_buffer_allocator_backend;
    table->cleanup_memory_pool_backend = vk_cleanup_memory_pool_backend;
    table->cleanup_memory_backend = vk_cleanup_memory_backend;
    table->get_buffer_ptr = vk_get_buffer_ptr;
    table->set_buffer_pool_name = vk_set_buffer_pool_name;
}
