// Fitting the main window's stored geometry to the work area of its monitor.
#include "app/window_geometry.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace vyr_editor {

// `value` moved into [low, high]; `low` wins when the range is empty.
static int32_t clamp_into(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

ScreenRect FitWindowToWorkArea(ScreenRect stored, ScreenRect area, FrameExtents frame, int32_t lowest_y) {
    if (area.width <= 0 || area.height <= 0) return stored;
    // The highest place the client area may start: below the frame's top and the lowest y.
    const int32_t top = std::max(area.y + frame.top, lowest_y);
    const int32_t left = area.x + frame.left;
    const int32_t room_width = std::max(1, area.x + area.width - frame.right - left);
    const int32_t room_height = std::max(1, area.y + area.height - frame.bottom - top);
    ScreenRect fitted;
    fitted.width = stored.width > 0 ? std::min(stored.width, room_width) : room_width;
    fitted.height = stored.height > 0 ? std::min(stored.height, room_height) : room_height;
    fitted.x = clamp_into(stored.x, left, left + room_width - fitted.width);
    fitted.y = clamp_into(stored.y, top, top + room_height - fitted.height);
    return fitted;
}

// Pixels that two rectangles share.
static int64_t overlap(ScreenRect a, ScreenRect b) {
    const int64_t w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int64_t h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

ScreenRect WorkAreaForWindow(ScreenRect window) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    ScreenRect best;
    int64_t best_overlap = -1;
    for (int i = 0; i < count; i++) {
        ScreenRect area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        if (area.width <= 0 || area.height <= 0) continue;
        // The primary monitor (the first) wins when the window is on none of them.
        const int64_t shared = overlap(window, area);
        if (shared > best_overlap) {
            best = area;
            best_overlap = shared;
        }
    }
    return best;
}

void RefitFramedWindow(GLFWwindow* window, ScreenRect fitted, ScreenRect area, int32_t lowest_y) {
    if (!window) return;
    FrameExtents frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    if (frame.left == 0 && frame.top == 0 && frame.right == 0 && frame.bottom == 0) return;
    const ScreenRect framed = FitWindowToWorkArea(fitted, area, frame, lowest_y);
    if (framed.width != fitted.width || framed.height != fitted.height) glfwSetWindowSize(window, framed.width, framed.height);
    if (framed.x != fitted.x || framed.y != fitted.y) glfwSetWindowPos(window, framed.x, framed.y);
}

} // namespace vyr_editor
