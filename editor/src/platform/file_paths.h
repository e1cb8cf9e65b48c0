// Path, file-name and folder helpers of the editor's file handling. Names and extensions are taken
// from the last path component ("/" and "\" both separate); a name splits at "." as the particle
// library's text splitter does (a "." ends a piece only when the piece holds a character, and
// empty text at the end makes no piece), so "a..b" has the extension ".b" and ".cfg" has none.
#pragma once

#include <stdint.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr const char* kWriteProbePrefix = ".vyr_write_probe."; // probe files: prefix, six random characters, ".tmp"

// The path without the separators it ends in ("lib/" and "lib//" give "lib"); a path of
// separators only stays one separator, the root.
std::string WithoutTrailingSeparators(const char* path);
// The last component of a path: the text after its last "/" or "\"; empty when the path ends in one.
vyr_str_t<256> GetFileFromPath(const char* path);
// The extension of the path's last component without the dot; empty when it has none.
vyr_str_t<16> GetFileExtension(const char* name);
// The path with the extension of its last component replaced (or added); empty when it names no file.
std::string WithFileExtension(const char* path, size_t length, const char* extension);
// Replaces (or adds) the extension of the path's last component; false, the text unchanged, when
// the result would not fit or the text is empty (a cut path would name another file).
template <uint32_t N>
bool SetFileExtension(vyr_str_t<N>* text, const char* extension) {
    const std::string result = WithFileExtension(text->text, text->length ? strnlen(text->text, N) : 0, extension);
    if (result.empty() || result.size() >= N) return false;
    *text = vyr_str_t<N>(result.c_str());
    return true;
}
// The same for a text held in a stream.
bool SetFileExtension(vyr_stream_s* stream, const char* extension);
// Appends the pieces of text between delimiters to list; inner empty pieces are kept, a final
// delimiter makes no empty piece.
void Explode(const std::string& text, char delimiter, std::vector<std::string>* list);
// The pieces joined with the separator between each two.
std::string Implode(const std::string& separator, const std::vector<std::string>& list);
// Reads a whole file into buffer; a file that cannot be opened or read, or of 4 GiB or more,
// leaves it empty.
void LoadFileIntoBuffer(const char* path, vyr_vector_t<char>* buffer);
// A new stream holding a copy of the bytes, owned by the caller (vyr_DestroyStream); null without memory.
vyr_stream_s* LoadIncBinFile(const void* bytes, uint32_t size);
// Whether a file can be created in the folder (the working folder when empty): a probe file of a
// unique name is created and removed again.
bool IsDirectoryWritable(const std::filesystem::path& folder);
// Why files cannot be created in the folder, in the system's words ("Read-only file system"); empty
// when they can (a probe file is created and removed as IsDirectoryWritable does).
std::string FolderWriteProblem(const std::filesystem::path& folder);
// Whether files can be created in the folder.
bool IsFolderWritable(const char* folder);
// The free bytes an unprivileged writer has on the file system of an existing path; false when the
// file system cannot be asked.
bool FreeBytesAt(const char* path, uint64_t* bytes);
// Whether the folder that would hold the file can be written.
bool IsFileLocationWritable(const char* path);
// When the regular file at `path` was last written; false when there is none.
bool FileWrittenAt(const std::string& path, timespec* when);
// Whether the time `a` is later than `b`.
bool WrittenLater(const timespec& a, const timespec& b);
// The folder that holds the library's file or folder, as an absolute path ending in a separator,
// where the open, import, save and export dialogs start (also when it cannot be written); `fallback`
// for a library never saved or whose folder is gone (the editor passes the user's home folder).
std::string GetLibraryFolder(const vyr_library_s* library, const std::string& fallback);
// How many bytes of `text` fit in `room` without cutting a UTF-8 character in two (all of them when
// the text is no longer than `room`).
size_t Utf8FittingBytes(const char* text, size_t room);

} // namespace vyr_editor
