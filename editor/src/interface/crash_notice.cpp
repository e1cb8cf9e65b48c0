// The crash report's notice (see crash_notice.h): its two texts, the icon of each and the button.
#include "interface/crash_notice.h"

#include <string>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "platform/crash_reports.h"

namespace vyr_editor {

constexpr const char* kSendCompanionToo = " Send the .txt file next to it as well.";
// Every notice names the files it asks for and what each holds, so the user can look before sending.
constexpr const char* kReportFilesIntro = "\n\nThe files to send, which you can look at first:\n";

bool AnnounceCrashReport(CrashReports* crash, Notifications* notifications, CrashNotice notice, bool file_op_pending) {
    if (!crash->crash_notice_pending) return false;
    // The interface frame leaves a pending file operation the first word: a recovery announces
    // the crash in its own notice.
    if (notice == crash_notice_last_run && file_op_pending) return false;
    crash->crash_notice_pending = false;
    const char* companion = crash->crash_report_zipped ? "" : kSendCompanionToo;
    const std::string& crash_report_name = crash->crash_report_name;
    const char* contents = crash->crash_report_contents.c_str();
    uint32_t id = 0;
    if (notice == crash_notice_recovered) {
        id = AddNotification(notifications, kCrashNoticeExtraMs, kIconFileNotice, "VYREditor crashed - your work has been recovered",
                             "The last open file has been reloaded from its most recent auto save point. Use Save As "
                             "from the file menu to resave it - don't leave it as a vyr_r file, or you risk losing "
                             "changes.\n\nA crash report (%s) was also saved. Please email it to %s with a note about "
                             "what you were doing - it's the only way this can be tracked down.%s%s%s",
                             crash_report_name.c_str(), kSupportEmail, companion, kReportFilesIntro, contents);
    } else {
        id = AddNotification(notifications, kCrashNoticeExtraMs, kIconWarning, "VYREditor crashed last time it ran",
                             "Sorry about that. A crash report was saved that would really help track down what went "
                             "wrong.\n\nPlease email %s to %s along with a note about what you were doing at the "
                             "time.%s%s%s\n\nThanks for testing!",
                             crash_report_name.c_str(), kSupportEmail, companion, kReportFilesIntro, contents);
    }
    ShowCrashReportButton(notifications, id);
    return true;
}

} // namespace vyr_editor
