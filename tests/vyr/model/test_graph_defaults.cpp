// Graph defaults: the default table of every list kind checked graph by graph against tables written
// out here (types, presets, node counts and values), the fill-in of graphs a loaded library left
// empty with its own defaults, a reset clamping its nodes to the new preset, the special node shapes
// (curve, lines, bell) and how the curve editor's node reset differs, the force wave graph, the
// two-node refresh of an effect tree, and the lifetime clears.

#include <gtest/gtest.h>

#include <vector>

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"
#include "vyrelight.h"

namespace {

using test_kit::Frames;
using test_kit::Values;

// What one graph holds after a reset with nodes: its type, preset and node values (one node at frame
// 0, or two at frames 0 and 1).
struct Expected {
    uint32_t type;
    uint32_t preset;
    // One value stands for a node at frame 0, two for nodes at frames 0 and 1. ExpectList also
    // uses the count to decide whether a second node came from the default itself or from the
    // two-node refresh.
    std::vector<float> values;
};

const std::vector<float> line = {0.0f, 1.0f};
const std::vector<float> flat0 = {0.0f, 0.0f};

// Emitter list, index by index.
std::vector<Expected> EmitterTable() {
    // A row's position is the graph's index in the list, which is not its type number: index 35
    // holds type 53, while type 52 only comes at index 39. Inserting a row shifts every later
    // index, including those patched in LoadedEmitterTable.
    return {
        {17, 3, {0}},    {18, 3, {0}},     {19, 5, {0}},    {20, 6, {0}},    {21, 6, {1}},    // 0-4
        {22, 6, {1}},    {23, 6, {1}},     {24, 6, {0}},    {25, 4, {6.2831855f}}, {26, 4, {0}}, // 5-9
        {27, 8, {1000}}, {28, 9, {1}},     {29, 10, {0}},   {30, 6, {0.1f}}, {31, 6, {0.1f}}, // 10-14
        {32, 11, {0}},   {33, 14, {0}},    {34, 14, {0}},   {35, 14, {0}},   {36, 8, {0}},    // 15-19
        {37, 9, {0}},    {38, 10, {0}},    {39, 6, {0}},    {40, 6, {0}},    {41, 12, {0}},   // 20-24
        {42, 0, {0}},    {43, 15, {0}},    {44, 15, {0}},   {45, 15, {0}},   {46, 13, {300}}, // 25-29
        {47, 13, {1}},   {48, 19, {1}},    {49, 19, {1}},   {50, 19, {1}},   {51, 25, {0}},   // 30-34
        {53, 0, {1}},    {55, 27, {1}},    {56, 25, {0}},   {57, 25, {1}},   {52, 27, {1}},   // 35-39
        {58, 28, line},  {59, 33, {0}},    {60, 26, {1}},   {61, 26, {1}},   {63, 22, line},  // 40-44
        {64, 20, {0}},   {65, 20, {0}},    {66, 20, {0}},   {67, 26, {0}},                    // 45-48
        {68, 18, {20}}, // 49: the table's 30 lies above preset 18's maximum of 20
        {69, 26, {0}},   {70, 23, {0}},    {71, 26, {1}},   {72, 26, {0}},                    // 50-53
        {90, 26, {1}},   {91, 26, {1}},    {92, 26, {1}},   {93, 26, {1}},                    // 54-57
    };
}

// Ribbon emitter list, index by index.
std::vector<Expected> RibbonTable() {
    // The same type can have another default here than in the emitter list: type 21 starts at 0
    // instead of 1, and type 30 at 0.2 instead of 0.1. The tables therefore cannot be merged by
    // type.
    return {
        {20, 6, {0}},    {21, 6, {0}},     {22, 6, {0}},    {23, 6, {0}},    {24, 6, {0}},    // 0-4
        {25, 4, {6.2831855f}}, {26, 4, {0}}, {27, 8, {1000}}, {28, 9, {1}},  {30, 6, {0.2f}}, // 5-9
        {36, 8, {0}},    {37, 9, {0}},     {39, 6, {0}},    {48, 19, {1}},   {49, 19, {1}},   // 10-14
        {50, 19, {1}},   {51, 25, {0}},    {55, 27, {1}},   {56, 25, {1}},   {57, 25, {1}},   // 15-19
        {58, 28, line},  {52, 27, {1}},    {60, 26, {1}},   {62, 26, {1}},   {73, 31, {0}},   // 20-24
        {74, 31, {1}},   {75, 40, {0}},    {76, 25, {1}},   {77, 34, flat0}, {78, 36, flat0}, // 25-29
        {79, 37, flat0}, {80, 38, flat0},  {81, 27, {1}},   {82, 25, {1}},   {83, 25, {1}},   // 30-34
        {84, 28, line},  {85, 26, {1}},    {86, 24, {0}},   {87, 34, flat0}, {88, 35, flat0}, // 35-39
        {89, 39, line},                                                                       // 40
    };
}

std::vector<Expected> EffectTable() {
    std::vector<Expected> table;
    // Here index and type are the same number, 0 to 16. Types 7, 8 and 9 use preset 2, the others
    // preset 0, and each starts at 1.
    for (uint32_t type = 0; type < 17; type++) table.push_back({type, type >= 7 && type <= 9 ? 2u : 0u, {1}});
    return table;
}

std::vector<Expected> TransformTable() {
    return {{94, 3, {0}}, {95, 3, {0}}, {96, 3, {0}}, {97, 7, {0}}, {98, 7, {0}}, {99, 7, {0}}};
}

// Where the fill-in after loading differs, by list index.
std::vector<Expected> LoadedEmitterTable() {
    // Starting from the reset table keeps only the differences here. Indices 45 to 47 are types 64
    // to 66, whose value goes from 0 to 1; index 49, type 68, changes both its preset and its
    // value.
    std::vector<Expected> table = EmitterTable();
    for (uint32_t i : {45u, 46u, 47u}) table[i].values = {1};
    table[49] = {68, 17, {0}};
    return table;
}

std::vector<Expected> LoadedRibbonTable() {
    // Indices 1 to 3 are types 21 to 23, raised from 0 to 1, and index 18 is type 56, lowered from
    // 1 to 0. Types 73 and 74 keep their values but move from preset 31 to 26.
    std::vector<Expected> table = RibbonTable();
    for (uint32_t i : {1u, 2u, 3u}) table[i].values = {1};
    table[18].values = {0};
    table[24] = {73, 26, {0}};
    table[25] = {74, 26, {1}};
    return table;
}

// Both ends of the range count, so types 90 to 93 are two-node while the transform types 94 to 99
// are not. Type 100, the force wave, is the one outside the range. Types 52 and 53 fall below it.
bool IsTwoNodeType(uint32_t type) { return (type >= 55 && type <= 93) || type == 100; }

// Checks a list against a table. `refreshed`: the graphs already held their types when they were
// reset, so a two-node type has its lone default node held to frame 1 with constant easing;
// otherwise every graph is still a multi-node graph with linear easing and just its default nodes.
void ExpectList(vyr_library_s* library, uint32_t slot, const std::vector<Expected>& table, bool refreshed) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    ASSERT_NE(list, nullptr);
    // The loop indexes the graphs by the table's size, so a length mismatch has to stop here. An
    // ASSERT returns only from this helper; the calling test goes on with its next list.
    ASSERT_EQ(list->graphs.size, table.size());
    for (uint32_t i = 0; i < table.size(); i++) {
        SCOPED_TRACE(testing::Message() << "index " << i << ", type " << table[i].type);
        const vyr_graph_s* graph = &list->graphs.data[i];
        EXPECT_EQ(graph->type, table[i].type);
        EXPECT_EQ(graph->preset, table[i].preset);
        // A copy, because the table's own value count is needed again below to tell an extended
        // lone node from a default that had two nodes.
        std::vector<float> values = table[i].values;
        const bool two_node = refreshed && IsTwoNodeType(table[i].type);
        // For example, type 55 with {1} is expected as {1, 1} at frames 0 and 1, while type 58
        // already has the two nodes of its line and is left as it is.
        if (two_node && values.size() == 1) values.push_back(values[0]);
        EXPECT_EQ(Values(graph), values);
        const std::vector<float> frames = values.size() == 1 ? std::vector<float>{0} : std::vector<float>{0, 1};
        EXPECT_EQ(Frames(graph), frames);
        if (two_node) {
            EXPECT_EQ(graph->flags & VYR_GRAPH_MULTI_NODE, 0u);
            // Constant easing is expected only where a lone node was extended. A default with two
            // nodes of its own, such as a line from 0 to 1, gets no easing check here.
            if (table[i].values.size() == 1) {
                EXPECT_EQ(graph->easing, (uint32_t)vyr_easing_constant);
            }
        } else if (!refreshed) {
            EXPECT_NE(graph->flags & VYR_GRAPH_MULTI_NODE, 0u);
            EXPECT_EQ(graph->easing, (uint32_t)vyr_easing_linear);
        }
        // Preset 35 appears once in the tables, at ribbon index 39, so this also checks that no
        // other graph has the Bezier flag.
        EXPECT_EQ((graph->flags & VYR_GRAPH_BEZIER) != 0, table[i].preset == 35);
    }
}

