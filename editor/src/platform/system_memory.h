// What the system can spare of its memory, for work that must not ask for more than there is.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// The memory the system has available now: the kernel's estimate of what can be given to programs
// without swapping ("MemAvailable" of /proc/meminfo). False when it cannot be read.
bool AvailableMemory(uint64_t* bytes);

} // namespace vyr_editor
