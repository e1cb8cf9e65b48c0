// The load report: what a load of outside data left out, by name, and why. A library load keeps one in
// its library (vyr_library_s::load_report), a sprite-data load in its animation manager
// (vyr_animation_manager_s::load_report); both are told in the same words by one function
// (vyr_DescribeLoadReport), with the result flags' own words from vyr_DescribeLoadResult.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

// What a load left out (the result flag 0x80000, "Effects, emitters or shapes not loaded").
enum vyr_unloaded_kind : uint32_t {
    vyr_unloaded_effect,
    vyr_unloaded_emitter,         // an emitter, or a sprite-data package's emitter row
    vyr_unloaded_ribbon_emitter,
    vyr_unloaded_folder,
    vyr_unloaded_shape,
    vyr_unloaded_item,            // an effect, emitter or folder known only by its name line
    vyr_unloaded_entry,           // a package entry (a sprite-data package's rows, colour ramps or a file no line names)
};
enum vyr_unloaded_reason : uint32_t {
    vyr_unloaded_file_missing,    // a shape whose file is not in the package or the folder's "shapes"
    vyr_unloaded_damaged_line,    // a shape line with fewer fields than a shape has, or a field that is no number
    vyr_unloaded_shape_missing,   // an emitter whose shape the library does not hold
    vyr_unloaded_left_open,       // the text ended (or its end tag came) before the item's end tag
    vyr_unloaded_outside_effect,  // an emitter or ribbon emitter that no effect encloses
    vyr_unloaded_after_end,       // an item after the library's end tag
    vyr_unloaded_past_limits,     // an item past what one load reads (VYR_MAX_READ_DEPTH, VYR_MAX_READ_DESCRIPTORS)
    vyr_unloaded_out_of_place,    // a name line where no section takes it: the start line of its item is missing or damaged
    vyr_unloaded_not_named,       // a file of the package that no line of the text names
    vyr_unloaded_in_unloaded,     // an item inside an item left out
    vyr_unloaded_merged,          // an item whose lines went into the one before it (its start line is missing or damaged)
    vyr_unloaded_unsafe_name,     // a shape whose file name is no plain file name (a path, "..", a control character)
    vyr_unloaded_size_past_file,  // a shape whose size or frame count is more than its file holds, or past the side limit
    vyr_unloaded_past_rows,       // a sprite-data record whose offsets, counts or frames name rows the package does not hold
    vyr_unloaded_no_name,         // a sprite-data record without a name
    vyr_unloaded_name_too_long,   // a sprite-data record whose name does not fit (more than 63 characters)
    vyr_unloaded_not_closed,      // a record another record began inside of, before its end tag
    vyr_unloaded_cut_row,         // an entry whose bytes end inside a row
    vyr_unloaded_bad_links,       // an entry with rows that link past the rows: those links were cleared
    vyr_unloaded_no_start,        // a record whose lines came without its start tag (missing or damaged)
};
// Whose words a report is told in.
enum vyr_load_source : uint32_t {
    vyr_load_source_library,      // "the library", "the library text"
    vyr_load_source_sprite_data,  // "the sprite data", "the sprite data text"
};

// One item a load left out, by name.
struct vyr_unloaded_item_s {
    uint32_t kind;          // vyr_unloaded_kind
    uint32_t reason;        // vyr_unloaded_reason
    uint32_t line;          // the line of the text it begins on (the first line is 1); 0 when none
    vyr_str_t<256> name;    // its name; empty when the text gave none
    vyr_str_t<256> place;   // a shape's file; the effect, folder or emitter an item stood in; empty when none
};

#define VYR_MAX_LISTED_UNLOADED 64   // items a load report lists; the rest are only counted

// What a load could not read: the items it left out (the first VYR_MAX_LISTED_UNLOADED of them) and
// the lines of the text it did not use.
struct vyr_load_report_s {
    vyr_vector_t<vyr_unloaded_item_s> items;
    uint32_t item_count;          // every item left out, listed or not
    uint32_t unread_lines;        // lines of the text the load reached but could not use (flag 0x10)
    uint32_t first_unread_line;   // the first of them; 0 when none
    uint32_t lines_not_reached;   // lines that are not empty after the end tag, or after the load stopped
    uint32_t last_line_read;      // the line of that end tag, or the line the load stopped at
    uint32_t cut_short;           // 1: the text ends without its end tag
    uint32_t source;              // vyr_load_source: the words it is told in
    // Not left out, but told apart: the keys of the shapes a library load read from files whose bytes
    // are not those the text's keys name (flag 0x40000; the emitters were moved to these keys).
    vyr_vector_t<uint64_t> changed_shapes;
};

// ---- Building a report ---------------------------------------------------------------------------
void vyr__clear_report(vyr_load_report_s* report, uint32_t source); // empty, told in the source's words
// One item left out; listed while there is room, counted always.
void vyr__add_unloaded_item(vyr_load_report_s* report, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place);
void vyr__add_unread_line(vyr_load_report_s* report, uint32_t line); // one line of the text reached but not used
void vyr__free_report(vyr_load_report_s* report);

// ---- Telling it ------------------------------------------------------------------------------------
// The report as one message, a line each ("shape \"smoke\" (file \"smoke.png\"): its file is not in the
// library (line 4)"), ending with the count of lines of the text that could not be read; empty when the
// load left nothing out. Cut to fit `capacity` (ended by a NUL); returns the characters the whole message has.
uint32_t vyr_DescribeLoadReport(const vyr_load_report_s* report, char* text, uint32_t capacity);
// The words of a library or sprite-data load's result flags that say why it failed or what it could
// not read, a line each ("Unable to read file\n"); the flags of both loaders share their values. Cut
// and counted as above; empty for 0 and for flags that only inform (a converted file, shapes changed).
uint32_t vyr_DescribeLoadResult(uint32_t flags, char* text, uint32_t capacity);
