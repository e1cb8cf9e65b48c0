// vyr_bucket_array_t: elements kept in fixed-size buckets, so element addresses never change while
// the array grows. The graphs keep their nodes in one (bucket size 8).
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

template <typename T>
struct vyr_bucket_array_t {
    uint32_t size;
    uint32_t capacity;     // bucket count * bucket size
    uint32_t bucket_size;  // set by the owner before the first push (at least 1)
    vyr_vector_t<vyr_vector_t<T>*> buckets;

    T& push_back(const T& value); // adds a bucket when full; earlier element pointers stay valid
    T& operator[](uint32_t i) { return (*buckets.data[i / bucket_size]).data[i % bucket_size]; }
    const T& operator[](uint32_t i) const { return (*buckets.data[i / bucket_size]).data[i % bucket_size]; }
    void free();           // returns every bucket; size and capacity 0; bucket size kept
};

#include "vyr/bucket_array_impl.h"
