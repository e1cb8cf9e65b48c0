// Resource stores and handles: reserving, marking alive, removing and resolving slots, and the
// device's six stores.

#include "core/stores.h"

#include <string.h>

#include "device/device.h"
#include "memory/vector.h"

#define VESK__STORE_WORD vesk__object_word(vesk_struct_type_resource_store)
#define VESK__ALIVE_BITS 64u
// A slot's generation word keeps 24 bits of generation; this bit marks a slot on the free list,
// so removing a slot twice cannot hand it to two objects.
#define VESK__SLOT_FREE 0x80000000u

// What each device store holds, in vesk_device_store order.
static const struct {
    uint32_t type_code;
    uint32_t slot_size;
    uint32_t holds_pointers;
} device_stores[vesk_device_store_count] = {
    {vesk_struct_type_image, VESK_IMAGE_SLOT_BYTES, 0},
    {vesk_struct_type_image_view, sizeof(void*), 1},
    {vesk_struct_type_image_view_array, sizeof(void*), 1},
    {vesk_struct_type_sampler, VESK_SAMPLER_SLOT_BYTES, 0},
    {vesk_struct_type_shader, VESK_SHADER_SLOT_BYTES, 0},
    {vesk_struct_type_compute, VESK_COMPUTE_SLOT_BYTES, 0},
};

// ------------------------------------------------------------------------------------------------
// Setting up and freeing
// ------------------------------------------------------------------------------------------------

int vesk__initialise_store(vesk_resource_store_t* store, yorp_allocator* allocator, void* owner, uint32_t type_code,
                           uint32_t slot_size, uint32_t holds_pointers) {
    memset(store, 0, sizeof(*store));
    if (pthread_mutex_init(&store->mutex, nullptr) != 0) return 0;
    store->header = VESK__STORE_WORD;
    store->allocator = allocator;
    store->slots_per_bucket = VESK_STORE_SLOTS_PER_BUCKET;
    store->slot_size = slot_size;
    store->slot_alignment = VESK_STORE_SLOT_ALIGNMENT;
    store->type = type_code << VESK_OBJECT_TYPE_SHIFT;
    store->owner = owner;
    store->holds_pointers = holds_pointers;
    return 1;
}

int vesk__initialise_device_stores(vesk_device_t* device) {
    for (uint32_t i = 0; i < vesk_device_store_count; ++i) {
        if (!vesk__initialise_store(&device->stores[i], vesk__device_allocator(device), device, device_stores[i].type_code,
                                    device_stores[i].slot_size, device_stores[i].holds_pointers)) {
            while (i > 0) vesk__free_store(&device->stores[--i]);
            return 0;
        }
    }
    return 1;
}

vesk_resource_store_t* vesk__device_store(vesk_device_t* device, uint32_t store) {
    return store < vesk_device_store_count ? &device->stores[store] : nullptr;
}

void vesk__free_store(vesk_resource_store_t* store) {
    if (store->header != VESK__STORE_WORD) return;
    uint32_t bucket_bytes = store->slots_per_bucket * store->slot_size;
    for (uint32_t i = 0; i < vesk__vec_count(store->buckets); ++i) {
        memset(store->buckets[i], 0, bucket_bytes);
        yorp_Free(store->allocator, store->buckets[i]);
    }
    vesk__vec_free(store->allocator, store->buckets);
    for (uint32_t i = 0; i < vesk__vec_count(store->retired_buckets); ++i) {
        vesk__vec_free(store->allocator, store->retired_buckets[i]);
    }
    vesk__vec_free(store->allocator, store->retired_buckets);
    vesk__vec_free(store->allocator, store->generations);
    vesk__vec_free(store->allocator, store->free_indices);
    vesk__vec_free(store->allocator, store->alive);
    pthread_mutex_destroy(&store->mutex);
    memset(store, 0, sizeof(*store));
}

// ------------------------------------------------------------------------------------------------
// Slots
// ------------------------------------------------------------------------------------------------

