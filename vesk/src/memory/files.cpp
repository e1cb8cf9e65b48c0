// File helpers: whole-file reads into renderer vectors, existence and modification times.

#include "memory/files.h"

#include <sys/stat.h>

#include "memory/vector.h"
#include "vesk/vesk.h"

// Reads a file in one go into a vector whose count is the blob's length, and answers queries about
// paths. The size is found first, storage is reserved to match, and a failure at any step gives
// null. A blob must be freed with the allocator that read it.
#define VESK__NANOSECONDS_PER_SECOND 1000000000ull
#define VESK__SMALLEST_BLOB_STORAGE 8
#define VESK__BLOB_LIMIT (VESK_VECTOR_MAX_BYTES - VESK_VECTOR_HEADER_SIZE)

FILE* vesk__open_file(const char* path, const char* mode) {
    return fopen(path, mode);
}

// A file that exists but cannot be opened for reading counts as absent.
int vesk__file_exists(const char* path) {
    FILE* file = fopen(path, "r");
    if (!file) return 0;
    fclose(file);
    return 1;
}

// The file's size from its end position; -1 when it cannot be found.
static long file_size(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    long size = ftell(file);
    // Rewinds as well, since the read that follows must start at the first byte.
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

static char* read_blob(yorp_allocator* allocator, FILE* file, int text_mode) {
    long size = file_size(file);
    if (size < 0) return nullptr;
    // Text counts its terminator, so a 10-byte file gives a count of 11. The limit is checked
    // before the count is narrowed to 32 bits.
    uint64_t count = (uint64_t)size + (text_mode ? 1 : 0);
    if (count > VESK__BLOB_LIMIT) return nullptr;
    // An empty or one-byte blob still gets storage, so an empty file reads as an empty blob.
    uint32_t capacity = count <= 1 ? VESK__SMALLEST_BLOB_STORAGE : (uint32_t)count;
    char* blob = (char*)vesk__vec_reserve(allocator, nullptr, 1, capacity, 0);
    if (!blob) return nullptr;
    if (size > 0 && fread(blob, 1, (size_t)size, file) != (size_t)size) {
        vesk__vec_free_storage(allocator, blob);
        return nullptr;
    }
    if (text_mode) blob[size] = '\0';
    vesk__vec_set_count(blob, (uint32_t)count);
    return blob;
}

// Opened as binary even for text, so the bytes read match the measured size; text_mode only adds
// the terminator.
char* vesk__read_entire_file(yorp_allocator* allocator, const char* path, int text_mode) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    char* blob = read_blob(allocator, file, text_mode);
    fclose(file);
    return blob;
}

void vesk__free_file(yorp_allocator* allocator, char* blob) {
    vesk__vec_free_storage(allocator, blob);
}

// On failure returns 0 and leaves out untouched. A time of 2 s and 5 ns gives 2000000005.
int vesk_GetFileModifiedTime(const char* path, uint64_t* out) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return 0;
    *out = (uint64_t)status.st_mtim.tv_sec * VESK__NANOSECONDS_PER_SECOND + (uint64_t)status.st_mtim.tv_nsec;
    return 1;
}
