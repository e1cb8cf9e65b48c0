// The interface record's own upkeep: the debug values the debug window lists, and the release of
// what the record owns; whether the GUI is busy without input.
#include "interface/interface.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vyr_editor {

void SetDebugValue(Interface* ui, const char* name, float value) {
    DebugValue record;
    record.name = vyr_str_t<32>(name);
    record.value = value;
    ui->debug_values.Insert(name, record);
}

bool GuiBusy() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    if (g->ActiveId != 0 || g->NavWindowingTarget) return true;
    for (bool down : g->IO.MouseDown)
        if (down) return true;
    for (bool down : g->IO.KeysDown)
        if (down) return true;
    return g->DimBgRatio > 0.0f && g->DimBgRatio < 1.0f;
}

void ReleaseInterface(Interface* ui) {
    ui->debug_values.free();
    ReleaseInterfaceFonts(&ui->fonts);
    ReleaseToolTips(&ui->tooltips);
}

} // namespace vyr_editor
