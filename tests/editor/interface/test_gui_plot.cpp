// The plot layer alone, through the GUI test driver: plot and pixel positions both ways, views kept
// by plot id, plots without area, zoom and pan held inside their constraints, fitting, a dragged
// point (a click does not move it), drag tools taking the mouse before the plot, and a context
// popup opened by the right button only.
#include <math.h>

#include <functional>

#include <gtest/gtest.h>

#include "interface/plot.h"
#include "support/gui/gui_driver.h"

namespace {

// Every test stores a draw closure in `body` and advances frames through the driver, whose
// callback runs that closure inside one fixed window. Closures report back by writing to captured
// test locals or fixture fields, which the test reads after stepping. A frame may therefore run
// only while those locals are alive. All tests draw the same plot id, so the plot layer's kept
// state is what links one frame to the next and is what most checks read back. Mouse input is
// queued first and takes effect when the queue runs, with the closure drawn along the way.
constexpr const char* kPlotWindow = "Plot window";

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Plot views outlive the driver and are kept by id, and every test uses "##plot". Clearing
        // them here and in TearDown keeps a view from one test out of the next.
        vyr_plot::ResetPlots();
        gui_driver_desc desc;
        desc.draw = &PlotTest::Frame;
        desc.user = this;
        driver = gui_driver_create(&desc);
    }
    void TearDown() override {
        gui_driver_destroy(driver);
        vyr_plot::ResetPlots();
    }
    // Draws `inside` in a plot of `size` in a fixed window; `shown` tells whether it began.
    void Plot(ImVec2 size, std::function<void()> inside, uint32_t flags = vyr_plot::PlotFlags_CanvasOnly) {
        body = [this, size, inside, flags] {
            shown = vyr_plot::BeginPlot("##plot", size, flags);
            if (!shown) return;
            if (inside) inside();
            vyr_plot::EndPlot();
        };
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the checks after a failed
    // step still run.
    void Step(int frames = 1) { ASSERT_TRUE(gui_driver_step(driver, frames)); }
    // Static because the driver takes a plain function and a user pointer. The window is pinned at
    // the origin with a fixed size, so that fixed mouse positions such as (250, 150) land inside a
    // 400 x 300 plot.
    static void Frame(void* user) {
        PlotTest* test = (PlotTest*)user;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 500));
        ImGui::Begin(kPlotWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
        if (test->body) test->body();
        ImGui::End();
    }
    // Reads the kept view in a frame that draws no plot, so the reading cannot alter it. It
    // replaces `body` with a closure that refers to this function's local, so a new body has to be
    // set before the next Step.
    vyr_plot::Limits Stored() {
        vyr_plot::Limits limits = {};
        body = [&] { EXPECT_TRUE(vyr_plot::GetStoredLimits("##plot", &limits)); };
        Step();
        return limits;
    }

    gui_driver* driver = nullptr;
    std::function<void()> body;
    bool shown = false;
};

TEST_F(PlotTest, PlotPointsAndPixelsMapBothWays) {
    struct Case {
        vyr_plot::Limits limits;
        double x, y;
    };
    // The last case needs double precision: near 1e6 neighbouring floats are 0.0625 apart, while
    // its tolerance is 1 * 1e-5. The tolerance scales with the range, so the 4000 wide view allows
    // 0.04.
    const Case cases[] = {
        {{0, 1, 0, 1}, 0.5, 0.5},          {{0, 4000, -5, 5}, 1234.0, -2.5}, {{-10, 10, 0, 1e-3}, -7.0, 2e-4},
        {{0, 1, 0, 1}, 2.0, -1.0},         // outside the view maps outside the area and back
        {{1e6, 1e6 + 1, 0, 1}, 1e6 + 0.25, 0.75},
    };
    for (const Case& c : cases) {
        ImVec2 pixel, origin, end, area_pos, area_size;
        vyr_plot::Point back = {};
        Plot(ImVec2(400, 300), [&] {
            // The limits come before any mapping call, since the mapping depends on them.
            // Condition_Always makes them hold whatever view the plot has kept.
            vyr_plot::SetupAxesLimits(c.limits.x_min, c.limits.x_max, c.limits.y_min, c.limits.y_max, vyr_plot::Condition_Always);
            pixel = vyr_plot::PlotToPixels(c.x, c.y);
            back = vyr_plot::PixelsToPlot(pixel.x, pixel.y);
            origin = vyr_plot::PlotToPixels(c.limits.x_min, c.limits.y_min);
            end = vyr_plot::PlotToPixels(c.limits.x_max, c.limits.y_max);
            area_pos = vyr_plot::GetPlotPos();
            area_size = vyr_plot::GetPlotSize();
        });
        Step();
        ASSERT_TRUE(shown);
        const double x_tolerance = (c.limits.x_max - c.limits.x_min) * 1e-5, y_tolerance = (c.limits.y_max - c.limits.y_min) * 1e-5;
        EXPECT_NEAR(back.x, c.x, x_tolerance);
        EXPECT_NEAR(back.y, c.y, y_tolerance);
        // The view's corners are the plot area's: x grows right, y grows up.
        EXPECT_FLOAT_EQ(origin.x, area_pos.x);
        EXPECT_FLOAT_EQ(origin.y, area_pos.y + area_size.y);
        EXPECT_FLOAT_EQ(end.x, area_pos.x + area_size.x);
        EXPECT_FLOAT_EQ(end.y, area_pos.y);
        // The next case reuses the same plot id, so the view is dropped here as well as between
        // tests.
        vyr_plot::ResetPlots();
    }
}

