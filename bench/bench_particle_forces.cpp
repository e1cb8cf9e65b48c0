// The forces step of the control job (the step shared by every lane) over 4096 particles, one force
// at a time: wind (summed before the step, so the step only copies it), attract, vortex with and
// without fluctuation, shockwave, and each noise algorithm with the speed bias on. The counter
// "per_particle" is the time the step takes for one particle. The noise kernels alone are in
// bench_noise_force.cpp.

#include <benchmark/benchmark.h>

#include <string.h>

#include <random>

#include "simulation/noise_force.h"
#include "simulation/particle_forces.h"
#include "simulation/position_update.h"

namespace {

// Times one call of the shared forces step per group of four particles, with a single force
// active. scene() builds the particles, graphs and bank once; Prepare then rewrites the scene's
// work entry and context for the case chosen by the benchmark argument, and must run before the
// timed loop. BM_ForcesStep feeds positions through that context and sums the resulting forces.
// The table at the end gives each case a name, and an initialiser registers them all with the same
// function.
constexpr uint32_t kParticles = 4096;

// One object serves all cases: the particle arrays, graphs and bank stay as scene() made them,
// while entry and context are rebuilt by Prepare.
struct scene_t {
    alignas(16) float x[kParticles], y[kParticles], z[kParticles];
    alignas(16) float ox[kParticles], oy[kParticles], oz[kParticles], n[kParticles];
    alignas(16) float a[kParticles], age[kParticles], vx[kParticles], vy[kParticles], vz[kParticles];
    alignas(16) uint32_t uid[kParticles], location[kParticles];
    alignas(16) vyr_graph_s profile, turbulence, resolution, motion;
    alignas(16) vyr_control_work_entry_s entry;
    alignas(16) vyr_position_policy_context context;
    vyr_particle_soa_s bank;
};

// Puts the control points at one and two thirds of the way, which makes a cubic curve a straight
// line. From 1 to 0 they are 2/3 and 1/3, and the midpoint is (1 + 3 * 2/3 + 3 * 1/3 + 0) / 8 =
// 0.5. Equal ends give a flat line.
void Line(vyr_graph_s* graph, float start, float end) {
    memset((void*)graph, 0, sizeof(*graph));
    graph->easing = vyr_easing_linear;
    graph->cache[vyr_cache_start] = _mm_set1_ps(start);
    graph->cache[vyr_cache_end] = _mm_set1_ps(end);
    graph->cache[vyr_cache_control_1] = _mm_set1_ps(start + (end - start) / 3.0f);
    graph->cache[vyr_cache_control_2] = _mm_set1_ps(start + (end - start) * 2.0f / 3.0f);
}

scene_t& scene() {
    static scene_t* s = [] {
        scene_t* s = new scene_t();
        std::mt19937 engine(11);
        std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f), unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            s->x[i] = coordinate(engine), s->y[i] = coordinate(engine), s->z[i] = coordinate(engine);
            s->ox[i] = unit(engine), s->oy[i] = unit(engine), s->oz[i] = unit(engine);
            s->n[i] = 0.5f + unit(engine);
            s->a[i] = unit(engine), s->age[i] = unit(engine) * 5000.0f;
            s->vx[i] = coordinate(engine) * 0.1f, s->vy[i] = coordinate(engine) * 0.1f, s->vz[i] = coordinate(engine) * 0.1f;
            s->uid[i] = (uint32_t)engine();
        }
        // The profile, which falls from 1 to 0, is used by the position forces; the three flat
        // graphs are used by the noise cases.
        Line(&s->profile, 1.0f, 0.0f);
        Line(&s->turbulence, 1.5f, 1.5f);
        Line(&s->resolution, 0.8f, 0.8f);
        Line(&s->motion, 0.75f, 0.75f);
        // The bank points into the scene's own arrays, which works because the scene is never
        // moved or freed.
        vyr_particle_soa_s& b = s->bank;
        b.noise_offset_x = s->ox, b.noise_offset_y = s->oy, b.noise_offset_z = s->oz, b.noise_resolution = s->n;
        b.age_fraction = s->a, b.age = s->age, b.uid = s->uid;
        b.velocity_x = s->vx, b.velocity_y = s->vy, b.velocity_z = s->vz;
        // The location array is never filled, so it keeps the zeros from new scene_t() and all
        // particles share location id 0.
        b.spawn_location_id = s->location;
        return s;
    }();
    return *s;
}

// Order matters: Prepare treats everything from case_noise_white on as noise and finds the
// algorithm by subtraction, so the noise cases must stay last and follow the order of the
// library's algorithm enum.
enum force_case_e : int64_t {
    case_wind,
    case_attract,
    case_vortex,
    case_vortex_fluctuation,
    case_shockwave,
    case_noise_white,
    case_noise_simplex,
    case_noise_curl,
    case_noise_value,
};

