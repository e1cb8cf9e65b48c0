// A stage's particle memory: particle banks and spawn-location lists pooled by emitter descriptor,
// the banks' grow hook, capture uid records, and the arrays each stage record owns.

#include <string.h>

#include "vyrelight.h"
#include "stage/spawn_locations.h"
#include "stage/stage_update.h"

// ------------------------------------------------------------------------------------------------
// Pools
// ------------------------------------------------------------------------------------------------

// The pooled index list kept under a path hash, created empty when missing.
static vyr_vector_t<uint32_t>* vyr__pool_list(vyr_storage_map_t<vyr_vector_t<uint32_t>>* pool, uint64_t key) {
    // Both a missing key and an index outside the data lead to a new zeroed list. Callers use the
    // returned pointer at once, before another key is added to the map.
    uint32_t index = pool->GetIndex(key);
    if (index == VYR_NONE || index >= pool->data.size) {
        vyr_vector_t<uint32_t> empty;
        memset((void*)&empty, 0, sizeof(empty));
        return &pool->SetIndex(key, empty);
    }
    return &pool->data.data[index];
}

// The lists go before the map, whose storage holds them. Only index lists are freed here; the
// buffers they name belong to the stage's bank and list vectors.
static void vyr__free_pool(vyr_storage_map_t<vyr_vector_t<uint32_t>>* pool) {
    for (uint32_t i = 0; i < pool->data.size; i++) pool->data.data[i].free();
    pool->free();
}

// Gives an emitter's bank back for reuse by a later emitter with the same path hash. Only the
// index moves; the memory keeps its capacity, and the rows are emptied when the bank is taken
// again. Setting particle_bank to VYR_NONE makes a second call do nothing, so one bank isn't
// pooled twice through the same state.
void vyr__free_particle_list(vyr_stage_s* stage, uint32_t emitter) {
    vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[emitter];
    if (state->particle_bank == VYR_NONE || !state->descriptor) return;
    vyr__pool_list(&stage->particle_bank_pool, state->descriptor->path_hash)->push_back(state->particle_bank);
    state->particle_bank = VYR_NONE;
}

void vyr__free_spawn_location_list(vyr_stage_s* stage, uint32_t emitter) {
    vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[emitter];
    if (state->spawn_location_list == VYR_NONE || !state->descriptor) return;
    if (state->spawn_location_list >= stage->spawn_location_lists.size) return;
    vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[state->spawn_location_list];
    // Unlike a particle bank, a spawn-location list is emptied as it goes back: no rows and the
    // ring start at 0, with its capacity kept.
    list->size = 0;
    list->start_index = 0;
    vyr__pool_list(&stage->spawn_location_list_pool, state->descriptor->path_hash)->push_back(state->spawn_location_list);
}

// Covers banks in use as well as pooled ones, so no emitter may still need its rows. The records
// stay in the vector and the pools keep their indices.
void vyr__free_all_particle_lists(vyr_stage_s* stage) {
    for (uint32_t i = 0; i < stage->particle_banks.size; i++) vyr__free_soa_buffer(&stage->particle_banks.data[i]);
}

void vyr__free_all_spawn_location_lists(vyr_stage_s* stage) {
    for (uint32_t i = 0; i < stage->spawn_location_lists.size; i++) vyr__free_soa_buffer(&stage->spawn_location_lists.data[i]);
}

// Frees the buffers pooled under one key and the pool's list; the buffer records stay, empty.
static void vyr__free_pooled(vyr_storage_map_t<vyr_vector_t<uint32_t>>* pool, vyr_vector_t<vyr_soa_buffer_s>* buffers, uint64_t key) {
    // Only banks that were handed back are in the pool, so those held by live emitters are
    // untouched. With pooled indices {3, 7}, buffers 3 and 7 are freed, while a bank 5 still in
    // use keeps its rows.
    uint32_t index = pool->GetIndex(key);
    if (index == VYR_NONE || index >= pool->data.size) return;
    vyr_vector_t<uint32_t>* list = &pool->data.data[index];
    for (uint32_t i = 0; i < list->size; i++) {
        if (list->data[i] < buffers->size) vyr__free_soa_buffer(&buffers->data[list->data[i]]);
    }
    // Emptying the list makes the next take under this key declare a new buffer instead of popping
    // one without memory. The old records can't be erased from the vector, since emitters refer to
    // buffers by index and the later ones would shift.
    list->free();
}

