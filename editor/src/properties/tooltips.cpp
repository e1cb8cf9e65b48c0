// The property editor's tooltips and its release.
#include "properties/properties.h"

#include <imgui.h>

namespace vyr_editor {

void ShowToolTip(uint32_t id, const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void ReleaseProperties(Properties* properties) {
    properties->property_index_map.data.free();
    properties->property_index_map.map.free();
}

} // namespace vyr_editor
