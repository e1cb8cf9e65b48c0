// Loading effect libraries: a package file (".vyr"), a package image in memory, or a library folder
// ("effects.txt" and a "shapes" folder) read into an in-memory package first. One reader walks the
// library text ("data.txt" of the package) line by line and builds the library's tree.
//
// ================================================================================================
// The library text this reader accepts
// ================================================================================================
// Lines end in a line feed (a carriage return before it is dropped). A line of decimal digits only,
// whose value lies from 16776960 to 16777215, is a section tag; any other line (an empty one, and a
// stray number such as "0" too) is a data line of the section last opened. Data lines split at "="
// into exactly two pieces are key=value lines; all others split at ",". A data line of fewer than
// two pieces is skipped and sets flag 0x10.
//
//   library_version=<u32>          first line; read from the first line only
//   file_version=<u32>             (the file version itself comes from the package header, or for
//                                  a folder from this second line of "effects.txt")
//   16776966                       shapes: "name,index,frames,width,height[,format[,key[,file]]]";
//                                  the file (else the name) is the package entry, or in a folder
//                                  a plain file name inside "shapes" (no "/", "\", "..")
//   16776967
//   <root item>...                 effects and folders, in order
//   16776972                       end of the library; nothing after it is read
//
// Folder:      16776973, "name=<name>", then its items (effects and folders), then 16776974.
//              A folder inside a folder is that folder's child; folders nest to any depth the
//              stack allows (VYR_MAX_READ_DEPTH open descriptors).
// Effect:      16776960, "name=<name>", property lines, then in any order the sections
//              16777003 bookmark lines 16777004, 16776964 graph node lines 16776965,
//              16776987 graph setting lines 16776988, 16776968 sprite-sheet and sprite-data
//              property lines 16776969, 16776975 preview-camera property lines 16776976;
//              then its emitters and ribbon emitters; then 16776961.
// Emitter:     16776962, "name=<name>", property lines (path property lines included),
//              16776989 path points 16776990, 16776995 force lines 16776996,
//              16776997 force graph node lines 16776998, 16776999 force graph setting lines 16777000,
//              16776964 ... 16776965, 16776987 ... 16776988, then its sub-effects, then 16776963.
// Ribbon:      16776985, "name=<name>", property lines, path points, optionally the morph path
//              16777001 (its path property lines and path points) 16777002, graph node and setting
//              sections, then its sub-effects, then 16776986.
// Sub-effect:  an effect section (same form as above) standing inside an emitter or ribbon-emitter
//              section, after that emitter's own sections and right before its end tag. It becomes a
//              child of that emitter. A sub-effect whose section holds a global graph node or setting
//              line keeps global graphs of its own; one whose section holds none shares the global
//              graph list of the effect at the top of its chain (the writer leaves the lines out for
//              such a sub-effect). Its transform graphs, bookmarks, settings and emitters are its own.
// Property lines are read only while the last tag read is a start tag (16776960, 16776962,
// 16776973, 16776985), 16776968, 16776975 or 16777001: a descriptor's name and property lines come
// right after its start tag, before any other tag. Data lines under a tag that takes none (16776965,
// 16776969, any end tag, an unknown number, ...), and before the first tag any line but the two
// first ones, are not used and set flag 0x10. Numbers are decimal in the "C" locale, reals as
// printf's "%f" writes them.
//
// Nothing is left out unsaid. The load report (vyr_DescribeLibraryLoad) counts the lines that were
// not used, and names, with flag 0x80000, every item the load leaves out: a shape whose line is
// damaged or whose file is not in the package (or the folder's "shapes"), an emitter whose shape the
// library does not hold, a descriptor dropped for its structure (below), and each shape, effect,
// emitter and folder after the end tag or past the reading limits.
//
// Structure the reader refuses, never taking from an empty stack or attaching to a missing parent:
// - an end tag that does not match the open descriptor is ignored (flag 0x10);
// - an effect start while an effect is the open descriptor opens nothing (older files);
// - an emitter or ribbon emitter whose enclosing descriptor is not an effect is read and then
//   dropped at its end tag (named in the report);
// - a folder opened inside an effect or emitter lands at the root;
// - descriptors still open when the text ends, or a text without the end tag 16776972, set 0x10
//   and the open descriptors are freed (and named in the report);
// - more than VYR_MAX_READ_DEPTH open descriptors, or more than VYR_MAX_READ_DESCRIPTORS
//   descriptors in all, stop the reading (flag 0x10; the rest named in the report).
// ================================================================================================
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/library.h"
#include "vyr/package.h"

