// The renderer vector: a pointer to the first element of an array preceded by a 16-byte header
// {identifier 0x224E57, id, count, capacity}. A null pointer is an empty vector. Storage comes from
// a yorp allocator (header = the block's body) or from a linear chain (never freed singly).
//
// Elements are plain data, copied byte for byte. Growth: 8 elements first, then n + n / 2.
// A function that grows a vector leaves it unchanged when memory runs out.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "memory/host_memory.h"

#define VESK_VECTOR_IDENTIFIER vesk__object_word(vesk_struct_type_vector) // 0x224E57
#define VESK_VECTOR_HEADER_SIZE 16
#define VESK_VECTOR_FIRST_CAPACITY 8
#define VESK_VECTOR_MAX_BYTES 0xFFFFFFFFull  // header and elements stay below 4 GiB

typedef struct vesk_vector_header_t {
    uint32_t identifier;                     // VESK_VECTOR_IDENTIFIER
    uint32_t id;                             // the owner's vector counter at the last (re)allocation; 0 without an owner
    uint32_t count;                          // elements in use
    uint32_t capacity;                       // elements allocated
} vesk_vector_header_t;

static_assert(sizeof(vesk_vector_header_t) == VESK_VECTOR_HEADER_SIZE, "the vector header is four u32");
static_assert(offsetof(vesk_vector_header_t, count) == 8, "count is read at element pointer - 8");
static_assert(offsetof(vesk_vector_header_t, capacity) == 12, "capacity is read at element pointer - 4");

inline vesk_vector_header_t* vesk__vec_header(const void* vector) {
    return (vesk_vector_header_t*)((char*)vector - VESK_VECTOR_HEADER_SIZE);
}
inline uint32_t vesk__vec_count(const void* vector) { return vector ? vesk__vec_header(vector)->count : 0; }
inline uint32_t vesk__vec_capacity(const void* vector) { return vector ? vesk__vec_header(vector)->capacity : 0; }
inline void vesk__vec_set_count(void* vector, uint32_t count) { vesk__vec_header(vector)->count = count; } // vector not null

// The capacity a full vector grows to: 8 for a null vector, else n + n / 2, and always more than n
// (so a capacity of 0 or 1 grows too).
uint32_t vesk__grow_capacity(const void* vector, uint32_t n);
// Storage for at least `capacity` elements: the vector itself when it already has room, otherwise
// the grown vector (element pointer), its count kept. alignment 0 reallocates the block; otherwise
// a new block is made with the elements aligned to it (a power of two) and the old one freed.
// Stamps the owner's vector id when the allocator belongs to a device or context. Null when the
// memory cannot be had even after growing the allocator once, or the size passes 4 GiB; the old
// vector then stays valid and owned by the caller.
void* vesk__vec_reserve(yorp_allocator* allocator, void* vector, uint32_t element_size, uint32_t capacity, uint32_t alignment);
// As vesk__vec_reserve in a linear chain (elements 16-byte aligned): the old storage is abandoned
// to the chain. Null when the chain cannot grow.
void* vesk__vec_linear_reserve(yorp_linear_allocator_t* allocator, void* vector, uint32_t element_size, uint32_t capacity);
void vesk__vec_free_storage(yorp_allocator* allocator, void* vector); // frees a vector's block; null ignored

// One spelling for both kinds of storage, for code generic over where a container lives.
inline void* vesk__vec_grow_storage(yorp_allocator* allocator, void* vector, uint32_t element_size, uint32_t capacity,
                                    uint32_t alignment) {
    return vesk__vec_reserve(allocator, vector, element_size, capacity, alignment);
}
inline void* vesk__vec_grow_storage(yorp_linear_allocator_t* allocator, void* vector, uint32_t element_size,
                                    uint32_t capacity, uint32_t) {
    return vesk__vec_linear_reserve(allocator, vector, element_size, capacity);
}

// Typed forms. `memory` is a yorp_allocator* or a yorp_linear_allocator_t*; alignment applies to
// yorp allocators (linear storage is always 16-byte aligned).

// Room for at least `capacity` elements; false (vector unchanged) when memory runs out.
template <typename Memory, typename T>
inline bool vesk__vec_reserve_to(Memory* memory, T*& vector, uint32_t capacity, uint32_t alignment = 0) {
    if (vector && vesk__vec_capacity(vector) >= capacity) return true;
    void* grown = vesk__vec_grow_storage(memory, vector, (uint32_t)sizeof(T), capacity, alignment);
    if (!grown) return false;
    vector = (T*)grown;
    return true;
}

// Room for one more element, growing by the vector rule when full.
template <typename Memory, typename T>
inline bool vesk__vec_make_room(Memory* memory, T*& vector, uint32_t alignment = 0) {
    uint32_t capacity = vesk__vec_capacity(vector);
    if (vector && vesk__vec_count(vector) < capacity) return true;
    return vesk__vec_reserve_to(memory, vector, vesk__grow_capacity(vector, capacity), alignment);
}

// Appends a copy of value (taken before growing, so it may be an element of the same vector).
// Returns the new element, or null (vector unchanged) when memory runs out.
template <typename Memory, typename T>
inline T* vesk__vec_push(Memory* memory, T*& vector, const T& value, uint32_t alignment = 0) {
    T copy = value;
    if (!vesk__vec_make_room(memory, vector, alignment) || !vector) return nullptr;
    uint32_t count = vesk__vec_count(vector);
    vector[count] = copy;
    vesk__vec_set_count(vector, count + 1);
    return &vector[count];
}

// Inserts a copy of value at index (<= count), moving the tail up by one.
template <typename Memory, typename T>
inline T* vesk__vec_insert(Memory* memory, T*& vector, uint32_t index, const T& value) {
    T copy = value;
    if (!vesk__vec_make_room(memory, vector) || !vector) return nullptr;
    uint32_t count = vesk__vec_count(vector);
    memmove(&vector[index + 1], &vector[index], (size_t)(count - index) * sizeof(T));
    vector[index] = copy;
    vesk__vec_set_count(vector, count + 1);
    return &vector[index];
}

// Removes the element at index (< count), moving the tail down by one.
template <typename T>
inline void vesk__vec_remove(T* vector, uint32_t index) {
    uint32_t count = vesk__vec_count(vector);
    memmove(&vector[index], &vector[index + 1], (size_t)(count - index - 1) * sizeof(T));
    vesk__vec_set_count(vector, count - 1);
}

// Frees a vector's block and sets it to null.
template <typename T>
inline void vesk__vec_free(yorp_allocator* allocator, T*& vector) {
    vesk__vec_free_storage(allocator, vector);
    vector = nullptr;
}
