// The interface frame: one whole Dear ImGui frame of the editor, built once per update tick. The
// order is binding: deferred work before any window reads library data, then the host area, the
// menu bar, the panes, the bars and the modals, the postponed quit, the recovery-save check.
#include "app/interface_frame.h"

#include <math.h>
#include <string.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/confirm_save.h"
#include "app/orchestrator_contexts.h"
#include "app/pane_table.h"
#include "export/sprite_export.h"
#include "gizmos/gizmos.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "platform/crash_reports.h"
#include "preview/preview.h"
#include "properties/properties.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "interface/interface.h"
#include "help/help.h"
#include "interface/crash_notice.h"
#include "interface/settings_notices.h"
#include "library/library_context.h"
#include "panes/dock_host.h"
#include "shapes/shape_conversions.h"
#include "shapes/shape_names.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr float kToolBarSpan = 38.0f;   // the tool bar and its gap above the host area, times ui_scale
constexpr float kBarsSpan = 76.0f;      // the tool bar and the status bar together, times ui_scale
constexpr const char* kHelpWindow = "Help";
constexpr float kHelpNarrowest = 300.0f; // the Help window beside the notifications, times the interface scale
constexpr float kHelpShortest = 160.0f;
// Windows that can first appear while a modal opens in the same frame (the start-up load's "File"
// modal): taking the focus then trips Dear ImGui 1.86's modal ordering (a modal in its first frame
// is the top one but cannot block yet), so they appear without taking the focus.
constexpr ImGuiWindowFlags kLateWindowFlags = ImGuiWindowFlags_NoFocusOnAppearing;

// The GUI's display follows the main window's swapchain; tests without a renderer set it themselves.
static void set_display_size(const App& app) {
    if (!app.context) return;
    ImGui::GetIO().DisplaySize = ImVec2(vesk_ScreenWidthf(app.context), vesk_ScreenHeightf(app.context));
}

// The pane layer's host area: the main window's work area between the tool bar and the status bar.
static void begin_host_area(PaneLayer* panes, const Interface& ui) {
    const float s = ui.ui_scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 pos(viewport->WorkPos.x, kToolBarSpan * s + ui.menu_bar_height);
    const ImVec2 size(viewport->WorkSize.x, viewport->WorkSize.y - kBarsSpan * s);
    BeginDockHost(panes, pos, size, s);
}

constexpr const char* kMainPanesOutOfPlace = "placed the Library, the Preview or the Properties window in none of the window's areas";
constexpr const char* kDefaultLayoutInUse = "the default window layout";
constexpr const char* kReadLayoutInUse = "the window layout read from it";

// The GUI's settings file is read when the GUI's first frame would have read it (the GUI itself never
// touches the file). One that could not be read whole is kept aside; one whose layout leaves a main
// window out of the areas gives way to the default layout (the first), applied in this same frame.
static void load_gui_settings(const FrameContext& context) {
    WindowLayouts* layouts = context.window_layouts;
    const GuiSettingsFile read = LoadGuiSettings(layouts);
    if (read == GuiSettings_Missing) return;
    const bool placed = MainPanesPlaced(&context.panes->tree);
    if (placed && read == GuiSettings_Read) return;
    if (!placed && layouts->layouts.size() > 0) layouts->pending_layout = vyr_str_t<64>(layouts->layouts.data[0].name.c_str());
    const bool default_in_use = !placed && layouts->pending_layout.length > 0;
    KeepGuiSettingsAside(layouts, placed ? kUnreadableWhole : kMainPanesOutOfPlace, default_in_use ? kDefaultLayoutInUse : kReadLayoutInUse);
    AnnounceDamagedFiles(context.notifications, &layouts->damaged_files);
}

// What the property rows and the windows report is gathered afresh by this frame.
static void clear_frame_reports(Gizmos* gizmos, Preview* preview) {
    gizmos->hints.show_emission_direction_widget = false;
    gizmos->hints.show_emitter_area_widget = false;
    gizmos->show_emission_steps = false;
    gizmos->show_emission_area = false;
    gizmos->hints.active_force_index = kNoForce;
    preview->canvas.shape_preview.ready = false; // a gradient editor drawn this frame names its shape again
}

// The library's two panes; the import library's while an import is open, brought forward once
// when the import asks for it.
static void draw_library_panes(const FrameContext& context, Editor* editor) {
    DrawPane(editor, Pane_Library);
    LibraryPane* pane = context.library_pane;
    if (pane->import_window_open) DrawPane(editor, Pane_Import);
    if (pane->focus_import_window) {
        pane->focus_import_window = false;
        FocusPaneWindow(context.panes, kPaneTitles[Pane_Import]);
    }
}

