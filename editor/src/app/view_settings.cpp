// The view commands, the interface scale, the font build and the colour style (see view_settings.h).
#include "app/view_settings.h"

#include <math.h>

#include <imgui.h>

#include "curves/curves.h"
#include "interface/fonts.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "library/library.h"
#include "preview/preview.h"
#include "preview/preview_listener.h"
#include "preview/trail_mode.h"
#include "settings/settings.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

// ---- The preview's view ---------------------------------------------------------------------------

void TrailMode(const ViewContext& view) {
    // The guard comes before any write, so a refused command leaves both the stored setting and
    // the preview's own flag as they were.
    if (!BeginCommand(view.library_pane, *view.jobs, false)) return;
    // The new state is the opposite of the stored setting, not of the preview's flag, so the two
    // agree afterwards even if they had drifted apart.
    const bool on = !SettingBool(*view.settings, "preview_trail_mode");
    vyr_AddDataBool(&view.settings->config, "preview_trail_mode", on);
    view.preview->preview_trail_mode = on;
}

void SetPreviewZoom(const ViewContext& view, float zoom) {
    if (!BeginCommand(view.library_pane, *view.jobs, false)) return;
    // The zoom lives in two places: the stored one lasts, the interface's copy is the one used
    // while running. LoadViewSettings copies the first to the second, so both are written together
    // here.
    vyr_AddDataFloat(&view.settings->config, "preview_zoom", zoom);
    view.ui->view.preview_zoom = zoom;
}

// Each command names its step by position: index 3 is 1.0, hence MenuZoom100. A step put into the
// middle of kZoomSteps shifts the commands after it.
void MenuZoom25(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[0]); }
void MenuZoom50(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[1]); }
void MenuZoom75(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[2]); }
void MenuZoom100(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[3]); }
void MenuZoom150(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[4]); }
void MenuZoom200(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[5]); }
void MenuZoom300(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[6]); }
void MenuZoom400(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[7]); }
void MenuZoom500(const ViewContext& view) { SetPreviewZoom(view, kZoomSteps[8]); }

void MenuPause(const ViewContext& view) {
    if (!BeginCommand(view.library_pane, *view.jobs, false)) return;
    Preview* preview = view.preview;
    preview->paused = !preview->paused;
    // A read, not an edit: the particle count is taken now, once the stage's update thread is idle.
    WaitForPreviewStage(preview);
    // The stage may be null, so it is tested before its particles are counted. Unpausing skips the
    // notice.
    if (preview->paused && preview->preview_stage && vyr_GetParticleCount(preview->preview_stage) == 0) {
        ViewSettings* settings = &view.ui->view;
        // The key of the last notice goes in and the returned one replaces it, so the next pause
        // refers to the latest notice.
        settings->pause_notice_key = AddUniqueNotification(view.notifications, nullptr, settings->pause_notice_key, kPauseNoticeTitle,
                                                           "%s", kPauseNoticeText);
    }
}

// ---- The interface scale ----------------------------------------------------------------------------

float FontScaleStep(uint32_t step) { return (float)(10 + step) / 10.0f; }

bool FontScaleStepTicked(const Settings& settings, uint32_t step) {
    // Rounding hides the float error of the stored factor: 1.1 times 100 rounds to 110, which
    // equals (10 + 1) * 10 for step 1.
    const long percent = lroundf(SettingFloat(settings, "dpi_factor") * 100.0f);
    return percent == (long)(10 + step) * 10;
}

void MenuDPI(Settings* settings, ViewSettings* view, float scale) {
    // Stored first, because SanitiseConfig works on the settings record and not on `scale`.
    vyr_AddDataFloat(&settings->config, "dpi_factor", scale);
    SanitiseConfig(settings); // a scale the GUI cannot draw at is brought into range
    view->ui_scale_change_requested = true;
}

void DarkStyle2() {
    // The renderer's dark style is this style; it reads only the backend's GUI context.
    vesk_imgui_t backend = {};
    backend.gui_context = ImGui::GetCurrentContext();
    vesk_imgui_DarkStyle(&backend);
}

void ApplyUIScale(const ViewContext& context) {
    Interface* ui = context.ui;
    ui->menu_bar_height = 0.0f;
    ui->ui_scale = SettingFloat(*context.settings, "dpi_factor");
    // Every size starts from the library's own, so that scale changes never compound on the sizes
    // the colour style does not set.
    ImGui::GetStyle() = ImGuiStyle();
    // The colour style has to precede ScaleAllSizes, which multiplies the sizes in place: going
    // from 1.2 to 1.5 without the fresh style would end at 1.8.
    DarkStyle2();
    ImGui::GetStyle().ScaleAllSizes(ui->ui_scale);
    ImGui::GetIO().FontGlobalScale = ui->ui_scale;
    UpdateGraphDPI(context.curves, ui->ui_scale);
    UpdateNotificaitonDPI(context.notifications, ui->ui_scale);
}

void ApplyRequestedUIScale(const ViewContext& context) {
    ViewSettings* view = &context.ui->view;
    if (!view->ui_scale_change_requested) return;
    // Cleared before the work, so several requests made in one frame cost a single application.
    view->ui_scale_change_requested = false;
    ApplyUIScale(context);
}

bool ResizeFonts(const ViewContext& context) {
    Interface* ui = context.ui;
    ui->ui_scale = SettingFloat(*context.settings, "dpi_factor");
    const bool whole = BuildInterfaceFonts(&ui->fonts);
    // Taken again after the build, since the build fills the record that this font is copied from.
    ui->bold_font = ui->fonts.bold;
    ApplyUIScale(context);
    // A partly failed build is reported only here, after the scale was applied all the same.
    return whole;
}

// ---- Settings -----------------------------------------------------------------------------------------

void ToggleToolTips(Settings* settings) {
    vyr_AddDataBool(&settings->config, "show_tool_tips", !SettingBool(*settings, "show_tool_tips"));
}

void LoadViewSettings(const ViewContext& context) {
    const Settings& settings = *context.settings;
    context.ui->view.preview_zoom = SettingFloat(settings, "preview_zoom");
    context.preview->preview_trail_mode = SettingBool(settings, "preview_trail_mode");
    // Only the number is recorded; the style and the fonts stay unscaled until ApplyUIScale runs.
    context.ui->ui_scale = SettingFloat(settings, "dpi_factor");
}

} // namespace vyr_editor
