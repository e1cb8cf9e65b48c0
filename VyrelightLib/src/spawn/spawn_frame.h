// The common frame of a spawn job, shared by every stage that writes new particles (the pipeline's own
// stages, the emission shapes, the micro-update, and the path, ribbon and generated stages) and by
// the spawn step that sizes the jobs: the entry's emitter, bank and new rows, the salted generator
// of a stage, the uid mix, emitter-graph sampling and the walk over the entry's user spawn runs.
// The dispatcher that runs the stages in order is spawn_pipeline.h, above them.
#pragma once

#include <smmintrin.h>
#include <string.h>

#include "vyrelight.h"
#include "spawn/spawn_sequences.h"

// Salts of the spawn stages' generators.
enum vyr_spawn_salt : uint32_t {
    vyr_salt_image_frame = 3,
    vyr_salt_size = 5,
    vyr_salt_noise = 6,
    vyr_salt_spin = 8,
    vyr_salt_ribbon = 10,
    vyr_salt_line = 12,
    vyr_salt_area = 14,
    vyr_salt_ellipse = 16,
    vyr_salt_icosphere = 18,
    vyr_salt_cylinder = 19,
    vyr_salt_weight = 20,
    vyr_salt_disc = 21,
    vyr_salt_disc_shifts = 22,
    vyr_salt_micro_update = 24,
    vyr_salt_path = 26,
    vyr_salt_ellipse_shifts = 27,
};

#define VYR_PARTICLE_NO_PREVIOUS 0x100u // particle flag: no previous instance to link to
#define VYR_PARTICLE_DEAD 0x200u        // particle flag: dead, waiting to be removed

// ---- The frame of one job ------------------------------------------------------------------------
// What every stage of one job reads: the entry, its emitter, its particle bank and arrays, and the
// new particles to write (the entry's spawn count; 0 when the bank has no rows to take them).
struct vyr_spawn_frame_s {
    vyr_stage_s* stage;
    vyr_spawn_work_entry_s* entry;
    vyr_particle_emitter_state_s* emitter;
    vyr_soa_buffer_s* bank;
    vyr_particle_soa_s* particles;
    uint32_t count;
};
inline vyr_spawn_frame_s vyr__spawn_frame(vyr_spawn_work_entry_s* entry); // the frame of the entry's job

