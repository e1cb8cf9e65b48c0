// The three templates that carry almost every collection of the system: the growable array
// vyr_vector_t, the fixed-capacity text vyr_str_t and the sorted-key map vyr_storage_map_t.
// They hold plain data: elements are copied byte for byte, never constructed or destroyed, and
// their memory comes from the library's allocator; owners free them explicitly with free().
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <locale.h>
#include <stdarg.h>
#include <string.h>

#include "vyr/config.h"
#include "vyr/hash.h"

int vyr__format_whole(char* buffer, size_t size, const char* format, va_list args); // as FormatString, but writes nothing (returns 0) when the text is empty or has an encoding error
locale_t vyr__c_locale(void); // the "C" locale, for formatting and parsing numbers the same in every process locale; null when it cannot be made
// strtol, strtoul, strtoull, strtof and strtod in the "C" locale (the process locale when that cannot be made).
long vyr__parse_long(const char* text, char** end);
unsigned long vyr__parse_ulong(const char* text, char** end);
unsigned long long vyr__parse_ull(const char* text, char** end);
float vyr__parse_float(const char* text, char** end);
double vyr__parse_double(const char* text, char** end);

// Memory for containers: they allocate with vyrAllocate and vyrAllocateAligned (declared before this
// part in vyrelight.h) and free here.
void vyr__container_free(void* pointer); // vyr_Free(vyrGetAllocator(), pointer)
void vyr__container_out_of_memory(size_t size); // reports a failed container allocation and aborts

// ------------------------------------------------------------------------------------------------
// vyr_vector_t: size, capacity, alignment, data. All-zero bytes are a valid empty vector.
// Growth for a needed size s: capacity + capacity / 2 (8 when empty), or s when larger.
// ------------------------------------------------------------------------------------------------
template <typename T>
struct vyr_vector_t {
    uint32_t size;
    uint32_t capacity;
    uint32_t alignment; // of the element block; 8 or less means the allocator's default
    T* data;

    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + size; }
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
    bool empty() const { return size == 0; }

    T& push_back(const T& value);          // grows first when full; the value is copied before growing
    void reserve(uint32_t n);              // exactly n when n > capacity
    void resize(uint32_t n);               // new elements uninitialised; shrinking keeps the block
    T* insert(T* position, const T& value); // position: element pointer, end() appends
    T* find_erase(const T& value);         // removes the first equal element; end() when absent
    void clear() { size = 0; }             // keeps the block
    void free();                           // returns the block; size, capacity 0, data null
    uint32_t grow_capacity(uint32_t needed) const; // the growth rule
    void grow_to(uint32_t new_capacity);    // moves the elements into a block of new_capacity
};

// ------------------------------------------------------------------------------------------------
// vyr_str_t: N bytes of text and a length that counts the terminating NUL (0: never set).
// Text that does not fit is cut at N - 1 characters; nothing is written past the N bytes.
// ------------------------------------------------------------------------------------------------
template <uint32_t N>
struct vyr_str_t {
    char text[N];
    uint32_t length;

    vyr_str_t();                           // zeroed, unset (length 0)
    vyr_str_t(const char* value);          // copies value (cut to N - 1), length = characters + 1
    void Setf(const char* format, ...);    // empty output leaves the string unset
    void Appendf(const char* format, ...); // appends over the NUL; works on an unset string
    int32_t Find(const char* value) const; // first case-insensitive occurrence, -1 when none
    const char* c_str() const { return text; }
    uint32_t characters() const { return length ? length - 1 : 0; }
    static constexpr uint32_t capacity() { return N; }
};

// ------------------------------------------------------------------------------------------------
// vyr_storage_map_t: {key, index} pairs sorted by key (unsigned 64-bit) beside the values in
// insertion order. Names are keyed by XXH64 (seed 0) of their characters, hashed in `hasher`.
// ------------------------------------------------------------------------------------------------
struct vyr_key_index_pair_s {
    uint64_t key;
    uint32_t index;
};

template <typename T>
struct vyr_storage_map_t {
    vyr_hasher_s hasher;                 // scratch for name lookups: even lookups write it
    vyr_vector_t<vyr_key_index_pair_s> map;
    vyr_vector_t<T> data;
    uint32_t walk_position;              // a spare cursor for owners that walk the values
    uint32_t last_index;                 // index of the value last stored by SetIndex

    uint32_t GetIndex(uint64_t key) const;  // 0xFFFFFFFF when absent
    uint32_t GetIndex(const char* name);    // by the key of a name
    T& SetIndex(uint64_t key, const T& value); // overwrites in place or appends
    T& Insert(const char* name, const T& value); // SetIndex by the key of a name
    bool Remove(uint64_t key);           // removes pair and value; indexes above it move down one
    uint32_t size() const { return data.size; }
    void free();                         // frees both vectors
};

#include "vyr/containers_impl.h"
