// The emission area and shape rows through the GUI test driver on a real library with the effect
// running in the preview stage: the area size of each emission type dragged and recorded per changed
// graph, the graph button, the grid points of each type, the pitch, yaw and roll choices and angles,
// and the switch to GPU simulation with what it clears; each undone to the state it came from.
#include <string>

#include "app/composition.h"
#include "curves/curves.h"
#include "interface/icons.h"
#include "properties/row_widgets.h"
#include "editor/row_test_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::kRowWindow;

// Each case follows the same cycle: NewEffect, directly or through WithEmission, builds the effect
// and Show puts one row in the test window; after that the state hash and revision count are
// taken, a control is dragged or clicked, and the new state and revision are checked. Baselines
// are taken after the setup, so a difference comes from the input alone. Undo then has to bring
// the hash back, which also catches an undo that restores the edited value but disturbs something
// else. The cases that record nothing write the emitter directly or read what the row draws. The
// helpers go through the fixture's emitter on each call and hold no pointer between effects.
class EmissionAreaRowTest : public test_kit::RowTest {
protected:
    vyr_shared_emitter_properties_s* Shared() { return vyr__get_shared_emitter_properties(emitter); }
    vyr_particle_emitter_properties_s* Particle() { return vyr__get_particle_emitter_properties(emitter); }
    // A fresh effect, named for the case, whose first emitter has emission type `type`, showing row `key`.
    void WithEmission(uint32_t type, const char* key) {
        // The type is set in the setup callback, ahead of Show, so the row is first drawn with the
        // control that belongs to this shape.
        NewEffect(CaseName().c_str(), [&] { Shared()->emission_type = type; });
        Show(key, emitter);
    }
    // A new effect name for each case of a table.
    std::string CaseName() { return "Case" + std::to_string(cases_made++); }
    // Counts up within one test, giving Case0, Case1 and so on; googletest builds a new fixture
    // for each test, so it starts at 0 again there.
    uint32_t cases_made = 0;
    // Finds the graph again on each call, so the result is current after an edit or an undo. The
    // value is read without a null check: the emitter must have a graph of this type.
    float First(uint32_t graph_type) { return *vyr__link_graph_first_value(FindDescriptorGraph(&editor->graph_tables, emitter, graph_type)); }
    // Component `i` of a multi-float drag labelled `label` (its components are scoped by the label and index).
    ImGuiID Component(const char* label, int i) {
        // For "Area Size##property" and component 2 the path is "Area Size##property/$$2/",
        // resolved from the row window.
        const std::string path = std::string(label) + "/$$" + std::to_string(i) + "/";
        return gui_driver_path_id(kRowWindow, path.c_str());
    }
    // Drags a single-float control (component -1) or one component of a multi-float one to the right.
    void DragControl(const char* label, int component) {
        // The drag goes to the right because the tests expect the value to rise. A single float is
        // found by its label; a component is passed as a ready id with no label.
        if (component < 0)
            DragItem({kRowWindow, label}, 60.0f);
        else
            DragItem({kRowWindow, nullptr, Component(label, component)}, 60.0f);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The two steps after
    // the drag give the row time to see the release and record the edit, since callers read the
    // revision count right away.
    void DragItem(gui_driver_ref ref, float dx) {
        ASSERT_TRUE(gui_driver_drag(driver, ref, ImVec2(dx, 0.0f), 8)) << gui_driver_last_error(driver);
        Step(2);
    }
    std::string LastText() { return Last().description.c_str(); }
    // The graph button's id: its text id and the descriptor's number after "###".
    ImGuiID AreaButton(vyr_effect_descriptor_s* descriptor) {
        // Dear ImGui takes the id from "###" onwards, so the button's visible text does not matter
        // here. The number depends on the descriptor, which is why the ribbon case below asks with
        // its own.
        const std::string id = "###emitterareasize" + std::to_string(GraphButtonNumber(descriptor));
        return gui_driver_path_id(kRowWindow, id.c_str());
    }
};

// The component is a position within the control, not a fixed axis. Cylinder component 1 is the
// height, while disc component 1 is the depth, because a disc's second size is its depth. The
// table states which graph each one must reach.
TEST_F(EmissionAreaRowTest, DraggingOneSizeRecordsOnlyTheGraphItChanged) {
    const struct {
        uint32_t type;
        const char* label;
        int component;  // -1: a single float
        uint32_t changed;
    } cases[] = {
        {vyr_emission_area, "Area Size##property", 2, vyr_graph_property_emitter_depth},
        {vyr_emission_ellipse, "Ellipse Size##property", 0, vyr_graph_property_emitter_width},
        {vyr_emission_cylinder, "Cylinder Size##property", 1, vyr_graph_property_emitter_height},
        {vyr_emission_icosphere, "Icosphere Size##property", 0, vyr_graph_property_emitter_width},
        {vyr_emission_path, "Path Scale##property", 1, vyr_graph_property_emitter_height},
        {vyr_emission_disc, "Disc Size##property", 1, vyr_graph_property_emitter_depth},
        {vyr_emission_line, "Line Length##property", -1, vyr_graph_property_emitter_height},
    };
    // Kept in the order of the graph enumerators, which have to be consecutive: the undo check
    // below finds its entry in before by subtracting the width enumerator, so depth gives index 2.
    const uint32_t sizes[3] = {vyr_graph_property_emitter_width, vyr_graph_property_emitter_height, vyr_graph_property_emitter_depth};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WithEmission(c.type, "area_size");
        float before[3];
        for (uint32_t k = 0; k < 3; k++) before[k] = First(sizes[k]);
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        DragControl(c.label, c.component);
        // The two sizes that were not dragged are compared exactly, so even a rounded rewrite of a
        // neighbour fails.
        for (uint32_t k = 0; k < 3; k++) {
            if (sizes[k] == c.changed)
                EXPECT_GT(First(sizes[k]), before[k]) << "graph " << sizes[k];
            else
                EXPECT_EQ(First(sizes[k]), before[k]) << "graph " << sizes[k];
        }
        // The drag changes the value over several steps, but the count may rise by one only. The
        // test stops here otherwise, because the Undo below takes back a single revision.
        ASSERT_EQ(Revisions(), revisions + 1) << "one graph change, when the drag ends";
        // Expected to be 1 on every turn of the loop, so the count must not carry over from the
        // effect of the previous case.
        EXPECT_EQ(library->unsaved_changes, 1u);
        for (bool changed : editor->properties.size_graph_changed) EXPECT_FALSE(changed) << "lowered when the edit ended";
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(First(c.changed), before[c.changed - vyr_graph_property_emitter_width]);
        EXPECT_EQ(HashEffectState(effect), hash_before);
    }
}

