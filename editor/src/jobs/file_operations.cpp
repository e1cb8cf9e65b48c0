// Background file operations: one at a time, queued by the menus, start-up and the unsaved-changes
// modal, started and reported by the file modal in the interface frame (app/file_modal.cpp). The
// operation's thread runs its entry (file_op_entries); whatever it needs of the main thread it asks
// by request. Here: queuing an operation and the progress line its thread may set.
#include "jobs/jobs.h"

namespace vyr_editor {

static_assert(sizeof(FileOpEntries::entries) / sizeof(FileOpEntries::entries[0]) == vyrFileOp_Count,
              "one thread entry per file operation");

// ------------------------------------------------------------------------------------------------
// [SECTION] Queuing and the progress line
// ------------------------------------------------------------------------------------------------

bool QueueFileOperation(Jobs* jobs, int32_t op, const char* path, const char* message) {
    if (jobs->file_op_pending || op <= vyrFileOp_None || op >= vyrFileOp_Count) return false;
    jobs->file_op = op;
    jobs->file_op_path = path ? path : "";
    jobs->file_op_message = message ? message : kPleaseWait;
    jobs->file_op_pending = true;
    jobs->file_op_done.store(false, std::memory_order_release);
    return true;
}

void SetFileOpDetail(Jobs* jobs, const char* text) {
    std::lock_guard<std::mutex> lock(jobs->file_op_detail_lock);
    jobs->file_op_detail = vyr_str_t<256>(text ? text : "");
}

vyr_str_t<256> FileOpDetail(Jobs* jobs) {
    std::lock_guard<std::mutex> lock(jobs->file_op_detail_lock);
    return jobs->file_op_detail;
}

} // namespace vyr_editor
