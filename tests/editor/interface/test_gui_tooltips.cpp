// The tooltips: the table holds a text for every member a control asks for (all 540 but the two
// without text), the specified texts as they stand; through the GUI test driver a hovered control
// shows its tooltip from the first hovered frame, not when tooltips are off (unless forced), a
// disabled control only through the disabled form, and the text wraps at 35 font sizes, following
// the interface scale.
#include <string.h>

#include <string>

#include "interface/tooltips.h"
#include "properties/property_rows.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::EditorGuiTest;

// One group of checks reads the text table directly; the others draw a button, let the driver
// hover it and look for ImGui's own tooltip window by this name. The fixture registers the
// settings and fills the table before a test runs, because the tooltip calls take both the
// interface state and the settings. Drawing goes through the `draw` closure, whose captured locals
// must stay alive while frames run.
constexpr const char* kTooltipWindow = "##Tooltip_00";

class ToolTipTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        RegisterSettings();
        LoadToolTips(&editor->ui.tooltips);
    }
    // Takes a plain number so that tests can go through the table by index and also ask past its
    // end. The std::string makes comparisons go by content.
    std::string Text(uint32_t tip) { return ToolTipTextOf(editor->ui.tooltips, (EditorToolTip)tip); }
};

TEST_F(ToolTipTest, TheTableHoldsATextForEveryMemberAControlAsksFor) {
    ASSERT_EQ(editor->ui.tooltips.texts.size, (uint32_t)ToolTip_Count);
    for (uint32_t tip = 0; tip < ToolTip_Count; ++tip) {
        // Compared both ways: the two listed members must be empty and the rest must not, so a
        // text added to a listed member fails as well as one that is lost.
        const bool without_text = tip == kToolTipsWithoutText[0] || tip == kToolTipsWithoutText[1];
        EXPECT_EQ(Text(tip).empty(), without_text) << "member " << tip;
    }
    // ToolTip_Count is one past the last valid index, the nearest value that is out of range.
    EXPECT_EQ(Text(ToolTip_Count), "") << "out of range reads as no text";
    // Three neighbouring members share one text, so equality is expected here and is not a slip in
    // the table.
    EXPECT_EQ(Text(185), Text(186));
    EXPECT_EQ(Text(186), Text(187));
    // The members the controls built so far ask for.
    for (uint32_t type = 0; type <= vyr_emission_spawn_on_ribbon; ++type) EXPECT_FALSE(Text(RibbonEmissionTypeToolTip(type)).empty()) << type;
    for (uint32_t direction = 0; direction <= 6; ++direction) EXPECT_FALSE(Text(EmissionDirectionToolTip(direction)).empty()) << direction;
    for (EditorToolTip tip : {ToolTip_NewLibrary, ToolTip_OpenLibrary, ToolTip_SaveLibrary, ToolTip_Cut, ToolTip_Copy, ToolTip_Paste,
                              ToolTip_MoveUp, ToolTip_MoveDown, ToolTip_NoSpriteDataEffects})
        EXPECT_FALSE(Text(tip).empty()) << tip;
    // Texts as they stand, paragraph breaks and link markup included.
    EXPECT_EQ(Text(0), "Global multipliers apply to all emitters within an effect and multiply each corresponding Base + Variation attribute.");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(Text(45).rfind("Spawns an extra particle every time the emitter travels this far, on top of the [spawn rate](base_amount).", 0), 0u);
    EXPECT_NE(Text(45).find("max rate.\n\nUseful for trails"), std::string::npos);
    EXPECT_NE(Text(54).find("selected). \n\n(Single/One Shot"), std::string::npos);
    EXPECT_EQ(Text(508), "Snap the graph values to the grid (every 22.5 degrees).");
    EXPECT_EQ(Text(524), "Current frame size and number of frames would result in a texture that is too large. Reduce the size or save as "
                         "individual images.");
    // Filling the table again gives the same table.
    LoadToolTips(&editor->ui.tooltips);
    // An unchanged size after the second load shows that loading replaces the entries and does not
    // append to them.
    EXPECT_EQ(editor->ui.tooltips.texts.size, (uint32_t)ToolTip_Count);
    EXPECT_EQ(Text(0).substr(0, 18), "Global multipliers");
}

// How a control calls for its tooltip.
enum class Call { Plain, Forced, IfDisabled };

// One row of the table below. `show` is read only by the IfDisabled call, and `hovered` chooses
// which of two buttons the mouse rests on. `expected` applies both to the tooltip window and to
// its text.
struct ShowCase {
    const char* name;
    bool tooltips_on;
    bool disabled;
    Call call;
    bool show;       // ShowToolTipIfDisabled's condition
    bool hovered;
    bool expected;
};

