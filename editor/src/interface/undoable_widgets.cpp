// The undoable drag and checkbox widgets: a drag over many frames reaches the edit door once, when it
// is let go, and a drag that ends where it began records nothing.
#include <string.h>

#include <imgui.h>

#include "document/edit_door.h"
#include "document/graph_tables.h"
#include "interface/widget_edits.h"

namespace vyr_editor {

namespace {

vyr_str_t<256> value_text(vyr_effect_descriptor_s* descriptor, const char* key) {
    const vyr_str_t<256> name(key);
    return vyr_GetPropertyText(descriptor, &name);
}

// What both drags do after drawing their control.
bool finish_drag(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* name) {
    if (ImGui::IsItemActivated()) context.history->drag_start_value = value_text(descriptor, key);
    Edit edit;
    if (!WidgetEditStep(vyr_change_trigger_deactivated, &edit.step)) return false;
    edit.tier = GetPropertyChangeTier(context.tables, key);
    edit.descriptor = descriptor;
    edit.key = key;
    edit.name = name;
    // Back where it began, or changed below what the value text shows: nothing to undo.
    const bool moved = strcmp(value_text(descriptor, key).c_str(), context.history->drag_start_value.c_str()) != 0;
    edit.record = moved ? EditRecord_Property : EditRecord_None;
    return ApplyEdit(context, edit).recorded;
}

} // namespace

bool DragFloatProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                       const char* label, float* value, float speed, float min, float max, const char* format, const char* name) {
    ImGui::DragFloat(label, value, speed, min, max, format);
    return finish_drag(context, descriptor, key, name);
}

bool DragUIntProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                      const char* label, uint32_t* value, float speed, uint32_t min, uint32_t max, const char* name) {
    ImGui::DragScalar(label, ImGuiDataType_U32, value, speed, &min, &max);
    return finish_drag(context, descriptor, key, name);
}

bool CheckboxFlagProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                          const char* label, uint32_t* flags, uint32_t flag, const char* name) {
    ImGui::CheckboxFlags(label, flags, flag);
    return ProcessPropertyEdit(context, descriptor, key, GetPropertyChangeTier(context.tables, key), vyr_change_trigger_deactivated, name);
}

} // namespace vyr_editor
