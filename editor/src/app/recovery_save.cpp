// When a recovery save runs: once per interface frame the recovery timer is checked against the
// open library, a due save of unsaved work is started on its snapshot and a finished one reported
// (the saving itself is jobs/recovery.cpp).
#include "app/app.h"

#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "jobs/jobs.h"
#include "library/library_files.h"

namespace vyr_editor {

static bool library_is_empty(const vyr_library_s* library) { return !library || vyr_GetLibraryRootDescriptorCount(library) == 0; }

void MaybeSaveRecoveryFile(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    if (jobs->recovery_blocked.load()) return;
    const uint32_t now = context.app->clock_ms();
    if (jobs->file_op_thread.joinable() || jobs->sprite_recording_thread.joinable()) {
        jobs->recovery_timer = now;
        return;
    }
    // A finished save is reported first; a save started below is reported by a later call, never
    // by this one, so the caller always sees a save it started as running.
    if (jobs->recovery_done.load(std::memory_order_acquire)) FinishRecoverySave(jobs, context.notifications, context.settings);
    const bool due = (uint32_t)(now - jobs->recovery_timer) > jobs->recovery_interval_ms;
    if (jobs->recovery_enabled && !jobs->recovery_blocked.load() && due && !jobs->recovery_running) {
        // A library without unsaved changes has nothing to recover: its file holds it all, and a
        // recovery file written now would be offered over it after a crash.
        const vyr_library_s* library = context.document->library;
        if (!library_is_empty(library) && library->unsaved_changes)
            StartRecoverySave(jobs, context.notifications, library, BuildRecoverySnapshot(context.files));
        jobs->recovery_timer = now; // an empty or saved library is not saved but waits another interval
    }
}

} // namespace vyr_editor
