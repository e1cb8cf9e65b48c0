// The GUI test driver over a small demo interface drawn here: windows with buttons, a checkbox, a
// text field, a modal, a main menu bar, a tree, PushID rows, a scrolling list and a drag field.
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "support/gui/gui_driver.h"

namespace {

// Sizes demo::deleted and the PushID loop together. The id-path test expects the text "3 items"
// for the shared "Delete" label and clicks index 1, so a change here has to be carried into that
// test.
constexpr int row_count = 3;
// Must stay above 40: tests look for "Row 40" as a row that is submitted but clipped, which also
// needs the list to be far taller than its 100-pixel child window.
constexpr int list_length = 50;

// What the demo interface shows and what its widgets did.
struct demo {
    // Press counters rather than flags, so a click that acts twice shows up as 2 instead of
    // passing unnoticed.
    int apply = 0, other_apply = 0, locked = 0, frozen = 0, ok = 0, escape = 0, menu_new = 0, rename = 0;
    int deleted[row_count] = {};
    int double_clicked = 0, saved = 0, copy = 0, copy_second = 0, export_as = 0;
    bool loop = false;
    char name[64] = "old name";
    float speed = 1.0f;
    bool show_other = true;
    // Input as each frame saw it, one character per frame: 'D' left button down, 'u' up.
    std::string left_button_frames;
    // Background request served by the interface frame (see the yield test).
    std::atomic<int>* request = nullptr;
    // Counts frames that saw a non-zero request. It is not reset after serving, so it fits one
    // request per demo object.
    int request_seen_frames = 0;
};

// BeginMainMenuBar and BeginMenu each need their End call only when they returned true, hence the
// early return and the nested block. "New" and "Quit" are submitted only while the File menu is
// open, which is why the menu test finds no "New" before it clicks "File".
void draw_main_menu(demo& d) {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("New")) d.menu_new++;
        ImGui::MenuItem("Quit");
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

// Must be called in the same window and ID scope as OpenPopup("Confirm"), because both hash the
// name with the current ID stack. Under an extra PushID the ids would differ and the modal would
// not open. EndPopup is owed only after BeginPopupModal returned true.
void draw_confirm_modal(demo& d) {
    if (!ImGui::BeginPopupModal("Confirm", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Really?");
    if (ImGui::Button("OK")) {
        d.ok++;
        ImGui::CloseCurrentPopup();
    }
    // Dear ImGui leaves closing a modal to the caller, so Escape is handled here. GetKeyIndex
    // translates ImGuiKey_Escape through io.KeyMap, so this also depends on that map being filled
    // in.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        d.escape++;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_demo_window(demo& d) {
    // FirstUseEver applies a value only while the window has no stored settings. The window test
    // compares this position and size exactly, both in the window record and in the settings text.
    ImGui::SetNextWindowPos(ImVec2(10, 30), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(400, 640), ImGuiCond_FirstUseEver);
    ImGui::Begin("Demo");
    if (ImGui::Button("Apply")) d.apply++;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Applies the change");
    // BeginDisabled sets the same disabled item flag that is pushed by hand for "Frozen", but also
    // fades the widget. Having both lets one test cover the two routes to a disabled item.
    ImGui::BeginDisabled();
    if (ImGui::Button("Locked")) d.locked++;
    ImGui::EndDisabled();
    // The editor's own way of showing a widget that cannot be used.
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    if (ImGui::Button("Frozen")) d.frozen++;
    ImGui::PopItemFlag();
    ImGui::Checkbox("Loop", &d.loop);
    ImGui::InputText("Name", d.name, sizeof(d.name));
    ImGui::DragFloat("Speed", &d.speed, 0.1f);
    // OpenPopup only marks the popup open; the modal is drawn by the call on the next line, which
    // therefore has to run in each frame and not just after a press.
    if (ImGui::Button("Open confirm")) ImGui::OpenPopup("Confirm");
    draw_confirm_modal(d);
    for (int row = 0; row < row_count; ++row) {
        // The row index is hashed into the id, so three buttons with one label keep separate ids.
        // Row 1 is the one reached by the path "$$1/Delete".
        ImGui::PushID(row);
        if (ImGui::Button("Delete")) d.deleted[row]++;
        ImGui::SameLine();
        ImGui::PopID();
    }
    // The loop ends with SameLine, which leaves the cursor on the Delete row; without NewLine the
    // Copy button would join that row.
    ImGui::NewLine();
    if (ImGui::Button("Copy")) d.copy++;
    ImGui::SameLine();
    // Text after ## is not drawn but still counts in the id, so this button looks the same as the
    // one before it and yet is a separate item.
    if (ImGui::Button("Copy##second")) d.copy_second++;
    ImGui::SameLine();
    if (ImGui::Button("Export##as")) d.export_as++;
    ImGui::PushID("effects");
    if (ImGui::Button("Rename")) d.rename++;
    ImGui::PopID();
    if (ImGui::TreeNode("Emitters")) {
        ImGui::Selectable("Sparks");
        ImGui::TreePop();
    }
    // With AllowDoubleClick the selectable reports a press for single clicks as well as for the
    // double click, so the mouse check is what keeps single clicks out of the count.
    if (ImGui::Selectable("Twice", false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0))
        d.double_clicked++;
    // Width 0 takes the remaining width, and the height of 100 leaves most of the 50 rows clipped.
    // EndChild, like End, must be called whatever the matching begin call returned.
    ImGui::BeginChild("list", ImVec2(0, 100), true);
    for (int i = 0; i < list_length; ++i) {
        char label[32];
        snprintf(label, sizeof(label), "Row %d", i);
        ImGui::Selectable(label);
    }
    ImGui::EndChild();
    ImGui::End();
}

// Draws one whole interface frame; user must point to a demo that outlives the driver. Input is
// sampled before any widget runs, so left_button_frames gains exactly one character per call,
// whatever the widgets do.
void draw_demo(void* user) {
    demo& d = *(demo*)user;
    const ImGuiIO& io = ImGui::GetIO();
    d.left_button_frames += io.MouseDown[0] ? 'D' : 'u';
    // Here the key is given as a raw GLFW code, because IsKeyPressed indexes io.KeysDown directly;
    // Escape in the modal goes through the key map instead.
    if (io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_S)) d.saved++;
    // With a request pending, the first frame raises the count to 1 and leaves the request alone;
    // the second raises it to 2 and stores 0, which releases the waiting thread.
    if (d.request && d.request->load() != 0) {
        // Served two frames after it was first seen, as the editor does for its GPU requests.
        if (++d.request_seen_frames >= 2) d.request->store(0);
    }

    draw_main_menu(d);
    draw_demo_window(d);
    // A window that is not submitted in a frame counts as closed, so clearing show_other is how a
    // test closes "Other".
    if (d.show_other) {
        ImGui::SetNextWindowPos(ImVec2(450, 30), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
        ImGui::Begin("Other");
        if (ImGui::Button("Apply")) d.other_apply++;
        ImGui::End();
    }
    ImGui::SetNextWindowPos(ImVec2(450, 300), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    // NoSavedSettings keeps this window out of the settings text, which the settings test checks
    // for.
    ImGui::Begin("Scratch", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Not kept");
    ImGui::End();
}

// Gives each test its own demo and a driver that draws it. GoogleTest builds a new fixture object
// per test, so counters start from zero. The driver holds a pointer to d, which stays valid
// because TearDown destroys the driver before the fixture's members go away.
class GuiDriver : public ::testing::Test {
protected:
    void SetUp() override {
        gui_driver_desc desc;
        desc.draw = draw_demo;
        desc.user = &d;
        driver = gui_driver_create(&desc);
        gui_driver_step(driver, 2);
    }
    // Destroys whatever driver the member holds at the end, so a test that needs other settings
    // destroys the first one and assigns its replacement to the same member.
    void TearDown() override { gui_driver_destroy(driver); }

    demo d;
    gui_driver* driver = nullptr;
};

TEST_F(GuiDriver, AClickedButtonActsOnceAndOnlyInItsWindow) {
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Apply"})) << gui_driver_last_error(driver);
    // Extra frames give a stuck or repeated press the chance to show itself as a count above 1.
    gui_driver_step(driver, 5);
    EXPECT_EQ(d.apply, 1);
    EXPECT_EQ(d.other_apply, 0);

    // The same label in another window is another item.
    ASSERT_TRUE(gui_driver_click(driver, {"Other", "Apply"})) << gui_driver_last_error(driver);
    EXPECT_EQ(d.apply, 1);
    EXPECT_EQ(d.other_apply, 1);

    // Without a window the label names two items, and the driver says so rather than pick one.
    gui_driver_item item;
    EXPECT_FALSE(gui_driver_find(driver, {nullptr, "Apply"}, &item));
    EXPECT_NE(strstr(gui_driver_last_error(driver), "2 items"), nullptr) << gui_driver_last_error(driver);
    EXPECT_FALSE(gui_driver_click(driver, {nullptr, "Apply"}));
    // The sum is still 2, so the ambiguous click pressed neither button.
    EXPECT_EQ(d.apply + d.other_apply, 2);
}

TEST_F(GuiDriver, ADisabledButtonTakesTheClickAndDoesNothing) {
    struct {
        const char* label;
        // A pointer to a demo member lets one loop check a different counter for each label.
        int demo::*count;
    } cases[] = {{"Locked", &demo::locked}, {"Frozen", &demo::frozen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(gui_driver_item_disabled(driver, {"Demo", c.label}));
        EXPECT_TRUE(gui_driver_item_visible(driver, {"Demo", c.label}));
        // A true result means the click was carried out at the item, not that the widget reacted;
        // the counter on the next line shows that it did not.
        EXPECT_TRUE(gui_driver_click(driver, {"Demo", c.label})) << gui_driver_last_error(driver);
        EXPECT_EQ(d.*c.count, 0);
    }
    EXPECT_FALSE(gui_driver_item_disabled(driver, {"Demo", "Apply"}));
}

TEST_F(GuiDriver, InputArrivesOneEventPerFrame) {
    gui_driver_item apply;
    ASSERT_TRUE(gui_driver_find(driver, {"Demo", "Apply"}, &apply));
    // Drops the characters already added by the frames that SetUp stepped, so the string compared
    // below holds just the queued events.
    d.left_button_frames.clear();
    // Whole pixels let the mouse position be compared exactly further down.
    ImVec2 middle = ImFloor(apply.hit_rect.GetCenter());
    gui_driver_queue_mouse_move(driver, middle);
    // The final 2 keeps the button down for two frames. With one frame for the move and one for
    // the release that makes 1 + 2 + 1 = 4 frames, seen by the demo as "uDDu".
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    EXPECT_EQ(d.apply, 0);  // queued, not yet run
    EXPECT_EQ(gui_driver_run_queued(driver), 4);
    EXPECT_EQ(d.left_button_frames, "uDDu");
    EXPECT_EQ(d.apply, 1);
    EXPECT_EQ(gui_driver_mouse_pos(driver).x, middle.x);
    EXPECT_EQ(gui_driver_mouse_pos(driver).y, middle.y);

    // A shortcut needs its modifier held with the key.
    gui_driver_press_key(driver, GLFW_KEY_S);
    EXPECT_EQ(d.saved, 0);
    gui_driver_press_key(driver, GLFW_KEY_S, GLFW_MOD_CONTROL);
    EXPECT_EQ(d.saved, 1);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);  // released with the key

    // Keys and buttons outside io's arrays are refused, not queued.
    gui_driver_queue_key(driver, 512, 0, true);
    EXPECT_NE(strstr(gui_driver_last_error(driver), "key 512 is out of range"), nullptr) << gui_driver_last_error(driver);
    gui_driver_queue_mouse_button(driver, -1, true);
    EXPECT_NE(strstr(gui_driver_last_error(driver), "mouse button -1"), nullptr) << gui_driver_last_error(driver);
    // Zero events run proves that neither refused call left anything in the queue.
    EXPECT_EQ(gui_driver_run_queued(driver), 0);
}

TEST_F(GuiDriver, AnInterfaceFrameThatRunsDearImGuisFrameItself) {
    gui_driver_destroy(driver);
    gui_driver_desc desc;
    desc.draw = [](void* user) {
        ImGui::NewFrame();
        draw_demo(user);
        ImGui::Render();
    };
    desc.user = &d;
    // Tells the driver that the draw function calls NewFrame and Render itself, as the lambda
    // above does.
    desc.draw_runs_frame = true;
    driver = gui_driver_create(&desc);
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Apply"})) << gui_driver_last_error(driver);
    EXPECT_EQ(d.apply, 1);
    // Equal counts mean one NewFrame per driver frame; if the driver also started a frame of its
    // own, Dear ImGui's count would run ahead.
    EXPECT_EQ(ImGui::GetFrameCount(), (int)gui_driver_frame_count(driver));
}

TEST_F(GuiDriver, ACheckboxToggles) {
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Loop"})) << gui_driver_last_error(driver);
    EXPECT_TRUE(d.loop);
    // The second click must bring the value back to false, which also rules out a click that
    // toggles twice.
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Loop"}));
    EXPECT_FALSE(d.loop);
}

TEST_F(GuiDriver, TypedTextReplacesAFieldsContent) {
    ASSERT_TRUE(gui_driver_type(driver, {"Demo", "Name"}, "Sparks \xC3\xA9t\xC3\xA9")) << gui_driver_last_error(driver);
    EXPECT_STREQ(d.name, "Sparks \xC3\xA9t\xC3\xA9");
    // Backspace reaches the field through the GLFW key map.
    gui_driver_press_key(driver, GLFW_KEY_BACKSPACE);
    // The accented letter takes two bytes in UTF-8 and one Backspace removes both, so the field
    // edits characters and not bytes.
    EXPECT_STREQ(d.name, "Sparks \xC3\xA9t");
}

TEST_F(GuiDriver, AModalClosesByItsButtonOrByEscapeAndBlocksTheWindowBehind) {
    EXPECT_FALSE(gui_driver_popup_open(driver, "Confirm"));
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Open confirm"}));
    EXPECT_TRUE(gui_driver_popup_open(driver, "Confirm"));
    // An auto-resizing modal is hidden in its first frame; hovering waits until it shows.
    ASSERT_TRUE(gui_driver_hover(driver, {"Confirm", "OK"})) << gui_driver_last_error(driver);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Confirm", "Really?"));

    // A click outside a modal reaches nothing, as for a user.
    EXPECT_TRUE(gui_driver_click(driver, {"Demo", "Apply"}));
    EXPECT_EQ(d.apply, 0);

    ASSERT_TRUE(gui_driver_click(driver, {"Confirm", "OK"})) << gui_driver_last_error(driver);
    // The frame that handled the press still submitted the modal's widgets. One more frame is
    // needed before the OK item is gone from what the driver sees.
    gui_driver_step(driver, 1);
    EXPECT_EQ(d.ok, 1);
    EXPECT_FALSE(gui_driver_popup_open(driver, "Confirm"));
    EXPECT_FALSE(gui_driver_item_exists(driver, {"Confirm", "OK"}));

    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Open confirm"}));
    ASSERT_TRUE(gui_driver_hover(driver, {"Confirm", "OK"}));  // shown, not clicked
    // The preceding hover waits until the modal is showing, so this key press reaches a frame in
    // which draw_confirm_modal checks for Escape.
    gui_driver_press_key(driver, GLFW_KEY_ESCAPE);
    gui_driver_step(driver, 1);
    EXPECT_EQ(d.escape, 1);
    EXPECT_EQ(d.ok, 1);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
}

TEST_F(GuiDriver, AMenuItemThroughTheMainMenuBar) {
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "New"}));
    // "##MainMenuBar" is the name Dear ImGui itself gives the window behind BeginMainMenuBar.
    ASSERT_TRUE(gui_driver_click(driver, {"##MainMenuBar", "File"})) << gui_driver_last_error(driver);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 1);
    // An open menu lives in a popup window named by Dear ImGui, so the item is looked up by label
    // alone, which works because "New" is unique.
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "New"})) << gui_driver_last_error(driver);
    gui_driver_step(driver, 1);
    EXPECT_EQ(d.menu_new, 1);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
}

