// The rows that divide an angle into evenly spaced steps (emission directions, particle roll and the
// path's rotation): the distribution combo, the emission layout combo and the divisions, jitter and
// restart controls, each change one revision; and the ribbon's fixed-angle normal, kept at unit
// length while one component is edited.
#include <math.h>
#include <stdio.h>

#include "interface/widget_edits.h"
#include "properties/row_widgets.h"
#include "gizmos/gizmos.h"

namespace vyr_editor {

namespace {

constexpr float kStepsWidth = 150.0f;
// Upper end of the divisions drag; its lower end is 1, so these rows never offer a count of 0.
constexpr uint32_t kMaxDivisions = 1000;
// The position of a name is the number written for it ("Ping Pong" is 2), so reordering the list
// changes what stored effects mean. The last name also stands in for numbers past the end.
constexpr const char* kDistributionNames[] = {"Random", "Sequential", "Ping Pong", "Shuffled"};
constexpr const char* kLayoutNames[] = {"Fan", "Ring", "Cap"};
constexpr uint32_t kDistributionCount = sizeof kDistributionNames / sizeof kDistributionNames[0];
constexpr uint32_t kLayoutCount = sizeof kLayoutNames / sizeof kLayoutNames[0];

} // namespace

// Draws the combo from the stored number and sends a pick through ApplyEdit instead of writing
// `steps` itself. `hovered` may be null; it is only ever set to true here, so the caller has to
// start it at false.
void AngleStepsDistributionCombo(PropertyContext& context, vyr_effect_descriptor_s* descriptor, bool search_form, const char* label, const char* key,
                                 vyr_angle_steps_s* steps, bool* hovered) {
    char text[96];
    // ImGui hides what follows "##" but counts it in the widget's ID, so the search copy of a row
    // reads the same and still has an ID of its own.
    snprintf(text, sizeof text, "%s%s", label, search_form ? "##search" : "");
    // A stored number past the list is shown as the last name without being changed: 7 shows as
    // "Shuffled", entry 3.
    const uint32_t current = steps->distribution < kDistributionCount ? steps->distribution : kDistributionCount - 1;
    SetRowComboWidth(context.properties, kStepsWidth, kDistributionNames[current]);
    const bool open = ImGui::BeginCombo(text, kDistributionNames[current]);
    // An open list counts as hovered, because the pointer is then over the list and no longer over
    // the combo.
    if (hovered && (open || ImGui::IsItemHovered())) *hovered = true;
    if (open) {
        for (uint32_t j = 0; j < kDistributionCount; j++) {
            // The pick is compared with the stored number, not with `current`: if 7 is stored and
            // shown as "Shuffled", picking "Shuffled" still writes 3. Picking the entry that is
            // already stored makes no revision.
            if (ImGui::Selectable(kDistributionNames[j], j == current) && j != steps->distribution) {
                const ValueText value = UIntText(j);
                Edit edit = PropertyValueEditOf(descriptor, key, value.c_str(), GetPropertyChangeTier(context.edit.tables, key), label);
                edit.value_override = kDistributionNames[j];
                ApplyEdit(context.edit, edit);
            }
            if (j == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    RowToolTip(ToolTip_PathAngleDistribution);
}

// Builds both labels and property keys from its arguments: the word "Angle" with the prefix "roll"
// gives "Angle Divisions" and the keys roll_divisions, roll_jitter and roll_steps_restart. A new
// prefix needs keys with these same three endings. `hovered` may be null and follows the two
// drags, not the checkbox.
void AngleStepsOptions(PropertyContext& context, vyr_effect_descriptor_s* descriptor, bool search_form, const char* word, const char* key_prefix,
                       vyr_angle_steps_s* steps, bool* hovered) {
    const char* suffix = search_form ? "##search" : "";
    char label[128], key[64];
    snprintf(label, sizeof label, "%s Divisions%s", word, suffix);
    snprintf(key, sizeof key, "%s_divisions", key_prefix);
    SetRowItemWidth(context.properties, kStepsWidth);
    // A typed count past the range is brought into it before the door writes it (the jitter's own rule keeps it in 0..1).
    DragUIntPropertyInRange(context.edit, descriptor, key, label, &steps->divisions, 0.1f, 1, kMaxDivisions, "");
    // The active test keeps the flag set while a drag goes on with the pointer outside the
    // control. Both tests ask about the item drawn last, so they must come before anything else is
    // drawn.
    if (hovered && (ImGui::IsItemHovered() || ImGui::IsItemActive())) *hovered = true;
    RowToolTip(ToolTip_PathDivisions);
    snprintf(label, sizeof label, "%s Jitter%s", word, suffix);
    snprintf(key, sizeof key, "%s_jitter", key_prefix);
    SetRowItemWidth(context.properties, kStepsWidth);
    DragFloatProperty(context.edit, descriptor, key, label, &steps->jitter, 0.01f, 0.0f, 1.0f, "%.2f", "");
    if (hovered && (ImGui::IsItemHovered() || ImGui::IsItemActive())) *hovered = true;
    RowToolTip(ToolTip_PathJitter);
    snprintf(label, sizeof label, "Restart %s Divisions Each Spawn%s", word, suffix);
    snprintf(key, sizeof key, "%s_steps_restart", key_prefix);
    // Only bit 0 of the flags belongs to this checkbox.
    CheckboxFlagProperty(context.edit, descriptor, key, label, &steps->flags, 0x1u, "");
    RowToolTip(ToolTip_PathRestartDivisions);
}

// Null when the descriptor has no particle emitter properties; the rows then draw nothing and
// return an empty rectangle.
static vyr_angle_steps_s* emission_steps(vyr_effect_descriptor_s* emitter) {
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    return particle ? &particle->emission_steps : nullptr;
}

static vyr_angle_steps_s* roll_steps(vyr_effect_descriptor_s* emitter) {
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    return particle ? &particle->roll_steps : nullptr;
}

// The path to edit is chosen by RowPath from the descriptor and the row's path, so the path rows
// must take their steps from here and not from `path` directly.
static vyr_angle_steps_s* path_steps(vyr_effect_descriptor_s* descriptor, vyr_emitter_path_s* path) {
    vyr_emitter_path_s* edited = RowPath(descriptor, path);
    return edited ? &edited->rotation_steps : nullptr;
}

static bool search_form(const vyr_property_t* row) { return row && row->drawn_as_search_result; }

VYR_PROPERTY_DRAW_FN(EmissionStepDistribution) {
    vyr_angle_steps_s* steps = emission_steps(emitter);
    if (!steps) return ImRect();
    bool hovered = false;
    AngleStepsDistributionCombo(context, emitter, search_form(row), "Emission Distribution", "emission_distribution", steps, &hovered);
    // Or-ed in because the distribution row and the steps row both write this flag: a plain
    // assignment would let the row drawn later wipe out the other's request.
    context.gizmos->show_emission_steps |= hovered;
    return LastItemRect();
}

VYR_PROPERTY_DRAW_FN(RollStepDistribution) {
    vyr_angle_steps_s* steps = roll_steps(emitter);
    if (!steps) return ImRect();
    AngleStepsDistributionCombo(context, emitter, search_form(row), "Angle Distribution", "roll_distribution", steps, nullptr);
    return LastItemRect();
}

VYR_PROPERTY_DRAW_FN(PathRotationDistribution) {
    vyr_angle_steps_s* steps = path_steps(emitter, path);
    if (!steps) return ImRect();
    AngleStepsDistributionCombo(context, emitter, search_form(row), "Rotation Distribution", "path_rotation_distribution", steps, nullptr);
    return LastItemRect();
}

VYR_PROPERTY_DRAW_FN(EmissionSteps) {
    vyr_angle_steps_s* steps = emission_steps(emitter);
    if (!steps) return ImRect();
    // Taken before the first control moves the cursor, so that the returned rectangle covers the
    // combo and the controls below it.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const uint32_t current = vyr_GetEmissionStepLayout(steps);
    // A layout past the list is shown as "Fan", but no entry is then marked as current, so picking
    // "Fan" still writes 0.
    const char* layout = kLayoutNames[current < kLayoutCount ? current : 0];
    SetRowComboWidth(context.properties, kStepsWidth, layout);
    bool hovered = false;
    if (ImGui::BeginCombo(search_form(row) ? "Emission Layout##search" : "Emission Layout", layout)) {
        hovered = true;
        for (uint32_t j = 0; j < kLayoutCount; j++) {
            if (ImGui::Selectable(kLayoutNames[j], j == current) && j != current) {
                const ValueText value = UIntText(j);
                Edit edit = PropertyValueEditOf(emitter, "emission_layout", value.c_str(), GetPropertyChangeTier(context.edit.tables, "emission_layout"),
                                                "Emission Layout");
                edit.value_override = kLayoutNames[j];
                ApplyEdit(context.edit, edit);
            }
            if (j == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    } else {
        // Asked right after BeginCombo, while the closed combo is still the last item.
        hovered = ImGui::IsItemHovered();
    }
    RowToolTip(ToolTip_PathDivisionLayout);
    AngleStepsOptions(context, emitter, search_form(row), "Emission", "emission", steps, &hovered);
    context.gizmos->show_emission_steps |= hovered;
    return ImRect(top_left, ImGui::GetItemRectMax());
}

VYR_PROPERTY_DRAW_FN(RollSteps) {
    vyr_angle_steps_s* steps = roll_steps(emitter);
    if (!steps) return ImRect();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    AngleStepsOptions(context, emitter, search_form(row), "Angle", "roll", steps, nullptr);
    return ImRect(top_left, ImGui::GetItemRectMax());
}

VYR_PROPERTY_DRAW_FN(PathRotationSteps) {
    vyr_angle_steps_s* steps = path_steps(emitter, path);
    if (!steps) return ImRect();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    AngleStepsOptions(context, emitter, search_form(row), "Rotation", "path_rotation", steps, nullptr);
    return ImRect(top_left, ImGui::GetItemRectMax());
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The ribbon's fixed-angle normal
//-------------------------------------------------------------------------------------------------

vyr_vec3_t NormalizeOtherComponents(vyr_vec3_t v, int index) {
    // Keeps component `index` as the user set it and fits the other two around it, so that the
    // squares of all three add up to 1. An index outside 0..2 returns the vector untouched.
    float* c[3] = {&v.x, &v.y, &v.z};
    if (index < 0 || index > 2) return v;
    const float a = *c[index];
    float* j = c[(index + 1) % 3];
    float* k = c[(index + 2) % 3];
    // Past the unit range nothing is left for the others: 1.3 becomes 1 with two zeros. Exactly -1
    // needs no case of its own, since `r` below is then 0 and both others come out as 0.
    if (a > 1.0f || a < -1.0f) {
        *c[index] = a > 1.0f ? 1.0f : -1.0f;
        *j = *k = 0.0f;
    } else if (a == 1.0f) {
        *j = *k = 0.0f;
    } else {
        // The squared length left for the other two: with a = 0.6 it is 0.64. Others of 0.3 and
        // 0.4 have length 0.5, so they are scaled by 0.8 / 0.5 = 1.6 to 0.48 and 0.64.
        const float r = 1.0f - a * a;
        const float len = sqrtf(*j * *j + *k * *k);
        // Two components near zero have no direction to keep, and dividing by their length would
        // blow up. They share the rest equally: (1, 0, 0) dragged to x = 0.6 gives about 0.566 for
        // y and z.
        if (len < 0.0001f) {
            *j = *k = sqrtf(r / 2.0f);
        } else {
            // One common factor keeps the signs of the two and their ratio.
            const float s = sqrtf(r) / len;
            *j *= s;
            *k *= s;
        }
    }
    return v;
}

// Edits a copy of the three stored values, finds the component that changed, refits the other two
// and hands all three over as one edit, so that undo never restores part of a vector.
VYR_PROPERTY_DRAW_FN(RibbonFixedAngleNormal) {
    vyr_ribbon_emitter_properties_s* ribbon = vyr_GetRibbonEmitterProperties(emitter);
    if (!ribbon) return ImRect();
    SetRowValuesWidth(context.properties, kStepsWidth, 3);
    float v[3] = {ribbon->ribbon_fixed_angle_normal_x, ribbon->ribbon_fixed_angle_normal_y, ribbon->ribbon_fixed_angle_normal_z};
    const float before[3] = {v[0], v[1], v[2]};
    const bool edited = ImGui::DragFloat3(search_form(row) ? "Fixed Angle Normal##overtimesearch" : "Fixed Angle Normal##overtime", v, 0.01f, -1.0f,
                                          1.0f, "%.2f", ImGuiSliderFlags_None);
    const ImRect rect = LastItemRect();
    // Starts from the stored normal, so a frame without a change, or with a refused one, hands
    // over the values already there.
    vyr_vec3_t normal = {ribbon->ribbon_fixed_angle_normal_x, ribbon->ribbon_fixed_angle_normal_y, ribbon->ribbon_fixed_angle_normal_z};
    if (edited) {
        int changed = -1;
        // Stops at the first component that differs. A typed NaN is found too, as it compares
        // unequal to everything, and the finite test below then rejects it.
        for (int i = 0; i < 3 && changed < 0; i++)
            if (v[i] != before[i]) changed = i;
        // A typed NaN or infinity is refused: the vector keeps its last value.
        if (changed >= 0 && isfinite(v[changed])) normal = NormalizeOtherComponents({v[0], v[1], v[2]}, changed);
    }
    // One entry a frame: the preview follows every frame of the drag; one revision is written when it
    // ends (a revision for each frame would fill the history with the drag's steps).
    static const char* const kKeys[3] = {"ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y", "ribbon_fixed_angle_normal_z"};
    char text[256];
    snprintf(text, sizeof text, "%f, %f, %f", (double)normal.x, (double)normal.y, (double)normal.z);
    // `values` points into these texts, so they must outlive the edit, and their order must match
    // kKeys.
    const ValueText texts[3] = {FloatText(normal.x), FloatText(normal.y), FloatText(normal.z)};
    const char* const values[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    // The refresh tier is given outright: the tier table does not list these keys, so a lookup
    // would answer with the restart-when-single default.
    Edit edit = PropertiesValueEditOf(emitter, vyr_change_tier_refresh, kKeys, values, 3, "fixed angle normal", text);
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) ApplyEdit(context.edit, edit);
    RowToolTip(ToolTip_RibbonFixedAngleNormal);
    return rect;
}

} // namespace vyr_editor
