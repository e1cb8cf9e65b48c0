// Structure-of-arrays buffers: every array of a structure in one zeroed block, each array starting
// on an alignment boundary, the owner's pointer fields kept pointing at the arrays, and a ring
// layout that growing and trimming unroll so that ring entry j lands at index j.
#include <string.h>

#include "vyrelight.h"
#include "core/soa_growth.h"

// Rounds `bytes` up to a multiple of `alignment` (no rounding for 0 or 1).
static uint64_t vyr__round_up(uint64_t bytes, uint64_t alignment) {
    if (alignment <= 1) return bytes;
    return (bytes + alignment - 1) / alignment * alignment;
}

// A staggered buffer's arrays that span a page start at different places within the 4 KB page: each
// starts at the first cache line at or after the end of the one before whose place in the page no
// earlier such array took. Arrays of equal capacity laid end to end would otherwise start at the
// same place whenever their size is a multiple of 4 KB (a 128,000-row bank), and the processor,
// which matches a load to an earlier store by the address's low twelve bits, would hold each load
// of one array behind the store before it to another.
static const uint64_t kSoaPageBytes = 4096;
static const uint64_t kSoaLineBytes = 64;

// Where arrays of one block start, walked array by array.
struct vyr_soa_layout_walk_s {
    bool staggered;
    uint64_t end;        // the end of the arrays placed so far
    uint64_t used_lines; // places within the page (one bit per cache line) taken by large arrays
};

// The start of the next array, of `bytes` bytes at `alignment`, and the walk moved past it.
static uint64_t vyr__place_soa_array(vyr_soa_layout_walk_s* walk, uint64_t bytes, uint64_t alignment) {
    uint64_t start = walk->end;
    if (walk->staggered && bytes >= kSoaPageBytes) {
        start = vyr__round_up(start, kSoaLineBytes);
        if (walk->used_lines == ~0ull) walk->used_lines = 0;
        while (walk->used_lines & (1ull << ((start % kSoaPageBytes) / kSoaLineBytes))) start += kSoaLineBytes;
        walk->used_lines |= 1ull << ((start % kSoaPageBytes) / kSoaLineBytes);
    }
    walk->end = start + vyr__round_up(bytes, alignment);
    return start;
}

uint64_t vyr__soa_array_offset(const vyr_soa_buffer_s* buffer, uint32_t array_index, uint32_t capacity) {
    vyr_soa_layout_walk_s walk = {buffer->staggered != 0, 0, 0};
    uint32_t count = array_index < buffer->arrays.size ? array_index : buffer->arrays.size;
    for (uint32_t k = 0; k < count; k++) vyr__place_soa_array(&walk, (uint64_t)capacity * buffer->arrays.data[k].element_size, buffer->alignment);
    if (array_index < buffer->arrays.size) return vyr__place_soa_array(&walk, (uint64_t)capacity * buffer->arrays.data[array_index].element_size, buffer->alignment);
    return walk.end;
}

