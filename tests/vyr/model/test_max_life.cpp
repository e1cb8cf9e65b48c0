// The longest particle life of an emitter: from its base and variation life graphs, the parent
// effect's global life multiplier and, for emitters spawning from another emitter, the life factor.

#include <gtest/gtest.h>

#include "vyrelight.h"

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

namespace {

// The count is reset before the points are added, so the given points are the whole graph and no
// earlier node can raise or lower the maximum a test expects.
void SetStraightNodes(vyr_graph_s* graph, std::initializer_list<test_kit::GraphPoint> points) {
    graph->nodes.size = 0;
    test_kit::AddStraightPoints(graph, points);
}

class MaxLifeTest : public test_kit::LibraryTest {};

TEST_F(MaxLifeTest, ConstantLivesScaleByTheLargestGlobalLife) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    SetStraightNodes(vyr__get_effect_graph_by_index(effect, 0), {{0, 1}, {500, 2}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 10), {{0, 1000}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 19), {{0, 500}});
    // The two lives are summed before scaling: (1000 + 500) * 2 = 3000, where 2 is the global
    // life's peak at 500.
    EXPECT_FLOAT_EQ(vyr__get_max_life(emitter), 3000.0f);
    // The update returns the same figure as the plain query and also stores it in common.max_life,
    // which is read back afterwards.
    EXPECT_FLOAT_EQ(vyr__update_emitter_max_life(emitter), 3000.0f);
    EXPECT_FLOAT_EQ(emitter->common.max_life, 3000.0f);
}

TEST_F(MaxLifeTest, TimedLivesAreSampledEveryMillisecondBeforeTheLastFrame) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    SetStraightNodes(vyr__get_effect_graph_by_index(effect, 0), {{0, 1}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 10), {{0, 1000}, {100, 2000}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 19), {{0, 0}});
    // The last sample is at 99 ms: 1000 + 99 * 10.
    EXPECT_NEAR(vyr__get_max_life(emitter), 1990.0f, 0.01f);

    // The global life multiplies sample by sample: a dip where life peaks lowers the result.
    SetStraightNodes(vyr__get_effect_graph_by_index(effect, 0), {{0, 1}, {50, 1}, {100, 0.5f}});
    // Multiplying the separate peaks would give 1990 * 1. Taken per sample, t = 50 gives 1500 * 1
    // = 1500, while t = 99 gives 1990 * 0.51, about 1015.
    EXPECT_NEAR(vyr__get_max_life(emitter), 1500.0f, 1.0f); // (1000 + 10t)(1 - (t - 50) / 100) peaks at t = 50
}

TEST_F(MaxLifeTest, EmittersSpawningFromAnotherScaleByTheLifeFactor) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    SetStraightNodes(vyr__get_effect_graph_by_index(effect, 0), {{0, 1}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 10), {{0, 400}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 19), {{0, 100}});
    SetStraightNodes(vyr__get_effect_graph_by_index(emitter, 54), {{0, 1}, {1, 3}});
    // With the emission type still at its initial value the factor graph is ignored, so its peak
    // of 3 has no effect and 400 + 100 stays 500.
    EXPECT_FLOAT_EQ(vyr__get_max_life(emitter), 500.0f);
    // Types 7 and 8 bring the factor graph in: 500 * 3 = 1500, 3 being that graph's largest value.
    for (uint32_t type : {7u, 8u}) {
        vyr__get_shared_emitter_properties(emitter)->emission_type = type;
        EXPECT_FLOAT_EQ(vyr__get_max_life(emitter), 1500.0f) << type;
    }
}

TEST_F(MaxLifeTest, RibbonsReadTheirOwnLifeGraphs) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    SetStraightNodes(vyr__get_effect_graph_by_index(effect, 0), {{0, 2}});
    SetStraightNodes(vyr__get_effect_graph_by_index(ribbon, 7), {{0, 300}});
    SetStraightNodes(vyr__get_effect_graph_by_index(ribbon, 10), {{0, 50}});
    // Index 10 is summed with index 7 here but with index 19 for a particle emitter, so a graph
    // index has a meaning only together with the descriptor type. The result is (300 + 50) * 2 =
    // 700.
    EXPECT_FLOAT_EQ(vyr__get_max_life(ribbon), 700.0f);
}

}  // namespace
