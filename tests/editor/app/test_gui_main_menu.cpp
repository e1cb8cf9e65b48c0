// The main menu bar and the keyboard shortcuts through the GUI test driver, over a small library
// with the preview stage on the CPU: every Edit item and every chord checked by what it did to
// the library, the clipboard, the settings or the queued file operation; disabled items that a
// click does not run; the chords a text field keeps for itself while it has the keyboard; a held
// chord running once; the right Ctrl key doing nothing; the Settings menu's items.
#include <GLFW/glfw3.h>

#include <functional>
#include <string>
#include <vector>

#include "app/composition.h"
#include "app/interface_frame.h"
#include "app/main_menu.h"
#include "app/view_settings.h"
#include "editor/history_fixture.h"
#include "library/library_context.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;

// Dear ImGui names menu windows by nesting depth, not by title: whichever menu is open from the
// bar is "##Menu_00" and a submenu inside it is "##Menu_01".
constexpr const char* kBar = "##MainMenuBar";
constexpr const char* kMenu = "##Menu_00";
constexpr const char* kSubMenu = "##Menu_01";
constexpr int kCtrl = GLFW_MOD_CONTROL;
constexpr int kCtrlShift = GLFW_MOD_CONTROL | GLFW_MOD_SHIFT;

// The helpers are public, and inherited members are re-exported with `using`, because the case
// tables and `RunEditCases` work on the fixture from outside the class.
class MainMenuTest : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        // Comes before the first frame, since the menu and the shortcut handler drawn below work
        // with these settings.
        RegisterSettings();
        // The tests rely on this layout: the roots stand in the order Fire, Smoke, B, and Fire's
        // children are E0, E1 and R, so `children.data[1]` is E1.
        fire = test_kit::RichEffect(library, "Fire", 2);
        smoke = test_kit::RichEffect(library, "Smoke", 1);
        folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "B");
        SettleLibrary();
        // Menu and shortcuts are handled in the same frame, over one editor. The "Notes" window is
        // there to offer a text field that can take the keyboard away from the shortcuts.
        draw = [this] {
            MainMenuBar(editor.get());
            HandlekeyboardShortcuts(editor.get());
            ImGui::SetNextWindowPos(ImVec2(20, 300));
            ImGui::SetNextWindowSize(ImVec2(300, 100));
            ImGui::Begin("Notes");
            ImGui::InputText("Text", text, sizeof(text));
            ImGui::End();
        };
        Step(2);
    }

public:
    using HistoryTestOn::editor;
    using HistoryTestOn::Select;
    using HistoryTestOn::Step;
    // A fresh editor over the same library.
    void Restart() {
        // Calls the fixture's own hooks, so the three roots are built again and `fire`, `smoke`
        // and `folder` get new values. A descriptor pointer taken before this call must not be
        // used after it.
        TearDown();
        SetUp();
    }
    // Opens the menus of the path in turn and clicks its last item.
    void Choose(std::vector<const char*> path) {
        Click(kBar, path[0]);
        // Item 0 is in the bar, item 1 in the first menu and item 2 in the submenu. {"Edit",
        // "Restore Deleted Effects", "Smoke"} therefore clicks in "##MainMenuBar", "##Menu_00" and
        // "##Menu_01". A path with a fourth item would look in the wrong window.
        for (size_t i = 1; i < path.size(); ++i) Click(i == 1 ? kMenu : kSubMenu, path[i]);
        Step(2);
    }
    // Closes the open menus with a click on an empty part of the display.
    void Dismiss() {
        // The point is well clear of the "Notes" window, which ends at (320, 400), so the click
        // does not land in its text field.
        gui_driver_queue_mouse_move(driver, ImVec2(900, 650));
        gui_driver_queue_click(driver);
        gui_driver_run_queued(driver);
        Step(2);
    }
    // The visible roots by name.
    std::string Roots() {
        std::string names;
        // Names are joined in library order, so one string comparison covers additions, removals
        // and moves. Hidden roots are left out because a descriptor can be hidden and still be in
        // the list.
        for (const vyr_effect_descriptor_s* root : library->effects)
            if (!vyr__is_descriptor_hidden(root)) names += (names.empty() ? "" : ",") + std::string(root->name.c_str());
        return names;
    }
    void Press(int key, int mods) {
        // The extra frames after the key let the caller check state that follows from the command
        // as well as the command itself.
        gui_driver_press_key(driver, key, mods);
        Step(2);
    }
    // These belong to the library, and are replaced whenever `SetUp` runs again.
    vyr_effect_descriptor_s *fire = nullptr, *smoke = nullptr, *folder = nullptr;
    char text[64] = "notes";
};

// One command reached from the menu and from its chord: what to select first, and what must hold
// afterwards.
struct EditCase {
    // The menu path and the chord share one `before` and one `check`, so both routes are held to
    // the same result. `before` may be empty when the command needs no selection.
    const char* name;
    std::vector<const char*> menu_path;
    int key, mods;
    std::function<void(MainMenuTest*)> before;
    std::function<void(MainMenuTest*)> check;
};

