// Structure-of-arrays buffers: every array of a structure in one zeroed block, each array starting
// on an alignment boundary, the owner's pointer fields kept pointing at the arrays, and a ring
// layout that growing and trimming unroll so that ring entry j lands at index j.
#include <string.h>

#include "vyrelight.h"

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
static void* vyr__allocate_soa_block(const vyr_soa_buffer_s* buffer, uint32_t capacity, uint64_t* bytes_out) {
    uint64_t bytes = vyr__soa_array_offset(buffer, buffer->arrays.size, capacity);
    uint64_t request = bytes ? bytes : 1;
    void* block = buffer->alignment > 8 ? vyrAllocateAligned(request, buffer->alignment) : vyrAllocate(request);
    if (!block) vyr__container_out_of_memory(request);
    memset(block, 0, request);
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
// capacity and writes below the new one, whatever the size and start index say.
static void vyr__copy_soa_ring(vyr_soa_buffer_s* buffer, void* block, uint32_t new_capacity, uint32_t count) {
    uint32_t old_capacity = buffer->capacity;
    if (!buffer->data || old_capacity == 0) return;
    if (count > old_capacity) count = old_capacity;
    if (count > new_capacity) count = new_capacity;
    uint32_t start = buffer->start_index % old_capacity;
    uint32_t first = old_capacity - start; // entries from the start index to the end of the array
    if (first > count) first = count;
    uint32_t second = count - first;       // entries from index 0 onwards (the ring wrapped)

    vyr_soa_layout_walk_s walk = {buffer->staggered != 0, 0, 0};
    for (uint32_t k = 0; k < buffer->arrays.size; k++) {
        const vyr_soa_data_s* array = &buffer->arrays.data[k];
        uint64_t element = array->element_size;
        char* destination = (char*)block + vyr__place_soa_array(&walk, (uint64_t)new_capacity * element, buffer->alignment);
        const char* source = (const char*)array->pointer;
        if (first) memcpy(destination, source + (uint64_t)start * element, (uint64_t)first * element);
        if (second) memcpy(destination + (uint64_t)first * element, source, (uint64_t)second * element);
    }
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

bool vyr__grow_soa_arrays(vyr_soa_buffer_s* buffer, uint32_t previous_capacity, uint32_t requested_capacity, bool keep_contents, bool exact) {
    uint64_t capacity = buffer->capacity;
    uint64_t new_capacity = capacity < requested_capacity ? requested_capacity : capacity + capacity / 2;
    if (!exact) {
        uint64_t granularity = buffer->granularity ? buffer->granularity : 1;
        new_capacity = granularity * (new_capacity / granularity + 1);
    }
    if (new_capacity > 0xFFFFFFFFull) new_capacity = 0xFFFFFFFFull;

    void* block = vyr__allocate_soa_block(buffer, (uint32_t)new_capacity, nullptr);
    // Ring entry j lands at index j. A ring that wraps brings the whole old array (from the start
    // index round to it); one that does not brings the entries from the start index to the end.
    if (keep_contents && buffer->capacity) {
        uint32_t start = buffer->start_index % buffer->capacity;
        bool wraps = (uint64_t)start + buffer->size > buffer->capacity;
        vyr__copy_soa_ring(buffer, block, (uint32_t)new_capacity, wraps ? buffer->capacity : buffer->capacity - start);
    }

    buffer->block_bytes = buffer->entry_size * new_capacity;
    buffer->capacity = (uint32_t)new_capacity;
    vyr__point_soa_arrays(buffer, block, buffer->capacity);
    if (buffer->data) vyr__container_free(buffer->data);
    buffer->data = block;

    if (buffer->resize_callback) buffer->resize_callback(buffer, previous_capacity);
    buffer->start_index = 0;
    return true;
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
