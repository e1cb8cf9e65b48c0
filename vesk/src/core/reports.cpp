// Reports: renderer warnings gathered by text, each with a count of how often it came.

#include <stdio.h>

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"

#define VESK__REPORT_RULE "-------------------------------------------------" // 49 dashes

// Files a new report under its key; false (nothing filed) when memory runs out.
static bool file_report(vesk_device_t* device, uint64_t key, vesk_text_t text, uint32_t category, uint32_t line,
                        const char* file, const char* function) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_report_t* report = (vesk_report_t*)vesk__allocate(allocator, sizeof(vesk_report_t));
    if (!report) return false;
    *report = {text, category, 1, file, function, line};
    if (!vesk__map_insert(allocator, &device->log.reports, key, report)) {
        yorp_Free(allocator, report);
        return false;
    }
    return true;
}

// Formats the message, hashes the finished text and uses the hash as the key, so the same format
// with different arguments files separate reports. Returns 1 for a new text, 2 when it comes
// again, and 0 when formatting or filing fails. The file and function pointers are stored as they
// are, so their strings must outlive the report.
uint32_t vesk__add_report(vesk_device_t* device, uint32_t category, uint32_t line, const char* file, const char* function,
                          const char* format, ...) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_text_t text = nullptr;
    va_list args;
    va_start(args, format);
    int formatted = vesk_SetTextfv(allocator, &text, format, args);
    va_end(args);
    if (!formatted) return 0;
    uint64_t key = vesk_Hash(text, vesk_TextSize(text), VESK_REPORT_KEY_SEED);

    // Lookup and insert share one hold of the lock, otherwise two threads with the same new text
    // could both find it missing and both file it.
    vesk__lock_yielding(&device->log.lock);
    vesk_report_t* known = (vesk_report_t*)vesk__map_get(&device->log.reports, key);
    bool kept = false;
    uint32_t count = 0;
    if (known) {
        // Only the count changes; category, file, function and line stay those of the first
        // occurrence.
        count = ++known->count;
    } else {
        kept = file_report(device, key, text, category, line, file, function);
        count = kept ? 1 : 0;
    }
    vesk__unlock_yielding(&device->log.lock);
    // A repeated or unfiled text has no owner but this call. A kept one is now the report's and
    // must not be freed here.
    if (!kept) vesk_FreeText(allocator, &text);
    return count;
}

// Frees every report and the three tables; the caller holds the lock.
static void reset_reports(vesk_device_t* device) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_map* reports = &device->log.reports;
    for (uint32_t i = 0; i < vesk__vec_count(reports->values); ++i) {
        vesk_report_t* report = (vesk_report_t*)reports->values[i];
        if (!report) continue;
        // The text goes first, because its pointer lives in the record freed next.
        vesk_FreeText(allocator, &report->text);
        yorp_Free(allocator, report);
    }
    vesk__map_free(allocator, reports);
}

// The lock is held throughout the printing, so no report can be freed or recounted while it is
// being read.
void vesk_PrintReports(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk__lock_yielding(&device->log.lock);
    vesk_map* reports = &device->log.reports;
    if (vesk__vec_count(reports->entries) > 0) {
        printf("--- Vesk Reports ---\n\n");
        for (uint32_t i = 0; i < vesk__vec_count(reports->values); ++i) {
            const vesk_report_t* report = (const vesk_report_t*)reports->values[i];
            if (!report) continue;
            printf("Count: %i. Message in file [%s] function [%s] on line %i: %s\n", (int)report->count, report->file,
                   report->function, (int)report->line, report->text);
            printf("%s\n", VESK__REPORT_RULE);
        }
        printf("\n");
        fflush(stdout);
    }
    vesk__unlock_yielding(&device->log.lock);
}

// Counts distinct texts, not occurrences: one text seen five times and another seen once give 2.
uint32_t vesk_ReportCount(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk__lock_yielding(&device->log.lock);
    uint32_t count = vesk__vec_count(device->log.reports.entries);
    vesk__unlock_yielding(&device->log.lock);
    return count;
}

void vesk_ResetReports(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk__lock_yielding(&device->log.lock);
    reset_reports(device);
    vesk__unlock_yielding(&device->log.lock);
}

// Must run while the device's allocator still works, since the reports, the debug stops and the
// path are all given back to it.
void vesk__free_device_log(vesk_device_t* device) {
    vesk__lock_yielding(&device->log.lock);
    reset_reports(device);
    vesk__unlock_yielding(&device->log.lock);
    vesk_ResetValidationErrors(device);
    vesk__vec_free(vesk__device_allocator(device), device->log.debug_stops);
    vesk_FreeText(vesk__device_allocator(device), &device->log.path);
}
