// The line readers of the library text: one line, already split into 256-byte pieces, turned back
// into the values of a descriptor. Property lines (key=value), graph node lines, graph setting
// lines, force lines, force graph lines, bookmark lines, path control points and shape lines. The
// package loader (library_loader.h) chooses the reader by the section tag a line stands under; the
// editor's undo records call the property and graph node readers with lines of their own.
//
// A reader never reports a bad line: a line it cannot use changes nothing, and a value that does
// not parse leaves its property as it was. Numbers are read in the "C" locale whatever locale the
// process has set. What the readers refuse beyond the plain format:
// - a number that is not finite (nan, inf, or a value beyond the float range) in a float property,
//   a graph node, a graph setting, a force, a bookmark time or a path point: the line or value is
//   ignored, so no file can put NaN or infinity into a library;
// - a graph node line of fewer than eight pieces; a graph name that resolves past the end of the
//   descriptor's list; a node beyond VYR_MAX_READ_GRAPH_NODES nodes in one graph;
// - a node frame outside its graph's frame range is brought into it (0 to the preset's last frame);
// - a force line whose type is not one of the five force types; a force's "enabled" reads 0 or 1;
// - a shape line's frame count beyond VYR_MAX_READ_SHAPE_FRAMES, and an unknown image format.
//
// The readers use the context's data-type dictionary and graph index table (both filled by the
// package loader when they are not yet) and must not run on two threads at once.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"
#include "vyr/shapes.h"

typedef vyr_vector_t<vyr_str_t<256>> vyr_line_pieces_t; // one line in pieces, piece 0 the key or name

#define VYR_MAX_LINE_PIECES 64         // pieces of one line kept by the loader's splitter; the longest written line has 21
#define VYR_MAX_READ_GRAPH_NODES 4096  // nodes one graph takes from a text; later node lines are ignored
#define VYR_MAX_READ_SHAPE_FRAMES 4096 // frame count of a shape line at most (each frame is one GPU row)
#define VYR_MAX_READ_SHAPE_SIZE 65536  // width and height of a shape line at most

// ---- Splitting and numbers ---------------------------------------------------------------------
// Splits `length` characters at `delimiter` like vyr__split_string_stack (a delimiter closes only a
// piece that holds a character, NULs are skipped, pieces are cut at 255 characters) into `pieces`,
// which is emptied first. At most `max_pieces` are kept; the return value counts every piece.
// A section tag: a line of decimal digits whose value lies from VYR_TAG_LINE_FIRST to VYR_TAG_LINE_LAST. Any other
// number ("0", "4294967295") is a data line, so a stray number never opens a section of its own that hides the lines after it.
bool vyr__read_tag_line(vyr_line_t line, uint32_t* tag);
#define VYR_TAG_LINE_FIRST 0xFFFF00u // 16776960
#define VYR_TAG_LINE_LAST 0xFFFFFFu  // 16777215: the numbers above the known tags are unknown tags
uint32_t vyr__split_line_pieces(const char* text, uint64_t length, vyr_line_pieces_t* pieces, char delimiter, uint32_t max_pieces);
uint32_t vyr__count_line_pieces(const char* text, uint64_t length, char delimiter, uint32_t limit); // the count vyr__split_line_pieces returns (at most `limit`), nothing copied
bool vyr__line_key_kind(const char* key, vyr_data_type* kind); // the context dictionary's kind of a key (vyr__get_data_type), answers remembered per thread while the dictionary stands as filled
uint32_t vyr__line_graph_index(const char* name); // vyr__get_graph_index_by_name, answers remembered per thread while the index table stands as filled
bool vyr__read_whole_i32(const char* text, int32_t* value);  // strtol base 10: the whole text, in the i32 range, no overflow
bool vyr__read_whole_u32(const char* text, uint32_t* value); // strtoul base 10: the whole text, below 2^32 (so "-5" fails)
bool vyr__read_whole_u64(const char* text, uint64_t* value); // strtoull base 10: the whole text, no overflow
bool vyr__read_whole_float(const char* text, float* value);  // strtof: the whole text, no overflow, finite
long vyr__read_leading_long(const char* text);               // strtol base 10 of the text's start; 0 when none
double vyr__read_leading_double(const char* text);           // strtod of the text's start; 0 when none

// ---- Property lines ----------------------------------------------------------------------------
void vyr__assign_property_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces, uint32_t unused); // piece 1 to the property named by piece 0
void vyr__assign_property_from_string(vyr_effect_descriptor_s* descriptor, vyr_str_t<256> key, const char* value); // typed by the dictionary, stored by the setters

// ---- Graph lines -------------------------------------------------------------------------------
void vyr__assign_graph_node_data(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);  // adds the node of a node line to the named graph
void vyr__assign_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces); // applies a graph setting line to the named graph
void vyr__assign_graph_property_values(vyr_graph_s* graph, vyr_line_pieces_t* pieces);             // the key=value pieces of a setting line, then the oscillator cache
void vyr__assign_force_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces); // setting line of a force's wave graph ("force_wave_N")
void vyr__assign_force_graph_node_data(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);  // node line of a force's wave graph

// ---- Forces, bookmarks, paths and shapes ---------------------------------------------------------
void vyr__assign_force_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces);    // fills one force slot of an emitter ("force", "force2", "force3")
void vyr__assign_bookmark_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces); // fills one bookmark slot of an effect
bool vyr__assign_path_point_line(vyr_effect_descriptor_s* descriptor, vyr_line_pieces_t* pieces); // appends x, y, z to the current path's control points; false when ignored
bool vyr__read_shape_line(const vyr_line_pieces_t* pieces, uint32_t file_version, vyr_image_data_s* shape, vyr_str_t<256>* file_name); // a zeroed record filled from a shape line; false under five pieces
bool vyr__shape_file_name_is_safe(const char* name); // a plain file name: not empty, no "/", "\\", "..", control character, and not "."
