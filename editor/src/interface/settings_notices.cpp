// The notices about the editor's settings files (see settings_notices.h).
#include "interface/settings_notices.h"

#include <stdio.h>

#include <string>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "settings/damaged_files.h"

namespace vyr_editor {

// Builds each damaged file's title and text once and gives the same pair to the console and the
// notifications; the title depends on whether `kept_as` names a kept copy.
void AnnounceDamagedFiles(Notifications* notifications, std::vector<DamagedFile>* files) {
    for (const DamagedFile& file : *files) {
        const char* title = file.kept_as.empty() ? kDamagedFileNotKeptTitle : kDamagedFileTitle;
        const std::string text = DescribeDamagedFile(file);
        printf("%s: %s\n", title, text.c_str());
        // Passed through "%s", so a percent sign in the text is not read as a format.
        AddNotification(notifications, kSettingsNoticeExtraMs, kIconWarning, title, "%s", text.c_str());
    }
    if (!files->empty()) fflush(stdout);
    files->clear();
}

} // namespace vyr_editor
