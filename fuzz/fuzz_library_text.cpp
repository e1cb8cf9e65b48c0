// Library text fuzz target. The first byte chooses the form of the rest:
// - bit 0 clear: the rest is the library text, stored as "data.txt" of a package (with two small
//   shape files beside it) whose header carries the file version of bits 1-3;
// - bit 0 set: the rest is a whole package image.
// The package is loaded from memory with a shape loader that accepts every other shape, and the
// loaded library must pass the tree and value checks; every block must be given back.

#include <stdint.h>
#include <string.h>

#include "support/vyr/library_fuzz_support.h"

namespace {

void accept_some(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    (void)name;
    (void)data;
    if (size % 2 == 0) vyr_SetImagePointer(image, user_data);
}

void add_entry(vyr_package_s* package, const char* name, const void* bytes, size_t size) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    strcpy(entry.name, name);
    entry.name_length = (uint32_t)strlen(name) + 1;
    vyr__copy_data_to_stream(&entry.data, bytes, size);
    vyr__add_entry_to_package(package, entry);
}

// A package image holding the text and two shape files, in a new stream (null without memory).
vyr_stream_s* text_package(const uint8_t* text, size_t size, uint32_t file_version) {
    vyr_package_s* package = vyr__create_package("");
    if (!package) return nullptr;
    add_entry(package, "data.txt", text, size);
    static const char png[] = "\x89PNG\r\n\x1a\nshape";
    add_entry(package, "s", png, sizeof(png) - 1);
    add_entry(package, "t.png", "tt", 2);
    package->header.format_version = file_version;
    vyr_stream_s* image = vyr__save_package_memory(package);
    vyr__free_package(package);
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_kit::StartContext();
    if (size == 0 || size > (1u << 20)) return 0;
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    int host_image = 0;

    vyr_library_s* library = nullptr;
    if (data[0] & 1) {
        library = vyr_LoadEffectLibraryFromMemory(data + 1, (uint32_t)(size - 1), accept_some, nullptr, &host_image);
    } else {
        vyr_stream_s* image = text_package(data + 1, size - 1, (data[0] >> 1) & 7);
        if (!image) test_kit::Fail("no package image");
        library = vyr_LoadEffectLibraryFromMemory(image->data, (uint32_t)image->size, accept_some, nullptr, &host_image);
        vyr__free_stream(image);
    }
    test_kit::CheckLibrary(library);
    test_kit::FreeAndCheck(library, blocks_before);
    return 0;
}
