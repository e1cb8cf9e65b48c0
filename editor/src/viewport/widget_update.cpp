// The per-frame widget build from the editor's state (see widget_geometry.h): what the property
// editor, the widget tool bar and the path tools ask the viewport to show, placed where the preview
// shows the edited effect, written into the current frame's widget buffers.
#include "viewport/widget_update.h"

#include "export/sprite_export.h"
#include "gizmos/widget_maths.h"
#include "paths/paths.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_geometry.h"
#include "preview/preview_instances.h"
#include "settings/preview_modes.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// What the preview stage holds of a running emitter or ribbon: where and how it is placed, its
// effect's place and turn, its age and the size of its emission area this tick.
struct live_emitter_t {
    widget_emitter_frame_t frame;
    vyr_quaternion_t effect_rotation;
    vesk_vec3 effect_position;  // the effect's world position in the stage
    vesk_vec3 emitter_position; // the emitter's world position (its handle apart)
    vesk_vec3 area;             // emission area width, height, depth with the effect's multipliers
    double age_ms, age_seconds;
};

vesk_vec3 live_area_size(const vyr_particle_emitter_state_s& state) { return v3(state.emitter_size[0], state.emitter_size[1], state.emitter_size[2]); }
vesk_vec3 live_area_size(const vyr_ribbon_emitter_state_s& state) { return to_vesk(state.emitter_size); }

// The descriptor's graph of `type` at the running emitter's age, or its first value without one;
// 0 when it has no such graph.
float emitter_graph_value(vyr_effect_descriptor_s* descriptor, uint32_t type, const live_emitter_t* live) {
    const uint32_t index = vyr_GraphListIndexOfType(descriptor->type, type);
    const vyr_graph_s* graph = index != VYR_NONE ? vyr_GetEffectGraph(descriptor, index) : nullptr;
    if (!graph) return 0.0f;
    return live ? vyr_SampleMultiNodeGraph(graph, (float)live->age_ms, live->age_seconds) : vyr_GetGraphFirstValue(graph);
}

// A force's profile: its wave graph read over the fraction of its radius.
float force_profile(const void* user, float fraction) {
    const vyr_graph_s* graph = (const vyr_graph_s*)user;
    return graph ? vyr_GetLinearGraphValue(graph, fraction) : 1.0f;
}

// The hovered and dragged parts of the path gizmo of the viewport's transform mode.
void path_gizmo_parts(const PathViewport& v, vesk_widget_part_index* hovered, vesk_widget_part_index* active) {
    *hovered = *active = vesk_widget_part_none;
    switch (v.transform_mode) {
    case path_transform_translate: *hovered = v.translate.hovered, *active = v.translate.active; break;
    case path_transform_rotate: *hovered = v.rotate.hovered, *active = v.rotate.active; break;
    case path_transform_scale: *hovered = v.scale.hovered, *active = v.scale.active; break;
    default: break;
    }
}

// Where the stage places a running emitter or ribbon: its world rotation, its handle (the stage
// keeps it apart from the world position it emits from, which already holds the emitter's place in
// its effect) and its effect's overall scale, with its effect's placement, its age and area. False
// while its effect has not run a tick yet (the stage places emitters in the tick, so until then
// their records hold nothing).
template <typename State>
bool read_live_emitter(const vyr_stage_s* stage, const State* state, live_emitter_t* live) {
    if (!state || state->effect_slot >= stage->effect_states.size) return false;
    const vyr_effect_state_s& effect = stage->effect_states.data[state->effect_slot];
    if (!(effect.running_time > 0.0)) return false;
    live->frame = {state->rotation, to_vesk(state->handle), to_vesk(state->world_position), effect.overall_scale};
    live->effect_rotation = effect.rotation;
    live->effect_position = to_vesk(effect.world_position);
    live->emitter_position = to_vesk(state->world_position);
    live->area = live_area_size(*state);
    live->age_ms = state->age, live->age_seconds = state->age_seconds;
    return true;
}

