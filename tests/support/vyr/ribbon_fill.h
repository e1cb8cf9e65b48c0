// Ribbons written by hand into a stage's ribbon buckets, the way the ribbon emitter update and the
// ribbon age jobs leave them: slots of a bucket's ribbon buffer in use, ribbon rows with a position,
// life fraction and orientation, and the slots a ribbon emitter lists.
#pragma once

#include <string.h>

#include <gtest/gtest.h>

#include "maths/gpu_packing.h"
#include "ribbons/ribbon_simulation.h"
#include "vyrelight.h"

namespace test_kit {

// The bucket of a ribbon emitter state.
inline vyr_ribbon_bucket_s* BucketOf(vyr_stage_s* stage, const vyr_ribbon_emitter_state_s* ribbon) {
    return vyr__find_ribbon_bucket(stage, ribbon->bucket_key);
}

// Gives a bucket's ribbon buffer at least `slots` slots in use.
inline void ReadyRibbonBuffer(vyr_ribbon_bucket_s* bucket, uint32_t slots) {
    vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
    ASSERT_NE(buffer->data, nullptr) << "buckets come with their ribbon buffer";
    if (buffer->capacity < slots) vyr__grow_soa_arrays(buffer, buffer->capacity, slots, true, false);
    if (buffer->size < slots) buffer->size = slots;
}

// Ribbon row `slot` of a bucket: alive, at `position`, `life` through its life, turned by `rotation`.
inline vyr_ribbon_row_s* SetRibbon(vyr_ribbon_bucket_s* bucket, uint32_t slot, vyr_vec3_t position, float life,
                                   vyr_quaternion_t rotation = {1.0f, 0.0f, 0.0f, 0.0f}) {
    ReadyRibbonBuffer(bucket, slot + 1);
    vyr_ribbon_row_s* row = &vyr__ribbon_array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[slot];
    row->position[0] = position.x;
    row->position[1] = position.y;
    row->position[2] = position.z;
    row->life = (uint32_t)(life * 65535.0f + 0.5f);
    const uint64_t packed = vyr__pack16bit_quaternion_for_gpu(rotation);
    for (uint32_t k = 0; k < 4; k++) row->orientation[k] = (int16_t)(uint16_t)(packed >> (16 * k));
    row->segment |= VYR_RIBBON_ROW_ALIVE;
    return row;
}

// Makes `slots` the ribbon list of a ribbon emitter for list index `list`.
inline void ListRibbons(vyr_ribbon_emitter_state_s* ribbon, uint32_t list, std::initializer_list<uint32_t> slots) {
    ribbon->ribbon_lists[list & 1u].clear();
    for (uint32_t slot : slots) ribbon->ribbon_lists[list & 1u].push_back(slot);
    ribbon->ribbon_count = (uint32_t)slots.size();
}

} // namespace test_kit