// The panes whose visibility drives the preview report it.
static void draw_preview_panes(const FrameContext& context, Editor* editor) {
    Preview* preview = context.preview;
    if (DrawPane(editor, Pane_Export)) preview->animation_visible = true;
    if (DrawPane(editor, Pane_Preview)) preview->preview_visible = true;
}

// Whether the Help window is still where it was put last: not moved or resized since.
static bool help_where_put(const Help& help) {
    const ImGuiWindow* window = ImGui::FindWindowByName(kHelpWindow);
    if (!window) return true;
    const float* r = help.help_rect;
    return fabsf(window->Pos.x - r[0]) < 1.0f && fabsf(window->Pos.y - r[1]) < 1.0f && fabsf(window->SizeFull.x - r[2]) < 1.0f &&
           fabsf(window->SizeFull.y - r[3]) < 1.0f;
}

// The help window follows the setting "show_help_window": its close button turns the setting off.
// Each time it opens it covers the Properties window's area, so the preview stays in view (where
// the layout has no such area, it opens where its settings put it); while it stays there it gives
// the notifications standing over that area their room (shorter, or else narrower), so that they
// cover none of its text.
static void draw_help_window(const HelpContext& context) {
    Help* help = context.help;
    Settings* settings = context.settings;
    const uint32_t index = settings->config.GetIndex("show_help_window");
    if (index == VYR_NONE || !settings->config.data[index].flag_value) {
        help->help_placed = help->help_follows = false;
        return;
    }
    PaneRect area = {};
    const bool beside = PaneAreaBeside(context.panes, kPaneTitles[Pane_Properties], kPaneTitles[Pane_Preview], &area);
    if (!help->help_placed && beside) help->help_placed = help->help_follows = true;
    else if (help->help_follows && !help_where_put(*help)) help->help_follows = false; // the designer moved or resized it
    if (help->help_follows && beside) {
        const float s = context.ui->ui_scale;
        LeaveRoomForNotifications(NotificationsRoom(context.notifications), ImGui::GetStyle().ItemSpacing.y, kHelpNarrowest * s,
                                  kHelpShortest * s, &area.x, &area.y, &area.w, &area.h);
        const float put[4] = {floorf(area.x), floorf(area.y), floorf(area.w), floorf(area.h)};
        ImGui::SetNextWindowPos(ImVec2(put[0], put[1]), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(put[2], put[3]), ImGuiCond_Always);
        memcpy(help->help_rect, put, sizeof put);
    }
    bool open = true;
    if (ImGui::Begin(kHelpWindow, &open, kLateWindowFlags)) {
        DrawHelp(context); // ends the window
    } else {
        ImGui::End();
    }
    if (!open) vyr_AddDataBool(&settings->config, "show_help_window", false);
}

// A quit that waited for background work is carried out in the first frame in which none runs.
static void carry_out_postponed_quit(const FrameContext& context, Editor* editor) {
    Jobs& jobs = *context.jobs;
    if (!jobs.quit_requested.load() || BackgroundWorkRunning(jobs)) return;
    if (jobs.quit_requested.exchange(false)) RequestClose(editor);
}

// The values the debug window lists of this frame.
static void record_debug_values(Interface* ui, const Preview& preview) {
    SetDebugValue(ui, "Camera Ray X", preview.camera_last_ray[0]);
    SetDebugValue(ui, "Camera Ray Y", preview.camera_last_ray[1]);
    SetDebugValue(ui, "Camera Ray Z", preview.camera_last_ray[2]);
    SetDebugValue(ui, "Preview Position X", preview.effect_position.x);
    SetDebugValue(ui, "Preview Position Y", preview.effect_position.y);
    SetDebugValue(ui, "Preview Position Z", preview.effect_position.z);
}

