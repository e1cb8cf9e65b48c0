// Device memory pools and buffer allocators: the pool size table, the allocator key, creating and
// destroying allocators, adding pools, and the callbacks that keep range blocks in step with the
// pools they describe.

#include "buffers/buffer_allocators.h"

#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "core/objects.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/containers.h"
#include "memory/vector.h"

// ------------------------------------------------------------------------------------------------
// Sizes
// ------------------------------------------------------------------------------------------------

// The smallest power of two at or above value (value itself when it is one); 0 stays 0.
static uint64_t power_of_two_at_least(uint64_t value) {
    // A value of 1 or less returns early because __builtin_clzll(0) is undefined. Otherwise,
    // subtracting 1 first keeps exact powers in place: 65536 gives 65535 with 48 leading zeros and
    // a shift of 16, so 65536 again, while 65537 gives a shift of 17 and 131072. The argument must
    // not exceed 2^63, or the shift would reach 64.
    if (value <= 1) return value;
    return 1ull << (64 - __builtin_clzll(value - 1));
}

static uint64_t round_up(uint64_t value, uint64_t alignment) {
    // Dividing and multiplying, rather than masking, lets the alignment be a number that is not a
    // power of two. With value 1000 and alignment 256 this is 1255 / 256 = 4, times 256 = 1024. An
    // alignment of 0 means no rounding and also avoids a division by zero.
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

static uint64_t larger(uint64_t a, uint64_t b) { return a > b ? a : b; }
static uint64_t smaller(uint64_t a, uint64_t b) { return a < b ? a : b; }

// ------------------------------------------------------------------------------------------------
// Pool size table
// ------------------------------------------------------------------------------------------------

uint64_t vesk__pool_size_key(uint64_t first_word, uint64_t second_word) {
    // The key is a hash over the raw 16 bytes of both words. choose_pool_size hashes a
    // vesk_buffer_pool_key_t directly and expects the same result, so the word layout here and the
    // field layout of that struct have to change together.
    uint64_t words[2] = {first_word, second_word};
    return vesk_Hash(words, sizeof(words), VESK_HASH_SEED);
}

static uint64_t first_key_word(uint32_t memory_properties, uint32_t pool_kind) {
    // The widening casts come before the shift so that the kind lands above the property bits
    // instead of being shifted out of a 32-bit value.
    return (uint64_t)memory_properties | (uint64_t)pool_kind << VESK_POOL_KIND_SHIFT;
}

// Returns a copy, so callers hold no pointer into the table. A missing key gives a zeroed record,
// and choose_pool_size takes pool_size == 0 to mean that there is no entry.
static vesk_buffer_pool_size_t pool_size_record(const vesk_device_t* device, uint64_t key) {
    vesk_buffer_pool_size_t* record = (vesk_buffer_pool_size_t*)vesk__map_get(&device->pool_sizes, key);
    vesk_buffer_pool_size_t empty = {};
    return record ? *record : empty;
}

// Adds a row, or overwrites the row already filed under the same key. Allocators copy their sizes
// out of the table when they are created, so a change here affects allocators created later and
// leaves existing ones as they were.
void vesk_SetDevicePoolSize(vesk_device_t* device, const char* name, uint64_t first_word, uint64_t second_word,
                            uint64_t minimum_allocation, uint64_t pool_size) {
    uint64_t key = vesk__pool_size_key(first_word, second_word);
    vesk_buffer_pool_size_t* record = (vesk_buffer_pool_size_t*)vesk__map_get(&device->pool_sizes, key);
    if (!record) {
        record = (vesk_buffer_pool_size_t*)vesk__allocate(vesk__device_allocator(device), sizeof(*record));
        // Running out of memory drops the setting without a report; requests with this key then
        // get sizes derived in choose_pool_size.
        if (!record) return;
        if (!vesk__map_insert(vesk__device_allocator(device), &device->pool_sizes, key, record)) {
            // The map did not take the record, so it is still owned here and has to be released.
            // Once inserted, it lives until vesk__free_buffer_allocators.
            yorp_Free(vesk__device_allocator(device), record);
            return;
        }
    }
    // The pointer is stored, not the text, and allocators copy that pointer in turn. The string
    // must therefore outlive the device's table and the allocators made from it; the callers in
    // this file pass literals.
    record->name = name;
    record->pool_size = pool_size;
    record->minimum_allocation = minimum_allocation;
}

vesk_buffer_pool_size_t vesk_GetDevicePoolSize(vesk_device_t* device, uint32_t memory_properties) {
    // Looks up the normal kind alone; rows for small or image pools are reached through
    // vesk_GetDevicePoolSizeKey.
    return pool_size_record(device, vesk__pool_size_key(first_key_word(memory_properties, vesk_pool_kind_normal), 0));
}

vesk_buffer_pool_size_t vesk_GetDevicePoolSizeKey(vesk_device_t* device, uint64_t key) { return pool_size_record(device, key); }

vesk_buffer_pool_size_t vesk_GetDeviceImagePoolSize(vesk_context_t* context, const char* name) {
    uint64_t key = vesk_Hash(name, name ? strlen(name) : 0, VESK_HASH_SEED);
    return pool_size_record(context->device, key);
}

// Shared by the four public setters below. Both sizes are rounded up to powers of two before they
// are stored, so a pool size of 3000000 is filed as 4194304.
static void set_named_pool_size(vesk_device_t* device, const char* name, uint32_t memory_properties, uint32_t pool_kind,
                                uint64_t minimum_allocation, uint64_t pool_size) {
    vesk_SetDevicePoolSize(device, name, first_key_word(memory_properties, pool_kind), 0,
                           power_of_two_at_least(minimum_allocation), power_of_two_at_least(pool_size));
}

void vesk_SetGPUBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size) {
    set_named_pool_size(device, "Device Buffers", vesk_memory_property_device_local, vesk_pool_kind_normal, minimum_allocation, pool_size);
}
void vesk_SetGPUSmallBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size) {
    set_named_pool_size(device, "Small Device Buffers", vesk_memory_property_device_local, vesk_pool_kind_small, minimum_allocation,
                        pool_size);
}
void vesk_SetStagingBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size) {
    set_named_pool_size(device, "Host buffers", vesk_memory_property_host_visible | vesk_memory_property_host_coherent,
                        vesk_pool_kind_normal, minimum_allocation, pool_size);
}
void vesk_SetSmallHostBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size) {
    set_named_pool_size(device, "Small Host buffers", vesk_memory_property_host_visible | vesk_memory_property_host_coherent,
                        vesk_pool_kind_small, minimum_allocation, pool_size);
}

