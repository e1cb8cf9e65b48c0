// The Graphs window's tools through the GUI test driver: the oscillator popup's rows (each one
// revision with its key, undone), the loop line (steps of 5, a lower bound, node frames scaled with
// left Ctrl and two revisions), every preset shape from the preset list with undo, and paste
// refused between incompatible graphs.
#include <math.h>
#include <string.h>

#include <string>

#include "editor/graph_window_fixture.h"
#include "interface/icons.h"

namespace {

using namespace vyr_editor;
using test_kit::GraphWindowTest;

// Returns the recorded change lines of the newest revision, so a test can search them for a key.
// The history must hold at least one revision, since the index is size - 1.
std::string LastLines(GraphWindowTest* test, vyr_effect_descriptor_s* effect, vyr_editor::Editor* editor) {
    (void)test;
    EmitterData* data = GetEmitterData(&editor->history, effect);
    const vyr_effect_change_t& last = data->revisions.data[data->revisions.size - 1];
    // strnlen stops at the first zero byte or at size, so the text is read correctly whether or
    // not it fills its buffer.
    return std::string(last.lines.data, strnlen(last.lines.data, last.lines.size));
}

// Adds a single-span graph and a sideways item drag to the shared window fixture, for the popup
// and toolbar tests below.
class GraphToolsTest : public GraphWindowTest {
protected:
    // Opens the emitter's intensity over life with linear easing.
    vyr_graph_s* OpenTwoNode() {
        vyr_graph_s* g = Open(vyr_graph_overtime_intensity);
        EXPECT_NE(g, nullptr);
        EXPECT_FALSE(g->flags & VYR_GRAPH_MULTI_NODE);
        // Written straight to the graph, not through an edit, so the tests count their revisions
        // from after this point.
        g->easing = vyr_easing_linear;
        Step(2);
        return g;
    }
    // Drags from the item's centre by dx pixels at constant height; negative is left. A failed
    // find returns from this helper only, and the calling test carries on to its own checks.
    void DragItem(const char* label, float dx) {
        gui_driver_item item;
        ASSERT_TRUE(gui_driver_find(driver, {nullptr, label}, &item)) << gui_driver_last_error(driver);
        Drag(item.hit_rect.GetCenter(), ImVec2(item.hit_rect.GetCenter().x + dx, item.hit_rect.GetCenter().y));
    }
};

TEST_F(GraphToolsTest, EachOscillatorRowIsOneRevisionWithItsKey) {
    vyr_graph_s* g = OpenTwoNode();
    // A copy by value, compared byte for byte with the live oscillator once everything is undone.
    const vyr_oscillator_s start = g->oscillator;
    ClickItem((std::string(kIconOscillator) + "##configure_oscillator").c_str());
    ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, "Enable Oscillator"}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Frequency"})); // off: the rows show, disabled
    uint32_t revisions = Revisions();
    ClickItem("Enable Oscillator");
    EXPECT_TRUE(g->flags & VYR_GRAPH_OSCILLATOR);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastLines(this, effect, editor.get()).find("enable_oscillator"), std::string::npos);

    // One slider to drag: the pointer to member lets the same loop read whichever field the row
    // edits. min and max bound the value after the drag, and ±1e9 means no limit is being tested.
    struct Row {
        const char* label;
        const char* key;
        float vyr_oscillator_s::*field;
        float dx;
        float min, max;
    };
    // Amplitude is pulled 900 pixels right to run into its upper limit of 0.5. Offset Y is pulled
    // 900 left to run into its lower limit of 0.
    const Row rows[] = {
        {"Frequency", "oscillator_frequency", &vyr_oscillator_s::frequency, 200.0f, -1e9f, 1e9f},
        {"Amplitude", "oscillator_amplitude", &vyr_oscillator_s::amplitude, 900.0f, -0.5f, 0.5f},
        {"Offset X", "oscillator_offset_x", &vyr_oscillator_s::offset_x, -200.0f, -1e9f, 1e9f},
        {"Offset Y", "oscillator_offset_y", &vyr_oscillator_s::offset_y, -900.0f, 0.0f, 99999.0f},
    };
    for (const Row& row : rows) {
        revisions = Revisions();
        const float before = g->oscillator.*row.field;
        ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, "Enable Oscillator"})) << "the popup stays open";
        DragItem(row.label, row.dx);
        const float after = g->oscillator.*row.field;
        EXPECT_GE(after, row.min) << row.label;
        EXPECT_LE(after, row.max) << row.label;
        // Only Offset Y has a min of 0. It is already at 0, so the pull leaves it unchanged, and
        // the checks below that expect a new value and a revision must be skipped.
        if (row.min == 0.0f) {
            EXPECT_EQ(after, 0.0f) << row.label << " cannot go below 0";
            EXPECT_EQ(Revisions(), revisions) << "no change, no revision";
            continue;
        }
        EXPECT_NE(after, before) << row.label;
        ASSERT_EQ(Revisions(), revisions + 1) << row.label;
        EXPECT_NE(LastLines(this, effect, editor.get()).find(row.key), std::string::npos) << LastLines(this, effect, editor.get());
    }
    EXPECT_EQ(g->oscillator.amplitude, 0.5f);
    // Stops at one revision, or as soon as Undo returns false, so a failing undo cannot loop
    // forever.
    while (Revisions() > 1 && Undo(EditContextOf(editor.get()), effect)) {
    }
    // The bytes cover the oscillator's own fields; the enable flag lives in the graph's flags and
    // needs the separate check below.
    EXPECT_EQ(memcmp(&g->oscillator, &start, sizeof start), 0);
    EXPECT_FALSE(g->flags & VYR_GRAPH_OSCILLATOR);
}

