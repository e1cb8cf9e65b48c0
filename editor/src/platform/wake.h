// Waking the main loop from its rest: a thread that leaves the main thread work (a request, a
// finished operation, a notification) wakes it, so the work is seen at once and not at the next
// timer. Until the main loop installs its wake (and after it removed it) waking does nothing.
#pragma once

namespace vyr_editor {

// Wakes the main loop if it rests; any thread may call it.
void WakeMainLoop();
// Installs the function that wakes the main loop (null removes it); the main thread, around its loop.
void SetMainLoopWake(void (*wake)());

} // namespace vyr_editor
