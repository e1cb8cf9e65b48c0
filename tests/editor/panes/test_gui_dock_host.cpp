// The dock host driven through the GUI test driver over the shipped "Modern" layout: every window
// inside the host and no two shown panes overlapping on a 1280x768 window; resizing that re-scales
// the panes from the layout (1920 -> 960 -> 970 wide ends where 970 at once does) and a minimise
// that changes nothing; focus by name selecting a tab, and a clicked tab focusing its window; a
// splitter and a tab dragged with the mouse.
#include <cmath>

#include "support/editor/pane_frame_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::PaneFrameTest;
using test_kit::PaneWindowNames;
using test_kit::TreeText;

struct Placed {
    ImVec2 pos, size;
    bool hidden;
};

class DockHostTest : public PaneFrameTest {
protected:
    void SetUp() override {
        PaneFrameTest::SetUp();
        ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
        Apply(kFirstRunLayout);
        Step(2);
        ASSERT_NE(editor->panes.tree.root, kPaneNone);
    }
    Placed Window(const char* name) {
        gui_driver_window window;
        EXPECT_TRUE(gui_driver_find_window(driver, name, &window)) << name;
        return {window.pos, window.size, window.hidden};
    }
    int32_t AreaOf(const char* name) {
        int32_t window = PaneFindWindow(&editor->panes.tree, name);
        EXPECT_NE(window, kPaneNone) << name;
        return window == kPaneNone ? kPaneNone : editor->panes.tree.windows[window].area;
    }
    // Every shown pane window sits exactly in its area's content rectangle.
    void ExpectPanesPlaced() {
        for (const char* name : PaneWindowNames()) {
            int32_t area = AreaOf(name);
            if (PaneSelectedWindow(&editor->panes.tree, area) != PaneFindWindow(&editor->panes.tree, name)) continue;
            PaneRect content = PaneContentRect(&editor->panes, area);
            Placed placed = Window(name);
            EXPECT_FALSE(placed.hidden) << name;
            EXPECT_EQ(placed.pos.x, content.x) << name;
            EXPECT_EQ(placed.pos.y, content.y) << name;
            EXPECT_EQ(placed.size.x, content.w) << name;
            EXPECT_EQ(placed.size.y, content.h) << name;
        }
    }
};

TEST_F(DockHostTest, ModernPutsEveryWindowInsideTheHostWithoutOverlaps) {
    PaneRect host = Host();
    std::vector<const char*> names = PaneWindowNames();
    names.push_back("Help");
    for (const char* name : names) {
        Placed w = Window(name);
        EXPECT_GE(w.pos.x, host.x) << name;
        EXPECT_GE(w.pos.y, host.y) << name;
        EXPECT_LE(w.pos.x + w.size.x, host.x + host.w) << name;
        EXPECT_LE(w.pos.y + w.size.y, host.y + host.h) << name;
    }
    ExpectPanesPlaced();

    // Shown panes never overlap; a hidden tab draws nothing of its content.
    std::vector<Placed> shown;
    for (const char* name : PaneWindowNames()) {
        Placed w = Window(name);
        if (w.hidden) {
            EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, (std::string(name) + " body").c_str())) << name;
            continue;
        }
        for (const Placed& other : shown) {
            bool overlap = w.pos.x < other.pos.x + other.size.x && other.pos.x < w.pos.x + w.size.x &&
                           w.pos.y < other.pos.y + other.size.y && other.pos.y < w.pos.y + w.size.y;
            EXPECT_FALSE(overlap) << name;
        }
        shown.push_back(w);
    }
    EXPECT_EQ(shown.size(), 4u) << "Modern shows four areas";
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "Properties body"));
}

TEST_F(DockHostTest, ResizingScalesFromTheLayoutAndAMinimiseChangesNothing) {
    Placed help_before = Window("Help");
    std::string arrangement = TreeText(editor->panes.tree);

    // The host moving down under a main menu bar is no resize: the panes follow, floating windows stay.
    editor->ui.menu_bar_height = 19.0f;
    Step(2);
    ExpectPanesPlaced();
    EXPECT_EQ(Window("Help").pos.y, help_before.pos.y);
    EXPECT_EQ(Window("Help").size.y, help_before.size.y);

    const float widths[] = {1920.0f, 960.0f, 970.0f};
    for (float width : widths) {
        Resize(width, 768.0f);
        Step(2);
        ExpectPanesPlaced();
    }
    EXPECT_EQ(TreeText(editor->panes.tree), arrangement) << "resizing never changes the arrangement";

    // The areas at 970 are those of the layout laid out at 970 at once.
    PaneTree direct = editor->panes.tree;
    const PaneWidthNeed need = PropertiesWidthNeed(&editor->panes);
    PaneLayout(&direct, Host(), kPaneSplitterSize, kPaneMinSize, {&need, 1});
    for (uint32_t i = 0; i < kMaxPaneNodes; ++i)
        EXPECT_EQ(memcmp(&direct.nodes[i].rect, &editor->panes.tree.nodes[i].rect, sizeof(PaneRect)), 0) << i;
    // A floating window is scaled per axis: 970 / 1280 of where the layout put it.
    Placed help = Window("Help");
    EXPECT_NEAR(help.pos.x, help_before.pos.x * 970.0f / 1280.0f, 2.0f);
    EXPECT_NEAR(help.size.x, help_before.size.x * 970.0f / 1280.0f, 2.0f);
    EXPECT_EQ(help.pos.y, help_before.pos.y);

    // Minimised: no window moves, the arrangement stays; restored, everything is where it was.
    PaneTree before = editor->panes.tree;
    std::vector<Placed> placed;
    for (const char* name : PaneWindowNames()) placed.push_back(Window(name));
    Resize(0.0f, 0.0f);
    Step(3);
    EXPECT_EQ(memcmp(&before, &editor->panes.tree, sizeof(PaneTree)), 0);
    Resize(970.0f, 768.0f);
    Step(2);
    EXPECT_EQ(memcmp(&before, &editor->panes.tree, sizeof(PaneTree)), 0);
    for (size_t i = 0; i < placed.size(); ++i) {
        Placed now = Window(PaneWindowNames()[i]);
        EXPECT_EQ(now.pos.x, placed[i].pos.x) << PaneWindowNames()[i];
        EXPECT_EQ(now.size.x, placed[i].size.x) << PaneWindowNames()[i];
    }
    Placed help_after = Window("Help");
    EXPECT_EQ(help_after.pos.x, help.pos.x);
    EXPECT_EQ(help_after.size.x, help.size.x);
}

