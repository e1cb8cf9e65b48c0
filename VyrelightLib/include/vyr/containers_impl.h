// Member definitions of vyr_vector_t, vyr_str_t and vyr_storage_map_t (included by containers.h).
//
// Elements are plain bytes: every copy is a memcpy/memmove, no constructor or destructor runs.
// Values handed to push_back, insert and SetIndex may live inside the container they are added to
// (v.push_back(v[0])): the value is always read before the block it lives in is freed or shifted.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stdint.h>
#include <string.h>

// ================================================================================================
// vyr_vector_t
// ================================================================================================

template <typename T>
uint32_t vyr_vector_t<T>::grow_capacity(uint32_t needed) const {
    uint64_t grown = capacity ? (uint64_t)capacity + capacity / 2 : 8;
    if (grown > 0xFFFFFFFFull) grown = 0xFFFFFFFFull;
    return needed > grown ? needed : (uint32_t)grown;
}

// A new block of `count` elements with the vector's alignment, and at least the element type's (a
// zeroed vector of 16-byte vectors would otherwise get the allocator's 8); aborts when memory is
// exhausted.
template <typename T>
inline T* vyr__vector_allocate(uint32_t alignment, uint32_t count) {
    size_t bytes = (size_t)count * sizeof(T);
    if (bytes == 0) bytes = 1;
    if (alignment < alignof(T)) alignment = (uint32_t)alignof(T);
    void* block = alignment <= 8 ? vyrAllocate(bytes) : vyrAllocateAligned(bytes, alignment);
    if (!block) vyr__container_out_of_memory(bytes);
    return (T*)block;
}

template <typename T>
void vyr_vector_t<T>::grow_to(uint32_t new_capacity) {
    T* block = vyr__vector_allocate<T>(alignment, new_capacity);
    uint32_t keep = size < new_capacity ? size : new_capacity;
    if (data) {
        if (keep) memcpy((void*)block, (const void*)data, (size_t)keep * sizeof(T));
        vyr__container_free(data);
    }
    data = block;
    capacity = new_capacity;
    if (size > new_capacity) size = new_capacity;
}

// Grows into a block of grow_capacity(size + 1) while opening a gap at `index` and writing `value`
// there. The value is copied into the new block before the old one is freed, so it may be an
// element of this vector.
template <typename T>
inline T* vyr__vector_grow_insert(vyr_vector_t<T>* vector, uint32_t index, const T& value) {
    uint32_t new_capacity = vector->grow_capacity(vector->size + 1);
    T* block = vyr__vector_allocate<T>(vector->alignment, new_capacity);
    memcpy((void*)(block + index), (const void*)&value, sizeof(T));
    if (vector->data) {
        if (index) memcpy((void*)block, (const void*)vector->data, (size_t)index * sizeof(T));
        uint32_t tail = vector->size - index;
        if (tail) memcpy((void*)(block + index + 1), (const void*)(vector->data + index), (size_t)tail * sizeof(T));
        vyr__container_free(vector->data);
    }
    vector->data = block;
    vector->capacity = new_capacity;
    vector->size++;
    return block + index;
}

template <typename T>
T& vyr_vector_t<T>::push_back(const T& value) {
    if (size >= capacity) return *vyr__vector_grow_insert(this, size, value);
    memmove((void*)(data + size), (const void*)&value, sizeof(T));
    return data[size++];
}

template <typename T>
void vyr_vector_t<T>::reserve(uint32_t n) {
    if (n > capacity) grow_to(n);
}

template <typename T>
void vyr_vector_t<T>::resize(uint32_t n) {
    if (n > capacity) grow_to(grow_capacity(n));
    size = n;
}

template <typename T>
T* vyr_vector_t<T>::insert(T* position, const T& value) {
    uint32_t index = position && data ? (uint32_t)(position - data) : 0;
    VYR_ASSERT(index <= size);
    if (index > size) index = size;
    if (size >= capacity) return vyr__vector_grow_insert(this, index, value);

    // The shift moves elements index..size-1 up by one; a value among them moves with them.
    const char* source = (const char*)&value;
    uintptr_t address = (uintptr_t)source;
    if (address >= (uintptr_t)(data + index) && address < (uintptr_t)(data + size)) source += sizeof(T);
    uint32_t tail = size - index;
    if (tail) memmove((void*)(data + index + 1), (const void*)(data + index), (size_t)tail * sizeof(T));
    memmove((void*)(data + index), (const void*)source, sizeof(T));
    size++;
    return data + index;
}

// Element equality: the type's == when it has one, else its bytes.
template <typename T>
inline bool vyr__elements_equal(const T& a, const T& b) {
    if constexpr (requires(const T& x, const T& y) { bool(x == y); }) {
        return a == b;
    } else {
        return memcmp((const void*)&a, (const void*)&b, sizeof(T)) == 0;
    }
}

template <typename T>
T* vyr_vector_t<T>::find_erase(const T& value) {
    for (uint32_t i = 0; i < size; i++) {
        if (!vyr__elements_equal(data[i], value)) continue;
        uint32_t tail = size - i - 1;
        if (tail) memmove((void*)(data + i), (const void*)(data + i + 1), (size_t)tail * sizeof(T));
        size--;
        return data + i;
    }
    return end();
}

