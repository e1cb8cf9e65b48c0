// Start-up and shutdown of the editor, in their fixed orders, and the small entry helpers.
#include "app/program.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/crash_reports.h"
#include "editor.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "preview/preview.h"

namespace vyr_editor {

// Entries of the resource package the editor cannot start without.
constexpr const char* kRequiredResources[] = {"window_layouts.dat", "docs/about.md"};
constexpr uint32_t kFewProcessors = 4;   // below this the first run allows one thread of work

// ---- Entry helpers ----------------------------------------------------------------------------------

std::string RotateLogFile(const std::string& path) {
    if (path.empty()) return std::string();
    std::filesystem::path rotated(path);
    rotated.replace_extension();
    std::string target = rotated.string() + ".prev.txt";
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() != std::filesystem::file_type::none && status.type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove(target, error);
        std::filesystem::rename(path, target, error);
    }
    return target;
}

bool CreateFolderIfNotExists(const std::string& path) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status)) return true;
    return std::filesystem::create_directory(path, error);
}

std::string ExecutableFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    std::string folder = self.parent_path().string();
    return folder.empty() ? folder : folder + "/";
}

bool ResourcePackageIsUsable(const char* path) {
    vyr_package_s* package = vyr__create_package(nullptr);
    if (!package) return false;
    bool usable = vyr__load_package_file(path, package) == VYR_PACKAGE_OK;
    for (const char* name : kRequiredResources) {
        if (!usable) break;
        vyr_package_entry_info_t* entry = vyr__get_package_file(package, name);
        usable = entry && entry->size > 0 && entry->data.size >= entry->size;
    }
    vyr__free_package(package);
    return usable;
}

std::string FindResourcePackage(const std::string& executable_folder) {
    std::string here = kResourcePackageName;
    std::error_code error;
    // A package in the working folder is the one meant, usable or not: a damaged one is refused,
    // not passed over for another.
    if (std::filesystem::exists(here, error)) return ResourcePackageIsUsable(here.c_str()) ? here : std::string();
    if (executable_folder.empty()) return std::string();
    std::string beside = executable_folder + kResourcePackageName;
    return ResourcePackageIsUsable(beside.c_str()) ? beside : std::string();
}

// ---- Start-up --------------------------------------------------------------------------------------

static void set_paths(Editor* e) {
    e->imgui_ini_path = "imgui.ini";
    e->config_file_path = kConfigFileName;
    e->layouts_file_path = "window_layouts.dat";
    e->docs_path = "docs/";
    e->docs_images_path = "docs/images/";
    e->shader_cache_path = "shader_cache/";
    e->fonts_path = "fonts/";
    e->base_folder = "./";
}

// The preview's settings copied into the editor's members.
static void copy_settings(Editor* e) {
    e->background_color[0] = e->SettingFloat("background_color_red");
    e->background_color[1] = e->SettingFloat("background_color_green");
    e->background_color[2] = e->SettingFloat("background_color_blue");
    e->background_color[3] = 1.0f;
    e->background_image_tint[0] = e->SettingFloat("background_image_tint_red");
    e->background_image_tint[1] = e->SettingFloat("background_image_tint_green");
    e->background_image_tint[2] = e->SettingFloat("background_image_tint_blue");
    e->background_image_scale[0] = e->SettingFloat("background_image_scale_x");
    e->background_image_scale[1] = e->SettingFloat("background_image_scale_y");
    e->background_image_offset[0] = e->SettingFloat("background_image_offset_x");
    e->background_image_offset[1] = e->SettingFloat("background_image_offset_y");
    e->camera_mouse_sensitivity = e->SettingFloat("camera_mouse_sensitivity");
    e->preview_zoom = e->SettingFloat("preview_zoom");
    const int32_t scale = e->SettingInt("preview_texture_scale");
    e->preview_texture_scale = scale == 2 || scale == 4 ? scale : 1;
    e->preview_texture_scale_index = scale == 2 ? 1 : scale == 4 ? 2 : 0;
    e->autoplay_effect = e->SettingInt("autoplay_effect");
    e->update_mode = e->SettingInt("update_mode");
    e->resimulate_on_edit = e->SettingBool("resimulate_on_edit");
}

// The first run stores how many threads the editor's work may use.
static void note_first_run(Editor* e) {
    if (!e->SettingBool("first_run")) return;
    e->is_first_run = true;
    const uint32_t processors = std::thread::hardware_concurrency();
    vyr__add_data_value_bool(&e->config, "first_run", false);
    vyr__add_data_value_int(&e->config, "max_threads", processors < kFewProcessors ? 1 : (int)(processors / 2));
}

// The message box of a failed start-up, with the folder it names.
static int refuse_start(Editor* e, const char* message, const std::string& folder) {
    std::string text = std::string(message) + folder;
    e->dialogs.message_box(kMessageBoxTitle, text.c_str());
    return kExitFailed;
}

static void print_memory_budget(vesk_device_t* device) {
    vesk_device_memory_budget_t budget = {};
    vesk_GetDeviceMemoryBudget(&budget, device);
    const unsigned long long megabytes = budget.valid ? budget.device_local_budget >> 20 : 0;
    printf(kMemoryBudgetLine, megabytes);
    fflush(stdout);
}

