// The cursor lock (see cursor_lock.h). Dear ImGui 1.86 has no platform viewports, so every widget
// is in the main window and a drag lock always hides the cursor over it.
#include "preview/cursor_lock.h"

#include <GLFW/glfw3.h>
#include <math.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "interface/widgets.h"
#include "vesk/vesk.h"

namespace vyr_editor {

namespace {

// The share of the GUI's drag threshold past which its drag widgets move (its own factor).
constexpr float kDragThresholdFactor = 0.5f;

void set_disabled(CursorLock* lock, void* window, bool disabled) {
    if (window && lock->set_cursor_disabled) lock->set_cursor_disabled(window, disabled);
}

void set_raw(CursorLock* lock, void* window, bool on) {
    if (window && lock->set_raw_motion) lock->set_raw_motion(window, on);
}

void* main_window(vesk_context_t* context) { return context ? vesk_Window(context) : nullptr; }

// The active item is a horizontal drag widget (it claims exactly the left and right navigation
// directions, as drags and sliders do) that the mouse activated and holds, with no text input open.
bool mouse_drags_horizontal_item(const ImGuiContext& g) {
    const uint32_t horizontal = (1u << ImGuiDir_Left) | (1u << ImGuiDir_Right);
    if (g.ActiveId == 0 || g.ActiveIdSource != ImGuiInputSource_Mouse || g.ActiveIdUsingNavDirMask != horizontal) return false;
    if (g.IO.WantTextInput || ImGui::TempInputIsActive(g.ActiveId)) return false;
    return g.IO.MouseDown[ImGuiMouseButton_Left];
}

// Moves the click origins of the held buttons by `by` and measures their drag distances again from
// there, so that a jump of the pointer that is no motion neither moves nor ends a drag.
void move_click_origins(ImGuiIO& io, ImVec2 by) {
    for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
        if (!io.MouseDown[button]) continue;
        io.MouseClickedPos[button].x += by.x;
        io.MouseClickedPos[button].y += by.y;
        const ImVec2 distance(io.MousePos.x - io.MouseClickedPos[button].x, io.MousePos.y - io.MouseClickedPos[button].y);
        io.MouseDragMaxDistanceAbs[button] = ImVec2(ImFabs(distance.x), ImFabs(distance.y));
        io.MouseDragMaxDistanceSqr[button] = distance.x * distance.x + distance.y * distance.y;
    }
}

float distance_sqr(ImVec2 a, const float b[2]) { return (a.x - b[0]) * (a.x - b[0]) + (a.y - b[1]) * (a.y - b[1]); }

} // namespace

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

void CaptureCursorWindow(CursorLock* lock, void* window) {
    if (window == lock->captured_window) return;
    set_disabled(lock, lock->captured_window, false);
    lock->captured_window = window;
    set_disabled(lock, window, true);
    lock->warp_swallow_count = kCursorWarpFrames;
}