std::vector<EditCase> EditCases() {
    // The lambdas capture nothing and read `t->fire` or `t->smoke` when they run. That matters
    // because the table is built before `Restart` replaces those pointers.
    return {
        {"copy", {"Edit", "Copy"}, GLFW_KEY_C, kCtrl, [](MainMenuTest* t) { t->Select(t->smoke); },
         [](MainMenuTest* t) {
             // Copying keeps a pointer to the original descriptor on the clipboard and leaves the
             // roots as they were; a duplicate is not made at this point.
             EXPECT_EQ(t->editor->document.tree_edits.clipboard, t->smoke);
             EXPECT_EQ(t->Roots(), "Fire,Smoke,B");
         }},
        {"cut", {"Edit", "Cut"}, GLFW_KEY_X, kCtrl, [](MainMenuTest* t) { t->Select(t->fire->children.data[1]); },
         [](MainMenuTest* t) {
             // A cut emitter keeps its place in the parent's children and is merely hidden, which
             // is why it can still be reached as `children.data[1]` here.
             EXPECT_EQ(t->editor->document.tree_edits.clipboard, t->fire->children.data[1]);
             EXPECT_TRUE(vyr__is_descriptor_hidden(t->fire->children.data[1]));
         }},
        {"paste", {"Edit", "Paste"}, GLFW_KEY_V, kCtrl,
         [](MainMenuTest* t) {
             // The clipboard is filled directly, pointer and flag together, so this case does not
             // depend on the copy command working.
             t->editor->document.tree_edits.clipboard = t->smoke;
             t->editor->document.tree_edits.clipboard_has_content = true;
             t->Select(t->folder);
         },
         [](MainMenuTest* t) { EXPECT_EQ(t->folder->children.size, 1u) << "the copy went into the selected folder"; }},
        {"clone", {"Edit", "Clone"}, GLFW_KEY_C, kCtrlShift, [](MainMenuTest* t) { t->Select(t->smoke); },
         [](MainMenuTest* t) {
             // The clone gets a name of its own, "Smoke.1", and stands in front of its source.
             EXPECT_EQ(t->Roots(), "Fire,Smoke.1,Smoke,B") << "placed before the edited effect";
             EXPECT_EQ(t->editor->document.tree_edits.clipboard, nullptr) << "a clone does not copy";
         }},
        {"move up", {"Edit", "Move Up"}, GLFW_KEY_UP, kCtrl, [](MainMenuTest* t) { t->Select(t->smoke); },
         [](MainMenuTest* t) { EXPECT_EQ(t->Roots(), "Smoke,Fire,B"); }},
        {"move down", {"Edit", "Move Down"}, GLFW_KEY_DOWN, kCtrl, [](MainMenuTest* t) { t->Select(t->fire); },
         [](MainMenuTest* t) { EXPECT_EQ(t->Roots(), "Smoke,Fire,B"); }},
        {"add folder", {"Edit", "Add Folder"}, GLFW_KEY_F, kCtrlShift, nullptr,
         [](MainMenuTest* t) { EXPECT_EQ(t->Roots(), "Fire,Smoke,B,New Folder"); }},
        {"delete", {"Edit", "Delete"}, GLFW_KEY_D, kCtrl, [](MainMenuTest* t) { t->Select(t->smoke); },
         [](MainMenuTest* t) {
             EXPECT_EQ(t->Roots(), "Fire,B");
             ASSERT_EQ(t->editor->history.bin.size, 1u);
         }},
        {"undo a delete", {"Edit", "Undo"}, GLFW_KEY_Z, kCtrl,
         [](MainMenuTest* t) {
             // The delete is done by a direct call, so the menu item or chord under test is
             // responsible for the undo alone.
             t->Select(t->smoke);
             t->editor->library_pane.menu_command_done = false;
             LibraryCommand<MenuDelete>(t->editor.get());
             // Selection moves to another effect before the undo, so the command has to find the
             // deleted one through the history and not through the selection.
             t->Select(t->fire);
         },
         [](MainMenuTest* t) {
             EXPECT_EQ(t->Roots(), "Fire,Smoke,B");
             EXPECT_EQ(t->editor->history.bin.size, 0u);
         }},
        {"redo a delete", {"Edit", "Redo"}, GLFW_KEY_Z, kCtrlShift,
         [](MainMenuTest* t) {
             // A redo needs something undone first: Smoke is deleted and the delete is undone,
             // which brings Smoke back, and the redo must leave "Fire,B" again. The flag is
             // cleared between the two so that the delete does not leave it set.
             t->Select(t->smoke);
             t->editor->library_pane.menu_command_done = false;
             LibraryCommand<MenuDelete>(t->editor.get());
             t->editor->library_pane.menu_command_done = false;
             LibraryContext library_context = LibraryContextOf(t->editor.get());
             MenuUndo(library_context);
         },
         [](MainMenuTest* t) { EXPECT_EQ(t->Roots(), "Fire,B"); }},
    };
}

