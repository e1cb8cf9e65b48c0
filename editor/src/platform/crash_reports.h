// Crash reports: at start-up the newest crash dump of the "crashes" folder that was not reported
// yet is packed with its text companion and the previous run's renderer log into a ZIP beside it,
// remembered in the settings as seen, and announced once with a button that opens its folder.
// The crash handler (crash_handler.h) writes the dumps and their reports.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct vesk_device_t;
struct vesk_gpu_identity_t;

namespace vyr_editor {

constexpr const char* kCrashesFolder = "crashes";             // inside the base folder
constexpr const char* kCrashDumpExtension = ".dmp";           // compared case-sensitively
constexpr const char* kCrashCompanionExtension = ".txt";      // x.dmp has the companion x.txt
constexpr const char* kCrashBundleExtension = ".zip";         // x.dmp is packed into x.zip
constexpr const char* kLastCrashReportSeenKey = "last_crash_report_seen";
constexpr const char* kCrashReportButton = "Open Crash Report Folder";
constexpr const char* kSupportEmail = "support@vyrelight.com"; // where the notices ask for the report
constexpr const char* kFileBrowserProgram = "xdg-open";
constexpr uint32_t kCrashNoticeExtraMs = 3600000;            // the crash notice stays an extra hour
constexpr uint32_t kGpuDescriptionSize = 256;                 // 255 characters and the NUL

// The two places that announce a crash report found at start-up.
enum CrashNotice : int32_t {
    crash_notice_last_run = 0,  // the interface frame: the editor crashed last time it ran
    crash_notice_recovered = 1, // the file operations: the recovery file of that run was loaded
};

struct Settings;
struct Notifications;

// What the editor knows of a crash report found at start-up.
struct CrashReports {
    std::vector<std::string> crash_report_attachments; // further files a report carries (the previous run's renderer log)
    bool crash_notice_pending = false;                  // found at start-up, not announced yet
    bool crash_report_zipped = false;                   // the dump was packed into a ZIP
    std::string crash_report_path;                      // the report to show: the ZIP, or the dump when packing failed
    std::string crash_report_name;                      // its file name
};

// The start-up check: bundles a dump not reported yet, records it as seen in the settings (written
// at once) and leaves its notice pending; true when one was found.
bool CheckForCrashReport(CrashReports* crash, Settings* settings, const std::string& base_folder);
// Posts the pending crash notice once, with the button that opens the report's folder; the
// last-run form waits while a file operation is pending. True when it was posted.
bool AnnounceCrashReport(CrashReports* crash, Notifications* notifications, CrashNotice notice, bool file_op_pending);

// Describes the device's GPU and driver and hands the text to SetCrashReportGpuInfo; nothing for a null device.
void RecordGpuInfoForCrashReport(vesk_device_t* device);
// The one-line GPU description "<name> | vendor 0x.. device 0x.. | Vulkan a.b.c | driver <name> <info> (raw n)", cut at 255 characters.
void FormatGpuDescription(const vesk_gpu_identity_t& identity, char (&text)[kGpuDescriptionSize]);
// The description of the device's GPU; false, with empty text, for a null device or one without a GPU.
bool DescribeGpuForCrashReport(vesk_device_t* device, char (&text)[kGpuDescriptionSize]);

// Finds the newest ".dmp" file (by last write time, the first listed of equal times) in the base
// folder's "crashes" folder; true, with its path and file name, unless none exists or its name is last_seen.
bool FindLatestCrashReport(const std::string& base_folder, const std::string& last_seen, std::string* dump_path,
                           std::string* dump_name);
// Packs the dump, its ".txt" companion and the existing attachments into the ZIP beside the dump
// (an existing file there is reused); true with the ZIP's path, false (no partial ZIP left) when the dump cannot be packed.
bool BundleCrashReport(const std::string& dump_path, const std::string* attachments, int32_t attachment_count,
                       std::string* bundle_path);
// Opens the folder that holds the report in the desktop's file browser, in the background.
void ShowCrashReportInFileBrowser(const std::string& report_path);

} // namespace vyr_editor
