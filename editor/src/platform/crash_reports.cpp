// Crash reports: the search for the newest dump not yet reported, the start-up check that bundles
// it, and opening its folder.
#include "platform/crash_reports.h"

#include <filesystem>
#include <system_error>

#include "platform/launcher.h"

namespace vyr_editor {

namespace fs = std::filesystem;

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
// The start-up check
// ------------------------------------------------------------------------------------------------

const char* CrashReportFileHolds(const std::string& name, const std::string& dump_name) {
    if (name == dump_name)
        return "the raw dump: the crashed thread's registers, the top of its stack and the program's memory map "
               "(no environment variable and no command line)";
    if (name == fs::path(dump_name).replace_extension(kCrashCompanionExtension).string())
        return "the report: the version, the GPU, the signal, the backtrace and the log's last lines";
    if (name == kRendererPreviousLogFile) return "the renderer's log of the run that crashed";
    return "a file attached to the report";
}

// The files the notice asks the user to send, a line each with what it holds.
static std::string describe_report_files(const std::vector<std::string>& names, const std::string& dump_name) {
    std::string text;
    for (const std::string& name : names) text += "- " + name + ": " + CrashReportFileHolds(name, dump_name) + "\n";
    if (!text.empty()) text.pop_back();
    return text;
}

bool CheckForCrashReport(CrashReports* crash, const std::string& base_folder, std::string* last_seen) {
    std::string dump_path, dump_name;
    if (!FindLatestCrashReport(base_folder, *last_seen, &dump_path, &dump_name)) return false;
    crash->crash_notice_pending = true;
    crash->crash_report_path = dump_path;
    crash->crash_report_name = dump_name;

    std::string bundle_path;
    const std::vector<std::string>& attachments = crash->crash_report_attachments;
    std::vector<std::string> sent = {dump_name};
    if (BundleCrashReport(dump_path, attachments.data(), (int32_t)attachments.size(), &bundle_path)) {
        crash->crash_report_zipped = true;
        crash->crash_report_path = bundle_path;
        crash->crash_report_name = fs::path(bundle_path).filename().string();
        sent = CrashBundleEntries(bundle_path);
    } else {
        std::error_code error;
        const fs::path companion = fs::path(dump_path).replace_extension(kCrashCompanionExtension);
        if (fs::exists(companion, error)) sent.push_back(companion.filename().string());
    }
    crash->crash_report_contents = describe_report_files(sent, dump_name);
    // The dump counts as reported from now on, whether or not its notice is ever seen.
    *last_seen = dump_name;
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
