// Copying a dragged section or group of the Properties panel onto another effect or emitter: the
// drag queues the rows that travel, the drop asks each row's copy what it copies (keys, graphs, the
// shape, paths) and hands the whole copy to the door, which writes it and records it as one revision
// of the target's effect, and a report lists what was copied.
//
// [SECTION] The copy's items
// [SECTION] Queueing the dragged rows
// [SECTION] Copying values and graphs
// [SECTION] The row copies
// [SECTION] The drop
#include <string.h>

#include "curves/curves.h"
#include "document/change_commit.h"
#include "document/history.h"
#include "gpu_particles/gpu_particles.h"
#include "interface/icons.h"
#include "properties/properties.h"
#include "properties/property_context.h"
#include "properties/property_rows.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] The copy's items
//-------------------------------------------------------------------------------------------------

// Adds one item to the drop's copy, which the door writes from the source onto the target in order.
static void add_item(PropertyContext& context, EditCopyItemKind kind, const char* key = nullptr, uint32_t graph_type = vyr_graph_none) {
    // The key pointer is stored as given, so it must stay valid until ApplyEdit has run; the
    // callers here pass string literals. The key matters for EditCopy_Key items and graph_type for
    // EditCopy_Graph items, and the other kinds leave both at their defaults.
    EditCopyItem item;
    item.kind = kind;
    item.key = key;
    item.graph_type = graph_type;
    context.properties->drop_items.push_back(item);
}

