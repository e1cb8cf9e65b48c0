// Effect queries: which effects end by themselves (a table of emitter set-ups), descriptor counts,
// the longest loop length, the emission-range test, the spawn-source marks recomputed from scratch,
// the emission-step layout bits, and the template's finite test and lifetime.

#include <gtest/gtest.h>

#include <functional>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// Builds effects by writing nodes directly. The helpers run no graph update afterwards, so these
// tests suit queries that read the nodes themselves, not cached values.
class EffectQueries : public LibraryTest {
protected:
    // Appends a node straight into a graph of the descriptor's list (no clamping).
    static void AddNode(vyr_effect_descriptor_s* descriptor, uint32_t index, float frame, float value) {
        // The index is a position in this descriptor's own graph list, so an emitter and a ribbon
        // emitter need different constants for the same kind of graph.
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(descriptor, index);
        vyr_attribute_node_s node = {};
        node.frame = frame;
        node.value = value;
        // Read before the push, so the node's index equals the position it is about to take.
        node.index = graph->nodes.size;
        graph->nodes.push_back(node);
    }

    // The amount starts at 5 and reaches the given base at frame 1000, so the emitter spawns at
    // first, and whether it ends depends on the last nodes: base plus variation must come to 0 or
    // less.
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, float base, float variation = 0.0f) {
        vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "E");
        AddNode(emitter, vyr_emitter_graph_base_amount, 0.0f, 5.0f);
        AddNode(emitter, vyr_emitter_graph_base_amount, 1000.0f, base);
        AddNode(emitter, vyr_emitter_graph_variation_amount, 0.0f, variation);
        return emitter;
    }

    // A path emitter (emission type 6) whose paths rotate within a cone and stop after one cycle.
    vyr_effect_descriptor_s* PathEmitter(vyr_effect_descriptor_s* effect, float rotation_lifetime, uint32_t state_flags) {
        // An amount of 5 at the end would spawn for ever, so a finite answer for this emitter must
        // come from its path settings.
        vyr_effect_descriptor_s* emitter = Emitter(effect, 5.0f);
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        // Creating the attributes returns an index into the library's paths, and the path is then
        // fetched by that index.
        vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__create_emitter_path_attributes(emitter));
        path->path_rotation_range = 0.5f;
        path->maximum_path_cycles = 1;
        path->path_rotation_lifetime = rotation_lifetime;
        emitter->common.state_flags |= state_flags;
        return emitter;
    }

    // A limit of 0 means the shots go on without end; any other value lets the emitter finish.
    static void MakeSingle(vyr_effect_descriptor_s* emitter, uint32_t limit) {
        emitter->common.state_flags |= VYR_STATE_SINGLE;
        vyr__get_shared_emitter_properties(emitter)->single_shot_limit = limit;
    }
};

