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

// --- Setting up ---------------------------------------------------------------------------------
vyr_allocator* vyr_InitialiseAllocator(void* memory);                        // clears a control block in `memory`; null for null
vyr_allocator* vyr_InitialiseAllocatorWithPool(void* memory, size_t size);   // control block + the rest as the first pool; null when too small
vyr_allocator* vyr_InitialiseAllocatorForRemote(void* memory);               // as InitialiseAllocator with the remote size and merge callbacks
size_t vyr_AllocatorSize(void);                                              // bytes of the control block
void* vyr_GetPool(vyr_allocator* allocator);                                 // first pool of InitialiseAllocatorWithPool (the byte behind the control block)
void vyr_SetMinimumAllocationSize(vyr_allocator* allocator, uint64_t size);  // stores max(size, 16)
void vyr_SetBlockExtensionSize(vyr_allocator* allocator, uint64_t size);     // stores size rounded up to 8
void* vyr_AddPool(vyr_allocator* allocator, void* memory, size_t size);      // formats memory as a pool and files its block; returns memory (null when it cannot hold a minimum block)
void* vyr_AddRemotePool(vyr_allocator* allocator, void* block_memory, size_t block_memory_size); // add-pool callback, then AddPool
size_t vyr_CalculateRemoteBlockPoolSize(vyr_allocator* allocator, uint64_t remote_pool_size);    // local bytes to manage a remote range
bool vyr_RemovePool(vyr_allocator* allocator, void* pool);                   // only when the pool is one free block; false otherwise

// --- Allocating and freeing (null when nothing fits) ----------------------------------------------
void* vyr_Allocate(vyr_allocator* allocator, size_t size);                   // size rounded up to 8, at least 16
void* vyr__allocate(vyr_allocator* allocator, size_t size, uint64_t remote_size); // with a remote filing size passed through
void* vyr_AllocateRemote(vyr_allocator* allocator, uint64_t remote_size);    // returns the block's extension address
void* vyr_AllocateAligned(vyr_allocator* allocator, size_t size, size_t alignment); // alignment: power of two, at least 8; null otherwise
void* vyr_Reallocate(vyr_allocator* allocator, void* pointer, size_t size);  // null pointer allocates; size 0 frees and returns null
bool vyr_Free(vyr_allocator* allocator, void* pointer);                      // false for null (and for a block already free)
bool vyr_FreeRemote(vyr_allocator* allocator, void* extension);              // frees the block whose extension AllocateRemote returned
void* vyr_BlockUserExtensionPtr(vyr_header* header);                         // the block's extension address
void* vyr_AllocationFromExtensionPtr(void* extension);                       // user pointer of the block owning the extension
void* vyr_PromoteLinearBlock(vyr_allocator* allocator, void* pointer, size_t used_size); // keeps used_size bytes, frees the tail

// --- Blocks, pools and statistics ------------------------------------------------------------------
bool vyr_SafeCopy(void* destination, const void* source, size_t length);     // copies when length fits destination's block
bool vyr_SafeCopyBlock(void* block, void* destination, const void* source, size_t length); // copies when the range ends inside `block`
bool vyr_SafeMemset(void* block, void* destination, int value, size_t length); // fills when the range ends inside `block`
void vyr_VerifyPool(vyr_allocator* allocator, void* pool);                   // walks the pool to its sentinel
void vyr_CreateMemorySnapshot(vyr_memory_snapshot* snapshot, void* pool);   // counts a pool's blocks (sentinel not counted)
void vyr__print_block_info(vyr_allocator* allocator, void* allocation, uint64_t size_word); // one "Allocation: ..." line
uint64_t vyrGetNextPower(uint64_t n);                                        // power of two above n's highest bit; 1 for 0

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

// --- Linear allocator --------------------------------------------------------------------------------
bool vyr_InitialiseLinearAllocator(vyr_linear_allocator* linear, void* data, uint64_t capacity); // false (cleared) for null data or capacity <= 16
void* vyr_LinearAllocation(vyr_linear_allocator* linear, uint64_t size);    // 8-aligned bump in the first block of the chain with room
void vyr_ResetLinearAllocator(vyr_linear_allocator* linear);                // every offset of the chain to 0
uint64_t vyr_GetMarker(vyr_linear_allocator* linear);                       // the first block's offset
void vyr_ResetToMarker(vyr_linear_allocator* linear, uint64_t marker);      // sets the first block's offset
void vyr_SetLinearAllocatorUserData(vyr_linear_allocator* linear, void* data);
void vyr_AddNextLinearAllocator(vyr_linear_allocator* linear, vyr_linear_allocator* next); // appends at the chain's end
uint64_t vyr_GetLinearAllocatorCapacity(vyr_linear_allocator* linear);      // sum of the chain's capacities
