// The sampler record: an item of the device's sampler store. The backend turns its info into the
// graphics API's sampler; shaders reach it through binding 0 of the global bindless set.
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "vesk/vesk.h"

// A sampler (type code 0x05).
struct vesk_sampler_t {
    uint32_t header;              // 0x054E57
    uint64_t handle_value;
    vesk_resource_store_t* store; // the device's sampler store
    void* backend;                // the backend's record: the API sampler
    vesk_sampler_info_t info;     // as created
    uint32_t bindless_index;      // on binding 0; VESK_NO_BINDLESS_INDEX when none
    uint32_t queued;              // 1 once queued for a deferred free
};

static_assert(sizeof(vesk_sampler_t) <= VESK_SAMPLER_SLOT_BYTES, "a sampler fits its store slot");

// Destroys a sampler at once: its binding-0 index given back, its backend destroyed, its slot
// returned to the store, its header cleared.
void vesk__destroy_sampler(vesk_sampler_t* sampler);
// The same for the sampler in a slot of the device's sampler store (the store sweep, which trusts
// the slot rather than the record's own handle).
void vesk__destroy_sampler_in_slot(vesk_device_t* device, uint32_t slot, vesk_sampler_t* sampler);
