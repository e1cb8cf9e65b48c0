// Copying a dragged section or group of the Properties panel onto another effect or emitter: the
// drag queues the rows that travel, the drop runs each row's copy inside one drop batch that becomes
// one revision of the target's effect, and a report lists what was copied.
//
// [SECTION] The drop batch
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
// [SECTION] The drop batch
//-------------------------------------------------------------------------------------------------

// Records the target's present value of `key` in the open drop batch; nothing while none is open.
static void record_key(PropertyContext& context, vyr_effect_descriptor_s* target, const char* key) {
    if (context.properties->drop_batch) AddPropertyChange(target, context.properties->drop_batch, key);
}

// Records a whole graph of the target in the open drop batch.
static void record_graph(PropertyContext& context, const vyr_graph_s* graph) {
    if (context.properties->drop_batch && graph) AddGraphChange(context.properties->drop_batch, graph);
}

// Records the target's path settings and control points.
static void record_path(PropertyContext& context, vyr_effect_descriptor_s* target) {
    static const char* const kPathKeys[] = {"path_extrusion_type", "path_rotation_range", "path_rotation_pitch", "path_rotation_yaw",
                                            "path_rotation_lifetime", "path_rotation_stagger", "path_handle_x", "path_handle_y",
                                            "path_handle_z", "maximum_active_paths", "maximum_path_cycles", "path_node_count",
                                            "path_mode_origin", "path_mode_node", "path_rotation_range_yaw_only",
                                            "path_rotation_steps_restart", "path_rotation_distribution", "path_rotation_divisions",
                                            "path_rotation_jitter", "path_reverse_direction"};
    vyr_effect_change_t* batch = context.properties->drop_batch;
    if (!batch) return;
    for (const char* key : kPathKeys) record_key(context, target, key);
    batch->path_points.clear();
    if (const vyr_emitter_path_s* path = vyr_GetEmitterPath(target)) {
        for (const vyr_vec3_t& point : path->points) batch->path_points.push_back(point);
    }
    batch->second_path_points.clear();
    if (target->common.second_path != VYR_NONE) {
        if (const vyr_emitter_path_s* second = vyr_GetLibraryPath(target->library, target->common.second_path)) {
            for (const vyr_vec3_t& point : second->points) batch->second_path_points.push_back(point);
        }
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Queueing the dragged rows
//-------------------------------------------------------------------------------------------------

void CopyPropertyGroup(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    for (vyr_property_t& row : group->rows) {
        if (!row.copy) continue;
        if (row.condition && !row.condition(context.edit.selection, effect, second, nullptr)) continue;
        context.properties->drag_payload.rows.push_back(row);
    }
}

void CopyColorGroupGraphs(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    CopyPropertyGroup(group, context, effect, second);
}

void CopyEffectSection(vyr_property_section_t* section, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    for (vyr_property_group_t& group : section->groups) {
        if (group.copy) group.copy(&group, context, effect, second);
    }
}

void BeginPropertyGroupDrag(PropertyContext& context, vyr_property_section_t* section, vyr_property_group_t* group) {
    PropertyGroupPayload* payload = &context.properties->drag_payload;
    payload->rows.clear();
    payload->name = group ? group->name : section->name;
    payload->source_kind = GetSectionIntendedTargetType(section->target);
    vyr_effect_descriptor_s* effect = EffectIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_effect : nullptr;
    vyr_effect_descriptor_s* second = EmitterIsBeingEdited(context.edit.selection)  ? context.edit.selection->edited_emitter
                                      : RibbonIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_ribbon
                                                                                : nullptr;
    if (group) {
        if (group->copy) group->copy(group, context, effect, second);
    } else if (section->copy) {
        section->copy(section, context, effect, second);
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Copying values and graphs
//-------------------------------------------------------------------------------------------------

// Gives the target the source's value of `key`, through the same text the library file holds.
static void copy_key(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, const char* key) {
    const vyr_str_t<256> name(key);
    const vyr_str_t<256> value = vyr_GetPropertyText(source, &name);
    vyr_line_pieces_t pieces = {};
    pieces.push_back(name);
    pieces.push_back(value);
    vyr_AssignPropertyLine(target, &pieces);
    pieces.free();
}

// Copies and records each key.
static void copy_keys(PropertyContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target,
                      std::initializer_list<const char*> keys) {
    for (const char* key : keys) copy_key(source, target, key);
    for (const char* key : keys) record_key(context, target, key);
}

static void add_line(vyr_stream_s* lines, const char* text) {
    if (lines) lines->AddLine("%s", text);
}

// Copies the source's graph of `type` over the target's and records it; false when either lacks it.
static bool copy_graph(PropertyContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, uint32_t type) {
    const vyr_graph_s* from = FindDescriptorGraph(context.edit.tables, source, type);
    vyr_graph_s* to = FindDescriptorGraph(context.edit.tables, target, type);
    if (!from || !to) return false;
    vyr_CopyGraph(from, to, false);
    context.properties->drop_derive |= EditDerive_TreeLerp; // the door samples the copied graphs again
    record_graph(context, to);
    return true;
}

// The curve editor's name of a graph type.
static const char* graph_name(const PropertyContext& context, uint32_t type) {
    const vyr_vector_t<OpenGraph>& slots = context.curves->graph_slots;
    return type < slots.size && slots.data[type].graph_name ? slots.data[type].graph_name : "Graph";
}

// The two descriptors a row copy works on: the emitters for a drop on an emitter, else the effects.
struct CopyEnds {
    vyr_effect_descriptor_s* source;
    vyr_effect_descriptor_s* target;
};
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
    COPY_ENDS;
    if (e.source == e.target) return;
    if (copy_graph(context, e.source, e.target, row->graph_type)) add_line(lines, graph_name(context, row->graph_type));
}

VYR_PROPERTY_COPY_FN(CopyEmitterGraph) {
    COPY_ENDS;
    if (e.source == e.target) return;
    if (e.source->type != e.target->type && !GraphsAreShared(context.edit.tables, row->graph_type)) return;
    if (copy_graph(context, e.source, e.target, row->graph_type)) add_line(lines, graph_name(context, row->graph_type));
}

// Copies a size graph pair: the first type alone when the source's flag says uniform, else both;
// a type one side lacks is skipped without a line.
static void copy_size_graphs(PropertyContext& context, vyr_stream_s* lines, const CopyEnds& e, uint32_t uniform_flag, uint32_t width, uint32_t height,
                             const char* uniform_line, const char* width_line, const char* height_line) {
    if (e.source == e.target) return;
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
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    copy_keys(context, e.source, e.target, {key});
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
    copy_keys(context, e.source, e.target, {"layer", "loop_length", "relative_position"});
    for (const char* line : {"Layer", "Loop Length", "Relative Position"}) add_line(lines, line);
}

VYR_PROPERTY_COPY_FN(CopyEmitterOffset) {
    COPY_ENDS;
    copy_keys(context, e.source, e.target, {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z", "emitter_handle_auto_center"});
    add_line(lines, "Center Emitter Handle");
    add_line(lines, "Emitter Handle/Offset");
}

VYR_PROPERTY_COPY_FN(CopyRollSteps) {
    COPY_ENDS;
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    vyr_GetParticleEmitterProperties(e.target)->roll_steps = vyr_GetParticleEmitterProperties(e.source)->roll_steps;
    for (const char* key : {"roll_distribution", "roll_divisions", "roll_jitter", "roll_steps_restart"}) record_key(context, e.target, key);
    add_line(lines, "Angle distribution");
}

VYR_PROPERTY_COPY_FN(CopyEmissionSteps) {
    COPY_ENDS;
    if (!is_emitter(e.target) || !is_emitter(e.source)) return;
    vyr_GetParticleEmitterProperties(e.target)->emission_steps = vyr_GetParticleEmitterProperties(e.source)->emission_steps;
    // The ring bit is recorded beside the layout so that undo restores the whole flag word.
    for (const char* key : {"emission_distribution", "emission_divisions", "emission_jitter", "emission_steps_restart", "emission_layout",
                            "emission_ring"})
        record_key(context, e.target, key);
    add_line(lines, "Emission distribution");
}

// The colour copy of particle and ribbon emitters.
static void copy_colors(PropertyContext& context, vyr_stream_s* lines, const CopyEnds& e) {
    if (e.source == e.target) return;
    for (uint32_t type : {vyr_graph_overtime_red, vyr_graph_overtime_green, vyr_graph_overtime_blue}) copy_graph(context, e.source, e.target, type);
    UpdateDataColors(context.edit.history, e.target);
    add_line(lines, "Color Overtime Graph");
    copy_keys(context, e.source, e.target, {"random_color", "exclude_from_global_hue"});
    add_line(lines, "Random Color Property");
    add_line(lines, "Exclude From Global Hue Adjustments Property");
    if (context.properties->drop_batch) context.properties->drop_batch->refresh_color_copies = 1;
    // The door plots the target's colour graphs and fills its GPU row again.
    context.properties->drop_derive |= EditDerive_ColorGraphs | EditDerive_GpuRows;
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
    if (e.source->type != e.target->type || !is_emitter(e.target)) {
        add_line(lines, "Particle angle properties can only be copied to other particle emitters.");
        return;
    }
    copy_keys(context, e.source, e.target,
              {"billboard_option", "relative_angle", "vector_align_type", "angle_offset", "angle_offset_pitch", "angle_offset_yaw", "angle_setting"});
    for (const char* line : {"Billboard Option", "Vector Align Type", "Angle Offsets", "Angle Settings", "Relative Angle"}) add_line(lines, line);
}

VYR_PROPERTY_COPY_FN(CopySpawnOptions) {
    COPY_ENDS;
    copy_keys(context, e.source, e.target,
              {"spawn_amount", "single_shot_limit", "single_decay_amount", "single_decay_time", "single_decay_shape", "delay_spawning", "single"});
    for (const char* line : {"Spawn Amount", "Single Shot Limit", "Single Decay", "Delay Spawning"}) add_line(lines, line);
    if (is_emitter(e.source) && is_emitter(e.target)) {
        add_line(lines, "Single Option");
        copy_keys(context, e.source, e.target, {"wrap_single_sprite"});
        add_line(lines, "Wrap Single Sprite in Animation");
    }
}

VYR_PROPERTY_COPY_FN(CopyImageProperties) {
    COPY_ENDS;
    vyr_shared_emitter_properties_s* from = vyr_GetSharedProperties(e.source);
    vyr_shared_emitter_properties_s* to = vyr_GetSharedProperties(e.target);
    if (!from || !to) return;
    e.target->common.image = e.source->common.image;
    to->image_hash = from->image_hash;
    to->repeat_count = from->repeat_count; // the field after the grid's depth travels with the shape
    copy_keys(context, e.source, e.target,
              {"image_frame_rate", "image_start_frame", "image_animate", "image_play_once", "image_random_start_frame", "image_reverse_animation"});
    record_key(context, e.target, "image_hash");
    if (context.properties->drop_batch) context.properties->drop_batch->relink_shape = 1;
    for (const char* line : {"Image", "Animation Options", "Frame Rate"}) add_line(lines, line);
    if (is_emitter(e.source) && is_emitter(e.target)) {
        copy_keys(context, e.source, e.target, {"image_handle_x", "image_handle_y"});
        add_line(lines, "Image Handle");
    }
}

VYR_PROPERTY_COPY_FN(CopyEmissionProperties) {
    COPY_ENDS;
    if (e.source->type != e.target->type) {
        add_line(lines, "Not the same emitter types so some emission properties not copied");
    } else {
        copy_keys(context, e.source, e.target, {"emission_type"});
        add_line(lines, "Emission Type");
        const uint32_t emission = EmissionTypeOf(e.source);
        if (emission == vyr_emission_line) {
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_height)) add_line(lines, "Line Length Graph");
        } else if (emission != vyr_emission_point && emission != vyr_emission_user) {
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_width)) add_line(lines, "Emitter Width Graph");
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_height)) add_line(lines, "Emitter Height Graph");
            if (copy_graph(context, e.source, e.target, vyr_graph_property_emitter_depth)) add_line(lines, "Emitter Depth Graph");
        }
    }
    if (!is_emitter(e.source) || !is_emitter(e.target)) return;
    copy_keys(context, e.source, e.target, {"fill_area", "spawn_on_grid", "grid_spawn_clockwise", "area_open_ends", "edge_traversal"});
    for (const char* line : {"Fill Area", "Spawn on Grid", "Spawn Clockwise/Anti Clockwise", "Open Ended", "Edge Traversal"}) add_line(lines, line);
    copy_keys(context, e.source, e.target, {"grid_rows", "grid_columns", "grid_depth", "emission_direction"});
    add_line(lines, EmissionTypeOf(e.source) == vyr_emission_icosphere ? "Icosphere Sub Divisions" : "Grid Points");
    add_line(lines, "Emission Direction");
}

