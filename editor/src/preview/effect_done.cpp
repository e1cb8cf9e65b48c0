// The finishing test of a running effect and the depth order of a recorded frame's particles.
#include "preview/effect_done.h"

#include <algorithm>
#include <vector>

namespace vyr_editor {

// Decides when an effect has run out and sorts recorded particles by depth. EffectIsDone gathers
// facts from the stage and the effect's descriptor, then hands them to EffectDoneFromFacts, which
// touches no stage and weighs the cheap vetoes before the age limits. StageIsDone asks the same
// for each effect in the current active list. InsertionSortParticleFrame stands apart and works in
// place on the frame it is given.
bool EffectDoneFromFacts(const EffectDoneFacts& facts) {
    const double age = facts.age_ms;
    if (facts.particles_alive || facts.emitter_time_not_behind) return false;
    if (facts.gpu_or_ribbons_alive) return false;
    // Written negated so that a NaN age counts as not done; an age of exactly 1000 is not enough
    // either.
    if (!(age > kEffectDoneMinimumAgeMs)) return false;
    double bound = 0.0;
    for (uint32_t i = 0; i < facts.emitter_count; i++) {
        const EffectDoneEmitter& emitter = facts.emitters[i];
        const double wait = kEffectDoneDelayMarginMs + (double)emitter.spawn_delay_ms;
        if (!(age > wait)) return false;
        // A single-shot emitter only has to be past its wait; it adds nothing to the bound.
        if (emitter.single) continue;
        bound = std::max(bound, std::max((double)emitter.life_last_ms, (double)emitter.variation_last_ms));
        // The waits add up over the emitters, so their order can matter. With delays 200 and 0 and
        // lives 1000 and 500, the bound goes to 1300, then to 1400.
        bound += wait;
    }
    return age > bound;
}

// Whether some active emitter of the stage still holds particles, and whether some active emitter's
// time has reached `age_ms`.
static void read_active_emitters(const vyr_stage_s* stage, double age_ms, EffectDoneFacts* facts) {
    // The same bit picks the stage's effect list and each effect's emitter list, so both are read
    // from the same side.
    const uint32_t list = stage->active_list & 1;
    const vyr_vector_t<vyr_effect_index_s>& effects = stage->active_effects[list];
    for (uint32_t e = 0; e < effects.size; e++) {
        const uint32_t slot = effects.data[e].slot;
        if (slot >= stage->effect_states.size) continue;
        const vyr_vector_t<uint32_t>& emitters = stage->effect_states.data[slot].emitters[list];
        for (uint32_t i = 0; i < emitters.size; i++) {
            const uint32_t row = emitters.data[i];
            if (row >= stage->particle_emitter_states.size) continue;
            const vyr_particle_emitter_state_s& state = stage->particle_emitter_states.data[row];
            if (state.particle_bank != VYR_NONE && state.particle_bank < stage->particle_banks.size &&
                stage->particle_banks.data[state.particle_bank].size > 0)
                facts->particles_alive = true;
            // An equal time also blocks: at age 1500, a clock of 1500 is not behind.
            if (!((double)state.single_elapsed < age_ms)) facts->emitter_time_not_behind = true;
        }
    }
}

// Whether a GPU particle group in use or a ribbon bucket of the stage still holds anything.
static bool gpu_or_ribbons_alive(const vyr_stage_s* stage) {
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
        const vyr_gpu_particle_group_s& group = stage->gpu_groups.data[i];
        if (group.emitter != VYR_NONE && group.alive != 0) return true;
    }
    for (uint32_t i = 0; i < stage->ribbon_buckets.data.size; i++)
        if (stage->ribbon_buckets.data.data[i].live_ribbons != 0) return true;
    return false;
}

// The emitter facts of one child: its delay, single shot and the last values of its life graphs.
static EffectDoneEmitter emitter_facts(vyr_effect_descriptor_s* child) {
    EffectDoneEmitter out = {};
    out.spawn_delay_ms = child->common.delay_spawning;
    out.single = (child->common.state_flags & VYR_STATE_SINGLE) != 0;
    // Without graphs both lives stay 0, so only the delay and margin count.
    if (child->common.graph_list == VYR_NONE) return out;
    const uint32_t kind = child->type;
    const uint32_t base = vyr_GraphListIndexOfType(kind, vyr_graph_base_life);
    const uint32_t variation = vyr_GraphListIndexOfType(kind, vyr_graph_variation_life);
    if (base != VYR_NONE) out.life_last_ms = vyr_GetGraphLastValue(vyr_GetEffectGraph(child, base));
    if (variation != VYR_NONE) out.variation_last_ms = vyr_GetGraphLastValue(vyr_GetEffectGraph(child, variation));
    return out;
}

bool EffectIsDone(vyr_stage_s* stage, uint32_t handle) {
    if (!stage) return false;
    // Only the low 16 bits are used, which is why StageIsDone can pass a bare slot.
    const uint32_t slot = handle & 0xFFFFu;
    if (slot >= stage->effect_states.size) return false;
    const vyr_effect_state_s& effect = stage->effect_states.data[slot];
    EffectDoneFacts facts = {};
    facts.age_ms = effect.age;
    // These facts cover the whole stage: particles of another active effect also keep this one
    // from being done.
    read_active_emitters(stage, facts.age_ms, &facts);
    facts.gpu_or_ribbons_alive = gpu_or_ribbons_alive(stage);
    std::vector<EffectDoneEmitter> emitters;
    if (vyr_effect_descriptor_s* descriptor = effect.descriptor) {
        // Only direct children are weighed; emitters nested deeper add no delay or life.
        for (uint32_t i = 0; i < descriptor->children.size; i++) {
            vyr_effect_descriptor_s* child = descriptor->children.data[i];
            if (child && (child->type == vyr_type_emitter || child->type == vyr_type_ribbon_emitter)) emitters.push_back(emitter_facts(child));
        }
    }
    // Taken after the last push_back, since growth moves the storage; the vector must outlive the
    // call below.
    facts.emitters = emitters.data();
    facts.emitter_count = (uint32_t)emitters.size();
    return EffectDoneFromFacts(facts);
}

bool StageIsDone(vyr_stage_s* stage) {
    if (!stage) return false;
    const vyr_vector_t<vyr_effect_index_s>& effects = stage->active_effects[stage->active_list & 1];
    // Without this an empty list would fall through the loop and report done.
    if (effects.size == 0) return false;
    for (uint32_t e = 0; e < effects.size; e++) {
        if (!EffectIsDone(stage, effects.data[e].slot)) return false;
    }
    return true;
}

void InsertionSortParticleFrame(vyr_vector_t<vyr_particle_frame_t>* frame) {
    if (!frame || frame->size < 2) return;
    for (uint32_t i = 1; i < frame->size; i++) {
        const vyr_particle_frame_t moving = frame->data[i];
        uint32_t j = i;
        // The strict comparison keeps equal depths in order: 2, 5, 5 becomes 5, 5, 2 with the two
        // fives unswapped.
        while (j > 0 && frame->data[j - 1].depth < moving.depth) {
            frame->data[j] = frame->data[j - 1];
            j--;
        }
        frame->data[j] = moving;
    }
}

} // namespace vyr_editor
