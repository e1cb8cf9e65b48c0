// Keeping a damaged settings file aside (see damaged_files.h).
#include "settings/damaged_files.h"

#include <stdio.h>
#include <time.h>

#include <filesystem>
#include <system_error>

namespace vyr_editor {

// Moves a damaged file out of the way under a time-stamped name and records what happened for the
// notice. NoteDamagedFile renames first through KeepDamagedFile, then stores the outcome; an empty
// kept name means the file is still at its old path, and DescribeDamagedFile words the notice
// accordingly.
constexpr int kMaxKeptNamesTried = 100; // names tried for one second's copies

// "YYYYMMDD-HHMMSS" of the local time now.
static std::string local_time_stamp() {
    char stamp[32] = "00000000-000000";
    const time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_r(&now, &local)) strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::string KeepDamagedFile(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string base = path + kDamagedFileSuffix + local_time_stamp();
    for (int attempt = 1; attempt <= kMaxKeptNamesTried; ++attempt) {
        const std::string kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        std::error_code error;
        // A rename may replace an existing file, hence the check first. The link itself is looked
        // at, so a dangling symlink counts as taken, as does a name whose status can't be read.
        if (fs::symlink_status(kept, error).type() != fs::file_type::not_found) continue; // never over another file
        fs::rename(path, kept, error);
        return error ? std::string() : kept;
    }
    return std::string();
}

const DamagedFile& NoteDamagedFile(std::vector<DamagedFile>* list, const std::string& path, const std::string& problem,
                                   const std::string& in_use) {
    DamagedFile damaged;
    damaged.path = path;
    damaged.problem = problem;
    damaged.kept_as = KeepDamagedFile(path);
    damaged.in_use = in_use;
    list->push_back(damaged);
    // The reference points into the vector, so a later push_back may invalidate it.
    return list->back();
}

std::string DescribeDamagedFile(const DamagedFile& file) {
    std::string text = "\"" + file.path + "\" " + file.problem + ". ";
    if (file.kept_as.empty()) text += "It could not be kept aside, so it is left as it is and not written over";
    else text += "It is kept as \"" + file.kept_as + "\"";
    return text + "; in use now: " + file.in_use + ".";
}

} // namespace vyr_editor
