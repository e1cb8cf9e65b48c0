// The GUI's platform layer on the main window: what Dear ImGui 1.86 reads from its io before each
// frame (the display size and framebuffer scale, the time step, the mouse position, buttons and
// wheel, the keys, their modifiers and typed characters, the focus) and the mouse cursor it asks for.
// GLFW's callbacks feed it as the main loop polls events, and it keeps what they said: a frame asks
// the X server nothing (GLFW's queries of sizes, focus and pointer each wait for the server), and
// the cursor is set only when its shape changes. Main thread only; one layer is installed at a time.
#pragma once

#include <stdint.h>

#include <imgui.h>

struct GLFWwindow;
struct GLFWcursor;

namespace vyr_editor {

constexpr int kGlfwMouseButtons = 8; // GLFW_MOUSE_BUTTON_1 .. GLFW_MOUSE_BUTTON_LAST

// The window's input as its events left it, the cursors, and the callbacks installed before ours.
struct GuiPlatform {
    GLFWwindow* window = nullptr;
    int32_t window_width = 0, window_height = 0;            // screen coordinates, from the size events
    int32_t framebuffer_width = 0, framebuffer_height = 0;  // pixels, from the framebuffer size events
    double cursor_x = 0.0, cursor_y = 0.0;  // the pointer in window coordinates, as the last motion put it
    bool cursor_inside = false;             // the pointer is over the window
    bool focused = false;                   // the window has the keyboard focus
    bool button_down[kGlfwMouseButtons] = {};    // as the button events left them
    bool button_pressed[kGlfwMouseButtons] = {}; // went down since the last frame began (a click shorter than a frame counts)
    int cursor_mode = 0;                    // GLFW's cursor mode (GLFW_CURSOR) when the last frame began
    bool cursor_moved = false;              // the editor moved the pointer since the last frame began
    double last_time = 0.0;                 // GLFW's clock when the last frame began; 0 before the first
    GLFWcursor* cursors[ImGuiMouseCursor_COUNT] = {}; // the shapes GLFW has; null ones show the arrow
    ImGuiMouseCursor shown_cursor = ImGuiMouseCursor_COUNT; // the shape last set; COUNT until one is

    // What was installed before the layer's callbacks, each called before the layer's own.
    void (*previous_focus)(GLFWwindow*, int) = nullptr;
    void (*previous_enter)(GLFWwindow*, int) = nullptr;
    void (*previous_motion)(GLFWwindow*, double, double) = nullptr;
    void (*previous_button)(GLFWwindow*, int, int, int) = nullptr;
    void (*previous_scroll)(GLFWwindow*, double, double) = nullptr;
    void (*previous_key)(GLFWwindow*, int, int, int, int) = nullptr;
    void (*previous_char)(GLFWwindow*, unsigned int) = nullptr;
    void (*previous_size)(GLFWwindow*, int, int) = nullptr;
    void (*previous_move)(GLFWwindow*, int, int) = nullptr;
    void (*previous_framebuffer_size)(GLFWwindow*, int, int) = nullptr;
};

// Makes `platform` the GUI's platform on `window` for the current GUI context: the key map, the
// backend flags, the clipboard, the cursors, and the window's callbacks (each passes its events on
// to the one it replaced). Reads the window's sizes, focus and pointer once. False when another
// layer is installed or there is no window.
bool InstallGuiPlatform(GuiPlatform* platform, GLFWwindow* window);
// Gives the window its callbacks from before back and frees the cursors; nothing when not installed.
void RemoveGuiPlatform(GuiPlatform* platform);
// Before the GUI's NewFrame: the io fields the events since the last frame changed, and the cursor
// shape the last frame asked for (set only when it differs and the cursor is not captured).
void GuiPlatformNewFrame(GuiPlatform* platform);
// GuiPlatformNewFrame on the installed layer (the application's platform frame); nothing when none is.
void InstalledGuiPlatformNewFrame();
// The pointer in the window's coordinates, as the installed layer keeps it (GLFW's virtual position
// while the cursor is captured); false when no layer is installed.
bool GuiPlatformCursorPos(double* x, double* y);
// Moves the pointer by (dx, dy) whole pixels from wherever the X server has it when it carries the
// move out, so that a motion made after the last frame read the pointer is kept (GLFW's move to a
// position would undo it); on the installed layer's window the next frame asks where the pointer is.
void GuiPlatformMoveCursorBy(void* window, float dx, float dy);

} // namespace vyr_editor
