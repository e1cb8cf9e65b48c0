// Writing a file safely: the bytes go to the sibling "<path>.vyrtmp", which is flushed, synced and
// closed with every step checked before it is renamed over the target, and the folder is synced so
// the new name lasts too. Any failure removes the temporary file and leaves the target as it was.
// Also the plain replacement of one file by another, with the same syncs.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight.h"

#define VYR_TEMPORARY_SUFFIX ".vyrtmp"

// Marks the file failed with the system's reason for the first failure.
static void vyr__safe_file_fail(vyr_safe_file_s* file, int error_number) {
    if (!file->error_number) file->error_number = error_number ? error_number : EIO;
    file->failed = true;
}

// fsync, where a descriptor that cannot be synchronised at all (EINVAL) counts as done.
static bool vyr__sync_descriptor(int descriptor) {
    while (fsync(descriptor) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL;
    }
    return true;
}

// Syncs the folder holding `path`, so a rename into it survives a power cut. Best effort: once the
// rename is done the new content is in place, and a folder that cannot be synced cannot undo that.
static void vyr__sync_parent_folder(const char* path) {
    char folder[VYR_MAX_PATH];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
    } else if (slash == path) {
        strcpy(folder, "/");
    } else {
        size_t length = (size_t)(slash - path);
        if (length >= sizeof(folder)) return;
        memcpy(folder, path, length);
        folder[length] = 0;
    }
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    vyr__sync_descriptor(descriptor);
    close(descriptor);
}

bool vyr__safe_file_begin(vyr_safe_file_s* file, const char* path) {
    if (!file) return false;
    memset(file, 0, sizeof(*file));
    file->failed = true;
    if (!path || !path[0]) {
        file->error_number = ENOENT;
        return false;
    }
    size_t length = strlen(path);
    if (length >= sizeof(file->path) || length + sizeof(VYR_TEMPORARY_SUFFIX) > sizeof(file->temporary_path)) {
        file->error_number = ENAMETOOLONG;
        return false;
    }
    memcpy(file->path, path, length + 1);
    memcpy(file->temporary_path, path, length);
    memcpy(file->temporary_path + length, VYR_TEMPORARY_SUFFIX, sizeof(VYR_TEMPORARY_SUFFIX));

    file->file = fopen(file->temporary_path, "wb");
    if (!file->file) {
        file->error_number = errno ? errno : EIO;
        file->temporary_path[0] = 0; // nothing of ours to remove
        return false;
    }
    // A file that is replaced keeps its permissions.
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) fchmod(fileno(file->file), info.st_mode & 07777);
    file->failed = false;
    return true;
}

bool vyr__safe_file_write(vyr_safe_file_s* file, const void* bytes, size_t length) {
    if (!file || !file->file || file->failed) return false;
    if (length == 0) return true;
    errno = 0;
    if (!bytes || fwrite(bytes, 1, length, file->file) != length) {
        vyr__safe_file_fail(file, bytes ? errno : EINVAL);
        return false;
    }
    return true;
}

void vyr__safe_file_abandon(vyr_safe_file_s* file) {
    if (!file) return;
    if (file->file) fclose(file->file);
    file->file = nullptr;
    if (file->temporary_path[0]) unlink(file->temporary_path);
    file->temporary_path[0] = 0;
    file->failed = true;
}

bool vyr__safe_file_commit(vyr_safe_file_s* file) {
    if (!file) return false;
    if (!file->file || file->failed) {
        vyr__safe_file_abandon(file);
        return false;
    }
    errno = 0;
    bool written = fflush(file->file) == 0 && vyr__sync_descriptor(fileno(file->file));
    if (!written) vyr__safe_file_fail(file, errno);
    errno = 0;
    bool closed = fclose(file->file) == 0;
    if (!closed) vyr__safe_file_fail(file, errno);
    file->file = nullptr;
    errno = 0;
    if (!written || !closed || rename(file->temporary_path, file->path) != 0) {
        if (written && closed) vyr__safe_file_fail(file, errno);
        vyr__safe_file_abandon(file);
        return false;
    }
    file->temporary_path[0] = 0; // now the target itself
    vyr__sync_parent_folder(file->path);
    return true;
}

// The file written under `from` (perhaps by a writer of its own) is synced before the rename, so
// a crash right after cannot leave an empty or partial file under the real name; a file that
// cannot be synced is not moved.
bool ReplaceFileAtPath(const char* from, const char* to) {
    if (!from || !to) return false;
    int descriptor = open(from, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        bool synced = vyr__sync_descriptor(descriptor);
        close(descriptor);
        if (!synced) return false;
    }
    if (rename(from, to) != 0) return false;
    vyr__sync_parent_folder(to);
    return true;
}

bool vyr__save_file(const char* path, const void* bytes, size_t length) {
    vyr_safe_file_s file;
    if (!vyr__safe_file_begin(&file, path)) return false;
    vyr__safe_file_write(&file, bytes, length);
    return vyr__safe_file_commit(&file);
}
