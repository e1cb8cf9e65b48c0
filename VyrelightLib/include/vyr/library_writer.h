// Writing an effect library as text, and saving it. Three layers:
//   - the line writers: the data lines of one descriptor (property lines, bookmark lines, path lines,
//     force lines, graph node and graph settings lines) appended to a stream;
//   - the library text: version lines, the shapes section and every folder, effect, emitter and
//     ribbon emitter between its section tags, in the order the library loader reads them;
//   - the savers: the library package (".vyr": "data.txt", author notes, "stats.struct", one entry
//     per shape) and the folder library ("effects.txt" and a "shapes" folder), both written safely
//     (temporary file, sync, rename), so a failed save leaves the old files as they were.
//
// Numbers are formatted in the "C" locale whatever locale the process has set. Values are written
// with "%i", "%u", "%llu" and "%f" (six digits after the point); a flag is written as the value of
// its bit (a set 0x200 flag is written 512). Unsigned settings are written with "%u", so a value of
// 2^31 or more reads back. Free text (descriptor, bookmark and shape names) never breaks a line: a
// control character (below 0x20, or 0x7F) is written as "_", and so is each character that would
// split the line differently when read back ("=" everywhere; "," in shape lines, where bookmark
// names get a blank as the reader itself would make of it). An empty name writes no name line.
//
// The tree is written whole: a folder inside a folder as a nested folder section, and a sub-effect
// (an effect under an emitter or a ribbon emitter) as an effect section inside its parent's section,
// just before the parent's end tag. A sub-effect with global graphs of its own writes them; one that
// shares the global graphs of the effect at the top of its chain leaves them to that effect. Every
// graph's settings are written, an effect's transform graphs included (after its global graphs).
// Hidden descriptors are left out with their subtrees.
//
// The shape images themselves are the host's: the library keeps each shape's record (name, key,
// frames, size, format), the host hands the file bytes in by key (vyr_shape_bytes_s).
//
// Threads: the writers take no lock; the library must not change while they run. The effect
// writer repairs four sprite-sheet settings in the library itself (frame width or height 0 become
// 256, zoom or scale 0 become 1), so a writer running beside an editing thread must be given a
// library that thread is not editing.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"
#include "vyr/stream.h"

#define VYR_LIBRARY_TEXT_FILE_VERSION 6            // the "file_version=" line
#define VYR_LIBRARY_TEXT_RESERVE (4u * 1024 * 1024) // bytes the library text stream starts with
#define VYR_LIBRARY_TEXT_MAX_DEPTH 64              // deepest nesting of folders and effects written

// ------------------------------------------------------------------------------------------------
// Line writers. Each appends whole lines as vyr_stream_s::AddLine does and returns false only when
// memory for a line ran out (the lines before it stay). Missing records write nothing, except as
// noted: a particle emitter without a GPU row or a graph list writes 0 for what those would hold.
// ------------------------------------------------------------------------------------------------

bool vyr__stream_particle_emitter_properties(vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared, const vyr_particle_emitter_properties_s* particle, uint32_t state_flags, uint32_t property_flags, vyr_stream_s* stream); // the 83 property lines of a particle emitter
bool vyr__stream_ribbon_emitter_properties(vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared, const vyr_ribbon_emitter_properties_s* ribbon, uint32_t state_flags, uint32_t ribbon_flags, vyr_stream_s* stream); // the 49 property lines of a ribbon emitter
bool vyr__stream_effect_properties(const vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream); // the 14 property lines of an effect
bool vyr__stream_effect_bookmarks(const vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream); // one "bookmark,..." line per used slot before the first free one
bool vyr__stream_path_properties(const vyr_emitter_path_s* path, vyr_stream_s* stream); // the 20 property lines of an emitter path
bool vyr__stream_path_nodes(const vyr_emitter_path_s* path, vyr_stream_s* stream); // the control-point block (tags and "x,y,z" lines); nothing without points
bool vyr__stream_emitter_forces(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream); // one "force3,..." line per force in use of a particle emitter; unknown types skipped
bool vyr__stream_graph(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream); // one node line per node, beginning with the name
bool vyr__stream_graph_properties(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream); // the graph's one settings line
bool vyr__add_graph_to_stream(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream, const vyr_graph_s* graph, bool with_name); // node lines, named by the graph's type or nameless
bool vyr__stream_emitter_force_graphs(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream); // node lines of every force's wave graph, named "force_wave_<slot>"
bool vyr__stream_emitter_force_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream); // settings line of every force's wave graph
bool vyr__stream_add_line(vyr_stream_s* stream, const char* format, ...) __attribute__((format(printf, 2, 3))); // AddLine's text ("C" locale, line feed, NUL kept), formatted once
void vyr__format_path_coordinate(float value, vyr_str_t<64>* out); // "%.6f" without trailing zeros, one digit kept after the point
float vyr__text_float(float value); // the float a library text gives back for `value`: written "%f" (six decimals) and read again
void vyr__line_safe_name(const char* text, char comma, vyr_str_t<256>* out); // free text fit for a line: controls and "=" become "_", "," becomes comma (0 keeps it)
vyr_str_t<64> vyr__list_graph_name(const vyr_graph_list_s* list, uint32_t index); // the property name of the type the list position holds

// ------------------------------------------------------------------------------------------------
// The library text
// ------------------------------------------------------------------------------------------------

// A shape's name in a package or folder: the entry (or file) name and the shape key it belongs to.
struct vyr_package_entry_name_s {
    vyr_str_t<256> name;
    uint64_t key;
};

// The bytes of one shape file as the host keeps them (KTX2 or PNG).
struct vyr_shape_bytes_s {
    uint64_t key;       // the shape key
    const void* bytes;  // null when the host has none
    uint64_t size;
};

// One descriptor's author notes, stored in a package as "notes_<path hash>.md".
struct vyr_author_notes_s {
    uint64_t path_hash; // the descriptor's path hash
    const void* bytes;
    uint64_t size;      // empty notes are not stored
};

// What a save needs besides the library. All zero: no shape bytes, no default shape, no notes.
struct vyr_library_save_info_s {
    const vyr_shape_bytes_s* shapes;   // the file bytes of the library's shapes, found by key
    uint32_t shape_count;
    uint64_t default_shape_key;        // the host's built-in shape: saved only while an emitter uses it; 0 none
    const vyr_author_notes_s* notes;   // packages only
    uint32_t note_count;
    bool recovery;                     // packages only: "data.txt" and the shapes, no notes, no statistics
    bool keep_unknown_shape_files;     // folders only: an existing shape file whose bytes are no shape of the library is not overwritten
    const uint64_t* known_keys;        // folders only: more shape keys whose files count as the host's own (kept off, or removed when stale)
    uint32_t known_key_count;
};

// ------------------------------------------------------------------------------------------------
// Shape names and saving
// ------------------------------------------------------------------------------------------------

bool vyr__is_safe_shape_file_name(const char* name); // one plain name fit for a shape line: no separator, "..", control character, "," or "=", no leading "."
bool vyr__add_package_bytes(struct vyr_package_s* package, const char* name, const void* bytes, uint64_t size); // a copy of the bytes as a new entry of that name; false when the name does not fit or memory ran out
