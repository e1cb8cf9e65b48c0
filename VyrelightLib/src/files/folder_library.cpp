// Folder libraries: a folder holding "effects.txt" (the library text) and a "shapes" folder with one
// file per shape. Recognising one, checking a library path before it is opened, and reading a folder
// into an in-memory package for the one package reader of library_loader.cpp.
//
// Shape file names come from the library text, so a name that is not a plain file name (a path
// separator, "..", a control character) is refused and never opened; the file itself must be a
// regular file inside "shapes", not a link. A joined path that does not fit VYR_MAX_PATH is refused
// rather than cut (a cut path could name another file).

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight.h"
#include "files/text_tags.h"


// "%s/%s" or "%s/%s/%s" into `out`; false when it does not fit.
static bool vyr__join_path(char* out, size_t size, const char* a, const char* b, const char* c) {
    const int written = c ? snprintf(out, size, "%s/%s/%s", a, b, c) : snprintf(out, size, "%s/%s", a, b);
    return written > 0 && (size_t)written < size;
}

// Up to `length` bytes from the descriptor into `out`; the count read.
static uint64_t vyr__read_bytes(int fd, char* out, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = read(fd, out + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (uint64_t)n;
    }
    return done;
}

bool vyr__read_regular_file(const char* path, vyr_stream_s* stream, bool follow_links) {
    if (!stream) return false;
    stream->Free();
    struct stat info;
    const int fd = vyr__open_regular_descriptor(path, follow_links, &info);
    if (fd < 0) return false;
    const uint64_t length = info.st_size > 0 ? (uint64_t)info.st_size : 0;
    bool read = length > 0 && length <= VYR_MAXIMUM_BLOCK_SIZE && stream->Reserve(length);
    if (read) {
        read = vyr__read_bytes(fd, stream->data, length) == length;
        stream->size = read ? length : 0;
        stream->position = 0;
    }
    close(fd);
    if (!read) stream->Free();
    return read;
}

uint32_t vyr__folder_has_library_data(const char* folder, uint32_t* file_version, uint32_t* library_version) {
    char path[VYR_MAX_PATH];
    if (!folder || !vyr__join_path(path, sizeof(path), folder, "effects.txt", nullptr)) return VYR_LOAD_NO_EFFECTS_TEXT;
    struct stat info;
    const int fd = vyr__open_regular_descriptor(path, true, &info);
    if (fd < 0) return VYR_LOAD_NO_EFFECTS_TEXT;
    char head[256];
    const uint64_t count = vyr__read_bytes(fd, head, 255);
    close(fd);
    if (count == 0) return VYR_LOAD_NO_EFFECTS_TEXT;
    head[count] = 0;
    static const char library_key[] = "library_version=";
    static const char file_key[] = "file_version=";
    if (count < sizeof(library_key) - 1 || memcmp(head, library_key, sizeof(library_key) - 1) != 0) return VYR_LOAD_NOT_LIBRARY_TEXT;
    if (library_version) *library_version = (uint32_t)vyr__read_leading_long(head + sizeof(library_key) - 1);
    if (file_version) {
        *file_version = 0;
        const char* feed = (const char*)memchr(head, '\n', (size_t)count);
        if (feed && strncmp(feed + 1, file_key, sizeof(file_key) - 1) == 0)
            *file_version = (uint32_t)vyr__read_leading_long(feed + sizeof(file_key));
    }
    return 0;
}

uint32_t vyr_ValidateEffectPackage(const char* path) {
    if (path && vyr__path_is_folder(path)) {
        uint32_t file_version = 0;
        return vyr__folder_has_library_data(path, &file_version, nullptr);
    }
    vyr_package_s* package = vyr__create_package("");
    if (!package) return VYR_LOAD_CANNOT_READ;
    uint32_t result;
    vyr_stream_s* image = package->image;
    if (!vyr__read_regular_file(path, image, true) || image->size == 0) {
        result = VYR_LOAD_CANNOT_READ;
    } else if (image->size < VYR_PACKAGE_HEADER_SIZE) {
        result = VYR_LOAD_WRONG_SIZE;
    } else {
        uint32_t magic;
        memcpy(&magic, image->data, sizeof(magic));
        result = magic != VYR_PACKAGE_MAGIC ? VYR_LOAD_INVALID_FORMAT : vyr__load_package_stream(image, package);
        if (result == VYR_PACKAGE_OK && !vyr__file_exists_in_package(package, "data.txt")) result = VYR_LOAD_NO_DATA;
    }
    vyr__free_package(package);
    return result;
}

