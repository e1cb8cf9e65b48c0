// Where the main window opens: the geometry kept in the settings, fitted to the work area of the
// monitor it is on (the screen less the desktop's panels), so that a window stored on a larger
// screen, or stored a little off it, opens whole and can be used.
#pragma once

#include <stdint.h>

struct GLFWwindow;

namespace vyr_editor {

// A window's client area, or a monitor's work area, in screen pixels.
struct ScreenRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What a window manager adds around the client area (title bar, borders), in pixels.
struct FrameExtents {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The stored client area fitted to `area`: no larger than the area less the frame, moved inside it,
// its top not above `lowest_y`. A stored size of 0 or less takes the whole area. An empty area
// (no monitor known) leaves the stored geometry as it is.
ScreenRect FitWindowToWorkArea(ScreenRect stored, ScreenRect area, FrameExtents frame, int32_t lowest_y);

// The work area of the monitor that holds most of `window` (the primary monitor when none does);
// empty when GLFW knows no monitor. GLFW must be initialised.
ScreenRect WorkAreaForWindow(ScreenRect window);

// Once the window exists and a window manager framed it: refits it with its frame to the work area it
// was fitted to, moving or resizing it only when that changes anything.
void RefitFramedWindow(GLFWwindow* window, ScreenRect fitted, ScreenRect area, int32_t lowest_y);

} // namespace vyr_editor
