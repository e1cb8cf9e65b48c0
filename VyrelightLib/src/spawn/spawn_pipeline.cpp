// The spawn job and its pipeline of stages, and the stages that no other module specifies: age and
// life, the placements of Point, User, Other Emitter, Line and Icosphere particles, velocity,
// weight, noise values, image frame, size, spin and angles, the user-location modifiers and the
// host's spawn callback.
//
// Sections:
//   [SECTION] Shared helpers: graphs, runs, the source walk of Other Emitter and Spawn on Ribbon
//   [SECTION] The job and the pipeline
//   [SECTION] Age, velocity, weight, noise, image frame, size
//   [SECTION] Placements: Point, user runs, Other Emitter, Line, Icosphere
//   [SECTION] Spin and angles
//   [SECTION] User-location modifiers
//   [SECTION] Spawn callback

#include <math.h>
#include <smmintrin.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "ribbons/ribbon_spawning.h"
#include "spawn/emission_shapes.h"
#include "spawn/icospheres.h"
#include "spawn/path_emission.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_generated.h"
#include "spawn/spawn_micro_update.h"
#include "spawn/spawn_pipeline.h"
#include "spawn/spawn_sequences.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Shared helpers: graphs, runs, the source walk of Other Emitter and Spawn on Ribbon
// ------------------------------------------------------------------------------------------------

const vyr_graph_s* vyr__get_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index) {
    // A missing library, a missing graph list and an index past the list all end as null, so a
    // caller has one case to handle. The two callers here choose different defaults:
    // vyr__sample_emitter_graph reads 0, while factor reads 1 so that a missing factor leaves a
    // value unchanged.
    if (!emitter.library) return nullptr;
    const vyr_graph_list_s* list = vyr__get_library_graph_list(emitter.library, emitter.common.graph_list);
    if (!list || index >= list->graphs.size) return nullptr;
    return &list->graphs.data[index];
}

// The graph is sampled at age_ms, with the emitter's own age in seconds passed alongside. An
// emitter without the graph gives 0, so a missing variation graph adds nothing and a missing base
// life falls to the one-millisecond floor of the age stage.
float vyr__sample_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index, float age_ms) {
    const vyr_graph_s* graph = vyr__get_emitter_graph(emitter, index);
    return graph ? vyr__sample_multi_node_graph(graph, age_ms, emitter.age_seconds) : 0.0f;
}

// The pitch, yaw and range graphs are sampled once for the whole entry, at its emitter age. With
// any other emission direction `on` stays false and the angles stay 0. The range is halved here,
// so a graph value of 1.0 comes back as a half_range of 0.5.
vyr_path_gradient_s vyr__spawn_path_gradient(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    vyr_path_gradient_s g = {false, 0.0f, 0.0f, 0.0f};
    g.on = entry->emitter_properties && entry->emitter_properties->emission_direction == vyr_direction_path_gradient;
    if (g.on) {
        g.pitch = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_pitch, entry->emitter_age);
        g.yaw = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_yaw, entry->emitter_age);
        g.half_range = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_range, entry->emitter_age) * 0.5f;
    }
    return g;
}

// Sets the cursor on the first run that holds particles. It is emptied first, so each early return
// leaves a cursor with no runs, which vyr__next_spawn_run_particle leaves alone and
// vyr__call_spawn_callback recognises by its null `runs`.
void vyr__begin_spawn_runs(vyr_spawn_run_cursor_s* cursor, const vyr_spawn_work_entry_s* entry) {
    cursor->runs = nullptr;
    cursor->run_count = 0;
    cursor->run = 0;
    cursor->index = 0;
    const vyr_stage_s* stage = entry->stage;
    if (!entry->spawn_locations || !entry->run_count) return;
    // The bound is tested by subtraction because first_run + run_count could wrap round in 32
    // bits: a first_run of 4294967295 with a run_count of 2 would add up to 1 and pass. The first
    // test keeps the subtraction from going below zero.
    if (entry->first_run > stage->user_spawn_runs.size || entry->run_count > stage->user_spawn_runs.size - entry->first_run) return;
    cursor->runs = stage->user_spawn_runs.data + entry->first_run;
    cursor->run_count = entry->run_count;
    while (cursor->run < cursor->run_count && cursor->runs[cursor->run].count == 0) cursor->run++;
}

// Moves on by one particle and passes over runs without any. With run counts 2, 0, 3 the cursor
// visits run 0 at index 0 and 1, then run 2 at index 0, 1 and 2, and then rests at run_count,
// where further calls change nothing. Skipping empty runs also keeps the divisions by run->count
// away from zero.
void vyr__next_spawn_run_particle(vyr_spawn_run_cursor_s* cursor) {
    if (cursor->run >= cursor->run_count) return;
    if (++cursor->index < cursor->runs[cursor->run].count) return;
    cursor->index = 0;
    do {
        cursor->run++;
    } while (cursor->run < cursor->run_count && cursor->runs[cursor->run].count == 0);
}

// Null stands for no run, no location set or an index past the set, so callers can pass the
// cursor's run straight in and test just the result.
const vyr_user_spawn_location_s* vyr__spawn_run_location(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run) {
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    if (!run || !set || run->location >= set->locations.size) return nullptr;
    return &set->locations.data[run->location];
}

// The settings are a separate array under the same index as the locations, with its own size, so
// this check is made apart from the one in vyr__spawn_run_location: a location can be found while
// its settings are not.
const vyr_user_spawn_location_settings_s* vyr__spawn_run_settings(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run) {
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    if (!run || !set || run->location >= set->settings.size) return nullptr;
    return &set->settings.data[run->location];
}

namespace {

// Emitters that spawn from another emitter scale life, intensity, size and velocity by their
// factor graphs at the source's progress.
bool uses_source_factors(vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    // Ribbon emitters take source factors without a further test. Other Emitter takes them just
    // when it has no ribbon source and its source list can be found, because next_source_progress
    // reads the life fractions from that list.
    if (entry->emission_type == vyr_emission_spawn_on_ribbon) return true;
    vyr_spawn_location_soa_s* arrays;
    return entry->emission_type == vyr_emission_other_emitter && emitter.ribbon_source == VYR_NONE && vyr__spawn_source_list(stage, &emitter, &arrays);
}

// The source's progress of the next particle: the source particle's life fraction (Other Emitter)
// or the position along the ribbon of the source segment (Spawn on Ribbon); the read position
// cursor.x moves on by one.
float next_source_progress(vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s& emitter) {
    float x = 0.0f;
    if (entry->emission_type == vyr_emission_spawn_on_ribbon) {
        // The cursor counts segments here and is not wrapped, since the age stage sets it afresh
        // from the first ribbon of the tick.
        x = vyr__ribbon_source_progress(stage, emitter, vyr__random_trunc_u32(emitter.cursor[0]));
        emitter.cursor[0] += 1.0f;
        return x;
    }
    vyr_spawn_location_soa_s* arrays;
    const vyr_soa_buffer_s* list = vyr__spawn_source_list(stage, &emitter, &arrays);
    // With nothing to read, the progress is 0 and the cursor stays where it is. The capacity test
    // also guards the modulo below.
    if (!list || !list->size || !list->capacity) return 0.0f;
    const uint32_t read = vyr__random_trunc_u32(emitter.cursor[0]);
    // The list is a ring: entry i lives at (i + start_index) modulo capacity. The sum is taken in
    // 64 bits so that it cannot wrap before the modulo. With start_index 6 and capacity 8, entry 3
    // is read from row 1.
    x = arrays->age_fraction[(uint32_t)(((uint64_t)read + list->start_index) % list->capacity)];
    emitter.cursor[0] += 1.0f;
    // The wrap is at the list's size, not its capacity, so that the walk stays on live entries.
    // With 3 sources and the cursor at 2, four particles read entries 2, 0, 1, 2 and leave the
    // cursor at 0.
    if (vyr__random_trunc_u32(emitter.cursor[0]) >= list->size) emitter.cursor[0] = 0.0f;
    return x;
}

// A factor graph at the source's progress; 1 for an emitter without the graph.
float factor(const vyr_particle_emitter_state_s& emitter, uint32_t index, float x) {
    const vyr_graph_s* graph = vyr__get_emitter_graph(emitter, index);
    return graph ? vyr__sample_graph(graph, x) : 1.0f;
}

// The emitter's handle turned by its world rotation, or nothing for an auto-centred handle.
vyr_vec3_t turned_handle(const vyr_particle_emitter_state_s& emitter) {
    // Placements add this to a world position, so the handle has to be in world axes already. It
    // is turned but not scaled by the entry's overall scale.
    if (emitter.common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) return {0.0f, 0.0f, 0.0f};
    return vyr__rotate_vector_quaternion(emitter.rotation, emitter.handle);
}

void store_position(vyr_particle_soa_s* particles, uint32_t row, vyr_vec3_t p) {
    particles->position_x[row] = p.x;
    particles->position_y[row] = p.y;
    particles->position_z[row] = p.z;
}

// A new particle's first fields: no previous instance, its age and its uid (the counter moves on).
void start_particle(vyr_particle_soa_s* particles, uint32_t row, float age, vyr_spawn_work_entry_s* entry) {
    // The flags are assigned rather than combined, so bits left by an earlier particle in this row
    // are dropped.
    particles->flags[row] = VYR_PARTICLE_NO_PREVIOUS;
    particles->age[row] = age;
    // The counter is hashed so that neighbouring particles get unrelated uids. The spawn impulse
    // is derived from the uid later, so this has to be written before the micro-update runs.
    particles->uid[row] = vyr__hash_mix32(entry->uid_counter);
    entry->uid_counter += 1;
}

// A new particle's life, stored as its inverse, and its age fraction.
void store_life(vyr_particle_soa_s* particles, uint32_t row, float age, float life) {
    // Needs a life above 0; the age stage passes at least the frame time. An age of 4 with a life
    // of 800 gives an inverse of 0.00125 and a fraction of 0.005.
    const float inverse = 1.0f / life;
    particles->inverse_max_age[row] = inverse;
    particles->age_fraction[row] = age * inverse;
}

// vyr__hash_mix32 of four values at once.
__m128i hash_mix32_4(__m128i h) {
    // This has to stay bit for bit equal to vyr__hash_mix32. A job mixes groups of four with
    // single particles, and a difference would make a uid depend on how the rows happened to be
    // grouped.
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
    h = _mm_mullo_epi32(h, _mm_set1_epi32((int32_t)0x85EBCA6Bu));
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 13));
    h = _mm_mullo_epi32(h, _mm_set1_epi32((int32_t)0xC2B2AE35u));
    return _mm_xor_si128(h, _mm_srli_epi32(h, 16));
}