// Runs every case on a fresh editor, reaching its command through `reach`.
void RunEditCases(MainMenuTest* t, const std::function<void(const EditCase&)>& reach) {
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        // A new editor for each case keeps one command's clipboard, history and root order from
        // reaching the next. It has to come before `before`, which selects descriptors that this
        // call creates.
        t->Restart();
        if (c.before) c.before(t);
        // Frames are drawn after the selection and before the command is reached, so the menu has
        // seen the new selection by the time it is clicked.
        t->Step(2);
        reach(c);
        c.check(t);
    }
}

TEST_F(MainMenuTest, EachEditItemRunsItsCommand) {
    RunEditCases(this, [this](const EditCase& c) {
        ASSERT_FALSE(gui_driver_item_disabled(driver, {nullptr, c.menu_path.back()}));
        Choose(c.menu_path);
    });
}

TEST_F(MainMenuTest, EachEditChordRunsItsCommand) {
    RunEditCases(this, [this](const EditCase& c) { Press(c.key, c.mods); });
}

TEST_F(MainMenuTest, EachFileAndHelpItemRunsItsCommand) {
    test_kit::temporary_folder folder;
    // Points the settings file into the temporary folder, so that storing settings during the test
    // writes there.
    editor->settings.config_file_path = folder.at("config.cfg");
    vyr__add_data_value_str(&editor->settings.config, "recent2", folder.at("Old.vyr").c_str());
    // Dear ImGui takes an item's identity from the part starting at "###" and displays only what
    // is before it. The string must stay alive as long as `cases`, which keeps its `c_str()`.
    const std::string recent_label = folder.at("Old.vyr") + "###recent2";
    struct Case {
        std::vector<const char*> path;
        std::function<void(MainMenuTest*)> check;
    };
    // "Save" is expected to become a save-as because the library has no file yet. The two settings
    // rows expect false because a single click switches off something that starts switched on.
    const Case cases[] = {
        {{"File", "New"}, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.request_code.load(), (uint32_t)vyrRequest_NewLibrary); }},
        {{"File", "Open Library"},
         [](MainMenuTest* t) {
             EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_Open);
             EXPECT_FALSE(t->editor->jobs.file_op_open_folder);
         }},
        {{"File", "Open Library Folder"}, [](MainMenuTest* t) { EXPECT_TRUE(t->editor->jobs.file_op_open_folder); }},
        {{"File", "Open Recent", recent_label.c_str()},
         [&folder](MainMenuTest* t) {
             EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_Open);
             EXPECT_EQ(t->editor->jobs.file_op_path, folder.at("Old.vyr"));
         }},
        {{"File", "Import Library"}, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_Import); }},
        {{"File", "Save"}, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_SaveAs) << "no file yet"; }},
        {{"File", "Save As.."}, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_SaveAs); }},
        {{"File", "Convert to Folder Library.."}, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_SaveAsFolder); }},
        {{"File", "Load Most Recent on Startup"}, [](MainMenuTest* t) { EXPECT_FALSE(SettingBool(t->editor->settings, "load_last_file")); }},
        {{"File", "Quit"},
         [](MainMenuTest* t) {
             EXPECT_TRUE(t->editor->ui.confirm_save_requested) << "unsaved changes are asked about first";
             EXPECT_EQ(t->editor->ui.confirm_save_action, ConfirmSave_Close);
         }},
        {{"Help", "About"}, [](MainMenuTest* t) { EXPECT_TRUE(t->editor->help.show_about_window); }},
        {{"Help", "Help"}, [](MainMenuTest* t) { EXPECT_FALSE(SettingBool(t->editor->settings, "show_help_window")); }},
        {{"Help", "Insights"}, [](MainMenuTest* t) { EXPECT_TRUE(t->editor->help.show_insights_window); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        // The rows share one editor, so the previous row's request is wiped. "Save" and "Save
        // As.." both expect `vyrFileOp_SaveAs`, and without the reset the second would pass on
        // what the first left behind.
        editor->jobs.file_op_pending = false;
        editor->jobs.file_op = vyrFileOp_None;
        editor->jobs.file_op_open_folder = false;
        editor->jobs.request_code = 0;
        editor->ui.confirm_save_requested = false;
        // Only the Quit row has unsaved changes, because there the question is what is being
        // tested; in the New row it would take the place of the expected request. Wrapping one
        // side in std::string compares the characters and not the two pointers.
        library->unsaved_changes = c.path.back() == std::string("Quit");
        Choose(c.path);
        c.check(this);
    }
    // `Choose` closed the menu with its last click, so File is opened again to look at an item
    // without running it.
    Click(kBar, "File");
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kMenu, "Export Sprite Data"})) << "no effect is marked for export";
}