// The emission type the target has once the keys queued so far are copied.
static uint32_t queued_emission_type(const PropertyContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    // Rows only queue items, so while they run the target still holds its old emission type. A
    // queued emission_type key means the target will end up with the source's type, so that is the
    // answer; without one the target keeps its own. Only keys queued by rows that have already run
    // are seen.
    for (const EditCopyItem& item : context.properties->drop_items)
        if (item.kind == EditCopy_Key && item.key && strcmp(item.key, "emission_type") == 0) return EmissionTypeOf(source);
    return EmissionTypeOf(target);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Queueing the dragged rows
//-------------------------------------------------------------------------------------------------

void CopyPropertyGroup(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    // Rows are pushed by value, so the drop works from the payload's own list and does not go back
    // to the group.
    for (vyr_property_t& row : group->rows) {
        if (!row.copy) continue;
        // The condition is tested here, against the selection at the start of the drag, and not
        // again at the drop. A row without a condition always travels.
        if (row.condition && !row.condition(context.edit.selection, effect, second, nullptr)) continue;
        context.properties->drag_payload.rows.push_back(row);
    }
}

void CopyColorGroupGraphs(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    CopyPropertyGroup(group, context, effect, second);
}

void CopyEffectSection(vyr_property_section_t* section, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    // Each group queues itself through its own callback, in section order, and that order becomes
    // the order in which the drop runs the rows. A group without a callback adds nothing.
    for (vyr_property_group_t& group : section->groups) {
        if (group.copy) group.copy(&group, context, effect, second);
    }
}

// A null group means the whole section is dragged, so section must be valid in either case: its
// target type decides the payload's kind even when a single group is dragged.
void BeginPropertyGroupDrag(PropertyContext& context, vyr_property_section_t* section, vyr_property_group_t* group) {
    PropertyGroupPayload* payload = &context.properties->drag_payload;
    // Rows left from an earlier drag would otherwise be dropped together with the new ones, since
    // the copy callbacks only append.
    payload->rows.clear();
    payload->name = group ? group->name : section->name;
    // DropPropertyGroup compares this kind with the target's type, so that effect rows land on
    // effects and other rows on emitters.
    payload->source_kind = GetSectionIntendedTargetType(section->target);
    // Either pointer can be null here, depending on what is being edited; both are handed on to
    // the row conditions as they are.
    vyr_effect_descriptor_s* effect = EffectIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_effect : nullptr;
    vyr_effect_descriptor_s* second = EmitterIsBeingEdited(context.edit.selection)  ? context.edit.selection->edited_emitter
                                      : RibbonIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_ribbon
                                                                                : nullptr;
    if (group) {
        // With no copy callback the row list stays empty, and the drop then answers
        // PropertyDrop_NothingQueued.
        if (group->copy) group->copy(group, context, effect, second);
    } else if (section->copy) {
        section->copy(section, context, effect, second);
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Copying values and graphs
//-------------------------------------------------------------------------------------------------

// Queues each key: the door gives the target the source's value through the text the library file holds.
static void copy_keys(PropertyContext& context, std::initializer_list<const char*> keys) {
    // One item is queued per key, in list order, which is also the order of writing.
    for (const char* key : keys) add_item(context, EditCopy_Key, key);
}

static void add_line(vyr_stream_s* lines, const char* text) {
    // Copies can run without a report, so a null stream is accepted. The text goes through "%s" so
    // that a percent sign in it is not read as a format.
    if (lines) lines->AddLine("%s", text);
}

// Queues the source's graph of `type` over the target's (the door samples the copied graphs again);
// false when either lacks it.
static bool copy_graph(PropertyContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, uint32_t type) {
    // Nothing is written yet: both ends are only looked up, so a particle graph that a ribbon
    // lacks is left out instead of being queued for a target that cannot hold it. Callers use the
    // result to list only graphs that were queued.
    if (!FindDescriptorGraph(context.edit.tables, source, type) || !FindDescriptorGraph(context.edit.tables, target, type)) return false;
    add_item(context, EditCopy_Graph, nullptr, type);
    return true;
}

// The curve editor's name of a graph type.
static const char* graph_name(const PropertyContext& context, uint32_t type) {
    // The type is checked against the slot count before it is used as an index, and a slot without
    // a name falls back to "Graph" too.
    const vyr_vector_t<OpenGraph>& slots = context.curves->graph_slots;
    return type < slots.size && slots.data[type].graph_name ? slots.data[type].graph_name : "Graph";
}

// The two descriptors a row copy works on: the emitters for a drop on an emitter, else the effects.
struct CopyEnds {
    vyr_effect_descriptor_s* source;
    vyr_effect_descriptor_s* target;
};
// The target emitter alone decides the pair. When it is set, the source emitter is returned even
// if it is null, and COPY_ENDS then leaves the row copy without queueing anything.
static CopyEnds ends(vyr_effect_descriptor_s* source_effect, vyr_effect_descriptor_s* source_emitter, vyr_effect_descriptor_s* target_effect,
                     vyr_effect_descriptor_s* target_emitter) {
    if (target_emitter) return {source_emitter, target_emitter};
    return {source_effect, target_effect};
}
static bool is_emitter(const vyr_effect_descriptor_s* d) { return d && d->type == vyr_type_emitter; }
static bool is_ribbon(const vyr_effect_descriptor_s* d) { return d && d->type == vyr_type_ribbon_emitter; }

//-------------------------------------------------------------------------------------------------
// [SECTION] The row copies
//-------------------------------------------------------------------------------------------------

#define COPY_ENDS                                                                                                                  \
    const CopyEnds e = ends(source_effect, source_emitter, target_effect, target_emitter);                                        \
    if (!e.source || !e.target) return

VYR_PROPERTY_COPY_FN(CopyEffectGraph) {
    // COPY_ENDS declares `e` and returns from the enclosing function when either end is null, so
    // it has to come first, and the code after it can use both ends unchecked.
    COPY_ENDS;
    // Dropping onto the descriptor the rows came from would only copy a graph over itself, so
    // nothing is queued or listed.
    if (e.source == e.target) return;
    // The graph comes from the row, which lets one function serve every row that shows a single
    // graph.
    if (copy_graph(context, e.source, e.target, row->graph_type)) add_line(lines, graph_name(context, row->graph_type));
}

VYR_PROPERTY_COPY_FN(CopyEmitterGraph) {
    COPY_ENDS;
    if (e.source == e.target) return;
    // Between a particle emitter and a ribbon only graphs that both kinds share may travel;
    // between two of the same kind the test is skipped.
    if (e.source->type != e.target->type && !GraphsAreShared(context.edit.tables, row->graph_type)) return;
    if (copy_graph(context, e.source, e.target, row->graph_type)) add_line(lines, graph_name(context, row->graph_type));
}

// Copies a size graph pair: the first type alone when the source's flag says uniform, else both;
// a type one side lacks is skipped without a line.
static void copy_size_graphs(PropertyContext& context, vyr_stream_s* lines, const CopyEnds& e, uint32_t uniform_flag, uint32_t width, uint32_t height,
                             const char* uniform_line, const char* width_line, const char* height_line) {
    if (e.source == e.target) return;
    // The source's flag decides, not the target's. For the base size pair, a uniform source queues
    // vyr_graph_base_width and lists "Base Size Graph"; otherwise width and height are both
    // queued, each with its own line.
    if (e.source->common.property_flags & uniform_flag) {
        if (copy_graph(context, e.source, e.target, width)) add_line(lines, uniform_line);
        return;
    }
    if (copy_graph(context, e.source, e.target, width)) add_line(lines, width_line);
    if (copy_graph(context, e.source, e.target, height)) add_line(lines, height_line);
}

VYR_PROPERTY_COPY_FN(CopyBaseSizeGraph) {
    COPY_ENDS;
    copy_size_graphs(context, lines, e, VYR_PROPERTY_BASE_UNIFORM_SIZE, vyr_graph_base_width, vyr_graph_base_height, "Base Size Graph",
                     "Base Width Graph", "Base Height Graph");
}

VYR_PROPERTY_COPY_FN(CopyVariationSizeGraph) {
    COPY_ENDS;
    copy_size_graphs(context, lines, e, VYR_PROPERTY_BASE_UNIFORM_SIZE, vyr_graph_variation_width, vyr_graph_variation_height,
                     "Size Variation Graph", "Width Variation Graph", "Height Variation Graph");
}

VYR_PROPERTY_COPY_FN(CopyLifetimeSizeGraph) {
    COPY_ENDS;
    copy_size_graphs(context, lines, e, VYR_PROPERTY_LIFETIME_UNIFORM_SIZE, vyr_graph_overtime_width, vyr_graph_overtime_height,
                     "Size Overtime Graph", "Width Overtime Graph", "Height Overtime Graph");
}

// One value that only particle emitters have.
static void copy_particle_value(PropertyContext& context, vyr_stream_s* lines, const CopyEnds& e, const char* key, const char* line) {
    // A ribbon or an effect at either end makes the row do nothing, without a line in the report.
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    copy_keys(context, {key});
    add_line(lines, line);
}

VYR_PROPERTY_COPY_FN(CopyDragProperty) { COPY_ENDS; copy_particle_value(context, lines, e, "drag_half_life", "Drag half life"); }
VYR_PROPERTY_COPY_FN(CopyDragVariationProperty) { COPY_ENDS; copy_particle_value(context, lines, e, "drag_variation", "Drag variation"); }
VYR_PROPERTY_COPY_FN(CopySpawnImpulseProperty) { COPY_ENDS; copy_particle_value(context, lines, e, "spawn_impulse", "Spawn impulse"); }
VYR_PROPERTY_COPY_FN(CopySpawnImpulseVariationProperty) {
    COPY_ENDS;
    copy_particle_value(context, lines, e, "spawn_impulse_variation", "Spawn impulse variation");
}
VYR_PROPERTY_COPY_FN(CopySpawnDistanceSpacingProperty) {
    COPY_ENDS;
    copy_particle_value(context, lines, e, "spawn_distance_spacing", "Spawn distance spacing");
}
VYR_PROPERTY_COPY_FN(CopySpawnDistanceMaxRateProperty) {
    COPY_ENDS;
    copy_particle_value(context, lines, e, "spawn_distance_max_rate", "Spawn distance max rate");
}

VYR_PROPERTY_COPY_FN(CopyEmitterOptions) {
    COPY_ENDS;
    copy_keys(context, {"layer", "loop_length", "relative_position"});
    for (const char* line : {"Layer", "Loop Length", "Relative Position"}) add_line(lines, line);
}

VYR_PROPERTY_COPY_FN(CopyEmitterOffset) {
    COPY_ENDS;
    // Four keys travel under two report lines: the auto center switch, and the x, y and z handle
    // taken together.
    copy_keys(context, {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z", "emitter_handle_auto_center"});
    add_line(lines, "Center Emitter Handle");
    add_line(lines, "Emitter Handle/Offset");
}

VYR_PROPERTY_COPY_FN(CopyRollSteps) {
    COPY_ENDS;
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    copy_keys(context, {"roll_distribution", "roll_divisions", "roll_jitter", "roll_steps_restart"});
    add_line(lines, "Angle distribution");
}

VYR_PROPERTY_COPY_FN(CopyEmissionSteps) {
    COPY_ENDS;
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    // The ring bit travels beside the layout so that undo restores the whole flag word.
    copy_keys(context, {"emission_distribution", "emission_divisions", "emission_jitter", "emission_steps_restart", "emission_layout", "emission_ring"});
    add_line(lines, "Emission distribution");
}

// The colour copy of particle and ribbon emitters.
static void copy_colors(PropertyContext& context, vyr_stream_s* lines, const CopyEnds& e) {
    if (e.source == e.target) return;
    // The channels are queued ahead of EditCopy_Colors because items are written in order: the
    // colours have to be worked out from the copied graphs, not from the target's old ones.
    for (uint32_t type : {vyr_graph_overtime_red, vyr_graph_overtime_green, vyr_graph_overtime_blue}) copy_graph(context, e.source, e.target, type);
    // The door takes the hue rows' colour copies again, plots the target's colour graphs and fills its GPU row again.
    add_item(context, EditCopy_Colors);
    add_line(lines, "Color Overtime Graph");
    copy_keys(context, {"random_color", "exclude_from_global_hue"});
    add_line(lines, "Random Color Property");
    add_line(lines, "Exclude From Global Hue Adjustments Property");
}

VYR_PROPERTY_COPY_FN(CopyColorGraphs) {
    COPY_ENDS;
    copy_colors(context, lines, e);
}

VYR_PROPERTY_COPY_FN(CopyColorRibbonGraphs) {
    COPY_ENDS;
    if (e.source == e.target) return;
    copy_colors(context, lines, e);
}

VYR_PROPERTY_COPY_FN(CopyParticleAngleProperties) {
    COPY_ENDS;
    // Equal types plus a particle target imply a particle source as well. On a mismatch the report
    // says why nothing was taken, and the payload's other rows still run.
    if (e.source->type != e.target->type || !is_emitter(e.target)) {
        add_line(lines, "Particle angle properties can only be copied to other particle emitters.");
        return;
    }
    copy_keys(context,
              {"billboard_option", "relative_angle", "vector_align_type", "angle_offset", "angle_offset_pitch", "angle_offset_yaw", "angle_setting"});
    for (const char* line : {"Billboard Option", "Vector Align Type", "Angle Offsets", "Angle Settings", "Relative Angle"}) add_line(lines, line);
}

VYR_PROPERTY_COPY_FN(CopySpawnOptions) {
    COPY_ENDS;
    copy_keys(context,
              {"spawn_amount", "single_shot_limit", "single_decay_amount", "single_decay_time", "single_decay_shape", "delay_spawning", "single"});
    for (const char* line : {"Spawn Amount", "Single Shot Limit", "Single Decay", "Delay Spawning"}) add_line(lines, line);
    // These need particle emitters at both ends; the spawn keys above are queued for ribbons too.
    if (is_emitter(e.source) && is_emitter(e.target)) {
        add_line(lines, "Single Option");
        copy_keys(context, {"wrap_single_sprite"});
        add_line(lines, "Wrap Single Sprite in Animation");
    }
}

VYR_PROPERTY_COPY_FN(CopyImageProperties) {
    COPY_ENDS;
    // Both ends need a shared properties record, since the image values are only queued when there
    // is one to read from and one to write to.
    if (!vyr_GetSharedProperties(e.source) || !vyr_GetSharedProperties(e.target)) return;
    copy_keys(context,
              {"image_frame_rate", "image_start_frame", "image_animate", "image_play_once", "image_random_start_frame", "image_reverse_animation"});
    // The shape travels as an item of its own and not as a key, beside the animation keys that
    // play it.
    add_item(context, EditCopy_Shape);
    for (const char* line : {"Image", "Animation Options", "Frame Rate"}) add_line(lines, line);
    if (is_emitter(e.source) && is_emitter(e.target)) {
        copy_keys(context, {"image_handle_x", "image_handle_y"});
        add_line(lines, "Image Handle");
    }
}

VYR_PROPERTY_COPY_FN(CopyEmissionProperties) {
    COPY_ENDS;
    // With different types the report gets this one line and nothing is queued at all, because the
    // particle check further down then fails too.
    if (e.source->type != e.target->type) {
        add_line(lines, "Not the same emitter types so some emission properties not copied");
    } else {
        copy_keys(context, {"emission_type"});
        add_line(lines, "Emission Type");
        // Read from the source because the target still has its old type here; once the queued key
        // is written, the two agree.
        const uint32_t emission = EmissionTypeOf(e.source);
        // Only the graphs that the emission type uses are queued. A line takes its length from the
        // emitter height graph, so it queues that one alone; point and user emission queue none;
        // any other type, such as an ellipse, queues width, height and depth.
        if (emission == vyr_emission_line) {
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_height)) add_line(lines, "Line Length Graph");
        } else if (emission != vyr_emission_point && emission != vyr_emission_user) {
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_width)) add_line(lines, "Emitter Width Graph");
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_height)) add_line(lines, "Emitter Height Graph");
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_depth)) add_line(lines, "Emitter Depth Graph");
        }
    }
    // Two ribbons stop here with their emission type and size graphs queued; the fill, grid and
    // direction keys are for particle emitters.
    if (!is_emitter(e.source) || !is_emitter(e.target)) return;
    copy_keys(context, {"fill_area", "spawn_on_grid", "grid_spawn_clockwise", "area_open_ends", "edge_traversal"});
    for (const char* line : {"Fill Area", "Spawn on Grid", "Spawn Clockwise/Anti Clockwise", "Open Ended", "Edge Traversal"}) add_line(lines, line);
    copy_keys(context, {"grid_rows", "grid_columns", "grid_depth", "emission_direction"});
    // The same grid keys are queued either way. Only the report's wording changes, since an
    // icosphere's grid values are its subdivisions.
    add_line(lines, EmissionTypeOf(e.source) == vyr_emission_icosphere ? "Icosphere Sub Divisions" : "Grid Points");
    add_line(lines, "Emission Direction");
}

