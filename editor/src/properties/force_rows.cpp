// The forces of a particle emitter in one row of the Properties panel: an entry per force with its
// settings by type, buttons to copy, mute and delete it, and below the list buttons to add a force
// of a chosen type or paste a copied one. Every change of the list or of a setting is one revision
// of the emitter's whole forces section. Also the index of the 26 force fields that searches and
// "emitter_forces:N:key" links name. The force list is changed only after the preview stage's
// update thread has finished with it.
#include <stdio.h>
#include <string.h>

#include "curves/curves.h"
#include "gizmos/gizmos.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "interface/name_tables.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

namespace {

constexpr float kForceWidth = 150.0f;
constexpr float kForceVectorWidth = 200.0f;
// A full link is this prefix, a force's place counted from 0, a colon and a key of
// kForceFieldRows, as in "emitter_forces:2:force_radius" for the radius of the third force.
constexpr const char* kForceLinkPrefix = "emitter_forces:";

// Force types as bits of a force field's type mask.
constexpr uint32_t kWind = 1u << vyr_force_wind, kAttract = 1u << vyr_force_attract, kVortex = 1u << vyr_force_vortex,
                   kShockwave = 1u << vyr_force_shockwave, kNoise = 1u << vyr_force_noise;
// Masking with `kAllForces & ~kWind` leaves attract, vortex, shockwave and noise, the types whose
// settings include an origin, a radius and a profile.
constexpr uint32_t kAllForces = kWind | kAttract | kVortex | kShockwave | kNoise;

// One searchable force setting. The key must match, letter for letter, the string that the drawing
// code passes to flash_test, because the two meet only through their hashes; a mismatch compiles,
// but the control never flashes for its link. The keywords are the text that
// ForceFieldsMatchFilter searches.
struct ForceFieldRow {
    const char* key;
    const char* keywords;
    uint32_t types;
};

// The array has exactly kForceFieldCount places, the same limit AddForceField keeps. An extra row
// does not compile unless the count grows with it, and a missing row leaves a null key, on which
// key_hash would run strlen.
constexpr ForceFieldRow kForceFieldRows[kForceFieldCount] = {
    {"force_strength", "force strength speed flow medium", kAllForces},
    {"force_delay", "force delay start time activate", kAllForces},
    {"force_space", "force space world effect emitter relative", kAllForces},
    {"force_direction", "force wind direction blow", kWind},
    {"force_origin", "force origin centre center point", kAllForces & ~kWind},
    {"force_radius", "force radius range reach bounded", kAllForces & ~kWind},
    {"force_profile", "force profile falloff curve graph", kAllForces & ~kWind},
    {"force_axis", "force vortex axis spin swirl", kVortex},
    {"force_radial_ratio", "force vortex radial ratio inward outward pull", kVortex},
    {"force_axial_ratio", "force vortex axial ratio along axis lift", kVortex},
    {"force_vortex_fluctuation", "force vortex fluctuation turbulence vary uneven", kVortex},
    {"force_vortex_fluctuation_lobes", "force vortex fluctuation lobes count", kVortex},
    {"force_vortex_fluctuation_speed", "force vortex fluctuation speed turn revolutions", kVortex},
    {"force_vortex_fluctuation_seed", "force vortex fluctuation seed random pattern", kVortex},
    {"force_shockwave_speed", "force shockwave speed ring expand blast", kShockwave},
    {"force_shockwave_thickness", "force shockwave thickness ring width blast", kShockwave},
    {"force_noise_algorithm", "force noise algorithm simplex curl value white perlin", kNoise},
    {"force_noise_speed_bias", "force noise speed bias direction turn", kNoise},
    {"force_noise_offset_step", "force noise offset step cycle drift", kNoise},
    {"force_noise_offset_variation", "force noise offset variation", kNoise},
    {"force_noise_resolution", "force noise resolution variation detail", kNoise},
    {"force_velocity_turbulance", "force velocity turbulance noise overtime", kNoise},
    {"force_noise_resolution_overtime", "force noise resolution overtime detail", kNoise},
    {"force_motion_randomness_variation", "force motion randomness variation white noise", kNoise},
    {"force_motion_randomness_overtime", "force motion randomness overtime white noise", kNoise},
    {"force_motion_randomness_resolution", "force motion randomness resolution white noise", kNoise},
};

// The seed is fixed at 0, so the same key gives the same hash when the index is filled, when a
// link is read and when a control is drawn. In ForceRows a highlight_field_hash of 0 stands for no
// highlight.
uint64_t key_hash(const char* key) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, key, strlen(key), 0);
}

// A linear search is enough for an index this small. The pointer leads into `rows`, and an unknown
// hash gives null, which is how a link with an unknown key is refused.
const vyr_force_field_t* find_field(const ForceRows& rows, uint64_t hash) {
    for (uint32_t i = 0; i < rows.field_count; i++)
        if (rows.fields[i].key_hash == hash) return &rows.fields[i];
    return nullptr;
}

// Takes the first graph of the force's own wave list in the emitter's library. Null comes back
// when the force has no list, the emitter has no library, or the list is missing or empty, so
// callers must test it: the profile widget then draws nothing and the clipboard records that it
// holds no wave. The graph still belongs to the library.
vyr_graph_s* wave_graph(vyr_effect_descriptor_s* emitter, const vyr_force_s& force) {
    if (force.wave_list == VYR_NONE || !emitter->library) return nullptr;
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(emitter->library, force.wave_list);
    return list && list->graphs.size ? &list->graphs.data[0] : nullptr;
}

// Stores the control's rectangle when a force-field link asks for it to flash.
void flash_test(PropertyContext& context, uint32_t force_index, const char* key) {
    ForceRows& rows = context.properties->force_rows;
    // The cheap tests come first, so the key is hashed only while a highlight is running and only
    // for the force it names, rather than for every control in every frame.
    if (!rows.highlight_field_hash || force_index != rows.highlight_force || rows.highlight_field_hash != key_hash(key)) return;
    // This is the rectangle of the item drawn last, so flash_test has to be called straight after
    // its control, before another item is drawn.
    rows.highlight_rect = LastItemRect();
    rows.highlight_stored = true;
}

// A finished edit of the emitter's forces, written by the door as `force` says, recorded as the
// forces' revision described by `text`.
Edit forces_edit(vyr_effect_descriptor_s* emitter, vyr_change_tier tier, const char* text, const EditForceWrite& force) {
    Edit edit;
    edit.tier = tier;
    edit.descriptor = emitter;
    edit.record = EditRecord_Forces;
    edit.text = text;
    edit.force_write = force;
    return edit;
}

