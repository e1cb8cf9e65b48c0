// The pipeline layout record: the set layouts a pipeline sees and its push-constant range, turned
// into the graphics API's pipeline layout by the backend.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_DEFAULT_PUSH_CONSTANT_SIZE 128u // bytes of push constants of the default pipeline layout

// A pipeline layout (type code 0x32), a block of the device allocator.
struct vesk_pipeline_layout_t {
    uint32_t header;                  // 0x324E57
    vesk_device_t* device;
    void* backend;                    // the backend's record: the API pipeline layout
    uint32_t push_constant_stages;
    uint32_t push_constant_offset;
    uint32_t push_constant_size;      // 0: no push constants
};
