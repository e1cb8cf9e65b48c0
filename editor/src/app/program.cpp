// Start-up and shutdown of the editor, in their fixed orders, and the small entry helpers.
#include "app/program.h"
#include "app/window_geometry.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "help/help.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "platform/crash_reports.h"
#include "preview/preview.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "shapes/shapes.h"
#include "export/sprite_export.h"
#include "platform/crash_handler.h"
#include "shapes/shape_import_jobs.h"
#include "vesk/vesk_glfw.h"
#include "viewport/preview_window.h"

namespace vyr_editor {

// Entries of the resource package the editor cannot start without.
constexpr const char* kRequiredResources[] = {kLayoutsEntryName, kAboutEntry, kTextFontEntry, kItalicFontEntry, kBoldFontEntry, kIconFontEntry};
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
    vyr_package_s* package = vyr_CreatePackage(nullptr);
    if (!package) return false;
    bool usable = vyr_LoadPackageFile(path, package) == VYR_PACKAGE_OK;
    for (const char* name : kRequiredResources) {
        if (!usable) break;
        vyr_package_entry_info_t* entry = vyr_GetPackageEntry(package, name);
        usable = entry && entry->size > 0 && entry->data.size >= entry->size;
        if (!usable) fprintf(stderr, "%s: the entry \"%s\" is missing or empty.\n", path, name);
    }
    // The shaders must be there and be SPIR-V: a damaged one would leave the preview blank.
    auto check_shaders = [&](const RenderShaderEntry* shaders, uint32_t count) {
        for (uint32_t i = 0; usable && i < count; ++i) {
            vyr_package_entry_info_t* entry = vyr_GetPackageEntry(package, shaders[i].name);
            usable = entry && entry->data.size >= entry->size && IsSpirvModule(entry->data.data, entry->size);
            if (!usable) fprintf(stderr, "%s: the shader \"%s\" is missing or is not SPIR-V.\n", path, shaders[i].name);
        }
    };
    check_shaders(kRenderShaderEntries, RenderShader_Count);
    check_shaders(kBloomShaderEntries, BloomShader_Count);
    check_shaders(kPipelineShaderEntries, PipelineShader_Count);
    check_shaders(&kImageProcessorEntry, 1);
    vyr_FreePackage(package);
    return usable;
}