TEST_F(PlotTest, LimitsSetOnceSurviveLaterFramesAndAlwaysOverrides) {
    double first = 0.0;
    // `first` is captured by reference: the assignment further down changes what later frames ask
    // for without replacing the closure.
    Plot(ImVec2(400, 300), [&] {
        vyr_plot::SetupAxesLimits(first, first + 10.0, 0.0, 1.0, vyr_plot::Condition_Once);
    });
    Step();
    first = 50.0; // a later frame asks for another view once: the plot keeps its own
    Step(2);
    vyr_plot::Limits kept = Stored();
    EXPECT_EQ(kept.x_min, 0.0);
    EXPECT_EQ(kept.x_max, 10.0);
    // Same plot id as before, so this request meets the kept view 0 to 10 and has to replace it,
    // which Condition_Once did not.
    Plot(ImVec2(400, 300), [&] { vyr_plot::SetupAxesLimits(50.0, 60.0, -1.0, 1.0, vyr_plot::Condition_Always); });
    Step();
    kept = Stored();
    EXPECT_EQ(kept.x_min, 50.0);
    EXPECT_EQ(kept.y_min, -1.0);
}

TEST_F(PlotTest, APlotWithoutAreaIsNotShownAndBreaksNothing) {
    // A zero in either direction is enough to refuse the plot, and so is a width of half a pixel.
    // Zero does not mean "fill what is left"; the negative size used further down is the form for
    // that.
    const ImVec2 sizes[] = {{300, 0}, {0, 200}, {0, 0}, {0.5f, 200}};
    for (ImVec2 size : sizes) {
        bool inside = false;
        Plot(size, [&] { inside = true; });
        // The second frame covers a plot id that has already been refused once.
        Step(2);
        EXPECT_FALSE(shown) << size.x << " x " << size.y;
        EXPECT_FALSE(inside);
    }
    // A plot filling a window with no room left is not shown either.
    body = [&] {
        // The dummy uses up the full remaining height, which leaves nothing for a plot that asks
        // to fill the rest.
        ImGui::Dummy(ImVec2(10, ImGui::GetContentRegionAvail().y));
        shown = vyr_plot::BeginPlot("##plot", ImVec2(-1, -1));
        if (shown) vyr_plot::EndPlot();
    };
    Step(2);
    EXPECT_FALSE(shown);
}

