// Effect lifetime and particle estimates from the graphs of emitters and their parent effect.
//
// Walks that step through a span of graph time (the lifetime's frame walk) take at most
// VYR_LIFETIME_MAX_STEPS steps: a span read from a file may be enormous, and a longer step over it
// costs precision, never a hang.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "model/effect_lifetime.h"
#include "spawn/spawn_sequences.h"

namespace {

// Stands in for a graph a list lacks: no nodes, so it reads 0 everywhere.
alignas(16) vyr_graph_s empty_graph;

bool is_ribbon(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_ribbon_emitter; }

// Graph `type` of an emitter's list (particle or ribbon form); the empty graph when missing.
const vyr_graph_s* emitter_graph(vyr_effect_descriptor_s* d, uint32_t type) {
    const uint32_t kind = is_ribbon(d) ? vyr_type_ribbon_emitter : vyr_type_emitter;
    const uint32_t index = vyr__graph_list_index_of_type(kind, type);
    const vyr_graph_s* graph = index == VYR_NONE ? nullptr : vyr__get_effect_graph_by_index(d, index);
    return graph ? graph : &empty_graph;
}

// The parent effect of an emitter, or null when it is not under an effect.
vyr_effect_descriptor_s* parent_effect(vyr_effect_descriptor_s* d) {
    vyr_effect_descriptor_s* parent = d->parent;
    return parent && parent->type == vyr_type_effect && parent->common.graph_list != VYR_NONE ? parent : nullptr;
}

// A global graph of an effect; null when the effect is null or lacks it.
const vyr_graph_s* global_graph(vyr_effect_descriptor_s* effect, uint32_t type) {
    if (!effect || effect->common.graph_list == VYR_NONE) return nullptr;
    return vyr__get_effect_graph_by_index(effect, type);
}

float last_frame(const vyr_graph_s* g) { return g ? vyr__get_graph_last_frame(g, VYR_FRAME_LENGTH_MS) : 0.0f; }
float first_value(const vyr_graph_s* g) { return g ? vyr__get_graph_first_value(g) : 0.0f; }
float max_value(const vyr_graph_s* g) { return g ? vyr__get_graph_max_value(g) : 0.0f; }
float value_at(const vyr_graph_s* g, float age) { return g ? vyr__get_graph_value_by_age(g, age) : 0.0f; }
float max_or_one(const vyr_graph_s* g) { return g ? vyr__get_graph_max_value(g) : 1.0f; }
float value_or_one(const vyr_graph_s* g, float age) { return g ? vyr__get_graph_value_by_age(g, age) : 1.0f; }

uint32_t emission_type_of(vyr_effect_descriptor_s* d) {
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d);
    return shared ? shared->emission_type : 0u;
}

// A count as a u32: NaN and negative values give 0, values past the range saturate.
uint32_t ceil_count(float n) {
    if (!(n > 0.0f)) return 0;
    const float c = ceilf(n);
    return c >= 4294967040.0f ? 0xFFFFFF00u : (uint32_t)c;
}

// The source an emitter of emission type 7 or 8 spawns from, through the library's path map: an
// emitter (type 7) or a ribbon emitter (type 8) other than the emitter itself; null otherwise.
vyr_effect_descriptor_s* spawn_source(vyr_effect_descriptor_s* d) {
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d);
    if (!shared || !d->library || shared->paired_emitter_hash == 0) return nullptr;
    const uint32_t emission = shared->emission_type;
    if (!vyr__emits_from_another_emitter(emission)) return nullptr;
    vyr_effect_descriptor_s* source = vyr__get_library_effect_by_key(d->library, shared->paired_emitter_hash);
    if (!source || source == d) return nullptr;
    const uint32_t wanted = emission == vyr_emission_other_emitter ? vyr_type_emitter : vyr_type_ribbon_emitter;
    return source->type == wanted ? source : nullptr;
}

// A single-shot emitter's wait before its repeats: the repeat interval (never below 0) when a repeat count is set.
float repeat_delay(const vyr_shared_emitter_properties_s* shared) {
    if (!shared || shared->repeat_count == 0) return 0.0f;
    return shared->repeat_interval > 0.0f ? shared->repeat_interval : 0.0f;
}

} // namespace

