// The cursor lock (see cursor_lock.h). Dear ImGui 1.86 has no platform viewports, so every widget
// is in the main window and a drag lock always captures it.
#include "preview/cursor_lock.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "vesk/vesk.h"

namespace vyr_editor {

void GlfwSetCursorDisabled(void* window, bool disabled) {
    if (window) glfwSetInputMode((GLFWwindow*)window, GLFW_CURSOR, disabled ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

void GlfwSetRawMotion(void* window, bool on) {
    if (window && glfwRawMouseMotionSupported()) glfwSetInputMode((GLFWwindow*)window, GLFW_RAW_MOUSE_MOTION, on ? GLFW_TRUE : GLFW_FALSE);
}

void UseGlfwCursorLock(CursorLock* lock) {
    lock->set_cursor_disabled = GlfwSetCursorDisabled;
    lock->set_raw_motion = GlfwSetRawMotion;
}

static void set_disabled(CursorLock* lock, void* window, bool disabled) {
    if (window && lock->set_cursor_disabled) lock->set_cursor_disabled(window, disabled);
}

static void set_raw(CursorLock* lock, void* window, bool on) {
    if (window && lock->set_raw_motion) lock->set_raw_motion(window, on);
}

void CaptureCursorWindow(CursorLock* lock, void* window) {
    if (window == lock->captured_window) return;
    set_disabled(lock, lock->captured_window, false);
    lock->captured_window = window;
    set_disabled(lock, window, true);
    lock->warp_swallow_count = kCursorWarpFrames;
}

static void* main_window(vesk_context_t* context) { return context ? vesk_Window(context) : nullptr; }

void ApplyCursorMode(CursorLock* lock, vesk_context_t* context, bool camera_look) {
    if (lock->drag_lock_item != 0) {
        set_raw(lock, lock->drag_lock_window, false);
        CaptureCursorWindow(lock, lock->drag_lock_window);
        return;
    }
    if (!camera_look) {
        if (lock->captured_window) {
            set_disabled(lock, lock->captured_window, false);
            lock->captured_window = nullptr;
            lock->warp_swallow_count = kCursorWarpFrames;
        }
        return;
    }
    void* window = main_window(context);
    set_raw(lock, window, true);
    CaptureCursorWindow(lock, window);
}

void LockCursorTo(CursorLock* lock, void* window, bool raw_motion) {
    set_raw(lock, window, raw_motion);
    CaptureCursorWindow(lock, window);
}

void SwallowCursorWarp(CursorLock* lock) {
    if (lock->warp_swallow_count < 1) return;
    lock->warp_swallow_count -= 1;
    ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDelta.x == 0.0f && io.MouseDelta.y == 0.0f) return; // the jump may come on a later frame
    lock->warp_swallow_count = 0;
    const ImVec2 delta = io.MouseDelta;
    for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
        if (!io.MouseDown[button]) continue;
        io.MouseClickedPos[button].x += delta.x;
        io.MouseClickedPos[button].y += delta.y;
        const ImVec2 distance(io.MousePos.x - io.MouseClickedPos[button].x, io.MousePos.y - io.MouseClickedPos[button].y);
        io.MouseDragMaxDistanceAbs[button] = ImVec2(ImFabs(distance.x), ImFabs(distance.y));
        io.MouseDragMaxDistanceSqr[button] = distance.x * distance.x + distance.y * distance.y;
    }
    io.MouseDelta = ImVec2(0.0f, 0.0f);
    io.MousePosPrev = io.MousePos;
}

void UpdateDragCursorLock(CursorLock* lock, void* window) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (lock->drag_lock_item == 0) {
        const uint32_t horizontal = (1u << ImGuiDir_Left) | (1u << ImGuiDir_Right);
        if (g.ActiveId == 0 || g.ActiveIdSource != ImGuiInputSource_Mouse) return;
        if (g.ActiveIdUsingNavDirMask != horizontal) return;
        if (g.IO.WantTextInput || ImGui::TempInputIsActive(g.ActiveId)) return;
        if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, g.IO.MouseDragThreshold * 0.5f)) return;
        lock->drag_lock_item = g.ActiveId;
        lock->drag_lock_window = window;
        return;
    }
    if (g.ActiveId != lock->drag_lock_item || !g.IO.MouseDown[ImGuiMouseButton_Left]) {
        lock->drag_lock_item = 0;
        lock->drag_lock_window = nullptr;
    }
}

} // namespace vyr_editor
