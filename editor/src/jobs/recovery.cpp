// Recovery saving: every two minutes (the setting "autorecovery_interval_seconds") a library with
// unsaved changes is written to its recovery file in the background, so that a crash loses at most
// that much work. After a good save the settings file records where the recovery file is and which
// library it stands for; the next start offers it when the last run did not quit cleanly and the
// recovery file is newer than that library. A save of the library, or its changes discarded on
// purpose, retire the recovery file: it is removed and no longer offered.
//
// The snapshot is taken on the main thread when a save is due: the library text, a few root items a
// frame (each written again when an edit changed it before the last one was written, so the text is
// the library's at that last frame), then the text's head and the saved shapes' names and bytes. It
// is all copies: the main thread goes on editing while the recovery thread works, so the thread never
// reads the live library or shape map. The recovery thread makes the package of the snapshot, checks
// the free space and writes the package through the safe save (temporary file, sync, rename), so a
// failed or interrupted write leaves the previous recovery file whole.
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

// The bytes of a stream's text, without the NUL the stream keeps after it.
static uint64_t text_bytes(const vyr_stream_s* stream) {
    if (!stream || !stream->data) return 0;
    return stream->size && stream->data[stream->size - 1] == 0 ? stream->size - 1 : stream->size;
}

vyr_stream_s* BuildRecoveryPackage(const RecoverySnapshot& snapshot) {
    // The pieces joined into one text, NUL-ended as the library's writer leaves it.
    uint64_t size = 0;
    for (const vyr_stream_s* piece : snapshot.text) size += text_bytes(piece);
    vyr_stream_s* text = vyr_CreateStream();
    if (!text || !text->Reserve(size + 1)) {
        if (text) vyr_DestroyStream(text);
        return nullptr;
    }
    for (const vyr_stream_s* piece : snapshot.text) {
        const uint64_t bytes = text_bytes(piece);
        if (bytes) memcpy(text->data + text->size, piece->data, (size_t)bytes);
        text->size += bytes;
    }
    text->data[text->size++] = 0;
    vyr_stream_s* image = vyr_BuildRecoveryPackage(snapshot.library_version, text, snapshot.names.data(), (uint32_t)snapshot.names.size(),
                                                   snapshot.shapes.data(), (uint32_t)snapshot.shapes.size());
    vyr_DestroyStream(text);
    return image;
}

void FreeRecoverySnapshot(RecoverySnapshot* snapshot) {
    if (!snapshot) return;
    for (vyr_stream_s* piece : snapshot->text)
        if (piece) vyr_DestroyStream(piece);
    delete snapshot;
}

void DropRecoveryBuild(RecoveryBuild* build) {
    for (auto& entry : build->pieces)
        if (entry.second.text) vyr_DestroyStream(entry.second.text);
    build->pieces.clear();
    build->library = nullptr;
    build->frames = 0;
}

// The recovery thread: packs and writes the snapshot, leaves the result and raises the done flag.
void SaveRecoveryPackage(Jobs* jobs, const RecoverySnapshot* snapshot, std::string path) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    vyr_stream_s* image = BuildRecoveryPackage(*snapshot);
    uint64_t available = 0;
    int32_t result = Recovery_Failed;
    if (!image || !free_space_at(path, &available)) result = Recovery_Failed;
    else if (available < image->size) result = Recovery_NoSpace;
    else if (vyr_SaveFile(path.c_str(), image->data, (size_t)image->size)) result = Recovery_Saved;
    if (image) vyr_DestroyStream(image);
    jobs->recovery_result = result;
    jobs->recovery_done.store(true, std::memory_order_release);
    WakeMainLoop();
}


void StartRecoverySave(Jobs* jobs, Notifications* notifications, const vyr_library_s* library, RecoverySnapshot* snapshot) {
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
    FreeRecoverySnapshot(jobs->recovery_snapshot);
    jobs->recovery_snapshot = nullptr;
    switch (jobs->recovery_result) {
    case Recovery_NoSpace:
        AddNotification(notifications, kRecoveryNoticeMs, kIconWarning, "WARNING", " Not enough disk space to save recovery file!");
        break;
    case Recovery_Saved:
        // The settings file is written (and synced) only when it would say something new: after
        // the first save of a library it already names this recovery file.
        if (!SettingBool(*settings, "try_autorecover") || strcmp(jobs->recovery_file_path.c_str(), SettingText(*settings, "autorecovery_file")) != 0 ||
            jobs->recovery_library != SettingText(*settings, "autorecovery_library")) {
            vyr_AddDataBool(&settings->config, "try_autorecover", true);
            vyr_AddDataText(&settings->config, "autorecovery_file", jobs->recovery_file_path.c_str());
            vyr_AddDataText(&settings->config, "autorecovery_library", jobs->recovery_library.c_str());
            SaveConfig(settings);
        }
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
    FreeRecoverySnapshot(jobs->recovery_snapshot);
    jobs->recovery_snapshot = nullptr;
    DropRecoveryBuild(&jobs->recovery_build);
}

uint32_t RecoverySaveDueInMs(const Jobs& jobs, uint32_t now) {
    if (jobs.recovery_blocked.load() || !jobs.recovery_enabled || jobs.recovery_running) return kRecoveryNeverDue;
    if (jobs.recovery_build.library) return 0; // a snapshot is being taken: the next frame goes on with it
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
    DropRecoveryBuild(&jobs->recovery_build);          // and so would one being taken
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
