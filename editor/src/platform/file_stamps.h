// What a file was when the editor last read or wrote it: the file itself on its disk (device and
// inode: the same file by whatever path or link it is reached, and another file once a program
// saved over it by rename, as every safe save does), its size and modification time, and the XXH64
// of its bytes. A library save compares the files it would write over with the stamps it took, so
// work another program saved there meanwhile is never replaced unasked.
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct FileStamp {
    bool exists = false;      // a regular file was there
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    bool hashed = false;      // `hash` holds the XXH64 (seed 0) of the file's bytes
    uint64_t hash = 0;
};

// Stamps the regular file at `path` (links followed); with `hash` its bytes are read and hashed. A
// path that names no regular file, or a file that cannot be read for its hash, gives a stamp that
// does not exist.
FileStamp StampFile(const char* path, bool hash);
// Stamps the file open at `descriptor` whose bytes hash to `hash` (the writer knows them): after
// its last write, before it is renamed into place.
FileStamp StampOpenFile(int descriptor, uint64_t hash);
// Whether two stamps are of one file holding the same bytes: the same device, inode, size and
// modification time, and the same hash when both have one. A stamp that does not exist matches
// nothing.
bool SameFileStamp(const FileStamp& a, const FileStamp& b);

} // namespace vyr_editor
