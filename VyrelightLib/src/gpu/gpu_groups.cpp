// GPU particle groups of a stage: which emitters run on the GPU, taking, releasing and clearing their
// groups (each with a range of the stage's GPU particle buffer), and the tracking ring of batches.

#include "vyrelight.h"
#include "gpu/gpu_particles.h"
#include "model/effect_lifetime.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

bool vyr__emitter_can_take_gpu_group(const vyr_stage_s* stage, const vyr_effect_state_s* effect, const vyr_particle_emitter_state_s* emitter) {
    if (!(emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) return false;
    if (!stage->gpu_allocator) return false;
    if (vyr__stage_flags(stage) & (VYR_STAGE_GPU_SIMULATION_OFF | VYR_STAGE_HELD_FOR_RECORDING)) return false;
    if (emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) return false;
    // A single shot on the GPU shoots once (the profile update sets a GPU emitter's shot limit to 1);
    // one that shoots again restarts its particles' lives, which only the CPU does.
    if ((emitter->common.state_flags & VYR_STATE_SINGLE) && vyr__gpu_single_shot_limit(emitter) != 1) return false;
    if (!(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) || (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS)) return true;
    // A relative emitter at its own place: its row carries the emitter's frame, unless it emits along
    // its path or from another emitter, or walks a line's edges or path (whose particles the CPU
    // places).
    if ((emitter->state_flags & vyr_state_edge_traversal) || (emitter->common.control_profile & (vyr_profile_path_trajectory | vyr_profile_edge_traversal)))
        return false;
    return vyr__gpu_relative_frame_emission(vyr__gpu_emission_type(emitter));
}

uint32_t vyr__gpu_emission_type(const vyr_particle_emitter_state_s* emitter) {
    const vyr_shared_emitter_properties_s* shared =
        vyr__library_record(emitter->library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    return shared ? shared->emission_type : (uint32_t)vyr_emission_point;
}

uint32_t vyr__gpu_single_shot_limit(const vyr_particle_emitter_state_s* emitter) {
    const vyr_shared_emitter_properties_s* shared =
        vyr__library_record(emitter->library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    return shared ? shared->single_shot_limit : 0u;
}

bool vyr__gpu_relative_frame_emission(uint32_t emission_type) {
    return emission_type != vyr_emission_path && !vyr__emits_from_another_emitter(emission_type);
}

uint32_t vyr_GetEmitterGPUCapacity(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type != vyr_type_emitter) return 0;
    if (!(descriptor->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) return 0;
    if (descriptor->common.gpu_particle_capacity) return descriptor->common.gpu_particle_capacity;
    return vyr__estimate_particles_in_flight(descriptor, 0);
}

uint32_t vyr__gpu_group_range_request(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return VYR_GPU_CAPACITY_GRANULE;
    uint32_t capacity = descriptor->common.gpu_particle_capacity;
    if (capacity == 0) {
        if (!(descriptor->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) return VYR_GPU_CAPACITY_GRANULE;
        capacity = vyr__estimate_particles_in_flight(descriptor, 0);
        if (capacity == 0) capacity = 1;
    }
    const uint32_t c = vyr__stage_gpu_capacity(capacity);
    return c < VYR_GPU_CAPACITY_GRANULE ? VYR_GPU_CAPACITY_GRANULE : c;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Tracking ring
// ------------------------------------------------------------------------------------------------

void vyr__grow_gpu_group_tracking(vyr_gpu_particle_group_s* group) {
    uint64_t capacity = (uint64_t)group->tracking_capacity * 2;
    if (capacity < VYR_GPU_GROUP_MIN_TRACKING) capacity = VYR_GPU_GROUP_MIN_TRACKING;
    if (capacity > 0x0FFFFFFFu) return;
    vyr_gpu_tracking_entry_s* entries = (vyr_gpu_tracking_entry_s*)vyrAllocateAligned(capacity * sizeof(vyr_gpu_tracking_entry_s), 16);
    if (!entries) return;
    // The live entries in ring order, at the front of the grown array.
    for (uint32_t i = 0; i < group->tracking_count; i++) entries[i] = group->tracking[(group->tracking_start + i) % group->tracking_capacity];
    vyr__context_free(group->tracking);
    group->tracking = entries;
    group->tracking_capacity = (uint32_t)capacity;
    group->tracking_start = 0;
}

void vyr__push_gpu_tracking(vyr_gpu_particle_group_s* group, double expiry_ms, uint32_t count) {
    if (group->tracking_count >= group->tracking_capacity) vyr__grow_gpu_group_tracking(group);
    if (group->tracking_count >= group->tracking_capacity || !group->tracking) return; // out of memory
    vyr_gpu_tracking_entry_s* entry = &group->tracking[(group->tracking_start + group->tracking_count) % group->tracking_capacity];
    entry->expiry_ms = expiry_ms;
    entry->count = count;
    entry->unused = 0;
    group->tracking_count++;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Taking, releasing and clearing
// ------------------------------------------------------------------------------------------------

// A range of `slots` (a multiple of 64). Each block record takes exactly VYR_GPU_RANGE_RECORD_BYTES
// per granule of its range (its header and extension included), so that a free block can always be
// cut behind any whole number of granules and every free granule of the buffer can still become a
// range of its own; the remote allocator's own sizing (32 bytes per granule) leaves too few record
// bytes to split off the last granules. Returns the block's extension {size, start}, or null.
static void* vyr__allocate_gpu_range(vyr_allocator* allocator, uint32_t slots) {
    const uint64_t granules = slots / VYR_GPU_CAPACITY_GRANULE;
    const uint64_t local = granules * VYR_GPU_RANGE_RECORD_BYTES - 2 * VYR_BLOCK_HEADER_SIZE; // less the header and the extension
    if (!allocator || granules == 0 || local > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    void* user = vyr__allocate(allocator, local, slots);
    return user ? (char*)user + VYR_BLOCK_HEADER_SIZE : nullptr;
}

static void vyr__give_range_back(vyr_stage_s* stage, vyr_gpu_particle_group_s* group) {
    if (group->range_block && stage->gpu_allocator) vyr_FreeRemote(stage->gpu_allocator, group->range_block);
    group->range_block = nullptr;
}

static void vyr__free_group_arrays(vyr_gpu_particle_group_s* group) {
    vyr__context_free(group->tracking);
    group->tracking = nullptr;
    group->spawn_records.free();
}

uint32_t vyr__take_gpu_group(vyr_stage_s* stage, uint32_t emitter) {
    if (emitter >= stage->particle_emitter_states.size) return VYR_NONE;
    vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[emitter];
    uint32_t index;
    if (stage->free_gpu_groups.size) {
        index = stage->free_gpu_groups.data[--stage->free_gpu_groups.size];
    } else {
        vyr_gpu_particle_group_s zero;
        memset((void*)&zero, 0, sizeof(zero));
        index = stage->gpu_groups.size;
        stage->gpu_groups.push_back(zero);
    }
    vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[index];
    memset((void*)group, 0, sizeof(*group));
    vyr__grow_gpu_group_tracking(group);
    group->emitter = emitter;
    group->emitter_properties = state->common.emitter_properties;
    const vyr_shared_emitter_properties_s* shared = state->descriptor ? vyr__get_shared_emitter_properties(state->descriptor) : nullptr;
    group->layer = shared ? (shared->layer & (VYR_STAGE_LAYERS - 1)) : 0;

    const uint32_t c = vyr__gpu_group_range_request(state->descriptor);
    void* block = vyr__allocate_gpu_range(stage->gpu_allocator, c);
    if (block) {
        const uint64_t* words = (const uint64_t*)block; // {size, start}
        group->range_block = block;
        group->range_start = (uint32_t)words[1];
        group->range_capacity = c;
    }
    vyr__set_state_gpu_group(&state->common, index);
    return index;
}

uint32_t vyr__gpu_group_range_for_locations(vyr_effect_descriptor_s* descriptor, uint32_t locations) {
    const uint32_t one = vyr__gpu_group_range_request(descriptor);
    // A capacity set on the emitter is the whole range, however many places it spawns at.
    if (locations <= 1 || (descriptor && descriptor->common.gpu_particle_capacity)) return one;
    const uint64_t wanted = (uint64_t)one * locations;
    return wanted > 0x7FFFFFC0u ? 0x7FFFFFC0u : (uint32_t)wanted;
}

bool vyr__fit_gpu_group_to_locations(vyr_stage_s* stage, vyr_gpu_particle_group_s* group, vyr_effect_descriptor_s* descriptor, uint32_t locations) {
    // Only between frames: no tick since the last taken frame names the old range, so the host's
    // copy before the next frame's simulation moves the particles as the last frame left them.
    if (!group || group->spawn_records.size != 0) return false;
    const uint32_t wanted = vyr__gpu_group_range_for_locations(descriptor, locations);
    if (wanted <= group->range_capacity) return false;
    void* block = vyr__allocate_gpu_range(stage->gpu_allocator, wanted);
    if (!block) return false; // the old range stays
    const uint64_t* words = (const uint64_t*)block; // {size, start}
    if (group->alive == 0 || group->range_capacity == 0) {
        vyr__give_range_back(stage, group);
    } else {
        // Live particles: the host copies them, oldest first, to the start of the new range; the
        // old range is held until the host says no command reads it any more.
        vyr_gpu_range_move_s move;
        move.old_start = group->range_start;
        move.old_capacity = group->range_capacity;
        move.new_start = (uint32_t)words[1];
        move.new_capacity = wanted;
        move.first = group->head;
        move.count = group->alive < group->range_capacity ? group->alive : group->range_capacity;
        move.emitter = group->emitter;
        move.unused = 0;
        vyr_gpu_old_range_s old;
        old.block = group->range_block;
        old.frame = 0;
        old.emitter = group->emitter;
        old.start = move.old_start;
        old.capacity = move.old_capacity;
        stage->gpu_range_moves.push_back(move);
        stage->gpu_old_ranges.push_back(old);
        stage->gpu_range_move_total++;
        group->range_block = nullptr;
    }
    group->range_block = block;
    group->range_start = (uint32_t)words[1];
    const uint32_t live = group->range_capacity ? (group->alive < group->range_capacity ? group->alive : group->range_capacity) : 0u;
    group->range_capacity = wanted;
    group->head = 0;
    group->tail = live % wanted;
    return true;
}

// A released group's moves not yet reported go with it (nothing will copy into its range); the old
// ranges no taken frame reported are given back at once, the others stay until the host releases them.
static void vyr__drop_gpu_range_moves(vyr_stage_s* stage, uint32_t emitter) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < stage->gpu_range_moves.size; i++) {
        if (stage->gpu_range_moves.data[i].emitter != emitter) stage->gpu_range_moves.data[kept++] = stage->gpu_range_moves.data[i];
    }
    stage->gpu_range_moves.resize(kept);
    kept = 0;
    for (uint32_t i = 0; i < stage->gpu_old_ranges.size; i++) {
        const vyr_gpu_old_range_s old = stage->gpu_old_ranges.data[i];
        if (old.emitter == emitter && old.frame == 0) {
            if (stage->gpu_allocator) vyr_FreeRemote(stage->gpu_allocator, old.block);
            continue;
        }
        stage->gpu_old_ranges.data[kept++] = old;
    }
    stage->gpu_old_ranges.resize(kept);
}

uint32_t vyr_ReleaseGPUParticleRanges(vyr_stage_s* stage, uint32_t frame_number) {
    if (!stage) return 0;
    vyr__stage_wait_for_work(stage);
    uint32_t kept = 0, released = 0;
    for (uint32_t i = 0; i < stage->gpu_old_ranges.size; i++) {
        const vyr_gpu_old_range_s old = stage->gpu_old_ranges.data[i];
        // Frame numbers count up (wrapping, never 0): an old range goes once its frame is not newer.
        if (old.frame != 0 && (int32_t)(frame_number - old.frame) >= 0) {
            if (stage->gpu_allocator) vyr_FreeRemote(stage->gpu_allocator, old.block);
            released++;
            continue;
        }
        stage->gpu_old_ranges.data[kept++] = old;
    }
    stage->gpu_old_ranges.resize(kept);
    return released;
}

void vyr__release_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter) {
    const uint32_t index = vyr__state_gpu_group(&emitter->common);
    if (index == VYR_NONE) return;
    if (index < stage->gpu_groups.size && stage->gpu_groups.data[index].emitter != VYR_NONE) {
        vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[index];
        vyr__drop_gpu_range_moves(stage, group->emitter);
        vyr__give_range_back(stage, group);
        vyr__free_group_arrays(group);
        memset((void*)group, 0, sizeof(*group));
        group->emitter = VYR_NONE;
        stage->free_gpu_groups.push_back(index);
    }
    vyr__set_state_gpu_group(&emitter->common, VYR_NONE);
}

void vyr__clear_gpu_groups(vyr_stage_s* stage) {
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
        vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
        vyr__give_range_back(stage, group);
        vyr__free_group_arrays(group);
        if (group->emitter < stage->particle_emitter_states.size) {
            vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[group->emitter];
            if (vyr__state_gpu_group(&state->common) == i) vyr__set_state_gpu_group(&state->common, VYR_NONE);
        }
        group->emitter = VYR_NONE;
    }
    // The held ranges go back with the groups: their moves go too, so nothing copies from them again.
    for (uint32_t i = 0; i < stage->gpu_old_ranges.size; i++) {
        if (stage->gpu_allocator) vyr_FreeRemote(stage->gpu_allocator, stage->gpu_old_ranges.data[i].block);
    }
    stage->gpu_old_ranges.clear();
    stage->gpu_range_moves.clear();
    stage->gpu_groups.clear();
    stage->free_gpu_groups.clear();
    stage->gpu_emitter_rows.clear();
    stage->gpu_spawn_rows.clear();
    stage->gpu_frame_rows.clear();
    stage->gpu_location_rows.clear();
    stage->gpu_particle_rows.clear();
    stage->gpu_pack_jobs.clear();
}

void vyr__free_gpu_arrays(vyr_stage_s* stage) {
    vyr__clear_gpu_groups(stage);
    stage->gpu_groups.free();
    stage->free_gpu_groups.free();
    stage->gpu_emitter_rows.free();
    stage->gpu_spawn_rows.free();
    stage->gpu_frame_rows.free();
    stage->gpu_location_rows.free();
    stage->gpu_particle_rows.free();
    stage->gpu_pack_jobs.free();
    stage->gpu_range_moves.free();
    stage->gpu_old_ranges.free();
}