// `value` stored at four consecutive rows.
void fill_4(float* array, uint32_t row, float value) {
    // The store is unaligned because a group can begin at whatever row the ring of the bank has
    // reached.
    _mm_storeu_ps(array + row, _mm_set1_ps(value));
}

uint32_t location_id(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run) {
    // The low 20 bits hold the location's index and the bits above them its generation, so
    // generation 3 of location 5 gives 0x300005. `run` must not be null, as its index is read even
    // when the location is not found. vyr__call_spawn_callback builds the low half of its handle
    // in the same layout.
    const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
    return (location ? location->generation << 20 : 0u) | (run->location & 0xFFFFFu);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Age, velocity, weight, noise, image frame, size
// ------------------------------------------------------------------------------------------------

namespace {

// The age stage of emitters without source factors, four particles at a time: each particle draws
// its life (unless `loop_life` fixes it) and then its gradient position, in particle order, and its
// age is the running float sum of the age step, as one particle at a time would give.
void spawn_age_without_factors(const vyr_spawn_frame_s& job, float base, float variation, float age_step, float loop_life, bool gradient) {
    // Groups of four and single particles share one running age, one uid counter and one
    // generator, all held in locals. A change to the order of draws or additions in one of the two
    // lambdas has to be made in the other as well, or a particle's values would depend on its row.
    vyr_spawn_work_entry_s* entry = job.entry;
    // A loop_life of 0 means that no life is fixed. The caller's loop length is at least 1, so 0
    // cannot be mistaken for a real one.
    const bool wrap = loop_life != 0.0f;
    float age = 0.0f;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i uid_lanes = _mm_setr_epi32(0, 1, 2, 3);
    // The generator, the uid counter and the arrays in locals, which the stores cannot alias; the
    // entry gets the generator and the counter back at the end.
    vyr_random_s random = entry->random;
    uint32_t uid_counter = entry->uid_counter;
    uint32_t* const flags = job.particles->flags;
    uint32_t* const uids = job.particles->uid;
    float* const ages = job.particles->age;
    float* const intensities = job.particles->intensity_factor;
    float* const inverses = job.particles->inverse_max_age;
    float* const fractions = job.particles->age_fraction;
    float* const gradients = job.particles->gradient_position;
    const auto four = [&](uint32_t row, uint32_t) {
        alignas(16) float group_ages[4];
        for (uint32_t k = 0; k < 4; k++) {
            // The four ages are added up one at a time, because j * age_step would round
            // differently from the repeated sum that the single-particle path uses. With a step of
            // 4 the first group gets 0, 4, 8 and 12.
            group_ages[k] = age;
            age += age_step;
        }
        // Each particle draws its life, then its gradient position.
        __m128 life = _mm_set1_ps(loop_life), positions = _mm_setzero_ps();
        // With both values wanted, the draws are interleaved by particle: life then position, life
        // then position. Four lives followed by four positions would hand the same random numbers
        // to other fields than one_particle does. A fixed life takes no draw at all.
        if (!wrap && gradient) vyr__spawn_draw_pairs_4(&random, &life, &positions);
        else if (!wrap) life = vyr__spawn_draws_4(&random);
        else if (gradient) positions = vyr__spawn_draws_4(&random);
        _mm_storeu_si128((__m128i*)(flags + row), _mm_set1_epi32((int32_t)VYR_PARTICLE_NO_PREVIOUS));
        const __m128 a = _mm_load_ps(group_ages);
        _mm_storeu_ps(ages + row, a);
        // The lanes 0 to 3 are added to the counter before hashing, which gives the uids that four
        // turns of one_particle would give, so the counter moves on by 4 below.
        _mm_storeu_si128((__m128i*)(uids + row), hash_mix32_4(_mm_add_epi32(_mm_set1_epi32((int32_t)uid_counter), uid_lanes)));
        uid_counter += 4;
        // max(value, 1) keeps 1 for a NaN value, as fmaxf(1, value) does.
        if (!wrap) life = _mm_max_ps(_mm_add_ps(_mm_set1_ps(base), _mm_mul_ps(life, _mm_set1_ps(variation))), one);
        // Without a source emitter there is nothing to scale the intensity by, so the neutral 1 is
        // stored over whatever the row held before.
        fill_4(intensities, row, 1.0f);
        const __m128 inverse = _mm_div_ps(one, life);
        _mm_storeu_ps(inverses + row, inverse);
        _mm_storeu_ps(fractions + row, _mm_mul_ps(a, inverse));
        // Without a random colour the gradient position is not written and no number is drawn for
        // it.
        if (gradient) _mm_storeu_ps(gradients + row, positions);
    };
    // start_particle, then store_life, one particle.
    const auto one_particle = [&](uint32_t row, uint32_t) {
        flags[row] = VYR_PARTICLE_NO_PREVIOUS;
        ages[row] = age;
        uids[row] = vyr__hash_mix32(uid_counter);
        uid_counter += 1;
        intensities[row] = 1.0f;
        // The life draw comes before the gradient draw below, the same order as in the group of
        // four. With a base of 800, a variation of 400 and a draw of 0.25 the life is 900; a
        // result under 1 is raised to 1, so the division is by 1 or more.
        const float inverse = 1.0f / (wrap ? loop_life : fmaxf(1.0f, base + vyr_GenerateRandom(&random) * variation));
        inverses[row] = inverse;
        fractions[row] = age * inverse;
        if (gradient) gradients[row] = vyr_GenerateRandom(&random);
        age += age_step;
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, entry, job.count), four, one_particle);
    // Later stages seed their own generators from entry->random, so the advanced state has to go
    // back into the entry. The counter goes back too, so that the next particles do not repeat
    // these uids.
    entry->random = random;
    entry->uid_counter = uid_counter;
}

} // namespace

