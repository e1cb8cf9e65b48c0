// Bucket arrays: element i lives in bucket i / per-bucket at position i % per-bucket. Buckets never
// move, so element addresses stay valid while the array grows.

#include "memory/containers.h"

// Grows an array by adding whole buckets and keeping their pointers in a vector. Only that pointer
// vector is resized, never the buckets themselves. Both push overloads share one template, and the
// allocator's type selects how a bucket is obtained.
#define VESK__BUCKET_ALIGNMENT 16

void vesk__bucket_array_initialise(vesk_bucket_array* array, uint32_t element_size, uint32_t elements_per_bucket) {
    array->buckets = nullptr;
    array->elements_per_bucket = elements_per_bucket;
    array->count = 0;
    array->element_size = element_size;
}

void* vesk__bucket_array_get(const vesk_bucket_array* array, uint32_t index) {
    // The count test also guarantees that the bucket looked up below exists.
    if (!array || index >= array->count) return nullptr;
    char* bucket = (char*)array->buckets[index / array->elements_per_bucket];
    return bucket + (size_t)(index % array->elements_per_bucket) * array->element_size;
}

static void* new_bucket(yorp_allocator* allocator, uint64_t bytes) {
    return vesk__allocate_aligned(allocator, bytes, VESK__BUCKET_ALIGNMENT);
}

static void* new_bucket(yorp_linear_allocator_t* allocator, uint64_t bytes) {
    return vesk__linear_allocate(allocator, bytes);
}

template <typename Memory>
static void* push_in(Memory* memory, vesk_bucket_array* array) {
    // A zero bucket size would divide by zero on the next line.
    if (array->elements_per_bucket == 0 || array->element_size == 0) return nullptr;
    uint32_t position = array->count % array->elements_per_bucket;
    // Position 0 means the buckets in use are full. With 4 per bucket and a count of 8, bucket 2
    // is needed, and it is allocated only if the vector holds just two.
    if (position == 0 && array->count / array->elements_per_bucket == vesk__vec_count(array->buckets)) {
        uint64_t bytes = (uint64_t)array->elements_per_bucket * array->element_size;
        // Room for the pointer is made before the bucket is allocated, so a failure here leaves no
        // bucket without an owner.
        if (bytes > YORP_MAXIMUM_BLOCK_SIZE || !vesk__vec_make_room(memory, array->buckets)) return nullptr;
        void* bucket = new_bucket(memory, bytes);
        if (!bucket) return nullptr;
        vesk__vec_push(memory, array->buckets, bucket);
    }
    void* element = (char*)array->buckets[array->count / array->elements_per_bucket] + (size_t)position * array->element_size;
    memset(element, 0, array->element_size);
    array->count++;
    return element;
}

void* vesk__bucket_array_push(yorp_allocator* allocator, vesk_bucket_array* array) {
    return push_in(allocator, array);
}

void* vesk__bucket_array_push(yorp_linear_allocator_t* allocator, vesk_bucket_array* array) {
    return push_in(allocator, array);
}

void vesk__bucket_array_free(yorp_allocator* allocator, vesk_bucket_array* array) {
    // Buckets go first, as the vector holds the only pointers to them.
    for (uint32_t i = 0; i < vesk__vec_count(array->buckets); ++i) yorp_Free(allocator, array->buckets[i]);
    vesk__vec_free(allocator, array->buckets);
    array->count = 0;
}
