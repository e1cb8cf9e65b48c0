// The load report: what a load of a library or of sprite data left out, by name, and the message that
// tells it (the same words for a game and for the editor, for both loaders), with the words of the
// loaders' result flags.

#include "vyrelight.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>


// ------------------------------------------------------------------------------------------------
// Building the report
// ------------------------------------------------------------------------------------------------

void vyr__clear_report(vyr_load_report_s* report, uint32_t source) {
    // Every field is reset here, so a report can be filled again from the start. The source is set
    // as well, because the message picks its words by it ("library" or "sprite data").
    report->items.clear();
    report->item_count = 0;
    report->unread_lines = 0;
    report->first_unread_line = 0;
    report->lines_not_reached = 0;
    report->last_line_read = 0;
    report->cut_short = 0;
    report->source = source;
    report->changed_shapes.clear();
}

// Records one thing that was left out. The count goes up for every call, while the list takes new
// items only below VYR_MAX_LISTED_UNLOADED, so a badly damaged file cannot grow the list without
// end. The difference between the two becomes the "and %u more" line of the message.
void vyr__add_unloaded_item(vyr_load_report_s* report, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place) {
    report->item_count++;
    if (report->items.size >= VYR_MAX_LISTED_UNLOADED) return;
    vyr_unloaded_item_s item;
    // Clears the whole item, padding included, so that any field not set below reads as zero.
    memset((void*)&item, 0, sizeof(item));
    item.kind = kind;
    item.reason = reason;
    item.line = line;
    // A null name or place is stored as an empty string. describe_item takes an empty name as
    // "without a name" and leaves an empty place out.
    item.name = vyr_str_t<256>(name ? name : "");
    item.place = vyr_str_t<256>(place ? place : "");
    report->items.push_back(item);
}

void vyr__add_unread_line(vyr_load_report_s* report, uint32_t line) {
    // Must come before the increment: a count of zero is what marks this line as the first one
    // reported.
    if (!report->unread_lines) report->first_unread_line = line;
    report->unread_lines++;
}

// Releases both lists, then clears the report so that no count still speaks of items that are
// gone. The source is passed back in and so survives; the report can be used again afterwards.
void vyr__free_report(vyr_load_report_s* report) {
    report->items.free();
    report->changed_shapes.free();
    vyr__clear_report(report, report->source);
}

void vyr__clear_load_report(vyr_library_s* library) { vyr__clear_report(&library->load_report, vyr_load_source_library); }

void vyr__report_unloaded(vyr_library_s* library, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place) {
    vyr__add_unloaded_item(&library->load_report, kind, reason, line, name, place);
}

void vyr__report_unread_line(vyr_library_s* library, uint32_t line) { vyr__add_unread_line(&library->load_report, line); }

// ------------------------------------------------------------------------------------------------
// The message
// ------------------------------------------------------------------------------------------------

namespace {

// Appends to a caller's buffer as snprintf writes one: what fits, always ended by a NUL, while the
// length counts every character the whole text needs.
struct text_out_s {
    // May be null, as capacity may be 0: add then stores nothing and only counts, which lets a
    // caller measure the text first.
    char* text;
    uint32_t capacity;
    // Length of the whole text without its NUL. It can pass capacity, and once it reaches capacity
    // - 1 later calls to add store nothing more.
    uint32_t length;