// Also prepares the source walk for the stages after it: cursor[1] keeps the place where this
// tick's walk begins, and the velocity, placement, micro-update and size stages rewind cursor[0]
// to it where they walk the sources. That way a particle takes its life, velocity, place and size
// from the same source.
void vyr__spawn_particle_age(vyr_work_queue_s*, void* data) {
    vyr_spawn_work_entry_s* entry = (vyr_spawn_work_entry_s*)data;
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_stage_s* stage = job.stage;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;

    // The global value scales base and variation alike, so the spread keeps its proportion to the
    // life: a global value of 2 turns 800 plus up to 400 into 1600 plus up to 800.
    const float global_life = entry->global_values[vyr_global_value_life];
    const float base = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_life, entry->emitter_age) * global_life;
    const float variation = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_life, entry->emitter_age) * global_life;
    if (entry->emission_type == vyr_emission_other_emitter && emitter.ribbon_source == VYR_NONE) {
        vyr_spawn_location_soa_s* arrays;
        const vyr_soa_buffer_s* list = vyr__spawn_source_list(stage, &emitter, &arrays);
        // The source list may have shrunk since the cursor was left here. A cursor of 7 on a list
        // that now holds 5 starts again at 0, before the start is saved for the other stages.
        if (list && vyr__random_trunc_u32(emitter.cursor[0]) >= list->size) emitter.cursor[0] = 0.0f;
        emitter.cursor[1] = emitter.cursor[0];
    } else if (entry->emission_type == vyr_emission_spawn_on_ribbon) {
        // The first ribbon of this tick, which the placement starts from: each particle's factors
        // come from the ribbon it is placed on.
        emitter.cursor[1] = (float)vyr__first_ribbon_of_tick(stage, emitter);
        emitter.cursor[0] = emitter.cursor[1];
    }
    const bool factors = uses_source_factors(stage, entry, emitter);
    const float dt = (float)stage->frame_delta_ms;
    // The new particles are spread evenly over the frame. With 16 ms and 4 particles the step is 4
    // and the ages are 0, 4, 8 and 12, all below the frame time. The early return on an empty job
    // keeps the divisor above zero.
    const float age_step = dt / (float)job.count;
    // In a looped recording, a wrapping single-shot emitter gives its particles the length of the
    // loop as their life, instead of a drawn one.
    const bool wrap = (emitter.state_flags & vyr_state_wrap_single) && (vyr__stage_flags(stage) & VYR_STAGE_LOOPED_RECORDING);
    const float loop_life = fmaxf(stage->recording_loop_length, 1.0f);
    const bool gradient = (emitter.common.state_flags & VYR_STATE_RANDOM_COLOR) != 0;

    if (!factors) {
        // The loop length is passed just when it applies; 0 tells the function to draw each life
        // instead.
        spawn_age_without_factors(job, base, variation, age_step, wrap ? loop_life : 0.0f, gradient);
        return;
    }
    float age = 0.0f;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        start_particle(particles, row, age, entry);
        // As in spawn_age_without_factors, a fixed life takes no draw, and the life is drawn
        // before the gradient position.
        const float life = wrap ? loop_life : fmaxf(1.0f, base + vyr_GenerateRandom(&entry->random) * variation);
        // Emitters fed by another emitter: life and intensity scaled at the source's progress.
        const float x = next_source_progress(stage, entry, emitter);
        particles->intensity_factor[row] = factor(emitter, vyr_emitter_graph_factor_intensity, x);
        // The life is held to at least the frame time after scaling. New ages stay below the frame
        // time, so for a positive frame time the age fraction starts below 1 even where the life
        // factor is 0.
        store_life(particles, row, age, fmaxf(life * factor(emitter, vyr_emitter_graph_factor_life, x), dt));
        if (gradient) particles->gradient_position[row] = vyr_GenerateRandom(&entry->random);
        age += age_step;
    }
}

// Without source factors each particle gets the same global velocity, and no random number is
// drawn. The stage overwrites base_velocity, which is why the pipeline leaves it out for line and
// path trajectories, where that field carries something else.
void vyr__spawn_particle_velocity(vyr_work_queue_s*, void* data) {
    vyr_spawn_work_entry_s* entry = (vyr_spawn_work_entry_s*)data;
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const float velocity = entry->global_values[vyr_global_value_velocity];
    const bool factors = uses_source_factors(job.stage, entry, emitter);
    if (!factors) {
        float* base_velocity = job.particles->base_velocity;
        vyr__for_spawn_rows(
            vyr__spawn_spans(job.bank, entry, job.count), [&](uint32_t row, uint32_t) { fill_4(base_velocity, row, velocity); },
            [&](uint32_t row, uint32_t) { base_velocity[row] = velocity; });
        return;
    }
    // Earlier stages have moved the cursor along the sources, so it goes back to the tick's start.
    // Otherwise particle 0 would take its velocity factor from a later source than the one it took
    // its life from.
    emitter.cursor[0] = emitter.cursor[1];
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        float value = velocity;
        if (factors) value *= factor(emitter, vyr_emitter_graph_factor_velocity, next_source_progress(job.stage, entry, emitter));
        job.particles->base_velocity[row] = value;
    }
}

namespace {

// Each particle's weight lies within base plus or minus variation, from a generator salted for
// this stage. The entry is const here, so these draws leave entry->random as it was.
void spawn_weight(const vyr_spawn_frame_s& job) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const float global_weight = entry->global_values[vyr_global_value_weight];
    const float base = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_weight, entry->emitter_age) * global_weight;
    const float variation = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_weight, entry->emitter_age) * global_weight;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_weight);
    float* weights = job.particles->base_weight;
    const vyr_spawn_spans_s spans = vyr__spawn_spans(job.bank, entry, job.count);
    // A base of 0 switches weight off, whatever the variation. The second test is written as a
    // negation so that a NaN variation also counts as none. Neither case draws a number.
    if (base == 0.0f || !(variation > 0.0f)) {
        // The comparison also holds for negative zero, so a weight of -0 is stored as plain 0.
        const float weight = base == 0.0f ? 0.0f : base;
        vyr__for_spawn_rows(spans, [&](uint32_t row, uint32_t) { fill_4(weights, row, weight); }, [&](uint32_t row, uint32_t) { weights[row] = weight; });
        return;
    }
    // base + v - 2v r, one draw per particle.
    const float top = base + variation, twice = 2.0f * variation;
    // The draw runs from the top of the range down. With a base of 10 and a variation of 2, a draw
    // of 0 gives 12, 0.5 gives 10 and 1 gives 8.
    vyr__for_spawn_rows(
        spans, [&](uint32_t row, uint32_t) { _mm_storeu_ps(weights + row, _mm_sub_ps(_mm_set1_ps(top), _mm_mul_ps(_mm_set1_ps(twice), vyr__spawn_draws_4(&random)))); },
        [&](uint32_t row, uint32_t) { weights[row] = top - twice * vyr_GenerateRandom(&random); });
}

// Writes offsets and resolution just for emitters with a noise profile; without one the rows keep
// their old values. apply_location_modifiers tests the same four profile bits before it adds to
// the offsets, so the two tests have to agree.
void spawn_noise_values(const vyr_spawn_frame_s& job) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const uint32_t profile = emitter.common.control_profile;
    // Simplex, curl and value noise take random offsets. White noise on its own gets zero offsets
    // and takes no draws, yet still gets a resolution.
    const bool offsets = (profile & (vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_value)) != 0;
    if (!offsets && !(profile & vyr_profile_noise_white)) return;
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    // The added 0.01 is what remains when the graph is missing or reads 0.
    const float resolution = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_noise_resolution, entry->emitter_age) + 0.01f;
    // The emitter's age is in milliseconds and the noise steps are applied per second, hence the
    // factor.
    const float t = entry->emitter_age * 0.001f;
    const float variation = shared->noise_offset_variation;
    // The base offset belongs to the effect and is shared by this entry's particles. A slot past
    // the effect array falls back to 0.
    const float base_offset = entry->effect_slot < job.stage->effect_states.size ? job.stage->effect_states.data[entry->effect_slot].noise_base_offset : 0.0f;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_noise);
    vyr_particle_soa_s* particles = job.particles;
    // Each offset is r x V + E + step x t, with three draws per particle in the order x, y, z.
    const float step_x = shared->base_noise_step_x * t, step_y = shared->base_noise_step_y * t, step_z = shared->base_noise_step_z * t;
    // Worked through for one axis: a variation of 10, a base offset of 5, a step of 0.5 and an age
    // of 2 seconds give, for a draw of 0.25, 2.5 + 5 + 1 = 8.5. The additions run in the same
    // order as in the single-particle version, because float sums depend on their order.
    const auto four = [&](uint32_t row, uint32_t) {
        __m128 x = _mm_setzero_ps(), y = _mm_setzero_ps(), z = _mm_setzero_ps();
        if (offsets) {
            __m128 rx, ry, rz;
            vyr__spawn_draw_triples_4(&random, &rx, &ry, &rz);
            const __m128 v = _mm_set1_ps(variation), e = _mm_set1_ps(base_offset);
            x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, v), e), _mm_set1_ps(step_x));
            y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ry, v), e), _mm_set1_ps(step_y));
            z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rz, v), e), _mm_set1_ps(step_z));
        }
        _mm_storeu_ps(particles->noise_offset_x + row, x);
        _mm_storeu_ps(particles->noise_offset_y + row, y);
        _mm_storeu_ps(particles->noise_offset_z + row, z);
        fill_4(particles->noise_resolution, row, resolution);
    };
    const auto one = [&](uint32_t row, uint32_t) {
        if (offsets) {
            // The three draws stand in separate statements so that x, y and z take them in that
            // order, matching the triples drawn for a group of four.
            particles->noise_offset_x[row] = vyr_GenerateRandom(&random) * variation + base_offset + step_x;
            particles->noise_offset_y[row] = vyr_GenerateRandom(&random) * variation + base_offset + step_y;
            particles->noise_offset_z[row] = vyr_GenerateRandom(&random) * variation + base_offset + step_z;
        } else {
            particles->noise_offset_x[row] = 0.0f;
            particles->noise_offset_y[row] = 0.0f;
            particles->noise_offset_z[row] = 0.0f;
        }
        particles->noise_resolution[row] = resolution;
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, entry, job.count), four, one);
}

