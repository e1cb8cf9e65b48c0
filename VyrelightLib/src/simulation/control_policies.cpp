// The setup policies of the control job: graph lookups, drag, spawn impulse, path and line values.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "simulation/control_policies.h"

namespace {

// The lookup of a graph a list does not have: every cached value 0, constant easing.
alignas(16) const vyr_graph_s zero_graph = {};

// The emitter is found by index in the stage's state array with no check, so entry->stage must be
// set and emitter_index must lie inside that array before a policy runs.
inline vyr_particle_emitter_state_s* entry_emitter(const vyr_control_work_entry_s* entry) {
    return &entry->stage->particle_emitter_states.data[entry->emitter_index];
}

inline void set_lanes(__m128* lanes, float value) {
    *lanes = _mm_set1_ps(value);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Graph lookups
// ------------------------------------------------------------------------------------------------

uint32_t vyr__setup_graph_lookup(const vyr_graph_s* graph, vyr_wide_easing_function* easing) {
    *easing = vyr__wide_easing_for_type(graph->easing);
    // The easing is stored before this return, so the caller gets an easing it can call even when
    // no bits are set.
    if (graph->easing == vyr_easing_constant) return 0;
    uint32_t bits = 0;
    if (graph->flags & VYR_GRAPH_BEZIER) bits |= VYR_LOOKUP_CURVED;
    // An oscillator with zero amplitude or zero frequency counts as absent, which also lets a
    // linear graph without Bezier take the straight kind in vyr__setup_wide_lookup.
    if ((graph->flags & VYR_GRAPH_OSCILLATOR) && graph->oscillator.amplitude != 0.0f && graph->oscillator.frequency != 0.0f) {
        bits |= VYR_LOOKUP_OSCILLATES;
    }
    return bits;
}

const vyr_graph_s* vyr__control_graph(const vyr_graph_list_s* list, uint32_t index) {
    // The fallback is one shared constant, so callers need no null check on the result. Valid
    // indices end at size - 1: index 5 of a five-graph list already gets the zero graph.
    if (!list || index >= list->graphs.size) return &zero_graph;
    return &list->graphs.data[index];
}

// The sampler keeps a pointer to the graph, not a copy, so the list has to outlive it.
vyr_wide_graph_sampler_s vyr__control_sampler(const vyr_graph_list_s* list, uint32_t index) {
    vyr_wide_graph_sampler_s sampler;
    sampler.graph = vyr__control_graph(list, index);
    const uint32_t bits = vyr__setup_graph_lookup(sampler.graph, &sampler.easing);
    sampler.curved = (bits & VYR_LOOKUP_CURVED) != 0;
    sampler.oscillate = (bits & VYR_LOOKUP_OSCILLATES) != 0;
    return sampler;
}

// A constant easing gives 0 whatever the fraction, so the sampler's value at any fraction is the
// value at all of them.
void vyr__setup_wide_lookup(vyr_wide_lookup_s* lookup, const vyr_wide_graph_sampler_s& sampler) {
    // Clearing comes before the sampler is copied in. It leaves the terms a kind does not use at
    // 0: span for the fixed kind, base and span for the sampled kind.
    memset((void*)lookup, 0, sizeof(*lookup));
    lookup->sampler = sampler;
    const __m128* cache = sampler.graph->cache;
    if (sampler.easing == vyr__wide_ease_constant) {
        lookup->kind = vyr_lookup_fixed;
        lookup->base = vyr__sample_wide_graph(&sampler, _mm_setzero_ps());
    } else if (sampler.easing == vyr__wide_ease_linear && !sampler.curved && !sampler.oscillate) {
        lookup->kind = vyr_lookup_straight;
        lookup->base = cache[vyr_cache_start];
        // With start 2 and end 10, base is 2 and span is 8, so vyr__wide_lookup at x = 0.25 gives
        // 2 + 8 * 0.25 = 4.
        lookup->span = _mm_sub_ps(cache[vyr_cache_end], cache[vyr_cache_start]);
    } else {
        lookup->kind = vyr_lookup_sampled;
    }
}

// Sets up the lookup of `index` in context slot `slot`; returns its VYR_LOOKUP_* bits.
static uint32_t vyr__setup_context_lookup(vyr_control_work_entry_s* entry, vyr_position_policy_context& context, uint32_t slot, uint32_t index,
                                          vyr_wide_lookup_s* lookup) {
    const vyr_graph_s* graph = vyr__control_graph(entry->graph_list, index);
    // `slot` is the place in the context's arrays and `index` the place in the emitter's graph
    // list. The slot gets the same graph and easing as the wide lookup, so reading through either
    // gives the same curve.
    context.graphs[slot] = graph;
    const uint32_t bits = vyr__setup_graph_lookup(graph, &context.easings[slot]);
    const vyr_wide_graph_sampler_s sampler = {graph, context.easings[slot], (bits & VYR_LOOKUP_CURVED) != 0, (bits & VYR_LOOKUP_OSCILLATES) != 0};
    vyr__setup_wide_lookup(lookup, sampler);
    return bits;
}

// ------------------------------------------------------------------------------------------------
// Shared values
// ------------------------------------------------------------------------------------------------

void vyr__drag_factors(float k, float t, float* a, float* b) {
    // With k = 2 and t = 0.5, a = 1 - e^-1, about 0.632, and b is about 0.316. As k nears 0, a / k
    // tends to t, so the other branch is the limit of this one without the division by zero. A NaN
    // rate also goes there.
    if (k > 0.0f) {
        *a = 1.0f - expf(-k * t);
        *b = *a / k;
    } else {
        *a = 0.0f;
        *b = t;
    }
}

float vyr__control_velocity_adjuster(const vyr_control_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter) {
    // A missing graph returns before any sampling, so the zero graph is not used here.
    if (!entry->graph_list || vyr_emitter_graph_overtime_velocity_adjuster >= entry->graph_list->graphs.size) return 0.0f;
    return vyr__sample_multi_node_graph(&entry->graph_list->graphs.data[vyr_emitter_graph_overtime_velocity_adjuster], (float)emitter->age, emitter->age_seconds);
}

// ------------------------------------------------------------------------------------------------
// The policies
// ------------------------------------------------------------------------------------------------

void vyr_setup_vecolity_lookup_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_particle_emitter_state_s* emitter = entry_emitter(entry);
    context.emitter = emitter;
    const uint32_t bits = vyr__setup_context_lookup(entry, context, vyr_context_graph_velocity, vyr_emitter_graph_overtime_velocity, &context.velocity_lookup);
    // The policies only add bits to the flags word and never clear any, so the context must arrive
    // with these bits at 0.
    if (bits & VYR_LOOKUP_CURVED) context.flags |= VYR_CONTEXT_VELOCITY_CURVED;
    if (bits & VYR_LOOKUP_OSCILLATES) context.flags |= VYR_CONTEXT_VELOCITY_OSCILLATES;

    const vyr_particle_emitter_properties_s* properties = entry->properties;
    // The value is used as a rate per second, so a larger one means stronger drag. Without
    // properties the rate is 0, which gives factor 0 and drag time t: no drag.
    const float k = properties ? properties->drag_half_life : 0.0f;
    const float t = (float)(entry->stage->frame_delta_ms * 0.001);
    float a, b;
    vyr__drag_factors(k, t, &a, &b);
    set_lanes(&context.drag_factor, a);
    set_lanes(&context.drag_time, b);

    const float m = properties ? properties->drag_variation : 0.0f;
    // The spreads are differences from the base values. With k = 1, m = 1 and t = 0.5, a is about
    // 0.393 and a2 about 0.632, so the factor spread is 0.239, while the time spread is negative,
    // about -0.077. When m is not positive, the spread lanes are not written and the flag stays
    // off.
    if (m > 0.0f) {
        float a2, b2;
        vyr__drag_factors(k + m, t, &a2, &b2);
        set_lanes(&context.drag_factor_spread, a2 - a);
        set_lanes(&context.drag_time_spread, b2 - b);
        context.flags |= VYR_CONTEXT_DRAG_VARIATION;
    }

    // Either value alone is enough, so a variation around a zero impulse still counts. Otherwise
    // the impulse lanes are not written, and VYR_CONTEXT_SPAWN_IMPULSE tells whether they hold
    // anything.
    if (properties && (emitter->state_flags & vyr_state_single) && (properties->spawn_impulse != 0.0f || properties->spawn_impulse_variation != 0.0f)) {
        set_lanes(&context.spawn_impulse, properties->spawn_impulse);
        set_lanes(&context.spawn_impulse_variation, properties->spawn_impulse_variation);
        context.flags |= VYR_CONTEXT_SPAWN_IMPULSE;
    }
}

void vyr_setup_weight_lookup_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    context.emitter = entry_emitter(entry);
    const uint32_t bits = vyr__setup_context_lookup(entry, context, vyr_context_graph_weight, vyr_emitter_graph_overtime_weight, &context.weight_lookup);
    if (bits & VYR_LOOKUP_CURVED) context.flags |= VYR_CONTEXT_WEIGHT_CURVED;
    if (bits & VYR_LOOKUP_OSCILLATES) context.flags |= VYR_CONTEXT_WEIGHT_OSCILLATES;
}

