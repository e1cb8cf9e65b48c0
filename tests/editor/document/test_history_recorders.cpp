// Change batches and recorders: the lines and fields each kind of revision holds, the exact texts of
// their descriptions, and that an edit which changed nothing leaves every earlier revision as it was.
#include <string.h>

#include <algorithm>
#include <string>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

class RecorderTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        ReIndexRootParent(&history, library);
        selection.edited_effect = effect;
        SetGraphTypeToIndexes(&graph_tables);
        calls.graph_titles[vyr_graph_base_life] = "Base Life"; // as the listener above (the Graphs window) names it
        FillContextTables();
        e0 = effect->children.data[0];
        e1 = effect->children.data[1];
        ribbon = effect->children.data[2];
    }
    EmitterData* Data() { return GetEmitterData(&history, effect); }
    const vyr_effect_change_t& Last() { return Data()->revisions.data[Data()->revisions.size - 1]; }
    std::string LastLines() { return Last().lines.data ? std::string(Last().lines.data, strnlen(Last().lines.data, Last().lines.size)) : ""; }
    // The index of a graph type in the descriptor's list.
    uint32_t IndexOf(vyr_effect_descriptor_s* descriptor, uint32_t type) {
        return graph_tables.graph_type_indexes[descriptor->type].data[type];
    }
    std::string FirstLine() {
        const std::string lines = LastLines();
        return lines.substr(0, lines.find('\n'));
    }
    uint32_t Revisions() { return Data()->revisions.size; }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* e0 = nullptr;
    vyr_effect_descriptor_s* e1 = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

TEST_F(RecorderTest, PropertyDescriptionsByDataType) {
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    struct Case {
        vyr_effect_descriptor_s* descriptor;
        const char* key;
        const char* value;
        const char* name;
        const char* value_override;
        const char* expected;
    };
    const Case cases[] = {
        {e0, "relative_position", "1", "", "", "E0 (particle emitter): relative_position toggled on.###"},
        {e0, "relative_position", "0", "", "", "E0 (particle emitter): relative_position toggled off.###"},
        {e0, "hidden", "0", "copied", "emitter", "E0 (particle emitter): copied emitter.###"},
        {e0, "hidden", "1", "deleted", "emitter", "E0 (particle emitter): deleted emitter###"},
        {effect, "warmup_time", "2.500000", "Warm-up", "", "Fire (effect): Warm-up changed to 2.500000.###"},
        {effect, "warmup_time", "2.500000", "", "", "Fire (effect): warmup_time changed to 2.500000.###"},
        {ribbon, "ribbon_segment_count", "12", "Segments", "twelve", "R (ribbon emitter): Segments changed to twelve.###"},
        {e0, "emission_type", "-1", "", "", "E0 (particle emitter): emission_type changed to -1.###"},
        {e0, "image_hash", "18446744073709551615", "", "", "E0 (particle emitter): image_hash changed to 18446744073709551615.###"},
        {e0, "name", "a=b", "name", "", "E0 (particle emitter): name changed to a=b.###"},
        {e0, "min_corner", "1,2,3", "", "", "E0 (particle emitter): ###"},  // vectors: the prefix alone
        {e0, "handle", "1,2", "", "", "E0 (particle emitter): ###"},
        {e0, "no_such_key", "5", "", "", "E0 (particle emitter): ###"},     // unknown keys too
        {folder, "relative_position", "1", "", "", "relative_position toggled on.###"},        // folders have no prefix
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CreatePropertyChangeText(c.descriptor, c.key, c.value, c.name, c.value_override).c_str(), c.expected) << c.key;
    }
    EXPECT_STREQ(CreateGraphPropertyChangeText(e0, "Base Life", "enable_oscillator", "1", "oscillator", "").c_str(),
                 "E0 (particle emitter): Base Life: oscillator toggled on.###");
    EXPECT_STREQ(CreateGraphPropertyChangeText(e0, "Base Life", "oscillator_frequency", "2.000000", "", "").c_str(),
                 "E0 (particle emitter): Base Life: oscillator_frequency changed to 2.000000.###");
    EXPECT_STREQ(CreateGraphPropertyChangeText(e0, "Base Life", "multi_node", "0", "", "off").c_str(),
                 "E0 (particle emitter): Base Life: multi_node off.###");
}

