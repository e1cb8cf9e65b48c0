// The insight reports: the graph tests (NaN, curved handles, oscillators, default ramps), the graph
// descriptions, and for each insight a descriptor that triggers it and one that does not, for
// effects, particle emitters and ribbon emitters; names with Markdown brackets stay one link.
#include <math.h>

#include <functional>
#include <string>

#include "help/markdown.h"
#include "history_fixture.h"
#include "insights/insights.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// A graph of its own: nodes at frames 0, 1, 2 ... with the given values.
struct TestGraph {
    // This object owns the graph: the constructor initialises it and the destructor frees it, so
    // tests lend out a pointer to it and never copy the struct.
    vyr_graph_s graph;
    // Easing and flags are plain fields, set before any node is added. An empty list leaves an
    // initialised graph with no nodes, which the table test then fills by hand.
    TestGraph(std::initializer_list<float> values, uint32_t easing = vyr_easing_linear, uint32_t flags = 0) {
        vyr__init_graph(&graph, VYR_GRAPH_BUCKET_SIZE);
        graph.easing = easing;
        graph.flags = flags;
        // The frame advances once per value, so the list {0, 2, 0} becomes nodes at frames 0, 1
        // and 2.
        float frame = 0.0f;
        for (float v : values) {
            // Written after the append, which clamps to the graph's range.
            vyr_attribute_node_s* node = vyr__append_graph_node_values(&graph, frame++, v, 0, 0.0f, v, 0.0f, v);
            // Both handle heights are rewritten along with the value, because the append is handed
            // the same number for them. Without this, a value outside the graph's range, such as
            // 100.4 or -2, might not reach the code under test as it was given.
            node->value = node->left_y = node->right_y = v;
        }
    }
    ~TestGraph() { vyr__free_graph(&graph); }
};

using InsightGraphTest = HistoryTest;

