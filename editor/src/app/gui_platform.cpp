// The GUI's platform layer (see gui_platform.h): GLFW's callbacks keep the window's input, and the
// frame hands it to Dear ImGui's io.
#include "app/gui_platform.h"

#include <GLFW/glfw3.h>
#include <float.h>

// GLFW's X11 display and the two Xlib calls of the relative move, declared with their C signatures
// (an X11 Window is an unsigned long): Xlib's header defines names (None, Bool, Status) that would
// leak into the files built with this one.
extern "C" void* glfwGetX11Display(void);
extern "C" int XWarpPointer(void* display, unsigned long source, unsigned long destination, int source_x, int source_y,
                            unsigned int source_width, unsigned int source_height, int x, int y);
extern "C" int XFlush(void* display);

namespace vyr_editor {

constexpr const char* kPlatformName = "vyr_editor_glfw";
constexpr float kFirstTimeStep = 1.0f / 60.0f;    // seconds; the first frame has no frame before it
constexpr float kShortestTimeStep = 1.0f / 1e6f;  // the GUI needs time to pass between two frames

static GuiPlatform* installed = nullptr;

// The GUI's named keys as GLFW key codes: the GUI reads io.KeysDown through io.KeyMap.
struct NamedKey {
    ImGuiKey key;
    int glfw_key;
};
constexpr NamedKey kNamedKeys[] = {
    {ImGuiKey_Tab, GLFW_KEY_TAB},          {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},     {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
    {ImGuiKey_UpArrow, GLFW_KEY_UP},       {ImGuiKey_DownArrow, GLFW_KEY_DOWN},     {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
    {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},        {ImGuiKey_End, GLFW_KEY_END},
    {ImGuiKey_Insert, GLFW_KEY_INSERT},    {ImGuiKey_Delete, GLFW_KEY_DELETE},      {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
    {ImGuiKey_Space, GLFW_KEY_SPACE},      {ImGuiKey_Enter, GLFW_KEY_ENTER},        {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
    {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER}, {ImGuiKey_A, GLFW_KEY_A},            {ImGuiKey_C, GLFW_KEY_C},
    {ImGuiKey_V, GLFW_KEY_V},              {ImGuiKey_X, GLFW_KEY_X},                {ImGuiKey_Y, GLFW_KEY_Y},
    {ImGuiKey_Z, GLFW_KEY_Z},
};

// The GUI's cursor shapes GLFW 3.3 has; the others show the arrow.
struct CursorShape {
    ImGuiMouseCursor cursor;
    int glfw_shape;
};
constexpr CursorShape kCursorShapes[] = {
    {ImGuiMouseCursor_Arrow, GLFW_ARROW_CURSOR},    {ImGuiMouseCursor_TextInput, GLFW_IBEAM_CURSOR},
    {ImGuiMouseCursor_ResizeNS, GLFW_VRESIZE_CURSOR}, {ImGuiMouseCursor_ResizeEW, GLFW_HRESIZE_CURSOR},
    {ImGuiMouseCursor_Hand, GLFW_HAND_CURSOR},
};

// The GUI's io, when a GUI context is current (events can arrive while none is).
static ImGuiIO* current_io() { return ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr; }

// ---- The window's callbacks -------------------------------------------------------------------------

static void on_focus(GLFWwindow* window, int focused) {
    if (!installed) return;
    if (installed->previous_focus) installed->previous_focus(window, focused);
    installed->focused = focused != 0;
    if (ImGuiIO* io = current_io()) io->AddFocusEvent(focused != 0);
}

// GLFW reports the pointer's position with its entry.
static void on_enter(GLFWwindow* window, int entered) {
    if (!installed) return;
    if (installed->previous_enter) installed->previous_enter(window, entered);
    installed->cursor_inside = entered != 0;
}

static void on_motion(GLFWwindow* window, double x, double y) {
    if (!installed) return;
    if (installed->previous_motion) installed->previous_motion(window, x, y);
    installed->cursor_x = x;
    installed->cursor_y = y;
}

static void on_button(GLFWwindow* window, int button, int action, int mods) {
    if (!installed) return;
    if (installed->previous_button) installed->previous_button(window, button, action, mods);
    if (button < 0 || button >= kGlfwMouseButtons) return;
    if (action == GLFW_PRESS) installed->button_pressed[button] = true;
    installed->button_down[button] = action == GLFW_PRESS;
}

static void on_scroll(GLFWwindow* window, double x, double y) {
    if (!installed) return;
    if (installed->previous_scroll) installed->previous_scroll(window, x, y);
    if (ImGuiIO* io = current_io()) {
        io->MouseWheelH += (float)x;
        io->MouseWheel += (float)y;
    }
}

// The modifier flags follow the modifier keys, left or right, as the key events left them.
static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (!installed) return;
    if (installed->previous_key) installed->previous_key(window, key, scancode, action, mods);
    ImGuiIO* io = current_io();
    if (!io) return;
    if (key >= 0 && key < IM_ARRAYSIZE(io->KeysDown) && action != GLFW_REPEAT) io->KeysDown[key] = action == GLFW_PRESS;
    const bool* down = io->KeysDown;
    io->KeyCtrl = down[GLFW_KEY_LEFT_CONTROL] || down[GLFW_KEY_RIGHT_CONTROL];
    io->KeyShift = down[GLFW_KEY_LEFT_SHIFT] || down[GLFW_KEY_RIGHT_SHIFT];
    io->KeyAlt = down[GLFW_KEY_LEFT_ALT] || down[GLFW_KEY_RIGHT_ALT];
    io->KeySuper = down[GLFW_KEY_LEFT_SUPER] || down[GLFW_KEY_RIGHT_SUPER];
}

static void on_char(GLFWwindow* window, unsigned int c) {
    if (!installed) return;
    if (installed->previous_char) installed->previous_char(window, c);
    if (ImGuiIO* io = current_io()) io->AddInputCharacter(c);
}

static void on_size(GLFWwindow* window, int width, int height) {
    if (!installed) return;
    if (installed->previous_size) installed->previous_size(window, width, height);
    installed->window_width = width;
    installed->window_height = height;
}

// A moved window moves the pointer within it, which no motion event reports: where it is now is asked
// for once.
static void on_move(GLFWwindow* window, int x, int y) {
    if (!installed) return;
    if (installed->previous_move) installed->previous_move(window, x, y);
    glfwGetCursorPos(window, &installed->cursor_x, &installed->cursor_y);
}

static void on_framebuffer_size(GLFWwindow* window, int width, int height) {
    if (!installed) return;
    if (installed->previous_framebuffer_size) installed->previous_framebuffer_size(window, width, height);
    installed->framebuffer_width = width;
    installed->framebuffer_height = height;
}

// ---- Installing and removing ------------------------------------------------------------------------

static const char* clipboard_text(void* window) { return glfwGetClipboardString((GLFWwindow*)window); }
static void set_clipboard_text(void* window, const char* text) { glfwSetClipboardString((GLFWwindow*)window, text); }

// A missing shape is no error: GLFW's error callback is kept quiet while the cursors are made.
static void make_cursors(GuiPlatform* platform) {
    GLFWerrorfun error_callback = glfwSetErrorCallback(nullptr);
    for (const CursorShape& shape : kCursorShapes) platform->cursors[shape.cursor] = glfwCreateStandardCursor(shape.glfw_shape);
    glfwSetErrorCallback(error_callback);
}

bool InstallGuiPlatform(GuiPlatform* platform, GLFWwindow* window) {
    if (installed || !window || !ImGui::GetCurrentContext()) return false;
    *platform = GuiPlatform();
    platform->window = window;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = kPlatformName;
    io.BackendPlatformUserData = platform;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_HasSetMousePos;
    for (const NamedKey& named : kNamedKeys) io.KeyMap[named.key] = named.glfw_key;
    io.GetClipboardTextFn = clipboard_text;
    io.SetClipboardTextFn = set_clipboard_text;
    io.ClipboardUserData = window;
    make_cursors(platform);
    // What the events will keep up to date, asked for once.
    glfwGetWindowSize(window, &platform->window_width, &platform->window_height);
    glfwGetFramebufferSize(window, &platform->framebuffer_width, &platform->framebuffer_height);
    platform->focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
    platform->cursor_inside = glfwGetWindowAttrib(window, GLFW_HOVERED) != 0;
    glfwGetCursorPos(window, &platform->cursor_x, &platform->cursor_y);
    platform->cursor_mode = glfwGetInputMode(window, GLFW_CURSOR);
    installed = platform;
    platform->previous_focus = glfwSetWindowFocusCallback(window, on_focus);
    platform->previous_enter = glfwSetCursorEnterCallback(window, on_enter);
    platform->previous_motion = glfwSetCursorPosCallback(window, on_motion);
    platform->previous_button = glfwSetMouseButtonCallback(window, on_button);
    platform->previous_scroll = glfwSetScrollCallback(window, on_scroll);
    platform->previous_key = glfwSetKeyCallback(window, on_key);
    platform->previous_char = glfwSetCharCallback(window, on_char);
    platform->previous_size = glfwSetWindowSizeCallback(window, on_size);
    platform->previous_move = glfwSetWindowPosCallback(window, on_move);
    platform->previous_framebuffer_size = glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    return true;
}

void RemoveGuiPlatform(GuiPlatform* platform) {
    if (installed != platform || !platform->window) return;
    GLFWwindow* window = platform->window;
    glfwSetWindowFocusCallback(window, platform->previous_focus);
    glfwSetCursorEnterCallback(window, platform->previous_enter);
    glfwSetCursorPosCallback(window, platform->previous_motion);
    glfwSetMouseButtonCallback(window, platform->previous_button);
    glfwSetScrollCallback(window, platform->previous_scroll);
    glfwSetKeyCallback(window, platform->previous_key);
    glfwSetCharCallback(window, platform->previous_char);
    glfwSetWindowSizeCallback(window, platform->previous_size);
    glfwSetWindowPosCallback(window, platform->previous_move);
    glfwSetFramebufferSizeCallback(window, platform->previous_framebuffer_size);
    for (GLFWcursor*& cursor : platform->cursors) {
        if (cursor) glfwDestroyCursor(cursor);
        cursor = nullptr;
    }
    if (ImGuiIO* io = current_io(); io && io->BackendPlatformUserData == platform) {
        io->BackendPlatformName = nullptr;
        io->BackendPlatformUserData = nullptr;
    }
    installed = nullptr;
}

// ---- The frame --------------------------------------------------------------------------------------

// A change of the cursor mode (the cursor lock captures or frees the pointer) moves the pointer
// without a motion event: where it is now is asked for once (while captured, GLFW answers from its
// own virtual position).
// So does a move of the editor's own (GuiPlatformMoveCursorBy), and the events of motions made before
// it may come after it: the frame after one asks once too. While the GUI hides the cursor (a drag
// holds the pointer and puts it back) every frame asks: GLFW drops the motion events that land
// exactly where it last moved the pointer itself, so a drag back to where it was put would be lost.
static void follow_cursor_mode(GuiPlatform* platform) {
    const int mode = glfwGetInputMode(platform->window, GLFW_CURSOR);
    if (mode == platform->cursor_mode && !platform->cursor_moved && mode != GLFW_CURSOR_HIDDEN) return;
    platform->cursor_mode = mode;
    platform->cursor_moved = false;
    glfwGetCursorPos(platform->window, &platform->cursor_x, &platform->cursor_y);
}

// The pointer is the GUI's while the window has the focus or the pointer is over it; a position the
// GUI moved (keyboard navigation asking for it) moves the pointer first.
static void take_mouse(GuiPlatform* platform, ImGuiIO& io) {
    if (io.WantSetMousePos && platform->focused) {
        glfwSetCursorPos(platform->window, (double)io.MousePos.x, (double)io.MousePos.y);
        platform->cursor_x = io.MousePos.x;
        platform->cursor_y = io.MousePos.y;
    }
    const bool ours = platform->focused || platform->cursor_inside;
    io.MousePos = ours ? ImVec2((float)platform->cursor_x, (float)platform->cursor_y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int button = 0; button < kGlfwMouseButtons; ++button) {
        if (button < IM_ARRAYSIZE(io.MouseDown)) io.MouseDown[button] = platform->button_pressed[button] || platform->button_down[button];
        platform->button_pressed[button] = false;
    }
}

// The shape the last frame asked for; a hidden cursor when the GUI wants none or draws its own.
// Nothing while the cursor is captured: GLFW shows the shape set last when it frees it.
static void show_cursor(GuiPlatform* platform, const ImGuiIO& io) {
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) || platform->cursor_mode == GLFW_CURSOR_DISABLED) return;
    const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
    if (wanted == ImGuiMouseCursor_None || io.MouseDrawCursor) {
        if (platform->cursor_mode != GLFW_CURSOR_HIDDEN) glfwSetInputMode(platform->window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        platform->cursor_mode = GLFW_CURSOR_HIDDEN;
        return;
    }
    if (wanted != platform->shown_cursor && wanted >= 0 && wanted < ImGuiMouseCursor_COUNT) {
        GLFWcursor* cursor = platform->cursors[wanted] ? platform->cursors[wanted] : platform->cursors[ImGuiMouseCursor_Arrow];
        glfwSetCursor(platform->window, cursor);
        platform->shown_cursor = wanted;
    }
    if (platform->cursor_mode != GLFW_CURSOR_NORMAL) glfwSetInputMode(platform->window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    platform->cursor_mode = GLFW_CURSOR_NORMAL;
}

void GuiPlatformNewFrame(GuiPlatform* platform) {
    if (!platform->window || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2((float)platform->window_width, (float)platform->window_height);
    if (platform->window_width > 0 && platform->window_height > 0) {
        io.DisplayFramebufferScale = ImVec2((float)platform->framebuffer_width / (float)platform->window_width,
                                            (float)platform->framebuffer_height / (float)platform->window_height);
    }
    const double now = glfwGetTime();
    const float step = (float)(now - platform->last_time);
    io.DeltaTime = platform->last_time > 0.0 ? (step > kShortestTimeStep ? step : kShortestTimeStep) : kFirstTimeStep;
    platform->last_time = now;
    follow_cursor_mode(platform);
    take_mouse(platform, io);
    show_cursor(platform, io);
}

void InstalledGuiPlatformNewFrame() {
    if (installed) GuiPlatformNewFrame(installed);
}

bool GuiPlatformCursorPos(double* x, double* y) {
    if (!installed) return false;
    follow_cursor_mode(installed);
    *x = installed->cursor_x;
    *y = installed->cursor_y;
    return true;
}

void GuiPlatformMoveCursorBy(void* window, float dx, float dy) {
    void* display = glfwGetX11Display();
    if (!window || !display) return;
    // No source and no destination window: a move relative to where the pointer is then.
    XWarpPointer(display, 0, 0, 0, 0, 0, 0, (int)dx, (int)dy);
    XFlush(display);
    if (!installed || installed->window != (GLFWwindow*)window) return;
    installed->cursor_x += dx;
    installed->cursor_y += dy;
    installed->cursor_moved = true;
}

} // namespace vyr_editor