TEST_F(RecorderTest, GraphChangeDescriptionsByKind) {
    GraphChange change = {};
    change.graph_type = vyr_graph_base_life;
    change.name = vyr_str_t<64>("Base Life"); // as the row that edited it shows it
    change.node = {250.0f, 2.0f, 1.0f, 0.5f, 3.0f, -0.25f, 1u, 0u, 0u};
    struct Case {
        uint32_t kind;
        const char* expected;
    };
    const Case cases[] = {
        {74, "Base Life graph node changed to 250.000000, 2.000000."},
        {75, "Base Life node frames were scaled to loop length."},
        {76, "Added node to Base Life graph at 250.000000, 2.000000."},
        {77, "Base Life graph node was matched to start node."},
        {78, "Base Life graph left curve changed to 1.000000, 0.500000."},
        {79, "Base Life graph right curve changed to 3.000000, -0.250000."},
        {99, "node on Base Life graph was deleted."},
        {100, "nodes on Base Life graph were deleted."},
        {101, "Base Life graph node curve was toggled on."},
        {103, "Base Life graph was reset"},
        {104, "Base Life graph node changed to 250.000000, 2.000000."}, // placeholder, replaced below
        {108, "Base Life preset graph linear ascending was applied."},
        {109, "Base Life preset graph linear descending was applied."},
        {110, "Base Life preset graph circle ascending was applied."},
        {111, "Base Life preset graph circle descending was applied."},
        {112, "Base Life preset graph exponential ascending was applied."},
        {113, "Base Life preset graph exponential descending was applied."},
        {114, "Base Life preset graph bell curve was applied."},
        {115, "Base Life preset graph bell curve inverse was applied."},
        {116, "Base Life preset graph s curve ascending was applied."},
        {117, "Base Life preset graph s curve descending was applied."},
        {118, "Base Life preset graph rise and fall was applied."},
        {119, "Base Life preset graph fall and rise was applied."},
        {122, "pasted nodes on Base Life graph."},
        {120, ""}, // any other kind: the prefix alone
    };
    for (const Case& c : cases) {
        if (c.kind == 104) continue; // the padlock: a property change, below
        change.kind = c.kind;
        EXPECT_EQ(std::string(CreateGraphChangeText(e0, change).c_str()), std::string("E0 (particle emitter): ") + c.expected + "###")
            << c.kind;
    }
    change.kind = Changes_CurveToggled;
    change.node.flags = 0;
    EXPECT_STREQ(CreateGraphChangeText(e0, change).c_str(), "E0 (particle emitter): Base Life graph node curve was toggled off.###");

    // Angle graphs show value and handle heights in degrees; frames and handle widths stay.
    change.angles = true;
    change.node.value = 0.5f;    // 28.647890 degrees
    change.node.left_y = 1.0f;   // 57.295780
    change.node.right_y = -2.0f; // -114.591560
    change.kind = Changes_NodeChanged;
    EXPECT_STREQ(CreateGraphChangeText(e0, change).c_str(), "E0 (particle emitter): Base Life graph node changed to 250.000000, 28.647890.###");
    change.kind = Changes_LeftCurve;
    EXPECT_STREQ(CreateGraphChangeText(e0, change).c_str(), "E0 (particle emitter): Base Life graph left curve changed to 1.000000, 57.295780.###");
    change.kind = Changes_RightCurve;
    EXPECT_STREQ(CreateGraphChangeText(e0, change).c_str(), "E0 (particle emitter): Base Life graph right curve changed to 3.000000, -114.591560.###");

    // A change without a name (none of the editor's windows makes one) falls back to the graph's key.
    change.name = vyr_str_t<64>();
    EXPECT_STREQ(CreateGraphChangeText(e0, change).c_str(), "E0 (particle emitter): base_life graph right curve changed to 3.000000, -114.591560.###");
}