// Runs each row's graph through the same four questions, so a row shows how the answers relate.
// The same two nodes can count as a change or not depending on easing, the oscillator and the
// curve flag, and the rows are mostly built in pairs that differ in one of these.
TEST_F(InsightGraphTest, ChangesHasValuesDefaultsAndRampsAsTables) {
    // The lambdas that need this capture it by value, so the copy travels inside the
    // std::function.
    const float nan = NAN;
    struct Case {
        const char* what;
        std::function<void(vyr_graph_s*)> make;
        // Expected answers, in the order they are checked below: does the graph change, does it
        // hold values, is it flat at 1, is it the ramp from 0 to 1. A graph without nodes answers
        // false, false, true, false, so an empty graph counts as being at its default.
        bool changes, has_values, default_at_1, ramp_0_1;
    } kCases[] = {
        {"no nodes", [](vyr_graph_s*) {}, false, false, true, false},
        {"one node of 1", [](vyr_graph_s* g) { vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1); }, false, true, true, false},
        {"one node of 0", [](vyr_graph_s* g) { vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0); }, false, false, false, false},
        {"a ramp from 0 to 1", [](vyr_graph_s* g) {
             // The nodes are 0 at frame 0 and 1 at frame 1. The graph changes and has values, and
             // it is also exactly the default ramp, so a caller has to ask both questions to tell
             // an edited graph from an untouched ramp.
             vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, true},
        {"a ramp under the constant easing", [](vyr_graph_s* g) {
             // These are the nodes of the row above, but constant easing is expected to hold the
             // first value, 0. The graph therefore neither changes nor has values, while the ramp
             // question still answers true because the nodes match whatever the easing is.
             g->easing = vyr_easing_constant;
             vyr__append_graph_node_values(g, 0, 0, 0, 0, 0, 0, 0);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, false, false, true},
        {"two equal nodes with an oscillator", [](vyr_graph_s* g) {
             // The nodes are equal at 1, so the oscillator alone makes this graph change, and it
             // also stops it from being the default at 1.
             g->flags = VYR_GRAPH_OSCILLATOR;
             g->oscillator.frequency = 2.0f;
             g->oscillator.amplitude = 0.5f;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"an oscillator of NaN amplitude counts as on", [nan](vyr_graph_s* g) {
             g->flags = VYR_GRAPH_OSCILLATOR;
             g->oscillator.frequency = 2.0f;
             // Every ordered comparison with NaN is false, so a check written as amplitude > 0
             // would treat this oscillator as off. The row demands the opposite, even with a
             // single node.
             g->oscillator.amplitude = nan;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"an oscillator of amplitude 0", [](vyr_graph_s* g) {
             // Only the frequency is set here. The amplitude keeps what vyr__init_graph left in
             // it, which has to be 0 for this row to hold. With the flag on but nothing to swing
             // by, the graph must count as flat at 1.
             g->flags = VYR_GRAPH_OSCILLATOR;
             g->oscillator.frequency = 2.0f;
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, true, true, false},
        {"equal nodes with a raised handle on a curved graph", [](vyr_graph_s* g) {
             g->flags = VYR_GRAPH_BEZIER;
             // The last pair of arguments is the raised handle, at 0.3 and 2.0. Both node values
             // are 1, so a check that compares node values alone would miss the bulge between
             // them.
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0.3f, 2.0f);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, true, true, false, false},
        {"the same handle on a straight graph", [](vyr_graph_s* g) {
             // Without the curve flag the handle must be ignored, so the answers go back to those
             // of a flat graph at 1. The handle data is still stored in the node.
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0.3f, 2.0f);
             vyr__append_graph_node_values(g, 1, 1, 0, 0, 1, 0, 1);
         }, false, true, true, false},
        {"a NaN node differs from its neighbour", [nan](vyr_graph_s* g) {
             vyr__append_graph_node_values(g, 0, 1, 0, 0, 1, 0, 1);
             // A comparison such as fabs(a - b) > epsilon is false when one side is NaN and would
             // call these nodes equal. The row requires the NaN node to count as a change and as
             // not being the default.
             vyr__append_graph_node_values(g, 1, nan, 0, 0, nan, 0, nan);
         }, true, true, false, false},
    };
    for (const Case& c : kCases) {
        // A new empty graph for each row keeps flags, easing and oscillator settings from leaking
        // into the next one. It is freed at the end of the pass.
        TestGraph graph({});
        c.make(&graph.graph);
        // The row's name is streamed into each check, since the line number of a failure is the
        // same for all rows.
        EXPECT_EQ(GraphChangesOvertime(&graph.graph), c.changes) << c.what;
        EXPECT_EQ(GraphHasValues(&graph.graph), c.has_values) << c.what;
        EXPECT_EQ(GraphIsDefault(&graph.graph, 1.0f), c.default_at_1) << c.what;
        EXPECT_EQ(GraphIsDefaultRamp(&graph.graph, 0.0f, 1.0f), c.ramp_0_1) << c.what;
    }
}

// Checks the exact wording. Equal ends are merged into "starts and ends at", and peaks or dips are
// named only when a node between the ends goes above or below them.
TEST_F(InsightGraphTest, DescriptionsOfAGraphsCourse) {
    struct Case {
        // An initializer_list only points at its numbers. Because the table is brace-initialised
        // in place, they live as long as the table does; filling a row later by assignment would
        // leave the pointer dangling.
        std::initializer_list<float> values;
        // The suffix is expected after the first number only, as in "starts at 1.00 units, peaks
        // at 3.00".
        const char* suffix;
        // Values are multiplied by this before they are printed: 0.5 with a scale of 2 reads as
        // 1.00.
        float scale;
        // In the last row the ends differ by 0.4, and half a percent of 100 is 0.5, so they count
        // as equal. The number printed is then the first one, 100.00, and not 100.40.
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
        TestGraph graph(c.values);
        EXPECT_STREQ(DescribeGraphShape(&graph.graph, c.suffix, c.scale).c_str(), c.expected);
    }
    // An oscillating graph is described by its first node alone: the 5 at frame 1 must not appear
    // in the text.
    TestGraph oscillating({2.0f, 5.0f}, vyr_easing_linear, VYR_GRAPH_OSCILLATOR);
    // The flag is not enough by itself. The table in the test above expects an oscillator with no
    // amplitude to count as off, so both settings are given here.
    oscillating.graph.oscillator.frequency = 1.0f;
    oscillating.graph.oscillator.amplitude = 1.0f;
    EXPECT_STREQ(DescribeGraphShape(&oscillating.graph, "%", 1.0f).c_str(), "oscillates around 2.00%");
}

// Shared ground for the report tests. Builders make descriptors in the fixture's library, Set and
// Ramp shape their graphs, Report turns a descriptor into text, and Check runs a table of cases
// through all of it.
class InsightReportTest : public HistoryTest {
protected:
    // The inputs are taken by value, so a caller can leave them out and the function can still
    // pass an address. The text is copied into a string before the stream is freed.
    std::string Report(vyr_effect_descriptor_s* descriptor, InsightInputs inputs = {}) {
        vyr_stream_s stream = {};
        CreateInsights(&stream, descriptor, &inputs);
        // The data pointer stays null when nothing was written, and building a std::string from
        // null is undefined, so that case becomes an empty string.
        std::string text = stream.data ? std::string(stream.data) : std::string();
        stream.Free();
        return text;
    }
    vyr_effect_descriptor_s* Effect(const char* name = "Fx") { return test_kit::NewEffect(library, name); }
    // Makes a new parent effect on every call, so emitters from two calls never share one. The
    // life of 1000 milliseconds is the starting point that the case with 40 milliseconds departs
    // from.
    vyr_effect_descriptor_s* Emitter(const char* name = "E") {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(Effect(), name, 20.0f);
        test_kit::SetGraph(emitter, vyr_graph_base_life, 1000.0f);
        return emitter;
    }
    vyr_effect_descriptor_s* Ribbon() {
        vyr_effect_descriptor_s* effect = Effect();
        const vyr_str_t<64> name("R");
        return vyr__add_new_ribbon_to_effect(effect, &name);
    }
    // Replaces the whole graph with one value. Emitter cases pass vyr_emitter_graph_ indices and
    // ribbon cases vyr_ribbon_graph_ ones, while test_kit::SetGraph is given vyr_graph_ ones; keep
    // the three sets apart, as they are all plain integers to this function.
    static void Set(vyr_effect_descriptor_s* descriptor, uint32_t index, float value) { vyr__clear_graph_to_one(DescriptorGraph(descriptor, index), value); }
    // Leaves two nodes, `from` at the start and `to` at frame 1, whatever the graph held before.
    static void Ramp(vyr_graph_s* graph, float from, float to) {
        vyr__clear_graph_to_one(graph, from);
        vyr__append_graph_node_values(graph, 1.0f, to, 0, 0.0f, to, 0.0f, to);
        // Under constant easing two different nodes do not count as a change, as the first test
        // shows, so the easing is set here instead of being taken from the graph.
        graph->easing = vyr_easing_linear;
    }

    // A case: what changes the descriptor so that `text` shows; the same descriptor untouched must not show it.
    struct Case {
        // Searched for literally in the report, links and line feeds included. It has to be
        // specific enough that an untouched descriptor cannot show it by way of another sentence.
        const char* text;
        // Receives the inputs as well, because some insights, such as the hue shifts, come from
        // there and not from the descriptor.
        std::function<void(vyr_effect_descriptor_s*, InsightInputs*)> make;
    };
    // Proves each case in both directions. The text must be absent from a fresh descriptor and
    // present in a second one after `make` has changed it. The absence check keeps a sentence that
    // is always printed from passing as a working insight.
    void Check(const Case* cases, size_t count, std::function<vyr_effect_descriptor_s*()> fresh) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            vyr_effect_descriptor_s* untouched = fresh();
            EXPECT_EQ(Report(untouched).find(c.text), std::string::npos) << "untouched shows: " << c.text;
            // A second descriptor is built instead of reusing the first, so every report in the
            // table starts from the same state and cases cannot build on each other.
            vyr_effect_descriptor_s* changed = fresh();
            InsightInputs inputs = {};
            c.make(changed, &inputs);
            const std::string report = Report(changed, inputs);
            EXPECT_NE(report.find(c.text), std::string::npos) << "missing: " << c.text << "\nin:\n" << report;
        }
    }
};