VYR_PROPERTY_COPY_FN(CopyRibbonOptions) {
    COPY_ENDS;
    if (e.target->type != e.source->type || !is_ribbon(e.source)) {
        add_line(lines, "None! You can only copy these properties between 2 ribbons.");
        return;
    }
    // The whole ribbon record but its bucket id; every value it changes is recorded, so undoing the
    // drop restores the noise and lag settings too.
    copy_keys(context, e.source, e.target,
              {"emission_type", "ribbon_segment_count", "ribbon_shader_type", "ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y",
               "ribbon_fixed_angle_normal_z", "ribbon_noise_frequency", "ribbon_noise_speed", "ribbon_noise_phase_range",
               "ribbon_noise_lock_rate", "ribbon_noise_algorithm", "ribbon_noise_octaves", "ribbon_lag_time"});
    for (const char* line : {"Emission Type", "Segment Count", "Compute Shader Type"}) add_line(lines, line);
    if (vyr_GetRibbonEmitterProperties(e.target)->ribbon_shader_type == 1) {
        add_line(lines, "Fixed Angle Graph");
        add_line(lines, "Fixed Angle Normal");
    }
    const uint32_t emission = EmissionTypeOf(e.source);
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
            copy_keys(context, e.source, e.target, {"fill_area", "ribbon_orient_to_surface_normal"});
            add_line(lines, "Fill Area");
            add_line(lines, "Orient to Surface Normal");
        }
    }
    copy_graph(context, e.source, e.target, vyr_graph_overlength_fixed_angle);
    copy_keys(context, e.source, e.target, {"relative_position", "orient_to_camera"});
    add_line(lines, "Relative Position");
    add_line(lines, "Orient to Camera on Creation");
}

