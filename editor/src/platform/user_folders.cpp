// The user's config and state folders of the editor, made at start-up, checked for writing, and
// filled once with what an older editor kept in its working folder.
#include "platform/user_folders.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_paths.h"

namespace vyr_editor {

namespace fs = std::filesystem;

// Files an older editor kept in its working folder, and the folder each moves to.
enum FolderKind { Folder_Config, Folder_State };
struct OldFile {
    const char* name;
    FolderKind folder;
};
constexpr OldFile kOldWorkingFolderFiles[] = {
    {kConfigFileName, Folder_Config},   {"imgui.ini", Folder_Config},         {"window_layouts.dat", Folder_Config},
    {"vesk_log.txt", Folder_State},     {"vesk_log.prev.txt", Folder_State}, {"UnsavedEffects.vyr_r", Folder_State},
};
constexpr const char* kOldCrashesFolder = "crashes"; // its files move into the state folder's crashes folder

std::string UserFolder(const char* variable, const char* home_relative) {
    const char* base = variable ? getenv(variable) : nullptr;
    if (base && base[0] == '/') return (fs::path(base) / kUserFolderName).string();
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / home_relative / kUserFolderName).string();
    return std::string();
}

std::string UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string UserStateFolder() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

std::string UserHomeFolder() {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return "./";
    std::string folder = home;
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string UnsavedRecoveryPath(const std::string& state_folder) { return state_folder + kUnsavedRecoveryName; }

bool MakeWritableFolder(const std::string& folder, std::string* reason) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        *reason = error.message();
        return false;
    }
    if (!fs::is_directory(folder, error)) {
        *reason = strerror(ENOTDIR);
        return false;
    }
    // A probe of a unique name, so that no file of the user's is touched.
    std::string probe = (fs::path(folder) / kWriteProbePrefix).string() + "XXXXXX.tmp";
    const int descriptor = mkstemps(probe.data(), 4);
    if (descriptor < 0) {
        *reason = strerror(errno);
        return false;
    }
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

// Whether the working folder's settings file is the editor's: one of its lines sets a key only the
// editor writes (`editor_key` says which). Another program's "config.cfg" is never moved.
static bool holds_editor_settings(const fs::path& config, EditorSettingKeyFn editor_key) {
    if (!editor_key) return false;
    std::ifstream file(config, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        if (editor_key(line.substr(0, equals).c_str())) return true;
    }
    return false;
}

// Moves a file to `to`, which must not exist: renamed, or across file systems copied whole under a
// temporary name first. False, both files as they were, when it could not be moved.
static bool move_old_file(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::symlink_status(to, error).type() != fs::file_type::not_found) return false;
    fs::rename(from, to, error);
    if (!error) return true;
    if (error != std::errc::cross_device_link) return false;
    const fs::path partial = to.string() + ".vyrtmp";
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(partial, to, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    fs::remove(from, error);
    return true;
}

// Moves what an older editor left in the working folder into the user's folders.
static void move_old_working_folder(const fs::path& working, EditorSettingKeyFn editor_key, EditorFolders* folders) {
    std::error_code error;
    if (!fs::is_regular_file(working / kConfigFileName, error) || !holds_editor_settings(working / kConfigFileName, editor_key)) return;
    for (const OldFile& file : kOldWorkingFolderFiles) {
        const fs::path from = working / file.name;
        if (!fs::is_regular_file(from, error)) continue;
        const fs::path to = fs::path(file.folder == Folder_Config ? folders->config : folders->state) / file.name;
        if (!move_old_file(from, to)) continue;
        folders->moved.push_back(to.string());
        if (strcmp(file.name, "UnsavedEffects.vyr_r") == 0) folders->old_recovery_file = fs::absolute(from, error).lexically_normal().string();
    }
    const fs::path old_crashes = working / kOldCrashesFolder;
    if (!fs::is_directory(old_crashes, error)) return;
    const fs::path crashes = fs::path(folders->state) / kOldCrashesFolder;
    fs::create_directories(crashes, error);
    for (fs::directory_iterator entry(old_crashes, error); !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code status_error;
        if (!entry->is_regular_file(status_error)) continue;
        const fs::path to = crashes / entry->path().filename();
        if (move_old_file(entry->path(), to)) folders->moved.push_back(to.string());
    }
    fs::remove(old_crashes, error); // only when it is empty now
}

// A folder as the editor keeps it: ending in '/'.
static std::string as_folder(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

EditorFolders PrepareEditorFolders(const std::string& working_folder, EditorSettingKeyFn editor_key) {
    EditorFolders folders;
    struct Wanted {
        std::string* path;
        std::string found;
        const char* holds;
        const char* variables;
    } wanted[] = {
        {&folders.config, UserConfigFolder(), "settings and window layouts", "XDG_CONFIG_HOME nor HOME"},
        {&folders.state, UserStateFolder(), "the log, crash reports and the new library's recovery file", "XDG_STATE_HOME nor HOME"},
    };
    bool both_ready = true;
    for (Wanted& folder : wanted) {
        *folder.path = as_folder(folder.found.empty() ? working_folder : folder.found);
        if (folder.found.empty()) {
            std::error_code absolute_error;
            const fs::path absolute = fs::absolute(working_folder.empty() ? "." : working_folder, absolute_error).lexically_normal();
            const std::string where = absolute_error ? working_folder : WithoutTrailingSeparators(absolute.c_str());
            folders.fallbacks.push_back({where, folder.holds, folder.variables});
        }
        std::string reason;
        if (MakeWritableFolder(*folder.path, &reason)) continue;
        folders.problems.push_back({*folder.path, reason, folder.holds});
        both_ready = false;
    }
    std::error_code error;
    const fs::path working = fs::absolute(working_folder.empty() ? "." : working_folder, error);
    // Nothing moves into a folder that cannot take it, nor out of a working folder that is one of them.
    if (!both_ready || error) return folders;
    for (const std::string* folder : {&folders.config, &folders.state}) {
        if (fs::equivalent(working, *folder, error)) return folders;
    }
    move_old_working_folder(working, editor_key, &folders);
    return folders;
}

} // namespace vyr_editor
