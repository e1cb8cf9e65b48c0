// The editor's whole state: one object of class vyr_editor::Editor, the global vyr_editor::editor.
// Every editor window, tool and background job reads and writes its members; the members' defaults
// are what the program sees when main starts. Groups follow what they serve: renaming and shapes,
// clipboards, the renderer and preview, paths and files, name tables, lists and maps, interface
// flags, timing, the path tools, stages and requests, the open library, preview settings, modals
// and background work, export, and the curve editor's style.
//
// Threads: everything belongs to the main thread except the atomics (stores are sequentially
// consistent exchanges; request_counter grows by an atomic add), file_op_done and recovery_done
// (release store by the worker, acquire load by the main thread) and recording_progress (relaxed).
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vyrelight.h"
#include "vesk/vesk.h"

#include "platform/dialogs.h"
#include "app/frame_clock.h"
#include "platform/crash_reports.h"
#include "interface/notifications.h"
#include "settings/window_layouts.h"
#include "curves/curves.h"
#include "help/help.h"
#include "history/history.h"
#include "library/library_files.h"
#include "panes/pane_layer.h"
#include "preview/preview.h"
#include "properties/properties.h"
#include "shapes/shapes.h"

namespace vyr_editor {

// ---- Vocabulary of the state ----------------------------------------------------------------------
constexpr int32_t kNoIndex = -1;                   // an s32 index that points at nothing
constexpr uint32_t kNoIndexU32 = 0xFFFFFFFFu;      // the same as a u32
constexpr uint64_t kNoHandle64 = ~0ull;            // a 64-bit handle that points at nothing
constexpr int32_t kGizmoPartNone = 6;              // no gizmo part hovered or dragged
constexpr float kKeyRepeatDelay = 25.0f;           // update intervals before a held key repeats
constexpr float kKeyRepeatInterval = 5.0f;         // update intervals between repeats
constexpr const char* kDefaultRecoveryFile = "unnamed_recovery.vyr";
constexpr const char* kPleaseWait = "Please wait...";
constexpr uint32_t kGraphColorCount = 17;
constexpr uint32_t kGraphGridStepCount = 18;

// Which emitter path is being edited.
enum vyr_editor_path_mode : int32_t {
    vyr_editor_path_mode_none = 0,
    vyr_editor_path_mode_emitter = 1,
    vyr_editor_path_mode_ribbon = 2,
};

// The background file operations (file_op); at most one runs at a time.
enum vyrFileOpType : int32_t {
    vyrFileOp_None = 0,
    vyrFileOp_Open = 1,               // open a library (a dialog asks when file_op_path is empty)
    vyrFileOp_Save = 2,               // save the library as a package at its own path
    vyrFileOp_SaveAs = 3,             // save as a package under a new name
    vyrFileOp_Recover = 4,            // load the recovery file the last run left
    vyrFileOp_Import = 5,             // load a library into the import library
    vyrFileOp_ExportSpriteData = 6,   // export sprite data
    vyrFileOp_SaveFolder = 7,         // save the folder library into its own folder
    vyrFileOp_SaveAsFolder = 8,       // save as a folder library
    vyrFileOp_ExportPackage = 9,      // export a copy of the library as a package
    vyrFileOp_Count = 10,
};

// Codes of the request word (request_code): work a background thread asks the main thread to do.
enum vyrRequestCode : uint32_t {
    vyrRequest_None = 0,
    vyrRequest_NewLibrary = 1,          // replace the library with a new empty one
    vyrRequest_LoadLibrary = 2,         // release the open library's editor data before a load
    vyrRequest_ResetImportLibrary = 3,  // release the import library's editor data before an import
    vyrRequest_BoundingBoxes = 5,       // GPU bounding boxes for a sprite-data export
    vyrRequest_ClearPreviewStage = 6,   // clear the preview stage before a recording
    vyrRequest_FinishLoadLibrary = 7,   // swap the loaded library in and upload its data
    vyrRequest_FinishImportLibrary = 8, // upload the import library's data
};
constexpr uint32_t kRequestFramesBeforeRelease = 2; // rendered frames before codes 1-3 free GPU images
constexpr uint32_t kRecoveryIntervalMs = 120000;    // between recovery saves
constexpr uint32_t kCurrentFileVersion = 6;         // the library file format the editor writes

// ---- Small records of the state -------------------------------------------------------------------

// Force slot settings copied by a force row: five rows of four values and a vec2.
struct ForceClipboard {
    float rows[5][4];
    vyr_vec2_t extra;
};

// Noise settings of a copied noise force.
struct ForceNoiseClipboard {
    uint64_t seed;
    uint32_t flags;
    float scale;
    int32_t octaves;
};

// The emitter whose properties were copied.
struct EmitterPropertiesClipboard {
    vyr_effect_descriptor_s* emitter;
    uint64_t key;
    uint32_t kind;
};

// The transform tool of an edited path.
struct PathTransform {
    float translate[3];
    float rotate_normal, rotate_binormal, rotate_tangent;
    float scale;
    bool uniform_scale;
    int32_t first_selected_node = kNoIndex;
    int32_t last_selected_node = kNoIndex;
};

// A path import in progress and the edited path's temporary points.
struct PathImportState {
    bool active;
    vyr_effect_descriptor_s* emitter;
    vyr_vector_t<vyr_vec3_t> points;
    uint32_t node_count;
};

// The preview's mouse, trail-mode and picking values.
struct PreviewInteraction {
    float press_x, press_y;
    bool dragging;
    bool trail_dragging;
    uint32_t picked_instance;
};

// Values of the sprite-data paths: bounding boxes and recording.
struct SpriteDataValues {
    vyr_animation_manager_s* manager; // the manager last used to record; cleared with the managers
    uint32_t frame_count;
    uint32_t bounding_box_count;
};

// The shape waiting in the import-shape dialog.
struct ShapeImportState {
    uint8_t* source_bytes;
    uint32_t source_size;
    float image_scale = 1.0f;
    bool premultiplied;
    bool has_alpha;
};

// An import in progress.
struct ImportState {
    vyr_library_s* source;
    vyr_effect_descriptor_s* target;
    bool running;
    bool finished;
};

// The edited path's slot and node attributes.
struct PathAttributes {
    int32_t slot = kNoIndex;
    int32_t node = kNoIndex;
    int32_t attribute = kNoIndex;
};

// One emitter's data gathered during a GPU-versus-CPU check.
struct GPUValidationEmitter {
    uint32_t emitter_index;
    std::unordered_map<uint32_t, uint32_t> instance_counts;
};

// One value the debug window lists under its name.
struct DebugValue {
    vyr_str_t<32> name;
    float value;
};

// The library filter of the library window.
struct EffectFilter {
    vyr_str_t<16> text;
    bool active;
};

// ---- The editor -------------------------------------------------------------------------------------
struct Editor {
    // Group 1: renaming and the shape viewer.
    vyr_str_t<64> effect_rename_buffer;
    bool effect_rename_active = false;
    vyr_str_t<64> emitter_rename_buffer;
    bool emitter_rename_active = false;
    vyr_str_t<64> folder_rename_buffer;
    bool folder_rename_active = false;
    vyr_str_t<256> shape_rename_buffer;
    bool shape_rename_requested = false;
    ParticleShape* shape_being_renamed = nullptr;
    int32_t shape_viewer_frame = 0;
    ParticleShape* shape_viewer_shape = nullptr;
    bool shape_viewer_requested = false;