// Compares the whole text, not a part of it, so any insight that starts to fire for default
// settings fails here first.
TEST_F(InsightReportTest, ABareEffectGetsOnlyItsHeading) {
    EXPECT_EQ(Report(Effect("Bare")), "## Bare - Effect Insights\n");
    vyr_stream_s stream = {};
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    // The null inputs are never a problem for a folder as long as the function leaves before
    // writing. The stream then owns no memory, which is why it is not freed.
    CreateInsights(&stream, folder, nullptr);
    EXPECT_EQ(stream.data, nullptr); // a folder gets no report
}

// The untouched descriptor is an effect without children. Cases that depend on an emitter
// therefore add one themselves.
TEST_F(InsightReportTest, EachEffectInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"[ordered by age](draw_order)", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_DRAW_ORDER_BY_DEPTH; }},
        {"guaranteed to be in order each frame", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
         }},
        {"plus 3 [extra sort pass(es)](draw_order)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
             e->sort_passes = 3;
         }},
        {"graph data every -250 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.loop_length = -250.0f; }},
        {"[warmed up](effect_warmup_time) by 400 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->warmup_time = 400.0f; }},
        {"[Spawn at user locations](<User Spawn Locations>) is on", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The link target contains spaces, and Markdown accepts those only between angle
             // brackets, so the brackets are part of the expected text.
             e->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
         }},
        {"shifted by 45.0 degrees", [](vyr_effect_descriptor_s*, InsightInputs* in) { in->effect_hue = 45.0f; }},
        {"offset range](noise_base_offset_range) is set to 2.5", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->noise_base_offset_range = 2.5f; }},
        {"\n## Global Graph Changes\n  * [The global life](global_life) graph has been changed", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(e, vyr_graph_global_life), 0.5f);
         }},
        {"[The global amount](global_amount) graph has been changed so the spawn rate of all particles in the effect (other then emitters with single "
         "spawn particles) will be scaled by the values in this graph. There are several nodes",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { Ramp(vyr__get_effect_graph_by_index(e, vyr_graph_global_amount), 1.0f, 0.0f); }},
        {"[The global height](global_particle_size)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Uniform size has to be off for the height to get a sentence of its own; the next
             // test covers the case where it is on.
             e->effect_flags &= ~VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
             vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(e, vyr_graph_global_height), 2.0f);
         }},
        {"\n## Effect Transform Changes\n  * [The effect translation x]", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Transform graphs have their own getter and their own index names, separate from the
             // global graphs used in the rows above.
             vyr__clear_graph_to_one(vyr__get_effect_transform_graph_by_index(e, vyr_transform_graph_translate_x), 3.0f);
         }},
        {"\n## Spawn Locations and GPU\n  * [Spawn at user locations](<User Spawn Locations>) is forced on", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The effect's own flag is left alone. It is the GPU child that makes the report say
             // the option is forced on, unlike the earlier row where the effect sets it.
             test_kit::NewPointEmitter(e, "G", 5.0f)->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
         }},
        {"\n### Emitters In This Effect\n", [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::NewPointEmitter(e, "E", 5.0f); }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], [this] { return Effect(); });
}