TEST_F(MainMenuTest, ExportSpriteDataQueuesTheExportAndNamesTheMarkedEffects) {
    // The library window finds the marked roots each frame; here the flag stands for it.
    fire->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    // Has to follow the line that marks Fire, since the result is computed once here and the menu
    // enables the item from it.
    editor->main_menu.sprite_data_export_possible = AnyMarkedForSpriteData(library);
    // The list of effects appears in a tooltip, so tooltips are switched on whatever the default
    // is.
    vyr__add_data_value_bool(&editor->settings.config, "show_tool_tips", true);
    Click(kBar, "File");
    ASSERT_FALSE(gui_driver_item_disabled(driver, {kMenu, "Export Sprite Data"}));
    // The hover comes before the click because the tooltip exists while the pointer rests on the
    // item, and the click closes the menu.
    ASSERT_TRUE(gui_driver_hover(driver, {kMenu, "Export Sprite Data"}, 3));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "The following effects will be exported"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Fire"));
    Click(kMenu, "Export Sprite Data");
    Step(1);
    EXPECT_TRUE(editor->jobs.file_op_pending);
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_ExportSpriteData);
}

// Which of the effect's emitters and ribbons are enabled, as "E0+E1-R+".
static std::string Playing(const vyr_effect_descriptor_s* effect) {
    // Reads the enabled flag of the descriptors, not what a stage is running. Ribbons pass
    // `vyr__is_emitter_type` as well, which is why "R" is in the result; other kinds of children
    // are skipped.
    std::string text;
    for (const vyr_effect_descriptor_s* child : effect->children) {
        if (!vyr__is_emitter_type(child)) continue;
        text += std::string(child->name.c_str()) + ((child->common.state_flags & VYR_STATE_ENABLED) ? "+" : "-");
    }
    return text;
}

TEST_F(MainMenuTest, OnlyPlaySelectedEmitterSolosTheSelectedEmitterAndTurnedOffPlaysThemAll) {
    vyr_effect_descriptor_s* e1 = fire->children.data[1];
    // The later strings depend on this child being E1, so a changed fixture stops the test here
    // and not at a puzzling comparison.
    ASSERT_STREQ(e1->name.c_str(), "E1");
    Select(fire);
    Select(e1);
    ASSERT_EQ(Playing(fire), "E0+E1+R+");
    // E1 is already selected, so switching the setting on must solo it at once, without waiting
    // for the next selection.
    Choose({"Settings", "Only Play Selected Emitter"});
    EXPECT_TRUE(SettingBool(editor->settings, "only_play_selected_emitter"));
    EXPECT_TRUE(editor->preview.only_play_selected_emitter);
    EXPECT_EQ(Playing(fire), "E0-E1+R-");
    // Another emitter of the effect selected while it is on plays alone.
    Select(fire->children.data[0]);
    EXPECT_EQ(Playing(fire), "E0+E1-R-");
    // The effect itself selected: every emitter plays.
    Select(fire);
    EXPECT_EQ(Playing(fire), "E0+E1+R+");
    Select(e1);
    Choose({"Settings", "Only Play Selected Emitter"});
    // E1 is still selected at this point, so it is switching the setting off that brings the
    // others back, unlike the step above where selecting the effect did it.
    EXPECT_FALSE(editor->preview.only_play_selected_emitter);
    EXPECT_EQ(Playing(fire), "E0+E1+R+");
}

TEST_F(MainMenuTest, RestoreDeletedEffectsListsTheBinAndRestoresTheChosenOne) {
    // Both go to the bin, Fire first, so the submenu has two entries and the test can tell that
    // the chosen one was restored and the other left.
    for (vyr_effect_descriptor_s* d : {fire, smoke}) {
        Select(d);
        editor->library_pane.menu_command_done = false;
        LibraryCommand<MenuDelete>(editor.get());
    }
    EXPECT_EQ(Roots(), "B");
    // Deleting has marked the library as changed, so the flag is lowered here; the 1 expected
    // below can then come from the restore alone.
    library->unsaved_changes = 0; // saved without them
    Choose({"Edit", "Restore Deleted Effects", "Smoke"});
    // Smoke returns in front of B, where it stood before, and not at the end of the list.
    EXPECT_EQ(Roots(), "Smoke,B");
    EXPECT_EQ(library->unsaved_changes, 1) << "the restored effect is not in the saved file: quitting must ask";
    EXPECT_EQ(editor->selection.edited_effect, smoke);
    ASSERT_EQ(editor->history.bin.size, 1u);
    EXPECT_EQ(editor->history.bin.data[0], fire);
}