float vyr__estimate_max_life(vyr_effect_descriptor_s* d) {
    if (!d) return 0.0f;
    const vyr_graph_s* base = emitter_graph(d, vyr_graph_base_life);
    const vyr_graph_s* variation = emitter_graph(d, vyr_graph_variation_life);
    const vyr_graph_s* global_life = global_graph(parent_effect(d), vyr_graph_global_life);
    float last = last_frame(base);
    if (variation->nodes.size > 0 && last_frame(variation) > last) last = last_frame(variation);
    float peak;
    if (last > 0.0f) {
        peak = vyr__peak_graph_sum(base, variation, global_life, last);
    } else {
        peak = first_value(base) + first_value(variation);
        if (global_life) peak *= vyr__get_graph_max_value(global_life);
    }
    if (d->type == vyr_type_emitter) {
        const uint32_t emission = emission_type_of(d);
        if (vyr__emits_from_another_emitter(emission)) peak *= max_value(emitter_graph(d, vyr_graph_factor_life));
    }
    return peak;
}

uint32_t vyr__estimate_particles_in_flight(vyr_effect_descriptor_s* d, uint32_t depth) {
    if (!d) return 1;
    const float life = vyr__estimate_max_life(d);
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d);
    const uint32_t emission = shared ? shared->emission_type : 0u;
    const bool single = (d->common.state_flags & VYR_STATE_SINGLE) != 0;
    vyr_effect_descriptor_s* parent = parent_effect(d);

    // How many source particles (or ribbons) each spawn multiplies by.
    float m = 1.0f;
    bool life_ratio = false;
    vyr_effect_descriptor_s* source = nullptr;
    if (d->type == vyr_type_emitter && depth <= VYR_ESTIMATE_MAX_DEPTH && (source = spawn_source(d)) != nullptr) {
        if ((d->common.property_flags & VYR_PROPERTY_USE_SPAWN_RATIO) || (emission == vyr_emission_other_emitter && single)) {
            m = (float)vyr__estimate_particles_in_flight(source, depth + 1);
            life_ratio = true;
        }
    }

    if (single) {
        const float w = max_or_one(global_graph(parent, vyr_graph_global_amount));
        float amount = shared ? ((float)shared->spawn_amount_variation + (float)shared->spawn_amount) * w : 0.0f;
        if (shared && (d->common.property_flags & VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS) && (d->common.state_flags & VYR_STATE_SPAWN_ON_GRID))
            amount = vyr__grid_points_spawn_amount(d->common, shared, amount);
        const float extra = shared && shared->repeat_count != 0 && shared->repeat_interval > 0.0f ? (float)shared->repeat_count * w : 0.0f;
        float n = m * (amount + extra);
        if (emission == vyr_emission_other_emitter && life_ratio) {
            const float source_life = vyr__estimate_max_life(source);
            n *= 1.0f + (source_life > 1.0f ? life / source_life : life);
        }
        const uint32_t count = ceil_count(n);
        return count ? count : 1;
    }

    const vyr_graph_s* base_amount = emitter_graph(d, vyr_graph_base_amount);
    const vyr_graph_s* variation_amount = emitter_graph(d, vyr_graph_variation_amount);
    const float span = fmaxf(last_frame(base_amount), last_frame(variation_amount));
    float rate = span > 0.0f ? vyr__peak_graph_sum(base_amount, variation_amount, global_graph(parent, vyr_graph_global_amount), span)
                             : first_value(base_amount) + first_value(variation_amount);
    if (d->type == vyr_type_emitter && (d->common.property_flags & VYR_PROPERTY_USE_SPAWN_RATIO)) {
        float W = max_value(emitter_graph(d, vyr_graph_property_emitter_width));
        float H = max_value(emitter_graph(d, vyr_graph_property_emitter_height));
        float D = max_value(emitter_graph(d, vyr_graph_property_emitter_depth));
        if (parent) {
            W *= max_value(global_graph(parent, vyr_graph_global_emitter_width));
            H *= max_value(global_graph(parent, vyr_graph_global_emitter_height));
            D *= max_value(global_graph(parent, vyr_graph_global_emitter_depth));
        }
        switch (emission) {
        case 1:
        case 3: rate *= fmaxf(0.1f, W) * fmaxf(0.1f, H) * fmaxf(0.1f, D) / 50.0f; break;
        case 2: rate *= H / 100.0f; break;
        case 9: rate *= fmaxf(0.1f, W) * fmaxf(0.1f, D) / 50.0f; break;
        default: break;
        }
    }
    rate *= m;
    if (d->type == vyr_type_emitter && !vyr__emits_from_another_emitter(emission)) {
        const vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(d);
        if (particle && particle->extra_rate_switch != 0)
            rate += max_or_one(global_graph(parent, vyr_graph_global_amount)) * particle->extra_amount;
    }
    const uint32_t burst = ceil_count(2.0f * rate / 60.0f), steady = ceil_count(life / 1000.0f * rate);
    const uint32_t count = burst > 0xFFFFFF00u - steady ? 0xFFFFFF00u : burst + steady;
    return count ? count : 1;
}

