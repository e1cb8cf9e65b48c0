// Particle banks and spawn-location lists: how a new one is laid out, and taking one for an emitter
// from the pool of its descriptor or, when the pool is empty, declaring a new one. Both kinds are
// never freed while the stage lives; emitters give them back to the pools (stage_pools.cpp).

#include <stddef.h>

#include "stage/stage_effects.h"

#define VYR_FIRST_BANK_ROWS 100u // first capacity 4 x (100 / 4 + 1) = 104 rows
#define VYR_BANK_BLOCK_ROWS 4u   // rows grow in blocks of four, one SIMD block
#define VYR_MAX_PARTICLE_BANKS 4096u // bank index << 20 | row must fit a u32 particle id

namespace {

struct soa_array_s {
    size_t field_offset;
    size_t element_size;
};

#define VYR_BANK_ARRAY(field) {offsetof(vyr_particle_soa_s, field), sizeof(*((vyr_particle_soa_s*)nullptr)->field)}

// The bank's arrays in buffer order. The grow hook (vyr__resize_particle_soa_callback) finds age,
// inverse maximum age and age fraction at 2, 3 and 4 and the flag word at 25.
const soa_array_s bank_arrays[] = {
    VYR_BANK_ARRAY(uid),
    VYR_BANK_ARRAY(instance_index),
    VYR_BANK_ARRAY(age),
    VYR_BANK_ARRAY(inverse_max_age),
    VYR_BANK_ARRAY(age_fraction),
    VYR_BANK_ARRAY(position_x),
    VYR_BANK_ARRAY(position_y),
    VYR_BANK_ARRAY(position_z),
    VYR_BANK_ARRAY(velocity_x),
    VYR_BANK_ARRAY(velocity_y),
    VYR_BANK_ARRAY(velocity_z),
    VYR_BANK_ARRAY(velocity_normal),
    VYR_BANK_ARRAY(depth_index),
    VYR_BANK_ARRAY(intensity_factor),
    VYR_BANK_ARRAY(noise_offset_x),
    VYR_BANK_ARRAY(noise_offset_y),
    VYR_BANK_ARRAY(noise_offset_z),
    VYR_BANK_ARRAY(noise_resolution),
    VYR_BANK_ARRAY(rotations),
    VYR_BANK_ARRAY(path_position),
    VYR_BANK_ARRAY(path_extrusion),
    VYR_BANK_ARRAY(spawn_location_id),
    VYR_BANK_ARRAY(orientation),
    VYR_BANK_ARRAY(gradient_position),
    VYR_BANK_ARRAY(image_frame),
    VYR_BANK_ARRAY(flags),
    VYR_BANK_ARRAY(base_velocity),
    VYR_BANK_ARRAY(base_weight),
    VYR_BANK_ARRAY(base_width),
    VYR_BANK_ARRAY(base_height),
    VYR_BANK_ARRAY(base_spin_roll),
    VYR_BANK_ARRAY(base_spin_pitch),
    VYR_BANK_ARRAY(base_spin_yaw),
    VYR_BANK_ARRAY(kept_roll),
    VYR_BANK_ARRAY(kept_roll_first),
    VYR_BANK_ARRAY(kept_roll_second),
};
static_assert(sizeof(bank_arrays) / sizeof(bank_arrays[0]) == sizeof(vyr_particle_soa_s) / sizeof(void*), "every bank array is laid out");

#undef VYR_BANK_ARRAY

static_assert(offsetof(vyr_particle_soa_s, age) == 2 * sizeof(void*) && offsetof(vyr_particle_soa_s, flags) == 18 * sizeof(void*),
              "the grow hook's arrays");

// A buffer of `count` arrays in `arrays` order, declared for `user_structure`: block 4, trim margin
// 4, 16-byte alignment, arrays staggered within the page, 104 zeroed rows, then `hook` (when given)
// from row 0.
void declare(vyr_soa_buffer_s* buffer, void* user_structure, const soa_array_s* arrays, uint32_t count, vyr_soa_resize_callback hook) {
    vyr__init_soa_buffer(buffer);
    buffer->staggered = 1;
    for (uint32_t i = 0; i < count; i++) vyr__add_soa_array(buffer, arrays[i].field_offset, arrays[i].element_size);
    buffer->granularity = VYR_BANK_BLOCK_ROWS;
    buffer->resize_callback = hook;
    vyr__complete_soa_layout(buffer, user_structure, VYR_FIRST_BANK_ROWS); // trim margin 4, alignment 16
}

// The last index pooled under `path_hash`, taken off its list; VYR_NONE when none.
uint32_t pop_pooled(vyr_storage_map_t<vyr_vector_t<uint32_t>>* pool, uint64_t path_hash, uint32_t buffer_count) {
    const uint32_t entry = pool->GetIndex(path_hash);
    if (entry == VYR_NONE || entry >= pool->data.size) return VYR_NONE;
    vyr_vector_t<uint32_t>* list = &pool->data.data[entry];
    while (list->size) {
        const uint32_t index = list->data[--list->size];
        if (index < buffer_count) return index;
    }
    return VYR_NONE;
}

// A bank record nothing refers to any more: its memory was given back (clearing with the memory given
// back, or freeing a descriptor's pooled lists), no pool lists it and no emitter row names it.
// VYR_NONE when there is none.
uint32_t orphaned_bank(vyr_stage_s* stage) {
    uint64_t held[VYR_MAX_PARTICLE_BANKS / 64] = {};
    const auto hold = [&held](uint32_t bank) {
        if (bank < VYR_MAX_PARTICLE_BANKS) held[bank / 64] |= 1ull << (bank % 64);
    };
    for (uint32_t i = 0; i < stage->particle_emitter_states.size; i++) hold(stage->particle_emitter_states.data[i].particle_bank);
    for (uint32_t p = 0; p < stage->particle_bank_pool.data.size; p++) {
        const vyr_vector_t<uint32_t>* list = &stage->particle_bank_pool.data.data[p];
        for (uint32_t i = 0; i < list->size; i++) hold(list->data[i]);
    }
    const uint32_t count = stage->particle_banks.size < VYR_MAX_PARTICLE_BANKS ? stage->particle_banks.size : VYR_MAX_PARTICLE_BANKS;
    for (uint32_t bank = 0; bank < count; bank++) {
        if (!stage->particle_banks.data[bank].data && !(held[bank / 64] & (1ull << (bank % 64)))) return bank;
    }
    return VYR_NONE;
}

} // namespace

