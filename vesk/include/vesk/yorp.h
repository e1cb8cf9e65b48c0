// yorp: the renderer's TLSF block allocator, with remote pools (blocks that describe memory held
// elsewhere, such as GPU memory) and linear allocators. The whole public interface of the
// allocator; vesk.h includes it.
//
// A two-level segregated-fit allocator after M. Masmano, I. Ripoll, A. Crespo and J. Real, "TLSF: a
// New Dynamic Memory Allocator for Real-Time Systems" (ECRTS 2004): free blocks are filed in 32 x 32
// size classes found with two bit scans, so allocate and free take constant time. It never obtains
// memory by itself; its owner hands it pools, and adds one when an allocation returns null.
//
// Layout of a block: a 24-byte header (previous physical block, size word, owning allocator) right
// before the body handed to the caller. The size word holds the body size (a multiple of 8, at
// least 16) with bit 0 set while the block is free and bit 1 set while the physical block before it
// is free. A free block keeps its two free-list links in the first 16 bytes of its body.
//
// Layout of a pool of N bytes at P: the first header starts at P - 8 (its previous-physical word is
// never read or written), its body at P + 16 holds N - 40 bytes rounded down to 8, and a 24-byte end
// block of size 0 follows the body.
//
// Every operation that changes free lists takes the allocator's spin lock; callbacks run under it
// and must not call back into the same allocator. Walks, safe copies and statistics take no lock.
//
// Sections:
//   [SECTION] Constants and records
//   [SECTION] Setting up and pools
//   [SECTION] Allocating and freeing
//   [SECTION] Blocks, walks and statistics
//   [SECTION] Default callbacks
//   [SECTION] Remote pools
//   [SECTION] Linear allocators
#pragma once

#include <stddef.h>
#include <stdint.h>

//-------------------------------------------------------------------------------------------------
// [SECTION] Constants and records
//-------------------------------------------------------------------------------------------------

#define YORP_FIRST_LEVEL_COUNT 32         // first-level size classes (powers of two)
#define YORP_SECOND_LEVEL_COUNT 32        // second-level classes within each power of two
#define YORP_SMALL_KEY_LIMIT 64           // keys below this use first level 0, eight bytes per class
#define YORP_BLOCK_HEADER_SIZE 24         // bytes from a block's header to its body
#define YORP_MINIMUM_BLOCK_SIZE 16        // smallest body: room for the two free-list links
#define YORP_POOL_OVERHEAD 40             // the first block's size and owner words, and the end block
#define YORP_MINIMUM_POOL_SIZE 56         // the smallest pool that holds one minimum block
#define YORP_ALLOCATOR_SIZE 8488          // bytes of the allocator header
#define YORP_MAXIMUM_BLOCK_SIZE 0xFFFFFFF8ull // largest body: the class table ends below 4 GiB
#define YORP_MAXIMUM_SIZE_KEY 0xFFFFFFFFull   // largest size key that has a class
#define YORP_REMOTE_EXTENSION_OFFSET 40   // a remote block's extension record, from its header
#define YORP_LINEAR_ALIGNMENT 16          // alignment of every linear allocation

#define YORP_BLOCK_FREE 1ull              // size word bit 0: this block is free
#define YORP_PREVIOUS_BLOCK_FREE 2ull     // size word bit 1: the physical block before it is free
#define YORP_BLOCK_FLAGS 3ull

#define YORP_VERIFY_OK 0                  // the walk reached the end block
#define YORP_VERIFY_BROKEN_CHAIN 3        // a block's successor does not point back to it

typedef struct yorp_allocator yorp_allocator;

// A block header; the block's body (the caller's memory) starts right after it.
typedef struct yorp_header {
    struct yorp_header* prev_physical_block; // header of the block just below in the pool
    uint64_t size;                           // body size | YORP_BLOCK_FREE | YORP_PREVIOUS_BLOCK_FREE
    yorp_allocator* allocator;               // the allocator that last handed the block out
} yorp_header;

// The first 16 body bytes of a free block.
typedef struct yorp_free_links {
    yorp_header* prev_free_block;            // the allocator's null block at the head of a list
    yorp_header* next_free_block;            // the allocator's null block at the end of a list
} yorp_free_links;