namespace {

// How long a continuous emitter spawning along rotated paths keeps spawning, ms; false when the
// path rule does not apply (the amount graphs' span holds then).
bool path_spawning_time(vyr_effect_descriptor_s* child, vyr_effect_descriptor_s* effect, float delay, float K, float* J) {
    if (child->type != vyr_type_emitter || emission_type_of(child) != vyr_emission_path) return false;
    if (child->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) return false;
    const vyr_emitter_path_s* path = vyr__get_path(child);
    if (!path || !(path->path_rotation_range > 0.0f) || path->maximum_path_cycles == 0) return false;
    const uint32_t L = path->maximum_active_paths ? path->maximum_active_paths : 1u;
    const uint32_t M = path->maximum_path_cycles;
    const uint32_t lanes = L < M ? L : M;
    auto cycles = [&](uint32_t i) { return (float)(((uint64_t)L + M - 1 - i) / L); };
    // The cycles take at most two values, the first lanes one more: the last lane of the first kind.
    const uint64_t first_cycles = ((uint64_t)L + M - 1) / L;
    const uint64_t bound = (uint64_t)L + M - 1 - first_cycles * L;
    const uint32_t last_first = bound < lanes - 1 ? (uint32_t)bound : lanes - 1;
    const uint32_t state = child->common.state_flags;
    if ((state & VYR_STATE_SPAWN_ON_GRID) && !(state & VYR_STATE_GRID_SPAWN_RANDOM)) {
        // Walk in steps of K ms until every lane has run its cycles along the grid rows.
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
        const float rows = shared ? shared->grid_rows : 0.0f;
        const float per_cycle = ((float)path->path_node_count - 3.0f) * rows;
        const vyr_graph_s* base_amount = emitter_graph(child, vyr_graph_base_amount);
        const vyr_graph_s* variation_amount = emitter_graph(child, vyr_graph_variation_amount);
        const vyr_graph_s* global_amount = global_graph(effect, vyr_graph_global_amount);
        const float step = fmaxf(K, VYR_LIFETIME_PATH_WALK_LIMIT / (float)VYR_LIFETIME_MAX_STEPS);
        // Lanes of equal cycles that start later end no sooner: the last lane of each kind decides
        // when the walk ends.
        const uint32_t lane[2] = {last_first, lanes - 1};
        float progress = 0.0f, t = 0.0f, starts[2] = {0.0f, 0.0f};
        bool started[2] = {false, false}, done[2] = {false, false};
        for (;;) {
            bool all_done = true;
            for (int k = 0; k < 2; k++) {
                if (done[k]) continue;
                if (!started[k] && t >= (float)lane[k] * path->path_rotation_stagger) started[k] = true, starts[k] = progress;
                if (started[k] && progress - starts[k] >= cycles(lane[k]) * per_cycle) done[k] = true;
                all_done = all_done && done[k];
            }
            if (all_done || t + step > VYR_LIFETIME_PATH_WALK_LIMIT) break;
            const float amount = value_at(base_amount, t) + (value_at(variation_amount, t) > 0.0f ? 1.0f : 0.0f);
            progress += value_or_one(global_amount, delay + t) * amount * step / ((float)L * 1000.0f);
            t += step;
        }
        *J = t;
        return true;
    }
    if (!(path->path_rotation_lifetime > 0.0f)) return false;
    // Each lane ends after its cycles of one rotation lifetime, from its stagger; within either cycle
    // count the end grows or falls with the lane, so the largest is at one end of a run of lanes.
    const uint32_t candidates[4] = {0u, last_first, last_first + 1 < lanes ? last_first + 1 : last_first, lanes - 1};
    float longest = 0.0f;
    for (uint32_t i : candidates) {
        const float end = cycles(i) * path->path_rotation_lifetime + (float)i * path->path_rotation_stagger;
        if (end > longest) longest = end;
    }
    *J = longest;
    return true;
}

// End time of one child that spawns by itself (emission types other than 7 and 8).
float child_end_time(vyr_effect_descriptor_s* child, vyr_effect_descriptor_s* effect, float frame_ms) {
    const float delay = child->common.delay_spawning;
    const vyr_graph_s* global_life = global_graph(effect, vyr_graph_global_life);
    const vyr_graph_s* base_life = emitter_graph(child, vyr_graph_base_life);
    const vyr_graph_s* variation_life = emitter_graph(child, vyr_graph_variation_life);
    if (child->common.state_flags & VYR_STATE_SINGLE) {
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
        // No text key sets the scale value, so it is 0 in every loaded library: a scale that is not
        // positive counts as 1, the particles' own life. Taken as 0 it would end the effect at the
        // delay, and user spawn locations would be freed under their living particles.
        const float scale = shared && shared->scale_value > 0.0f ? shared->scale_value : 1.0f;
        return repeat_delay(shared) + delay +
               value_or_one(global_life, delay) * (first_value(base_life) + first_value(variation_life)) * scale;
    }
    const vyr_graph_s* base_amount = emitter_graph(child, vyr_graph_base_amount);
    const vyr_graph_s* variation_amount = emitter_graph(child, vyr_graph_variation_amount);
    const vyr_graph_s* global_amount = global_graph(effect, vyr_graph_global_amount);
    const float K = fmaxf(frame_ms, 1.0f);
    float J = fmaxf(last_frame(base_amount), last_frame(variation_amount));
    path_spawning_time(child, effect, delay, K, &J);
    // Every K ms of spawning: the life of a particle born then, while anything is born.
    const float step = fmaxf(K, J / (float)VYR_LIFETIME_MAX_STEPS);
    float end = 0.0f;
    for (uint32_t i = 0;; i++) {
        const float t = (float)i * step;
        if (!(t <= J)) break;
        if ((value_at(base_amount, t) + value_at(variation_amount, t)) * value_or_one(global_amount, delay + t) > 0.0f) {
            const float candidate = delay + t + (value_at(base_life, t) + value_at(variation_life, t)) * value_or_one(global_life, delay + t);
            if (candidate > end) end = candidate;
        }
    }
    return end;
}

bool spawns_from_sibling(vyr_effect_descriptor_s* child) {
    const uint32_t emission = emission_type_of(child);
    return vyr__emits_from_another_emitter(emission);
}

} // namespace

