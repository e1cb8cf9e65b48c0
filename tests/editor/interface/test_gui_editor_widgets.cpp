// The editor's own widgets through the GUI test driver: the angle drag (radians kept, degrees typed,
// unbounded with a zero range, untouched in a collapsed window), group panels and their content
// width, the icon header and the alignment call.
#include <GLFW/glfw3.h>
#include <math.h>
#include <string.h>

#include <functional>

#include <gtest/gtest.h>

#include "interface/widgets.h"
#include "support/gui/gui_driver.h"
#include "vyrelight.h"

namespace {

constexpr const char* kWindow = "Widgets";

// A test puts its widgets in `body`, and the driver runs them through Frame on each frame. The
// bodies capture the test's locals by reference, so frames may be stepped only while those locals
// exist.
class EditorWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui_driver_desc desc;
        desc.draw = &EditorWidgetsTest::Frame;
        // Frame is static and has no `this`; the fixture reaches it through this pointer.
        desc.user = this;
        driver = gui_driver_create(&desc);
    }
    void TearDown() override { gui_driver_destroy(driver); }
    static void Frame(void* user) {
        EditorWidgetsTest* test = (EditorWidgetsTest*)user;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        // ImGuiCond_Always applies the flag on each frame, so a test can change `collapsed`
        // between steps and see it take effect.
        ImGui::SetNextWindowCollapsed(test->collapsed, ImGuiCond_Always);
        // Begin returns false for a collapsed window. The body runs regardless, so that the
        // collapsed test really does call DragAngle there.
        if (ImGui::Begin(kWindow) || true) {
            if (test->body) test->body();
        }
        // ImGui needs End after each Begin, whatever Begin returned.
        ImGui::End();
    }
    gui_driver* driver = nullptr;
    std::function<void()> body;
    bool collapsed = false;
};

