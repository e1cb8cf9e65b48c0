// The editor's initialisation: run once by start-up, after the settings are loaded and the device,
// the main window with its context and the particle library's workers exist.
#include "app/app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "app/composition.h"
#include "app/gui_platform.h"
#include "app/program.h"
#include "editor.h"
#include "viewport/preview_window.h"
#include "interface/icons.h"
#include "library/library_context.h"
#include "panes/dock_host.h"
#include "platform/user_data.h"
#include "app/view_settings.h"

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

// Says in the window which of the editor's folders cannot be written, why, and what is lost with it.
static void announce_folder_problems(Editor* editor) {
    for (const FolderProblem& problem : editor->app.folder_problems) {
        printf("%s: %s (%s)\n", kFoldersNotWritableTitle, problem.folder.c_str(), problem.reason.c_str());
        AddNotification(&editor->notifications, kFolderNoticeMs, kIconWarning, kFoldersNotWritableTitle, kFolderNotWritableText,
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
static void bring_up_gui(Editor* editor) {
    App* app = &editor->app;
    vesk_imgui_Initialise(app->context, &app->imgui);
    // The GUI never reads or writes its settings file itself: the interface frame reads it and writes
    // it through the safe save, as shutdown does (window_layouts.h).
    ImGui::GetIO().IniFilename = nullptr;
    WatchWindowEvents((GLFWwindow*)vesk_Window(app->context)); // the GUI's callbacks pass events on to these
    if (InstallGuiPlatform(&app->gui_platform, (GLFWwindow*)vesk_Window(app->context))) app->platform_new_frame = InstalledGuiPlatformNewFrame;
    HoldMainWindowKeyEvents(app, (GLFWwindow*)vesk_Window(app->context)); // in front of the GUI's key callback
    InstallPaneSettings(&editor->panes); // before the settings file is first read by NewFrame
}

// A first run with no last library to open opens the sample library, its first effect edited: the
// user's own copy in the data folder (made now when there is none), which no rebuild replaces. The
// notice and the console say where it is.
static bool open_sample_library(Editor* editor) {
    if (!editor->window_layouts.is_first_run || editor->app.sample_library_path.empty()) return false;
    std::string path;
    const std::string data_folder = UserDataFolder();
    const UserSamplesResult copied = PrepareUserSampleLibrary(editor->app.sample_library_path, data_folder, &path);
    Notifications* notifications = &editor->notifications;
    if (copied == UserSamples_Failed) {
        printf("Sample library: could not copy it into \"%s\"; opening the build's copy \"%s\"\n", data_folder.c_str(), path.c_str());
        AddNotification(notifications, kSampleNoticeMs, kIconWarning, kSamplesNotCopiedTitle, kSamplesNotCopiedText, data_folder.c_str());
    } else {
        printf("Sample library: %s\n", path.c_str());
        AddNotification(notifications, kSampleNoticeMs, kIconFileNotice, kSamplesTitle, kSamplesText, path.c_str());
    }
    fflush(stdout);
    editor->document.select_first_effect = true;
    QueueFileOperation(&editor->jobs, vyrFileOp_Open, path.c_str(), kLoadingLibraryMessage);
    return true;
}

// The recovery file of a run that did not quit cleanly is offered only while it holds work newer
// than the library it stands for; true when its load was queued. One the library was saved over
// since is no longer offered: it stays where it is, and a notice says so.
static bool queue_recovery(Editor* editor) {
    Settings* settings = &editor->settings;
    const std::string recovery = SettingText(*settings, "autorecovery_file");
    const std::string recovers = SettingText(*settings, "autorecovery_library");
    if (!SettingBool(*settings, "try_autorecover") || recovery.empty()) return false;
    if (RecoveryFileIsNewer(recovery.c_str(), recovers.c_str())) {
        editor->jobs.recovery_library = recovers;
        if (editor->document.library) editor->document.library->file_path.SetText("");
        QueueFileOperation(&editor->jobs, vyrFileOp_Recover, recovery.c_str(), kRecoverMessage);
        return true;
    }
    vyr_AddDataBool(&settings->config, "try_autorecover", false);
    std::error_code error;
    if (std::filesystem::exists(recovery, error))
        AddNotification(&editor->notifications, kIconFileNotice, kOlderRecoveryTitle, kOlderRecoveryText, recovery.c_str(), recovers.c_str());
    printf("Recovery file not loaded: %s\n", recovery.c_str());
    fflush(stdout);
    return false;
}

void QueueStartupLoad(Editor* editor) {
    const Settings& settings = editor->settings;
    vyr_library_s* library = editor->document.library;
    Jobs* jobs = &editor->jobs;
    const char* last = SettingText(settings, "load_last_file_path");
    const std::string& named = editor->app.startup_load_path;
    if (queue_recovery(editor)) {
        return;
    } else if (!named.empty()) {
        QueueFileOperation(jobs, vyrFileOp_Open, named.c_str(), kLoadingLibraryMessage);
    } else if (SettingBool(settings, "load_last_file") && last[0]) {
        // The last library may be gone (moved, deleted, or never made: the default on a first run).
        // That is no error: the editor goes on with the new library, and says so but on a first run.
        std::error_code error;
        if (!std::filesystem::exists(last, error)) {
            if (open_sample_library(editor)) return;
            if (!editor->window_layouts.is_first_run)
                AddNotification(&editor->notifications, kIconFileNotice, kLastLibraryMissingTitle, kLastLibraryMissingText, last);
            return;
        }
        if (library) library->file_path.SetText(last);
        QueueFileOperation(jobs, vyrFileOp_Open, last, kLoadingLibraryMessage);
    } else {
        open_sample_library(editor);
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

void Init(Editor* editor) {
    App* app = &editor->app;
    Settings* settings = &editor->settings;
    GLFWwindow* window = (GLFWwindow*)vesk_Window(app->context);
    editor->jobs.library_loading.exchange(false);
    editor->jobs.quit_requested.exchange(false);
    LoadLayouts(&editor->window_layouts);
    glfwSetWindowCloseCallback(window, QuitIntercept);
    KeepWindowSizeCallback(glfwSetWindowSizeCallback(window, ResizeCallback));
    editor->jobs.recovery_timer = app->clock_ms();
    editor->jobs.recovery_interval_ms = RecoveryIntervalMs(*settings);
    InitNameTables(&editor->names);
    InitEasingCurves(&editor->names);
    InitGraphTables(&editor->graph_tables);
    LoadToolTips(&editor->ui.tooltips);
    SetupGraphs(&editor->curves.graph_slots);
    AddAllProperties(&editor->properties);
    LoadPropertyConditionTypes(&editor->properties);
    LoadPropertyMaps(&editor->properties);
    CreatePresetGadients(&editor->colours);
    app->frame_clock = FrameClock();
    EndStartupPhase(&app->startup, "tables");
    editor->preview.preview_stage = create_stage(kPreviewStageParticles, kPreviewStageGpuParticles, 1);
    editor->preview.preset_stage = create_stage(0, 0, 0);
    EndStartupPhase(&app->startup, "stages");
    ConfigureRenderResources(&editor->preview, app->context);
    UseGlfwCursorLock(&editor->preview.canvas.cursor_lock);
    // A drag's pointer put back is a move the GUI's platform layer keeps, as no event reports it.
    editor->preview.canvas.cursor_lock.move_cursor_by = GuiPlatformMoveCursorBy;
    EndStartupPhase(&app->startup, "render resources");
    bring_up_gui(editor);
    EndStartupPhase(&app->startup, "gui");
    ConfigurePreviewPipelines(&editor->preview.render.pipelines, app->device, app->imgui.pipeline_template);
    CreateWidgetBuffers(&editor->preview.render.widgets, app->device);
    EndStartupPhase(&app->startup, "preview pipelines");
    ResizeFonts(ViewContextOf(editor)); // the style and the scale too; a missing font is logged and stood in for
    EndStartupPhase(&app->startup, "fonts");
    editor->selection.path_mode = vyr_editor_path_mode_none;
    check_background_image(settings);
    MenuNew(LibraryFilesContextOf(editor));
    announce_folder_problems(editor);
    CheckForCrashReportAtStartup(&editor->crash, settings, app->base_folder);
    QueueStartupLoad(editor);
    EndStartupPhase(&app->startup, "new library");
    LoadPresetEffects(LibraryContextOf(editor)); // without the entry the preset menus are empty
    EndStartupPhase(&app->startup, "presets");
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) vyr_AddDataBool(&settings->config, "window_maximised", true);
    // On every start; a failure to write is not fatal, but it is said (once: a folder already said so).
    if (!SaveConfig(settings) && app->folder_problems.empty())
        AddNotification(&editor->notifications, kFolderNoticeMs, kIconWarning, kFoldersNotWritableTitle, kSettingsNotSavedText,
                        settings->config_file_path.c_str());
    SetUpdateFrequency(&app->update_rate, ClampUpdatesPerSecond(SettingFloat(*settings, "updates_per_second")));
    LoadViewSettings(ViewContextOf(editor));
    editor->preview.canvas.mouse_sensitivity = SettingFloat(*settings, "camera_mouse_sensitivity");
    LoadHelpFiles(&editor->help);
    LoadAboutPage(&editor->help);
    if (SettingBool(*settings, "show_about_at_start")) editor->help.show_about_window = true;
    app->last_frame_us = vesk_Microsecs();
    EndStartupPhase(&app->startup, "help and settings");
}

} // namespace vyr_editor
