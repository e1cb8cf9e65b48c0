// Recovery saving: every two minutes (the setting "autorecovery_interval_seconds") a library with
// unsaved changes is written to its recovery file in the background, so that a crash loses at most
// that much work. After a good save the settings file records where the recovery file is and which
// library it stands for; the next start offers it when the last run did not quit cleanly and the
// recovery file is newer than that library. A save of the library, or its changes discarded on
// purpose, retire the recovery file: it is removed and no longer offered.
//
// The package's bytes are built on the main thread when a save is due (a snapshot: the main thread
// goes on editing while the recovery thread works, so the thread never reads the live library or
// shape map). The recovery thread checks the free space and writes the bytes through the safe save
// (temporary file, sync, rename), so a failed or interrupted write leaves the previous recovery file
// whole.
#include "jobs/jobs.h"

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>
#include <string>

#include "interface/notifications.h"
#include "platform/crash_handler.h"
#include "settings/damaged_files.h"
#include "settings/settings.h"
#include "platform/wake.h"
#include "interface/icons.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr uint32_t kRecoveryNoticeMs = 2000;
constexpr const char* kStillOnRecoveryText =
    "You're still working from a recovery file. It's recommended that you save this file as a normal vyr file, or just load a new "
    "effects file if you don't need any of these recoverd changes";
constexpr const char* kRecoveryPathTooLongText =
    "The library's path is too long for a recovery file, so no recovery file will be saved until the library is saved elsewhere.";

// Free bytes for an unprivileged writer in the folder that holds `path`; false when it cannot be asked.
static bool free_space_at(const std::string& path, uint64_t* bytes) {
    return FreeBytesAt(std::filesystem::path(path).parent_path().string().c_str(), bytes);
}

// The recovery thread: writes the snapshot, leaves the result and raises the done flag.
void SaveRecoveryPackage(Jobs* jobs, const vyr_stream_s* snapshot, std::string path) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    uint64_t available = 0;
    int32_t result = Recovery_Failed;
    if (!free_space_at(path, &available)) result = Recovery_Failed;
    else if (available < snapshot->size) result = Recovery_NoSpace;
    else if (vyr_SaveFile(path.c_str(), snapshot->data, (size_t)snapshot->size)) result = Recovery_Saved;
    jobs->recovery_result = result;
    jobs->recovery_done.store(true, std::memory_order_release);
    WakeMainLoop();
}


void StartRecoverySave(Jobs* jobs, Notifications* notifications, const vyr_library_s* library, vyr_stream_s* snapshot) {
    if (IsRecoveryFile(library->name.c_str()))
        AddNotification(notifications, kIconWarning, "WARNING", "%s", kStillOnRecoveryText);
    jobs->recovery_snapshot = snapshot;
    if (!jobs->recovery_snapshot) {
        AddNotification(notifications, kRecoveryNoticeMs, kIconWarning, "WARNING", "Unable to save the recovery file!");
        return;
    }
    jobs->recovery_running = true;
    jobs->recovery_thread = std::thread(SaveRecoveryPackage, jobs, jobs->recovery_snapshot, std::string(jobs->recovery_file_path.c_str()));
}

static void finish_recovery_save(Jobs* jobs, Notifications* notifications, Settings* settings) {
    jobs->recovery_thread.join();
    jobs->recovery_done.store(false, std::memory_order_release);
    jobs->recovery_running = false;
    if (jobs->recovery_snapshot) vyr_DestroyStream(jobs->recovery_snapshot);
    jobs->recovery_snapshot = nullptr;
    switch (jobs->recovery_result) {
    case Recovery_NoSpace:
        AddNotification(notifications, kRecoveryNoticeMs, kIconWarning, "WARNING", " Not enough disk space to save recovery file!");
        break;
    case Recovery_Saved:
        vyr_AddDataBool(&settings->config, "try_autorecover", true);
        vyr_AddDataText(&settings->config, "autorecovery_file", jobs->recovery_file_path.c_str());
        vyr_AddDataText(&settings->config, "autorecovery_library", jobs->recovery_library.c_str());
        SaveConfig(settings);
        printf("Recovery file saved: %s\n", jobs->recovery_file_path.c_str());
        fflush(stdout);
        break;
    default:
        AddNotification(notifications, kRecoveryNoticeMs, kIconWarning, "WARNING", "Unable to save the recovery file!");
        break;
    }
    jobs->recovery_result = Recovery_Saved;
}

void JoinRecoverySave(Jobs* jobs) {
    jobs->recovery_blocked.exchange(true); // no save starts while the editor closes
    if (jobs->recovery_thread.joinable()) jobs->recovery_thread.join();
    jobs->recovery_done.store(false, std::memory_order_release);
    jobs->recovery_running = false;
    if (jobs->recovery_snapshot) vyr_DestroyStream(jobs->recovery_snapshot);
    jobs->recovery_snapshot = nullptr;
}

