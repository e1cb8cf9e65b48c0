// File stamps (see file_stamps.h).
#include "platform/file_stamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr size_t kHashChunk = 1 << 16; // bytes read at a time for a file's hash

static FileStamp stamp_of(const struct stat& info) {
    FileStamp stamp;
    stamp.exists = S_ISREG(info.st_mode);
    stamp.device = (uint64_t)info.st_dev;
    stamp.inode = (uint64_t)info.st_ino;
    stamp.size = (uint64_t)info.st_size;
    stamp.modified_seconds = (int64_t)info.st_mtim.tv_sec;
    stamp.modified_nanoseconds = (int64_t)info.st_mtim.tv_nsec;
    return stamp;
}

// The XXH64 of what the descriptor holds from its start; false when a read fails.
static bool hash_descriptor(int descriptor, uint64_t* hash) {
    vyr_hasher_s hasher;
    vyr_ResetHasher(&hasher, 0);
    static thread_local char buffer[kHashChunk];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof(buffer));
        if (got < 0) return false;
        if (got == 0) break;
        vyr_AddToHasher(&hasher, buffer, (uint64_t)got);
    }
    *hash = vyr_GetHasherDigest(&hasher);
    return true;
}

FileStamp StampFile(const char* path, bool hash) {
    if (!path || !path[0]) return FileStamp();
    if (!hash) {
        struct stat info;
        return stat(path, &info) == 0 ? stamp_of(info) : FileStamp();
    }
    // The file is opened once: its stamp and its hash are of the same file, taken after its bytes
    // were read (a write meanwhile shows in its time).
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return FileStamp();
    struct stat info;
    FileStamp stamp;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && hash_descriptor(descriptor, &stamp.hash) && fstat(descriptor, &info) == 0) {
        const uint64_t hashed = stamp.hash;
        stamp = stamp_of(info);
        stamp.hashed = true;
        stamp.hash = hashed;
    } else {
        stamp = FileStamp();
    }
    close(descriptor);
    return stamp;
}

FileStamp StampOpenFile(int descriptor, uint64_t hash) {
    struct stat info;
    if (descriptor < 0 || fstat(descriptor, &info) != 0) return FileStamp();
    FileStamp stamp = stamp_of(info);
    stamp.hashed = stamp.exists;
    stamp.hash = hash;
    return stamp;
}

bool SameFileStamp(const FileStamp& a, const FileStamp& b) {
    if (!a.exists || !b.exists) return false;
    if (a.device != b.device || a.inode != b.inode || a.size != b.size) return false;
    if (a.modified_seconds != b.modified_seconds || a.modified_nanoseconds != b.modified_nanoseconds) return false;
    return !a.hashed || !b.hashed || a.hash == b.hash;
}

} // namespace vyr_editor