// A forces block holding the one record of the case, and a context as the setup leaves it.
void Prepare(scene_t& s, int64_t which) {
    vyr_forces_block_s* block = &s.entry.forces;
    // The scene outlives each run, so the block and the context are cleared to keep one case's
    // record, counts or flags from leaking into the next.
    memset((void*)block, 0, sizeof(*block));
    vyr_position_policy_context& c = s.context;
    memset((void*)&c, 0, sizeof(c));
    c.entry = &s.entry;
    c.flags = VYR_CONTEXT_FORCES_RESOLVED;
    block->no_location_frames = 1;
    // Wind is already summed into constant_force, so it needs no record and resolved_count stays
    // 0.
    if (which == case_wind) {
        c.constant_force[0] = _mm_set1_ps(1.0f);
        return;
    }
    vyr_force_resolved_s* record = &block->resolved[0];
    block->resolved_count = 1;
    if (which >= case_noise_white) {
        // For case_noise_curl, 7 - 5 = 2, which selects the algorithm two after
        // vyr_noise_algorithm_white.
        const uint32_t algorithm = (uint32_t)(which - case_noise_white) + vyr_noise_algorithm_white;
        memset((void*)record, 0, sizeof(*record));
        // Copies the integer's bits unchanged, with no conversion to float, into the first four
        // bytes of param_a; the memset above leaves the rest zero.
        memcpy(&record->param_a, &algorithm, sizeof(algorithm));
        record->strength = _mm_set1_ps(2.0f);
        // Noise is entry 4, the last of the five kinds in these tables. The entries before it stay
        // 0, which makes them empty ranges.
        block->kind_start[4] = 0, block->kind_count[4] = 1, block->kind_shared_end[4] = 1;
        const vyr_graph_s* graphs[3] = {&s.turbulence, &s.resolution, &s.motion};
        const uint32_t slots[3] = {vyr_context_graph_velocity_turbulance, vyr_context_graph_noise_resolution, vyr_context_graph_motion_randomness};
        for (int g = 0; g < 3; ++g) {
            c.graphs[slots[g]] = graphs[g];
            vyr__setup_graph_lookup(graphs[g], &c.easings[slots[g]]);
        }
        c.overall_scale = _mm_set1_ps(1.0f);
        c.motion_randomness_variation = _mm_set1_ps(1.0f);
        c.noise_speed_bias[0] = _mm_set1_ps(-0.5f);
        c.noise_speed_bias[1] = _mm_set1_ps(0.5f);
        c.flags |= VYR_CONTEXT_NOISE_SPEED_BIAS;
        return;
    }
    vyr_resolved_position_force_s in = {};
    in.position = {1.0f, 2.0f, -1.0f};
    in.axis = {0.0f, 1.0f, 0.0f};
    in.strength = 3.0f;
    in.inverse_radius = 1.0f / 25.0f;
    in.front = 12.0f;
    in.radial_ratio = 0.2f, in.axial_ratio = 0.1f;
    in.profile = &s.profile;
    // Attract is the fallback, and the tests below replace it. Shockwave also swaps the inverse
    // radius of 1/25 set above for 1/4.
    uint32_t kind = vyr_force_attract;
    if (which == case_vortex || which == case_vortex_fluctuation) kind = vyr_force_vortex;
    if (which == case_shockwave) {
        kind = vyr_force_shockwave;
        in.inverse_radius = 1.0f / 4.0f;
    }
    if (which == case_vortex_fluctuation) {
        in.flags |= VYR_RESOLVED_FORCE_FLUCTUATION;
        // Both vectors have length 1 and stand at right angles to each other and to the axis (0,
        // 1, 0); a change of axis needs a new pair.
        in.basis_u = {1.0f, 0.0f, 0.0f};
        in.basis_v = {0.0f, 0.0f, -1.0f};
        in.lobe_count = 5;
        for (int k = 0; k < 3; k++) in.lobe_cos[k] = 0.2f, in.lobe_sin[k] = 0.1f;
    }
    vyr__write_position_force_record(kind, &in, record);
    // The single record sits at index 0, so the range of this kind is 0 to 1. Later kinds get
    // start and end 1 with count 0, which keeps the ranges in order and empty; earlier kinds keep
    // their zeros.
    block->kind_start[kind] = 0, block->kind_count[kind] = 1, block->kind_shared_end[kind] = 1;
    for (uint32_t k = kind + 1; k < 5; k++) block->kind_start[k] = block->kind_shared_end[k] = 1;
    c.flags |= VYR_CONTEXT_SHARED_POSITION_FORCES;
}

void BM_ForcesStep(benchmark::State& state) {
    scene_t& s = scene();
    // Google Benchmark may call this function several times while it settles on an iteration
    // count, so the case is set up afresh each time, outside the timed loop.
    Prepare(s, state.range(0));
    vyr_position_policy_context& c = s.context;
    __m128 sum = _mm_setzero_ps();
    for (auto _ : state) {
        for (uint32_t row = 0; row < kParticles; row += 4) {
            // The bank's position arrays are never set in this file; positions reach the step
            // through the context alone.
            c.position[0] = _mm_load_ps(s.x + row);
            c.position[1] = _mm_load_ps(s.y + row);
            c.position[2] = _mm_load_ps(s.z + row);
            vyr_apply_forces_policy<false>::apply(row, nullptr, s.bank, c);
            // Read after each call so that the forces of every group are used, not just those of
            // the last one.
            sum = _mm_add_ps(sum, _mm_add_ps(c.force_acceleration[0], _mm_add_ps(c.force_acceleration[1], c.force_acceleration[2])));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_particle"] =
        benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const struct {
    force_case_e which;
    const char* name;
} kCases[] = {
    {case_wind, "wind"},
    {case_attract, "attract"},
    {case_vortex, "vortex"},
    {case_vortex_fluctuation, "vortex_fluctuation"},
    {case_shockwave, "shockwave"},
    {case_noise_white, "noise_white"},
    {case_noise_simplex, "noise_simplex"},
    {case_noise_curl, "noise_curl"},
    {case_noise_value, "noise_value"},
};

// Registration happens while this constant is initialised, before the benchmarks run. The cases
// differ only in name, such as BM_ForcesStep/wind, and in the argument passed to Prepare, so a new
// case needs a row in kCases and a branch there.
const bool registered = [] {
    for (const auto& c : kCases) benchmark::RegisterBenchmark((std::string("BM_ForcesStep/") + c.name).c_str(), BM_ForcesStep)->Arg(c.which);
    return true;
}();

} // namespace