TEST_F(GuiDriver, IdPathsReachWidgetsInsidePushIdScopes) {
    gui_driver_item item;
    EXPECT_FALSE(gui_driver_find(driver, {"Demo", "Delete"}, &item));  // three rows share the label
    EXPECT_NE(strstr(gui_driver_last_error(driver), "3 items"), nullptr) << gui_driver_last_error(driver);

    // The "$$1" part stands for the integer pushed by PushID(1), as opposed to the string "1"; it
    // selects the second row, since rows count from 0.
    ImGuiID second_row = gui_driver_path_id("Demo", "$$1/Delete");
    // With a null label the item is chosen by its id, which is unique where the label is not.
    ASSERT_TRUE(gui_driver_find(driver, {"Demo", nullptr, second_row}, &item)) << gui_driver_last_error(driver);
    EXPECT_STREQ(item.label, "Delete");
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", nullptr, second_row}));
    EXPECT_EQ(d.deleted[0], 0);
    EXPECT_EQ(d.deleted[1], 1);
    EXPECT_EQ(d.deleted[2], 0);

    ASSERT_TRUE(gui_driver_click(driver, {"Demo", nullptr, gui_driver_path_id("Demo", "effects/Rename")}));
    EXPECT_EQ(d.rename, 1);
    // The id of a plain label is the label on the window's id.
    ASSERT_TRUE(gui_driver_find(driver, {"Demo", "Loop"}, &item));
    EXPECT_EQ(item.id, gui_driver_path_id("Demo", "Loop"));
    // The C literal "a\\/b" is the text a\/b, in which the backslash makes the slash part of the
    // name. The path is then one component, hashed with the window's id as seed, instead of "a"
    // followed by "b".
    EXPECT_EQ(gui_driver_path_id("Demo", "a\\/b"), ImHashStr("a/b", 0, ImHashStr("Demo")));
}