VYR_PROPERTY_COPY_FN(CopyRibbonOptions) {
    COPY_ENDS;
    // Equal types and a ribbon source together mean that both ends are ribbons.
    if (e.target->type != e.source->type || !is_ribbon(e.source)) {
        add_line(lines, "None! You can only copy these properties between 2 ribbons.");
        return;
    }
    // The whole ribbon record but its bucket id; every value it changes is recorded, so undoing the
    // drop restores the noise and lag settings too.
    copy_keys(context,
              {"emission_type", "ribbon_segment_count", "ribbon_shader_type", "ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y",
               "ribbon_fixed_angle_normal_z", "ribbon_noise_frequency", "ribbon_noise_speed", "ribbon_noise_phase_range",
               "ribbon_noise_lock_rate", "ribbon_noise_algorithm", "ribbon_noise_octaves", "ribbon_lag_time"});
    for (const char* line : {"Emission Type", "Segment Count", "Compute Shader Type"}) add_line(lines, line);
    if (vyr_GetRibbonEmitterProperties(e.source)->ribbon_shader_type == 1) { // the target's, once copied
        add_line(lines, "Fixed Angle Graph");
        add_line(lines, "Fixed Angle Normal");
    }
    const uint32_t emission = EmissionTypeOf(e.source);
    // Point emission has no spawn area, so its size graphs are left alone. An ellipse or a
    // cylinder queues the three size graphs and then the two arc graphs as well.
    if (emission != vyr_emission_point) {
        copy_graph(context, e.source, e.target, vyr_graph_property_emitter_width);
        copy_graph(context, e.source, e.target, vyr_graph_property_emitter_height);
        copy_graph(context, e.source, e.target, vyr_graph_property_emitter_depth);
        for (const char* line : {"Ribbon Spawn Width Graph", "Ribbon Spawn Height Graph", "Ribbon Spawn Depth Graph"}) add_line(lines, line);
        if (emission == vyr_emission_ellipse || emission == vyr_emission_cylinder) {
            copy_graph(context, e.source, e.target, vyr_graph_property_arc_size);
            copy_graph(context, e.source, e.target, vyr_graph_property_arc_offset);
            add_line(lines, "Arc Size Graph");
            add_line(lines, "Arc Offset Graph");
            copy_keys(context, {"fill_area", "ribbon_orient_to_surface_normal"});
            add_line(lines, "Fill Area");
            add_line(lines, "Orient to Surface Normal");
        }
    }
    // Queued for every shader type, while the report names the fixed angle graph only for shader
    // type 1.
    copy_graph(context, e.source, e.target, vyr_graph_overlength_fixed_angle);
    copy_keys(context, {"relative_position", "orient_to_camera"});
    add_line(lines, "Relative Position");
    add_line(lines, "Orient to Camera on Creation");
}