// The default pool sizes, one row per kind of request.
struct default_pool_size {
    const char* name;
    uint32_t memory_properties;
    uint32_t pool_kind;
    // Pool size comes before minimum allocation here, the reverse of the parameter order of
    // vesk_SetDevicePoolSize, so take care when adding rows.
    uint64_t pool_size;
    uint64_t minimum_allocation;
};

static constexpr uint32_t kHostCoherent = vesk_memory_property_host_visible | vesk_memory_property_host_coherent;
static constexpr uint32_t kHostCached = vesk_memory_property_host_visible | vesk_memory_property_host_cached;
static constexpr uint64_t kMiB = 1ull << 20;

// Rows match on the exact property mask plus the kind. A request with one extra property bit, such
// as device local together with host visible, finds no row here and gets derived sizes. These
// values skip the rounding in set_named_pool_size, so new rows should be written as powers of two.
static const default_pool_size default_pool_sizes[] = {
    {"Image Buffers", vesk_memory_property_device_local, vesk_pool_kind_image, 8 * kMiB, 65536},
    {"Device Buffers", vesk_memory_property_device_local, vesk_pool_kind_normal, 32 * kMiB, 65536},
    {"Small Device Buffers", vesk_memory_property_device_local, vesk_pool_kind_small, 4 * kMiB, 1024},
    {"Host buffers", kHostCoherent, vesk_pool_kind_normal, 32 * kMiB, 65536},
    {"Small Host buffers", kHostCoherent, vesk_pool_kind_small, 4 * kMiB, 1024},
    {"GPU Read Buffers", kHostCached, vesk_pool_kind_small, 4 * kMiB, 1024},
    {"GPU Read Buffers (large)", kHostCached, vesk_pool_kind_normal, 32 * kMiB, 65536},
};