std::string FindSampleLibrary(const std::string& executable_folder) {
    std::error_code error;
    for (const std::string& folder : {std::string(kBaseFolder), executable_folder}) {
        if (folder.empty()) continue;
        const std::string path = folder + kSampleLibraryFolder;
        if (std::filesystem::is_directory(path, error)) return path;
    }
    return std::string();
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

// The editor's files in the user's folders: settings and layouts in the config folder, the rest in the state folder.
static void set_paths(const StartupContext& startup, const EditorFolders& folders) {
    startup.window_layouts->imgui_ini_path = folders.config + kGuiSettingsFile;
    startup.settings->config_file_path = folders.config + kConfigFileName;
    startup.window_layouts->layouts_file_path = folders.config + kLayoutsEntryName;
    startup.app->config_folder = folders.config;
    startup.app->base_folder = folders.state;
    startup.app->dialog_folder = UserHomeFolder();
    startup.app->folder_problems = folders.problems;
    startup.app->folder_fallbacks = folders.fallbacks;
}

// A recovery file moved in from the old working folder is still the one the settings name.
static void follow_moved_recovery_file(const StartupContext& startup, const EditorFolders& folders) {
    if (folders.old_recovery_file.empty()) return;
    std::error_code error;
    const std::string named = SettingText(*startup.settings, "autorecovery_file");
    if (named.empty() || std::filesystem::absolute(named, error).lexically_normal() != folders.old_recovery_file) return;
    const std::string moved = UnsavedRecoveryPath(folders.state) + "." + kRecoveryExtension;
    vyr_AddDataText(&startup.settings->config, "autorecovery_file", moved.c_str());
}

// The settings the preview runs with, copied into its record: among them the background colour the
// Settings menu's picker chose (alpha 1).
static void copy_settings(const StartupContext& startup) {
    const Settings& settings = *startup.settings;
    float* background = startup.preview->canvas.background_color;
    background[0] = SettingFloat(settings, "background_color_red");
    background[1] = SettingFloat(settings, "background_color_green");
    background[2] = SettingFloat(settings, "background_color_blue");
    background[3] = 1.0f;
    startup.preview->autoplay_effect = SettingInt(settings, "autoplay_effect");
    startup.preview->update_mode = SettingInt(settings, "update_mode");
    startup.preview->resimulate_on_edit = SettingBool(settings, "resimulate_on_edit");
}

// The first run stores how many threads the editor's work may use.
static void note_first_run(const StartupContext& startup) {
    if (!SettingBool(*startup.settings, "first_run")) return;
    startup.window_layouts->is_first_run = true;
    const uint32_t processors = std::thread::hardware_concurrency();
    vyr_AddDataBool(&startup.settings->config, "first_run", false);
    vyr_AddDataInt(&startup.settings->config, "max_threads", processors < kFewProcessors ? 1 : (int)(processors / 2));
}

// The message box of a failed start-up, with the folder it names.
static int refuse_start(const StartupContext& startup, const char* message, const std::string& folder) {
    std::string text = std::string(message) + folder;
    startup.app->dialogs.message_box(kMessageBoxTitle, text.c_str());
    RemoveCrashHandler();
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
static void free_libraries_and_stages(const StartupContext& startup) {
    Preview* preview = startup.preview;
    ReleaseGPUValidation(&preview->gpu_validation);
    if (preview->preview_stage) vyr_FreeStage(preview->preview_stage);
    if (preview->preset_stage) vyr_FreeStage(preview->preset_stage);
    preview->preview_stage = preview->preset_stage = nullptr;
    ReleaseDocument(startup.document, startup.load_staging);
}

static void shut_down(const StartupContext& startup, Editor* editor, GLFWwindow* window) {
    // A close through the unsaved-changes modal did not store the clean-quit mark yet.
    if (!startup.app->clean_quit_saved) {
        vyr_AddDataBool(&startup.settings->config, "try_autorecover", false);
        SaveConfig(startup.settings);
    }
    JoinEditorThreads(startup.jobs); // nothing may run on the editor while it is released
    SaveGuiSettings(startup.window_layouts);
    CloseResourcePackage();
    RemoveGuiPlatform(&startup.app->gui_platform);
    vesk_WaitForIdleDevice(startup.app->device);
    ReleaseMarkdownImages(&startup.help->images, true); // while the device still runs
    ReleaseImportPreview(&startup.shapes->panel);
    ReleaseRenderResources(startup.preview);
    ReleaseSheetFrame(startup.sprite_export);
    vesk_imgui_Destroy(&startup.app->imgui);
    vesk_DestroyDevice(startup.app->device);
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
    free_libraries_and_stages(startup);
    // The editor's memory is released and the editor goes back to its construction state member by
    // member: its strings, lists and threads are released properly (filling it with zero bytes
    // would hide a running thread).
    ReleaseEditor(editor);
    RemoveCrashHandler();
    vyr_EndVyrelight();
}

int RunEditor(const StartupContext& startup, Editor* editor, const EditorLaunch& launch) {
    App* app = startup.app;
    app->start_us = vesk_Microsecs();
    app->first_frame_drawn = false;
    app->second_frame_drawn = false;
    BeginStartupPhases(&app->startup);
    const EditorFolders folders = PrepareEditorFolders(kBaseFolder, IsEditorSettingKey);
    InstallCrashHandler(folders.state, vyrStringVersion);
    app->crash_on_purpose = CrashTestRequest();
    vyr_InitialiseVyrelightMemory(kEditorLibraryMemory, nullptr);
    InitConfig(startup.settings, app->base_folder);
    vyr_InitialiseDataDictionary(&startup.settings->data_types);
    AddCustomDataTypes(startup.settings);
    set_paths(startup, folders);
    LoadConfig(startup.settings);
    follow_moved_recovery_file(startup, folders);
    copy_settings(startup);
    note_first_run(startup);
    startup.crash->crash_report_attachments.push_back(RotateLogFile(app->base_folder + kRendererLogFile));
    EndStartupPhase(&app->startup, "settings");

    // The resource package is checked before anything is created: without it nothing can be drawn.
    const std::string package = FindResourcePackage(launch.executable_folder);
    if (package.empty()) {
        std::string where = app->base_folder;
        if (!launch.executable_folder.empty()) where += "\n" + launch.executable_folder;
        return refuse_start(startup, kNoResourcesMessage, where);
    }
    SetResourcePackagePath(package.c_str());
    EndStartupPhase(&app->startup, "resource check");

    const std::string log_folder = WithoutTrailingSeparators(app->base_folder.c_str());
    vesk_device_t* device = vesk_implglfw_CreateVulkanDeviceLoggingTo(launch.device_flags, log_folder.c_str());
    if (!device) return refuse_start(startup, kNoGpuMessage, app->base_folder);
    app->device = device;
    RecordGpuInfoForCrashReport(device);
    EndStartupPhase(&app->startup, "device");

    const Settings& settings = *startup.settings;
    vesk_create_context_info_t info = {};
    info.frame_graph_allocation_size = kEditorFrameGraphMemory;
    // The stored geometry, fitted to the work area of the monitor it is on: a window kept from a
    // larger screen opens whole, not cut off at the right and the bottom.
    ScreenRect stored;
    stored.x = SettingInt(settings, "window_x");
    stored.y = SettingInt(settings, "window_y");
    stored.width = SettingInt(settings, "window_width");
    stored.height = SettingInt(settings, "window_height");
    const ScreenRect work_area = WorkAreaForWindow(stored);
    // Inside a known work area the window opens where it closed (the fit keeps it whole there); only
    // where no monitor is known is its top kept below the lowest y, so it is not off the screen.
    const bool area_known = work_area.width > 0 && work_area.height > 0;
    const int32_t lowest_y = area_known ? work_area.y : kLowestWindowY;
    if (!area_known) stored.y = std::max(stored.y, kLowestWindowY);
    const ScreenRect fitted = FitWindowToWorkArea(stored, work_area, FrameExtents(), lowest_y);
    info.window_width = (uint32_t)fitted.width;
    info.window_height = (uint32_t)fitted.height;
    info.screen_width = info.window_width;
    info.screen_height = info.window_height;
    info.window_x = fitted.x;
    info.window_y = fitted.y;
    if (SettingBool(settings, "sync_refresh_rate")) info.flags |= vesk_context_info_flag_vsync;
    info.flags |= launch.context_flags;
    vyr_str_t<64> title;
    title.Setf(kWindowTitleFormat, vyrStringVersion);
    info.title = title.c_str();
    vesk_implglfw_CreateWindow(&app->window_data, info.window_x, info.window_y, (int32_t)info.window_width,
                               (int32_t)info.window_height, SettingBool(settings, "window_maximised"), info.title);
    GLFWwindow* window = (GLFWwindow*)app->window_data.window;
    if (!SettingBool(settings, "window_maximised")) RefitFramedWindow(window, fitted, work_area, lowest_y);
    vesk_context_t* context = window ? vesk_CreateContext(device, &app->window_data, &info) : nullptr;
    if (!context) {
        // No window or no swapchain for it: said as for a missing GPU, with nothing left running.
        if (window) glfwDestroyWindow(window);
        vesk_DestroyDevice(device);
        glfwTerminate();
        return refuse_start(startup, kNoGpuMessage, app->base_folder);
    }
    app->context = context;
    EndStartupPhase(&app->startup, "window");

    vyr_BeginVyrelight(vyr_GetDefaultThreadCount(), 0, nullptr);
    app->main_thread_id = pthread_self();
    EndStartupPhase(&app->startup, "workers");
    app->sample_library_path = FindSampleLibrary(launch.executable_folder);
    if (launch.argc > 1 && launch.argv && launch.argv[1] && launch.argv[1][0]) app->startup_load_path = launch.argv[1];
    app->frame_hook = launch.frame_hook;
    app->interface_hook = launch.interface_hook;
    app->frame_hook_user = launch.frame_hook_user;
    app->keep_drawing = launch.keep_drawing;
    Init(editor);
    print_memory_budget(device);
    MainLoop(editor);
    if (launch.before_shutdown) launch.before_shutdown(launch.frame_hook_user);
    shut_down(startup, editor, window);
    return kExitOk;
}

} // namespace vyr_editor