TEST_F(MainMenuTest, DisabledItemsCannotBePressed) {
    // The edited effect and the selected tree node are separate state, and the Edit commands can
    // take their target from them, so both are cleared.
    UnSetCurrentEffect(EditContextOf(editor.get()));
    editor->selection.selected_tree_node = nullptr;
    Step(2);
    Click(kBar, "Edit");
    for (const char* item : {"Undo", "Redo", "Restore Deleted Effects", "Cut", "Copy", "Paste", "Clone", "Move Up", "Move Down",
                             "Add Emitter", "Delete"})
        EXPECT_TRUE(gui_driver_item_disabled(driver, {kMenu, item})) << item;
    // A folder can be added to the root without a selection, so this one stays available and shows
    // that the menu as a whole is not disabled.
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kMenu, "Add Folder"}));
    // Taken before the clicks to catch a change inside Fire that the root names, the clipboard and
    // the bin would not reveal.
    const uint64_t hash = HashEffectState(fire);
    for (const char* item : {"Cut", "Copy", "Paste", "Clone", "Move Up", "Delete"}) {
        SCOPED_TRACE(item);
        Click(kMenu, item);
        Step(2);
        EXPECT_EQ(Roots(), "Fire,Smoke,B");
        EXPECT_EQ(editor->document.tree_edits.clipboard, nullptr);
        EXPECT_EQ(editor->history.bin.size, 0u);
        // Should a click have closed the menu, it is opened again; otherwise the next item would
        // not be on screen and its check would pass without testing anything.
        if (!gui_driver_popup_open(driver, kMenu)) Click(kBar, "Edit");
    }
    EXPECT_EQ(HashEffectState(fire), hash);
    // The chords do nothing either.
    for (int key : {GLFW_KEY_X, GLFW_KEY_C, GLFW_KEY_V, GLFW_KEY_D, GLFW_KEY_UP, GLFW_KEY_DOWN}) Press(key, kCtrl);
    EXPECT_EQ(Roots(), "Fire,Smoke,B");
    EXPECT_EQ(editor->document.tree_edits.clipboard, nullptr);

    // The last root cannot move down, the first cannot move up; Add Emitter needs an edited effect.
    Dismiss();
    // In the order Fire, Smoke, B the folder is last, so it can move up but not down.
    Select(folder);
    Step(2);
    Click(kBar, "Edit");
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kMenu, "Move Up"}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kMenu, "Move Down"}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kMenu, "Add Emitter"})) << "a selected folder is no edited effect";
}

// A chord that a text field keeps while it has the keyboard, and one that acts anyway.
TEST_F(MainMenuTest, ATextFieldKeepsItsChordsOthersStillAct) {
    // With Smoke selected, the chords below have something to act on, so an unchanged library
    // shows that the field kept them and not that they lacked a target.
    Select(smoke);
    Step(2);
    ASSERT_TRUE(gui_driver_click(driver, {"Notes", "Text"}));
    Step(2);
    // Dear ImGui raises this while a text widget has the keyboard. The rest of the test means
    // nothing without it, hence the assertion.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const struct {
        int key, mods;
    } kept[] = {{GLFW_KEY_Z, kCtrl}, {GLFW_KEY_C, kCtrl}, {GLFW_KEY_X, kCtrl}, {GLFW_KEY_V, kCtrl}, {GLFW_KEY_D, kCtrl},
                {GLFW_KEY_C, kCtrlShift}, {GLFW_KEY_P, 0}, {GLFW_KEY_E, GLFW_MOD_SHIFT}};
    for (const auto& chord : kept) Press(chord.key, chord.mods);
    // The checks follow the whole series, and each covers different chords: the clipboard would
    // show a copy or cut, the root names a clone, paste or delete, and `paused` the plain P.
    EXPECT_EQ(editor->document.tree_edits.clipboard, nullptr);
    EXPECT_EQ(Roots(), "Fire,Smoke,B");
    EXPECT_FALSE(editor->preview.paused);
    EXPECT_FALSE(vyr__is_descriptor_hidden(smoke));

    Press(GLFW_KEY_T, kCtrl);
    EXPECT_TRUE(editor->preview.preview_trail_mode);
    Press(GLFW_KEY_F3, 0);
    // F3 is the third zoom key, so this 0.75 is `kZoomSteps[2]`, the entry that the zoom loop in
    // `ViewAndFileChords` reaches at i = 2.
    EXPECT_EQ(editor->ui.view.preview_zoom, 0.75f);
    Press(GLFW_KEY_UP, kCtrl);
    // A single-line field has no use for Ctrl+Up, so Smoke moves above Fire even while text is
    // being edited.
    EXPECT_EQ(Roots(), "Smoke,Fire,B");
    Press(GLFW_KEY_S, kCtrl);
    EXPECT_TRUE(editor->jobs.file_op_pending);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field kept the keyboard throughout";
}

