// The recent-files settings ("recent1" to "recent4") and the last opened file ("load_last_file_path").
#include "editor.h"

#include <string.h>

#include <string>
#include <vector>

#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kRecentKeys[] = {"recent1", "recent2", "recent3", "recent4"};
constexpr const char* kRecoveryExtension = "vyr_r";

static std::string setting_text(Editor* editor, const char* key) {
    uint32_t index = editor->config.GetIndex(key);
    if (index == kNoIndexU32) return std::string();
    return std::string(editor->config.data[index].text_value.c_str());
}

// An empty path (a library never saved) is no file to remember: it would push a blank entry in
// and make the next start load nothing.
void Editor::UpdateRecent(const char* path) {
    if (!path || !path[0]) return;
    if (strcmp(GetFileExtension(path).c_str(), kRecoveryExtension) == 0) return;
    std::vector<std::string> recent = {path};
    for (const char* key : kRecentKeys) {
        std::string entry = setting_text(this, key);
        if (!entry.empty() && entry != path && recent.size() < 4) recent.push_back(entry);
    }
    for (size_t i = 0; i < 4; i++) vyr__add_data_value_str(&config, kRecentKeys[i], i < recent.size() ? recent[i].c_str() : "");
    vyr__add_data_value_str(&config, "load_last_file_path", path);
}

} // namespace vyr_editor