// Resets the instance index of each new row and picks the first image frame. An emitter without an
// image counts as having 0 frames, so it falls to the fixed start frame and needs no further null
// check.
void spawn_image_frame(const vyr_spawn_frame_s& job) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const vyr_image_data_s* image = emitter.common.image;
    const float frames = image ? image->frame_count : 0.0f;
    const bool random_start = (emitter.common.state_flags & VYR_STATE_IMAGE_RANDOM_START_FRAME) && frames > 1.0f;
    const float start = entry->shared_properties->image_start_frame;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_image_frame);
    uint32_t* const instances = job.particles->instance_index;
    float* const image_frames = job.particles->image_frame;
    const auto four = [&](uint32_t row, uint32_t) {
        _mm_storeu_si128((__m128i*)(instances + row), _mm_set1_epi32((int32_t)VYR_NONE));
        // The random frame is stored as a fraction and not rounded: a draw of 0.3 on 8 frames
        // gives 2.4. The fixed start takes no draw.
        _mm_storeu_ps(image_frames + row, random_start ? _mm_mul_ps(vyr__spawn_draws_4(&random), _mm_set1_ps(frames)) : _mm_set1_ps(start));
    };
    const auto one = [&](uint32_t row, uint32_t) {
        instances[row] = VYR_NONE;
        image_frames[row] = random_start ? vyr_GenerateRandom(&random) * frames : start;
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, entry, job.count), four, one);
}

} // namespace

// Resolves the entry's size once and then varies it per particle. When an emitter has source
// factors, this is the last of the pipeline's own rewinds, so for Other Emitter the cursor it
// leaves behind is where the next tick starts to read.
void vyr__spawn_particle_size(vyr_work_queue_s*, void* data) {
    vyr_spawn_work_entry_s* entry = (vyr_spawn_work_entry_s*)data;
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const vyr_spawn_size_s size = vyr__resolve_spawn_size(entry, emitter);
    // A uniform size reuses the width's draw and variation for the height, so both grow by the
    // same amount. A width of 10 and a height of 20 with a width variation of 4 and a draw of 0.5
    // give 12 and 22; the difference stays the same, not the ratio.
    const bool uniform = (emitter.common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    const bool factors = uses_source_factors(job.stage, entry, emitter);
    // Rewound to the tick's start, as in the velocity stage, so that the size factor comes from
    // the source that gave the particle its life.
    if (factors) emitter.cursor[0] = emitter.cursor[1];
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_size);
    if (!factors) {
        // width = w + r1 wv; height = h + r2 hv, or h + r1 wv for a uniform size.
        float* widths = job.particles->base_width;
        float* heights = job.particles->base_height;
        const auto four = [&](uint32_t row, uint32_t) {
            __m128 first, r2;
            // A uniform size draws one number per particle and the other case two, interleaved as
            // width then height. This matches the single-particle version, where the height draws
            // its own number just when the size is not uniform.
            if (uniform) first = vyr__spawn_draws_4(&random);
            else vyr__spawn_draw_pairs_4(&random, &first, &r2);
            _mm_storeu_ps(widths + row, _mm_add_ps(_mm_set1_ps(size.width), _mm_mul_ps(first, _mm_set1_ps(size.width_variation))));
            const __m128 second = uniform ? _mm_mul_ps(first, _mm_set1_ps(size.width_variation)) : _mm_mul_ps(r2, _mm_set1_ps(size.height_variation));
            _mm_storeu_ps(heights + row, _mm_add_ps(_mm_set1_ps(size.height), second));
        };
        const auto one = [&](uint32_t row, uint32_t) {
            const float r1 = vyr_GenerateRandom(&random);
            widths[row] = size.width + r1 * size.width_variation;
            heights[row] = uniform ? size.height + r1 * size.width_variation : size.height + vyr_GenerateRandom(&random) * size.height_variation;
        };
        vyr__for_spawn_rows(vyr__spawn_spans(job.bank, entry, job.count), four, one);
        return;
    }
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        const float r1 = vyr_GenerateRandom(&random);
        float width = size.width + r1 * size.width_variation;
        float height = uniform ? size.height + r1 * size.width_variation : size.height + vyr_GenerateRandom(&random) * size.height_variation;
        if (factors) {
            // The factor multiplies the size after its variation is added, and it is read once for
            // both sides, because reading it moves the source cursor on.
            const float f = factor(emitter, vyr_emitter_graph_factor_size, next_source_progress(job.stage, entry, emitter));
            width *= f;
            height *= f;
        }
        job.particles->base_width[row] = width;
        job.particles->base_height[row] = height;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Placements: Point, user runs, Other Emitter, Line, Icosphere
// ------------------------------------------------------------------------------------------------

namespace {

// The first particle of the tick sits at the emitter's current place; later ones step back along
// its path by their age.
void place_point(const vyr_spawn_frame_s& job) {
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const bool relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const vyr_vec3_t handle = turned_handle(emitter);
    const float dt = (float)job.stage->frame_delta_ms;
    const vyr_vec3_t now = emitter.world_position, before = emitter.previous_world_position;
    vyr_particle_soa_s* particles = job.particles;
    float* const xs = particles->position_x;
    float* const ys = particles->position_y;
    float* const zs = particles->position_z;
    const float* const ages = particles->age;
    const auto four = [&](uint32_t row, uint32_t) {
        // Relative particles are stored as offsets from the emitter, so a point emitter puts them
        // at the origin, without the handle.
        if (relative) {
            fill_4(xs, row, 0.0f);
            fill_4(ys, row, 0.0f);
            fill_4(zs, row, 0.0f);
            return;
        }
        // A frame of zero length has no path to spread along. The fraction is then 0, which places
        // the particles at the current position and avoids dividing by zero.
        const __m128 a = dt != 0.0f ? _mm_div_ps(_mm_loadu_ps(ages + row), _mm_set1_ps(dt)) : _mm_setzero_ps();
        const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), a);
        const auto axis = [&](float* array, float n, float b, float h) {
            _mm_storeu_ps(array + row, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(n), rest), _mm_mul_ps(_mm_set1_ps(b), a)), _mm_set1_ps(h)));
        };
        axis(xs, now.x, before.x, handle.x);
        axis(ys, now.y, before.y, handle.y);
        axis(zs, now.z, before.z, handle.z);
    };
    const auto one = [&](uint32_t row, uint32_t) {
        if (relative) {
            store_position(particles, row, {0.0f, 0.0f, 0.0f});
            return;
        }
        const float a = dt != 0.0f ? particles->age[row] / dt : 0.0f;
        store_position(particles, row,
                       {now.x * (1.0f - a) + before.x * a + handle.x, now.y * (1.0f - a) + before.y * a + handle.y,
                        now.z * (1.0f - a) + before.z * a + handle.z});
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, job.entry, job.count), four, one);
}

// Ages and location ids of the particles of user spawn runs; with `place`, also their positions
// along each location's movement (Point and User emitters).
void place_user_runs(const vyr_spawn_frame_s& job, bool place) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const bool relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const vyr_vec3_t handle = turned_handle(emitter);
    const double dt = job.stage->frame_delta_ms;
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    for (uint32_t j = 0; j < job.count; j++) {
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        // The walk ends with the runs; particles beyond them are not touched here.
        if (!run) break;
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        const uint32_t k = runs.index;
        // A run of 4 in a frame of 16 ms gets the ages 0, 4, 8 and 12, whatever the other runs
        // hold. The division is done in double and rounded once. The cursor skips empty runs, so
        // the count is not zero.
        job.particles->age[row] = (float)((double)k * dt / (double)run->count);
        job.particles->spawn_location_id[row] = location_id(entry, run);
        if (place) {
            const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
            vyr_vec3_t p = {0.0f, 0.0f, 0.0f};
            if (!relative && location) {
                // The same fraction as the age over the frame time, from the index within the run.
                // A location that moved from 0 to 8 puts the particle at index 1 of 4 at 6.
                // Relative emitters, and runs without a location, keep the origin.
                const float f = (float)k / (float)run->count;
                p = {location->position.x * (1.0f - f) + location->previous_position.x * f + run->offset.x + handle.x,
                     location->position.y * (1.0f - f) + location->previous_position.y * f + run->offset.y + handle.y,
                     location->position.z * (1.0f - f) + location->previous_position.z * f + run->offset.z + handle.z};
            }
            store_position(job.particles, row, p);
        }
        vyr__next_spawn_run_particle(&runs);
    }
}