void vesk__set_default_pool_sizes(vesk_device_t* device) {
    for (const default_pool_size& row : default_pool_sizes) {
        vesk_SetDevicePoolSize(device, row.name, first_key_word(row.memory_properties, row.pool_kind), 0, row.minimum_allocation,
                               row.pool_size);
    }
    vesk__log(device, "Set device pool sizes\n");
}

void vesk__set_default_memory_pool_sizes(vesk_device_t* device) { vesk__set_default_pool_sizes(device); }

// ------------------------------------------------------------------------------------------------
// Allocator keys
// ------------------------------------------------------------------------------------------------

static uint64_t small_buffer_threshold(const vesk_device_t* device) {
    // An option of 0 means unset and selects the built-in threshold, so the small pools cannot be
    // turned off by setting it to 0.
    return device->options.small_buffer_threshold ? device->options.small_buffer_threshold : VESK_SMALL_BUFFER_THRESHOLD;
}

uint32_t vesk__pool_kind(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info) {
    // Images are tested first, so even a tiny image goes to the image pools. For buffers the
    // threshold is inclusive: a size equal to it still counts as small.
    if (info->image) return vesk_pool_kind_image;
    return size <= small_buffer_threshold(device) ? vesk_pool_kind_small : vesk_pool_kind_normal;
}

vesk_buffer_pool_key_t vesk__request_pool_key(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info) {
    vesk_buffer_pool_key_t key = {};
    key.memory_properties = info->memory_properties;
    key.pool_kind = vesk__pool_kind(device, size, info);
    // An allocator fixes its alignment when it is created, so images that need different
    // alignments must get different keys and with them different allocators. Buffers share the
    // device's alignment and keep 0 here, which also lets their key match the pool size table.
    key.alignment_word = info->image ? info->alignment : 0;
    return key;
}

// The 32 bytes an allocator key hashes.
struct allocator_key_words {
    vesk_buffer_pool_key_t pool_key;
    uint64_t zero;
    uint32_t allocator_key;
    uint32_t memory_type_bits;
};
static_assert(sizeof(allocator_key_words) == 32, "an allocator key hashes 32 bytes");

static uint64_t hash_allocator_key(const vesk_buffer_pool_key_t& pool_key, const vesk_buffer_info_t* info) {
    // Requests whose allowed memory types differ get separate allocators. The usage flags are not
    // hashed, so requests that differ in usage alone produce the same key.
    allocator_key_words words = {pool_key, 0, info->allocator_key, info->memory_type_bits};
    return vesk_Hash(&words, sizeof(words), VESK_HASH_SEED);
}

uint64_t vesk__allocator_key(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info) {
    // For buffers the size counts only through the small or normal kind, so two sizes on the same
    // side of the threshold lead to the same allocator.
    return hash_allocator_key(vesk__request_pool_key(device, size, info), info);
}

vesk_buffer_allocator_t* vesk__find_buffer_allocator(const vesk_device_t* device, uint64_t key) {
    return (vesk_buffer_allocator_t*)vesk__map_get(&device->buffer_allocators, key);
}

// ------------------------------------------------------------------------------------------------
// Remote allocator callbacks
// ------------------------------------------------------------------------------------------------

static vesk_buffer_t* block_buffer(yorp_header* block) { return (vesk_buffer_t*)yorp_BlockUserExtensionPtr(block); }

