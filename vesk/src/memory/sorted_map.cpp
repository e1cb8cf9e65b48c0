// The sorted map: entries kept in key order, found by lower bound; values addressed by index, with
// released indexes reused first.

#include "memory/containers.h"

// Entries before low have smaller keys; those from high on have keys equal or greater. The result
// is where key is or would be inserted, up to count when every key is smaller. With keys 10, 20,
// 30, key 25 gives low 2, then high 2, so 2.
uint32_t vesk__map_lower_bound(const vesk_map_entry_t* entries, uint64_t key) {
    uint32_t low = 0;
    uint32_t high = vesk__vec_count(entries);
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (entries[middle].key < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

uint32_t vesk__map_get_index(const vesk_map_entry_t* entries, uint64_t key) {
    uint32_t position = vesk__map_lower_bound(entries, key);
    // The position can equal count, so it is tested before the entry is read.
    if (position < vesk__vec_count(entries) && entries[position].key == key) return entries[position].index;
    return VESK_MAP_ABSENT;
}

void* vesk__map_get(const vesk_map* map, uint64_t key) {
    uint32_t index = vesk__map_get_index(map->entries, key);
    // A key stored with a null value gives the same result as an absent key.
    return index == VESK_MAP_ABSENT ? nullptr : map->values[index];
}

// Every allocation happens before the map changes, so running out of memory leaves it as it was.
template <typename Memory>
static int insert_in(Memory* memory, vesk_map* map, uint64_t key, void* value) {
    uint32_t position = vesk__map_lower_bound(map->entries, key);
    if (position < vesk__vec_count(map->entries) && map->entries[position].key == key) {
        // Replacing a value keeps the key's index and leaves last_index alone.
        map->values[map->entries[position].index] = value;
        return 1;
    }
    // Growing may move the entries, but position is an index and still holds. The insert at the
    // end relies on this room, as its result is not checked.
    if (!vesk__vec_make_room(memory, map->entries)) return 0;
    uint32_t index;
    uint32_t released = vesk__vec_count(map->free_indices);
    if (released > 0) {
        // The latest release is reused first: after indexes 2 and 5 are released, the next new key
        // gets 5.
        index = map->free_indices[released - 1];
        vesk__vec_set_count(map->free_indices, released - 1);
        map->values[index] = value;
    } else {
        if (!vesk__vec_push(memory, map->values, value)) return 0;
        index = vesk__vec_count(map->values) - 1;
    }
    map->last_index = index;
    vesk_map_entry_t entry = {key, index, 0};
    vesk__vec_insert(memory, map->entries, position, entry);
    return 1;
}

int vesk__map_insert(yorp_allocator* allocator, vesk_map* map, uint64_t key, void* value) {
    return insert_in(allocator, map, key, value);
}

int vesk__map_insert(yorp_linear_allocator_t* allocator, vesk_map* map, uint64_t key, void* value) {
    return insert_in(allocator, map, key, value);
}

int vesk__map_remove(yorp_allocator* allocator, vesk_map* map, uint64_t key) {
    uint32_t position = vesk__map_lower_bound(map->entries, key);
    if (position >= vesk__vec_count(map->entries) || map->entries[position].key != key) return 0;
    uint32_t index = map->entries[position].index;
    // The push is the one step that can fail, so it comes before the entry and value are touched.
    if (!vesk__vec_push(allocator, map->free_indices, index)) return 0;
    // The value slot is cleared rather than removed, because closing the gap would shift the
    // indexes other entries hold.
    map->values[index] = nullptr;
    vesk__vec_remove(map->entries, position);
    return 1;
}

// Frees the three vectors only; what the stored pointers lead to stays with the caller.
void vesk__map_free(yorp_allocator* allocator, vesk_map* map) {
    vesk__vec_free(allocator, map->entries);
    vesk__vec_free(allocator, map->values);
    vesk__vec_free(allocator, map->free_indices);
    map->last_index = 0;
}
