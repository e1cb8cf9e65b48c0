// The insight reports: the graph tests (NaN, curved handles, oscillators, default ramps), the graph
// descriptions, and for each insight a descriptor that triggers it and one that does not, for
// effects, particle emitters and ribbon emitters; names with Markdown brackets stay one link.
#include <math.h>

#include <functional>
#include <string>

#include "help/markdown.h"
#include "editor/history_fixture.h"
#include "insights/insights.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// A graph of its own: nodes at frames 0, 1, 2 ... with the given values.
struct TestGraph {
    // The constructor gives this graph its node storage and the destructor takes it back, so a
    // TestGraph is kept as a local and code under test gets the address of this member. A pointer
    // handed to an InsightInputs must not outlive the TestGraph.
    vyr_graph_s graph;
    // Initialises the graph, then sets easing and flags, then appends one node for each value,
    // counting frames up from 0. The list {1, 3, -1, 0} gives nodes at frames 0 to 3. An empty
    // list leaves a graph with no nodes. Oscillator settings are not parameters: a caller that
    // passes VYR_GRAPH_OSCILLATOR must still set frequency and amplitude itself.
    TestGraph(std::initializer_list<float> values, uint32_t easing = vyr_easing_linear, uint32_t flags = 0) {
        vyr__init_graph(&graph, VYR_GRAPH_BUCKET_SIZE);
        graph.easing = easing;
        graph.flags = flags;
        float frame = 0.0f;
        for (float v : values) {
            // Written after the append, which clamps to the graph's range.
            vyr_attribute_node_s* node = vyr__append_graph_node_values(&graph, frame++, v, 0, 0.0f, v, 0.0f, v);
            // The two handle heights are written along with the value. If they kept what the
            // append stored, a clamped handle could differ from its node, and a curved graph would
            // then bend where the test expects it flat.
            node->value = node->left_y = node->right_y = v;
        }
    }
    // Pairs with vyr__init_graph in the constructor, so the blocks are back before the fixture's
    // TearDown counts up what is still in use.
    ~TestGraph() { vyr__free_graph(&graph); }
};

using InsightGraphTest = HistoryTest;

