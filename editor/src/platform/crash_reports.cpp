// Crash reports: the search for the newest dump not yet reported, the start-up check that bundles
// and records it, the two notices that announce it, and opening its folder.
#include "platform/crash_reports.h"

#include <filesystem>
#include <system_error>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "platform/launcher.h"
#include "settings/settings.h"

namespace vyr_editor {

namespace fs = std::filesystem;

constexpr const char* kSendCompanionToo = " Send the .txt file next to it as well.";

// ------------------------------------------------------------------------------------------------
// Finding the newest dump
// ------------------------------------------------------------------------------------------------

// A regular file (a link to one counts) named with the dump extension exactly, and its last write
// time; false for anything else or when its status or time cannot be read.
static bool dump_time(const fs::directory_entry& entry, fs::file_time_type* time) {
    std::error_code error;
    fs::file_status status = fs::status(entry.path(), error);
    if (error || !fs::is_regular_file(status)) return false;
    if (entry.path().extension() != kCrashDumpExtension) return false;
    *time = fs::last_write_time(entry.path(), error);
    return !error;
}

bool FindLatestCrashReport(const std::string& base_folder, const std::string& last_seen, std::string* dump_path,
                           std::string* dump_name) {
    fs::path folder = fs::path(base_folder) / kCrashesFolder;
    std::error_code error;
    fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) return false;

    bool found = false;
    fs::path newest;
    fs::file_time_type newest_time = {};
    fs::directory_iterator entries(folder, error);
    // A listing error ends the search; what was found until then still counts.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        fs::file_time_type time;
        if (!dump_time(*entries, &time)) continue;
        if (!found || time > newest_time) {
            found = true;
            newest = entries->path();
            newest_time = time;
        }
    }
    if (!found) return false;
    std::string name = newest.filename().string();
    if (name == last_seen) return false; // reported already; older dumps are never offered
    *dump_path = (folder / name).string();
    *dump_name = name;
    return true;
}

// ------------------------------------------------------------------------------------------------
// The start-up check and the notices
// ------------------------------------------------------------------------------------------------

bool CheckForCrashReport(CrashReports* crash, Settings* settings, const std::string& base_folder) {
    std::string last_seen = vyr_GetDataText(&settings->config, kLastCrashReportSeenKey);
    std::string dump_path, dump_name;
    if (!FindLatestCrashReport(base_folder, last_seen, &dump_path, &dump_name)) return false;
    crash->crash_notice_pending = true;
    crash->crash_report_path = dump_path;
    crash->crash_report_name = dump_name;

    std::string bundle_path;
    const std::vector<std::string>& attachments = crash->crash_report_attachments;
    if (BundleCrashReport(dump_path, attachments.data(), (int32_t)attachments.size(), &bundle_path)) {
        crash->crash_report_zipped = true;
        crash->crash_report_path = bundle_path;
        crash->crash_report_name = fs::path(bundle_path).filename().string();
    }
    // The dump counts as reported from now on, whether or not its notice is ever seen.
    vyr_AddDataText(&settings->config, kLastCrashReportSeenKey, dump_name.c_str());
    SaveConfig(settings);
    return true;
}

bool AnnounceCrashReport(CrashReports* crash, Notifications* notifications, CrashNotice notice, bool file_op_pending) {
    if (!crash->crash_notice_pending) return false;
    // The interface frame leaves a pending file operation the first word: a recovery announces
    // the crash in its own notice.
    if (notice == crash_notice_last_run && file_op_pending) return false;
    crash->crash_notice_pending = false;
    const char* companion = crash->crash_report_zipped ? "" : kSendCompanionToo;
    const std::string& crash_report_name = crash->crash_report_name;
    uint32_t id = 0;
    if (notice == crash_notice_recovered) {
        id = AddNotification(notifications, kCrashNoticeExtraMs, kIconFileNotice, "VYREditor crashed - your work has been recovered",
                             "The last open file has been reloaded from its most recent auto save point. Use Save As "
                             "from the file menu to resave it - don't leave it as a vyr_r file, or you risk losing "
                             "changes.\n\nA crash report (%s) was also saved. Please email it to %s with a note about "
                             "what you were doing - it's the only way this can be tracked down.%s",
                             crash_report_name.c_str(), kSupportEmail, companion);
    } else {
        id = AddNotification(notifications, kCrashNoticeExtraMs, kIconWarning, "VYREditor crashed last time it ran",
                             "Sorry about that. A crash report was saved that would really help track down what went "
                             "wrong.\n\nPlease email %s to %s along with a note about what you were doing at the "
                             "time.%s\n\nThanks for testing!",
                             crash_report_name.c_str(), kSupportEmail, companion);
    }
    ShowCrashReportButton(notifications, id);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Opening the report's folder
// ------------------------------------------------------------------------------------------------

void ShowCrashReportInFileBrowser(const std::string& report_path) {
    if (report_path.empty()) return;
    fs::path folder = fs::path(report_path).parent_path();
    // A report named without a folder lies in the working folder.
    if (folder.empty()) folder = fs::path(".");
    const char* argv[] = {kFileBrowserProgram, folder.c_str(), nullptr};
    LaunchProgram(argv);
}

} // namespace vyr_editor