TEST_F(GraphToolsTest, TheLoopLineMovesInStepsOfFiveAndScalesNodesWithCtrl) {
    emitter->common.loop_length = 1000.0f;
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_TRUE(editor->curves.current_graph->time_graph);
    vyr__insert_graph_node(g, 500.0f, vyr__get_graph_first_value(g));
    // Halfway up the visible value range, so the pointer takes the loop line inside the plot.
    const double mid = (editor->curves.plot_limits[2] + editor->curves.plot_limits[3]) * 0.5;
    Step(2);

    uint32_t revisions = Revisions();
    // 1512 is deliberately not a multiple of 5: a snapped result such as 1510 or 1515 passes both
    // checks below, while an unsnapped 1512 fails the first.
    Drag(Screen(1000.0, mid), Screen(1512.0, mid));
    const float length = emitter->common.loop_length;
    EXPECT_EQ(fmodf(length, 5.0f), 0.0f);
    EXPECT_NEAR(length, 1512.0f, 5.0f);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastLines(this, effect, editor.get()).find("loop_length"), std::string::npos);
    EXPECT_EQ(vyr__graph_node(g, 1)->frame, 500.0f); // without Ctrl the nodes stay

    revisions = Revisions();
    const float start = emitter->common.loop_length;
    // The last argument holds left Ctrl during the drag. The ratio comes from the length actually
    // reached, so snapping does not upset the check: from 1510 to 3020 it is 2, and the node at
    // 500 lands on 1000.
    Drag(Screen(start, mid), Screen(start * 2.0, mid), true);
    const float ratio = emitter->common.loop_length / start;
    EXPECT_NEAR(vyr__graph_node(g, 1)->frame, 500.0f * ratio, 0.01f);
    // The loop length is recorded first and the scaled graphs second, which is why the newest text
    // is the one about scaling.
    ASSERT_EQ(Revisions(), revisions + 2);
    EXPECT_NE(LastText().find("Graph was scaled to loop length."), std::string::npos) << LastText();

    // Dragged far left, the loop keeps one step and the drag still ends with its revision.
    revisions = Revisions();
    Drag(Screen(emitter->common.loop_length, mid), Screen(-500.0, mid));
    EXPECT_EQ(emitter->common.loop_length, kMinimumLoopLength);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_FALSE(editor->curves.current_graph->loop_dragging);
}

TEST_F(GraphToolsTest, EveryPresetShapeIsAppliedFromTheListAndUndone) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    ClickItem("Presets##open_graph_presets");
    for (const PresetGraphEntry& entry : kPresetGraphs) {
        // Taken anew for each entry, because the redo at the end of the loop leaves the previous
        // shape applied. Each undo must therefore return to the preceding preset, not to the graph
        // as first opened.
        const uint64_t before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        ClickItem(entry.label);
        EXPECT_EQ(Revisions(), revisions + 1) << entry.label;
        EXPECT_NE(LastText().find("preset graph"), std::string::npos) << LastText();
        EXPECT_GE(vyr__graph_node_count(g), 2u) << entry.label;
        EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, entry.label})) << "the list stays open";
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(HashEffectState(effect), before) << entry.label;
        ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
        Step(1);
    }
}

TEST_F(GraphToolsTest, PasteIsRefusedBetweenIncompatibleGraphs) {
    const std::string copy = std::string(kIconCopy) + "##drag_graph_copy";
    const std::string paste = std::string(kIconPaste) + "##paste_graph";
    vyr_graph_s* amount = Open(vyr_graph_base_amount);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, paste.c_str()})); // an empty clipboard
    ClickItem(copy.c_str());
    EXPECT_TRUE(editor->curves.clipboard_filled);

    // A graph of another class: still disabled, and a click changes nothing.
    vyr_graph_s* width = Open(vyr_graph_overtime_width);
    // Confirms the pair really is incompatible. With the clipboard known to be filled, the
    // disabled button can no longer be put down to an empty one.
    ASSERT_FALSE(GraphsAreCompatible(width, &editor->curves.clipboard));
    // This count and hash also serve the compatible paste below, so opening the next graph must
    // neither record a revision nor change the effect.
    const uint32_t revisions = Revisions();
    const uint64_t hash = HashEffectState(effect);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, paste.c_str()}));
    ClickItem("##paste_graph_invis");
    EXPECT_EQ(HashEffectState(effect), hash);
    EXPECT_EQ(Revisions(), revisions);

    // A compatible one takes the nodes, as one revision that undo takes back.
    vyr_graph_s* life = Open(vyr_graph_base_life);
    ASSERT_TRUE(GraphsAreCompatible(life, &editor->curves.clipboard));
    // The two graphs must start from different values, or a paste might change nothing and the
    // undo check would prove little.
    ASSERT_NE(vyr__get_graph_first_value(life), vyr__get_graph_first_value(amount));
    gui_driver_item item;
    // Finding the item once gives both its disabled state and the rectangle to click, so the
    // button checked is the button pressed.
    ASSERT_TRUE(gui_driver_find(driver, {nullptr, paste.c_str()}, &item));
    EXPECT_FALSE(item.disabled);
    gui_driver_queue_mouse_move(driver, item.hit_rect.GetCenter());
    gui_driver_queue_click(driver);
    gui_driver_queue_wait(driver, 1);
    gui_driver_run_queued(driver);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("pasted nodes"), std::string::npos) << LastText();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
}

} // namespace