// Runs four graph predicates over one table, so each row shows how they differ for the same graph.
// An empty graph has no values yet counts as the default, a single node of 0 has no values and is
// not the default of 1, and the ramp check looks for nodes going from 0 to 1 whatever the easing
// is.
TEST_F(InsightGraphTest, ChangesHasValuesDefaultsAndRampsAsTables) {
    // A const float is not usable as a constant expression, so the lambdas that need this value
    // capture it by copy.
    const float nan = NAN;
    struct Case {
        const char* what;
        // Builds the case's graph in place, starting from an initialised graph without nodes. It
        // is a std::function because some of the lambdas capture nan and so have no plain function
        // pointer.
        std::function<void(vyr_graph_s*)> make;
        // The expected answers, in the order the loop below asks for them: GraphChangesOvertime,
        // GraphHasValues, GraphIsDefault against 1, and GraphIsDefaultRamp from 0 to 1.
        bool changes, has_values, default_at_1, ramp_0_1;
    } kCases[] = {
        {"no nodes", [](vyr_graph_s*) {}, false, false, true, false},
        {"one node of 1", [](vyr_graph_s* g) { vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1); }, false, true, true, false},
        {"one node of 0", [](vyr_graph_s* g) { vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0); }, false, false, false, false},
        {"a ramp from 0 to 1", [](vyr_graph_s* g) {
             // Both handles sit at the node's own height here and on the next node, so the ramp is
             // described by its nodes alone.
             vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, true},
        {"a ramp under the constant easing", [](vyr_graph_s* g) {
             // Under the constant easing the graph is expected to answer like its first node
             // alone. That node is 0, so the graph neither changes nor has values, as in the row
             // with one node of 0. The ramp check still says yes, because the nodes themselves run
             // from 0 to 1.
             g->easing = vyr_easing_constant;
             vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, false, false, true},
        {"two equal nodes with an oscillator", [](vyr_graph_s* g) {
             // The nodes are equal, so any change must come from the oscillator. With a frequency
             // of 2 and an amplitude of 0.5 the graph counts as changing, and for the same reason
             // it is no longer the default although both nodes are 1.
             g->flags = VYR_GRAPH_OSCILLATOR;
             g->oscillator.frequency = 2.0f;
             g->oscillator.amplitude = 0.5f;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"an oscillator of NaN amplitude counts as on", [nan](vyr_graph_s* g) {
             g->flags = VYR_GRAPH_OSCILLATOR;
             g->oscillator.frequency = 2.0f;
             // NaN makes "amplitude > 0" false but "amplitude != 0" true. The row expects the
             // oscillator to count as on, so a rewrite of the check to an ordered comparison would
             // turn this case round.
             g->oscillator.amplitude = nan;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"an oscillator of amplitude 0", [](vyr_graph_s* g) {
             g->flags = VYR_GRAPH_OSCILLATOR;
             // The amplitude is left as vyr__init_graph set it, which the case takes to be 0. The
             // flag and a frequency are then not enough: the graph is treated as two flat nodes of
             // 1, unchanging and at its default.
             g->oscillator.frequency = 2.0f;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, true, true, false},
        {"equal nodes with a raised handle on a curved graph", [](vyr_graph_s* g) {
             // Both nodes are 1, but the first one's right handle is raised to 2, so the curve
             // leaves 1 between them. Comparing node values alone would miss this, which is why
             // the expected answers are "changes" and "not the default".
             g->flags = VYR_GRAPH_BEZIER;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0.3f, 2.0f);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"the same handle on a straight graph", [](vyr_graph_s* g) {
             // The same nodes and handle without VYR_GRAPH_BEZIER: the handle has no effect on a
             // straight graph, so it stays flat at 1 and the answers go back to those of a default
             // graph.
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0.3f, 2.0f);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, true, true, false},
        {"a NaN node differs from its neighbour", [nan](vyr_graph_s* g) {
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             // NaN compares unequal to 1 and to itself, so the pair counts as a change, and a NaN
             // node does not pass for the default or for the end of the ramp.
             vyr__append_graph_node_values(g, 1, nan, 0, 0, nan, 0, nan);
         }, true, true, false, false},
    };
    for (const Case& c : kCases) {
        // A new graph without nodes for each row, so flags, easing or oscillator settings from one
        // case do not carry over to the next.
        TestGraph graph({});
        c.make(&graph.graph);
        // The checks are EXPECT rather than ASSERT, so one wrong answer still leaves the other
        // three to be reported, each with the row's description.
        EXPECT_EQ(GraphChangesOvertime(&graph.graph), c.changes) << c.what;
        EXPECT_EQ(GraphHasValues(&graph.graph), c.has_values) << c.what;
        EXPECT_EQ(GraphIsDefault(&graph.graph, 1.0f), c.default_at_1) << c.what;
        EXPECT_EQ(GraphIsDefaultRamp(&graph.graph, 0.0f, 1.0f), c.ramp_0_1) << c.what;
    }
}

// Pins the wording chosen for each course of a graph. Different ends give "starts at ... and ends
// at", with a peak or a dip named when an inner node goes beyond both ends. Equal ends give
// "starts and ends at", followed by rising, dropping or swinging. Numbers have two decimals, and
// the suffix follows the first number only.
TEST_F(InsightGraphTest, DescriptionsOfAGraphsCourse) {
    struct Case {
        // An initializer_list does not own its numbers. Here the backing arrays live as long as
        // kCases because the table is initialised directly from braces; a Case filled from a
        // temporary list elsewhere would be left pointing at dead storage.
        std::initializer_list<float> values;
        const char* suffix;
        // Multiplies the graph's values before they are printed: two nodes of 0.5 at a scale of 2
        // are described as 1.00 degrees.
        float scale;
        const char* expected;
    } kCases[] = {
        {{0.0f, 1.0f}, "", 1.0f, "starts at 0.00 and ends at 1.00"},
        {{1.0f, 3.0f, -1.0f, 0.0f}, " units", 1.0f, "starts at 1.00 units, peaks at 3.00, dips to -1.00 and ends at 0.00"},
        {{0.0f, 2.0f, 0.0f}, "", 1.0f, "starts and ends at 0.00, rising to 2.00 in between"},
        {{1.0f, -1.0f, 1.0f}, "", 1.0f, "starts and ends at 1.00, dropping to -1.00 in between"},
        {{1.0f, 2.0f, -2.0f, 1.0f}, "", 1.0f, "starts and ends at 1.00, swinging between -2.00 and 2.00 in between"},
        {{0.5f, 0.5f}, " degrees", 2.0f, "starts and ends at 1.00 degrees"},
        {{100.0f, 100.4f}, "", 1.0f, "starts and ends at 100.00"}, // within half a percent
    };
    for (const Case& c : kCases) {
        // Linear easing and no flags, so the text follows from the node values alone. The values
        // 100 and 100.4 differ by 0.4, less than half a percent of 100, which is why that row
        // reads as having equal ends.
        TestGraph graph(c.values);
        EXPECT_STREQ(DescribeGraphShape(&graph.graph, c.suffix, c.scale).c_str(), c.expected);
    }
    // The nodes run from 2 to 5, which without the oscillator would read as a start and an end.
    // With it running, the description is expected to name the first value only, as the centre of
    // the swing, and to leave out the 5.
    TestGraph oscillating({2.0f, 5.0f}, vyr_easing_linear, VYR_GRAPH_OSCILLATOR);
    // The flag passed above is not enough, as the table of the test before shows for an amplitude
    // of 0, so both settings are given a value other than 0.
    oscillating.graph.oscillator.frequency = 1.0f;
    oscillating.graph.oscillator.amplitude = 1.0f;
    EXPECT_STREQ(DescribeGraphShape(&oscillating.graph, "%", 1.0f).c_str(), "oscillates around 2.00%");
}

// Gives the report tests their descriptors, graph changes and a table runner. A test supplies rows
// of expected text and change, plus a function that makes a fresh descriptor, and Check turns both
// into reports. SetUp leaves the library empty and nothing here settles it, so tests that read a
// descriptor's path or path_hash call vyr__reindex_library first.
class InsightReportTest : public HistoryTest {
protected:
    // Returns the report as a string, or an empty string when CreateInsights writes nothing. The
    // inputs are taken by value with everything zero by default, so a caller can pass a bare
    // descriptor and still have a real object whose address goes to CreateInsights.
    std::string Report(vyr_effect_descriptor_s* descriptor, InsightInputs inputs = {}) {
        vyr_stream_s stream = {};
        CreateInsights(&stream, descriptor, &inputs);
        // Building a std::string from a null pointer is undefined, and the stream's data stays
        // null for a descriptor that gets no report. The text is copied here because the stream's
        // memory is given back on the next line.
        std::string text = stream.data ? std::string(stream.data) : std::string();
        stream.Free();
        return text;
    }
    // Adds the effect to the fixture's library, which owns it from then on; TearDown frees it with
    // the library. Repeated calls under one name are normal here, since Check makes two
    // descriptors for each row.
    vyr_effect_descriptor_s* Effect(const char* name = "Fx") { return test_kit::NewEffect(library, name); }
    // Each call makes a new parent effect too, so an emitter starts without siblings and a row
    // that adds one, such as the paired Source, does not affect later rows. The life of 1000 gives
    // the life row a definite value to move away from when it sets 40.
    vyr_effect_descriptor_s* Emitter(const char* name = "E") {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(Effect(), name, 20.0f);
        test_kit::SetGraph(emitter, vyr_graph_base_life, 1000.0f);
        return emitter;
    }
    // Like Emitter, puts the ribbon in an effect of its own. The ribbon keeps the settings that
    // vyr__add_new_ribbon_to_effect gives it, so a row about ribbons has to pick a value that
    // differs from those.
    vyr_effect_descriptor_s* Ribbon() {
        vyr_effect_descriptor_s* effect = Effect();
        const vyr_str_t<64> name("R");
        return vyr__add_new_ribbon_to_effect(effect, &name);
    }
    // Flattens a graph to the single given value. It is static, as Ramp is, so that the lambdas in
    // the tables can call it without capturing this.
    static void Set(vyr_effect_descriptor_s* descriptor, uint32_t index, float value) { vyr__clear_graph_to_one(DescriptorGraph(descriptor, index), value); }
    // Makes a graph of exactly two nodes: the clear leaves one at the starting value and the
    // append adds the end at frame 1. Ramp(graph, 1, 0) is what the reports then describe as
    // starting at 1.00 and ending at 0.00.
    static void Ramp(vyr_graph_s* graph, float from, float to) {
        vyr__clear_graph_to_one(graph, from);
        vyr__append_graph_node_values(graph, 1.0f, to, 0, 0.0f, to, 0.0f, to);
        // Under the constant easing the graph would hold its first value and not count as
        // changing, so the easing is set whatever the graph had before.
        graph->easing = vyr_easing_linear;
    }

    // A case: what changes the descriptor so that `text` shows; the same descriptor untouched must not show it.
    struct Case {
        // Matched as a plain substring, so spacing, links and line feeds have to agree exactly. A
        // leading line feed ties a heading to the start of its line, and a heading followed by a
        // bullet also proves that the bullet is the first one under it.
        const char* text;
        // Gets both places a report reads from: the descriptor and the inputs that come from
        // outside it. A row may change either or both, and leaves the parameter it does not use
        // unnamed.
        std::function<void(vyr_effect_descriptor_s*, InsightInputs*)> make;
    };
    // Runs each row both ways, on two separate descriptors from fresh, so a change cannot leak
    // into the untouched report or into the next row. The factory should therefore set up
    // everything the rows take for granted and nothing that prints a row's text. The descriptors
    // stay in the library until TearDown.
    void Check(const Case* cases, size_t count, std::function<vyr_effect_descriptor_s*()> fresh) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            vyr_effect_descriptor_s* untouched = fresh();
            // Without this half a row would also pass for a sentence that is printed
            // unconditionally. If it fails, the text is too general or the factory's starting
            // state already triggers the insight.
            EXPECT_EQ(Report(untouched).find(c.text), std::string::npos) << "untouched shows: " << c.text;
            vyr_effect_descriptor_s* changed = fresh();
            // Zeroed anew for each row, so a hue or a flag set by one case is gone before the
            // next.
            InsightInputs inputs = {};
            c.make(changed, &inputs);
            const std::string report = Report(changed, inputs);
            // The whole report is printed on failure, since a changed word or a missing line feed
            // is hard to find from the expected text alone.
            EXPECT_NE(report.find(c.text), std::string::npos) << "missing: " << c.text << "\nin:\n" << report;
        }
    }
};

// Fixes the lower bound of a report: an effect with default settings and no emitters gives its
// heading and a line feed, with no empty sections. The exact comparison makes this the test that
// notices an insight printed for a default value.
TEST_F(InsightReportTest, ABareEffectGetsOnlyItsHeading) {
    EXPECT_EQ(Report(Effect("Bare")), "## Bare - Effect Insights\n");
    vyr_stream_s stream = {};
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    // The inputs may be null for a descriptor type without a report. The stream is not freed
    // afterwards because nothing is expected to have been allocated for it.
    CreateInsights(&stream, folder, nullptr);
    EXPECT_EQ(stream.data, nullptr); // a folder gets no report
}

// Goes through the settings of an effect, its global graphs, its transform graphs and what its
// children bring about. Rows that depend on a second setting switch that on as well, so each
// change holds the full condition for its sentence.
TEST_F(InsightReportTest, EachEffectInsightShowsOnlyWhenItsSettingIsChanged) {
    // The first row sets both draw-order flags and expects the age sentence, so age takes
    // precedence over depth when both are on.
    const Case kCases[] = {
        {"[ordered by age](draw_order)", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_DRAW_ORDER_BY_DEPTH; }},
        {"guaranteed to be in order each frame", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The guarantee is set together with ordering by depth, because its sentence belongs
             // to the text about depth order.
             e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
         }},
        {"plus 3 [extra sort pass(es)](draw_order)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Extra sort passes are likewise a detail of depth ordering, so the flag goes with
             // the count of 3.
             e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
             e->sort_passes = 3;
         }},
        {"graph data every -250 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.loop_length = -250.0f; }},
        {"[warmed up](effect_warmup_time) by 400 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->warmup_time = 400.0f; }},
        {"[Spawn at user locations](<User Spawn Locations>) is on", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
         }},
        {"shifted by 45.0 degrees", [](vyr_effect_descriptor_s*, InsightInputs* in) { in->effect_hue = 45.0f; }},
        {"offset range](noise_base_offset_range) is set to 2.5", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->noise_base_offset_range = 2.5f; }},
        {"\n## Global Graph Changes\n  * [The global life](global_life) graph has been changed", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Flat but different from the graph's default is enough to be listed as changed. The
             // amount graph in the next row is a ramp instead, which brings in the additional
             // sentence about several nodes.
             vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(e, vyr_graph_global_life), 0.5f);
         }},
        {"[The global amount](global_amount) graph has been changed so the spawn rate of all particles in the effect (other then emitters with single "
         "spawn particles) will be scaled by the values in this graph. There are several nodes",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Ramp(vyr__get_effect_graph_by_index(e, vyr_graph_global_amount), 1.0f, 0.0f); }},
        {"[The global height](global_particle_size)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The uniform size flag has to go first: while it is set the height graph is not
             // reported at all, as the uniform size test below checks.
             e->effect_flags &= ~VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
             vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(e, vyr_graph_global_height), 2.0f);
         }},
        {"\n## Effect Transform Changes\n  * [The effect translation x]", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr__clear_graph_to_one(vyr__get_effect_transform_graph_by_index(e, vyr_transform_graph_translate_x), 3.0f);
         }},
        {"\n## Spawn Locations and GPU\n  * [Spawn at user locations](<User Spawn Locations>) is forced on", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The effect's own user-location flag is not touched. A child emitter that runs on
             // the GPU is what makes the report say the setting is forced on, so this row differs
             // from the earlier one where the flag itself is set.
             test_kit::NewPointEmitter(e, "G", 5.0f)->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
         }},
        {"\n### Emitters In This Effect\n", [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::NewPointEmitter(e, "E", 5.0f); }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Effect(); });
}

