// The editor's initialisation: run once by start-up, after the settings are loaded and the device,
// the main window with its context and the particle library's workers exist.
#include "app/app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "app/gui_platform.h"
#include "app/orchestrator_contexts.h"
#include "app/program.h"
#include "app/view_settings.h"
#include "colours/colours.h"
#include "curves/curves.h"
#include "document/document.h"
#include "document/graph_tables.h"
#include "document/history.h"
#include "help/help.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/name_tables.h"
#include "interface/notifications.h"
#include "interface/settings_notices.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_context.h"
#include "panes/dock_host.h"
#include "platform/crash_reports.h"
#include "platform/user_data.h"
#include "preview/preview.h"
#include "properties/properties.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "viewport/preview_window.h"

namespace vyr_editor {

constexpr const char* kRecoverMessage = "Trying to recover last open file...";
constexpr const char* kOlderRecoveryTitle = "Recovery file not loaded";
constexpr const char* kOlderRecoveryText = "The recovery file \"%s\" is older than the last save of \"%s\", so the library was opened "
                                           "as saved. The recovery file is left where it is.";
constexpr const char* kLastLibraryMissingTitle = "Library not found";
constexpr const char* kLastLibraryMissingText = "The last library \"%s\" is not there any more; a new library was started.";
constexpr uint32_t kSampleNoticeMs = 12000; // the sample library's notice stays this much longer
constexpr const char* kSamplesTitle = "Sample library";
constexpr const char* kSamplesText = "Your copy of the sample library is in \"%s\". File > Save keeps your changes there.";
constexpr const char* kSamplesNotCopiedTitle = "Sample library not copied";
constexpr const char* kSamplesNotCopiedText = "The sample library could not be copied into \"%s\". The build's own copy is open, "
                                              "and a rebuild replaces it: use File > Save As to keep your changes.";

constexpr uint32_t kFolderNoticeMs = 30000; // a folder that cannot be written is said for this much longer
constexpr const char* kSettingsNotSavedText = "The settings could not be saved to \"%s\": they will not be kept after the editor closes.";

// Says in the window and on the console where the editor keeps what no HOME or XDG variable found
// a place for: the working folder.
static void announce_folder_fallbacks(const InitContext& context) {
    for (const FolderFallback& fallback : context.app->folder_fallbacks) {
        printf("%s: %s (%s)\n", kNoUserFolderTitle, fallback.folder.c_str(), fallback.holds);
        AddNotification(context.notifications, kFolderNoticeMs, kIconWarning, kNoUserFolderTitle, kNoUserFolderText, fallback.variables,
                        fallback.holds, fallback.folder.c_str());
    }
    fflush(stdout);
}

// Says in the window which of the editor's folders cannot be written, why, and what is lost with it.
static void announce_folder_problems(const InitContext& context) {
    for (const FolderProblem& problem : context.app->folder_problems) {
        printf("%s: %s (%s)\n", kFoldersNotWritableTitle, problem.folder.c_str(), problem.reason.c_str());
        AddNotification(context.notifications, kFolderNoticeMs, kIconWarning, kFoldersNotWritableTitle, kFolderNotWritableText,
                        problem.folder.c_str(), problem.reason.c_str(), problem.holds);
    }
    fflush(stdout);
}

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

// The GUI on the renderer, its input from the main window and the pane layer's settings section.
static void bring_up_gui(const InitContext& context) {
    App* app = context.app;
    vesk_imgui_Initialise(app->context, &app->imgui);
    // The GUI never reads or writes its settings file itself: the interface frame reads it and writes
    // it through the safe save, as shutdown does (window_layouts.h).
    ImGui::GetIO().IniFilename = nullptr;
    WatchWindowEvents(app, (GLFWwindow*)vesk_Window(app->context)); // the GUI's callbacks pass events on to these
    if (InstallGuiPlatform(&app->gui_platform, (GLFWwindow*)vesk_Window(app->context))) app->platform_new_frame = InstalledGuiPlatformNewFrame;
    HoldMainWindowKeyEvents(app, (GLFWwindow*)vesk_Window(app->context)); // in front of the GUI's key callback
    InstallPaneSettings(context.panes); // before the settings file is first read by NewFrame
}

// A first run with no last library to open opens the sample library, its first effect edited: the
// user's own copy in the data folder (made now when there is none), which no rebuild replaces. The
// notice and the console say where it is.
static bool open_sample_library(const InitContext& context) {
    if (!context.window_layouts->is_first_run || context.app->sample_library_path.empty()) return false;
    std::string path;
    const std::string data_folder = UserDataFolder();
    const UserSamplesResult copied = PrepareUserSampleLibrary(context.app->sample_library_path, data_folder, &path);
    Notifications* notifications = context.notifications;
    if (copied == UserSamples_Failed) {
        printf("Sample library: could not copy it into \"%s\"; opening the build's copy \"%s\"\n", data_folder.c_str(), path.c_str());
        AddNotification(notifications, kSampleNoticeMs, kIconWarning, kSamplesNotCopiedTitle, kSamplesNotCopiedText, data_folder.c_str());
    } else {
        printf("Sample library: %s\n", path.c_str());
        AddNotification(notifications, kSampleNoticeMs, kIconFileNotice, kSamplesTitle, kSamplesText, path.c_str());
    }
    fflush(stdout);
    context.document->select_first_effect = true;
    QueueFileOperation(context.jobs, vyrFileOp_Open, path.c_str(), kLoadingLibraryMessage);
    return true;
}

// The recovery file of a run that did not quit cleanly is offered only while it holds work newer
// than the library it stands for; true when its load was queued. One the library was saved over
// since is no longer offered: it stays where it is, and a notice says so.
static bool queue_recovery(const InitContext& context) {
    Settings* settings = context.settings;
    const std::string recovery = SettingText(*settings, "autorecovery_file");
    const std::string recovers = SettingText(*settings, "autorecovery_library");
    if (!SettingBool(*settings, "try_autorecover") || recovery.empty()) return false;
    if (RecoveryFileIsNewer(recovery.c_str(), recovers.c_str())) {
        context.jobs->recovery_library = recovers;
        if (context.document->library) context.document->library->file_path.SetText("");
        QueueFileOperation(context.jobs, vyrFileOp_Recover, recovery.c_str(), kRecoverMessage);
        return true;
    }
    vyr_AddDataBool(&settings->config, "try_autorecover", false);
    std::error_code error;
    if (std::filesystem::exists(recovery, error))
        AddNotification(context.notifications, kIconFileNotice, kOlderRecoveryTitle, kOlderRecoveryText, recovery.c_str(), recovers.c_str());
    printf("Recovery file not loaded: %s\n", recovery.c_str());
    fflush(stdout);
    return false;
}

// Whether `last` is the last library's default, a library no one made: "Effects.vyr" in the base
// folder, or bare (it is registered before the base folder is known).
static bool is_default_last_library(const std::string& last, const std::string& base_folder) {
    return last == kDefaultLibraryFile || last == base_folder + kDefaultLibraryFile;
}

void QueueStartupLoad(const InitContext& context) {
    const Settings& settings = *context.settings;
    vyr_library_s* library = context.document->library;
    Jobs* jobs = context.jobs;
    const char* last = SettingText(settings, "load_last_file_path");
    const std::string& named = context.app->startup_load_path;
    if (queue_recovery(context)) {
        return;
    } else if (!named.empty()) {
        QueueFileOperation(jobs, vyrFileOp_Open, named.c_str(), kLoadingLibraryMessage);
    } else if (SettingBool(settings, "load_last_file") && last[0]) {
        // The last library may be gone (moved, deleted, or never made: the default on a first run).
        // That is no error: the editor goes on with the new library, and says so but on a first run.
        std::error_code error;
        if (!std::filesystem::exists(last, error)) {
            if (open_sample_library(context)) return;
            if (!context.window_layouts->is_first_run && !is_default_last_library(last, context.app->base_folder))
                AddNotification(context.notifications, kIconFileNotice, kLastLibraryMissingTitle, kLastLibraryMissingText, last);
            return;
        }
        if (library) library->file_path.SetText(last);
        QueueFileOperation(jobs, vyrFileOp_Open, last, kLoadingLibraryMessage);
    } else {
        open_sample_library(context);
    }
}

// A background image that cannot be opened is switched off.
static void check_background_image(Settings* settings) {
    const char* background = SettingText(*settings, "background_image");
    if (!background[0]) return;
    if (FILE* file = fopen(background, "r")) fclose(file);
    else vyr_AddDataBool(&settings->config, "use_background_image", false);
}

bool CheckForCrashReportAtStartup(CrashReports* crash, Settings* settings, const std::string& base_folder) {
    std::string last_seen = vyr_GetDataText(&settings->config, kLastCrashReportSeenKey);
    if (!CheckForCrashReport(crash, base_folder, &last_seen)) return false;
    vyr_AddDataText(&settings->config, kLastCrashReportSeenKey, last_seen.c_str());
    SaveConfig(settings);
    return true;
}

void Init(const InitContext& context) {
    App* app = context.app;
    Settings* settings = context.settings;
    GLFWwindow* window = (GLFWwindow*)vesk_Window(app->context);
    context.jobs->library_loading.exchange(false);
    context.jobs->quit_requested.exchange(false);
    LoadLayouts(context.window_layouts);
    glfwSetWindowCloseCallback(window, QuitIntercept);
    KeepWindowSizeCallback(glfwSetWindowSizeCallback(window, ResizeCallback));
    context.jobs->recovery_timer = app->clock_ms();
    context.jobs->recovery_interval_ms = RecoveryIntervalMs(*settings);
    InitNameTables(context.names);
    InitEasingCurves(context.names);
    InitGraphTables(context.graph_tables);
    LoadToolTips(&context.ui->tooltips);
    SetupGraphs(&context.curves->graph_slots);
    AddAllProperties(context.properties);
    LoadPropertyConditionTypes(context.properties);
    LoadPropertyMaps(context.properties);
    CreatePresetGadients(context.colours);
    app->frame_clock = FrameClock();
    EndStartupPhase(&app->startup, "tables");
    context.preview->preview_stage = create_stage(kPreviewStageParticles, kPreviewStageGpuParticles, 1);
    context.preview->preset_stage = create_stage(0, 0, 0);
    EndStartupPhase(&app->startup, "stages");
    ConfigureRenderResources(context.preview, app->context);
    UseGlfwCursorLock(&context.preview->canvas.cursor_lock);
    // A drag's pointer put back is a move the GUI's platform layer keeps, as no event reports it.
    context.preview->canvas.cursor_lock.move_cursor_by = GuiPlatformMoveCursorBy;
    EndStartupPhase(&app->startup, "render resources");
    bring_up_gui(context);
    EndStartupPhase(&app->startup, "gui");
    ConfigurePreviewPipelines(&context.preview->render.pipelines, app->device, app->imgui.pipeline_template);
    CreateWidgetBuffers(&context.preview->render.widgets, app->device);
    EndStartupPhase(&app->startup, "preview pipelines");
    ResizeFonts(context.view); // the style and the scale too; a missing font is logged and stood in for
    EndStartupPhase(&app->startup, "fonts");
    context.selection->path_mode = vyr_editor_path_mode_none;
    check_background_image(settings);
    MenuNew(context.files);
    announce_folder_fallbacks(context);
    announce_folder_problems(context);
    AnnounceDamagedFiles(context.notifications, &settings->damaged_files);
    AnnounceDamagedFiles(context.notifications, &context.window_layouts->damaged_files);
    CheckForCrashReportAtStartup(context.crash, settings, app->base_folder);
    QueueStartupLoad(context);
    EndStartupPhase(&app->startup, "new library");
    LoadPresetEffects(context.library); // without the entry the preset menus are empty
    EndStartupPhase(&app->startup, "presets");
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) vyr_AddDataBool(&settings->config, "window_maximised", true);
    // On every start; a failure to write is not fatal, but it is said (once: a folder already said so).
    if (!SaveConfig(settings) && app->folder_problems.empty() && !settings->keep_file_unwritten)
        AddNotification(context.notifications, kFolderNoticeMs, kIconWarning, kFoldersNotWritableTitle, kSettingsNotSavedText,
                        settings->config_file_path.c_str());
    SetUpdateFrequency(&app->update_rate, ClampUpdatesPerSecond(SettingFloat(*settings, "updates_per_second")));
    LoadViewSettings(context.view);
    context.preview->canvas.mouse_sensitivity = SettingFloat(*settings, "camera_mouse_sensitivity");
    LoadHelpFiles(context.help);
    LoadAboutPage(context.help);
    if (SettingBool(*settings, "show_about_at_start")) context.help->show_about_window = true;
    app->last_frame_us = vesk_Microsecs();
    EndStartupPhase(&app->startup, "help and settings");
}

} // namespace vyr_editor
