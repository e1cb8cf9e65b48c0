// The main menu's Settings menu: the preview's background and grid, the format of a new library,
// the path outlines, the interface scale, the window layouts, how the preview advances and
// restarts, trail mode, pause, vsync and tooltips. Each item changes its setting at once; the
// settings reach "config.cfg" when the whole map is next written.
#include "app/main_menu.h"

#include <algorithm>

#include <imgui.h>

#include "app/app.h"
#include "app/orchestrator_contexts.h"
#include "app/view_settings.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "preview/preview.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"

namespace vyr_editor {

// One item of the Update Mode menu; a rate of 0 leaves "updates_per_second" as it is.
struct UpdateModeItem {
    const char* label;
    // Compared with the "update_mode" setting to tick the item, and on a click written both to
    // that setting and to the preview.
    int32_t mode;
    float stored_rate;
    // Given to SetUpdateFrequency on every choice, even when stored_rate is 0.
    float timer_rate;
};
// Going from the 120 FPS item to the refresh-rate item sets the timer to 60 but leaves
// "updates_per_second" at 120, because that item's stored rate is 0.
constexpr UpdateModeItem kUpdateModes[] = {
    {"Fixed Rate 30 FPS", UpdateMode_Fixed30, 30.0f, 30.0f},
    {"Fixed Rate 60 FPS", UpdateMode_Fixed60, 60.0f, 60.0f},
    {"Fixed Rate 120 FPS", UpdateMode_Fixed120, 120.0f, 120.0f},
    {"Delta Time Match Refresh Rate", UpdateMode_RealTime, 0.0f, 60.0f},
};

// One item of the Autoplay Effect menu.
struct AutoplayItem {
    const char* label;
    // Either a number of seconds or one of the two named constants. They share one integer, so a
    // named constant must not equal a number of seconds offered in the list.
    int32_t value;
};
constexpr AutoplayItem kAutoplayItems[] = {
    {"Every second", 1},   {"Every 2 seconds", 2}, {"Every 3 seconds", 3},   {"Every 5 seconds", 5},
    {"Every 10 seconds", 10}, {"Disabled", kAutoplayNever}, {"Replay when effect ends", kAutoplayWhenEffectEnds},
};

// Changes the settings map and nothing else; a caller whose setting also has a running copy, such
// as vsync or solo play, must update that itself.
static void set_bool(Settings* settings, const char* key, bool value) { vyr_AddDataBool(&settings->config, key, value); }

// The menu `label` holding what `items` draws, when it is open.
template <typename Items>
static void sub_menu(const char* label, Items items) {
    // EndMenu may be called only after BeginMenu returned true. The callable runs before this
    // function returns, so lambdas that capture the caller's locals by reference are fine here.
    if (!ImGui::BeginMenu(label)) return;
    items();
    ImGui::EndMenu();
}

static void background_menu(Settings* settings, PreviewCanvas* canvas, MainMenu* menu) {
    // The picker edits the canvas colour in place, so the preview's colour changes without a
    // reload; the map then receives copies of red, green and blue.
    if (ImGui::ColorPicker4("Background Color", canvas->background_color)) {
        vyr_AddDataFloat(&settings->config, "background_color_red", canvas->background_color[0]);
        vyr_AddDataFloat(&settings->config, "background_color_green", canvas->background_color[1]);
        vyr_AddDataFloat(&settings->config, "background_color_blue", canvas->background_color[2]);
    }
    // Equal minimum and maximum mean no limits in ImGui's DragFloat. These three grid values live
    // in the menu record and are not written to the settings map here.
    ImGui::DragFloat("Grid Scale", &menu->grid_scale, 0.1f, 0.0f, 0.0f, "%.1f");
    ImGui::DragFloat("Grid Fade Start", &menu->grid_fade_start, 0.1f, 0.0f, 0.0f, "%.1f");
    ImGui::DragFloat("Grid Fade End", &menu->grid_fade_end, 0.1f, 0.0f, 0.0f, "%.1f");
}

static void new_library_format_menu(Settings* settings) {
    // Read once before both items, so that a click on the first can't change the tick of the
    // second within the same frame.
    const bool folder = SettingBool(*settings, "new_library_saves_as_folder");
    if (ImGui::MenuItem(".vyr Package", nullptr, !folder)) set_bool(settings, "new_library_saves_as_folder", false);
    if (ImGui::MenuItem("Folder Library", nullptr, folder)) set_bool(settings, "new_library_saves_as_folder", true);
}

// A packed setting colour (red in the low byte) as four floats.
static void unpack_color(uint32_t packed, float rgba[4]) {
    // Byte i becomes channel i. For 0x804020FF the results are 1.0 (0xFF), about 0.125 (0x20),
    // 0.251 (0x40) and 0.502 (0x80).
    for (int i = 0; i < 4; ++i) rgba[i] = (float)((packed >> (8 * i)) & 0xFFu) / 255.0f;
}

// One outline's size and colour, each stored when edited.
static void outline_items(Settings* settings, const char* size_label, const char* size_key, float max_size, const char* color_label,
                          const char* color_key) {
    float size = SettingFloat(*settings, size_key);
    // The drag itself has no limits, so the value is clamped when stored: dragging to -0.2 stores
    // 0, and anything above max_size stores max_size. The next frame reads the clamped value back.
    if (ImGui::DragFloat(size_label, &size, 0.01f, 0.0f, 0.0f, "%.3f"))
        vyr_AddDataFloat(&settings->config, size_key, std::clamp(size, 0.0f, max_size));
    float color[4];
    // The picker needs floats while the setting is packed, so the colour is converted both ways.
    // The byte order in unpack_color has to match that of vyr_ConvertFloatColor, or channels would
    // swap on each edit.
    unpack_color(vyr_GetDataColor(&settings->config, color_key), color);
    if (ImGui::ColorPicker4(color_label, color)) vyr_AddDataColor(&settings->config, color_key, vyr_ConvertFloatColor(color));
}

static void outlines_menu(Settings* settings) {
    if (ImGui::BeginMenu("Path Nodes")) {
        outline_items(settings, "Path Node Size", "path_node_scale", kMaxPathNodeScale, "Path Node Color", "path_node_color");
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Path Lines")) {
        outline_items(settings, "Path Line Size", "path_line_size", kMaxPathLineSize, "Path Line Color", "path_line_color");
        ImGui::EndMenu();
    }
}

static void font_scale_menu(const CommandContext& context) {
    const float current = SettingFloat(*context.settings, "dpi_factor");
    // The scale is a running sum, from 1.0 to about 2.0 over the eleven items. The tick below
    // compares floats exactly, so computing the steps another way, such as 1.0f + i * 0.1f, could
    // leave a stored factor matching no item.
    float scale = 1.0f;
    for (int32_t i = 0; i < kFontScaleItems; ++i, scale += 0.1f) {
        char label[16];
        FontScaleLabel(scale, label, sizeof(label));
        if (ImGui::MenuItem(label, nullptr, current == scale)) MenuDPI(context.settings, &context.ui->view, scale);
    }
}

static void layouts_menu(WindowLayouts* layouts) {
    for (uint32_t i = 0; i < layouts->layouts.size(); ++i) {
        const WindowLayout& layout = layouts->layouts.data[i];
        // With three shipped layouts out of five, the line is drawn before index 3. With no
        // shipped layouts, or none of the user's own, no line is drawn.
        if (i == layouts->shipped_count && i > 0) ImGui::Separator(); // the user's own after the shipped ones
        // The click only records the layout's name as pending; the windows are not rearranged
        // while the menu is being drawn.
        if (ImGui::MenuItem(layout.name.c_str())) layouts->pending_layout = vyr_str_t<64>(layout.name.c_str());
    }
}

static void update_mode_menu(Settings* settings, App* app, Preview* preview) {
    const int32_t current = SettingInt(*settings, "update_mode");
    for (const UpdateModeItem& item : kUpdateModes) {
        if (!ImGui::MenuItem(item.label, nullptr, current == item.mode)) continue;
        // The mode is held in the map, which drives the tick, and in the preview, with the timer's
        // rate kept separately. They have to change together, or the menu would show a mode the
        // preview isn't using.
        vyr_AddDataInt(&settings->config, "update_mode", item.mode);
        if (item.stored_rate > 0.0f) vyr_AddDataFloat(&settings->config, "updates_per_second", item.stored_rate);
        SetUpdateFrequency(&app->update_rate, item.timer_rate);
        preview->update_mode = item.mode;
    }
}

static void autoplay_menu(Settings* settings, Preview* preview) {
    const int32_t current = SettingInt(*settings, "autoplay_effect");
    for (const AutoplayItem& item : kAutoplayItems) {
        if (!ImGui::MenuItem(item.label, nullptr, current == item.value)) continue;
        // The map drives the tick and the preview keeps its own copy, so both are written.
        vyr_AddDataInt(&settings->config, "autoplay_effect", item.value);
        preview->autoplay_effect = item.value;
    }
}

// Soloing the selected emitter in the preview, or playing every emitter again; a change the preview
// shows restarts it at the frame's end.
static void only_play_selected(const EditContext& context, Settings* settings, Preview* preview, bool on) {
    // Stored ahead of the early return, so the choice is kept even when no effect is being edited;
    // in that case the preview's flag and the emitters are left alone.
    set_bool(settings, "only_play_selected_emitter", on);
    Selection* selection = context.selection;
    if (!EffectIsBeingEdited(selection)) return;
    preview->only_play_selected_emitter = on;
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    // A dead selection is treated as none, but the selection itself is not cleared here.
    vyr_effect_descriptor_s* node = DescriptorIsLive(selection->selected_tree_node) ? selection->selected_tree_node : nullptr;
    // Turning solo off, or selecting an effect rather than an emitter, enables everything. With
    // solo on and no live node, or one of another type such as a folder, neither branch runs and
    // no restart is queued.
    if (!on || (node && node->type == vyr_type_effect)) {
        vyr_EnableAllEmitters(effect);
        QueueRestart(context);
    } else if (node && node->type == vyr_type_emitter) {
        // The order matters: the enabling calls for the node's parents and sub-effects come after
        // the disabling ones, which would otherwise switch those emitters off again.
        vyr_DisableAllEmitters(effect);
        vyr_DisableAllEmittersExcept(effect, node);
        EnableParentEmitters(context.history, node);
        EnableSubEffectEmitters(node);
        QueueRestart(context);
    }
}

void SettingsMenuItems(const CommandContext& context) {
    Preview* preview = context.preview;
    Settings* settings = context.settings;
    sub_menu("Background Color", [&] { background_menu(settings, &preview->canvas, context.main_menu); });
    sub_menu("New Library Format", [&] { new_library_format_menu(settings); });
    sub_menu("Outlines", [&] { outlines_menu(settings); });
    sub_menu("Font Scale", [&] { font_scale_menu(context); });
    sub_menu("Layouts", [&] { layouts_menu(context.window_layouts); });
    ImGui::Separator();
    sub_menu("Update Mode", [&] { update_mode_menu(settings, context.app, preview); });
    sub_menu("Autoplay Effect", [&] { autoplay_menu(settings, preview); });
    bool solo = SettingBool(*settings, "only_play_selected_emitter");
    if (ImGui::MenuItem("Only Play Selected Emitter", nullptr, &solo)) only_play_selected(context.library.edit, settings, preview, solo);
    // The tick is passed by value, so MenuItem can't change it; TrailMode makes the change.
    if (ImGui::MenuItem("Preview Trail Mode", "CTRL+T", preview->preview_trail_mode)) TrailMode(context.view);
    // MenuItem flips paused before the second test reads it, so the notice appears on pausing and
    // not on resuming.
    if (ImGui::MenuItem("Pause", "P", &preview->paused) && preview->paused)
        AddNotification(context.notifications, nullptr, "Notice", "%s", kPauseNoticeText);
    const bool vsync = SettingBool(*settings, "sync_refresh_rate");
    if (ImGui::MenuItem("Sync Refresh Rate", nullptr, vsync)) {
        // vsync still holds the old value, so a click when it is false stores true and enables
        // vsync. Without a graphics context only the setting changes.
        set_bool(settings, "sync_refresh_rate", !vsync);
        if (context.app->context && !vsync) vesk_EnableVSync(context.app->context);
        else if (context.app->context) vesk_DisableVSync(context.app->context);
    }
    bool tips = SettingBool(*settings, "show_tool_tips");
    if (ImGui::MenuItem("Show Tool Tips", nullptr, &tips)) set_bool(settings, "show_tool_tips", tips);
}

} // namespace vyr_editor