uint32_t RecoverySaveDueInMs(const Jobs& jobs, uint32_t now) {
    if (jobs.recovery_blocked.load() || !jobs.recovery_enabled || jobs.recovery_running) return kRecoveryNeverDue;
    const uint32_t elapsed = now - jobs.recovery_timer;
    return elapsed > jobs.recovery_interval_ms ? 0 : jobs.recovery_interval_ms + 1 - elapsed;
}

void SetAutoRecoveryFile(Jobs* jobs, Notifications* notifications, const char* path) {
    // A folder library's path may end in a separator (shell completion gives it so): its recovery
    // file sits beside the folder, named after it.
    const std::string library = WithoutTrailingSeparators(path);
    if (!IsRecoveryFile(library.c_str())) jobs->recovery_library = library;
    // A path that does not fit would name another file: no recovery file until the path changes.
    const bool fits = library.size() < jobs->recovery_file_path.capacity();
    vyr_str_t<VYR_MAX_PATH> recovery(fits ? library.c_str() : "");
    if (!fits || !SetFileExtension(&recovery, kRecoveryExtension)) {
        jobs->recovery_enabled = false;
        // A path with no name in it (the root) makes no recovery file either; only length is worth a word.
        if (!fits || GetFileFromPath(library.c_str()).characters() > 0)
            AddNotification(notifications, kIconWarning, "WARNING", "%s", kRecoveryPathTooLongText);
        return;
    }
    jobs->recovery_file_path = recovery;
    jobs->recovery_enabled = IsFileLocationWritable(jobs->recovery_file_path.c_str());
}

bool IsRecoveryFile(const char* path) { return strcmp(GetFileExtension(path ? path : "").c_str(), kRecoveryExtension) == 0; }

bool RecoversAFolderLibrary(const Jobs& jobs, const vyr_library_s* library) {
    return library && IsRecoveryFile(library->name.c_str()) && !jobs.recovery_library.empty() && vyr_PathIsFolder(jobs.recovery_library.c_str());
}

uint32_t RecoveryIntervalMs(const Settings& settings) {
    const int32_t seconds = SettingInt(settings, "autorecovery_interval_seconds");
    return seconds > 0 ? (uint32_t)seconds * 1000u : kRecoveryIntervalMs; // the settings keep it to a day
}

// When the library at `path` was last saved: its package, or a folder library's "effects.txt",
// which every folder save writes last. False when there is no library there.
static bool library_saved_at(const char* path, timespec* when) {
    if (!path || !path[0]) return false;
    return FileWrittenAt(vyr_PathIsFolder(path) ? std::string(path) + "/effects.txt" : std::string(path), when);
}

bool RecoveryFileIsNewer(const char* recovery, const char* library) {
    timespec recovery_time = {}, library_time = {};
    if (!recovery || !FileWrittenAt(recovery, &recovery_time)) return false;
    return !library_saved_at(library, &library_time) || WrittenLater(recovery_time, library_time);
}

void FinishRecoverySave(Jobs* jobs, Notifications* notifications, Settings* settings) {
    if (jobs->recovery_thread.joinable()) finish_recovery_save(jobs, notifications, settings);
}

void RetireRecoveryFile(Jobs* jobs, Notifications* notifications, Settings* settings) {
    FinishRecoverySave(jobs, notifications, settings); // a save still writing would bring the file back
    const std::string path = jobs->recovery_file_path.c_str();
    std::error_code error;
    // Only a recovery file is ever removed here, never a library that happens to share its name.
    if (IsRecoveryFile(path.c_str()) && std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
    if (SettingBool(*settings, "try_autorecover") && path == SettingText(*settings, "autorecovery_file")) {
        vyr_AddDataBool(&settings->config, "try_autorecover", false);
        SaveConfig(settings);
    }
}

std::string KeepUnreadableRecoveryFile(Settings* settings, const std::string& path) {
    if (SettingBool(*settings, "try_autorecover")) {
        vyr_AddDataBool(&settings->config, "try_autorecover", false);
        SaveConfig(settings);
    }
    if (!IsRecoveryFile(path.c_str())) return path;
    const std::string aside = KeepDamagedFile(path);
    return aside.empty() ? path : aside;
}

void RecoveryAfterSave(Jobs* jobs, Notifications* notifications, Settings* settings, const char* path) {
    RetireRecoveryFile(jobs, notifications, settings);
    SetAutoRecoveryFile(jobs, notifications, path);
}

} // namespace vyr_editor
