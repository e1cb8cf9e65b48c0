// The renderer's keyed and stable containers, built on renderer vectors:
// - vesk_map: a sorted array of (key, value index) entries searched by halving, with a values
//   vector and a free-index list (the keyed registries, and the frame graph's name maps);
// - vesk_hash_map: a fixed-capacity open-addressing table that never grows;
// - vesk_bucket_array: elements in fixed-size buckets, so element addresses never change.
// The map and bucket array live in a yorp allocator or in a linear chain (the overloads below).
#pragma once

#include <stdint.h>

#include "memory/vector.h"

#define VESK_MAP_ABSENT 0xFFFFFFFFu     // vesk__map_get_index: the key is not in the map

// ------------------------------------------------------------------------------------------------
// Sorted map
// ------------------------------------------------------------------------------------------------

typedef struct vesk_map_entry_t {
    uint64_t key;
    uint32_t index;                     // the value's index in the values vector
    uint32_t unused;
} vesk_map_entry_t;

typedef struct vesk_map {
    vesk_map_entry_t* entries;          // renderer vector, sorted by key
    void** values;                      // renderer vector, addressed by entry index
    uint32_t* free_indices;             // renderer vector of value indexes released by removals, reused first
    uint32_t last_index;                // the value index the latest insertion used
} vesk_map;

static_assert(sizeof(vesk_map_entry_t) == 16, "map entries are {u64 key, u32 index} in 16 bytes");

uint32_t vesk__map_lower_bound(const vesk_map_entry_t* entries, uint64_t key); // position of the first entry whose key is not below key
uint32_t vesk__map_get_index(const vesk_map_entry_t* entries, uint64_t key);   // the key's value index, VESK_MAP_ABSENT when absent
void* vesk__map_get(const vesk_map* map, uint64_t key);                        // the key's value, null when absent
// Inserts or replaces. A new key takes the last released value index, or else appends its value.
// 0 (map unchanged) when memory runs out.
int vesk__map_insert(yorp_allocator* allocator, vesk_map* map, uint64_t key, void* value);
int vesk__map_insert(yorp_linear_allocator_t* allocator, vesk_map* map, uint64_t key, void* value);
// Removes a key: its value slot is cleared and its index released for reuse. 0 when absent or
// when the index cannot be recorded (the map is then unchanged).
int vesk__map_remove(yorp_allocator* allocator, vesk_map* map, uint64_t key);
void vesk__map_free(yorp_allocator* allocator, vesk_map* map);                 // frees the three vectors and zeroes the map

// ------------------------------------------------------------------------------------------------
// Hash map (fixed capacity; key 0 marks an empty entry, so key 0 cannot be stored)
// ------------------------------------------------------------------------------------------------

typedef struct vesk_hash_map {
    void* entries;                      // capacity x (8 + value size) bytes: u64 key, then the value
    uint32_t* slots;                    // entry slots in insertion order (count of them used)
    uint32_t value_size;
    uint32_t count;
    uint32_t capacity;
    uint32_t collisions;                // probe steps insertions took past occupied entries
} vesk_hash_map;

int vesk__initialise_map(yorp_allocator* allocator, vesk_hash_map* map, uint32_t value_size, uint32_t capacity); // zeroed storage; 0 when it cannot be had
int vesk__insert_key(vesk_hash_map* map, uint64_t key, const void* value); // 1 stored or replaced; 0 when full, for key 0, or with no storage
int vesk__insert(vesk_hash_map* map, const char* name, const void* value); // keyed by the name's hash; 0 for a null name
void* vesk__at_key(const vesk_hash_map* map, uint64_t key);                  // the value, null when absent
void* vesk__at(const vesk_hash_map* map, const char* name);                  // by name; null for a null name
void* vesk__at_index(const vesk_hash_map* map, uint32_t slot);               // the value of an entry slot; null past the capacity
int vesk__find_key(const vesk_hash_map* map, uint64_t key, void** out);      // 1 with *out the value; 0 with *out null (untouched when out is null or the map empty)
int vesk__find(const vesk_hash_map* map, const char* name, void** out);      // as vesk__find_key by name
int vesk__ensure_capacity(vesk_hash_map* map, uint32_t required);           // 1 when the capacity covers it; tables never grow, so else a warning and 0
void vesk__free_map(yorp_allocator* allocator, vesk_hash_map* map);          // frees the storage and zeroes the record; null ignored

// ------------------------------------------------------------------------------------------------
// Bucket array
// ------------------------------------------------------------------------------------------------

typedef struct vesk_bucket_array {
    void** buckets;                     // renderer vector of bucket pointers
    uint32_t elements_per_bucket;
    uint32_t count;                     // elements in use
    uint32_t element_size;
} vesk_bucket_array;

void vesk__bucket_array_initialise(vesk_bucket_array* array, uint32_t element_size, uint32_t elements_per_bucket); // empty, no storage yet
void* vesk__bucket_array_get(const vesk_bucket_array* array, uint32_t index); // element i, null for a null array or i >= count
// Appends a zeroed element (a new 16-byte aligned bucket when the last is full); null when memory runs out.
void* vesk__bucket_array_push(yorp_allocator* allocator, vesk_bucket_array* array);
void* vesk__bucket_array_push(yorp_linear_allocator_t* allocator, vesk_bucket_array* array);
void vesk__bucket_array_free(yorp_allocator* allocator, vesk_bucket_array* array); // frees buckets and the bucket vector
