// Two-level segregated-fit (TLSF) block allocator: constant-time allocate and free over pools of
// memory handed to it. After M. Masmano, I. Ripoll, A. Crespo, J. Real, "TLSF: a New Dynamic Memory
// Allocator for Real-Time Systems" (ECRTS 2004).
//
// A block's 16-byte header lies right before its user bytes: the previous physical block and a size
// word whose bit 0 marks the block free and bit 1 marks the physical block before it free. Free
// blocks keep their two list links in their first 16 user bytes. A remote allocator files blocks by
// a size kept in a per-block extension, so its blocks can stand for ranges of memory elsewhere.
//
// Every block operation takes the allocator's spin lock; callbacks run under it and must not call
// back into the same allocator.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

#define VYR_FIRST_LEVEL_COUNT 32
#define VYR_SECOND_LEVEL_COUNT 32
#define VYR_BLOCK_HEADER_SIZE 16          // bytes between a block's header and its user pointer
#define VYR_MINIMUM_BLOCK_SIZE 16         // smallest block: room for the two free-list links
#define VYR_POOL_OVERHEAD 24              // first block's size word + sentinel header
#define VYR_MAXIMUM_BLOCK_SIZE 0xFFFFFFF8ull // sizes are capped below 4 GiB

#define VYR_BLOCK_FREE_BIT 1ull
#define VYR_PREV_FREE_BIT 2ull
#define VYR_BLOCK_FLAG_BITS 3ull

struct vyr_header {
    vyr_header* prev_physical_block; // header of the block just below in the pool
    uint64_t size;                   // block size (multiple of 8, header excluded) | flag bits
    vyr_header* prev_free_block;     // list links: only valid while the block is free
    vyr_header* next_free_block;
};

typedef uint64_t (*vyr_block_size_callback)(vyr_header* block);
typedef void (*vyr_merge_callback)(void* user_data, vyr_header* kept, vyr_header* absorbed);
typedef void (*vyr_split_callback)(void* user_data, vyr_header* block, vyr_header* remainder, uint64_t remote_size);
typedef void (*vyr_add_pool_callback)(void* user_data, void* first_block_extension);
typedef void (*vyr_unable_to_reallocate_callback)(void* user_data, vyr_header* old_block, vyr_header* new_block);

// The control block, placed by the caller in memory of its own.
struct vyr_allocator {
    vyr_header null_block;           // ends every free list; empty lists point at it
    uint32_t lock;                   // spin lock: 0 free, 1 held
    void* user_data;                 // first argument of the callbacks below
    vyr_block_size_callback get_block_size;
    vyr_merge_callback merge_next_callback;
    vyr_merge_callback merge_prev_callback;
    vyr_split_callback split_callback;
    vyr_add_pool_callback add_pool_callback;
    vyr_unable_to_reallocate_callback unable_to_reallocate_callback;
    uint64_t block_extension_size;   // bytes reserved per block for the host's record (multiple of 8)
    uint64_t minimum_allocation_size;
    uint64_t first_level_bitmap;
    uint32_t second_level_bitmaps[VYR_FIRST_LEVEL_COUNT];
    vyr_header* segregated_lists[VYR_FIRST_LEVEL_COUNT][VYR_SECOND_LEVEL_COUNT];
    uint64_t total_pool_size;        // statistics, read by nothing inside the allocator
    uint64_t total_free_size;
    int32_t blocks_in_use;
    int32_t blocks_free;
    // A pool's first header begins 8 bytes before the pool, so for the first pool it overlaps this
    // word. It is never read or written, and keeps the statistics above out of reach.
    uint64_t reserved_tail;
};

// Counts over one pool.
struct vyr_memory_snapshot {
    uint32_t blocks_in_use;
    uint32_t free_blocks;
    uint64_t free_size;
    uint64_t used_size;
};

// One bump-allocation block; blocks chain through `next`.
struct vyr_linear_allocator {
    void* data;
    uint64_t capacity;
    uint64_t current_offset;
    void* user_data;
    vyr_linear_allocator* next;
};

// The spin lock every allocator (and the context's pool lock) uses: compare-and-swap from 0 to 1
// with acquire ordering, pausing while it is held; released by a store of 0 with release ordering.
void vyr__spin_lock(uint32_t* lock);   // busy-waits until it takes the lock word
void vyr__spin_unlock(uint32_t* lock); // releases the lock word

void* vyr__allocate(vyr_allocator* allocator, size_t size, uint64_t remote_size); // with a remote filing size passed through

void vyr__print_block_info(vyr_allocator* allocator, void* allocation, uint64_t size_word); // one "Allocation: ..." line

// Walking: the first block header of a pool, the next physical header, the user pointer of a header.
vyr_header* vyr__pool_first_block(void* pool);
vyr_header* vyr__next_physical_block(vyr_header* block);
void* vyr__block_user_ptr(vyr_header* block);
uint64_t vyr__block_size(vyr_header* block);                                 // size word without its flag bits
bool vyr__block_is_free(vyr_header* block);

// Default and remote callbacks.
uint64_t vyr__get_remote_size(vyr_header* block);
void vyr__null_merge_callback(void* user_data, vyr_header* kept, vyr_header* absorbed);
void vyr__set_default_allocator_callbacks(vyr_allocator* allocator); // the block-size rule and the five callbacks that do nothing
void vyr__remote_merge_next_callback(void* user_data, vyr_header* kept, vyr_header* absorbed);
void vyr__remote_merge_prev_callback(void* user_data, vyr_header* kept, vyr_header* absorbed);
void vyr__null_split_callback(void* user_data, vyr_header* block, vyr_header* remainder, uint64_t remote_size);
void vyr__null_add_pool_callback(void* user_data, void* first_block_extension);
void vyr__null_unable_to_reallocate_callback(void* user_data, vyr_header* old_block, vyr_header* new_block);