// Other Emitter: continuous emitters follow the source particles in turn along their movement;
// single shots put all of a source's particles at its current place.
void place_other_emitter(const vyr_spawn_frame_s& job) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_spawn_location_soa_s* source;
    const vyr_soa_buffer_s* list = vyr__spawn_source_list(job.stage, &emitter, &source);
    if (!list || !list->size || !list->capacity) return;
    const vyr_vec3_t handle = turned_handle(emitter);
    const uint32_t size = list->size, capacity = list->capacity;
    // Turns a position in the list into a row of its ring. The sum is made in 64 bits so that it
    // cannot wrap before the modulo.
    const auto list_row = [&](uint32_t i) { return (uint32_t)(((uint64_t)i + list->start_index) % capacity); };
    vyr_particle_soa_s* particles = job.particles;

    if (!(emitter.common.state_flags & VYR_STATE_SINGLE)) {
        const float dt = (float)job.stage->frame_delta_ms;
        // Rewound to the start saved by the age stage, so that each particle is placed on the
        // source whose life fraction scaled its life.
        emitter.cursor[0] = emitter.cursor[1];
        for (uint32_t j = 0; j < job.count; j++) {
            const uint32_t row = vyr__spawn_row(job.bank, entry, j);
            const uint32_t s = list_row(vyr__random_trunc_u32(emitter.cursor[0]));
            emitter.cursor[0] += 1.0f;
            if (vyr__random_trunc_u32(emitter.cursor[0]) >= size) emitter.cursor[0] = 0.0f;
            // The particle's age as a share of the frame: 0 is the source's current place and 1
            // its place before. A zero-length frame uses the current place.
            const float a = dt != 0.0f ? particles->age[row] / dt : 0.0f;
            store_position(particles, row,
                           {source->position_x[s] * (1.0f - a) + source->previous_position_x[s] * a + handle.x,
                            source->position_y[s] * (1.0f - a) + source->previous_position_y[s] * a + handle.y,
                            source->position_z[s] * (1.0f - a) + source->previous_position_z[s] * a + handle.z});
        }
        return;
    }

    const uint32_t n = entry->source_count;
    if (!n) return;
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    // Decay needs both an amount and a positive time. It decides whether the number of particles
    // is read from each source or shared out among the new ones.
    const bool decay = shared->single_decay_amount != 0 && shared->single_decay_time > 0.0f;
    const uint32_t c = job.count;
    // The particles are divided as evenly as whole numbers allow, the first sources taking the
    // remainder. With 10 particles and 4 sources, share is 2 and extra is 2, so the sources get 3,
    // 3, 2 and 2.
    const uint32_t share = c / n, extra = c % n;
    uint32_t placed = 0, sources = 0;
    // Without decay every new source is settled in the tick it is seen, also those left without a
    // particle when the tick has fewer particles than new sources: a source left at timer 0 would
    // count as new again and fire late from wherever it has moved to.
    for (uint32_t i = 0; i < size && (placed < c || !decay); i++) {
        const uint32_t s = list_row(i);
        uint32_t k;
        if (decay) {
            // Each source states how many particles it wants, cut to a whole number and to what
            // the job has left. With 5 left, an amount of 7.9 places 5.
            const uint32_t amount = vyr__random_trunc_u32(source->amount[s]);
            k = amount < c - placed ? amount : c - placed;
        } else {
            // A timer of 0 marks a source that has not fired yet; the pipeline writes that 0 when
            // the source particle is spawned. A source already fired is passed over and does not
            // count towards the shares.
            if (source->timer[s] != 0.0f) continue;
            // Set before the particles are handed out, so that a source which gets none is still
            // marked as fired.
            source->timer[s] = (float)job.stage->frame_delta_ms;
            k = share + (sources < extra ? 1u : 0u);
            // The list may hold more unfired sources than source_count announced, so the share is
            // cut to what is left and `placed` cannot pass the job's count.
            if (k > c - placed) k = c - placed;
            sources++;
        }
        const vyr_vec3_t p = {source->position_x[s] + handle.x, source->position_y[s] + handle.y, source->position_z[s] + handle.z};
        for (uint32_t m = 0; m < k; m++) store_position(particles, vyr__spawn_row(job.bank, entry, placed + m), p);
        placed += k;
    }
}

// There are two separate roads. With the path used as a trajectory, the particles stay at the
// origin and carry a scale and a rotation. Otherwise they are set along the line's height, on a
// grid or at random, and moved into the world unless they are kept local.
void place_line(const vyr_spawn_frame_s& job) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const uint32_t a = emitter.common.state_flags;
    const uint32_t b = emitter.common.property_flags;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_line);

    if (b & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) {
        const float scale_variation = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_path_trajectory_scale, entry->emitter_age);
        const float pitch = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_pitch, entry->emitter_age);
        const float yaw = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_yaw, entry->emitter_age);
        const float range = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_range, entry->emitter_age);
        const bool turned = pitch + yaw + range != 0.0f;
        for (uint32_t j = 0; j < job.count; j++) {
            const uint32_t row = vyr__spawn_row(job.bank, entry, j);
            store_position(particles, row, {0.0f, 0.0f, 0.0f});
            // On this road base_velocity holds a scale for the trajectory, from 1 up to 1 plus the
            // variation: a variation of 0.5 and a draw of 0.4 give 1.2. The pipeline skips the
            // velocity stage for this case, as it would overwrite the scale.
            particles->base_velocity[row] = vyr_GenerateRandom(&random) * scale_variation + 1.0f;
            // Particles without a turn get the packed identity rotation. The scale draw of a
            // particle comes before the draws its rotation may need.
            particles->orientation[row] =
                turned ? vyr__pack16bit_quaternion_for_gpu(vyr__get_path_rotation_3d(&random, range, pitch, yaw, false)) : VYR_PACKED_IDENTITY_ROTATION;
        }
        return;
    }

    const float h = emitter.emitter_size[1];
    const int32_t columns = (int32_t)vyr__spawn_grid_count(entry->shared_properties->grid_columns);
    // The columns include both ends of the line, so a height of 100 with 5 columns is spaced by
    // 25. With one column the height itself is used, which avoids dividing by zero.
    const float spacing = (float)(columns - 1) > 1.0f ? h / (float)(columns - 1) : h;
    const bool grid = (a & VYR_STATE_SPAWN_ON_GRID) != 0;
    const bool local = (b & VYR_PROPERTY_EDGE_TRAVERSAL) || (a & VYR_STATE_RELATIVE_POSITION);
    // For grids, cursor[1] keeps the column between ticks. The comparison with itself catches NaN,
    // which starts again at column 0.
    int32_t cursor = vyr__random_trunc_i32(emitter.cursor[1] != emitter.cursor[1] ? 0.0f : emitter.cursor[1]);
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        float y;
        if (grid) {
            if (a & VYR_STATE_GRID_SPAWN_RANDOM) {
                cursor = (int32_t)vyr__random_trunc_u32(vyr_GenerateRandom(&random) * (float)columns);
                y = (float)cursor * spacing;
            } else if (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) {
                // Places first and steps afterwards: with 3 columns and a cursor of 0, the
                // particles take columns 0, 1, 2, 0. The saved cursor therefore names the next
                // column to use.
                y = (float)cursor * spacing;
                if (++cursor >= columns) cursor = 0;
            } else {
                // Steps first and places afterwards: with 3 columns and a cursor of 0, the
                // particles take columns 2, 1, 0, 2. Here the saved cursor names the column used
                // last.
                if (--cursor < 0) cursor = columns - 1;
                y = (float)cursor * spacing;
            }
        } else {
            // The draw is measured down from the top, so a draw of 0 gives the full height.
            y = h - vyr_GenerateRandom(&random) * h;
        }
        if (local) {
            // Local particles keep the bare height along the line; the handle, rotation, scale and
            // anchor below are left out.
            store_position(particles, row, {0.0f, y, 0.0f});
            continue;
        }
        // The particle's moment within the tick, computed from its index instead of summed, so
        // that no rounding error builds up along the job.
        const float t = (float)(entry->spawn_phase + (double)j * entry->spawn_interval);
        const vyr_vec3_t anchor = vyr__spawn_anchor(entry, emitter, j, t);
        // The size multiplier stretches the line but not the handle. The rotation then turns both
        // together, and the overall scale applies to both before the anchor is added. Another
        // order would shift the line against its handle.
        const vyr_vec3_t local_point = {emitter.handle.x, y * entry->size_multipliers[1] + emitter.handle.y, emitter.handle.z};
        const vyr_vec3_t turned = vyr__rotate_vector_quaternion(entry->rotation, local_point);
        const float g = entry->overall_scale;
        store_position(particles, row, {anchor.x + turned.x * g, anchor.y + turned.y * g, anchor.z + turned.z * g});
    }
    // Just grid modes store the column back; a random spread leaves cursor[1] alone.
    if (grid) emitter.cursor[1] = (float)cursor;
}

