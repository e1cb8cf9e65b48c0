// The yorp block allocator: free lists, search and split, pools, allocate, aligned allocate, free
// with merging, reallocate and promotion (see yorp.h for the block and pool layout).
//
// Sections:
//   [SECTION] Spin lock
//   [SECTION] Free lists
//   [SECTION] Search, split, merge and trim
//   [SECTION] Setting up and pools
//   [SECTION] Allocating and freeing
//   [SECTION] Default callbacks
//
// Invariants every operation keeps (the tests walk the pools after each batch to check them):
// - each free block is in exactly one free list, the one its size callback's key maps to, and the
//   bitmaps mark exactly the non-empty lists;
// - bit 0 of a size word is set exactly while the block is free, bit 1 exactly while the physical
//   block before it is free;
// - no two free blocks are physical neighbours: freeing, trimming and promoting merge with free
//   neighbours, so a pool with nothing allocated is one free block (and can be removed);
// - the statistics equal what a walk of the pools counts.

#include <immintrin.h>
#include <sys/single_threaded.h>

#include "yorp/yorp_blocks.h"

#define YORP__MAXIMUM_BACKOFF 64 // pause instructions between looks at a held lock, at most

// ------------------------------------------------------------------------------------------------
// [SECTION] Spin lock
// ------------------------------------------------------------------------------------------------

