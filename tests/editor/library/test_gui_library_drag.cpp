// Drag and drop in the library tree through the GUI test driver, as a table: each case drags a row
// (or a group, a graph or a gradient from the "Sources" window) onto a row or onto the strip above
// or below one, lets go, and checks the library after the next frame has run the queued task, the
// revision the drop made in the effect it changed, and that undo brings that effect's state hash back.
#include "editor/library_window_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::LibraryWindowTest;

constexpr const char* kDragStartTree = "Fire[E0[Sub[S0]],E1,R],Smoke[E0[Sub[S0]],R],A[Spark[P]],B";

enum DropAt { OnRow, StripAbove, StripBelow };

struct DragCase {
    const char* name;
    const char* source;   // a row's path, or "@Group", "@Graph", "@Gradient" for a source button
    const char* target;   // a row's path
    DropAt at;
    const char* library;  // the tree afterwards
    const char* revised;  // the root effect that gets a revision; null for none
    const char* description; // a part of that revision's description
};

const DragCase kCases[] = {
    {"EmitterAboveTheFirstOfItsEffect", "Fire/E1", "Fire/E0", StripAbove, "Fire[E1,E0[Sub[S0]],R],Smoke[E0[Sub[S0]],R],A[Spark[P]],B", "Fire",
     "moved"},
    {"EmitterCopiedIntoAnotherEffect", "Fire/E1", "Smoke", OnRow, "Fire[E0[Sub[S0]],E1,R],Smoke[E0[Sub[S0]],R,E1],A[Spark[P]],B", "Smoke",
     "E1"},
    {"RibbonCopiedIntoAnEffectInAFolder", "Fire/R", "A/Spark", OnRow, "Fire[E0[Sub[S0]],E1,R],Smoke[E0[Sub[S0]],R],A[Spark[P,R]],B",
     "Spark", "R"},
    {"EffectIntoAFolder", "Smoke", "A", OnRow, "Fire[E0[Sub[S0]],E1,R],A[Spark[P],Smoke[E0[Sub[S0]],R]],B", nullptr, nullptr},
    {"EffectAboveTheFirstRoot", "Smoke", "Fire", StripAbove, "Smoke[E0[Sub[S0]],R],Fire[E0[Sub[S0]],E1,R],A[Spark[P]],B", nullptr, nullptr},
    {"EffectOutOfItsFolderAmongTheRoots", "A/Spark", "Fire", StripBelow, "Fire[E0[Sub[S0]],E1,R],Spark[P],Smoke[E0[Sub[S0]],R],A,B", nullptr,
     nullptr},
    {"FolderIntoAFolderIsRefused", "A", "B", OnRow, kDragStartTree, nullptr, nullptr},
    {"EffectOntoItselfIsRefused", "Smoke", "Smoke", OnRow, kDragStartTree, nullptr, nullptr},
    {"FolderOntoItsOwnEffectIsRefused", "A", "A/Spark", OnRow, kDragStartTree, nullptr, nullptr},
    {"EmitterOntoItselfIsRefused", "Fire/E0", "Fire/E0", OnRow, kDragStartTree, nullptr, nullptr},
    {"PropertyGroupOntoAnEmitter", "@Group", "Fire/E1", OnRow, kDragStartTree, "Fire", "properties copied from E0"},
    {"GraphOntoAnEmitter", "@Graph", "Fire/E1", OnRow, kDragStartTree, "Fire", "graph copied from E0"},
    {"GradientOntoAnEmitter", "@Gradient", "Smoke/E0", OnRow, kDragStartTree, "Smoke", "color gradient copied from E0"},
};

class LibraryDrag : public LibraryWindowTest, public ::testing::WithParamInterface<DragCase> {
protected:
    void ShapeLibrary() override {
        vyr_effect_descriptor_s* e0 = Child(fire, "E0");
        // The edited emitter E0 differs from the targets in its life, its colours and its drag.
        test_kit::SetGraph(e0, vyr_graph_base_life, 900.0f);
        test_kit::SetGraph(e0, vyr_graph_overtime_red, 0.25f);
        vyr__get_particle_emitter_properties(e0)->drag_half_life = 3.0f;
    }
    void SetUp() override {
        LibraryWindowTest::SetUp();
        AddAllProperties(&editor->properties);
        LoadPropertyConditionTypes(&editor->properties);
        vyr_effect_descriptor_s* e0 = Child(fire, "E0");
        group_section = &editor->properties.sections.data[10];
        ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, e0, vyr_graph_base_life, e0->common.graph_list, false));
        dragged_graph = *editor->curves.current_graph;
        UnSetCurrentGraph(&editor->curves);
        gradient_key = e0->path_hash;
        for (vyr_effect_descriptor_s* d : {fire, smoke, folder_a}) GetEmitterData(&editor->history, d)->open_request = 1;
        Step(2);
        ClickRow(e0); // the edited emitter is the source of group, graph and gradient drops
        ASSERT_EQ(editor->selection.edited_emitter, e0);
    }
    ImVec2 Point(const vyr_effect_descriptor_s* d, DropAt at) {
        const gui_driver_item row = Row(d);
        const float x = row.hit_rect.GetCenter().x;
        if (at == StripAbove) return ImVec2(x, row.rect.Min.y - 2.0f);
        if (at == StripBelow) {
            // An open row's lower strip comes after its children.
            const vyr_effect_descriptor_s* last = d;
            if (GetEmitterData(&editor->history, d)->open)
                for (const vyr_effect_descriptor_s* child : d->children)
                    if (!vyr__is_descriptor_hidden(child) && vyr__is_emitter_type(child)) last = child;
            return ImVec2(x, Row(last).rect.Max.y + 2.0f);
        }
        return row.hit_rect.GetCenter();
    }
};