// Turns a particle emitter target into a Path emitter when it has another emission type.
static void make_path_emitter(PropertyContext& context, vyr_stream_s* lines, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    // Ribbons return at the first test and keep their emission type. For a particle target the
    // type it will have after the queued keys counts: if it is a point emitter now, but an
    // emission_type key from a path source is already queued, no further item is needed. Without
    // that key the change to path is queued here.
    if (!is_emitter(target) || !vyr_GetSharedProperties(target) || queued_emission_type(context, source, target) == vyr_emission_path) return;
    add_item(context, EditCopy_PathEmission);
    add_line(lines, "Emission type was also changed to path");
}

static void add_path_line(vyr_stream_s* lines, const vyr_effect_descriptor_s* target) {
    if (lines) lines->AddLine("All path settings copied to %s and path built.", target->name.c_str());
}

VYR_PROPERTY_COPY_FN(CopyPathProperties) {
    COPY_ENDS;
    // A source without a path has nothing to give, so the target's own path and emission type stay
    // untouched.
    if (e.source == e.target || !vyr_GetEmitterPath(e.source)) return;
    add_item(context, EditCopy_Path);
    add_path_line(lines, e.target);
    make_path_emitter(context, lines, e.source, e.target);
}

VYR_PROPERTY_COPY_FN(CopyRibbonPathProperties) {
    COPY_ENDS;
    if (e.source == e.target || !vyr_GetEmitterPath(e.source)) return;
    add_item(context, EditCopy_Path);
    // The source's morph path too, or the target's morph switch turned off when the source has none.
    add_item(context, EditCopy_MorphPath);
    add_path_line(lines, e.target);
    // VYR_NONE in second_path marks a source without a morph path; the item is still queued, and
    // only this line is left out.
    if (e.source->common.second_path != VYR_NONE) add_line(lines, "The morph path was copied too");
    // This changes something only when the target is a particle emitter, as a ribbon is turned
    // away inside.
    make_path_emitter(context, lines, e.source, e.target);
}

