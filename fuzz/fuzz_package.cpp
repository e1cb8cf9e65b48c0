// Package opener fuzz target: opens the input as a package image, fetches every entry (whose bytes
// must be the input's bytes at the entry's offset), saves the package to memory, reopens that and
// checks that it holds the same entries with the same bytes and saves to the same bytes again.
// The same bytes as a file are listed through the inventory reader, which must name every entry of
// a package that opens. Every block taken for one input must be given back.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vyrelight.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "package fuzz: %s\n", what);
    abort();
}

// Fetches every entry; each must come back with its stated size.
void fetch_all(vyr_package_s* package) {
    for (uint32_t i = 0; i < package->entries.size(); i++) {
        vyr_package_entry_info_t* wanted = &package->entries.data[i];
        vyr_package_entry_info_t* entry = vyr__get_package_file(package, wanted->name);
        if (entry != wanted) fail("an entry cannot be found or fetched by its name");
        if (entry->data.size != entry->size) fail("a fetched entry has the wrong size");
        if (!vyr__file_exists_in_package(package, entry->name)) fail("a fetched entry does not exist");
    }
}

// Lists the entries of the input as a package file, reading only its header and inventory: a
// listing of a package that opens names each of its entries.
void list_from_file(const uint8_t* data, size_t size, vyr_package_s* opened) {
    static char path[64];
    if (!path[0]) snprintf(path, sizeof(path), "/tmp/fuzz_package_%d.vyr", (int)getpid());
    FILE* file = fopen(path, "wb");
    if (!file) return;
    const bool written = fwrite(data, 1, size, file) == size;
    fclose(file);
    if (!written) return;
    vyr_vector_t<vyr_str_t<256>> names;
    memset((void*)&names, 0, sizeof(names));
    const uint32_t result = vyr__list_package_entries(path, "", &names);
    if (opened && result == VYR_PACKAGE_OK) {
        for (const vyr_package_entry_info_t& entry : opened->entries.data) {
            bool listed = strlen(entry.name) >= 255; // a longer name is listed cut short
            for (uint32_t i = 0; i < names.size && !listed; i++) listed = strcmp(names.data[i].c_str(), entry.name) == 0;
            if (!listed) fail("an entry of an opened package is not listed");
        }
    }
    names.free();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = vyr_InitialiseVyrelightMemory(64u << 20, nullptr) != nullptr;
    if (!initialised) fail("no library memory");
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    vyr_package_s* package = vyr__create_package("");
    vyr_stream_s input;
    memset((void*)&input, 0, sizeof(input));
    if (size && !vyr__copy_data_to_stream(&input, data, size)) fail("copy");
    const uint32_t result = vyr__load_package_stream(&input, package);
    input.Free();

    list_from_file(data, size, result == VYR_PACKAGE_OK ? package : nullptr);
    if (result == VYR_PACKAGE_OK) {
        fetch_all(package);
        for (const vyr_package_entry_info_t& entry : package->entries.data) {
            if (entry.size && memcmp(entry.data.data, data + entry.offset, (size_t)entry.size) != 0) fail("entry bytes differ from the input");
        }

        vyr_stream_s* saved = vyr__save_package_memory(package);
        if (!saved) fail("an opened package cannot be saved");
        vyr_package_s* reopened = vyr__create_package("");
        if (vyr__load_package_stream(saved, reopened) != VYR_PACKAGE_OK) fail("a saved package does not open");
        if (reopened->entries.size() != package->entries.size()) fail("the reopened package has another entry count");
        if (reopened->header.library_version != package->header.library_version ||
            reopened->header.user_word != package->header.user_word) fail("header fields changed");
        fetch_all(reopened);
        for (uint32_t i = 0; i < package->entries.size(); i++) {
            const vyr_package_entry_info_t& a = package->entries.data[i];
            const vyr_package_entry_info_t& b = reopened->entries.data[i];
            if (a.name_length != b.name_length || memcmp(a.name, b.name, a.name_length) != 0) fail("entry names differ");
            if (a.size != b.size || a.offset != b.offset) fail("entry places differ");
            if (a.size && memcmp(a.data.data, b.data.data, (size_t)a.size) != 0) fail("entry bytes differ");
        }
        vyr_stream_s* again = vyr__save_package_memory(reopened);
        if (!again || again->size != saved->size || memcmp(again->data, saved->data, (size_t)saved->size) != 0) fail("saving again gives other bytes");
        vyr__free_stream(again);
        vyr__free_package(reopened);
        vyr__free_stream(saved);
    }
    vyr__free_package(package);

    if (vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block leaked");
    return 0;
}