void vyr_setup_path_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_particle_emitter_state_s* emitter = entry_emitter(entry);
    context.emitter = emitter;
    context.path = entry->path;
    // The count becomes a float before the subtraction, so 10 nodes give 7 and 2 nodes give -1
    // instead of wrapping.
    set_lanes(&context.path_length, entry->path ? (float)entry->path->path_node_count - 3.0f : 0.0f);
    for (uint32_t axis = 0; axis < 3; axis++) set_lanes(&context.emitter_size[axis], emitter->emitter_size[axis]);
    set_lanes(&context.handle[0], emitter->handle.x);
    set_lanes(&context.handle[1], emitter->handle.y);
    set_lanes(&context.handle[2], emitter->handle.z);
    set_lanes(&context.velocity_adjuster, vyr__control_velocity_adjuster(entry, emitter));
    set_lanes(&context.overall_scale, entry->overall_scale);
    // This is a bit mask, so it needs the integer intrinsic: set_lanes would store the float
    // 256.0, whose bits differ.
    context.loop_mark = _mm_set1_epi32(0x100);
}

void vyr_setup_line_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_particle_emitter_state_s* emitter = entry_emitter(entry);
    context.emitter = emitter;
    // Only the height lanes are written; the width and depth lanes keep what they held.
    set_lanes(&context.emitter_size[1], emitter->emitter_size[1]);
}

void vyr_setup_path_life_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    // The count comes from the entry itself, so no path pointer is needed. Run after
    // vyr_setup_path_policy, this replaces the length written there.
    set_lanes(&context.path_length, entry->path_node_count - 3.0f);
}
