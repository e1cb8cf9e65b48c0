// The device's log file and the console warnings.

#include "core/log.h"

#include <stdio.h>

#include "device/device.h"

// Appends diagnostics to the log file whose path the device holds, and prints warnings to standard
// output. vesk_SetErrorLogPath sets the path and starts the file; later vesk__log calls pass
// through vesk__logv, which returns silently when there is no path or the file cannot be opened.
void vesk__logv(vesk_device_t* device, const char* format, va_list args) {
    if (!device || !device->log.path) return;
    FILE* file = fopen(device->log.path, "a");
    if (!file) return;
    vfprintf(file, format, args);
    fclose(file);
}

void vesk__log(vesk_device_t* device, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vesk__logv(device, format, args);
    va_end(args);
}

void vesk__print_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs(VESK_CONSOLE_WARNING_BEGIN, stdout);
    vfprintf(stdout, format, args);
    fputs(VESK_CONSOLE_WARNING_END, stdout);
    // Flushed so that the warning and the colour reset show at once, even when standard output is
    // buffered.
    fflush(stdout);
    va_end(args);
}

int vesk__log_entry_v(char* buffer, size_t size, const char* format, va_list args) {
    return vsnprintf(buffer, size, format, args);
}

bool vesk_SetErrorLogPath(vesk_device_t* device, const char* folder) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    if (!folder) {
        vesk_FreeText(allocator, &device->log.path);
        return false;
    }
    if (!vesk_SetTextf(allocator, &device->log.path, "%s/%s", folder, VESK_LOG_FILE_NAME)) return false;
    // Mode "w" empties an existing log, so setting the same folder again discards earlier lines.
    FILE* file = fopen(device->log.path, "w");
    if (!file) {
        puts("Could Not Create Log file!");
        return false;
    }
    fputs(VESK_LOG_FIRST_LINE, file);
    fclose(file);
    return true;
}

const char* vesk_GetErrorLogPath(vesk_device_t* device) {
    return device->log.path;
}
