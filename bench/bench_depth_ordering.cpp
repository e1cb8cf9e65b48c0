// Keeping a depth-ordered effect's list in order over one tick, for 10k and 100k particles: the merge
// of the tick's new particles (5% of them, unsorted at the tail) into the ordered head, one bubble
// pass over a nearly ordered list (depths jittered as moving particles leave them), both together,
// and a full insertion sort (guaranteed draw order) of the nearly ordered list. The ageing job of a
// plain and of an ordered emitter of the same size is timed beside them. Reports "per_particle".
// The list is restored outside the timing before every iteration.

#include <benchmark/benchmark.h>

#include <string.h>

#include <random>
#include <vector>

#include "support/vyr/bench_libraries.h"

#include "vyrelight.h"
#include "simulation/depth_ordering.h"
#include "simulation/particle_ageing.h"
#include "spawn/spawn_step.h"
#include "stage/stage_effects.h"

namespace {

enum Work { kMerge, kBubble, kMergeAndBubble, kInsertionSort };

// A stage with one ordered effect whose emitter's bank holds `count` rows.
struct OrderedStage {
    vyr_library_s* library = nullptr;
    vyr_stage_s* stage = nullptr;
    vyr_effect_state_s* effect = nullptr;
    uint32_t emitter = 0;
    uint32_t bank = 0;

    bool Start(uint32_t count, uint32_t effect_flags) {
        if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) return false;
        library = vyr_CreateLibrary();
        vyr_effect_descriptor_s* descriptor = test_kit::AddEffect(library, "Ordered");
        descriptor->effect_flags |= effect_flags;
        vyr_effect_descriptor_s* emitter_descriptor = test_kit::AddEmitter(descriptor, "Emitter");
        emitter_descriptor->common.state_flags |= VYR_STATE_ENABLED;
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 2;
        info.max_emitters = 4;
        stage = vyr_CreateStage(info);
        const uint32_t handle = vyr__add_effect_to_stage(stage, descriptor);
        effect = &stage->effect_states.data[handle & 0xFFFF];
        effect->sort_passes = 1;
        emitter = effect->emitters[stage->active_list].data[0];
        bank = stage->particle_emitter_states.data[emitter].particle_bank;
        vyr_soa_buffer_s* buffer = &stage->particle_banks.data[bank];
        vyr__grow_soa_arrays(buffer, buffer->capacity, count + 8, false, false);
        return true;
    }

    void Stop() {
        vyr_FreeStage(stage);
        vyr_FreeLibrary(library);
        vyr__release_context_memory(false);
    }
};

// Nearly ordered depths for the head and unordered ones for the tail, one pair per bank row.
std::vector<vyr_depth_entry_s> TickList(uint32_t bank, uint32_t count, uint32_t fresh) {
    std::mt19937 random(5);
    std::vector<vyr_depth_entry_s> pairs(count);
    for (uint32_t k = 0; k < count; k++) {
        const float depth = k < count - fresh ? (float)(count - k) + (float)(random() % 400) * 0.01f : (float)(random() % count);
        pairs[k] = {(bank << 20) | k, depth};
    }
    return pairs;
}

void BM_DepthOrdering(benchmark::State& state, Work work) {
    const uint32_t count = (uint32_t)state.range(0);
    const uint32_t fresh = work == kMerge || work == kMergeAndBubble ? count / 20 : 0;
    OrderedStage ordered;
    const uint32_t flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH | (work == kInsertionSort ? VYR_EFFECT_GUARANTEED_DRAW_ORDER : 0u);
    if (!ordered.Start(count, flags)) {
        state.SkipWithError("no library memory");
        return;
    }
    const std::vector<vyr_depth_entry_s> pairs = TickList(ordered.bank, count, fresh);
    for (uint32_t layer = 0; layer < 2; layer++) ordered.effect->layer_instances[layer].reserve(count);

    for (auto _ : state) {
        state.PauseTiming();
        vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(ordered.effect, 0);
        memcpy(list->data, pairs.data(), pairs.size() * sizeof(vyr_depth_entry_s));
        list->size = count;
        ordered.effect->layer_ranges[VYR_LAYER_RANGE_LIST_START] = count - fresh;
        vyr__begin_depth_sort(ordered.stage, 1);
        state.ResumeTiming();
        if (work != kBubble && work != kInsertionSort) vyr__merge_new_depth_entries(ordered.stage, ordered.effect);
        if (work != kMerge) vyr__sort_effect_depth_lists(ordered.stage, ordered.effect);
        benchmark::DoNotOptimize(vyr__effect_ordering_list(ordered.effect, 0)->data[0]);
    }
    state.counters["per_particle"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ordered.Stop();
}

// One ageing job over a full bank in which every tenth particle dies this tick.
void BM_Age(benchmark::State& state, uint32_t effect_flags) {
    const uint32_t count = (uint32_t)state.range(0);
    OrderedStage ordered;
    if (!ordered.Start(count, effect_flags)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr_stage_s* stage = ordered.stage;
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[ordered.bank];
    vyr_particle_soa_s* p = &stage->particle_arrays[ordered.bank];
    stage->particle_emitter_states.data[ordered.emitter].common.max_life = 1000.0f;
    for (uint32_t lane = 0; lane < 4; lane++) stage->frame_delta_ms4[lane] = 16.0f;
    const std::vector<vyr_depth_entry_s> pairs = TickList(ordered.bank, count, 0);
    for (auto _ : state) {
        state.PauseTiming();
        bank->size = count;
        bank->start_index = 0;
        vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(ordered.effect, 0);
        if (effect_flags) {
            list->reserve(count);
            memcpy(list->data, pairs.data(), pairs.size() * sizeof(vyr_depth_entry_s));
            list->size = count;
        }
        for (uint32_t row = 0; row < count; row++) {
            p->age[row] = row % 10 == 0 ? 995.0f : 500.0f;
            p->inverse_max_age[row] = 1.0f / 1000.0f;
            p->flags[row] = 0;
            p->depth_index[row] = row;
        }
        stage->age_work_entries.clear();
        state.ResumeTiming();
        vyr__simulate_emitter_age(stage, ordered.emitter);
        benchmark::DoNotOptimize(bank->size);
    }
    state.counters["per_particle"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ordered.Stop();
}

} // namespace

BENCHMARK_CAPTURE(BM_DepthOrdering, merge, kMerge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DepthOrdering, bubble_pass, kBubble)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DepthOrdering, merge_and_bubble_pass, kMergeAndBubble)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DepthOrdering, insertion_sort, kInsertionSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Age, trimmed, 0u)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Age, compacted_by_depth, (uint32_t)VYR_EFFECT_DRAW_ORDER_BY_DEPTH)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