template <typename T>
void vyr_vector_t<T>::free() {
    if (data) vyr__container_free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

// ================================================================================================
// vyr_str_t
// ================================================================================================

template <uint32_t N>
vyr_str_t<N>::vyr_str_t() {
    memset(text, 0, N);
    length = 0;
}

template <uint32_t N>
vyr_str_t<N>::vyr_str_t(const char* value) {
    memset(text, 0, N);
    length = 0;
    if (!value) return;
    size_t characters = strnlen(value, N - 1);
    memcpy(text, value, characters);
    length = (uint32_t)characters + 1;
}

template <uint32_t N>
void vyr_str_t<N>::Setf(const char* format, ...) {
    // Formatted into a scratch copy first, so the arguments may include this string's own text.
    char scratch[N];
    va_list args;
    va_start(args, format);
    int written = vyr__format_whole(scratch, N, format, args);
    va_end(args);

    memset(text, 0, N);
    length = 0;
    if (written <= 0) return;
    memcpy(text, scratch, (size_t)written);
    length = (uint32_t)written + 1;
}

template <uint32_t N>
void vyr_str_t<N>::Appendf(const char* format, ...) {
    // Over the NUL of a set string (its text may have been cut short by hand); at 0 when unset.
    uint32_t start = 0;
    if (length) {
        start = (uint32_t)strnlen(text, N - 1);
        if (length - 1 < start) start = length - 1;
    }
    uint32_t room = N - start; // bytes left for the appended characters and the NUL
    if (room <= 1) return;

    char scratch[N];
    va_list args;
    va_start(args, format);
    int written = vyr__format_whole(scratch, room, format, args);
    va_end(args);
    if (written <= 0) return;

    memcpy(text + start, scratch, (size_t)written);
    text[start + written] = 0;
    length = start + (uint32_t)written + 1;
}

template <uint32_t N>
int32_t vyr_str_t<N>::Find(const char* value) const {
    if (!value) return -1;
    size_t haystack = strnlen(text, N);
    size_t needle = strlen(value);
    if (needle > haystack) return -1;
    for (size_t at = 0; at + needle <= haystack; at++) {
        size_t i = 0;
        while (i < needle) {
            if (vyr__ascii_lower((unsigned char)text[at + i]) != vyr__ascii_lower((unsigned char)value[i])) break;
            i++;
        }
        if (i == needle) return (int32_t)at;
    }
    return -1;
}

// ================================================================================================
// vyr_storage_map_t
// ================================================================================================

// First pair whose key is not less than `key` (== size when every key is less).
inline uint32_t vyr__map_lower_bound(const vyr_vector_t<vyr_key_index_pair_s>& map, uint64_t key) {
    uint32_t low = 0, high = map.size;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (map.data[middle].key < key) low = middle + 1;
        else high = middle;
    }
    return low;
}

template <typename T>
uint32_t vyr_storage_map_t<T>::GetIndex(uint64_t key) const {
    uint32_t at = vyr__map_lower_bound(map, key);
    if (at < map.size && map.data[at].key == key) return map.data[at].index;
    return VYR_NONE;
}

template <typename T>
uint32_t vyr_storage_map_t<T>::GetIndex(const char* name) {
    if (!name) name = "";
    return GetIndex(vyr_Hash(&hasher, name, strlen(name), 0));
}

template <typename T>
T& vyr_storage_map_t<T>::SetIndex(uint64_t key, const T& value) {
    uint32_t at = vyr__map_lower_bound(map, key);
    if (at < map.size && map.data[at].key == key) {
        uint32_t index = map.data[at].index;
        memmove((void*)(data.data + index), (const void*)&value, sizeof(T));
        last_index = index;
        return data.data[index];
    }
    uint32_t index = data.size;
    data.push_back(value);
    vyr_key_index_pair_s pair = {key, index};
    map.insert(map.data + at, pair);
    last_index = index;
    return data.data[index];
}

template <typename T>
T& vyr_storage_map_t<T>::Insert(const char* name, const T& value) {
    if (!name) name = "";
    return SetIndex(vyr_Hash(&hasher, name, strlen(name), 0), value);
}

template <typename T>
bool vyr_storage_map_t<T>::Remove(uint64_t key) {
    uint32_t at = vyr__map_lower_bound(map, key);
    if (at >= map.size || map.data[at].key != key) return false;
    uint32_t removed = map.data[at].index;

    uint32_t pairs_after = map.size - at - 1;
    if (pairs_after) memmove((void*)(map.data + at), (const void*)(map.data + at + 1), (size_t)pairs_after * sizeof(vyr_key_index_pair_s));
    map.size--;

    if (removed < data.size) {
        uint32_t values_after = data.size - removed - 1;
        if (values_after) memmove((void*)(data.data + removed), (const void*)(data.data + removed + 1), (size_t)values_after * sizeof(T));
        data.size--;
    }
    for (uint32_t i = 0; i < map.size; i++) {
        if (map.data[i].index > removed) map.data[i].index--;
    }
    // The cursors keep naming the same values.
    if (last_index == removed) last_index = VYR_NONE;
    else if (last_index > removed && last_index != VYR_NONE) last_index--;
    if (walk_position > removed && walk_position != VYR_NONE) walk_position--;
    return true;
}

template <typename T>
void vyr_storage_map_t<T>::free() {
    map.free();
    data.free();
    walk_position = 0;
    last_index = 0;
}
