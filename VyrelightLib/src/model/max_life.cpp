// The longest life a particle of an emitter or ribbon emitter can reach, from its life graphs and its
// parent effect's global life multiplier.

#include "vyrelight.h"

#define VYR_MAX_LIFE_SAMPLES 100000u

namespace {

// The parent effect's global life graph, or null for an emitter without an effect above it.
const vyr_graph_s* parent_global_life(vyr_effect_descriptor_s* descriptor) {
    vyr_effect_descriptor_s* parent = descriptor->parent;
    if (!parent || parent->type != vyr_type_effect || parent->common.graph_list == VYR_NONE) return nullptr;
    return vyr__get_effect_graph_by_index(parent, vyr_graph_global_life);
}

}  // namespace

float vyr__get_max_life(vyr_effect_descriptor_s* descriptor) {
    const bool ribbon = descriptor->type == vyr_type_ribbon_emitter;
    const uint32_t kind = ribbon ? vyr_type_ribbon_emitter : vyr_type_emitter;
    const vyr_graph_s* base = vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, vyr_graph_base_life));
    const vyr_graph_s* variation = vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, vyr_graph_variation_life));
    const vyr_graph_s* global_life = parent_global_life(descriptor);

    float factor = 1.0f;
    if (!ribbon) {
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        if (shared && vyr__emits_from_another_emitter(shared->emission_type))
            factor = vyr__get_graph_max_value(vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, vyr_graph_factor_life)));
    }

    const float base_last = vyr__get_graph_last_frame(base, VYR_FRAME_LENGTH_MS);
    const float variation_last = vyr__get_graph_last_frame(variation, VYR_FRAME_LENGTH_MS);
    const float last = base_last > variation_last ? base_last : variation_last;
    float peak = 0.0f;
    if (base_last + variation_last > 0.0f) {
        // One sample per millisecond over the span the life graphs cover, counted in whole numbers (a
        // float counter stops advancing past 2^24 and would never reach `last`); a span longer than
        // VYR_MAX_LIFE_SAMPLES ms is sampled that many times, so a huge frame read from a file costs
        // precision rather than hanging its caller.
        const double step = last > (float)VYR_MAX_LIFE_SAMPLES ? (double)last / VYR_MAX_LIFE_SAMPLES : 1.0;
        for (uint32_t i = 0; i < VYR_MAX_LIFE_SAMPLES && (float)(i * step) < last; i++) {
            const float t = (float)(i * step);
            float value = vyr__get_graph_value_by_age(base, t) + vyr__get_graph_value_by_age(variation, t);
            if (global_life) value *= vyr__get_graph_value_by_age(global_life, t);
            if (value > peak) peak = value;
        }
    } else {
        peak = vyr__get_graph_first_value(base) + vyr__get_graph_first_value(variation);
        if (global_life) peak *= vyr__get_graph_max_value(global_life);
    }
    return factor * peak;
}

float vyr__update_emitter_max_life(vyr_effect_descriptor_s* descriptor) {
    descriptor->common.max_life = vyr__get_max_life(descriptor);
    return descriptor->common.max_life;
}