using GraphDefaultTest = test_kit::LibraryTest;

// ------------------------------------------------------------------------------------------------
// Default tables
// ------------------------------------------------------------------------------------------------

TEST_F(GraphDefaultTest, EveryListKindResetsToItsTable) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");

    // These are the first resets of the new lists, so ExpectList is called with refreshed false:
    // even types in the two-node range are expected with their lone default node and the
    // multi-node flag.
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_transform_graphs(effect, true);
    vyr__reset_emitter_graphs(emitter, true);
    vyr__reset_ribbon_graphs(ribbon, true);
    {
        SCOPED_TRACE("effect");
        ExpectList(library, effect->common.graph_list, EffectTable(), false);
    }
    {
        SCOPED_TRACE("transform");
        // An effect has its transform graphs in a list of their own, apart from its 17 effect
        // graphs, and each list needs its own reset call.
        ExpectList(library, effect->common.transform_graph_list, TransformTable(), false);
    }
    {
        SCOPED_TRACE("emitter");
        ExpectList(library, emitter->common.graph_list, EmitterTable(), false);
    }
    {
        SCOPED_TRACE("ribbon");
        ExpectList(library, ribbon->common.graph_list, RibbonTable(), false);
    }

    // Without nodes (the loader's first pass) only types and presets are set.
    vyr__reset_emitter_graphs(emitter, false);
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    for (uint32_t i = 0; i < list->graphs.size; i++) {
        // The list still held nodes from the reset above, so a count of 0 shows that a reset
        // without nodes removes old ones as well as adding none.
        EXPECT_EQ(vyr__graph_node_count(&list->graphs.data[i]), 0u) << i;
        EXPECT_EQ(list->graphs.data[i].preset, EmitterTable()[i].preset) << i;
    }

    // The table asked for directly; a type the kind does not hold has preset 0 and value 0.
    EXPECT_EQ(vyr__graph_default(vyr_type_emitter, 46, false).value, 300.0f);
    EXPECT_EQ(vyr__graph_default(vyr_type_force, 100, false).preset, 21u);
    // Type 62 is in the ribbon table with preset 26 but not in the emitter table, so preset 0
    // shows that the lookup goes by list kind. Type 31 on the next line is the reverse case, held
    // by emitters only.
    EXPECT_EQ(vyr__graph_default(vyr_type_emitter, 62, false).preset, 0u);
    EXPECT_EQ(vyr__graph_default(vyr_type_ribbon_emitter, 31, true).value, 0.0f);
}

