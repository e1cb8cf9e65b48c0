// Transient placement on Vulkan: images made without memory (to learn their size, alignment and
// memory type), arena backings (a buffer over the whole memory for the buffer categories), binding
// an image into a backing, and freeing a backing.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"
#include "resources/images.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_images.h"

// The Vulkan side of a backing; the buffer comes first, where buffer binding reads a pool's buffer.
struct vesk_arena_backing_backend_t {
    VkBuffer buffer;                  // buffer categories only
    // The one allocation behind the backing: the buffer is bound at its start, or images are bound
    // at offsets within it. Null until allocate succeeds, which is how vk_free_arena_backing knows
    // whether there is anything to free.
    VkDeviceMemory memory;
};


// Rounds up to a multiple by integer division, so the alignment need not be a power of two: 1000
// at 256 gives 1255 / 256 = 4, then 1024. An alignment of 0 or 1 returns the value unchanged,
// which also avoids dividing by zero. The sum value + alignment - 1 must fit in 64 bits.
static uint64_t round_up(uint64_t value, uint64_t alignment) {
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Creates the image handle without memory and reports what it needs, so that several images can be
// placed in one backing before any is bound. The image must already have a backend record. The
// three outputs are written on success only. The category encodes the memory type as an offset
// from vesk_memory_category_first_image, and make_image_backing subtracts it again: type 7 travels
// as first_image + 7.
static bool vk_create_transient_image_unbound(vesk_device_t* device, vesk_context_t*, vesk_image_t* image, uint32_t layer_count,
                                              uint32_t sample_count, uint32_t image_flags, uint64_t* size, uint64_t* alignment,
                                              uint32_t* memory_category) {
    if (!image->backend || !vesk__vk_create_image_handle(device, image, layer_count, sample_count, image_flags)) return false;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    auto* record = (vesk_image_backend_t*)image->backend;
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(vk_device, record->image, &needs);
    // The type must be among those the image accepts (memoryTypeBits) and have the properties that
    // its flags call for.
    int32_t type = vesk__vk_find_memory_type(&vesk__vk_device_backend(device)->memory_properties, needs.memoryTypeBits,
                                             vesk__vk_image_memory_properties(image_flags));
    if (type < 0) {
        vkDestroyImage(vk_device, record->image, vesk__vk_callbacks(device));
        // Nulled after destruction so that the image record does not keep a dead handle that could
        // be destroyed again.
        record->image = VK_NULL_HANDLE;
        return false;
    }
    *memory_category = vesk_memory_category_first_image + (uint32_t)type;
    *size = round_up(needs.size, needs.alignment);
    *alignment = needs.alignment;
    return true;
}

// The offset must be a multiple of the alignment reported for the image, and the backing must come
// from the image's own memory category. Vulkan lets an image be bound once, so moving it to
// another place takes a new handle.
static bool vk_bind_image_arena(vesk_device_t* device, vesk_image_t* image, vesk_arena_backing_t* backing, uint64_t offset) {
    auto* memory = (vesk_arena_backing_backend_t*)backing->pool.backend;
    VkImage vk_image = vesk__vk_image(image);
    return VESK__VK_CHECK(device, vkBindImageMemory(vesk__vk_device_backend(device)->device, vk_image, memory->memory, offset));
}

// Releases the two host blocks and no Vulkan object, so the buffer and memory must be gone already
// or never have been made. The inner record goes first, because its pointer is read from the outer
// one.
static void free_backing_records(vesk_context_t* context, vesk_arena_backing_t* backing) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (backing->pool.backend) yorp_Free(allocator, backing->pool.backend);
    yorp_Free(allocator, backing);
}

// Also serves as the failure path of vk_create_arena_backing, hence the test on each handle.
// Images bound into the memory must not be used after this, and the device must have finished with
// them.
static void vk_free_arena_backing(vesk_device_t* device, vesk_context_t* context, vesk_arena_backing_t* backing) {
    if (!backing) return;
    auto* memory = (vesk_arena_backing_backend_t*)backing->pool.backend;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    if (memory) {
        if (memory->buffer != VK_NULL_HANDLE) vkDestroyBuffer(vk_device, memory->buffer, vesk__vk_callbacks(device));
        if (memory->memory != VK_NULL_HANDLE) {
            // The pointer is set once vkMapMemory has succeeded, so memory that was never mapped
            // is not unmapped.
            if (backing->pool.mapped) vkUnmapMemory(vk_device, memory->memory);
            vkFreeMemory(vk_device, memory->memory, vesk__vk_callbacks(device));
            // Pairs with the increment in allocate, which counts successful allocations. Relaxed
            // order is enough because the count does not guard other data.
            __atomic_sub_fetch(&device->live_device_memory_allocations, 1, __ATOMIC_RELAXED);
        }
    }
    // Clears the type word before the block is freed, so the memory no longer carries the mark of
    // a live pool.
    backing->pool.header = 0;
    free_backing_records(context, backing);
}

