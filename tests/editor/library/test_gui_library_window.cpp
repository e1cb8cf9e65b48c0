// The library window through the GUI test driver: the tree's rows in order with their open states,
// the filter (case-insensitive, parents of matches shown and opened, under three letters everything),
// selection by click with the preview stage following, and rename in place with its undo record
// (Enter commits, Escape cancels, an empty, blank or taken name is refused).
#include "app/composition.h"
#include "interface/icons.h"
#include "editor/library_window_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::LibraryWindowTest;
using test_kit::kLibraryWindow;

// The expected strings rest on the fixture's tree: the effects Fire and Smoke, folder A holding
// Spark, and the empty folder B. Visible() lists only the rows of open parents, so the string
// grows by exactly the children of whatever was opened.
TEST_F(LibraryWindowTest, RowsFollowTheLibraryOrderAndTheirOpenStates) {
    EXPECT_EQ(Visible(), "Fire,Smoke,A,B") << "every root is closed at first";
    const std::string folder = Row(folder_a).label;
    // With a start position of 0, rfind can match only at index 0, so a result of 0 means "starts
    // with" and an icon further along the label would not pass.
    EXPECT_EQ(folder.rfind(kIconFolder, 0), 0u) << "a folder row starts with the folder icon";
    Open(fire);
    EXPECT_EQ(Visible(), "Fire,E0,E1,R,Smoke,A,B") << "an open effect lists its emitters and ribbon, not the sub-effect";
    EXPECT_TRUE(GetEmitterData(&editor->history, fire)->open);
    EXPECT_TRUE(RowShown(Child(fire, "R")));
    // A click on a folder's arrow opens it.
    const gui_driver_item row = Row(folder_a);
    // The rectangle was read after Fire opened and pushed the folder down, so the point is
    // current. Eight pixels in from the left edge is the arrow, while ClickRow selects a row.
    gui_driver_queue_mouse_move(driver, ImVec2(row.rect.Min.x + 8.0f, row.rect.GetCenter().y));
    gui_driver_queue_click(driver);
    gui_driver_run_queued(driver);
    Step(1);
    EXPECT_EQ(Visible(), "Fire,E0,E1,R,Smoke,A,Spark,B");
    EXPECT_TRUE(GetEmitterData(&editor->history, folder_a)->open);
    // Reordering the library reorders the rows.
    vyr__library_move_up(library, smoke);
    // Nothing but the library's own order was changed, so one frame is enough to show that the
    // tree follows it. Fire stays open in its new place.
    Step(1);
    EXPECT_EQ(Visible(), "Smoke,Fire,E0,E1,R,A,Spark,B");
}

// One filter text and the comma-separated rows that Visible() should return for it.
struct FilterCase {
    const char* text;
    const char* visible;
};

TEST_F(LibraryWindowTest, TheFilterShowsMatchesAndTheFoldersHoldingThem) {
    // The cases share one window and depend on their order: "spa" opens folder A, and the two
    // cases after it list Spark because A stays open. Run before "spa", "sp" would give
    // "Fire,Smoke,A,B".
    const FilterCase cases[] = {
        {"IRE", "Fire"},                     // any mix of case
        {"mok", "Smoke"},
        {"spa", "A,Spark"},                  // the folder holding the match opens; the empty folder hides
        {"zzz", ""},
        {"sp", "Fire,Smoke,A,Spark,B"},     // two letters show everything (the folder stays open)
        {"", "Fire,Smoke,A,Spark,B"},
    };
    for (const FilterCase& c : cases) {
        ASSERT_TRUE(gui_driver_type(driver, {kLibraryWindow, "##Filter Effects"}, c.text)) << gui_driver_last_error(driver);
        // An empty string has no characters to replace the text of the case before, so Backspace
        // deletes it.
        if (!*c.text) gui_driver_press_key(driver, GLFW_KEY_BACKSPACE);
        Step(2);
        EXPECT_EQ(Visible(), c.visible) << "filter \"" << c.text << "\"";
    }
    ASSERT_TRUE(gui_driver_type(driver, {kLibraryWindow, "##Filter Effects"}, "abcdefghijklmnopqrstuvwxyz"));
    // The capacity counts the terminating zero, so the 26 letters typed are cut to the first 15.
    EXPECT_EQ(strlen(editor->library_pane.filter), kFilterCapacity - 1) << "the box holds 15 characters";
}

