// Linear allocators: chains of bump blocks over plain memory. Allocations are 16-byte aligned and
// never freed one by one; a chain is reset as a whole. No lock: a chain belongs to one thread.

#include "yorp/yorp_blocks.h"

// Memory too small to be worth chaining leaves a zeroed allocator, which allocation skips because
// its data is null.
int yorp_InitialiseLinearAllocator(yorp_linear_allocator_t* allocator, void* data, uint64_t size) {
    if (!data || size <= YORP_LINEAR_ALIGNMENT) {
        memset(allocator, 0, sizeof(*allocator));
        return 0;
    }
    allocator->data = data;
    allocator->capacity = size;
    allocator->current_offset = 0;
    allocator->user_data = nullptr;
    allocator->next = nullptr;
    return 1;
}

// First fit from the head on each call, so a small request can still fill space left in an earlier
// block.
void* yorp_LinearAllocation(yorp_linear_allocator_t* allocator, uint64_t size) {
    for (yorp_linear_allocator_t* block = allocator; block; block = block->next) {
        if (!block->data) continue;
        uintptr_t base = (uintptr_t)block->data;
        // The address is rounded, not the offset, since data itself may be unaligned: base 0x1008
        // with offset 20 gives 0x1020, so start is 24.
        uint64_t start = yorp__round_up(base + block->current_offset, YORP_LINEAR_ALIGNMENT) - base;
        // Padding can push start past capacity; testing that first keeps the subtraction from
        // wrapping.
        if (start > block->capacity || size > block->capacity - start) continue;
        block->current_offset = start + size;
        return (char*)block->data + start;
    }
    return nullptr;
}

void yorp_ResetLinearAllocator(yorp_linear_allocator_t* allocator) {
    for (yorp_linear_allocator_t* block = allocator; block; block = block->next) block->current_offset = 0;
}

// Covers this one block: allocations that spilled into later blocks are untouched by resetting to
// the marker.
uint64_t yorp_GetMarker(yorp_linear_allocator_t* allocator) {
    return allocator->current_offset;
}

void yorp_ResetToMarker(yorp_linear_allocator_t* allocator, uint64_t marker) {
    allocator->current_offset = marker;
}

void yorp_SetLinearAllocatorUserData(yorp_linear_allocator_t* allocator, void* user_data) {
    allocator->user_data = user_data;
}

// `next` brings its own chain along, and must not already be in this one, or the walks would loop
// forever.
void yorp_AddNextLinearAllocator(yorp_linear_allocator_t* allocator, yorp_linear_allocator_t* next) {
    yorp_linear_allocator_t* last = allocator;
    while (last->next) last = last->next;
    last->next = next;
}

uint64_t yorp_GetLinearAllocatorCapacity(yorp_linear_allocator_t* allocator) {
    uint64_t capacity = 0;
    for (yorp_linear_allocator_t* block = allocator; block; block = block->next) capacity += block->capacity;
    return capacity;
}
