// Settings files that could not be read whole ("config.cfg", "imgui.ini", "window_layouts.dat"), and a
// recovery file that could not be read (jobs/recovery.cpp): each is kept aside, renamed with the suffix
// ".damaged-YYYYMMDD-HHMMSS" (local time), before anything is written in its place, so nothing of the
// user's is lost by the rewrite that follows; the window says once which file, where it is kept and
// what is in use instead.
#pragma once

#include <string>
#include <vector>

namespace vyr_editor {

constexpr const char* kDamagedFileSuffix = ".damaged-"; // followed by the local date and time, YYYYMMDD-HHMMSS

constexpr const char* kDamagedFileTitle = "Settings file kept aside";      // the notice when it was renamed
constexpr const char* kDamagedFileNotKeptTitle = "Settings file not read";  // the notice when it could not be
constexpr const char* kUnreadableWhole = "could not be read whole";        // what was wrong with most of them

// A settings file that could not be read whole.
struct DamagedFile {
    std::string path;    // the file as the editor names it
    std::string problem; // what was wrong with it, in words
    std::string kept_as; // the name it is kept under; empty when it could not be renamed (it is then never written over)
    std::string in_use;  // what the editor uses in its place, in words ("the default window layout", ...)
};

// Renames the file at `path` to path + ".damaged-<local date and time>" ("-2", "-3", ... added
// when that name is taken); the new path, empty when it could not be renamed.
std::string KeepDamagedFile(const std::string& path);
// Keeps the file at `path` aside now and notes it in `list` with what was wrong and what is in use
// instead; the record noted.
const DamagedFile& NoteDamagedFile(std::vector<DamagedFile>* list, const std::string& path, const std::string& problem,
                                   const std::string& in_use);
// The notice's words for a noted file: which file, what was wrong, where it is kept, what is in use.
std::string DescribeDamagedFile(const DamagedFile& file);

} // namespace vyr_editor
