// Descriptor set layouts, their pools and sets, and the bindless index pools.
//
// A layout is finished from a builder's binding list, which it takes over. A bindless layout (the
// device's global one) also owns a descriptor pool sized for one set and, per binding, an index
// pool from which array indexes are taken and given back:
// - an index is fresh (never handed out: at or above next_new_index), handed out (its released bit
//   clear) or free (on the free list, its released bit set);
// - the released bit decides ownership: giving back sets it with one atomic test-and-set, so an
//   index is given back once, and only the taker that clears it owns the index again;
// - the free list is guarded by a small lock of its own (a free list whose slots are reserved and
//   then written can be read half-written by a concurrent taker, which loses or repeats entries);
//   fresh indexes are taken with a compare-and-swap of next_new_index alone.
// Taking and giving back allocate nothing: the free list has room for every index from the start.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "memory/host_memory.h"
#include "memory/containers.h"
#include "vesk/vesk.h"

// Layout flags.
enum vesk_set_layout_flags : uint32_t {
    vesk_set_layout_flag_bindless = 0x1,
};

// The index pool of one binding.
struct vesk_descriptor_indices_t {
    uint32_t* free_indices;      // renderer vector with room for every index (8 for a count of 1); never grown
    uint64_t* released_bits;     // bit i % 64 of word i / 64: index i was given back and is free
    uint32_t next_new_index;     // indexes ever handed out fresh (atomic)
    uint32_t capacity;           // the binding's descriptor count
    uint32_t descriptor_type;    // vesk_descriptor_type
    uint32_t free_list_lock;     // vesk__lock_yielding word over free_indices
};

// A descriptor set layout (type code 0x0A).
struct vesk_set_layout_t {
    uint32_t header;                      // 0x0A4E57
    vesk_context_t* context;              // null for a device-level layout
    vesk_device_t* device;
    vesk_descriptor_binding_t* bindings;  // renderer vector taken over from the builder
    void* backend;                        // the backend's record: the API layout and its binding array
    vesk_descriptor_indices_t* index_pools; // renderer vector, one per binding in list order
    vesk_text_t name;
    vesk_descriptor_pool_t* pool;         // null when none
    uint32_t flags;                       // vesk_set_layout_flags
};

// A descriptor pool (type code 0x0F): 24 bytes.
struct vesk_descriptor_pool_t {
    uint32_t header;                      // 0x0F4E57
    void* backend;                        // the backend's record: the API pool
    uint32_t max_sets;
    uint32_t count;                       // 0 at creation
};
static_assert(sizeof(vesk_descriptor_pool_t) == 24, "header, backend, maximum sets, count");

// A descriptor set (type code 0x0B).
struct vesk_descriptor_set_t {
    uint32_t header;                      // 0x0B4E57
    void* backend;                        // the backend's record: the API set
};

// One index waiting to be given back when a frame-in-flight slot comes round again: 16 bytes.
struct vesk_bindless_release_t {
    vesk_set_layout_t* layout;
    uint32_t index;
    uint32_t binding;
};
static_assert(sizeof(vesk_bindless_release_t) == 16 && offsetof(vesk_bindless_release_t, index) == 8 &&
                  offsetof(vesk_bindless_release_t, binding) == 12,
              "layout pointer, index, binding");

// The per-mip index lists of one image, one per binding.
struct vesk_mip_index_record_t {
    uint32_t mask;                                   // bit b: binding b has a list
    uint32_t* lists[vesk_bindless_binding_count];    // renderer vectors of indexes
};

// The device's table of per-mip index lists, keyed by the hash of an image's handle.
struct vesk_mip_index_table_t {
    vesk_map_entry_t* keys;              // renderer vector sorted by key: record number in `index`
    vesk_mip_index_record_t* records;    // renderer vector
    uint32_t* free_records;              // record numbers to reuse, the last first
};

// The layout allocator: the context's for a context-level layout, else the device's.
yorp_allocator* vesk__set_layout_allocator(const vesk_set_layout_t* layout);
// Renderer descriptor type to the API's (VkDescriptorType); VESK_UNKNOWN_DESCRIPTOR_TYPE for others.
#define VESK_UNKNOWN_DESCRIPTOR_TYPE 0x7FFFFFFFu
uint32_t vesk__api_descriptor_type(uint32_t descriptor_type);

// Index pools. Taking: a given-back index first (the last given back), else the next fresh one;
// VESK_NO_BINDLESS_INDEX when the layout has no pools, the binding is past them, or it is full.
uint32_t vesk__acquire_bindless_index(vesk_set_layout_t* layout, uint32_t binding);
// Gives an index back and, on the device's global layout, writes the binding's default descriptor
// into its slot. Ignored: VESK_NO_BINDLESS_INDEX, an index never handed out, an index already free,
// a layout without pools or a binding past them.
void vesk__release_bindless_index(vesk_set_layout_t* layout, uint32_t binding, uint32_t index);
// True while an index of a binding is handed out.
bool vesk__bindless_index_is_handed_out(const vesk_set_layout_t* layout, uint32_t binding, uint32_t index);
// The binding's index pool when the layout has one with that descriptor type, else null.
vesk_descriptor_indices_t* vesk__index_pool_of_type(vesk_set_layout_t* layout, uint32_t binding, uint32_t descriptor_type);
// Gives back every entry of a release list and empties it (its room is kept).
void vesk__release_bindless_entries(vesk_bindless_release_t* entries);
// Appends an entry to a release list in allocator; false when the list cannot grow (nothing appended).
bool vesk__defer_bindless_release(yorp_allocator* allocator, vesk_bindless_release_t*& entries, vesk_set_layout_t* layout,
                                  uint32_t index, uint32_t binding);

// Destroys a layout at once: its name, index pools, backend (with its API layout and pool), pool
// record and the record itself.
void vesk__cleanup_set_layout(vesk_set_layout_t* layout);

// Returns every index the mip-index table holds, then frees the table (device reset and destruction,
// while the global layout exists).
void vesk__release_all_image_indexes(vesk_device_t* device);
// Gives back every index an image holds: its nine recorded indexes and its mip lists, whose record
// leaves the table. Nothing without a global layout.
void vesk__release_all_global_texture_indexes(vesk_device_t* device, vesk_image_t* image);
// Takes a uniform-buffer index on a layout's binding of set and writes the buffer's range there.
uint32_t vesk__acquire_bindless_uniform_buffer_index(vesk_device_t* device, vesk_buffer_t* buffer, vesk_set_layout_t* layout,
                                                     vesk_descriptor_set_t* set, uint32_t binding);
// The layout a descriptor of an image is written with: the image's current layout when shaders can
// read it that way (general for storage; general or a read-only layout for sampling), else the layout
// it will be read in (general for storage, shader read-only for sampling).
uint32_t vesk__descriptor_image_layout(uint32_t current_layout, uint32_t descriptor_type);