// Points come from a shared set picked by the emitter's grid rows, in turn or at random, and are
// stretched to the emitter's size. An empty set leaves the particles at the shape's centre.
void place_icosphere(const vyr_spawn_frame_s& job) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const uint32_t a = emitter.common.state_flags;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_icosphere);
    const vyr_vector_t<vyr_vec3_t>& set = vyrCurrentContext->icospheres[vyr__icosphere_set_for_rows(entry->shared_properties->grid_rows)];
    const uint32_t points = set.size;
    // Half of each side is used because the points lie round the centre: a coordinate of 1 on a
    // side of 10 lands at 5.
    const vyr_vec3_t half = {emitter.emitter_size[0] * 0.5f, emitter.emitter_size[1] * 0.5f, emitter.emitter_size[2] * 0.5f};
    const bool relative = (a & VYR_STATE_RELATIVE_POSITION) != 0;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        vyr_vec3_t point = {0.0f, 0.0f, 0.0f};
        if (a & VYR_STATE_GRID_SPAWN_RANDOM) {
            // A draw of exactly 1 would name the point past the last.
            uint32_t index = vyr__random_trunc_u32(vyr_GenerateRandom(&random) * (float)points);
            // With 12 points a draw of 1 gives index 12, which is brought back to 11.
            if (index >= points && points) index = points - 1;
            if (points) point = set.data[index];
        } else if (points) {
            // The first test is a negation, so it catches NaN as well as a cursor past the end,
            // for instance one kept from a larger set. The second catches negative values. After
            // both, the conversion to an index below stays within the set.
            if (!(emitter.cursor[0] < (float)points) || emitter.cursor[0] < 0.0f) emitter.cursor[0] = 0.0f;
            point = set.data[(uint32_t)emitter.cursor[0]];
            emitter.cursor[0] += 1.0f;
        }
        point = {point.x * half.x, point.y * half.y, point.z * half.z};
        // Relative particles keep their offset from the centre; the handle and the world transform
        // are for the others.
        if (relative) {
            store_position(particles, row, point);
            continue;
        }
        const float t = (float)(entry->spawn_phase + (double)j * entry->spawn_interval);
        const vyr_vec3_t anchor = vyr__spawn_anchor(entry, emitter, j, t);
        // The same order as in place_line: stretch the point, add the unstretched handle, turn
        // both, scale both, then add the anchor.
        const vyr_vec3_t local_point = {point.x * entry->size_multipliers[0] + emitter.handle.x, point.y * entry->size_multipliers[1] + emitter.handle.y,
                                        point.z * entry->size_multipliers[2] + emitter.handle.z};
        const vyr_vec3_t turned = vyr__rotate_vector_quaternion(entry->rotation, local_point);
        const float g = entry->overall_scale;
        store_position(particles, row, {anchor.x + turned.x * g, anchor.y + turned.y * g, anchor.z + turned.z * g});
    }
}

// Locations with their own emitter size stretch the shape of their particles.
void apply_location_sizes(const vyr_spawn_frame_s& job) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const uint32_t profile = job.emitter->common.control_profile;
    const bool trajectory = (profile & vyr_profile_path_trajectory) != 0;
    // Edge traversal and path emitters keep their positions as placed.
    const bool scale_positions = !(profile & vyr_profile_edge_traversal) && entry->emission_type != vyr_emission_path;
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    for (uint32_t j = 0; j < job.count; j++) {
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        if (!run) break;
        const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
        const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
        // The flag on the set lets the whole pass run; the flag on the location decides for its
        // own particles, so sized and plain locations can share a job.
        if (location && settings && (location->flags & VYR_LOCATION_EMITTER_SIZED)) {
            const uint32_t row = vyr__spawn_row(job.bank, entry, j);
            if (trajectory) {
                // On a trajectory base_velocity holds the scale along the path, so the location's
                // height stretches that instead of the position.
                job.particles->base_velocity[row] *= settings->height;
            } else if (scale_positions) {
                job.particles->position_x[row] *= settings->width;
                job.particles->position_y[row] *= settings->height;
                job.particles->position_z[row] *= settings->depth;
            }
        }
        vyr__next_spawn_run_particle(&runs);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Spin and angles
// ------------------------------------------------------------------------------------------------

namespace {

// One angle of the 3D packing: trunc(a / 2 pi x 511 + 511) in 10 bits.
uint32_t pack_spin_angle(float angle) {
    const float v = vyr__fma511(angle * 0.15915494f);
    return (uint32_t)vyr__random_trunc_i32(v != v ? 0.0f : v) & 0x3FFu;
}

float unpack_spin_angle(uint32_t field) {
    // The factor is 1 / 511, so this undoes pack_spin_angle to within one step of the field: 766
    // comes back as about 3.135 instead of 3.142.
    return ((float)(field & 0x3FFu) * 0.0019569471f - 1.0f) * VYR_TWO_PI;
}

// 2D spin and roll without roll steps, four particles at a time: each particle draws its roll spin
// and then, unless the roll is fixed, its roll angle.
void spawn_roll_without_steps(const vyr_spawn_frame_s& job, const vyr_spawn_spin_s& spin, bool fixed, vyr_random_s* shared_random) {
    // The generator and the arrays in locals, which the stores cannot alias.
    vyr_random_s random = *shared_random;
    float* const spin_rolls = job.particles->base_spin_roll;
    uint32_t* const rotations = job.particles->rotations;
    const float offset = job.emitter->common.angle_offset;
    // The spin runs from the top of its range down, as the weight does: a roll of 1 with a
    // variation of 0.5 gives 1.5 for a draw of 0 and 0.5 for a draw of 1.
    const float top = spin.roll + spin.roll_variation, twice = 2.0f * spin.roll_variation;
    const auto four = [&](uint32_t row, uint32_t) {
        __m128 spins, rolls = _mm_set1_ps(offset);
        if (fixed) {
            // A fixed roll draws one number per particle and a random roll two, interleaved as
            // spin then angle, so that the group agrees with four turns of the single-particle
            // version.
            spins = vyr__spawn_draws_4(&random);
        } else {
            vyr__spawn_draw_pairs_4(&random, &spins, &rolls);
            rolls = _mm_mul_ps(rolls, _mm_set1_ps(offset));
        }
        _mm_storeu_ps(spin_rolls + row, _mm_sub_ps(_mm_set1_ps(top), _mm_mul_ps(_mm_set1_ps(twice), spins)));
        // For 2D particles `rotations` holds the raw bits of one float angle, whereas 3D particles
        // keep three packed angles there. Code that reads the field has to know which kind it has,
        // as apply_location_modifiers does.
        _mm_storeu_si128((__m128i*)(rotations + row), _mm_castps_si128(rolls));
    };
    const auto one = [&](uint32_t row, uint32_t) {
        spin_rolls[row] = top - twice * vyr_GenerateRandom(&random);
        rotations[row] = vyr__float_bits(fixed ? offset : vyr_GenerateRandom(&random) * offset);
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, job.entry, job.count), four, one);
    *shared_random = random;
}

// Flat billboards get one roll spin and one roll angle; 3D ones get three of each, with the angles
// packed into one word. Both take their draws from a generator salted for this stage.
void spawn_spin(const vyr_spawn_frame_s& job) {
    vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_spawn_spin_s spin = vyr__resolve_spawn_spin(entry, emitter);
    const uint32_t setting = entry->emitter_properties->angle_setting;
    const vyr_common_state_properties_s& common = emitter.common;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_spin);

    if (!(emitter.state_flags & vyr_state_billboard_3d)) {
        const vyr_angle_steps_s& steps = entry->emitter_properties->roll_steps;
        // A specified roll wins over angle steps, and a random distribution means that there are
        // no steps to walk.
        const bool stepped = !(setting & VYR_ANGLE_SPECIFY_ROLL) && steps.distribution != vyr_angle_distribution_random;
        const float range = common.angle_offset;
        // A partial range hands half of itself to the step walk as its base, a full circle 0. A
        // range of 1.0 gives a base of 0.5.
        const float base = range < VYR_FULL_CIRCLE_RANGE ? range * 0.5f : 0.0f;
        const bool restart = (steps.flags & 0x1) != 0;
        if (!stepped) {
            spawn_roll_without_steps(job, spin, (setting & VYR_ANGLE_SPECIFY_ROLL) != 0, &random);
            return;
        }
        vyr_angle_step_iterator_s iterator;
        vyr_spawn_run_cursor_s runs;
        vyr__begin_spawn_runs(&runs, entry);
        for (uint32_t j = 0; j < job.count; j++) {
            const uint32_t row = vyr__spawn_row(job.bank, entry, j);
            const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
            // The walk starts at the job's first particle and again at the first particle of each
            // run, so every location gets its own sequence of angles.
            if (stepped && (j == 0 || (run && runs.index == 0))) {
                // With the restart flag each walk begins at step 0, so every job repeats the same
                // angles. Without it the walk starts at the sequence number of the run or, where
                // there are no runs, of the entry.
                const uint32_t start = restart ? 0u : (run ? run->sequence_start : entry->sequence_start);
                vyr__begin_angle_steps(&iterator, &steps, range, base, start, emitter.emitter_index);
            }
            // The spin draw comes before the angle, because the step walk is given the same
            // generator.
            particles->base_spin_roll[row] = spin.roll + spin.roll_variation - 2.0f * spin.roll_variation * vyr_GenerateRandom(&random);
            float roll;
            if (setting & VYR_ANGLE_SPECIFY_ROLL) roll = common.angle_offset;
            else if (stepped) roll = vyr__next_angle_step(&iterator, &random);
            else roll = vyr_GenerateRandom(&random) * common.angle_offset;
            particles->rotations[row] = vyr__float_bits(roll);
            vyr__next_spawn_run_particle(&runs);
        }
        return;
    }

    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        // Draws are taken in a fixed order: spin roll, yaw, pitch, then angle pitch, yaw, roll. An
        // angle that the setting fixes takes no draw, so fixing one changes the numbers that later
        // angles and particles receive.
        particles->base_spin_roll[row] = spin.roll + spin.roll_variation - 2.0f * spin.roll_variation * vyr_GenerateRandom(&random);
        particles->base_spin_yaw[row] = spin.yaw + spin.yaw_variation - 2.0f * spin.yaw_variation * vyr_GenerateRandom(&random);
        particles->base_spin_pitch[row] = spin.pitch + spin.pitch_variation - 2.0f * spin.pitch_variation * vyr_GenerateRandom(&random);
        const float pitch = (setting & VYR_ANGLE_SPECIFY_PITCH) ? common.angle_offset_pitch : vyr_GenerateRandom(&random) * common.angle_offset_pitch;
        const float yaw = (setting & VYR_ANGLE_SPECIFY_YAW) ? common.angle_offset_yaw : vyr_GenerateRandom(&random) * common.angle_offset_yaw;
        const float roll = (setting & VYR_ANGLE_SPECIFY_ROLL) ? common.angle_offset : vyr_GenerateRandom(&random) * common.angle_offset;
        // Pitch sits in the top ten bits, yaw in the middle and roll at the bottom.
        // apply_location_modifiers unpacks and repacks the word in this layout.
        particles->rotations[row] = pack_spin_angle(pitch) << 20 | pack_spin_angle(yaw) << 10 | pack_spin_angle(roll);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] User-location modifiers
