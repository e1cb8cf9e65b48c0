// Path, file-name and folder helpers.
#include "platform/file_paths.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <system_error>

namespace vyr_editor {

// Cuts paths into folder, name and extension, and asks the file system about files and folders.
// The name functions share one separator test and one way of splitting at dots, so reading an
// extension and replacing it agree on where it begins. The writability checks all end in
// FolderWriteProblem, which creates a real file instead of reading permission bits. Nothing here
// keeps state between calls.
static bool is_separator(char c) { return c == '/' || c == '\\'; }

// Length of the path up to and including its last separator (0 when it has none).
static size_t folder_length(const char* path, size_t length) {
    // Scans backwards, so the first hit is the last separator: "lib/a.b" gives 4, and text + 4 is
    // the name.
    for (size_t i = length; i > 0; --i) {
        if (is_separator(path[i - 1])) return i;
    }
    return 0;
}

// The name's pieces at ".": a "." ends a piece only when the piece holds a character; one that
// would start a piece becomes its first character; empty text at the end makes no piece.
static std::vector<std::string> split_name(const char* name, size_t length) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c == '.' && !piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    // Text ending in a dot leaves the piece empty here, so "a." gives the same single piece as
    // "a".
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::string WithoutTrailingSeparators(const char* path) {
    std::string text = path ? path : "";
    while (text.size() > 1 && is_separator(text.back())) text.pop_back();
    return text;
}

vyr_str_t<256> GetFileFromPath(const char* path) {
    vyr_str_t<256> result;
    size_t length = path ? strlen(path) : 0;
    if (length == 0) return result;
    size_t start = folder_length(path, length);
    // The name goes through "%s" so that a percent sign in it is not taken as a format.
    if (start < length) result.Setf("%s", path + start);
    return result;
}

vyr_str_t<16> GetFileExtension(const char* name) {
    vyr_str_t<16> result;
    if (!name) return result;
    size_t length = strlen(name);
    size_t start = folder_length(name, length);
    std::vector<std::string> pieces = split_name(name + start, length - start);
    // A single piece is the name itself, not an extension, as for "readme" or "readme.".
    if (pieces.size() >= 2) result.Setf("%s", pieces.back().c_str());
    return result;
}

std::string WithFileExtension(const char* text, size_t length, const char* extension) {
    size_t start = folder_length(text, length);
    std::vector<std::string> pieces = split_name(text + start, length - start);
    if (pieces.empty()) return std::string();
    std::string result(text, start);
    // The last piece is the old extension and is dropped, unless it is the only one. With the
    // extension "x", "a.b.c" keeps two pieces and becomes "a.b.x", while ".cfg" keeps its one and
    // becomes ".cfg.x".
    size_t kept = pieces.size() == 1 ? 1 : pieces.size() - 1;
    for (size_t i = 0; i < kept; ++i) {
        if (i) result += '.';
        result += pieces[i];
    }
    result += '.';
    result += extension ? extension : "";
    return result;
}

bool SetFileExtension(vyr_stream_s* stream, const char* extension) {
    if (!stream->data || stream->size == 0) return false;
    // Bounded by the stream's size, since the data may hold no terminator within it.
    size_t length = strnlen(stream->data, (size_t)stream->size);
    std::string result = WithFileExtension(stream->data, length, extension);
    if (result.empty()) return false;
    return stream->SetText(result.c_str());
}

void Explode(const std::string& text, char delimiter, std::vector<std::string>* list) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            list->push_back(text.substr(start));
            return;
        }
        list->push_back(text.substr(start, end - start));
        // Steps over the delimiter. "a,,b," gives "a", "" and "b"; start then equals the size and
        // the loop ends without a fourth piece.
        start = end + 1;
    }
}

std::string Implode(const std::string& separator, const std::vector<std::string>& list) {
    std::string result;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) result += separator;
        result += list[i];
    }
    return result;
}

