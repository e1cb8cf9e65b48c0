// The rows that shape an emitter's emission: the size of its emission area (the first values of its
// width, height and depth graphs), the grid its area is divided into, whether each particle's pitch,
// yaw and roll are random or specified, and whether the emitter is simulated on the GPU.
#include <stdio.h>

#include "curves/curves.h"
#include "gizmos/gizmos.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/name_tables.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "platform/update_rate.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

namespace {

// Upper end of the size drags. They pass ImGuiSliderFlags_AlwaysClamp, so a value typed into the
// field is held to 0 to 99999 just like a dragged one.
constexpr float kAreaSizeMax = 99999.0f;
constexpr float kGridPointsMax = 9999999.0f;
constexpr float kGridPointWidth = 75.0f;
// The order width, height, depth is the index used throughout the size row: `graphs`, `firsts`,
// `changed`, `size_graph_changed`, `kWords` and the numbers in `kShown` all follow it. Reordering
// this array alone would write one dimension into another's graph.
constexpr uint32_t kSizeGraphTypes[3] = {vyr_graph_property_emitter_width, vyr_graph_property_emitter_height, vyr_graph_property_emitter_depth};
constexpr vyr_graph_preset kPathScalePreset = 0;  // values 0 to 20: a particle emitter's path scale
constexpr vyr_graph_preset kAreaSizePreset = 6;   // values 0 to 4000

// The size control of each emission type: its label and which of width, height and depth it shows.
struct AreaSizeControl {
    uint32_t emission_type;
    const char* label;
    // Must stay 1, 2 or 3: the row also uses `count - 1` to pick its line of `kShown`, and a drag
    // widget is drawn for each of the three counts.
    uint32_t count;       // 3 width, height, depth; 2 width, depth; 1 height (the line length)
};

// An emission type that is not listed gets no size drag, only the graph button. The text after ##
// is part of the widget's ImGui identity and is not displayed.
constexpr AreaSizeControl kAreaSizeControls[] = {
    {vyr_emission_area, "Area Size##property", 3},       {vyr_emission_ellipse, "Ellipse Size##property", 3},
    {vyr_emission_cylinder, "Cylinder Size##property", 3}, {vyr_emission_icosphere, "Icosphere Size##property", 3},
    {vyr_emission_path, "Path Scale##property", 3},      {vyr_emission_disc, "Disc Size##property", 2},
    {vyr_emission_line, "Line Length##property", 1},
};

// Returns a pointer into the constant table, or null when the type has no size control, which
// callers must check.
const AreaSizeControl* area_size_control(uint32_t type) {
    for (const AreaSizeControl& control : kAreaSizeControls)
        if (control.emission_type == type) return &control;
    return nullptr;
}

// How History names the control's graph `graph` (0 width, 1 height, 2 depth): "Area Size width";
// the line's one value is its length.
vyr_str_t<64> area_size_name(const AreaSizeControl& control, uint32_t graph) {
    // Indexed by graph, not by position in the control: a disc's second component is graph 2, so
    // its name ends in "depth".
    static constexpr const char* kWords[3] = {"width", "height", "depth"};
    const vyr_str_t<64> label = ShownLabel(control.label);
    if (control.count == 1) return label;
    vyr_str_t<64> name;
    name.Setf("%s %s", label.c_str(), kWords[graph]);
    return name;
}

// One of pitch, yaw and roll: its two radio buttons, its angle and how its edits are named.
struct AngleBlock {
    const char* random_label;
    // The random and the specify bit form a pair of which the radio buttons set one; the row masks
    // with both together to read or replace the block's part of angle_setting.
    uint32_t random_bit;
    EditorToolTip random_tooltip;
    const char* specify_label;
    uint32_t specify_bit;
    EditorToolTip specify_tooltip;
    // A pointer to member, so that one loop can read three differently named floats. `key` has to
    // name the same field, because the drag reads through `offset` while the edit is applied by
    // key.
    float vyr_common_state_properties_s::*offset;
    const char* amount_label;
    const char* offset_label;
    const char* key;
    const char* amount_name;
    const char* offset_name;
    const char* setting_name;
};

// Drawn in this order, and the index doubles as the ImGui id of the block. Roll's member and key
// are plain `angle_offset`, without a suffix.
const AngleBlock kAngleBlocks[3] = {
    {"Random Pitch", VYR_ANGLE_RANDOM_PITCH, ToolTip_RandomPitch, "Specify Pitch", VYR_ANGLE_SPECIFY_PITCH, ToolTip_SpecifiedPitch, &vyr_common_state_properties_s::angle_offset_pitch,
     "Pitch Amount", "Pitch Offset", "angle_offset_pitch", "pitch amount", "pitch offset", "pitch setting"},
    {"Random Yaw", VYR_ANGLE_RANDOM_YAW, ToolTip_RandomYaw, "Specify Yaw", VYR_ANGLE_SPECIFY_YAW, ToolTip_SpecifiedYaw, &vyr_common_state_properties_s::angle_offset_yaw, "Yaw Amount",
     "Yaw Offset", "angle_offset_yaw", "yaw amount", "yaw offset", "yaw setting"},
    {"Random Roll", VYR_ANGLE_RANDOM_ROLL, ToolTip_RandomRoll, "Specify Roll", VYR_ANGLE_SPECIFY_ROLL, ToolTip_SpecifiedRoll, &vyr_common_state_properties_s::angle_offset, "Roll Amount",
     "Roll Offset", "angle_offset", "roll amount", "roll offset", "roll setting"},
};

// The property flags a GPU emitter cannot use, in the order a switch to the GPU records them.
struct GpuClearedFlag {
    uint32_t bit;
    const char* key;
};
// The length of this table sizes the key and value arrays in EmitterRunOnGPU, so an entry added
// here gets its slot there without another change.
constexpr GpuClearedFlag kGpuClearedFlags[] = {
    {VYR_PROPERTY_EDGE_TRAVERSAL, "edge_traversal"},
    {VYR_PROPERTY_USE_PATH_AS_TRAJECTORY, "use_path_as_trajectory"},
    {VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING, "alt_velocity_lifetime_sampling"},
    {VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING, "alt_color_lifetime_sampling"},
    {VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING, "alt_size_lifetime_sampling"},
};

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Emission area size
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterAreaSize) {
    (void)effect, (void)path;
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!shared) return ImRect();
    const uint32_t type = shared->emission_type;
    if (type == vyr_emission_point || type == vyr_emission_user) return ImRect(ImVec2(0.0f, 0.0f), ImGui::GetItemRectMax());
    vyr_graph_s* graphs[3] = {};
    float* firsts[3] = {};
    // All three graphs must have a first value even when the control shows fewer, because the
    // graph button sets the preset on all of them. One missing graph leaves the row undrawn.
    for (uint32_t k = 0; k < 3; k++) {
        graphs[k] = FindDescriptorGraph(context.edit.tables, emitter, kSizeGraphTypes[k]);
        firsts[k] = graphs[k] ? vyr_GetGraphFirstValuePointer(graphs[k]) : nullptr;
        if (!firsts[k]) return ImRect();
    }
    const bool search = row && row->drawn_as_search_result;

    // The graph button; its identity leaves the icon out, so a press is kept while the icon changes.
    const OpenGraph* height_slot =
        vyr_graph_property_emitter_height < context.curves->graph_slots.size ? &context.curves->graph_slots.data[vyr_graph_property_emitter_height] : nullptr;
    // The open icon is tied to the height graph's slot. The slot is looked up only after a bounds
    // check, so with too few slots the button simply shows the closed icon.
    const bool open = height_slot && context.curves->current_graph == height_slot;
    const std::string button =
        MakeLabel(open ? kIconGraphOpen : kIconGraph, GraphButtonNumber(emitter), search ? "###emitterareasizesearch" : "###emitterareasize");
    if (ImGui::Button(button.c_str())) {
        // A disc has no height component, so its button opens the width graph; the other types
        // open on height.
        const uint32_t opened = type == vyr_emission_disc ? vyr_graph_property_emitter_width : vyr_graph_property_emitter_height;
        SetCurrentGraph(context.curves, context.edit.tables, emitter, opened, 0, false);
        // Only a path on a particle emitter gets the small 0 to 20 range. Any other emitter type
        // with path emission, and every other emission type, uses 0 to 4000. The preset goes
        // straight onto all three graphs, not through ApplyEdit.
        const vyr_graph_preset preset = type == vyr_emission_path && emitter->type == vyr_type_emitter ? kPathScalePreset : kAreaSizePreset;
        for (vyr_graph_s* graph : graphs) graph->preset = preset;
    }
    // Taken while the button is still the last item; the returned rectangle runs from here to the
    // end of the drag that follows.
    const ImVec2 top_left = ImGui::GetItemRectMin();
    bool hovered = ImGui::IsItemHovered();

    const AreaSizeControl* control = area_size_control(type);
    if (control) {
        ImGui::SameLine(0.0f, -1.0f);
        SetRowValuesWidth(context.properties, kDragWidth, control->count);
        const RowLabel label = MakeRowLabel(row, control->label);
        // The components the control shows, as graph indexes: width, height, depth; width, depth; height.
        static constexpr uint32_t kShown[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 1, 2}};
        const uint32_t* shown = kShown[control->count - 1];
        float values[3];
        // The drag works on copies. The graphs keep their old values until ApplyEdit, which is
        // what lets the comparison below find the components that moved.
        for (uint32_t k = 0; k < control->count; k++) values[k] = *firsts[shown[k]];
        bool edited = false;
        if (control->count == 3)
            edited = ImGui::DragFloat3(label.c_str(), values, 0.01f, 0.0f, kAreaSizeMax, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        else if (control->count == 2)
            edited = ImGui::DragFloat2(label.c_str(), values, 0.01f, 0.0f, kAreaSizeMax, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        else
            edited = ImGui::DragFloat(label.c_str(), values, 0.01f, 0.0f, kAreaSizeMax, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        // One entry a frame: the values written while the drag is held (the preview runs on as it is),
        // and on the release one change event for the control, each changed graph a revision of its own.
        Edit edit;
        // Both tests are needed: `edited` covers the frames in which the value moves, while the
        // frame of the release often has no movement and is seen only by the deactivation test.
        if (edited || ImGui::IsItemDeactivatedAfterEdit()) {
            const bool released = ImGui::IsItemDeactivatedAfterEdit();
            edit.step = released ? EditStep_Done : EditStep_Live;
            edit.tier = vyr_change_tier_restart_when_single;
            edit.descriptor = emitter;
            if (!released) edit.show = EditShow_None;
            bool changed[3] = {false, false, false};
            if (edited) {
                for (uint32_t k = 0; k < control->count; k++) {
                    // Going from 10, 5, 10 to 10, 7, 10 marks only graph 1, so width and depth get
                    // neither a derived entry nor a revision.
                    if (values[k] == *firsts[shown[k]]) continue;
                    changed[shown[k]] = true;
                    // Kept in the properties state across frames, since `changed` is forgotten at
                    // the end of each frame and the release has to know what the whole drag
                    // touched.
                    context.properties->size_graph_changed[shown[k]] = true;
                }
            }
            vyr_graph_s* derived[3] = {};
            GraphChange records[3] = {};
            uint32_t derived_count = 0, record_count = 0;
            // While held, only graphs changed in this frame are listed; on release, each graph
            // touched since the drag began. If width moved earlier and nothing moves on the
            // release frame, `changed` is all false but width is still listed.
            for (uint32_t g = 0; g < 3; g++) {
                if (released ? context.properties->size_graph_changed[g] : changed[g]) derived[derived_count++] = graphs[g];
            }
            // With nothing changed the list is empty, so the single graph is null and the count 0.
            edit.graph = derived_count ? derived[0] : nullptr;
            edit.graphs = derived;
            edit.graph_count = derived_count;
            // The door writes each shown component as its graph's first node.
            EditGraphWrite writes[3];
            // Copies the first node and replaces only its value, so the node's other fields
            // survive the write. Every shown component is written, an unchanged one with the value
            // it already has.
            for (uint32_t k = 0; k < control->count; k++) {
                vyr_graph_s* graph = graphs[shown[k]];
                writes[k].kind = EditGraphWrite_Node;
                writes[k].graph = graph;
                writes[k].node = *vyr_GraphNode(graph, 0);
                writes[k].node.value = values[k];
            }
            // The edit holds pointers to the local arrays `derived`, `writes` and `records`, so
            // ApplyEdit has to be called before this block ends.
            edit.graph_writes = writes;
            edit.graph_write_count = control->count;
            if (released) {
                // Each changed graph a revision of its own, its node as the door writes it.
                for (uint32_t g = 0; g < 3; g++) {
                    if (!context.properties->size_graph_changed[g]) continue;
                    // Records are packed from index 0 whatever the graph: an area whose width and
                    // depth changed gives two, named "Area Size width" and "Area Size depth".
                    records[record_count++] = GraphChange{kSizeGraphTypes[g], Changes_NodeChanged, *vyr_GraphNode(graphs[g], 0), false,
                                                          area_size_name(*control, g)};
                }
                edit.record = record_count ? EditRecord_Graph : EditRecord_None;
                edit.graph_changes = records;
                edit.graph_change_count = record_count;
                // Cleared only after both loops above have read the flags. Left set, they would
                // give the next drag revisions for graphs it did not touch.
                for (bool& was : context.properties->size_graph_changed) was = false;
            }
            ApplyEdit(context.edit, edit);
        }
        // The active test keeps the emission area shown while a drag is held and the mouse has
        // left the field.
        hovered = hovered || ImGui::IsItemHovered() || ImGui::IsItemActive();
    }
    if (hovered) context.gizmos->show_emission_area = true;
    return ImRect(top_left, ImGui::GetItemRectMax());
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Grid points
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterGridPoints) {
    (void)effect, (void)path;
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!shared) return ImRect();
    const uint32_t type = shared->emission_type;
    if (type == vyr_emission_area || type == vyr_emission_cylinder) {
        const bool area = type == vyr_emission_area;
        // Copies again: the drag changes these, and the shared properties change only through the
        // edit below. The area shows all three, the cylinder only rows and columns.
        float values[3] = {shared->grid_rows, shared->grid_columns, shared->grid_depth};
        SetRowValuesWidth(context.properties, kDragWidth, area ? 3 : 2);
        bool edited;
        if (area)
            edited = ImGui::DragFloat3(MakeRowLabel(row, "Grid Dimensions").c_str(), values, 1.0f, 1.0f, kGridPointsMax, "%.0f", ImGuiSliderFlags_AlwaysClamp);
        else
            edited = ImGui::DragFloat2(MakeRowLabel(row, "Points").c_str(), values, 1.0f, 1.0f, kGridPointsMax, "%.0f", ImGuiSliderFlags_AlwaysClamp);
        (void)edited;
        RowToolTip(ToolTip_EmissionGridPoints);
        // One entry a frame: the copy written while held, one revision of the points when let go.
        static const char* const kKeys[3] = {"grid_rows", "grid_columns", "grid_depth"};
        // This is the value text of the revision, with six decimals from %f: a 10 by 10 by 1 grid
        // reads "10.000000, 10.000000, 1.000000". snprintf cuts a longer text instead of
        // overrunning the buffer.
        char text[256];
        if (area)
            snprintf(text, sizeof text, "%f, %f, %f", (double)values[0], (double)values[1], (double)values[2]);
        else
            snprintf(text, sizeof text, "%f, %f", (double)values[0], (double)values[1]);
        // `written` points into these texts, so they must stay alive until HandHeldEdit returns.
        // The third text is built for a cylinder too, but the count of 2 leaves it out.
        const ValueText texts[3] = {FloatText(values[0]), FloatText(values[1]), FloatText(values[2])};
        const char* const written[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
        // Called on every frame the row is drawn, whether or not the drag moved; the drag's own
        // return value is not used to decide anything.
        HandHeldEdit(context.edit, PropertiesValueEditOf(emitter, vyr_change_tier_restart_when_single, kKeys, written, area ? 3 : 2, "grid points", text));
        return LastItemRect();
    }
    const char* key = nullptr;
    float* value = nullptr;
    EditorToolTip tooltip = ToolTip_EmissionGridPoints;
    // The types with a single number of points differ in where it is stored: a line in
    // grid_columns, the others in grid_rows. `key` and `value` must name the same field, since one
    // is written by key and the other is what the drag shows.
    switch (type) {
    case vyr_emission_line: key = "grid_columns", value = &shared->grid_columns; break;
    case vyr_emission_ellipse:
    case vyr_emission_disc: key = "grid_rows", value = &shared->grid_rows; break;
    case vyr_emission_path:
    case vyr_emission_spawn_on_ribbon: key = "grid_rows", value = &shared->grid_rows, tooltip = ToolTip_EmissionGridPointsPerPathSegment; break;
    // Types without a points setting, such as point or icosphere, draw nothing and return an empty
    // rectangle.
    default: return ImRect();
    }
    SetRowItemWidth(context.properties, kGridPointWidth);
    DragFloatProperty(context.edit, emitter, key, MakeRowLabel(row, "Points").c_str(), value, 1.0f, 1.0f, kGridPointsMax, "%.0f",
                      "grid points");
    const ImRect rect = LastItemRect();
    RowToolTip(tooltip);
    return rect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Particle angles
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterFreeAlignedShapeAngle) {
    (void)effect, (void)path;
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    if (!particle) return ImRect();
    // The update interval in seconds, so 20 ms gives 0.02. An interval of zero, or below, falls
    // back to a sixtieth of a second.
    const float spin_rate = context.update_rate->update_interval_ms > 0.0f ? context.update_rate->update_interval_ms / 1000.0f : 1.0f / 60.0f;
    int choices[3] = {};
    // Index of the first block whose radio button was pressed in this frame, or -1. The setting is
    // applied once after the loop, when all three choices are known.
    int edited_block = -1;
    ImVec2 top_left, top_right;
    for (uint32_t b = 0; b < 3; b++) {
        const AngleBlock& block = kAngleBlocks[b];
        ImGui::PushID((int)b);
        // Only this block's two bits are kept, because a radio button shows as selected when the
        // value equals its bit exactly. With other blocks' bits left in, neither button would
        // match.
        choices[b] = (int)(particle->angle_setting & (block.random_bit | block.specify_bit));
        bool radio = ImGui::RadioButton(MakeRowLabel(row, block.random_label).c_str(), &choices[b], (int)block.random_bit);
        if (b == 0) top_left = ImGui::GetItemRectMin();
        RowToolTip(block.random_tooltip);
        ImGui::SameLine(0.0f, -1.0f);
        // `|=` evaluates its right side regardless, so the second button is drawn even when the
        // first was just pressed. A short-circuiting || would make it vanish for that frame.
        radio |= ImGui::RadioButton(MakeRowLabel(row, block.specify_label).c_str(), &choices[b], (int)block.specify_bit);
        if (b == 0) top_right = ImGui::GetItemRectMax();
        RowToolTip(block.specify_tooltip);
        if (radio && edited_block < 0) edited_block = (int)b;

        // Taken from the choice, not from the stored setting, so the label and the indicator
        // follow a press in the same frame, before the edit is applied.
        const bool random = (choices[b] & (int)block.random_bit) != 0;
        SetRowItemWidth(context.properties, kDragWidth);
        float angle = emitter->common.*block.offset;
        ImGui::DragAngle(MakeRowLabel(row, random ? block.amount_label : block.offset_label).c_str(), &angle, spin_rate, 0.5f, 0.0f, 360.0f,
                         "%.1f", random ? ImGui::DragAngleIndicator_Spread : ImGui::DragAngleIndicator_Dial, 0.0f, nullptr);
        RowToolTip(ToolTip_AngleValue);
        const ValueText text = FloatText(angle);
        HandHeldEdit(context.edit,
                     PropertyValueEditOf(emitter, block.key, text.c_str(), vyr_change_tier_restart_when_single, random ? block.amount_name : block.offset_name));
        ImGui::PopID();
    }
    if (edited_block >= 0) {
        const AngleBlock& block = kAngleBlocks[edited_block];
        const uint32_t pair = block.random_bit | block.specify_bit;
        // Each choice holds only its own block's bits, so joining the three rebuilds the full set.
        // Pressing Specify Yaw removes both yaw bits and adds the specify bit, while pitch and
        // roll come back as they were. Bits outside the three pairs stay because only the edited
        // pair is masked off.
        const uint32_t setting = (particle->angle_setting & ~pair) | (uint32_t)(choices[0] | choices[1] | choices[2]);
        // Masked to the edited pair, so the revision names that block's new choice and not the
        // combination of all three. A missing name becomes empty text.
        const char* name = NameOf(context.names->angle_setting_names, setting & pair);
        char value[16];
        snprintf(value, sizeof value, "%u", setting);
        ApplyPropertyValue(context.edit, emitter, "angle_setting", value, vyr_change_tier_restart, block.setting_name, name ? name : "");
    }
    return ImRect(top_left, ImVec2(top_right.x, ImGui::GetItemRectMax().y));
}

//-------------------------------------------------------------------------------------------------
// [SECTION] GPU simulation
//-------------------------------------------------------------------------------------------------

uint32_t EmitterGpuSpawnPath(const vyr_effect_descriptor_s* emitter) {
    // Checked before the emission type, so a spawn source that also emits along a path is reported
    // as a spawn source.
    if (emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) return GpuSpawnPath_SpawnSource;
    // The cast is there because the accessor takes a non-const descriptor; nothing is written
    // through it.
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(const_cast<vyr_effect_descriptor_s*>(emitter));
    if (!shared) return GpuSpawnPath_Gpu;
    switch (shared->emission_type) {
    case vyr_emission_path:
    case vyr_emission_other_emitter:
    case vyr_emission_spawn_on_ribbon: return GpuSpawnPath_EmissionType;
    default: return GpuSpawnPath_Gpu;
    }
}

VYR_PROPERTY_DRAW_FN(EmitterRunOnGPU) {
    (void)effect, (void)path;
    // Held as a pointer so that the test after the edit reads the flags as they are then, not as
    // they were when the row began.
    uint32_t* flags = &emitter->common.property_flags;
    const bool source = (emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) != 0;
    // A spawn source keeps its particles on the CPU; once on the GPU it can still be turned off.
    const bool locked = source && !(*flags & VYR_PROPERTY_RUN_ON_GPU);
    if (locked) DisableNext();
    // The checkbox toggles this copy. The emitter's own flags are left for ApplyEdit to change,
    // which keeps the switch and its consequences in one edit.
    uint32_t switched = *flags;
    ImGui::CheckboxFlags(MakeRowLabel(row, "Run on GPU").c_str(), &switched, VYR_PROPERTY_RUN_ON_GPU);
    if (locked) {
        EndDisable();
        ShowToolTipIfDisabled(ToolTip_GpuSourceEmitterNote, true);
    } else {
        RowToolTip(ToolTip_RunOnGpu);
    }
    ImRect rect = LastItemRect();
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    // An ImGui checkbox toggles on the same frame in which it is released, so `switched` holds the
    // new state here. On the next frame the copy is taken afresh from the flags.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        // The door writes the switch and, as the switch's key says, clears what running on the GPU rules
        // out; the one revision holds the switch and every other line the write changed.
        const char* keys[3 + sizeof kGpuClearedFlags / sizeof kGpuClearedFlags[0]];
        // Only the first value is filled in; the others stay null, as this row has no value of its
        // own to give for those keys. The size is one switch, the five cleared flags and the two
        // trailing keys: 3 + 5 = 8 slots, all used.
        const char* values[3 + sizeof kGpuClearedFlags / sizeof kGpuClearedFlags[0]] = {};
        uint32_t count = 0;
        keys[count] = "run_on_gpu";
        values[count++] = (switched & VYR_PROPERTY_RUN_ON_GPU) ? "1" : "0";
        for (const GpuClearedFlag& cleared : kGpuClearedFlags) keys[count++] = cleared.key;
        keys[count++] = "single_shot_limit";
        keys[count++] = "spawn_distance_max_rate";
        Edit edit = PropertiesValueEditOf(emitter, vyr_change_tier_restart, keys, values, count, "run on gpu",
                                          (switched & VYR_PROPERTY_RUN_ON_GPU) ? "on" : "off");
        edit.record = EditRecord_ChangedProperties;
        ApplyEdit(context.edit, edit);
    }
    // Below this point come the status lines, which are drawn only for an emitter that has the GPU
    // flag set.
    if (!(*flags & VYR_PROPERTY_RUN_ON_GPU)) return rect;
    if (source) {
        ImGui::TextColored(kRestrictionColor, "%s Running on the CPU", kIconWarning);
        RowToolTip(ToolTip_GpuSourceEmitterNote, true);
    } else {
        ImGui::TextDisabled("GPU capacity: %u", vyr_GetEmitterGPUCapacity(emitter));
        ShowToolTipIfDisabled(ToolTip_GpuCapacity, true);
        switch (EmitterGpuSpawnPath(emitter)) {
        case GpuSpawnPath_Gpu:
            ImGui::TextDisabled("Spawns on the GPU");
            ShowToolTipIfDisabled(ToolTip_GpuSpawningNote, true);
            break;
        case GpuSpawnPath_EmissionType: {
            const char* name = shared ? NameOf(context.names->emission_type_names, shared->emission_type) : nullptr;
            ImGui::TextDisabled("Spawns on the CPU: %s emission type", name ? name : "");
            ShowToolTipIfDisabled(ToolTip_CpuSpawningNote, true);
            break;
        }
        default:
            ImGui::TextDisabled("Spawns on the CPU: a spawn source");
            ShowToolTipIfDisabled(ToolTip_CpuSpawningNote, true);
            break;
        }
    }
    // The status lines sit below the checkbox, so only the lower right corner grows, to take in
    // the last line drawn.
    rect.Max = ImMax(rect.Max, ImGui::GetItemRectMax());
    return rect;
}

} // namespace vyr_editor