void* vesk__store_slot(const vesk_resource_store_t* store, uint32_t index) {
    void** buckets = __atomic_load_n(&store->buckets, __ATOMIC_ACQUIRE); // see make_bucket_room
    char* bucket = (char*)buckets[index / store->slots_per_bucket];
    return bucket + (size_t)(index % store->slots_per_bucket) * store->slot_size;
}

void* vesk__store_object(const vesk_resource_store_t* store, uint32_t index) {
    void* slot = vesk__store_slot(store, index);
    return store->holds_pointers ? *(void**)slot : slot;
}

void* vesk__locked_store_object(vesk_resource_store_t* store, uint32_t index) {
    pthread_mutex_lock(&store->mutex); // another thread may be growing the bucket list
    void* object = vesk__store_object(store, index);
    pthread_mutex_unlock(&store->mutex);
    return object;
}

bool vesk__store_slot_is_alive(const vesk_resource_store_t* store, uint32_t index) {
    return index < store->slot_count && (store->alive[index / VESK__ALIVE_BITS] >> (index % VESK__ALIVE_BITS) & 1u);
}

static void set_alive_bit(vesk_resource_store_t* store, uint32_t index, bool alive) {
    uint64_t bit = 1ull << (index % VESK__ALIVE_BITS);
    if (alive) {
        store->alive[index / VESK__ALIVE_BITS] |= bit;
    } else {
        store->alive[index / VESK__ALIVE_BITS] &= ~bit;
    }
}

// A reused slot's next generation: 24 bits wide like the handles that carry it, never 0 (a
// generation of 0 never validates).
static uint32_t next_generation(uint32_t generation) {
    uint32_t next = (generation + 1) & VESK_HANDLE_GENERATION_MASK;
    return next == 0 ? 1 : next;
}

// Room for one more bucket pointer. Slots are resolved without the store's lock, so a full bucket
// list is never moved or freed while a reader may hold it: a grown copy is published in its place
// and the old list is kept until the store is freed (the lists grow by half, so they add up to less
// than twice the last one).
static bool make_bucket_room(vesk_resource_store_t* store) {
    void** buckets = store->buckets;
    uint32_t count = vesk__vec_count(buckets);
    if (buckets && count < vesk__vec_capacity(buckets)) return true;
    if (buckets && !vesk__vec_make_room(store->allocator, store->retired_buckets)) return false;
    void** grown = nullptr;
    if (!vesk__vec_reserve_to(store->allocator, grown, vesk__grow_capacity(buckets, count))) return false;
    if (count > 0) memcpy(grown, buckets, (size_t)count * sizeof(void*));
    vesk__vec_set_count(grown, count);
    if (buckets) vesk__vec_push(store->allocator, store->retired_buckets, buckets); // room was made above
    __atomic_store_n(&store->buckets, grown, __ATOMIC_RELEASE);
    return true;
}

// A new slot at the end: every block it needs is had before the store changes, so a failure leaves
// the store as it was.
static uint64_t add_new_slot(vesk_resource_store_t* store) {
    uint32_t index = store->slot_count;
    if (index == UINT32_MAX) return 0;
    bool needs_bucket = vesk__vec_count(store->buckets) == 0 || index % store->slots_per_bucket == 0;
    uint32_t alive_words = index / VESK__ALIVE_BITS + 1;
    if (!vesk__vec_make_room(store->allocator, store->generations)) return 0;
    if (!vesk__vec_reserve_to(store->allocator, store->alive, alive_words)) return 0;
    if (needs_bucket && !make_bucket_room(store)) return 0;

    if (needs_bucket) {
        uint64_t bytes = (uint64_t)store->slots_per_bucket * store->slot_size;
        void* bucket = vesk__allocate_aligned(store->allocator, bytes, store->slot_alignment);
        if (!bucket) return 0;
        memset(bucket, 0, bytes);
        vesk__vec_push(store->allocator, store->buckets, bucket);
    }
    vesk__vec_push(store->allocator, store->generations, 1u);
    if (vesk__vec_count(store->alive) < alive_words) vesk__vec_push(store->allocator, store->alive, (uint64_t)0);
    store->slot_count = index + 1;
    return vesk__handle_value(index, 1);
}