float vyr__get_effect_lifetime(vyr_effect_descriptor_s* effect, float frame_ms) {
    if (!effect || !vyr__is_finite_effect(effect)) return 0.0f;
    const uint32_t count = effect->children.size;
    if (count == 0) return 0.0f;
    float* end = (float*)vyrAllocate(sizeof(float) * count);
    if (!end) return 0.0f;
    for (uint32_t j = 0; j < count; j++) {
        end[j] = 0.0f;
        vyr_effect_descriptor_s* child = effect->children.data[j];
        if (!vyr__is_emitter_type(child) || (child->common.state_flags & VYR_STATE_HIDDEN) || spawns_from_sibling(child)) continue;
        end[j] = child_end_time(child, effect, frame_ms);
    }
    // Children spawning from a sibling end one of their own lives after it; chains settle within a
    // pass per child.
    for (uint32_t pass = 0; pass < count; pass++) {
        bool changed = false;
        for (uint32_t j = 0; j < count; j++) {
            vyr_effect_descriptor_s* child = effect->children.data[j];
            if (!vyr__is_emitter_type(child) || (child->common.state_flags & VYR_STATE_HIDDEN) || !spawns_from_sibling(child)) continue;
            const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
            if (!shared || shared->paired_emitter_hash == 0) continue;
            for (uint32_t s = 0; s < count; s++) {
                vyr_effect_descriptor_s* source = effect->children.data[s];
                if (s == j || !source || source->path_hash != shared->paired_emitter_hash || !(end[s] > 0.0f)) continue;
                const float repeat = (child->common.state_flags & VYR_STATE_SINGLE) ? repeat_delay(shared) : 0.0f;
                const float candidate = end[s] + repeat + vyr__get_max_life(child);
                if (candidate > end[j]) end[j] = candidate, changed = true;
                break;
            }
        }
        if (!changed) break;
    }
    float longest = 0.0f;
    for (uint32_t j = 0; j < count; j++)
        if (end[j] > longest) longest = end[j];
    vyr_Free(vyrGetAllocator(), end);
    return longest;
}
