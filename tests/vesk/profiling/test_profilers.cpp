// The profilers' smoothing on synthetic frames: the alpha clamps, the zone and nesting limits, names
// cut to 63 characters, the blended time, variance and interval, idle zones ageing out after 120
// unseen frames, same-named siblings, nested totals and the display order. Times are fed by hand.

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "profiling/profilers.h"
#include "support/vesk/host_memory_fixture.h"

namespace {

using test_kit::host_device;

// A CPU profiler in a host allocator of its own, with frames described as (name, depth, start, end).
struct cpu_profiler_fixture {
    host_device host{4u << 20, 1u << 20};
    vesk_cpu_profiler_t profiler = {};
    uint64_t clock = 1000;

    cpu_profiler_fixture() { EXPECT_TRUE(vesk__initialise_cpu_profiler(&profiler, host.allocator())); }
    ~cpu_profiler_fixture() { vesk__free_cpu_profiler(&profiler, host.allocator()); }

    void zone(const char* name, uint64_t time) {
        vesk__begin_cpu_zone(&profiler, name, clock);
        clock += time;
        vesk__end_cpu_zone(&profiler, clock);
    }
    void collect() { vesk__collect_cpu_profile(&profiler, clock); }
    std::vector<std::string> smoothed_names() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < profiler.smoothed_count; ++i) names.push_back(profiler.smoothed[i].name);
        return names;
    }
};

vesk_context_t* zeroed_context() { return (vesk_context_t*)calloc(1, sizeof(vesk_context_t)); }

TEST(Profilers, SmoothingAlphaIsClamped) {
    struct Case {
        float given, kept;
    } cases[] = {{0.0f, 0.001f}, {2.0f, 1.0f}, {0.5f, 0.5f}, {-3.0f, 0.001f}, {NAN, 0.001f}, {0.001f, 0.001f}, {1.0f, 1.0f}};
    vesk_context_t* context = zeroed_context();
    for (const Case& c : cases) {
        vesk_SetCPUProfileSmoothingAlpha(context, c.given);
        vesk_SetGPUProfileSmoothingAlpha(context, c.given);
        EXPECT_FLOAT_EQ(context->cpu_profiler.alpha, c.kept) << c.given;
        EXPECT_FLOAT_EQ(context->gpu_profiler.alpha, c.kept) << c.given;
    }
    // A context without the profilers records nothing and cannot switch them on.
    vesk_EnableCPUProfiling(context, true);
    vesk_EnableGPUProfiling(context, true);
    vesk_BeginCPUProfile(context, "zone");
    EXPECT_EQ(context->cpu_profiler.enabled, 0u);
    EXPECT_EQ(context->gpu_profiler.enabled, 0u);
    EXPECT_EQ(context->flags, 0u);
    free(context);
}

TEST(Profilers, ZoneAndNestingLimits) {
    cpu_profiler_fixture f;
    // Seventeen nested opens: the 17th is ignored, and its end closes the 16th.
    for (uint64_t i = 0; i < 17; ++i) vesk__begin_cpu_zone(&f.profiler, ("z" + std::to_string(i)).c_str(), 100 + i);
    EXPECT_EQ(f.profiler.zone_count, 16u);
    EXPECT_EQ(f.profiler.depth, 16u);
    vesk__end_cpu_zone(&f.profiler, 200);
    EXPECT_EQ(f.profiler.depth, 15u);
    EXPECT_DOUBLE_EQ(f.profiler.zones[15].time, 200.0 - 115.0);
    EXPECT_EQ(f.profiler.zones[15].depth, 16u);
    // Collection closes what is still open.
    f.clock = 300;
    f.collect();
    EXPECT_EQ(f.profiler.result_count, 16u);
    EXPECT_DOUBLE_EQ(f.profiler.results[0].time, 200.0);
    EXPECT_DOUBLE_EQ(f.profiler.total_time, 200.0);

    // 256 zones a frame at most.
    for (int i = 0; i < 300; ++i) f.zone("flat", 1);
    EXPECT_EQ(f.profiler.zone_count, 256u);
    // A long name is cut to 63 characters.
    f.collect();
    std::string long_name(100, 'x');
    f.zone(long_name.c_str(), 5);
    EXPECT_EQ(std::string(f.profiler.zones[0].name), long_name.substr(0, 63));
}

