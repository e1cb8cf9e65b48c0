// The editor's initialisation: run once by start-up, after the settings are loaded and the device,
// the main window with its context and the particle library's workers exist.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <stdio.h>

#include "editor.h"
#include "app/program.h"
#include "panes/dock_host.h"

namespace vyr_editor {

constexpr const char* kDragItemLabelFormat = "\xEF\x89\xAE %s";  // U+F26E and the dragged item's name
constexpr const char* kDragShapeLabelFormat = "\xEF\x98\x9F %s"; // U+F61F and the dragged shape's name
constexpr const char* kAboutEntry = "docs/about.md";
constexpr const char* kAboutPage = "About";
constexpr const char* kRecoverMessage = "Trying to recover last open file...";
constexpr const char* kLoadingLibraryMessage = "Loading library.";

// The preview stage holds the edited effect at full size; the preset stage the small preset previews.
constexpr uint32_t kPreviewStageParticles = 100000;
constexpr uint32_t kPreviewStageGpuParticles = 300000;
constexpr uint32_t kStageRibbonSegments = 32678;
constexpr uint32_t kStageEffects = 1000;
constexpr uint32_t kStageRibbons = 1000;

static vyr_stage_s* create_stage(uint32_t max_particles, uint32_t gpu_particles, uint8_t order_effects) {
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = max_particles;
    info.max_effects = kStageEffects;
    info.max_ribbon_segments = kStageRibbonSegments;
    info.max_ribbons = kStageRibbons;
    info.gpu_particle_capacity = gpu_particles;
    info.order_effects = order_effects;
    return vyr_CreateStage(info);
}

// The GUI on the renderer, its GLFW input and the pane layer's settings section.
static void bring_up_gui(Editor* e) {
    vesk_context_t* context = (vesk_context_t*)e->context;
    vesk_imgui_Initialise(context, &e->gui_backend, vesk_implglfw_DestroyWindow);
    e->imgui = &e->gui_backend;
    ImGui_ImplGlfw_InitForVulkan((GLFWwindow*)vesk_Window(context), true);
    e->platform_new_frame = ImGui_ImplGlfw_NewFrame;
    vesk_imgui_DarkStyle(&e->gui_backend);
    InstallPaneSettings(&e->panes); // before the settings file is first read by NewFrame
}

// The load the start-up queues: the recovery file of a run that did not quit cleanly, else the
// library named on the command line, else the last library.
static void queue_startup_load(Editor* e) {
    const char* recovery = e->SettingText("autorecovery_file");
    const char* last = e->SettingText("load_last_file_path");
    if (e->SettingBool("try_autorecover") && recovery[0]) {
        if (e->library) e->library->file_path.SetText("");
        e->QueueFileOperation(vyrFileOp_Recover, recovery, kRecoverMessage);
    } else if (e->startup_load_path.characters() > 0) {
        e->QueueFileOperation(vyrFileOp_Open, e->startup_load_path.c_str(), kLoadingLibraryMessage);
    } else if (e->SettingBool("load_last_file") && last[0]) {
        if (e->library) e->library->file_path.SetText(last);
        e->QueueFileOperation(vyrFileOp_Open, last, kLoadingLibraryMessage);
    }
}

// The About page from the resource package, stored in the help index when it has text.
static void load_about_page(Editor* e) {
    vyr_stream_s text = {};
    const std::string path = e->docs_path + "about.md";
    if (ReadResourceStream(kAboutEntry, path.c_str(), &text) && text.size > 0) {
        HelpFile page = {};
        page.name = vyr_str_t<128>(kAboutPage);
        for (uint64_t i = 0; i < text.size; ++i) page.text.push_back(text.data[i]);
        if (page.text.empty() || page.text[page.text.size - 1] != '\0') page.text.push_back('\0');
        uint32_t index = e->help_index.GetIndex(kAboutPage);
        if (index != kNoIndexU32 && e->help_index.data[index] < e->help_files.size) {
            HelpFile& old = e->help_files[e->help_index.data[index]];
            old.text.free();
            old = page;
        } else {
            e->help_files.push_back(page);
            e->help_index.Insert(kAboutPage, e->help_files.size - 1);
        }
    }
    text.Free();
}

void Editor::Init() {
    GLFWwindow* window = (GLFWwindow*)vesk_Window((vesk_context_t*)context);
    library_loading.exchange(false);
    debug_display.exchange(false);
    quit_requested.exchange(false);
    sprite_recording_done.exchange(false);
    LoadLayouts();
    glfwSetWindowCloseCallback(window, QuitIntercept);
    glfwSetWindowSizeCallback(window, ResizeCallback);
    recovery_timer = clock_ms();
    drag_item_label_format = vyr_str_t<64>(kDragItemLabelFormat);
    drag_shape_label_format = vyr_str_t<64>(kDragShapeLabelFormat);
    InitNameTables();
    InitEasingCurves();
    path_node_color = vyr__get_data_color_value(&config, "path_node_color");
    path_line_color = vyr__get_data_color_value(&config, "path_line_color");
    path_node_scale = SettingFloat("path_node_scale");
    path_line_size = SettingFloat("path_line_size");
    frame_clock = FrameClock();
    preview_stage = create_stage(kPreviewStageParticles, kPreviewStageGpuParticles, 1);
    preset_stage = create_stage(0, 0, 0);
    bring_up_gui(this);
    draw_outlines = SettingBool("draw_outlines");
    path_edit_mode = vyr_editor_path_mode_none;
    const char* background = SettingText("background_image");
    if (background[0]) {
        FILE* file = fopen(background, "r");
        if (file) fclose(file);
        else vyr__add_data_value_bool(&config, "use_background_image", false);
    }
    sprite_sheet_preview_zoom = 1.0f;
    MenuNew();
    CheckForCrashReport();
    queue_startup_load(this);
    only_play_selected_emitter = SettingBool("only_play_selected_emitter");
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) vyr__add_data_value_bool(&config, "window_maximised", true);
    SaveConfig(); // on every start; a failure to write is not fatal
    SetUpdateFrequency(ClampUpdatesPerSecond(SettingFloat("updates_per_second")));
    ui_scale = SettingFloat("dpi_factor");
    ImGui::GetIO().FontGlobalScale = ui_scale;
    preview_trail_mode = SettingBool("preview_trail_mode");
    library_highlight_active = false;
    load_about_page(this);
    if (SettingBool("show_about_at_start")) show_about_window = true;
    last_frame_us = vesk_Microsecs();
}

} // namespace vyr_editor