void yorp__lock(yorp_allocator* allocator) {
    uint32_t* word = &allocator->lock;
    // While the process has one thread (glibc clears the flag for good when a second one starts)
    // nobody can contend, so the word is set without the locked instruction.
    if (__libc_single_threaded) {
        __atomic_store_n(word, 1u, __ATOMIC_RELAXED);
        return;
    }
    uint32_t backoff = 1;
    for (;;) {
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(word, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
        // Wait on plain loads so the cache line stays shared until the holder lets go, pausing
        // longer each round so that waiters do not all rush the word the moment it is released.
        while (__atomic_load_n(word, __ATOMIC_RELAXED) != 0) {
            for (uint32_t i = 0; i < backoff; ++i) _mm_pause();
            if (backoff < YORP__MAXIMUM_BACKOFF) backoff <<= 1;
        }
    }
}

void yorp__unlock(yorp_allocator* allocator) {
    __atomic_store_n(&allocator->lock, 0u, __ATOMIC_RELEASE);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Free lists
// ------------------------------------------------------------------------------------------------

// The key a block is filed under. Plain allocators' key is the body size, read here without the
// indirect call: filing and unlinking are the hottest paths of allocate and free.
static inline uint64_t size_key(yorp_allocator* allocator, yorp_header* block) {
    if (allocator->size_callback == yorp__block_size) return yorp__body(block);
    return allocator->size_callback(block);
}

void yorp__file_free_block(yorp_allocator* allocator, yorp_header* block) {
    uint32_t first, second;
    yorp__size_class(size_key(allocator, block), &first, &second);
    yorp_header* null_block = yorp__null(allocator);
    yorp_header* head = allocator->free_lists[first][second];
    yorp_free_links* links = yorp__links(block);
    links->prev_free_block = null_block;
    links->next_free_block = head;
    if (head != null_block) yorp__links(head)->prev_free_block = block;
    allocator->free_lists[first][second] = block;
    allocator->second_level_bitmaps[first] |= 1u << second;
    allocator->first_level_bitmap |= 1ull << first;

    block->size |= YORP_BLOCK_FREE;
    yorp__next(block)->size |= YORP_PREVIOUS_BLOCK_FREE;
    allocator->stats.free_blocks++;
    allocator->stats.free_bytes += yorp__body(block);
}

void yorp__unlink_free_block(yorp_allocator* allocator, yorp_header* block) {
    uint32_t first, second;
    yorp__size_class(size_key(allocator, block), &first, &second);
    yorp_header* null_block = yorp__null(allocator);
    yorp_free_links* links = yorp__links(block);
    yorp_header* prev = links->prev_free_block;
    yorp_header* next = links->next_free_block;
    if (next != null_block) yorp__links(next)->prev_free_block = prev;
    if (prev != null_block) {
        yorp__links(prev)->next_free_block = next;
    } else {
        allocator->free_lists[first][second] = next;
        if (next == null_block) {
            allocator->second_level_bitmaps[first] &= ~(1u << second);
            if (allocator->second_level_bitmaps[first] == 0) allocator->first_level_bitmap &= ~(1ull << first);
        }
    }
    allocator->stats.free_blocks--;
    allocator->stats.free_bytes -= yorp__body(block);
}

void yorp__mark_used(yorp_allocator* allocator, yorp_header* block) {
    block->size &= ~YORP_BLOCK_FREE;
    yorp__next(block)->size &= ~YORP_PREVIOUS_BLOCK_FREE;
    block->allocator = allocator;
    allocator->stats.blocks_in_use++;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Search, split, merge and trim
// ------------------------------------------------------------------------------------------------

// The head of the lowest non-empty list that holds only blocks above the class (first, second).
static yorp_header* head_of_larger_class(yorp_allocator* allocator, uint32_t first, uint32_t second) {
    if (second + 1 < YORP_SECOND_LEVEL_COUNT) {
        uint32_t larger = allocator->second_level_bitmaps[first] & (~0u << (second + 1));
        if (larger) return allocator->free_lists[first][__builtin_ctz(larger)];
    }
    uint64_t larger_first = allocator->first_level_bitmap & (~0ull << (first + 1));
    if (!larger_first) return nullptr;
    uint32_t f = (uint32_t)__builtin_ctzll(larger_first);
    return allocator->free_lists[f][__builtin_ctz(allocator->second_level_bitmaps[f])];
}

yorp_header* yorp__carve_tail(yorp_allocator* allocator, yorp_header* block, uint64_t keep) {
    uint64_t body = yorp__body(block);
    yorp_header* tail = yorp__header_at((char*)block + YORP_BLOCK_HEADER_SIZE + keep);
    tail->prev_physical_block = block;
    tail->size = body - keep - YORP_BLOCK_HEADER_SIZE;
    tail->allocator = allocator;
    yorp__set_body(block, keep);
    yorp__next(tail)->prev_physical_block = tail;
    return tail;
}

void yorp__free_tail(yorp_allocator* allocator, yorp_header* tail) {
    // The tail may sit against a free block; merging keeps free neighbours from standing apart,
    // which would fragment the pool and keep it from ever being removed.
    if (yorp__is_free(yorp__next(tail))) yorp__absorb_next(allocator, tail);
    yorp__file_free_block(allocator, tail);
}

// Carves a new free block from the end of a block just taken off its list, when the rest can stand
// as a block: the block keeps `size` + E bytes of body. (A free block's successor is never free.)
static void split_found_block(yorp_allocator* allocator, yorp_header* block, uint64_t size, uint64_t key) {
    uint64_t extension = yorp__extension_size(allocator);
    uint64_t kept = size + extension;
    if (kept + extension + YORP_POOL_OVERHEAD >= yorp__body(block)) return;
    yorp_header* rest = yorp__carve_tail(allocator, block, kept);
    allocator->split_callback(allocator->user_data, block, rest, key);
    yorp__file_free_block(allocator, rest);
}

yorp_header* yorp__find_free_block(yorp_allocator* allocator, uint64_t size, uint64_t key) {
    uint64_t search_key = key ? key : size;
    if (search_key > YORP_MAXIMUM_SIZE_KEY || size > YORP_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint32_t first, second;
    yorp__size_class(search_key, &first, &second);

    // Exact-class shortcut: the head of the key's own class, taken whole when it is large enough.
    // Blocks of one class differ by less than 1/32 of its lower bound, which bounds the waste.
    yorp_header* head = allocator->free_lists[first][second];
    if (head != yorp__null(allocator) && size_key(allocator, head) >= search_key) {
        yorp__unlink_free_block(allocator, head);
        yorp__mark_used(allocator, head);
        return head;
    }

    yorp_header* block = head_of_larger_class(allocator, first, second);
    if (!block) return nullptr;
    yorp__unlink_free_block(allocator, block);
    split_found_block(allocator, block, size, key);
    yorp__mark_used(allocator, block);
    return block;
}

void yorp__absorb_next(yorp_allocator* allocator, yorp_header* block) {
    yorp_header* next = yorp__next(block);
    yorp__unlink_free_block(allocator, next);
    allocator->merge_next_callback(allocator->user_data, block, next);
    yorp__set_body(block, yorp__body(block) + yorp__body(next) + YORP_BLOCK_HEADER_SIZE);
    yorp_header* after = yorp__next(block);
    after->prev_physical_block = block;
    // The successor's "previous free" bit described the absorbed block; it now describes block.
    if (yorp__is_free(block)) {
        after->size |= YORP_PREVIOUS_BLOCK_FREE;
    } else {
        after->size &= ~YORP_PREVIOUS_BLOCK_FREE;
    }
    yorp__retire_header(next);
}

void yorp__release_block(yorp_allocator* allocator, yorp_header* block) {
    if (block->size & YORP_PREVIOUS_BLOCK_FREE) {
        yorp_header* prev = block->prev_physical_block;
        yorp__unlink_free_block(allocator, prev);
        allocator->merge_prev_callback(allocator->user_data, prev, block);
        yorp__set_body(prev, yorp__body(prev) + yorp__body(block) + YORP_BLOCK_HEADER_SIZE);
        yorp__next(prev)->prev_physical_block = prev;
        yorp__retire_header(block);
        block = prev;
    }
    if (yorp__is_free(yorp__next(block))) yorp__absorb_next(allocator, block);
    yorp__file_free_block(allocator, block);
}

void yorp__trim_block(yorp_allocator* allocator, yorp_header* block, uint64_t kept, uint64_t remote_size) {
    uint64_t extension = yorp__extension_size(allocator);
    if (kept + 2 * extension + YORP_POOL_OVERHEAD >= yorp__body(block)) return;
    yorp_header* tail = yorp__carve_tail(allocator, block, kept + extension);
    allocator->split_callback(allocator->user_data, block, tail, remote_size);
    yorp__free_tail(allocator, tail);
}

bool yorp__lock_used_block(yorp_allocator* allocator, yorp_header* block) {
    yorp__lock(allocator);
    if (!yorp__is_free(block)) return true;
    yorp__unlock(allocator);
    return false;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Setting up and pools
// ------------------------------------------------------------------------------------------------

static void install_default_callbacks(yorp_allocator* allocator) {
    allocator->size_callback = yorp__block_size;
    allocator->merge_next_callback = yorp__null_merge_callback;
    allocator->merge_prev_callback = yorp__null_merge_callback;
    allocator->split_callback = yorp__null_split_callback;
    allocator->add_pool_callback = yorp__null_add_pool_callback;
    allocator->move_callback = yorp__null_unable_to_reallocate_callback;
}

yorp_allocator* yorp_InitialiseAllocator(void* memory) {
    if (!memory) return nullptr;
    yorp_allocator* allocator = (yorp_allocator*)memory;
    memset(allocator, 0, YORP_ALLOCATOR_SIZE);
    allocator->minimum_allocation_size = YORP_MINIMUM_BLOCK_SIZE;
    yorp_header* null_block = yorp__null(allocator);
    allocator->null_block_links.prev_free_block = null_block;
    allocator->null_block_links.next_free_block = null_block;
    for (uint32_t f = 0; f < YORP_FIRST_LEVEL_COUNT; ++f) {
        for (uint32_t s = 0; s < YORP_SECOND_LEVEL_COUNT; ++s) allocator->free_lists[f][s] = null_block;
    }
    install_default_callbacks(allocator);
    return allocator;
}

yorp_allocator* yorp_InitialiseAllocatorWithPool(void* memory, uint64_t size) {
    if (!memory || size < YORP_ALLOCATOR_SIZE + 8) return nullptr;
    yorp_allocator* allocator = yorp_InitialiseAllocator(memory);
    // A rest too small to hold a block is not added: the allocator works, and every request fails.
    yorp_AddPool(allocator, yorp_GetPool(allocator), size - YORP_ALLOCATOR_SIZE);
    return allocator;
}

uint64_t yorp_AllocatorSize(void) {
    return YORP_ALLOCATOR_SIZE;
}

void* yorp_GetPool(yorp_allocator* allocator) {
    return (char*)allocator + YORP_ALLOCATOR_SIZE;
}

void yorp_SetMinimumAllocationSize(yorp_allocator* allocator, uint64_t size) {
    allocator->minimum_allocation_size = size > YORP_MINIMUM_BLOCK_SIZE ? size : YORP_MINIMUM_BLOCK_SIZE;
}

void* yorp_AddPool(yorp_allocator* allocator, void* memory, uint64_t size) {
    uint64_t body = yorp__pool_body(size);
    if (!allocator || !memory || body == 0) return nullptr;
    yorp__lock(allocator);
    yorp_header* block = yorp_PoolFirstBlock(memory);
    block->size = body;
    block->allocator = allocator;
    yorp_header* end = yorp__next(block);
    end->prev_physical_block = block;
    end->size = 0;
    end->allocator = allocator;
    allocator->stats.pool_bytes += body;
    yorp__file_free_block(allocator, block);
    yorp__unlock(allocator);
    return memory;
}

int yorp_RemovePool(yorp_allocator* allocator, void* pool) {
    if (!allocator || !pool) return 0;
    yorp__lock(allocator);
    yorp_header* block = yorp_PoolFirstBlock(pool);
    yorp_header* end = yorp__next(block);
    if (!yorp__is_free(block) || !yorp__is_end_block(end)) {
        yorp__unlock(allocator);
        return 0;
    }
    yorp__unlink_free_block(allocator, block);
    block->size &= ~YORP_BLOCK_FREE;
    end->size &= ~YORP_PREVIOUS_BLOCK_FREE;
    allocator->stats.pool_bytes -= yorp__body(block);
    yorp__unlock(allocator);
    return 1;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Allocating and freeing
// ------------------------------------------------------------------------------------------------

void* yorp_Allocate(yorp_allocator* allocator, uint64_t size) {
    return yorp__allocate(allocator, size, 0);
}

void* yorp__allocate(yorp_allocator* allocator, uint64_t size, uint64_t remote_size) {
    if (!allocator || size > YORP_MAXIMUM_BLOCK_SIZE) return nullptr;
    uint64_t body = yorp__round8(size);
    if (body < YORP_MINIMUM_BLOCK_SIZE) body = YORP_MINIMUM_BLOCK_SIZE;
    yorp__lock(allocator);
    yorp_header* block = yorp__find_free_block(allocator, body, remote_size);
    yorp__unlock(allocator);
    return block ? yorp__user(block) : nullptr;
}

// A request raised to the allocator's minimum and kept a multiple of 8 (the minimum itself need not
// be one); 0 when it passes the largest block.
static uint64_t body_for_request(const yorp_allocator* allocator, uint64_t size) {
    if (size > YORP_MAXIMUM_BLOCK_SIZE) return 0;
    uint64_t body = size > allocator->minimum_allocation_size ? size : allocator->minimum_allocation_size;
    body = yorp__round8(body);
    return body <= YORP_MAXIMUM_BLOCK_SIZE ? body : 0;
}

// The first address at or after `from` where address + offset is a multiple of alignment.
static uintptr_t next_aligned(uintptr_t from, uint64_t alignment, uint64_t offset) {
    return yorp__round_up(from + offset, alignment) - offset;
}

void* yorp_AllocateAligned(yorp_allocator* allocator, uint64_t size, uint64_t alignment) {
    return yorp__allocate_aligned_at(allocator, size, alignment, 0);
}

void* yorp__allocate_aligned_at(yorp_allocator* allocator, uint64_t size, uint64_t alignment, uint64_t offset) {
    if (!allocator || alignment == 0 || (alignment & (alignment - 1)) != 0 || (offset & 7) != 0) return nullptr;
    if (size > YORP_MAXIMUM_BLOCK_SIZE || alignment > YORP_MAXIMUM_BLOCK_SIZE) return nullptr;
    if (alignment < 8) alignment = 8;
    offset &= alignment - 1;
    uint64_t body = body_for_request(allocator, yorp__round_up(size, alignment));
    if (body == 0) return nullptr;
    if (alignment <= 8) {
        yorp__lock(allocator);
        yorp_header* block = yorp__find_free_block(allocator, body, 0);
        yorp__unlock(allocator);
        return block ? yorp__user(block) : nullptr;
    }

    // Room for the request, a whole alignment step and a front gap that can stand as a free block.
    uint64_t padded = body_for_request(allocator, yorp__round_up(body + alignment + YORP_POOL_OVERHEAD, alignment));
    if (padded == 0) return nullptr;
    yorp__lock(allocator);
    yorp_header* block = yorp__find_free_block(allocator, padded, 0);
    if (!block) {
        yorp__unlock(allocator);
        return nullptr;
    }
    uintptr_t user = (uintptr_t)yorp__user(block);
    uintptr_t aligned = next_aligned(user, alignment, offset);
    if (aligned != user && aligned - user < YORP_POOL_OVERHEAD) aligned = next_aligned(user + YORP_POOL_OVERHEAD, alignment, offset);
    if (aligned != user) {
        // The front gap becomes a free block of its own; the aligned block takes the rest. The tail
        // beyond the request stays with the aligned block.
        uint64_t gap = aligned - user;
        uint64_t body_size = yorp__body(block);
        yorp_header* front = block;
        yorp_header* taken = yorp__header_of((void*)aligned);
        taken->prev_physical_block = front;
        taken->size = body_size - gap;
        taken->allocator = allocator;
        yorp__next(taken)->prev_physical_block = taken;
        yorp__set_body(front, gap - YORP_BLOCK_HEADER_SIZE);
        yorp__file_free_block(allocator, front); // sets the taken block's "previous free" bit
    }
    yorp__unlock(allocator);
    return (void*)aligned;
}

int yorp_Free(yorp_allocator* allocator, void* pointer) {
    if (!allocator || !pointer) return 0;
    // Freeing a block twice would file it twice and corrupt the lists: the second free is refused.
    yorp_header* block = yorp__header_of(pointer);
    if (!yorp__lock_used_block(allocator, block)) return 0;
    allocator->stats.blocks_in_use--;
    yorp__release_block(allocator, block);
    yorp__unlock(allocator);
    return 1;
}

void* yorp_Reallocate(yorp_allocator* allocator, void* pointer, uint64_t size) {
    if (!allocator) return nullptr;
    if (!pointer) return yorp_Allocate(allocator, size);
    if (size == 0) {
        yorp_Free(allocator, pointer);
        return nullptr;
    }
    uint64_t wanted = body_for_request(allocator, size);
    if (wanted == 0) return nullptr;
    yorp_header* block = yorp__header_of(pointer);
    if (!yorp__lock_used_block(allocator, block)) return nullptr;
    uint64_t body = yorp__body(block);
    if (wanted > body) {
        yorp_header* next = yorp__next(block);
        if (yorp__is_free(next) && body + yorp__body(next) >= wanted) {
            yorp__absorb_next(allocator, block);
        } else {
            yorp_header* moved = yorp__find_free_block(allocator, wanted, 0);
            if (!moved) {
                yorp__unlock(allocator);
                return nullptr;
            }
            memcpy(yorp__user(moved), pointer, body < size ? body : size);
            allocator->move_callback(allocator->user_data, block, moved);
            // The old block goes back under the same lock hold, so no other thread sees both taken.
            allocator->stats.blocks_in_use--;
            yorp__release_block(allocator, block);
            yorp__unlock(allocator);
            return yorp__user(moved);
        }
    }
    yorp__trim_block(allocator, block, wanted, 0);
    yorp__unlock(allocator);
    return pointer;
}

void* yorp_PromoteLinearBlock(yorp_allocator* allocator, void* pointer, uint64_t length) {
    if (!pointer || length < YORP_MINIMUM_BLOCK_SIZE || !allocator) return nullptr;
    uint64_t kept = length < YORP_MAXIMUM_BLOCK_SIZE ? yorp__round8(length) : YORP_MAXIMUM_BLOCK_SIZE;
    yorp_header* block = yorp__header_of(pointer);
    if (!yorp__lock_used_block(allocator, block)) return nullptr;
    uint64_t body = yorp__body(block);
    uint64_t smallest_tail = allocator->minimum_allocation_size > YORP_MINIMUM_BLOCK_SIZE ? allocator->minimum_allocation_size
                                                                                        : YORP_MINIMUM_BLOCK_SIZE;
    if (body >= kept + YORP_BLOCK_HEADER_SIZE && body - kept - YORP_BLOCK_HEADER_SIZE >= smallest_tail) {
        yorp__free_tail(allocator, yorp__carve_tail(allocator, block, kept));
    }
    yorp__unlock(allocator);
    return pointer;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Default callbacks
// ------------------------------------------------------------------------------------------------

uint64_t yorp__block_size(yorp_header* block) {
    return yorp__body(block);
}

void yorp__null_merge_callback(void*, yorp_header*, yorp_header*) {}
void yorp__null_split_callback(void*, yorp_header*, yorp_header*, uint64_t) {}
void yorp__null_add_pool_callback(void*, void*, void*) {}
void yorp__null_unable_to_reallocate_callback(void*, yorp_header*, yorp_header*) {}
