// Renderer vectors: growth rule, reserving in a block allocator or in a linear chain.

#include "memory/vector.h"

uint32_t vesk__grow_capacity(const void* vector, uint32_t n) {
    if (!vector) return VESK_VECTOR_FIRST_CAPACITY;
    uint64_t grown = (uint64_t)n + n / 2;
    if (grown <= n) grown = (uint64_t)n + 1;
    return grown > UINT32_MAX ? UINT32_MAX : (uint32_t)grown;
}

// Bytes of a vector's block, computed wide so that a large capacity cannot wrap to a small block;
// 0 when it passes the 4 GiB limit.
static uint64_t vector_bytes(uint32_t element_size, uint32_t capacity) {
    uint64_t bytes = (uint64_t)element_size * capacity + VESK_VECTOR_HEADER_SIZE;
    return bytes <= VESK_VECTOR_MAX_BYTES ? bytes : 0;
}

static void* finish_header(yorp_allocator* allocator, void* block, uint32_t capacity) {
    vesk_vector_header_t* header = (vesk_vector_header_t*)block;
    vesk_host_memory_t* memory = vesk__allocator_host_memory(allocator);
    if (memory) header->id = __atomic_fetch_add(&memory->vector_id, 1u, __ATOMIC_RELAXED);
    header->identifier = VESK_VECTOR_IDENTIFIER;
    header->capacity = capacity;
    return (char*)block + VESK_VECTOR_HEADER_SIZE;
}

void* vesk__vec_reserve(yorp_allocator* allocator, void* vector, uint32_t element_size, uint32_t capacity, uint32_t alignment) {
    uint32_t old_capacity = vesk__vec_capacity(vector);
    if (old_capacity >= capacity) return vector;
    uint64_t bytes = vector_bytes(element_size, capacity);
    if (bytes == 0) return nullptr;

    void* block;
    if (alignment == 0) {
        block = vesk__reallocate(allocator, vector ? vesk__vec_header(vector) : nullptr, bytes);
        if (!block) return nullptr;
        if (!vector) memset(block, 0, VESK_VECTOR_HEADER_SIZE);
    } else {
        // The header sits before the elements, so the block is placed with its body 16 bytes short
        // of the alignment: the elements, not the header, meet it.
        block = vesk__allocate_aligned_at(allocator, bytes, alignment, VESK_VECTOR_HEADER_SIZE);
        if (!block) return nullptr;
        memset(block, 0, VESK_VECTOR_HEADER_SIZE);
        if (vector) {
            memcpy((char*)block + VESK_VECTOR_HEADER_SIZE, vector, (size_t)element_size * old_capacity);
            ((vesk_vector_header_t*)block)->count = vesk__vec_count(vector);
            yorp_Free(allocator, vesk__vec_header(vector));
        }
    }
    return finish_header(allocator, block, capacity);
}

void* vesk__vec_linear_reserve(yorp_linear_allocator_t* allocator, void* vector, uint32_t element_size, uint32_t capacity) {
    uint32_t old_capacity = vesk__vec_capacity(vector);
    if (old_capacity >= capacity) return vector;
    uint64_t bytes = vector_bytes(element_size, capacity);
    if (bytes == 0) return nullptr;
    void* block = vesk__linear_allocate(allocator, bytes);
    if (!block) return nullptr;
    vesk_vector_header_t* header = (vesk_vector_header_t*)block;
    memset(header, 0, VESK_VECTOR_HEADER_SIZE);
    if (vector) {
        memcpy((char*)block + VESK_VECTOR_HEADER_SIZE, vector, (size_t)element_size * old_capacity);
        header->id = vesk__vec_header(vector)->id;
        header->count = vesk__vec_count(vector);
    }
    header->identifier = VESK_VECTOR_IDENTIFIER;
    header->capacity = capacity;
    return (char*)block + VESK_VECTOR_HEADER_SIZE;
}

void vesk__vec_free_storage(yorp_allocator* allocator, void* vector) {
    if (vector) yorp_Free(allocator, vesk__vec_header(vector));
}