// The buffer must be the record embedded in a block, because the header is found by stepping back
// from the extension to the allocation and then to its header. A vesk_buffer_t copied elsewhere
// would lead to unrelated memory.
bool vesk__buffer_block_in_use(const vesk_buffer_t* buffer) {
    yorp_header* block = yorp_BlockHeader(yorp_AllocationFromExtensionPtr((void*)buffer));
    return !yorp_BlockIsFree(block);
}

void vesk__on_add_pool(void* user_data, void* first_block_extension, void*) {
    vesk_buffer_allocator_t* allocator = (vesk_buffer_allocator_t*)user_data;
    vesk_buffer_t* first = (vesk_buffer_t*)first_block_extension;
    // Takes the newest pool in the list, which is why vesk__add_gpu_memory_pool pushes the pool
    // before it files the header pool. In the other order the first block would describe the
    // previous pool, or index an empty list.
    vesk_device_memory_pool_t* pool = allocator->pools[vesk__vec_count(allocator->pools) - 1];
    memset(first, 0, sizeof(*first));
    // The first block covers the whole pool, using the size the backend recorded rather than the
    // size that was asked for. Later ranges are cut from it by vesk__on_split_block.
    first->size = pool->size;
    first->offset = 0;
    first->pool = pool;
}

void vesk__on_split_block(void* user_data, yorp_header* block, yorp_header* new_block, uint64_t remote_size) {
    vesk_buffer_allocator_t* allocator = (vesk_buffer_allocator_t*)user_data;
    vesk_buffer_t* kept = block_buffer(block);
    vesk_buffer_t* split = block_buffer(new_block);
    // The remainder has to be computed before the kept size is overwritten. Splitting 65536 bytes
    // off a 1048576-byte range at offset 0 keeps offset 0 with size 65536, and the new block gets
    // offset 65536 with size 983040.
    split->size = kept->size - remote_size;
    kept->size = remote_size;
    split->offset = kept->offset + remote_size;
    split->pool = kept->pool;
    // The extension of the new block may hold old bytes, so the usage is cleared along with the
    // other fields set here.
    split->usage = 0;
    if (kept->pool) kept->pool->allocator = allocator;
}

void vesk__on_reallocation_copy(void* user_data, yorp_header* old_block, yorp_header* new_block) {
    vesk_buffer_allocator_t* allocator = (vesk_buffer_allocator_t*)user_data;
    // The copy runs on the CPU through mapped pointers. Contents in memory that is not host
    // visible are not carried over here.
    if (!(allocator->info.memory_properties & vesk_memory_property_host_visible)) return;
    const vesk_buffer_t* from = block_buffer(old_block);
    vesk_buffer_t* to = block_buffer(new_block);
    if (!from->pool || !to->pool || !from->pool->mapped || !to->pool->mapped) return;
    // Offsets are relative to the start of each pool, so both ends are the mapped base plus the
    // range's offset. The full old range is copied, so the new range must be at least as large as
    // the old one.
    memcpy((char*)to->pool->mapped + to->offset, (const char*)from->pool->mapped + from->offset, from->size);
}

void vesk__remote_merge_next_callback(void* user_data, yorp_header* first, yorp_header* second) {
    yorp__remote_merge_next_callback(user_data, first, second);
}

void vesk__remote_merge_prev_callback(void* user_data, yorp_header* first, yorp_header* second) {
    yorp__remote_merge_prev_callback(user_data, first, second);
}

// ------------------------------------------------------------------------------------------------
// Creating and destroying allocators
// ------------------------------------------------------------------------------------------------

// The allocator whose blocks hold the allocator's pools and header pools.
static yorp_allocator* owner_allocator(const vesk_buffer_allocator_t* allocator) {
    // Worked out afresh from the context on each call. Allocating and releasing both ask here,
    // which pairs them up as long as the context stays the same in between.
    return allocator->context ? vesk__context_allocator(allocator->context) : vesk__device_allocator(allocator->device);
}