// Result flags of a load (u32, ORed; 0 is success), kept as the library's error status.
#define VYR_LOAD_INCORRECT_PACKAGE 0x1u      // "Incorrect package format"
#define VYR_LOAD_NO_DATA 0x2u                // "Data could not be loaded": no "data.txt"
#define VYR_LOAD_SHAPE_ERROR 0x8u            // "Error loading shapes": a folder shape line could not be served
#define VYR_LOAD_SOME_DATA_NOT_LOADED 0x10u  // "Some data not loaded"
#define VYR_LOAD_CANNOT_OPEN 0x20u           // "Unable to open file": a folder that cannot be examined
#define VYR_LOAD_CANNOT_READ 0x40u           // "Unable to read file": missing, unreadable or empty
#define VYR_LOAD_WRONG_SIZE 0x80u            // "Wrong file size": shorter than the package header
#define VYR_LOAD_INVALID_FORMAT 0x100u       // "Invalid format": no "VYR!"
#define VYR_LOAD_CONVERTED 0x800u            // written with file version 5 or older; converted
#define VYR_LOAD_SHAPE_NOT_SUPPLIED 0x8000u  // the shape loader left a shape without its image
#define VYR_LOAD_NO_EFFECTS_TEXT 0x10000u    // a folder without a readable, non-empty "effects.txt"
#define VYR_LOAD_NOT_LIBRARY_TEXT 0x20000u   // "effects.txt" does not begin with "library_version="
#define VYR_LOAD_SHAPES_CHANGED 0x40000u     // shape files changed since the save; references moved
#define VYR_LOAD_CONTENT_NOT_LOADED 0x80000u // "Effects, emitters or shapes not loaded": each named in the load report (0x10 is set too)
#define VYR_LOAD_STOPPING_BITS 0xFE1u        // package results after which the text is not read

// What a load left out of the library (VYR_LOAD_CONTENT_NOT_LOADED), and why: load_report.h.

#define VYR_MAX_READ_DEPTH 64                // descriptors open at once while reading
#define VYR_MAX_READ_DESCRIPTORS 65536       // descriptors one load creates at most

// Called once per shape line whose file is found, with the record filled from the line and the file
// (the key is the XXH64 of the bytes). It must set the record's image pointer (vyr_SetImagePointer)
// when it accepts the shape; the record is copied into the library afterwards.
typedef void (*vyr_shape_loader_callback)(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data);

// ---- Internal loaders --------------------------------------------------------------------------
uint32_t vyr__load_effect_library_package(vyr_package_s* package, vyr_library_s* library, vyr_shape_loader_callback shape_loader,
                                          vyr_uv_lookup_callback uv_lookup, void* user_data, bool register_shapes_only); // reads "data.txt" into the library; result flags; never frees the package
uint32_t vyr__folder_has_library_data(const char* folder, uint32_t* file_version, uint32_t* library_version); // 0, 0x10000 or 0x20000; either output may be null
uint32_t vyr__load_package_folder(const char* folder, vyr_package_s* package, bool read_shapes); // "effects.txt" as "data.txt" and the shape files as entries; 32, the folder check's result, or 0 / 8
bool vyr__read_regular_file(const char* path, vyr_stream_s* stream, bool follow_links); // a whole regular file (never a device or pipe); false (stream emptied) when nothing was read
bool vyr__package_entry_bytes(vyr_package_s* package, const char* name, const char** bytes, uint64_t* size); // an entry's bytes in place (its own data or the package image); false when absent

// ---- The load report (what a load left out) ------------------------------------------------------
void vyr__clear_load_report(vyr_library_s* library);
// One item left out; listed while there is room, counted always.
void vyr__report_unloaded(vyr_library_s* library, uint32_t kind, uint32_t reason, uint32_t line, const char* name, const char* place);
void vyr__report_unread_line(vyr_library_s* library, uint32_t line); // one line of the text reached but not used