// Under a uniform size one graph stands for both dimensions. The width graph's change is reported
// under the name "global size", and neither separate name may appear.
TEST_F(InsightReportTest, UniformSizeReportsTheWidthAsTheGlobalSizeAndNeverTheHeight) {
    vyr_effect_descriptor_s* effect = Effect();
    effect->effect_flags |= VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect, vyr_graph_global_width), 2.0f);
    // The height is changed too, so that its absence from the report is due to the uniform flag
    // and not to a graph at its default.
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect, vyr_graph_global_height), 2.0f);
    const std::string report = Report(effect);
    EXPECT_NE(report.find("[The global size](global_particle_size)"), std::string::npos);
    EXPECT_EQ(report.find("global height"), std::string::npos);
    EXPECT_EQ(report.find("global width"), std::string::npos);
}

// The effect's list of emitters says how many notes a child has, and the wording must agree in
// number. The effect is drawn by age and its child runs on the GPU, a pairing that gives the child
// at least one restriction.
TEST_F(InsightReportTest, ChildNotesCountTheirBitsInWords) {
    vyr_effect_descriptor_s* effect = Effect();
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_AGE;
    vyr_effect_descriptor_s* gpu = test_kit::NewPointEmitter(effect, "Gpu", 5.0f);
    gpu->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    vyr__reindex_library(library);
    const std::string report = Report(effect);
    // The expected wording is worked out from the same bit set the notes come from, not from a
    // fixed count, so a restriction added later does not break the test.
    const uint32_t bits = EmitterRestrictions(gpu);
    // Has to stop the test rather than just record a failure: with no bits set, bits - 1 wraps to
    // all ones, the mask below gives 0, and zero notes would be taken for one.
    ASSERT_NE(bits, 0u);
    // Clearing the lowest set bit leaves 0 exactly when there was one bit. For 4 this is 4 & 3 =
    // 0, one note; for 6 it is 6 & 5 = 4, several.
    const bool one = (bits & (bits - 1)) == 0;
    EXPECT_NE(report.find(one ? "note, select it to see it." : "notes, select it to see them."), std::string::npos) << report;
}

// Sends a name full of Markdown syntax through the list writer and back through the parser, then
// checks that it comes out as one link with its text and target intact. Missing escapes would end
// the link at the first bracket or turn the x into emphasis.
TEST_F(InsightReportTest, NamesWithMarkdownBracketsStayOneLinkToTheirPath) {
    vyr_effect_descriptor_s* effect = Effect("Fx");
    vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(effect, "a]b(c) *x*", 5.0f);
    // Done before the list is written, since the link's target is compared with the emitter's
    // path.
    vyr__reindex_library(library);
    vyr_stream_s list = {};
    CreateEmitterListForEffect(&list, effect, 0);
    MarkdownDocument document;
    // Leaves the string's closing zero byte out of what the parser reads.
    ParseMarkdown(list.data, list.size - 1, &document);
    int links = 0;
    // A value that no real link offset is expected to have, so the first link run is counted.
    uint32_t last_link = ~0u;
    std::string text, target;
    for (const MarkdownRun& run : document.runs) {
        // Skips runs that are not text and text outside links. The style is a set of bits, so it
        // is masked, which also keeps link text that carries another style.
        if (run.kind != MarkdownRun_Text || !(run.style & MarkdownStyle_Link)) continue;
        // Runs of the same link share the offset of its target, so the count goes up only when the
        // offset changes. Three pieces with one offset count as one link.
        if (run.link != last_link) ++links; // md4c gives a link's text in pieces
        last_link = run.link;
        // The runs hold offsets and lengths into the document's shared text, without a zero at the
        // end of each, so both strings are built with an explicit length. The text is gathered
        // piece by piece, while the target is simply overwritten with the latest run's.
        text += std::string(document.text.data + run.text, run.text_length);
        target = std::string(document.text.data + run.link, run.link_length);
    }
    EXPECT_EQ(links, 1) << list.data;
    EXPECT_EQ(text, "a]b(c) *x*");
    EXPECT_EQ(target, emitter->path.c_str());
    // The parsed document and the stream own separate memory, and each has its own release.
    FreeMarkdownDocument(&document);
    list.Free();
}

// The first row differs from the rest: its heading and emission text appear in every emitter
// report, so it has no untouched form. It is kept in the table for its text and checked on its own
// after the loop.
TEST_F(InsightReportTest, EachEmitterInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"## E - Emitter Insights\nThis emitter uses [emission type](emission_type) point", [](vyr_effect_descriptor_s*, InsightInputs*) {}},
        {"The [spawn rate](base_amount) is 0 so this emitter doesn't spawn any particles over time.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::SetGraph(e, vyr_graph_base_amount, 0.0f); }},
        {"will expire after 40 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::SetGraph(e, vyr_graph_base_life, 40.0f); }},
        {"[spawn](single) all of its particles in one go", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.state_flags |= VYR_STATE_SINGLE; }},
        {"[delay their spawning](delay_spawning) by 300 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.delay_spawning = 300.0f; }},
        {"stay [relative](relative_position)", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.state_flags |= VYR_STATE_RELATIVE_POSITION; }},
        {"\n### Particle Spin\n  * The particles have a [base spin](base_spin) of 90.0 degrees per second.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Spin is stored in radians and reported in degrees: 1.57079637 is half of pi, so
             // 90.0 degrees per second.
             Set(e, vyr_emitter_graph_base_roll_spin, 1.57079637f);
             // The overtime graph scales the base spin, so it is held at 1 to let the spin apply
             // in full.
             Set(e, vyr_emitter_graph_overtime_roll_spin, 1.0f);
         }},
        {"is held at 0.30, so it's partly alpha blended", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_blendfactor, 0.3f); }},
        {"has been set but does nothing while the [curved alpha](overtime_curved_alpha) is held at 1", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // With the curved alpha held at 1 a sharpness of 0.7 has nothing to shape, and the
             // report is expected to say so instead of describing the sharpness as a working
             // setting.
             Set(e, vyr_emitter_graph_overtime_curved_alpha, 1.0f);
             Set(e, vyr_emitter_graph_overtime_alpha_sharpness, 0.7f);
         }},
        {"[emitter hue](emitter_hue) is shifted by 30.0 degrees", [](vyr_effect_descriptor_s*, InsightInputs* in) { in->emitter_hue = 30.0f; }},
        {"The particle picks a [random color](random_color) from the [color ramp](overtime_color)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // A random pick needs a ramp with more than one colour, so the flag comes with a
             // change in one channel. Ramping green alone is enough.
             e->common.state_flags |= VYR_STATE_RANDOM_COLOR;
             Ramp(DescriptorGraph(e, vyr_emitter_graph_overtime_green), 1.0f, 0.0f);
         }},
        {"  * The colours between the ramp's stops are blended in [", [this](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The sentence about blending concerns colours between stops, so one channel has to
             // vary as well as the mode being changed.
             Ramp(DescriptorGraph(e, vyr_emitter_graph_overtime_red), 1.0f, 0.0f);
             // The interpolation mode belongs to the emitter's graph list in the library, not to
             // the descriptor, which is why this lambda captures this to reach the library.
             vyr__get_library_graph_list(library, e->common.graph_list)->color_interpolation_mode = vyr_color_oklch;
         }},
        {"The particle [stays the same color](overtime_color)", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_red, 0.5f); }},
        {"The emitter is [excluded from the global hue](exclude_from_global_hue)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE;
         }},
    };
    // Starts at the second row and passes one fewer, leaving out the heading row that the
    // untouched half of Check would reject.
    Check(kCases + 1, sizeof kCases / sizeof kCases[0] - 1, [this] { return Emitter(); });
    EXPECT_NE(Report(Emitter()).find(kCases[0].text), std::string::npos) << Report(Emitter());
}