// The first pass gives each graph its type and preset but no nodes. The fill-in then resets graphs
// whose types are already known, which is why every list is checked with refreshed true.
TEST_F(GraphDefaultTest, FillInAfterLoadingUsesTheLoadedDefaultsAndLeavesFilledGraphs) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    // The loader's first pass, then one graph read from the text.
    vyr__reset_effect_graphs(effect, false);
    vyr__reset_transform_graphs(effect, false);
    vyr__reset_emitter_graphs(emitter, false);
    vyr__reset_transform_graphs(emitter, false);
    vyr__reset_ribbon_graphs(ribbon, false);
    vyr__reset_transform_graphs(ribbon, false);
    // This is index 45 of the emitter list, type 64. Its loaded default would be 1 at both frames,
    // so the values 7 and 9 show clearly whether the fill-in overwrote it.
    vyr_graph_s* stored = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_pitch_spin);
    vyr__add_graph_node_values(stored, 0.0f, 7.0f, 0, 0, 7, 0, 7);
    vyr__add_graph_node_values(stored, 1.0f, 9.0f, 0, 1, 9, 1, 9);
    vyr__update_lerp_graph(stored); // as the closing refresh of a load does

    vyr__initialise_unitialised_graphs(effect);
    vyr__initialise_unitialised_graphs(emitter);
    vyr__initialise_unitialised_graphs(ribbon);

    EXPECT_EQ(Values(stored), (std::vector<float>{7.0f, 9.0f}));
    std::vector<Expected> emitter_table = LoadedEmitterTable();
    // Two values in the table tell ExpectList that the second node is not a copy of the first, so
    // constant easing is not demanded of the stored graph.
    emitter_table[45].values = {7, 9};
    {
        SCOPED_TRACE("effect");
        ExpectList(library, effect->common.graph_list, EffectTable(), true);
        ExpectList(library, effect->common.transform_graph_list, TransformTable(), true);
    }
    {
        SCOPED_TRACE("emitter");
        ExpectList(library, emitter->common.graph_list, emitter_table, true);
        ExpectList(library, emitter->common.transform_graph_list, TransformTable(), true);
    }
    {
        SCOPED_TRACE("ribbon");
        ExpectList(library, ribbon->common.graph_list, LoadedRibbonTable(), true);
    }
}