// Neighbouring rows differ in as little as one setting, so each pins down one rule. Base 10 with
// variation -10 sums to 0 and ends, while 0 with 0.5 stays above 0 and does not. One endless
// emitter makes the whole effect endless, unless it is hidden.
TEST_F(EffectQueries, FiniteEffects) {
    struct Case {
        const char* name;
        std::function<void(vyr_effect_descriptor_s*)> build;
        bool finite;
    };
    const Case cases[] = {
        {"no children", [](vyr_effect_descriptor_s*) {}, true},
        {"amounts end at 10 and -10", [this](vyr_effect_descriptor_s* e) { Emitter(e, 10.0f, -10.0f); }, true},
        {"amounts end above 0", [this](vyr_effect_descriptor_s* e) { Emitter(e, 0.0f, 0.5f); }, false},
        {"a second emitter spawns for ever", [this](vyr_effect_descriptor_s* e) { Emitter(e, 0.0f); Emitter(e, 1.0f); }, false},
        {"single shot without a limit", [this](vyr_effect_descriptor_s* e) { MakeSingle(Emitter(e, 0.0f), 0); }, false},
        {"single shot with a limit", [this](vyr_effect_descriptor_s* e) { MakeSingle(Emitter(e, 5.0f), 3); }, true},
        {"a hidden emitter spawning for ever",
         [this](vyr_effect_descriptor_s* e) { Emitter(e, 5.0f)->common.state_flags |= VYR_STATE_HIDDEN; }, true},
        {"spawning from another emitter",
         [this](vyr_effect_descriptor_s* e) { vyr__get_shared_emitter_properties(Emitter(e, 5.0f))->emission_type = vyr_emission_spawn_on_ribbon; }, true},
        {"rotated paths with a lifetime", [this](vyr_effect_descriptor_s* e) { PathEmitter(e, 100.0f, 0); }, true},
        {"rotated paths on a fixed grid", [this](vyr_effect_descriptor_s* e) { PathEmitter(e, 0.0f, VYR_STATE_SPAWN_ON_GRID); }, true},
        {"rotated paths on a random grid",
         [this](vyr_effect_descriptor_s* e) { PathEmitter(e, 0.0f, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_RANDOM); }, false},
        {"a path used as trajectory", [this](vyr_effect_descriptor_s* e) {
             // Same set-up as the finite row with a rotation lifetime; this one flag turns the
             // answer to false.
             PathEmitter(e, 100.0f, 0)->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         }, false},
        {"a ribbon read at the ribbon's indexes", [this](vyr_effect_descriptor_s* e) {
             // Base 2 and variation -2 sum to 0, so the effect ends. Reading the ribbon emitter at
             // the plain emitter's indexes would look at other graphs.
             vyr_effect_descriptor_s* ribbon = AddChild(e, vyr_type_ribbon_emitter, "R");
             AddNode(ribbon, vyr_ribbon_graph_base_amount, 0.0f, 2.0f);
             AddNode(ribbon, vyr_ribbon_graph_variation_amount, 0.0f, -2.0f);
         }, true},
    };
    for (const Case& c : cases) {
        // Each case gets a root of its own, named after the case, so no emitters carry over from
        // the row before.
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, c.name);
        c.build(effect);
        EXPECT_EQ(vyr__is_finite_effect(effect), c.finite) << c.name;
    }

    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Single");
    vyr_effect_descriptor_s* emitter = Emitter(effect, 0.0f);
    EXPECT_TRUE(vyr__is_finite_emitter(emitter));
    // The amounts still end at 0, which made the emitter finite a line earlier; the missing limit
    // alone changes the answer.
    MakeSingle(emitter, 0);
    EXPECT_FALSE(vyr__is_finite_emitter(emitter)) << "a limitless single shot, whatever its amounts";
    EXPECT_TRUE(vyr__is_emitter_type(emitter));
    EXPECT_FALSE(vyr__is_emitter_type(effect));
}

TEST_F(EffectQueries, CountsLoopLengthsAndEmissionRange) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    AddChild(effect, vyr_type_emitter, "B");
    vyr_effect_descriptor_s* sub = AddChild(a, vyr_type_effect, "Sub");
    // The effect itself counts too: Fire, A, B and Sub make 4. The second argument is a starting
    // count that the total is added to, hence 3 + 4 = 7.
    EXPECT_EQ(vyr__count_all_effects(effect, 0), 4u);
    EXPECT_EQ(vyr__count_all_effects(effect, 3), 7u);

    effect->common.loop_length = 100.0f;
    // The largest value sits two levels down, so both calls must search the whole tree below them.
    // Starting from A the result is 300 as well, not A's own 50.
    sub->common.loop_length = 300.0f;
    a->common.loop_length = 50.0f;
    EXPECT_EQ(vyr__get_effect_highest_loop_length(effect), 300.0f);
    EXPECT_EQ(vyr__get_effect_highest_loop_length(a), 300.0f);

    EXPECT_FALSE(vyr__has_emission_range(a)) << "an empty graph";
    // A node alone is not enough: with a value of 0 the answer stays false, and it turns true once
    // a node of 2 is added.
    AddNode(a, 41, 0.0f, 0.0f);
    EXPECT_FALSE(vyr__has_emission_range(a));
    AddNode(a, 41, 1.0f, 2.0f);
    EXPECT_TRUE(vyr__has_emission_range(a));

    // Stops the test here on null, because the next line reads through the pointer.
    ASSERT_NE(vyr__effect_camera_settings(effect), nullptr);
    EXPECT_EQ(vyr__effect_camera_settings(effect)->preview_camera_view_mode, 1u);
}