// The allocator's counters; the renderer copies them out for its memory reports.
typedef struct yorp_allocator_stats {
    uint64_t pool_bytes;                     // sum of the first-block bodies of the pools held
    uint64_t free_bytes;                     // sum of the bodies of the free blocks
    uint32_t blocks_in_use;
    uint32_t free_blocks;
} yorp_allocator_stats;

// Counts over one pool, from a walk of its blocks.
typedef struct yorp_memory_snapshot {
    uint32_t used_blocks;
    uint32_t free_blocks;
    uint64_t free_bytes;                     // bodies of the free blocks
    uint64_t used_bytes;                     // bodies of the used blocks
} yorp_memory_snapshot;

// The first two words of a remote block's extension record; the owner defines the rest.
typedef struct yorp_remote_extension {
    uint64_t remote_size;                    // bytes of remote memory the block stands for
    uint64_t remote_offset;                  // where that range starts in its remote pool
} yorp_remote_extension;

// Returns the size key a block is filed under (the body size, or a remote block's remote size).
typedef uint64_t (*yorp_size_callback)(yorp_header* block);
// A physical neighbour is being merged: `second` is absorbed into `first`, which precedes it.
typedef void (*yorp_merge_callback)(void* user_data, yorp_header* first, yorp_header* second);
// `new_block` was carved from the end of `block`; remote_size is what the request asked for (0 for
// plain allocations).
typedef void (*yorp_split_callback)(void* user_data, yorp_header* block, yorp_header* new_block, uint64_t remote_size);
// A remote pool is being added: write the remote size and offset of its first block's extension.
typedef void (*yorp_add_pool_callback)(void* user_data, void* first_block_extension, void* arguments);
// A reallocation moved a block: `old_block` is about to be freed, `new_block` replaces it.
typedef void (*yorp_move_callback)(void* user_data, yorp_header* old_block, yorp_header* new_block);
// One block of a walk: its header, body size, 1 when free, the walk's user pointer (a remote walk
// passes the block's extension) and a running number (0 for plain walks, from 1 for remote walks).
typedef void (*yorp_block_walker)(yorp_header* block, uint64_t size, int is_free, void* user, int block_number);

// The allocator header: exactly YORP_ALLOCATOR_SIZE bytes, placed in memory the caller provides.
struct yorp_allocator {
    yorp_header null_block;                  // ends every free list; empty lists point at it (= the allocator)
    yorp_free_links null_block_links;        // both point at the allocator
    uint32_t lock;                           // spin lock: 0 free, 1 held
    void* user_data;                         // first argument of every callback but the size callback
    yorp_size_callback size_callback;
    yorp_merge_callback merge_next_callback;
    yorp_merge_callback merge_prev_callback;
    yorp_split_callback split_callback;
    yorp_add_pool_callback add_pool_callback;
    yorp_move_callback move_callback;
    uint64_t block_extension_size;           // bytes of owner record per block (a multiple of 8; bit 0 ignored)
    void* owner;                             // whatever owns the allocator; never read by the allocator
    uint64_t minimum_allocation_size;        // at least 16
    uint64_t first_level_bitmap;             // bit f: some list of first level f is non-empty
    uint32_t second_level_bitmaps[YORP_FIRST_LEVEL_COUNT]; // bit s of word f: list (f, s) is non-empty
    yorp_header* free_lists[YORP_FIRST_LEVEL_COUNT][YORP_SECOND_LEVEL_COUNT];
    yorp_allocator_stats stats;
    // The pool placed right behind the header (yorp_InitialiseAllocatorWithPool) has its first block
    // header 8 bytes before it, on this word. It is never read or written.
    uint64_t reserved_tail;
};

//-------------------------------------------------------------------------------------------------
// [SECTION] Setting up and pools
//-------------------------------------------------------------------------------------------------