void DrawUI(const FrameContext& context, Editor* editor) {
    Interface* ui = context.ui;
    Preview* preview = context.preview;
    App* app = context.app;
    BeginKeyFrame(&app->key_events); // held key events of the keys this frame has not seen change
    if (app->platform_new_frame) app->platform_new_frame();
    // Widgets, drops and replays write descriptor and library records that the stage's update
    // thread reads while it ticks: the frame starts once that thread is idle.
    WaitForPreviewStage(preview);
    ProcessRequests(editor);
    ShapeContext shapes = context.shapes;
    RemoveShapesMarkedForDeletion(shapes); // before anything draws the shapes or their emitters
    LibraryContext library = context.library;
    MoveThings(library); // the tree tasks queued last frame, before the tree is drawn again
    // A reload changes the library: it waits while a file operation's thread may read it.
    if (!context.jobs->file_op_pending) ReloadQueuedShapes(context.files);
    ProcessShapeConversions(shapes); // conversions asked for last frame started, finished jobs applied
    AnnounceCrashReport(context.crash, context.notifications, crash_notice_last_run, context.jobs->file_op_pending);
    if (!ImGui::GetCurrentContext()->SettingsLoaded) load_gui_settings(context);
    // A layout also places the floating windows: the start-up windows are put beside the preview again.
    if (context.window_layouts->pending_layout.length) context.help->help_placed = context.help->about_placed = false;
    ApplyPendingLayout(context.window_layouts);
    set_display_size(*app);
    // Escape's request to close popups is seen by the popups of its own frame (those drawn after the
    // key was read) and of the next (those drawn before); with no popup left to take it, it goes,
    // or the next popup to open would close at once and the editor would never rest.
    if (ui->close_popups_requested && ui->close_popups_seen) ui->close_popups_requested = false;
    ui->close_popups_seen = ui->close_popups_requested;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    SetDebugValue(ui, "Mouse Win X", mouse.x);
    SetDebugValue(ui, "Mouse Win Y", mouse.y);
    ImGui::NewFrame();
    SwallowCursorWarp(&preview->canvas.cursor_lock); // a warp of the cursor mode's change is no motion
    TakeDragMotion(&preview->canvas.cursor_lock);    // a drag widget reads what the pointer travelled
    clear_frame_reports(context.gizmos, preview);

    begin_host_area(context.panes, *ui);
    MainMenuBar(editor);
    // While a recording runs its thread records the exported effect: no shortcut may free it.
    if (!context.sprite_export->recording_busy.load()) {
        HandlekeyboardShortcuts(editor);
        HandleKeyNavigation(library);
    }
    DrawPane(editor, Pane_Graphs);
    draw_library_panes(context, editor);
    preview->playback_visible = false;
    preview->preview_visible = false;
    preview->animation_visible = false;
    preview->animation_playing = false;
    preview->playback_playing = false;
    DrawMenuBar(editor);
    DrawStatusBar(editor);
    DrawNotifications(context.notifications, *ui, *context.crash, PropertyNotificationActions(context.properties));
    draw_preview_panes(context, editor);
    DrawPane(editor, Pane_Properties);
    DrawPane(editor, Pane_Shapes);
    DrawPane(editor, Pane_History);
    if (!ui->properties_focused) {
        ui->properties_focused = true;
        FocusPaneWindow(context.panes, kPaneTitles[Pane_Properties]);
    }
    DrawFileModal(editor);
    DrawShapeModals(shapes);
    DrawRecordSpritesModal(context.sprite_export, context.jobs, preview->preview_stage);
    carry_out_postponed_quit(context, editor);
    DrawConfirmSaveModal(editor);
    DrawUnloadedSaveModal(editor);
    DrawErrorHappenedModal(ui);
    DrawPleaseWaitModal(ui);
    const HelpContext& help = context.help_windows;
    draw_help_window(help);
    DrawInsights(help);
    DrawNotes(help);
    DrawAbout(help);
    PreviewListenerContext listener = context.listener;
    listener.update_interval_ms = app->update_rate.update_interval_ms; // as the Settings menu left it this frame
    DrainEditQueue(listener); // the frame's edits reach the preview stage before it ticks again
    record_debug_values(ui, *preview);
    MaybeSaveRecoveryFile(editor);
    EndDockHost();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    PaintUncovered(context.panes, viewport->Pos, viewport->Size);
    ImGui::EndFrame();
    UpdateDragCursorLock(&preview->canvas.cursor_lock, app->context ? vesk_Window(app->context) : nullptr);
    ImGui::Render();
    SaveGuiSettingsWhenDue(context.window_layouts);

    // The window of the current preview mode comes forward when it did not draw while an effect is edited.
    if (context.selection->edited_effect && !preview->preview_visible && !preview->animation_visible && !preview->playback_visible) {
        if (preview->preview_mode == PreviewMode_Live) FocusPaneWindow(context.panes, kPaneTitles[Pane_Preview]);
        if (preview->preview_mode == PreviewMode_SpriteSheet) FocusPaneWindow(context.panes, kPaneTitles[Pane_Export]);
    }
}

} // namespace vyr_editor