// Starts from a uniform size at its defaults, which prints no size section at all, so whatever
// appears under that heading comes from the row's change.
TEST_F(InsightReportTest, EachParticleSizeInsightShowsOnlyWhenItsSettingIsChanged) {
    const auto uniform = [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        // Both flags are on: one ties the base height to the base width, the other does the same
        // for the size over the lifetime. Rows about a height clear the flag concerned first.
        emitter->common.property_flags |= VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
        // A base width of 0.1 together with an overtime width of 1 is the pair the report treats
        // as unchanged. Other values here would fail the check after the table.
        Set(emitter, vyr_emitter_graph_base_width, 0.1f);
        Set(emitter, vyr_emitter_graph_overtime_width, 1.0f);
        return emitter;
    };
    const Case kCases[] = {
        {"\n### Particle Size\n  * The [base size](base_size) of the particles is 0.50.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_base_width, 0.5f);
         }},
        {"The size varies based on the [size variation](variation_size) graph.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_variation_width, 0.2f);
         }},
        {"is scaled by a value that starts at 1.00 and ends at 0.00, as a multiple of the base size.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Ramp(DescriptorGraph(e, vyr_emitter_graph_overtime_width), 1.0f, 0.0f);
         }},
        {"is held at 2.00 times the base size.", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_width, 2.0f); }},
        {"The [base size](base_size) of the particles is not uniform", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Clearing the flag is enough for the "not uniform" sentence; the width and height
             // graphs need not be changed.
             e->common.property_flags &= ~VYR_PROPERTY_BASE_UNIFORM_SIZE;
         }},
        {"The height of the particle is held at 3.00 times its base height.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // While the lifetime flag is set the height follows the width, so it has to be
             // cleared before the height graph's 3 counts.
             e->common.property_flags &= ~VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
             Set(e, vyr_emitter_graph_overtime_height, 3.0f);
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], uniform);
    // A uniform size at its defaults says nothing at all.
    EXPECT_EQ(Report(uniform()).find("### Particle Size"), std::string::npos);
}

// The sign of the base weight chooses between "pulled down" and "pulled up", and the number
// printed is its size: -1.5 reads as pulled up by 1.50. The scaling and drag rows give the emitter
// a base weight first, because without one there is nothing to scale or to hold back.
TEST_F(InsightReportTest, EachParticleWeightInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"\n### Particle Weight\n  * The particles are pulled down by a [base weight](base_weight) of 2.00 units per second.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_base_weight, 2.0f); }},
        {"pulled up by a [base weight](base_weight) of 1.50 units", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_base_weight, -1.5f); }},
        {"The particles have a [base weight](base_weight) that starts at 0.00 units per second and ends at 3.00 over the lifetime of the emitter",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Ramp(DescriptorGraph(e, vyr_emitter_graph_base_weight), 0.0f, 3.0f); }},
        {"The particles [vary their weight](variation_weight) by 0.50 units per second.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_variation_weight, 0.5f); }},
        {"The weight is [scaled](overtime_weight) by 0.50 for the whole lifetime", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_base_weight, 1.0f);
             Set(e, vyr_emitter_graph_overtime_weight, 0.5f);
         }},
        {"keep gaining it for their whole life", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_base_weight, 1.0f);
             // With a drag of 0 nothing limits the fall, so a particle with weight gains speed for
             // as long as it lives.
             vyr__get_particle_emitter_properties(e)->drag_half_life = 0.0f;
         }},
        {"[Drag](drag_half_life) holds them at a fall speed of 2.00 units per second.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The limit is the size of the weight divided by the drag value: 4 / 2 = 2.00 units
             // per second. The weight is negative here, so the row also shows that the reported
             // speed is without a sign.
             Set(e, vyr_emitter_graph_base_weight, -4.0f);
             vyr__get_particle_emitter_properties(e)->drag_half_life = 2.0f;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        Set(emitter, vyr_emitter_graph_overtime_weight, 1.0f); // weight applies in full, but there is none yet
        return emitter;
    });
}

// Covers what is said about an image: its frames and how they play, the random start frame and the
// handle. The fresh emitter uses a one-frame image with a centred handle, so none of these appear
// before a change.
TEST_F(InsightReportTest, EachParticleImageInsightShowsOnlyWhenItsSettingIsChanged) {
    // Static for two reasons: the lambdas can name the images without capturing them, and the
    // descriptors keep pointers to them until the library is freed in TearDown, after the test
    // body's own locals are gone.
    static vyr_image_data_s still = {}, animated = {};
    still.name = "spark";
    still.frame_count = 1.0f;
    animated.name = "flame";
    animated.frame_count = 8.0f;
    const auto fresh = [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        emitter->common.image = &still;
        vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(emitter);
        gpu->image_handle_x = gpu->image_handle_y = 0.5f; // centred: no handle sentence
        return emitter;
    };
    const Case kCases[] = {
        {"This image has 8 frames of animation and is set to [animate](animation_options) over all the frames at 12 frames per second. This animation "
         "will run in [reverse](animation_options). Once the animation reaches the end",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.image = &animated;
             // The three flags are set together because the expected text is one run of sentences:
             // animate, then reverse, then what happens at the end when it plays once. The frame
             // rate supplies the 12 in the first of them.
             e->common.state_flags |= VYR_STATE_IMAGE_ANIMATE | VYR_STATE_IMAGE_REVERSE_ANIMATION | VYR_STATE_IMAGE_PLAY_ONCE;
             vyr__get_shared_emitter_properties(e)->image_frame_rate = 12.0f;
         }},
        {"This image has 8 frames of animation but does not [animate](animation_options)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The image has 8 frames but the animate flag is off, so the report names the frames
             // and says they do not play.
             e->common.image = &animated;
         }},
        {"Note that [random start frame](animation_options) is set", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.image = &animated;
             e->common.state_flags |= VYR_STATE_IMAGE_RANDOM_START_FRAME;
         }},
        {"\n\nThe [handle](image_handle) of the image is offset to 0.25, 0.50 rather than the centre", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Moving x alone off the centre is enough, and the sentence gives both coordinates:
             // 0.25 from here and 0.50 from the fresh emitter.
             vyr__get_gpu_particle_properties(e)->image_handle_x = 0.25f;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], fresh);
    // A one-frame image gets only its name sentence, after the line feed that ends the spawn options.
    const std::string report = Report(fresh());
    // The text is matched up to its closing line feed, so no animation or handle sentence can have
    // followed the image's name.
    EXPECT_NE(report.find("\n## Particle Image\nThe [image](image) being used to draw the particles for this emitter is spark. \n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("random start frame"), std::string::npos);
}

// Uses a point emitter turned into a path emitter. The section's opening is checked before the
// table, because each path emitter here prints it and it could not pass the untouched half of
// Check.
TEST_F(InsightReportTest, EachPathSettingsInsightShowsOnlyForAPathEmitterWhoseSettingIsChanged) {
    const auto fresh = [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        // Has to run before a row calls vyr_GetEmitterPath, which gives the rows the path they
        // change. The emission type alone does not make one for a particle emitter.
        vyr__create_emitter_path_attributes(emitter);
        return emitter;
    };
    EXPECT_NE(Report(fresh()).find("\n## Path Settings\n### Path Generation\n  * There are "), std::string::npos) << Report(fresh());
    EXPECT_EQ(Report(Emitter()).find("## Path Settings"), std::string::npos); // a point emitter has none
    const Case kCases[] = {
        {"The path is [reversed](path_reverse_direction) when created", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_GetEmitterPath(e)->flags |= VYR_PATH_REVERSE_DIRECTION;
         }},
        {"The [offset](path_offset) of the path is set to 0.00, 2.00, 0.00", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_GetEmitterPath(e)->offset.y = 2.0f;
         }},
        {"\n### Path Extrusion\n  * The path is being extruded using [Linear extrusion]", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Type 1 is the one the report calls linear extrusion. The extrusion graph is given a
             // length as well, so there is something to extrude.
             vyr_GetEmitterPath(e)->path_extrusion_type = 1;
             Set(e, vyr_emitter_graph_extrusion, 1.5f);
         }},
        {"\n### Path Rotation\n  * The path is rotated within a range of 90.0 degrees", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Half of pi radians, printed as 90.0 degrees. The rows after this one also set a
             // range, since the rotation settings are reported inside a section that needs one.
             vyr_GetEmitterPath(e)->path_rotation_range = 1.57079637f;
         }},
        {"[Rotation Range on Y Axis Only](path_rotation_range_type) is checked", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             // The flag qualifies the range, so without a range it would not be reported.
             path->path_rotation_range = 1.0f;
             path->flags |= VYR_PATH_ROTATION_RANGE_YAW_ONLY;
         }},
        {"the emitter will rotate 3 paths within the range", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             path->path_rotation_range = 1.0f;
             path->maximum_active_paths = 3;
         }},
        {"[Maximum paths](path_maximum_paths) is set to 4", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             path->path_rotation_range = 1.0f;
             path->maximum_path_cycles = 4;
         }},
        {"[Rotation lifetime](path_rotation_cycle_length) is set to 500", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             path->path_rotation_range = 1.0f;
             // The lifetime row asks for two active paths along with the range, so there is a
             // turnover of paths for a lifetime of 500 to apply to.
             path->maximum_active_paths = 2;
             path->path_rotation_lifetime = 500.0f;
         }},
        {"[Rotation stagger](path_rotation_stagger) is set to 250 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             path->path_rotation_range = 1.0f;
             path->path_rotation_stagger = 250.0f;
         }},
        {"\n### Graph Sampling Based on Path Position\n  * [Velocity overtime](path_position_dictates_life) is checked so the particles will sample "
         "from the velocity overtime graph based on their position on the path.\n  * [Size overtime]",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Both flags are set so that the text can prove two bullets in a row under one
             // heading: velocity first, then size.
             e->common.property_flags |= VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING | VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], fresh);
    // Without a rotation range there is no rotation subsection, whatever the maximum paths or stagger.
    vyr_effect_descriptor_s* unrotated = fresh();
    // The same values as in the two rows above that are reported, this time without a range, so it
    // is the range that decides.
    vyr_GetEmitterPath(unrotated)->maximum_path_cycles = 4;
    vyr_GetEmitterPath(unrotated)->path_rotation_stagger = 250.0f;
    EXPECT_EQ(Report(unrotated).find("Path Rotation"), std::string::npos);
}

