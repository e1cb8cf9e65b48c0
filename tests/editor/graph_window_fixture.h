// The Graphs window of an editor with an effect of two emitters, the first being edited, drawn
// through the GUI test driver; helpers to open a graph, find its points on screen, drag and
// right-click them and read the revisions.
#pragma once

#include <GLFW/glfw3.h>

#include <string>

#include "app/pane_table.h"
#include "curves/curves.h"
#include "editor/history_fixture.h"
#include "support/editor/editor_gui_fixture.h"

namespace test_kit {

using namespace vyr_editor;

// Builds a library with one effect and selects that effect and its first emitter before the first
// frame is drawn. A test calls Open to make a graph current, turns frame and value pairs into
// pixels with Screen, and passes those to Drag or RightClick. Revisions and LastText then read the
// effect's history, so a test can tell whether a gesture was recorded and under which description.
class GraphWindowTest : public HistoryTestOn<EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        effect = RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        FillContextTables();
        SetCurrentEffect(EditContextOf(editor.get()), effect);
        SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
        RevertChanges(EditContextOf(editor.get()), effect, 0);
        // The fixed position and size keep the plot in the same place, so pixel positions taken
        // between frames stay usable.
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 600));
            DrawPane(editor.get(), Pane_Graphs);
        };
    }
    // Opens graph `type` of the emitter and lets the plot frame it.
    vyr_graph_s* Open(uint32_t type) {
        // A non-fatal check, because ASSERT_TRUE cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, type, vyr__get_effect_graph_index_by_type(emitter, type), false));
        Step(3);
        return ShownGraph(&editor->curves, library);
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    std::string LastText() {
        // Needs at least one revision, since the last one is read at size - 1.
        EmitterData* data = GetEmitterData(&editor->history, effect);
        return data->revisions.data[data->revisions.size - 1].description.c_str();
    }
    ImVec2 Screen(double frame, double value) { return GraphPlotToScreen(&editor->curves, frame, value); }
    void Drag(ImVec2 from, ImVec2 to, bool ctrl = false) {
        gui_driver_queue_mouse_move(driver, from);
        // Ctrl goes down before the button and up after it, so the whole drag counts as a Ctrl
        // drag.
        if (ctrl) gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, 0, true);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        // Ten even steps: from x 100 to 200 the mouse visits 110, 120 and so on, ending on the
        // target at i = 10.
        for (int i = 1; i <= 10; ++i) gui_driver_queue_mouse_move(driver, ImVec2(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10));
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        if (ctrl) gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, 0, false);
        gui_driver_queue_mouse_move(driver, ImVec2(2, 2));
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
    }
    void RightClick(ImVec2 at) {
        gui_driver_queue_mouse_move(driver, at);
        gui_driver_queue_wait(driver, 1);
        gui_driver_queue_click(driver, ImGuiMouseButton_Right);
        gui_driver_queue_wait(driver, 1);
        gui_driver_run_queued(driver);
    }
    // A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void ClickItem(const char* label) { ASSERT_TRUE(gui_driver_click(driver, {nullptr, label})) << gui_driver_last_error(driver); }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

} // namespace test_kit