// The button opens a different graph by shape (height for an area, width for a disc) and gives the
// size graphs the range that suits it: preset 0 for a path, 6 for the others. The preset is read
// from the depth graph, which none of these cases opens, so the range has to reach more than the
// opened graph.
TEST_F(EmissionAreaRowTest, TheGraphButtonOpensTheShapesSizeGraphWithItsRange) {
    const struct {
        uint32_t type;
        uint32_t opened;
        vyr_graph_preset preset;
    } cases[] = {
        {vyr_emission_area, vyr_graph_property_emitter_height, 6},
        {vyr_emission_disc, vyr_graph_property_emitter_width, 6},
        {vyr_emission_path, vyr_graph_property_emitter_height, 0},
        {vyr_emission_cylinder, vyr_graph_property_emitter_height, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        WithEmission(c.type, "area_size");
        // With no current graph beforehand, a graph found after the click was opened by this click
        // and not by the case before it.
        UnSetCurrentGraph(&editor->curves);
        Step(1);
        // Worked out before the click, which may change the preset. If the depth graph already has
        // preset 6, the area case expects no write at all.
        const bool ranged = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_property_emitter_depth)->preset != c.preset;
        // A copy, so the differences below cover this click alone and not the edits of earlier
        // cases.
        const EditDoorCounts before = editor->edits.counts;
        ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, AreaButton(emitter)})) << gui_driver_last_error(driver);
        Step(2);
        ASSERT_NE(editor->curves.current_graph, nullptr);
        EXPECT_EQ(editor->curves.current_graph->graph_type, c.opened);
        EXPECT_EQ(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_property_emitter_depth)->preset, c.preset);
        // A new range is the door's to write, after its wait for the preview stage; the same range, nothing.
        const EditDoorCounts after = editor->edits.counts;
        EXPECT_EQ(after.door_entries, before.door_entries + (ranged ? 1u : 0u));
        // Holds for both outcomes: one entry with one wait when the range changes, none of either
        // when it stays.
        EXPECT_EQ(after.stage_waits - before.stage_waits, after.door_entries - before.door_entries);
        EXPECT_EQ(editor->gizmos.show_emission_area, true) << "the button is hovered";
    }
    // A ribbon on a path keeps the wide range.
    NewEffect("Ribbon", [&] { vyr__get_shared_emitter_properties(ribbon)->emission_type = vyr_emission_path; });
    Show("r_area_size", ribbon);
    ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, AreaButton(ribbon)})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_EQ(FindDescriptorGraph(&editor->graph_tables, ribbon, vyr_graph_property_emitter_width)->preset, 6u);
}

