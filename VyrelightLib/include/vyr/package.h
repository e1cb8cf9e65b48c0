// The package container: one file of named byte entries, like an archive without compression.
// Saved effect libraries, recovery files, sprite-data files and the editor's resource package all
// have this form.
//
// File layout (little-endian, offsets from the start of the file):
//   0    the 64-byte header (vyr_package_header_s)
//   64   the bytes of every entry in entry order, back to back (an empty entry occupies nothing)
//   inv  the inventory, at the header's inventory offset, ending the file:
//        "INV!", u32 entry count, then per entry: u32 name length (NUL included), the name with
//        its NUL, u64 size, u64 offset (size before offset).
//
// In memory an entry's bytes are loaded on first request (vyr__get_package_file) and stay until
// the package is freed. A package belongs to one thread at a time: even lookups write its hasher.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

#include <bit>

#include "vyr/config.h"
#include "vyr/containers.h"
#include "vyr/stream.h"

#define VYR_PACKAGE_MAGIC 0x21525956u           // "VYR!" read as a little-endian u32
#define VYR_PACKAGE_INVENTORY_MAGIC 0x21564E49u // "INV!" read as a little-endian u32
#define VYR_PACKAGE_FORMAT_VERSION 6u           // written by vyr__create_package; not examined when opening
#define VYR_PACKAGE_HEADER_SIZE 64u
#define VYR_PACKAGE_MAX_NAME 512u               // bytes of an entry name, NUL included
#define VYR_PACKAGE_MIN_INVENTORY_ENTRY 21u     // u32 name length + at least one name byte + u64 size + u64 offset
#define VYR_PACKAGE_FROM_MEMORY 0x1u            // package flag: opened from bytes in memory, no file behind it

// Results of the package readers: one of the library's file result flags, 0 for success.
#define VYR_PACKAGE_OK 0u
#define VYR_PACKAGE_INVALID_HANDLE 1u     // not a package made by vyr__create_package ("Incorrect package format")
#define VYR_PACKAGE_ENTRY_MISSING 2u      // the entry is not there, or the inventory is empty ("Data could not be loaded")
#define VYR_PACKAGE_CANNOT_OPEN 32u       // the file cannot be opened ("Unable to open file")
#define VYR_PACKAGE_CANNOT_READ 64u       // the file cannot be read or is empty, or an entry's bytes cannot be read ("Unable to read file")
#define VYR_PACKAGE_WRONG_SIZE 128u       // shorter than the header, or an entry's bytes lie outside the entry area ("Wrong file size")
#define VYR_PACKAGE_BAD_MAGIC 256u        // the header does not begin "VYR!" ("Invalid format")
#define VYR_PACKAGE_NO_INVENTORY 512u     // the inventory offset lies past the end of the file ("No inventory for the package was found")
#define VYR_PACKAGE_BAD_INVENTORY 1024u   // wrong inventory magic, impossible count or malformed name ("Invalid inventory")

// Fields are read and written in host order.
static_assert(std::endian::native == std::endian::little, "package fields are little-endian, as the host must be");

// The 64 header bytes exactly as they stand in the file.
struct vyr_package_header_s {
    uint32_t magic;             // VYR_PACKAGE_MAGIC
    uint32_t format_version;    // VYR_PACKAGE_FORMAT_VERSION in a new package
    uint32_t reserved;          // 0
    uint32_t library_version;   // set by whoever builds the package (the effect library's version)
    uint64_t inventory_offset;  // 64 + the sum of the entry sizes
    uint64_t user_word;         // free for the writer (the sprite-data writer keeps its row size here); 0 unless set
    uint8_t reserved_tail[32];  // 0 in a new package
};

static_assert(sizeof(vyr_package_header_s) == 64, "the package header is 64 bytes");
static_assert(offsetof(vyr_package_header_s, magic) == 0, "header magic at 0");
static_assert(offsetof(vyr_package_header_s, format_version) == 4, "format version at 4");
static_assert(offsetof(vyr_package_header_s, reserved) == 8, "reserved word at 8");
static_assert(offsetof(vyr_package_header_s, library_version) == 12, "library version at 12");
static_assert(offsetof(vyr_package_header_s, inventory_offset) == 16, "inventory offset at 16");
static_assert(offsetof(vyr_package_header_s, user_word) == 24, "user word at 24");
static_assert(offsetof(vyr_package_header_s, reserved_tail) == 32, "reserved bytes from 32");

// One entry. Handed by value to vyr__add_entry_to_package, which takes over `data`.
struct vyr_package_entry_info_t {
    char name[VYR_PACKAGE_MAX_NAME]; // NUL-terminated; compared exactly (case matters)
    uint32_t name_length;            // characters of the name + 1
    uint64_t offset;                 // of the entry's bytes in the file
    uint64_t size;                   // of the entry's bytes
    vyr_stream_s data;               // the entry's bytes once added or loaded; empty until then
};

struct vyr_package_s {
    uint32_t tag;                                        // VYR_PACKAGE_TAG
    vyr_stream_s path;                                   // the file path as text
    vyr_package_header_s header;
    uint32_t inventory_magic;                            // VYR_PACKAGE_INVENTORY_MAGIC
    uint32_t entry_count;                                // as read when opening; the number of entries once saved
    vyr_storage_map_t<vyr_package_entry_info_t> entries; // keyed by XXH64 (seed 0) of the name's characters, in order of first addition
    uint64_t file_size;                                  // bytes of the opened file or image
    vyr_stream_s* image;                                 // the whole opened file or memory image; empty in a new package
    uint32_t flags;                                      // VYR_PACKAGE_FROM_MEMORY
};

// Building and saving.
vyr_package_s* vyr__create_package(const char* path);                             // a new empty package for the path (null or "" gives a scratch package); null when memory runs out
void vyr__add_entry_to_package(vyr_package_s* package, vyr_package_entry_info_t entry); // takes over entry.data; a name already there is replaced in place and its old data freed
bool vyr__save_package_disk(vyr_package_s* package);                               // writes the package to its path through a temporary file; false (old file intact) on any failure
vyr_stream_s* vyr__save_package_memory(vyr_package_s* package);                    // the file's bytes in a new tagged stream of exactly their size; null when unusable
void vyr__free_package(vyr_package_s* package);                                    // every entry's data, the tables, the image, the path and the package

// Opening and reading. Opening checks the header, the inventory and that every entry's bytes
// lie between the header and the inventory; a package that failed to open must still be freed.
uint32_t vyr__load_package_file(const char* path, vyr_package_s* package);         // reads the whole file into the image and opens it; a result code
uint32_t vyr__load_package_stream(vyr_stream_s* stream, vyr_package_s* package);   // copies the bytes into the image (unless it is the image) and opens them; a result code
vyr_package_entry_info_t* vyr__get_package_file(vyr_package_s* package, const char* name); // the entry with its bytes loaded; null when absent or unreadable (a later call tries again)
bool vyr__file_exists_in_package(vyr_package_s* package, const char* name);        // an entry of that exact name exists
uint32_t vyr__load_file_from_package(const char* path, const char* name, vyr_stream_s* stream); // one entry straight from a package file into the stream; a result code
uint32_t vyr__list_package_entries(const char* path, const char* prefix, vyr_vector_t<vyr_str_t<256>>* names); // appends the names of the file's entries that begin with the prefix, reading only the header and inventory; a result code
uint32_t vyr__read_package_library_version(const char* path, uint32_t* version);    // the header's library version (0 unless the header is valid); a result code
