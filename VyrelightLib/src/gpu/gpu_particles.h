// GPU particles of a stage: the range allocator's groups (one per emitter simulated on the GPU),
// the recorder that turns each tick's spawning into tick records, spawn rows, force rows and packed
// particles, and the frame the host takes at most once per tick and copies into its upload buffer
// (the host's calls are declared in vyrelight.h, the rows in vyr/gpu_particle_rows.h).
#pragma once

#include "vyrelight.h"

struct vyr_effect_descriptor_s;
struct vyr_work_queue_s;
struct vyr_particle_emitter_properties_s;
struct vyr_shared_emitter_properties_s;
struct vyr_graph_list_s;

// Packed spawn locations of a GPU emitter row.
#define VYR_GPU_LOCATIONS_NONE 0u
#define VYR_GPU_LOCATIONS_RELATIVE 1u  // kind (a): a relative emitter at user spawn locations
#define VYR_GPU_LOCATIONS_WORLD 2u     // kind (b): forces placed or timed per location

// What the recorder and the frame read of one GPU emitter.
struct vyr_gpu_emitter_view_s {
    vyr_particle_emitter_state_s* emitter;
    vyr_effect_state_s* effect;
    vyr_particle_emitter_properties_s* properties; // null when the library lost the record
    vyr_shared_emitter_properties_s* shared;
    vyr_graph_list_s* graphs;                      // the emitter's property graph list, may be null
    uint32_t emission_type;
    uint32_t locations;                            // VYR_GPU_LOCATIONS_*
};

// Internal.
uint32_t vyr__gpu_emission_type(const vyr_particle_emitter_state_s* emitter);    // of its shared properties, point without them
uint32_t vyr__gpu_single_shot_limit(const vyr_particle_emitter_state_s* emitter); // of its shared properties, 0 (shoots on) without them
bool vyr__gpu_relative_frame_emission(uint32_t emission_type);                  // a relative emitter of this type without user locations runs on the GPU in its own frame
uint32_t vyr__get_emitter_gpu_spawn_path(vyr_effect_descriptor_s* descriptor);  // 0 generated, 2 generated at a source's locations, 1 CPU-spawned
uint32_t vyr__gpu_group_range_request(vyr_effect_descriptor_s* descriptor);     // slots a new group asks for: a multiple of 64, at least 64
uint32_t vyr__gpu_group_range_for_locations(vyr_effect_descriptor_s* descriptor, uint32_t locations); // the request for an emitter spawning at that many places at once (its own capacity setting holds as it is)
// Moves a group with no tick recorded since the last taken frame to a range sized for `locations`
// spawn places when its own is smaller; true when it moved. With live particles the move is
// reported to the host (which copies them) and the old range held until the host releases it.
bool vyr__fit_gpu_group_to_locations(vyr_stage_s* stage, vyr_gpu_particle_group_s* group, vyr_effect_descriptor_s* descriptor, uint32_t locations);
void vyr__grow_gpu_group_tracking(vyr_gpu_particle_group_s* group);             // doubles the ring (at least 64), live entries to the front
void vyr__push_gpu_tracking(vyr_gpu_particle_group_s* group, double expiry_ms, uint32_t count); // appends a batch, growing the ring when full
void vyr__age_gpu_group(vyr_stage_s* stage, vyr_gpu_particle_group_s* group, bool bank_has_particles); // marks for recording, retires expired batches, advances the clock
void vyr__pack_gpu_spawn_locations(vyr_stage_s* stage, vyr_user_spawn_locations_s* set); // once per frame, into the location rows
void vyr__pack_gpu_group(vyr_work_queue_s* queue, void* entry);                 // job: a group's CPU particles into packed rows, then empties the bank
void vyr__record_gpu_groups(vyr_stage_s* stage);                                // the tick's records of every marked group
void vyr__empty_gpu_frame(vyr_stage_s* stage);                                  // the next tick after a taken frame: arrays and tick records emptied
void vyr__layout_gpu_frame(vyr_gpu_particle_frame_s* frame);                    // upload offsets and indexes from the counts
bool vyr__view_gpu_emitter(vyr_stage_s* stage, uint32_t emitter, vyr_gpu_emitter_view_s* view); // false for a row out of range or without an effect
uint32_t vyr__push_gpu_force_rows(vyr_stage_s* stage, const vyr_gpu_emitter_view_s* view); // the tick's force rows of the emitter; returns how many
void vyr__record_gpu_instance_offsets(vyr_stage_s* stage);                     // GPU instances behind the CPU ones, layer by layer