// The noise and lag rows show which sentence wins when several conditions hold. The last part
// checks that a noise amount of 0 silences the remaining noise bullets.
TEST_F(InsightReportTest, EachRibbonInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"the [noise amount](r_overtime_noise_amount) is 0, so nothing moves yet", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_NOISE;
             Set(r, vyr_ribbon_graph_overtime_noise_amount, 0.0f);
         }},
        {"by [value noise](r_noise_algorithm) by up to [2.00 units](r_overtime_noise_amount).", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_NOISE;
             Set(r, vyr_ribbon_graph_overtime_noise_amount, 2.0f);
             // Algorithm 4 is the one the report calls value noise. The amount of 2 supplies the
             // number in the sentence and keeps the row away from the "is 0" wording above.
             vyr__get_ribbon_emitter_properties(r)->ribbon_noise_algorithm = 4;
         }},
        {"[Lag](r_lag_enable) is checked but does nothing because the ribbon isn't set to [relative position]", [](vyr_effect_descriptor_s* r, InsightInputs* in) {
             r->ribbon_flags |= VYR_RIBBON_LAG;
             in->effect_user_spawn_locations = true; // the non-relative sentence wins even so
         }},
        {"[Lag](r_lag_enable) is checked but is ignored because the effect spawns at user locations", [](vyr_effect_descriptor_s* r, InsightInputs* in) {
             r->ribbon_flags |= VYR_RIBBON_LAG;
             // With the ribbon relative, the first objection to lag no longer holds and the one
             // about user locations shows. The row after this drops the user locations as well,
             // which leaves the sentence for working lag. The order is therefore: not relative,
             // then user locations, then trailing.
             r->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
             in->effect_user_spawn_locations = true;
         }},
        {"The ribbon [trails behind the emitter](r_lag_enable)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_LAG;
             r->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
         }},
        {"The ribbon uses 64 [segments](r_segment_count)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             vyr__get_ribbon_emitter_properties(r)->ribbon_segment_count = 64;
         }},
        {"The ribbon's [intensity](r_overtime_intensity) is held at 2.00", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Set(r, vyr_ribbon_graph_overtime_intensity, 2.0f);
         }},
        {"The ribbon picks a [random color](r_random_color) from the [color ramp](r_overtime_color)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.state_flags |= VYR_STATE_RANDOM_COLOR;
             // Only blue varies, from 1 to 0.2, which is enough for the ribbon to have different
             // colours to pick from.
             Ramp(DescriptorGraph(r, vyr_ribbon_graph_overtime_blue), 1.0f, 0.2f);
         }},
        {"The ribbon is [excluded from the global hue](r_exclude_from_global_hue)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.state_flags |= VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE;
         }},
        {"[emitter hue](r_emitter_hue) is shifted by 12.5 degrees", [](vyr_effect_descriptor_s*, InsightInputs* in) { in->emitter_hue = 12.5f; }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Ribbon(); });
    // The noise bullet that says "is 0" stands alone.
    vyr_effect_descriptor_s* ribbon = Ribbon();
    ribbon->ribbon_flags |= VYR_RIBBON_NOISE;
    Set(ribbon, vyr_ribbon_graph_overtime_noise_amount, 0.0f);
    // A phase range of 0 is set so that its bullet would have something to say. It must still be
    // missing, because an amount of 0 already means that nothing moves.
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_noise_phase_range = 0.0f;
    EXPECT_EQ(Report(ribbon).find("phase range"), std::string::npos);
}


// Descriptor changes used by the tables below.
void SetEmissionType(vyr_effect_descriptor_s* e, uint32_t type) { vyr__get_shared_emitter_properties(e)->emission_type = type; }
// Adds a force to the emitter and returns it so that the caller can set further fields, often in
// the same statement. The emitter owns the force. Rows that add two finish with the first before
// adding the second, and the order of adding gives the index used in the report's links, starting
// at 0.
vyr_force_s* AddForce(vyr_effect_descriptor_s* e, uint32_t type, float strength) {
    vyr_force_s* force = vyr__add_emitter_force(e, type);
    force->strength = strength;
    return force;
}
// Works for particle emitters and ribbons as well as for effects: the rows below use it on both
// kinds of child despite the getter's name.
void SetTransform(vyr_effect_descriptor_s* e, uint32_t index, float value) {
    vyr__clear_graph_to_one(vyr__get_effect_transform_graph_by_index(e, index), value);
}

