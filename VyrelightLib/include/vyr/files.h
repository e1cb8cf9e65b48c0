// File-system and file-name helpers for saving, exporting and folder libraries, and the one safe way
// to write a file: a sibling temporary file that is written, flushed, synced and closed with every
// step checked, then renamed over the target. A save that fails at any step leaves the old file as
// it was and reports false.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stdio.h>

#include "vyr/config.h"
#include "vyr/containers.h"

#define VYR_MAX_PATH 4096 // bytes of a path buffer, NUL included: as long a path as Linux takes (PATH_MAX)
// Why a save failed: a sentence naming a whole path (of up to VYR_MAX_PATH bytes) and the reason.
typedef vyr_str_t<VYR_MAX_PATH + 512> vyr_save_error_t;

bool CreateFolder(const char* path);                 // one directory, mode 0755; true when created or already there as a directory
bool CreateFolderPath(const char* path);             // every missing directory ("/" or "\\" separate); false when one cannot be made, the path is a file or has VYR_MAX_PATH characters or more
bool PathExists(const char* path);                   // the path can be queried (file or directory)
bool FolderIsEmpty(const char* path);                // no entry but "." and ".."; also true when it cannot be opened
bool RemoveFileAtPath(const char* path);             // unlink
bool ReplaceFileAtPath(const char* from, const char* to); // syncs from, renames it over to, syncs the folder; false (nothing moved) when from cannot be synced
bool RemoveEmptyFolder(const char* path);            // rmdir

// base + extension not yet in used_names (ignoring case), trying base_hhhhhhhh then base_hhhhhhhh_k
// (hhhhhhhh: the low 32 bits of hash; use_hash starts there). The chosen name is added to
// used_names and left in out. A base too long for 255 characters is shortened so the suffix and
// extension always fit (an extension is kept to 235 characters).
void MakeUniqueFileName(const char* base, const char* extension, uint64_t hash, bool use_hash,
                        vyr_vector_t<vyr_str_t<256>>* used_names, vyr_str_t<256>* out);
void SanitizeFileName(const char* name, vyr_str_t<256>* out); // safe as a file name: at most 250 characters, no separators, controls, "." or ".." or reserved device names
bool IsReservedDeviceName(const char* stem);                  // con, prn, aux, nul, com1..9, lpt1..9 ignoring case
void SplitFileExtension(const char* name, vyr_str_t<256>* stem, vyr_str_t<256>* extension); // at the last "." (extension keeps the dot); each cut at 255 characters

// Writing a file safely. Begin opens "<path>.vyrtmp" for writing; Write records the first failure
// and ignores later calls; Commit flushes, fsyncs and closes the temporary file, checking each
// step, then renames it over the path and syncs the folder. On any failure the temporary file is
// removed, the target is untouched and Commit returns false. Abandon removes the temporary file.
// error_number keeps the system's reason (an errno value) for the first step that failed.
struct vyr_safe_file_s {
    FILE* file;
    bool failed;
    int error_number;
    char path[VYR_MAX_PATH];
    char temporary_path[VYR_MAX_PATH + 8];
};

bool vyr__safe_file_begin(vyr_safe_file_s* file, const char* path);            // false when the path is too long or the temporary cannot be created
bool vyr__safe_file_write(vyr_safe_file_s* file, const void* bytes, size_t length); // false once any write has failed
bool vyr__safe_file_commit(vyr_safe_file_s* file);                             // true only when every step succeeded and the target was replaced
void vyr__safe_file_abandon(vyr_safe_file_s* file);                            // closes and removes the temporary; the target is untouched
bool vyr__save_file(const char* path, const void* bytes, size_t length);       // begin, write, commit in one call