TEST_F(EmissionAreaRowTest, APointOrUserEmitterShowsNoAreaSize) {
    for (uint32_t type : {(uint32_t)vyr_emission_point, (uint32_t)vyr_emission_user}) {
        NewEffect(type == vyr_emission_point ? "P" : "U", [&] { Shared()->emission_type = type; });
        row = FindPropertyRow(&editor->properties, "area_size");
        ASSERT_NE(row, nullptr);
        // This case does not call Show, so the current emitter is set by hand.
        SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
        ImRect rect;
        // The row callback is called directly so that the rectangle it returns can be examined.
        draw = [&] {
            // The window sits at the origin, so a control drawn inside it would start below the
            // title bar and past the padding. A minimum of 0, 0 therefore cannot be the corner of
            // a drawn row.
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::Begin(kRowWindow);
            PropertyContext context = PropertyContextOf(editor.get());
            rect = EmitterAreaSize(row, context, effect, emitter, nullptr);
            ImGui::End();
        };
        Step(2);
        EXPECT_EQ(rect.Min.x, 0.0f);
        EXPECT_EQ(rect.Min.y, 0.0f);
        EXPECT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, AreaButton(emitter)}));
    }
}

// Dragging one component of a multi-value control records all the keys of that control: moving an
// area's depth also writes its rows and columns. Shapes with a single count record one key, and
// which one depends on the shape: rows for a disc or path, columns for a line.
TEST_F(EmissionAreaRowTest, GridPointsRecordABatchOrOneKeyByShape) {
    const struct {
        uint32_t type;
        const char* label;
        int component;
        const char* keys;     // the keys the revision holds, comma-separated
        const char* missing;  // a key it must not hold
        float vyr_shared_emitter_properties_s::*moved;
    } cases[] = {
        {vyr_emission_area, "Grid Dimensions", 2, "grid_rows,grid_columns,grid_depth", nullptr, &vyr_shared_emitter_properties_s::grid_depth},
        {vyr_emission_cylinder, "Points", 1, "grid_rows,grid_columns", "grid_depth", &vyr_shared_emitter_properties_s::grid_columns},
        {vyr_emission_disc, "Points", -1, "grid_rows", "grid_columns", &vyr_shared_emitter_properties_s::grid_rows},
        {vyr_emission_line, "Points", -1, "grid_columns", "grid_rows", &vyr_shared_emitter_properties_s::grid_columns},
        {vyr_emission_path, "Points", -1, "grid_rows", "grid_columns", &vyr_shared_emitter_properties_s::grid_rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        NewEffect(CaseName().c_str(), [&] {
            Shared()->emission_type = c.type;
            // All three counts start at 2, so whichever field a case moves can be compared with
            // the same number.
            Shared()->grid_rows = Shared()->grid_columns = Shared()->grid_depth = 2.0f;
            emitter->common.state_flags = (emitter->common.state_flags | VYR_STATE_SPAWN_ON_GRID) & ~VYR_STATE_FILL_AREA;
        });
        Show("grid_points", emitter);
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        DragControl(c.label, c.component);
        EXPECT_GT(Shared()->*c.moved, 2.0f);
        // A drag that stored 2.7 would fail here; 3.0 passes.
        EXPECT_EQ(Shared()->*c.moved, floorf(Shared()->*c.moved)) << "whole points";
        ASSERT_EQ(Revisions(), revisions + 1);
        EXPECT_NE(LastText().find("grid points"), std::string::npos) << LastText();
        const std::string lines = LastLines();
        std::string keys = c.keys;
        // Splits the list at its commas. For "grid_rows,grid_columns" the first comma is at 9,
        // giving "grid_rows", and at becomes 10; no further comma is found, so the rest is
        // "grid_columns" and at becomes npos, which ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t comma = keys.find(',', at);
            const std::string key = keys.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            EXPECT_NE(lines.find(key), std::string::npos) << key << " in " << lines;
            at = comma == std::string::npos ? comma : comma + 1;
        }
        // Null for the area, which uses all three keys and so has none that must be absent.
        if (c.missing) {
            EXPECT_EQ(lines.find(c.missing), std::string::npos) << lines;
        }
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(HashEffectState(effect), hash_before);
    }
    // An ellipse counts its points along one ring, recorded under its rows alone (the tables show
    // the row only for the shapes that spawn on a grid, so the callback is drawn here by itself).
    NewEffect("Ring", [&] {
        Shared()->emission_type = vyr_emission_ellipse;
        Shared()->grid_rows = 2.0f;
    });
    Show("grid_points", emitter);
    // Without a condition the row is drawn for an ellipse too. The condition is put back at the
    // end of the test.
    row->condition = nullptr;
    const uint64_t ring_hash = HashEffectState(effect);
    // The row has to be drawn without its condition before the driver can find the Points control.
    Step(2);
    DragItem({kRowWindow, "Points"}, 60.0f);
    EXPECT_GT(Shared()->grid_rows, 2.0f);
    EXPECT_NE(LastLines().find("grid_rows"), std::string::npos) << LastLines();
    EXPECT_EQ(LastLines().find("grid_columns"), std::string::npos) << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), ring_hash);
    row->condition = &HasGridOptionCondition;
}

