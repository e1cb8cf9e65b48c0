// Crash reports: opening a report's folder in the file browser comes with the crash-report bundling.
#include "core/editor.h"

namespace vyr_editor {

void Editor::ShowCrashReportInFileBrowser() {}

} // namespace vyr_editor
