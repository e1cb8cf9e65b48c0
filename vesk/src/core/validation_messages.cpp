// Validation-layer messages: logging, console printing, debug stops and the collection of the first
// text of each message id.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "device/device.h"

// Carries a validation message through the log, the optional console print, the debug-stop check
// and the optional collection by id, in that order. The stop list and the map of collected texts
// both live in device->log and share its lock. The static helpers that read or fill them take no
// lock themselves, so their callers hold it. The public functions below read, clear or extend the
// same two containers under that lock.
#define VESK__VALIDATION_RULE "-------------------------------------------------------" // 55 dashes

// Reads the tracer's process id from the status file, where 0 means none. A line "TracerPid:",
// tab, "4242" is parsed from offset 10, strtol skips the tab, and 4242 gives true. A file that
// cannot be opened counts as no debugger.
bool vesk__debugger_attached(void) {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    long tracer = 0;
    while (fgets(line, sizeof(line), status)) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            tracer = strtol(line + 10, nullptr, 10);
            break;
        }
    }
    fclose(status);
    return tracer != 0;
}

// A debug stop breaks into an attached debugger. Without one a trap would end the process, so the
// stop is only announced.
static void debug_stop(int32_t message_id) {
    if (vesk__debugger_attached()) {
        raise(SIGTRAP);
    } else {
        vesk__print_warning("Validation debug stop for message %i reached, but no debugger is attached.\n", (int)message_id);
    }
}

// The caller holds the log lock, since another thread may be adding or clearing stops.
static bool is_debug_stop(vesk_device_t* device, int32_t message_id) {
    for (uint32_t i = 0; i < vesk__vec_count(device->log.debug_stops); ++i) {
        if (device->log.debug_stops[i] == message_id) return true;
    }
    return false;
}

// Message ids are keyed by their 32 bits.
static uint64_t validation_key(int32_t message_id) { return (uint32_t)message_id; }

// Keeps the first text under a key; the caller holds the lock.
static void collect(vesk_device_t* device, uint64_t key, const char* text) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_map* validation = &device->log.validation;
    if (vesk__map_get_index(validation->entries, key) != VESK_MAP_ABSENT) return;
    vesk_text_t copy = nullptr;
    if (!vesk_SetText(allocator, &copy, text ? text : "")) return;
    // A failed insert leaves the copy without an owner, so it is freed here.
    if (!vesk__map_insert(allocator, validation, key, copy)) vesk_FreeText(allocator, &copy);
}

void vesk__handle_validation_message(vesk_device_t* device, int32_t message_id, const char* id_name, const char* text) {
    // The ignored id leaves before any step, so it is neither logged nor collected and cannot
    // trigger a stop.
    if (message_id == VESK_IGNORED_VALIDATION_MESSAGE_ID) return;
    if (!text) text = "";
    vesk__log(device, "Validation Layer: %s\n", text);
    if (device->flags & vesk_device_flag_log_to_console) {
        vesk__print_warning("%s\n", id_name ? id_name : "");
        printf("Validation Layer: %s / %i\n", text, (int)message_id);
        printf("%s\n", VESK__VALIDATION_RULE);
        // Flushed now because the stop below may halt the process with the text still buffered.
        fflush(stdout);
    }
    if (message_id == VESK_DESCRIPTOR_SET_MISMATCH_MESSAGE_ID) {
        vesk__print_warning("Error: This validation error usually indicates that the descriptor sets that you're binding "
                            "don't match up with the set numbers in your shader.\n");
    }

    vesk__lock_yielding(&device->log.lock);
    bool stop = is_debug_stop(device, message_id);
    vesk__unlock_yielding(&device->log.lock);
    // Runs after the unlock, so a trap does not halt this thread while it holds the log lock.
    if (stop) debug_stop(message_id);

    if (!(device->flags & vesk_device_flag_log_to_memory)) return;
    vesk__lock_yielding(&device->log.lock);
    // The cast in the key avoids sign extension: id -1 becomes 0xFFFFFFFF, not sixty-four set
    // bits.
    collect(device, validation_key(message_id), text);
    vesk__unlock_yielding(&device->log.lock);
}

// Collects whatever the log-to-memory flag says. A key up to 0xFFFFFFFF shares its range with
// message ids, and whichever text comes first under it stays.
void vesk__collect_validation_text(vesk_device_t* device, uint64_t key, const char* text) {
    vesk__lock_yielding(&device->log.lock);
    collect(device, key, text);
    vesk__unlock_yielding(&device->log.lock);
}

// Counts distinct keys, not messages: one id reported three times adds 1.
uint32_t vesk_GetValidationErrorCount(vesk_device_t* device) {
    vesk__lock_yielding(&device->log.lock);
    uint32_t count = vesk__vec_count(device->log.validation.entries);
    vesk__unlock_yielding(&device->log.lock);
    return count;
}

// Returns the map's own text, not a copy, so the pointer is good only until
// vesk_ResetValidationErrors. An index past the end gives null.
const char* vesk_GetValidationMessage(vesk_device_t* device, uint32_t index) {
    vesk__lock_yielding(&device->log.lock);
    const vesk_map* validation = &device->log.validation;
    const char* text = index < vesk__vec_count(validation->values) ? (const char*)validation->values[index] : nullptr;
    vesk__unlock_yielding(&device->log.lock);
    return text;
}

bool vesk_ValidationEnabled(vesk_device_t* device) { return device && (device->flags & vesk_device_flag_validation); }

void vesk_ResetValidationErrors(vesk_device_t* device) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk__lock_yielding(&device->log.lock);
    vesk_map* validation = &device->log.validation;
    // The map holds the texts as plain pointers, so each is freed before the map that leads to
    // them.
    for (uint32_t i = 0; i < vesk__vec_count(validation->values); ++i) {
        vesk_text_t text = (vesk_text_t)validation->values[i];
        vesk_FreeText(allocator, &text);
    }
    vesk__map_free(allocator, validation);
    vesk__unlock_yielding(&device->log.lock);
}

// Adding an id twice is harmless to the lookup, which ends at the first match.
void vesk_AddDeviceValidationErrorDebugStop(vesk_device_t* device, int32_t message_id) {
    vesk__lock_yielding(&device->log.lock);
    vesk__vec_push(vesk__device_allocator(device), device->log.debug_stops, message_id);
    vesk__unlock_yielding(&device->log.lock);
}

void vesk_ClearDeviceValidationErrorDebugStops(vesk_device_t* device) {
    vesk__lock_yielding(&device->log.lock);
    if (device->log.debug_stops) vesk__vec_set_count(device->log.debug_stops, 0);
    vesk__unlock_yielding(&device->log.lock);
}
