// vyr_soa_buffer_s: one allocation holding every array of a structure of arrays (particles, ribbon
// segments, path nodes, recorded sprites). Every array has `capacity` entries and starts on an
// `alignment` boundary (a staggered buffer's large arrays on a cache line each at its own place
// within the page); the pointer fields of a user structure are kept pointing at the arrays.
// The buffer can be used as a ring (entry j at (start_index + j) % capacity); growing unrolls it.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

struct vyr_soa_data_s {
    void* pointer;         // start of this array inside the block
    uint64_t field_offset; // offset of the user structure's pointer field for this array
    uint64_t element_size; // bytes per entry
};

struct vyr_soa_buffer_s;
typedef void (*vyr_soa_resize_callback)(vyr_soa_buffer_s* buffer, uint32_t previous_capacity);

struct vyr_soa_buffer_s {
    uint64_t block_bytes;  // size of the data block as last recorded
    uint64_t entry_size;   // bytes of one entry over all arrays
    uint32_t size;         // entries in use
    uint32_t start_index;  // first ring entry
    uint32_t capacity;     // entries every array holds
    uint32_t granularity;  // capacities rounded to multiples of this (4 after a reset)
    uint32_t trim_extra;   // entries kept beyond size when trimmed
    uint32_t alignment;    // of the block and of every array's start
    uint32_t last_trim;    // entries the last trim of a particle bank's ring front dropped
    uint32_t staggered;    // 1: arrays of a page or more start at different places within the 4 KB page
    vyr_vector_t<vyr_soa_data_s> arrays;
    vyr_soa_resize_callback resize_callback;
    void* user_structure;
    void* data;
};

void vyr__init_soa_buffer(vyr_soa_buffer_s* buffer);       // resets every field; frees an existing array table
void vyr__add_soa_array(vyr_soa_buffer_s* buffer, uint64_t field_offset, uint64_t element_size); // appends one array description
void vyr__complete_soa_layout(vyr_soa_buffer_s* buffer, void* user_structure, uint32_t reserve); // allocates the first, zeroed block
bool vyr__grow_soa_arrays(vyr_soa_buffer_s* buffer, uint32_t previous_capacity, uint32_t requested_capacity, bool keep_contents, bool exact);
void vyr__trim_soa_buffer(vyr_soa_buffer_s* buffer);       // shrinks to size + trim extra; size 0 frees
void vyr__free_soa_buffer(vyr_soa_buffer_s* buffer);       // returns block and table; resets fields
uint64_t vyr__soa_array_offset(const vyr_soa_buffer_s* buffer, uint32_t array_index, uint32_t capacity); // byte offset of an array in a block of that capacity
