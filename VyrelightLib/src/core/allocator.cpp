// Two-level segregated-fit block allocator (see allocator.h for the block and pool layout).
//
// Sections:
//   [SECTION] Spin lock and block helpers
//   [SECTION] Size classes and the free lists
//   [SECTION] Search, split and merge
//   [SECTION] Setting up and pools
//   [SECTION] Allocating and freeing
//   [SECTION] Safe copies, walks and reports
//   [SECTION] Default and remote callbacks
//   [SECTION] Linear allocator
//
// Invariants kept by every operation below (the tests walk the pools to check them):
// - every free block is in exactly one free list, filed by the block-size callback's result;
// - bit 0 of a size word is set exactly while the block is free, and bit 1 exactly while the
//   physical block before it is free;
// - total_free_size is the sum of the free blocks' sizes and blocks_free their number;
// - no two free blocks are physical neighbours: freeing, trimming and promoting merge with free
//   neighbours, so a pool with nothing allocated is always one free block;
// - a pool's first header starts 8 bytes before the pool; its previous-physical word is never
//   read or written (for the first pool it is the control block's reserved_tail).

#include <immintrin.h>
#include <sched.h>
#include <sys/single_threaded.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "vyrelight.h"

static_assert(sizeof(vyr_header) == 32, "a header is two words plus the two free-list links");
static_assert(offsetof(vyr_header, prev_free_block) == VYR_BLOCK_HEADER_SIZE, "links start at the user pointer");
static_assert(offsetof(vyr_allocator, reserved_tail) + sizeof(uint64_t) == sizeof(vyr_allocator),
              "reserved_tail must be the control block's last 8 bytes: the first pool's header overlaps it");

// ------------------------------------------------------------------------------------------------
// [SECTION] Spin lock and block helpers
// ------------------------------------------------------------------------------------------------