TEST_F(EmissionAreaRowTest, ChoosingSpecifyYawReplacesRandomYawAndRecordsTheSetting) {
    NewEffect("Yaw", [&] {
        // Sets a known start: random yaw and specified pitch on, their opposites off. Bits outside
        // these two pairs keep the new emitter's values.
        Particle()->angle_setting = (Particle()->angle_setting & ~(VYR_ANGLE_SPECIFY_YAW | VYR_ANGLE_RANDOM_PITCH | VYR_ANGLE_SPECIFY_PITCH)) |
                                    VYR_ANGLE_RANDOM_YAW | VYR_ANGLE_SPECIFY_PITCH;
        vyr__get_gpu_particle_properties(emitter)->flags |= 1u; // free align: the particle's own angles
    });
    Show("free_aligned_shape_angle", emitter);
    ASSERT_TRUE(Shows("Yaw Amount")) << "a random yaw shows its amount";
    ASSERT_TRUE(Shows("Pitch Offset"));
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Specify Yaw");
    Step(2);
    // Masking both yaw bits and comparing with one of them proves two things at once: specify is
    // set and random is cleared.
    EXPECT_EQ(Particle()->angle_setting & (VYR_ANGLE_RANDOM_YAW | VYR_ANGLE_SPECIFY_YAW), VYR_ANGLE_SPECIFY_YAW);
    EXPECT_EQ(Particle()->angle_setting & VYR_ANGLE_SPECIFY_PITCH, VYR_ANGLE_SPECIFY_PITCH) << "the other pairs are kept";
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("yaw setting"), std::string::npos) << LastText();
    EXPECT_NE(LastText().find("specify yaw"), std::string::npos) << LastText();
    EXPECT_TRUE(Shows("Yaw Offset")) << "the dial replaces the spread";
    // The angle itself, recorded under its own key when the drag ends.
    const float yaw = emitter->common.angle_offset_yaw;
    DragItem({kRowWindow, "Yaw Offset"}, 40.0f);
    EXPECT_GT(emitter->common.angle_offset_yaw, yaw);
    // Still counted from the first baseline: one revision for the choice and one for the angle.
    ASSERT_EQ(Revisions(), revisions + 2);
    EXPECT_NE(LastLines().find("angle_offset_yaw"), std::string::npos) << LastLines();
    EXPECT_NE(LastText().find("yaw offset"), std::string::npos) << LastText();
    // Undo runs newest first, so this one takes back the angle and the next one the yaw setting.
    // Only after both can the hash match.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(EmissionAreaRowTest, TurningOnTheGpuClearsWhatItCannotRunInOneRevision) {
    // Starts with settings the switch has to change: edge traversal on and a single-shot limit of
    // 3 on a single emitter. The spawn distance rate of 50 is there to show what the switch leaves
    // alone.
    NewEffect("Gpu", [&] {
        emitter->common.state_flags |= VYR_STATE_SINGLE;
        emitter->common.property_flags = (emitter->common.property_flags & ~VYR_PROPERTY_RUN_ON_GPU) | VYR_PROPERTY_EDGE_TRAVERSAL;
        Shared()->single_shot_limit = 3;
        Particle()->spawn_distance_max_rate = 50.0f;
    });
    Show("run_on_gpu", emitter);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Run on GPU");
    Step(2);
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL);
    EXPECT_EQ(Shared()->single_shot_limit, 1u);
    // Three fields change with one click, yet they share one revision, so a single Undo brings
    // them back together and cannot leave the emitter half switched.
    ASSERT_EQ(Revisions(), revisions + 1);
    const std::string lines = LastLines();
    for (const char* key : {"run_on_gpu", "edge_traversal", "single_shot_limit"}) EXPECT_NE(lines.find(key), std::string::npos) << key << " in " << lines;
    EXPECT_EQ(lines.find("spawn_distance_max_rate"), std::string::npos) << "a set rate is kept";
    EXPECT_NE(LastText().find("run on gpu"), std::string::npos) << LastText();
    EXPECT_NE(LastText().find("on"), std::string::npos);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "GPU capacity:"));
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Spawns on the GPU"));
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Shared()->single_shot_limit, 3u);
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(EmissionAreaRowTest, ASpawnSourceStaysOnTheCpu) {
    NewEffect("Source", [&] { emitter->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU; });
    Show("run_on_gpu", emitter);
    // The flags in this test are written straight to the emitter, so only the row's reaction to
    // them is tested and no revision is involved. Two steps follow each change so the row is drawn
    // with it.
    emitter->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    Step(2);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, "Run on GPU"})) << "off, it cannot be turned on";
    // The same source emitter with the flag already on: the checkbox must stay usable here, or the
    // setting could not be taken off again.
    emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    Step(2);
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kRowWindow, "Run on GPU"})) << "on, it can be turned off";
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Running on the CPU"));
    // The spawn path by emission type, for an emitter that is not a source.
    emitter->common.state_flags &= ~VYR_STATE_SPAWN_LOCATION_SOURCE;
    // The GPU flag is still on, so the CPU text below comes from the emission type alone. The path
    // function and the text on the row have to agree.
    Shared()->emission_type = vyr_emission_other_emitter;
    Step(2);
    EXPECT_EQ(EmitterGpuSpawnPath(emitter), (uint32_t)GpuSpawnPath_EmissionType);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Spawns on the CPU: Other Emitter emission type"));
    emitter->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
}

} // namespace
