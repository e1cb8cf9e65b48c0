// The background work of the jobs record as a whole: whether any runs, and joining all of it before
// the editor goes (the shape encoder, the shapes' own, is asked beside it: app/app.h).
#include "jobs/jobs.h"

namespace vyr_editor {

bool BackgroundWorkRunning(const Jobs& jobs) {
    return jobs.sprite_recording_thread.joinable() || jobs.file_op_thread.joinable();
}

bool BackgroundWorkPending(const Jobs& jobs) {
    return jobs.file_op_pending || jobs.request_code.load() != vyrRequest_None || jobs.library_loading.load() ||
           jobs.recovery_running || jobs.recovery_build.library || jobs.quit_requested.load() || BackgroundWorkRunning(jobs);
}

void JoinBackgroundThreads(Jobs* jobs) {
    JoinRecoverySave(jobs);
    // A close is refused while these run, so here they have finished or never started.
    if (jobs->file_op_thread.joinable()) jobs->file_op_thread.join();
    if (jobs->sprite_recording_thread.joinable()) jobs->sprite_recording_thread.join();
}

} // namespace vyr_editor