yorp_allocator* yorp_InitialiseAllocator(void* memory);                          // clears a header at memory (8-byte aligned), default callbacks; null for null
yorp_allocator* yorp_InitialiseAllocatorWithPool(void* memory, uint64_t size);   // header at memory, the rest as its first pool; null when size < 8,496
uint64_t yorp_AllocatorSize(void);                                               // 8,488: the header's bytes
void* yorp_GetPool(yorp_allocator* allocator);                                   // the pool yorp_InitialiseAllocatorWithPool placed behind the header
void yorp_SetMinimumAllocationSize(yorp_allocator* allocator, uint64_t size);    // stores max(size, 16)
void* yorp_AddPool(yorp_allocator* allocator, void* memory, uint64_t size);      // files memory (8-byte aligned) as one free block; returns memory, null when under 56 bytes or over 4 GiB of body
int yorp_RemovePool(yorp_allocator* allocator, void* pool);                      // 1 and the caller owns the memory again when the pool is one free block; else 0

//-------------------------------------------------------------------------------------------------
// [SECTION] Allocating and freeing (null when no free block is large enough)
//-------------------------------------------------------------------------------------------------

void* yorp_Allocate(yorp_allocator* allocator, uint64_t size);                   // body of at least size bytes (rounded up to 8, at least 16)
void* yorp__allocate(yorp_allocator* allocator, uint64_t size, uint64_t remote_size); // as yorp_Allocate, searching by remote_size when it is not 0
void* yorp_AllocateAligned(yorp_allocator* allocator, uint64_t size, uint64_t alignment); // alignment: a power of two, at least 8
void* yorp__allocate_aligned_at(yorp_allocator* allocator, uint64_t size, uint64_t alignment, uint64_t offset); // block body B with B + offset aligned (offset a multiple of 8)
int yorp_Free(yorp_allocator* allocator, void* pointer);                         // 1 when a used block was freed; 0 for null or a block already free
void* yorp_Reallocate(yorp_allocator* allocator, void* pointer, uint64_t size);  // in place when it can; null on failure (the block untouched) or for size 0 (the block freed)
void* yorp_PromoteLinearBlock(yorp_allocator* allocator, void* pointer, uint64_t length); // keeps the first length bytes of a used block and frees the rest

//-------------------------------------------------------------------------------------------------
// [SECTION] Blocks, walks and statistics (no lock: for quiet moments)
//-------------------------------------------------------------------------------------------------

int yorp_SafeCopy(void* block_pointer, const void* source, uint64_t count);      // copies into the block's body when count fits; 0 otherwise
int yorp_SafeCopyBlock(void* block_pointer, void* destination, const void* source, uint64_t count); // copies when [destination, + count) lies in the body; 0 otherwise
void yorp_VerifyPool(yorp_allocator* allocator, void* pool);                     // calls the size callback on every block of the pool
int yorp_VerifyBlocks(yorp_header* first_block, yorp_block_walker callback, void* user); // walks to the end block: 0, or 3 at a broken back link
uint32_t yorp_CountBlocks(yorp_header* first_block);                             // blocks up to, not including, the end block
yorp_memory_snapshot yorp_CreateMemorySnapshot(void* pool);                      // used and free counts and bytes of one pool
yorp_header* yorp_PoolFirstBlock(void* pool);                                    // the header of a pool's first block (pool - 8)
yorp_header* yorp_NextBlock(yorp_header* block);                                 // the physical successor's header
yorp_header* yorp_BlockHeader(void* pointer);                                    // the header of the block whose body starts at pointer
void* yorp_BlockBody(yorp_header* block);                                        // the block's body (user pointer)
uint64_t yorp_BlockSize(const yorp_header* block);                               // body size without the flag bits; 0 for an end block
int yorp_BlockIsFree(const yorp_header* block);                                  // 1 while the block is free

//-------------------------------------------------------------------------------------------------
// [SECTION] Default callbacks
//-------------------------------------------------------------------------------------------------

uint64_t yorp__block_size(yorp_header* block);                                   // the body size: plain allocators' size key
void yorp__null_merge_callback(void* user_data, yorp_header* first, yorp_header* second);
void yorp__null_split_callback(void* user_data, yorp_header* block, yorp_header* new_block, uint64_t remote_size);
void yorp__null_add_pool_callback(void* user_data, void* first_block_extension, void* arguments);
void yorp__null_unable_to_reallocate_callback(void* user_data, yorp_header* old_block, yorp_header* new_block);