// The view, file and step chords, each by what it changed.
TEST_F(MainMenuTest, ViewAndFileChords) {
    struct Case {
        const char* name;
        int key, mods;
        std::function<void(MainMenuTest*)> check;
    };
    // Several rows use the same key with other modifiers: S with Ctrl saves and with Ctrl+Shift
    // saves as, while N with Ctrl makes a new library and alone asks for a step. A handler that
    // ignored modifiers would fail here.
    const Case cases[] = {
        {"trail mode", GLFW_KEY_T, kCtrl,
         [](MainMenuTest* t) {
             EXPECT_TRUE(t->editor->preview.preview_trail_mode);
             EXPECT_TRUE(SettingBool(t->editor->settings, "preview_trail_mode"));
         }},
        {"pause", GLFW_KEY_P, 0, [](MainMenuTest* t) { EXPECT_TRUE(t->editor->preview.paused); }},
        {"save", GLFW_KEY_S, kCtrl,
         [](MainMenuTest* t) {
             EXPECT_TRUE(t->editor->jobs.file_op_pending);
             EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_Save) << "saved in place, not as";
         }},
        {"save as", GLFW_KEY_S, kCtrlShift, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_SaveAs); }},
        {"open", GLFW_KEY_O, kCtrl,
         [](MainMenuTest* t) {
             EXPECT_EQ(t->editor->jobs.file_op, vyrFileOp_Open);
             EXPECT_FALSE(t->editor->jobs.file_op_open_folder);
         }},
        {"new", GLFW_KEY_N, kCtrl, [](MainMenuTest* t) { EXPECT_EQ(t->editor->jobs.request_code.load(), (uint32_t)vyrRequest_NewLibrary); }},
        {"step", GLFW_KEY_N, 0, [](MainMenuTest* t) { EXPECT_TRUE(t->editor->preview.step_requested); }},
    };
    library->has_file = true; // a package of its own: Save writes it in place
    test_kit::temporary_folder folder;
    // With `has_file` set and a path given, Ctrl+S queues `vyrFileOp_Save`; the menu test has no
    // file and gets a save-as from the same command.
    library->file_path.SetText(folder.at("Effects.vyr").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trail mode and pause are toggles, so they must start from false for a single press to
        // end in true. The stored trail setting is reset below for the same reason.
        editor->preview.paused = editor->preview.step_requested = editor->preview.preview_trail_mode = false;
        editor->jobs.file_op_pending = false;
        editor->jobs.file_op = vyrFileOp_None;
        editor->jobs.request_code = 0;
        // Left at 1, this would turn the "new" row into a question about saving instead of a
        // request.
        library->unsaved_changes = 0;
        vyr__add_data_value_bool(&editor->settings.config, "preview_trail_mode", false);
        Press(c.key, c.mods);
        c.check(this);
    }
    for (int i = 0; i < 9; ++i) {
        // GLFW numbers the function keys consecutively, so F1 + i covers F1 to F9. `kZoomSteps`
        // therefore needs at least nine entries, in the order of the keys.
        Press(GLFW_KEY_F1 + i, 0);
        EXPECT_EQ(editor->ui.view.preview_zoom, kZoomSteps[i]);
        // The zoom is stored as a setting too, and exact equality is right because the same float
        // is compared with itself.
        EXPECT_EQ(SettingFloat(editor->settings, "preview_zoom"), kZoomSteps[i]);
    }
}

TEST_F(MainMenuTest, AHeldChordRunsOnceAndTheRightCtrlDoesNothing) {
    // The key goes down once and comes up with the next queued event, so everything between is one
    // press, however many frames it lasts, and must add a single folder.
    gui_driver_queue_key(driver, GLFW_KEY_F, kCtrlShift, true, 40);
    gui_driver_queue_key(driver, GLFW_KEY_F, kCtrlShift, false);
    gui_driver_run_queued(driver);
    EXPECT_EQ(Roots(), "Fire,Smoke,B,New Folder");
    Press(GLFW_KEY_F, kCtrlShift);
    // A release in between is enough for the chord to run again, and the second folder gets the
    // suffix ".1" to keep the names apart.
    EXPECT_EQ(Roots(), "Fire,Smoke,B,New Folder,New Folder.1") << "the next press runs again";

    // Right Ctrl goes down as a key of its own, with no modifier bits, and is still down while S
    // is pressed and released. If it counted as Ctrl, a save would be pending at the end.
    gui_driver_queue_key(driver, GLFW_KEY_RIGHT_CONTROL, 0, true);
    gui_driver_queue_key(driver, GLFW_KEY_S, 0, true, 3);
    gui_driver_queue_key(driver, GLFW_KEY_S, 0, false);
    gui_driver_queue_key(driver, GLFW_KEY_RIGHT_CONTROL, 0, false);
    gui_driver_run_queued(driver);
    Step(2);
    EXPECT_FALSE(editor->jobs.file_op_pending);

    // Shift+E shows the export checkboxes only while it is held.
    gui_driver_queue_key(driver, GLFW_KEY_E, GLFW_MOD_SHIFT, true, 3);
    // The queue is run with the key still down so the flag can be read in that state; the release
    // is queued separately afterwards.
    gui_driver_run_queued(driver);
    EXPECT_TRUE(editor->main_menu.show_export_checkboxes);
    gui_driver_queue_key(driver, GLFW_KEY_E, GLFW_MOD_SHIFT, false);
    gui_driver_run_queued(driver);
    Step(1);
    EXPECT_FALSE(editor->main_menu.show_export_checkboxes);
}