TEST_F(PlotTest, ZoomAndPanStayInsideTheConstraints) {
    struct Case {
        float wheel;  // wheel steps (negative zooms out)
        float drag_x; // pixels of a pan to the right
        float drag_y;
    };
    // The plot is at most 400 pixels wide for a view of 10 units, so a pixel is worth at least
    // 0.025 units. A 5000 pixel drag asks for at least 125 units, more than the 10 to the lower
    // bound or the 80 to the upper one, so both pans must run into the constraint.
    const Case cases[] = {{-30.0f, 0, 0}, {30.0f, 0, 0}, {0, 5000.0f, 0}, {0, -5000.0f, 0}, {0, 0, 5000.0f}, {-3.0f, 500.0f, -500.0f}};
    for (const Case& c : cases) {
        vyr_plot::ResetPlots();
        Plot(ImVec2(400, 300), [&] {
            vyr_plot::SetupAxesLimits(10.0, 20.0, 0.0, 1.0, vyr_plot::Condition_Once);
            vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_X, 0.0, 100.0);
            vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_Y, -1.0, 2.0);
        });
        Step();
        gui_driver_queue_mouse_move(driver, ImVec2(250, 150));
        // One wheel event per step, so 30 steps zoom repeatedly and the constraints are tested
        // along the way, not just by one large jump.
        for (int i = 0; i < (int)fabsf(c.wheel); ++i) gui_driver_queue_wheel(driver, c.wheel > 0 ? 1.0f : -1.0f);
        if (c.drag_x != 0.0f || c.drag_y != 0.0f) {
            gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
            // The drag is split into ten moves with the button down. The last one (i = 10) reaches
            // the full distance before the release.
            for (int i = 1; i <= 10; ++i) gui_driver_queue_mouse_move(driver, ImVec2(250 + c.drag_x * i / 10, 150 + c.drag_y * i / 10));
            gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        }
        gui_driver_run_queued(driver);
        // This frame sets the constraints but asks for no limits, so the view read next is the one
        // the mouse input left behind.
        Plot(ImVec2(400, 300), [] {
            vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_X, 0.0, 100.0);
            vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_Y, -1.0, 2.0);
        });
        Step();
        const vyr_plot::Limits l = Stored();
        EXPECT_GE(l.x_min, 0.0);
        EXPECT_LE(l.x_max, 100.0);
        EXPECT_GE(l.y_min, -1.0);
        EXPECT_LE(l.y_max, 2.0);
        // Zooming in hard must not collapse the view: an empty range would leave nothing to divide
        // by when mapping.
        EXPECT_GT(l.x_max - l.x_min, 0.0);
        EXPECT_GT(l.y_max - l.y_min, 0.0);
        if (c.wheel > 0) {
            EXPECT_LT(l.x_max - l.x_min, 10.0); // zoomed in
        }
        // Only the 30 step zoom has to reach both bounds. The mixed case with 3 steps is held to
        // the general range checks alone.
        if (c.wheel < -10) {
            EXPECT_EQ(l.x_min, 0.0); // zoomed out as far as allowed
            EXPECT_EQ(l.x_max, 100.0);
        }
        if (c.drag_x > 1000) {
            EXPECT_EQ(l.x_min, 0.0); // dragging right pans left, up to the bound
        }
        if (c.drag_x < -1000) {
            EXPECT_EQ(l.x_max, 100.0);
        }
        // A pan stopped by a bound must shift the view and not squeeze it: 10 to 20 becomes 0 to
        // 10 at the left end, or 90 to 100 at the right.
        if (c.wheel == 0) {
            EXPECT_NEAR(l.x_max - l.x_min, 10.0, 1e-9); // a pan keeps the range
        }
    }
}

TEST_F(PlotTest, AFitFramesTheItemsAndTheIncludedRectangleButNotNoFitTools) {
    const float xs[] = {1.0f, 2.0f, 3.0f};
    const float ys[] = {-1.0f, 4.0f, 0.5f};
    // Asked for before the plot is drawn; the fit applies to the next plot, which is the one in
    // the following Step.
    vyr_plot::SetNextAxesToFit();
    Plot(ImVec2(400, 300), [&] {
        vyr_plot::PlotLine("##line", xs, ys, 3, ImVec4(1, 1, 1, 1));
        double far_x = 1000.0, far_y = 1000.0;
        // Without NoFit this point at (1000, 1000) would stretch both axes far beyond the line.
        vyr_plot::DragPoint(1, &far_x, &far_y, ImVec4(1, 1, 1, 1), 4.0f, vyr_plot::DragToolFlags_NoFit);
        vyr_plot::IncludeInFit(0.0, 0.0, 2.5, 6.0);
    });
    Step();
    const vyr_plot::Limits l = Stored();
    // The expected view is a union without padding: the line gives x up to 3 and y down to -1, the
    // included rectangle gives x down to 0 and y up to 6.
    EXPECT_EQ(l.x_min, 0.0);
    EXPECT_EQ(l.x_max, 3.0);
    EXPECT_EQ(l.y_min, -1.0);
    EXPECT_EQ(l.y_max, 6.0);
}

