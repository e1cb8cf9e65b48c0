// The key=value data file and its type dictionary. A data file holds one setting per line, the
// key, "=" and the value; in memory it is a store, a vyr_storage_map_t<vyr_data_entry_s> keyed by
// the XXH64 (seed 0) of the key. The file does not say what kind a value is: the dictionary does,
// and a line whose key the dictionary does not know is skipped. The editor's "config.cfg" is such a
// file; the property lines of the library and sprite-data texts are typed by the same dictionary.
//
// Limits: keys hold at most 63 characters, text values at most 4095 (a path as long as the system
// takes, PATH_MAX with its NUL). The writer puts every entry on a line of its own whatever its
// length; the reader takes a line of up to 4160 characters (the longest the writer writes, plus a
// carriage return) and drops the rest of a longer line. Numbers
// are read and written in the "C" locale whatever locale the process has set.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"
#include "vyr/color.h"
#include "vyr/containers.h"

struct vyr_stream_s;

#define VYR_DATA_KEY_CHARACTERS 63   // longest key
#define VYR_DATA_TEXT_CHARACTERS 4095 // longest text value: a whole path (PATH_MAX bytes with the NUL)
#define VYR_DATA_LINE_CHARACTERS (VYR_DATA_KEY_CHARACTERS + 1 + VYR_DATA_TEXT_CHARACTERS + 1) // key "=" value "\r"
#define VYR_DATA_DICTIONARY_KEYS 354 // keys vyr__initialise_dictionary enters

// The kind of a typed value, with the form in which it is written.
enum vyr_data_type : uint32_t {
    vyr_data_type_text = 0,            // the characters unchanged
    vyr_data_type_int = 1,             // signed 32-bit, "%i"
    vyr_data_type_uint = 2,            // unsigned 32-bit, "%u"
    vyr_data_type_float = 3,           // 32-bit float, "%f"
    vyr_data_type_unused = 4,          // no key has it
    vyr_data_type_bool = 5,            // "%i" of 0 or 1; any value other than 0 reads as true
    vyr_data_type_color = 6,           // packed vyr_rgba8_s as an unsigned decimal
    vyr_data_type_u64 = 7,             // hashes of shapes, paired emitters and paths, "%llu"
    vyr_data_type_vec3 = 8,            // "%f,%f,%f"
    vyr_data_type_vec2 = 9,            // "%f,%f"
    vyr_data_type_graph_node = 10,     // one node line of a property graph
    vyr_data_type_transform_node = 11, // one node line of a transform graph
};

// One typed value of a store. Only the fields the kind names carry meaning.
struct vyr_data_entry_s {
    vyr_data_type kind;
    vyr_str_t<64> key;         // at most 63 characters
    vyr_str_t<VYR_DATA_TEXT_CHARACTERS + 1> text_value; // kind 0: at most 4095 characters; empty (length 0) for other kinds
    int32_t signed_value;      // kind 1: the value; kind 5: 0 or 1; kind 6: the packed colour
    uint32_t color_value;      // kind 6: the packed colour
    bool flag_value;           // kind 5: the value; kinds 1 and 6: value not zero
    float float_value;         // kind 3: the value
};

// Maps every known key to its kind; keyed like a store.
struct vyr_data_types_dictionary_s {
    uint32_t initialised; // 1 once vyr__initialise_dictionary has filled it
    vyr_storage_map_t<vyr_data_type> kinds;
};

// ------------------------------------------------------------------------------------------------
// The dictionary
// ------------------------------------------------------------------------------------------------

void vyr__initialise_dictionary(vyr_data_types_dictionary_s* dictionary); // empties the key map (keeping its memory), enters the 354 keys, sets initialised
void vyr__free_dictionary(vyr_data_types_dictionary_s* dictionary);       // returns the key map's memory; not initialised afterwards
bool vyr__get_data_type(vyr_data_types_dictionary_s* dictionary, const char* key, size_t length, vyr_data_type* kind); // kind of the key's first length characters; false when unknown; safe from several threads
vyr_data_types_dictionary_s* vyr__context_dictionary(void); // the current context's dictionary, filled once (under a lock) on first use; null without a context