TEST_F(LibraryWindowTest, ClickingARowSelectsItAndThePreviewFollows) {
    vyr_stage_s* stage = editor->preview.preview_stage;
    ClickRow(smoke);
    EXPECT_EQ(editor->selection.selected_tree_node, smoke);
    EXPECT_EQ(editor->selection.edited_effect, smoke);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, editor->preview.preview_effect));
    // The handle is kept to compare after the second click: an unchanged value shows that the
    // preview effect was not replaced.
    const uint32_t handle = editor->preview.preview_effect;
    ClickRow(smoke); // the selected row again changes nothing
    EXPECT_EQ(editor->preview.preview_effect, handle);

    // An emitter of another effect selects that effect and the emitter in one click, unpausing.
    Open(fire);
    // Paused is set by hand so that finding it false later can only be the work of the click.
    editor->preview.paused = true;
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    ClickRow(e1);
    EXPECT_EQ(editor->selection.edited_effect, fire);
    EXPECT_EQ(editor->selection.edited_emitter, e1);
    EXPECT_EQ(editor->selection.selected_tree_node, e1);
    EXPECT_FALSE(editor->preview.paused);
    // Selecting the row already fills the rename text for its kind; no menu has been opened at
    // this point.
    EXPECT_STREQ(editor->library_pane.rename[Rename_Emitter].text, "E1");

    // The ribbon of the edited effect becomes the edited ribbon; the effect's row goes back to the effect.
    vyr_effect_descriptor_s* ribbon = Child(fire, "R");
    ClickRow(ribbon);
    EXPECT_EQ(editor->selection.edited_ribbon, ribbon);
    // Choosing a ribbon clears the edited emitter, so the two are not edited together.
    EXPECT_EQ(editor->selection.edited_emitter, nullptr);
    ClickRow(fire);
    EXPECT_EQ(editor->selection.selected_tree_node, fire);
    EXPECT_EQ(editor->selection.edited_ribbon, nullptr);
    EXPECT_EQ(editor->selection.edited_effect, fire);

    // A folder is selected and the preview is emptied.
    ClickRow(folder_b);
    EXPECT_EQ(editor->selection.selected_tree_node, folder_b);
    // A click on a folder drops the edited effect, unlike reaching a folder with the arrow keys,
    // which leaves the effect edited before in place.
    EXPECT_EQ(editor->selection.edited_effect, nullptr);
}

// Helpers for renaming through the context menu: OpenMenu must come before Type, since the name
// field exists only while the menu is open. An ASSERT that fails inside a helper returns from that
// helper alone, and the test goes on.
class RenameTest : public LibraryWindowTest {
protected:
    // Selects the row and opens its context menu.
    void OpenMenu(vyr_effect_descriptor_s* d) {
        ClickRow(d);
        ClickRow(d, ImGuiMouseButton_Right);
        Step(2);
        ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, Field(d)}));
    }
    // Each kind of row has its own field label, and any type other than folder or effect falls
    // through to the emitter's.
    static const char* Field(const vyr_effect_descriptor_s* d) {
        return d->type == vyr_type_folder ? "##NewNameFolder" : d->type == vyr_type_effect ? "##NewName" : "##NewNameEmitter";
    }
    void Type(vyr_effect_descriptor_s* d, const char* text) {
        ASSERT_TRUE(gui_driver_type(driver, {nullptr, Field(d)}, text)) << gui_driver_last_error(driver);
        if (!*text) gui_driver_press_key(driver, GLFW_KEY_BACKSPACE);
    }
};

TEST_F(RenameTest, EnterRenamesAnEffectAsOneRevisionThatUndoTakesBack) {
    // The hash taken next is compared with the one after Undo, so the effect must first be in the
    // form that applying a revision gives it; otherwise the two could differ for reasons other
    // than the name.
    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), smoke, 0)); // the state as undo leaves it
    const uint64_t hash = HashEffectState(smoke);
    OpenMenu(smoke);
    // Counted after the menu is open, so the difference of one covers the typing and Enter alone.
    const uint32_t revisions = Revisions(smoke);
    Type(smoke, "Ember");
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    Step(2);
    EXPECT_STREQ(smoke->name.c_str(), "Ember");
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0) << "the menu closes";
    EXPECT_EQ(Revisions(smoke), revisions + 1);
    EXPECT_NE(strstr(LastDescription(smoke), "name"), nullptr) << LastDescription(smoke);
    EXPECT_EQ(Find("Ember"), smoke) << "the path map knows the new name";
    EXPECT_TRUE(library->unsaved_changes);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), smoke));
    EXPECT_STREQ(smoke->name.c_str(), "Smoke");
    EXPECT_EQ(HashEffectState(smoke), hash);
}

