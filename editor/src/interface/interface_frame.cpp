// The interface frame: one whole Dear ImGui frame of the editor, built once per update tick. The
// order is binding: deferred work before any window reads library data, then the host area, the
// menu bar, the windows, the bars and the modals, the postponed quit, the recovery-save check.
#include <imgui.h>

#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

constexpr float kToolBarSpan = 38.0f;   // the tool bar and its gap above the host area, times ui_scale
constexpr float kBarsSpan = 76.0f;      // the tool bar and the status bar together, times ui_scale
constexpr const char* kHelpWindow = "Help";
// Windows that can first appear while a modal opens in the same frame (the start-up load's "File"
// modal): taking the focus then trips Dear ImGui 1.86's modal ordering (a modal in its first frame
// is the top one but cannot block yet), so they appear without taking the focus.
constexpr ImGuiWindowFlags kLateWindowFlags = ImGuiWindowFlags_NoFocusOnAppearing;

void Editor::SetDebugValue(const char* name, float value) {
    DebugValue record;
    record.name = vyr_str_t<32>(name);
    record.value = value;
    debug_values.Insert(name, record);
}

// The GUI's display follows the main window's swapchain; tests without a renderer set it themselves.
static void set_display_size(Editor* e) {
    if (!e->context) return;
    vesk_context_t* context = (vesk_context_t*)e->context;
    ImGui::GetIO().DisplaySize = ImVec2(vesk_ScreenWidthf(context), vesk_ScreenHeightf(context));
}

static void begin_host_area(Editor* e) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 pos(viewport->WorkPos.x, kToolBarSpan * e->ui_scale + e->menu_bar_height);
    const ImVec2 size(viewport->WorkSize.x, viewport->WorkSize.y - kBarsSpan * e->ui_scale);
    BeginDockHost(&e->panes, pos, size, e->ui_scale);
}

// The help window follows the setting "show_help_window": its close button turns the setting off.
static void draw_help_window(Editor* e) {
    const uint32_t index = e->config.GetIndex("show_help_window");
    if (index == kNoIndexU32) return;
    vyr_data_entry_s& setting = e->config.data[index];
    if (!setting.flag_value) return;
    bool open = true;
    if (ImGui::Begin(kHelpWindow, &open, kLateWindowFlags)) {
        e->DrawHelp(); // ends the window
    } else {
        ImGui::End();
    }
    if (!open) vyr__add_data_value_bool(&e->config, "show_help_window", false);
}

// A quit that waited for background work is carried out in the first frame in which none runs.
static void carry_out_postponed_quit(Editor* e) {
    if (!e->quit_requested.load() || e->BackgroundWorkRunning()) return;
    if (e->quit_requested.exchange(false)) e->RequestClose();
}

void Editor::DrawUI() {
    if (platform_new_frame) platform_new_frame();
    ProcessRequests();
    AnnounceCrashReport(crash_notice_last_run);
    ApplyPendingLayout();
    set_display_size(this);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    SetDebugValue("Mouse Win X", mouse.x);
    SetDebugValue("Mouse Win Y", mouse.y);
    ImGui::NewFrame();
    show_emission_direction_widget = false;
    show_emitter_area_widget = false;
    active_force_index = kNoIndex;

    begin_host_area(this);
    MainMenuBar();
    HandlekeyboardShortcuts();
    graphs_window_visible = DrawGraph();
    EffectLibraries();
    DrawImportWindow();
    if (focus_import_window) {
        focus_import_window = false;
        FocusWindow("Import Library");
    }
    playback_visible = false;
    preview_visible = false;
    animation_visible = false;
    DrawMenuBar();
    DrawStatusBar();
    DrawNotifications();
    DrawSpriteSheetExporter();
    DrawPreview();
    DrawPropertyList();
    DrawShapesTab();
    DrawHistoryTab();
    if (!properties_focused) {
        properties_focused = true;
        FocusWindow("Properties");
    }
    DrawFileModal();
    carry_out_postponed_quit(this);
    DrawConfirmSaveModal();
    DrawErrorHappenedModal();
    DrawPleaseWaitModal();
    draw_help_window(this);
    DrawInsights();
    DrawNotes();
    DrawAbout();
    SetDebugValue("Camera Ray X", camera_last_ray[0]);
    SetDebugValue("Camera Ray Y", camera_last_ray[1]);
    SetDebugValue("Camera Ray Z", camera_last_ray[2]);
    SetDebugValue("Preview Position X", effect_position.x);
    SetDebugValue("Preview Position Y", effect_position.y);
    SetDebugValue("Preview Position Z", effect_position.z);
    MaybeSaveRecoveryFile();
    EndDockHost();
    ImGui::EndFrame();
    ImGui::Render();

    // The window of the current preview mode comes forward when it did not draw while an effect is edited.
    if (edited_effect && !preview_visible && !animation_visible && !playback_visible) {
        if (preview_mode == 0) FocusWindow("Preview");
        if (preview_mode == 1) FocusWindow("Export");
    }
}

} // namespace vyr_editor
