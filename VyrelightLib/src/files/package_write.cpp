// Saving a package, to its path or to a stream: the same bytes either way. Offsets are assigned
// afresh on every save (entries back to back from offset 64 in entry order), then the header, the
// entries' bytes and the inventory are written. The disk form goes through a sibling temporary
// file that replaces the target only once every byte is written and synced.

#include <string.h>

#include "vyrelight.h"

namespace {

// Where the bytes go: the memory stream (sized beforehand) or the temporary file.
struct package_writer {
    vyr_stream_s* stream;
    vyr_safe_file_s* file;

    bool put(const void* bytes, uint64_t length) {
        if (length == 0) return true;
        if (stream) return stream->Write(bytes, length);
        return vyr__safe_file_write(file, bytes, (size_t)length);
    }
    bool put_u32(uint32_t value) { return put(&value, sizeof(value)); }
    bool put_u64(uint64_t value) { return put(&value, sizeof(value)); }
};

bool package_is_usable(const vyr_package_s* package) {
    return vyr__has_tag(package, VYR_PACKAGE_TAG) && package->header.magic == VYR_PACKAGE_MAGIC &&
           package->inventory_magic == VYR_PACKAGE_INVENTORY_MAGIC;
}

// Gives every entry its offset and size, sets the inventory offset and the count, and returns the
// size of the whole file. An entry of an opened package that was never fetched is loaded first,
// so that saving keeps its bytes; false when that fails.
bool lay_out_package(vyr_package_s* package, uint64_t* file_size) {
    uint64_t running = VYR_PACKAGE_HEADER_SIZE;
    uint64_t inventory_size = 8;
    for (vyr_package_entry_info_t& entry : package->entries.data) {
        if (!entry.data.data && entry.size != 0 && vyr__get_package_file(package, entry.name) != &entry) return false;
        entry.offset = running;
        entry.size = entry.data.size;
        running += entry.size;
        inventory_size += (uint64_t)entry.name_length + 20;
    }
    package->header.inventory_offset = running;
    package->entry_count = package->entries.size();
    *file_size = running + inventory_size;
    return true;
}

bool write_package(const vyr_package_s* package, package_writer* out) {
    bool ok = out->put(&package->header, sizeof(package->header));
    for (const vyr_package_entry_info_t& entry : package->entries.data) ok = ok && out->put(entry.data.data, entry.size);
    ok = ok && out->put_u32(package->inventory_magic) && out->put_u32(package->entry_count);
    for (const vyr_package_entry_info_t& entry : package->entries.data) {
        ok = ok && out->put_u32(entry.name_length) && out->put(entry.name, entry.name_length) &&
             out->put_u64(entry.size) && out->put_u64(entry.offset);
    }
    return ok;
}

} // namespace

bool vyr__save_package_disk(vyr_package_s* package) {
    if (!package_is_usable(package)) return false;
    if (!package->path.data || package->path.data[0] == 0) return false;
    uint64_t file_size = 0;
    if (!lay_out_package(package, &file_size)) return false;

    vyr_safe_file_s file;
    if (!vyr__safe_file_begin(&file, package->path.data)) return false;
    package_writer out = {nullptr, &file};
    if (!write_package(package, &out)) {
        vyr__safe_file_abandon(&file);
        return false;
    }
    return vyr__safe_file_commit(&file);
}

vyr_stream_s* vyr__save_package_memory(vyr_package_s* package) {
    if (!package_is_usable(package)) return nullptr;
    uint64_t file_size = 0;
    if (!lay_out_package(package, &file_size)) return nullptr;

    vyr_stream_s* stream = vyr__create_stream();
    if (!stream) return nullptr;
    // Every byte of the block is written below (the position is checked to reach its end).
    if (!vyr__reserve_for_writing(stream, file_size)) {
        vyr__free_stream(stream);
        return nullptr;
    }
    stream->size = file_size;
    stream->position = 0;
    package_writer out = {stream, nullptr};
    const bool written = write_package(package, &out) && stream->position == file_size;
    VYR_ASSERT(written);
    if (!written) {
        vyr__free_stream(stream);
        return nullptr;
    }
    stream->position = 0;
    return stream;
}