TEST_F(RenameTest, AnEmitterAndAFolderAreRenamedInPlace) {
    Open(fire);
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    OpenMenu(e1);
    Type(e1, "Sparks left");
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "OK##confirm_rename_emitter"}));
    Step(1);
    EXPECT_STREQ(e1->name.c_str(), "Sparks left");
    // An emitter's rename is recorded in the history of its root effect, so the description is
    // looked up on Fire and not on E1.
    EXPECT_NE(strstr(LastDescription(fire), "Sparks left"), nullptr) << LastDescription(fire);
    OpenMenu(folder_b);
    Type(folder_b, "Smoke effects");
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    Step(1);
    EXPECT_STREQ(folder_b->name.c_str(), "Smoke effects");
}

// A name to type and why it is refused; the reason only labels a failed check.
struct RefusedName {
    const char* typed;
    const char* reason;
};

TEST_F(RenameTest, EmptyBlankAndTakenNamesAreRefusedAndEscapeCancels) {
    const RefusedName cases[] = {
        {"", "empty"},
        {"   ", "blank"},
        {"FIRE", "another root has it, in another case"},
        {"a", "a folder among the roots has it"},
    };
    // The menu is opened once for all the cases: a refused Enter leaves it open, and the next Type
    // replaces the text. An accepted name would close it and make the following case fail.
    OpenMenu(smoke);
    for (const RefusedName& c : cases) {
        Type(smoke, c.typed);
        gui_driver_press_key(driver, GLFW_KEY_ENTER);
        Step(1);
        EXPECT_STREQ(smoke->name.c_str(), "Smoke") << c.reason;
        // Empty and blank names raise the same flag and message as a taken one, so name_exists
        // really means "refused".
        EXPECT_TRUE(editor->library_pane.rename[Rename_Effect].name_exists) << c.reason;
        EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Name already Exists")) << c.reason;
    }
    // Characters that would break a path or an undo line cannot be typed.
    Type(smoke, "a/b:c=d,e");
    // The slash, colon, equals sign and comma are dropped one by one while the letters between
    // them stay, so "a/b:c=d,e" leaves "abcde".
    EXPECT_STREQ(editor->library_pane.rename[Rename_Effect].text, "abcde");
    gui_driver_press_key(driver, GLFW_KEY_ESCAPE);
    Step(2);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
    EXPECT_STREQ(smoke->name.c_str(), "Smoke");
    EXPECT_FALSE(editor->library_pane.rename[Rename_Effect].name_exists);
}

