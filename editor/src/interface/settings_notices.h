// The notices about the editor's own settings files: a settings file kept aside because it could
// not be read whole (settings/damaged_files.h), said once in the window and on the console.
#pragma once

#include <stdint.h>

#include <vector>

namespace vyr_editor {

struct DamagedFile;
struct Notifications;

constexpr uint32_t kSettingsNoticeExtraMs = 30000; // a settings file kept aside is said for this much longer

// Posts a notice for each file of `files` (which file, what was wrong, where it is kept, what is in
// use instead), prints the same on the console, and empties the list so each is said once.
void AnnounceDamagedFiles(Notifications* notifications, std::vector<DamagedFile>* files);

} // namespace vyr_editor