TEST_F(RecorderTest, BatchDescriptionsEndAsEachBatchSaysAndCutAt255Characters) {
    effect->warmup_time = 7.0f;
    vyr_effect_change_t batch = BeginPropertyChanges(&selection, effect);
    AddPropertyChange(effect, &batch, "warmup_time");
    AddPropertyChange(effect, &batch, "name");
    const std::string long_text(400, 'x');
    EXPECT_TRUE(EndPropertyChanges(Door(), effect, &batch, "warm-up", "%s", long_text.c_str()));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_property_lines);
    EXPECT_EQ(Last().graph_index, -1);
    EXPECT_EQ(LastLines(), "warmup_time=7.000000\nname=Fire\n");
    EXPECT_EQ(std::string(Last().description.c_str()), "Fire (effect): warm-up changed to " + std::string(255, 'x') + ".###");
    EXPECT_EQ(Data()->insights_stale, 1);

    test_kit::SetGraph(e0, vyr_graph_base_life, 750.0f);
    vyr_effect_change_t graphs = BeginGraphChanges(&selection, e0);
    int32_t index = (int32_t)IndexOf(e0, vyr_graph_base_life);
    AddGraphChange(&graphs, vyr__get_effect_graph_by_index(e0, (uint32_t)index));
    EndGraphChanges(Door(), &graphs, "flipped graphs");
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_graph_nodes);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): flipped graphs##");
    EXPECT_EQ(FirstLine().rfind("base_life,", 0), 0u) << FirstLine();

    e1->common.state_flags ^= 0; // nothing to paste: the commit drops the record
    const uint32_t before = Revisions();
    vyr_effect_change_t paste = BeginPropertyChanges(&selection, e1);
    EndPropertyChangesCopyOp(Door(), e1, &paste, "properties pasted from", e0);
    EXPECT_EQ(Revisions(), before);
    vyr__assign_property_from_string(e1, vyr_str_t<256>("delay_spawning"), "3");
    paste = BeginPropertyChanges(&selection, e1);
    AddPropertyChange(e1, &paste, "delay_spawning");
    EndPropertyChangesCopyOp(Door(), e1, &paste, "properties pasted from", e0);
    EXPECT_STREQ(Last().description.c_str(), "properties pasted from E0.###");
}

