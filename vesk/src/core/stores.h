// Resource stores: growable arrays of fixed-size slots in buckets, with a generation per slot so a
// stale handle is recognised. Images, image views, image view arrays, samplers, shaders and compute
// pipelines live in the device's six stores; uniform buffers and layers in a context's two.
//
// A slot is free (its index on the free list), reserved (handed out, alive bit clear while its
// object is built), live (alive bit set) or dead (back on the free list, header cleared). Buckets
// never move, so a slot's address is stable for the store's life. Each store has a mutex: adding,
// removing, marking alive and resolving handles take it, so objects may be made from any thread.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "core/objects.h"
#include "vesk/vesk.h"

#define VESK_STORE_SLOTS_PER_BUCKET 32
#define VESK_STORE_SLOT_ALIGNMENT 16
#define VESK_HANDLE_INDEX_MASK 0xFFFFFFFFull
#define VESK_HANDLE_GENERATION_SHIFT 32
#define VESK_HANDLE_GENERATION_MASK 0xFFFFFFu // a handle carries 24 bits of its slot's generation

struct vesk_resource_store_t {
    uint32_t header;                // 0x304E57 while the store is set up, 0 after vesk__free_store
    void** buckets;                 // renderer vector of bucket pointers, each slots_per_bucket slots; read without the lock
    yorp_allocator* allocator;      // the device's or the context's: every block of the store
    uint32_t slots_per_bucket;
    uint32_t slot_count;            // slots ever handed out (the next new index)
    uint32_t slot_size;             // bytes a slot holds: the record, or a pointer to it
    uint32_t slot_alignment;        // alignment of each bucket
    uint32_t type;                  // type code << 16 that the objects of the store carry
    uint32_t* generations;          // renderer vector, one per slot index; 24 bits, never 0
    uint32_t* free_indices;         // renderer vector of indexes for reuse, the last one first
    uint64_t* alive;                // renderer vector of words: bit i set while slot i is live
    void* owner;                    // the device or context the store belongs to
    void*** retired_buckets;        // renderer vector of outgrown bucket lists, kept for unlocked readers until the store is freed
    pthread_mutex_t mutex;          // guards all of the above (the bucket list is only ever replaced, never moved)
    uint32_t holds_pointers;        // 1 when a slot holds a pointer to its object, 0 when it holds the object
};

// Bytes of a slot in the device stores that hold their records: a budget each record type keeps
// within (its module asserts sizeof against it). Views and view arrays are held by pointer.
#define VESK_IMAGE_SLOT_BYTES 512
#define VESK_SAMPLER_SLOT_BYTES 128
#define VESK_SHADER_SLOT_BYTES 512
#define VESK_COMPUTE_SLOT_BYTES 128
// The context's two stores hold their records too (contexts.cpp sets them up).
#define VESK_LAYER_SLOT_BYTES 768

// Sets up an empty store (no bucket yet) of objects of type_code; 1, or 0 when its mutex cannot be
// made (the store is then left zeroed).
int vesk__initialise_store(vesk_resource_store_t* store, yorp_allocator* allocator, void* owner, uint32_t type_code,
                           uint32_t slot_size, uint32_t holds_pointers);
// Sets up the device's six stores in the device allocator, in vesk_device_store order; 1, or 0
// (none left set up) on failure.
int vesk__initialise_device_stores(vesk_device_t* device);
// A device store by its position (vesk_device_store), null past the last.
vesk_resource_store_t* vesk__device_store(vesk_device_t* device, uint32_t store);

// Reserves a slot and returns its handle value, (generation << 32) | index: the last freed index
// with its generation advanced, or else a new index with generation 1 (and a new bucket when the
// last is full). 0 when the bucket cannot be had even after growing the allocator once. The slot is
// reserved, not live: build the object, then vesk__mark_store_resource_alive.
uint64_t vesk__add_store_resource(vesk_resource_store_t* store);
// Makes a reserved slot live (visible to handle resolution).
void vesk__mark_store_resource_alive(vesk_resource_store_t* store, uint32_t index);
// Returns a slot to the free list and clears its alive bit; the generation advances on reuse.
// Returns 0 (nothing changed) for an index never handed out or already free.
int vesk__remove_store_resource(vesk_resource_store_t* store, uint32_t index);
// Zeroes and frees every bucket and vector, destroys the mutex and zeroes the record, so every
// handle of the store is invalid afterwards. Objects still in it are not destroyed.
void vesk__free_store(vesk_resource_store_t* store);

// The slot's address: bucket[index / per bucket] + (index % per bucket) * slot size. No checks.
void* vesk__store_slot(const vesk_resource_store_t* store, uint32_t index);
// The object a slot names: the slot itself, or the record it points to in a store of pointers.
void* vesk__store_object(const vesk_resource_store_t* store, uint32_t index);
// vesk__store_object under the store's mutex, for a thread that may race another growing the bucket list.
void* vesk__locked_store_object(vesk_resource_store_t* store, uint32_t index);
// True while slot index is live (alive bit set). No lock: for sweeps with nothing else running.
bool vesk__store_slot_is_alive(const vesk_resource_store_t* store, uint32_t index);
// Objects live in the store: slots handed out minus free indexes.
uint32_t vesk__store_live_count(const vesk_resource_store_t* store);
// The object a handle names when vesk_IsValidHandle holds for it; null otherwise. Resolving
// functions of the object modules go through this.
void* vesk__resolve_handle(vesk_handle handle);

inline uint32_t vesk__handle_index(uint64_t value) { return (uint32_t)(value & VESK_HANDLE_INDEX_MASK); }
inline uint32_t vesk__handle_generation(uint64_t value) {
    return (uint32_t)(value >> VESK_HANDLE_GENERATION_SHIFT) & VESK_HANDLE_GENERATION_MASK;
}
inline uint64_t vesk__handle_value(uint32_t index, uint32_t generation) {
    return (uint64_t)(generation & VESK_HANDLE_GENERATION_MASK) << VESK_HANDLE_GENERATION_SHIFT | index;
}
