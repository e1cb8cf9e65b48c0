// The editor's wall clock.
#include "platform/clock.h"

#include <time.h>

namespace vyr_editor {

uint32_t RealtimeMs() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

} // namespace vyr_editor
