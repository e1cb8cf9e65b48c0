// Key navigation of the library tree through the GUI test driver: Up and Down walk the visible rows
// (filtered and closed ones skipped) with a start delay and a repeat rate, the row reached becomes
// the edited effect or emitter, Left and Right close and open rows, a text field keeps the keys, a
// delete selects the row that took the deleted one's place, and the jump highlight fades.
#include "app/composition.h"
#include "editor/library_window_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::LibraryWindowTest;

class LibraryKeys : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        // Every frame has one update tick, so the repeat counters advance once per frame.
        draw = [this] {
            AdvanceKeyRepeat(&editor->library_pane);
            Frame();
        };
    }
    // Holds a key down for `frames` frames and lets it go.
    void Hold(int key, int frames) {
        gui_driver_queue_key(driver, key, 0, true, frames);
        gui_driver_queue_key(driver, key, 0, false, 1);
        gui_driver_run_queued(driver);
        Step(1);
    }
    std::string Selected() {
        const vyr_effect_descriptor_s* d = editor->selection.selected_tree_node;
        return d ? d->name.c_str() : "";
    }
};

TEST_F(LibraryKeys, DownAndUpWalkTheVisibleRowsWithoutWrappingAround) {
    Hold(GLFW_KEY_DOWN, 1);
    EXPECT_EQ(Selected(), "Fire") << "with nothing selected Down selects the first row";
    EXPECT_EQ(editor->selection.edited_effect, fire);
    Hold(GLFW_KEY_UP, 1);
    EXPECT_EQ(Selected(), "Fire") << "Up stays at the first row";
    for (int i = 0; i < 5; i++) Hold(GLFW_KEY_DOWN, 1);
    EXPECT_EQ(Selected(), "B") << "Down stays at the last row";
    EXPECT_EQ(editor->selection.edited_effect, smoke) << "a folder is only selected: the effect edited before stays";
    editor->selection.selected_tree_node = nullptr;
    Hold(GLFW_KEY_UP, 1);
    EXPECT_EQ(Selected(), "B") << "with nothing selected Up selects the last row";
}

TEST_F(LibraryKeys, OpenRowsAreWalkedAndEmittersAreEditedInTheirEffect) {
    Open(fire);
    Hold(GLFW_KEY_DOWN, 1);
    Hold(GLFW_KEY_DOWN, 1);
    vyr_effect_descriptor_s* e0 = Child(fire, "E0");
    EXPECT_EQ(editor->selection.selected_tree_node, e0);
    EXPECT_EQ(editor->selection.edited_emitter, e0);
    EXPECT_EQ(editor->selection.edited_effect, fire);
    Hold(GLFW_KEY_DOWN, 1);
    Hold(GLFW_KEY_DOWN, 1);
    EXPECT_EQ(editor->selection.edited_ribbon, Child(fire, "R"));
    // A filter hides rows from the walk too.
    ASSERT_TRUE(gui_driver_type(driver, {test_kit::kLibraryWindow, "##Filter Effects"}, "spa"));
    gui_driver_press_key(driver, GLFW_KEY_ENTER); // the field lets go of the keyboard
    editor->selection.selected_tree_node = nullptr;
    Step(2);
    EXPECT_EQ(Visible(), "A,Spark");
    Hold(GLFW_KEY_DOWN, 1);
    Hold(GLFW_KEY_DOWN, 1);
    EXPECT_EQ(Selected(), "Spark");
    EXPECT_EQ(editor->selection.edited_effect, spark);
}

TEST_F(LibraryKeys, AHeldKeyMovesAtOnceThenWaitsThenRepeats) {
    for (vyr_effect_descriptor_s* d : {fire, smoke, folder_a}) GetEmitterData(&editor->history, d)->open_request = 1;
    Step(2);
    ASSERT_EQ(Visible(), "Fire,E0,E1,R,Smoke,E0,R,A,Spark,B");
    Hold(GLFW_KEY_DOWN, 31); // the first move, then the delay and five counts
    EXPECT_EQ(editor->library_pane.nav_index, 0);
    Hold(GLFW_KEY_DOWN, 32); // the first move, the delay, the second move at the 32nd frame
    EXPECT_EQ(editor->library_pane.nav_index, 2);
    Hold(GLFW_KEY_DOWN, 38); // and one every six frames after
    EXPECT_EQ(editor->library_pane.nav_index, 5);
}

TEST_F(LibraryKeys, LeftAndRightCloseAndOpenRowsWhileAnEffectIsEdited) {
    ClickRow(folder_b);
    gui_driver_press_key(driver, GLFW_KEY_RIGHT);
    Step(1);
    EXPECT_FALSE(GetEmitterData(&editor->history, folder_b)->open_request) << "nothing while no effect is edited";
    ClickRow(fire);
    gui_driver_press_key(driver, GLFW_KEY_RIGHT);
    Step(2);
    EXPECT_TRUE(GetEmitterData(&editor->history, fire)->open);
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    ClickRow(e1);
    gui_driver_press_key(driver, GLFW_KEY_LEFT); // a leaf closes its parent
    Step(2);
    EXPECT_FALSE(GetEmitterData(&editor->history, fire)->open);
    gui_driver_press_key(driver, GLFW_KEY_RIGHT);
    Step(2);
    ClickRow(fire);
    gui_driver_press_key(driver, GLFW_KEY_LEFT); // an open row closes itself
    Step(2);
    EXPECT_FALSE(GetEmitterData(&editor->history, fire)->open);
}

TEST_F(LibraryKeys, ATextFieldKeepsTheArrowKeys) {
    ASSERT_TRUE(gui_driver_click(driver, {test_kit::kLibraryWindow, "##Filter Effects"}));
    Hold(GLFW_KEY_DOWN, 1);
    EXPECT_EQ(editor->selection.selected_tree_node, nullptr);
}

TEST_F(LibraryKeys, ADeleteSelectsTheRowThatTookItsPlace) {
    ClickRow(smoke);
    editor->library_pane.menu_command_done = false;
    LibraryCommand<MenuDelete>(editor.get());
    Step(2);
    EXPECT_EQ(Visible(), "Fire,A,B");
    EXPECT_EQ(Selected(), "A") << "the row now under the deleted one, in display order";
}

TEST_F(LibraryKeys, TheJumpHighlightOpensTheTreeAndFadesAfterTwoSeconds) {
    editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
    StartLibraryHighlight(&editor->library_pane, &editor->history, Child(spark, "P"));
    Step(2);
    EXPECT_EQ(Visible(), "Fire,Smoke,A,Spark,P,B") << "the ancestors open";
    Step(115);
    EXPECT_TRUE(editor->library_pane.library_highlight_active) << "at least two seconds";
    Step(60);
    EXPECT_FALSE(editor->library_pane.library_highlight_active) << "it ends at the next trough";
    EXPECT_GT(editor->library_pane.highlight_elapsed, 2000000.0);
}

} // namespace