TEST_F(MainMenuTest, PausingAnEmptyPreviewNoticesOnce) {
    // No effect has been put into the preview, so pausing it also posts a notice.
    Press(GLFW_KEY_P, 0);
    EXPECT_TRUE(editor->preview.paused);
    ASSERT_EQ(editor->notifications.notifications.size, 1u);
    Press(GLFW_KEY_P, 0);
    EXPECT_FALSE(editor->preview.paused);
    Press(GLFW_KEY_P, 0);
    // The second press resumed and the third paused again while the first notice was still listed,
    // so the count stays at 1.
    EXPECT_EQ(editor->notifications.notifications.size, 1u) << "the listed notice is not posted twice";
}

TEST_F(MainMenuTest, SettingsItemsStoreTheirSettings) {
    Choose({"Settings", "Font Scale", "150%"});
    // The menu reaches 150% by adding 0.1f five times, which in float ends slightly above 1.5
    // (about 1.50000012). Comparing with 1.5f would fail, so the expected value is summed the same
    // way.
    EXPECT_EQ(SettingFloat(editor->settings, "dpi_factor"), 1.0f + 0.1f + 0.1f + 0.1f + 0.1f + 0.1f);
    EXPECT_TRUE(editor->ui.view.ui_scale_change_requested);

    const struct {
        const char* item;
        int32_t mode;
        float rate;
    } modes[] = {{"Fixed Rate 30 FPS", 1, 30.0f}, {"Fixed Rate 120 FPS", 3, 120.0f}, {"Delta Time Match Refresh Rate", 0, 60.0f}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.item);
        Choose({"Settings", "Update Mode", m.item});
        EXPECT_EQ(SettingInt(editor->settings, "update_mode"), m.mode);
        // The setting and the running preview are checked separately, since storing a choice
        // without applying it would take effect only later.
        EXPECT_EQ(editor->preview.update_mode, m.mode);
        EXPECT_EQ(editor->app.update_rate.update_frequency, m.rate);
    }
    EXPECT_EQ(SettingFloat(editor->settings, "updates_per_second"), 120.0f) << "the refresh-rate mode keeps the stored rate";

    Choose({"Settings", "Autoplay Effect", "Replay when effect ends"});
    EXPECT_EQ(SettingInt(editor->settings, "autoplay_effect"), kAutoplayWhenEffectEnds);
    EXPECT_EQ(editor->preview.autoplay_effect, kAutoplayWhenEffectEnds);
    Choose({"Settings", "New Library Format", "Folder Library"});
    EXPECT_TRUE(SettingBool(editor->settings, "new_library_saves_as_folder"));
    // The toggles are compared with their value just before the click, so the test does not depend
    // on their defaults.
    const bool tips = SettingBool(editor->settings, "show_tool_tips");
    Choose({"Settings", "Show Tool Tips"});
    EXPECT_NE(SettingBool(editor->settings, "show_tool_tips"), tips);
    const bool vsync = SettingBool(editor->settings, "sync_refresh_rate");
    Choose({"Settings", "Sync Refresh Rate"});
    EXPECT_NE(SettingBool(editor->settings, "sync_refresh_rate"), vsync);
    Choose({"Settings", "Pause"});
    EXPECT_TRUE(editor->preview.paused);
    EXPECT_EQ(editor->notifications.notifications.size, 1u);
}

TEST_F(MainMenuTest, FontScaleLabelsTruncateTheScale) {
    std::string labels;
    float scale = 1.0f;
    // The scale is accumulated, not computed from i, to give the labels the same rounding as the
    // menu. Truncation is harmless only while the sums do not fall below the tenth: 1.50000012
    // gives 150, but 1.4999999 would give 149.
    for (int i = 0; i < kFontScaleItems; ++i, scale += 0.1f) {
        char label[16];
        FontScaleLabel(scale, label, sizeof(label));
        labels += std::string(label) + " ";
    }
    EXPECT_EQ(labels, "100% 110% 120% 130% 140% 150% 160% 170% 180% 190% 200% ");
}

