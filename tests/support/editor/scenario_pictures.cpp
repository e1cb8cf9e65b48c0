// What the editor shows: screenshots of its window on the display, the Preview window's canvas,
// measures of lit and changed pixels, and comparisons with reference images.
#include <gtest/gtest.h>

#include <math.h>
#include <unistd.h>

#include "editor.h"
#include "support/editor/scenario.h"
#include "support/editor/scenario_state.h"
#include "support/vesk/reference_image.h"

#include <X11/Xlib.h>

namespace {

// The largest channel of a 0xRRGGBB pixel.
int brightest(uint32_t rgb) { return std::max((int)(rgb >> 16 & 0xFF), std::max((int)(rgb >> 8 & 0xFF), (int)(rgb & 0xFF))); }

// The part of the rectangle inside the shot, in whole pixels: from its corner's pixel, as many
// pixels wide and tall as it is (a window placed at half a pixel keeps its size).
void clip(const test_kit::screenshot& shot, ImRect rect, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) {
    const float left = floorf(rect.Min.x), top = floorf(rect.Min.y);
    const float right = left + floorf(rect.GetWidth()), bottom = top + floorf(rect.GetHeight());
    *x0 = (uint32_t)std::clamp(left, 0.0f, (float)shot.width);
    *y0 = (uint32_t)std::clamp(top, 0.0f, (float)shot.height);
    *x1 = (uint32_t)std::clamp(right, (float)*x0, (float)shot.width);
    *y1 = (uint32_t)std::clamp(bottom, (float)*y0, (float)shot.height);
}

} // namespace

bool scenario_shoot(scenario* s, test_kit::screenshot* out) {
    Display* display = (Display*)s->display;
    if (!display) return false;
    // The frames in flight are finished, and presented, before the display is read.
    vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
    test_kit::screenshot whole;
    if (!test_kit::take_screenshot(s->desc.display, std::string(testing::TempDir()) + "vyr_scenario.xwd", &whole)) return false;
    // The window's part of the display, in the window's pixels.
    XWindowAttributes attributes = {};
    Window child = 0;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(display, (Window)s->window, &attributes) ||
        !XTranslateCoordinates(display, (Window)s->window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return false;
    }
    uint32_t x0, y0, x1, y1;
    clip(whole, ImRect((float)x, (float)y, (float)(x + attributes.width), (float)(y + attributes.height)), &x0, &y0, &x1, &y1);
    out->width = x1 - x0;
    out->height = y1 - y0;
    out->pixels.resize((size_t)out->width * out->height);
    for (uint32_t row = 0; row < out->height; ++row)
        for (uint32_t column = 0; column < out->width; ++column) out->pixels[(size_t)row * out->width + column] = whole.at(x0 + column, y0 + row);
    return true;
}

ImRect scenario_preview_canvas(scenario*) {
    const vyr_editor::PreviewCanvas& canvas = vyr_editor::editor.preview.canvas;
    const ImVec2 at(canvas.canvas_position[0], canvas.canvas_position[1]);
    return ImRect(at, ImVec2(at.x + canvas.preview_size[0], at.y + canvas.preview_size[1]));
}

scenario_picture scenario_crop(const test_kit::screenshot& shot, ImRect rect) {
    uint32_t x0, y0, x1, y1;
    clip(shot, rect, &x0, &y0, &x1, &y1);
    scenario_picture picture;
    picture.width = x1 - x0;
    picture.height = y1 - y0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t rgb = shot.at(x, y);
            picture.pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    }
    return picture;
}

size_t scenario_lit_pixels(const test_kit::screenshot& shot, ImRect rect, int level) {
    uint32_t x0, y0, x1, y1;
    clip(shot, rect, &x0, &y0, &x1, &y1);
    size_t lit = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) lit += brightest(shot.at(x, y)) > level;
    return lit;
}

size_t scenario_pixels_changed(const scenario_picture& a, const scenario_picture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
    return test_kit::pixels_off(a.pixels, b.pixels, tolerance);
}

size_t scenario_pixels_off_reference(const scenario_picture& picture, const std::string& path, int tolerance, size_t allowance) {
    const std::vector<uint32_t> reference = test_kit::reference_pixels(path, picture.pixels, picture.width, picture.height);
    if (reference.size() != picture.pixels.size()) {
        ADD_FAILURE() << "no usable reference at " << path << " for a picture of " << picture.width << " x " << picture.height;
        return picture.pixels.size();
    }
    return test_kit::pixels_off_kept(path, picture.pixels, reference, picture.width, picture.height, tolerance, allowance);
}
