// Playing recorded effects: one animation-manager update (advance, loop, frame lookup, culling test,
// visible rows and running offsets) and one cycle over 1,000, 10,000 and 100,000 instances of
// looping 60-frame recordings of four effects, two of them with ribbons. With and without a
// visibility callback that culls about half of the instances. Reports "instances" per second.

#include <benchmark/benchmark.h>

#include <string.h>

#include "vyrelight.h"

namespace {

// Builds an animation manager by hand, without recording anything, and times its per-frame work.
// MakeManager first lays down the ribbon groups and property rows, then has AddEffect register one
// record per path, and only then adds instances, which refer to the records by those paths. Run
// wraps this in library memory set up and released for each run, and its two flags select update
// or cycle, with or without culling.
const uint32_t kFrames = 60;
const uint32_t kEffects = 4;
const uint32_t kRibbonProperties = 3;

uint64_t PathKey(const char* path) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, path, strlen(path), 0);
}

// Records whose frames hold a varying number of sprites (the rows themselves are never read).
void AddEffect(vyr_animation_manager_s* manager, const char* path, uint32_t base_sprites, bool ribbons) {
    // The record holds vectors, so it is zeroed as raw bytes to make them start empty before the
    // push_back calls below.
    vyr_sprite_data_metrics_s record;
    memset((void*)&record, 0, sizeof(record));
    record.path_hash = PathKey(path);
    record.start_offset = manager->sprite_rows.size;
    record.frame_count = record.real_frames = record.frames_after_compression = kFrames;
    // 60 frames at 60 per second give 1000 ms.
    record.animation_length_in_time = kFrames * 1000.0f / 60.0f;
    record.animation_flags = VYR_ANIMATION_LOOPS;
    uint32_t row = record.start_offset;
    for (uint32_t f = 0; f < kFrames; f++) {
        vyr_frame_meta_s meta;
        memset((void*)&meta, 0, sizeof(meta));
        meta.index_offset[0] = meta.frame_start = row;
        // The count cycles from base to base + 6. With a base of 20, the 60 frames take 1,200 +
        // 174 = 1,374 rows.
        meta.total_sprites = meta.sprite_count[0] = base_sprites + f % 7;
        meta.bounding_sphere[0] = (float)f * 0.1f;
        meta.bounding_sphere[3] = 2.0f;
        record.frames.push_back(meta);
        row += meta.total_sprites;
        if (ribbons) {
            vyr_ribbon_frame_meta_s ribbon_meta = {f * 6, f * 6, 6};
            record.ribbon_frames.push_back(ribbon_meta);
            for (uint32_t j = 0; j < kRibbonProperties; j++) record.property_rows.push_back(2);
        }
    }
    if (ribbons) {
        // Each ribbon effect points at the same three property rows from MakeManager, so the start
        // is 0 for both.
        record.ribbon_property_start = 0;
        record.ribbon_property_count = kRibbonProperties;
    }
    // Growing the rows to the end of this effect makes the next AddEffect call start there: 0 for
    // the first effect, 1,374 for the second.
    manager->sprite_rows.resize(row);
    manager->sprite_data.SetIndex(record.path_hash, record);
}

bool CullHalf(vyr_animation_manager_s*, uint64_t, vyr_vec3_t centre, float) {
    return centre.x < 0.0f;
}

vyr_animation_manager_s* MakeManager(uint32_t instances, bool cull) {
    vyr_animation_manager_s* manager = vyr_CreateAnimationManager(instances, 0);
    static const char* const paths[kEffects] = {"Fire", "Smoke", "Trail", "Sparks"};
    for (uint32_t s = 0; s < kRibbonProperties; s++) {
        vyr_animation_ribbon_group_s group = {};
        // Segment counts double per group: 8, 16, 32.
        group.segment_count = group.segments = 8u << s;
        group.subdivisions = 1;
        manager->ribbon_groups.push_back(group);
        vyr_animation_ribbon_properties_s row = {};
        row.segment_count = 8u << s;
        row.group_index = s;
        manager->ribbon_properties.push_back(row);
    }
    for (uint32_t e = 0; e < kEffects; e++) AddEffect(manager, paths[e], 20 + e * 10, e >= 2);
    for (uint32_t i = 0; i < instances; i++) {
        // Multiplying by 7 spreads the instances over the recording: instance 8 gets 56, and
        // instance 9 wraps from 63 to 3.
        const int32_t id = vyr_AddAnimationInstance(manager, paths[i % kEffects], (i * 7) % kFrames);
        // x runs from -50 to 50, which gives CullHalf both signs to test. The cast comes before
        // the subtraction because unsigned arithmetic would wrap below zero.
        const float x = (float)((int32_t)(i % 101) - 50);
        vyr_SetAnimationPosition(manager, id, {x, 0.0f, (float)i});
    }
    if (cull) vyr_SetAnimationManagerCullCallback(manager, CullHalf);
    return manager;
}

void Run(benchmark::State& state, bool update, bool cull) {
    const uint32_t instances = (uint32_t)state.range(0);
    if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) {
        state.SkipWithError("no memory");
        return;
    }
    vyr_animation_manager_s* manager = MakeManager(instances, cull);
    for (auto _ : state) {
        // The step of 16.67 ms equals one frame of the 1000 ms recordings.
        if (update) vyr_UpdateAnimationManager(manager, 1000.0f / 60.0f);
        else vyr_CycleAnimationManager(manager);
        benchmark::DoNotOptimize(vyr_GetTotalSpritesThatNeedDrawing(manager));
    }
    state.counters["instances"] = benchmark::Counter((double)instances, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["visible"] = (double)vyr_GetAnimationInstancesCount(manager);
    vyr_FreeAnimationManager(manager);
    // The context's own list is freed while the context can still be reached, so this has to
    // precede the release of its memory.
    vyrCurrentContext->animation_managers.free();
    vyr__release_context_memory(false);
}

void BM_Update(benchmark::State& state) { Run(state, true, false); }
void BM_UpdateCulled(benchmark::State& state) { Run(state, true, true); }
void BM_Cycle(benchmark::State& state) { Run(state, false, false); }

BENCHMARK(BM_Update)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UpdateCulled)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Cycle)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
