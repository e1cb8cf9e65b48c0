// The main window's stored geometry fitted to its monitor's work area: a table of stored windows on a
// 1600 x 1000 screen (and on one with a panel at the top), with and without a window frame.
#include <gtest/gtest.h>

#include "app/program.h"
#include "app/window_geometry.h"

namespace {

using vyr_editor::FitWindowToWorkArea;
using vyr_editor::FrameExtents;
using vyr_editor::kLowestWindowY;
using vyr_editor::ScreenRect;

ScreenRect Rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    ScreenRect r;
    r.x = x, r.y = y, r.width = width, r.height = height;
    return r;
}

TEST(WindowGeometry, AStoredWindowIsFittedToTheWorkArea) {
    const ScreenRect screen = Rect(0, 0, 1600, 1000);
    const ScreenRect panel_below_top = Rect(0, 30, 1600, 970);
    const ScreenRect second_monitor = Rect(1600, 0, 1280, 1024);
    FrameExtents titled;
    titled.left = titled.right = titled.bottom = 2;
    titled.top = 28;
    struct Case {
        const char* name;
        ScreenRect stored;
        ScreenRect area;
        FrameExtents frame;
        ScreenRect fitted;
    };
    const Case cases[] = {
        {"fits as stored", Rect(100, 50, 1280, 800), screen, {}, Rect(100, 50, 1280, 800)},
        {"larger than the screen", Rect(0, 5, 1920, 1080), screen, {}, Rect(0, 5, 1600, 995)},
        {"its bottom off the screen", Rect(0, 300, 1280, 800), screen, {}, Rect(0, 200, 1280, 800)},
        {"its right off the screen", Rect(900, 5, 1280, 800), screen, {}, Rect(320, 5, 1280, 800)},
        {"left of the screen", Rect(-200, 5, 1280, 800), screen, {}, Rect(0, 5, 1280, 800)},
        {"stored fitted stays (no drift)", Rect(0, 5, 1600, 995), screen, {}, Rect(0, 5, 1600, 995)},
        {"under a panel", Rect(0, 5, 1920, 1080), panel_below_top, {}, Rect(0, 30, 1600, 970)},
        {"with a title bar", Rect(0, 5, 1920, 1080), screen, titled, Rect(2, 28, 1596, 970)},
        {"on a second monitor", Rect(1700, 100, 1920, 1080), second_monitor, {}, Rect(1600, 5, 1280, 1019)},
        {"no stored size", Rect(0, 5, 0, -3), screen, {}, Rect(0, 5, 1600, 995)},
        {"no monitor known", Rect(10, 20, 1920, 1080), Rect(0, 0, 0, 0), {}, Rect(10, 20, 1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect fitted = FitWindowToWorkArea(c.stored, c.area, c.frame, kLowestWindowY);
        EXPECT_EQ(fitted.x, c.fitted.x);
        EXPECT_EQ(fitted.y, c.fitted.y);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
        // Fitting what was fitted changes nothing: the next start opens the window where it closed.
        const ScreenRect again = FitWindowToWorkArea(fitted, c.area, c.frame, kLowestWindowY);
        EXPECT_EQ(again.y, fitted.y);
        EXPECT_EQ(again.height, fitted.height);
    }
}

} // namespace
