// The user's data folder and the sample library's copy in it.
#include "platform/user_data.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/file_paths.h"

namespace vyr_editor {

namespace fs = std::filesystem;

std::string UserDataFolder() {
    const char* data_home = getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return (fs::path(data_home) / kUserDataFolderName).string();
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".local" / "share" / kUserDataFolderName).string();
    return std::string();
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
    const fs::path partial = fs::path(data_folder) / ("." + name.string() + ".copying." + std::to_string(getpid()));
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