void vyr__declare_particle_bank(vyr_soa_buffer_s* buffer, vyr_particle_soa_s* arrays) {
    declare(buffer, arrays, bank_arrays, (uint32_t)(sizeof(bank_arrays) / sizeof(bank_arrays[0])), vyr__resize_particle_soa_callback);
}

void vyr__declare_spawn_location_list(vyr_soa_buffer_s* buffer, vyr_spawn_location_soa_s* arrays) {
    soa_array_s fields[9];
    for (uint32_t i = 0; i < 9; i++) fields[i] = {i * sizeof(float*), sizeof(float)};
    declare(buffer, arrays, fields, 9, nullptr);
}

uint32_t vyr__take_particle_bank(vyr_stage_s* stage, uint64_t path_hash) {
    uint32_t index = pop_pooled(&stage->particle_bank_pool, path_hash, stage->particle_banks.size);
    if (index != VYR_NONE) {
        vyr_soa_buffer_s* bank = &stage->particle_banks.data[index];
        bank->size = 0;
        bank->start_index = 0;
        // A bank whose memory was given back since it was pooled is laid out again in its place.
        if (!bank->data) {
            vyr_particle_soa_s empty = {};
            vyr__declare_particle_bank(bank, index < stage->particle_arrays.size ? &stage->particle_arrays[index] : &stage->particle_arrays.push_back(empty));
        }
        return index;
    }
    // A particle id holds the bank index in its top 12 bits: past VYR_MAX_PARTICLE_BANKS banks ids
    // would name other banks' rows. At the limit a record whose memory was given back is laid out
    // again; with none the emitter gets no bank and spawns nothing.
    if (stage->particle_banks.size >= VYR_MAX_PARTICLE_BANKS) {
        index = orphaned_bank(stage);
        if (index == VYR_NONE || index >= stage->particle_arrays.size) return VYR_NONE;
        vyr__declare_particle_bank(&stage->particle_banks.data[index], &stage->particle_arrays[index]);
        return stage->particle_banks.data[index].data ? index : VYR_NONE;
    }
    vyr_particle_soa_s empty = {};
    vyr_particle_soa_s* arrays = &stage->particle_arrays.push_back(empty);
    vyr_soa_buffer_s bank = {};
    vyr__declare_particle_bank(&bank, arrays);
    index = stage->particle_banks.size;
    stage->particle_banks.push_back(bank);
    return index;
}

uint32_t vyr__take_spawn_location_list(vyr_stage_s* stage, uint64_t path_hash) {
    uint32_t index = pop_pooled(&stage->spawn_location_list_pool, path_hash, stage->spawn_location_lists.size);
    if (index != VYR_NONE) {
        vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[index];
        list->size = 0;
        list->start_index = 0;
        if (!list->data) {
            vyr_spawn_location_soa_s empty = {};
            vyr__declare_spawn_location_list(list, index < stage->spawn_location_arrays.size ? &stage->spawn_location_arrays[index]
                                                                                             : &stage->spawn_location_arrays.push_back(empty));
        }
        return index;
    }
    // Growing the bucket array is guarded by the caller's slot_mutex.
    vyr_spawn_location_soa_s empty = {};
    vyr_spawn_location_soa_s* arrays = &stage->spawn_location_arrays.push_back(empty);
    vyr_soa_buffer_s list = {};
    vyr__declare_spawn_location_list(&list, arrays);
    index = stage->spawn_location_lists.size;
    stage->spawn_location_lists.push_back(list);
    return index;
}