#undef COPY_ENDS

//-------------------------------------------------------------------------------------------------
// [SECTION] The drop
//-------------------------------------------------------------------------------------------------

PropertyDropResult DropPropertyGroup(PropertyContext& context, vyr_effect_descriptor_s* target, vyr_stream_s* report) {
    // All refusals come before anything is queued or written, so every result but
    // PropertyDrop_Copied leaves the target and drop_items as they were.
    PropertyGroupPayload* payload = &context.properties->drag_payload;
    // The tag is checked before the type is used, so that a pointer to something other than an
    // effect descriptor is refused. Folders hold no properties to receive.
    if (!target || target->tag != VYR_EFFECT_DESCRIPTOR_TAG || target->type == vyr_type_folder) return PropertyDrop_BadTarget;
    const bool effect_rows = payload->source_kind == vyr_type_effect;
    // Both sides must agree: effect rows need an effect, and emitter rows need a target that is
    // not one. Emitter rows dropped on an effect give false != true and are refused.
    if (effect_rows != (target->type == vyr_type_effect)) return PropertyDrop_BadTarget;
    if (!payload->rows.size) return PropertyDrop_NothingQueued;
    if (!EffectIsBeingEdited(context.edit.selection)) return PropertyDrop_BadTarget;
    // The source is whatever is being edited at the moment of the drop; the payload carries only
    // the rows and their kind, not a descriptor.
    vyr_effect_descriptor_s* source_effect = context.edit.selection->edited_effect;
    vyr_effect_descriptor_s* source_second = EmitterIsBeingEdited(context.edit.selection)  ? context.edit.selection->edited_emitter
                                             : RibbonIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_ribbon
                                                                                       : nullptr;
    if (!effect_rows && !source_second) return PropertyDrop_BadTarget;
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(target);
    // The copy is recorded as a revision of the root effect, so a root without history data is
    // refused.
    if (!root || !GetEmitterData(context.edit.history, root)) return PropertyDrop_NoHistory;

    // The drop is one revision of the target's root effect; the preview is left as it was. Each row
    // says what it copies; the door waits for the stage, whose update thread reads the records the
    // copy writes, writes the copy, derives what its keys and graphs imply and records it.
    vyr_stream_s lines = {};
    const vyr_effect_descriptor_s* source = effect_rows ? source_effect : source_second;
    // Cleared once per drop and not per row: items gather across the rows, which is how
    // make_path_emitter can see an emission type queued by an earlier row.
    context.properties->drop_items.clear();
    for (uint32_t i = 0; i < payload->rows.size; i++) {
        vyr_property_t* row = &payload->rows.data[i];
        if (!row->copy) continue;
        // Effect rows pass null for both emitters, which makes ends() pick the effects. In the
        // other branch the target effect is null and the emitters are picked.
        if (effect_rows) row->copy(row, &lines, context, source_effect, nullptr, target, nullptr);
        else row->copy(row, &lines, context, source_effect, source_second, nullptr, target);
    }
    vyr_str_t<256> description;
    description.Setf("properties copied from %s###", source->name.c_str());
    Edit drop;
    drop.show = EditShow_None;
    drop.descriptor = target;
    drop.record = EditRecord_Copy;
    drop.copy_write.source = effect_rows ? source_effect : source_second;
    // The array is taken only after the last row has run, because adding items can move the
    // vector's storage.
    drop.copy_write.items = context.properties->drop_items.data;
    drop.copy_write.count = context.properties->drop_items.size;
    // This points into the local string, which has to outlive the ApplyEdit call below.
    drop.copy_write.description = description.c_str();
    // The target changes here; up to this call the rows have only queued items and report lines.
    ApplyEdit(context.edit, drop);

    // An empty stream may have no data to point to, so an empty string stands in for it.
    const char* text = lines.size ? (const char*)lines.data : "";
    AddNotification(context.notifications, kIconNote, "Properties Copied", "The following properties were copied to %s:\n%s",
                    target->name.c_str(), text);
    if (report && lines.size) report->Appendf("%s", text);
    // `text` points into this stream, so it is freed only after the notification and the report
    // have been given the text.
    lines.Free();
    return PropertyDrop_Copied;
}

} // namespace vyr_editor
