// vyr_stream_s: its members (reserve, text, formatted appends and lines, line reading, bounded byte
// reads and writes), streams of their own, copies, reading a whole file, and opening a file.
//
// Every block comes from vyrAllocateAligned(n, 16): the old bytes copied in, the rest zero-filled. A
// new block is always taken before the old one is given back, so a failed allocation leaves the
// stream exactly as it was and the operation returns false.

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight.h"

// A zeroed block of `size` bytes (at least 1) holding the first `keep` bytes of `old`; null when
// memory runs out.
static char* vyr__stream_block(uint64_t size, const char* old, uint64_t keep) {
    if (size == 0) size = 1;
    if (size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    char* block = (char*)vyrAllocateAligned((size_t)size, 16);
    if (!block) return nullptr;
    const uint64_t kept = old && keep ? (keep < size ? keep : size) : 0;
    if (kept) memcpy(block, old, (size_t)kept);
    memset(block + kept, 0, (size_t)(size - kept));
    return block;
}

static void vyr__stream_release(char* block) {
    if (block) vyr_Free(vyrGetAllocator(), block);
}

// Gives back the stream's block and takes `block` of `capacity` bytes in its place.
static void vyr__stream_adopt(vyr_stream_s* stream, char* block, uint64_t capacity) {
    vyr__stream_release(stream->data);
    stream->data = block;
    stream->capacity = capacity;
}

// The bytes in use that the block really holds (a caller may have set size past the capacity).
static uint64_t vyr__stream_in_use(const vyr_stream_s* stream) {
    return stream->size < stream->capacity ? stream->size : stream->capacity;
}

// ------------------------------------------------------------------------------------------------
// Members
// ------------------------------------------------------------------------------------------------

bool vyr_stream_s::Reserve(uint64_t n) {
    if (n <= capacity) return true;
    char* block = vyr__stream_block(n, data, vyr__stream_in_use(this));
    if (!block) return false;
    vyr__stream_adopt(this, block, n);
    return true;
}

bool vyr__reserve_for_writing(vyr_stream_s* stream, uint64_t n) {
    if (!stream) return false;
    if (n <= stream->capacity) return true;
    if (n > VYR_MAXIMUM_BLOCK_SIZE) return false;
    const uint64_t keep = vyr__stream_in_use(stream);
    char* block = (char*)vyrAllocateAligned((size_t)(n ? n : 1), 16);
    if (!block) return false;
    if (stream->data && keep) memcpy(block, stream->data, (size_t)keep);
    vyr__stream_adopt(stream, block, n);
    return true;
}

void vyr_stream_s::Free() {
    vyr__stream_release(data);
    data = nullptr;
    size = 0;
    capacity = 0;
    position = 0;
}

bool vyr_stream_s::SetText(const char* text) {
    if (!text) text = "";
    uint64_t needed = (uint64_t)strlen(text) + 1;
    if (capacity < needed) {
        // The text may live in the old block: it is copied before that block is given back.
        char* block = vyr__stream_block(needed, text, needed);
        if (!block) return false;
        vyr__stream_adopt(this, block, needed);
        position = 0;
    } else {
        memmove(data, text, (size_t)needed);
    }
    size = needed;
    return true;
}

// Appends the formatted text over the terminating NUL, and a line feed after it when `line` is set.
// An empty stream counts as holding just its NUL. The block grows to capacity + the new size when
// the capacity is not above base + characters; the text is formatted into the new block before the
// old one is freed, so arguments that point into the old block stay readable.
static bool vyr__stream_append(vyr_stream_s* stream, bool line, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int measured = vyr_FormatString(nullptr, 0, format, measure);
    va_end(measure);
    uint64_t characters = measured > 0 ? (uint64_t)measured : 0;
    if (characters == 0 && !line) return true; // nothing to append: the stream is left alone

    uint64_t base = stream->size ? stream->size : 1;
    uint64_t new_size = base + characters + (line ? 1 : 0);
    char* target = stream->data;
    uint64_t new_capacity = stream->capacity;
    if (!target || stream->capacity <= base + characters) {
        new_capacity = stream->capacity + base + characters;
        if (new_capacity < new_size) new_capacity = new_size;
        target = vyr__stream_block(new_capacity, stream->data, vyr__stream_in_use(stream));
        if (!target) return false;
    }

    char* at = target + base - 1;
    int written = characters ? vyr_FormatString(at, (size_t)characters + 1, format, args) : 0;
    if (written < 0) written = 0;
    if ((uint64_t)written < characters) { // the second pass came out shorter: count what stands
        characters = (uint64_t)written;
        new_size = base + characters + (line ? 1 : 0);
    }
    if (line) at[characters] = '\n';
    target[new_size - 1] = 0;

    if (target != stream->data) vyr__stream_adopt(stream, target, new_capacity);
    stream->size = new_size;
    return true;
}

bool vyr_stream_s::Appendf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool appended = vyr__stream_append(this, false, format, args);
    va_end(args);
    return appended;
}

bool vyr_stream_s::Appendv(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    bool appended = vyr__stream_append(this, false, format, copy);
    va_end(copy);
    return appended;
}

bool vyr_stream_s::AddLine(const char* format, ...) {
    // A first line reserves twice the format's length, which usually holds the whole line.
    bool reserved_here = false;
    if (size == 0 && !data) {
        uint64_t first = format ? 2 * (uint64_t)strlen(format) : 0;
        if (!Reserve(first ? first : 1)) return false;
        reserved_here = true;
    }
    va_list args;
    va_start(args, format);
    bool appended = vyr__stream_append(this, true, format, args);
    va_end(args);
    if (!appended && reserved_here) Free(); // as it was: no block
    return appended;
}

