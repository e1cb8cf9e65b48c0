// Crash reports: at start-up the newest crash dump of the "crashes" folder that was not reported
// yet is packed with its text companion and the previous run's renderer log into a ZIP beside it;
// the caller remembers its name in the settings as seen, and the interface announces it once with a
// button that opens its folder (interface/crash_notice.h). The crash handler (crash_handler.h)
// writes the dumps and their reports.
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
constexpr const char* kRendererPreviousLogFile = "vesk_log.prev.txt"; // the crashed run's renderer log, as the next start keeps it
constexpr const char* kLastCrashReportSeenKey = "last_crash_report_seen";
constexpr const char* kCrashReportButton = "Open Crash Report Folder";
constexpr const char* kSupportEmail = "support@vyrelight.com"; // where the notices ask for the report
constexpr const char* kFileBrowserProgram = "xdg-open";
constexpr uint32_t kCrashNoticeExtraMs = 3600000;            // the crash notice stays an extra hour
constexpr uint32_t kGpuDescriptionSize = 256;                 // 255 characters and the NUL

// What the editor knows of a crash report found at start-up.
struct CrashReports {
    std::vector<std::string> crash_report_attachments; // further files a report carries (the previous run's renderer log)
    bool crash_notice_pending = false;                  // found at start-up, not announced yet
    bool crash_report_zipped = false;                   // the dump was packed into a ZIP
    std::string crash_report_path;                      // the report to show: the ZIP, or the dump when packing failed
    std::string crash_report_name;                      // its file name
    std::string crash_report_contents;                  // the files the user is asked to send, a line each: "- <name>: <what it holds>"
};

// The start-up check: bundles a dump newer than the one named `*last_seen` (the name the settings
// keep under kLastCrashReportSeenKey) and leaves its notice pending; true when one was found, with
// `*last_seen` set to the dump's name, which counts as reported from then on: the caller keeps it.
bool CheckForCrashReport(CrashReports* crash, const std::string& base_folder, std::string* last_seen);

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
// The names of the ZIP's entries in order; empty when it cannot be read.
std::vector<std::string> CrashBundleEntries(const std::string& bundle_path);
// What a file of the report of the dump `dump_name` holds, in words, by its name: the dump, its
// report, the renderer's log, or another attachment.
const char* CrashReportFileHolds(const std::string& name, const std::string& dump_name);
// Opens the folder that holds the report in the desktop's file browser, in the background.
void ShowCrashReportInFileBrowser(const std::string& report_path);

} // namespace vyr_editor