// Gives the target a copy of the source's path, taking a path slot for it when it has none.
static void copy_main_path(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    const vyr_emitter_path_s* from = vyr_GetEmitterPath(source);
    if (!from || source->library != target->library) return;
    if (!vyr_GetEmitterPath(target)) target->common.path = vyr_AllocateLibraryPath(target->library);
    from = vyr_GetEmitterPath(source); // taking a slot may have moved the store
    vyr_emitter_path_s* to = vyr_GetEmitterPath(target);
    vyr_CopyPath(from, "", to);
    vyr_BuildPathNodes(to);
}

// Switches a particle emitter to the Path emission type when it has another.
static void make_path_emitter(PropertyContext& context, vyr_stream_s* lines, vyr_effect_descriptor_s* target) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(target);
    if (!is_emitter(target) || !shared || shared->emission_type == vyr_emission_path) return;
    shared->emission_type = vyr_emission_path;
    record_key(context, target, "emission_type");
    add_line(lines, "Emission type was also changed to path");
}

static void add_path_line(vyr_stream_s* lines, const vyr_effect_descriptor_s* target) {
    if (lines) lines->AddLine("All path settings copied to %s and path built.", target->name.c_str());
}

VYR_PROPERTY_COPY_FN(CopyPathProperties) {
    COPY_ENDS;
    if (e.source == e.target || !vyr_GetEmitterPath(e.source)) return;
    copy_main_path(e.source, e.target);
    record_path(context, e.target);
    add_path_line(lines, e.target);
    make_path_emitter(context, lines, e.target);
}

