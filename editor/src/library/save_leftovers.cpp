// The temporary files killed saves leave. Every file the editor writes goes first to "<file>.vyrtmp"
// beside it, which is renamed over the file once whole; a save killed before the rename leaves the
// temporary file behind, half written or (killed between the last write and the rename) whole. The
// next open or save of the library sweeps those of its own files: a whole one written after the
// library holds work the library never got, so it is kept and named in a notice; every other one is
// removed.
#include "library/library.h"

#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kTemporarySuffix = ".vyrtmp";                   // the safe save's temporary file
constexpr const char* kLibraryTextStart = "library_version=";        // the library text's first line
constexpr const char* kLibraryTextEnd = "16776972";                  // and its last (the end tag)
constexpr const char* kKeptLeftoverTitle = "A save was cut short";
constexpr const char* kKeptLeftoverText =
    "A save of \"%s\" was stopped before it replaced the library, and left \"%s\", a whole copy newer than the library. It is kept: "
    "to use it, rename it over the library (or open it and save it as the library). The next save of the library removes it.";

// Whether `path` ends in the temporary suffix.
static bool is_temporary(const std::string& name) {
    const size_t suffix = strlen(kTemporarySuffix);
    return name.size() > suffix && name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
}

// Whether the text file holds a whole library text: its first line and its end tag are both there.
static bool whole_library_text(const std::string& path) {
    vyr_stream_s text = {};
    vyr_ReadEntireFile(path.c_str(), &text, false);
    std::string bytes = text.data ? std::string(text.data, (size_t)text.size) : std::string();
    text.Free();
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    const size_t last_line = bytes.find_last_of('\n');
    return bytes.rfind(kLibraryTextStart, 0) == 0 && last_line != std::string::npos &&
           bytes.compare(last_line + 1, std::string::npos, kLibraryTextEnd) == 0;
}

std::vector<std::string> SweepSaveLeftovers(Notifications* notifications, const std::string& path) {
    std::vector<std::string> kept;
    if (path.empty()) return kept;
    const bool folder = vyr_PathIsFolder(path.c_str());
    // The library's own file: the package, or the folder library's text, which every folder save writes last.
    const std::string own = folder ? path + "/effects.txt" : path;
    timespec saved = {};
    const bool library_saved = FileWrittenAt(own, &saved);
    // A whole copy written after the library: a package that opens, or a library text to its end.
    const std::string own_temporary = own + kTemporarySuffix;
    timespec temporary_time = {};
    const bool whole = FileWrittenAt(own_temporary, &temporary_time) && (!library_saved || WrittenLater(temporary_time, saved)) &&
                       (folder ? whole_library_text(own_temporary) : vyr_ValidateEffectPackage(own_temporary.c_str()) == 0);
    std::error_code error;
    if (whole) kept.push_back(own_temporary);
    else if (std::filesystem::is_regular_file(own_temporary, error)) std::filesystem::remove(own_temporary, error);
    // A shape file's temporary is of use only beside the text of the same save: it goes with it.
    if (folder && !whole) {
        std::vector<std::filesystem::path> shape_leftovers;
        for (std::filesystem::directory_iterator entry(path + "/shapes", error), end; !error && entry != end; entry.increment(error))
            if (is_temporary(entry->path().filename().string()) && entry->is_regular_file(error)) shape_leftovers.push_back(entry->path());
        for (const std::filesystem::path& leftover : shape_leftovers) std::filesystem::remove(leftover, error);
    }
    if (notifications)
        for (const std::string& file : kept)
            AddNotification(notifications, kIconWarning, kKeptLeftoverTitle, kKeptLeftoverText, path.c_str(), file.c_str());
    return kept;
}

} // namespace vyr_editor