// Adds an entry named `name` holding `data` (taken over) to the package.
static void vyr__add_folder_entry(vyr_package_s* package, const char* name, vyr_stream_s* data) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    const size_t characters = strnlen(name, VYR_PACKAGE_MAX_NAME - 1);
    memcpy(entry.name, name, characters);
    entry.name_length = (uint32_t)characters + 1;
    entry.data = *data;
    memset((void*)data, 0, sizeof(*data));
    vyr__add_entry_to_package(package, entry);
    package->entry_count = package->entries.size();
}

// Reads the shape files the shape lines of `text` name into entries of the package; 8 when any line
// could not be served.
static uint32_t vyr__read_folder_shapes(const char* folder, const char* text, uint64_t length, vyr_package_s* package) {
    uint32_t result = 0;
    vyr_stream_s lines = vyr__view_stream(text, length);
    vyr_line_pieces_t pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    uint32_t tag = 0;
    for (vyr_line_t line = lines.ReadLine(); line.start; line = lines.ReadLine()) {
        if (vyr__read_tag_line(line, &tag)) {
            if (tag == vyr_tag_shapes_end) break;
            continue;
        }
        if (tag != vyr_tag_shapes_start) continue;
        if (vyr__split_line_pieces(line.start, line.length, &pieces, ',', VYR_MAX_LINE_PIECES) <= 5) {
            result = VYR_LOAD_SHAPE_ERROR;
            continue;
        }
        const char* name = pieces.size >= 8 ? pieces.data[7].text : pieces.data[0].text;
        // A file that an earlier line read serves this line too (the loader reads each file once).
        if (strcmp(name, "data.txt") != 0 && vyr__file_exists_in_package(package, name)) continue;
        char path[VYR_MAX_PATH];
        if (!vyr__shape_file_name_is_safe(name) || vyr__file_exists_in_package(package, name) ||
            !vyr__join_path(path, sizeof(path), folder, "shapes", name)) {
            result = VYR_LOAD_SHAPE_ERROR;
            continue;
        }
        vyr_stream_s bytes;
        memset((void*)&bytes, 0, sizeof(bytes));
        if (!vyr__read_regular_file(path, &bytes, false)) {
            result = VYR_LOAD_SHAPE_ERROR;
            continue;
        }
        vyr__add_folder_entry(package, name, &bytes);
    }
    pieces.free();
    return result;
}

uint32_t vyr__load_package_folder(const char* folder, vyr_package_s* package, bool read_shapes) {
    if (!vyr__has_tag(package, VYR_PACKAGE_TAG)) return VYR_LOAD_INCORRECT_PACKAGE;
    if (!folder || !vyr__path_is_folder(folder)) return VYR_LOAD_CANNOT_OPEN;
    const uint32_t check = vyr__folder_has_library_data(folder, &package->header.format_version, &package->header.library_version);
    if (check) return check;

    char path[VYR_MAX_PATH];
    vyr_stream_s text;
    memset((void*)&text, 0, sizeof(text));
    if (!vyr__join_path(path, sizeof(path), folder, "effects.txt", nullptr) || !vyr__read_regular_file(path, &text, true))
        return VYR_LOAD_NO_EFFECTS_TEXT;
    // The entry keeps the block; the walk below reads it in place while shape entries are added.
    const char* bytes = text.data;
    const uint64_t length = text.size;
    vyr__add_folder_entry(package, "data.txt", &text);

    uint32_t result = 0;
    if (read_shapes && length) result = vyr__read_folder_shapes(folder, bytes, length, package);
    package->flags |= VYR_PACKAGE_FROM_MEMORY;
    package->path.SetText(folder);
    return result;
}
