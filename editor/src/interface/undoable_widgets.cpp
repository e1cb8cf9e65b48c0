// The undoable drag and checkbox widgets: each draws a copy of its value and hands the door the
// copy's text, one entry a frame: a drag is written while it is held and recorded once, when it is
// let go (a drag that ends where it began records nothing); a checkbox is written and recorded when clicked.
#include <stdio.h>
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

// What both drags do after drawing their copy, whose text is `text`, `edited` when the copy changed in this frame.
bool finish_drag(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* name, bool edited, const char* text) {
    if (ImGui::IsItemActivated()) context.history->drag_start_value = value_text(descriptor, key);
    const bool released = ImGui::IsItemDeactivatedAfterEdit();
    if (!edited && !released) return false;
    Edit edit;
    edit.step = released ? EditStep_Done : EditStep_Live;
    edit.tier = GetPropertyChangeTier(context.tables, key);
    edit.descriptor = descriptor;
    edit.key = key;
    edit.value = text;
    edit.name = name;
    // While held the preview runs on as it is; the release shows the drag by the key's tier.
    if (!released) edit.show = EditShow_None;
    if (released) {
        // Back where it began, or changed below what the value text shows: nothing to undo.
        const bool moved = strcmp(text, context.history->drag_start_value.c_str()) != 0;
        edit.record = moved ? EditRecord_Property : EditRecord_None;
    }
    return ApplyEdit(context, edit).recorded;
}

// The kind the library's property table gives `key` (a vyr_data_type); VYR_NONE for an unknown key.
uint32_t property_kind(const char* key) {
    const uint32_t count = vyr_GetPropertyCount();
    for (uint32_t i = 0; i < count; i++) {
        uint32_t kind = VYR_NONE;
        const char* name = vyr_GetPropertyName(i, &kind);
        if (name && strcmp(name, key) == 0) return kind;
    }
    return VYR_NONE;
}

} // namespace

bool DragFloatProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                       const char* label, float* value, float speed, float min, float max, const char* format, const char* name) {
    float copy = *value;
    const bool edited = ImGui::DragFloat(label, &copy, speed, min, max, format);
    vyr_str_t<256> text;
    text.Setf("%f", (double)copy);
    return finish_drag(context, descriptor, key, name, edited, text.c_str());
}

bool DragUIntProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                      const char* label, uint32_t* value, float speed, uint32_t min, uint32_t max, const char* name) {
    uint32_t copy = *value;
    const bool edited = ImGui::DragScalar(label, ImGuiDataType_U32, &copy, speed, &min, &max);
    vyr_str_t<256> text;
    text.Setf("%u", copy);
    return finish_drag(context, descriptor, key, name, edited, text.c_str());
}

bool DragUIntPropertyInRange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* label,
                             uint32_t* value, float speed, uint32_t min, uint32_t max, const char* name) {
    uint32_t copy = *value;
    const bool edited = ImGui::DragScalar(label, ImGuiDataType_U32, &copy, speed, &min, &max);
    if (copy < min) copy = min;
    if (copy > max) copy = max;
    vyr_str_t<256> text;
    text.Setf("%u", copy);
    return finish_drag(context, descriptor, key, name, edited, text.c_str());
}

bool CheckboxFlagProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                          const char* label, uint32_t* flags, uint32_t flag, const char* name, EditShow show) {
    uint32_t copy = *flags;
    ImGui::CheckboxFlags(label, &copy, flag);
    Edit edit;
    if (!WidgetEditStep(vyr_change_trigger_deactivated, &edit.step)) return false;
    // A switch of the library's table is written as 1 or 0; a flags word as its number.
    vyr_str_t<256> text;
    if (property_kind(key) == vyr_data_type_bool) text.Setf("%i", (copy & flag) ? 1 : 0);
    else text.Setf("%u", copy);
    edit.tier = GetPropertyChangeTier(context.tables, key);
    edit.descriptor = descriptor;
    edit.key = key;
    edit.value = text.c_str();
    edit.name = name;
    edit.record = EditRecord_Property;
    edit.show = show;
    ApplyEdit(context, edit);
    return true;
}

} // namespace vyr_editor