// Declared ahead because the two walks call each other: a folder met below a descriptor goes back
// to the effect walk.
static void vyr__free_effect_lists(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor);

// The pooled banks of a descriptor and of every descriptor below it.
static void vyr__free_particle_lists(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr__free_pooled(&stage->particle_bank_pool, &stage->particle_banks, descriptor->path_hash);
    vyr__free_pooled(&stage->spawn_location_list_pool, &stage->spawn_location_lists, descriptor->path_hash);
    // The walk goes down two levels at a time: a child's own path hash is not looked up, but its
    // children get this same call. The children of a folder also go through
    // vyr__free_effect_lists.
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (!child) continue;
        if (child->type == vyr_type_folder) {
            for (uint32_t j = 0; j < child->children.size; j++) vyr__free_effect_lists(stage, child->children.data[j]);
        }
        for (uint32_t j = 0; j < child->children.size; j++) vyr__free_particle_lists(stage, child->children.data[j]);
    }
}

static void vyr__free_effect_lists(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    if (descriptor->type == vyr_type_folder) {
        for (uint32_t i = 0; i < descriptor->children.size; i++) vyr__free_effect_lists(stage, descriptor->children.data[i]);
    }
    for (uint32_t i = 0; i < descriptor->children.size; i++) vyr__free_particle_lists(stage, descriptor->children.data[i]);
}

// The tick takes banks from these pools, so they are freed only while no tick runs; from inside the
// stage's own tick the calls do nothing.
void vyr_FreeParticleListsMemory(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    // The checks run from left to right: the tag and the descriptor are tested before the wait,
    // and the wait comes last so the stage is idle when the walk starts.
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !descriptor || !vyr__stage_wait_for_work(stage)) return;
    vyr__free_particle_lists(stage, descriptor);
}

// For an effect or a folder: the walk starts at the children, and the path hash of the descriptor
// passed in is not looked up. vyr_FreeParticleListsMemory starts with the descriptor's own hash.
void vyr_FreeEffectListsMemory(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !descriptor || !vyr__stage_wait_for_work(stage)) return;
    vyr__free_effect_lists(stage, descriptor);
}

void vyr__stage_free_pools(vyr_stage_s* stage) {
    vyr__free_pool(&stage->particle_bank_pool);
    vyr__free_pool(&stage->spawn_location_list_pool);
}

// ------------------------------------------------------------------------------------------------
// Particle bank grow hook
// ------------------------------------------------------------------------------------------------

// Arrays of a bank's buffer, in its layout order, that new rows start with a value other than 0:
// age, inverse maximum age and age fraction get 1.0 (a row that was never spawned reads as
// finished), the flag word 0.
#define VYR_BANK_ARRAY_AGE 2
// These are positions in the buffer's array list, so they must follow the order in which
// vyr__declare_particle_bank adds the arrays. Changing that order without changing them would put
// the start values into other fields.
#define VYR_BANK_ARRAY_INVERSE_MAX_AGE 3
#define VYR_BANK_ARRAY_AGE_FRACTION 4
#define VYR_BANK_ARRAY_FLAGS 25

// Fills whole rows up to the capacity, not just those in use. It reads the capacity and array
// pointers from the buffer, so it must run once both describe the grown memory. The first
// declaration fills rows 0 to 103; growing from 104 to 160 fills 104 to 159 and leaves older rows
// alone.
void vyr__resize_particle_soa_callback(vyr_soa_buffer_s* buffer, uint32_t first_new_row) {
    // The flag array has the highest position used here, so this one size test covers all four
    // arrays.
    if (first_new_row >= buffer->capacity || buffer->arrays.size <= VYR_BANK_ARRAY_FLAGS) return;
    const uint32_t floats[3] = {VYR_BANK_ARRAY_AGE, VYR_BANK_ARRAY_INVERSE_MAX_AGE, VYR_BANK_ARRAY_AGE_FRACTION};
    for (uint32_t a = 0; a < 3; a++) {
        float* values = (float*)buffer->arrays.data[floats[a]].pointer;
        for (uint32_t row = first_new_row; row < buffer->capacity; row++) values[row] = 1.0f;
    }
    uint32_t* flags = (uint32_t*)buffer->arrays.data[VYR_BANK_ARRAY_FLAGS].pointer;
    for (uint32_t row = first_new_row; row < buffer->capacity; row++) flags[row] = 0;
}

