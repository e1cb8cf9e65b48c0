// Emitter paths: control points and the nodes built from them, kept in the library's path store
// (buckets of 8, so a path's address stays valid while paths are added) and named by a 32-bit index.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"
#include "vyr/soa_buffer.h"
#include "vyr/types.h"

struct vyr_library_s;

// Path flags.
#define VYR_PATH_MODE_ORIGIN 0x2u
#define VYR_PATH_MODE_NODE 0x4u
#define VYR_PATH_REVERSE_DIRECTION 0x10u
#define VYR_PATH_ROTATION_RANGE_YAW_ONLY 0x20u

// How spawned particles are pushed off the path ("path_extrusion_type").
enum vyr_path_extrusion_type : uint32_t {
    vyr_path_extrusion_arc = 0,    // about the path, over the extrusion arc
    vyr_path_extrusion_linear = 1, // along the path's surface normal
};

// Parallel node arrays bound to the path's node buffer; node i is (x[i], y[i], z[i]), w is 0.
struct vyr_path_nodes_soa_s {
    float* x;
    float* y;
    float* z;
    float* w;
};

struct vyr_emitter_path_s {
    // The settings block: path_node_count through length, copied and hashed as one block.
    uint32_t path_node_count;       // built nodes: the control points, or 4 when there are none
    uint32_t editor_node_count;     // kept for the editor; the library copies it and never reads it
    uint32_t flags;                 // VYR_PATH_*
    float path_rotation_range;      // radians
    vyr_angle_steps_s rotation_steps;
    float path_rotation_pitch;      // radians
    float path_rotation_yaw;        // radians
    uint32_t maximum_active_paths;
    uint32_t maximum_path_cycles;   // 0: no limit
    float path_rotation_lifetime;   // milliseconds
    float path_rotation_stagger;    // milliseconds
    vyr_vec3_t offset;              // "path_handle_x/y/z", added to every control point
    uint32_t path_extrusion_type;   // vyr_path_extrusion_type
    float length;                   // total arc length of the built curve
    // Owned memory.
    vyr_vector_t<vyr_vec3_t> points; // control points
    vyr_vector_t<float> arc_lengths; // cumulative length at each sample
    vyr_soa_buffer_s node_buffer;
    vyr_path_nodes_soa_s nodes;
    uint32_t generation;            // +1 each time the slot is released; kept when reused
    uint8_t freed;                  // 1 while the slot is on the free list
};

#define VYR_PATH_SETTINGS_SIZE (offsetof(vyr_emitter_path_s, length) + sizeof(float))
static_assert(VYR_PATH_SETTINGS_SIZE == 76, "the path settings block is 76 bytes");

uint32_t vyr__allocate_library_path(vyr_library_s* library);            // free list first; an empty path
void vyr__free_library_path(vyr_library_s* library, uint32_t index);    // memory released, generation + 1, marked freed
void vyr__initialise_path(vyr_emitter_path_s* path);                    // empty path, settings 0; keeps the generation
void vyr__free_path_memory(vyr_emitter_path_s* path);                   // node buffer, points and arc lengths
vyr_emitter_path_s* vyr__get_library_path(vyr_library_s* library, uint32_t index);

struct vyr_effect_descriptor_s;

uint32_t vyr__create_emitter_path_attributes(vyr_effect_descriptor_s* descriptor); // the descriptor's path, made with default settings when it has none
uint32_t vyr__add_emitter_path_attributes(vyr_library_s* library);   // a detached path: default settings, 32 points up the y axis, unbuilt
vyr_emitter_path_s* vyr__get_path(vyr_effect_descriptor_s* descriptor);     // null without a path
void vyr__copy_path(const vyr_emitter_path_s* source, const char* label, vyr_emitter_path_s* destination); // settings and control points; destination left unbuilt
void vyr__build_path_nodes(vyr_emitter_path_s* path);                 // nodes from control points + offset (reversed when flagged), then arc lengths
void vyr__build_path_arc_lengths(vyr_emitter_path_s* path);           // 16 samples per Catmull-Rom segment and the total length
void vyr__space_path_nodes_evenly(vyr_emitter_path_s* path, int32_t first, int32_t last); // -1, -1: the whole path; then builds. Nothing with fewer than 4 points or first/last not 0 <= first < last <= n - 1
void vyr__init_paths_soa(vyr_soa_buffer_s* buffer, vyr_path_nodes_soa_s* nodes, uint32_t capacity); // a caller-owned node buffer
