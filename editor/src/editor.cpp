// Release of the editor's memory at shutdown: everything the members took from the particle
// library's allocator goes back while that library still runs. Two orders matter: the shape
// encoder stops before any shape data goes, and the per-descriptor records release what they own
// before their map is emptied. Every step skips what is already empty, so an editor that never
// loaded anything releases cleanly; the renderer, the libraries and stages and the members of
// standard-library types are not touched.
#include "editor.h"

#include <new>

namespace vyr_editor {

template <typename T>
static void empty_map(vyr_storage_map_t<T>* map) {
    map->data.free();
    map->map.free();
}

static void free_stream(vyr_stream_s* stream) { stream->Free(); }

static void release_open_graphs(Editor* editor) {
    for (OpenGraph& slot : editor->open_graphs) {
        slot.selected_nodes.free();
        for (vyr_graph_s& graph : slot.graphs) vyr__free_graph(&graph);
    }
    editor->open_graphs.free();
    editor->current_graph = nullptr;
}

static void release_shape_lists(Editor* editor) {
    for (vyr_vector_t<uint64_t>& entry : editor->shape_list_entries) entry.free();
    editor->shape_list_entries.free();
    for (vyr_vector_t<uint64_t>& list : editor->shape_lists) list.free();
    editor->shape_conversions.free();
    editor->group_copy_list.free();
}

static void release_property_sections(Editor* editor) {
    for (PropertySection& section : editor->property_sections) {
        for (PropertyGroup& group : section.groups) group.rows.free();
        section.groups.free();
    }
    editor->property_sections.free();
    editor->highlight_list.free();
}

static void release_notifications(Editor* editor) {
    for (Notification& notification : editor->notifications) free_stream(&notification.message);
    editor->notifications.free();
}

static void release_preset_gradients(Editor* editor) {
    for (PresetGradient& preset : editor->preset_gradients) {
        for (vyr_graph_s& graph : preset.graphs) vyr__free_graph(&graph);
    }
    editor->preset_gradients.free();
}

static void release_working_lists(Editor* editor) {
    editor->tree_tasks.free();
    editor->nav_tree.free();
    editor->loaded_tree_list.free();
    for (vyr_vector_t<uint32_t>& list : editor->graph_copy_lists) list.free();
    for (vyr_vector_t<uint32_t>& list : editor->graph_draw_lists) list.free();
}

static void release_name_tables(Editor* editor) {
    empty_map(&editor->billboarding_names);
    empty_map(&editor->emission_type_names);
    empty_map(&editor->ribbon_emission_type_names);
    empty_map(&editor->emission_direction_names);
    empty_map(&editor->sprite_data_interpolation_names);
    empty_map(&editor->ribbon_orientation_names);
    empty_map(&editor->end_behaviour_names);
    empty_map(&editor->angle_setting_names);
    empty_map(&editor->path_extrusion_names);
    empty_map(&editor->easing_names);
    empty_map(&editor->noise_algorithm_names);
    empty_map(&editor->view_mode_names);
    empty_map(&editor->preset_path_names);
    for (vyr_vector_t<PlotPoint>& curve : editor->easing_curves.data) curve.free();
    empty_map(&editor->easing_curves);
    empty_map(&editor->data_types.kinds);
    editor->data_types.initialised = 0;
    empty_map(&editor->force_field_map);
}

static void release_property_names(Editor* editor) {
    for (PropertyNameEntry& entry : editor->property_name_map.data) entry.descriptor_kinds.free();
    empty_map(&editor->property_name_map);
    editor->tooltips.free();
}

static void release_help_maps(Editor* editor) {
    empty_map(&editor->help_pages);
    for (vyr_stream_s*& text : editor->help_link_texts.data) {
        if (text && text->tag == VYR_STREAM_TAG) vyr__free_stream(text);
        text = nullptr;
    }
    empty_map(&editor->help_link_texts);
    for (HelpLinkEntry& link : editor->help_links.data) {
        free_stream(&link.text);
        for (vyr_stream_s& item : link.items) free_stream(&item);
        link.items.free();
    }
    empty_map(&editor->help_links);
    empty_map(&editor->property_lookup_map);
    empty_map(&editor->property_index_map);
}

static void release_emitter_data(Editor* editor) {
    editor->FreeAllUserData(); // walks emitter_data: before the map goes
    empty_map(&editor->emitter_data);
    editor->highlight_node_data = nullptr;
    editor->edited_emitter_data = nullptr;
}

static void release_shapes(vyr_storage_map_t<ParticleShape>* shapes) {
    for (ParticleShape& shape : shapes->data) free_stream(&shape.file_bytes);
    empty_map(shapes);
}

static void release_layouts_and_config(Editor* editor) {
    for (WindowLayout& layout : editor->layouts.data) free_stream(&layout.settings);
    empty_map(&editor->layouts);
    empty_map(&editor->config);
}

static void release_path_buffers(Editor* editor) {
    for (vyr_soa_buffer_s& buffer : editor->path_node_buffers) vyr__free_soa_buffer(&buffer);
    editor->path_nodes = {};
}

static void release_help(Editor* editor) {
    editor->path_import_state.points.free();
    for (HelpFile& file : editor->help_files) file.text.free();
    editor->help_files.free();
    empty_map(&editor->help_index);
    editor->help_history.free();
}

static void release_sprite_data(Editor* editor) {
    vyr__free_sprite_data(&editor->export_sprite_data);
    vyr_FreeAnimationManager(editor->playback_manager);
    vyr_FreeAnimationManager(editor->sprite_data_manager);
    editor->sprite_data_values.manager = nullptr;
}

static void release_clipboard_graphs(Editor* editor) {
    for (vyr_graph_s& graph : editor->gradient_clipboard) vyr__free_graph(&graph);
    vyr__free_graph(&editor->force_graph_clipboard);
    for (vyr_graph_s& graph : editor->force_noise_graphs_clipboard) vyr__free_graph(&graph);
    vyr__free_graph(&editor->graph_clipboard);
}

void vyr_CleanupEditorMemory(Editor* editor) {
    StopShapeEncoder(); // before any shape data is released
    release_open_graphs(editor);
    release_shape_lists(editor);
    release_property_sections(editor);
    release_notifications(editor);
    release_preset_gradients(editor);
    release_working_lists(editor);
    release_name_tables(editor);
    release_property_names(editor);
    release_help_maps(editor);
    release_emitter_data(editor);
    editor->debug_values.data.free();
    editor->debug_values.map.free();
    empty_map(&editor->property_change_tiers);
    release_shapes(&editor->library_shapes);
    release_layouts_and_config(editor);
    release_shapes(&editor->import_shapes);
    FreeShapeImageMemory(&editor->library_shape_images);
    FreeShapeImageMemory(&editor->preset_shape_images);
    FreeShapeImageMemory(&editor->import_shape_images);
    release_path_buffers(editor);
    release_help(editor);
    release_sprite_data(editor);
    release_clipboard_graphs(editor);
}

void ResetEditorObject(Editor* editor) {
    editor->~Editor();
    new (editor) Editor();
}

} // namespace vyr_editor