// Name, pool size and minimum allocation from the table, or derived from the request.
static void choose_pool_size(vesk_buffer_allocator_t* allocator, const vesk_buffer_info_t* info, uint64_t size) {
    const vesk_buffer_pool_key_t& pool_key = allocator->pool_key;
    // An image's pool key carries its alignment, which the table rows do not, so the key is
    // rebuilt with a zero second word. For buffers that word is already 0 and the pool key can be
    // hashed as it stands.
    uint64_t key = info->image ? vesk__pool_size_key(first_key_word(pool_key.memory_properties, vesk_pool_kind_image), 0)
                               : vesk_Hash(&pool_key, sizeof(pool_key), VESK_HASH_SEED);
    vesk_buffer_pool_size_t record = pool_size_record(allocator->device, key);
    if (record.pool_size != 0) {
        allocator->name = record.name;
        allocator->pool_size = record.pool_size;
        allocator->minimum_allocation = record.minimum_allocation;
        return;
    }
    allocator->name = VESK_DERIVED_POOL_NAME;
    // With no table row, the pool is made large enough for the request that caused it: 40 MiB is
    // rounded up to 64 MiB, unless VESK_DERIVED_POOL_MINIMUM is larger. The minimum allocation
    // then scales with the pool but is capped.
    allocator->pool_size = larger(VESK_DERIVED_POOL_MINIMUM, power_of_two_at_least(size));
    allocator->minimum_allocation = smaller(allocator->pool_size / VESK_DERIVED_POOL_DIVISOR, VESK_DERIVED_MINIMUM_ALLOCATION);
}

// The range allocator in a block of the owner's allocator, wired to this allocator's pools.
static bool make_remote_allocator(vesk_buffer_allocator_t* allocator) {
    void* memory = vesk__allocate_aligned(owner_allocator(allocator), YORP_ALLOCATOR_SIZE, 16);
    // The remote pointer is still null at this point, so vesk__destroy_buffer_allocator skips it
    // when the caller unwinds.
    if (!memory) return false;
    yorp_allocator* remote = yorp_InitialiseAllocatorForRemote(memory);
    // Room for a vesk_buffer_t in each block header; block_buffer casts that area, so the
    // extension size must stay at least the size of the struct.
    yorp_SetBlockExtensionSize(remote, VESK_BUFFER_EXTENSION_SIZE);
    yorp_SetMinimumAllocationSize(remote, allocator->minimum_allocation);
    // The callbacks cast their user data back to this allocator. They are wired up before any pool
    // is added, since adding the first pool already depends on vesk__on_add_pool.
    remote->user_data = allocator;
    remote->owner = allocator;
    remote->size_callback = yorp__get_remote_size;
    remote->merge_next_callback = vesk__remote_merge_next_callback;
    remote->merge_prev_callback = vesk__remote_merge_prev_callback;
    remote->split_callback = vesk__on_split_block;
    remote->add_pool_callback = vesk__on_add_pool;
    remote->move_callback = vesk__on_reallocation_copy;
    allocator->remote = remote;
    return true;
}

