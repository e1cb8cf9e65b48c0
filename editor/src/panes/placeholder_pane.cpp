// The pane of a window whose subsystem is not built yet.
#include <imgui.h>

#include "panes/dock_host.h"

namespace vyr_editor {

bool DrawPlaceholderPane(PaneLayer* panes, const char* name, const char* what) {
    const bool shown = BeginPaneWindow(panes, name, nullptr, 0);
    if (shown) ImGui::TextDisabled("%s", what);
    ImGui::End();
    return shown;
}

} // namespace vyr_editor
