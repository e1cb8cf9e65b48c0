// The cursor lock: while the user looks around the preview with the right button, the main window's
// cursor is hidden and captured with raw mouse motion so that the look is not stopped by the screen's
// edge; on the GUI frames after the cursor mode changes the platform warps the cursor, and the jump is
// swallowed so that held drags do not jump.
// A drag of a numeric drag widget hides the cursor and counts what the pointer travelled, from the
// press on, at the widget's speed, whatever the frame rate: the pixels of the GUI's drag threshold
// count too, and the pointer is never captured, since a pointer that reports where it is (a tablet,
// a remote desktop, a virtual machine's or a test's pointer) rather than how it moved would be read
// as moving from the captured centre on every frame. The drag goes on past the window's edge: the
// pointer is moved back by the way it went since the drag began, from wherever it is when the move is
// carried out (a motion made after the frame read the pointer, before the move, is kept), and the
// jump is no motion; a pointer that comes back to where it was reports positions, and is not put back
// again in that drag.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

namespace vyr_editor {

constexpr int32_t kCursorWarpFrames = 3;   // GUI frames in which a cursor jump is expected after a change
constexpr float kDragWrapMargin = 8.0f;    // a drag's pointer this close to the window's edge is put back
// Moves after a put-back that tell whether the pointer reports positions: the second too, as a position
// it reported before the platform carried out the put-back was moved with it.
constexpr int32_t kPutBackMovesJudged = 2;

// What the lock keeps (main thread). The window operations are a seam: GLFW's by default.
struct CursorLock {
    uint32_t drag_lock_item = 0;       // GUI item dragged with the cursor hidden; 0 none
    void* drag_lock_window = nullptr;  // the platform window that shows it
    void* captured_window = nullptr;   // the window whose cursor is disabled now (a look); null none
    int32_t warp_swallow_count = 0;    // GUI frames in which a cursor jump is still expected
    float drag_home[2] = {};           // where the pointer was when the drag lock began: it is put back there, by offset
    float drag_jump[2] = {};           // by how much it was last put back (whole pixels)
    bool drag_put_back = false;        // it was put back after the last frame: the jump is no motion
    int32_t drag_moves_to_judge = 0;   // its moves since it was put back that may still tell it reports positions
    bool drag_wraps = false;           // the drag lock may put the pointer back (not once it proved to report positions)
    uint32_t counted_item = 0;         // the active drag whose travel from the press is counted
    bool counted = false;              // its travel before the GUI's drag threshold was counted
    // Sets the window's cursor to disabled (hidden and captured) or back to normal.
    void (*set_cursor_disabled)(void* window, bool disabled) = nullptr;
    // Switches raw mouse motion on the window; null when the platform has none.
    void (*set_raw_motion)(void* window, bool on) = nullptr;
    // Moves the window's pointer by (dx, dy) whole pixels from wherever it is when the platform carries
    // the move out (a move to a position would undo the motions made meanwhile); null when it cannot.
    void (*move_cursor_by)(void* window, float dx, float dy) = nullptr;
};

// The GLFW forms of the seam (raw motion only when GLFW reports support).
void GlfwSetCursorDisabled(void* window, bool disabled);
void GlfwSetRawMotion(void* window, bool on);
// Fills the lock's seam with GLFW's operations (the put-back's move is the GUI platform layer's).
void UseGlfwCursorLock(CursorLock* lock);

// Captures window W (null releases): the old captured window goes back to the normal cursor, W is
// disabled, and the next kCursorWarpFrames GUI frames may swallow one jump. Nothing when W is
// already the captured window.
void CaptureCursorWindow(CursorLock* lock, void* window);
// Once per loop: a camera look captures the main window with raw motion on, unless a drag lock is
// on (a drag reads the pointer where it is); else the captured window is released.
void ApplyCursorMode(CursorLock* lock, vesk_context_t* context, bool camera_look);
// Captures the window (null releases), first setting its raw motion when the platform has it.
void LockCursorTo(CursorLock* lock, void* window, bool raw_motion);
// Right after the GUI's new frame: within the frames after a change, the first non-zero mouse delta
// is taken as the warp: held buttons' click origins move by it, their drag distances are measured
// again, and the delta becomes zero.
void SwallowCursorWarp(CursorLock* lock);
// Right after the GUI's new frame, after SwallowCursorWarp: the mouse delta a drag widget reads is
// what the pointer travelled. On the frame a mouse drag of a horizontal drag widget passes the GUI's
// drag threshold, the delta is the whole travel from the press; after the drag lock put the pointer
// back, the jump is taken out, and the pointer's first moves after it tell whether it moved on from
// where it was put (it moves by motion) or came back where it was (it reports positions: its travel
// is counted from there, and the lock puts it back no more).
void TakeDragMotion(CursorLock* lock);
// Right after the GUI's end of frame: a horizontal drag widget activated with the mouse and dragged
// past half the drag threshold (no text input open, not the item that keeps the cursor visible)
// starts a drag lock on the main window; the lock ends as soon as another item is active or the left
// button is up. While it lasts the cursor is hidden, and a pointer within kDragWrapMargin of the
// window's edge is moved back by the way it went since the lock began.
void UpdateDragCursorLock(CursorLock* lock, void* main_window);

} // namespace vyr_editor
