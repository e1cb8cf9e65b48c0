// The load report: what a load of a library left out, by name, and the message that tells it (the
// same words for a game and for the editor).

#include "vyrelight.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>


// ------------------------------------------------------------------------------------------------
// Building the report
// ------------------------------------------------------------------------------------------------

void vyr__clear_load_report(vyr_library_s* library) {
    vyr_load_report_s* report = &library->load_report;
    report->items.clear();
    report->item_count = 0;
    report->unread_lines = 0;
    report->first_unread_line = 0;
    report->lines_not_reached = 0;
    report->last_line_read = 0;
    report->cut_short = 0;
}

void vyr__report_unloaded(vyr_library_s* library, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place) {
    vyr_load_report_s* report = &library->load_report;
    report->item_count++;
    if (report->items.size >= VYR_MAX_LISTED_UNLOADED) return;
    vyr_unloaded_item_s item;
    memset((void*)&item, 0, sizeof(item));
    item.kind = kind;
    item.reason = reason;
    item.line = line;
    item.name = vyr_str_t<256>(name ? name : "");
    item.place = vyr_str_t<256>(place ? place : "");
    report->items.push_back(item);
}

void vyr__report_unread_line(vyr_library_s* library, uint32_t line) {
    vyr_load_report_s* report = &library->load_report;
    if (!report->unread_lines) report->first_unread_line = line;
    report->unread_lines++;
}

// ------------------------------------------------------------------------------------------------
// The message
// ------------------------------------------------------------------------------------------------

namespace {

// Appends to a caller's buffer as snprintf writes one: what fits, always ended by a NUL, while the
// length counts every character the whole text needs.
struct text_out_s {
    char* text;
    uint32_t capacity;
    uint32_t length;

    void add(const char* format, ...) {
        char line[1024];
        va_list args;
        va_start(args, format);
        const int written = vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        if (written <= 0) return;
        const uint32_t count = (uint32_t)written < sizeof(line) ? (uint32_t)written : (uint32_t)sizeof(line) - 1;
        if (text && capacity && length < capacity - 1) {
            const uint32_t room = capacity - 1 - length;
            memcpy(text + length, line, count < room ? count : room);
            text[length + (count < room ? count : room)] = 0;
        }
        length += count;
    }
};

const char* kind_words(uint32_t kind) {
    switch (kind) {
    case vyr_unloaded_effect: return "effect";
    case vyr_unloaded_emitter: return "emitter";
    case vyr_unloaded_ribbon_emitter: return "ribbon emitter";
    case vyr_unloaded_folder: return "folder";
    case vyr_unloaded_shape: return "shape";
    default: return "item";
    }
}

const char* reason_words(uint32_t reason) {
    switch (reason) {
    case vyr_unloaded_file_missing: return "its file is not in the library";
    case vyr_unloaded_damaged_line: return "its line in the library text is damaged";
    case vyr_unloaded_shape_missing: return "its shape is not in the library";
    case vyr_unloaded_left_open: return "the library text ends before it does";
    case vyr_unloaded_outside_effect: return "no effect holds it";
    case vyr_unloaded_after_end: return "it comes after the end of the library";
    case vyr_unloaded_past_limits: return "it lies past what one load reads";
    case vyr_unloaded_out_of_place: return "its name stands where no item begins (its first line is missing or damaged)";
    case vyr_unloaded_not_named: return "no shape line of the library text names it";
    case vyr_unloaded_in_unloaded: return "what holds it is left out";
    case vyr_unloaded_merged: return "its lines were read into";
    default: return "it could not be read";
    }
}

void describe_item(text_out_s* out, const vyr_unloaded_item_s& item) {
    if (item.reason == vyr_unloaded_not_named) {
        out->add("shape file \"%s\": %s\n", item.place.c_str(), reason_words(item.reason));
        return;
    }
    if (item.reason == vyr_unloaded_merged) {
        out->add("%s \"%s\": %s \"%s\" (line %u)\n", kind_words(item.kind), item.name.c_str(), reason_words(item.reason), item.place.c_str(), item.line);
        return;
    }
    const char* kind = kind_words(item.kind);
    if (item.name.characters()) out->add("%s \"%s\"", kind, item.name.c_str());
    else out->add("%s without a name", kind);
    if (item.place.characters()) out->add(item.kind == vyr_unloaded_shape ? " (file \"%s\")" : " in \"%s\"", item.place.c_str());
    out->add(": %s", reason_words(item.reason));
    if (item.line) out->add(" (line %u)", item.line);
    out->add("\n");
}

} // namespace

uint32_t vyr_GetLibraryUnloadedCount(const vyr_library_s* library) {
    return vyr__has_tag(library, VYR_LIBRARY_TAG) ? library->load_report.items.size : 0;
}

const vyr_unloaded_item_s* vyr_GetLibraryUnloadedItem(const vyr_library_s* library, uint32_t i) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || i >= library->load_report.items.size) return nullptr;
    return &library->load_report.items.data[i];
}

uint32_t vyr_DescribeLibraryLoad(const vyr_library_s* library, char* text, uint32_t capacity) {
    text_out_s out = {text, capacity, 0};
    if (text && capacity) text[0] = 0;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return 0;
    const vyr_load_report_s& report = library->load_report;
    for (const vyr_unloaded_item_s& item : report.items) describe_item(&out, item);
    if (report.item_count > report.items.size) out.add("and %u more\n", report.item_count - report.items.size);
    if (report.unread_lines == 1) out.add("1 line of the library text could not be read (line %u)\n", report.first_unread_line);
    else if (report.unread_lines) out.add("%u lines of the library text could not be read (the first is line %u)\n", report.unread_lines, report.first_unread_line);
    if (report.lines_not_reached)
        out.add("%u line%s after line %u of the library text %s not read\n", report.lines_not_reached, report.lines_not_reached == 1 ? "" : "s",
                report.last_line_read, report.lines_not_reached == 1 ? "was" : "were");
    if (report.cut_short) out.add("the library text is cut short: it ends without its last line\n");
    return out.length;
}