TEST_P(LibraryDrag, DropsAreQueuedCarriedOutAndUndone) {
    const DragCase& c = GetParam();
    ASSERT_EQ(Library(), kDragStartTree);
    vyr_effect_descriptor_s* target = Find(c.target);
    ASSERT_NE(target, nullptr);
    vyr_effect_descriptor_s* revised = c.revised ? Find(c.revised) : nullptr;
    uint64_t hash = 0;
    uint32_t revisions = 0;
    if (revised) {
        RevertChanges(EditContextOf(editor.get()), revised, (uint32_t)GetEmitterData(&editor->history, revised)->current_revision);
        hash = HashEffectState(revised);
        revisions = Revisions(revised);
    }
    const ImVec2 from = c.source[0] == '@' ? SourceButton((std::string(c.source + 1) + "##source").c_str()) : Centre(Find(c.source));
    DragTo(from, Point(target, c.at));
    Step(2);
    EXPECT_EQ(editor->document.tree_edits.tasks.size, 0u) << "the queue is run and emptied";
    EXPECT_EQ(Library(), c.library);
    if (!revised) return;
    ASSERT_EQ(Revisions(revised), revisions + 1) << "one drop, one revision";
    EXPECT_NE(strstr(LastDescription(revised), c.description), nullptr) << LastDescription(revised);
    EXPECT_NE(HashEffectState(revised), hash);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), revised));
    EXPECT_EQ(HashEffectState(revised), hash) << "undo restores the state";
}

INSTANTIATE_TEST_SUITE_P(Table, LibraryDrag, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryWindowTest, ADragShowsTheHintOfTheTargetUnderThePointer) {
    Open(folder_a);
    const ImVec2 from = Centre(smoke);
    const ImVec2 to = Centre(folder_a);
    gui_driver_queue_mouse_move(driver, from);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    gui_driver_queue_mouse_move(driver, ImVec2(from.x + 12.0f, from.y));
    gui_driver_queue_mouse_move(driver, to, 3);
    gui_driver_run_queued(driver);
    EXPECT_STREQ(editor->library_pane.drag_hint.c_str(), kDragHintMove);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Smoke (move here)"));
    gui_driver_queue_mouse_move(driver, ImVec2(to.x, 700.0f), 2); // below the window: the tree scrolls, nothing drops
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);
    EXPECT_EQ(Library(), kDragStartTree);
    EXPECT_STREQ(editor->library_pane.drag_hint.c_str(), kDragHintMove) << "the hint keeps the last template written";
}

TEST(ThumbnailFrames, FollowTheTickTheRateAndTheAnimationFlags) {
    EXPECT_EQ(ThumbnailFrame(600, 1.0f, 30.0f, 0.0f, VYR_STATE_IMAGE_ANIMATE), 0u);                   // a still shape
    EXPECT_EQ(ThumbnailFrame(60, 8.0f, 30.0f, 0.0f, VYR_STATE_IMAGE_ANIMATE), 30u % 8u);              // a second at 30 frames a second
    EXPECT_EQ(ThumbnailFrame(60, 8.0f, 30.0f, 0.0f, VYR_STATE_IMAGE_ANIMATE | VYR_STATE_IMAGE_REVERSE_ANIMATION), 7u - 30u % 8u);
    EXPECT_EQ(ThumbnailFrame(35, 8.0f, 30.0f, 0.0f, VYR_STATE_IMAGE_RANDOM_START_FRAME), 3u);
    EXPECT_EQ(ThumbnailFrame(0, 8.0f, 30.0f, 5.0f, 0), 5u);
    EXPECT_EQ(ThumbnailFrame(0, 4.0f, 30.0f, 9.0f, 0), 3u) << "a start frame past the shape's frames shows its last";
}

} // namespace