// Both graphs are changed, so the silence about the height comes from the uniform flag and not
// from a height that is still at its default.
TEST_F(InsightReportTest, UniformSizeReportsTheWidthAsTheGlobalSizeAndNeverTheHeight) {
    vyr_effect_descriptor_s* effect = Effect();
    effect->effect_flags |= VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect, vyr_graph_global_width), 2.0f);
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect, vyr_graph_global_height), 2.0f);
    const std::string report = Report(effect);
    EXPECT_NE(report.find("[The global size](global_particle_size)"), std::string::npos);
    EXPECT_EQ(report.find("global height"), std::string::npos);
    EXPECT_EQ(report.find("global width"), std::string::npos);
}

// The expected wording is worked out from EmitterRestrictions instead of being fixed, so the test
// keeps holding when the number of restrictions on such an emitter changes.
TEST_F(InsightReportTest, ChildNotesCountTheirBitsInWords) {
    vyr_effect_descriptor_s* effect = Effect();
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_AGE;
    vyr_effect_descriptor_s* gpu = test_kit::NewPointEmitter(effect, "Gpu", 5.0f);
    gpu->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    vyr__reindex_library(library);
    const std::string report = Report(effect);
    const uint32_t bits = EmitterRestrictions(gpu);
    // Stops the test when there are no bits. The check below would take 0 for a single bit, as 0 &
    // (0 - 1) is 0, and would look for a note that nobody wrote.
    ASSERT_NE(bits, 0u);
    // Clearing the lowest set bit leaves 0 only if it was the sole one: 4 & 3 is 0, while 6 & 5 is
    // 4.
    const bool one = (bits & (bits - 1)) == 0;
    EXPECT_NE(report.find(one ? "note, select it to see it." : "notes, select it to see them."), std::string::npos) << report;
}

