// The background work as a whole: whether any runs, and joining all of it before the editor goes.
#include "jobs/jobs.h"

#include "shapes/shape_encoder.h"

namespace vyr_editor {

bool BackgroundWorkRunning(const Jobs& jobs) {
    return jobs.sprite_recording_thread.joinable() || jobs.file_op_thread.joinable();
}

bool BackgroundWorkPending(const Jobs& jobs) {
    return jobs.file_op_pending || jobs.request_code.load() != vyrRequest_None || jobs.library_loading.load() ||
           jobs.recovery_running || jobs.quit_requested.load() || BackgroundWorkRunning(jobs) || ShapeEncodingBusy();
}

void JoinBackgroundThreads(Jobs* jobs) {
    StopShapeEncoder();
    JoinRecoverySave(jobs);
    // A close is refused while these run, so here they have finished or never started.
    if (jobs->file_op_thread.joinable()) jobs->file_op_thread.join();
    if (jobs->sprite_recording_thread.joinable()) jobs->sprite_recording_thread.join();
}

} // namespace vyr_editor