// Adds a draggable point, and optionally a vertical line through it, to a view held at 0 to 10 on
// both axes. Because the view is set every frame, pixel distances convert to the same plot
// distances throughout a drag: at most 40 pixels a unit in x and 30 in y. The tools write their
// results into the fields, which the tests read between queued inputs.
class DragTest : public PlotTest {
protected:
    void Draw(bool line_first) {
        Plot(ImVec2(400, 300), [this, line_first] {
            vyr_plot::SetupAxesLimits(0.0, 10.0, 0.0, 10.0, vyr_plot::Condition_Always);
            // Order decides who gets the mouse: line and point both start at x = 5, and the tool
            // submitted first wins the overlap.
            if (line_first) vyr_plot::DragLineX(2, &line_x, ImVec4(1, 0, 0, 1), 3.0f, 0, nullptr, &line_hovered, &line_held);
            vyr_plot::DragPoint(1, &x, &y, ImVec4(1, 1, 1, 1), 5.0f, vyr_plot::DragToolFlags_Delayed, nullptr, &hovered, &held);
            // `held` is overwritten every frame and is false again after a release, so the counter
            // is what shows that a hold ever happened.
            held_frames += held ? 1 : 0;
            // The pixel of the starting place (5, 5), not of the point's current position, so it
            // stays put while the point is dragged.
            point_pixel = vyr_plot::PlotToPixels(5.0, 5.0);
        });
        Step();
    }
    double x = 5.0, y = 5.0, line_x = 5.0;
    bool hovered = false, held = false, line_hovered = false, line_held = false;
    int held_frames = 0;
    ImVec2 point_pixel;
};

TEST_F(DragTest, AClickDoesNotMoveADelayedPointAndADragDoes) {
    Draw(false);
    // Two pixels off centre in both directions is about 2.8 pixels away, within the radius of 5. A
    // point that jumped to the mouse on a click would change x and y here.
    gui_driver_queue_mouse_move(driver, ImVec2(point_pixel.x + 2, point_pixel.y + 2));
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 5.0);
    EXPECT_EQ(held_frames, 0);
    EXPECT_TRUE(hovered);

    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    // Pixel y grows downwards, so subtracting moves the point up. The last move is 80 pixels right
    // and 40 up, at least 2 units in x and 1.3 in y, well past the limits checked below. The
    // button is still down when the queue has run.
    for (int i = 1; i <= 8; ++i) gui_driver_queue_mouse_move(driver, ImVec2(point_pixel.x + 2 + 10 * i, point_pixel.y + 2 - 5 * i));
    gui_driver_run_queued(driver);
    EXPECT_GT(held_frames, 0);
    EXPECT_GT(x, 5.5);
    EXPECT_GT(y, 5.2);
    const double held_x = x;
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    // The mouse moves far away after the release; a point still following it would change x.
    gui_driver_queue_mouse_move(driver, ImVec2(10, 10));
    gui_driver_run_queued(driver);
    EXPECT_EQ(x, held_x); // let go: it stays
    EXPECT_FALSE(held);
    EXPECT_FALSE(hovered);
}

TEST_F(DragTest, AToolDrawnFirstTakesTheMouseAndThePlotDoesNotPan) {
    Draw(true);
    gui_driver_queue_mouse_move(driver, point_pixel);
    gui_driver_queue_wait(driver, 1);
    gui_driver_run_queued(driver);
    EXPECT_TRUE(line_hovered);
    EXPECT_FALSE(hovered);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    // Ends 40 pixels to the right, at least one unit, so the line must pass 5.5 while the point
    // under the same pixel stays.
    for (int i = 1; i <= 5; ++i) gui_driver_queue_mouse_move(driver, ImVec2(point_pixel.x + 8 * i, point_pixel.y));
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    EXPECT_GT(line_x, 5.5);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(held_frames, 0);
    // The view is set every frame here, so read what the plot kept from the drag: nothing.
    vyr_plot::Limits l = Stored();
    EXPECT_EQ(l.x_min, 0.0);
}

TEST_F(PlotTest, TheRightButtonOpensAPopupOnThePlotAndTheLeftDoesNot) {
    bool open = false;
    Plot(ImVec2(400, 300), nullptr);
    // A copy is needed: the new closure is assigned to `body`, so calling `body` from inside it
    // would recurse without end.
    const auto inner = body;
    body = [&] {
        inner();
        // With a null name the popup belongs to the last submitted item, so this call has to
        // follow the plot directly with no widget between them.
        open = ImGui::BeginPopupContextItem(nullptr, ImGuiPopupFlags_MouseButtonRight);
        if (open) {
            ImGui::Text("menu");
            ImGui::EndPopup();
        }
    };
    Step();
    gui_driver_queue_mouse_move(driver, ImVec2(250, 150));
    gui_driver_queue_click(driver, ImGuiMouseButton_Left);
    gui_driver_queue_wait(driver, 1);
    gui_driver_run_queued(driver);
    EXPECT_FALSE(open);
    gui_driver_queue_click(driver, ImGuiMouseButton_Right);
    gui_driver_queue_wait(driver, 1);
    gui_driver_run_queued(driver);
    EXPECT_TRUE(open);
}

} // namespace
