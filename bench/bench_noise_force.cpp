// The noise step of the control job for each algorithm, over the same 4096 particles: the whole
// block step (lookups, falloff, kernel, speed bias, adding to the force lanes) and the bare kernels.
// The counter "per_particle" is the time for one particle; compare curl with simplex.

#include <benchmark/benchmark.h>

#include <random>

#include "simulation/noise_force.h"

namespace {

// Times noise at two depths over one shared set of random particles. BM_NoiseStep points a bank at
// the particle arrays, fills a context by hand and applies one noise record to each group of four
// rows. BM_NoiseKernel skips the bank and context, loads the lanes itself and calls a kernel given
// as a template argument. Graphs, easings and constants are set before the timed loops, so only
// loads and noise work are measured.
constexpr uint32_t kParticles = 4096;

// Besides positions, this holds the noise offsets (ox, oy, oz), noise resolution (n), age fraction
// (a), age, velocity and ids that the bank will point at. The graphs hold 4-wide cache values,
// hence their alignment.
struct particles_t {
    alignas(16) float x[kParticles], y[kParticles], z[kParticles];
    alignas(16) float ox[kParticles], oy[kParticles], oz[kParticles], n[kParticles];
    alignas(16) float a[kParticles], age[kParticles], vx[kParticles], vy[kParticles], vz[kParticles];
    alignas(16) uint32_t uid[kParticles];
    alignas(16) vyr_graph_s turbulence, resolution, motion;
};

// Gives the curve's points one value, which makes it flat: a graph set to 1.5 has 1.5 as its
// start, end and control points. The loop depends on those lanes lying between vyr_cache_start and
// vyr_cache_control_2 in the enum.
void Constant(vyr_graph_s* graph, float value) {
    memset((void*)graph, 0, sizeof(*graph));
    graph->easing = vyr_easing_linear;
    for (uint32_t lane = vyr_cache_start; lane <= vyr_cache_control_2; ++lane) graph->cache[lane] = _mm_set1_ps(value);
}

particles_t& particles() {
    static particles_t* p = [] {
        particles_t* p = new particles_t();
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f), unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            p->x[i] = coordinate(engine), p->y[i] = coordinate(engine), p->z[i] = coordinate(engine);
            p->ox[i] = unit(engine), p->oy[i] = unit(engine), p->oz[i] = unit(engine);
            // Between 0.5 and 1.5, which keeps the resolution well away from zero.
            p->n[i] = 0.5f + unit(engine);
            // Age and age fraction are separate draws, so the two do not agree on a lifetime for a
            // particle.
            p->a[i] = unit(engine), p->age[i] = unit(engine) * 5000.0f;
            p->vx[i] = coordinate(engine) * 0.1f, p->vy[i] = coordinate(engine) * 0.1f, p->vz[i] = coordinate(engine) * 0.1f;
            p->uid[i] = (uint32_t)engine();
        }
        Constant(&p->turbulence, 1.5f);
        Constant(&p->resolution, 0.8f);
        Constant(&p->motion, 0.75f);
        return p;
    }();
    return *p;
}