// Writes the emitter list, parses it back and looks at the links that come out. An unescaped "]"
// would end the link text early and the asterisks would turn into emphasis, so a raw comparison of
// the Markdown would not show what a reader gets.
TEST_F(InsightReportTest, NamesWithMarkdownBracketsStayOneLinkToTheirPath) {
    vyr_effect_descriptor_s* effect = Effect("Fx");
    vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(effect, "a]b(c) *x*", 5.0f);
    vyr__reindex_library(library);
    vyr_stream_s list = {};
    CreateEmitterListForEffect(&list, effect, 0);
    MarkdownDocument document;
    // One less than the size keeps the closing zero out of the parsed text.
    ParseMarkdown(list.data, list.size - 1, &document);
    int links = 0;
    // A start value that matches no link offset, so the first link found is always counted.
    uint32_t last_link = ~0u;
    std::string text, target;
    for (const MarkdownRun& run : document.runs) {
        // Runs of other kinds and text outside a link are skipped, so only the link's own words
        // are gathered.
        if (run.kind != MarkdownRun_Text || !(run.style & MarkdownStyle_Link)) continue;
        if (run.link != last_link) ++links; // md4c gives a link's text in pieces
        last_link = run.link;
        // Runs hold an offset and a length into one shared text buffer. The pieces are not
        // zero-terminated, so the length must be passed.
        text += std::string(document.text.data + run.text, run.text_length);
        target = std::string(document.text.data + run.link, run.link_length);
    }
    EXPECT_EQ(links, 1) << list.data;
    EXPECT_EQ(text, "a]b(c) *x*");
    EXPECT_EQ(target, emitter->path.c_str());
    FreeMarkdownDocument(&document);
    list.Free();
}

// The first row is the heading that every emitter gets. Its `make` is empty, so it cannot go
// through Check, which demands that the untouched report lacks the text.
TEST_F(InsightReportTest, EachEmitterInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"## E - Emitter Insights\nThis emitter uses [emission type](emission_type) point", [](vyr_effect_descriptor_s*, InsightInputs*) {}},
        {"The [spawn rate](base_amount) is 0 so this emitter doesn't spawn any particles over time.",
         [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::SetGraph(e, vyr_graph_base_amount, 0.0f); }},
        {"will expire after 40 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { test_kit::SetGraph(e, vyr_graph_base_life, 40.0f); }},
        {"[spawn](single) all of it's particles in one go", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.state_flags |= VYR_STATE_SINGLE; }},
        {"[delay their spawning](delay_spawning) by 300 milliseconds", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.delay_spawning = 300.0f; }},
        {"stay [relative](relative_position)", [](vyr_effect_descriptor_s* e, InsightInputs*) { e->common.state_flags |= VYR_STATE_RELATIVE_POSITION; }},
        {"\n### Particle Spin\n  * The particles have a [base spin](base_spin) of 90.0 degrees per second.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The graph holds radians and the report prints degrees: 1.57079637 is half of pi,
             // hence 90.0.
             Set(e, vyr_emitter_graph_base_roll_spin, 1.57079637f);
             // Set in the same row so that the result does not hang on the value a new emitter
             // starts with.
             Set(e, vyr_emitter_graph_overtime_roll_spin, 1.0f);
         }},
        {"is held at 0.30, so it's partly alpha blended", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_blendfactor, 0.3f); }},
        {"has been set but does nothing while the [curved alpha](overtime_curved_alpha) is held at 1", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The sentence needs both halves: a sharpness that was set, and a curved alpha held
             // at 1 that makes it useless.
             Set(e, vyr_emitter_graph_overtime_curved_alpha, 1.0f);
             Set(e, vyr_emitter_graph_overtime_alpha_sharpness, 0.7f);
         }},
        {"[emitter hue](emitter_hue) is shifted by 30.0 degrees", [](vyr_effect_descriptor_s*, InsightInputs* in) { in->emitter_hue = 30.0f; }},
        {"The particle picks a [random color](random_color) from the [color ramp](overtime_color)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_RANDOM_COLOR;
             // One changing channel is enough to make the color a ramp; red and blue stay as they
             // were.
             Ramp(DescriptorGraph(e, vyr_emitter_graph_overtime_green), 1.0f, 0.0f);
         }},
        {"The particle [stays the same color](overtime_color)", [](vyr_effect_descriptor_s* e, InsightInputs*) { Set(e, vyr_emitter_graph_overtime_red, 0.5f); }},
        {"The emitter is [excluded from the global hue](exclude_from_global_hue)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.state_flags |= VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE;
         }},
    };
    // Skips the heading row by starting one later, and the count is reduced to match so that Check
    // does not read past the end.
    Check(kCases + 1, sizeof kCases / sizeof kCases[0] - 1, [this] { return Emitter(); });
    EXPECT_NE(Report(Emitter()).find(kCases[0].text), std::string::npos) << Report(Emitter());
}