//-------------------------------------------------------------------------------------------------
// [SECTION] Remote pools
//
// Each block lives in a header pool in host memory and describes a range of remote memory in its
// extension record (header + 40), which starts with a yorp_remote_extension. Free lists are ordered
// by remote size. A remote request of r bytes (at least the minimum allocation size m) takes a
// header block of (E + 24) x floor(r / m) bytes, E being the extension size, so that header blocks
// split and merge in step with their ranges. The owner's split callback divides the ranges.
//-------------------------------------------------------------------------------------------------

yorp_allocator* yorp_InitialiseAllocatorForRemote(void* memory);                 // as yorp_InitialiseAllocator with the remote size and merge callbacks
void yorp_SetBlockExtensionSize(yorp_allocator* allocator, uint64_t size);       // stores size rounded up to 8; remote allocators need at least 16
uint64_t yorp_CalculateRemoteBlockPoolSize(yorp_allocator* allocator, uint64_t remote_pool_size); // header-pool bytes: (E + 40) x floor(R / m) + 24
void* yorp_AddRemotePool(yorp_allocator* allocator, void* memory, uint64_t size, void* arguments); // add-pool callback (extension memory + 32, arguments), then yorp_AddPool
void* yorp_AllocateRemote(yorp_allocator* allocator, uint64_t remote_size);      // the block's extension pointer; its true remote size may exceed the request
void* yorp_ReallocateRemote(yorp_allocator* allocator, void* extension, uint64_t remote_size); // merges, trims or moves; a moved block's extension is the caller's to rewrite
int yorp_FreeRemote(yorp_allocator* allocator, void* extension);                 // frees the block, merging ranges with free neighbours
uint64_t yorp__get_remote_size(yorp_header* block);                              // the remote allocators' size key
void yorp__remote_merge_next_callback(void* user_data, yorp_header* first, yorp_header* second); // first's remote size += second's; second's range cleared
void yorp__remote_merge_prev_callback(void* user_data, yorp_header* first, yorp_header* second); // the same, for a merge into the previous block
void* yorp_BlockUserExtensionPtr(yorp_header* block);                            // header + 40
void* yorp_AllocationFromExtensionPtr(void* extension);                          // extension - 16: the block's body
int yorp_VerifyRemoteBlocks(yorp_header* first_block, yorp_block_walker callback); // as yorp_VerifyBlocks, passing each extension and a number from 1
void yorp__output_buffer_info(yorp_header* block, uint64_t size, int is_free, void* extension, int block_number); // walker: prints one line per remote block

//-------------------------------------------------------------------------------------------------
// [SECTION] Linear allocators
//
// A chain of bump blocks, reset as a whole; nothing is freed singly and there is no lock.
//-------------------------------------------------------------------------------------------------

// One block of a chain.
typedef struct yorp_linear_allocator_t {
    void* data;                              // the memory handed out
    uint64_t capacity;                       // bytes
    uint64_t current_offset;                 // bytes handed out so far
    void* user_data;                         // free for the owner (the renderer: what grows the chain)
    struct yorp_linear_allocator_t* next;    // the following block, or null
} yorp_linear_allocator_t;

int yorp_InitialiseLinearAllocator(yorp_linear_allocator_t* allocator, void* data, uint64_t size); // 1 when data is set and size > 16; else 0 with all fields zeroed
void* yorp_LinearAllocation(yorp_linear_allocator_t* allocator, uint64_t size); // 16-byte aligned, from the first block of the chain with room; null when full
void yorp_ResetLinearAllocator(yorp_linear_allocator_t* allocator);             // every block's offset to 0; the blocks stay chained
uint64_t yorp_GetMarker(yorp_linear_allocator_t* allocator);                    // the first block's offset
void yorp_ResetToMarker(yorp_linear_allocator_t* allocator, uint64_t marker);   // sets the first block's offset back to a marker
void yorp_SetLinearAllocatorUserData(yorp_linear_allocator_t* allocator, void* user_data);
void yorp_AddNextLinearAllocator(yorp_linear_allocator_t* allocator, yorp_linear_allocator_t* next); // appends next after the chain's last block
uint64_t yorp_GetLinearAllocatorCapacity(yorp_linear_allocator_t* allocator);   // sum of the chain's capacities
