// When a recovery save runs: once per interface frame, after the frame's edits, the recovery timer is
// checked against the open library, a due save of unsaved work takes its snapshot over as many frames
// as it needs (a few milliseconds of each) and then starts on it, and a finished one is reported (the
// saving itself is jobs/recovery.cpp, the snapshot library/recovery_snapshot.cpp).
#include "app/app.h"

#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "jobs/jobs.h"
#include "library/library_files.h"

namespace vyr_editor {

constexpr double kRecoveryFrameBudgetMs = 4.0; // of a frame's main-thread time, for the snapshot being taken

static bool library_is_empty(const vyr_library_s* library) { return !library || vyr_GetLibraryRootDescriptorCount(library) == 0; }

void MaybeSaveRecoveryFile(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    RecoveryBuild* build = &jobs->recovery_build;
    if (jobs->recovery_blocked.load()) {
        DropRecoveryBuild(build);
        return;
    }
    const uint32_t now = context.app->clock_ms();
    if (jobs->file_op_thread.joinable() || jobs->sprite_recording_thread.joinable()) {
        jobs->recovery_timer = now;
        DropRecoveryBuild(build); // the file work may replace or save the library: taken again later
        return;
    }
    // A finished save is reported first; a save started below is reported by a later call, never
    // by this one, so the caller always sees a save it started as running.
    if (jobs->recovery_done.load(std::memory_order_acquire)) FinishRecoverySave(jobs, context.notifications, context.settings);
    const vyr_library_s* library = context.document->library;
    // A snapshot being taken goes with what it was for: another library came, its work was saved, or
    // recovery was turned off.
    if (build->library && (build->library != library || !library->unsaved_changes || !jobs->recovery_enabled)) DropRecoveryBuild(build);
    if (!build->library) {
        const bool due = (uint32_t)(now - jobs->recovery_timer) > jobs->recovery_interval_ms;
        if (!jobs->recovery_enabled || !due || jobs->recovery_running) return;
        jobs->recovery_timer = now; // an empty or saved library is not saved but waits another interval
        // A library without unsaved changes has nothing to recover: its file holds it all, and a
        // recovery file written now would be offered over it after a crash.
        if (library_is_empty(library) || !library->unsaved_changes) return;
    }
    bool failed = false;
    RecoverySnapshot* snapshot = ContinueRecoverySnapshot(context.files, build, kRecoveryFrameBudgetMs, &failed);
    if (snapshot || failed) StartRecoverySave(jobs, context.notifications, library, snapshot);
}

} // namespace vyr_editor
