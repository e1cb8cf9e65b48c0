// The view controls the Preview and Export windows share: the "View Mode" combo over the view-mode
// names, and the popup "post_processing_controls": an effect's post-processing settings in groups
// (colour, bloom, vignette, colour grading, blurring, sharpen), drags written straight into the
// record. They are view settings: nothing goes into the undo history and the library is not marked
// changed. Rows that do nothing with the settings as they stand are hidden: the bloom rows while
// bloom is off, the vignette radius without a vignette, the blur rows without a radial blur.
#include "preview/view_controls.h"

#include <imgui.h>

#include "interface/name_tables.h"
#include "interface/widgets.h"

namespace vyr_editor {

namespace {

constexpr float kGroupWidth = 400.0f; // each group's panel

// A group: its title over its rows, the panel as wide as every other.
void BeginGroupPanel(const char* title) {
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::BeginGroup();
    ImGui::TextDisabled("%s", title);
    ImGui::Separator();
}
void EndGroupPanel() {
    ImGui::Dummy(ImVec2(kGroupWidth, 0.0f));
    ImGui::EndGroup();
}

bool Drag(const char* label, float* value, float speed, float low, float high, const char* format) {
    return ImGui::DragFloat(label, value, speed, low, high, format, ImGuiSliderFlags_AlwaysClamp);
}
bool Drag3(const char* label, float* value, float speed, float low, float high) {
    return ImGui::DragFloat3(label, value, speed, low, high, "%.3f", ImGuiSliderFlags_AlwaysClamp);
}

} // namespace

// The name of a view mode as the combo shows it ("" for one without a name).
static const char* view_mode_name(const NameTables* tables, uint32_t mode) {
    const vyr_storage_map_t<const char*>& names = tables->view_mode_names;
    const uint32_t index = names.GetIndex((uint64_t)mode);
    return index < names.size() && names.data.data[index] ? names.data.data[index] : "";
}

bool ViewModeCombo(const NameTables* tables, uint32_t mode, uint32_t* chosen) {
    if (!ImGui::BeginCombo("View Mode", view_mode_name(tables, mode))) return false;
    bool changed = false;
    const vyr_storage_map_t<const char*>& names = tables->view_mode_names;
    for (uint32_t i = 0; i < names.map.size; ++i) {
        const uint32_t entry = (uint32_t)names.map.data[i].key;
        if (ImGui::Selectable(names.data.data[names.map.data[i].index], entry == mode) && entry != mode) {
            *chosen = entry;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

void DrawPostProcessingControls(float ui_scale, bool* bloom, vyr_post_processing_t& s) {
    if (!ImGui::BeginPopup("post_processing_controls")) return;
    ImGui::PushItemWidth(kDragWidth * ui_scale);
    BeginGroupPanel("Color Controls");
    Drag("Exposure", &s.exposure, 0.01f, 0.01f, 20.0f, "%.2f");
    Drag("White Point", &s.white_point, 0.05f, 1.0f, 20.0f, "%.2f");
    Drag("Contrast", &s.contrast, 0.01f, 0.1f, 3.0f, "%.2f");
    Drag("Saturation", &s.saturation, 0.01f, 0.0f, 3.0f, "%.2f");
    EndGroupPanel();

    BeginGroupPanel("Bloom");
    ImGui::Checkbox("Enable Bloom", bloom);
    if (*bloom) {
        ImGui::Separator();
        Drag("Bloom Threshold", &s.bloom_threshold, 0.01f, 0.0f, 10.0f, "%.2f");
        Drag("Bloom Knee", &s.bloom_knee, 0.01f, 0.0f, 2.0f, "%.2f");
        Drag("Bloom Alpha", &s.bloom_alpha, 0.01f, 0.0f, 1.0f, "%.2f");
        ImGui::SliderInt("Bloom Mip Levels", &s.bloom_mip_levels, kLeastBloomMipLevels, kMostBloomMipLevels, "%d", ImGuiSliderFlags_AlwaysClamp);
        ImGui::KeepCursorVisibleForItem(); // a slider follows the pointer where it is: it is never put back
        s.bloom_mip_levels = (int32_t)BloomMipLevels(s); // a value typed or stored out of range
    }
    EndGroupPanel();

    BeginGroupPanel("Vignette");
    Drag("Vignette Strength", &s.vignette_strength, 0.01f, 0.0f, 3.0f, "%.2f");
    if (s.vignette_strength > 0.0f) Drag("Vignette Radius", &s.vignette_radius, 0.01f, 0.1f, 2.0f, "%.2f");
    EndGroupPanel();

    BeginGroupPanel("Color Grading");
    Drag3("Lift (Shadows)", s.lift, 0.005f, -1.0f, 1.0f);
    Drag3("Gamma (Midtones)", s.gamma, 0.005f, 0.01f, 3.0f);
    Drag3("Gain (Highlights)", s.gain, 0.005f, 0.0f, 5.0f);
    EndGroupPanel();

    BeginGroupPanel("Blurring");
    Drag("Chromatic Aberration", &s.chromatic_aberration, 0.001f, 0.0f, 0.1f, "%.3f");
    Drag("Radial Blur", &s.radial_blur, 0.001f, 0.0f, 0.5f, "%.3f");
    if (s.radial_blur > 0.0f) {
        ImGui::Checkbox("Use Effect Position", &s.use_effect_position);
        if (!s.use_effect_position) {
            ImGui::DragFloat2("Blur Center", s.blur_center, 0.005f, 0.0f, 1.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
        }
        Drag("Blur Falloff", &s.blur_falloff, 0.01f, 0.0f, 1.0f, "%.2f");
        Drag("Blur Radius", &s.blur_radius, 0.005f, 0.0f, 1.5f, "%.3f");
        Drag("Blur Radius Falloff", &s.blur_radius_falloff, 0.005f, 0.0f, 1.0f, "%.3f");
    }
    EndGroupPanel();

    Drag("Sharpen", &s.sharpen, 0.01f, 0.0f, 3.0f, "%.2f");
    ImGui::PopItemWidth();
    ImGui::EndPopup();
}

} // namespace vyr_editor