// Contended path: the compare-and-swap failed once.
static void spin_lock_slow(uint32_t* lock) {
    uint32_t backoff = 1;
    uint32_t long_waits = 0;
    for (;;) {
        // Wait on plain loads, so the cache line stays shared until the holder lets go, pausing
        // longer each time it is still held: waiters that do not all rush the word at once let the
        // lock pass with far fewer cache-line transfers under contention. A holder that stays away
        // (preempted, or adding a host pool) is waited out with the processor given away.
        while (__atomic_load_n(lock, __ATOMIC_RELAXED) != 0) {
            for (uint32_t i = 0; i < backoff; ++i) _mm_pause();
            if (backoff < 1024) {
                backoff <<= 1;
            } else if (++long_waits > 16) {
                sched_yield();
            }
        }
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(lock, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    }
}

// While the process has a single thread (glibc clears the flag for good when a second one starts)
// nobody can contend, so the word is set without the locked instruction, as glibc's own malloc does.
static inline void take_lock(uint32_t* lock) {
    if (__libc_single_threaded) {
        __atomic_store_n(lock, 1u, __ATOMIC_RELAXED);
        return;
    }
    uint32_t expected = 0;
    if (__builtin_expect(__atomic_compare_exchange_n(lock, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED), 1)) return;
    spin_lock_slow(lock);
}

static inline void release_lock(uint32_t* lock) {
    __atomic_store_n(lock, 0u, __ATOMIC_RELEASE);
}

void vyr__spin_lock(uint32_t* lock) {
    take_lock(lock);
}

void vyr__spin_unlock(uint32_t* lock) {
    release_lock(lock);
}

static inline uint64_t round_up_8(uint64_t n) {
    return (n + 7) & ~7ull;
}

static inline uint64_t round_up(uint64_t n, uint64_t alignment) {
    return (n + alignment - 1) & ~(alignment - 1);
}

uint64_t vyr__block_size(vyr_header* block) {
    return block->size & ~VYR_BLOCK_FLAG_BITS;
}

bool vyr__block_is_free(vyr_header* block) {
    return (block->size & VYR_BLOCK_FREE_BIT) != 0;
}

void* vyr__block_user_ptr(vyr_header* block) {
    return (char*)block + VYR_BLOCK_HEADER_SIZE;
}

static inline vyr_header* header_of(void* user_pointer) {
    return (vyr_header*)((char*)user_pointer - VYR_BLOCK_HEADER_SIZE);
}

vyr_header* vyr__next_physical_block(vyr_header* block) {
    return (vyr_header*)((char*)block + VYR_BLOCK_HEADER_SIZE + vyr__block_size(block));
}

vyr_header* vyr__pool_first_block(void* pool) {
    // The first header starts 8 bytes before the pool so that its size word lies at the pool's start.
    return (vyr_header*)((char*)pool - sizeof(void*));
}

// Sets a block's size and keeps its two flag bits.
static inline void set_block_size(vyr_header* block, uint64_t size) {
    block->size = size | (block->size & VYR_BLOCK_FLAG_BITS);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Size classes and the free lists
// ------------------------------------------------------------------------------------------------

// Maps a filing size to its first- and second-level class. False for 4 GiB and more (class 32+).
static inline bool map_size(uint64_t n, uint32_t* f, uint32_t* s) {
    if (n < 64) {
        *f = 0;
        *s = (uint32_t)(n / 8);
        return true;
    }
    uint32_t fl = 63u - (uint32_t)__builtin_clzll(n);
    if (fl >= VYR_FIRST_LEVEL_COUNT) return false;
    *f = fl;
    *s = (uint32_t)((n ^ (1ull << fl)) >> (fl - 5));
    return true;
}

// The size a block is filed by; the default callback is done in place (it runs on every list change).
static inline uint64_t filing_size(vyr_allocator* allocator, vyr_header* block) {
    if (allocator->get_block_size == vyr__block_size) return block->size & ~VYR_BLOCK_FLAG_BITS;
    return allocator->get_block_size(block);
}

// The class a free block is filed in. A remote block with a nonsensical remote size (4 GiB or
// more) is filed in the top list rather than indexing past the arrays.
static inline void map_filing(vyr_allocator* allocator, vyr_header* block, uint32_t* f, uint32_t* s) {
    if (!map_size(filing_size(allocator, block), f, s)) {
        *f = VYR_FIRST_LEVEL_COUNT - 1;
        *s = VYR_SECOND_LEVEL_COUNT - 1;
    }
}

static void insert_free_block(vyr_allocator* allocator, vyr_header* block) {
    uint32_t f, s;
    map_filing(allocator, block, &f, &s);
    vyr_header* null_block = &allocator->null_block;
    vyr_header* head = allocator->segregated_lists[f][s];
    block->prev_free_block = null_block;
    block->next_free_block = head;
    if (head != null_block) head->prev_free_block = block; // the null block's links stay on itself
    allocator->segregated_lists[f][s] = block;
    allocator->first_level_bitmap |= 1ull << f;
    allocator->second_level_bitmaps[f] |= 1u << s;
    block->size |= VYR_BLOCK_FREE_BIT;
    vyr__next_physical_block(block)->size |= VYR_PREV_FREE_BIT;
    allocator->total_free_size += vyr__block_size(block);
    allocator->blocks_free++;
}

// Takes a block out of list (f, s), clearing the list's bits when it empties. Flags and totals are
// the caller's.
static inline void unlink_free_block(vyr_allocator* allocator, vyr_header* block, uint32_t f, uint32_t s) {
    vyr_header* null_block = &allocator->null_block;
    vyr_header* prev = block->prev_free_block;
    vyr_header* next = block->next_free_block;
    if (next != null_block) next->prev_free_block = prev;
    if (prev != null_block) {
        prev->next_free_block = next;
    } else {
        allocator->segregated_lists[f][s] = next; // only a list's head has the null block before it
        if (next == null_block) {
            allocator->second_level_bitmaps[f] &= ~(1u << s);
            if (allocator->second_level_bitmaps[f] == 0) allocator->first_level_bitmap &= ~(1ull << f);
        }
    }
}

// Puts `replacement` where `old` stands in list (f, s): same neighbours, same bits. Used when a
// split or a merge leaves a free block in the class it was in, saving an unlink and a relink.
static inline void replace_free_block(vyr_allocator* allocator, vyr_header* old, vyr_header* replacement, uint32_t f,
                                      uint32_t s) {
    vyr_header* null_block = &allocator->null_block;
    vyr_header* prev = old->prev_free_block;
    vyr_header* next = old->next_free_block;
    replacement->prev_free_block = prev;
    replacement->next_free_block = next;
    if (prev != null_block) {
        prev->next_free_block = replacement;
    } else {
        allocator->segregated_lists[f][s] = replacement;
    }
    if (next != null_block) next->prev_free_block = replacement;
}

static void remove_free_block(vyr_allocator* allocator, vyr_header* block) {
    uint32_t f, s;
    map_filing(allocator, block, &f, &s);
    unlink_free_block(allocator, block, f, s);
    block->size &= ~VYR_BLOCK_FREE_BIT;
    vyr__next_physical_block(block)->size &= ~VYR_PREV_FREE_BIT;
    allocator->total_free_size -= vyr__block_size(block);
    allocator->blocks_free--;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Search, split and merge
// ------------------------------------------------------------------------------------------------

// Cuts `block` (in use, out of the lists) behind `keep` bytes when the rest is worth a block:
// its size less the extension must exceed keep + extension + 32. Returns the remainder (not yet
// filed) or null when the block stays whole.
static vyr_header* split_block(vyr_allocator* allocator, vyr_header* block, uint64_t size, uint64_t remote_size) {
    uint64_t extension = allocator->block_extension_size;
    uint64_t block_size = vyr__block_size(block);
    if (block_size <= size + 2 * extension + 32) return nullptr;
    uint64_t keep = size + extension;
    vyr_header* remainder = (vyr_header*)((char*)block + VYR_BLOCK_HEADER_SIZE + keep);
    remainder->prev_physical_block = block;
    remainder->size = block_size - keep - VYR_BLOCK_HEADER_SIZE; // flags clear: the block before is in use
    set_block_size(block, keep);
    vyr__next_physical_block(remainder)->prev_physical_block = remainder;
    if (allocator->split_callback != vyr__null_split_callback) allocator->split_callback(allocator->user_data, block, remainder, remote_size);
    return remainder;
}

// Callers hold the spin lock. `size` is the local size, already rounded; a non-zero remote size is
// the filing size of remote allocators.
static vyr_header* find_free_block(vyr_allocator* allocator, uint64_t size, uint64_t remote_size) {
    uint64_t filing_size = remote_size ? remote_size : size;
    uint32_t f, s;
    if (!map_size(filing_size, &f, &s)) return nullptr;
    vyr_header* null_block = &allocator->null_block;

    // Only the head of the exact list is looked at; a block from its own class is never split
    // (it exceeds the request by less than 1/32 of it).
    vyr_header* block = allocator->segregated_lists[f][s];
    if (block != null_block && ::filing_size(allocator, block) >= filing_size) {
        remove_free_block(allocator, block);
        allocator->blocks_in_use++;
        return block;
    }

    // The first non-empty list above (f, s): a higher list of this class, else the lowest list of
    // the next non-empty class.
    uint32_t above = s < VYR_SECOND_LEVEL_COUNT - 1 ? allocator->second_level_bitmaps[f] & (~0u << (s + 1)) : 0;
    if (above) {
        s = (uint32_t)__builtin_ctz(above);
    } else {
        uint64_t classes_above = allocator->first_level_bitmap & (~0ull << (f + 1));
        if (!classes_above) return nullptr;
        f = (uint32_t)__builtin_ctzll(classes_above);
        s = (uint32_t)__builtin_ctz(allocator->second_level_bitmaps[f]);
    }
    block = allocator->segregated_lists[f][s];

    // The block's class is (f, s). Its list links sit in its first user bytes, which the split
    // (writing the remainder's header behind the kept bytes) does not touch.
    uint64_t block_size = vyr__block_size(block);
    vyr_header* remainder = split_block(allocator, block, size, remote_size);
    uint32_t rf, rs;
    if (remainder) map_filing(allocator, remainder, &rf, &rs);
    if (remainder && rf == f && rs == s) {
        // The remainder stays in the block's class (the usual case when a large block is cut):
        // it takes the block's place in the list.
        replace_free_block(allocator, block, remainder, f, s);
        remainder->size |= VYR_BLOCK_FREE_BIT; // the block after it keeps its bit 1
        allocator->total_free_size -= block_size - vyr__block_size(remainder);
    } else {
        unlink_free_block(allocator, block, f, s);
        allocator->total_free_size -= block_size;
        allocator->blocks_free--;
        if (remainder) {
            insert_free_block(allocator, remainder);
        } else {
            vyr__next_physical_block(block)->size &= ~VYR_PREV_FREE_BIT;
        }
    }
    block->size &= ~VYR_BLOCK_FREE_BIT;
    allocator->blocks_in_use++;
    return block;
}

// Takes a free block out of the totals but leaves it linked, noting its class first (a merge
// callback may change a remote size): the merged result may take its place in the list.
static inline vyr_header* hold_free_block(vyr_allocator* allocator, vyr_header* block, uint32_t* f, uint32_t* s) {
    map_filing(allocator, block, f, s);
    allocator->total_free_size -= vyr__block_size(block);
    allocator->blocks_free--;
    return block;
}

// Merges a block that has just become free (not in a list, bit 0 clear) with its free physical
// neighbours and files the result. When the result stays in the class of a neighbour it absorbed,
// it takes that neighbour's place in its list. The caller holds the lock.
static void release_block(vyr_allocator* allocator, vyr_header* block) {
    vyr_header* reuse = nullptr; // a free neighbour still linked in list (f, s), left out of the totals
    uint32_t f = 0, s = 0;
    if (block->size & VYR_PREV_FREE_BIT) {
        vyr_header* prev = block->prev_physical_block;
        reuse = hold_free_block(allocator, prev, &f, &s);
        if (allocator->merge_prev_callback != vyr__null_merge_callback) allocator->merge_prev_callback(allocator->user_data, prev, block);
        set_block_size(prev, vyr__block_size(prev) + vyr__block_size(block) + VYR_BLOCK_HEADER_SIZE);
        vyr__next_physical_block(prev)->prev_physical_block = prev;
        block->prev_physical_block = nullptr;
        block->size = 0;
        block = prev; // keeps its bit 0 and its list links
    }
    vyr_header* next = vyr__next_physical_block(block);
    if (next->size & VYR_BLOCK_FREE_BIT) {
        if (reuse) {
            remove_free_block(allocator, next);
        } else {
            reuse = hold_free_block(allocator, next, &f, &s);
        }
        if (allocator->merge_next_callback != vyr__null_merge_callback) allocator->merge_next_callback(allocator->user_data, block, next);
        set_block_size(block, vyr__block_size(block) + vyr__block_size(next) + VYR_BLOCK_HEADER_SIZE);
        vyr__next_physical_block(block)->prev_physical_block = block;
        next->prev_physical_block = nullptr; // its list links, further on, stay readable
        next->size = 0;
    }
    if (reuse) {
        uint32_t nf, ns;
        map_filing(allocator, block, &nf, &ns);
        if (nf == f && ns == s) {
            if (reuse != block) replace_free_block(allocator, reuse, block, f, s);
            block->size |= VYR_BLOCK_FREE_BIT;
            vyr__next_physical_block(block)->size |= VYR_PREV_FREE_BIT;
            allocator->total_free_size += vyr__block_size(block);
            allocator->blocks_free++;
            return;
        }
        unlink_free_block(allocator, reuse, f, s);
        block->size &= ~VYR_BLOCK_FREE_BIT; // insert sets it again
    }
    insert_free_block(allocator, block);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Setting up and pools
// ------------------------------------------------------------------------------------------------

void vyr__set_default_allocator_callbacks(vyr_allocator* allocator) {
    allocator->get_block_size = vyr__block_size;
    allocator->merge_next_callback = vyr__null_merge_callback;
    allocator->merge_prev_callback = vyr__null_merge_callback;
    allocator->split_callback = vyr__null_split_callback;
    allocator->add_pool_callback = vyr__null_add_pool_callback;
    allocator->unable_to_reallocate_callback = vyr__null_unable_to_reallocate_callback;
}

vyr_allocator* vyr_InitialiseAllocator(void* memory) {
    if (!memory) return nullptr;
    vyr_allocator* allocator = (vyr_allocator*)memory;
    memset(allocator, 0, sizeof(vyr_allocator));
    allocator->null_block.prev_free_block = &allocator->null_block;
    allocator->null_block.next_free_block = &allocator->null_block;
    for (uint32_t f = 0; f < VYR_FIRST_LEVEL_COUNT; ++f)
        for (uint32_t s = 0; s < VYR_SECOND_LEVEL_COUNT; ++s) allocator->segregated_lists[f][s] = &allocator->null_block;
    allocator->minimum_allocation_size = VYR_MINIMUM_BLOCK_SIZE;
    vyr__set_default_allocator_callbacks(allocator);
    return allocator;
}

vyr_allocator* vyr_InitialiseAllocatorWithPool(void* memory, size_t size) {
    if (!memory || size < sizeof(vyr_allocator) + 8) return nullptr;
    vyr_allocator* allocator = vyr_InitialiseAllocator(memory);
    if (!vyr_AddPool(allocator, vyr_GetPool(allocator), size - sizeof(vyr_allocator))) return nullptr;
    return allocator;
}

vyr_allocator* vyr_InitialiseAllocatorForRemote(void* memory) {
    vyr_allocator* allocator = vyr_InitialiseAllocator(memory);
    if (!allocator) return nullptr;
    allocator->get_block_size = vyr__get_remote_size;
    allocator->merge_next_callback = vyr__remote_merge_next_callback;
    allocator->merge_prev_callback = vyr__remote_merge_prev_callback;
    return allocator;
}

size_t vyr_AllocatorSize(void) {
    return sizeof(vyr_allocator);
}

void* vyr_GetPool(vyr_allocator* allocator) {
    return (char*)allocator + sizeof(vyr_allocator);
}

void vyr_SetMinimumAllocationSize(vyr_allocator* allocator, uint64_t size) {
    allocator->minimum_allocation_size = size > VYR_MINIMUM_BLOCK_SIZE ? size : VYR_MINIMUM_BLOCK_SIZE;
}

void vyr_SetBlockExtensionSize(vyr_allocator* allocator, uint64_t size) {
    allocator->block_extension_size = round_up_8(size);
}

void* vyr_AddPool(vyr_allocator* allocator, void* memory, size_t size) {
    if (!allocator || !memory || size < VYR_POOL_OVERHEAD + VYR_MINIMUM_BLOCK_SIZE) return nullptr;
    uint64_t block_size = (size - VYR_POOL_OVERHEAD) & ~7ull;
    // One block can describe less than 4 GiB; the bytes of a bigger pool past that stay unused.
    if (block_size > VYR_MAXIMUM_BLOCK_SIZE) block_size = VYR_MAXIMUM_BLOCK_SIZE;

    take_lock(&allocator->lock);
    vyr_header* block = vyr__pool_first_block(memory);
    block->size = block_size; // its previous-physical word lies outside the pool and is not touched
    vyr_header* sentinel = vyr__next_physical_block(block);
    sentinel->prev_physical_block = block;
    sentinel->size = 0;
    insert_free_block(allocator, block);
    allocator->total_pool_size += block_size + VYR_POOL_OVERHEAD;
    release_lock(&allocator->lock);
    return memory;
}

void* vyr_AddRemotePool(vyr_allocator* allocator, void* block_memory, size_t block_memory_size) {
    // The callback writes the first block's extension, so the block must hold one.
    if (!allocator || !block_memory ||
        block_memory_size < VYR_POOL_OVERHEAD + VYR_MINIMUM_BLOCK_SIZE + allocator->block_extension_size)
        return nullptr;
    allocator->add_pool_callback(allocator->user_data, (char*)block_memory + VYR_POOL_OVERHEAD);
    return vyr_AddPool(allocator, block_memory, block_memory_size);
}

size_t vyr_CalculateRemoteBlockPoolSize(vyr_allocator* allocator, uint64_t remote_pool_size) {
    return (allocator->block_extension_size + 32) * (remote_pool_size / allocator->minimum_allocation_size) + 16;
}

bool vyr_RemovePool(vyr_allocator* allocator, void* pool) {
    if (!allocator || !pool) return false;
    take_lock(&allocator->lock);
    vyr_header* block = vyr__pool_first_block(pool);
    bool removable = vyr__block_is_free(block) && vyr__block_size(vyr__next_physical_block(block)) == 0;
    if (removable) {
        remove_free_block(allocator, block);
        allocator->total_pool_size -= vyr__block_size(block) + VYR_POOL_OVERHEAD;
    }
    release_lock(&allocator->lock);
    return removable;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Allocating and freeing
// ------------------------------------------------------------------------------------------------

void* vyr__allocate(vyr_allocator* allocator, size_t size, uint64_t remote_size) {
    if (!allocator || size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint64_t local = round_up_8(size);
    if (local < VYR_MINIMUM_BLOCK_SIZE) local = VYR_MINIMUM_BLOCK_SIZE;
    take_lock(&allocator->lock);
    vyr_header* block = find_free_block(allocator, local, remote_size);
    release_lock(&allocator->lock);
    return block ? vyr__block_user_ptr(block) : nullptr;
}

void* vyr_Allocate(vyr_allocator* allocator, size_t size) {
    return vyr__allocate(allocator, size, 0);
}

void* vyr_AllocateRemote(vyr_allocator* allocator, uint64_t remote_size) {
    if (!allocator) return nullptr;
    uint64_t unit = allocator->minimum_allocation_size;
    uint64_t r = remote_size > unit ? remote_size : unit;
    if (r > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint64_t local = (allocator->block_extension_size + 16) * (r / unit);
    if (local > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    void* user = vyr__allocate(allocator, local, r);
    return user ? (char*)user + VYR_BLOCK_HEADER_SIZE : nullptr;
}

void* vyr_AllocateAligned(vyr_allocator* allocator, size_t size, size_t alignment) {
    if (!allocator || alignment < 8 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (size > VYR_MAXIMUM_BLOCK_SIZE || alignment > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint64_t minimum = allocator->minimum_allocation_size;
    uint64_t rounded = round_up(size, alignment);
    if (rounded < minimum) rounded = round_up_8(minimum);
    uint64_t search = rounded;
    if (alignment > 8) {
        // Room to move the start to an aligned address with a free block of at least 32 bytes before it.
        search = round_up(rounded + alignment + 32, alignment);
        if (search < minimum) search = round_up_8(minimum);
    }
    if (rounded > VYR_MAXIMUM_BLOCK_SIZE || search > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;

    take_lock(&allocator->lock);
    vyr_header* block = find_free_block(allocator, search, 0);
    if (!block) {
        release_lock(&allocator->lock);
        return nullptr;
    }
    uintptr_t user = (uintptr_t)vyr__block_user_ptr(block);
    uintptr_t aligned = (uintptr_t)round_up(user, alignment);
    uint64_t gap = aligned - user;
    if (gap > 0 && gap < 32) {
        // Too small to hold a free block: move on to the next aligned address at least 32 bytes on.
        uintptr_t step = user + 32 - aligned;
        if (step < alignment) step = alignment;
        gap = round_up(aligned + step, alignment) - user;
    }
    if (gap == 0) {
        release_lock(&allocator->lock);
        return (void*)user;
    }
    // The leading gap becomes a free block of gap - 16 bytes; the aligned block takes the rest.
    vyr_header* aligned_block = (vyr_header*)((char*)block + gap);
    aligned_block->prev_physical_block = block;
    aligned_block->size = vyr__block_size(block) - gap; // in use; bit 1 is set when the gap is filed
    vyr__next_physical_block(aligned_block)->prev_physical_block = aligned_block;
    set_block_size(block, gap - VYR_BLOCK_HEADER_SIZE);
    release_block(allocator, block); // the gap is not counted as a block in use
    release_lock(&allocator->lock);
    return (void*)(user + gap);
}

bool vyr_Free(vyr_allocator* allocator, void* pointer) {
    if (!allocator || !pointer) return false;
    vyr_header* block = header_of(pointer);
    take_lock(&allocator->lock);
    if (vyr__block_is_free(block)) {
        // Already free: freeing it again would file it twice and corrupt the lists.
        VYR_ASSERT(!"vyr_Free: block already free");
        release_lock(&allocator->lock);
        return false;
    }
    allocator->blocks_in_use--;
    release_block(allocator, block);
    release_lock(&allocator->lock);
    return true;
}

bool vyr_FreeRemote(vyr_allocator* allocator, void* extension) {
    if (!extension) return false;
    return vyr_Free(allocator, vyr_AllocationFromExtensionPtr(extension));
}

void* vyr_BlockUserExtensionPtr(vyr_header* header) {
    return (char*)header + 2 * VYR_BLOCK_HEADER_SIZE;
}

void* vyr_AllocationFromExtensionPtr(void* extension) {
    return (char*)extension - VYR_BLOCK_HEADER_SIZE;
}

void* vyr_Reallocate(vyr_allocator* allocator, void* pointer, size_t size) {
    if (!allocator) return nullptr;
    if (!pointer) return vyr__allocate(allocator, size, 0);
    if (size == 0) {
        vyr_Free(allocator, pointer);
        return nullptr;
    }
    if (size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint64_t needed = round_up_8(size);
    if (needed < allocator->minimum_allocation_size) needed = round_up_8(allocator->minimum_allocation_size);
    if (needed > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;

    vyr_header* block = header_of(pointer);
    take_lock(&allocator->lock);
    if (vyr__block_is_free(block)) {
        release_lock(&allocator->lock);
        return nullptr;
    }
    uint64_t current = vyr__block_size(block);

    // Grow in place into a free next block when the two together are big enough.
    vyr_header* next = vyr__next_physical_block(block);
    if (needed > current && (next->size & VYR_BLOCK_FREE_BIT) && vyr__block_size(next) + current >= needed) {
        remove_free_block(allocator, next);
        if (allocator->merge_next_callback != vyr__null_merge_callback) allocator->merge_next_callback(allocator->user_data, block, next);
        current += vyr__block_size(next) + VYR_BLOCK_HEADER_SIZE;
        set_block_size(block, current);
        vyr__next_physical_block(block)->prev_physical_block = block;
        next->prev_physical_block = nullptr;
        next->size = 0;
    }

    if (needed <= current) {
        // Trim: a worthwhile tail goes back to the free lists, merged with a free block behind it.
        vyr_header* remainder = split_block(allocator, block, needed, 0);
        if (remainder) release_block(allocator, remainder);
        release_lock(&allocator->lock);
        return pointer;
    }

    vyr_header* moved = find_free_block(allocator, needed, 0);
    if (!moved) {
        release_lock(&allocator->lock);
        return nullptr;
    }
    memcpy(vyr__block_user_ptr(moved), pointer, size < current ? size : current);
    allocator->unable_to_reallocate_callback(allocator->user_data, block, moved);
    release_lock(&allocator->lock);
    vyr_Free(allocator, pointer);
    return vyr__block_user_ptr(moved);
}

void* vyr_PromoteLinearBlock(vyr_allocator* allocator, void* pointer, size_t used_size) {
    if (!allocator || !pointer || used_size < 16) return nullptr;
    uint64_t kept = used_size > VYR_MAXIMUM_BLOCK_SIZE ? VYR_MAXIMUM_BLOCK_SIZE : round_up_8(used_size);
    vyr_header* block = header_of(pointer);
    take_lock(&allocator->lock);
    if (vyr__block_is_free(block)) {
        release_lock(&allocator->lock);
        return nullptr;
    }
    uint64_t minimum_tail = allocator->minimum_allocation_size > 16 ? allocator->minimum_allocation_size : 16;
    uint64_t block_size = vyr__block_size(block);
    if (block_size >= kept + VYR_BLOCK_HEADER_SIZE + minimum_tail) {
        vyr_header* tail = (vyr_header*)((char*)pointer + kept);
        tail->prev_physical_block = block;
        tail->size = block_size - kept - VYR_BLOCK_HEADER_SIZE;
        set_block_size(block, kept);
        vyr__next_physical_block(tail)->prev_physical_block = tail;
        release_block(allocator, tail);
    }
    release_lock(&allocator->lock);
    return pointer;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Safe copies, walks and reports
// ------------------------------------------------------------------------------------------------

bool vyr_SafeCopy(void* destination, const void* source, size_t length) {
    if (!destination) return false;
    if (length > vyr__block_size(header_of(destination))) return false;
    memcpy(destination, source, length);
    return true;
}

// True when [destination, destination + length) ends inside the allocation `block` names.
static bool range_ends_in_block(void* block, void* destination, size_t length) {
    if (!block || !destination) return false;
    uintptr_t end = (uintptr_t)block + vyr__block_size(header_of(block));
    uintptr_t start = (uintptr_t)destination;
    return start <= end && length <= end - start;
}

bool vyr_SafeCopyBlock(void* block, void* destination, const void* source, size_t length) {
    if (!range_ends_in_block(block, destination, length)) return false;
    memcpy(destination, source, length);
    return true;
}

bool vyr_SafeMemset(void* block, void* destination, int value, size_t length) {
    if (!range_ends_in_block(block, destination, length)) return false;
    memset(destination, value, length);
    return true;
}

void vyr_VerifyPool(vyr_allocator* allocator, void* pool) {
    for (vyr_header* block = vyr__pool_first_block(pool); vyr__block_size(block) != 0;
         block = vyr__next_physical_block(block))
        (void)allocator->get_block_size(block);
}

void vyr_CreateMemorySnapshot(vyr_memory_snapshot* snapshot, void* pool) {
    memset(snapshot, 0, sizeof(*snapshot));
    for (vyr_header* block = vyr__pool_first_block(pool); vyr__block_size(block) != 0;
         block = vyr__next_physical_block(block)) {
        if (vyr__block_is_free(block)) {
            snapshot->free_blocks++;
            snapshot->free_size += vyr__block_size(block);
        } else {
            snapshot->blocks_in_use++;
            snapshot->used_size += vyr__block_size(block);
        }
    }
}

static const char* block_type_name(void* allocation, uint64_t size_word) {
    static const char* const kind_names[] = {
        "effect_library", "stage", "stream", "animation_mananger",
        "effect_descriptor", "gpu_shapes", "package", "effect_template",
    };
    uint32_t tag;
    memcpy(&tag, allocation, sizeof(tag));
    if ((tag & 0xFFFFu) == VYR_TAG_BASE) {
        uint32_t kind = tag >> 16;
        return kind < 8 ? kind_names[kind] : "UNKNOWN";
    }
    return size_word == 2 ? "Dummy Block In Allocator, ignore" : "UNKNOWN";
}

void vyr__print_block_info(vyr_allocator* allocator, void* allocation, uint64_t size_word) {
    printf("Allocation: %p, size: %zu, offset: %zi, type: %s\n", allocation, (size_t)size_word,
           (ptrdiff_t)((char*)allocation - (char*)allocator), block_type_name(allocation, size_word));
}

uint64_t vyrGetNextPower(uint64_t n) {
    if (n == 0) return 1;
    uint32_t top = 63u - (uint32_t)__builtin_clzll(n);
    return top >= 63 ? 0 : 1ull << (top + 1); // 0: no power of two above 2^63 fits in 64 bits
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Default and remote callbacks
// ------------------------------------------------------------------------------------------------

// A remote block's extension: its remote size, then its remote offset.
static inline uint64_t* remote_words(vyr_header* block) {
    return (uint64_t*)vyr_BlockUserExtensionPtr(block);
}

uint64_t vyr__get_remote_size(vyr_header* block) {
    return remote_words(block)[0];
}

void vyr__null_merge_callback(void*, vyr_header*, vyr_header*) {}

void vyr__remote_merge_next_callback(void*, vyr_header* kept, vyr_header* absorbed) {
    remote_words(kept)[0] += remote_words(absorbed)[0];
    remote_words(absorbed)[0] = 0;
    remote_words(absorbed)[1] = 0;
}

void vyr__remote_merge_prev_callback(void*, vyr_header* kept, vyr_header* absorbed) {
    remote_words(kept)[0] += remote_words(absorbed)[0];
    remote_words(absorbed)[0] = 0;
    remote_words(absorbed)[1] = 0;
}

void vyr__null_split_callback(void*, vyr_header*, vyr_header*, uint64_t) {}

void vyr__null_add_pool_callback(void*, void*) {}

void vyr__null_unable_to_reallocate_callback(void*, vyr_header*, vyr_header*) {}

// ------------------------------------------------------------------------------------------------
// [SECTION] Linear allocator
// ------------------------------------------------------------------------------------------------

bool vyr_InitialiseLinearAllocator(vyr_linear_allocator* linear, void* data, uint64_t capacity) {
    memset(linear, 0, sizeof(*linear));
    if (!data || capacity <= 16) return false;
    linear->data = data;
    linear->capacity = capacity;
    return true;
}

void* vyr_LinearAllocation(vyr_linear_allocator* linear, uint64_t size) {
    for (vyr_linear_allocator* block = linear; block; block = block->next) {
        if (!block->data) continue;
        uintptr_t data = (uintptr_t)block->data;
        uintptr_t aligned = (data + block->current_offset + 7) & ~(uintptr_t)7;
        uint64_t end = aligned - data;
        if (end <= block->capacity && size <= block->capacity - end) {
            block->current_offset = end + size;
            return (void*)aligned;
        }
    }
    return nullptr;
}

void vyr_ResetLinearAllocator(vyr_linear_allocator* linear) {
    for (; linear; linear = linear->next) linear->current_offset = 0;
}

uint64_t vyr_GetMarker(vyr_linear_allocator* linear) {
    return linear->current_offset;
}

void vyr_ResetToMarker(vyr_linear_allocator* linear, uint64_t marker) {
    linear->current_offset = marker;
}

void vyr_SetLinearAllocatorUserData(vyr_linear_allocator* linear, void* data) {
    linear->user_data = data;
}

void vyr_AddNextLinearAllocator(vyr_linear_allocator* linear, vyr_linear_allocator* next) {
    while (linear->next) linear = linear->next;
    linear->next = next;
}

uint64_t vyr_GetLinearAllocatorCapacity(vyr_linear_allocator* linear) {
    uint64_t capacity = 0;
    for (; linear; linear = linear->next) capacity += linear->capacity;
    return capacity;
}