VYR_PROPERTY_COPY_FN(CopyRibbonPathProperties) {
    COPY_ENDS;
    if (e.source == e.target || !vyr_GetEmitterPath(e.source)) return;
    copy_main_path(e.source, e.target);
    if (e.source->common.second_path == VYR_NONE) {
        e.target->ribbon_flags &= ~VYR_RIBBON_PATH_MORPH;
        record_key(context, e.target, "ribbon_path_morph");
        record_path(context, e.target);
        add_path_line(lines, e.target);
    } else {
        if (e.target->common.second_path == VYR_NONE) e.target->common.second_path = vyr_AddLibraryPath(e.target->library);
        vyr_emitter_path_s* to = vyr_GetLibraryPath(e.target->library, e.target->common.second_path);
        vyr_CopyPath(vyr_GetLibraryPath(e.source->library, e.source->common.second_path), "", to);
        vyr_BuildPathNodes(to);
        e.target->ribbon_flags |= e.source->ribbon_flags & VYR_RIBBON_PATH_MORPH;
        record_key(context, e.target, "ribbon_path_morph");
        record_path(context, e.target);
        add_path_line(lines, e.target);
        add_line(lines, "The morph path was copied too");
    }
    make_path_emitter(context, lines, e.target);
}

#undef COPY_ENDS