void vyr__stage_adopt_resize_callbacks(vyr_stage_s* stage) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG)) return;
    for (uint32_t i = 0; i < stage->particle_banks.size; i++) {
        // A bank without a hook stays without one; whatever function another bank had is replaced
        // by this one.
        if (stage->particle_banks.data[i].resize_callback) stage->particle_banks.data[i].resize_callback = vyr__resize_particle_soa_callback;
    }
}

// ------------------------------------------------------------------------------------------------
// Capture
// ------------------------------------------------------------------------------------------------

void vyr__toggle_sprites_with_uid(vyr_stage_s* stage, bool on) {
    // Two sets per layer, because the capture set flips with buffer_parity when an output tick
    // keeps the previous buffer.
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        for (uint32_t set = 0; set < 2; set++) {
            if (on) stage->capture_uids[set][layer].reserve(stage->layer_max_instances[layer]);
            else stage->capture_uids[set][layer].free();
        }
    }
    // When turning on, the flag follows the reservations, so it is not set before the room exists.
    // Together with VYR_STAGE_HELD_FOR_RECORDING it makes the tick start every layer at 0.
    if (on) vyr__stage_set_flags(stage, VYR_STAGE_CAPTURE_ON);
    else vyr__stage_clear_flags(stage, VYR_STAGE_CAPTURE_ON);
}

// ------------------------------------------------------------------------------------------------
// Arrays each record owns
// ------------------------------------------------------------------------------------------------

void vyr__free_effect_state_arrays(vyr_effect_state_s* state) {
    // The layer lists lie in one flat array, two per layer. The two emitter lists are those
    // active_list switches between, so both are freed whichever is current.
    for (uint32_t i = 0; i < 2 * VYR_STAGE_LAYERS; i++) state->layer_instances[i].free();
    state->emitters[0].free();
    state->emitters[1].free();
}

// The particle bank and the spawn-location list are not freed here: the state holds only their
// indices, and the stage owns the buffers.
void vyr__free_particle_emitter_state_arrays(vyr_particle_emitter_state_s* state) {
    state->location_sequences.free();
    state->path_sets.free();
    state->path_slots.free();
}

// Both ribbon lists are freed because survivors pass from one to the other as the tick ages them.
// The ribbon rows themselves belong to the bucket.
void vyr__free_ribbon_emitter_state_arrays(vyr_ribbon_emitter_state_s* state) {
    state->ribbon_lists[0].free();
    state->ribbon_lists[1].free();
    state->location_angle_steps.free();
}

void vyr__free_ribbon_bucket_arrays(vyr_ribbon_bucket_s* bucket) {
    bucket->free_ribbons.free();
    bucket->emitter_lists[0].free();
    bucket->emitter_lists[1].free();
    vyr__free_soa_buffer(&bucket->ribbon_buffer);
    bucket->path_segments.free();
    bucket->updated_emitters.free();
    bucket->user_spawn_runs.free();
    bucket->path_cache.free();
    bucket->started_ribbons.free();
    bucket->retired_emitters.free();
    // The counts must not outlive the rows they describe. Zeroed counters are not yet empty draw
    // bounds: vyr__reset_ribbon_counters sets the lowest ribbon and segment to 0xFFFFFFFF at the
    // start of a tick.
    bucket->live_ribbons = 0;
    memset(bucket->counters, 0, sizeof(bucket->counters));
}

// ------------------------------------------------------------------------------------------------
// GPU groups and user spawn locations
// ------------------------------------------------------------------------------------------------

void vyr__free_all_user_spawn_locations(vyr_stage_s* stage) {
    for (uint32_t i = 0; i < stage->user_spawn_location_sets.size; i++) {
        if (stage->user_spawn_location_sets.data[i]) vyr__free_user_spawn_location_set(stage->user_spawn_location_sets.data[i]);
    }
    stage->user_spawn_location_sets.free();
    // Every state is cleared, those of free slots too, so none keeps a pointer to a set freed
    // above.
    for (uint32_t i = 0; i < stage->effect_states.size; i++) stage->effect_states.data[i].spawn_locations = nullptr;
}