void LoadFileIntoBuffer(const char* path, vyr_vector_t<char>* buffer) {
    buffer->clear();
    FILE* file = vyr_OpenFile(path, "rb");
    if (!file) return;
    // Stays -1 when the seek to the end fails, so the check below also covers that case.
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    // Sizes are counted in 32 bits; an unknown size or one of 4 GiB or more is not read.
    if (size < 0 || (unsigned long)size >= 0xFFFFFFFFul || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return;
    }
    uint32_t bytes = (uint32_t)size;
    if (buffer->capacity < bytes) buffer->grow_to(buffer->grow_capacity(bytes));
    buffer->size = bytes;
    // A short read drops everything, so a caller never gets part of a file.
    if (bytes && fread(buffer->data, 1, bytes, file) != bytes) buffer->clear();
    fclose(file);
}

vyr_stream_s* LoadIncBinFile(const void* bytes, uint32_t size) {
    vyr_stream_s* stream = vyr_CreateStream();
    if (!stream) return nullptr;
    if (!vyr_WriteBytesToStream(stream, bytes, size)) {
        // The stream is still owned here, so it must be released before reporting the failure.
        vyr_DestroyStream(stream);
        return nullptr;
    }
    return stream;
}

std::string FolderWriteProblem(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path target = folder;
    if (target.empty()) {
        target = std::filesystem::current_path(error);
        if (error) return error.message();
    }
    std::filesystem::file_status status = std::filesystem::status(target, error);
    if (error) return error.message();
    if (!std::filesystem::is_directory(status)) return strerror(ENOTDIR);
    // A unique probe name: never truncates a file of the user's, and two threads probing one folder
    // cannot remove each other's probe.
    std::string probe = (target / kWriteProbePrefix).string() + "XXXXXX.tmp";
    // The 4 is the length of ".tmp": mkstemps needs it to find the six X characters before the
    // suffix, and writes the chosen name back into probe, which unlink uses below.
    int descriptor = mkstemps(probe.data(), 4);
    if (descriptor < 0) return strerror(errno);
    close(descriptor);
    unlink(probe.c_str());
    return std::string();
}

bool IsDirectoryWritable(const std::filesystem::path& folder) { return FolderWriteProblem(folder).empty(); }

bool IsFolderWritable(const char* folder) { return IsDirectoryWritable(folder ? folder : ""); }

bool FreeBytesAt(const char* path, uint64_t* bytes) {
    struct statvfs info = {};
    if (!path || statvfs(path[0] ? path : ".", &info) != 0) return false;
    *bytes = (uint64_t)info.f_bavail * (uint64_t)info.f_frsize;
    return true;
}

bool IsFileLocationWritable(const char* path) {
    // A bare file name has an empty parent, which FolderWriteProblem takes as the working folder.
    return IsDirectoryWritable(std::filesystem::path(path ? path : "").parent_path());
}

std::string GetLibraryFolder(const vyr_library_s* library, const std::string& fallback) {
    if (!library || !library->file_path.data || library->file_path.size <= 1) return fallback;
    const size_t length = strnlen(library->file_path.data, (size_t)library->file_path.size);
    // Trailing separators go first because parent_path of "/x/lib/" is "/x/lib", the library
    // itself, whereas "/x/lib" gives "/x".
    const std::filesystem::path parent = std::filesystem::path(WithoutTrailingSeparators(std::string(library->file_path.data, length).c_str())).parent_path();
    std::error_code error;
    if (parent.empty() || !std::filesystem::is_directory(parent, error)) return fallback;
    // The dialog programs move to a folder given as an absolute path only.
    const std::filesystem::path absolute = std::filesystem::absolute(parent, error);
    // If no absolute path can be made, the parent is used as it was given.
    std::string folder = (error ? parent : absolute).string();
    // back() needs a non-empty string, which the check on parent above ensures for the fallback to
    // it. The root already ends in a separator and gets no second one.
    if (!is_separator(folder.back())) folder += '/';
    return folder;
}

bool FileWrittenAt(const std::string& path, timespec* when) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *when = info.st_mtim;
    return true;
}

bool WrittenLater(const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec; }

size_t Utf8FittingBytes(const char* text, size_t room) {
    size_t length = strlen(text);
    if (length <= room) return length;
    // text[cut] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut falls
    // inside a character and moves back to its lead byte. For "aé" (3 bytes) and a room of 2, the
    // cut goes from 2 to 1 and only "a" fits.
    size_t cut = room;
    while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) --cut; // do not split a character
    return cut;
}

} // namespace vyr_editor
