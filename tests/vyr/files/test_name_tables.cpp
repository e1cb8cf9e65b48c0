// The name tables: graph types to property names and the graph index table in both directions
// (aliases included), easing and colour-mode names, graph settings and whole graphs as text, force
// graphs from their written names (every failing form), and one property as text per kind. Text
// with numbers is checked under a German locale, whose decimal comma must not reach the text.

#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/comma_locale.h"
#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

// Sets a German locale (decimal comma) for the scope and the "C" locale again after it.
struct GermanNumbers {
    // Stays false when no German locale could be installed. The tests check it first, because
    // under a point locale the number checks would pass without proving anything.
    bool active = false;
    // The locale is process-wide state, so from here on it applies to whatever number formatting
    // the library does, not just to calls made in this file. A failure is kept in active and not
    // reported here.
    GermanNumbers() { active = test_kit::use_comma_decimal_locale(LC_ALL); }
    // Runs on an early return from a failed ASSERT too, so a failing test cannot leave the decimal
    // comma on for the next one. It sets "C" and not the locale that was there before, so two of
    // these must not be nested: the inner one would end the outer one's effect.
    ~GermanNumbers() { setlocale(LC_ALL, "C"); }
};

// A macro and not a function, because ASSERT_TRUE returns from the function it stands in. Within a
// helper it would leave just the helper, and the test body would carry on without the German
// locale.
#define VYR_REQUIRE_GERMAN(german) \
    ASSERT_TRUE((german).active) << COMMA_LOCALE_MISSING

// A library with the graph index table filled, as vyr_BeginVyrelight leaves the context.
class NameTablesTest : public test_kit::LibraryTest {
protected:
    // The base set-up comes first because the table belongs to the current context, which must
    // exist before it can be filled.
    void SetUp() override {
        LibraryTest::SetUp();
        vyr__initialise_graph_indexes();
    }
    // The reverse order of SetUp: the table is freed while vyrCurrentContext can still be reached,
    // and then the base takes the library down.
    void TearDown() override {
        vyrCurrentContext->graph_indexes.free(); // the context's; its end frees it
        LibraryTest::TearDown();
    }
};

// The lookups take a pointer to the string, so callers store the result in a named variable first;
// the address of the returned temporary cannot be taken.
vyr_str_t<256> Key(const char* text) { return vyr_str_t<256>(text); }

// ------------------------------------------------------------------------------------------------
// Graph types and the graph index table
// ------------------------------------------------------------------------------------------------

