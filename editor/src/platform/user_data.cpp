// The user's data folder and the sample library's copy in it.
#include "platform/user_data.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_paths.h"
#include "platform/user_folders.h"

namespace vyr_editor {

namespace fs = std::filesystem;

std::string UserDataFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

// Removes the partial copies of `name` that editors killed mid-copy left in the data folder (their
// process is gone); one that a running editor is making now is left to it.
static void remove_abandoned_copies(const fs::path& data_folder, const std::string& name) {
    const std::string prefix = "." + name + kPartialCopyInfix;
    std::error_code error;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator entry(data_folder, error); !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string entry_name = entry->path().filename().string();
        if (entry_name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = strtol(entry_name.c_str() + prefix.size(), &end, 10);
        const bool running = pid > 0 && end && *end == 0 && (kill((pid_t)pid, 0) == 0 || errno == EPERM);
        if (!running) abandoned.push_back(entry->path());
    }
    for (const fs::path& path : abandoned) fs::remove_all(path, error);
}

UserSamplesResult PrepareUserSampleLibrary(const std::string& shipped, const std::string& data_folder, std::string* path) {
    *path = shipped;
    if (shipped.empty() || data_folder.empty()) return UserSamples_Failed;
    const fs::path name = fs::path(WithoutTrailingSeparators(shipped.c_str())).filename();
    const fs::path copy = fs::path(data_folder) / name;
    std::error_code error;
    if (fs::exists(copy, error)) {
        if (!fs::is_directory(copy, error)) return UserSamples_Failed;
        *path = copy.string();
        return UserSamples_Kept;
    }
    fs::create_directories(data_folder, error);
    if (error) return UserSamples_Failed;
    remove_abandoned_copies(data_folder, name.string());
    const fs::path partial = fs::path(data_folder) / ("." + name.string() + kPartialCopyInfix + std::to_string(getpid()));
    fs::remove_all(partial, error);
    fs::copy(shipped, partial, fs::copy_options::recursive, error);
    if (!error) fs::rename(partial, copy, error);
    if (error) {
        fs::remove_all(partial, error);
        // Another editor starting at the same time may have put its copy in first.
        if (!fs::is_directory(copy, error)) return UserSamples_Failed;
        *path = copy.string();
        return UserSamples_Kept;
    }
    *path = copy.string();
    return UserSamples_Copied;
}

} // namespace vyr_editor