TEST_F(GuiDriver, ALabelMatchesWholeOrByItsVisiblePart) {
    struct {
        const char* label;
        int demo::*count;
    } cases[] = {
        {"Copy", &demo::copy},                // whole label, though "Copy##second" shows the same text
        {"Copy##second", &demo::copy_second}, // whole label
        {"Export", &demo::export_as},         // visible part of "Export##as", the only such item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int before = d.*c.count;
        ASSERT_TRUE(gui_driver_click(driver, {"Demo", c.label})) << gui_driver_last_error(driver);
        EXPECT_EQ(d.*c.count, before + 1);
    }
    // Exactly 1 each after all three cases, so clicking one Copy button never pressed the other.
    EXPECT_EQ(d.copy, 1);
    EXPECT_EQ(d.copy_second, 1);
}

TEST_F(GuiDriver, ChildWindowsBelongToTheirParentAndHaveDearImGuisNames) {
    char child[128];
    // Dear ImGui builds a child's window name from the parent's name, the child's string and its
    // id in hexadecimal, so "list" alone would not name the window.
    ASSERT_TRUE(gui_driver_child_window_name("Demo", "list", child, sizeof(child)));
    EXPECT_TRUE(gui_driver_window_open(driver, child)) << child;
    gui_driver_item by_parent, by_child, by_path;
    // Searching under "Demo" also covers its child windows; the item found still reports the child
    // as its window.
    ASSERT_TRUE(gui_driver_find(driver, {"Demo", "Row 2"}, &by_parent));
    ASSERT_TRUE(gui_driver_find(driver, {child, "Row 2"}, &by_child));
    ASSERT_TRUE(gui_driver_find(driver, {child, nullptr, gui_driver_path_id(child, "Row 2")}, &by_path));
    EXPECT_EQ(by_parent.id, by_child.id);
    EXPECT_EQ(by_parent.id, by_path.id);
    EXPECT_STREQ(by_parent.window_name, child);
    // Eight bytes cannot hold a name that starts with "Demo/list", and the call reports failure
    // instead of returning a shortened name.
    EXPECT_FALSE(gui_driver_child_window_name("Demo", "list", child, 8));
}