// Many rows set an emission type first, because one flag can mean different things under different
// types. Grid spawning on a ribbon source reads as spawning over its length, and the spawn ratio
// reads as multiplying the rate for a paired emitter but as depending on size for an area.
TEST_F(InsightReportTest, EachSpawningInsightOfAnEmitterShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"This emitter uses [emission type](emission_type) \"other emitter\" so all particles will spawn at the location of particles spawned by another "
         "emitter in this effect. \n\nCurrenty no emitter has been chosen to be [paired](paired_emitter) with.\n\nWith this emission type",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_other_emitter);
             vyr__get_shared_emitter_properties(e)->paired_emitter_hash = 0x1234; // names no descriptor: as if none were paired
         }},
        {"The emitter that this is [paired](paired_emitter) with is [Source](", [this](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The source goes under the same effect as the emitter under test, so the pair are
             // siblings.
             vyr_effect_descriptor_s* source = test_kit::NewPointEmitter(e->parent, "Source", 5.0f);
             // Must come before the source's path_hash is read below, or the emitter could be
             // paired with a hash that does not name the new descriptor.
             vyr__reindex_library(library);
             SetEmissionType(e, vyr_emission_other_emitter);
             vyr__get_shared_emitter_properties(e)->paired_emitter_hash = source->path_hash;
         }},
        {"[Multiply spawn rate](use_spawn_ratio) is checked meaning that for every particle", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_other_emitter);
             e->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
         }},
        {"Currenty no ribbon has been chosen to be [paired](paired_ribbon_emitter) with.\n\n[Spawn over length of ribbon](spawn_on_ribbon) is checked",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_spawn_on_ribbon);
             // The same flag puts particles on a grid for areas and lines. For this emission type
             // the report reads it as spawning along the whole ribbon.
             e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
         }},
        {"The icosphere is set to spawn randomly", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_icosphere);
             e->common.state_flags |= VYR_STATE_GRID_SPAWN_RANDOM;
         }},
        {"[The area size](area_size) of the emitter is 2.00 x ", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             // The width supplies the 2.00. The expected text stops after the "x" so that it does
             // not depend on the other dimensions.
             Set(e, vyr_emitter_graph_emitter_width, 2.0f);
         }},
        {"[Base spawn amount on area size](use_spawn_ratio) is checked", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             e->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
         }},
        {"[Fill area](fill_area) is checked so particles will spawn throughout", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_ellipse);
             e->common.state_flags |= VYR_STATE_FILL_AREA;
         }},
        {"The emitter area will have its [ends open](area_open_ends).", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             e->common.property_flags |= VYR_PROPERTY_AREA_OPEN_ENDS;
         }},
        {"[Even distribution](uniform_distribution) is checked", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_ellipse);
             e->common.state_flags |= VYR_STATE_UNIFORM_DISTRIBUTION;
         }},
        {"spawn on a grid of [3 x 4 x 5 points](grid_points) within the area", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
             vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(e);
             // Rows, columns and depth have different values, so swapping two of them in the
             // sentence would show. They are stored as floats and printed as whole numbers.
             shared->grid_rows = 3.0f, shared->grid_columns = 4.0f, shared->grid_depth = 5.0f;
         }},
        {"spawn at [6 evenly spaced points](grid_points) along the line", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_line);
             e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
             // A line has one direction, and the number of points on it is taken from the columns
             // alone.
             vyr__get_shared_emitter_properties(e)->grid_columns = 6.0f;
         }},
        {"The grid points are picked in a random order because [Spawn Randomly](grid_spawn_clockwise) is checked.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_RANDOM;
         }},
        {"[Reverse spawn direction](grid_spawn_clockwise) is unchecked", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
             // Both bits are cleared: clockwise because its absence is what the sentence reports,
             // and random because a random order has a sentence of its own instead.
             e->common.state_flags &= ~(VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_GRID_SPAWN_RANDOM);
         }},
        {"travel inwards towards the center of the emitter as set by the [emission direction](emission_direction) property.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             vyr__get_particle_emitter_properties(e)->emission_direction = vyr_direction_inwards;
             // Gives the particles a speed, so that a direction to travel in means something.
             Set(e, vyr_emitter_graph_overtime_velocity, 5.0f);
         }},
        {"Line [Edge traversal](edge_traversal) is switched on and set to make the particle expire when it reaches the end of the line.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_line);
             e->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
             // The value selects the wording at the end of the line: 1 is expire, 0 in the path
             // row below is loop, and 2 after the table is the one that gets no sentence.
             vyr__get_particle_emitter_properties(e)->end_behaviour = 1;
         }},
        {"along the length of the line according the values you use on the [Line Position Overtime](overtime_path_position) graph.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_line);
             e->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         }},
        {"Path [Edge traversal](edge_traversal) is switched on and set to make the particle loop back around when it reaches the end of the path.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_path);
             // A particle emitter switched to path emission needs its path made before the report
             // reads it.
             vyr__create_emitter_path_attributes(e);
             e->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
             vyr__get_particle_emitter_properties(e)->end_behaviour = 0;
         }},
        {"  * The sprite angle uses a [Sequential distribution](roll_distribution), so rather than picking any angle it splits the range into [4 evenly "
         "spaced divisions](roll_steps)",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_angle_steps_s* steps = &vyr__get_particle_emitter_properties(e)->roll_steps;
             // Distribution 1 reads as sequential here; in the emission and ribbon path rows
             // further down, 2 reads as ping pong and 3 as shuffled. The 4 divisions supply the
             // number in the sentence.
             steps->distribution = 1;
             steps->divisions = 4;
         }},
        {"The emitter is [offset](emitter_offset) by 1.00, 0.00, 0.00 from the effect's position.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // While the handle is centred automatically a manual offset is not reported, so the
             // flag goes before x is set.
             e->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
             e->emitter_handle_x = 1.0f;
         }},
        {"this emitter will spawn 5 particle(s) immediately in the first frame only. The [amount to spawn](spawn_amount) is set here. Because the [single "
         "loop amount](single_shot_limit) is set to 0",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_SINGLE;
             vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(e);
             // A loop amount of 0 means the particles are not limited to a number of loops, which
             // the sentence goes on to explain. The decay amount is 0 so that no second stage
             // after the burst is described in between.
             shared->spawn_amount = 5, shared->single_shot_limit = 0, shared->single_decay_amount = 0;
         }},
        {"by 2 set using [spawn amount variation](spawn_amount_variation).\nAfter the burst a further 3 particle(s) spawn over 500 milliseconds",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_SINGLE;
             vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(e);
             // A decay amount above 0 adds the second stage: 3 more particles over 500
             // milliseconds. The variation of 2 belongs to the burst sentence before it.
             shared->spawn_amount_variation = 2, shared->single_decay_amount = 3, shared->single_decay_time = 500.0f;
         }},
        {"The particles will loop over their graphs 2 time(s) as set using [single loop amount](single_shot_limit)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_SINGLE;
             vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(e);
             shared->single_shot_limit = 2, shared->single_decay_amount = 0;
         }},
        {"A further particle is spawned every 0.500 units the emitter travels", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr__get_particle_emitter_properties(e)->spawn_distance_spacing = 0.5f;
         }},
        {"[limited](spawn_distance_max_rate) to 10.0 per second, so above 5.00 units per second the trail starts to thin out.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr__get_particle_emitter_properties(e)->spawn_distance_spacing = 0.5f;
             // The limit is reached at rate times spacing: 10 per second * 0.5 units = 5.00 units
             // per second. Any faster and the particles can no longer keep a spacing of 0.5.
             vyr__get_particle_emitter_properties(e)->spawn_distance_max_rate = 10.0f;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Emitter(); });

    // A line that is traversed gets no emission direction; a path traversed to continue gets no traversal sentence.
    vyr_effect_descriptor_s* line = Emitter();
    SetEmissionType(line, vyr_emission_line);
    line->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
    // The speed is there so that the missing direction is due to the traversal, and not to
    // particles that stand still.
    Set(line, vyr_emitter_graph_overtime_velocity, 5.0f);
    EXPECT_EQ(Report(line).find("(emission_direction)"), std::string::npos) << Report(line);
    vyr_effect_descriptor_s* path = Emitter();
    SetEmissionType(path, vyr_emission_path);
    vyr__create_emitter_path_attributes(path);
    path->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
    vyr__get_particle_emitter_properties(path)->end_behaviour = 2;
    EXPECT_EQ(Report(path).find("[Edge traversal]"), std::string::npos);
}

// The fresh emitter has its velocity graph held at 0, so no movement section is printed until a
// row adds one. Rows about emission range, pitch and layout therefore set a velocity before the
// graph they are about.
TEST_F(InsightReportTest, EachAttributeAndMovementInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"\n## Emitter Attributes Overtime\nThe size of the emitter changes over the lifetime of the effect.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_area);
             Ramp(DescriptorGraph(e, vyr_emitter_graph_emitter_width), 1.0f, 2.0f);
         }},
        {"See the [line length](property_emitter_line_length) graph.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_line);
             Ramp(DescriptorGraph(e, vyr_emitter_graph_emitter_width), 1.0f, 2.0f);
         }},
        {"a specific arc of the area.\nThe [arc offset](property_arc_offset) graph turns where that arc starts.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetEmissionType(e, vyr_emission_ellipse);
             // The arc size makes it a partial arc, and only then does the offset in the next
             // statement have a start to turn.
             Set(e, vyr_emitter_graph_arc_size, 1.0f);
             Set(e, vyr_emitter_graph_arc_offset, 0.5f);
         }},
        {"[Splatter](property_splatter) is used", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_splatter, 0.3f); }},
        {"The [emission range](property_emission_range) graph is used", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             Set(e, vyr_emitter_graph_emission_range, 0.5f);
         }},
        {"The [emission pitch](property_emission_pitch) and [yaw](property_emission_yaw) graphs", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             Set(e, vyr_emitter_graph_emission_pitch, 0.3f);
         }},
        {"The emission directions are [laid out](emission_steps) as a ring around the edge of the emission range.\n  * The emission direction uses a [Ping "
         "Pong distribution](emission_distribution)",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             vyr_angle_steps_s* steps = &vyr__get_particle_emitter_properties(e)->emission_steps;
             // Distribution 2 is named ping pong and flags of 2 gives the ring layout. The text
             // covers both, so it also fixes that the layout bullet comes before the distribution
             // bullet.
             steps->distribution = 2, steps->divisions = 6, steps->flags = 2;
         }},
        {"rotated in line with the emitter rotation. In addition, because the emitter has the [relative position](relative_position)",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             SetTransform(e, vyr_transform_graph_pitch, 0.5f);
             e->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
         }},
        {"The translate graphs [x](emitter_transform_translate_x)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Changes z but expects the link to x: the sentence names the translate graphs
             // together as soon as one of them is changed.
             SetTransform(e, vyr_transform_graph_translate_z, 2.0f);
         }},
        {"\n### Particle Movement\n  * The particles are pushed along their emission direction with an [acceleration](overtime_velocity) of 2.00 units per "
         "second, held steady",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_velocity, 2.0f); }},
        {"an [acceleration](overtime_velocity) that starts at 0.00 units per second and ends at 4.00 over their lifetime.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Ramp(DescriptorGraph(e, vyr_emitter_graph_overtime_velocity), 0.0f, 4.0f);
         }},
        {"There's no [acceleration](overtime_velocity), so the particles only move with the speed they're launched at.\n  * Each particle is launched with "
         "a [spawn impulse](spawn_impulse) of 2.00 to 4.00 units per second",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 0.0f);
             // The variation goes both ways around the impulse: 3 - 1 = 2.00 and 3 + 1 = 4.00. The
             // velocity is kept at 0 so the report also says there is no acceleration.
             vyr__get_particle_emitter_properties(e)->spawn_impulse = 3.0f;
             vyr__get_particle_emitter_properties(e)->spawn_impulse_variation = 1.0f;
         }},
        {"balance out at a top speed of 4.00 units per second, and once nothing is pushing any more the particles halve their speed every 1.386 seconds",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             // The value acts as a rate, despite the field's name. The top speed is acceleration
             // over drag, 2 / 0.5 = 4.00 units per second, and the speed halves every ln 2 / 0.5 =
             // 0.693 / 0.5 = 1.386 seconds.
             vyr__get_particle_emitter_properties(e)->drag_half_life = 0.5f;
         }},
        {"has a [drag](drag_half_life) value of 0.500 saved on it but drag does nothing here", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             vyr__get_particle_emitter_properties(e)->drag_half_life = 0.5f;
             // The same drag as before, but on a profile where particles follow a path. The report
             // then has to say that the stored value does nothing, and must not give a top speed.
             e->common.control_profile |= vyr_profile_path_trajectory;
         }},
        {"[Drag varies](drag_variation) per particle between 0.500 and 0.750", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             vyr__get_particle_emitter_properties(e)->drag_half_life = 0.5f;
             // Unlike the impulse variation this one only adds: from 0.5 up to 0.5 + 0.25 = 0.750.
             vyr__get_particle_emitter_properties(e)->drag_variation = 0.25f;
         }},
        {"multiplies the speed of every particle by a fixed amount.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_overtime_velocity, 2.0f);
             Set(e, vyr_emitter_graph_overtime_velocity_adjuster, 0.5f);
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        // Held at 0 for the untouched half of Check, since an emitter with a velocity already
        // prints the movement heading and its acceleration.
        Set(emitter, vyr_emitter_graph_overtime_velocity, 0.0f);
        return emitter;
    });
    // Without acceleration or impulse, drag alone writes no movement subsection.
    vyr_effect_descriptor_s* still = Emitter();
    Set(still, vyr_emitter_graph_overtime_velocity, 0.0f);
    vyr__get_particle_emitter_properties(still)->drag_half_life = 0.5f;
    EXPECT_EQ(Report(still).find("### Particle Movement"), std::string::npos);
}