TEST_F(GraphDefaultTest, FillInGivesEmptyForceWavesTheirProfileAndSkipsMissingOnes) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
    // A force read from a line (empty wave), one without a wave list, one whose wave has nodes.
    ASSERT_NE(vyr__resolve_force_slot(emitter, properties, 2), nullptr);
    vyr__free_library_graph_list(library, properties->forces[1].wave_list);
    // The freed list's slot must not stay in the force, or the fill-in would go to a list that no
    // longer belongs to it. VYR_NONE marks the wave as missing.
    properties->forces[1].wave_list = VYR_NONE;
    vyr_graph_s* kept = &vyr__get_library_graph_list(library, properties->forces[2].wave_list)->graphs.data[0];
    vyr__add_graph_node_values(kept, 0.0f, 3.0f, 0, 0, 3, 0, 3);

    vyr__initialise_unitialised_graphs(emitter);
    const vyr_graph_s* wave = &vyr__get_library_graph_list(library, properties->forces[0].wave_list)->graphs.data[0];
    EXPECT_EQ(Values(wave), (std::vector<float>{1.0f, 1.0f}));
    // The wave's type is a two-node type, yet the single node stays single. A wave that has nodes
    // is neither reset nor refreshed by the fill-in.
    EXPECT_EQ(Values(kept), (std::vector<float>{3.0f}));
    vyr__clear_emitter_forces(emitter);
}

// ------------------------------------------------------------------------------------------------
// One graph
// ------------------------------------------------------------------------------------------------

TEST_F(GraphDefaultTest, ResetClampsItsNodesToTheNewPreset) {
    // The limits must come from the preset being set, not from the one the graph had. The first
    // two cases fail if the old maximum is used, the third if the old one lets the value through,
    // and the last tests the lower limit.
    struct Case {
        vyr_graph_preset from, to;
        float value, expected;
    } cases[] = {
        {0, 13, 300.0f, 300.0f},   // preset 0 would cap at 20
        {0, 8, 1000.0f, 1000.0f},
        {8, 0, 50.0f, 20.0f},      // preset 8 would let 50 through
        {0, 3, -2000.0f, -1080.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        vyr_graph_s graph = test_kit::MakeGraph(c.from, vyr_graph_variation_noise_resolution);
        vyr__add_graph_node_values(&graph, 0.0f, 5.0f, 0, 0, 5, 0, 5);
        // Two old nodes, one far out at frame 900, must both be gone after the reset, which leaves
        // a single value.
        vyr__add_graph_node_values(&graph, 900.0f, 6.0f, 0, 900, 6, 900, 6);
        // The multi-node flag is left out on purpose so that the check below can see the reset add
        // it, while the oscillator flag and its amplitude are expected to survive.
        graph.flags = VYR_GRAPH_OSCILLATOR;
        graph.oscillator.amplitude = 2.0f;
        graph.easing = vyr_easing_smoothstep;
        vyr__reset_graph(&graph, c.value, c.to, true, 0.0f);
        EXPECT_EQ(graph.preset, c.to);
        EXPECT_EQ(Values(&graph), std::vector<float>{c.expected});
        EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_linear);
        // The oscillator stays; the graph is marked multi-node.
        EXPECT_EQ(graph.flags, VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE);
        EXPECT_EQ(graph.oscillator.amplitude, 2.0f);
        vyr__free_graph(&graph);
    }

    // A two-node type's lone default node is held to frame 1 with constant easing.
    vyr_graph_s width = test_kit::MakeGraph(0, vyr_graph_overtime_width);
    // The graph already has its two-node type when it is reset, so the reset itself adds the
    // second node and no separate refresh is called.
    vyr__reset_graph(&width, 3.0f, 26, true, 0.0f);
    EXPECT_EQ(Frames(&width), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Values(&width), (std::vector<float>{3.0f, 3.0f}));
    EXPECT_EQ(width.easing, (uint32_t)vyr_easing_constant);
    EXPECT_EQ(vyr__sample_graph(&width, 0.7f), 3.0f);
    vyr__free_graph(&width);
}