TEST_F(GuiDriver, ATreeNodeOpensOnClick) {
    // While the node is closed draw_demo_window skips the "Sparks" call altogether, so the item is
    // absent and not merely clipped.
    EXPECT_FALSE(gui_driver_item_exists(driver, {"Demo", "Sparks"}));
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Emitters"})) << gui_driver_last_error(driver);
    gui_driver_step(driver, 1);
    EXPECT_TRUE(gui_driver_item_visible(driver, {"Demo", "Sparks"}));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Demo", "Sparks"));
}

TEST_F(GuiDriver, DoubleClickWheelHoverAndDrag) {
    ASSERT_TRUE(gui_driver_click(driver, {"Demo", "Twice"}));
    EXPECT_EQ(d.double_clicked, 0);
    ASSERT_TRUE(gui_driver_double_click(driver, {"Demo", "Twice"}));
    EXPECT_EQ(d.double_clicked, 1);

    // The wheel scrolls the list under the mouse: its first row is clipped away.
    EXPECT_TRUE(gui_driver_item_visible(driver, {"Demo", "Row 0"}));
    EXPECT_FALSE(gui_driver_item_visible(driver, {"Demo", "Row 40"}));
    // Wheel input goes to the window under the mouse, so the pointer has to be over the list
    // before the wheel event is queued.
    ASSERT_TRUE(gui_driver_hover(driver, {"Demo", "Row 1"}));
    gui_driver_queue_wheel(driver, -3.0f);
    gui_driver_run_queued(driver);
    gui_driver_step(driver, 1);
    // A row that scrolls out of view is still submitted and recorded; only its visible state
    // changes. That is the difference between existing and visible here.
    EXPECT_TRUE(gui_driver_item_exists(driver, {"Demo", "Row 0"}));
    EXPECT_FALSE(gui_driver_item_visible(driver, {"Demo", "Row 0"}));

    // A tooltip is drawn in a window of its own, so the text is searched for without naming a
    // window.
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "Applies the change"));
    ASSERT_TRUE(gui_driver_hover(driver, {"Demo", "Apply"}, 2));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Applies the change"));

    ASSERT_TRUE(gui_driver_drag(driver, {"Demo", "Speed"}, ImVec2(40, 0)));
    // At 0.1 per pixel, 40 pixels are worth 4.0, taking the value from 1.0 to about 5.0. The bound
    // of 2.0 leaves room for movement lost before the drag takes hold.
    EXPECT_GT(d.speed, 2.0f);
}