TEST_F(ToolTipTest, AHoveredControlShowsItsTooltipFromTheFirstFrameAsTheSettingAndItsStateSay) {
    // The rows separate two conditions that are easily confused: forcing overrides the setting
    // that turns tooltips off, but not a disabled control. The disabled form also serves an
    // enabled control, yet it needs its own condition and still obeys the setting.
    const ShowCase cases[] = {
        {"on", true, false, Call::Plain, false, true, true},
        {"not hovered", true, false, Call::Plain, false, false, false},
        {"off", false, false, Call::Plain, false, true, false},
        {"off but forced", false, false, Call::Forced, false, true, true},
        {"disabled control, plain form", true, true, Call::Plain, false, true, false},
        {"disabled control, forced plain form", true, true, Call::Forced, false, true, false},
        {"disabled control, disabled form", true, true, Call::IfDisabled, true, true, true},
        {"disabled form on an enabled control", true, false, Call::IfDisabled, true, true, true},
        {"disabled form without its condition", true, false, Call::IfDisabled, false, true, false},
        {"disabled form with tooltips off", false, true, Call::IfDisabled, true, true, false},
    };
    const EditorToolTip tip = (EditorToolTip)181;
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every row, so no row inherits the setting of the one before it.
        vyr__add_data_value_bool(&editor->settings.config, "show_tool_tips", c.tooltips_on);
        draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::Begin("Controls");
            // A second button to rest on, so the "not hovered" row has the mouse in the same
            // window but on another item.
            ImGui::Button("Away");
            if (c.disabled) ImGui::BeginDisabled();
            ImGui::Button("Control");
            if (c.disabled) ImGui::EndDisabled();
            // The calls name no widget, so they come straight after the button they belong to.
            // Anything submitted in between would become the item they ask about.
            switch (c.call) {
            case Call::Plain: ShowToolTip(&editor->ui, &editor->settings, tip); break;
            case Call::Forced: ShowToolTip(&editor->ui, &editor->settings, tip, true); break;
            case Call::IfDisabled: ShowToolTipIfDisabled(&editor->ui, &editor->settings, tip, c.show); break;
            }
            ImGui::End();
        };
        // Asked for in the first hovered frame (the GUI sizes a new tooltip before it shows it, a frame later).
        ASSERT_TRUE(gui_driver_hover(driver, {"Controls", c.hovered ? "Control" : "Away"}, 1)) << gui_driver_last_error(driver);
        // The window is checked in the first hovered frame and the text one frame later, since the
        // text is not visible while ImGui is still sizing the window.
        EXPECT_EQ(gui_driver_window_open(driver, kTooltipWindow), c.expected);
        Step(1);
        EXPECT_EQ(gui_driver_text_shown(driver, kTooltipWindow, "no force on the clipboard yet"), c.expected);
        // An empty frame closes the window and its tooltip before the next row, and also drops the
        // closure that refers to `c`.
        draw = nullptr;
        Step(1);
    }
}

TEST_F(ToolTipTest, TheTextWrapsAt35FontSizesFollowingTheScaleAndAMemberWithoutTextShowsTheIcon) {
    // Captured by reference, so assigning another member later changes the tooltip without a new
    // closure or another hover.
    EditorToolTip tip = (EditorToolTip)309; // a long text
    draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Controls");
        ImGui::Button("Control");
        ShowToolTip(&editor->ui, &editor->settings, tip);
        ImGui::End();
    };
    // Three frames, not one, so that the tooltip has its final size before it is measured.
    ASSERT_TRUE(gui_driver_hover(driver, {"Controls", "Control"}, 3)) << gui_driver_last_error(driver);
    gui_driver_window window = {};
    ASSERT_TRUE(gui_driver_find_window(driver, kTooltipWindow, &window));
    // Padding counts on both sides. With a font size of 20, for example, 35 font sizes allow 700
    // pixels of text plus this padding.
    const float padding = 2.0f * ImGui::GetStyle().WindowPadding.x;
    const float wrap = kToolTipWrapFontSizes * ImGui::GetFontSize();
    EXPECT_LE(window.size.x, wrap + padding);
    // Lines break between words and rarely fill the width exactly, hence a lower bound of 0.6 and
    // not equality.
    EXPECT_GT(window.size.x, 0.6f * wrap) << "a long text fills the wrap width";
    EXPECT_GT(window.size.y, 3.0f * ImGui::GetFontSize()) << "over several lines";
    const float width_at_1 = window.size.x;

    ImGui::GetIO().FontGlobalScale = 1.5f;
    gui_driver_queue_wait(driver, 3);
    gui_driver_run_queued(driver);
    ASSERT_TRUE(gui_driver_find_window(driver, kTooltipWindow, &window));
    // The scale is 1.5 but only 1.3 is required: padding does not grow with the font scale, and
    // the line breaks may fall elsewhere.
    EXPECT_GT(window.size.x, 1.3f * width_at_1);
    // The font size is read again because `wrap` still holds the width for scale 1.
    EXPECT_LE(window.size.x, kToolTipWrapFontSizes * ImGui::GetFontSize() + padding);
    ImGui::GetIO().FontGlobalScale = 1.0f;

    // The mouse still rests on the button, so the next frames ask for a member without text and
    // only the icon is left to show.
    tip = kToolTipsWithoutText[0];
    Step(2);
    EXPECT_TRUE(gui_driver_window_open(driver, kTooltipWindow)) << "only the icon";
    EXPECT_FALSE(gui_driver_text_shown(driver, kTooltipWindow, "Spawn this effect"));
}

} // namespace