// ---- Rows, generators, uids and graphs ---------------------------------------------------------------
inline vyr_particle_emitter_state_s* vyr__spawn_emitter(const vyr_spawn_work_entry_s* entry); // the entry's emitter state
inline vyr_soa_buffer_s* vyr__spawn_bank(const vyr_spawn_work_entry_s* entry);                // the entry's particle bank
inline uint32_t vyr__spawn_row(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t j); // bank row of new particle j
// The new rows of an entry as at most two runs of consecutive bank rows, in particle order: the
// second starts at row 0 when the rows wrap past the end of the bank's arrays. Stages walk them four
// particles at a time with one row carried along, instead of a modulo per particle.
struct vyr_spawn_spans_s {
    uint32_t row[2];   // the first bank row of each span
    uint32_t count[2]; // particles in each span (the second is 0 without a wrap)
};
inline vyr_spawn_spans_s vyr__spawn_spans(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t count); // spans of particles 0 .. count - 1
// Calls four(row, j) for each group of four particles j .. j + 3 on consecutive rows row .. row + 3
// and one(row, j) for the particles left at the end of each span, in particle order (so that draws
// keep their order).
template <class Four, class One>
inline void vyr__for_spawn_rows(const vyr_spawn_spans_s& spans, Four&& four, One&& one);
inline vyr_spawn_spans_s vyr__spawn_spans(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t count) {
    vyr_spawn_spans_s spans = {{0, 0}, {0, 0}};
    if (!count || !bank->capacity) return spans;
    const uint32_t first = vyr__spawn_row(bank, entry, 0);
    const uint32_t room = bank->capacity - first;
    spans.row[0] = first;
    spans.count[0] = count < room ? count : room;
    spans.count[1] = count - spans.count[0];
    return spans;
}
template <class Four, class One>
inline void vyr__for_spawn_rows(const vyr_spawn_spans_s& spans, Four&& four, One&& one) {
    uint32_t j = 0;
    for (uint32_t s = 0; s < 2; s++) {
        uint32_t row = spans.row[s];
        const uint32_t end = j + spans.count[s];
        for (; j + 4 <= end; j += 4, row += 4) four(row, j);
        for (; j < end; j++, row++) one(row, j);
    }
}
inline vyr_random_s vyr__spawn_random(const vyr_random_s& seeds, uint32_t emitter_index, uint32_t salt); // seeds (s0 x m, s1 + m), m = index + salt
// Draws of one generator converted four at a time, lane by lane the same bits as vyr_GenerateRandom:
// the generator still steps once per draw, but the outputs become floats together.
inline __m128d vyr__wide_random_doubles(__m128i outputs);  // two raw outputs x 2^-64, each rounded once to a double
inline __m128 vyr__spawn_draws_4(vyr_random_s* random);    // four draws, in order: lane k the k-th
inline void vyr__spawn_draw_pairs_4(vyr_random_s* random, __m128* first, __m128* second); // eight draws, in order, dealt in turn: first lane k the 2k-th, second the (2k+1)-th
inline void vyr__spawn_draw_triples_4(vyr_random_s* random, __m128* first, __m128* second, __m128* third); // twelve draws dealt in turn: lane k the (3k)-th, (3k+1)-th, (3k+2)-th
inline float vyr__uid_signed_unit(uint32_t h);  // vyr__hash_mix32(h) as a signed 32-bit value x 2^-32: [-0.5, 0.5)
inline uint32_t vyr__float_bits(float value);   // the bits of a float (2D roll angles live in the u32 rotations array)
inline float vyr__bits_float(uint32_t bits);   // the float of 32 bits
// The spawn-location list an Other Emitter emitter reads (its source's, or a spawn source's own) and
// its arrays; null when it has none.
inline vyr_soa_buffer_s* vyr__spawn_source_list(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter, vyr_spawn_location_soa_s** arrays);
const vyr_graph_s* vyr__get_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index); // null when the emitter has no such graph
float vyr__sample_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index, float age_ms); // at the emitter's age_seconds; 0 without the graph
// The emission pitch, yaw and half range that tilt a Path Gradient direction away from its path's
// tangent, sampled at the entry's emitter age; `on` is false (and the angles 0) for any other direction.
struct vyr_path_gradient_s {
    bool on;
    float pitch, yaw, half_range;
};
vyr_path_gradient_s vyr__spawn_path_gradient(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);
uint32_t vyr__spawn_grid_count(float count); // a grid count setting as a whole number from 1 to 2^20 (NaN and values below 1 give 1)

// Walks the entry's new particles over its user spawn runs: run r takes its `count` particles, in order.
struct vyr_spawn_run_cursor_s {
    const vyr_user_spawn_run_s* runs; // null without runs
    uint32_t run_count;
    uint32_t run;                     // run of the current particle; run_count past the last
    uint32_t index;                   // the current particle's place within its run
};
void vyr__begin_spawn_runs(vyr_spawn_run_cursor_s* cursor, const vyr_spawn_work_entry_s* entry); // at particle 0
void vyr__next_spawn_run_particle(vyr_spawn_run_cursor_s* cursor);                               // on to the next particle
inline const vyr_user_spawn_run_s* vyr__spawn_run(const vyr_spawn_run_cursor_s* cursor) { // the current particle's run; null when none
    return cursor->run < cursor->run_count ? &cursor->runs[cursor->run] : nullptr;
}
const vyr_user_spawn_location_s* vyr__spawn_run_location(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run); // null when out of range
const vyr_user_spawn_location_settings_s* vyr__spawn_run_settings(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run); // null when out of range

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline vyr_particle_emitter_state_s* vyr__spawn_emitter(const vyr_spawn_work_entry_s* entry) {
    return &entry->stage->particle_emitter_states.data[entry->emitter_index];
}

inline vyr_soa_buffer_s* vyr__spawn_bank(const vyr_spawn_work_entry_s* entry) {
    return &entry->stage->particle_banks.data[vyr__spawn_emitter(entry)->particle_bank];
}

inline uint32_t vyr__spawn_row(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t j) {
    return (uint32_t)(((uint64_t)bank->start_index + entry->bank_start + j) % bank->capacity);
}