TEST_F(GuiDriver, WindowsAndTheSettingsText) {
    gui_driver_window window;
    ASSERT_TRUE(gui_driver_find_window(driver, "Demo", &window));
    EXPECT_TRUE(window.open);
    EXPECT_EQ(window.pos.x, 10.0f);
    EXPECT_EQ(window.pos.y, 30.0f);
    EXPECT_EQ(window.size.x, 400.0f);
    EXPECT_EQ(window.size.y, 640.0f);
    EXPECT_FALSE(gui_driver_find_window(driver, "Nowhere", &window));

    // Clicking in a window focuses it.
    ASSERT_TRUE(gui_driver_click(driver, {"Other", "Apply"}));
    ASSERT_TRUE(gui_driver_find_window(driver, "Other", &window));
    EXPECT_TRUE(window.focused);
    d.show_other = false;
    gui_driver_step(driver, 1);
    EXPECT_FALSE(gui_driver_window_open(driver, "Other"));
    EXPECT_TRUE(gui_driver_window_open(driver, "Scratch"));

    std::string ini = gui_driver_ini_text(driver);
    EXPECT_NE(ini.find("[Window][Demo]\nPos=10,30\nSize=400,640"), std::string::npos) << ini;
    // Settings outlive the window: "Other" is no longer drawn at this point, yet its entry
    // remains.
    EXPECT_NE(ini.find("[Window][Other]"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("[Window][Scratch]"), std::string::npos) << ini;
}

TEST_F(GuiDriver, AMissingOrClippedItemFailsAfterTheWaitWithAReason) {
    gui_driver_destroy(driver);
    gui_driver_desc desc;
    desc.draw = draw_demo;
    desc.user = &d;
    // A short wait makes the number of frames spent on a missing item small and exactly checkable
    // below.
    desc.wait_frames = 3;
    driver = gui_driver_create(&desc);
    gui_driver_step(driver, 2);

    uint64_t before = gui_driver_frame_count(driver);
    EXPECT_FALSE(gui_driver_click(driver, {"Demo", "Nothing here"}));
    EXPECT_EQ(gui_driver_frame_count(driver) - before, 3u);
    EXPECT_NE(strstr(gui_driver_last_error(driver), "no item with label \"Nothing here\""), nullptr)
        << gui_driver_last_error(driver);

    // This row is submitted in each frame but lies outside the list's visible part, so the reason
    // differs from that of a label that does not exist.
    EXPECT_FALSE(gui_driver_click(driver, {"Demo", "Row 40"}));
    EXPECT_NE(strstr(gui_driver_last_error(driver), "hidden or clipped"), nullptr) << gui_driver_last_error(driver);

    EXPECT_FALSE(gui_driver_find(driver, {"Demo", ""}, nullptr));
    EXPECT_FALSE(gui_driver_find(driver, {"Demo", nullptr, 0}, nullptr));
}

// A draw function that tries to step its own driver.
struct reentry {
    gui_driver* driver;
    // Starts as true so that only a refused step inside the draw function can turn it false; if
    // the draw function never ran, the check would fail.
    bool stepped = true;
};

void draw_reentry(void* user) {
    reentry& r = *(reentry*)user;
    r.stepped = gui_driver_step(r.driver, 1);
}

TEST(GuiDriverFrames, AFrameCannotBeSteppedFromInsideAFrame) {
    reentry r;
    gui_driver_desc desc;
    desc.draw = draw_reentry;
    desc.user = &r;
    // Creating a driver runs no frame, as the count of 1 after a single step shows, so r.driver is
    // set before draw_reentry first reads it.
    r.driver = gui_driver_create(&desc);
    EXPECT_TRUE(gui_driver_step(r.driver, 1));
    EXPECT_FALSE(r.stepped);
    EXPECT_EQ(gui_driver_frame_count(r.driver), 1u);
    gui_driver_destroy(r.driver);
}

TEST(GuiDriverFrames, AYieldFromInsideAFrameStopsTheProgramRatherThanWaitForever) {
    // The threadsafe style runs the test program again for the death test instead of relying on a
    // bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, and the text is matched against what that process writes
    // to stderr. The draw function gets the address of the driver variable because the driver's
    // value is not known until gui_driver_create returns.
    EXPECT_DEATH(
        {
            gui_driver_desc desc;
            desc.draw = [](void* user) { gui_driver_yield(*(gui_driver**)user); };
            gui_driver* driver = nullptr;
            desc.user = &driver;
            driver = gui_driver_create(&desc);
            gui_driver_step(driver, 1);
        },
        "called from inside a frame");
}

// Waits for the interface frames to serve a request, yielding to the main loop meanwhile: the form
// the editor's waits take under a test.
void wait_for_request_with_yield(const std::atomic<int>& request, void (*yield)(void*), void* data) {
    while (request.load() != 0) yield(data);
}

TEST_F(GuiDriver, AYieldStepsFramesThatServeABackgroundThreadsRequest) {
    std::atomic<int> request{0};
    std::atomic<bool> served{false};
    d.request = &request;
    std::thread poster([&] {
        request.store(7);
        while (request.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        served.store(true);
    });
    while (request.load() == 0 && !served.load()) std::this_thread::yield();
    // No frame has run since the request was posted, because frames are stepped on this thread
    // only; the difference taken below is therefore exactly what the wait cost.
    uint64_t before = gui_driver_frame_count(driver);
    // The first yielded frame sees the request, the second clears it, and the loop ends after 2
    // frames. Without the yield this thread would wait for a frame that only it can run.
    wait_for_request_with_yield(request, gui_driver_yield, driver);
    poster.join();
    EXPECT_TRUE(served.load());
    EXPECT_EQ(gui_driver_frame_count(driver) - before, 2u);
    // The request is a local variable while d lives on into TearDown, so the pointer is dropped
    // before its target goes out of scope.
    d.request = nullptr;
}

}  // namespace