// A zeroed block holding every array at `capacity` entries, aligned to the buffer's alignment.
// Within the pools: taken only from the pools the library already has, null when none has room;
// otherwise a pool is added when needed and a failure aborts.
// Unzeroed (`zero` false) for a caller that writes every byte itself.
static void* vyr__allocate_soa_block(const vyr_soa_buffer_s* buffer, uint32_t capacity, uint64_t* bytes_out, bool within_pools = false,
                                     bool zero = true) {
    uint64_t bytes = vyr__soa_array_offset(buffer, buffer->arrays.size, capacity);
    uint64_t request = bytes ? bytes : 1;
    void* block = nullptr;
    if (within_pools) {
        vyr_allocator* allocator = vyrGetAllocator();
        if (!allocator || request > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
        block = buffer->alignment > 8 ? vyr_AllocateAligned(allocator, request, buffer->alignment) : vyr_Allocate(allocator, request);
        if (!block) return nullptr;
    } else {
        block = buffer->alignment > 8 ? vyrAllocateAligned(request, buffer->alignment) : vyrAllocate(request);
        if (!block) vyr__container_out_of_memory(request);
    }
    if (zero) memset(block, 0, request);
    if (bytes_out) *bytes_out = bytes;
    return block;
}

// Points every array into `block` (laid out for `capacity`) and writes the pointers into the
// user structure.
static void vyr__point_soa_arrays(vyr_soa_buffer_s* buffer, void* block, uint32_t capacity) {
    vyr_soa_layout_walk_s walk = {buffer->staggered != 0, 0, 0};
    for (uint32_t k = 0; k < buffer->arrays.size; k++) {
        vyr_soa_data_s* array = &buffer->arrays.data[k];
        array->pointer = (char*)block + vyr__place_soa_array(&walk, (uint64_t)capacity * array->element_size, buffer->alignment);
        if (buffer->user_structure) memcpy((char*)buffer->user_structure + array->field_offset, &array->pointer, sizeof(void*));
    }
}

// Copies up to `count` entries of every array, in ring order from the buffer's start index, to
// the front of the same array in `block` (laid out for `new_capacity`). Reads stay below the old
// capacity and writes below the new one, whatever the size and start index say. With `zero_rest`
// every byte of the block the copies leave (the arrays' tails, the gaps between arrays and the
// block's end, `bytes` in all) is zeroed, so the block needs no clearing beforehand: a grown bank
// is written once, not cleared and then mostly overwritten.
static void vyr__copy_soa_ring(vyr_soa_buffer_s* buffer, void* block, uint32_t new_capacity, uint32_t count, bool zero_rest = false,
                               uint64_t bytes = 0) {
    uint32_t old_capacity = buffer->capacity;
    const bool copies = buffer->data && old_capacity != 0;
    if (!copies) count = 0;
    if (count > old_capacity) count = old_capacity;
    if (count > new_capacity) count = new_capacity;
    uint32_t start = copies ? buffer->start_index % old_capacity : 0;
    uint32_t first = old_capacity - start; // entries from the start index to the end of the array
    if (first > count) first = count;
    uint32_t second = count - first;       // entries from index 0 onwards (the ring wrapped)

    vyr_soa_layout_walk_s walk = {buffer->staggered != 0, 0, 0};
    uint64_t written_to = 0; // with zero_rest: the block is written up to here
    for (uint32_t k = 0; k < buffer->arrays.size; k++) {
        const vyr_soa_data_s* array = &buffer->arrays.data[k];
        uint64_t element = array->element_size;
        const uint64_t place = vyr__place_soa_array(&walk, (uint64_t)new_capacity * element, buffer->alignment);
        char* destination = (char*)block + place;
        if (zero_rest && place > written_to) memset((char*)block + written_to, 0, place - written_to);
        const char* source = (const char*)array->pointer;
        if (first) memcpy(destination, source + (uint64_t)start * element, (uint64_t)first * element);
        if (second) memcpy(destination + (uint64_t)first * element, source, (uint64_t)second * element);
        if (zero_rest) {
            const uint64_t copied = place + (uint64_t)count * element;
            if (walk.end > copied) memset((char*)block + copied, 0, walk.end - copied);
            written_to = walk.end > copied ? walk.end : copied;
        }
    }
    if (zero_rest && bytes > written_to) memset((char*)block + written_to, 0, bytes - written_to);
}

void vyr__init_soa_buffer(vyr_soa_buffer_s* buffer) {
    if (buffer->arrays.data) buffer->arrays.free();
    memset(buffer, 0, sizeof(*buffer));
    buffer->granularity = 4;
    buffer->alignment = 4;
}

void vyr__add_soa_array(vyr_soa_buffer_s* buffer, uint64_t field_offset, uint64_t element_size) {
    vyr_soa_data_s array = {nullptr, field_offset, element_size};
    buffer->arrays.push_back(array);
}

void vyr__complete_soa_layout(vyr_soa_buffer_s* buffer, void* user_structure, uint32_t reserve) {
    // Completing a layout twice must not count the arrays twice nor lose the first block.
    if (buffer->data) {
        vyr__container_free(buffer->data);
        buffer->data = nullptr;
    }
    uint64_t entry_size = 0;
    for (uint32_t k = 0; k < buffer->arrays.size; k++) entry_size += buffer->arrays.data[k].element_size;
    buffer->entry_size = entry_size;

    uint64_t granularity = buffer->granularity ? buffer->granularity : 1;
    uint64_t capacity = granularity * (reserve / granularity + 1);
    if (capacity > 0xFFFFFFFFull) capacity = 0xFFFFFFFFull / granularity * granularity;
    buffer->capacity = (uint32_t)capacity;
    buffer->trim_extra = 4;
    buffer->alignment = 16;
    buffer->start_index = 0;

    buffer->data = vyr__allocate_soa_block(buffer, buffer->capacity, &buffer->block_bytes);
    buffer->user_structure = user_structure;
    vyr__point_soa_arrays(buffer, buffer->data, buffer->capacity);
    if (buffer->resize_callback) buffer->resize_callback(buffer, 0);
}

// Moves the buffer into `block` (laid out for `new_capacity`), frees the old block and runs the
// resize hook.
static void vyr__move_soa_arrays(vyr_soa_buffer_s* buffer, void* block, uint64_t new_capacity, uint32_t previous_capacity, bool keep_contents) {
    // Ring entry j lands at index j. A ring that wraps brings the whole old array (from the start
    // index round to it); one that does not brings the entries from the start index to the end.
    // The block comes unzeroed: the copy zeroes what it does not write.
    uint32_t count = 0;
    if (keep_contents && buffer->capacity) {
        uint32_t start = buffer->start_index % buffer->capacity;
        bool wraps = (uint64_t)start + buffer->size > buffer->capacity;
        count = wraps ? buffer->capacity : buffer->capacity - start;
    }
    const uint64_t bytes = vyr__soa_array_offset(buffer, buffer->arrays.size, (uint32_t)new_capacity);
    vyr__copy_soa_ring(buffer, block, (uint32_t)new_capacity, count, true, bytes ? bytes : 1);

    buffer->block_bytes = buffer->entry_size * new_capacity;
    buffer->capacity = (uint32_t)new_capacity;
    vyr__point_soa_arrays(buffer, block, buffer->capacity);
    if (buffer->data) vyr__container_free(buffer->data);
    buffer->data = block;

    if (buffer->resize_callback) buffer->resize_callback(buffer, previous_capacity);
    buffer->start_index = 0;
}

bool vyr__grow_soa_arrays(vyr_soa_buffer_s* buffer, uint32_t previous_capacity, uint32_t requested_capacity, bool keep_contents, bool exact) {
    uint64_t capacity = buffer->capacity;
    uint64_t new_capacity = capacity < requested_capacity ? requested_capacity : capacity + capacity / 2;
    if (!exact) {
        uint64_t granularity = buffer->granularity ? buffer->granularity : 1;
        new_capacity = granularity * (new_capacity / granularity + 1);
    }
    if (new_capacity > 0xFFFFFFFFull) new_capacity = 0xFFFFFFFFull;

    void* block = vyr__allocate_soa_block(buffer, (uint32_t)new_capacity, nullptr, false, false);
    vyr__move_soa_arrays(buffer, block, new_capacity, previous_capacity, keep_contents);
    return true;
}

uint32_t vyr__bounded_growth_capacity(const vyr_soa_buffer_s* buffer, uint32_t wanted) {
    const uint64_t granularity = buffer->granularity ? buffer->granularity : 1;
    const uint64_t exact = granularity * ((uint64_t)wanted / granularity + 1);
    if (exact > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    uint64_t grown = granularity * (((uint64_t)buffer->capacity + buffer->capacity / 2) / granularity + 1);
    if (grown < exact || grown > 0xFFFFFFFFull) grown = exact;
    return (uint32_t)grown;
}

// Half as much again is taken only when, with the old block still held, a quarter of the pools
// stays free after it: a buffer filling a few rows at a time then moves a few times instead of
// every step, and the spare rows never cost the host another pool nor crowd out what the rest of
// the library allocates next. Otherwise the buffer grows to exactly what it needs, as before.
bool vyr__grow_soa_arrays_bounded(vyr_soa_buffer_s* buffer, uint32_t wanted) {
    const uint32_t grown = vyr__bounded_growth_capacity(buffer, wanted);
    const uint64_t granularity = buffer->granularity ? buffer->granularity : 1;
    const uint64_t exact = granularity * ((uint64_t)wanted / granularity + 1);
    vyr_allocator* allocator = vyrGetAllocator();
    if (allocator && grown > exact) {
        const uint64_t bytes = vyr__soa_array_offset(buffer, buffer->arrays.size, grown) + buffer->alignment + 64;
        vyr__spin_lock(&allocator->lock);
        const uint64_t free_bytes = allocator->total_free_size;
        const uint64_t pool_bytes = allocator->total_pool_size;
        vyr__spin_unlock(&allocator->lock);
        if (free_bytes >= bytes && free_bytes - bytes >= pool_bytes / 4) {
            const uint32_t previous_capacity = buffer->capacity;
            void* block = vyr__allocate_soa_block(buffer, grown, nullptr, true, false);
            if (block) {
                vyr__move_soa_arrays(buffer, block, grown, previous_capacity, true);
                return true;
            }
        }
    }
    return vyr__grow_soa_arrays(buffer, buffer->capacity, wanted, true, false);
}

void vyr__trim_soa_buffer(vyr_soa_buffer_s* buffer) {
    if (buffer->size == buffer->capacity) return;
    if (buffer->size == 0) {
        vyr__free_soa_buffer(buffer);
        return;
    }
    uint64_t new_capacity = (uint64_t)buffer->size + buffer->trim_extra;
    if (new_capacity > 0xFFFFFFFFull) new_capacity = 0xFFFFFFFFull;

    void* block = vyr__allocate_soa_block(buffer, (uint32_t)new_capacity, nullptr);
    vyr__copy_soa_ring(buffer, block, (uint32_t)new_capacity, (uint32_t)new_capacity);

    buffer->start_index = 0;
    buffer->block_bytes = buffer->entry_size * new_capacity;
    buffer->capacity = (uint32_t)new_capacity;
    vyr__point_soa_arrays(buffer, block, buffer->capacity);
    if (buffer->data) vyr__container_free(buffer->data);
    buffer->data = block;
}

void vyr__free_soa_buffer(vyr_soa_buffer_s* buffer) {
    if (buffer->data) vyr__container_free(buffer->data);
    buffer->data = nullptr;
    vyr__init_soa_buffer(buffer);
}
