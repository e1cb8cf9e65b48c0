// How many particles an emitter spawns in one tick.
//
// [SECTION] Helpers
// [SECTION] Single decay
// [SECTION] User spawn runs
// [SECTION] New sprites needed
// [SECTION] Spawn count of the tick

#include <math.h>

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "spawn/path_sets.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_frame.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

namespace {

// A graph at (frame, clock); 0 for a missing graph.
float sample(const vyr_graph_s* graph, float frame, double clock) {
    return graph ? vyr__sample_multi_node_graph(graph, frame, clock) : 0.0f;
}

// The effect's global graph of a type; null when it has none.
const vyr_graph_s* effect_graph(const vyr_effect_state_s* effect, uint32_t type) {
    if (!effect->library) return nullptr;
    const vyr_graph_list_s* list = vyr__get_library_graph_list(effect->library, effect->graph_list_index);
    return list && type < list->graphs.size ? &list->graphs.data[type] : nullptr;
}

// base + (v > 0 ? v - r (v - 1) : 0): a draw only when the variation is above 0.
float varied_amount(float base, float variation, vyr_random_s* random) {
    if (!(variation > 0.0f)) return base;
    return base + (variation - vyr_GenerateRandom(random) * (variation - 1.0f));
}

// Ribbons in the current list of a Spawn on Ribbon emitter's source; VYR_NONE when it has no source.
uint32_t source_ribbon_count(const vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    if (emitter->ribbon_source == VYR_NONE || emitter->ribbon_source >= stage->ribbon_emitter_states.size) return VYR_NONE;
    return stage->ribbon_emitter_states.data[emitter->ribbon_source].ribbon_lists[stage->active_list & 1].size;
}

} // namespace

