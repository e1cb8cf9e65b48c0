// Recovery saving: every two minutes the open library is written to its recovery file in the
// background, so that a crash loses at most that much work. After a good save the settings file
// records where the recovery file is; the next start loads it when the last run did not quit cleanly.
//
// The package's bytes are built on the main thread when a save is due (a snapshot: the main thread
// goes on editing while the recovery thread works, so the thread never reads the live library or
// shape map). The recovery thread checks the free space and writes the bytes through the safe save
// (temporary file, sync, rename), so a failed or interrupted write leaves the previous recovery file
// whole.
#include "editor.h"

#include <string.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_paths.h"

namespace vyr_editor {

// What a recovery save came to (recovery_result).
enum RecoveryResult : int32_t {
    Recovery_Saved = 0,
    Recovery_Failed = 1,
    Recovery_NoSpace = 2,
};

constexpr const char* kRecoveryExtension = "vyr_r";
constexpr const char* kIconWarning = "\xEF\x90\xBE"; // U+F43E
constexpr uint32_t kRecoveryNoticeMs = 2000;
constexpr const char* kStillOnRecoveryText =
    "You're still working from a recovery file. It's recommended that you save this file as a normal vyr file, or just load a new "
    "effects file if you don't need any of these recoverd changes";
constexpr const char* kRecoveryPathTooLongText =
    "The library's path is too long for a recovery file, so no recovery file will be saved until the library is saved elsewhere.";

// The recovery package's bytes: the library text and the shapes it uses, from the editor's shape map.
static vyr_stream_s* build_recovery_snapshot(Editor* editor) {
    std::vector<vyr_shape_bytes_s> shapes;
    for (ParticleShape& shape : editor->library_shapes.data) shapes.push_back({shape.key, shape.file_bytes.data, shape.file_bytes.size});
    vyr_library_save_info_s info = {};
    info.shapes = shapes.data();
    info.shape_count = (uint32_t)shapes.size();
    info.default_shape_key = editor->default_shape_key;
    info.recovery = true;
    return vyr_BuildEffectLibraryPackage(editor->library, &info);
}

// Free bytes for an unprivileged writer in the folder that holds `path`; false when it cannot be asked.
static bool free_space_at(const std::string& path, uint64_t* bytes) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    struct statvfs info = {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    *bytes = (uint64_t)info.f_bavail * (uint64_t)info.f_frsize;
    return true;
}

// The recovery thread: writes the snapshot, leaves the result and raises the done flag.
void SaveRecoveryPackage(Editor* editor, const vyr_stream_s* snapshot, std::string path) {
    uint64_t available = 0;
    int32_t result = Recovery_Failed;
    if (!free_space_at(path, &available)) result = Recovery_Failed;
    else if (available < snapshot->size) result = Recovery_NoSpace;
    else if (vyr__save_file(path.c_str(), snapshot->data, (size_t)snapshot->size)) result = Recovery_Saved;
    editor->recovery_result = result;
    editor->recovery_done.store(true, std::memory_order_release);
}

static bool library_is_empty(const Editor* editor) { return !editor->library || vyr_GetLibraryRootDescriptorCount(editor->library) == 0; }

static void start_recovery_save(Editor* editor) {
    if (strcmp(GetFileExtension(editor->library->name.c_str()).c_str(), kRecoveryExtension) == 0)
        editor->AddNotification(kIconWarning, "WARNING", "%s", kStillOnRecoveryText);
    editor->recovery_snapshot = build_recovery_snapshot(editor);
    if (!editor->recovery_snapshot) {
        editor->AddNotification(kRecoveryNoticeMs, kIconWarning, "WARNING", "Unable to save the recovery file!");
        return;
    }
    editor->recovery_running = true;
    editor->recovery_thread = std::thread(SaveRecoveryPackage, editor, editor->recovery_snapshot, std::string(editor->recovery_file_path.c_str()));
}

static void finish_recovery_save(Editor* editor) {
    editor->recovery_thread.join();
    editor->recovery_done.store(false, std::memory_order_release);
    editor->recovery_running = false;
    if (editor->recovery_snapshot) vyr__free_stream(editor->recovery_snapshot);
    editor->recovery_snapshot = nullptr;
    switch (editor->recovery_result) {
    case Recovery_NoSpace:
        editor->AddNotification(kRecoveryNoticeMs, kIconWarning, "WARNING", " Not enough disk space to save recovery file!");
        break;
    case Recovery_Saved:
        vyr__add_data_value_bool(&editor->config, "try_autorecover", true);
        vyr__add_data_value_str(&editor->config, "autorecovery_file", editor->recovery_file_path.c_str());
        editor->SaveConfig();
        break;
    default:
        editor->AddNotification(kRecoveryNoticeMs, kIconWarning, "WARNING", "Unable to save the recovery file!");
        break;
    }
    editor->recovery_result = Recovery_Saved;
}

void Editor::JoinRecoverySave() {
    recovery_blocked.exchange(true); // no save starts while the editor closes
    if (recovery_thread.joinable()) recovery_thread.join();
    recovery_done.store(false, std::memory_order_release);
    recovery_running = false;
    if (recovery_snapshot) vyr__free_stream(recovery_snapshot);
    recovery_snapshot = nullptr;
}

void Editor::MaybeSaveRecoveryFile() {
    if (recovery_blocked.load()) return;
    const uint32_t now = clock_ms();
    if (file_op_thread.joinable() || sprite_recording_thread.joinable()) {
        recovery_timer = now;
        return;
    }
    // A finished save is reported first; a save started below is reported by a later call, never
    // by this one, so the caller always sees a save it started as running.
    if (recovery_done.load(std::memory_order_acquire) && recovery_thread.joinable()) finish_recovery_save(this);
    if (recovery_enabled && !recovery_blocked.load() && (uint32_t)(now - recovery_timer) > kRecoveryIntervalMs && !recovery_running) {
        if (!library_is_empty(this)) start_recovery_save(this);
        recovery_timer = now; // an empty library is not saved but waits another interval
    }
}

void Editor::SetAutoRecoveryFile(const char* path) {
    // A path that does not fit would name another file: no recovery file until the path changes.
    const size_t length = path ? strlen(path) : 0;
    vyr_str_t<256> recovery(length < recovery_file_path.capacity() ? path : "");
    if (length >= recovery_file_path.capacity() || !SetFileExtension(&recovery, kRecoveryExtension)) {
        recovery_enabled = false;
        if (length) AddNotification(kIconWarning, "WARNING", "%s", kRecoveryPathTooLongText);
        return;
    }
    recovery_file_path = recovery;
    recovery_enabled = IsFileLocationWritable(recovery_file_path.c_str());
}

} // namespace vyr_editor
