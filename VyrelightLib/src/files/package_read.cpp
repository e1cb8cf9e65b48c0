// Opening a package from a file or from bytes in memory, and the two readers that look into a
// package file without opening it: one entry straight into a stream, and the header's library
// version.
//
// The inventory comes from outside, so nothing read from it is trusted: the entry count is
// bounded by the bytes left for it (every entry takes at least 21), every name must end in a NUL
// inside its stated length, and every entry's bytes must lie between the header and the
// inventory, computed without overflow. Inventory fields themselves are read leniently: a field
// that does not fit before the end of the image is skipped and keeps the value it had.

#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include "vyrelight.h"

namespace {

// An entry's bytes lie in the entry area: from the end of the header to `end` (the inventory
// offset). An empty entry occupies nothing, so any offset will do for it.
bool entry_lies_within(uint64_t offset, uint64_t size, uint64_t end) {
    if (size == 0) return true;
    return offset >= VYR_PACKAGE_HEADER_SIZE && offset <= end && size <= end - offset;
}

// Forgets whatever a previous open or the caller left in the package's tables.
void clear_entries(vyr_package_s* package) {
    for (vyr_package_entry_info_t& entry : package->entries.data) entry.data.Free();
    package->entries.map.clear();
    package->entries.data.clear();
    package->inventory_magic = VYR_PACKAGE_INVENTORY_MAGIC;
    package->entry_count = 0;
}

// Reads the header and the inventory of the bytes in the package's image.
uint32_t open_image(vyr_package_s* package) {
    clear_entries(package);
    vyr_stream_s* image = package->image;
    image->position = 0;
    package->file_size = image->size;
    if (image->size == 0) return VYR_PACKAGE_CANNOT_READ;
    if (image->size < VYR_PACKAGE_HEADER_SIZE) return VYR_PACKAGE_WRONG_SIZE;

    memcpy(&package->header, image->data, VYR_PACKAGE_HEADER_SIZE);
    if (package->header.magic != VYR_PACKAGE_MAGIC) return VYR_PACKAGE_BAD_MAGIC;
    const uint64_t inventory_offset = package->header.inventory_offset;
    if (inventory_offset > image->size) return VYR_PACKAGE_NO_INVENTORY;
    if (inventory_offset < VYR_PACKAGE_HEADER_SIZE) return VYR_PACKAGE_BAD_INVENTORY;
    image->position = inventory_offset;

    image->Read(&package->inventory_magic, sizeof(uint32_t));
    if (package->inventory_magic != VYR_PACKAGE_INVENTORY_MAGIC) return VYR_PACKAGE_BAD_INVENTORY;
    image->Read(&package->entry_count, sizeof(uint32_t));
    if (package->entry_count > (image->size - image->position) / VYR_PACKAGE_MIN_INVENTORY_ENTRY) return VYR_PACKAGE_BAD_INVENTORY;

    for (uint32_t i = 0; i < package->entry_count; i++) {
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        image->Read(&entry.name_length, sizeof(uint32_t));
        if (entry.name_length == 0 || entry.name_length > VYR_PACKAGE_MAX_NAME) return VYR_PACKAGE_BAD_INVENTORY;
        image->Read(entry.name, entry.name_length);
        const size_t characters = strnlen(entry.name, entry.name_length);
        if (characters == entry.name_length) return VYR_PACKAGE_BAD_INVENTORY; // no NUL inside the name
        image->Read(&entry.size, sizeof(uint64_t));
        image->Read(&entry.offset, sizeof(uint64_t));
        if (!entry_lies_within(entry.offset, entry.size, inventory_offset)) return VYR_PACKAGE_WRONG_SIZE;
        // A later entry of the same name replaces the earlier one in its place.
        package->entries.SetIndex(vyr_Hash(&package->entries.hasher, entry.name, characters, 0), entry);
    }
    return VYR_PACKAGE_OK;
}

bool read_exact(FILE* file, void* out, size_t length) { return fread(out, 1, length, file) == length; }

// Reads the header and walks the inventory of an open package file: `visit(name, size, offset)`
// for each entry until it returns true. The inventory offset comes back in `inventory_offset`.
template <typename Visit>
uint32_t walk_inventory(FILE* file, uint64_t* inventory_offset_out, Visit visit) {
    if (fseeko(file, 0, SEEK_END) != 0) return VYR_PACKAGE_CANNOT_READ;
    const off_t end = ftello(file);
    if (end < 0) return VYR_PACKAGE_CANNOT_READ;
    const uint64_t length = (uint64_t)end;
    if (length < VYR_PACKAGE_HEADER_SIZE) return VYR_PACKAGE_WRONG_SIZE;
    vyr_package_header_s header;
    if (fseeko(file, 0, SEEK_SET) != 0 || !read_exact(file, &header, sizeof(header))) return VYR_PACKAGE_CANNOT_READ;
    if (header.magic != VYR_PACKAGE_MAGIC) return VYR_PACKAGE_BAD_MAGIC;

    const uint64_t inventory_offset = header.inventory_offset;
    *inventory_offset_out = inventory_offset;
    if (inventory_offset > length || length - inventory_offset < 8) return VYR_PACKAGE_NO_INVENTORY;
    if (inventory_offset < VYR_PACKAGE_HEADER_SIZE) return VYR_PACKAGE_BAD_INVENTORY;
    if (fseeko(file, (off_t)inventory_offset, SEEK_SET) != 0) return VYR_PACKAGE_NO_INVENTORY;
    uint32_t magic = 0, count = 0;
    if (!read_exact(file, &magic, sizeof(magic)) || !read_exact(file, &count, sizeof(count))) return VYR_PACKAGE_BAD_INVENTORY;
    if (magic != VYR_PACKAGE_INVENTORY_MAGIC) return VYR_PACKAGE_BAD_INVENTORY;
    if (count == 0) return VYR_PACKAGE_ENTRY_MISSING;

    // Every entry read takes at least 21 bytes, so a false count ends at the end of the file.
    char entry_name[VYR_PACKAGE_MAX_NAME];
    uint64_t size = 0, offset = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t name_length = 0;
        if (!read_exact(file, &name_length, sizeof(name_length))) return VYR_PACKAGE_BAD_INVENTORY;
        if (name_length == 0 || name_length > VYR_PACKAGE_MAX_NAME) return VYR_PACKAGE_BAD_INVENTORY;
        if (!read_exact(file, entry_name, name_length)) return VYR_PACKAGE_BAD_INVENTORY;
        entry_name[name_length - 1] = 0;
        if (!read_exact(file, &size, sizeof(size)) || !read_exact(file, &offset, sizeof(offset))) return VYR_PACKAGE_BAD_INVENTORY;
        if (visit(entry_name, size, offset)) return VYR_PACKAGE_OK;
    }
    return VYR_PACKAGE_ENTRY_MISSING;
}