inline vyr_random_s vyr__spawn_random(const vyr_random_s& seeds, uint32_t emitter_index, uint32_t salt) {
    const uint64_t m = (uint64_t)emitter_index + salt;
    vyr_random_s random;
    random.seeds[0] = seeds.seeds[0] * m;
    random.seeds[1] = seeds.seeds[1] + m;
    return random;
}

// Each 64-bit output is split as the scalar draw splits it: its low half under the exponent of 2^52
// and its high half under that of 2^84 give 2^52 + low and 2^84 + high x 2^32 exactly; subtracting
// 2^84 + 2^52 from the second (exact) and adding the first rounds high x 2^32 + low once, to the
// double nearest the output. The scaling by 2^-64 is exact, and the conversion to floats rounds as
// the scalar draw's does.
inline __m128d vyr__wide_random_doubles(__m128i outputs) {
    const __m128i low = _mm_blend_epi16(outputs, _mm_castpd_si128(_mm_set1_pd(0x1p52)), 0xCC);
    const __m128i high = _mm_or_si128(_mm_srli_epi64(outputs, 32), _mm_castpd_si128(_mm_set1_pd(0x1p84)));
    const __m128d sum = _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high), _mm_set1_pd(0x1p84 + 0x1p52)), _mm_castsi128_pd(low));
    return _mm_mul_pd(sum, _mm_set1_pd(0x1p-64));
}

inline __m128 vyr__spawn_draws_4(vyr_random_s* random) {
    const uint64_t a = vyr__random_next(random);
    const uint64_t b = vyr__random_next(random);
    const uint64_t c = vyr__random_next(random);
    const uint64_t d = vyr__random_next(random);
    const __m128 low = _mm_cvtpd_ps(vyr__wide_random_doubles(_mm_set_epi64x((int64_t)b, (int64_t)a)));
    const __m128 high = _mm_cvtpd_ps(vyr__wide_random_doubles(_mm_set_epi64x((int64_t)d, (int64_t)c)));
    return _mm_movelh_ps(low, high);
}

inline void vyr__spawn_draw_pairs_4(vyr_random_s* random, __m128* first, __m128* second) {
    const __m128 a = vyr__spawn_draws_4(random);
    const __m128 b = vyr__spawn_draws_4(random);
    *first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    *second = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void vyr__spawn_draw_triples_4(vyr_random_s* random, __m128* first, __m128* second, __m128* third) {
    const __m128 a = vyr__spawn_draws_4(random); // draws 0 to 3
    const __m128 b = vyr__spawn_draws_4(random); // 4 to 7
    const __m128 c = vyr__spawn_draws_4(random); // 8 to 11
    // Each blend gathers one output's draws (0 3 6 9, 1 4 7 10, 2 5 8 11) in some order; the shuffle orders them.
    const __m128 x = _mm_blend_ps(_mm_blend_ps(a, b, 0x4), c, 0x2); // 0 9 6 3
    const __m128 y = _mm_blend_ps(_mm_blend_ps(a, b, 0x9), c, 0x4); // 4 1 10 7
    const __m128 z = _mm_blend_ps(_mm_blend_ps(a, b, 0x2), c, 0x9); // 8 5 2 11
    *first = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 2, 3, 0));
    *second = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
    *third = _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 0, 1, 2));
}

inline vyr_spawn_frame_s vyr__spawn_frame(vyr_spawn_work_entry_s* entry) {
    vyr_spawn_frame_s frame = {entry->stage, entry, vyr__spawn_emitter(entry), vyr__spawn_bank(entry), entry->particles, entry->spawn_count};
    if (!frame.bank->capacity || !frame.particles) frame.count = 0;
    return frame;
}

inline float vyr__uid_signed_unit(uint32_t h) {
    return (float)(int32_t)vyr__hash_mix32(h) * 0x1p-32f;
}

inline uint32_t vyr__float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float vyr__bits_float(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline vyr_soa_buffer_s* vyr__spawn_source_list(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter, vyr_spawn_location_soa_s** arrays) {
    const uint32_t index = emitter->spawn_location_list;
    if (index == VYR_NONE || index >= stage->spawn_location_lists.size || index >= stage->spawn_location_arrays.size) return nullptr;
    *arrays = &stage->spawn_location_arrays[index];
    return &stage->spawn_location_lists.data[index];
}