void PerParticle(benchmark::State& state) {
    // The rate flag multiplies 4096 by the iterations and divides by the elapsed time; kInvert
    // then turns particles per second into seconds per particle. 1000 iterations in 4.096 ms give
    // 1e9 particles per second, shown as 1 ns.
    state.counters["per_particle"] =
        benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The block step of one algorithm, with the speed bias on.
void BM_NoiseStep(benchmark::State& state) {
    const uint32_t algorithm = (uint32_t)state.range(0);
    particles_t& p = particles();
    // Members not set below stay null, so a noise step that starts to read another bank array
    // needs it pointed at data here first.
    vyr_particle_soa_s bank = {};
    bank.noise_offset_x = p.ox, bank.noise_offset_y = p.oy, bank.noise_offset_z = p.oz, bank.noise_resolution = p.n;
    bank.age_fraction = p.a, bank.age = p.age, bank.uid = p.uid;
    bank.velocity_x = p.vx, bank.velocity_y = p.vy, bank.velocity_z = p.vz;
    alignas(16) vyr_position_policy_context context = {};
    const vyr_graph_s* graphs[3] = {&p.turbulence, &p.resolution, &p.motion};
    // Matches graphs by index: graphs[1], the resolution curve, goes to the noise resolution slot,
    // and its easing must be set up in that same slot.
    const uint32_t slots[3] = {vyr_context_graph_velocity_turbulance, vyr_context_graph_noise_resolution, vyr_context_graph_motion_randomness};
    for (int g = 0; g < 3; ++g) {
        context.graphs[slots[g]] = graphs[g];
        vyr__setup_graph_lookup(graphs[g], &context.easings[slots[g]]);
    }
    context.overall_scale = _mm_set1_ps(1.0f);
    context.motion_randomness_variation = _mm_set1_ps(1.0f);
    context.noise_speed_bias[0] = _mm_set1_ps(-0.5f);
    context.noise_speed_bias[1] = _mm_set1_ps(0.5f);
    context.flags = VYR_CONTEXT_NOISE_SPEED_BIAS;
    const vyr_noise_record_s record = {algorithm, 0, 2.0f, {0, 0, 0}, 0, nullptr};
    for (auto _ : state) {
        for (uint32_t row = 0; row < kParticles; row += 4) {
            // The step takes positions from the context, not from the bank, so they are reloaded
            // for each group before the call.
            context.position[0] = _mm_load_ps(p.x + row);
            context.position[1] = _mm_load_ps(p.y + row);
            context.position[2] = _mm_load_ps(p.z + row);
            vyr__wide_apply_noise_record(record, bank, row, context);
        }
        // The force lanes are not cleared between groups and serve only to keep the work alive;
        // their value is not a result to read.
        benchmark::DoNotOptimize(context.force_acceleration);
    }
    PerParticle(state);
}
BENCHMARK(BM_NoiseStep)->Arg(vyr_noise_algorithm_white)->Arg(vyr_noise_algorithm_simplex)->Arg(vyr_noise_algorithm_curl)->Arg(vyr_noise_algorithm_value);

// The bare kernels, the lanes already gathered.
template <void (*Kernel)(const vyr_noise_lanes_s&, __m128*)>
void BM_NoiseKernel(benchmark::State& state) {
    particles_t& p = particles();
    vyr_noise_lanes_s lanes;
    // Same for each particle, so set once outside the loop. 0.8 is also the value of the
    // resolution graph in BM_NoiseStep.
    lanes.resolution_lookup = _mm_set1_ps(0.8f);
    lanes.overall_scale = _mm_set1_ps(1.0f);
    lanes.magnitude = _mm_set1_ps(3.0f);
    __m128 sum = _mm_setzero_ps();
    for (auto _ : state) {
        for (uint32_t row = 0; row < kParticles; row += 4) {
            lanes.position[0] = _mm_load_ps(p.x + row);
            lanes.position[1] = _mm_load_ps(p.y + row);
            lanes.position[2] = _mm_load_ps(p.z + row);
            lanes.offset[0] = _mm_load_ps(p.ox + row);
            lanes.offset[1] = _mm_load_ps(p.oy + row);
            lanes.offset[2] = _mm_load_ps(p.oz + row);
            lanes.resolution = _mm_load_ps(p.n + row);
            lanes.age_fraction = _mm_load_ps(p.a + row);
            lanes.age = _mm_load_ps(p.age + row);
            lanes.uid = _mm_load_si128((const __m128i*)(p.uid + row));
            __m128 g[3];
            Kernel(lanes, g);
            // Adding all three components into one running sum makes each kernel result count, so
            // the compiler cannot drop an axis.
            sum = _mm_add_ps(sum, _mm_add_ps(g[0], _mm_add_ps(g[1], g[2])));
        }
        benchmark::DoNotOptimize(sum);
    }
    PerParticle(state);
}
// With the kernel as a template argument, each line makes its own instance of the benchmark with a
// direct call in its loop.
BENCHMARK_TEMPLATE(BM_NoiseKernel, vyr__wide_noise_white)->Name("BM_NoiseKernel/white");
BENCHMARK_TEMPLATE(BM_NoiseKernel, vyr__wide_noise_simplex)->Name("BM_NoiseKernel/simplex");
BENCHMARK_TEMPLATE(BM_NoiseKernel, vyr__wide_noise_curl)->Name("BM_NoiseKernel/curl");
BENCHMARK_TEMPLATE(BM_NoiseKernel, vyr__wide_noise_value)->Name("BM_NoiseKernel/value");

} // namespace