vyr_line_t vyr_stream_s::ReadLine() {
    vyr_line_t line = {nullptr, nullptr, 0};
    uint64_t in_use = vyr__stream_in_use(this);
    if (!data || in_use == 0) return line;
    uint64_t text_end = data[in_use - 1] == 0 ? in_use - 1 : in_use;
    if (position >= text_end) return line;

    const char* start = data + position;
    const char* limit = data + text_end;
    const char* feed = (const char*)memchr(start, '\n', (size_t)(limit - start));
    const char* end = feed ? feed : limit;
    position = (uint64_t)((feed ? feed + 1 : limit) - data);
    if (feed && end > start && end[-1] == '\r') end--;

    line.start = start;
    line.end = end;
    line.length = (uint32_t)(end - start);
    return line;
}

bool vyr_stream_s::Read(void* out, uint64_t n) {
    if (n == 0) return true;
    uint64_t in_use = vyr__stream_in_use(this);
    if (!data || !out || position > in_use || n > in_use - position) return false;
    memcpy(out, data + position, (size_t)n);
    position += n;
    return true;
}

bool vyr_stream_s::Write(const void* bytes, uint64_t n) {
    if (n == 0) return true;
    uint64_t in_use = vyr__stream_in_use(this);
    if (!data || !bytes || position > in_use || n > in_use - position) return false;
    memmove(data + position, bytes, (size_t)n);
    position += n;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Streams of their own and copies
// ------------------------------------------------------------------------------------------------

vyr_stream_s* vyr__create_stream(void) {
    vyr_stream_s* stream = (vyr_stream_s*)vyrAllocate(sizeof(vyr_stream_s));
    if (!stream) return nullptr;
    memset((void*)stream, 0, sizeof(vyr_stream_s));
    stream->tag = VYR_STREAM_TAG;
    return stream;
}

void vyr__free_stream(vyr_stream_s* stream) {
    if (!vyr__has_tag(stream, VYR_STREAM_TAG)) return;
    stream->Free();
    stream->tag = 0;
    vyr_Free(vyrGetAllocator(), stream);
}

bool vyr__copy_data_to_stream(vyr_stream_s* stream, const void* bytes, uint64_t length) {
    if (!stream) return false;
    if (!bytes) length = 0;
    if (length == 0) {
        stream->Free();
        return true;
    }
    // The bytes may lie in the stream's own block: the copy is made before that block goes.
    char* block = vyr__stream_block(length, (const char*)bytes, length);
    if (!block) return false;
    vyr__stream_adopt(stream, block, length);
    stream->size = length;
    stream->position = 0;
    return true;
}

bool vyr__copy_stream(vyr_stream_s* destination, const vyr_stream_s* source) {
    if (!destination || !source) return false;
    return vyr__copy_data_to_stream(destination, source->data, source->data ? vyr__stream_in_use(source) : 0);
}

// ------------------------------------------------------------------------------------------------
// Files
// ------------------------------------------------------------------------------------------------

void vyr__read_entire_file(const char* path, vyr_stream_s* stream, bool add_nul) {
    if (!path || !stream) return;
    FILE* file = vyr__open_regular_file(path);
    if (!file) return;

    // Only regular files have a length to trust; the length must fit one block with its NUL.
    struct stat info;
    long length = -1;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length < 0 || (uint64_t)length + 1 > VYR_MAXIMUM_BLOCK_SIZE || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return;
    }
    uint64_t bytes = (uint64_t)length;

    if (add_nul && stream->capacity < bytes + 1) {
        if (!stream->Reserve(bytes + 1)) {
            fclose(file);
            return;
        }
    }
    if (stream->capacity < bytes) {
        char* block = vyr__stream_block(bytes, nullptr, 0);
        if (!block) {
            fclose(file);
            return;
        }
        vyr__stream_adopt(stream, block, bytes);
        stream->position = 0;
    }
    stream->size = bytes;

    size_t read = bytes ? fread(stream->data, 1, (size_t)bytes, file) : 0;
    fclose(file);
    if (read != bytes) {
        stream->Free();
        return;
    }
    if (add_nul) {
        stream->data[bytes] = 0;
        stream->size = bytes + 1;
    }
}

FILE* vyr__open_file(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    return fopen(path, mode);
}

int vyr__open_regular_descriptor(const char* path, bool follow_links, struct stat* info) {
    if (!path || !info) return -1;
    // Opened without waiting (a pipe's open would wait for a writer) and looked at before anything
    // is read: a pipe, a device or a folder is never read.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (!follow_links) flags |= O_NOFOLLOW;
    const int descriptor = open(path, flags);
    if (descriptor < 0) return -1;
    if (fstat(descriptor, info) != 0 || !S_ISREG(info->st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

FILE* vyr__open_regular_file(const char* path) {
    struct stat info;
    const int descriptor = vyr__open_regular_descriptor(path, true, &info);
    if (descriptor < 0) return nullptr;
    const int flags = fcntl(descriptor, F_GETFL);
    FILE* file = flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(descriptor, "rb") : nullptr;
    if (!file) close(descriptor);
    return file;
}

vyr_stream_s vyr__view_stream(const char* text, uint64_t length) {
    vyr_stream_s view;
    memset((void*)&view, 0, sizeof(view));
    view.data = (char*)text;
    view.size = length;
    view.capacity = length;
    return view;
}
