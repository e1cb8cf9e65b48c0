// Graph type predicates and change tiers over every type 0..101 (and a few numbers past the last
// type), each checked against its own set written out here from the type tables.

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyrelight.h"

namespace {

// A set of types from single types and inclusive ranges {first, last}.
std::set<uint32_t> Types(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    std::set<uint32_t> types;
    for (const auto& range : ranges) {
        // Both ends belong to the range, so {55, 93} adds 39 types. The last type must lie below
        // 0xFFFFFFFF, because t <= last would otherwise hold for any t.
        for (uint32_t t = range.first; t <= range.second; t++) types.insert(t);
    }
    return types;
}

// Lets a single type stand among ranges: One(100) is {100, 100}, for which the loop in Types runs
// once.
std::pair<uint32_t, uint32_t> One(uint32_t type) { return {type, type}; }

// Adapts a predicate that takes a graph to the plain type signature of Predicate::test. The type
// is written after vyr__init_graph, so the initialisation cannot overwrite it.
bool OnGraph(bool (*predicate)(const vyr_graph_s*), uint32_t type) {
    vyr_graph_s graph;
    vyr__init_graph(&graph, 8);
    graph.type = type;
    return predicate(&graph);
}

// One table row. The test pointer takes a library function directly or a lambda without captures,
// which converts to a function pointer, so the graph forms and the type forms run through the same
// loop.
struct Predicate {
    const char* name;
    bool (*test)(uint32_t type);
    std::set<uint32_t> members;
};

TEST(GraphTypes, EveryPredicateHoldsExactlyForItsTypes) {
    // The graph form and the type form of one predicate can disagree, so each has its own set.
    // Type 53 is outside the set of is_overtime_graph but inside that of is_overtime_graph_type,
    // and for type 71 it is the other way round.
    const std::vector<Predicate> predicates = {
        {"is_lerp_graph", [](uint32_t t) { return OnGraph(vyr__is_lerp_graph, t); }, Types({{55, 93}, One(100)})},
        {"is_lerp_graph_type", vyr__is_lerp_graph_type, Types({{55, 93}, One(100)})},
        {"is_gpu_graph_type", vyr__is_gpu_graph_type, Types({{55, 93}})},
        {"is_overtime_graph", [](uint32_t t) { return OnGraph(vyr__is_overtime_graph, t); },
         Types({{48, 52}, {54, 80}})},
        {"is_overtime_graph_type", vyr__is_overtime_graph_type, Types({{48, 70}, {72, 80}})},
        {"is_overtime_percentage_graph_type", vyr__is_overtime_percentage_graph_type,
         Types({{48, 52}, {54, 69}, {71, 80}})},
        {"is_overtime_graph_that_does_affect_position",
         [](uint32_t t) { return OnGraph(vyr__is_overtime_graph_that_does_affect_position, t); },
         Types({One(59), One(63), One(68), One(71), One(72)})},
        {"is_overlength_graph", [](uint32_t t) { return OnGraph(vyr__is_overlength_graph, t); }, Types({{81, 89}})},
        {"is_factor_graph", [](uint32_t t) { return OnGraph(vyr__is_factor_graph, t); }, Types({{90, 93}})},
        {"is_color_graph_type", vyr__is_color_graph_type, Types({{48, 52}})},
        {"is_global_graph_type", vyr__is_global_graph_type, Types({{0, 16}})},
        {"is_global_percentage_graph_type", vyr__is_global_percentage_graph_type, Types({{0, 16}})},
        {"is_transform_graph_type", vyr__is_transform_graph_type, Types({{94, 99}})},
        {"is_angle_graph_type", vyr__is_angle_graph_type,
         Types({{17, 19}, {25, 26}, {33, 35}, {43, 45}, {94, 96}})},
        {"is_angle_graph", [](uint32_t t) { return OnGraph(vyr__is_angle_graph, t); },
         Types({{17, 19}, {25, 26}, {33, 35}, {43, 45}, One(70), One(86), {94, 96}})},
        {"is_angle_overtime_graph_type", vyr__is_angle_overtime_graph_type, Types({One(70)})},
        {"is_everythine_else_graph_type", vyr__is_everythine_else_graph_type,
         Types({{20, 24}, {27, 32}, {36, 42}, One(46), One(47), {81, 93}, {97, 101}})},
    };
    ASSERT_EQ(predicates.size(), 17u); // 14 predicates, three of them in a graph and a type form
    for (const Predicate& p : predicates) {
        for (uint32_t type = 0; type <= 101; type++) {
            // Comparing for equality catches both a member the predicate misses and a type it
            // wrongly accepts.
            EXPECT_EQ(p.test(type), p.members.count(type) == 1) << p.name << " of type " << type;
        }
        for (uint32_t type : {102u, 1000u, 0xFFFFFFFFu}) EXPECT_FALSE(p.test(type)) << p.name << " of type " << type;
    }
}

TEST(GraphTypes, ChangeTierOfEveryType) {
    const std::vector<std::pair<vyr_change_tier, std::set<uint32_t>>> tiers = {
        {vyr_change_tier_refresh, Types({One(51), One(52), One(56), One(57), One(58), {75, 84}, One(87), One(88), One(89)})},
        {vyr_change_tier_refresh_and_redraw, Types({One(12), One(53), One(55), One(59), One(60), One(61), One(62), One(64), One(65), One(67), One(73),
                   One(74), One(86)})},
        {vyr_change_tier_restart, Types({One(0), One(1)})},
        {vyr_change_tier_restart_when_single, Types({{2, 11}, {13, 50}, One(54), One(63), One(66), {68, 72}, One(85), {90, 99}, {100, 101}})},
    };
    for (uint32_t type = 0; type <= 101; type++) {
        // -1 means that no tier has claimed the type yet. The check inside the loop catches a type
        // listed twice and the one after it a type listed nowhere, so the four sets must split
        // 0..101 without overlap or gap.
        int expected = -1;
        for (const auto& tier : tiers) {
            if (tier.second.count(type)) {
                EXPECT_EQ(expected, -1) << "type " << type << " is in two tiers";
                expected = (int)tier.first;
            }
        }
        ASSERT_NE(expected, -1) << "type " << type << " has no tier";
        EXPECT_EQ(vyr__get_graph_change_tier(type, false), (vyr_change_tier)expected) << "type " << type;
        // The flag matters for the transform types 94 to 99 alone: type 94 goes from tier 4 to
        // tier 1, while type 93 stays at 4 with or without it.
        const int with_flag = (type >= 94 && type <= 99) ? 1 : expected;
        EXPECT_EQ(vyr__get_graph_change_tier(type, true), (vyr_change_tier)with_flag) << "type " << type << " (transform)";
    }
    // Plain numbers here pin the values of the tiers themselves, which a comparison against the
    // enum names would not notice changing.
    EXPECT_EQ(vyr__get_graph_change_tier(96, true), 1u);
    EXPECT_EQ(vyr__get_graph_change_tier(96, false), 4u);
    // Numbers past the last type fall into tier 4, and the flag does not move them.
    for (uint32_t type : {102u, 5000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(vyr__get_graph_change_tier(type, false), 4u);
        EXPECT_EQ(vyr__get_graph_change_tier(type, true), 4u);
    }
}

} // namespace