TEST_F(LibraryWindowTest, ExportCheckboxesMarkRootEffectsAndEnableTheSpriteDataExport) {
    auto checkbox = [](const vyr_effect_descriptor_s* d) { return MakeIDLabel(d->uid, "###effect_export_checkbox"); };
    // Spark's row must be listed, or its missing checkbox further down would prove nothing about
    // root effects.
    Open(folder_a);
    EXPECT_FALSE(gui_driver_item_exists(driver, {kLibraryWindow, checkbox(fire).c_str()})) << "only while Shift+E is held";
    EXPECT_FALSE(editor->main_menu.sprite_data_export_possible);
    editor->main_menu.show_export_checkboxes = true;
    Step(2);
    EXPECT_TRUE(gui_driver_item_exists(driver, {kLibraryWindow, checkbox(smoke).c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {kLibraryWindow, checkbox(spark).c_str()})) << "the export writes root effects only";
    ASSERT_TRUE(gui_driver_click(driver, {kLibraryWindow, checkbox(fire).c_str()})) << gui_driver_last_error(driver);
    Step(1);
    EXPECT_TRUE(fire->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    EXPECT_TRUE(library->unsaved_changes) << "the flag is saved with the library";
    EXPECT_TRUE(editor->main_menu.sprite_data_export_possible);
    // A marked effect that the filter hides still counts; a binned one does not.
    ASSERT_TRUE(gui_driver_type(driver, {kLibraryWindow, "##Filter Effects"}, "smo"));
    Step(2);
    EXPECT_EQ(Visible(), "Smoke");
    EXPECT_TRUE(editor->main_menu.sprite_data_export_possible);
    vyr__hide_descriptor(fire);
    // One frame is enough for the flag to change, because it follows the marked effects as they
    // are now and not the last click.
    Step(1);
    EXPECT_FALSE(editor->main_menu.sprite_data_export_possible);
    // Fire has to be shown again, and the filter cleared, before its checkbox can be clicked. Its
    // mark survives being hidden, so that click turns the flag off.
    vyr__show_descriptor(fire);
    ASSERT_TRUE(gui_driver_type(driver, {kLibraryWindow, "##Filter Effects"}, ""));
    gui_driver_press_key(driver, GLFW_KEY_BACKSPACE);
    Step(2);
    ASSERT_TRUE(gui_driver_click(driver, {kLibraryWindow, checkbox(fire).c_str()})) << gui_driver_last_error(driver);
    Step(1);
    EXPECT_FALSE(fire->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    EXPECT_FALSE(editor->main_menu.sprite_data_export_possible);
}

TEST_F(LibraryWindowTest, AnEffectAddedAtTheEndScrollsTheTreeDownToIt) {
    for (int i = 0; i < 40; i++) test_kit::NewDescriptor(library, nullptr, vyr_type_effect, ("Many " + std::to_string(i)).c_str());
    // The effects were added straight to the library and not by an editor command, so the indices,
    // the paths and the history's root records are brought up to date here before the next frame.
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    ReIndexRootParent(&editor->history, library);
    Step(2);
    ImGuiWindow* window = ImGui::FindWindowByName(kLibraryWindow);
    ASSERT_NE(window, nullptr);
    ASSERT_GT(window->ScrollMax.y, 0.0f) << "the tree is taller than the window";
    // Starting from the top means that the later scroll position can only come from the added
    // folder. ImGui applies the new scroll when the window next begins, hence the frames before it
    // is read.
    ImGui::SetScrollY(window, 0.0f); // rows drawn for the first time scrolled themselves into view
    Step(2);
    ASSERT_EQ(window->Scroll.y, 0.0f);
    LibraryCommand<MenuAddFolder>(editor.get());
    Step(3);
    EXPECT_GT(window->Scroll.y, 0.0f);
    EXPECT_EQ(window->Scroll.y, window->ScrollMax.y);
    EXPECT_TRUE(RowShown(library->effects.data[library->effects.size - 1])) << "the new folder's row is in view";
    // The request is used up once served; if it stayed set, the tree would keep being pulled to
    // its end.
    EXPECT_FALSE(editor->library_pane.scroll_to_end);
}

TEST(RenameCharacters, TheFieldsRefusePathAndLineCharacters) {
    // The cast avoids a negative value where char is signed, which matters for bytes above 127
    // such as 0xE9 below.
    for (char c : std::string("/:\t\"*<>?\\|=,")) EXPECT_FALSE(RenameCharacterAllowed((unsigned char)c)) << (int)c;
    for (char c : std::string("%# aZ9.-_")) EXPECT_TRUE(RenameCharacterAllowed((unsigned char)c)) << c;
    EXPECT_FALSE(RenameCharacterAllowed(127));
    EXPECT_TRUE(RenameCharacterAllowed(0xE9)); // letters beyond ASCII
}

TEST(FilterMatch, ContainsIgnoresCaseAndNeedsTheWholeFilter) {
    // The filter may start inside a word and run across a space: "RE B" matches "re B" from the
    // third letter of "Fire Burst".
    EXPECT_TRUE(NameContainsFilter("Fire Burst", "RE B"));
    EXPECT_TRUE(NameContainsFilter("abc", "abc"));
    // A name shorter than the filter cannot match, even when it agrees as far as it goes.
    EXPECT_FALSE(NameContainsFilter("ab", "abc"));
    EXPECT_FALSE(NameContainsFilter("Smoke", "fire"));
}

} // namespace