TEST_F(EditorWidgetsTest, AnAngleWithoutRangeTakesAnyTypedDegrees) {
    float angle = 0.0f;
    bool edited = false;
    body = [&] {
        ImGui::SetNextItemWidth(200);
        // Gathered with |= because a later frame without an edit would otherwise wipe out the one
        // that reported it. The two zeros before the format are the range, and an empty range
        // means no limits.
        edited |= ImGui::DragAngle("Angle##angle", &angle, 0.0f, 1.0f, 0.0f, 0.0f, "%.1f", ImGui::DragAngleIndicator_Dial);
    };
    ASSERT_TRUE(gui_driver_step(driver, 2));
    ASSERT_TRUE(gui_driver_double_click(driver, {kWindow, "Angle##angle"})); // typing mode
    // Selects the text already in the field, so that 720 replaces it and is not added to it.
    gui_driver_press_key(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_type_text(driver, "720");
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    gui_driver_step(driver, 2);
    EXPECT_TRUE(edited);
    // 720 degrees is two full turns, 4 pi radians or about 12.566: the typed number is in degrees,
    // the stored one in radians.
    EXPECT_FLOAT_EQ(angle, 4.0f * 3.14159265f);
}

TEST_F(EditorWidgetsTest, AnAngleIsClampedWhenItsRangeIsSet) {
    float angle = 0.0f;
    body = [&] {
        ImGui::SetNextItemWidth(200);
        ImGui::DragAngle("Angle##angle", &angle, 0.0f, 1.0f, -90.0f, 90.0f, nullptr, ImGui::DragAngleIndicator_Spread);
    };
    ASSERT_TRUE(gui_driver_step(driver, 2));
    // The drag is long enough to run into the upper limit, so the result is the limit itself and
    // does not depend on the exact distance.
    ASSERT_TRUE(gui_driver_drag(driver, {kWindow, "Angle##angle"}, ImVec2(400, 0), 10));
    // The limits are given in degrees while the angle is kept in radians, hence the conversion
    // before comparing with 90.
    EXPECT_NEAR(vyr_RadiansToDegrees(angle), 90.0f, 1e-3f);
}

TEST_F(EditorWidgetsTest, ACollapsedWindowLeavesTheAngleBitForBit) {
    const float stored = 0.1234567f; // not the round trip of its degrees
    float angle = stored;
    float phase = 0.0f;
    bool edited = false;
    collapsed = true;
    body = [&] { edited |= ImGui::DragAngle("Angle##angle", &angle, 2.0f, 1.0f, 0.0f, 0.0f, nullptr, ImGui::DragAngleIndicator_Spinner, 0.0f, &phase); };
    ASSERT_TRUE(gui_driver_step(driver, 3));
    EXPECT_FALSE(edited);
    // Compares the bytes, since a float comparison with a tolerance would let through a value that
    // had been converted to degrees and back.
    EXPECT_EQ(memcmp(&angle, &stored, sizeof angle), 0);
    collapsed = false;
    ASSERT_TRUE(gui_driver_step(driver, 3));
    // Writing back the converted value must not count as an edit, or merely showing the widget
    // would mark the angle as changed.
    EXPECT_FALSE(edited);
    EXPECT_NEAR(angle, stored, 1e-6f); // shown: written back as the round trip through degrees
    EXPECT_NE(phase, 0.0f);            // the spinner turned
}

TEST_F(EditorWidgetsTest, AGroupPanelGivesItsContentThePanelWidthLessAFrameHeight) {
    float panel_item_width = 0.0f, inner_item_width = 0.0f, available = 0.0f, frame_height = 0.0f;
    float after_x = 0.0f, before_x = 0.0f;
    body = [&] {
        available = ImGui::GetContentRegionAvail().x;
        before_x = ImGui::GetCursorPosX();
        ImGui::BeginGroupPanel(ImVec2(-1.0f, 0.0f), "Outer %d", 1);
        // Both expected widths below are less by this font size. With a 13-pixel font the inner
        // panel of 200 leaves its items 187.
        frame_height = ImGui::GetFontSize();
        panel_item_width = ImGui::CalcItemWidth();
        ImGui::Text("inside");
        ImGui::BeginGroupPanel2(ImVec2(200.0f, 0.0f));
        inner_item_width = ImGui::CalcItemWidth();
        // The panels are closed in the reverse of the order they were opened, each with the End
        // call of its own kind.
        ImGui::EndGroupPanel2();
        ImGui::EndGroupPanel();
        after_x = ImGui::GetCursorPosX();
    };
    ASSERT_TRUE(gui_driver_step(driver, 2));
    EXPECT_FLOAT_EQ(panel_item_width, available - frame_height);
    EXPECT_FLOAT_EQ(inner_item_width, 200.0f - frame_height);
    EXPECT_FLOAT_EQ(after_x, before_x); // the panels closed in order: the cursor is back at the margin
    EXPECT_TRUE(gui_driver_text_shown(driver, kWindow, "Outer 1"));
}

TEST_F(EditorWidgetsTest, AlignForWidthCentresAndNeverMovesAWideItemLeft) {
    float centred = 0.0f, wide = 0.0f, start = 0.0f, available = 0.0f;
    body = [&] {
        start = ImGui::GetCursorPosX();
        available = ImGui::GetContentRegionAvail().x;
        ImGui::AlignForWidth(100.0f, 0.5f);
        centred = ImGui::GetCursorPosX();
        // Returns the cursor to the margin, so that the second alignment starts from the same
        // place as the first.
        ImGui::NewLine();
        // An item 300 wider than the space would centre at -300 * 0.5 = -150 from the margin; the
        // call must leave the cursor at the margin instead.
        ImGui::AlignForWidth(available + 300.0f, 0.5f);
        wide = ImGui::GetCursorPosX();
        ImGui::NewLine();
    };
    ASSERT_TRUE(gui_driver_step(driver, 2));
    EXPECT_FLOAT_EQ(centred, start + (available - 100.0f) * 0.5f);
    EXPECT_FLOAT_EQ(wide, start);
}

TEST_F(EditorWidgetsTest, TheIconHeaderOpensAndClosesOnAClick) {
    bool open = false;
    // Assigned and not gathered with |=, because the test needs the state of the latest frame to
    // see the header close again.
    body = [&] { open = ImGui::CollapsingHeaderNoArrow("Section##section", 0, "+"); };
    ASSERT_TRUE(gui_driver_step(driver, 2));
    EXPECT_FALSE(open);
    ASSERT_TRUE(gui_driver_click(driver, {kWindow, "Section##section"}));
    EXPECT_TRUE(open);
    ASSERT_TRUE(gui_driver_click(driver, {kWindow, "Section##section"}));
    EXPECT_FALSE(open);
}

} // namespace
