// The memory the system has available, from /proc/meminfo.
#include "platform/system_memory.h"

#include <stdio.h>
#include <string.h>

namespace vyr_editor {

// Scans /proc/meminfo line by line up to the first matching entry that parses, and leaves *bytes
// untouched when it returns false.
bool AvailableMemory(uint64_t* bytes) {
    FILE* file = fopen("/proc/meminfo", "r");
    if (!file) return false;
    char line[256];
    bool found = false;
    while (!found && fgets(line, sizeof(line), file)) {
        unsigned long long kilobytes = 0;
        // 13 is the label's length; sscanf skips the blanks before the number.
        if (strncmp(line, "MemAvailable:", 13) == 0 && sscanf(line + 13, "%llu", &kilobytes) == 1) {
            *bytes = (uint64_t)kilobytes * 1024;
            found = true;
        }
    }
    fclose(file);
    return found;
}

} // namespace vyr_editor
