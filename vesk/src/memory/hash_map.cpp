// The fixed-capacity hash map: linear probing from key % capacity over entries of a u64 key and a
// value. Nothing is ever removed, so a probe for a key ends at the first empty entry.

#include <stdio.h>

#include "memory/containers.h"
#include "memory/hash.h"

#define VESK__HASH_KEY_BYTES 8
// Marks an unused entry, which is why key 0 can be neither stored nor found.
#define VESK__EMPTY_KEY 0ull

static uint32_t entry_bytes(const vesk_hash_map* map) {
    // Entries are packed without padding: a 4-byte value gives 12-byte entries, so slot 1 has its
    // key at offset 12.
    return VESK__HASH_KEY_BYTES + map->value_size;
}

static char* entry_at(const vesk_hash_map* map, uint32_t slot) {
    return (char*)map->entries + (size_t)slot * entry_bytes(map);
}

static uint64_t key_at(const vesk_hash_map* map, uint32_t slot) {
    uint64_t key;
    memcpy(&key, entry_at(map, slot), sizeof(key)); // entries need not be 8-byte aligned
    return key;
}

// Only the hash is kept, not the name, so two names with equal hashes would share one entry. The
// name must not be null; callers test that first.
static uint64_t name_key(const char* name) {
    return vesk_Hash(name, strlen(name), VESK_HASH_SEED);
}

// The slot holding key, or VESK_MAP_ABSENT.
static uint32_t probe_for(const vesk_hash_map* map, uint64_t key) {
    // Key 0 has to be refused here, since it would match the first empty entry and be reported as
    // found.
    if (!map->entries || map->capacity == 0 || key == VESK__EMPTY_KEY) return VESK_MAP_ABSENT;
    uint32_t slot = (uint32_t)(key % map->capacity);
    for (uint32_t step = 0; step < map->capacity; ++step) {
        uint64_t found = key_at(map, slot);
        if (found == key) return slot;
        if (found == VESK__EMPTY_KEY) return VESK_MAP_ABSENT;
        // Wraps at the end: with capacity 8, key 23 starts at slot 7 and goes on at slot 0.
        slot = slot + 1 == map->capacity ? 0 : slot + 1;
    }
    return VESK_MAP_ABSENT;
}

int vesk__initialise_map(yorp_allocator* allocator, vesk_hash_map* map, uint32_t value_size, uint32_t capacity) {
    memset(map, 0, sizeof(*map));
    map->value_size = value_size;
    map->capacity = capacity;
    uint64_t storage = (uint64_t)capacity * (VESK__HASH_KEY_BYTES + value_size);
    uint64_t slot_bytes = (uint64_t)capacity * sizeof(uint32_t);
    // Each entry takes at least 8 bytes and each slot number 4, so this one size test bounds both
    // allocations.
    if (capacity == 0 || storage > YORP_MAXIMUM_BLOCK_SIZE) return 0;
    map->entries = vesk__allocate(allocator, storage);
    map->slots = (uint32_t*)vesk__allocate(allocator, slot_bytes);
    if (!map->entries || !map->slots) {
        // Frees whichever of the two blocks was obtained and leaves the map zeroed.
        vesk__free_map(allocator, map);
        return 0;
    }
    // Zeroed keys are what mark the entries as empty; probing relies on it.
    memset(map->entries, 0, storage);
    memset(map->slots, 0, slot_bytes);
    return 1;
}

int vesk__insert_key(vesk_hash_map* map, uint64_t key, const void* value) {
    if (!map || !map->entries || map->capacity == 0 || key == VESK__EMPTY_KEY) return 0;
    // A key already present has its value overwritten in place, with count and slots unchanged.
    // This comes before the capacity test so that a full map still accepts updates.
    if (map->count) {
        uint32_t slot = probe_for(map, key);
        if (slot != VESK_MAP_ABSENT) {
            memcpy(entry_at(map, slot) + VESK__HASH_KEY_BYTES, value, map->value_size);
            return 1;
        }
    }
    if (map->count >= map->capacity) return 0;
    uint32_t slot = (uint32_t)(key % map->capacity);
    for (uint32_t step = 0; step < map->capacity; ++step) {
        if (key_at(map, slot) == VESK__EMPTY_KEY) {
            char* entry = entry_at(map, slot);
            memcpy(entry, &key, sizeof(key));
            memcpy(entry + VESK__HASH_KEY_BYTES, value, map->value_size);
            // Slots are recorded in insertion order, so the first count elements of slots lead to
            // every stored value through vesk__at_index.
            map->slots[map->count++] = slot;
            return 1;
        }
        // Counts occupied entries passed while inserting. With capacity 8, key 3 then key 11 both
        // start at slot 3; key 11 adds one collision and lands in slot 4.
        map->collisions++;
        slot = slot + 1 == map->capacity ? 0 : slot + 1;
    }
    return 0;
}

int vesk__insert(vesk_hash_map* map, const char* name, const void* value) {
    return name ? vesk__insert_key(map, name_key(name), value) : 0;
}

void* vesk__at_key(const vesk_hash_map* map, uint64_t key) {
    uint32_t slot = probe_for(map, key);
    // The pointer leads into the entry storage, which never moves, so it holds until the map is
    // freed. It may not be aligned for the value's type.
    return slot == VESK_MAP_ABSENT ? nullptr : entry_at(map, slot) + VESK__HASH_KEY_BYTES;
}

void* vesk__at(const vesk_hash_map* map, const char* name) {
    return name ? vesk__at_key(map, name_key(name)) : nullptr;
}

void* vesk__at_index(const vesk_hash_map* map, uint32_t slot) {
    // Only the range is checked: a slot never filled yields a pointer to zeroed bytes, not null.
    if (!map->entries || slot >= map->capacity) return nullptr;
    return entry_at(map, slot) + VESK__HASH_KEY_BYTES;
}

int vesk__find_key(const vesk_hash_map* map, uint64_t key, void** out) {
    // An empty map leaves out untouched, whereas a failed lookup in a filled one sets it to null.
    if (!out || map->count == 0) return 0;
    *out = vesk__at_key(map, key);
    return *out ? 1 : 0;
}

int vesk__find(const vesk_hash_map* map, const char* name, void** out) {
    if (!out || map->count == 0) return 0;
    *out = vesk__at(map, name);
    return *out ? 1 : 0;
}

int vesk__ensure_capacity(vesk_hash_map* map, uint32_t required) {
    if (map->capacity >= required) return 1;
    printf("\33[1;33mWARNING: vesk__ensure_capacity called but not implemented. Current capacity: %u, Required: %u\n\33[0m",
           map->capacity, required);
    return 0;
}

void vesk__free_map(yorp_allocator* allocator, vesk_hash_map* map) {
    if (!map) return;
    if (map->entries) yorp_Free(allocator, map->entries);
    if (map->slots) yorp_Free(allocator, map->slots);
    // Clearing the pointers makes a second free harmless and later lookups find nothing.
    memset(map, 0, sizeof(*map));
}