// Links carry the force's index in the emitter's list, as in emitter_forces:0, so the order of
// adding forces matters here. Noise forces are reported in sections of their own and the other
// types under Forces. A force can be present and still have no effect, when it is muted or has a
// strength, radius or axis of 0, and each of these has its sentence.
TEST_F(InsightReportTest, EachNoiseAndForceInsightShowsOnlyWhenItsSettingIsChanged) {
    // Declared before the table because a lambda captures it by reference and passes its address
    // on in the inputs. It has to outlive the Check call and the last report below.
    TestGraph half_global_noise({0.5f});
    const Case kCases[] = {
        {"\n### Particle Noise\nThis emitter uses [simplex noise](emitter_forces:0:force_noise_algorithm)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 2;
             // The turbulence graph supplies the strength of the noise, so each row about a noise
             // field holds it at 10 along with choosing an algorithm.
             Set(e, vyr_emitter_graph_overtime_velocity_turbulance, 10.0f);
         }},
        {"The [velocity turbulance](emitter_forces:0:force_velocity_turbulance) is 10.00 for the whole lifetime", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 3;
             Set(e, vyr_emitter_graph_overtime_velocity_turbulance, 10.0f);
         }},
        {"[travels through the field](emitter_forces:0:force_noise_offset_step) at 1.000, 0.000, 0.000 per second", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 4;
             Set(e, vyr_emitter_graph_overtime_velocity_turbulance, 10.0f);
             // The step is kept on the emitter's shared properties, not on the force. Setting x
             // alone gives 1.000, 0.000, 0.000.
             vyr__get_shared_emitter_properties(e)->base_noise_step_x = 1.0f;
         }},
        {"[simplex noise](emitter_forces:1:force_noise_algorithm)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_force_s* muted = AddForce(e, vyr_force_noise, 1.0f);
             muted->noise_algorithm = 3;
             muted->enabled = 0; // a muted noise force is not the noise slot
             // This is the second force, so its index is 1, and the link must carry the 1 although
             // it is the first enabled noise. The index counts positions in the list, muted forces
             // included.
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 2;
             Set(e, vyr_emitter_graph_overtime_velocity_turbulance, 10.0f);
         }},
        {"\n### Particle Motion Randomness\nThis emitter uses [white noise](emitter_forces:0:force_noise_algorithm) to generate random particle movement.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 1;
             // White noise is driven by the motion randomness graph rather than by the turbulence
             // graph, and it has its own section.
             Set(e, vyr_emitter_graph_overtime_motion_randomness, 0.5f);
         }},
        {"The noise is set to [only affect direction](emitter_forces:0:force_noise_speed_bias) by 0.50", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_noise, 1.0f)->noise_algorithm = 1;
             Set(e, vyr_emitter_graph_overtime_motion_randomness, 0.5f);
             // The sign chooses the wording and the size is printed: -0.5 reads as affecting only
             // direction, by 0.50.
             vyr__get_particle_emitter_properties(e)->noise_speed_bias = -0.5f;
         }},
        {"\n### Forces\nThe emitter has 1 [force(s)](emitter_forces) on it.", [](vyr_effect_descriptor_s* e, InsightInputs*) { AddForce(e, vyr_force_wind, 2.0f); }},
        {"**Wind** [blows](emitter_forces:0:force_strength) at 2.00 units per second along [1.00, 0.00, 0.00](emitter_forces:0:force_direction) in [world "
         "space](emitter_forces:0:force_space)",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { AddForce(e, vyr_force_wind, 2.0f)->space = vyr_force_space_world; }},
        {"**Wind** is muted", [](vyr_effect_descriptor_s* e, InsightInputs*) { AddForce(e, vyr_force_wind, 2.0f)->enabled = 0; }},
        {"**Wind** has a [strength](emitter_forces:0:force_strength) of 0", [](vyr_effect_descriptor_s* e, InsightInputs*) { AddForce(e, vyr_force_wind, 0.0f); }},
        {"**Attract** [pulls particles](emitter_forces:0:force_strength) at 3.00 units per second towards [0.00, 0.00, 0.00](emitter_forces:0:force_origin), "
         "relative to the effect. It reaches a [radius](emitter_forces:0:force_radius) of 2.00",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // For an attracting force a negative strength pulls, and the number is printed
             // without its sign, so -3 reads as pulling at 3.00.
             vyr_force_s* force = AddForce(e, vyr_force_attract, -3.0f);
             force->radius = 2.0f;
             force->space = vyr_force_space_effect;
         }},
        {"in [1 lobes](emitter_forces:0:force_vortex_fluctuation_lobes) layered with finer patterns of 2 and 3 lobes.\n  * The fluctuation pattern [stands "
         "still]",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_force_s* force = AddForce(e, vyr_force_vortex, 1.0f);
             // A lobe count of 0 is raised to 1, and the finer patterns are the next two counts:
             // 1, then 2 and 3. A fluctuation speed of 0 gives the sentence that the pattern
             // stands still.
             force->radius = 1.0f, force->axis = {0.0f, 1.0f, 0.0f}, force->fluctuation = 0.5f, force->lobes = 0, force->fluctuation_speed = 0.0f;
         }},
        {"makes the spin stronger in some places and drop to nothing in the weakest depending on where a particle sits around the axis, in [8 "
         "lobes](emitter_forces:0:force_vortex_fluctuation_lobes) layered with finer patterns of 9 and 10 lobes.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_force_s* force = AddForce(e, vyr_force_vortex, 1.0f);
             // The other end of the lobe range: 12 is brought down to 8, followed by 9 and 10. A
             // fluctuation of 1 lets the weakest places drop to nothing, where a value such as 0.5
             // would leave some spin.
             force->radius = 1.0f, force->axis = {0.0f, 1.0f, 0.0f}, force->fluctuation = 1.0f, force->lobes = 12;
         }},
        {"mostly blurs into an even spin", [](vyr_effect_descriptor_s* e, InsightInputs* in) {
             vyr_force_s* force = AddForce(e, vyr_force_vortex, 1.0f);
             force->radius = 1.0f, force->axis = {0.0f, 1.0f, 0.0f}, force->fluctuation = 1.0f, force->lobes = 8, force->fluctuation_speed = 20.0f;
             // Whether the pattern blurs depends on how far it moves between two updates, so the
             // row needs the interval, here that of 60 updates a second, as well as a high speed
             // and many lobes.
             in->update_interval_ms = 1000.0f / 60.0f;
         }},
        {"**Vortex** has a [radius](emitter_forces:0:force_radius) or [axis](emitter_forces:0:force_axis) of 0", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_force_s* force = AddForce(e, vyr_force_vortex, 1.0f);
             force->radius = 1.0f;
             // The radius above is not 0, so it is the axis alone that triggers the sentence about
             // either of them being 0.
             force->axis = {0.0f, 0.0f, 0.0f};
         }},
        {"Raise the [thickness](emitter_forces:0:force_shockwave_thickness) above 1.67", [](vyr_effect_descriptor_s* e, InsightInputs* in) {
             vyr_force_s* force = AddForce(e, vyr_force_shockwave, 2.0f);
             // In one update the wave travels 100 * 1/60 = 1.67 units, which is the figure in the
             // sentence. A thickness of 0.5 is less than that, so the wave can step over particles
             // between updates.
             force->radius = 10.0f, force->shockwave_speed = 100.0f, force->shockwave_thickness = 0.5f;
             in->update_interval_ms = 1000.0f / 60.0f;
         }},
        {"The 2 active forces are added together", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_wind, 2.0f);
             AddForce(e, vyr_force_wind, 1.0f);
         }},
        {"**Wind** is [delayed](emitter_forces:0:force_delay) by 200 milliseconds of the emitter's age before it switches on, and because the emitter loops",
         [](vyr_effect_descriptor_s* e, InsightInputs*) {
             AddForce(e, vyr_force_wind, 2.0f)->delay = 200.0f;
             // The loop length adds the second half of the sentence: the delay counts the
             // emitter's age, and a looping emitter runs through that again.
             e->common.loop_length = 1000.0f;
         }},
        {"these strengths are scaled by it as well.", [&half_global_noise](vyr_effect_descriptor_s* e, InsightInputs* in) {
             AddForce(e, vyr_force_wind, 2.0f);
             // The graph is held at 0.5, so it does scale the strengths. It comes in through the
             // inputs because it belongs to the open effect and not to the emitter.
             in->open_effect_global_noise = &half_global_noise.graph;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Emitter(); });
    // A force of strength 0 is not active: no sum and no global-noise bullet.
    vyr_effect_descriptor_s* idle = Emitter();
    AddForce(idle, vyr_force_wind, 0.0f);
    InsightInputs inputs = {};
    // The same global noise that produced the sentence in the last row. With it in place, the
    // missing sentence can only come from the strength of 0.
    inputs.open_effect_global_noise = &half_global_noise.graph;
    const std::string report = Report(idle, inputs);
    EXPECT_EQ(report.find("global noise"), std::string::npos) << report;
    EXPECT_EQ(report.find("active forces"), std::string::npos);
}