//-------------------------------------------------------------------------------------------------
// [SECTION] The drop
//-------------------------------------------------------------------------------------------------

PropertyDropResult DropPropertyGroup(PropertyContext& context, vyr_effect_descriptor_s* target, vyr_stream_s* report) {
    PropertyGroupPayload* payload = &context.properties->drag_payload;
    if (!target || target->tag != VYR_EFFECT_DESCRIPTOR_TAG || target->type == vyr_type_folder) return PropertyDrop_BadTarget;
    const bool effect_rows = payload->source_kind == vyr_type_effect;
    if (effect_rows != (target->type == vyr_type_effect)) return PropertyDrop_BadTarget;
    if (!payload->rows.size) return PropertyDrop_NothingQueued;
    if (!EffectIsBeingEdited(context.edit.selection)) return PropertyDrop_BadTarget;
    vyr_effect_descriptor_s* source_effect = context.edit.selection->edited_effect;
    vyr_effect_descriptor_s* source_second = EmitterIsBeingEdited(context.edit.selection)  ? context.edit.selection->edited_emitter
                                             : RibbonIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_ribbon
                                                                                       : nullptr;
    if (!effect_rows && !source_second) return PropertyDrop_BadTarget;
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(target);
    if (!root || !GetEmitterData(context.edit.history, root)) return PropertyDrop_NoHistory;

    // The drop is one revision of the target's root effect; the preview is left as it was. The door
    // waits for the stage, whose update thread reads the records the copies write.
    vyr_effect_change_t batch = {};
    Edit drop;
    drop.show = EditShow_None;
    drop.descriptor = target;
    drop.record = EditRecord_Batch;
    drop.batch = &batch;
    drop.batch_root = root;
    vyr_stream_s lines = {};
    const vyr_effect_descriptor_s* source = effect_rows ? source_effect : source_second;
    ApplyEdit(context.edit, drop, [&] {
        batch = BeginPropertyChanges(context.edit.selection, target);
        batch.kind = vyr_change_dropped_copy;
        context.properties->drop_batch = &batch;
        context.properties->drop_derive = 0;
        for (uint32_t i = 0; i < payload->rows.size; i++) {
            vyr_property_t* row = &payload->rows.data[i];
            if (!row->copy) continue;
            if (effect_rows) row->copy(row, &lines, context, source_effect, nullptr, target, nullptr);
            else row->copy(row, &lines, context, source_effect, source_second, nullptr, target);
        }
        context.properties->drop_batch = nullptr;
        // The door derives what the copies ask for, and the target's lives and compute nodes.
        drop.derive = context.properties->drop_derive | EditDerive_EmitterLives;
        AppendNamePrefix(&batch.description, target);
        batch.description.Appendf("properties copied from %s###", source->name.c_str());
        MarkInsightsStale(context.edit.history, target);
        return true;
    });

    const char* text = lines.size ? (const char*)lines.data : "";
    AddNotification(context.notifications, kIconNote, "Properties Copied", "The following properties were copied to %s:\n%s",
                    target->name.c_str(), text);
    if (report && lines.size) report->Appendf("%s", text);
    lines.Free();
    return PropertyDrop_Copied;
}

} // namespace vyr_editor