float vyr__spawn_area_factor(uint32_t emission_type, const float* emitter_size) {
    const float w = emitter_size[0] > 0.1f ? emitter_size[0] : 0.1f;
    const float h = emitter_size[1] > 0.1f ? emitter_size[1] : 0.1f;
    const float d = emitter_size[2] > 0.1f ? emitter_size[2] : 0.1f;
    switch (emission_type) {
    case vyr_emission_area:
    case vyr_emission_ellipse:
        return w * h * d / 50.0f;
    case vyr_emission_disc:
        return d * w / 50.0f;
    case vyr_emission_line:
        return emitter_size[1] / 100.0f;
    default:
        return 1.0f;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Single decay
// ------------------------------------------------------------------------------------------------

// floor((1 - (1 - t / T)^(1 + shape)) x n), with t / T kept within 0 .. 1. A release that lands a
// rounding error short of a whole particle (0.2 x 100 as 19.999999999999996) counts that particle.
static double vyr__decay_released(double n, double t, double T, double shape) {
    double fraction = t / T;
    if (!(fraction > 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    return floor((1.0 - pow(1.0 - fraction, 1.0 + shape)) * n + 1e-6);
}

uint32_t vyr__single_decay_spawn_amount(float n, float t0, float t1, float T, float shape) {
    if (!(n > 0.0f)) return 0;
    const double all = floor((double)n);
    double a, b;
    if (!(T > 0.0f)) {
        a = t0 > 0.0f ? all : 0.0;
        b = all;
    } else {
        const double s = shape > 0.0f ? (double)shape : 0.0; // a negative or NaN shape would make the curve fall
        a = t0 > 0.0f ? vyr__decay_released(n, t0, T, s) : 0.0;
        b = t1 < T ? vyr__decay_released(n, t1, T, s) : all;
    }
    return a < b ? vyr__whole_count(b - a) : 0u;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] User spawn runs
// ------------------------------------------------------------------------------------------------

double vyr__user_spawn_location_runs(const vyr_user_spawn_locations_s* set, vyr_vector_t<vyr_user_spawn_run_s>* runs, vyr_random_s* random,
                                     const vyr_user_spawn_amount_source_s* source, uint32_t* first, uint32_t* count) {
    *first = runs->size;
    *count = 0;
    double total = 0.0;
    if (!set) return 0.0;
    for (uint32_t i = 0; i < set->active.size; i++) {
        const uint32_t g = set->active.data[i];
        if (g >= set->locations.size) continue;
        const vyr_user_spawn_location_s* location = &set->locations.data[g];
        if ((location->flags & VYR_LOCATION_PAUSED) || location->age < (double)source->delay) continue;

        const double t = location->age - (double)source->delay;
        const bool first_tick = location->previous_age < (double)source->delay;
        if (source->single && !first_tick && t >= (double)source->decay_time) continue;

        double w = t > 0.0 ? t : 0.0;
        if (source->loop_length > 0.0f) w = fmod(w, (double)source->loop_length);
        const float G = sample(source->global_amount, (float)w, w / 1000.0);

        float a;
        if (source->single) {
            const float n = G * source->decay_amount;
            if (first_tick) {
                a = (vyr_GenerateRandom(random) * source->spawn_amount_variation + source->spawn_amount) * G;
                if (source->decay_time > 0.0f && n > 0.0f) {
                    a += (float)vyr__single_decay_spawn_amount(n, 0.0f, (float)t + source->frame_ms, source->decay_time, source->decay_shape);
                }
            } else if (t < (double)source->decay_time && n > 0.0f) {
                a = (float)vyr__single_decay_spawn_amount(n, (float)t, (float)t + source->frame_ms, source->decay_time, source->decay_shape);
            } else {
                a = 0.0f;
            }
        } else {
            a = varied_amount(sample(source->base_amount, (float)w, w / 1000.0), sample(source->variation_amount, (float)w, w / 1000.0), random);
            if ((location->flags & VYR_LOCATION_EMITTER_SIZED) && g < set->settings.size) {
                const vyr_user_spawn_location_settings_s* settings = &set->settings.data[g];
                a *= (1.0f - source->height_select + settings->height * source->height_select) *
                     (1.0f - source->width_select + settings->width * source->width_select) *
                     (1.0f - source->depth_select + settings->depth * source->depth_select);
            }
            if (source->distance_rate > 0.0f) {
                const vyr_vec3_t moved = {location->position.x - location->previous_position.x, location->position.y - location->previous_position.y,
                                          location->position.z - location->previous_position.z};
                float x = source->distance_rate * vyr__length_vec3(moved);
                if (source->max_distance_rate > 0.0f && source->max_distance_rate <= x) x = source->max_distance_rate;
                a += x * source->inverse_area;
            }
            a *= G;
        }

        if (a > 0.0f && isfinite(a)) {
            vyr_user_spawn_run_s run = {g, 0, a, 0, {0.0f, 0.0f, 0.0f}};
            runs->push_back(run);
            (*count)++;
            total += a;
        }
    }
    return total;
}

uint32_t vyr__share_user_spawn_runs(vyr_vector_t<vyr_user_spawn_run_s>* runs, uint32_t first, uint32_t n, uint32_t total, bool fixed_phase,
                                    float* phase) {
    if (first >= runs->size) return 0;
    if (n > runs->size - first) n = runs->size - first;
    if (n == 0) return 0;
    vyr_user_spawn_run_s* range = runs->data + first;

    double weights = 0.0;
    for (uint32_t j = 0; j < n; j++) weights += range[j].weight;
    const double step = total ? weights / (double)total : 0.0;

    double acc = 0.0;
    if (!fixed_phase) {
        *phase = fmodf(0.618034f + *phase, 1.0f);
        if (!(*phase >= 0.0f)) *phase = 0.0f;
        acc = (double)*phase * step;
    }

    uint32_t given = 0;
    uint32_t last = n - 1;
    bool any = false;
    for (uint32_t j = 0; j < n; j++) {
        acc += range[j].weight;
        uint32_t k = step > 0.0 ? vyr__whole_count(acc / step) : 0u;
        if (k > total - given) k = total - given;
        range[j].count = k;
        acc -= (double)k * step;
        given += k;
        if (k) {
            last = j;
            any = true;
        }
    }
    // What rounding left goes to the last run that got particles (the last run when none did).
    if (given < total) range[any ? last : n - 1].count += total - given;

    uint32_t kept = 0;
    for (uint32_t j = 0; j < n; j++) {
        if (range[j].count) range[kept++] = range[j];
    }
    return kept;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] New sprites needed
// ------------------------------------------------------------------------------------------------

// The amount source of an emitter's user spawn locations.
static vyr_user_spawn_amount_source_s vyr__amount_source(const vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry,
                                                         const vyr_particle_emitter_state_s* s, const vyr_effect_state_s* effect,
                                                         const vyr_shared_emitter_properties_s* shared, bool single) {
    const uint32_t type = shared->emission_type;
    const uint32_t property_flags = s->common.property_flags;
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    vyr_user_spawn_amount_source_s source = {};
    source.base_amount = vyr__get_emitter_graph(*s, vyr_emitter_graph_base_amount);
    source.variation_amount = vyr__get_emitter_graph(*s, vyr_emitter_graph_variation_amount);
    source.global_amount = effect_graph(effect, vyr_graph_global_amount);
    source.spawn_amount = (float)shared->spawn_amount;
    source.spawn_amount_variation = (float)shared->spawn_amount_variation;
    if (shared->single_decay_amount != 0 && shared->single_decay_time > 0.0f) {
        source.decay_amount = (float)shared->single_decay_amount;
        source.decay_time = shared->single_decay_time;
    }
    source.decay_shape = shared->single_decay_shape;
    source.frame_ms = (float)stage->frame_delta_ms;
    source.delay = s->common.delay_spawning;
    source.loop_length = s->common.loop_length;
    const float spacing = properties ? properties->spawn_distance_spacing : 0.0f;
    const double frame_s = stage->frame_delta_s;
    if (frame_s > 0.0 && !(vyr__stage_flags(stage) & VYR_STAGE_WARMING_UP) && spacing > 0.0f && !single && !vyr__emits_from_another_emitter(type)) {
        const uint32_t ticks = stage->update_request.ticks > 1 ? stage->update_request.ticks : 1u;
        source.distance_rate = (float)((1.0 / (double)spacing) / ((double)ticks * frame_s));
        if (property_flags & VYR_PROPERTY_USE_SPAWN_RATIO) {
            const float factor = vyr__spawn_area_factor(type, s->emitter_size);
            source.inverse_area = factor > 0.0f ? 1.0f / factor : 0.0f;
        } else {
            source.inverse_area = 1.0f;
        }
    }
    source.max_distance_rate = properties ? properties->spawn_distance_max_rate : 0.0f;
    if ((property_flags & VYR_PROPERTY_USE_SPAWN_RATIO) && !single) {
        if (type == vyr_emission_area || type == vyr_emission_ellipse) source.width_select = source.height_select = source.depth_select = 1.0f;
        else if (type == vyr_emission_disc) source.width_select = source.depth_select = 1.0f;
        else if (type == vyr_emission_line) source.height_select = 1.0f;
    }
    source.single = single ? 1 : 0;
    return source;
}

// The last step: the bound of the tick from Q and the carried phase.
static uint32_t vyr__bound_from_quantity(vyr_particle_emitter_state_s* s, double Q) {
    if (!(Q > 0.0) || !isfinite(Q)) {
        s->spawn_quantity = 0.0;
        return 0;
    }
    s->spawn_quantity = Q;
    const double I = 1.0 / Q;
    if (s->age == 0.0 && Q < 1.0) {
        s->spawn_phase = 1.0;
        s->spawn_interval = I;
        return 0;
    }
    if (s->spawn_phase >= 1.0) return 0;
    const uint32_t bound = vyr__whole_count((1.0 - s->spawn_phase) / I);
    return bound == 0xFFFFFFFFu ? bound : bound + 1;
}

namespace {

// What the steps of one emitter's spawn quantity share.
struct amount_tick_s {
    vyr_stage_s* stage;
    vyr_spawn_work_entry_s* entry;
    vyr_particle_emitter_state_s* s;
    vyr_effect_state_s* effect;
    const vyr_shared_emitter_properties_s* shared;
    uint32_t type;                          // emission type
    uint32_t state_a, state_b;              // state and property flags
    bool single;                            // a single shot
    bool decays;                            // a single shot with decay
    float decay_n;                          // the decay amount times the global amount
    float g;                                // the global amount
    float age;                              // the emitter's age, ms
    double age_s;                           // and in seconds
    double dt;                              // the tick, ms
    vyr_soa_buffer_s* sources;              // Other Emitter: the source list, null when none
    vyr_spawn_location_soa_s* source_arrays;
};

// The base quantity: the amount graphs with variation, or a single shot's amount; times the global
// amount. False when a single Other Emitter shot has no source to spawn from.
bool base_quantity(amount_tick_s* a, double* Q) {
    vyr_particle_emitter_state_s* s = a->s;
    if (!a->single) {
        *Q = varied_amount(sample(vyr__get_emitter_graph(*s, vyr_emitter_graph_base_amount), a->age, a->age_s),
                           sample(vyr__get_emitter_graph(*s, vyr_emitter_graph_variation_amount), a->age, a->age_s), &a->entry->random);
    } else if (a->type == vyr_emission_other_emitter && (!a->sources || a->sources->size == 0)) {
        return false;
    } else {
        *Q = vyr_GenerateRandom(&a->entry->random) * (float)a->shared->spawn_amount_variation + (float)a->shared->spawn_amount;
    }
    *Q = (double)a->g * *Q;
    return true;
}

// Spawning over distance: particles for the way the emitter moved this tick, capped by the maximum
// rate (continuous emitters at their own place only).
double distance_quantity(const amount_tick_s* a) {
    const vyr_particle_emitter_properties_s* properties = a->entry->emitter_properties;
    const float spacing = properties ? properties->spawn_distance_spacing : 0.0f;
    if (!(spacing > 0.0f) || a->single || vyr__emits_from_another_emitter(a->type) || a->entry->spawn_locations) return 0.0;
    const vyr_particle_emitter_state_s* s = a->s;
    const vyr_vec3_t moved = {s->world_position.x - s->previous_world_position.x, s->world_position.y - s->previous_world_position.y,
                              s->world_position.z - s->previous_world_position.z};
    float rate = vyr__length_vec3(moved) / spacing;
    const float max_rate = properties->spawn_distance_max_rate;
    if (max_rate > 0.0f) {
        const float cap = max_rate * (float)a->stage->frame_delta_s;
        if (rate > cap) rate = cap;
    }
    return (double)rate * a->g;
}

// A single shot with decay: its burst at the start, then the decay's share of this tick. False (the
// shot is done) once the decay time has passed.
bool single_decay_quantity(amount_tick_s* a, double* Q) {
    vyr_particle_emitter_state_s* s = a->s;
    const vyr_shared_emitter_properties_s* shared = a->shared;
    if (s->single_elapsed >= shared->single_decay_time) {
        s->state_flags |= VYR_EMITTER_STATE_SINGLE_DONE;
        s->spawn_quantity = 0.0;
        return false;
    }
    double burst = 0.0;
    if (s->single_elapsed == 0.0f) {
        burst = *Q;
        if ((a->state_a & VYR_STATE_SPAWN_ON_GRID) && (a->state_b & VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS)) {
            burst = vyr__grid_points_spawn_amount(s->common, shared, (float)*Q);
        }
    }
    uint32_t k = 0;
    if (a->decay_n > 0.0f) {
        k = vyr__single_decay_spawn_amount(a->decay_n, s->single_elapsed, s->single_elapsed + (float)a->dt, shared->single_decay_time,
                                           shared->single_decay_shape);
    }
    s->single_elapsed += (float)a->dt;
    *Q = burst + (double)k;
    return true;
}

// Path emitters with path slots or a grid walk: the path sets are refreshed (per run at user spawn
// locations) and, with one particle per live slot, the quantity becomes their share.
void path_quantity(amount_tick_s* a, double* Q) {
    vyr_particle_emitter_state_s* s = a->s;
    const bool per_slot = (s->state_flags & VYR_EMITTER_STATE_PATH_SLOTS) != 0;
    const bool walk = (a->state_a & VYR_STATE_SPAWN_ON_GRID) && !(a->state_a & VYR_STATE_GRID_SPAWN_RANDOM);
    if (a->type != vyr_emission_path || (a->state_b & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) || !(per_slot || walk)) return;
    vyr_spawn_work_entry_s* entry = a->entry;
    if (!entry->spawn_locations) {
        const float share = vyr__refresh_spawn_path_set(s, a->shared, &entry->random, 0, 0, a->dt, false);
        if (per_slot) *Q *= share;
        return;
    }
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    double weights = 0.0;
    for (uint32_t r = 0; r < entry->run_count; r++) {
        vyr_user_spawn_run_s* run = &a->stage->user_spawn_runs.data[entry->first_run + r];
        const vyr_user_spawn_location_s* location = run->location < set->locations.size ? &set->locations.data[run->location] : nullptr;
        const double location_age = location ? location->age : 0.0;
        const uint32_t key = location ? ((run->location & 0xFFFFFu) | location->generation << 20) : run->location;
        const float share = vyr__refresh_spawn_path_set(s, a->shared, &entry->random, run->location + 1, key, location_age, true);
        if (per_slot) run->weight *= share;
        weights += run->weight;
    }
    *Q = weights;
}

// Other Emitter sources: a continuous rate per source with the spawn ratio; a single shot with decay
// releases from each source on its own timer; a plain single shot from each fresh source.
void other_emitter_quantity(amount_tick_s* a, double* Q) {
    vyr_soa_buffer_s* sources = a->sources;
    if (a->type != vyr_emission_other_emitter || !sources) return;
    const uint32_t n = sources->size;
    if (!a->single) {
        if (a->state_b & VYR_PROPERTY_USE_SPAWN_RATIO) *Q *= (double)n;
        return;
    }
    const uint32_t capacity = sources->capacity;
    if (a->decays) {
        const vyr_shared_emitter_properties_s* shared = a->shared;
        double released = 0.0;
        uint32_t releasing = 0;
        for (uint32_t i = 0; i < n && capacity; i++) {
            const uint32_t row = (uint32_t)(((uint64_t)sources->start_index + i) % capacity);
            float* timer = &a->source_arrays->timer[row];
            float* amount = &a->source_arrays->amount[row];
            if (*timer < shared->single_decay_time) {
                double k = *timer == 0.0f ? (double)vyr__whole_count(*Q) : 0.0;
                if (a->decay_n > 0.0f) {
                    k += vyr__single_decay_spawn_amount(a->decay_n, *timer, *timer + (float)a->dt, shared->single_decay_time, shared->single_decay_shape);
                }
                *timer += (float)a->dt;
                *amount = (float)k;
                released += k;
                if (k > 0.0) releasing++;
            } else {
                *amount = 0.0f;
            }
        }
        *Q = released;
        a->entry->source_count = releasing;
        return;
    }
    uint32_t fresh = 0;
    for (uint32_t i = 0; i < n && capacity; i++) {
        const uint32_t row = (uint32_t)(((uint64_t)sources->start_index + i) % capacity);
        if (a->source_arrays->timer[row] == 0.0f) fresh++;
    }
    a->entry->source_count = fresh;
    *Q *= (double)fresh;
}

// The tick's quantity: a single shot's is not scaled by time (a grid may set it); a continuous rate
// per second (times the area with the spawn ratio) becomes the tick's, plus the distance's.
double tick_quantity(const amount_tick_s* a, double Q, double E) {
    vyr_particle_emitter_state_s* s = a->s;
    if (a->single) {
        if (!a->decays && (a->state_a & VYR_STATE_SPAWN_ON_GRID) && (a->state_b & VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS)) {
            Q = vyr__grid_points_spawn_amount(s->common, a->shared, (float)Q);
        }
        return Q;
    }
    if ((a->state_b & VYR_PROPERTY_USE_SPAWN_RATIO) && a->type != vyr_emission_other_emitter) Q *= vyr__spawn_area_factor(a->type, s->emitter_size);
    return Q * a->stage->frame_delta_s + E;
}

} // namespace

uint32_t vyr__new_sprites_needed(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, uint32_t emitter, vyr_effect_state_s* effect,
                                 vyr_shared_emitter_properties_s* shared) {
    if (emitter >= stage->particle_emitter_states.size || !shared) return 0;
    amount_tick_s a = {};
    a.stage = stage;
    a.entry = entry;
    a.s = &stage->particle_emitter_states.data[emitter];
    a.effect = effect;
    a.shared = shared;
    vyr_particle_emitter_state_s* s = a.s;
    a.type = shared->emission_type;
    a.state_a = s->common.state_flags;
    a.state_b = s->common.property_flags;
    a.single = (a.state_a & VYR_STATE_SINGLE) != 0;
    a.age = (float)s->age;
    a.age_s = s->age_seconds;
    a.g = sample(effect_graph(effect, vyr_graph_global_amount), a.age, a.age_s);
    a.dt = stage->frame_delta_ms;

    // The emitter's own random stream: the entry's seeds times and plus its index.
    const uint64_t m = (uint64_t)s->emitter_index + 25u;
    entry->random.seeds[0] *= m;
    entry->random.seeds[1] += m;
    if (a.type == vyr_emission_other_emitter) a.sources = vyr__spawn_source_list(stage, s, &a.source_arrays);

    double Q;
    if (!base_quantity(&a, &Q)) return 0;
    double E = distance_quantity(&a);

    // Emitters told to stop, and emitters of an effect at user spawn locations that have none, spawn nothing.
    if (s->state_flags & VYR_EMITTER_STATE_NO_SPAWN) {
        s->spawn_quantity = Q;
        return 0;
    }
    if (!entry->spawn_locations && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && !vyr__emits_from_another_emitter(a.type)) {
        s->spawn_quantity = 0.0;
        return 0;
    }

    a.decays = a.single && shared->single_decay_amount != 0 && shared->single_decay_time > 0.0f;
    a.decay_n = (float)shared->single_decay_amount * a.g;
    if (entry->spawn_locations) {
        const vyr_user_spawn_amount_source_s source = vyr__amount_source(stage, entry, s, effect, shared, a.single);
        Q = vyr__user_spawn_location_runs(entry->spawn_locations, &stage->user_spawn_runs, &entry->random, &source, &entry->first_run,
                                          &entry->run_count);
        E = 0.0;
    } else if (a.decays && a.type != vyr_emission_other_emitter) {
        if (!single_decay_quantity(&a, &Q)) return 0;
    }
    path_quantity(&a, &Q);
    other_emitter_quantity(&a, &Q);

    // Spawn on Ribbon with the spawn ratio: one share per ribbon of the source.
    if (a.type == vyr_emission_spawn_on_ribbon && (a.state_b & VYR_PROPERTY_USE_SPAWN_RATIO)) {
        const uint32_t ribbons = source_ribbon_count(stage, s);
        if (ribbons == VYR_NONE) {
            s->spawn_quantity = Q;
            return 0;
        }
        Q *= (double)ribbons;
    }
    if (Q == 0.0 && E == 0.0) {
        s->spawn_quantity = 0.0;
        return 0;
    }
    return vyr__bound_from_quantity(s, tick_quantity(&a, Q, E));
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Spawn count of the tick
// ------------------------------------------------------------------------------------------------

uint32_t vyr__tick_spawn_count(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s* emitter) {
    const double Q = emitter->spawn_quantity;
    if ((vyr__stage_flags(stage) & VYR_STAGE_SPAWNING_OFF) || (emitter->state_flags & VYR_EMITTER_STATE_NO_SPAWN) || !(Q > 0.0) || !isfinite(Q)) {
        return 0;
    }
    const bool single = (emitter->common.state_flags & VYR_STATE_SINGLE) != 0;
    const double I = 1.0 / Q;
    double P = emitter->spawn_phase;
    // The next spawn moves by the change of spacing; a first spacing (none before) moves nothing.
    if (I != emitter->spawn_interval && !single && emitter->spawn_interval > 0.0) P -= emitter->spawn_interval - I;
    emitter->spawn_interval = I;
    entry->spawn_interval = I;
    entry->spawn_phase = P;

    uint32_t c;
    if (P >= 1.0) {
        P -= 1.0;
        c = 0;
    } else if (single) {
        c = vyr__whole_count(Q);
        if (c > entry->amount) c = entry->amount;
    } else {
        const double due = ceil((1.0 - P) / I);
        if (!(due <= (double)entry->amount)) {
            c = entry->amount;
            P = 0.0;
        } else {
            c = vyr__whole_count(due);
            P = P + I * (double)c - 1.0;
        }
    }
    emitter->spawn_phase = P;

    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    const uint32_t type = shared ? shared->emission_type : 0u;
    if (type == vyr_emission_other_emitter) {
        vyr_spawn_location_soa_s* arrays = nullptr;
        const vyr_soa_buffer_s* sources = vyr__spawn_source_list(stage, emitter, &arrays);
        if (!sources || sources->size == 0) c = 0;
    } else if (type == vyr_emission_spawn_on_ribbon) {
        const uint32_t ribbons = source_ribbon_count(stage, emitter);
        if (ribbons == VYR_NONE || ribbons == 0) c = 0;
    }

    if (entry->gpu_capacity != VYR_NONE && c > entry->gpu_capacity) {
        vyr__count_unplaced_gpu_spawns(stage, c - entry->gpu_capacity);
        c = entry->gpu_capacity;
    }
    return c;
}
