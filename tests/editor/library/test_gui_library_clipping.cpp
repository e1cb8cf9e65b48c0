// Row clipping in the library window through the GUI test driver, on a library of 200 more effects
// than the window shows: rows outside the window are not drawn, yet each keeps its place (the rows
// after them sit where they would, with the same pitch and indent), the navigation list still holds
// every row in order, and a row scrolled to or selected off screen is drawn.
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "app/composition.h"
#include "editor/library_window_fixture.h"
#include "library/library_context.h"

namespace {

using namespace vyr_editor;
using test_kit::kLibraryWindow;
using test_kit::LibraryWindowTest;

constexpr uint32_t kMany = 200;

class LibraryClipping : public LibraryWindowTest {
protected:
    void ShapeLibrary() override {
        for (uint32_t i = 0; i < kMany; i++) {
            char name[32];
            snprintf(name, sizeof name, "Many%03u", i);
            vyr_effect_descriptor_s* effect = test_kit::NewDescriptor(library, nullptr, vyr_type_effect, name);
            vyr__reset_effect_graphs(effect, true);
            vyr__reset_transform_graphs(effect, true);
            test_kit::NewPointEmitter(effect, "P", 10.0f);
            many.push_back(effect);
        }
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        ReIndexRootParent(&editor->history, library);
    }
    bool Drawn(const vyr_effect_descriptor_s* d) {
        const std::string label = RowLabel(d);
        return gui_driver_item_exists(driver, {kLibraryWindow, label.c_str()});
    }
    float Scroll() { return ImGui::FindWindowByName(kLibraryWindow)->Scroll.y; }
    std::vector<vyr_effect_descriptor_s*> many;
};

TEST_F(LibraryClipping, RowsOutsideTheWindowAreLeftOutButKeepTheirPlace) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    const gui_driver_item first = Row(many[0]);
    const gui_driver_item second = Row(many[1]);
    const float pitch = second.rect.Min.y - first.rect.Min.y;
    ASSERT_GT(pitch, 0.0f);
    EXPECT_FALSE(Drawn(many[kMany - 1])) << "the last row is far below the window";
    EXPECT_FALSE(Drawn(many[kMany / 2]));
    Open(many[kMany - 1]); // the last effect open (its row is drawn to serve the request): its emitter row below it
    Step(2);

    // The navigation list still holds every row, in the order the tree lists them.
    const std::vector<vyr_effect_descriptor_s*> drawn(editor->library_pane.nav_tree.begin(), editor->library_pane.nav_tree.end());
    RebuildNavTree(library_context);
    const std::vector<vyr_effect_descriptor_s*> all(editor->library_pane.nav_tree.begin(), editor->library_pane.nav_tree.end());
    EXPECT_EQ(drawn, all);
    EXPECT_EQ(drawn.back(), many[kMany - 1]->children.data[0]);

    // At the end of the list the last rows are drawn where the left-out rows put them.
    editor->library_pane.scroll_to_end = true;
    Step(3);
    EXPECT_FALSE(Drawn(many[0])) << "the first row is now above the window";
    const gui_driver_item last = Row(many[kMany - 1]);
    const gui_driver_item before_last = Row(many[kMany - 2]);
    EXPECT_FLOAT_EQ(last.rect.Min.y - before_last.rect.Min.y, pitch);
    EXPECT_NEAR(last.rect.Min.y + Scroll() - first.rect.Min.y, pitch * (float)(kMany - 1), 0.5f);
    EXPECT_FLOAT_EQ(last.rect.Min.x, first.rect.Min.x);
    const gui_driver_item emitter = Row(many[kMany - 1]->children.data[0]);
    EXPECT_GT(emitter.rect.Min.x, last.rect.Min.x) << "the open effect's emitter is indented";
    EXPECT_FLOAT_EQ(emitter.rect.Min.y - last.rect.Min.y, pitch);
}

TEST_F(LibraryClipping, RowsOutOfSightFollowTheTreeWhileNothingIsPressed) {
    // Idle frames keep the rows out of sight from the frame before; a root binned and another asked
    // to open out of sight still move the rows below them and the navigation list.
    LibraryContext library_context = LibraryContextOf(editor.get());
    const gui_driver_item first = Row(many[0]);
    const float pitch = Row(many[1]).rect.Min.y - first.rect.Min.y;
    auto rows_follow = [&] {
        const std::vector<vyr_effect_descriptor_s*> drawn(editor->library_pane.nav_tree.begin(), editor->library_pane.nav_tree.end());
        RebuildNavTree(library_context);
        const std::vector<vyr_effect_descriptor_s*> all(editor->library_pane.nav_tree.begin(), editor->library_pane.nav_tree.end());
        EXPECT_EQ(drawn, all);
    };
    Step(3);
    MoveEffectToBin(&editor->history, many[kMany / 2]);
    Step(3);
    rows_follow();
    Open(many[kMany - 1]); // its record's request, written as it is
    rows_follow();
    EXPECT_EQ(editor->library_pane.nav_tree.data[editor->library_pane.nav_tree.size - 1], many[kMany - 1]->children.data[0]) << "the last effect opened";
    editor->library_pane.scroll_to_end = true;
    Step(3);
    const gui_driver_item last = Row(many[kMany - 1]);
    EXPECT_NEAR(last.rect.Min.y + Scroll() - first.rect.Min.y, pitch * (float)(kMany - 2), 0.5f) << "one row fewer above it";
}

TEST_F(LibraryClipping, ASelectedRowOffScreenIsDrawnAndKeysReachIt) {
    // Key navigation from the first row to one far below scrolls it into view.
    ClickRow(many[0]);
    const int32_t from = editor->library_pane.nav_index;
    for (int i = 0; i < 40; i++) gui_driver_press_key(driver, GLFW_KEY_DOWN);
    Step(3);
    vyr_effect_descriptor_s* reached = editor->library_pane.nav_tree.data[from + 40];
    EXPECT_EQ(editor->selection.selected_tree_node, reached);
    EXPECT_TRUE(RowShown(reached)) << "the row key navigation reached is drawn and scrolled into view";
    EXPECT_FALSE(Drawn(many[0]));
}

} // namespace