TEST_F(InsightReportTest, EachParticleSizeInsightShowsOnlyWhenItsSettingIsChanged) {
    // The starting point for all size cases. Both uniform flags are on, the base is 0.1 and the
    // lifetime scale is 1, which together must produce no size section; the last check of this
    // test relies on that.
    const auto uniform = [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        emitter->common.property_flags |= VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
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
             // Only the base flag is cleared. The lifetime flag stays on, so the sentence is about
             // the base size alone.
             e->common.property_flags &= ~VYR_PROPERTY_BASE_UNIFORM_SIZE;
         }},
        {"The height of the particle is held at 3.00 times its base height.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The mirror of the row above: the lifetime flag goes, and the height alone is
             // changed, to 3.
             e->common.property_flags &= ~VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
             Set(e, vyr_emitter_graph_overtime_height, 3.0f);
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], uniform);
    // A uniform size at its defaults says nothing at all.
    EXPECT_EQ(Report(uniform()).find("### Particle Size"), std::string::npos);
}

// The sign of the base weight chooses the wording and is then dropped from the number: 2 reads as
// pulled down by 2.00, and -1.5 as pulled up by 1.50.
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
             // The emitter has no weight of its own yet, so the row gives it one for the scale of
             // 0.5 to act on.
             Set(e, vyr_emitter_graph_base_weight, 1.0f);
             Set(e, vyr_emitter_graph_overtime_weight, 0.5f);
         }},
        {"keep gaining it for their whole life", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             Set(e, vyr_emitter_graph_base_weight, 1.0f);
             // With no drag nothing limits the speed, so the weight keeps adding to it for the
             // whole life.
             vyr__get_particle_emitter_properties(e)->drag_half_life = 0.0f;
         }},
        {"[Drag](drag_half_life) holds them at a fall speed of 2.00 units per second.", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // The speed is reported without a sign. A weight of -4 with a drag setting of 2 must
             // read 2.00, which is what 4 / 2 gives.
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

TEST_F(InsightReportTest, EachParticleImageInsightShowsOnlyWhenItsSettingIsChanged) {
    // Emitters keep a pointer to their image, so the images must outlive the descriptors. Being
    // static also lets the lambdas below use them without a capture.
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
             // The expected text runs across several sentences, so the three flags and the frame
             // rate are set together to pin down their order as well.
             e->common.image = &animated;
             e->common.state_flags |= VYR_STATE_IMAGE_ANIMATE | VYR_STATE_IMAGE_REVERSE_ANIMATION | VYR_STATE_IMAGE_PLAY_ONCE;
             vyr__get_shared_emitter_properties(e)->image_frame_rate = 12.0f;
         }},
        {"This image has 8 frames of animation but does not [animate](animation_options)", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.image = &animated;
         }},
        {"Note that [random start frame](animation_options) is set", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             e->common.image = &animated;
             // The animate flag is left off, so this note must appear for a random start frame on
             // its own.
             e->common.state_flags |= VYR_STATE_IMAGE_RANDOM_START_FRAME;
         }},
        {"\n\nThe [handle](image_handle) of the image is offset to 0.25, 0.50 rather than the centre", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Only the horizontal handle moves; the 0.50 in the text is the centred value set by
             // the fresh emitter.
             vyr__get_gpu_particle_properties(e)->image_handle_x = 0.25f;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], fresh);
    // A one-frame image gets only its name sentence, after the line feed that ends the spawn options.
    const std::string report = Report(fresh());
    // The space before the line feed is part of the output, and the match depends on it.
    EXPECT_NE(report.find("\n## Particle Image\nThe [image](image) being used to draw the particles for this emitter is spark. \n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("random start frame"), std::string::npos);
}

TEST_F(InsightReportTest, EachPathSettingsInsightShowsOnlyForAPathEmitterWhoseSettingIsChanged) {
    // The path data has to be created before a case runs, since the cases write straight through
    // the pointer from vyr_GetEmitterPath.
    const auto fresh = [this] {
        vyr_effect_descriptor_s* emitter = Emitter();
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        vyr__create_emitter_path_attributes(emitter);
        return emitter;
    };
    // Stops before the number, so the check does not depend on how many nodes a new path has.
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
             // Type 1 is the one reported as linear. The row sets an extrusion amount too, so the
             // section has something to describe.
             vyr_GetEmitterPath(e)->path_extrusion_type = 1;
             Set(e, vyr_emitter_graph_extrusion, 1.5f);
         }},
        {"\n### Path Rotation\n  * The path is rotated within a range of 90.0 degrees", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             // Again radians in and degrees out: half of pi is printed as 90.0.
             vyr_GetEmitterPath(e)->path_rotation_range = 1.57079637f;
         }},
        {"[Rotation Range on Y Axis Only](path_rotation_range_type) is checked", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             // The rotation subsection is left out while the range is 0, so each row about a
             // rotation setting has to give a range first. The check at the end of the test holds
             // this rule from the other side.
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
             // The sentence about maximum paths follows maximum_path_cycles. The row before it
             // uses maximum_active_paths, which is a different setting with its own sentence.
             path->maximum_path_cycles = 4;
         }},
        {"[Rotation lifetime](path_rotation_cycle_length) is set to 500", [](vyr_effect_descriptor_s* e, InsightInputs*) {
             vyr_emitter_path_s* path = vyr_GetEmitterPath(e);
             path->path_rotation_range = 1.0f;
             // The row for the lifetime also asks for two active paths, unlike the stagger row
             // below, which needs only the range.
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
             // Both flags are set to check the order of the bullets under one heading: velocity
             // first, then size.
             e->common.property_flags |= VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING | VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING;
         }},
    };
    Check(kCases, sizeof kCases / sizeof kCases[0], fresh);
    // Without a rotation range there is no rotation subsection, whatever the maximum paths or stagger.
    vyr_effect_descriptor_s* unrotated = fresh();
    vyr_GetEmitterPath(unrotated)->maximum_path_cycles = 4;
    vyr_GetEmitterPath(unrotated)->path_rotation_stagger = 250.0f;
    EXPECT_EQ(Report(unrotated).find("Path Rotation"), std::string::npos);
}

