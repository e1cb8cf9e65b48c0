// Buffers: creation (shared, staging and dedicated), growth, release and host access.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "core/log.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/vector.h"

// Hands out ranges of pooled device memory as buffers, grows them and gives them back. A shared
// request is turned into an allocator key, the allocator registered under that key is found or
// made, and its remote allocator returns the range's record, which is the buffer itself. A
// dedicated request builds a private allocator with one pool instead. Growth extends the range in
// place or takes a new one and queues the old, so callers must use the pointer written back.
// Release has two stages: vesk_FreeBuffer marks and queues a buffer, and vesk_FreeBufferNow
// returns the range or destroys the dedicated allocator.
static uint64_t round_up_to_alignment(uint64_t value, uint64_t alignment) {
    // Division rather than a bit mask, so the alignment need not be a power of two: 100 at 64
    // gives 163 / 64 = 2, then 128. An alignment of zero leaves the value as it is.
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// The answer holds for every range of the allocator, because all its requests share the same
// memory properties.
static bool is_host_visible(const vesk_buffer_allocator_t* allocator) {
    return (allocator->info.memory_properties & vesk_memory_property_host_visible) != 0;
}

// ------------------------------------------------------------------------------------------------
// Requests
// ------------------------------------------------------------------------------------------------

// Usage bits each buffer type adds, by vesk_buffer_type.
static const uint32_t buffer_type_usage[] = {
    0,                                                              // transfer only
    vesk_buffer_usage_vertex,                                       // vertex
    vesk_buffer_usage_index,                                        // index
    vesk_buffer_usage_uniform,                                      // uniform
    vesk_buffer_usage_storage,                                      // storage
    vesk_buffer_usage_storage | vesk_buffer_usage_indirect,         // storage indirect
    vesk_buffer_usage_vertex | vesk_buffer_usage_storage,           // vertex storage
    vesk_buffer_usage_index | vesk_buffer_usage_storage,            // index storage
};

// Memory properties of each memory type, by vesk_memory_type.
static const uint32_t memory_type_properties[] = {
    vesk_memory_property_device_local,
    vesk_memory_property_host_visible | vesk_memory_property_host_coherent,
    vesk_memory_property_host_visible | vesk_memory_property_host_cached,
};

static constexpr uint32_t kTransferUsage = vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
// Coherent memory lets copy_in use a plain memcpy, with no flush of the mapped range afterwards.
static constexpr uint32_t kStagingProperties = vesk_memory_property_host_visible | vesk_memory_property_host_coherent;

vesk_buffer_info_t* vesk_CreateBufferInfo(vesk_buffer_info_t* info, uint32_t buffer_type, uint32_t memory_type) {
    memset(info, 0, sizeof(*info));
    // An unknown memory type leaves memory_properties at the zero set by the memset.
    bool known_memory = memory_type < sizeof(memory_type_properties) / sizeof(memory_type_properties[0]);
    if (known_memory) info->memory_properties = memory_type_properties[memory_type];
    // Returns before the transfer bits are added, so a uniform buffer's info carries the uniform
    // bit alone.
    if (buffer_type == vesk_buffer_type_uniform) {
        info->usage = vesk_buffer_usage_uniform;
        return info;
    }
    info->usage = kTransferUsage;
    if (buffer_type < sizeof(buffer_type_usage) / sizeof(buffer_type_usage[0])) info->usage |= buffer_type_usage[buffer_type];
    return info;
}

// ------------------------------------------------------------------------------------------------
// Taking ranges
// ------------------------------------------------------------------------------------------------

// A range of size bytes (already rounded), adding a pool and trying once more when none fits.
static vesk_buffer_t* take_range(vesk_buffer_allocator_t* allocator, uint64_t size) {
    vesk_buffer_t* buffer = (vesk_buffer_t*)yorp_AllocateRemote(allocator->remote, size);
    // Only one retry: if the range still doesn't fit after a pool was added, the caller gets null.
    if (!buffer && vesk__add_gpu_memory_pool(allocator, size, nullptr)) {
        buffer = (vesk_buffer_t*)yorp_AllocateRemote(allocator->remote, size);
    }
    return buffer;
}

vesk_buffer_t* vesk_CreateBuffer(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info) {
    // Usage is not part of the key, so buffers with different usage can share one allocator and
    // its pools.
    uint64_t key = vesk__allocator_key(device, size, info);
    vesk_buffer_allocator_t* allocator = vesk__find_buffer_allocator(device, key);
    if (!allocator) {
        vesk_buffer_pool_key_t pool_key = vesk__request_pool_key(device, size, info);
        allocator = vesk__create_buffer_allocator(device, info, key, &pool_key, size, info->memory_type_bits, true);
        // The first pool is added here so that take_range has something to allocate from. If only
        // the pool fails, the allocator stays registered, and a later request with this key finds
        // it and goes straight to take_range.
        if (!allocator || !vesk__add_gpu_memory_pool(allocator, size, nullptr)) return nullptr;
    }
    vesk_buffer_t* buffer = take_range(allocator, round_up_to_alignment(size, allocator->alignment));
    if (!buffer) {
        vesk__log(device, "Unable to allocate %llu of memory.\n", (unsigned long long)size);
        return nullptr;
    }
    // Usage is kept per buffer because the allocator is shared. The whole word is replaced, so a
    // queued bit left in the record by an earlier buffer does not survive.
    buffer->usage = info->usage;
    return buffer;
}

// Copies data into a new host-visible buffer when both are there.
static void copy_in(vesk_buffer_t* buffer, const void* data, uint64_t size) {
    void* target = buffer ? vesk_BufferData(buffer) : nullptr;
    if (target && data) memcpy(target, data, size);
}

static vesk_buffer_info_t staging_info() {
    vesk_buffer_info_t info = {};
    info.usage = kTransferUsage;
    info.memory_properties = kStagingProperties;
    return info;
}

// With null data the buffer is still returned, its contents unset.
vesk_buffer_t* vesk_CreateStagingBuffer(vesk_device_t* device, uint64_t size, const void* data) {
    vesk_buffer_info_t info = staging_info();
    vesk_buffer_t* buffer = vesk_CreateBuffer(device, size, &info);
    copy_in(buffer, data, size);
    return buffer;
}

vesk_buffer_t* vesk_CreateDedicatedBuffer(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info) {
    vesk_buffer_pool_key_t pool_key = vesk__request_pool_key(device, size, info);
    // Key 0 with registration off keeps this allocator out of the device's map, so no other
    // request can find it and share its pool.
    vesk_buffer_allocator_t* allocator = vesk__create_buffer_allocator(device, info, 0, &pool_key, size, info->memory_type_bits, false);
    if (!allocator) return nullptr;
    uint64_t rounded = round_up_to_alignment(size, allocator->alignment);
    // The pool is sized to the one buffer, but never below the smallest range the allocator hands
    // out: 1000 bytes at alignment 256 round to 1024, and a minimum of 4096 would then win.
    allocator->pool_size = rounded > allocator->minimum_allocation ? rounded : allocator->minimum_allocation;
    vesk_buffer_t* buffer = nullptr;
    if (vesk__add_gpu_memory_pool(allocator, allocator->pool_size, nullptr)) {
        buffer = (vesk_buffer_t*)yorp_AllocateRemote(allocator->remote, rounded);
        if (!buffer) vesk__log(device, "Unable to allocate %llu of memory for a dedicated buffer.\n", (unsigned long long)size);
    }
    if (!buffer) {
        vesk__destroy_buffer_allocator(allocator);
        return nullptr;
    }
    // Set only once the buffer exists. Destroying a dedicated allocator takes it out of the
    // device's figures, so the failure path above must run before the flag is set and the figures
    // are raised.
    allocator->dedicated = 1;
    device->dedicated_buffer_count++;
    device->dedicated_buffer_bytes += allocator->pool_size;
    buffer->usage = info->usage;
    return buffer;
}

vesk_buffer_t* vesk_CreateDedicatedStagingBuffer(vesk_device_t* device, uint64_t size, const void* data) {
    vesk_buffer_info_t info = staging_info();
    vesk_buffer_t* buffer = vesk_CreateDedicatedBuffer(device, size, &info);
    copy_in(buffer, data, size);
    return buffer;
}

vesk_buffer_t* vesk_CreateTransferStagingBuffer(vesk_device_t* device, uint64_t size, const void* data) {
    return size <= VESK_SHARED_TRANSFER_LIMIT ? vesk_CreateStagingBuffer(device, size, data) : vesk_CreateDedicatedStagingBuffer(device, size, data);
}

// ------------------------------------------------------------------------------------------------
// Growth
// ------------------------------------------------------------------------------------------------

// True when the range allocator would grow the buffer's block in place, into the free range right
// after it (the same test the allocator makes, so a move is never left to it).
static bool grows_in_place(const vesk_buffer_allocator_t* allocator, vesk_buffer_t* buffer, uint64_t size) {
    const yorp_allocator* remote = allocator->remote;
    uint64_t granule = remote->minimum_allocation_size;
    // The header block grows with the whole granules in the range: with a granule of 256, a size
    // of 1000 counts 1000 / 256 = 3 extension and header units, rounded up to 8 bytes.
    uint64_t key = size > granule ? size : granule;
    uint64_t header_size = ((remote->block_extension_size + YORP_BLOCK_HEADER_SIZE) * (key / granule) + 7) & ~7ull;
    if (header_size < YORP_MINIMUM_BLOCK_SIZE) header_size = YORP_MINIMUM_BLOCK_SIZE;
    yorp_header* block = yorp_BlockHeader(yorp_AllocationFromExtensionPtr(buffer));
    yorp_header* next = yorp_NextBlock(block);
    // A neighbour that is in use or has no size offers nothing to absorb, and its extension is not
    // read.
    if (yorp_BlockSize(next) == 0 || !yorp_BlockIsFree(next)) return false;
    const vesk_buffer_t* following = (const vesk_buffer_t*)yorp_BlockUserExtensionPtr(next);
    // Both sides must fit: the host blocks must hold the larger header, and the two device ranges
    // together must cover the size. Ranges of 512 and 256 give 768, too little for 1000 however
    // large the host blocks are.
    return yorp_BlockSize(block) + yorp_BlockSize(next) >= header_size && buffer->size + following->size >= key;
}

// A new range for a buffer whose block cannot grow where it is; a host-visible one gets the old
// contents. The old range is queued, so work already submitted keeps reading valid memory.
static vesk_buffer_t* move_to_new_range(vesk_buffer_allocator_t* allocator, vesk_buffer_t* old, uint64_t size) {
    // A dedicated allocator serves a single buffer, so growing one means making a whole new
    // allocator from the stored request.
    vesk_buffer_t* moved = allocator->dedicated ? vesk_CreateDedicatedBuffer(allocator->device, size, &allocator->info)
                                                : take_range(allocator, size);
    // On failure the old buffer is neither queued nor changed, so the caller can go on using it.
    if (!moved) return nullptr;
    if (is_host_visible(allocator)) {
        void* from = vesk_BufferData(old);
        void* to = vesk_BufferData(moved);
        // Copies the old size, which is below the new one because vesk__reallocate_buffer returns
        // early otherwise. Device-local contents are not carried over.
        if (from && to) memcpy(to, from, old->size);
    }
    vesk_FreeBuffer(old);
    return moved;
}

int vesk__reallocate_buffer(vesk_buffer_t** buffer, uint64_t size) {
    vesk_buffer_t* old = *buffer;
    vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(old);
    size = round_up_to_alignment(size, allocator->alignment);
    // Compared after rounding: a request for 1000 at alignment 256 becomes 1024, so a 1024-byte
    // buffer already satisfies it and nothing moves.
    if (old->size >= size) return 1;
    // Read before the old record is touched, since moving sets the queued bit on it. Without the
    // mask a queued bit could pass to the grown buffer, and vesk_FreeBuffer would then ignore it.
    uint32_t usage = old->usage & ~VESK_BUFFER_QUEUED;
    vesk_buffer_t* grown = nullptr;
    // Only shared, host-visible buffers may grow in place; dedicated and device-local ones go to a
    // new range.
    if (!allocator->dedicated && is_host_visible(allocator) && grows_in_place(allocator, old, size)) {
        grown = (vesk_buffer_t*)yorp_ReallocateRemote(allocator->remote, old, size);
    }
    if (!grown) grown = move_to_new_range(allocator, old, size);
    // *buffer is written only on success, so a failure leaves the caller's pointer as it was.
    if (!grown) return 0;
    grown->usage = usage;
    *buffer = grown;
    return 1;
}

int vesk_GrowBuffer(vesk_buffer_t** buffer, uint64_t unit_size, uint64_t minimum_size) {
    uint64_t current = (*buffer)->size;
    // Returns 0 when no growth is needed as well as when growth fails, so 0 alone does not mean an
    // error.
    if (minimum_size == 0 || current >= minimum_size) return 0;
    uint64_t size = minimum_size;
    if (unit_size != 0) {
        // Grows by half in whole units: 160 bytes of 16-byte units are 10 units, which become 15,
        // or 240 bytes. A minimum of 200 then gives 240, and one of 300 gives 300. A buffer
        // smaller than one unit starts at 8 units; one holding a single unit gains nothing from
        // the halving, so the minimum decides.
        uint64_t units = current < unit_size ? 8 : current / unit_size + current / unit_size / 2;
        if (unit_size * units > size) size = unit_size * units;
    }
    return vesk__reallocate_buffer(buffer, size);
}

int vesk_ResizeBuffer(vesk_buffer_t** buffer, uint64_t size) {
    // Shrinking is refused with 0, while an equal size goes on to vesk__reallocate_buffer.
    if (size < (*buffer)->size) return 0;
    return vesk__reallocate_buffer(buffer, size);
}

// ------------------------------------------------------------------------------------------------
// Release
// ------------------------------------------------------------------------------------------------

void vesk_FreeBuffer(vesk_buffer_t* buffer) {
    // The queued bit makes a second call do nothing while the first still waits, so a buffer is
    // not queued twice.
    if (!buffer || !vesk__buffer_block_in_use(buffer) || (buffer->usage & VESK_BUFFER_QUEUED)) return;
    buffer->usage |= VESK_BUFFER_QUEUED;
    vesk__defer_buffer(buffer->pool->device, buffer);
}

void vesk_FreeBufferNow(vesk_buffer_t* buffer) {
    // The queued bit is not tested here, because deferred buffers arrive with it set and would
    // otherwise never be released.
    if (!buffer || !vesk__buffer_block_in_use(buffer)) return;
    vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(buffer);
    if (allocator->dedicated) {
        // The buffer's own record lives in the allocator's header pool, so the pointer is invalid
        // after this call.
        vesk__destroy_buffer_allocator(allocator);
    } else {
        yorp_FreeRemote(allocator->remote, buffer);
    }
}

void vesk__release_deferred_buffer(vesk_device_t*, vesk_buffer_t* buffer) { vesk_FreeBufferNow(buffer); }

// ------------------------------------------------------------------------------------------------
// Host access
// ------------------------------------------------------------------------------------------------

void* vesk_BufferData(vesk_buffer_t* buffer) {
    void* mapped = buffer->pool->mapped;
    // The pool is mapped as a whole, so a buffer's address is the pool's base plus its offset.
    // Null means the memory is not host-visible.
    return mapped ? (char*)mapped + buffer->offset : nullptr;
}

void* vesk_BufferDataEnd(vesk_buffer_t* buffer) {
    char* data = (char*)vesk_BufferData(buffer);
    // One past the last byte of the buffer's range.
    return data ? data + buffer->size : nullptr;
}

void vesk_StageData(const void* data, vesk_buffer_t* buffer, uint64_t size) {
    void* target = vesk_BufferData(buffer);
    // Data longer than the buffer is cut without notice: 5000 bytes into a 4096-byte buffer copy
    // 4096.
    if (target && data) memcpy(target, data, size < buffer->size ? size : buffer->size);
}

uint64_t vesk_GetBufferSize(vesk_buffer_t* buffer) { return buffer->size; }
uint64_t vesk_BufferSize(vesk_buffer_t* buffer) { return buffer->size; }