// The edited emitter's running instance in the preview stage; false when none runs.
bool find_live_emitter(const PathToolContext& context, vyr_effect_descriptor_s* emitter, live_emitter_t* live) {
    vyr_stage_s* stage = context.preview->preview_stage;
    if (!stage) return false;
    if (emitter->type == vyr_type_ribbon_emitter) return read_live_emitter(stage, vyr_FindRunningRibbon(stage, emitter), live);
    return read_live_emitter(stage, vyr_FindRunningEmitter(stage, emitter), live);
}

// The box of the recording that sprite-data playback plays: its first playing instance's frames;
// false when the playback has no manager, recording or playing instance.
bool gather_sprite_box(const SpriteExport& sprite_export, widget_sprite_box_input_t* box) {
    const vyr_animation_manager_s* manager = sprite_export.manager;
    if (!manager || manager->tag != VYR_ANIMATION_MANAGER_TAG || !manager->sprite_data.size()) return false;
    const vyr_vector_t<uint32_t>& playing = manager->active_instances[manager->current_list & 1];
    if (!playing.size || playing.data[0] >= manager->instances.size) return false;
    const vyr_animation_instance_s& instance = manager->instances.data[playing.data[0]];
    if (instance.metrics_index >= manager->sprite_data.size()) return false;
    const vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[instance.metrics_index];
    *box = {};
    box->current_time = instance.current_time, box->animation_length = instance.animation_length;
    box->instance_frame_count = instance.frame_count;
    box->recorded_frame_count = record.frames.size;
    if (record.frames.size) {
        box->frame_minimum = (const vyr_vec3_t*)record.frames.data[0].min_corner;
        box->frame_maximum = (const vyr_vec3_t*)record.frames.data[0].max_corner;
    }
    box->frame_stride = sizeof(vyr_frame_meta_s);
    box->instance_position = v3(instance.position[0], instance.position[1], instance.position[2]);
    return true;
}

bool is_emitter_type(const vyr_effect_descriptor_s* d) { return d && (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter); }

} // namespace