// ------------------------------------------------------------------------------------------------
// Values of a store. Every add builds a whole entry and stores it over the key's entry (kind
// included, position kept) or at the end. A key that is empty, longer than 63 characters or holds
// "=", a line feed or a carriage return could not be written back and is refused (false).
// ------------------------------------------------------------------------------------------------

bool vyr__has_data_value(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key);                        // the store holds the key
bool vyr__add_data_value_str(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, const char* text);  // kind 0; cut at 4095 characters, trailing line feeds and carriage returns dropped
bool vyr__add_data_value_int(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, int value);         // kind 1; flag = value not zero
bool vyr__add_color_value(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, vyr_rgba8_s color);    // kind 6; colour and signed value packed, flag = not zero
bool vyr__add_data_value_bool(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, bool value);       // kind 5; signed value 0 or 1
bool vyr__add_data_value_float(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, float value);     // kind 3
const char* vyr__get_data_str_value(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key); // the entry's text, valid until a new key is added; "" when absent
uint32_t vyr__get_data_color_value(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key);  // the packed colour; 0 when absent
float vyr__get_data_float_value(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key);     // the float; 0 when absent

// ------------------------------------------------------------------------------------------------
// Reading. A line is cut at its line feed; a carriage return right before the line feed belongs to
// the line ending. The line is split at "=" like the text splitter does (a "=" ends a piece only
// when the piece holds a character, NULs are skipped, no empty pieces), and it is used only when it
// makes exactly two pieces, a key the dictionary knows and a value. Kinds 0, 1, 3, 5 and 6 are
// read (text, strtol, strtod, strtol, strtoul, all base 10 in the "C" locale); other kinds, unknown
// keys, text values of nothing but carriage returns and lines of any other shape are skipped. Only
// the first 4160 characters of a longer line are read; the rest of it, up to its line feed, is
// dropped, so no part of a long value is ever read as a setting of its own.
// ------------------------------------------------------------------------------------------------

// Takes the text in pieces of any size (a file read in blocks) and reads each line as it ends.
struct vyr_data_reader_s {
    vyr_data_types_dictionary_s* dictionary;
    vyr_storage_map_t<vyr_data_entry_s>* store;
    uint32_t length; // characters of the current line kept so far (at most VYR_DATA_LINE_CHARACTERS)
    char line[VYR_DATA_LINE_CHARACTERS];
};

void vyr__data_reader_begin(vyr_data_reader_s* reader, vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store); // no line pending
void vyr__data_reader_add(vyr_data_reader_s* reader, const char* bytes, size_t length); // reads every line the bytes end
void vyr__data_reader_end(vyr_data_reader_s* reader);                                    // reads a last line that has no line feed
void vyr__parse_data_line(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* line, size_t length); // one line without its line feed (at most 4160 characters are looked at)
void vyr__parse_data_text(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* text, size_t length); // a whole text, line by line
bool vyr__load_data_file(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* path); // false when the file cannot be opened (store unchanged) or a read fails

// ------------------------------------------------------------------------------------------------
// Writing: one line per entry in store order, the key, "=", the value and "\n", with no limit on
// the line; text values are written character for character up to a line feed they may hold, so
// every entry stays on its own line. Entries of kinds other than 0, 1, 3, 5 and 6, and entries whose
// key could not be read back, are left out.
// ------------------------------------------------------------------------------------------------

bool vyr__write_data_text(vyr_storage_map_t<vyr_data_entry_s>* store, vyr_stream_s* stream); // appends the file's text; false when memory runs out
bool vyr__save_data_file(vyr_storage_map_t<vyr_data_entry_s>* store, const char* path);      // safe save; false (old file intact) on any failure
