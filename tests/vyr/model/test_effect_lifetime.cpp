// Effect lifetimes and particle estimates from the graphs: the fast longest-life estimate, particles
// in flight for continuous, single-shot, spawn-ratio and chained emitters, and the end time of whole
// effects, including effects that never end and graphs whose frames are far too long to step through.

#include <math.h>

#include <functional>
#include <initializer_list>

#include <gtest/gtest.h>

#include "model/effect_lifetime.h"
#include "vyrelight.h"

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

namespace {

using Points = std::initializer_list<test_kit::GraphPoint>;

// The helpers are public: the case tables build their descriptors through them.
class EffectLifetimeTest : public test_kit::LibraryTest {
public:
    using test_kit::LibraryTest::library;
    // Graph `type` of an emitter, a ribbon emitter or (for the global types) an effect, set to straight nodes.
    void Set(vyr_effect_descriptor_s* d, uint32_t type, Points points) {
        // An effect's global graph types serve directly as list indexes. Other types are
        // translated through a lookup that takes the descriptor type, so the same call works for
        // an emitter and a ribbon emitter.
        const uint32_t index = d->type == vyr_type_effect ? type : vyr__graph_list_index_of_type(d->type, type);
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(d, index);
        // A fatal assertion returns from Set alone, not from the test that called it: the failure
        // is recorded and the calling test goes on.
        ASSERT_NE(graph, nullptr) << type;
        // Drops whatever nodes the graph already holds, so a second Set on the same graph replaces
        // the first. The tests rely on this when they override the values that Effect and Emitter
        // put in.
        graph->nodes.size = 0;
        test_kit::AddStraightPoints(graph, points);
    }
    // An effect whose global life and amount are 1.
    vyr_effect_descriptor_s* Effect() {
        // The ones are neutral factors: a case's expected number comes from the emitter's own
        // graphs unless the case sets a global graph itself.
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Effect");
        Set(effect, vyr_graph_global_life, {{0, 1}});
        Set(effect, vyr_graph_global_amount, {{0, 1}});
        for (uint32_t type : {vyr_graph_global_emitter_width, vyr_graph_global_emitter_height, vyr_graph_global_emitter_depth}) Set(effect, type, {{0, 1}});
        return effect;
    }
    // An emitter of `life` ms, continuous at `rate` a second, or single-shot (rate 0) with one shot.
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, const char* name, float life, Points amount, uint32_t type = vyr_type_emitter) {
        // Gives each emitter a known starting state, with variations of 0 and factors of 1. Cases
        // change it afterwards, so SingleShot, SpawnsFrom and direct edits must come after this
        // call, or the resets below would undo them.
        vyr_effect_descriptor_s* d = AddChild(effect, type, name);
        Set(d, vyr_graph_base_life, {{0, life}});
        Set(d, vyr_graph_variation_life, {{0, 0}});
        Set(d, vyr_graph_base_amount, amount);
        Set(d, vyr_graph_variation_amount, {{0, 0}});
        // The life factor and the size graphs are set for plain emitters; a ribbon emitter gets
        // just the life and amount graphs above.
        if (type == vyr_type_emitter) {
            Set(d, vyr_graph_factor_life, {{0, 1}});
            for (uint32_t t : {vyr_graph_property_emitter_width, vyr_graph_property_emitter_height, vyr_graph_property_emitter_depth}) Set(d, t, {{0, 1}});
        }
        d->common.delay_spawning = 0.0f;
        // Clears the flags that would change the estimates, so a case has single-shot, grid or
        // hidden behaviour only if it turns it on itself.
        d->common.state_flags &= ~(VYR_STATE_SINGLE | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_HIDDEN);
        d->common.property_flags = 0;
        Shared(d)->emission_type = vyr_emission_point;
        return d;
    }
    // Sets a limit of one shot, which lets the emitter end. Repeat count, repeat interval and
    // scale value are left alone, and the cases that need them set them after this call.
    void SingleShot(vyr_effect_descriptor_s* d, uint32_t amount, uint32_t variation = 0) {
        d->common.state_flags |= VYR_STATE_SINGLE;
        Shared(d)->spawn_amount = amount;
        Shared(d)->spawn_amount_variation = variation;
        Shared(d)->single_shot_limit = 1;
    }
    // The pairing is stored as the source's path hash, not as a pointer, so the source must exist
    // before the emitter that spawns from it is paired. The emission type decides which kind of
    // source is looked for.
    void SpawnsFrom(vyr_effect_descriptor_s* d, vyr_effect_descriptor_s* source, uint32_t emission_type) {
        Shared(d)->emission_type = emission_type;
        Shared(d)->paired_emitter_hash = source->path_hash;
    }
    vyr_shared_emitter_properties_s* Shared(vyr_effect_descriptor_s* d) { return vyr__get_shared_emitter_properties(d); }
    // The stored caches follow the edited nodes, as every caller of the estimates sees them.
    void Refresh(vyr_effect_descriptor_s* effect) {
        // Graphs are updated before the stored longest lives, because a life is worked out from
        // the graphs. The loop covers direct children, which is enough here: the tests in this
        // class hang every emitter straight under the effect.
        vyr__update_all_library_graphs(library);
        for (uint32_t i = 0; i < effect->children.size; i++) vyr__update_emitter_max_life(effect->children.data[i]);
    }
};