TEST_F(NameTablesTest, EveryGraphTypeHasItsPropertyName) {
    // The position in this array is the graph type's number, so the order is part of what is
    // checked. The empty entry is type 54, a number inside the range that has no property name,
    // and the last entry, 101, is the end marker, which does have one.
    static const char* const names[102] = {
        "global_life", "global_amount", "global_velocity", "global_noise",
        "global_width", "global_height", "global_weight", "global_roll_spin",
        "global_pitch_spin", "global_yaw_spin", "global_stretch", "global_overall_scale",
        "global_intensity", "global_splatter", "global_emitter_width", "global_emitter_height",
        "global_emitter_depth", "property_emission_pitch", "property_emission_yaw", "property_emission_range",
        "property_splatter", "property_emitter_width", "property_emitter_height", "property_emitter_depth",
        "property_extrusion", "property_arc_size", "property_arc_offset", "base_life",
        "base_amount", "base_velocity", "base_width", "base_height",
        "base_weight", "base_pitch_spin", "base_yaw_spin", "base_roll_spin",
        "variation_life", "variation_amount", "variation_velocity", "variation_width",
        "variation_height", "variation_weight", "variation_path_trajectory_scale", "variation_pitch_spin",
        "variation_yaw_spin", "variation_roll_spin", "variation_noise_resolution", "variation_motion_randomness",
        "overtime_red", "overtime_green", "overtime_blue", "overtime_blendfactor",
        "overtime_heat_response", "overtime_velocity_adjuster", "", "overtime_intensity",
        "overtime_alpha_sharpness", "overtime_curved_alpha", "overtime_gradient_mapper", "overtime_velocity",
        "overtime_width", "overtime_height", "overtime_overall_scale", "overtime_weight",
        "overtime_pitch_spin", "overtime_yaw_spin", "overtime_roll_spin", "overtime_stretch",
        "overtime_velocity_turbulance", "overtime_direction_turbulance", "overtime_direction", "overtime_noise_resolution",
        "overtime_motion_randomness", "overtime_uv_offset_y", "overtime_uv_scale_y", "overtime_clip_offset",
        "overtime_clip_size", "overtime_morph_amount", "overtime_noise_amount", "overtime_noise_scroll",
        "overtime_lag_amount", "overlength_intensity", "overlength_alpha_sharpness", "overlength_curved_alpha",
        "overlength_gradient_map", "overlength_width", "overlength_fixed_angle", "overlength_morph_bias",
        "overlength_noise_envelope", "overlength_lag_profile", "factor_life", "factor_size",
        "factor_velocity", "factor_intensity", "transform_roll", "transform_pitch",
        "transform_yaw", "transform_translate_x", "transform_translate_y", "transform_translate_z",
        "force_wave", "emitterGraphMaxIndex",
    };
    // Each type is passed as a plain number and not by its enum name, so a type inserted in the
    // middle of the enum shows up here as a shift of the names after it.
    for (uint32_t type = 0; type < 102; type++) {
        vyr_str_t<64> name = vyr__graph_type_to_property_string(type);
        EXPECT_STREQ(name.c_str(), names[type]) << "type " << type;
        // The stored length is checked apart from the text: it must equal strlen, thus not count
        // the terminating NUL. For type 54 both are 0.
        EXPECT_EQ(name.characters(), strlen(names[type])) << "type " << type;
    }
    // 54 is the gap inside the range and 102 the first number past it. The large ones must give an
    // empty name as well and not index beyond the table; 0xFFFFFFFF would be -1 if it were taken
    // as signed.
    for (uint32_t type : {54u, 102u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(vyr__graph_type_to_property_string(type).characters(), 0u) << type;
}

TEST_F(NameTablesTest, EveryWrittenNameResolvesToItsListIndex) {
    struct Row {
        const char* name;
        // The position within the graph's own list, not the graph type. base_life is type 27, yet
        // index 10 in the emitter list and 7 in the ribbon list.
        uint32_t index;
    };
    // Lists reuse the same indexes, so an index means nothing without knowing which list it is
    // for: 0 stands for global_life, ribbon_property_splatter and force_wave alike. Aliases are
    // rows of their own with the index of the main name, as global_spin and global_roll_spin both
    // give 7.
    static const Row rows[] = {
        // effect
        {"global_life", 0}, {"global_amount", 1}, {"global_velocity", 2}, {"global_noise", 3},
        {"global_width", 4}, {"global_height", 5}, {"global_weight", 6}, {"global_roll_spin", 7},
        {"global_spin", 7}, {"global_pitch_spin", 8}, {"global_yaw_spin", 9}, {"global_stretch", 10},
        {"global_overall_scale", 11}, {"global_overal_scale", 11}, {"global_intensity", 12},
        {"global_splatter", 13}, {"global_emitter_width", 14}, {"global_emitter_height", 15},
        {"global_emitter_depth", 16},
        // emitter
        {"emitter_property_emission_pitch", 0}, {"emitter_property_emission_yaw", 1},
        {"emitter_property_emission_range", 2}, {"emitter_property_splatter", 3},
        {"emitter_property_emitter_width", 4}, {"emitter_property_emitter_height", 5},
        {"emitter_property_emitter_depth", 6}, {"emitter_property_extrusion", 7},
        {"emitter_property_arc_size", 8}, {"emitter_property_arc_offset", 9}, {"emitter_base_life", 10},
        {"emitter_base_amount", 11}, {"emitter_base_velocity", 12}, {"emitter_base_width", 13},
        {"emitter_base_height", 14}, {"emitter_base_weight", 15}, {"emitter_base_pitch_spin", 16},
        {"emitter_base_yaw_spin", 17}, {"emitter_base_roll_spin", 18}, {"emitter_base_spin", 18},
        {"emitter_variation_life", 19}, {"emitter_variation_amount", 20}, {"emitter_variation_velocity", 21},
        {"emitter_variation_width", 22}, {"emitter_variation_height", 23}, {"emitter_variation_weight", 24},
        {"emitter_variation_path_trajectory_scale", 25}, {"emitter_variation_pitch_spin", 26},
        {"emitter_variation_yaw_spin", 27}, {"emitter_variation_roll_spin", 28}, {"emitter_variation_spin", 28},
        {"emitter_variation_noise_resolution", 29}, {"emitter_variation_motion_randomness", 30},
        {"emitter_overtime_red", 31}, {"emitter_overtime_green", 32}, {"emitter_overtime_blue", 33},
        {"emitter_overtime_blendfactor", 34}, {"emitter_overtime_opacity", 34},
        {"emitter_overtime_velocity_adjuster", 35}, {"emitter_overtime_intensity", 36},
        {"emitter_overtime_alpha_sharpness", 37}, {"emitter_overtime_curved_alpha", 38},
        {"emitter_overtime_heat_response", 39}, {"emitter_overtime_gradient_mapper", 40},
        {"emitter_overtime_velocity", 41}, {"emitter_overtime_width", 42}, {"emitter_overtime_scale", 42},
        {"emitter_overtime_height", 43}, {"emitter_overtime_weight", 44}, {"emitter_overtime_pitch_spin", 45},
        {"emitter_overtime_yaw_spin", 46}, {"emitter_overtime_roll_spin", 47}, {"emitter_overtime_spin", 47},
        {"emitter_overtime_stretch", 48}, {"emitter_overtime_velocity_turbulance", 49},
        {"emitter_overtime_direction_turbulance", 50}, {"emitter_overtime_direction", 51},
        {"emitter_overtime_noise_resolution", 52}, {"emitter_overtime_motion_randomness", 53},
        {"emitter_factor_life", 54}, {"emitter_factor_size", 55}, {"emitter_factor_velocity", 56},
        {"emitter_factor_intensity", 57},
        // emitter (unprefixed)
        {"base_life", 10}, {"base_amount", 11}, {"base_velocity", 12}, {"base_width", 13}, {"base_height", 14},
        {"base_weight", 15}, {"base_pitch_spin", 16}, {"base_yaw_spin", 17}, {"base_roll_spin", 18},
        {"base_spin", 18}, {"variation_life", 19}, {"variation_amount", 20}, {"variation_velocity", 21},
        {"variation_width", 22}, {"variation_height", 23}, {"variation_weight", 24},
        {"variation_path_trajectory_scale", 25}, {"variation_pitch_spin", 26}, {"variation_yaw_spin", 27},
        {"variation_roll_spin", 28}, {"variation_spin", 28}, {"variation_noise_resolution", 29},
        {"variation_motion_randomness", 30}, {"overtime_red", 31}, {"overtime_green", 32}, {"overtime_blue", 33},
        {"overtime_blendfactor", 34}, {"overtime_opacity", 34}, {"overtime_velocity_adjuster", 35},
        {"overtime_intensity", 36}, {"overtime_alpha_sharpness", 37}, {"overtime_curved_alpha", 38},
        {"overtime_heat_response", 39}, {"overtime_gradient_mapper", 40}, {"overtime_velocity", 41},
        {"overtime_width", 42}, {"overtime_scale", 42}, {"overtime_height", 43}, {"overtime_weight", 44},
        {"overtime_pitch_spin", 45}, {"overtime_yaw_spin", 46}, {"overtime_roll_spin", 47}, {"overtime_spin", 47},
        {"overtime_stretch", 48}, {"overtime_velocity_turbulance", 49}, {"overtime_direction_turbulance", 50},
        {"overtime_direction", 51}, {"overtime_noise_resolution", 52}, {"overtime_motion_randomness", 53},
        {"factor_life", 54}, {"factor_size", 55}, {"factor_velocity", 56}, {"factor_intensity", 57},
        // ribbon emitter
        {"ribbon_property_splatter", 0}, {"ribbon_property_emitter_width", 1},
        {"ribbon_property_emitter_height", 2}, {"ribbon_property_emitter_depth", 3},
        {"ribbon_property_extrusion", 4}, {"ribbon_property_arc_size", 5}, {"ribbon_property_arc_offset", 6},
        {"ribbon_base_life", 7}, {"ribbon_base_amount", 8}, {"ribbon_base_width", 9},
        {"ribbon_variation_life", 10}, {"ribbon_variation_amount", 11}, {"ribbon_variation_width", 12},
        {"ribbon_overtime_red", 13}, {"ribbon_overtime_green", 14}, {"ribbon_overtime_blue", 15},
        {"ribbon_overtime_blendfactor", 16}, {"ribbon_overtime_opacity", 16}, {"ribbon_overtime_intensity", 17},
        {"ribbon_overtime_alpha_sharpness", 18}, {"ribbon_overtime_curved_alpha", 19},
        {"ribbon_overtime_gradient_mapper", 20}, {"ribbon_overtime_heat_response", 21},
        {"ribbon_overtime_width", 22}, {"ribbon_overtime_overall_scale", 23},
        {"ribbon_overtime_overal_scale", 23}, {"ribbon_overtime_uv_offset_y", 24},
        {"ribbon_overtime_uv_scale_y", 25}, {"ribbon_overtime_clip_offset", 26},
        {"ribbon_overtime_clip_start", 26}, {"ribbon_overtime_clip_size", 27}, {"ribbon_overtime_clip_end", 27},
        {"ribbon_overtime_morph_amount", 28}, {"ribbon_overtime_noise_amount", 29},
        {"ribbon_overtime_noise_scroll", 30}, {"ribbon_overtime_lag_amount", 31},
        {"ribbon_overlength_intensity", 32}, {"ribbon_overlength_alpha_sharpness", 33},
        {"ribbon_overlength_curved_alpha", 34}, {"ribbon_overlength_gradient_map", 35},
        {"ribbon_overlength_width", 36}, {"ribbon_overlength_fixed_angle", 37},
        {"ribbon_overlength_morph_bias", 38}, {"ribbon_overlength_noise_envelope", 39},
        {"ribbon_overlength_lag_profile", 40},
        // transform
        {"transform_roll", 0}, {"property_emitter_roll", 0}, {"transform_pitch", 1},
        {"property_emitter_pitch", 1}, {"transform_yaw", 2}, {"property_emitter_yaw", 2},
        {"transform_translate_x", 3}, {"keyframe_translate_x", 3}, {"transform_translate_y", 4},
        {"keyframe_translate_y", 4}, {"transform_translate_z", 5}, {"keyframe_translate_z", 5},
        // force
        {"force_wave", 0},
    };
    // Ties this list to the library's constant at compile time: a changed count stops the build
    // until the rows here follow it.
    static_assert(sizeof(rows) / sizeof(rows[0]) == VYR_GRAPH_INDEX_NAME_COUNT, "193 names");
    // Holds std::string and not const char*, so that names are compared by their text and not by
    // their address.
    std::set<std::string> distinct;
    for (const Row& row : rows) {
        distinct.insert(row.name);
        EXPECT_EQ(vyr__get_graph_index_by_name(row.name), row.index) << row.name;
    }
    // A row written twice would keep the count at 193 while hiding a name left out. With 193
    // distinct names that all resolve, and a table of 193 entries below, the table holds exactly
    // these names and no others.
    EXPECT_EQ(distinct.size(), (size_t)VYR_GRAPH_INDEX_NAME_COUNT);
    EXPECT_EQ(vyrCurrentContext->graph_indexes.size(), (uint32_t)VYR_GRAPH_INDEX_NAME_COUNT);

    // The match is exact and case-sensitive, and prefixes are not stripped: "emitter_" does not go
    // with an effect's name, and the ribbon list has no velocity graph. The number after
    // force_wave is not part of a table name either; the force lookup has to cut it off first.
    for (const char* unknown : {"", "global_lifee", "GLOBAL_LIFE", "emitter_global_life", "ribbon_base_velocity", "force_wave_0"})
        EXPECT_EQ(vyr__get_graph_index_by_name(unknown), VYR_NONE) << unknown;
    // Null gives the same answer as an unknown name. It has to be VYR_NONE and not 0, since 0 is a
    // valid index.
    EXPECT_EQ(vyr__get_graph_index_by_name(nullptr), VYR_NONE);

    // Filling it again (a second start) changes nothing.
    vyr__initialise_graph_indexes();
    // An unchanged size shows that a second fill meets the names already there and does not add
    // them again.
    EXPECT_EQ(vyrCurrentContext->graph_indexes.size(), (uint32_t)VYR_GRAPH_INDEX_NAME_COUNT);
    EXPECT_EQ(vyr__get_graph_index_by_name("global_spin"), 7u);
}

// The other direction: each graph of each list, named as the text writes its type, is found at its
// own list index.
TEST_F(NameTablesTest, EveryListGraphIsFoundUnderItsTypeName) {
    // One run of list indexes together with the prefix under which their names are written.
    struct List {
        uint32_t kind;
        uint32_t count;
        const char* prefix;
        uint32_t first; // first index written under this prefix
    };
    // The emitter list appears twice because its graphs from index 10 on can be written with or
    // without "emitter_". Indexes 0 to 9, the property graphs, are in the table with the prefix
    // alone, so the unprefixed run starts at 10.
    const List lists[] = {
        {vyr_type_effect, VYR_EFFECT_GRAPH_COUNT, "", 0},
        {vyr_type_emitter, VYR_EMITTER_GRAPH_COUNT, "emitter_", 0},
        {vyr_type_emitter, VYR_EMITTER_GRAPH_COUNT, "", 10}, // base, variation, over-life and factor graphs
        {vyr_type_ribbon_emitter, VYR_RIBBON_GRAPH_COUNT, "ribbon_", 0},
        {vyr_type_transform, VYR_TRANSFORM_GRAPH_COUNT, "", 0},
        {vyr_type_force, VYR_FORCE_GRAPH_COUNT, "", 0},
    };
    uint32_t checked = 0;
    for (const List& list : lists) {
        for (uint32_t index = list.first; index < list.count; index++) {
            // A round trip: list index to graph type, type to property name, and prefix plus name
            // back to an index. Ribbon index 7, for example, should give base_life, then
            // "ribbon_base_life", then 7 again. It breaks if the order of a list and the order of
            // the name table drift apart.
            uint32_t type = vyr__graph_type_of_list_index(list.kind, index);
            // The name comes back as a temporary. It is copied into the std::string before the
            // statement ends, so name stays valid for the lookup and the failure message.
            std::string name = std::string(list.prefix) + vyr__graph_type_to_property_string(type).c_str();
            EXPECT_EQ(vyr__get_graph_index_by_name(name.c_str()), index) << name;
            checked++;
        }
    }
    // Guards against a loop that silently covers too little. 48 is the unprefixed emitter run, 58
    // - 10. The sum is 171; the other 22 of the 193 names are aliases, which this direction does
    // not produce.
    EXPECT_EQ(checked, 17u + 58u + 48u + 41u + 6u + 1u);
}

// Uses TEST and not the fixture, since it has to start and end the library itself.
TEST(NameTablesLifecycle, BeginFillsTheIndexTableAndEndFreesIt) {
    // The test needs to start without a context, so one left behind by an earlier test stops it
    // here and does not confuse the checks below.
    ASSERT_EQ(vyr_GetContext(), nullptr);
    vyr_storage_s* context = vyr_BeginVyrelight(1, 16u << 20, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->graph_indexes.size(), (uint32_t)VYR_GRAPH_INDEX_NAME_COUNT);
    // An alias, and the last entry it could be confused with is its main name, clip_size, also 27:
    // starting the library must fill in the aliases too.
    EXPECT_EQ(vyr__get_graph_index_by_name("ribbon_overtime_clip_end"), 27u);
    // Capturing begins just before the shutdown, so output from the start-up or the lookups does
    // not end up in the compared text.
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // The whole output is compared, so one more line printed at shutdown fails the test. Fetching
    // the text also ends the capture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vyrelight.\n");
    // The context pointer above is no longer used after the end; the lookup goes through the
    // library, which must notice that there is no current context and not read a freed table.
    EXPECT_EQ(vyr__get_graph_index_by_name("global_life"), VYR_NONE) << "no context, no table";
}

// ------------------------------------------------------------------------------------------------
// Display names
// ------------------------------------------------------------------------------------------------

TEST_F(NameTablesTest, EasingAndColourInterpolationNames) {
    struct Row {
        uint32_t value;
        const char* name;
    };
    // The values with a name are not contiguous: 0, 4 to 6 and 16 to 18. The numbers just beside
    // these runs are tested as well, and they must give an empty string.
    const Row easings[] = {{0, "Constant"}, {1, ""}, {2, ""}, {3, ""}, {4, "Ease In Quad"}, {5, "Ease Out Quad"},
                           {6, "Ease In Out Cubic"}, {7, ""}, {15, ""}, {16, "Linear"}, {17, "Smooth Step"},
                           {18, "Ease Out In Cubic"}, {19, ""}, {0xFFFFFFFF, ""}};
    for (const Row& row : easings) EXPECT_STREQ(vyr__graph_sampling_type_to_string(row.value).c_str(), row.name) << row.value;
    // Unlike the easings, a colour mode out of range gives the word "Unknown" and not an empty
    // string, so callers cannot use one test for both.
    const Row modes[] = {{0, "Linear SRGB"}, {1, "OKLCH"}, {2, "HSL"}, {3, "Linear RGB"}, {4, "Unknown"}, {0xFFFFFFFF, "Unknown"}};
    for (const Row& row : modes) EXPECT_STREQ(vyr__get_color_interpolation_as_string(row.value).c_str(), row.name) << row.value;
}

// ------------------------------------------------------------------------------------------------
// Graphs as text
// ------------------------------------------------------------------------------------------------

// A node with explicit handles and flags, appended as the graph stores it.
void PushNode(vyr_graph_s* graph, float frame, float value, uint32_t flags, float lx, float ly, float rx, float ry) {
    vyr_attribute_node_s node = test_kit::HandleNode(frame, value, flags, lx, ly, rx, ry);
    // Read before push_back, when the size is still the position the new node will take: 0 for the
    // first node, 1 for the second.
    node.index = graph->nodes.size;
    // The id comes from the graph's counter and not from the position, and the counter moves on
    // with each node, so two nodes pushed here do not share an id.
    node.id = graph->node_id_counter++;
    graph->nodes.push_back(node);
}

TEST_F(NameTablesTest, GraphSettingsAsText) {
    GermanNumbers german;
    VYR_REQUIRE_GERMAN(german);
    vyr_graph_s graph = test_kit::MakeGraph(0, vyr_graph_overtime_red);
    graph.easing = 17;
    graph.flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE;
    graph.oscillator_type = 2;
    // In the order frequency, amplitude, x offset, y offset. All four are exact in binary, so the
    // six decimals in the expected text are free of rounding.
    graph.oscillator = {1.5f, -0.25f, 3.0f, 0.125f};
    struct Row {
        const char* key;
        const char* set; // every flag set
        const char* clear; // no flag set
    };
    // The three flag settings are written as the masked bit and not as 0 or 1: multi_node gives
    // "4" and enable_oscillator "2", so a reader has to test for non-zero. The other settings do
    // not depend on the flags; the oscillator's values are written even while it is switched off.
    // A key that is not a graph setting gives an empty string.
    const Row rows[] = {
        {"easing_type", "17", "17"},
        {"enable_oscillator", "2", "0"},
        {"use_bezier_sampling", "1", "0"},
        {"multi_node", "4", "0"},
        {"oscillator_type", "2", "2"},
        {"oscillator_frequency", "1.500000", "1.500000"},
        {"oscillator_amplitude", "-0.250000", "-0.250000"},
        {"oscillator_offset_x", "3.000000", "3.000000"},
        {"oscillator_offset_y", "0.125000", "0.125000"},
        {"sampling_type", "", ""},
        {"name", "", ""},
        {"", "", ""},
    };
    // Two passes over the same graph, with just the flags changed, so a difference between the set
    // and clear columns can come from nothing else.
    for (bool flags : {true, false}) {
        graph.flags = flags ? VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE : 0;
        for (const Row& row : rows) {
            vyr_str_t<256> key = Key(row.key);
            EXPECT_STREQ(vyr__get_graph_property_as_string(&graph, &key).c_str(), flags ? row.set : row.clear) << row.key;
        }
    }
    // Reached even after a mismatch above, since EXPECT records a failure and carries on.
    vyr__free_graph(&graph);
}

TEST_F(NameTablesTest, GraphAsNodeLinesWithAndWithoutItsName) {
    GermanNumbers german;
    VYR_REQUIRE_GERMAN(german);
    vyr_graph_s graph = test_kit::MakeGraph(0, vyr_graph_base_life);
    vyr_stream_s empty = vyr__get_graph_as_string(nullptr, &graph, true);
    EXPECT_EQ(empty.size, 0u) << "a graph without nodes gives an empty stream";
    // The stream belongs to the caller, who frees each one, the empty one included.
    empty.Free();

    PushNode(&graph, 0.0f, 2000.0f, 0, 0.0f, 2000.0f, 0.5f, 2000.0f);
    // Two flags are set here, but the expected text has a plain 1 in that column, so the combined
    // flag value is not what gets written.
    PushNode(&graph, 1500.5f, -12.25f, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 1000.0f, -3.0f, 1600.0f, -20.125f);
    vyr_stream_s named = vyr__get_graph_as_string(nullptr, &graph, true);
    ASSERT_NE(named.data, nullptr);
    // The fields are name, frame, value, curve flag, then the x and y of the left handle and of
    // the right one. The comma separates fields, which is why a decimal comma would ruin the line:
    // 2000,000000 would read as two fields. Each line ends in a newline, the last one too.
    EXPECT_STREQ(named.data,
                 "base_life,0.000000,2000.000000,0,0.000000,2000.000000,0.500000,2000.000000\n"
                 "base_life,1500.500000,-12.250000,1,1000.000000,-3.000000,1600.000000,-20.125000\n");
    named.Free();
    vyr_stream_s bare = vyr__get_graph_as_string(nullptr, &graph, false);
    ASSERT_NE(bare.data, nullptr);
    // Without the name its comma goes as well, so a line starts directly with the frame.
    EXPECT_STREQ(bare.data,
                 "0.000000,2000.000000,0,0.000000,2000.000000,0.500000,2000.000000\n"
                 "1500.500000,-12.250000,1,1000.000000,-3.000000,1600.000000,-20.125000\n");
    bare.Free();
    // A null graph is answered like one without nodes, with size 0.
    EXPECT_EQ(vyr__get_graph_as_string(nullptr, nullptr, true).size, 0u);
    vyr__free_graph(&graph);
}

// ------------------------------------------------------------------------------------------------
// Force graphs from their written names
// ------------------------------------------------------------------------------------------------

TEST_F(NameTablesTest, ForceGraphsResolveOnlyFromWellFormedNames) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
    // Three forces, but just 0 and 2 get a graph list. Force 1 lies within the count without one,
    // which is a case of its own in the rows below.
    properties->force_count = 3;
    properties->forces[0].wave_list = vyr__add_library_graphs(library, vyr_type_force);
    properties->forces[2].wave_list = vyr__add_library_graphs(library, vyr_type_force);
    properties = vyr__get_particle_emitter_properties(emitter); // the graph lists do not move it, but look again
    // The addresses are taken after both lists have been added, so no addition comes between
    // taking them and comparing them.
    vyr_graph_s* wave0 = &vyr__get_library_graph_list(library, properties->forces[0].wave_list)->graphs.data[0];
    vyr_graph_s* wave2 = &vyr__get_library_graph_list(library, properties->forces[2].wave_list)->graphs.data[0];

    struct Row {
        const char* name;
        vyr_graph_s* expected;
    };
    // A name is split at its last underscore: the left part is looked up in the index table, the
    // digits on the right choose the force. "force_wave_2" gives index 0 in the list of force 2;
    // leading zeros do not matter. The number must lie below the force count, and the index must
    // lie within that force's list.
    const Row rows[] = {
        {"force_wave_0", wave0},
        {"force_wave_2", wave2},
        {"force_wave_002", wave2},
        {"global_life_0", wave0},          // any table name of index 0 names the one wave graph
        {"force_wave_1", nullptr},         // that force has no graph list
        {"force_wave_3", nullptr},         // at the force count
        {"force_wave_8", nullptr},
        {"force_wave_4294967296", nullptr}, // 2^32: must not wrap round to force 0
        {"force_wave_18446744073709551616", nullptr}, // 2^64
        {"force_wave_", nullptr},          // ends in its underscore
        {"_0", nullptr},                   // begins with its only underscore
        {"forcewave0", nullptr},           // no underscore
        {"force_wave_0a", nullptr},        // not only digits after it
        {"force_wave_-1", nullptr},
        {"force_wave_ 0", nullptr},
        {"unknown_0", nullptr},            // not in the table
        {"base_width_0", nullptr},         // index 13: past the force list's one graph
        {"", nullptr},
    };
    for (const Row& row : rows) {
        vyr_str_t<256> name = Key(row.name);
        // Compares addresses: the result must be the library's own graph, so that changes made
        // through it reach the force, and not a copy.
        EXPECT_EQ(vyr__get_force_graph_from_saved_name(emitter, &name), row.expected) << row.name;
    }

    vyr_str_t<256> good = Key("force_wave_0");
    // The name is one that works for the emitter, so a null result here can be due to nothing but
    // the kind of descriptor.
    for (vyr_effect_descriptor_s* other : {effect, ribbon, folder}) EXPECT_EQ(vyr__get_force_graph_from_saved_name(other, &good), nullptr);
    EXPECT_EQ(vyr__get_force_graph_from_saved_name(nullptr, &good), nullptr);
    EXPECT_EQ(vyr__get_force_graph_from_saved_name(emitter, nullptr), nullptr);

    // A damaged record: a force count past the eight slots and a list slot past the library's lists.
    properties->force_count = 200;
    // Slot 7 is the last of the eight, so this write stays inside the array; the bad value is the
    // list number, not the place it is stored.
    properties->forces[7].wave_list = 9999;
    // Each name is below the damaged count of 200, so the count check lets all three through.
    // Force 7 has to be stopped by the check on the list number, 8 and 199 by the limit of eight
    // slots.
    for (const char* name : {"force_wave_7", "force_wave_8", "force_wave_199"}) {
        vyr_str_t<256> key = Key(name);
        EXPECT_EQ(vyr__get_force_graph_from_saved_name(emitter, &key), nullptr) << name;
    }
    // A name filling all 256 bytes without a terminating NUL is read only up to its last byte.
    vyr_str_t<256> full;
    memset(full.text, '7', sizeof(full.text));
    // Copies the 11 characters without their NUL, leaving 245 sevens behind the prefix. The name
    // thus looks well formed, and its number is far beyond any force count.
    memcpy(full.text, "force_wave_", 11);
    full.length = 256;
    EXPECT_EQ(vyr__get_force_graph_from_saved_name(emitter, &full), nullptr);
    // Puts back a valid count and an empty slot 7 before the fixture takes the library down with
    // this record in it.
    properties->force_count = 3;
    properties->forces[7].wave_list = VYR_NONE;
}

// ------------------------------------------------------------------------------------------------
// One property as text
// ------------------------------------------------------------------------------------------------

TEST_F(NameTablesTest, PropertyAsTextByKind) {
    GermanNumbers german;
    VYR_REQUIRE_GERMAN(german);
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_str_t<256> key;
    key = Key("emission_direction");
    // Negative on purpose: printed as unsigned, -2 would come out as 4294967294.
    vyr__assign_effector_property_int(emitter, &key, -2);
    key = Key("layer");
    vyr__assign_effector_property_u32(emitter, &key, 2);
    key = Key("warmup_time");
    // Exact in binary, and above a thousand, so a grouping mark would show in the text as well as
    // a decimal comma.
    vyr__assign_effector_property(emitter, &key, -1234.5f);
    key = Key("single");
    vyr__assign_effector_property_bool(emitter, &key, true);
    // The largest 64-bit value, 2^64 - 1: printed as signed it would read -1, and a detour through
    // a double would lose digits.
    vyr__get_shared_emitter_properties(emitter)->image_hash = 18446744073709551615ull;
    // A hash of zero is still a value and has to read "0"; the empty string is kept for properties
    // that give no text.
    vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash = 0;

    struct Row {
        vyr_effect_descriptor_s* descriptor;
        const char* key;
        const char* text;
    };
    // Descriptor and key decide together: "layer" has text for the emitter and none for the
    // folder, while "name" works for both. zoom, animation_flags and random_color are not assigned
    // in this test, so their rows also pin the values that a newly added effect or emitter starts
    // with.
    const Row rows[] = {
        {emitter, "name", "Sparks"},                            // text
        {emitter, "emission_direction", "-2"},                 // i32
        {emitter, "layer", "2"},                               // u32
        {emitter, "warmup_time", "-1234.500000"},              // f32, with a point in every locale
        {emitter, "single", "1"},                              // bool
        {emitter, "random_color", "0"},
        {emitter, "image_hash", "18446744073709551615"},       // u64
        {emitter, "paired_emitter_hash", "0"},
        {effect, "zoom", "1.000000"},
        {effect, "animation_flags", "4"},                      // only bit 4 is answered
        {emitter, "frames", ""},                               // an effect's setting
        {emitter, "version", ""},                              // setter only
        {emitter, "no_such_property", ""},
        {folder, "name", "Folder"},
        {folder, "layer", ""},
    };
    for (const Row& row : rows) {
        vyr_str_t<256> k = Key(row.key);
        EXPECT_STREQ(vyr__get_property_as_string(row.descriptor, &k).c_str(), row.text) << row.key;
    }
}

} // namespace