// The three rows about lag cover an order of precedence. Without relative position it does
// nothing, with it the effect's user spawn locations still make it ignored, and only with relative
// position and no user locations does the ribbon trail.
TEST_F(InsightReportTest, EachRibbonInsightShowsOnlyWhenItsSettingIsChanged) {
    const Case kCases[] = {
        {"the [noise amount](r_overtime_noise_amount) is 0, so nothing moves yet", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_NOISE;
             Set(r, vyr_ribbon_graph_overtime_noise_amount, 0.0f);
         }},
        {"by [value noise](r_noise_algorithm) by up to [2.00 units](r_overtime_noise_amount).", [](vyr_effect_descriptor_s* r, InsightInputs*) {
             r->ribbon_flags |= VYR_RIBBON_NOISE;
             Set(r, vyr_ribbon_graph_overtime_noise_amount, 2.0f);
             // The number 4 is the algorithm that the report must name as value noise.
             vyr__get_ribbon_emitter_properties(r)->ribbon_noise_algorithm = 4;
         }},
        {"[Lag](r_lag_enable) is checked but does nothing because the ribbon isn't set to [relative position]", [](vyr_effect_descriptor_s* r, InsightInputs* in) {
             r->ribbon_flags |= VYR_RIBBON_LAG;
             in->effect_user_spawn_locations = true; // the non-relative sentence wins even so
         }},
        {"[Lag](r_lag_enable) is checked but is ignored because the effect spawns at user locations", [](vyr_effect_descriptor_s* r, InsightInputs* in) {
             r->ribbon_flags |= VYR_RIBBON_LAG;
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
             // The ramp ends at 0.2 and not at 0, as any change along one channel should do for
             // the random pick.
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
    // Sets the range to 0 as well, so the text must not mention it by any route.
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_noise_phase_range = 0.0f;
    EXPECT_EQ(Report(ribbon).find("phase range"), std::string::npos);
}

} // namespace