TEST_F(RecorderTest, EachRecorderWritesItsKindLinesAndDescription) {
    // Property, with the selector taken from the path edit mode.
    vyr__assign_property_from_string(e0, vyr_str_t<256>("relative_position"), "1");
    selection.path_mode = vyr_editor_path_mode_ribbon;
    ASSERT_TRUE(RecordPropertyChange(Door(), e0, "relative_position", "", "", VYR_NONE));
    EXPECT_EQ(LastLines(), "relative_position=1\n");
    EXPECT_EQ(Last().path_selector, 1u);
    EXPECT_EQ(Last().graph_type, 0u);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): relative_position toggled on.###");
    selection.path_mode = vyr_editor_path_mode_none;
    EXPECT_FALSE(RecordPropertyChange(Door(), e0, "relative_position", "", "", VYR_NONE)); // the same value: no revision

    // A copy names the new descriptor and goes to the given effect.
    vyr_effect_descriptor_s* other = test_kit::RichEffect(library, "Smoke", 1);
    ReIndexRootParent(&history, library);
    vyr_effect_descriptor_s* copied = other->children.data[0];
    vyr__assign_property_from_string(copied, vyr_str_t<256>("spawn_amount"), "9");
    ASSERT_TRUE(RecordCopy(Door(), other, copied, "hidden", "copied", "emitter"));
    const EmitterData* other_data = GetEmitterData(&history, other);
    ASSERT_EQ(other_data->revisions.size, 2u);
    EXPECT_STREQ(other_data->revisions.data[1].description.c_str(), "E0 (particle emitter): copied emitter.###");

    // A graph: the whole graph under its index, one named line per node.
    vyr_graph_s* life = vyr__get_effect_graph_by_index(e0, IndexOf(e0, vyr_graph_base_life));
    vyr__add_graph_node_values(life, 500.0f, 900.0f, 0, 0, 0, 0, 0);
    GraphChange added = {vyr_graph_base_life, Changes_NodeAdded, *vyr__graph_node(life, 1), false, {}};
    ASSERT_TRUE(RecordGraphChange(Door(), e0, added));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_graph_nodes);
    EXPECT_EQ(Last().graph_type, (uint32_t)vyr_graph_base_life);
    EXPECT_EQ(Last().graph_index, (int32_t)IndexOf(e0, vyr_graph_base_life));
    const std::string nodes = LastLines();
    EXPECT_EQ(nodes.rfind("base_life,0.000000,500.000000,0,", 0), 0u) << nodes;
    EXPECT_NE(nodes.find("\nbase_life,500.000000,900.000000,0,"), std::string::npos) << nodes;
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), '\n'), 2);
    // Unnamed, it is named as the listeners name the graph (the Graphs window); named, as the row that edited it.
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): Added node to Base Life graph at 500.000000, 900.000000.###");
    vyr_graph_s* width = vyr__get_effect_graph_by_index(e0, IndexOf(e0, vyr_graph_base_width));
    vyr__graph_node(width, 0)->value += 1.0f;
    const GraphChange dragged = {vyr_graph_base_width, Changes_NodeChanged, *vyr__graph_node(width, 0), false, vyr_str_t<64>("Base Size")};
    ASSERT_TRUE(RecordGraphChange(Door(), e0, dragged));
    EXPECT_EQ(std::string(Last().description.c_str()).find("E0 (particle emitter): Base Size graph node changed to 0.000000, "), 0u) << Last().description.c_str();

    // The padlock of a size graph becomes its property.
    const vyr_str_t<256> uniform_key("base_uniform_size");
    const bool uniform = vyr__get_property_as_string(e0, &uniform_key).c_str()[0] == '1';
    vyr__assign_property_from_string(e0, uniform_key, uniform ? "0" : "1");
    GraphChange padlock = {vyr_graph_base_width, Changes_UniformToggled, {}, false, {}};
    ASSERT_TRUE(RecordGraphChange(Door(), e0, padlock));
    EXPECT_EQ(LastLines(), uniform ? "base_uniform_size=0\n" : "base_uniform_size=1\n");
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_property_lines);
    EXPECT_STREQ(Last().description.c_str(), uniform ? "E0 (particle emitter): uniform size toggled off.###"
                                                     : "E0 (particle emitter): uniform size toggled on.###");

    // A graph setting.
    life->flags |= VYR_GRAPH_OSCILLATOR;
    ASSERT_TRUE(RecordGraphPropertyChange(Door(), e0, life, "enable_oscillator", "oscillator", ""));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_graph_settings);
    EXPECT_EQ(Last().graph_index, 0);
    const vyr_str_t<256> oscillator_key("enable_oscillator");
    EXPECT_EQ(LastLines(), std::string("base_life,enable_oscillator=") + vyr__get_graph_property_as_string(life, &oscillator_key).c_str() + "\n");
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): Base Life: oscillator toggled on.###");

    // Colours: the three over-life colour graphs, the text alone.
    vyr_graph_s* red = vyr__get_effect_graph_by_index(e0, IndexOf(e0, vyr_graph_overtime_red));
    vyr__graph_node(red, 0)->value = 0.25f;
    ASSERT_TRUE(RecordColorChange(Door(), e0, "E0 colour gradient changed", true));
    EXPECT_EQ(Last().graph_type, (uint32_t)vyr_graph_overtime_red);
    EXPECT_EQ(Last().refresh_color_copies, 1);
    EXPECT_EQ(FirstLine().rfind("overtime_red,0.000000,0.250000", 0), 0u) << FirstLine();
    EXPECT_NE(LastLines().find("\novertime_green,"), std::string::npos);
    EXPECT_NE(LastLines().find("\novertime_blue,"), std::string::npos);
    EXPECT_STREQ(Last().description.c_str(), "E0 colour gradient changed###");

    // Forces with the noise section and an extra section.
    vyr__add_emitter_force(e0, vyr_force_vortex);
    vyr_stream_s extra = {};
    extra.AddLine("drag_half_life=1.000000");
    ASSERT_TRUE(RecordForcesChange(Door(), e0, "force added.", true, &extra));
    extra.Free();
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_forces);
    EXPECT_EQ(Last().graph_type, (uint32_t)vyr_graph_none);
    EXPECT_EQ(FirstLine().rfind("force", 0), 0u) << FirstLine();
    const std::string forces = LastLines();
    const size_t noise = forces.find("\nemitter_noise_settings\nnoise_speed_bias=");
    EXPECT_NE(noise, std::string::npos);
    EXPECT_NE(forces.find("\ndrag_half_life=1.000000\n", noise), std::string::npos);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): force added.###");

    // Hue: no lines, hue and factor kept.
    vyr_graph_s* effect_graph = vyr__get_effect_graph_by_index(effect, 0);
    vyr__graph_node(effect_graph, 0)->value += 1.0f; // hue revisions commit after the colours were changed
    ASSERT_TRUE(RecordEffectHueChange(Door(), effect, 120.0f, 1.5f));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_effect_hue);
    EXPECT_EQ(Last().lines.size, 0u);
    EXPECT_EQ(Last().hue, 120.0f);
    EXPECT_EQ(Last().color_factor, 1.5f);
    EXPECT_STREQ(Last().description.c_str(), "Fire (effect): hue adjusted to 120.0.###");

    // A move: the parent's children in their new order.
    effect->children.data[0] = e1;
    effect->children.data[1] = e0;
    vyr__reindex_effect(effect);
    ASSERT_TRUE(RecordEmitterMove(Door(), e0));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_child_order);
    ASSERT_EQ(Last().child_order.size, effect->children.size);
    EXPECT_EQ(Last().child_order.data[0], e1);
    EXPECT_EQ(Last().child_order.data[1], e0);
    EXPECT_STREQ(Last().description.c_str(), "E0: was moved.###");

    // A path: its control points after the commit; no insights flag.
    vyr_emitter_path_s* path = vyr__get_path(e0);
    path->points.data[2].x = 4.0f;
    vyr__build_path_nodes(path);
    GetEmitterData(&history, e0)->insights_stale = 0;
    ASSERT_TRUE(RecordPathChange(Door(), e0, path));
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_path_points);
    EXPECT_EQ(Last().path_selector, 0u);
    ASSERT_EQ(Last().path_points.size, path->points.size);
    EXPECT_EQ(Last().path_points.data[2].x, 4.0f);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): Recorded all path changes.##");
    EXPECT_EQ(GetEmitterData(&history, e0)->insights_stale, 0);

    // A path handle: three property lines and the handle as numbers.
    path->offset = {1.0f, 2.5f, -3.0f};
    vyr__build_path_nodes(path);
    ASSERT_TRUE(RecordPathOffsetChange(Door(), e0, path));
    EXPECT_EQ(LastLines(), "path_handle_x=1.000000\npath_handle_y=2.500000\npath_handle_z=-3.000000\n");
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): path handle changed to 1.000000, 2.500000, -3.000000.###");
}

