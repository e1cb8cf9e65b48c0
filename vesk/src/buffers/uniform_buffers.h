// Uniform buffers: a slot of a context's uniform buffer store holding one host-visible buffer and
// one bindless index (binding 7 of the global set) per frame in flight.
#pragma once

#include <stdint.h>

#include "context/context.h"
#include "vesk/vesk.h"

#define VESK_UNIFORM_BUFFER_SLOT_BYTES 64 // the context store's slot size for uniform buffer records

// A uniform buffer (type code 0x0D).
struct vesk_uniform_buffer_t {
    uint32_t header;                                   // 0xD4E57
    const char* name;                                  // as given
    uint64_t handle_value;
    vesk_resource_store_t* store;                      // the context's uniform buffer store
    vesk_buffer_t* buffers[VESK_FRAMES_IN_FLIGHT];     // by frame in flight
    uint32_t bindless_indexes[VESK_FRAMES_IN_FLIGHT];  // VESK_NO_BINDLESS_INDEX when none
};
static_assert(sizeof(vesk_uniform_buffer_t) <= VESK_UNIFORM_BUFFER_SLOT_BYTES, "a uniform buffer fits its store slot");

// Releases a uniform buffer: its buffers are queued for release once the GPU is done with them (the
// other frame in flight may still read one), its bindless indexes returned, its slot removed.
void vesk__cleanup_uniform_buffer(vesk_uniform_buffer_t* uniform);