TEST(Profilers, SmoothedFiguresBlendOverFrames) {
    cpu_profiler_fixture f;
    f.profiler.alpha = 0.5f;
    // Frame by frame: the zone's time, then the smoothed time, variance and interval expected.
    struct Frame {
        uint64_t time;
        double smoothed, variance, interval;
    } frames[] = {
        {10, 10.0, 0.0, 0.0},             // first sight: the time itself
        {20, 15.0, 12.5, 1.0},            // (10 + 20) / 2; 0.5 x (20 - 15)^2; seen the next frame
        {15, 15.0, 6.25, 1.0},
    };
    for (const Frame& frame : frames) {
        f.zone("draw", frame.time);
        f.collect();
        ASSERT_EQ(f.profiler.smoothed_count, 1u);
        const vesk_cpu_profile_smoothed_s& entry = f.profiler.smoothed[0];
        EXPECT_DOUBLE_EQ(entry.time, frame.smoothed);
        EXPECT_DOUBLE_EQ(entry.variance, frame.variance);
        EXPECT_DOUBLE_EQ(entry.interval, frame.interval);
        EXPECT_EQ(entry.seen, 1u);
    }
    // The first frame's smoothed total was its total; later ones blend.
    EXPECT_DOUBLE_EQ(f.profiler.smoothed_total, 15.0);

    // A zone seen every second frame settles at an interval of 2 frames: the 50% figure.
    cpu_profiler_fixture g;
    for (int frame = 0; frame < 40; ++frame) {
        g.zone("always", 4);
        if (frame % 2 == 0) g.zone("every other", 4);
        g.collect();
    }
    ASSERT_EQ(g.profiler.smoothed_count, 2u);
    EXPECT_NEAR(g.profiler.smoothed[1].interval, 2.0, 1e-6);
    EXPECT_NEAR(100.0 / g.profiler.smoothed[1].interval, 50.0, 1e-4);
    EXPECT_DOUBLE_EQ(g.profiler.smoothed[0].interval, 1.0);
}

TEST(Profilers, IdleZonesAgeOutAfterTheLimit) {
    cpu_profiler_fixture f;
    f.zone("frame", 50);
    f.collect();
    ASSERT_EQ(f.profiler.smoothed_count, 1u);
    // Marked idle every frame: unseen, kept for 120 frames, removed on the 121st.
    for (int frame = 1; frame <= 121; ++frame) {
        vesk__begin_cpu_zone(&f.profiler, "frame", f.clock);
        f.profiler.zones[f.profiler.zone_stack[f.profiler.depth - 1]].idle = 1;
        vesk__end_cpu_zone(&f.profiler, f.clock + 5);
        f.collect();
        if (frame <= 120) {
            ASSERT_EQ(f.profiler.smoothed_count, 1u) << frame;
            EXPECT_EQ(f.profiler.smoothed[0].frames_since_seen, (uint32_t)frame);
            EXPECT_EQ(f.profiler.smoothed[0].seen, 0u);
        }
    }
    EXPECT_EQ(f.profiler.smoothed_count, 0u);
}

TEST(Profilers, SiblingsTotalsAndDisplayOrder) {
    cpu_profiler_fixture f;
    // Two siblings of one name and depth match two entries, in order.
    f.zone("pass", 10);
    f.zone("pass", 30);
    f.collect();
    ASSERT_EQ(f.profiler.smoothed_count, 2u);
    EXPECT_DOUBLE_EQ(f.profiler.smoothed[0].time, 10.0);
    EXPECT_DOUBLE_EQ(f.profiler.smoothed[1].time, 30.0);
    f.zone("pass", 12);
    f.zone("pass", 32);
    f.collect();
    EXPECT_NEAR(f.profiler.smoothed[0].time, 10.2, 1e-6);
    EXPECT_NEAR(f.profiler.smoothed[1].time, 30.2, 1e-6);

    // Results only at depth 2 and deeper: the total is the sum of the depth-2 zones.
    vesk_cpu_profile_zone_s zones[4] = {};
    const char* names[] = {"a", "b", "c", "d"};
    uint32_t depths[] = {2, 3, 2, 3};
    double times[] = {7, 3, 11, 100};
    for (int i = 0; i < 4; ++i) {
        snprintf(zones[i].name, sizeof(zones[i].name), "%s", names[i]);
        zones[i].depth = depths[i];
        zones[i].time = times[i];
    }
    cpu_profiler_fixture g;
    memcpy(g.profiler.zones, zones, sizeof(zones));
    g.profiler.zone_count = 4;
    g.collect();
    EXPECT_DOUBLE_EQ(g.profiler.total_time, 18.0);
    EXPECT_DOUBLE_EQ(g.profiler.smoothed_total, 18.0);
    EXPECT_EQ(g.smoothed_names(), (std::vector<std::string>{"a", "b", "c", "d"}));

    // "b" goes missing: it keeps its place right after "a", ahead of "c".
    zones[1].idle = 1;
    memcpy(g.profiler.zones, zones, sizeof(zones));
    g.profiler.zone_count = 4;
    g.collect();
    EXPECT_EQ(g.smoothed_names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(g.profiler.smoothed[1].seen, 0u);
    EXPECT_EQ(g.profiler.smoothed[1].display_order, g.profiler.smoothed[0].display_order + 1);
}

TEST(Profilers, AFullArrayGivesItsLastEntryToANewZone) {
    vesk_gpu_profile_zone_s zones[3] = {};
    const char* names[] = {"shadow", "main", "post"};
    for (int i = 0; i < 3; ++i) {
        snprintf(zones[i].name, sizeof(zones[i].name), "%s", names[i]);
        zones[i].time = 10.0 * (i + 1);
        zones[i].queue_kind = i == 2 ? 2u : 1u;
    }
    vesk_gpu_profile_smoothed_s smoothed[2] = {};
    uint32_t count = 0;
    vesk__smooth_gpu_profile(zones, 3, smoothed, &count, 2, 0.1f);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(smoothed[0].name, "shadow");
    EXPECT_STREQ(smoothed[1].name, "post");
    EXPECT_EQ(smoothed[1].queue_kind, 2u);
    EXPECT_DOUBLE_EQ(smoothed[1].time, 30.0);
}

} // namespace
