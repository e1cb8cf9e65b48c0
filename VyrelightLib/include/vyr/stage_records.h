// The records a stage keeps in its member arrays. Each holds what the stage's lifecycle (creating,
// clearing, freeing, pooling) reads and owns; the modules that run effects, emitters, ribbons, GPU
// groups and jobs in a stage add their own fields to these records, keeping the owned arrays named
// here so that clearing and freeing give them back.
#pragma once

#include "vyr/containers.h"
#include "vyr/descriptor.h"
#include "vyr/types.h"

#define VYR_STAGE_LAYERS 4            // depth layers of the instance output
#define VYR_INSTANCE_SIZE 48          // bytes of one sprite instance row
#define VYR_INSTANCE_ALIGNMENT 16
#define VYR_CAPTURE_UID_SIZE 12       // bytes of one capture uid record

// One entry of an ordering list: particle id (bank index << 20 | row) and its depth or age key.
struct vyr_depth_entry_s {
    uint32_t particle_id;
    float depth;
};

// An entry of an active-effect list or of the free effect slots.
struct vyr_effect_index_s {
    uint32_t slot;
    float depth;
    uint32_t sort_key;
};

struct vyr_user_spawn_locations_s;

// One effect slot of a stage.
struct vyr_effect_state_s {
    vyr_effect_descriptor_s* descriptor;             // the effect as added
    vyr_library_s* library;                          // the library it came from
    vyr_user_spawn_locations_s* spawn_locations;     // user spawn-location set, null when none
    vyr_vector_t<vyr_depth_entry_s> layer_instances[2 * VYR_STAGE_LAYERS]; // two ordering lists per depth layer
    uint32_t layer_ranges[4 * VYR_STAGE_LAYERS];
    uint32_t instance_total;
    vyr_vector_t<uint32_t> emitters[2];              // particle-emitter state rows, one per active-list buffer
};

// One live particle emitter of a stage.
struct vyr_particle_emitter_state_s {
    vyr_effect_descriptor_s* descriptor;  // the emitter descriptor (its path hash keys the pools)
    uint32_t state_flags;                 // flags A copied from the descriptor
    uint32_t property_flags;              // flags B copied from the descriptor
    uint32_t effect_slot;
    uint32_t spawn_location_list;         // VYR_NONE when none
    uint32_t particle_bank;               // VYR_NONE when none
    vyr_vector_t<uint32_t> location_sequences; // the three arrays the emitter owns
    vyr_vector_t<uint32_t> path_sets;
    vyr_vector_t<uint32_t> path_slots;
};

// One live ribbon emitter of a stage.
struct vyr_ribbon_emitter_state_s {
    uint64_t bucket_key;
    uint32_t effect_slot;
    uint32_t row;                         // its GPU row in ribbon_emitter_rows
    vyr_vector_t<uint32_t> ribbon_lists[2]; // ribbon slots, one list per active-list buffer
    vyr_vector_t<uint32_t> spare_list;    // the third array it owns
};

// Ribbons sharing a caller key and a segment count.
struct vyr_ribbon_bucket_s {
    vyr_vector_t<uint32_t> free_ribbons;  // the arrays the bucket owns
    vyr_vector_t<uint32_t> free_segments;
    vyr_vector_t<uint32_t> emitters;
    uint32_t counters[4];                 // per-tick ribbon and segment counts
};

// A GPU-simulated emitter of a stage.
struct vyr_gpu_particle_group_s {
    void* range;                          // the block of the stage's GPU range allocator, null when free
    uint32_t emitter;
    uint32_t capacity;
};

// An effect's set of user spawn locations: seven arrays and the set record.
struct vyr_user_spawn_locations_s {
    vyr_vector_t<uint32_t> generations;   // one per handle record: (generation << 20) | index keeps a handle valid
    vyr_vector_t<uint32_t> arrays[6];
    uint32_t flags;
};

struct vyr_capture_uid_s {
    uint32_t uid;
    uint32_t instance;
    uint32_t frame;
};
static_assert(sizeof(vyr_capture_uid_s) == VYR_CAPTURE_UID_SIZE, "capture uid records are 12 bytes");

struct vyr_warmup_entry_s {
    uint32_t effect_slot;
    float target_ms;
};

// Per-tick job records. The tick's modules fill in their fields.
struct vyr_sort_work_entry_s { vyr_vector_t<vyr_depth_entry_s>* list; uint32_t passes; };
struct vyr_spawn_work_entry_s { uint32_t emitter; uint32_t count; };
struct vyr_ribbon_work_entry_s { uint32_t emitter; uint32_t count; };
struct alignas(16) vyr_control_work_entry_s { uint32_t emitter; uint32_t first_row; uint32_t rows; uint32_t layer; };
struct vyr_control_ribbon_work_entry_s { uint32_t bucket; uint32_t first; };
struct vyr_age_work_entry_s { uint32_t emitter; uint32_t removed; };
struct vyr_user_spawn_run_s { uint32_t location; uint32_t count; };
struct alignas(16) vyr_ribbon_emitter_row_s { uint8_t bytes[416]; };
static_assert(sizeof(vyr_ribbon_emitter_row_s) == 416, "ribbon emitter rows are 416 bytes");
