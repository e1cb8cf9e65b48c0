// Disabled widget spans: the widgets that follow neither react nor report edits and are drawn at a
// fraction of the opacity in force (a span inside another fades again).
#include "interface/labels.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vyr_editor {

void DisableNext() {
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
}

void EndDisable() {
    ImGui::PopItemFlag();
    ImGui::PopStyleVar(1);
}

} // namespace vyr_editor