void GatherWidgetFrame(const WidgetUpdateContext& update, WidgetFrameScratch* scratch) {
    const PathToolContext& context = update.paths;
    *scratch = {};
    const Preview& preview = *context.preview;
    widget_frame_input_t& in = scratch->input;
    in.preview_drawn = preview.preview_visible || preview.playback_visible;
    if (!in.preview_drawn) return;
    Selection& selection = *context.edit.selection;
    in.effect_edited = EffectIsBeingEdited(&selection);
    in.camera_position = preview.camera.position;
    in.effect_position = to_vesk(preview.effect_position);
    const vyr_preview_camera_settings_s* camera = GetPreviewCameraSettings(context.preview, context.edit.selection);
    in.view_2d = camera && camera->preview_camera_view_mode == PreviewView_Flat;
    in.draw_outlines = preview.canvas.draw_outlines;
    in.show_emitter_gizmo = preview.canvas.show_gizmo;
    const Gizmos& gizmos = *context.gizmos;
    const PathTools& tools = *context.path_tools;
    in.gizmo_hovered = gizmos.emitter_gizmo.hovered;
    in.gizmo_active = gizmos.emitter_gizmo.active;
    in.path_nodes = preview.render.widgets.path_nodes;
    if (preview.preview_mode == PreviewMode_SpriteData && in.draw_outlines && gather_sprite_box(*update.sprite_export, &scratch->sprite_box))
        in.sprite_box = &scratch->sprite_box;
    vyr_effect_descriptor_s* emitter = selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon;
    if (!in.effect_edited || !is_emitter_type(emitter)) return;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const bool auto_centre = (emitter->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) != 0;
    const vesk_vec3 handle = v3(emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z);
    const bool ribbon = emitter->type == vyr_type_ribbon_emitter;
    in.emitter_edited = true;
    in.handle_auto_center = auto_centre;
    in.emitter_handle = handle;
    in.show_area = gizmos.hints.show_emitter_area_widget || gizmos.show_emission_area;
    in.emission_type = shared ? shared->emission_type : vyr_emission_point;
    in.ribbon = ribbon;
    in.fill_area = (emitter->common.state_flags & VYR_STATE_FILL_AREA) != 0;
    // Where the stage runs the emitter, with its area and arc at its age; without a running
    // instance, from the effect's place with the graphs' first values.
    live_emitter_t live_record;
    in.emitter_live = find_live_emitter(context, emitter, &live_record);
    const live_emitter_t* live = in.emitter_live ? &live_record : nullptr;
    const vyr_quaternion_t rotation = BuildEditedEmitterRotation(context.edit.selection);
    in.emitter_frame = live ? live->frame : widget_emitter_frame_t{rotation, auto_centre ? v3(0, 0, 0) : handle, in.effect_position, 1.0f};
    in.area = live ? live->area
                   : v3(emitter_graph_value(emitter, vyr_graph_property_emitter_width, nullptr),
                        emitter_graph_value(emitter, vyr_graph_property_emitter_height, nullptr),
                        emitter_graph_value(emitter, vyr_graph_property_emitter_depth, nullptr));
    in.arc_size = emitter_graph_value(emitter, vyr_graph_property_arc_size, live);
    in.arc_offset = emitter_graph_value(emitter, vyr_graph_property_arc_offset, live);

    vyr_particle_emitter_properties_s* particle = ribbon ? nullptr : vyr_GetParticleEmitterProperties(emitter);
    const int32_t force_index = gizmos.hints.active_force_index;
    if (particle && force_index >= 0 && (uint32_t)force_index < particle->force_count) {
        vyr_force_s* force = &particle->forces[force_index];
        widget_force_input_t& f = scratch->force;
        f.force = force;
        // The running instance's placement and age, as the stage applies the force; without one
        // the starting rotations at the effect's place.
        if (live) {
            f.effect_rotation = live->effect_rotation, f.emitter_rotation = live->frame.rotation;
            f.effect_position = live->effect_position, f.emitter_position = live->emitter_position;
            f.scale = live->frame.scale;
            f.age_ms = (float)live->age_ms;
        } else {
            f.effect_rotation = BuildEditedEffectRotation(context.edit.selection), f.emitter_rotation = rotation;
            f.effect_position = f.emitter_position = in.effect_position;
            f.scale = 1.0f;
            f.age_ms = 0.0f;
        }
        if (force->type == vyr_force_vortex && force->fluctuation > 0.0f) {
            const vyr_stage_s* stage = preview.preview_stage;
            const float window = stage ? (float)(stage->frame_delta_ms * 0.001) : 0.0f;
            vyr_GetVortexFluctuation(force, (f.age_ms - force->delay) * 0.001f, window, &f.fluctuation);
        }
        vyr_library_s* library = emitter->library;
        const vyr_graph_s* wave = nullptr;
        if (library && force->wave_list < library->graph_lists.size && library->graph_lists.data[force->wave_list].graphs.size)
            wave = &library->graph_lists.data[force->wave_list].graphs.data[0];
        f.profile = force_profile;
        f.profile_user = wave;
        in.force = &f;
    }
    if (particle && gizmos.hints.show_emission_direction_widget && preview.preview_mode == PreviewMode_Live) {
        widget_emission_input_t& e = scratch->emission;
        e.emission_type = in.emission_type;
        e.emission_direction = particle->emission_direction;
        e.edge_traversal = (emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL) != 0;
        e.path_as_trajectory = (emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0;
        e.orient_to_camera = (emitter->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA) != 0;
        e.rotation = in.emitter_frame.rotation;
        e.position = in.emitter_frame.base;
        e.local_offset = in.emitter_frame.local_position;
        e.width = in.area.x, e.height = in.area.y, e.depth = in.area.z;
        e.scale = in.emitter_frame.scale;
        // The direction of this moment of the running emitter's life, as its particles leave now.
        e.pitch = emitter_graph_value(emitter, vyr_graph_property_emission_pitch, live);
        e.yaw = emitter_graph_value(emitter, vyr_graph_property_emission_yaw, live);
        e.range = emitter_graph_value(emitter, vyr_graph_property_emission_range, live);
        e.arc_offset = in.arc_offset;
        e.steps = particle->emission_steps;
        emission_widget_source_t source = {e.width, e.height, e.depth, in.arc_size, in.arc_offset};
        e.shape_samples = scratch->samples;
        e.shape_sample_count = BuildEmissionShapeSamples(emitter, &source, scratch->samples);
        vyr_emitter_path_s* path = GetCurrentEditingPath(context);
        e.path = path;
        e.path_rotation = path ? BuildPathPitchYawQuaternion(path) : vyr_quaternion_t{1, 0, 0, 0};
        in.emission = &e;
    }
    vyr_emitter_path_s* path = GetCurrentEditingPath(context);
    const bool editing = context.edit.selection->path_mode != vyr_editor_path_mode_none;
    const bool transform_open = PathTransformSectionOpen(context.edit.selection);
    if (path && (in.draw_outlines || editing || transform_open) && preview.preview_mode == PreviewMode_Live) {
        path_draw_input_t& p = scratch->path;
        p.path = path;
        p.morph_path = GetOtherMorphPath(context.edit.selection, path);
        p.draw_outlines = in.draw_outlines;
        p.editing = editing;
        p.transform_open = transform_open;
        p.extrusion_shown = true;
        p.selection_start = tools.path_selection_start, p.selection_end = tools.path_selection_end;
        const PathViewport& viewport = tools.path_viewport;
        p.hovered_node = viewport.picking.hovered_node;
        p.context_node = tools.path_context_node;
        p.transform_mode = viewport.transform_mode;
        p.translate_type = viewport.translate_type, p.rotate_type = viewport.rotate_type, p.scale_type = viewport.scale_type;
        p.falloff_count = viewport.falloff_count;
        p.gizmo_world_position = to_vesk(tools.path_gizmo_world_position);
        path_gizmo_parts(viewport, &p.gizmo_hovered, &p.gizmo_active);
        for (int i = 0; i < 3; i++) p.rotate_axes[i] = viewport.rotate_axes[i];
        p.rotate_tangent = viewport.rotate_axes[2];
        p.transform = true;
        p.scale = {1, 1, 1};
        p.position = {handle.x, handle.y, handle.z};
        p.path_rotation = BuildPathPitchYawQuaternion(path);
        p.morph_path_rotation = p.morph_path ? BuildPathPitchYawQuaternion((vyr_emitter_path_s*)p.morph_path) : vyr_quaternion_t{1, 0, 0, 0};
        p.emitter_rotation = rotation;
        p.offset = in.effect_position;
        p.arc_size = in.arc_size, p.arc_offset = in.arc_offset;
        p.extrusion_amount = emitter_graph_value(emitter, vyr_graph_property_extrusion, nullptr);
        in.path = &p;
    }
}

void UpdateWidgetGeometry(const WidgetUpdateContext& context, vesk_context_t* device) {
    Preview& preview = *context.preview;
    WidgetBuffers& widgets = preview.render.widgets;
    const uint32_t frame = device ? vesk_CurrentFIF(device) % kWidgetFramesInFlight : 0;
    widgets.frame = frame;
    widgets.counts[frame] = {};
    widgets.pipelines = &preview.render.pipelines;
    if (vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview.render.library_render_resources.uniform_buffer))
        widgets.uniform_index = vesk_GetUniformBufferDescriptorIndex(uniform);
    widget_line_context_t lines;
    widget_draw_context_t triangles;
    widget_mesh_context_t nodes;
    if (!WidgetWritersFor(&widgets, frame, &lines, &triangles, &nodes)) return;
    if (!preview.preview_visible && !preview.playback_visible) return;
    if (preview.preview_stage) vyr_CompleteStageWork(preview.preview_stage);
    WidgetFrameScratch scratch; // rebuilt from nothing every frame
    GatherWidgetFrame(context, &scratch);
    widgets.counts[frame] = BuildWidgetGeometry(scratch.input, lines, triangles, nodes);
}

} // namespace vyr_editor