// Checks the estimate as (base + variation) x global life, with the life factor applied for
// emission types 7 and 8. First row: (1000 + 500) x 2 = 3000. In the falling global life row the
// peak lies inside the span: at frame 50 the base is 1500 and the global life 0.75, giving 1125,
// more than the 1000 at either end.
TEST_F(EffectLifetimeTest, EstimatedMaxLife) {
    const struct {
        const char* name;
        // The global points go on the effect's life graph; the other three sets go on the emitter.
        Points base, variation, global, factor;
        uint32_t emission_type;
        float expected;
    } cases[] = {
        {"one node each: first values times the largest global life", {{0, 1000}}, {{0, 500}}, {{0, 1}, {500, 2}}, {{0, 1}}, 0, 3000},
        {"timed life peaks at its last frame", {{0, 1000}, {100, 2000}}, {{0, 0}}, {{0, 1}}, {{0, 1}}, 0, 2000},
        {"the global life scales along the span", {{0, 1000}, {100, 2000}}, {{0, 0}}, {{0, 1}, {100, 0.5f}}, {{0, 1}}, 0, 1125},
        {"two nodes at frame 0 last one frame", {{0, 1000}, {0, 1000}}, {{0, 200}}, {{0, 1}}, {{0, 1}}, 0, 1200},
        {"spawning from another emitter: times the life factor", {{0, 400}}, {{0, 100}}, {{0, 1}}, {{0, 1}, {1, 3}}, 7, 1500},
        {"spawning on a ribbon: times the life factor", {{0, 400}}, {{0, 100}}, {{0, 1}}, {{0, 2}}, 8, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_effect_descriptor_s* effect = Effect();
        Set(effect, vyr_graph_global_life, c.global);
        // The life of 0 is a placeholder that the case's own base life replaces just below.
        vyr_effect_descriptor_s* d = Emitter(effect, "E", 0, {{0, 1}});
        Set(d, vyr_graph_base_life, c.base);
        Set(d, vyr_graph_variation_life, c.variation);
        Set(d, vyr_graph_factor_life, c.factor);
        // Has to follow Emitter, which resets the emission type to point.
        Shared(d)->emission_type = c.emission_type;
        Refresh(effect);
        // The tolerance is relative, one part in ten thousand, so about 0.11 for 1125. That leaves
        // room for a peak found by sampling a graph.
        EXPECT_NEAR(vyr__estimate_max_life(d), c.expected, c.expected * 1e-4f);
    }
    // A ribbon emitter reads its own life graphs.
    vyr_effect_descriptor_s* effect = Effect();
    // Works out as (300 + 50) x 2 = 700, with no life factor involved.
    Set(effect, vyr_graph_global_life, {{0, 2}});
    vyr_effect_descriptor_s* ribbon = Emitter(effect, "Trail", 300, {{0, 1}}, vyr_type_ribbon_emitter);
    Set(ribbon, vyr_graph_variation_life, {{0, 50}});
    Refresh(effect);
    EXPECT_FLOAT_EQ(vyr__estimate_max_life(ribbon), 700.0f);
}

// The continuous rows expect ceil(2 x rate / 60) + rate x life in seconds. At 60 a second and a
// life of 1000 ms that is 2 + 60; at a peak of 120 and a life of 500 ms it is 4 + 60. Single-shot
// rows have no two-frame part.
TEST_F(EffectLifetimeTest, ParticlesInFlight) {
    struct Case {
        const char* name;
        // The lambdas capture nothing and get the fixture as an argument, which is why its helpers
        // have to be public.
        std::function<vyr_effect_descriptor_s*(EffectLifetimeTest*, vyr_effect_descriptor_s*)> build; // returns the emitter to estimate
        uint32_t expected;
    };
    const Case cases[] = {
        {"continuous: two frames of spawning plus a life's worth",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) { return t->Emitter(e, "E", 1000, {{0, 60}}); }, 2 + 60},
        {"the peak rate of a timed amount",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) { return t->Emitter(e, "E", 500, {{0, 10}, {1000, 120}, {2000, 0}}); }, 4 + 60},
        {"nothing spawning still counts one",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) { return t->Emitter(e, "E", 1000, {{0, 0}}); }, 1},
        {"a spawn ratio scales an area by its size",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The size is 20 x 5 x 0.1 = 10, and the expected count matches a rate of 10 a
             // second: ceil(20 / 60) = 1 for two frames plus 10 for one second of life.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 50}});
             d->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
             t->Shared(d)->emission_type = vyr_emission_area;
             t->Set(d, vyr_graph_property_emitter_width, {{0, 20}});
             t->Set(d, vyr_graph_property_emitter_height, {{0, 5}});
             t->Set(d, vyr_graph_property_emitter_depth, {{0, 0}}); // counts as 0.1
             return d;
         },
         1 + 10},
        {"a spawn ratio scales a line by its height",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The expected count matches a rate of 200 a second for a height of 400: ceil(400 /
             // 60) = 7 plus 200. The width and depth stay at 1 from Emitter.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 50}});
             d->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
             t->Shared(d)->emission_type = vyr_emission_line;
             t->Set(d, vyr_graph_property_emitter_height, {{0, 400}});
             return d;
         },
         7 + 200},
        {"the extra rate adds its amount",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // Base amount and extra amount add up to 60 a second, so the count equals that of the
             // plain emitter in the first row.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 30}});
             vyr__get_particle_emitter_properties(d)->extra_rate_switch = 1;
             vyr__get_particle_emitter_properties(d)->extra_amount = 30;
             return d;
         },
         2 + 60},
        {"single shot: amount and variation times the largest global amount",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The largest global amount counts, not the one at frame 0: (10 + 5) x 2 = 30, where
             // frame 0 would give 15.
             t->Set(e, vyr_graph_global_amount, {{0, 1}, {100, 2}});
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 10, 5);
             return d;
         },
         30},
        {"single shot with repeats",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 10);
             t->Shared(d)->repeat_count = 3;
             t->Shared(d)->repeat_interval = 100;
             return d;
         },
         13},
        {"repeats without an interval add nothing",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 10);
             t->Shared(d)->repeat_count = 3;
             return d;
         },
         10},
        {"single shot from another emitter: per source particle, with the life ratio",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* source = t->Emitter(e, "Source", 1000, {{0, 60}}); // 62 in flight
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 500, {{0, 0}});
             t->SingleShot(d, 2);
             t->SpawnsFrom(d, source, 7);
             return d;
         },
         186}, // 62 x 2 x (1 + 500 / 1000)
        {"continuous from another emitter with a spawn ratio",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* source = t->Emitter(e, "Source", 1000, {{0, 60}}); // 62 in flight
             // Each of the 62 source particles brings 3 a second, so the rate is 186: ceil(372 /
             // 60) = 7 for two frames, plus 186 for a life of one second.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 3}});
             d->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
             t->SpawnsFrom(d, source, 7);
             return d;
         },
         7 + 186}, // rate 3 x 62
        {"a source that is not an emitter is not followed",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* source = t->Emitter(e, "Source", 1000, {{0, 60}});
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 3}});
             d->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
             // The pairing hash does match an emitter, but of the wrong kind, so the rate stays at
             // 3 instead of being multiplied by 62: ceil(6 / 60) = 1 plus 3.
             t->SpawnsFrom(d, source, 8); // wants a ribbon emitter
             return d;
         },
         1 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_effect_descriptor_s* effect = Effect();
        vyr_effect_descriptor_s* d = c.build(this, effect);
        // Runs after the build step, since that step edits graphs whose cached values the estimate
        // reads.
        Refresh(effect);
        // The 0 is the depth at which following of paired emitters starts; the estimate raises it
        // for each source it follows.
        EXPECT_EQ(vyr__estimate_particles_in_flight(d, 0), c.expected);
    }
}