// Returns null on failure with everything undone. With register_allocator false the key is not
// filed in the device map, so vesk__free_buffer_allocators will not find the allocator and the
// caller has to destroy it.
vesk_buffer_allocator_t* vesk__create_buffer_allocator(vesk_device_t* device, const vesk_buffer_info_t* info, uint64_t key,
                                                       const vesk_buffer_pool_key_t* pool_key, uint64_t size,
                                                       uint32_t memory_type_bits, bool register_allocator) {
    vesk_buffer_allocator_t* allocator =
        (vesk_buffer_allocator_t*)vesk__allocate(vesk__device_allocator(device), sizeof(vesk_buffer_allocator_t));
    if (!allocator) return nullptr;
    // The zeroed record lets vesk__destroy_buffer_allocator run on a half-built allocator: null
    // pointers, empty lists and a zero dedicated flag make it skip what was not made yet.
    memset(allocator, 0, sizeof(*allocator));
    allocator->header = vesk__object_word(vesk_struct_type_buffer_allocator);
    allocator->info = *info;
    allocator->device = device;
    allocator->pool_key = *pool_key;
    // Reads the device and the pool key, so both have to be set first.
    choose_pool_size(allocator, info, size);

    allocator->alignment = device->buffer_alignment ? device->buffer_alignment : 1;
    // Taking the larger of the two alignments satisfies both when they are powers of two, since
    // the larger is then a multiple of the smaller.
    if (info->image) allocator->alignment = larger(allocator->alignment, info->alignment);
    // The minimum must be a multiple of the alignment and no smaller than the range allocator's
    // own block minimum. For example, 1024 becomes 4096 under an alignment of 4096. This has to be
    // final before make_remote_allocator, which passes it on.
    allocator->minimum_allocation = round_up(larger(allocator->minimum_allocation, YORP_MINIMUM_BLOCK_SIZE), allocator->alignment);

    allocator->backend = device->platform->create_buffer_allocator_backend(device, nullptr, allocator->pool_size, info, memory_type_bits);
    if (!allocator->backend || !make_remote_allocator(allocator)) {
        vesk__destroy_buffer_allocator(allocator);
        return nullptr;
    }
    // Registration comes last, so lookups cannot find an allocator that is only partly set up.
    if (register_allocator && !vesk__map_insert(vesk__device_allocator(device), &device->buffer_allocators, key, allocator)) {
        vesk__destroy_buffer_allocator(allocator);
        return nullptr;
    }
    return allocator;
}

// A registered allocator's entry in the device map no longer names it (the leftover scan destroys
// registered allocators before the map itself is freed).
static void forget_registered(vesk_device_t* device, const vesk_buffer_allocator_t* allocator) {
    // The allocator does not store its key, so the values are searched for its pointer. The slot
    // is set to null rather than removed, which keeps the count and indices steady while
    // vesk__free_buffer_allocators walks the same list.
    vesk_map* map = &device->buffer_allocators;
    for (uint32_t i = 0; i < vesk__vec_count(map->values); ++i) {
        if (map->values[i] == allocator) map->values[i] = nullptr;
    }
}

// Accepts null and partly built allocators. The buffer records of its ranges sit in the header
// pools freed here, so any vesk_buffer_t pointer taken from this allocator is invalid afterwards.
void vesk__destroy_buffer_allocator(vesk_buffer_allocator_t* allocator) {
    if (!allocator) return;
    vesk_device_t* device = allocator->device;
    // Fetched up front because the allocator's fields are still needed to find it, and reused for
    // the pools, the lists and the range allocator.
    yorp_allocator* owner = owner_allocator(allocator);
    if (!allocator->dedicated) forget_registered(device, allocator);
    for (uint32_t i = 0; i < vesk__vec_count(allocator->pools); ++i) {
        vesk_device_memory_pool_t* pool = allocator->pools[i];
        // The backend is cleaned up while the pool record still exists, as the call takes the
        // record to find what to release.
        device->platform->cleanup_memory_pool_backend(pool);
        vesk__clear_object_header(pool);
        yorp_Free(owner, pool);
    }
    vesk__vec_free(owner, allocator->pools);
    // Header pools go as whole blocks; ranges still in use are not freed one by one.
    for (uint32_t i = 0; i < vesk__vec_count(allocator->header_pools); ++i) yorp_Free(owner, allocator->header_pools[i]);
    vesk__vec_free(owner, allocator->header_pools);
    if (allocator->backend) device->platform->cleanup_buffer_allocator_backend(allocator);
    if (allocator->dedicated) {
        device->dedicated_buffer_count--;
        // The total falls by pool_size, so whoever marks an allocator as dedicated must have added
        // that same figure and must not change pool_size afterwards.
        device->dedicated_buffer_bytes -= allocator->pool_size;
    }
    if (allocator->remote) yorp_Free(owner, allocator->remote);
    vesk__clear_object_header(allocator);
    // The record itself came from the device allocator in vesk__create_buffer_allocator, even when
    // a context owns the pools, so it goes back there and not to the owner.
    yorp_Free(vesk__device_allocator(device), allocator);
}

