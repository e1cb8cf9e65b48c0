// What the GPU reads per emitter: the colour-ramp location and shape image index in each particle
// emitter's GPU row, and the context-wide graph lookups buffer of 48-byte compute nodes, one per
// two-node graph (types 55-93) of every emitter and ribbon emitter of every library, 38 rows reserved
// per emitter so one emitter's rows can be rewritten in place after a graph edit.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"

#define VYR_COMPUTE_NODES_PER_EMITTER 38

struct vyr_compute_node_s {
    float start;           // first node's value
    float control_1;       // Bezier: first node's right handle value; else the straight third
    float control_2;       // Bezier: second node's left handle value; else the straight two thirds
    float end;             // second node's value, 0 with one node
    float frequency;       // oscillator
    float amplitude;
    float offset_x;
    float offset_y;
    uint32_t easing;
    uint32_t flags;        // graph flags & 3: Bezier, oscillator
    uint8_t zero[8];
};
static_assert(sizeof(vyr_compute_node_s) == 48, "compute nodes are 48-byte GPU rows");
static_assert(offsetof(vyr_compute_node_s, easing) == 32, "compute node layout");

uint32_t vyr__pack_color_ramp_location(uint32_t location); // bitmap * 256 + row, without the private bit
void vyr__update_emitter_gpu_properties(vyr_effect_descriptor_s* descriptor); // ramp word and image word of a particle emitter
void vyr__update_effect_gpu_properties(vyr_effect_descriptor_s* effect);      // every direct particle-emitter child
void vyr__update_all_library_gpu_properties(vyr_library_s* library);
void vyr__update_library_compute_nodes(void);                                 // full rebuild over every registered library
void vyr__update_library_emitter_compute_nodes(vyr_effect_descriptor_s* descriptor); // one emitter in place, or the full rebuild
void vyr__add_tree_compute_nodes(vyr_effect_descriptor_s* descriptor); // the emitters of a subtree just placed: reservations of their own at the end
void vyr__free_graph_lookups(void);                                           // the buffer's memory, at the library's end
