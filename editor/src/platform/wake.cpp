// Waking the main loop (see wake.h).
#include "platform/wake.h"

#include <atomic>

namespace vyr_editor {

static std::atomic<void (*)()> main_loop_wake{nullptr};

void WakeMainLoop() {
    if (void (*wake)() = main_loop_wake.load(std::memory_order_acquire)) wake();
}

void SetMainLoopWake(void (*wake)()) { main_loop_wake.store(wake, std::memory_order_release); }

} // namespace vyr_editor