    // Group 2: image processing and export.
    RenderHandle image_compute_resources[4] = {};
    uint32_t export_image_state[4] = {};

    // Group 3: clipboards.
    vyr_graph_s graph_clipboard = DefaultGraph();
    CameraSettings camera_settings_clipboard = {};
    vyr_graph_s gradient_clipboard[3] = {DefaultGraph(), DefaultGraph(), DefaultGraph()};
    ForceClipboard force_clipboard = {};
    vyr_graph_s force_graph_clipboard = DefaultGraph();
    ForceNoiseClipboard force_noise_clipboard = {};
    vyr_graph_s force_noise_graphs_clipboard[5] = {DefaultGraph(), DefaultGraph(), DefaultGraph(), DefaultGraph(), DefaultGraph()};
    EmitterPropertiesClipboard emitter_properties_clipboard = {};
    bool camera_settings_copied = false;
    bool force_copied = false;
    bool force_graph_copied = false;
    bool force_noise_copied = false;

    // Group 4: renderer, render resources and preview state.
    RenderHandle ribbon_pipelines[2] = {};
    uint32_t ribbon_pipeline_values[2] = {};
    bool ribbon_pipeline_flags[2] = {};
    vyr_library_render_resources_s library_render_resources = {};
    vyr_library_render_resources_s preset_render_resources = {};
    ShapeImageStore library_shape_images = {};
    ShapeImageStore preset_shape_images = {};
    vyr_ribbon_renderer_s ribbon_renderer = {};
    vyr_ribbon_renderer_s preset_ribbon_renderer = {};
    std::string log_file_path;
    double highlight_animation[2] = {};
    vyr_mouse_t mouse_state = {};
    uint64_t cursor_mode_state[4] = {};
    CameraState preview_camera = {};
    CameraState sprite_sheet_camera = {};
    CameraState preset_camera = {};
    float camera_last_ray[3] = {};
    float camera_last_ray_screen[2] = {};
    RenderHandle sprite_data_compute[66] = {};
    uint32_t playback_buffer_indexes[8] = {kNoIndexU32, kNoIndexU32, kNoIndexU32, kNoIndexU32,
                                           kNoIndexU32, kNoIndexU32, kNoIndexU32, kNoIndexU32};
    bool gpu_profiling_enabled = true;
    RenderHandle gpu_particle_compute = 0;
    int32_t gpu_particle_emitter_index = kNoIndex;
    uint32_t gpu_particle_count = 0;
    bool gpu_simulation_enabled = false;
    int32_t gpu_instance_index = kNoIndex;
    uint32_t gpu_validation_state = 0;
    uint32_t gpu_validation_effect = kNoIndexU32;
    uint64_t gpu_validation_location = kNoHandle64;
    uint32_t gpu_validation_updates = 120;
    std::vector<GPUValidationEmitter> gpu_validation_emitters;
    std::vector<GPUValidationResult> gpu_validation_results;
    std::string gpu_validation_status;
    // Reads the preview stage's GPU pool (waits for the stage's update thread); tests put their own in.
    vyr_gpu_particle_stats_s* (*gpu_stats_source)(vyr_gpu_particle_stats_s* stats, vyr_stage_s* stage) = vyr_GetGPUParticleStats;
    void* context = nullptr; // the renderer context of the main window
    void* device = nullptr;  // the renderer device
    void* window_data = nullptr; // the main window as the renderer describes it
    RenderHandle pipelines[8] = {};
    AtlasRegion* load_shape_region = nullptr;
    AtlasRegion ui_atlas_regions[4] = {};
    AtlasRegion gradient_strip_region = {};
    void* imgui = nullptr; // GUI backend state of the main context
    int32_t gizmo_hovered_part = kGizmoPartNone;
    int32_t gizmo_active_part = kGizmoPartNone;
    bool gizmo_dragging = false;
    bool show_effect_offset_widget = false;
    bool show_emission_direction_widget = false;
    bool show_emitter_area_widget = false;
    int32_t active_force_index = kNoIndex;
    int32_t path_gizmo_hovered_part = kGizmoPartNone;
    int32_t path_gizmo_active_part = kGizmoPartNone;
    int32_t path_gizmo_last_part = kGizmoPartNone;
    bool path_gizmo_dragging = false;
    float path_gizmo_rotation[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float post_process_values[8] = {};

    // Group 5: upload flags, fonts, file and folder names, tooltips and the pending layout.
    bool graph_lookups_dirty[2] = {};
    bool sprite_sheet_adjusting = false;
    void* bold_font = nullptr;
    void* title_font = nullptr;
    void* plot_font = nullptr;
    std::string base_folder;
    std::string shader_cache_path;
    std::string fonts_path;
    std::string docs_path;
    std::string docs_images_path;
    std::string imgui_ini_path;
    std::string config_file_path;
    std::vector<std::string> crash_report_attachments;
    std::string layouts_file_path;
    std::string default_shape_name;
    uint64_t default_shape_key = 0;        // the built-in shape of the open library; 0 until the shapes are loaded
    uint64_t import_default_shape_key = 0; // the same for the import library
    vyr_vector_t<ToolTipEntry> tooltips = {};
    vyr_str_t<64> pending_layout;
    PaneLayer panes; // the main window's areas and the windows each holds as tabs

    // Group 6: name tables (filled by InitNameTables, in this order of declaration).
    vyr_storage_map_t<const char*> billboarding_names = {};
    vyr_storage_map_t<const char*> emission_type_names = {};
    vyr_storage_map_t<const char*> ribbon_emission_type_names = {};
    vyr_storage_map_t<const char*> emission_direction_names = {};
    vyr_storage_map_t<const char*> sprite_data_interpolation_names = {};
    vyr_storage_map_t<const char*> ribbon_orientation_names = {};
    vyr_storage_map_t<const char*> end_behaviour_names = {};
    vyr_storage_map_t<const char*> angle_setting_names = {};
    vyr_storage_map_t<const char*> path_extrusion_names = {};
    vyr_storage_map_t<const char*> easing_names = {};
    vyr_storage_map_t<const char*> noise_algorithm_names = {};
    vyr_storage_map_t<const char*> view_mode_names = {};
    vyr_storage_map_t<const char*> preset_path_names = {};
    const char* vector_align_names[4] = {};
    vyr_storage_map_t<vyr_vector_t<PlotPoint>> easing_curves = {};

    // Group 7: labels, texts and drags.
    vyr_str_t<64> drag_item_label_format;
    vyr_str_t<64> drag_shape_label_format;
    vyr_str_t<64> drag_folder_label_format;
    vyr_str_t<256> untitled_library_name;
    vyr_str_t<512> now_playing_text;
    vyr_str_t<256> startup_load_path;
    vyr_str_t<256> drag_text_buffer;

    // Group 8: the pending drop batch of the undo history.
    vyr_effect_change_t drop_change;
    bool drop_batch_open = false;
    bool drop_path_changed = false;

    // Group 9: lists.
    vyr_vector_t<PropertySection> property_sections = {};
    vyr_vector_t<uint32_t> highlight_list = {};
    vyr_vector_t<Notification> notifications = {};
    vyr_vector_t<PresetGradient> preset_gradients = {};
    vyr_vector_t<uint64_t> tree_tasks = {};
    vyr_vector_t<vyr_effect_descriptor_s*> nav_tree = {};
    vyr_vector_t<vyr_effect_descriptor_s*> loaded_tree_list = {};
    vyr_vector_t<uint32_t> graph_copy_lists[6] = {};
    vyr_vector_t<uint32_t> graph_draw_lists[7] = {};

    // Group 10: maps.
    vyr_storage_map_t<PropertyNameEntry> property_name_map = {};
    vyr_storage_map_t<uint32_t> help_pages = {};              // help maps 1: page by name
    vyr_storage_map_t<vyr_stream_s*> help_link_texts = {};    // help maps 2: owned text streams
    vyr_storage_map_t<HelpLinkEntry> help_links = {};         // help maps 3: text and item texts
    vyr_storage_map_t<uint32_t> property_lookup_map = {};     // property maps 1
    vyr_storage_map_t<PropertyIndexEntry> property_index_map = {}; // property maps 2: place in the panel
    vyr_storage_map_t<uint32_t> force_field_map = {};
    vyr_storage_map_t<EmitterData> emitter_data = {};
    vyr_storage_map_t<DebugValue> debug_values = {};
    vyr_storage_map_t<ParticleShape> library_shapes = {};
    vyr_str_t<512> library_folder_path;
    vyr_storage_map_t<WindowLayout> layouts = {};
    vyr_storage_map_t<vyr_data_entry_s> config = {};
    vyr_storage_map_t<uint32_t> property_change_tiers = {};
    vyr_effect_descriptor_s* history_snapshot = nullptr;

    // Group 11: interface flags, Markdown and help.
    bool print_frame_graph_requested = false;
    bool show_about_window = false;
    bool show_debug_window = false;
    bool is_first_run = false;
    bool graphs_window_visible = false;
    bool preview_visible = false;
    bool animation_visible = false;
    bool playback_visible = false;
    bool properties_focused = false;
    bool close_popups_requested = false;
    bool name_already_exists = false;
    bool nav_scroll_pending = false;
    bool scroll_library_to_end = false;
    bool edit_has_selection = false;
    bool edit_can_paste = false;
    bool edit_can_move_up = false;
    bool edit_can_move_down = false;
    bool menu_command_done = false; // one menu command per frame
    bool effect_deleted_to_bin = false;
    bool reselect_after_delete_done = false;
    bool add_shape_from_import_requested = false;
    bool import_closed = false; // the import-shape dialog closed this frame; the interface frame clears it
    bool path_node_clicked = false;
    bool resimulate_on_edit = false;
    int32_t path_edit_mode = vyr_editor_path_mode_none;
    vyr_vec2_t preview_press_position = {};
    float markdown_emphasis_color[4] = {};
    float markdown_link_color[4] = {};
    MarkdownConfig markdown_config;
    vyr_vector_t<HelpFile> help_files = {};
    vyr_storage_map_t<uint32_t> help_index = {};
    vyr_vector_t<uint32_t> help_history = {};
    uint32_t help_history_position = 0;
    bool help_open_requested = false;
    bool help_image_hovered = false;

    // Group 12: key repeat and update timing.
    float key_repeat_delay = kKeyRepeatDelay;
    float key_repeat_interval = kKeyRepeatInterval;
    float key_repeat_count = 6.0f;
    float update_frequency = 0.0f;
    float update_interval_ms = 0.0f;
    float update_interval_seconds = 0.0f;
    float update_interval_us = 0.0f;
    uint64_t animation_ticks = 0; // update ticks counted since start-up

    // Group 13: emitter-path tools.
    int32_t path_extend_node_count = 16;
    int32_t preset_path_node_count = 32;
    int32_t node_influence_count = 4;
    PathTransform path_transform;
    float spiral_revolutions = 12.56638f;
    float spiral_start_radius = 2.0f;
    float spiral_end_radius = 2.0f;
    vyr_vec2_t spiral_radius_offset = {};
    float spiral_height = 8.0f;
    float spiral_factor = 1.0f;
    uint32_t spiral_easing = 0;
    bool spiral_orientate = false;
    bool spiral_spherical = false;
    float bend_normal = 0.0f;
    float bend_binormal = 0.0f;
    float wave_start_frequency = 2.0f;
    float wave_end_frequency = 2.0f;
    uint32_t wave_frequency_easing = 0;
    float wave_start_amplitude = 0.5f;
    float wave_end_amplitude = 0.5f;
    uint32_t wave_amplitude_easing = 0;
    float wave_zigzag = 0.0f;
    int32_t smoothing_iterations = 4;
    float smoothing_strength = 0.5f;
    int32_t free_draw_plane = 0;
    float free_draw_distance = 0.4f;
    std::string path_export_text;
    std::string path_import_text;
    std::string path_import_error;
    PathImportState path_import_state = {};
    bool path_generator_active = true;
    int32_t path_generator_node = kNoIndex;

    // Group 14: stages, threads and requests.
    vyr_stage_s* preset_stage = nullptr;
    vyr_stage_s* preview_stage = nullptr;
    pthread_t main_thread_id = 0;
    std::atomic<bool> library_loading{false};
    uint32_t shape_generation = 0;
    std::atomic<bool> debug_display{false};
    std::atomic<uint32_t> request_code{0};
    std::atomic<uint32_t> request_counter{0};
    std::atomic<bool> quit_requested{false};
    std::atomic<uint32_t> recording_progress{0};
    int32_t preview_mode = 0;
    PreviewInteraction preview_interaction = {};
    int32_t path_node_indexes[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex}; // hovered, selected, dragged, last
    uint32_t notification_counter = 0;
    std::mutex notifications_lock;           // guards notifications and the counter: the file thread posts too
    uint32_t (*clock_ms)() = RealtimeMs;     // the millisecond clock notifications read
    int32_t pause_notification_id = kNoIndex;
    uint32_t camera_settings_index = kNoIndexU32;
    uint32_t preview_effect = 0;
    uint64_t preview_spawn_location = kNoHandle64;
    int32_t preview_spawn_location_index = kNoIndex;
    void* selected_shape = nullptr;
    uint64_t library_window_counts[2] = {1, 1};

    // Group 15: data types, sprite playback, highlights, paths and the import library.
    vyr_data_types_dictionary_s data_types = {};
    vyr_animation_manager_s* playback_manager = nullptr;
    vyr_animation_manager_s* sprite_data_manager = nullptr;
    SpriteDataValues sprite_data_values = {};
    HighlightedProperty highlighted_property = {};
    GraphPlotRect graph_plot_rect = {};
    EmitterData* highlight_node_data = nullptr;
    double highlight_elapsed = 0.0;
    bool library_highlight_active = false;
    uint32_t property_condition_types[64] = {};
    vyr_soa_buffer_s path_node_buffers[3] = {};
    vyr_path_nodes_soa_s path_nodes = {};
    vyr_library_s* preset_library = nullptr;
    vyr_library_s* import_library = nullptr;
    uint32_t import_tree_state[4] = {};
    vyr_library_render_resources_s import_render_resources = {};
    ShapeImageStore import_shape_images = {};
    vyr_storage_map_t<ParticleShape> import_shapes = {};
    ImportState import_state = {};
    bool import_window_open = false;   // the "Import Library" window is shown
    bool focus_import_window = false;  // the next interface frame brings "Import Library" to the front

    // Group 16: the open library, graphs and shape requests.
    vyr_library_s* library = nullptr;
    vyr_library_s* previewed_library = nullptr;
    OpenGraph* current_graph = nullptr;
    vyr_vector_t<OpenGraph> open_graphs = {};
    vyr_vector_t<vyr_vector_t<uint64_t>> shape_list_entries = {}; // shape list 1: each entry owns a list
    vyr_vector_t<uint64_t> shape_lists[2] = {};                    // shape lists 2 and 3
    vyr_vector_t<ShapeConversion> shape_conversions = {};

    // Group 17: preview settings and selection.
    bool paused = false;
    bool step_requested = false;          // advance the paused preview by one update
    bool preview_trail_mode = false;      // trail mode is on
    int32_t trail_mode_hint_seconds = 0;  // seconds left of the trail-mode hint
    uint32_t fps = 0;                     // frames counted in the last whole second
    bool draw_outlines = false;
    bool only_play_selected_emitter = false;
    bool show_grid = true;           // the four preview flags that start true
    bool show_axes = true;
    bool show_emitter_widgets = true;
    bool export_show_background = true;
    float preview_sizes[8] = {};
    float background_color[4] = {};
    float background_image_tint[3] = {};
    float preview_view_values[8] = {};
    vyr_vec3_t effect_position = {};
    float background_image_scale[2] = {1.0f, 1.0f};
    float background_image_offset[2] = {};
    vyr_effect_descriptor_s* import_effect = nullptr;
    vyr_effect_descriptor_s* edited_effect = nullptr;
    vyr_effect_descriptor_s* edited_emitter = nullptr;
    vyr_effect_descriptor_s* edited_ribbon = nullptr;
    vyr_effect_descriptor_s* selected_tree_node = nullptr;
    void* preset_preview_effect = nullptr;
    void* sprite_data_effect = nullptr;
    EmitterData* edited_emitter_data = nullptr;
    PathAttributes current_path_attributes;
    float preview_time_values[4] = {};
    int32_t update_mode = 0;
    int32_t autoplay_effect = 0;
    float preview_controls[4] = {};
    int32_t preview_control_indexes[2] = {kNoIndex, kNoIndex};
    float menu_bar_height = 0.0f;
    float camera_mouse_sensitivity = 0.0f;
    float ui_scale = 1.0f;
    float gradient_editor_values[8] = {};
    float preset_popup_values[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t preset_sub_emitter_index = kNoIndex;
    float preview_zoom = 0.0f;
    int32_t preview_texture_scale_index = 0;
    int32_t preview_texture_scale = 0;
    float path_node_scale = 1.0f;
    float path_line_size = 3.0f;
    float grid_scale = 1.0f;
    float grid_fade_start = 50.0f;
    float grid_fade_end = 150.0f;
    EffectFilter effect_filter = {};
    uint32_t path_node_color = 0;
    uint32_t path_line_color = 0;
    vyr_str_t<64> property_search_text;
    uint32_t property_list_counts[2] = {};
    vyr_vector_t<uint32_t> group_copy_list = {};

    // Group 18: the shape import dialog.
    ShapeImportState shape_import_state;
    std::string shape_import_name;
    void* shape_preview_bitmap = nullptr;
    ShapePixelAnalysis shape_import_analysis;
    int32_t shape_import_format = 1;
    ShapeConversion shape_conversion_request = {};
    std::string shape_conversion_name;
    uint32_t shape_load_state = 0;
    std::string shape_load_path;

    // Group 19: modals, crash notice and background work.
    bool confirm_save_requested = false;
    int32_t confirm_save_action = 0;
    std::string confirm_save_message = "You have unsaved changes...";
    std::atomic<bool> error_modal_requested{false}; // raised from the file-operation thread too
    std::string error_message = "Something went wrong";
    bool crash_notice_pending = false;
    bool crash_report_zipped = false;
    std::string crash_report_path;
    std::string crash_report_name;
    std::string export_path;
    bool please_wait_requested = false;
    bool please_wait_done = false;
    std::string please_wait_message = kPleaseWait;
    bool file_op_pending = false;
    std::atomic<bool> file_op_done{false};
    bool old_version_notice = false;
    uint32_t loaded_file_version = 0;
    bool old_version_import = false;
    std::string file_op_library_path;
    vyr_str_t<512> folder_save_error;
    int32_t file_op = vyrFileOp_Open;
    int32_t file_op_result = 0;
    std::string file_op_path;
    bool file_op_open_folder = false;       // the open operation asks for a folder library
    std::string file_op_start_folder;       // where the operation's dialog starts, taken on the main thread
    std::string file_op_message = kPleaseWait;
    vyr_str_t<256> file_op_detail;          // written by the running operation: SetFileOpDetail / FileOpDetail
    std::mutex file_op_detail_lock;         // guards file_op_detail
    FileOpEntries file_op_entries = DefaultFileOpEntries(); // the thread entry of each operation; tests put their own in
    FileDialogs dialogs = DesktopFileDialogs(); // the native dialogs; tests put their own in
    vyr_library_s* loaded_library = nullptr; // a library the file thread loaded, swapped in by request 7
    bool recording_requested = false;
    std::atomic<bool> sprite_recording_done{false};
    std::string recording_progress_text = kPleaseWait;
    std::thread spare_thread;
    std::thread file_op_thread;
    std::thread recovery_thread;
    std::thread sprite_recording_thread;
    vyr_str_t<256> recovery_file_path{kDefaultRecoveryFile};
    uint32_t recovery_timer = 0;
    std::atomic<bool> recovery_done{false};
    bool recovery_running = false;
    bool recovery_enabled = true;
    int32_t recovery_result = 0;
    std::atomic<bool> recovery_blocked{false};
    vyr_stream_s* recovery_snapshot = nullptr; // the package bytes the recovery thread writes; freed at the join
    bool window_should_close = false;   // the main window's close flag
    bool clean_quit_saved = false;      // the close stored "try_autorecover" false and wrote config.cfg
    vesk_window_data_t main_window = {}; // the main window as the renderer sees it (window_data points here)
    vesk_imgui_t gui_backend = {};       // the GUI drawn with the renderer (imgui points here)
    FrameClock frame_clock;              // update ticks, preview advance and the frame counters
    uint64_t last_frame_us = 0;          // the steady clock at the previous frame
    bool stage_updated = false;          // the preview stage was advanced by this frame's first tick
    bool refresh_requested = false;      // refresh the paused preview once without advancing
    int32_t refresh_frames = 0;          // further frames in which the preview is refreshed
    float update_lerp = 0.0f;            // the fixed-step interpolation factor after the ticks
    float preview_play_time = 0.0f;      // ms of the preview's play time (the preview window keeps it)
    float effect_lifetime = 0.0f;        // ms of the edited effect's lifetime as last computed
    bool ui_scale_requested = false;     // apply the interface scale after the next interface frame
    void (*platform_new_frame)() = nullptr; // the GUI's platform frame (the GLFW backend's); tests leave it out
    void (*frame_hook)(void* user) = nullptr; // called after every rendered frame (tests watch the editor with it)
    void* frame_hook_user = nullptr;
    LibrarySavers savers;               // the save entries the unsaved-changes modal calls

    // Group 20: sprite-sheet and sprite-data export.
    void* export_playback_pointers[2] = {};
    float export_playback_values[4] = {};
    bool export_playback_flags[2] = {};
    ExportSettings export_settings[2];
    float sprite_sheet_zoom[2] = {};
    vyr_sprite_data_s export_sprite_data = {};
    bool sprite_sheet_exporter_flags[3] = {false, false, true};
    bool sprite_data_exporter_flags[3] = {false, false, true};
    float sprite_sheet_preview_zoom = 0.0f;

    // Group 21: curve editor style.
    float graph_sizes[6] = {60.0f, 40.0f, 4.0f, 4.0f, 5.0f, 5.0f};
    uint32_t graph_colors[kGraphColorCount] = {0xFF3296FF, 0xAF3296FF, 0xFF4BAF4B, 0x32FFFFFF, 0xC89696FF, 0xC896FF96,
                                               0xC8FF9696, 0x209696FF, 0x2096FF96, 0x20FF9696, 0x40FFFFFF, 0x1EFFFFFF,
                                               0x0FFFFFFF, 0xC80000FF, 0x6E3C3CFF, 0x32FFFFFF, 0xC8FFFFFF};
    float graph_handle_sizes[2] = {75.0f, 50.0f};
    float graph_grid_steps[kGraphGridStepCount] = {10000.0f, 5000.0f, 2500.0f, 1000.0f, 500.0f, 250.0f,
                                                   100.0f,   50.0f,   25.0f,   10.0f,   5.0f,   2.0f,
                                                   1.0f,     0.5f,    0.25f,   0.1f,    0.05f,  0.025f};
    float graph_values[9] = {10.0f, 500.0f, 500.0f, 0.0f, 0.0f, 20.0f, 10.0f, 0.1f, 100.0f};

    // ---- Operations of the state ------------------------------------------------------------------
    // A graph in its default state: no nodes, node buckets of 8.
    static vyr_graph_s DefaultGraph();
    // Stores f and the three intervals derived from it: 1000 / f ms, 1 / f s, 1000 x (1000 / f) us.
    void SetUpdateFrequency(float f);
    // Forgets the emitter whose properties were copied.
    void ResetClipboard();
    // Sets the curve editor's sizes to their unscaled values times ui_scale.
    void UpdateGraphDPI();

    // ---- Program entry, the main loop and the interface frame ------------------------------------
    // Makes the freshly started editor work: GPU set-up, window callbacks, tables, stages, the GUI,
    // the new library, the crash check, the queued start-up load, config.cfg, timer, fonts, cameras.
    void Init();
    // Runs one rendered frame after another until the main window may close.
    void MainLoop();
    // One whole interface frame: deferred work, then every window, bar and modal of the editor.
    void DrawUI();
    // The main window asks to close (its close button, Quit): postponed while background work
    // runs, else the settings are stored and the window closes or asks about unsaved changes.
    void RequestClose();
    // Sets or clears the main window's close flag (the window's own and the editor's copy).
    void SetCloseFlag(bool close);
    // Whether the main window's close flag is set.
    bool CloseFlagSet();
    // Whether a file operation, a sprite recording or a shape encoding is running.
    bool BackgroundWorkRunning();
    // Joins every background thread the editor started; before its memory is released.
    void JoinBackgroundThreads();
    // Advances the preview stage by `elapsed_ms` (0 refreshes it without advancing time).
    void UpdatePreviewStage(float elapsed_ms);

    // ---- Settings (config.cfg) ------------------------------------------------------------------
    // A setting's value by key, read through its kind; a key not in the map reads as its default.
    int32_t SettingInt(const char* key);
    bool SettingBool(const char* key);
    float SettingFloat(const char* key);
    const char* SettingText(const char* key);
    // Sets every setting to its default, registering it on an empty map; other keys stay.
    void InitConfig();
    // Teaches the data-type dictionary the kinds of the editor's own settings keys.
    void AddCustomDataTypes();
    // Reads config_file_path over the settings and corrects unsafe values; false when it cannot be read.
    bool LoadConfig();
    // Reads settings text (the file's bytes) over the settings and corrects unsafe values.
    void ReadConfigText(const char* text, size_t length);
    // Brings every numeric setting that the editor could not run with back into its safe range.
    void SanitiseConfig();
    // Writes every setting to config_file_path safely; false (old file intact) on failure.
    bool SaveConfig();

    // ---- Name tables ----------------------------------------------------------------------------
    // Fills the display-name tables of the enumerations the panels show.
    void InitNameTables();
    // Builds the sample curves the easing tooltip draws.
    void InitEasingCurves();

    // ---- Notifications --------------------------------------------------------------------------
    // Posts a message that stays extra_ms longer than its length alone would keep it; returns its id.
    uint32_t AddNotification(uint32_t extra_ms, const char* icon, const char* title, const char* format, ...);
    // Posts a message that stays at least 2.5 seconds.
    void AddNotification(const char* icon, const char* title, const char* format, ...);
    // Posts a message unless the one with id `key` is still listed; returns the listed one's id.
    uint32_t AddUniqueNotification(const char* icon, uint32_t key, const char* title, const char* format, ...);
    // As AddUniqueNotification, with a button that brings the property `property_key` into view.
    uint32_t AddUniqueNotificationWithProperty(const char* icon, uint32_t key, const char* property_key,
                                               const char* title, const char* format, ...);
    // Re-places every notification after the interface scale changed.
    void UpdateNotificaitonDPI();
    // Draws, moves and retires the notifications; once per interface frame.
    void DrawNotifications();

    // ---- Modals, bars and the debug window -------------------------------------------------------
    // The unsaved-changes modal: saves on Yes, then carries out confirm_save_action.
    void DrawConfirmSaveModal();
    // The error modal: error_message with an OK button.
    void DrawErrorHappenedModal();
    // The please-wait modal: stays until please_wait_done.
    void DrawPleaseWaitModal();
    // Clears every modal request and the Escape request and closes the open popup.
    void CancelPopups();
    // The tool bar under the main menu.
    void DrawMenuBar();
    // The status bar along the bottom edge.
    void DrawStatusBar();
    // The developer's debug window.
    void DrawDebug();
    // Sets the debug value `name` (appended the first time the name is seen).
    void SetDebugValue(const char* name, float value);

    // ---- Crash reports --------------------------------------------------------------------------
    // The start-up check: bundles a dump not reported yet, records it as seen in config.cfg (written
    // at once) and leaves its notice pending; true when one was found.
    bool CheckForCrashReport();
    // Posts the pending crash notice once, with the button that opens the report's folder; the
    // last-run form waits while a file operation is pending. True when it was posted.
    bool AnnounceCrashReport(CrashNotice notice);

    // ---- Window layouts and the pane layer ----------------------------------------------------------
    // Reads the shipped layouts (the resource package's "window_layouts.dat") and the user's
    // layouts file over them; asks for the first layout when there is no "imgui.ini". False when a
    // file that exists could not be read: the list then keeps the layouts it had that are missing.
    bool LoadLayouts();
    // Writes every layout, in list order, as a package at path (safely); false when it failed.
    bool SaveLayouts(const char* path);
    // Stores the GUI's current settings as the layout `name` and writes the layouts file.
    void AddLayout(const char* name);
    // Replaces the layout `name` with the GUI's current settings, writes and reloads; unknown: nothing.
    void UpdateLayout(const char* name);
    // Removes the layout `name`, writes and reloads; unknown: nothing.
    void DeleteLayout(const char* name);
    // Applies and clears pending_layout; call at the start of an interface frame, before NewFrame.
    void ApplyPendingLayout();
    // On the first run, asks for the layout "Modern" once; the main menu calls it every frame.
    void RequestFirstRunLayout();
    // Brings a window forward by its name: selects its tab in its area, focuses it when it exists.
    bool FocusWindow(const char* name);

    // ---- Requests to the main thread (requests.cpp) ------------------------------------------
    // Each posts its code only when no other request is pending (false: refused, nothing changed).
    // Asks the main thread to replace the library with a new empty one.
    bool RequestNewLibrary();
    // Asks the main thread to release the open library's editor data before a load replaces it.
    bool RequestLoadLibrary();
    // Asks the main thread to release the import library's editor data before an import.
    bool RequestResetImportLibrary();
    // Asks the main thread to swap the loaded library in and upload its data.
    bool RequestFinishLoadLibrary();
    // Asks the main thread to upload the import library's data.
    bool RequestFinishImportLibrary();
    // Posts `code` (counter reset first for codes 1-3); false when another request is pending.
    bool PostRequest(uint32_t code);
    // Posts `code` from a background thread, waiting for the word to be free first, then waits until served.
    void PostRequestAndWait(uint32_t code);
    // Returns once no request is pending; sleeps between looks, so a long wait costs no CPU.
    void WaitForRequest();
    // Returns once the word no longer holds `code`.
    void WaitWhileRequest(uint32_t code);
    // Counts one rendered frame for the pending request; once per rendered frame.
    void UpdateRequestCounts();
    // Serves the pending request when it is due; at the start of every interface frame.
    void ProcessRequests();
    // Whether the main thread's library work for the GPU holds off: a request or a load is pending.
    bool LibraryWorkHeldOff() const;
    // Releases every shape image of a store and the colour ramps of a set of render resources.
    void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
    // The main-thread end of a load: the loaded library replaces the open one, which is freed.
    void SwapInLoadedLibrary();

    // ---- Background file operations (file_operations.cpp) ---------------------------------------
    // Queues operation `op` (a vyrFileOpType) with its path and the modal's message; false while one is pending.
    bool QueueFileOperation(int32_t op, const char* path, const char* message);
    // Starts a queued operation, joins a finished one and reports it, and draws the modal "File".
    void DrawFileModal();
    // Sets the modal's second line; the running operation's thread may call it.
    void SetFileOpDetail(const char* text);
    // A copy of the modal's second line.
    vyr_str_t<256> FileOpDetail();

    // ---- Recovery saving (recovery.cpp) ---------------------------------------------------------
    // Starts a recovery save when one is due and joins a finished one; once per interface frame.
    void MaybeSaveRecoveryFile();
    // Waits for a running recovery save and stops further ones: the editor is closing. The result
    // is not reported (a clean quit leaves "try_autorecover" false).
    void JoinRecoverySave();
    // Sets the recovery file from the library's path (extension "vyr_r") and whether it can be written.
    void SetAutoRecoveryFile(const char* path);

    // ---- Windows of the later subsystems (bodies filled by each subsystem) ------------------------
    // The main menu bar along the top edge; stores menu_bar_height.
    void MainMenuBar();
    // The editor's keyboard shortcuts.
    void HandlekeyboardShortcuts();
    // The library window ("###effect_library_tab").
    void EffectLibraries();
    // The import library window ("Import Library").
    void DrawImportWindow();
    // The curve editor ("Graphs###graphs1"); true when it drew its content.
    bool DrawGraph();
    // The preview window ("Preview").
    void DrawPreview();
    // The sprite-sheet export window ("Export").
    void DrawSpriteSheetExporter();
    // The property panel ("Properties").
    void DrawPropertyList();
    // The shapes window ("Shapes").
    void DrawShapesTab();
    // The history tab ("History").
    void DrawHistoryTab();
    // The help window's body; ends the "Help" window.
    void DrawHelp();
    // The insights, author notes and About windows.
    void DrawInsights();
    void DrawNotes();
    void DrawAbout();

    // ---- Services of the library files and menus (bodies filled by that subsystem) ------------
    // Menu commands of the tool bar and the main menu.
    void MenuOpen();
    void MenuSave();
    void MenuCopy();
    void MenuCut();
    void MenuPaste();
    void MenuMoveUp();
    void MenuMoveDown();
    // Takes shape images edited on disk into the library before a save.
    void AdoptExternalShapeEdits();
    // Whether the open library was loaded from or saved to a folder.
    bool LibraryLivesInAFolder();
    // Shows the open library's name and unsaved state in the window title.
    void UpdateLibraryLabel();
    // Replaces the open library with a new empty one.
    void MenuNew();
    // Puts the path first in the recent files and makes it the last opened file; recovery files stay out.
    void UpdateRecent(const char* path);
    // Clears the preview stage and the edited effect, emitter, ribbon, path node and path.
    void UnSetCurrentEffect();
    // Closes the graph being edited.
    void UnSetCurrentGraph();
    // The main-thread end of a load: uploads the new library's shapes and render data.
    void FinishLoadingLibrary();
    // Computes GPU bounding boxes for a sprite-data export; stores 0 in request_code whatever it did.
    void CalculateBoundingBoxesForExport();
    // Marks every effect's current revision as the saved one.
    void MarkEffectVersionsSaved();
    // Shows the tooltip `id` for the last item while it is hovered.
    void ShowToolTip(uint32_t id, const char* text);
    // Restarts the preview effect (0: from the start).
    void RestartEffect(int32_t mode);
    // Starts the GPU-versus-CPU check of the edited effect.
    void StartGPUValidation();

    // ---- Revision history ---------------------------------------------------------------------
    // Releases the revision histories and base snapshots held in emitter_data; the map stays.
    void FreeAllUserData();
    // Releases every record the editor keeps for the open library's descriptors, the map included.
    void ReleaseLibraryUserData();

    // ---- Folders --------------------------------------------------------------------------------
    // Whether files can be created in the folder.
    bool IsFolderWritable(const char* folder);
    // Whether the folder that would hold the file can be written.
    bool IsFileLocationWritable(const char* path);
    // The folder save and export dialogs start in, ending in a separator.
    std::string GetDefaultSaveFolder();
};

// The one editor of the process, constructed once before main.
inline Editor editor;

// Gives back everything the editor's members took from the particle library's allocator; call it
// while the library still runs, after the main loop and before the library ends.
void vyr_CleanupEditorMemory(Editor* editor);

// Puts the editor back into its construction state in place, after vyr_CleanupEditorMemory: the
// strings and lists of the standard library give their storage back now. Every thread member must
// have been joined (a joinable one ends the process, as at exit).
void ResetEditorObject(Editor* editor);

} // namespace vyr_editor