// Emitters that spawn from each other stop following the pairing four levels down.
TEST_F(EffectLifetimeTest, SpawnCyclesStopRecursing) {
    // A and B name each other as source, so without a depth limit the estimate would call itself
    // without end.
    vyr_effect_descriptor_s* effect = Effect();
    vyr_effect_descriptor_s* a = Emitter(effect, "A", 1000, {{0, 2}});
    vyr_effect_descriptor_s* b = Emitter(effect, "B", 1000, {{0, 2}});
    for (vyr_effect_descriptor_s* d : {a, b}) d->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
    SpawnsFrom(a, b, 7);
    SpawnsFrom(b, a, 7);
    Refresh(effect);
    // Depth 4 counts 1 + 2 = 3; each level above multiplies its rate 2 by the level below.
    uint32_t expected = 3;
    // The rate at a level is 2 x the count below it, and two frames of that are 4 x count / 60.
    // From 3 the values run 7, 15, 31 and 65; the last is ceil(124 / 60) = 3 plus 62.
    for (int level = 3; level >= 0; level--) expected = (uint32_t)ceilf(4.0f * expected / 60.0f) + 2 * expected;
    EXPECT_EQ(vyr__estimate_particles_in_flight(a, 0), expected);
}

// A result of 0 has two meanings in this table: the effect has nothing to wait for, or it never
// ends. The other rows add up start delay, spawning time and the life of the last particle.
TEST_F(EffectLifetimeTest, EffectLifetimes) {
    struct Case {
        const char* name;
        std::function<void(EffectLifetimeTest*, vyr_effect_descriptor_s*)> build;
        float expected;
    };
    const Case cases[] = {
        {"no children", [](EffectLifetimeTest*, vyr_effect_descriptor_s*) {}, 0},
        {"a looped emitter never ends", [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) { t->Emitter(e, "E", 1000, {{0, 10}}); }, 0},
        {"a single shot without a limit never ends",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 5);
             // Overwrites the limit of 1 that SingleShot has just set; 0 means no limit.
             t->Shared(d)->single_shot_limit = 0;
         },
         0},
        {"a single shot: delay plus life times the scale value",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // Works out as 100 + (1000 + 200) x 1 = 1300, so the variation counts in full.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->Set(d, vyr_graph_variation_life, {{0, 200}});
             t->SingleShot(d, 5);
             t->Shared(d)->scale_value = 1.0f;
             d->common.delay_spawning = 100.0f;
         },
         1300},
        {"a single shot's repeats wait their interval",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The global life is 1 at frame 0 but 2 from frame 100 on, so the 2000 shows that it
             // is read after the delay and not at the start. A repeat count of 2 adds one interval
             // of 250, not two.
             t->Set(e, vyr_graph_global_life, {{0, 1}, {100, 2}, {1000, 2}});
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 5);
             t->Shared(d)->scale_value = 1.0f;
             t->Shared(d)->repeat_count = 2;
             t->Shared(d)->repeat_interval = 250.0f;
             d->common.delay_spawning = 100.0f;
         },
         250 + 100 + 2000},
        {"a single shot whose scale value is unset lives its particles' whole life",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 5);
             d->common.delay_spawning = 100.0f;
         },
         1100},
        {"a single shot's scale value scales its life",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 0}});
             t->SingleShot(d, 5);
             t->Shared(d)->scale_value = 0.5f;
         },
         500},
        {"a burst: its last spawning frame plus that particle's life",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The amount falls to 0 within one millisecond, which makes 500 the last 10 ms step
             // that still spawns. The delay of 40 moves the whole burst later.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 10}, {500, 10}, {501, 0}});
             d->common.delay_spawning = 40.0f;
         },
         40 + 500 + 1000},
        {"the global life at the birth time",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             t->Set(e, vyr_graph_global_life, {{0, 2}});
             t->Emitter(e, "E", 1000, {{0, 10}, {500, 10}, {501, 0}});
         },
         500 + 2000},
        {"a hidden looped emitter is left out",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The visible burst gives 500 + 1000. The hidden emitter's rate never drops to 0, so
             // counting it would turn the result into 0, not just a longer time.
             t->Emitter(e, "E", 1000, {{0, 10}, {500, 10}, {501, 0}});
             t->Emitter(e, "Hidden", 9000, {{0, 10}})->common.state_flags |= VYR_STATE_HIDDEN;
         },
         1500},
        {"a chain of emitters spawning from each other ends one life after another",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The children are added in reverse order of the chain, so each emitter stands in the
             // list before its source. B and C have constant rates but still end, because their
             // sources do: at 1000, then 1400, then 1700.
             vyr_effect_descriptor_s* c = t->Emitter(e, "C", 300, {{0, 5}});
             vyr_effect_descriptor_s* b = t->Emitter(e, "B", 400, {{0, 5}});
             vyr_effect_descriptor_s* a = t->Emitter(e, "A", 1000, {{0, 0}});
             t->SingleShot(a, 5);
             t->Shared(a)->scale_value = 1.0f;
             t->SpawnsFrom(b, a, 7);
             t->SpawnsFrom(c, b, 7);
         },
         1000 + 400 + 300},
        {"paths: the cycles of each rotation lifetime",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // The rate never drops to 0; the limit on path cycles is what ends the spawning. The
             // longer lane runs 2 cycles of 1000 ms, and the last particle lives another 1000. The
             // stagger of 100 does not show in the total.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 10}});
             // The path index must be stored in the descriptor before vyr__get_path can find the
             // path through it.
             d->common.path = vyr__allocate_library_path(t->library);
             t->Shared(d)->emission_type = vyr_emission_path;
             vyr_emitter_path_s* path = vyr__get_path(d);
             path->path_rotation_range = 1.0f;
             path->maximum_active_paths = 2;
             path->maximum_path_cycles = 3; // lanes of 2 and 1 cycles
             path->path_rotation_lifetime = 1000.0f;
             path->path_rotation_stagger = 100.0f;
         },
         2000 + 1000},
        {"paths on a fixed grid: the walk until every lane has run its rows",
         [](EffectLifetimeTest* t, vyr_effect_descriptor_s* e) {
             // One particle spawns in each 10 ms step, so the 10 grid places take 100 ms to run
             // through; the last particle then lives 1000 ms.
             vyr_effect_descriptor_s* d = t->Emitter(e, "E", 1000, {{0, 100}});
             d->common.path = vyr__allocate_library_path(t->library);
             d->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
             t->Shared(d)->emission_type = vyr_emission_path;
             t->Shared(d)->grid_rows = 5.0f;
             vyr_emitter_path_s* path = vyr__get_path(d);
             path->path_node_count = 4;
             path->path_rotation_range = 1.0f;
             path->maximum_active_paths = 1;
             path->maximum_path_cycles = 2; // 2 x (4 - 3) x 5 rows = 10 at 100 x 10 / 1000 a step
         },
         100 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_effect_descriptor_s* effect = Effect();
        c.build(this, effect);
        Refresh(effect);
        // The second argument is the step in milliseconds. The grid row depends on it, and the
        // burst rows end on a multiple of it, so the small absolute tolerance holds.
        EXPECT_NEAR(vyr__get_effect_lifetime(effect, 10.0f), c.expected, 0.01f);
    }
}

