// The mesh record: a vertex block (not a renderer vector) and a renderer vector of 32-bit indices,
// both in the device allocator of the owning context's device.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

struct vesk_mesh_t {
    uint32_t header;                  // 0x274E57
    vesk_context_t* context;          // owner; its device's allocator holds every block of the mesh
    uint64_t vertex_size;             // bytes per vertex (56 for a standard mesh)
    void* vertices;
    uint32_t vertex_count;
    uint32_t vertex_capacity;
    uint32_t* indices;                // renderer vector: the triangle list
    uint32_t group_id;
};
