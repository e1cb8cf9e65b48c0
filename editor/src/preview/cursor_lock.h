// The cursor lock: while the user looks around the preview with the right button, or drags a
// numeric drag widget, the window's cursor is hidden and captured so that the motion is not stopped
// by the screen's edge; raw mouse motion goes with a look. On the GUI frames after the cursor mode
// changes the platform warps the cursor, and the jump is swallowed so that held drags do not jump.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

namespace vyr_editor {

constexpr int32_t kCursorWarpFrames = 3; // GUI frames in which a cursor jump is expected after a change

// What the lock keeps (main thread). The window operations are a seam: GLFW's by default.
struct CursorLock {
    uint32_t drag_lock_item = 0;       // GUI item dragged with the cursor captured; 0 none
    void* drag_lock_window = nullptr;  // the platform window that shows it
    void* captured_window = nullptr;   // the window whose cursor is disabled now; null none
    int32_t warp_swallow_count = 0;    // GUI frames in which a cursor jump is still expected
    // Sets the window's cursor to disabled (hidden and captured) or back to normal.
    void (*set_cursor_disabled)(void* window, bool disabled) = nullptr;
    // Switches raw mouse motion on the window; null when the platform has none.
    void (*set_raw_motion)(void* window, bool on) = nullptr;
};

// The GLFW forms of the seam (raw motion only when GLFW reports support).
void GlfwSetCursorDisabled(void* window, bool disabled);
void GlfwSetRawMotion(void* window, bool on);
// Fills the lock's seam with GLFW's operations.
void UseGlfwCursorLock(CursorLock* lock);

// Captures window W (null releases): the old captured window goes back to the normal cursor, W is
// disabled, and the next kCursorWarpFrames GUI frames may swallow one jump. Nothing when W is
// already the captured window.
void CaptureCursorWindow(CursorLock* lock, void* window);
// Once per loop: a drag lock captures its window with raw motion off; else a camera look captures
// the main window with raw motion on; else the captured window is released.
void ApplyCursorMode(CursorLock* lock, vesk_context_t* context, bool camera_look);
// Captures the window (null releases), first setting its raw motion when the platform has it.
void LockCursorTo(CursorLock* lock, void* window, bool raw_motion);
// Right after the GUI's new frame: within the frames after a change, the first non-zero mouse delta
// is taken as the warp: held buttons' click origins move by it, their drag distances are measured
// again, and the delta becomes zero.
void SwallowCursorWarp(CursorLock* lock);
// Right after the GUI's end of frame: a horizontal drag widget activated with the mouse and dragged
// past half the drag threshold (no text input open) starts a drag lock on the main window; the lock
// ends as soon as another item is active or the left button is up.
void UpdateDragCursorLock(CursorLock* lock, void* main_window);

} // namespace vyr_editor