void vesk__free_buffer_allocators(vesk_device_t* device) {
    yorp_allocator* host = vesk__device_allocator(device);
    vesk_map* allocators = &device->buffer_allocators;
    // Allocators go before the map that lists them, since destroying one still searches that map.
    // Each destroyed allocator turns its slot to null, and the null check skips slots emptied
    // earlier.
    for (uint32_t i = 0; i < vesk__vec_count(allocators->values); ++i) {
        vesk_buffer_allocator_t* allocator = (vesk_buffer_allocator_t*)allocators->values[i];
        if (allocator) vesk__destroy_buffer_allocator(allocator);
    }
    vesk__map_free(host, allocators);
    for (uint32_t i = 0; i < vesk__vec_count(device->pool_sizes.values); ++i) {
        // The map holds pointers to separately allocated records, so these are released before the
        // map. Their names are not freed, as the table does not own them.
        if (device->pool_sizes.values[i]) yorp_Free(host, device->pool_sizes.values[i]);
    }
    vesk__map_free(host, &device->pool_sizes);
}

// ------------------------------------------------------------------------------------------------
// Adding pools
// ------------------------------------------------------------------------------------------------

uint64_t vesk__next_pool_size(const vesk_buffer_allocator_t* allocator, uint64_t size) {
    // A request as large as the usual pool size or larger gets a pool rounded up to fit it.
    uint64_t pool_size = allocator->pool_size > size ? allocator->pool_size : power_of_two_at_least(size);
    uint32_t pool_count = vesk__vec_count(allocator->pools);
    if (pool_count > 0) {
        // Later pools grow by the size of the last one, capped at the base size. With a 32 MiB
        // base and small requests the pools are 32, then 32 + 32 = 64, then 32 + min(64, 32) = 64
        // MiB again. A 100 MiB request after a 32 MiB pool gives 128 + 32 = 160 MiB.
        pool_size += smaller(allocator->pools[pool_count - 1]->size, pool_size);
    } else if (allocator->info.image) {
        // The first image pool is held to a cap, but the cap is raised to the rounded request
        // where needed so that the image still fits.
        pool_size = smaller(pool_size, larger(VESK_IMAGE_POOL_FIRST_CAP, power_of_two_at_least(size)));
    }
    return pool_size;
}

static void log_pool_failure(vesk_buffer_allocator_t* allocator, uint64_t size) {
    // Uses the same test as make_pool_memory, so the message names the kind of pool that was
    // attempted.
    if (allocator->info.usage != 0) {
        vesk__log(allocator->device, "Unable to allocate memory for buffer memory pool. Tried to allocate %llu.\n", (unsigned long long)size);
    } else {
        vesk__log(allocator->device, "Unable to allocate memory for image memory pool. Tried to allocate %llu.\n", (unsigned long long)size);
    }
}

// The pool's Vulkan side: one buffer over new memory (or bare memory for images), mapped when host visible.
static bool make_pool_memory(vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool, uint64_t size) {
    vesk_device_t* device = allocator->device;
    // Nonzero usage flags, not the image flag, select the buffer path.
    vesk_backend_result result = allocator->info.usage != 0
                                     ? device->platform->add_buffer_memory_pool(device, allocator->context, size, allocator, pool)
                                     : device->platform->create_image_memory_pool(device, allocator->context, size, allocator, pool);
    // Mind the opposite conventions: the pool creation calls report success as 1, while map_memory
    // below reports it as 0.
    if (result != 1) return false;
    if (allocator->info.memory_properties & vesk_memory_property_host_visible) {
        // Maps the size held in the pool record, which the backend may have changed from the
        // requested one. A failure leaves the memory in place for vesk__add_gpu_memory_pool to
        // clean up.
        if (device->platform->map_memory(pool, pool->size, 0) != 0) return false;
    }
    return true;
}

