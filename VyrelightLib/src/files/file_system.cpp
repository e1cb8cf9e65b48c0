// File-system helpers for saving, exporting and folder libraries: making folders (one or a whole
// path), asking whether a path exists, is a folder or is an empty folder, and removing files and
// empty folders.
// Replacing a file by another lives with the safe save (safe_file.cpp).

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight.h"

// mkdir with mode 0755; true when made, or when a directory of that name is already there.
static bool vyr__make_folder(const char* path) {
    if (mkdir(path, 0755) == 0) return true;
    return errno == EEXIST && vyr__path_is_folder(path); // a file of that name is no folder
}

bool CreateFolder(const char* path) {
    if (!path || !path[0]) return false;
    return vyr__make_folder(path);
}

// Walks the path from its second character, making every missing folder before a "/" or "\",
// then the whole path. A path of VYR_MAX_PATH characters or more is refused rather than cut, so
// no folder is ever made at a shorter path than the one asked for.
bool CreateFolderPath(const char* path) {
    if (!path || !path[0]) return false;
    size_t length = strlen(path);
    if (length >= VYR_MAX_PATH) return false;
    char copy[VYR_MAX_PATH];
    memcpy(copy, path, length + 1);

    for (size_t i = 1; i < length; i++) {
        if (copy[i] != '/' && copy[i] != '\\') continue;
        char separator = copy[i];
        copy[i] = 0;
        if (!PathExists(copy) && mkdir(copy, 0755) != 0 && errno != EEXIST) return false;
        copy[i] = separator;
    }
    if (PathExists(copy)) return vyr__path_is_folder(copy);
    return vyr__make_folder(copy);
}

bool vyr__path_is_folder(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0;
}

bool FolderIsEmpty(const char* path) {
    DIR* folder = path ? opendir(path) : nullptr;
    if (!folder) return true;
    bool empty = true;
    while (dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        empty = false;
        break;
    }
    closedir(folder);
    return empty;
}

bool RemoveFileAtPath(const char* path) {
    return path && unlink(path) == 0;
}

bool RemoveEmptyFolder(const char* path) {
    return path && rmdir(path) == 0;
}