// Hovering a preset item of "Add New Effect to Library" shows the 256 x 256 preset image in a
// padless tooltip and plays that emitter alone on the preset stage; moving to another item of the
// same preset effect restarts the preview with that one soloed; closing the menus ends the preview.
TEST_F(MainMenuTest, HoveringAPresetItemShowsItsPreviewImageAndPlaysThatEmitterAlone) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    // The package path has to be known before the first load below.
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    // A first load grows the context's tables for a second library once; that memory is kept.
    const int32_t before = vyrGetAllocator()->blocks_in_use;
    ASSERT_TRUE(LoadPresetEffects(library_context));
    // A null buffer of size 0 releases the presets again. This first load and release is there
    // solely to find out how many blocks remain in use afterwards.
    LoadPresetLibrary(library_context, nullptr, 0);
    CloseResourcePackage();
    // Raises the baseline by the blocks that the context keeps, so that they are not counted as
    // memory this test failed to free.
    blocks_before += vyrGetAllocator()->blocks_in_use - before;
    ASSERT_TRUE(LoadPresetEffects(library_context));
    vyr_stage_info_s info;
    // Fills in the defaults first, so the small limits set below must follow it; they are enough
    // for one preset effect.
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 4;
    info.max_emitters = 16;
    info.max_particles = 4000;
    Preview& preview = editor->preview;
    // The test creates this stage itself and has to free it at the end.
    preview.preset_stage = vyr_CreateStage(info);
    ASSERT_NE(preview.preset_stage, nullptr);

    // The tooltip's draw list: the preset callback followed by the preset region's image.
    const auto tooltip_draws_preset_image = [&] {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        // Dear ImGui keeps a window object after the window has closed, so finding it by name is
        // not enough; `WasActive` tells whether it was really drawn.
        if (!tooltip || !tooltip->WasActive) return false;
        bool callback = false;
        for (const ImDrawCmd& command : tooltip->DrawList->CmdBuffer) {
            // Order matters: the image counts only after the callback has been met in the list.
            // The address of `preset_region` serves as the texture id, so a match means this very
            // region is shown.
            if (command.UserCallback == ImGuiPresetPreviewTargetCallback) callback = true;
            else if (callback && !command.UserCallback && command.GetTexID() == (ImTextureID)&preview.preset_region) return true;
        }
        return false;
    };
    Click(kBar, "Edit");
    // Hovering is what opens the nested menus, so the three hovers must go from the outside in;
    // "##Menu_02" exists only once "Fire" is open.
    ASSERT_TRUE(gui_driver_hover(driver, {kMenu, "Add New Effect to Library"}, 3)) << gui_driver_last_error(driver);
    ASSERT_TRUE(gui_driver_hover(driver, {kSubMenu, "Fire"}, 3)) << gui_driver_last_error(driver);
    ASSERT_TRUE(gui_driver_hover(driver, {"##Menu_02", "Embers"}, 3)) << gui_driver_last_error(driver);
    EXPECT_TRUE(editor->preview.preset_preview_shown);
    EXPECT_TRUE(tooltip_draws_preset_image());
    gui_driver_window tooltip = {};
    ASSERT_TRUE(gui_driver_find_window(driver, "##Tooltip_00", &tooltip));
    EXPECT_EQ(tooltip.size.x, 256.0f);
    EXPECT_EQ(tooltip.size.y, 256.0f);
    EXPECT_EQ(preview.preset_region.width, 256u);
    ASSERT_NE(preview.preset_emitter, nullptr);
    EXPECT_STREQ(preview.preset_emitter->name.c_str(), "Embers");
    // The handle must refer to an effect still alive on the preset stage, which shows that the
    // hover started playback and did not just draw a picture.
    EXPECT_FALSE(vyr_IsEffectExpired(preview.preset_stage, preview.preset_effect));
    const auto enabled = [](const vyr_effect_descriptor_s* e) { return (e->common.state_flags & VYR_STATE_ENABLED) != 0; };
    // Kept for the second hover: Flames belongs to the same preset effect, so the same children
    // are checked again with another one enabled.
    vyr_effect_descriptor_s* fire_preset = preview.preset_emitter->parent;
    for (const vyr_effect_descriptor_s* child : fire_preset->children) EXPECT_EQ(enabled(child), child == preview.preset_emitter) << child->name.c_str();
    // Stepping while hovered runs the soloed emitter.
    for (int tick = 0; tick < 20; ++tick) StepPresetPreview(&editor->preview, 1000.0f / 60.0f);
    // Waits for the stage's work to finish before the instance counts are read.
    vyr_CompleteStageWork(preview.preset_stage);
    // The two layers are added together, so the check does not depend on which of them the emitter
    // draws in.
    EXPECT_GT(vyr_GetInstanceCountByLayer(preview.preset_stage, 0) + vyr_GetInstanceCountByLayer(preview.preset_stage, 1), 0u);

    // The menu is still open from the first hover, so moving straight to the next item tests the
    // switch from one preview to another.
    ASSERT_TRUE(gui_driver_hover(driver, {"##Menu_02", "Flames"}, 3)) << gui_driver_last_error(driver);
    ASSERT_NE(preview.preset_emitter, nullptr);
    EXPECT_STREQ(preview.preset_emitter->name.c_str(), "Flames");
    for (const vyr_effect_descriptor_s* child : fire_preset->children) EXPECT_EQ(enabled(child), child == preview.preset_emitter) << child->name.c_str();
    EXPECT_TRUE(tooltip_draws_preset_image());

    Dismiss();
    EXPECT_FALSE(editor->preview.preset_preview_shown);
    EXPECT_FALSE(gui_driver_window_open(driver, "##Tooltip_00"));
    // The stage goes first, since it was playing an effect from the presets that are released
    // next. Clearing the pointer keeps the fixture's tear-down from meeting a freed stage.
    vyr_FreeStage(preview.preset_stage);
    preview.preset_stage = nullptr;
    LoadPresetLibrary(library_context, nullptr, 0); // frees the presets and their shapes
    CloseResourcePackage();
}

} // namespace
