// The Graphs window's slots, one per graph type, as start-up builds them: the names, plot ids and
// axis captions each shows.
#include <string>

#include "curves/curves.h"
#include "support/vyr/test_support.h"

namespace {

using namespace vyr_editor;

// The curve editor's record alone, in a library context of its own; every block taken is given back.
class GraphSlots : public test_kit::ContextTest {
protected:
    void TearDown() override {
        // Runs before the base TearDown, while the library context the slots' blocks came from
        // still exists.
        ReleaseCurves(&curves);
        test_kit::ContextTest::TearDown();
    }
    Curves curves;
};

TEST_F(GraphSlots, HoldTheTextsOfTheirTypes) {
    SetupGraphs(&curves.graph_slots);
    const vyr_vector_t<OpenGraph>& slots = curves.graph_slots;
    // Stops here on a wrong count, since the rows below index slots up to 100.
    ASSERT_EQ(slots.size, 101u);
    uint32_t millisecs = 0;
    for (uint32_t n = 0; n < slots.size; n++) {
        // A slot's position is its graph type, which is what lets the checks below look one up as
        // data[type].
        EXPECT_EQ(slots.data[n].graph_type, n);
        EXPECT_EQ(slots.data[n].id_count, 1u);
        // Only the first id is in use; a later entry has to read as no graph.
        EXPECT_EQ(slots.data[n].graph_ids[4].type, (uint32_t)vyr_graph_none);
        EXPECT_EQ(slots.data[n].working_graphs[0].nodes.bucket_size, 8u);
        ASSERT_NE(slots.data[n].graph_name, nullptr);
        // Wrapped in a string so that the characters are compared, not the pointers.
        if (std::string(slots.data[n].x_caption) == "Millisecs") ++millisecs;
    }
    // Together with the next check this ties the caption to slot 42 and no other.
    EXPECT_EQ(millisecs, 1u);
    EXPECT_STREQ(slots.data[42].x_caption, "Millisecs");
    // Name and plot id are separate texts, neither derived from the other: type 29 is shown as
    // "Base Acceleration" but has the id "##Base Velocity". Types 17 and 18 share all four texts,
    // so a text can't tell which slot it came from; only the type can.
    const struct {
        uint32_t type;
        const char* name;
        const char* plot_id;
        const char* x;
        const char* y;
    } rows[] = {
        {0, "Global Life", "##Global Life", "Time (ms)", "Life Multiplier %"},
        {11, "Overall Scale", "##Overal Scale", "Time (ms)", "Scale Multiplier %"},
        {17, "Emission Angle", "##Emission Angle", "Time (ms)", "Emission Angle (radians)"},
        {18, "Emission Angle", "##Emission Angle", "Time (ms)", "Emission Angle (radians)"},
        {28, "Base Amount", "##BaseAmount", "Time (ms)", "Amount (per second)"},
        {29, "Base Acceleration", "##Base Velocity", "Time (ms)", "Acceleration (units per second)"},
        {32, "Base Weight", "##Weight Velocity", "Time (ms)", "Weight (units per second)"},
        {38, "Acceleration Variation", "##Velocity Variation", "Time (ms)", "Acceleration (units per second)"},
        {59, "Acceleration", "##Velocity Overtime", "Lifetime of Particle", "Acceleration (units per second)"},
        {68, "Velocity Turbulence Overtime", "##Velocity Turbulance Overtime", "Lifetime of Particle", "Turbulence Multiplier"},
        {90, "Life Scale Factor", "##Life Scale Factor", "Lifetime of Source Particle/Ribbon", "Base Life Scale Factor"},
        {100, "Force Wave", "##Force Wave", "Length of Force", "Force Multiplier"},
    };
    for (const auto& row : rows) {
        // Names the type in a failure message, as the comparisons themselves show only the texts.
        SCOPED_TRACE(row.type);
        const OpenGraph& slot = slots.data[row.type];
        EXPECT_STREQ(slot.graph_name, row.name);
        EXPECT_STREQ(slot.plot_id, row.plot_id);
        EXPECT_STREQ(slot.x_caption, row.x);
        EXPECT_STREQ(slot.y_caption, row.y);
    }
    EXPECT_STREQ(slots.data[59].alternative_y_caption, "Position Along Path");
    // The second caption is optional and null where a type has none, so code showing it has to
    // test for that first.
    EXPECT_EQ(slots.data[60].alternative_y_caption, nullptr);
}

} // namespace