// The force `i` with the settings of `force`.
EditForceWrite set_force(uint32_t i, const vyr_force_s& force) {
    // The write carries a complete force, not one member. Callers therefore copy the live force,
    // change the one setting in that copy and pass it here; starting from a blank force would
    // carry blank values for the other settings too.
    EditForceWrite write;
    write.kind = EditForceWrite_Set;
    write.index = i;
    write.force = force;
    return write;
}

// The end of a force setting's edit, drawn on a copy of the force, `copy`: one entry a frame, the door
// writing the copy while held (the preview runs on as it is) and recording the forces once the edit ends.
void finish_setting(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t i, const char* key, EditorToolTip tooltip,
                    const char* text, const vyr_force_s& copy) {
    // Must directly follow the control it finishes, since the flash takes the rectangle of the
    // last item. The key names the field for links, while `text` describes the revision.
    flash_test(context, i, key);
    RowToolTip(tooltip);
    HandHeldEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart_when_single, text, set_force(i, copy)));
}

// Draws one float setting, chosen by the member pointer `field`. ImGui edits a local copy, so the
// live force is not changed behind the edit system's back; finish_setting hands the copy on. With
// `clamp_typed` a number typed into the control is held to min and max as well; without it the
// range limits dragging only, and a typed number may lie outside.
void drag_setting(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t i, const vyr_force_s& force, const char* label,
                  float vyr_force_s::*field, float speed, float min, float max, const char* format, bool clamp_typed, const char* key,
                  EditorToolTip tooltip, const char* text) {
    SetRowItemWidth(context.properties, kForceWidth);
    vyr_force_s copy = force;
    ImGui::DragFloat(label, &(copy.*field), speed, min, max, format, clamp_typed ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
    finish_setting(context, emitter, i, key, tooltip, text, copy);
}

// The three-value form of drag_setting. ImGui receives the address of x and treats it as an array
// of three floats, so x, y and z must lie next to each other in vyr_vec3_t. The range limits
// dragging only: a direction can be dragged as far as 1, yet 5 can be typed.
void vector_setting(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t i, const vyr_force_s& force, const char* label,
                    vyr_vec3_t vyr_force_s::*field, float min, float max, const char* key, EditorToolTip tooltip, const char* text) {
    SetRowValuesWidth(context.properties, kForceVectorWidth, 3);
    vyr_force_s copy = force;
    ImGui::DragFloat3(label, &(copy.*field).x, 0.01f, min, max, "%.2f", ImGuiSliderFlags_None);
    finish_setting(context, emitter, i, key, tooltip, text, copy);
}

// Draws strength, delay and space, which all types share, then the settings of the force's own
// type, and last the profile. Each control starts from the live force again in every frame. Which
// controls appear depends on live values too, so a link can name a setting that is not drawn at
// the moment.
void draw_force_settings(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t i, vyr_force_s* force, vyr_property_t* row) {
    const bool attract = force->type == vyr_force_attract;
    // Attract is the one type with a signed strength: its range is -100 to 100, while the others
    // run from 0 to 100. Typed values are clamped to the same range.
    drag_setting(context, emitter, i, *force, "Strength", &vyr_force_s::strength, 0.01f, attract ? -100.0f : 0.0f, 100.0f, "%.2f", true, "force_strength",
                 ToolTip_ForceStrength, "force strength changed");
    drag_setting(context, emitter, i, *force, "Delay (millisecs)", &vyr_force_s::delay, 1.0f, 0.0f, 2147483648.0f, "%.0f", false, "force_delay", ToolTip_ForceDelay,
                 "force delay changed");
    // A space without a name shows as an empty preview, since neither the width nor the combo is
    // given a null string.
    const char* space_name = ForceSpaceToString(force->space);
    SetRowComboWidth(context.properties, kForceWidth, space_name ? space_name : "");
    if (ImGui::BeginCombo("Space", space_name ? space_name : "")) {
        // The loop relies on the space constants being consecutive from world to emitter; one
        // placed outside that span would not be offered.
        for (uint32_t s = vyr_force_space_world; s <= vyr_force_space_emitter; s++) {
            // Choosing the space it already has records too: the choice is what the user asked for.
            if (ImGui::Selectable(ForceSpaceToString(s), s == force->space)) {
                vyr_force_s copy = *force;
                copy.space = s;
                ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart_when_single, "force space changed", set_force(i, copy)));
            }
            if (s == force->space) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    flash_test(context, i, "force_space");
    RowToolTip(ToolTip_ForceSpace);

    switch (force->type) {
    case vyr_force_wind:
        vector_setting(context, emitter, i, *force, "Direction", &vyr_force_s::direction, -1.0f, 1.0f, "force_direction", ToolTip_ForceDirection,
                       "force wind direction changed");
        break;
    case vyr_force_attract:
        vector_setting(context, emitter, i, *force, "Origin", &vyr_force_s::origin, -100000.0f, 100000.0f, "force_origin", ToolTip_ForceOrigin,
                       "force attract origin changed");
        drag_setting(context, emitter, i, *force, "Radius", &vyr_force_s::radius, 0.01f, 0.0f, 100000.0f, "%.2f", true, "force_radius", ToolTip_ForceAttractRadius,
                     "force attract radius changed");
        break;
    case vyr_force_vortex: {
        vector_setting(context, emitter, i, *force, "Origin", &vyr_force_s::origin, -100000.0f, 100000.0f, "force_origin", ToolTip_ForceOrigin,
                       "force vortex origin changed");
        vector_setting(context, emitter, i, *force, "Axis", &vyr_force_s::axis, -1.0f, 1.0f, "force_axis", ToolTip_ForceVortexAxis, "force vortex axis changed");
        drag_setting(context, emitter, i, *force, "Radius", &vyr_force_s::radius, 0.01f, 0.0f, 100000.0f, "%.2f", true, "force_radius", ToolTip_ForceVortexRadius,
                     "force vortex radius changed");
        drag_setting(context, emitter, i, *force, "Radial Ratio", &vyr_force_s::radial_ratio, 0.01f, -100.0f, 100.0f, "%.2f", false, "force_radial_ratio",
                     ToolTip_ForceVortexOutwardPush, "force vortex radial ratio changed");
        drag_setting(context, emitter, i, *force, "Axial Ratio", &vyr_force_s::axial_ratio, 0.01f, -100.0f, 100.0f, "%.2f", false, "force_axial_ratio",
                     ToolTip_ForceVortexPushAlongAxis, "force vortex axial ratio changed");
        drag_setting(context, emitter, i, *force, "Fluctuation", &vyr_force_s::fluctuation, 0.01f, 0.0f, 10.0f, "%.2f", true, "force_vortex_fluctuation",
                     ToolTip_ForceVortexFluctuation, "force vortex fluctuation changed");
        // Lobes, speed and seed are drawn only while the fluctuation is above 0. A link to one of
        // them while it is hidden stores no rectangle, and the forces row then gives up the
        // highlight.
        if (force->fluctuation > 0.0f) {
            SetRowItemWidth(context.properties, kForceWidth);
            // The slider works on an int while the force stores an unsigned count, so the value
            // goes through a local and is converted back below.
            int lobes = (int)force->lobes;
            ImGui::SliderInt("Lobes", &lobes, 1, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
            ImGui::KeepCursorVisibleForItem();
            vyr_force_s with_lobes = *force;
            // The slider limits only what the user enters, so the count is limited again here for
            // a force that already holds something else: a stored 0 goes into the copy as 1, and a
            // stored 12 as 8.
            with_lobes.lobes = (uint32_t)(lobes < 1 ? 1 : lobes > 8 ? 8 : lobes);
            finish_setting(context, emitter, i, "force_vortex_fluctuation_lobes", ToolTip_ForceFluctuationLobes,
                           "force vortex fluctuation lobes changed", with_lobes);
            drag_setting(context, emitter, i, *force, "Fluctuation Speed", &vyr_force_s::fluctuation_speed, 0.01f, -100.0f, 100.0f, "%.2f revs/sec", false,
                         "force_vortex_fluctuation_speed", ToolTip_ForceFluctuationSpeed, "force vortex fluctuation speed changed");
            SetRowItemWidth(context.properties, kForceWidth);
            vyr_force_s with_seed = *force;
            // The copy's seed can be edited in place because its type matches the widget's data
            // type. No minimum or maximum is passed, so the whole unsigned 32-bit range is open.
            ImGui::DragScalar("Fluctuation Seed", ImGuiDataType_U32, &with_seed.seed, 1.0f);
            finish_setting(context, emitter, i, "force_vortex_fluctuation_seed", ToolTip_ForceFluctuationSeed,
                           "force vortex fluctuation seed changed", with_seed);
        }
        break;
    }
    case vyr_force_shockwave:
        vector_setting(context, emitter, i, *force, "Origin", &vyr_force_s::origin, -100000.0f, 100000.0f, "force_origin", ToolTip_ForceOrigin,
                       "force shockwave origin changed");
        drag_setting(context, emitter, i, *force, "Radius", &vyr_force_s::radius, 0.01f, 0.0f, 100000.0f, "%.2f", true, "force_radius", ToolTip_ForceShockwaveRange,
                     "force shockwave radius changed");
        drag_setting(context, emitter, i, *force, "Speed", &vyr_force_s::shockwave_speed, 0.01f, 0.0f, 100.0f, "%.2f", false, "force_shockwave_speed",
                     ToolTip_ForceShockwaveSpeed, "force shockwave speed changed");
        drag_setting(context, emitter, i, *force, "Thickness", &vyr_force_s::shockwave_thickness, 0.01f, 0.0f, 100.0f, "%.2f", true, "force_shockwave_thickness",
                     ToolTip_ForceShockwaveThickness, "force shockwave thickness changed");
        break;
    case vyr_force_noise: DrawNoiseForce(context, emitter, force, i, row); break;
    default: break;
    }
    // Noise is left out because DrawNoiseForce draws the profile itself, and only with a radius
    // above 0; adding it here would draw the widget twice. Wind has no radius to spread a profile
    // over.
    if (force->type == vyr_force_attract || force->type == vyr_force_vortex || force->type == vyr_force_shockwave)
        DrawForceProfileGraphWidget(context, emitter, force, i, row);
}

// Pastes the copied force over `over` (or as a new force with VYR_NONE): the door writes its settings
// (the force keeps its own wave list) and its wave graph's nodes and, for a noise force, the
// emitter's noise settings and noise graphs, all as one revision of the forces.
void paste_force(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t over) {
    ForceRows& rows = context.properties->force_rows;
    char text[96];
    snprintf(text, sizeof text, "%s force pasted", ForceTypeToString(rows.clipboard_force.type));
    EditForceWrite write;
    write.kind = EditForceWrite_Paste;
    write.index = over;
    write.force = rows.clipboard_force;
    // The edit points at the clipboard's own graph. A null wave tells the door that the copied
    // force had none.
    write.wave = rows.clipboard_has_wave ? &rows.clipboard_wave : nullptr;
    Edit paste = forces_edit(emitter, vyr_change_tier_restart_when_single, text, write);
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    static const char* const kNoiseKeys[5] = {"base_noise_step_x", "base_noise_step_y", "base_noise_step_z", "noise_offset_variation",
                                              "noise_speed_bias"};
    // The texts are kept in a named array because `values` below holds pointers into them, and
    // these must still be valid when ApplyEdit runs at the end. The order has to match kNoiseKeys:
    // x, y and z step, offset variation, speed bias.
    const ValueText texts[5] = {FloatText(rows.clipboard_noise_step.x), FloatText(rows.clipboard_noise_step.y), FloatText(rows.clipboard_noise_step.z),
                                FloatText(rows.clipboard_noise_offset_variation), FloatText(rows.clipboard_noise_speed_bias)};
    const char* const values[5] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str()};
    // These arrays are declared outside the block that fills them because `paste` points at them
    // when ApplyEdit is called after the block.
    vyr_graph_s* targets[5];
    const vyr_graph_s* sources[5];
    vyr_graph_s* noise_graphs[5];
    uint32_t target_count = 0;
    // The noise settings go along only if the clipboard holds them, the copied force is a noise
    // force and this emitter has both property sets. Otherwise the paste carries the force and its
    // wave alone.
    if (rows.clipboard_has_noise && rows.clipboard_force.type == vyr_force_noise && particle && shared) {
        paste.keys = kNoiseKeys;
        paste.values = values;
        paste.key_count = 5;
        paste.noise = true;
        // Targets and sources are packed and matched by position. If the emitter lacks the graph
        // for k = 1, the pair for k = 2 takes place 1 in both arrays, which is why target_count is
        // used as the index there and not k. The order of k is the one CopyForceToClipboard stored
        // the graphs in.
        for (uint32_t k = 0; k < 5; k++) {
            vyr_graph_s* graph = vyr_GetEffectGraph(emitter, vyrForceNoiseGraphIndexes[k]);
            if (!graph) continue;
            targets[target_count] = graph;
            // A clipboard graph without nodes still takes its place among the copies; it is only
            // left out of the graphs to derive, which are counted separately in graph_count.
            sources[target_count] = &rows.clipboard_noise_graphs[k];
            // The pasted graphs with nodes are derived as the edit's graphs.
            if (vyr_GraphNodeCount(&rows.clipboard_noise_graphs[k])) noise_graphs[paste.graph_count++] = graph;
            target_count++;
        }
        paste.graph_write.kind = EditGraphWrite_Copies;
        paste.graph_write.targets = targets;
        paste.graph_write.sources = sources;
        paste.graph_write.count = target_count;
        paste.graph_write.clamp = true;
        paste.graphs = noise_graphs;
    }
    ApplyEdit(context.edit, paste);
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] The force-field index and links
//-------------------------------------------------------------------------------------------------

void AddForceField(Properties* properties, const char* key, const char* keywords, uint32_t force_types) {
    // Adds a field, or replaces the one whose key has the same hash, so filling the index a second
    // time leaves no duplicates.
    ForceRows& rows = properties->force_rows;
    vyr_force_field_t field;
    field.key = vyr_str_t<64>(key);
    field.keywords = vyr_str_t<256>(keywords);
    field.force_types = force_types;
    field.key_hash = key_hash(key);
    for (uint32_t i = 0; i < rows.field_count; i++) {
        if (rows.fields[i].key_hash == field.key_hash) {
            rows.fields[i] = field;
            return;
        }
    }
    // With kForceFieldCount entries in place a new key is dropped without notice, which keeps the
    // write inside the array.
    if (rows.field_count < kForceFieldCount) rows.fields[rows.field_count++] = field;
}

void AddForceFields(Properties* properties) {
    for (const ForceFieldRow& row : kForceFieldRows) AddForceField(properties, row.key, row.keywords, row.types);
}

// Tells only whether some field matches, not which one, and stops at the first hit. The type mask
// is not consulted, so "swirl" matches even if the emitter has no vortex.
int ForceFieldsMatchFilter(Properties* properties, const char* text) {
    const ForceRows& rows = properties->force_rows;
    for (uint32_t i = 0; i < rows.field_count; i++)
        if (rows.fields[i].keywords.Find(text) >= 0) return 1;
    return 0;
}

// Reads a link of the form prefix, number, colon, key and starts the highlight. In
// "emitter_forces:2:force_radius" the prefix takes 15 characters, the loop reads index 2, the
// colon follows and the rest is looked up as a key. Nothing is changed until all parts have
// passed, so a refused link leaves a running highlight alone. Whether the emitter has such a force
// is not tested here; the forces row finds that out when it draws.
bool HighlightForceFieldLink(const PropertyContext& context, const char* link) {
    const size_t prefix = strlen(kForceLinkPrefix);
    if (!link || strncmp(link, kForceLinkPrefix, prefix) != 0) return false;
    const char* p = link + prefix;
    // At most one digit can name one of the eight forces: a longer number is refused before it can overflow.
    uint32_t index = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
        // For "12" the index is 1 and then 12, which is refused as it is not below VYR_MAX_FORCES.
        // Leading zeros pass up to three digits, so "007" means 7 and "0007" is refused.
        index = index * 10 + (uint32_t)(*p - '0');
        if (++digits > 3 || index >= VYR_MAX_FORCES) return false;
        p++;
    }
    // Refuses a link without a number, such as "emitter_forces::force_radius", and one where
    // something other than a colon follows the number.
    if (!digits || *p != ':') return false;
    const char* key = p + 1;
    if (!find_field(context.properties->force_rows, key_hash(key))) return false;
    ForceRows& rows = context.properties->force_rows;
    rows.highlight_force = index;
    rows.highlight_field_hash = key_hash(key);
    // Timer and opened flag start afresh, so the forces row first flashes a closed header and
    // opens it once the timer has passed its limit, even if an earlier link had already opened a
    // force.
    rows.highlight_timer_us = 0.0;
    rows.highlight_opened = false;
    HighlightProperty(context, "emitter_forces");
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The force clipboard
//-------------------------------------------------------------------------------------------------

void CopyForceToClipboard(Properties* properties, vyr_effect_descriptor_s* emitter, const vyr_force_s& force) {
    // Fills the clipboard from a force without changing the emitter. Both flags, for the wave and
    // for the noise settings, are set anew on every copy, so graphs left from an earlier copy are
    // not taken for part of this one.
    ForceRows& rows = properties->force_rows;
    rows.clipboard_force = force;
    // The wave list belongs to the source force, so the clipboard must not keep pointing to it;
    // the curve is carried by the separate graph copy below.
    rows.clipboard_force.wave_list = VYR_NONE;
    const vyr_graph_s* wave = wave_graph(emitter, force);
    rows.clipboard_has_wave = wave != nullptr;
    if (wave) vyr_CopyGraph(wave, &rows.clipboard_wave, true);
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    // Strength, radius and the like are in the force itself, but the noise steps, offset
    // variation, speed bias and five graphs belong to the emitter. They are taken along only for a
    // noise force on an emitter that has both property sets.
    rows.clipboard_has_noise = force.type == vyr_force_noise && emitter->type == vyr_type_emitter && particle && shared;
    if (rows.clipboard_has_noise) {
        rows.clipboard_noise_step = {shared->base_noise_step_x, shared->base_noise_step_y, shared->base_noise_step_z};
        rows.clipboard_noise_offset_variation = shared->noise_offset_variation;
        rows.clipboard_noise_speed_bias = particle->noise_speed_bias;
        for (uint32_t k = 0; k < 5; k++) {
            if (const vyr_graph_s* graph = vyr_GetEffectGraph(emitter, vyrForceNoiseGraphIndexes[k]))
                vyr_CopyGraph(graph, &rows.clipboard_noise_graphs[k], true);
        }
    }
    rows.clipboard_holds = true;
}

// The clipboard owns its wave graph and its noise graphs, and they are freed here. The flags are
// cleared with them: without clipboard_holds the paste button is disabled, so nothing reads the
// freed graphs.
void ReleaseForceRows(ForceRows* rows) {
    vyr_FreeGraph(&rows->clipboard_wave);
    for (vyr_graph_s& graph : rows->clipboard_noise_graphs) vyr_FreeGraph(&graph);
    rows->clipboard_holds = rows->clipboard_has_wave = rows->clipboard_has_noise = false;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The force profile
//-------------------------------------------------------------------------------------------------

void DrawForceProfileGraphWidget(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_force_s* force, uint32_t index,
                                 vyr_property_t* row) {
    // Without a wave graph that has a first value the widget draws nothing at all, so a link to
    // the profile of such a force is dropped by the forces row.
    vyr_graph_s* graph = wave_graph(emitter, *force);
    float* value = graph ? vyr_GetGraphFirstValuePointer(graph) : nullptr;
    if (!value) return;
    const bool search = row && row->drawn_as_search_result;
    OpenGraph* slot = vyr_graph_force_wave < context.curves->graph_slots.size ? &context.curves->graph_slots.data[vyr_graph_force_wave] : nullptr;
    // Wave graphs of all forces are shown through the same slot, so the slot and the emitter do
    // not tell two forces apart. The list the slot shows must also be this force's wave list, or
    // the button would look open on every force of the emitter.
    const bool open = slot && context.curves->current_graph == slot && slot->descriptor == emitter &&
                      slot->graph_ids[0].list_slot == force->wave_list;
    char suffix[48];
    // ImGui builds the id only from what follows the three hashes, so the button stays the same
    // item when its icon changes from closed to open. The index separates the forces, and "search"
    // separates the copy drawn among search results.
    snprintf(suffix, sizeof suffix, "###forceprofile%u%s", index, search ? "search" : "");
    if (ImGui::Button(MakeLabel(open ? kIconGraphOpen : kIconGraph, GraphButtonNumber(emitter), suffix).c_str()))
        SetCurrentGraph(context.curves, context.edit.tables, emitter, vyr_graph_force_wave, force->wave_list, false);
    ImGui::SameLine();
    SetRowItemWidth(context.properties, kForceWidth);
    float copy = *value;
    ImGui::DragFloat(search ? "Force Profile##forcesearch" : "Force Profile##force", &copy, 0.01f, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    flash_test(context, index, "force_profile");
    // The wave graph belongs to the forces section: its edit is recorded with the whole list, so undo
    // finds the force it belongs to whatever its place in the list. One entry a frame: each step shown
    // while held, the list recorded once when let go.
    Edit edit;
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) {
        edit.tier = vyr_change_tier_restart_when_single;
        edit.descriptor = emitter;
        edit.graph = graph;
        edit.record = EditRecord_Forces;
        edit.text = "force profile changed";
        edit.graph_write.kind = EditGraphWrite_Node;
        edit.graph_write.graph = graph;
        // The write starts from the whole first node and replaces only its value, so whatever else
        // that node holds is passed on as it is.
        edit.graph_write.node = *vyr_GraphNode(graph, 0);
        edit.graph_write.node.value = copy;
        ApplyEdit(context.edit, edit);
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The noise force
//-------------------------------------------------------------------------------------------------

namespace {

// One graph line of the noise settings: the emitter's graph and the force field it flashes for.
struct NoiseGraphLine {
    const char* label;
    const char* id;
    uint32_t graph_type;
    float maximum, speed;
    const char* format;
    // A key of kForceFieldRows, handed to flash_test after the line is drawn.
    const char* field;
    EditorToolTip tooltip;
};

// The resolution line edits the same graph as "Noise Resolution" in kNoiseFieldLines. It differs
// in label, link key, tooltip, speed and maximum, 1000 here against 10000 there. The number of
// lines is given as a plain 3 where the table is used, so a new line needs that number changed
// too.
constexpr NoiseGraphLine kWhiteNoiseLines[] = {
    {"Motion Randomness Variation##variation", "motion_randomness_variation", vyr_graph_variation_motion_randomness, 1000.0f, 0.05f, "%.2f",
     "force_motion_randomness_variation", ToolTip_VariationMotionRandomness},
    {"Motion Randomness Overtime##overtime", "motion_randomness_overtime", vyr_graph_overtime_motion_randomness, 1000.0f, 0.05f, "%.2f",
     "force_motion_randomness_overtime", ToolTip_OvertimeMotionRandomness},
    {"Motion Randomness Resolution##variation", "motion_randomness_resolution", vyr_graph_variation_noise_resolution, 1000.0f, 0.05f, "%.2f",
     "force_motion_randomness_resolution", ToolTip_OvertimeTurnFrequency},
};

constexpr NoiseGraphLine kNoiseFieldLines[] = {
    {"Noise Resolution##variation", "noiseresolution", vyr_graph_variation_noise_resolution, 10000.0f, 0.01f, "%.2f", "force_noise_resolution", ToolTip_VariationNoiseResolution},
    {"Velocity Turbulance##overtime", "velocity_turbulance_overtime", vyr_graph_overtime_velocity_turbulance, 2000.0f, 0.001f, "%.3f",
     "force_velocity_turbulance", ToolTip_OvertimeVelocityTurbulence},
    {"Noise Resolution Overtime##overtime", "noise_resolution_overtime", vyr_graph_overtime_noise_resolution, 999.0f, 0.01f, "%.2f",
     "force_noise_resolution_overtime", ToolTip_OvertimeNoiseResolution},
};

// By noise algorithm: none (no tooltip), white, simplex, curl, value.
constexpr EditorToolTip kNoiseAlgorithmTooltips[] = {kNoToolTip, ToolTip_SimpleNoise, ToolTip_SimplexNoise, ToolTip_CurlNoise, ToolTip_ValueNoise};

// Turns each table line into a graph drag that starts at 0 and goes up to the line's maximum, then
// offers its rectangle for the flash. The graphs are the emitter's, not the force's; the index
// serves the flash only.
void noise_graph_lines(PropertyContext& context, vyr_effect_descriptor_s* emitter, uint32_t index, vyr_property_t* row,
                       const NoiseGraphLine* lines, uint32_t count) {
    for (uint32_t k = 0; k < count; k++) {
        vyr_graph_drag_t drag = {};
        drag.label = lines[k].label;
        drag.id = lines[k].id;
        drag.tooltip = lines[k].tooltip;
        drag.trigger = vyr_change_trigger_deactivated;
        drag.speed = lines[k].speed;
        drag.minimum = 0.0f;
        drag.maximum = lines[k].maximum;
        drag.format = lines[k].format;
        drag.graph_type = lines[k].graph_type;
        drag.change_tier = vyr_change_tier_restart_when_single;
        DrawGraphDrag(row, context, emitter, drag, nullptr, nullptr);
        flash_test(context, index, lines[k].field);
    }
}

} // namespace

const char* NoiseAffectsText(float bias) {
    if (bias <= -0.999f) return "Direction only";
    if (bias < 0.0f) return "Direction";
    if (bias == 0.0f) return "Both";
    if (bias < 0.999f) return "Speed";
    return "Speed only";
}

// Mixes two owners. Algorithm, radius, origin and profile belong to the force and are recorded as
// edits of the forces; the speed bias, offset step, offset variation and noise graphs belong to
// the emitter and are edited as its properties or graphs. Two noise forces would share the second
// group, and the Add Force menu allows only one.
void DrawNoiseForce(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_force_s* force, uint32_t index, vyr_property_t* row) {
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!particle || !shared) return;
    const bool search = row && row->drawn_as_search_result;

    const char* current = NameOf(context.names->noise_algorithm_names, force->noise_algorithm);
    SetRowComboWidth(context.properties, kForceVectorWidth, current ? current : "");
    if (ImGui::BeginCombo(search ? "Noise Algorithm##search" : "Noise Algorithm", current ? current : "")) {
        // Runs over consecutive constants from none to value, and an algorithm without a name is
        // not offered. The tooltip table is indexed by the same number, so a new algorithm needs
        // an entry there as well.
        for (uint32_t algorithm = vyr_noise_none; algorithm <= vyr_noise_value; algorithm++) {
            const char* name = NameOf(context.names->noise_algorithm_names, algorithm);
            if (!name) continue;
            const bool chosen = algorithm == force->noise_algorithm;
            // Unlike the space combo, choosing the algorithm already in use records nothing.
            if (ImGui::Selectable(name, chosen) && !chosen) {
                vyr_force_s copy = *force;
                copy.noise_algorithm = algorithm;
                ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart, "force noise algorithm changed", set_force(index, copy)));
            }
            if (kNoiseAlgorithmTooltips[algorithm] != kNoToolTip) RowToolTip(kNoiseAlgorithmTooltips[algorithm]);
            if (chosen) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    flash_test(context, index, "force_noise_algorithm");

    drag_setting(context, emitter, index, *force, "Radius", &vyr_force_s::radius, 0.01f, 0.0f, 100000.0f, "%.2f", true, "force_radius", ToolTip_ForceNoiseRadius,
                 "force noise radius changed");
    // A radius of 0 means the force has no bounds, so origin and profile have nothing to act on
    // and give way to a short note. Both return as soon as the live radius is above 0.
    if (force->radius > 0.0f) {
        vector_setting(context, emitter, index, *force, "Origin", &vyr_force_s::origin, -100000.0f, 100000.0f, "force_origin", ToolTip_ForceOrigin,
                       "force noise origin changed");
        DrawForceProfileGraphWidget(context, emitter, force, index, row);
    } else {
        ImGui::SameLine();
        ImGui::TextDisabled("Affects every particle");
    }

    SetRowItemWidth(context.properties, kForceWidth);
    float bias = particle->noise_speed_bias;
    ImGui::SliderFloat(search ? "Noise Affects##search" : "Noise Affects", &bias, -1.0f, 1.0f, "%.2f");
    ImGui::KeepCursorVisibleForItem();
    flash_test(context, index, "force_noise_speed_bias");
    // A release next to the middle means both: the door writes 0.
    const bool released = ImGui::IsItemDeactivatedAfterEdit();
    if (released && bias > -0.005f && bias < 0.005f) bias = 0.0f;
    const ValueText text = FloatText(bias);
    // The bias is a property of the emitter, so the edit names it by key and passes the value as
    // text instead of going through forces_edit.
    HandHeldEdit(context.edit, PropertyValueEditOf(emitter, "noise_speed_bias", text.c_str(), vyr_change_tier_restart_when_single));
    RowToolTip(ToolTip_NoiseDirectionSpeedBalance);
    ImGui::SameLine();
    ImGui::TextDisabled("%s", NoiseAffectsText(particle->noise_speed_bias));

    // White noise has graphs of its own and no offset controls. Simplex, curl and value share one
    // set of controls, and with no algorithm chosen nothing more is drawn.
    switch (force->noise_algorithm) {
    case vyr_noise_white: noise_graph_lines(context, emitter, index, row, kWhiteNoiseLines, 3); break;
    case vyr_noise_simplex:
    case vyr_noise_curl:
    case vyr_noise_value: {
        SetRowValuesWidth(context.properties, kForceVectorWidth, 3);
        // The widget needs three neighbouring floats, so the steps are gathered in an array. The
        // keys below must stay in the same x, y, z order, since values and keys are matched by
        // position.
        float values[3] = {shared->base_noise_step_x, shared->base_noise_step_y, shared->base_noise_step_z};
        ImGui::DragFloat3(search ? "Noise Offset Step##search" : "Noise Offset Step", values, 0.001f, -2147483648.0f, 2147483648.0f, "%.4f");
        flash_test(context, index, "force_noise_offset_step");
        RowToolTip(ToolTip_BaseNoiseOffsetRate);
        static const char* const kStepKeys[3] = {"base_noise_step_x", "base_noise_step_y", "base_noise_step_z"};
        HandCoordinates(context, emitter, vyr_change_tier_restart_when_single, kStepKeys, "noise offset step", values);
        SetRowItemWidth(context.properties, kForceWidth);
        DragFloatProperty(context.edit, emitter, "noise_offset_variation",
                          search ? "Noise Offset Variation##search" : "Noise Offset Variation", &shared->noise_offset_variation, 0.05f, 0.0f,
                          1000.0f, "%.2f", "noise offset variation");
        flash_test(context, index, "force_noise_offset_variation");
        RowToolTip(ToolTip_VariationNoiseOffset);
        noise_graph_lines(context, emitter, index, row, kNoiseFieldLines, 3);
        break;
    }
    default: break;
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The forces row
//-------------------------------------------------------------------------------------------------

// What a force header carries while it is dragged: the emitter it belongs to and its place.
struct ForceRowPayload {
    // Only compared with the emitter being drawn, never followed. A header dropped on the list of
    // another emitter is ignored, as its index would mean a different force there.
    const vyr_effect_descriptor_s* emitter;
    uint32_t index;
};
static constexpr char kForceRowPayload[] = "VYR_FORCE_ROW";

// A force's header is dragged onto another header of the same emitter to move it there; the move
// is carried out after the list is drawn.
static void drag_force_header(const vyr_effect_descriptor_s* emitter, uint32_t index, const vyr_force_s* force, int32_t* from, int32_t* to) {
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
        const ForceRowPayload payload = {emitter, index};
        // ImGui copies the payload's bytes, so a local struct is enough although the drag lasts
        // many frames.
        ImGui::SetDragDropPayload(kForceRowPayload, &payload, sizeof payload);
        ImGui::TextUnformatted(ForceTypeToString(force->type));
        ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
        const ImGuiPayload* dropped = ImGui::AcceptDragDropPayload(kForceRowPayload);
        // The size is tested before the cast, so a payload of another shape under the same name is
        // not read as this struct.
        if (dropped && dropped->DataSize == (int)sizeof(ForceRowPayload)) {
            const ForceRowPayload* payload = (const ForceRowPayload*)dropped->Data;
            // Dropping the third header on the first gives from 2 and to 0. A header dropped on
            // itself gives equal places, which the caller treats as no move.
            if (payload->emitter == emitter) *from = (int32_t)payload->index, *to = (int32_t)index;
        }
        ImGui::EndDragDropTarget();
    }
}

// Draws the headers and settings, then carries out what the user asked for, then draws the add and
// paste buttons with their popups. A move or delete is only noted during the loop, since changing
// the list there would shift the forces still to be drawn. The result is the rectangle the row
// covers, or an empty one when the emitter's properties are missing or the forces are replaced by
// the trajectory notice.
VYR_PROPERTY_DRAW_FN(EmitterForces) {
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!particle || !shared) return ImRect();
    const bool trajectory = (shared->emission_type == vyr_emission_line || shared->emission_type == vyr_emission_path) &&
                            (emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    if (trajectory) {
        ImGui::BeginGroupPanel(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f), "%s", kIconUnavailable);
        ImGui::Dummy(ImVec2(1.0f, 1.0f));
        ImGui::TextWrapped("Forces will currently have no effect because use path or line as trajectory is currently selected under Emission Type.");
        ImGui::Dummy(ImVec2(1.0f, 1.0f));
        ImGui::EndGroupPanel();
        return ImRect();
    }
    ForceRows& rows = context.properties->force_rows;
    const bool search = row && row->drawn_as_search_result;
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float right = top_left.x + ImGui::GetContentRegionAvail().x;
    // Only the normal list answers a link; the same row drawn as a search result leaves the
    // highlight's timing and its end alone.
    const bool target = !search && rows.highlight_field_hash != 0;
    // Cleared on every draw, so that after the loop it tells whether the linked control was drawn
    // this time and not in some earlier frame.
    rows.highlight_stored = false;
    if (target && particle->force_count == 0) rows.highlight_field_hash = 0;

    int32_t deleted = -1;
    int32_t moved_from = -1, moved_to = -1;
    bool target_open = false;
    const bool user_locations = emitter->parent && (emitter->parent->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);
    for (uint32_t i = 0; i < particle->force_count && i < VYR_MAX_FORCES; i++) {
        vyr_force_s* force = &particle->forces[i];
        // Two forces of the same type have the same labels, and the pushed index keeps their ids
        // apart.
        ImGui::PushID((int)i);
        ImGui::BeginGroup();
        const ImVec2 group_top = ImGui::GetCursorScreenPos();
        char node_label[64];
        snprintf(node_label, sizeof node_label, "%s##forcerow", ForceTypeToString(force->type));
        const bool is_target = target && rows.highlight_force == i;
        // Once the timer, in microseconds, has passed one second, the linked force is opened. The
        // flag makes this happen once per link, so the user can close the node again.
        if (is_target && !rows.highlight_opened && rows.highlight_timer_us > 1000000.0) {
            ImGui::SetNextItemOpen(true);
            rows.highlight_opened = true;
        }
        const bool open = ImGui::TreeNodeEx(node_label, ImGuiTreeNodeFlags_FramePadding);
        if (!search) drag_force_header(emitter, i, force, &moved_from, &moved_to);
        if (is_target) target_open = open;
        // While the node is closed the wanted control does not exist, so the header is flashed in
        // its place.
        if (is_target && !open) {
            ImRect header = LastItemRect();
            DrawHighlightedForceRow(context, header);
        }
        if (user_locations) {
            const uint32_t notes = ForceRestrictions(emitter, force);
            if (notes) {
                ImGui::SameLine();
                ImGui::TextColored(kRestrictionColor, "%s", kIconWarning);
                if (ImGui::IsItemHovered()) {
                    ImGui::BeginTooltip();
                    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
                    // Bits and tips are paired by position, so 0x40 shows the second tip. Several
                    // bits may be set, and each adds its own line to the tooltip; a new
                    // restriction needs an entry in both arrays and a higher loop limit.
                    const uint32_t bits[] = {0x20, 0x40, 0x80, 0x800};
                    const EditorToolTip tips[] = {ToolTip_ForceUserSpawnWorldOrigin, ToolTip_ForceUserSpawnLocalWind, ToolTip_ForceUserSpawnWorldWind,
                                                   ToolTip_ForceUserSpawnFieldPosition};
                    for (uint32_t b = 0; b < 4; b++) {
                        if (!(notes & bits[b])) continue;
                        ImGui::TextColored(kRestrictionColor, "%s  ", kIconWarning);
                        ImGui::SameLine();
                        ImGui::TextUnformatted(RowToolTipText(tips[b]));
                    }
                    ImGui::PopTextWrapPos();
                    ImGui::EndTooltip();
                }
            }
        }
        // Copy, mute and delete, pushed to the right.
        ImGui::SameLine();
        const ImGuiStyle& style = ImGui::GetStyle();
        const char* mute_icon = force->enabled ? kIconMute : kIconMuted;
        // Adds up the width of three buttons and the two gaps between them. With a spacing of 8, a
        // padding of 4 and icons 14 wide this is 16 + 3 * 22 = 82, so with 200 left the cursor
        // moves on by 118. If there is less room than needed, the buttons simply follow the
        // header.
        float total = 2.0f * style.ItemSpacing.x;
        for (const char* icon : {kIconCopy, mute_icon, kIconDelete}) total += ImGui::CalcTextSize(icon).x + 2.0f * style.FramePadding.x;
        const float room = ImGui::GetContentRegionAvail().x - total;
        if (room > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room);
        BeginBareButton();
        // Copying can happen at once, as it touches the clipboard and not the list being drawn.
        if (ImGui::Button((std::string(kIconCopy) + "##copyforce").c_str())) CopyForceToClipboard(context.properties, emitter, *force);
        RowToolTip(ToolTip_ForceCopy);
        ImGui::SameLine();
        if (!force->enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 0.35f));
        const bool toggled = ImGui::Button((std::string(mute_icon) + "##toggleforce").c_str());
        if (!force->enabled) ImGui::PopStyleColor();
        RowToolTip(force->enabled ? ToolTip_ForceMute : ToolTip_ForceMutedNote);
        ImGui::SameLine();
        if (ImGui::Button((std::string(kIconDelete) + "##deleteforce").c_str())) deleted = (int32_t)i;
        RowToolTip(ToolTip_ForceRemove);
        EndBareButton();
        // The mute edit waits until the buttons are finished. The style colour above is pushed and
        // popped on the same test of `enabled`, and a change between the two would leave them
        // unbalanced.
        if (toggled) {
            const bool was_enabled = force->enabled != 0;
            char text[64];
            snprintf(text, sizeof text, "%s force %s", ForceTypeToString(force->type), was_enabled ? "muted" : "unmuted");
            vyr_force_s toggled_force = *force;
            toggled_force.enabled = was_enabled ? 0 : 1;
            ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart_when_single, text, set_force(i, toggled_force)));
        }
        if (open) {
            draw_force_settings(context, emitter, i, force, row);
            // The tree node pushes onto ImGui's stack only when it is open, so the pop belongs
            // inside this branch.
            ImGui::TreePop();
        }
        ImGui::EndGroup();
        if (!search) {
            // The group's own rectangle ends at its widest item, so the area is stretched to the
            // right edge of the row and the empty space beside the controls counts as part of the
            // force.
            const ImRect area(group_top, ImVec2(right, ImGui::GetItemRectMax().y));
            const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                                 area.Contains(ImGui::GetIO().MousePos);
            // After EndGroup the active test covers the controls inside the group, so a force
            // stays marked while a value is dragged with the mouse outside it. If one force is
            // active and a later one is hovered, the later one wins, as it writes last.
            if (hovered || ImGui::IsItemActive()) context.gizmos->hints.active_force_index = (int32_t)i;
        }
        ImGui::PopID();
    }
    // Ends a highlight that cannot be shown: the list is too short, or the opened force did not
    // draw the setting. With "emitter_forces:0:force_axis" on a wind force, the node opens after
    // the second, no control stores a rectangle and the hash is cleared. Waiting for
    // highlight_opened keeps the highlight from ending before the node has had its chance to open.
    if (target && (rows.highlight_force >= particle->force_count || (target_open && rows.highlight_opened && !rows.highlight_stored)))
        rows.highlight_field_hash = 0;

    if (moved_from >= 0 && moved_to >= 0 && moved_from != moved_to) {
        char text[64];
        // The name has to be read before the edit, because afterwards another force may stand at
        // this place. The same holds for the deletion below.
        snprintf(text, sizeof text, "%s force moved", ForceTypeToString(particle->forces[moved_from].type));
        // The curve editor lets go of a wave graph whose force moves.
        if (context.curves->current_graph && context.curves->current_graph->graph_type == vyr_graph_force_wave) UnSetCurrentGraph(context.curves);
        EditForceWrite move;
        move.kind = EditForceWrite_Move;
        move.index = (uint32_t)moved_from;
        move.to = (uint32_t)moved_to;
        ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart, text, move));
    }
    if (deleted >= 0) {
        char text[64];
        snprintf(text, sizeof text, "%s force deleted", ForceTypeToString(particle->forces[deleted].type));
        // Any wave graph in the curve editor is let go, whether or not it belongs to the deleted
        // force, since the later forces change their places as well.
        if (context.curves->current_graph && context.curves->current_graph->graph_type == vyr_graph_force_wave) UnSetCurrentGraph(context.curves);
        EditForceWrite remove;
        remove.kind = EditForceWrite_Delete;
        remove.index = (uint32_t)deleted;
        ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart, text, remove));
    }

    // Looked up after the move and the deletion, so the index fits the list as it is now. It stays
    // -1 if the emitter has no noise force.
    int32_t noise_force = -1;
    for (uint32_t i = 0; i < particle->force_count && noise_force < 0; i++)
        if (particle->forces[i].type == vyr_force_noise) noise_force = (int32_t)i;

    if (particle->force_count) ImGui::Dummy(ImVec2(1.0f, 5.0f));
    BeginBareButton();
    // Kept in a constant so that DisableNext and EndDisable are called on the same answer.
    const bool full = particle->force_count >= VYR_MAX_FORCES;
    if (full) DisableNext();
    if (ImGui::Button((std::string(kIconAdd) + "##addforce").c_str()) && !full) ImGui::OpenPopup("AddForce");
    if (full) EndDisable();
    RowToolTip(ToolTip_ForceAdd, true);
    ImGui::SameLine();
    // A noise force pasted where one exists replaces it and does not add to the list. That is why
    // it is possible even with a full list, while a copied wind force is refused there. It also
    // overwrites emitter settings, so it asks first through the popup.
    const bool overwrite = rows.clipboard_holds && rows.clipboard_force.type == vyr_force_noise && noise_force >= 0;
    const bool can_paste = rows.clipboard_holds && (overwrite || !full);
    if (!can_paste) DisableNext();
    if (ImGui::Button((std::string(kIconPaste) + "##pasteforce").c_str()) && can_paste) {
        if (overwrite)
            ImGui::OpenPopup("OverwriteNoiseForce");
        else
            paste_force(context, emitter, VYR_NONE);
    }
    if (!can_paste) EndDisable();
    // Taken straight after the paste button, because the popups below draw items of their own and
    // the row's rectangle must end at the buttons.
    const ImVec2 bottom = ImGui::GetItemRectMax();
    RowToolTip(ToolTip_ForcePaste, true);
    // Names the reason for the disabled button: with something on the clipboard it can only be the
    // full list, otherwise the clipboard is empty.
    ShowToolTipIfDisabled(rows.clipboard_holds ? ToolTip_ForcePasteListFull : ToolTip_ForcePasteEmptyClipboard, !can_paste);
    EndBareButton();

    if (ImGui::BeginPopup("OverwriteNoiseForce")) {
        ImGui::TextUnformatted("This emitter already has a noise force.");
        ImGui::TextUnformatted("Pasting will overwrite it, along with this");
        ImGui::TextUnformatted("emitter's noise offsets and noise curves.");
        ImGui::Dummy(ImVec2(1.0f, 5.0f));
        if (ImGui::Button("Overwrite##overwritenoiseforceyes")) {
            // The popup stays open over many frames, so the condition is tested again with this
            // frame's list. If the noise force has gone in the meantime, the button only closes
            // the popup.
            if (overwrite) paste_force(context, emitter, (uint32_t)noise_force);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel##overwritenoiseforceno")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("AddForce")) {
        for (uint32_t type = vyr_force_wind; type <= vyr_force_noise; type++) {
            const bool enabled = type != vyr_force_noise || noise_force < 0; // one noise force per emitter
            // The count is read again here instead of using `full`, which was taken before a paste
            // earlier in this same draw could have added a force.
            if (ImGui::MenuItem(ForceTypeToString(type), nullptr, false, enabled) && particle->force_count < VYR_MAX_FORCES) {
                char text[64];
                snprintf(text, sizeof text, "%s force added", ForceTypeToString(type));
                EditForceWrite add;
                add.kind = EditForceWrite_Add;
                // Only the type is chosen here; the other settings go out as a new EditForceWrite
                // holds them.
                add.force.type = type;
                ApplyEdit(context.edit, forces_edit(emitter, vyr_change_tier_restart_when_single, text, add));
            }
        }
        ImGui::EndPopup();
    }
    return ImRect(top_left, ImVec2(right, bottom.y));
}

} // namespace vyr_editor