// The ribbon counterpart of the path, spawning and movement tables above. The sentences are alike,
// but the links carry an r_ prefix and the text speaks of ribbons, so these rows also catch a
// particle link that finds its way into a ribbon report.
TEST_F(InsightReportTest, EachRibbonPathSpawnAndAppearanceInsightShowsOnlyWhenItsSettingIsChanged) {
    // Static so that it outlives the ribbon pointing at it, which is freed in TearDown after this
    // body has ended.
    static vyr_image_data_s animated = {};
    animated.name = "streak";
    animated.frame_count = 4.0f;
    const Case kCases[] = {
        {"The path is [reversed](r_path_reverse_direction) when created", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             // A new ribbon already has its path, so these rows use it straight away, where a
             // particle emitter first needs vyr__create_emitter_path_attributes.
             vyr_GetEmitterPath(r)->flags |= VYR_PATH_REVERSE_DIRECTION;
         }},
        {"The [offset](r_path_offset) of the path is set to 0.00, 0.00, 3.00", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             vyr_GetEmitterPath(r)->offset.z = 3.0f;
         }},
        {"set by the [path rotation range](r_path_rotation_range) value.", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             vyr_GetEmitterPath(r)->path_rotation_range = 1.0f;
         }},
        {"[Shuffled distribution](r_path_rotation_distribution)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(r);
             // The distribution tells how rotations are picked within the range, so a range has to
             // be set before it is reported.
             path->path_rotation_range = 1.0f;
             path->rotation_steps.distribution = 3;
         }},
        {"\n### Path Morphing\n  * [Path morphing](r_path_morph) is on", [](vyr_effect_descriptor_s* r, InsightInputs*) { r->ribbon_flags |= VYR_RIBBON_PATH_MORPH; }},
        {"The [morph amount](r_overtime_morph_amount) is held at 0.40", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             // The morph graphs are reported only while morphing is on, so both this row and the
             // bias row set the flag first.
             r->ribbon_flags |= VYR_RIBBON_PATH_MORPH;
             Set(r, vyr_ribbon_graph_overtime_morph_amount, 0.4f);
         }},
        {"The [morph bias](r_overlength_morph_bias) makes one end", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_PATH_MORPH;
             Set(r, vyr_ribbon_graph_overlength_morph_bias, 0.5f);
         }},
        {"[Orient to surface normal](r_orient_to_surface_normal) is on", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             // Orienting to a surface needs an emission shape that has one, so the ribbon is moved
             // onto an ellipse first.
             SetEmissionType(r, vyr_emission_ellipse);
             r->ribbon_flags |= VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL;
         }},
        {"The ribbon will stay [relative](r_relative_position) to the emitter", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
         }},
        {"[Relative position](r_relative_position) is checked but the effect spawns at user locations", [](vyr_effect_descriptor_s* r, InsightInputs* in) {
             r->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
             // The flag that gave the sentence in the row before now meets an effect that places
             // its emitters itself, and the report has to say that relative position is overruled.
             in->effect_user_spawn_locations = true;
         }},
        {"The ribbon emitter will [orient to the camera](r_orient_to_camera)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.property_flags |= VYR_PROPERTY_ORIENT_TO_CAMERA;
         }},
        {"\n## Spawn Options\nRibbons will [delay their spawning](r_delay_spawning) by 250 milliseconds", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.delay_spawning = 250.0f;
         }},
        {"Rather than spawn ribbons every frame continuously according to the [spawn rate](r_base_amount), this emitter will spawn 4 ribbon(s) immediately "
         "in the first frame only. The [amount to spawn](r_spawn_amount) is set here. Because the [single loop amount](r_single_shot_limit) is set to 0, the "
         "ribbons will not expire",
         [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.state_flags |= VYR_STATE_SINGLE;
             vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(r);
             // As for particles, a loop amount of 0 means the ribbons do not expire, and a decay
             // amount of 0 keeps a second stage out of the expected text.
             shared->spawn_amount = 4, shared->single_shot_limit = 0, shared->single_decay_amount = 0;
         }},
        {"\n## Ribbon Texture\nThe [image](r_image) being used to draw this ribbon is streak. This image has 4 frames of animation and is set to "
         "[animate](r_animation_options)",
         [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->common.image = &animated;
             // Without this flag the 4 frames would be reported as not playing.
             r->common.state_flags |= VYR_STATE_IMAGE_ANIMATE;
         }},
        {"\n## Ribbon Attributes Overtime\nThe size of the area that the ribbon is generated within changes", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             SetEmissionType(r, vyr_emission_area);
             Ramp(DescriptorGraph(r, vyr_ribbon_graph_emitter_width), 1.0f, 2.0f);
         }},
        {"[Splatter](r_property_splatter) is used", [](vyr_effect_descriptor_s* r, InsightInputs*) { Set(r, vyr_ribbon_graph_splatter, 0.2f); }},
        {"[x](r_emitter_transform_translate_x)", [](vyr_effect_descriptor_s* r, InsightInputs*) { SetTransform(r, vyr_transform_graph_translate_x, 1.0f); }},
        {"\n### Ribbon Lifetime\n  * Ribbons spawned by this emitter will expire after 500 milliseconds", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Set(r, vyr_ribbon_graph_base_life, 500.0f);
         }},
        {"spawn ribbons at a rate of 3 ribbons per second", [](vyr_effect_descriptor_s* r, InsightInputs*) { Set(r, vyr_ribbon_graph_base_amount, 3.0f); }},
        {"[spawn](r_single) all of its ribbons in one go", [](vyr_effect_descriptor_s* r, InsightInputs*) { r->common.state_flags |= VYR_STATE_SINGLE; }},
        {"\n### Ribbon Width\n  * The [base width](r_base_ribbon_width) of the ribbon is 0.50.", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Set(r, vyr_ribbon_graph_base_width, 0.5f);
         }},
        {"The [overall ribbon scale](r_overtime_ribbon_scale) starts at 1.00 and ends at 2.00 over the ribbon's lifetime", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Ramp(DescriptorGraph(r, vyr_ribbon_graph_overtime_overall_scale), 1.0f, 2.0f);
         }},
        {"\n### Ribbon UV Animation\n  * The ribbon scrolls its texture", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             // A ramp is used because scrolling is movement: the offset has to change over time.
             Ramp(DescriptorGraph(r, vyr_ribbon_graph_overtime_uv_offset_y), 0.0f, 1.0f);
         }},
        {"The [UV scale y](r_overtime_uv_scale_y) of 3.00", [](vyr_effect_descriptor_s* r, InsightInputs*) { Set(r, vyr_ribbon_graph_overtime_uv_scale_y, 3.0f); }},
        {"\n### Changes Over Length\n  * The [intensity over length](r_overlength_intensity)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Set(r, vyr_ribbon_graph_overlength_intensity, 0.5f);
         }},
        {"The [clip size](r_overtime_clip_size) is held at 0.50", [](vyr_effect_descriptor_s* r, InsightInputs*) { Set(r, vyr_ribbon_graph_overtime_clip_size, 0.5f); }},
        {"The [gradient map over length](r_overlength_gradient_map)", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             Set(r, vyr_ribbon_graph_overlength_gradient_map, 0.5f);
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Ribbon(); });
    // A line ribbon gets no emission paragraph; a morph always states its amount.
    vyr_effect_descriptor_s* line = Ribbon();
    // The path rows above leave the emission type as it was, so the emission text is tested here,
    // where a line must have none.
    SetEmissionType(line, vyr_emission_line);
    line->ribbon_flags |= VYR_RIBBON_PATH_MORPH;
    const std::string report = Report(line);
    EXPECT_EQ(report.find("(r_emission_type)"), std::string::npos);
    // The morph amount graph is not touched after the ribbon is made, so this shows that a morph
    // left at 0 is explained too, and not passed over as a default value.
    EXPECT_NE(report.find("The [morph amount](r_overtime_morph_amount) is 0, so the ribbon stays on its main path"), std::string::npos) << report;
}

} // namespace