uint64_t vesk__add_store_resource(vesk_resource_store_t* store) {
    pthread_mutex_lock(&store->mutex);
    uint64_t value;
    uint32_t released = vesk__vec_count(store->free_indices);
    if (released > 0) {
        uint32_t index = store->free_indices[released - 1];
        vesk__vec_set_count(store->free_indices, released - 1);
        uint32_t generation = next_generation(store->generations[index] & VESK_HANDLE_GENERATION_MASK);
        store->generations[index] = generation;
        value = vesk__handle_value(index, generation);
    } else {
        value = add_new_slot(store);
    }
    if (value != 0) set_alive_bit(store, vesk__handle_index(value), false);
    pthread_mutex_unlock(&store->mutex);
    return value;
}

void vesk__mark_store_resource_alive(vesk_resource_store_t* store, uint32_t index) {
    pthread_mutex_lock(&store->mutex);
    if (index < store->slot_count && !(store->generations[index] & VESK__SLOT_FREE)) set_alive_bit(store, index, true);
    pthread_mutex_unlock(&store->mutex);
}

int vesk__remove_store_resource(vesk_resource_store_t* store, uint32_t index) {
    pthread_mutex_lock(&store->mutex);
    int removed = 0;
    if (index < store->slot_count && !(store->generations[index] & VESK__SLOT_FREE) &&
        vesk__vec_push(store->allocator, store->free_indices, index)) {
        store->generations[index] |= VESK__SLOT_FREE;
        set_alive_bit(store, index, false);
        removed = 1;
    }
    pthread_mutex_unlock(&store->mutex);
    return removed;
}

uint32_t vesk__store_live_count(const vesk_resource_store_t* store) {
    return store->slot_count - vesk__vec_count(store->free_indices);
}

// ------------------------------------------------------------------------------------------------
// Handles
// ------------------------------------------------------------------------------------------------

// The object behind a handle under the store's lock: the slot must be live (so a destroyed object's
// freed record is never read), of the handle's generation, and its object must carry the store's
// header word.
static void* resolve_locked(vesk_resource_store_t* store, uint64_t value) {
    uint32_t index = vesk__handle_index(value);
    uint32_t generation = vesk__handle_generation(value);
    if (generation == 0 || index >= store->slot_count) return nullptr;
    if (store->generations[index] != generation || !vesk__store_slot_is_alive(store, index)) return nullptr;
    void* object = vesk__store_object(store, index);
    if (!object) return nullptr;
    uint32_t header = vesk__object_header(object);
    return vesk__is_object_word(header) && (header & VESK_OBJECT_TYPE_MASK) == store->type ? object : nullptr;
}

void* vesk__resolve_handle(vesk_handle handle) {
    vesk_resource_store_t* store = handle.store;
    if (!store || handle.value == 0 || store->header != VESK__STORE_WORD) return nullptr;
    pthread_mutex_lock(&store->mutex);
    void* object = resolve_locked(store, handle.value);
    pthread_mutex_unlock(&store->mutex);
    return object;
}

int vesk_IsValidHandle(vesk_handle handle) {
    return vesk__resolve_handle(handle) != nullptr;
}

uint32_t vesk_GetDeviceResourceCount(vesk_device_t* device, uint32_t store) {
    vesk_resource_store_t* s = device ? vesk__device_store(device, store) : nullptr;
    if (!s || s->header != VESK__STORE_WORD) return 0;
    pthread_mutex_lock(&s->mutex);
    uint32_t count = vesk__store_live_count(s);
    pthread_mutex_unlock(&s->mutex);
    return count;
}