void ApplyCursorMode(CursorLock* lock, vesk_context_t* context, bool camera_look) {
    if (lock->drag_lock_item != 0 || !camera_look) {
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
    move_click_origins(io, io.MouseDelta);
    io.MouseDelta = ImVec2(0.0f, 0.0f);
    io.MousePosPrev = io.MousePos;
}

void TakeDragMotion(CursorLock* lock) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = g.IO;
    const ImVec2 jump(lock->drag_jump[0], lock->drag_jump[1]);
    if (lock->drag_put_back) {
        // The pointer was moved back after the last frame: that jump is no motion, what it travelled
        // besides (before the move or after it) is.
        lock->drag_put_back = false;
        lock->drag_moves_to_judge = kPutBackMovesJudged;
        io.MouseDelta = ImVec2(io.MouseDelta.x - jump.x, io.MouseDelta.y - jump.y);
        move_click_origins(io, jump);
    }
    if (lock->drag_moves_to_judge > 0 && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
        // One of its first moves since: nearer where it moved from, it moved on; nearer where that would
        // be had it not been put back, it reports where it is (the first time, back where it was), and
        // its travel counts from there.
        lock->drag_moves_to_judge -= 1;
        const float from[2] = {io.MousePos.x - io.MouseDelta.x, io.MousePos.y - io.MouseDelta.y};
        const float unmoved_from[2] = {from[0] - jump.x, from[1] - jump.y};
        if (distance_sqr(io.MousePos, unmoved_from) < distance_sqr(io.MousePos, from)) {
            io.MouseDelta = ImVec2(io.MouseDelta.x + jump.x, io.MouseDelta.y + jump.y);
            move_click_origins(io, ImVec2(-jump.x, -jump.y));
            lock->drag_wraps = false;
            lock->drag_moves_to_judge = 0;
        }
    }
    // The drag widget moves only once the mouse passed its drag threshold, by that frame's delta on:
    // on that frame the delta is the whole travel from the press, so that every pixel counts however
    // many frames the pointer took to get there.
    if (g.ActiveId != lock->counted_item) {
        lock->counted_item = g.ActiveId;
        lock->counted = false;
    }
    if (!lock->counted && mouse_drags_horizontal_item(g) &&
        ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left, io.MouseDragThreshold * kDragThresholdFactor)) {
        lock->counted = true;
        io.MouseDelta = ImVec2(io.MousePos.x - io.MouseClickedPos[ImGuiMouseButton_Left].x,
                               io.MousePos.y - io.MouseClickedPos[ImGuiMouseButton_Left].y);
    }
}

void UpdateDragCursorLock(CursorLock* lock, void* main_window) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (lock->drag_lock_item == 0) {
        if (!mouse_drags_horizontal_item(g) || g.ActiveId == ImGui::CursorVisibleItemId()) return;
        if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, g.IO.MouseDragThreshold * kDragThresholdFactor)) return;
        lock->drag_lock_item = g.ActiveId;
        lock->drag_lock_window = main_window;
        lock->drag_home[0] = g.IO.MousePos.x;
        lock->drag_home[1] = g.IO.MousePos.y;
        lock->drag_put_back = false;
        lock->drag_moves_to_judge = 0;
        // Put back only to a home well inside the window, else the pointer would be put back at the edge.
        const ImVec2 size = g.IO.DisplaySize;
        const float inside = 4.0f * kDragWrapMargin;
        lock->drag_wraps = g.IO.MousePos.x > inside && g.IO.MousePos.y > inside && g.IO.MousePos.x < size.x - inside &&
                           g.IO.MousePos.y < size.y - inside;
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        return;
    }
    if (g.ActiveId != lock->drag_lock_item || !g.IO.MouseDown[ImGuiMouseButton_Left]) {
        lock->drag_lock_item = 0;
        lock->drag_lock_window = nullptr;
        lock->drag_put_back = lock->drag_wraps = false;
        lock->drag_moves_to_judge = 0;
        return;
    }
    ImGui::SetMouseCursor(ImGuiMouseCursor_None); // the platform hides it from the next frame on
    const bool unmoved = lock->drag_moves_to_judge == kPutBackMovesJudged; // not since it was put back
    if (!lock->drag_wraps || unmoved || !lock->move_cursor_by || !lock->drag_lock_window) return;
    const ImVec2 at = g.IO.MousePos, size = g.IO.DisplaySize;
    if (at.x > kDragWrapMargin && at.y > kDragWrapMargin && at.x < size.x - kDragWrapMargin && at.y < size.y - kDragWrapMargin) return;
    // Moved by the way back rather than to the home: the pointer may have moved on since this frame
    // read it (the next frame reads that motion), and a move to a position would lose it.
    lock->drag_jump[0] = roundf(lock->drag_home[0] - at.x);
    lock->drag_jump[1] = roundf(lock->drag_home[1] - at.y);
    lock->move_cursor_by(lock->drag_lock_window, lock->drag_jump[0], lock->drag_jump[1]);
    lock->drag_put_back = true;
}

} // namespace vyr_editor
