// Packing a crash report: the dump, its text companion and the attachments go into a ZIP beside the
// dump, each entry deflated at the fastest level and named by its file name alone. The ZIP is
// written with the system's minizip; source files are streamed, so a large dump is never held in memory.
#include "platform/crash_reports.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace vyr_editor {

namespace fs = std::filesystem;

constexpr int kBundleCompressionLevel = 1;     // deflate's fastest level
constexpr size_t kBundleChunkBytes = 64 * 1024; // bytes streamed into the ZIP at a time
constexpr uint64_t kZip64Threshold = 0xFFFFFFFFull; // entries this large need the ZIP64 fields

// Whether anything, even a dangling link, is at the path.
static bool something_exists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

static bool file_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The entry's date and time: the source file's last modification, in local time.
static zip_fileinfo entry_info(const struct stat& source) {
    zip_fileinfo info = {};
    struct tm local = {};
    time_t modified = source.st_mtime;
    if (localtime_r(&modified, &local)) {
        info.tmz_date.tm_sec = (uInt)local.tm_sec;
        info.tmz_date.tm_min = (uInt)local.tm_min;
        info.tmz_date.tm_hour = (uInt)local.tm_hour;
        info.tmz_date.tm_mday = (uInt)local.tm_mday;
        info.tmz_date.tm_mon = (uInt)local.tm_mon;
        info.tmz_date.tm_year = (uInt)(local.tm_year + 1900);
    }
    return info;
}

// Reads the next chunk of the file; its size, 0 at the end, -1 on a read error.
static ssize_t read_chunk(int descriptor, std::vector<unsigned char>* chunk) {
    for (;;) {
        ssize_t got = read(descriptor, chunk->data(), chunk->size());
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Adds the regular file at `source` as an entry named by its file name; false when it cannot be
// opened, is not a regular file, or cannot be read or written whole. A file that fails on its
// first read leaves no entry behind.
static bool add_file(zipFile zip, const fs::path& source) {
    // Opened without blocking, so that a pipe at the path cannot stall start-up; only regular files are read.
    int descriptor = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status = {};
    std::vector<unsigned char> chunk(kBundleChunkBytes);
    ssize_t got = -1;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) got = read_chunk(descriptor, &chunk);
    if (got < 0) {
        close(descriptor);
        return false;
    }
    zip_fileinfo info = entry_info(status);
    std::string name = source.filename().string();
    int zip64 = (uint64_t)status.st_size >= kZip64Threshold ? 1 : 0;
    bool opened = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        kBundleCompressionLevel, zip64) == ZIP_OK;
    bool added = opened;
    while (added && got > 0) {
        added = zipWriteInFileInZip(zip, chunk.data(), (unsigned)got) == ZIP_OK;
        if (added) got = read_chunk(descriptor, &chunk);
        if (got < 0) added = false;
    }
    // A read error past the first chunk leaves a shortened entry; for the dump the whole ZIP goes.
    if (opened && zipCloseFileInZip(zip) != ZIP_OK) added = false;
    close(descriptor);
    return added;
}

bool BundleCrashReport(const std::string& dump_path, const std::string* attachments, int32_t attachment_count,
                       std::string* bundle_path) {
    if (dump_path.empty()) return false;
    fs::path dump(dump_path);
    fs::path bundle = fs::path(dump).replace_extension(kCrashBundleExtension);
    if (something_exists(bundle)) { // an earlier start packed this dump already
        *bundle_path = bundle.string();
        return true;
    }

    zipFile zip = zipOpen64(bundle.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool dump_added = add_file(zip, dump);
    // The companion and the attachments are left out without a word when they are missing or unreadable.
    fs::path companion = fs::path(dump).replace_extension(kCrashCompanionExtension);
    if (file_exists(companion)) add_file(zip, companion);
    for (int32_t i = 0; attachments && i < attachment_count; ++i) {
        if (!attachments[i].empty() && file_exists(attachments[i])) add_file(zip, attachments[i]);
    }
    bool finalised = zipClose(zip, nullptr) == ZIP_OK;

    if (dump_added && finalised) {
        *bundle_path = bundle.string();
        return true;
    }
    std::error_code error;
    fs::remove(bundle, error); // no partial ZIP is left to be reused by the next start
    return false;
}

std::vector<std::string> CrashBundleEntries(const std::string& bundle_path) {
    std::vector<std::string> names;
    unzFile zip = unzOpen64(bundle_path.c_str());
    if (!zip) return names;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[1024] = {};
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
        names.push_back(name);
    }
    unzClose(zip);
    return names;
}

} // namespace vyr_editor
