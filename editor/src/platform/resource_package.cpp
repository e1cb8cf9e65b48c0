// The resource package ("resources.pkg"): opened on first use from the path set last, kept open
// until it is closed (a path set meanwhile is read by the next opening), and read entry by entry.
// It lives in the particle library's memory: when that memory is released (and perhaps made again,
// as a benchmark's or a test's scene does) the package goes with it, and is opened anew in the
// current memory on the next read rather than read or freed where it was.
#include <string>

#include "platform/resource_package.h"

namespace vyr_editor {

static std::string s_resource_package_path = kResourcePackageName;
static vyr_package_s* s_resource_package = nullptr;
static uint64_t s_resource_package_memory = 0; // the serial of the library memory it was read into

// The open package, or null when none is open or the memory it was read into has been released.
static vyr_package_s* open_package() {
    if (s_resource_package && s_resource_package_memory != vyr_GetContextSerial()) s_resource_package = nullptr; // gone with its memory
    return s_resource_package;
}

void SetResourcePackagePath(const char* path) { s_resource_package_path = path ? path : ""; }

const char* GetResourcePackagePath() { return s_resource_package_path.c_str(); }

// Opens the package when it is not open yet; null when it cannot be read (tried again next time).
static vyr_package_s* open_resource_package() {
    if (vyr_package_s* package = open_package()) return package;
    vyr_package_s* package = vyr_CreatePackage(nullptr);
    if (!package) return nullptr;
    if (vyr_LoadPackageFile(s_resource_package_path.c_str(), package) != VYR_PACKAGE_OK) {
        vyr_FreePackage(package);
        return nullptr;
    }
    s_resource_package = package;
    s_resource_package_memory = vyr_GetContextSerial();
    return package;
}

bool ReadResourceStream(const char* name, const char* /*path*/, vyr_stream_s* stream) {
    vyr_package_s* package = open_resource_package();
    if (!package || !name || !stream) return false;
    vyr_package_entry_info_t* entry = vyr_GetPackageEntry(package, name);
    if (!entry || entry->size == 0 || entry->data.size < entry->size) return false;
    if (!vyr_WriteBytesToStream(stream, entry->data.data, entry->size)) return false;
    return stream->size > 0;
}

void CloseResourcePackage() {
    if (vyr_package_s* package = open_package()) vyr_FreePackage(package);
    s_resource_package = nullptr;
}

} // namespace vyr_editor
