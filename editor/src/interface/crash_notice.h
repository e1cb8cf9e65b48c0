// The notice of a crash report found at start-up: said once, with the button that opens the
// report's folder, by the interface frame (the editor crashed last time it ran) or by the file
// operations (the recovery file of that run was loaded). The report itself is platform/crash_reports.h.
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct CrashReports;
struct Notifications;

// The two places that announce a crash report found at start-up.
enum CrashNotice : int32_t {
    crash_notice_last_run = 0,  // the interface frame: the editor crashed last time it ran
    crash_notice_recovered = 1, // the file operations: the recovery file of that run was loaded
};

// Posts the pending crash notice once, with the button that opens the report's folder; the
// last-run form waits while a file operation is pending. True when it was posted.
bool AnnounceCrashReport(CrashReports* crash, Notifications* notifications, CrashNotice notice, bool file_op_pending);

} // namespace vyr_editor
