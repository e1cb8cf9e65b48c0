// vyr_stream_s: the one growable byte buffer of the library. Every text and binary serialisation is
// written into one (library text, settings, package images, entry data) and files are read into one
// before they are parsed. Also the text splitter and the small name helpers that go with it.
//
// A text stream keeps its text NUL-terminated and counts that one NUL in `size`, so it holds
// size - 1 characters. Blocks come from vyrAllocateAligned(n, 16), are zero-filled before the old
// bytes are copied in, and are given back with vyr_Free. An operation whose allocation fails
// returns false and leaves the stream exactly as it was. Formatted text must not take its
// arguments from the stream it is appended to.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stdarg.h>
#include <stdio.h>

#include "vyr/config.h"
#include "vyr/containers.h"

struct stat;

// One line returned by ReadLine: a view into the stream, not NUL-terminated.
// The all-zero line (null pointers, length 0) means "no more text"; an empty line has start == end.
struct vyr_line_t {
    const char* start;
    const char* end;
    uint32_t length; // end - start
};

struct vyr_stream_s {
    uint32_t tag;      // VYR_STREAM_TAG on streams the library allocates on their own
    uint64_t size;     // bytes in use
    uint64_t capacity; // bytes in the data block
    uint64_t position; // where ReadLine and Read/Write continue
    char* data;        // 16-byte aligned, null until first needed

    bool Reserve(uint64_t n);                      // exactly n bytes when n > capacity; false (unchanged) when memory runs out
    void Free();                                   // returns the block; size, capacity, position 0
    bool SetText(const char* text);                // holds text + NUL; a new block (position 0) only when it does not fit
    bool Appendf(const char* format, ...);         // appends over the NUL; an empty result changes nothing (true)
    bool Appendv(const char* format, va_list args); // the same with a va_list
    bool AddLine(const char* format, ...);         // appends the text and "\n", stays NUL-terminated
    vyr_line_t ReadLine();                         // the next line without "\n" (and one "\r" before it)
    bool Read(void* out, uint64_t n);              // n bytes at the position when they lie within size; else nothing
    bool Write(const void* bytes, uint64_t n);     // n bytes at the position when they fit within size; else nothing
};

vyr_stream_s* vyr__create_stream(void);                                      // a zeroed, tagged stream of its own (vyr_Free it after Free())
void vyr__free_stream(vyr_stream_s* stream);                                  // Free() and the record itself; ignores a wrong tag
bool vyr__copy_stream(vyr_stream_s* destination, const vyr_stream_s* source); // exact-size copy, position 0
bool vyr__copy_data_to_stream(vyr_stream_s* stream, const void* bytes, uint64_t length); // the same from a byte range
bool vyr__reserve_for_writing(vyr_stream_s* stream, uint64_t n); // Reserve without zero-filling what lies past the bytes in use: for a caller that writes all n
void vyr__read_entire_file(const char* path, vyr_stream_s* stream, bool add_nul); // a regular file; unopenable or not regular: untouched; short read: emptied
FILE* vyr__open_file(const char* path, const char* mode);                    // fopen; null on failure
FILE* vyr__open_regular_file(const char* path);                              // "rb" on a regular file only (never waits on a pipe); null otherwise
// A read-only descriptor of a regular file (O_NONBLOCK set; `info` filled; O_NOFOLLOW unless
// `follow_links`), opened without waiting on a pipe; -1 when it cannot be opened or is no regular file.
int vyr__open_regular_descriptor(const char* path, bool follow_links, struct stat* info);
bool vyr__path_is_folder(const char* path);                                  // exists and is a directory

// Splits the first `length` characters at `delimiter` into 256-byte pieces appended to `pieces`.
// A delimiter only closes a piece that holds a character, NULs are skipped, empty pieces never
// appear; a piece longer than 255 characters is cut.
void vyr__split_string_stack(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter);
uint32_t vyr__split_string_bounded(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter, uint32_t max_pieces); // as the stack splitter, keeping at most max_pieces; returns every piece met
void vyr__split_string_vec(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter);

vyr_str_t<64> vyr__get_name_from_path(const char* path);                     // last "/"-separated piece, trailing "/" passed over (cut at 63); unset when none
vyr_stream_s vyr__view_stream(const char* text, uint64_t length); // a stream over text it does not own, for ReadLine; never Free it
bool vyr__line_is_uint(vyr_line_t line);                                     // at least one character, all digits
bool vyr__names_match_ignoring_case(const char* a, const char* b);           // same length, equal after ASCII lower-casing
uint32_t CountMatchingNames(const vyr_vector_t<vyr_str_t<256>>* names, const char* name); // entries equal ignoring case