TEST_F(DockHostTest, FocusByNameAndAClickedTabShowTheWindow) {
    ASSERT_TRUE(Window("Export").hidden || Window("Preview").hidden);
    EXPECT_TRUE(FocusPaneWindow(&editor->panes, "Export"));
    Step(2);
    EXPECT_FALSE(Window("Export").hidden);
    EXPECT_TRUE(Window("Preview").hidden);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Export", "Export body"));
    EXPECT_FALSE(gui_driver_text_shown(driver, "Preview", "Preview body"));
    ExpectPanesPlaced();

    Click(kDockHostName, "Preview");
    Step();
    EXPECT_FALSE(Window("Preview").hidden);
    EXPECT_TRUE(Window("Export").hidden);
    // The clicked tab's window has the focus, as it would after a click inside it.
    gui_driver_window preview;
    ASSERT_TRUE(gui_driver_find_window(driver, "Preview", &preview));
    EXPECT_TRUE(preview.focused);
    EXPECT_TRUE(gui_driver_click(driver, {"Preview", "Act"})) << "the shown window takes clicks";

    // A title that changes keeps its tab: the library window's tab shows its id.
    EXPECT_TRUE(gui_driver_item_exists(driver, {kDockHostName, "effect_library_tab"}));
    EXPECT_FALSE(FocusPaneWindow(&editor->panes, "Nowhere"));
}

TEST_F(DockHostTest, DraggingASplitterAndATab) {
    int32_t library = AreaOf("###effect_library_tab");
    int32_t split = editor->panes.tree.nodes[library].parent;
    float width = editor->panes.tree.nodes[library].rect.w;
    char splitter[32];
    snprintf(splitter, sizeof(splitter), "##pane_splitter_%d", (int)split);
    ASSERT_TRUE(gui_driver_drag(driver, {kDockHostName, splitter}, ImVec2(50.0f, 0.0f))) << gui_driver_last_error(driver);
    Step();
    EXPECT_EQ(editor->panes.tree.nodes[library].rect.w, width + 50.0f);
    ExpectPanesPlaced();

    // Properties dragged by its tab onto the middle of the preview area joins its tabs.
    int32_t preview = AreaOf("Preview");
    int32_t old_area = AreaOf("Properties");
    gui_driver_item tab;
    ASSERT_TRUE(gui_driver_find(driver, {kDockHostName, "Properties"}, &tab));
    PaneRect target = editor->panes.tree.nodes[preview].rect;
    ImVec2 to(target.x + target.w * 0.5f, target.y + target.h * 0.5f);
    ImVec2 from((tab.hit_rect.Min.x + tab.hit_rect.Max.x) * 0.5f, (tab.hit_rect.Min.y + tab.hit_rect.Max.y) * 0.5f);
    ASSERT_TRUE(gui_driver_drag(driver, {kDockHostName, "Properties"}, ImVec2(to.x - from.x, to.y - from.y), 8));
    Step(2);
    EXPECT_EQ(AreaOf("Properties"), preview);
    EXPECT_EQ(editor->panes.tree.nodes[old_area].kind, PaneNode_Free) << "the emptied area goes";
    EXPECT_FALSE(Window("Properties").hidden);
    EXPECT_TRUE(PaneTreeIsValid(&editor->panes.tree));
    ExpectPanesPlaced();

    // Dragged near the right edge of the graphs area, it splits a new area off there.
    int32_t graphs = AreaOf("Graphs###graphs1");
    ASSERT_TRUE(gui_driver_find(driver, {kDockHostName, "Properties"}, &tab));
    target = editor->panes.tree.nodes[graphs].rect;
    to = ImVec2(target.x + target.w - 5.0f, target.y + target.h * 0.5f);
    from = ImVec2((tab.hit_rect.Min.x + tab.hit_rect.Max.x) * 0.5f, (tab.hit_rect.Min.y + tab.hit_rect.Max.y) * 0.5f);
    ASSERT_TRUE(gui_driver_drag(driver, {kDockHostName, "Properties"}, ImVec2(to.x - from.x, to.y - from.y), 8));
    Step(2);
    int32_t split_off = AreaOf("Properties");
    EXPECT_NE(split_off, graphs);
    EXPECT_EQ(editor->panes.tree.nodes[editor->panes.tree.nodes[split_off].parent].kind, PaneNode_SplitX);
    ExpectPanesPlaced();

    // The new arrangement is what the settings file keeps.
    std::string saved = test_kit::PaneSection(gui_driver_ini_text(driver), strlen(gui_driver_ini_text(driver)));
    EXPECT_EQ(saved, TreeText(editor->panes.tree));
}

} // namespace