// An edit that changed nothing must not write its path points or child order into the revision
// that happens to be current: undo would then move another emitter's path or children.
TEST_F(RecorderTest, ARecorderWhoseCommitChangedNothingLeavesEarlierRevisionsUntouched) {
    vyr_emitter_path_s* path0 = vyr__get_path(e0);
    path0->points.data[1].y = 9.0f;
    vyr__build_path_nodes(path0);
    ASSERT_TRUE(RecordPathChange(Door(), e0, path0)); // revision 1: E0's points
    effect->warmup_time = 3.0f;
    ASSERT_TRUE(RecordPropertyChange(Door(), effect, "warmup_time", "", "", 0)); // revision 2: no points
    const uint32_t revisions = Revisions();
    const uint32_t points_1 = Data()->revisions.data[1].path_points.size;

    EXPECT_FALSE(RecordPathChange(Door(), e1, vyr__get_path(e1))); // E1's path is unchanged
    EXPECT_FALSE(RecordEmitterMove(Door(), e1));                   // and so is the order
    ASSERT_EQ(Revisions(), revisions);
    EXPECT_EQ(Last().path_points.size, 0u);
    EXPECT_EQ(Last().child_order.size, 0u);
    EXPECT_EQ(Data()->revisions.data[1].path_points.size, points_1);
    EXPECT_EQ(Data()->revisions.data[1].path_points.data[1].y, 9.0f);
}

TEST_F(RecorderTest, PathSlotsAndTheirCommits) {
    EXPECT_EQ(PathSlotOf(e0, vyr__get_path(e0)), 0u);
    EXPECT_EQ(PathSlotOf(e0, nullptr), 0u);
    SetCurrentEmitter(Door(), e0, effect);
    selection.edited_effect = effect;
    EmitterData* data = selection.edited_emitter_data;
    ASSERT_NE(data, nullptr);
    const uint32_t before = Revisions();
    data->panel_settings.path_change_counter[1] += 1;
    CommitPathSlot(Door(), 1); // E0 has no second path: nothing
    EXPECT_EQ(Revisions(), before);
    CommitPathSlot(Door(), 0); // the counter did not move: nothing
    EXPECT_EQ(Revisions(), before);
    vyr__get_path(e0)->points.data[0].z = 2.0f;
    data->panel_settings.path_change_counter[0] += 1;
    CommitPathSlot(Door(), 0);
    EXPECT_EQ(Revisions(), before + 1);
    EXPECT_EQ(data->panel_settings.path_commit_counter[0], data->panel_settings.path_change_counter[0]);
    EXPECT_EQ(Last().path_points.data[0].z, 2.0f);
}

} // namespace

