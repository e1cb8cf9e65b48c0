// Windows, popups, drawn texts and the settings text, as they stood after the last frame.
#include <string.h>

#include "driver_state.h"

// Copies fields from Dear ImGui's own window record, which outlives the frames that submit the
// window; on false, `out` is left untouched.
bool gui_driver_find_window(const gui_driver* driver, const char* name, gui_driver_window* out) {
    // FindWindowByName searches the current context, which may belong to another driver.
    gui_driver__use(driver);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window) return false;
    ImGuiWindow* focused = driver->context->NavWindow;
    out->open = window->Active;
    out->collapsed = window->Collapsed;
    out->hidden = window->Hidden;
    // RootWindow skips over all child levels, so focus in a nested child counts for the top window
    // but not for a child in between.
    out->focused = focused && (focused == window || focused->RootWindow == window);
    out->pos = window->Pos;
    out->size = window->Size;
    out->flags = window->Flags;
    return true;
}

bool gui_driver_window_open(const gui_driver* driver, const char* name) {
    gui_driver_window window;
    return gui_driver_find_window(driver, name, &window) && window.open;
}

bool gui_driver_popup_open(const gui_driver* driver, const char* window_name) {
    // An entry has no window until its BeginPopup runs, so a popup just opened may match by id but
    // not yet by name.
    for (const ImGuiPopupData& popup : driver->context->OpenPopupStack)
        if (popup.Window && strcmp(popup.Window->Name, window_name) == 0) return true;
    return false;
}

bool gui_driver_popup_id_open(const gui_driver* driver, ImGuiID popup_id) {
    for (const ImGuiPopupData& popup : driver->context->OpenPopupStack)
        if (popup.PopupId == popup_id) return true;
    return false;
}

int gui_driver_open_popup_count(const gui_driver* driver) { return driver->context->OpenPopupStack.Size; }

// The fragment must lie within one recorded text, case included; a phrase drawn as two texts is
// not found.
bool gui_driver_text_shown(const gui_driver* driver, const char* window, const char* fragment) {
    const gui_probe_frame* frame = gui_driver__published(driver);
    for (const gui_probe_text& text : frame->texts) {
        if (text.hidden || (window && !gui_driver__window_matches(text.window, window))) continue;
        if (strstr(gui_probe_string(frame, text.offset), fragment)) return true;
    }
    return false;
}

// The text sits in a buffer of the context that the next save rebuilds, so copy it before
// comparing two.
const char* gui_driver_ini_text(gui_driver* driver, size_t* size) {
    gui_driver__use(driver);
    return ImGui::SaveIniSettingsToMemory(size);
}