    void add(const char* format, ...) {
        char line[1024];
        va_list args;
        va_start(args, format);
        const int written = vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        if (written <= 0) return;
        // vsnprintf returns the length the piece needed, not what it stored, so a longer piece is
        // held to the 1023 characters that are really in `line`.
        const uint32_t count = (uint32_t)written < sizeof(line) ? (uint32_t)written : (uint32_t)sizeof(line) - 1;
        if (text && capacity && length < capacity - 1) {
            // One byte is kept back for the NUL. With a capacity of 8 and a length of 5 the room
            // is 2: a piece of 4 characters puts 2 at positions 5 and 6, the NUL goes to 7, and
            // length becomes 9.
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
    case vyr_unloaded_entry: return "entry";
    default: return "item";
    }
}

// What a report speaks of: "library" or "sprite data".
const char* source_words(uint32_t source) { return source == vyr_load_source_sprite_data ? "sprite data" : "library"; }

// Why an item was left out, in the words of the report's source.
void add_reason(text_out_s* out, uint32_t reason, const char* source) {
    // Each phrase continues a sentence that describe_item has begun and will end, so it has no
    // capital, full stop or line break. A reason not listed here falls to the general words at the
    // end.
    switch (reason) {
    case vyr_unloaded_file_missing: return out->add("its file is not in the %s", source);
    case vyr_unloaded_damaged_line: return out->add("its line in the %s text is damaged", source);
    case vyr_unloaded_shape_missing: return out->add("its shape is not in the %s", source);
    case vyr_unloaded_left_open: return out->add("the %s text ends before it does", source);
    case vyr_unloaded_outside_effect: return out->add("no effect holds it");
    case vyr_unloaded_after_end: return out->add("it comes after the end of the %s", source);
    case vyr_unloaded_past_limits: return out->add("it lies past what one load reads");
    case vyr_unloaded_out_of_place: return out->add("its name stands where no item begins (its first line is missing or damaged)");
    case vyr_unloaded_not_named: return out->add("no line of the %s text names it", source);
    case vyr_unloaded_in_unloaded: return out->add("what holds it is left out");
    case vyr_unloaded_merged: return out->add("its lines were read into");
    case vyr_unloaded_unsafe_name: return out->add("its file name is not a plain file name");
    case vyr_unloaded_size_past_file: return out->add("its size or frame count is more than its file holds");
    case vyr_unloaded_past_rows: return out->add("it names rows the %s does not hold", source);
    case vyr_unloaded_no_name: return out->add("it has no name");
    case vyr_unloaded_name_too_long: return out->add("its name is longer than 63 characters");
    case vyr_unloaded_not_closed: return out->add("another record begins before it ends");
    case vyr_unloaded_cut_row: return out->add("its bytes end inside a row");
    case vyr_unloaded_bad_links: return out->add("some of its rows link past the rows, and those links were cleared");
    case vyr_unloaded_no_start: return out->add("its first line is missing or damaged");
    default: return out->add("it could not be read");
    }
}

void describe_item(text_out_s* out, const vyr_unloaded_item_s& item, const char* source) {
    // An unnamed shape is known only by its file, so the file name is taken from `place` and
    // `name` is not used.
    if (item.reason == vyr_unloaded_not_named && item.kind == vyr_unloaded_shape) {
        out->add("shape file \"%s\": no shape line of the %s text names it\n", item.place.c_str(), source);
        return;
    }
    if (item.reason == vyr_unloaded_not_named && item.kind == vyr_unloaded_entry) {
        out->add("entry \"%s\": nothing in the %s reads it\n", item.name.c_str(), source);
        return;
    }
    if (item.reason == vyr_unloaded_merged) {
        if (item.name.characters()) out->add("%s \"%s\": ", kind_words(item.kind), item.name.c_str());
        else out->add("%s without a name: ", kind_words(item.kind));
        if (item.place.characters()) out->add("its lines were read into \"%s\" (line %u)\n", item.place.c_str(), item.line);
        else out->add("its lines were read into the one before it (line %u)\n", item.line);
        return;
    }
    const char* kind = kind_words(item.kind);
    if (item.name.characters()) out->add("%s \"%s\"", kind, item.name.c_str());
    else out->add("%s without a name", kind);
    if (item.place.characters()) out->add(item.kind == vyr_unloaded_shape ? " (file \"%s\")" : " in \"%s\"", item.place.c_str());
    out->add(": ");
    add_reason(out, item.reason, source);
    if (item.line) out->add(" (line %u)", item.line);
    out->add("\n");
}

// The words of the result flags that tell a failure or data left out, in the order they are told.
struct result_words_s {
    uint32_t flag;
    const char* line;
};
// The order of the rows is the order of the message. Each row is tested on its own, so one result
// can give several lines.
constexpr result_words_s kResultWords[] = {
    {VYR_LOAD_INCORRECT_PACKAGE, "Incorrect package format\n"},
    {VYR_LOAD_NO_DATA, "Data could not be loaded\n"},
    {VYR_LOAD_SHAPE_ERROR, "Error loading shapes\n"},
    {VYR_LOAD_SOME_DATA_NOT_LOADED, "Some data not loaded\n"},
    {VYR_LOAD_CANNOT_OPEN, "Unable to open file\n"},
    {VYR_LOAD_CANNOT_READ, "Unable to read file\n"},
    {VYR_LOAD_WRONG_SIZE, "Wrong file size\n"},
    {VYR_LOAD_INVALID_FORMAT, "Invalid format\n"},
    {VYR_PACKAGE_NO_INVENTORY, "No inventory for the package was found\n"},
    {VYR_PACKAGE_BAD_INVENTORY, "Invalid inventory\n"},
    {VYR_LOAD_CONTENT_NOT_LOADED, "Effects, emitters or shapes not loaded\n"},
};

} // namespace

uint32_t vyr_GetLibraryUnloadedCount(const vyr_library_s* library) {
    return vyr__has_tag(library, VYR_LIBRARY_TAG) ? library->load_report.items.size : 0;
}

const vyr_unloaded_item_s* vyr_GetLibraryUnloadedItem(const vyr_library_s* library, uint32_t i) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || i >= library->load_report.items.size) return nullptr;
    // Points into the report's own list, so the pointer must not be kept once the report is
    // cleared, freed or added to.
    return &library->load_report.items.data[i];
}