// The body of vyr__load_file_from_package once the file is open.
uint32_t load_entry_from_file(FILE* file, const char* name, vyr_stream_s* stream) {
    uint64_t size = 0, offset = 0, inventory_offset = 0;
    const uint32_t walked = walk_inventory(file, &inventory_offset, [&](const char* entry_name, uint64_t entry_size, uint64_t entry_offset) {
        size = entry_size;
        offset = entry_offset;
        return strcmp(entry_name, name) == 0;
    });
    if (walked != VYR_PACKAGE_OK) return walked;
    if (!entry_lies_within(offset, size, inventory_offset)) return VYR_PACKAGE_WRONG_SIZE;

    stream->Free();
    if (size == 0) return VYR_PACKAGE_OK;
    if (!stream->Reserve(size)) return VYR_PACKAGE_CANNOT_READ;
    stream->size = size;
    stream->position = 0;
    if (fseeko(file, (off_t)offset, SEEK_SET) != 0 || !read_exact(file, stream->data, (size_t)size)) {
        stream->Free();
        return VYR_PACKAGE_CANNOT_READ;
    }
    return VYR_PACKAGE_OK;
}

} // namespace

uint32_t vyr__load_package_file(const char* path, vyr_package_s* package) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG) || !package->image) return VYR_PACKAGE_INVALID_HANDLE;
    package->image->Free();
    package->flags &= ~VYR_PACKAGE_FROM_MEMORY;
    // A file that cannot be opened or read leaves the image empty.
    if (path) vyr__read_entire_file(path, package->image, false);
    const uint32_t result = open_image(package);
    if (result == VYR_PACKAGE_OK && path != package->path.data && !package->path.SetText(path)) return VYR_PACKAGE_CANNOT_READ;
    return result;
}

uint32_t vyr__load_package_stream(vyr_stream_s* stream, vyr_package_s* package) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG) || !package->image) return VYR_PACKAGE_INVALID_HANDLE;
    vyr_stream_s* image = package->image;
    if (stream != image && !vyr__copy_data_to_stream(image, stream ? stream->data : nullptr, stream ? stream->size : 0)) {
        image->Free();
        return VYR_PACKAGE_CANNOT_READ;
    }
    package->flags |= VYR_PACKAGE_FROM_MEMORY;
    return open_image(package);
}

uint32_t vyr__load_file_from_package(const char* path, const char* name, vyr_stream_s* stream) {
    FILE* file = path ? vyr__open_regular_file(path) : nullptr;
    if (!file) return VYR_PACKAGE_CANNOT_OPEN;
    const uint32_t result = stream ? load_entry_from_file(file, name ? name : "", stream) : VYR_PACKAGE_CANNOT_READ;
    fclose(file);
    return result;
}

uint32_t vyr__list_package_entries(const char* path, const char* prefix, vyr_vector_t<vyr_str_t<256>>* names) {
    FILE* file = path ? vyr__open_regular_file(path) : nullptr;
    if (!file) return VYR_PACKAGE_CANNOT_OPEN;
    const size_t prefix_length = prefix ? strlen(prefix) : 0;
    uint64_t inventory_offset = 0;
    uint32_t result = walk_inventory(file, &inventory_offset, [&](const char* entry_name, uint64_t, uint64_t) {
        if (names && strncmp(entry_name, prefix ? prefix : "", prefix_length) == 0) names->push_back(vyr_str_t<256>(entry_name));
        return false;
    });
    fclose(file);
    return result == VYR_PACKAGE_ENTRY_MISSING ? VYR_PACKAGE_OK : result; // the walk ran to the end
}

uint32_t vyr__read_package_library_version(const char* path, uint32_t* version) {
    if (version) *version = 0;
    FILE* file = path ? vyr__open_regular_file(path) : nullptr;
    if (!file) return VYR_PACKAGE_CANNOT_OPEN;
    vyr_package_header_s header;
    const bool whole = read_exact(file, &header, sizeof(header));
    fclose(file);
    if (!whole) return VYR_PACKAGE_WRONG_SIZE;
    if (header.magic != VYR_PACKAGE_MAGIC) return VYR_PACKAGE_BAD_MAGIC;
    if (version) *version = header.library_version;
    return VYR_PACKAGE_OK;
}