// B is the emitter that spawns from another one, and each step points it at a different source.
// The test does not clear any marks between steps, so the second step passes only if the update
// removes the mark A got in the first.
TEST_F(EffectQueries, SourceMarksAreRecomputedFromScratch) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
    vyr_effect_descriptor_s* c = AddChild(effect, vyr_type_emitter, "C");
    // D is a valid emitter but hangs under another root, so its hash matches nothing among B's
    // siblings.
    vyr_effect_descriptor_s* elsewhere = AddChild(AddRoot(vyr_type_effect, "Smoke"), vyr_type_emitter, "D");
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(b);
    shared->emission_type = vyr_emission_other_emitter;

    struct Step {
        uint64_t key;
        bool a, c, elsewhere;
    } steps[] = {
        {a->path_hash, true, false, false},
        {c->path_hash, false, true, false},
        {elsewhere->path_hash, false, false, false}, // only a sibling is a source
        {0, false, false, false},
    };
    for (const Step& step : steps) {
        vyr__get_shared_emitter_properties(b)->paired_emitter_hash = step.key;
        vyr__update_source_emitter_flags(effect);
        EXPECT_EQ((a->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) != 0, step.a);
        EXPECT_EQ((c->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) != 0, step.c);
        EXPECT_EQ((elsewhere->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) != 0, step.elsewhere);
        // The emitter that does the spawning is not itself a source, whatever its key.
        EXPECT_EQ(b->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE, 0u);
    }
}

// Layout 1 is held in bit 1 and layout 2 in bit 2, and setting one clears the other. Setting
// layout 2 on 0x1 gives 0x5: the restart bit is kept and 0x4 is added.
TEST_F(EffectQueries, EmissionStepLayoutBits) {
    struct Case {
        uint32_t flags_before, layout, flags_after, read;
    } cases[] = {
        {0x0, 1, 0x2, 1},
        {0x1, 2, 0x5, 2},
        {0x7, 3, 0x1, 0}, // any other layout clears both bits; restart (bit 0) stays
        {0x6, 0, 0x0, 0},
    };
    for (const Case& c : cases) {
        vyr_angle_steps_s steps = {0, 12, 0.0f, c.flags_before};
        vyr__set_emission_step_layout(&steps, c.layout);
        EXPECT_EQ(steps.flags, c.flags_after) << c.layout;
        EXPECT_EQ((uint32_t)vyr__get_emission_step_layout(&steps), c.read) << c.layout;
    }
    // None of the rows above ends with both bits set, so this state is made by hand; layout 2 wins
    // when it is read.
    vyr_angle_steps_s both = {0, 12, 0.0f, 0x6};
    EXPECT_EQ(vyr__get_emission_step_layout(&both), vyr_emission_step_layout_2);
}

// The template must answer from its own copy of the effect, so later edits in the library may not
// change what it reports.
TEST_F(EffectQueries, TemplateQueriesReadTheCopy) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    Emitter(effect, 0.0f);
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(vyr_IsFiniteEffect(t));
    // The variation now ends at 4 while the base ends at 0. The sum is above 0, which makes the
    // library's effect endless.
    AddNode(effect->children[0], vyr_emitter_graph_variation_amount, 10.0f, 4.0f); // the library's effect changes, not the copy
    EXPECT_FALSE(vyr__is_finite_effect(effect));
    EXPECT_TRUE(vyr_IsFiniteEffect(t));
    EXPECT_EQ(vyr_GetEffectLifetime(t), 0.0f) << "no lifetime estimate yet: the stage services give 0";
    // Null is accepted by both calls and gives false and 0, not a crash.
    EXPECT_FALSE(vyr_IsFiniteEffect(nullptr));
    EXPECT_EQ(vyr_GetEffectLifetime(nullptr), 0.0f);
}

} // namespace