// Writes the items first, then the counts of what is not listed. The return value is the length
// the full text needs without the NUL: a result of capacity or more means the text was cut.
uint32_t vyr_DescribeLoadReport(const vyr_load_report_s* report, char* text, uint32_t capacity) {
    text_out_s out = {text, capacity, 0};
    // Ends the buffer before anything is added, since an empty report never reaches add.
    if (text && capacity) text[0] = 0;
    if (!report) return 0;
    const char* source = source_words(report->source);
    for (const vyr_unloaded_item_s& item : report->items) describe_item(&out, item, source);
    // With 70 items counted and 64 in the list, this tells of 6 more.
    if (report->item_count > report->items.size) out.add("and %u more\n", report->item_count - report->items.size);
    if (report->unread_lines == 1) out.add("1 line of the %s text could not be read (line %u)\n", source, report->first_unread_line);
    else if (report->unread_lines)
        out.add("%u lines of the %s text could not be read (the first is line %u)\n", report->unread_lines, source, report->first_unread_line);
    if (report->lines_not_reached)
        out.add("%u line%s after line %u of the %s text %s not read\n", report->lines_not_reached, report->lines_not_reached == 1 ? "" : "s",
                report->last_line_read, source, report->lines_not_reached == 1 ? "was" : "were");
    if (report->cut_short) out.add("the %s text is cut short: it ends without its last line\n", source);
    return out.length;
}

uint32_t vyr_DescribeLibraryLoad(const vyr_library_s* library, char* text, uint32_t capacity) {
    // Done here too, because a library that fails the tag check never gets to
    // vyr_DescribeLoadReport and the caller would be left with an unset buffer.
    if (text && capacity) text[0] = 0;
    return vyr__has_tag(library, VYR_LIBRARY_TAG) ? vyr_DescribeLoadReport(&library->load_report, text, capacity) : 0;
}

// Flags without a row in kResultWords add nothing, so a result holding only such flags, or none,
// gives an empty text and 0.
uint32_t vyr_DescribeLoadResult(uint32_t flags, char* text, uint32_t capacity) {
    text_out_s out = {text, capacity, 0};
    if (text && capacity) text[0] = 0;
    for (const result_words_s& words : kResultWords)
        if (flags & words.flag) out.add("%s", words.line);
    return out.length;
}