// Frames far past any real graph (as a damaged file may hold) are sampled in bounded steps: the
// estimates return, finite, instead of walking a billion milliseconds.
TEST_F(EffectLifetimeTest, HugeFramesAreSampledInBoundedSteps) {
    vyr_effect_descriptor_s* effect = Effect();
    // Floats near 1e9 are 64 apart, so a last node just 1 ms later would round to the same frame.
    // Adding 1e3 gives 1000001024, a frame of its own.
    vyr_effect_descriptor_s* d = Emitter(effect, "E", 1000, {{0, 10}, {1e9f, 10}, {1e9f + 1e3f, 0}});
    // The life peaks at the last frame, so an estimate near 3000 shows that the coarse steps still
    // reach the end of the graph.
    Set(d, vyr_graph_base_life, {{0, 1000}, {2e9f, 3000}});
    Refresh(effect);
    const float max_life = vyr__get_max_life(d);
    EXPECT_NEAR(max_life, 3000.0f, 1.0f);
    const float lifetime = vyr__get_effect_lifetime(effect, 1.0f);
    // Needed beside the next check, which infinity would pass as well.
    EXPECT_TRUE(isfinite(lifetime));
    EXPECT_GT(lifetime, 1e9f);
    EXPECT_GE(vyr__estimate_particles_in_flight(d, 0), 1u);
}

} // namespace