// ------------------------------------------------------------------------------------------------

namespace {

// Pitch, yaw and roll of a rotation built as vyr__euler_to_quaternion(pitch, yaw, roll) builds it
// (and as the particle update rebuilds it from the packed angles): pitch by an arcsine, yaw and
// roll by arctangents.
void quaternion_to_spin_angles(vyr_quaternion_t q, float* pitch, float* yaw, float* roll) {
    // The sine is clamped before the arcsine, because rounding in a nearly vertical rotation can
    // push it slightly past 1 and asinf would then return NaN. A quaternion with w and y at 0.7071
    // and the rest 0 gives a sine of about 1 and a pitch of about a quarter turn.
    const float sine = 2.0f * (q.w * q.y - q.z * q.x);
    *pitch = asinf(sine > 1.0f ? 1.0f : (sine < -1.0f ? -1.0f : sine));
    *yaw = atan2f(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    *roll = atan2f(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
}

// Multiplies, adds to or turns values that earlier stages stored, so it has to follow all of them:
// the weight, noise, size and spin stages assign their fields and would wipe out the result.
// Running it twice would apply each location's settings twice.
void apply_location_modifiers(const vyr_spawn_frame_s& job) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    const bool relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    // Relative particles are left unturned here, even if the set is marked as rotated.
    const bool rotate = (set->flags & VYR_LOCATION_SET_ROTATED) && !relative;
    const uint32_t profile = emitter.common.control_profile;
    const bool noise = (profile & (vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_value | vyr_profile_noise_white)) != 0;
    const bool uniform = (entry->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) != 0;
    const bool three_d = (emitter.state_flags & vyr_state_billboard_3d) != 0;
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    const bool impulse = properties->spawn_impulse != 0.0f || properties->spawn_impulse_variation != 0.0f;
    // The inverse of the frame time, used below as the upper limit of a particle's inverse life: a
    // scaled life does not fall under one frame.
    const float max_inverse = 1.0f / (float)job.stage->frame_delta_ms;

    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    for (uint32_t j = 0; j < job.count; j++) {
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        if (!run) break;
        const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
        const vyr_user_spawn_location_settings_s* s = vyr__spawn_run_settings(entry, run);
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        // The cursor moves on before the skip below, so a particle without location or settings
        // still counts towards its run. The run, location and row were all read before this step.
        vyr__next_spawn_run_particle(&runs);
        if (!location || !s) continue;

        if (location->flags & VYR_LOCATION_PARTICLE_SCALED) {
            particles->base_width[row] *= s->particle_width;
            // With a uniform global size the width's factor serves for both sides, and the
            // location's height factor is ignored.
            particles->base_height[row] *= uniform ? s->particle_width : s->particle_height;
            particles->base_velocity[row] *= s->velocity;
            // Life is stored as its inverse, so a life factor of 2 halves it: 0.00125 becomes
            // 0.000625, a life of 1600 instead of 800.
            const float inverse = fminf(particles->inverse_max_age[row] * (1.0f / s->life), max_inverse);
            particles->inverse_max_age[row] = inverse;
            // The fraction has to be worked out again from the new inverse, or it would still
            // belong to the old life. The age read here is the one place_user_runs set within the
            // run.
            particles->age_fraction[row] = particles->age[row] * inverse;
            particles->base_spin_roll[row] *= s->spin;
            particles->base_spin_pitch[row] *= s->spin;
            particles->base_spin_yaw[row] *= s->spin;
            particles->intensity_factor[row] *= s->intensity;
            particles->base_weight[row] *= s->weight;
            // Just emitters with a noise profile had their offsets written this tick. For the
            // others this would add to values left in the row by an earlier particle.
            if (noise) {
                particles->noise_offset_x[row] += s->noise_offset;
                particles->noise_offset_y[row] += s->noise_offset;
                particles->noise_offset_z[row] += s->noise_offset;
            }
        }

        if (rotate) {
            const vyr_quaternion_t q = vyr__unpack16bit_quaternion_from_gpu(location->rotation);
            const uint32_t packed = particles->velocity_normal[row];
            // Each ten-bit field maps 0 to -1, 511 to 0 and 1022 to 1, the reverse of the packing
            // in the micro-update.
            const vyr_vec3_t direction = {(float)((packed >> 20) & 0x3FF) / 511.0f - 1.0f, (float)((packed >> 10) & 0x3FF) / 511.0f - 1.0f,
                                          (float)(packed & 0x3FF) / 511.0f - 1.0f};
            const uint32_t turned = vyr__pack10bit_unsigned(vyr__rotate_vector_quaternion(q, direction));
            particles->velocity_normal[row] = turned;
            if (impulse) {
                // The strength of the impulse comes again from the hash of the uid, so it equals
                // the one the micro-update applied without being stored anywhere. The constant,
                // the factor of 2 and the formula must stay the same as in write_impulse.
                const float m = properties->spawn_impulse + 2.0f * vyr__uid_signed_unit(particles->uid[row] ^ 0x2545F491u) * properties->spawn_impulse_variation;
                // The velocity is rebuilt from the repacked direction, not the exact one, so that
                // the impulse and velocity_normal point the same way down to the rounding.
                particles->velocity_x[row] = ((float)((turned >> 20) & 0x3FF) / 511.0f - 1.0f) * m;
                particles->velocity_y[row] = ((float)((turned >> 10) & 0x3FF) / 511.0f - 1.0f) * m;
                particles->velocity_z[row] = ((float)(turned & 0x3FF) / 511.0f - 1.0f) * m;
            }
            if (!three_d) {
                // The packed rotation keeps x in its lowest 16 bits and w in its highest, as
                // signed values over 32767. A flat billboard needs nothing more, as it takes just
                // the turn about x.
                const float x = (float)(int16_t)(uint16_t)location->rotation / 32767.0f;
                const float w = (float)(int16_t)(uint16_t)(location->rotation >> 48) / 32767.0f;
                // Twice the arctangent of x over w is the turn about the x axis: equal x and w
                // give a quarter turn, which is added to the particle's own roll.
                particles->rotations[row] = vyr__float_bits(vyr__bits_float(particles->rotations[row]) + 2.0f * atan2f(x, w));
            } else {
                const uint32_t angles = particles->rotations[row];
                // The particle's own rotation is rebuilt from its packed angles and the location's
                // is multiplied on the left, so it acts after the particle's own. The result goes
                // back to three angles because the row has room for just those.
                const vyr_quaternion_t own = vyr__euler_to_quaternion(unpack_spin_angle(angles >> 20), unpack_spin_angle(angles >> 10), unpack_spin_angle(angles));
                float pitch, yaw, roll;
                quaternion_to_spin_angles(q * own, &pitch, &yaw, &roll);
                particles->rotations[row] = pack_spin_angle(pitch) << 20 | pack_spin_angle(yaw) << 10 | pack_spin_angle(roll);
            }
        }
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Spawn callback
// ------------------------------------------------------------------------------------------------

namespace {

// Hands particles first .. first + count - 1 of the entry to the host in chunks of contiguous bank
// rows (a chunk ends at the end of the bank's arrays), then refreshes their depth keys.
void callback_pass(const vyr_spawn_frame_s& job, vyr_spawn_callback_info_s* info, uint32_t first, uint32_t count) {
    vyr_stage_s* stage = job.stage;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_spawn_work_entry_s* entry = job.entry;
    // Depth keys depend on the position, which the host can change through the pointers it is
    // given. Keys by age do not, so they are left alone.
    const bool depth = (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) && entry->depth_list;
    info->run_count = count;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, first + done);
        const uint32_t to_end = job.bank->capacity - row;
        const uint32_t chunk = count - done < to_end ? count - done : to_end;
        info->uids = &particles->uid[row];
        info->run_index = done;
        info->chunk_count = chunk;
        // The pointers lead straight into the bank's arrays and are good for chunk_count particles
        // from this row, which is why a chunk must not cross the end of the arrays.
        stage->spawn_callback(info, &particles->position_x[row], &particles->position_y[row], &particles->position_z[row], stage->spawn_callback_user_data);
        if (depth) {
            for (uint32_t i = row; i < row + chunk; i++) {
                // depth_index names the record that the micro-update wrote for this particle; an
                // index past the list is skipped.
                const uint32_t index = particles->depth_index[i];
                if (index >= entry->depth_list->size) continue;
                const float dx = particles->position_x[i] - stage->camera_position.x;
                const float dy = particles->position_y[i] - stage->camera_position.y;
                const float dz = particles->position_z[i] - stage->camera_position.z;
                // The key is the squared distance to the camera, as in write_ordering_record, so
                // refreshed and untouched records sort together.
                entry->depth_list->data[index].depth = dx * dx + dy * dy + dz * dz;
            }
        }
        done += chunk;
    }
}

} // namespace

// Calls the host once per run, or once for the whole job where there are no runs. The info struct
// is shared by the calls: effect, emitter and the relative flag are filled in once, the location
// fields anew for each run.
void vyr__call_spawn_callback(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    vyr_stage_s* stage = entry->stage;
    if (!stage->spawn_callback || entry->emission_type != vyr_emission_user) return;
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_spawn_callback_info_s info = {};
    info.effect_handle = vyr__effect_handle(stage, entry->effect_slot);
    info.emitter_descriptor = emitter.descriptor;
    info.relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) ? 1 : 0;
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    // Without runs there is no location to name, so the host gets the invalid handle and user data
    // 0.
    if (!runs.runs) {
        info.location_handle = VYR_INVALID_SPAWN_LOCATION_HANDLE;
        info.location_user_data = 0;
        callback_pass(job, &info, 0, job.count);
        return;
    }
    uint32_t first = 0;
    for (uint32_t r = 0; r < runs.run_count && first < job.count; r++) {
        const vyr_user_spawn_run_s* run = &runs.runs[r];
        // A job can hold fewer particles than its runs ask for, so the last run is cut short: runs
        // of 3 and 4 in a job of 5 are handed over as 3 and 2.
        uint32_t count = run->count < job.count - first ? run->count : job.count - first;
        if (!count) continue;
        const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
        const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
        // The low half of the handle: 12 bits of generation above 20 bits of index, the layout
        // that location_id stores in the particle.
        const uint32_t low = (location ? (location->generation & 0xFFFu) << 20 : 0u) | (run->location & 0xFFFFFu);
        // The effect's handle fills the upper 32 bits. Effect 2 with generation 1 and location 7
        // gives 0x0000000200100007. The cast comes before the shift, as 32 bits would have no room
        // for it.
        info.location_handle = (uint64_t)info.effect_handle << 32 | low;
        info.location_user_data = settings ? settings->user_data : 0u;
        callback_pass(job, &info, first, count);
        first += count;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The job and the pipeline
// ------------------------------------------------------------------------------------------------

void vyr__do_spawn_work(vyr_work_queue_s*, void* data) {
    vyr_spawn_work_entry_s* entry = (vyr_spawn_work_entry_s*)data;
    vyr_stage_s* stage = entry->stage;
    // The emitter index is checked before the state is read. Setting spawn_count to 0 records in
    // the entry that this job made no particles.
    if (entry->emitter_index >= stage->particle_emitter_states.size) {
        entry->spawn_count = 0;
        return;
    }
    vyr_particle_emitter_state_s& emitter = stage->particle_emitter_states.data[entry->emitter_index];
    // Refuses entries that lack what their type reads: a ribbon source for Spawn on Ribbon, a
    // source list for Other Emitter, and a valid particle bank for every type. The stages below
    // index the bank without asking again.
    if ((entry->emission_type == vyr_emission_spawn_on_ribbon && emitter.ribbon_source == VYR_NONE) ||
        (entry->emission_type == vyr_emission_other_emitter && emitter.spawn_location_list == VYR_NONE) || emitter.particle_bank == VYR_NONE ||
        emitter.particle_bank >= stage->particle_banks.size) {
        entry->spawn_count = 0;
        return;
    }
    vyr__run_spawn_pipeline(stage, entry, emitter);
}

// Runs the stages in an order they depend on: age first, since placements read it; then position,
// velocity and weight; the micro-update, which needs position, age and uid; then noise, image,
// size and spin; and the location settings on top. The host's callback comes last, so that it sees
// the finished particles.
void vyr__run_spawn_pipeline(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s& emitter) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    const uint32_t type = entry->emission_type;
    const uint32_t a = emitter.common.state_flags;
    const uint32_t b = emitter.common.property_flags;
    const uint32_t profile = emitter.common.control_profile;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    const bool point_type = type == vyr_emission_point || type == vyr_emission_user;
    const bool has_runs = set && entry->run_count > 0;

    // GPU emitters at user locations: the generated road builds the whole particle.
    const bool generated_type = point_type || type == vyr_emission_area || type == vyr_emission_line || type == vyr_emission_ellipse ||
                                type == vyr_emission_cylinder || type == vyr_emission_disc;
    // The generated road needs a location set and one of the listed shapes. An emitter that is
    // itself a spawn source takes the stages below instead, because its source timers are reset
    // there.
    if ((b & VYR_PROPERTY_RUN_ON_GPU) && set && generated_type && !(a & VYR_STATE_SPAWN_LOCATION_SOURCE)) {
        vyr__spawn_particle_generated(entry);
        vyr__call_spawn_callback(entry, emitter);
        return;
    }

    // Age and life.
    vyr__spawn_particle_age(&stage->work_queue, entry);

    // A spawn source's new particles start their source timers at 0 (its list runs parallel to its bank).
    if (a & VYR_STATE_SPAWN_LOCATION_SOURCE) {
        vyr_spawn_location_soa_s* arrays;
        const vyr_soa_buffer_s* list = vyr__spawn_source_list(stage, &emitter, &arrays);
        if (list) {
            for (uint32_t j = 0; j < job.count; j++) {
                const uint32_t row = vyr__spawn_row(job.bank, entry, j);
                // The timer of 0 is what place_other_emitter looks for when a single shot searches
                // for sources that have not fired. The row is checked against the list's own
                // capacity before the write.
                if (row < list->capacity) arrays->timer[row] = 0.0f;
            }
        }
    }

    // Particles of user spawn runs take their age within their run.
    if (has_runs && !point_type) place_user_runs(job, false);

    // Placement.
    switch (type) {
    case vyr_emission_other_emitter: place_other_emitter(job); break;
    case vyr_emission_spawn_on_ribbon: vyr__spawn_particle_other_ribbon_emitter(entry); break;
    case vyr_emission_point:
    case vyr_emission_user:
        // With locations, one call sets both age and position, which is why the ages-only call
        // above leaves out Point and User emitters.
        if (set) place_user_runs(job, true);
        else place_point(job);
        break;
    case vyr_emission_area: vyr__spawn_particle_area(entry); break;
    case vyr_emission_ellipse: vyr__spawn_particle_ellipsoid(entry); break;
    case vyr_emission_disc: vyr__spawn_particle_disc(entry); break;
    case vyr_emission_cylinder: vyr__spawn_particle_cylinder(entry); break;
    case vyr_emission_line: place_line(job); break;
    case vyr_emission_icosphere: place_icosphere(job); break;
    case vyr_emission_path:
        if (b & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) vyr__spawn_particle_path_start(entry);
        else vyr__spawn_particle_path(entry);
        break;
    default: break;
    }

    // Locations with their own emitter size.
    if (has_runs && (set->flags & VYR_LOCATION_SET_EMITTER_SIZED) && !point_type &&
        ((a & VYR_STATE_RELATIVE_POSITION) || (profile & vyr_profile_path_trajectory))) {
        // Has to come after the placement, whose positions or trajectory scale it multiplies, and
        // before the micro-update, which derives directions and depth keys from the final
        // positions.
        apply_location_sizes(job);
    }

    // Line and path trajectories skip the velocity stage, because place_line has put the
    // trajectory scale, possibly stretched by the location, into base_velocity.
    if (!((type == vyr_emission_line || type == vyr_emission_path) && (b & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY))) vyr__spawn_particle_velocity(&stage->work_queue, entry);
    spawn_weight(job);
    // Placed after the position is settled and before the location modifiers, which turn the
    // direction and rebuild the impulse that this call writes.
    vyr__spawn_particle_micro_update(entry);
    spawn_noise_values(job);
    spawn_image_frame(job);
    vyr__spawn_particle_size(&stage->work_queue, entry);
    spawn_spin(job);

    // Per-location settings.
    if (has_runs && (((set->flags & VYR_LOCATION_SET_ROTATED) && !(a & VYR_STATE_RELATIVE_POSITION)) ||
                     (set->flags & VYR_LOCATION_SET_PARTICLE_SCALED))) {
        // The rotation applies to particles in world space, while the scaling settings apply to
        // relative ones too; the function tests both cases again for itself. The directions it
        // turns must have been written by the micro-update by now.
        apply_location_modifiers(job);
    }

    // The host's callback.
    vyr__call_spawn_callback(entry, emitter);
}