// ---- Shutdown ---------------------------------------------------------------------------------------

// The editor's own libraries and stages, freed while the particle library still runs.
static void free_libraries_and_stages(Editor* e) {
    if (e->preview_stage) vyr_FreeStage(e->preview_stage);
    if (e->preset_stage) vyr_FreeStage(e->preset_stage);
    e->preview_stage = e->preset_stage = nullptr;
    vyr_library_s** libraries[] = {&e->library, &e->import_library, &e->preset_library, &e->loaded_library};
    for (vyr_library_s** library : libraries) {
        if (*library) vyr_FreeLibrary(*library);
        *library = nullptr;
    }
    e->previewed_library = nullptr;
}

static void shut_down(Editor* e, GLFWwindow* window) {
    // A close through the unsaved-changes modal did not store the clean-quit mark yet.
    if (!e->clean_quit_saved) {
        vyr__add_data_value_bool(&e->config, "try_autorecover", false);
        e->SaveConfig();
    }
    e->JoinBackgroundThreads(); // nothing may run on the editor while it is released
    CloseResourcePackage();
    if (e->platform_new_frame) ImGui_ImplGlfw_Shutdown();
    vesk_WaitForIdleDevice((vesk_device_t*)e->device);
    vesk_imgui_Destroy(&e->gui_backend);
    vesk_DestroyDevice((vesk_device_t*)e->device);
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
    free_libraries_and_stages(e);
    vyr_CleanupEditorMemory(e);
    // The editor goes back to its construction state member by member: its strings, lists and
    // threads are released properly (filling it with zero bytes would hide a running thread).
    ResetEditorObject(e);
    vyr_EndVyrelight();
}

int RunEditor(const EditorLaunch& launch) {
    Editor* e = &editor;
    e->log_file_path = e->base_folder + "vyr_log_file.txt";
    InstallCrashHandler(e->base_folder, vyrStringVersion);
    vyr_InitialiseVyrelightMemory(kEditorLibraryMemory, nullptr);
    e->InitConfig();
    vyr__initialise_dictionary(&e->data_types);
    e->AddCustomDataTypes();
    set_paths(e);
    e->LoadConfig();
    copy_settings(e);
    note_first_run(e);
    e->crash_report_attachments.push_back(RotateLogFile(kRendererLogFile));

    // The resource package is checked before anything is created: without it nothing can be drawn.
    const std::string package = FindResourcePackage(launch.executable_folder);
    if (package.empty()) {
        std::string where = e->base_folder;
        if (!launch.executable_folder.empty()) where += "\n" + launch.executable_folder;
        return refuse_start(e, kNoResourcesMessage, where);
    }
    SetResourcePackagePath(package.c_str());

    vesk_device_t* device = vesk_implglfw_CreateVulkanDevice(launch.device_flags);
    if (!device) return refuse_start(e, kNoGpuMessage, e->base_folder);
    e->device = device;
    RecordGpuInfoForCrashReport(device);

    vesk_create_context_info_t info;
    vesk_CreateContextInfo(&info);
    info.frame_graph_allocation_size = kEditorFrameGraphMemory;
    info.window_width = (uint32_t)e->SettingInt("window_width");
    info.window_height = (uint32_t)e->SettingInt("window_height");
    info.screen_width = info.window_width;
    info.screen_height = info.window_height;
    info.window_x = e->SettingInt("window_x");
    info.window_y = std::max(e->SettingInt("window_y"), kLowestWindowY);
    if (e->SettingBool("sync_refresh_rate")) info.flags |= vesk_context_info_flag_vsync;
    vyr_str_t<64> title;
    title.Setf(kWindowTitleFormat, vyrStringVersion);
    info.title = title.c_str();
    vesk_implglfw_CreateWindow(&e->main_window, info.window_x, info.window_y, (int32_t)info.window_width,
                               (int32_t)info.window_height, e->SettingBool("window_maximised"), info.title);
    e->window_data = &e->main_window;
    vesk_context_t* context = e->main_window.window ? vesk_CreateContext(device, &e->main_window, &info) : nullptr;
    if (!context) {
        // No window or no swapchain for it: said as for a missing GPU, with nothing left running.
        if (e->main_window.window) glfwDestroyWindow((GLFWwindow*)e->main_window.window);
        vesk_DestroyDevice(device);
        glfwTerminate();
        return refuse_start(e, kNoGpuMessage, e->base_folder);
    }
    e->context = context;
    GLFWwindow* window = (GLFWwindow*)e->main_window.window;

    vyr_BeginVyrelight(vyr_GetDefaultThreadCount(), 0, nullptr);
    e->main_thread_id = pthread_self();
    if (launch.argc > 1 && launch.argv && launch.argv[1] && launch.argv[1][0]) e->startup_load_path = vyr_str_t<256>(launch.argv[1]);
    e->frame_hook = launch.frame_hook;
    e->frame_hook_user = launch.frame_hook_user;
    e->Init();
    ImGui::GetIO().IniFilename = e->imgui_ini_path.c_str();
    print_memory_budget(device);
    e->MainLoop();
    if (launch.before_shutdown) launch.before_shutdown(launch.frame_hook_user);
    shut_down(e, window);
    return kExitOk;
}

} // namespace vyr_editor
