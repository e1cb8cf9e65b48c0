// The package in memory: creating one, adding entries, finding and fetching them, freeing it.
// Saving lives in package_write.cpp, opening and the two file readers in package_read.cpp.
//
// Entry bytes are fetched from the package's image: a package opened from a file holds the whole
// file there, read once when it was opened, so a fetch never goes back to the file and cannot see
// it changed in between.

#include "vyrelight.h"

#include <string.h>


vyr_package_s* vyr__create_package(const char* path) {
    vyr_package_s* package = (vyr_package_s*)vyrAllocate(sizeof(vyr_package_s));
    if (!package) return nullptr;
    memset((void*)package, 0, sizeof(vyr_package_s));
    package->header.magic = VYR_PACKAGE_MAGIC;
    package->header.format_version = VYR_PACKAGE_FORMAT_VERSION;
    package->header.inventory_offset = VYR_PACKAGE_HEADER_SIZE;
    package->inventory_magic = VYR_PACKAGE_INVENTORY_MAGIC;
    package->image = vyr__create_stream();
    if (!package->image || !package->path.SetText(path ? path : "")) {
        if (package->image) vyr__free_stream(package->image);
        package->path.Free();
        vyr_Free(vyrGetAllocator(), package);
        return nullptr;
    }
    package->tag = VYR_PACKAGE_TAG;
    return package;
}

void vyr__add_entry_to_package(vyr_package_s* package, vyr_package_entry_info_t entry) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG)) return;
    // The key covers the first name_length - 1 bytes; a length that overstates the name, or a
    // name without its NUL, is cut so that the stored name is always terminated.
    uint32_t characters = (uint32_t)strnlen(entry.name, VYR_PACKAGE_MAX_NAME - 1);
    if (entry.name_length != 0 && entry.name_length - 1 < characters) characters = entry.name_length - 1;
    entry.name[characters] = 0;
    entry.name_length = characters + 1;
    // The package owns the bytes from here on; offsets are assigned when it is saved.
    entry.size = entry.data.size;
    entry.offset = 0;

    const uint64_t key = vyr_Hash(&package->entries.hasher, entry.name, characters, 0);
    const uint32_t index = package->entries.GetIndex(key);
    if (index != VYR_NONE) {
        vyr_stream_s* earlier = &package->entries.data[index].data;
        if (earlier->data != entry.data.data) earlier->Free();
    }
    package->entries.SetIndex(key, entry);
}

namespace {

// Loads an entry's bytes from the image; false (data untouched) when they are not all there.
bool load_entry_from_image(vyr_package_s* package, vyr_package_entry_info_t* entry) {
    const vyr_stream_s* image = package->image;
    if (!image || !image->data) return false;
    if (entry->offset > image->size || entry->size > image->size - entry->offset) return false;
    vyr_stream_s* data = &entry->data;
    if (!data->Reserve(entry->size)) return false;
    data->position = 0;
    data->size = entry->size;
    memcpy(data->data, image->data + entry->offset, (size_t)entry->size);
    return true;
}

} // namespace

vyr_package_entry_info_t* vyr__get_package_file(vyr_package_s* package, const char* name) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG) || !name) return nullptr;
    const uint32_t index = package->entries.GetIndex(name);
    if (index == VYR_NONE) return nullptr;
    vyr_package_entry_info_t* entry = &package->entries.data[index];
    if (entry->data.size == entry->size) return entry; // loaded already; an empty entry is always ready
    return load_entry_from_image(package, entry) ? entry : nullptr;
}

bool vyr__file_exists_in_package(vyr_package_s* package, const char* name) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG) || !name) return false;
    return package->entries.GetIndex(name) != VYR_NONE;
}

void vyr__free_package(vyr_package_s* package) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG)) return;
    for (vyr_package_entry_info_t& entry : package->entries.data) entry.data.Free();
    package->entries.free();
    if (package->image) vyr__free_stream(package->image);
    package->image = nullptr;
    package->path.Free();
    package->tag = 0;
    vyr_Free(vyrGetAllocator(), package);
}
