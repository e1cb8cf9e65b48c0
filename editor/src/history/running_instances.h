// Walks over the instances that the preview stage runs, for the operations that bring an edit into
// them or look one up. The caller waits for the stage's update thread first.
#pragma once

#include "vyrelight.h"

namespace vyr_editor {

// Calls visit(state) for each running particle emitter of the stage's current effects.
template <typename Visit>
inline bool for_each_running_emitter(vyr_stage_s* stage, Visit visit) {
    const uint32_t current = stage->active_list & 1;
    const vyr_vector_t<vyr_effect_index_s>& active = stage->active_effects[current];
    for (uint32_t i = 0; i < active.size; i++) {
        const uint32_t slot = active.data[i].slot;
        if (slot >= stage->effect_states.size) continue;
        const vyr_vector_t<uint32_t>& emitters = stage->effect_states.data[slot].emitters[current];
        for (uint32_t e = 0; e < emitters.size; e++) {
            if (emitters.data[e] >= stage->particle_emitter_states.size) continue;
            if (visit(&stage->particle_emitter_states.data[emitters.data[e]])) return true;
        }
    }
    return false;
}

// Calls visit(state) for each running ribbon emitter of the stage's buckets.
template <typename Visit>
inline void for_each_running_ribbon(vyr_stage_s* stage, Visit visit) {
    const uint32_t current = stage->active_list & 1;
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        const vyr_vector_t<uint32_t>& emitters = stage->ribbon_buckets.data.data[b].emitter_lists[current];
        for (uint32_t e = 0; e < emitters.size; e++) {
            if (emitters.data[e] < stage->ribbon_emitter_states.size) visit(&stage->ribbon_emitter_states.data[emitters.data[e]]);
        }
    }
}

} // namespace vyr_editor