// Files the pool's ranges with the range allocator: a header pool whose first block covers it.
static bool add_header_pool(vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool) {
    yorp_allocator* owner = owner_allocator(allocator);
    // Sized from the recorded pool size, so the device memory must already exist when this runs.
    uint64_t bytes = yorp_CalculateRemoteBlockPoolSize(allocator->remote, pool->size);
    void* header_pool = vesk__allocate(owner, bytes);
    if (!header_pool) return false;
    // Listed before it is handed to the range allocator, so a failed push can be undone with a
    // plain free, before any block headers refer to the memory.
    if (!vesk__vec_push(owner, allocator->header_pools, header_pool)) {
        yorp_Free(owner, header_pool);
        return false;
    }
    if (!yorp_AddRemotePool(allocator->remote, header_pool, bytes, nullptr)) {
        // The entry was pushed just above and is therefore the last one. It is removed before the
        // free so that destroying the allocator does not free it a second time.
        vesk__vec_remove(allocator->header_pools, vesk__vec_count(allocator->header_pools) - 1);
        yorp_Free(owner, header_pool);
        return false;
    }
    return true;
}

// Returns 1 on success and 0 on failure. The out parameter may be null and is written on success
// alone, so callers should not read it after a 0.
int vesk__add_gpu_memory_pool(vesk_buffer_allocator_t* allocator, uint64_t size, vesk_device_memory_pool_t** out) {
    vesk_device_t* device = allocator->device;
    yorp_allocator* owner = owner_allocator(allocator);
    uint64_t pool_size = vesk__next_pool_size(allocator, size);
    // Ranges are filed below 4 GiB, so no pool may be larger than the limit: a request that needs
    // one is refused before any device memory is taken, and growth stops at the limit.
    if (pool_size > VESK_MAX_DEVICE_POOL_SIZE) pool_size = larger(VESK_MAX_DEVICE_POOL_SIZE, size);
    // After the clamp, the size is still above the limit only if the request itself is. A pool
    // that was merely growing has been cut down to the limit and passes.
    if (pool_size > VESK_MAX_DEVICE_POOL_SIZE) {
        log_pool_failure(allocator, pool_size);
        return 0;
    }

    vesk_device_memory_pool_t* pool = (vesk_device_memory_pool_t*)vesk__allocate(owner, sizeof(vesk_device_memory_pool_t));
    if (!pool) return 0;
    memset(pool, 0, sizeof(*pool));
    pool->header = vesk__object_word(vesk_struct_type_device_memory_pool);
    pool->device = device;
    pool->allocator = allocator;
    pool->backend = device->platform->new_memory_pool_backend(allocator);
    pool->size = pool_size; // the backend records the size the memory actually has
    pool->minimum_allocation = allocator->minimum_allocation;
    // The push comes last in the chain, so on any failure here the pool is not in the list and
    // this function still owns it. After a successful push, vesk__destroy_buffer_allocator is the
    // one that frees it.
    if (!pool->backend || !make_pool_memory(allocator, pool, pool_size) ||
        !vesk__vec_push(owner, allocator->pools, pool)) {
        log_pool_failure(allocator, pool_size);
        // This also releases device memory that was created before a failed mapping or a failed
        // push.
        if (pool->backend) device->platform->cleanup_memory_pool_backend(pool);
        vesk__clear_object_header(pool);
        yorp_Free(owner, pool);
        return 0;
    }
    if (!add_header_pool(allocator, pool)) {
        // The pool stays in the list, so the allocator still frees it, but holds no ranges.
        return 0;
    }
    if (out) *out = pool;
    return 1;
}