TEST_F(GraphDefaultTest, SpecialPresetsHaveTheirOwnNodeShapes) {
    // Only preset 28 differs between the two resets: the full reset lays out a line from 0 to 1,
    // the node reset puts one node with the given value at frame 0. Presets 22, 35 and 39 ignore
    // the given 0.5, and 34 and 36 to 38 place it at both frames.
    struct Case {
        vyr_graph_preset preset;
        std::vector<float> frames, values;         // vyr__reset_graph
        std::vector<float> node_frames, node_values; // vyr__reset_graph_nodes on a graph of that preset
    } cases[] = {
        {22, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
        {28, {0, 1}, {0, 1}, {0}, {0.5f}},
        {34, {0, 1}, {0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}},
        {35, {0, 1}, {0, 0}, {0, 1}, {0, 0}},
        {36, {0, 1}, {0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}},
        {37, {0, 1}, {0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}},
        {38, {0, 1}, {0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}},
        {39, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
        {26, {0}, {0.5f}, {0}, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset);
        // This type lies outside the two-node range, so a second node can only come from the
        // preset's shape and not from extending a lone node. Preset 26 shows this by staying at
        // one node.
        vyr_graph_s graph = test_kit::MakeGraph(0, vyr_graph_global_amount);
        vyr__reset_graph(&graph, 0.5f, c.preset, true, 0.0f);
        EXPECT_EQ(Frames(&graph), c.frames);
        EXPECT_EQ(Values(&graph), c.values);

        // The node reset keeps the preset, the easing and the cache.
        graph.easing = vyr_easing_in_cubic;
        // A marker that no node here would produce. Finding 42 afterwards proves that the node
        // reset did not recompute the cache, which means the cache need not match the new nodes.
        graph.cache[vyr_cache_start] = _mm_set1_ps(42.0f);
        vyr__reset_graph_nodes(&graph, 0.5f, c.preset, true);
        EXPECT_EQ(Frames(&graph), c.node_frames);
        EXPECT_EQ(Values(&graph), c.node_values);
        EXPECT_EQ(graph.preset, c.preset);
        EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_in_cubic);
        EXPECT_EQ(_mm_cvtss_f32(graph.cache[vyr_cache_start]), 42.0f);
        vyr__reset_graph_nodes(&graph, 0.5f, c.preset, false);
        EXPECT_EQ(vyr__graph_node_count(&graph), 0u);
        vyr__free_graph(&graph);
    }

    // The curve of preset 22 ends in an initialised curved node with its handles as given.
    vyr_graph_s weight = test_kit::MakeGraph(0, vyr_graph_overtime_weight);
    vyr__reset_graph(&weight, 0.0f, 22, true, 0.0f);
    const vyr_attribute_node_s* end = vyr__graph_node(&weight, 1);
    EXPECT_EQ(end->flags, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED);
    EXPECT_EQ(end->left_x, 0.0f);
    EXPECT_EQ(end->left_y, 1.0f);
    EXPECT_EQ(end->right_x, 1.0f);
    EXPECT_EQ(end->right_y, 1.0f);
    // Only the end node carries handles; the start of this curve is a plain node without flags.
    EXPECT_EQ(vyr__graph_node(&weight, 0)->flags, 0u);
    vyr__free_graph(&weight);

    // The bell: both nodes curved and initialised, Bezier sampling, peaking at 1 half way.
    vyr_graph_s bell = test_kit::MakeGraph(0, vyr_graph_overlength_noise_envelope);
    vyr__reset_graph(&bell, 0.0f, 35, true, 0.0f);
    ASSERT_EQ(vyr__graph_node_count(&bell), 2u);
    const vyr_attribute_node_s* a = vyr__graph_node(&bell, 0);
    const vyr_attribute_node_s* b = vyr__graph_node(&bell, 1);
    EXPECT_EQ(a->flags, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED);
    EXPECT_EQ(b->flags, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED);
    // The right handle of the first node and the left handle of the second are the inner control
    // points, at a third and two thirds of the length and both at height 4/3.
    EXPECT_EQ((std::vector<float>{a->left_x, a->left_y, a->right_x, a->right_y}),
              (std::vector<float>{0.0f, 0.0f, 0.33333334f, 1.3333334f}));
    EXPECT_EQ((std::vector<float>{b->left_x, b->left_y, b->right_x, b->right_y}),
              (std::vector<float>{0.6666667f, 1.3333334f, 1.0f, 0.0f}));
    EXPECT_NE(bell.flags & VYR_GRAPH_BEZIER, 0u);
    // The control height is already in the cache straight after the reset, so the reset refreshes
    // the cache itself, unlike the node reset tested above.
    EXPECT_EQ(_mm_cvtss_f32(bell.cache[vyr_cache_control_1]), 1.3333334f);
    // With end heights 0 and both control heights 4/3, the cubic at its middle gives 3/8 * 4/3 +
    // 3/8 * 4/3 = 1. The control points are evenly spaced in x, so half way along the graph is
    // also the middle of the curve. The tolerance allows for rounding of the thirds.
    EXPECT_NEAR(vyr__sample_graph(&bell, 0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(vyr__sample_graph(&bell, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(vyr__sample_graph(&bell, 1.0f), 0.0f, 1e-6f);
    vyr__free_graph(&bell);
}

// Unlike a full reset, this clear changes neither easing nor flags: the graph keeps smoothstep and
// gains or loses no flag bits. Only the nodes are replaced, with the value limited by the preset
// already set.
TEST_F(GraphDefaultTest, ClearToOneKeepsPresetFlagsAndBuckets) {
    vyr_graph_s graph = test_kit::MakeGraph(0, vyr_graph_global_amount, 2);
    for (int i = 0; i < 5; i++) vyr__add_graph_node_values(&graph, i * 100.0f, 1.0f + i, 0, 0, 0, 0, 0);
    graph.flags = VYR_GRAPH_BEZIER | VYR_GRAPH_MULTI_NODE;
    graph.easing = vyr_easing_smoothstep;
    // Taken while five nodes are stored, so the later comparisons show both that the clear frees
    // no bucket and that refilling to five nodes needs no new one.
    const uint32_t buckets = graph.nodes.buckets.size;

    vyr_attribute_node_s* node = vyr__clear_graph_to_one(&graph, 50.0f);
    ASSERT_EQ(vyr__graph_node_count(&graph), 1u);
    // The returned pointer is the node inside the graph, not a copy, so a caller can go on editing
    // it in place.
    EXPECT_EQ(node, vyr__graph_node(&graph, 0));
    EXPECT_EQ(node->frame, 0.0f);
    EXPECT_EQ(node->value, 20.0f); // preset 0's maximum
    EXPECT_EQ(graph.preset, 0u);
    EXPECT_EQ(graph.flags, VYR_GRAPH_BEZIER | VYR_GRAPH_MULTI_NODE);
    EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_smoothstep);
    EXPECT_EQ(graph.nodes.buckets.size, buckets);

    // The kept buckets take new nodes in order.
    for (int i = 1; i < 5; i++) vyr__add_graph_node_values(&graph, i * 10.0f, (float)i, 0, 0, 0, 0, 0);
    EXPECT_EQ(Values(&graph), (std::vector<float>{20, 1, 2, 3, 4}));
    EXPECT_EQ(graph.nodes.buckets.size, buckets);
    vyr__free_graph(&graph);
}

// ------------------------------------------------------------------------------------------------
// Force wave graph
// ------------------------------------------------------------------------------------------------

TEST_F(GraphDefaultTest, ForceWaveIsAConstantOneWithConstantEasing) {
    const uint32_t slot = vyr__add_library_graphs(library, vyr_type_force);
    vyr_graph_s* wave = &vyr__get_library_graph_list(library, slot)->graphs.data[0];
    // The flags and the node are there to be removed: the reset without nodes must clear Bezier
    // and oscillator and drop the value 4, not merely skip adding nodes.
    wave->flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR;
    vyr__add_graph_node_values(wave, 0.0f, 4.0f, 0, 0, 4, 0, 4);

    vyr__reset_force_graphs(library, slot, false);
    EXPECT_EQ(wave->type, (uint32_t)vyr_graph_force_wave);
    EXPECT_EQ(wave->preset, 21u);
    EXPECT_EQ(vyr__graph_node_count(wave), 0u);
    // The wave gets constant easing even while it has no nodes, where the resets of the other
    // lists start from linear.
    EXPECT_EQ(wave->easing, (uint32_t)vyr_easing_constant);
    EXPECT_EQ(wave->flags & (VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR), 0u);

    vyr__reset_force_graphs(library, slot, true);
    EXPECT_EQ(Frames(wave), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Values(wave), (std::vector<float>{1.0f, 1.0f}));
    for (uint32_t i = 0; i < 2; i++) EXPECT_NE(vyr__graph_node(wave, i)->flags & VYR_NODE_CURVES_INITIALISED, 0u);
    EXPECT_EQ(wave->easing, (uint32_t)vyr_easing_constant);
    // An exact comparison: with both nodes in place the wave carries no flags at all, so the
    // multi-node flag must be clear too.
    EXPECT_EQ(wave->flags, 0u);
    vyr_wide_graph_sampler_s sampler;
    vyr__init_wide_graph_sampler(&sampler, wave);
    float lanes[4];
    // The unaligned store is needed because a plain float array has no guaranteed 16-byte
    // alignment. Both samplers are tried at fractions 0 and 1, where picking the wrong
    // neighbouring node would be easiest.
    _mm_storeu_ps(lanes, vyr__sample_wide_graph(&sampler, _mm_setr_ps(0.0f, 0.25f, 0.9f, 1.0f)));
    for (float fraction : {0.0f, 0.1f, 0.5f, 0.99f, 1.0f}) EXPECT_EQ(vyr__sample_graph(wave, fraction), 1.0f) << fraction;
    for (float lane : lanes) EXPECT_EQ(lane, 1.0f);

    // A slot that is not a force list is left alone.
    vyr__reset_force_graphs(library, VYR_NONE, true);
    vyr__reset_force_graphs(library, 9999, true);
    vyr__free_library_graph_list(library, slot);
}

// ------------------------------------------------------------------------------------------------
// Refreshing an effect tree
// ------------------------------------------------------------------------------------------------

TEST_F(GraphDefaultTest, LerpRefreshDescendsOnlyWhenAskedOrFromAFolder) {
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* effect = AddChild(folder, vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_transform_graphs(effect, true);
    vyr__reset_emitter_graphs(emitter, true);
    ASSERT_NE(vyr__add_emitter_force(emitter, vyr_force_wind), nullptr);
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
    vyr_graph_s* global = vyr__get_effect_graph_by_index(effect, 0);
    vyr_graph_s* transform = vyr__get_effect_transform_graph_by_index(effect, 0);
    vyr_graph_s* width = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_width); // a two-node type
    vyr_graph_s* wave = &vyr__get_library_graph_list(library, properties->forces[0].wave_list)->graphs.data[0];

    // Records which of three graphs a refresh touched: the effect's own, the emitter's, and the
    // wave of the emitter's force.
    struct Reached {
        bool effect, emitter, force;
    };
    auto run = [&](vyr_effect_descriptor_s* start, bool recurse) {
        // Each run first undoes what a refresh does, since the cases share the same graphs. The
        // effect's graph loses its multi-node flag, which a refresh puts back; the two-node graphs
        // are cut to one node, which a refresh extends to two.
        global->flags = 0;
        transform->flags = 0;
        vyr__clear_graph_to_one(width, 1.0f);
        vyr__clear_graph_to_one(wave, 1.0f);
        vyr__update_lerp_graphs_of_effect(start, recurse);
        EXPECT_EQ(transform->flags, 0u) << "the transform list is not refreshed";
        return Reached{(global->flags & VYR_GRAPH_MULTI_NODE) != 0, vyr__graph_node_count(width) == 2,
                       vyr__graph_node_count(wave) == 2};
    };
    // Without recursion an effect refreshes only its own list, but an emitter still reaches its
    // force waves, as they belong to the emitter and not to a child. A folder goes down the tree
    // even when recurse is false.
    struct Case {
        vyr_effect_descriptor_s* start;
        bool recurse;
        Reached reached;
    } cases[] = {
        {effect, false, {true, false, false}},
        {effect, true, {true, true, true}},
        {emitter, false, {false, true, true}},
        {folder, false, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start->name.text << " recurse " << c.recurse);
        Reached reached = run(c.start, c.recurse);
        EXPECT_EQ(reached.effect, c.reached.effect);
        EXPECT_EQ(reached.emitter, c.reached.emitter);
        EXPECT_EQ(reached.force, c.reached.force);
    }
    vyr__clear_emitter_forces(emitter);
}

// ------------------------------------------------------------------------------------------------
// Lifetime clears
// ------------------------------------------------------------------------------------------------

TEST_F(GraphDefaultTest, LifetimeClearsReturnTheNewMaximumLife) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_emitter_graphs(emitter, true);
    vyr__reset_ribbon_graphs(ribbon, true);

    // The variation graph still holds its default 0 and the parent's global life is 1, so the
    // maximum is (500 + 0) * 1 = 500.
    EXPECT_EQ(vyr_ClearBaseLifetimeGraph(emitter, 500.0f), 500.0f);
    EXPECT_EQ(vyr_ClearVariationLifetimeGraph(emitter, 250.0f), 750.0f);
    // The result is also stored in the descriptor, not just returned: 500 base plus 250 variation.
    EXPECT_EQ(emitter->common.max_life, 750.0f);
    const vyr_graph_s* base = vyr__get_effect_graph_by_index(emitter, 10);
    EXPECT_EQ(base->preset, 8u);
    EXPECT_EQ(base->type, (uint32_t)vyr_graph_base_life);
    EXPECT_EQ(Values(base), std::vector<float>{500.0f});
    EXPECT_EQ(Values(vyr__get_effect_graph_by_index(emitter, 19)), std::vector<float>{250.0f});

    // The parent's global life multiplies; a value past preset 8's maximum is clamped.
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect, vyr_graph_global_life), 2.0f);
    // The variation of 250 from before is still set, so the maximum is (100 + 250) * 2 = 700.
    EXPECT_EQ(vyr_ClearBaseLifetimeGraph(emitter, 100.0f), 700.0f);
    // The result equals the argument only by coincidence: 200000 is clamped to 100000, and the
    // global life of 2 doubles it again. The stored value checked below tells the two apart.
    EXPECT_EQ(vyr_ClearBaseLifetimeGraph(ribbon, 200000.0f), 200000.0f); // 100000 times 2
    // (100000 + 50) * 2 = 200100, with the base taken from the clamped node.
    EXPECT_EQ(vyr_ClearVariationLifetimeGraph(ribbon, 50.0f), 200100.0f);
    // Ribbon lists hold base life at index 7 and its variation at index 10, where emitter lists
    // use 10 and 19, so the clears must choose the index by descriptor type.
    EXPECT_EQ(Values(vyr__get_effect_graph_by_index(ribbon, 7)), std::vector<float>{100000.0f});
    EXPECT_EQ(Values(vyr__get_effect_graph_by_index(ribbon, 10)), std::vector<float>{50.0f});

    // Not an emitter, or not a descriptor: nothing changes.
    EXPECT_EQ(vyr_ClearBaseLifetimeGraph(effect, 10.0f), 0.0f);
    EXPECT_EQ(vyr_ClearBaseLifetimeGraph(nullptr, 10.0f), 0.0f);
    // Index 10 is where an emitter keeps its base life. The effect's graph there still holds its
    // default 1, so the call did not write through an index meant for another list kind.
    EXPECT_EQ(Values(vyr__get_effect_graph_by_index(effect, 10)), std::vector<float>{1.0f});
}

} // namespace