namespace {

using namespace vyr_editor;

// What each dropped group asks of the replay, and that a drop which copied nothing adds nothing.
TEST_F(RecorderTest, DropBatchesByWhatTheyCopy) {
    struct Case {
        const char* what;
        void (*copy)(test_kit::DoorDocument*, vyr_effect_descriptor_s*);
        bool revision;
        uint8_t relink;
        uint8_t refresh_colours;
        bool points;
    };
    static const Case cases[] = {
        {"image", [](test_kit::DoorDocument* e, vyr_effect_descriptor_s* d) { AddDropPropertyChange(&e->history, d, "image_hash"); }, true, 1, 0, false},
        {"spawn", [](test_kit::DoorDocument* e, vyr_effect_descriptor_s* d) { AddDropPropertyChange(&e->history, d, "spawn_amount"); }, true, 0, 0, false},
        {"colour", [](test_kit::DoorDocument* e, vyr_effect_descriptor_s* d) {
             for (uint32_t c = 0; c < 3; c++) AddDropGraphChange(&e->history, d, vyr__get_effect_graph_by_index(d, vyr_emitter_graph_overtime_red + c));
         }, true, 0, 1, false},
        {"size", [](test_kit::DoorDocument* e, vyr_effect_descriptor_s* d) {
             AddDropGraphChange(&e->history, d, vyr__get_effect_graph_by_index(d, e->graph_tables.graph_type_indexes[d->type].data[vyr_graph_base_width]));
         }, true, 0, 0, false},
        {"path", [](test_kit::DoorDocument* e, vyr_effect_descriptor_s* d) { AddDropPathChange(&e->history, d); }, true, 0, 0, true},
        {"nothing", [](test_kit::DoorDocument*, vyr_effect_descriptor_s*) {}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = Revisions();
        // Each drop changes the target first, so that its revision is kept.
        vyr__get_shared_emitter_properties(e1)->spawn_amount += 1;
        BeginDropChanges(Door(), e1);
        c.copy(this, e1);
        EXPECT_EQ(EndDropChanges(Door(), e1, "%s copied from %s", c.what, "E0"), c.revision);
        ASSERT_EQ(Revisions(), before + (c.revision ? 1u : 0u) + (before == 0 ? 1u : 0u)); // the first drop makes revision 0 too
        if (!c.revision) continue;
        EXPECT_EQ(Last().kind, (uint32_t)vyr_change_dropped_copy);
        EXPECT_EQ(Last().relink_shape, c.relink);
        EXPECT_EQ(Last().refresh_color_copies, c.refresh_colours);
        EXPECT_EQ(Last().path_points.size, c.points ? vyr__get_path(e1)->points.size : 0u);
        EXPECT_EQ(std::string(Last().description.c_str()), std::string("E1 (particle emitter): ") + c.what + " copied from E0.###");
    }
    // A closed batch takes nothing.
    AddDropPropertyChange(&history, e1, "spawn_amount");
    EXPECT_FALSE(EndDropChanges(Door(), e1, "late"));
    EXPECT_EQ(history.drop.change.lines.size, 0u);
}

// A drop's revision goes back to the state before it, revision 0 included.
TEST_F(RecorderTest, AFirstDropCanBeUndone) {
    ASSERT_EQ(Revisions(), 0u);
    const uint32_t amount = vyr__get_shared_emitter_properties(e0)->spawn_amount;
    BeginDropChanges(Door(), e0);
    vyr__get_shared_emitter_properties(e0)->spawn_amount = amount + 7;
    AddDropPropertyChange(&history, e0, "spawn_amount");
    ASSERT_TRUE(EndDropChanges(Door(), e0, "spawn copied"));
    ASSERT_EQ(Revisions(), 2u);
    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(e0)->spawn_amount, amount);
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(e0)->spawn_amount, amount + 7);
}

} // namespace
