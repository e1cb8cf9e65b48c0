// Effect templates: a host's customisable private copy of a library effect with stored overrides.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

struct vyr_library_s;
struct vyr_effect_descriptor_s;

#define VYR_TEMPLATE_MARKED_FOR_DELETION 0x1u
#define VYR_TEMPLATE_REBUILT 0x2u
#define VYR_TEMPLATE_REFUSED_NOTICE_PRINTED 0x4u

#define VYR_TEMPLATE_OVERRIDE_UPDATE_CALLBACK 2u // override kind holding the host's update callback

struct vyr_template_override_s {
    uint32_t kind;        // 0-9
    uint32_t graph_index; // kinds 6 and 7
    uint64_t path_hash;   // of the descriptor the override acts on
    union {
        uint64_t u64;
        void* pointer;
        float f32;
        uint32_t u32;
        uint8_t byte;
    } value;
};

// Allocated on its own with vyrAllocate: the end of the library finds a template the host did not
// free by its tag and its block's size, and frees it.
struct vyr_effect_template_s {
    uint32_t tag; // 0x771F8
    vyr_storage_map_t<vyr_effect_descriptor_s*> descriptors; // the copy's descriptors by path hash
    vyr_storage_map_t<vyr_template_override_s> overrides;
    vyr_effect_descriptor_s* effect; // the private copy
    vyr_effect_descriptor_s* source; // the library effect it was made from
    vyr_library_s* library;
    uint32_t flags;                  // VYR_TEMPLATE_*
};

// Override kinds.
enum vyr_template_override_kind : uint32_t {
    vyr_override_user_data = 0,         // u64: one descriptor's user data
    vyr_override_user_data_all = 1,     // u64: the user data of a descriptor and everything below it
    vyr_override_update_callback = 2,   // pointer: the effect's update callback
    vyr_override_warmup_time = 3,       // f32
    vyr_override_emitter_enabled = 4,   // byte: an emitter's enabled flag
    vyr_override_single_spawn_amount = 5, // u32: spawn_amount of the shared record
    vyr_override_global_graph_scale = 6,  // f32: a global graph, the source effect's scaled
    vyr_override_emitter_graph_scale = 7, // f32: an emitter graph, the library emitter's scaled
    vyr_override_gpu_capacity = 8,      // u32: an emitter's GPU particle capacity
    vyr_override_gpu_key = 9,           // u32: an emitter's GPU key
};
#define VYR_TEMPLATE_OVERRIDE_KIND_COUNT 10

struct vyr_stage_s;
typedef void (*vyr_effect_update_callback)(vyr_stage_s* stage, uint32_t effect_handle);

// ---- Overrides (stored, and applied again whenever the copy is rebuilt) ----------------------------

uint64_t vyr__template_override_key(const vyr_template_override_s* override_record); // XXH64 of path hash, kind and graph index
void vyr__set_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record); // stores (one per key) and applies
void vyr__apply_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record); // applies one override to the copy; unknown paths and kinds change nothing

// ---- What a library refresh needs ----------------------------------------------------------------
bool vyr__template_source_is_live(const vyr_effect_template_s* effect_template); // the source is still a descriptor of the library's tree
void vyr__refill_template_descriptors(vyr_effect_template_s* effect_template);   // the descriptor map built again from the copy
void vyr__apply_template_overrides(vyr_effect_template_s* effect_template);      // every stored override again, in stored order
void vyr__rebuild_template_copy(vyr_effect_template_s* effect_template);         // the copy made again from a live source, overrides applied, flag 2 set
