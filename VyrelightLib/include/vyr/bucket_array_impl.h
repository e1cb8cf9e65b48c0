// Member definitions of vyr_bucket_array_t (included by bucket_array.h).
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

template <typename T>
T& vyr_bucket_array_t<T>::push_back(const T& value) {
    VYR_ASSERT(bucket_size >= 1);
    if (bucket_size == 0) bucket_size = 1;
    if (size == capacity) {
        // A full array gains one bucket; the buckets already there never move, so `value` may be
        // one of this array's elements.
        vyr_vector_t<T>* bucket = (vyr_vector_t<T>*)vyrAllocate(sizeof(vyr_vector_t<T>));
        if (!bucket) vyr__container_out_of_memory(sizeof(vyr_vector_t<T>));
        memset((void*)bucket, 0, sizeof(*bucket));
        bucket->reserve(bucket_size);
        buckets.push_back(bucket);
        capacity += bucket_size;
    }
    vyr_vector_t<T>* bucket = buckets.data[size / bucket_size];
    uint32_t slot = size % bucket_size;
    memmove((void*)(bucket->data + slot), (const void*)&value, sizeof(T));
    bucket->size = slot + 1;
    size++;
    return bucket->data[slot];
}

template <typename T>
void vyr_bucket_array_t<T>::free() {
    for (uint32_t i = 0; i < buckets.size; i++) {
        vyr_vector_t<T>* bucket = buckets.data[i];
        if (!bucket) continue;
        bucket->free();
        vyr__container_free(bucket);
    }
    buckets.free();
    size = 0;
    capacity = 0;
}
