// The recent-files settings ("recent1" to "recent4") and the last opened file ("load_last_file_path").
#include "library/library.h"

#include <string.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "platform/file_paths.h"
#include "settings/settings.h"

namespace vyr_editor {

constexpr size_t kRecentCount = sizeof(kRecentKeys) / sizeof(kRecentKeys[0]);

// An empty path (a library never saved) is no file to remember: it would push a blank entry in
// and make the next start load nothing.
void UpdateRecent(Settings* settings, const char* path) {
    if (!path || !path[0]) return;
    if (strcmp(GetFileExtension(path).c_str(), kRecoveryExtension) == 0) return;
    std::vector<std::string> recent = {path};
    for (const char* key : kRecentKeys) {
        std::string entry = SettingText(*settings, key);
        if (!entry.empty() && entry != path && recent.size() < kRecentCount) recent.push_back(entry);
    }
    for (size_t i = 0; i < kRecentCount; i++) vyr_AddDataText(&settings->config, kRecentKeys[i], i < recent.size() ? recent[i].c_str() : "");
    vyr_AddDataText(&settings->config, "load_last_file_path", path);
}

} // namespace vyr_editor