static VkResult allocate(vesk_device_t* device, uint64_t size, uint32_t type, bool device_address, VkDeviceMemory* out) {
    VkMemoryAllocateFlagsInfo flags = {};
    flags.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The flags structure is chained in for device addresses alone. Vulkan requires that allocate
    // flag on memory bound to a buffer with device-address usage.
    info.pNext = device_address ? &flags : nullptr;
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_allocate_memory_pool);
    VkResult result = vkAllocateMemory(vesk__vk_device_backend(device)->device, &info, vesk__vk_callbacks(device), out);
    if (result == VK_SUCCESS) __atomic_add_fetch(&device->live_device_memory_allocations, 1, __ATOMIC_RELAXED);
    return result;
}

// A buffer category: a buffer of every pool usage over memory of the category's properties, bound at
// 0 (and mapped whole for host-visible buffers).
static bool make_buffer_backing(vesk_device_t* device, uint32_t category, uint64_t size, vesk_arena_backing_t* backing) {
    // Handles are written straight into the backend record, so a false return at any step leaves
    // them for vk_free_arena_backing, called by vk_create_arena_backing.
    auto* memory = (vesk_arena_backing_backend_t*)backing->pool.backend;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    VkBufferCreateInfo create = {};
    create.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    create.size = size;
    create.usage = vesk__vk_pool_buffer_usage(device);
    create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_buffer);
    if (!VESK__VK_CHECK(device, vkCreateBuffer(vk_device, &create, vesk__vk_callbacks(device), &memory->buffer))) return false;
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk_device, memory->buffer, &needs);
    // Coherent memory lets host writes reach the device without explicit flushes, which suits a
    // mapping that stays open.
    uint32_t properties = category == vesk_memory_category_host_buffers
                              ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                              : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    int32_t type = vesk__vk_find_memory_type(&vesk__vk_device_backend(device)->memory_properties, needs.memoryTypeBits, properties);
    if (type < 0) return false;
    vesk__log(device, "Allocating transient buffer arena, size: %llu type: %i\n", (unsigned long long)needs.size, (int)type);
    bool device_address = (create.usage & VESK_POOL_BUFFER_DEVICE_ADDRESS) != 0;
    // Allocates the size the buffer requires, which can exceed the size asked for; pool.size below
    // records this larger figure.
    if (!VESK__VK_CHECK(device, allocate(device, needs.size, (uint32_t)type, device_address, &memory->memory))) return false;
    if (!VESK__VK_CHECK(device, vkBindBufferMemory(vk_device, memory->buffer, memory->memory, 0))) return false;
    backing->pool.size = needs.size;
    backing->pool.alignment = needs.alignment;
    backing->memory_type = (uint32_t)type;
    if (category == vesk_memory_category_host_buffers) {
        // Stays mapped for the life of the backing and is unmapped when it is freed.
        return VESK__VK_CHECK(device, vkMapMemory(vk_device, memory->memory, 0, VK_WHOLE_SIZE, 0, &backing->pool.mapped));
    }
    return true;
}

// Makes bare memory with no buffer, so the buffer handle stays null. The size is used as given,
// and the category must be at least vesk_memory_category_first_image or the subtraction wraps; the
// caller's branch ensures that.
static bool make_image_backing(vesk_device_t* device, uint32_t category, uint64_t size, vesk_arena_backing_t* backing) {
    auto* memory = (vesk_arena_backing_backend_t*)backing->pool.backend;
    uint32_t type = category - vesk_memory_category_first_image;
    vesk__log(device, "Allocating transient image arena, size: %llu type: %i\n", (unsigned long long)size, (int)type);
    if (!VESK__VK_CHECK(device, allocate(device, size, type, false, &memory->memory))) return false;
    backing->pool.size = size;
    backing->memory_type = type;
    return true;
}

// Returns a complete backing or null, never a partial one. Both host records are zeroed before any
// Vulkan call so that the failure path can tell which parts were made.
static vesk_arena_backing_t* vk_create_arena_backing(vesk_device_t* device, vesk_context_t* context, uint32_t category, uint64_t size) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    auto* backing = (vesk_arena_backing_t*)vesk__allocate(allocator, sizeof(vesk_arena_backing_t));
    if (!backing) return nullptr;
    memset(backing, 0, sizeof(*backing));
    backing->pool.backend = vesk__allocate(allocator, sizeof(vesk_arena_backing_backend_t));
    if (!backing->pool.backend) {
        free_backing_records(context, backing);
        return nullptr;
    }
    memset(backing->pool.backend, 0, sizeof(vesk_arena_backing_backend_t));
    backing->pool.header = vesk__object_word(vesk_struct_type_device_memory_pool);
    backing->pool.device = device;
    backing->category = category;
    // Categories below vesk_memory_category_first_image are buffer categories; from there on the
    // number carries a memory type index.
    bool made = category < vesk_memory_category_first_image ? make_buffer_backing(device, category, size, backing)
                                                            : make_image_backing(device, category, size, backing);
    if (!made) {
        vk_free_arena_backing(device, context, backing);
        return nullptr;
    }
    return backing;
}

void vesk__vk_fill_transient_operations(vesk_platform_t* table) {
    table->create_transient_image_unbound = vk_create_transient_image_unbound;
    table->bind_image_arena = vk_bind_image_arena;
    table->create_arena_backing = vk_create_arena_backing;
    table->free_arena_backing = vk_free_arena_backing;
}
