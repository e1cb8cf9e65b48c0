// The interface: one whole Dear ImGui frame of the editor per update tick (app/interface_frame.cpp),
// with the tool bar and status bar (app/bars.cpp), the please-wait, error and unsaved-changes modals
// (modals.cpp), the notifications (notifications.h), the view commands (app/view_settings.h) and the
// developer's debug window (viewport/debug_window.cpp). The record holds what those keep between
// frames; main thread only, but for the error modal's request, which the file-operation thread
// raises too.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "vyrelight_editing.h"

#include "interface/fonts.h"
#include "interface/tooltips.h"

struct ImFont;

namespace vyr_editor {

constexpr const char* kPleaseWait = "Please wait..."; // the text of a wait that says nothing more

// What follows the unsaved-changes modal once its question is answered.
enum ConfirmSaveAction : int32_t {
    ConfirmSave_Close = 0,      // close the editor
    ConfirmSave_NewLibrary = 1, // replace the library with a new one
    ConfirmSave_Open = 2,       // open a library, asking which
    ConfirmSave_OpenRecent = 3, // open the recent file queued in the file operation's path
};

// What the view commands keep between frames.
struct ViewSettings {
    float preview_zoom = 1.0f;            // the preview's zoom in force, from "preview_zoom"
    uint32_t pause_notice_key = 0xFFFFFFFFu; // the pause notice listed last (none at first), shown once until it has gone
    bool ui_scale_change_requested = false; // the main loop applies "dpi_factor" after this frame
};

// One value the debug window lists under its name.
struct DebugValue {
    vyr_str_t<32> name;
    float value;
};

struct Interface {
    float ui_scale = 1.0f;          // the interface scale, from the setting "dpi_factor"
    float menu_bar_height = 0.0f;   // measured by the main menu bar each frame; the tool bar sits under it
    InterfaceFonts fonts;           // the fonts of the GUI's atlas and the files they are read from
    ToolTips tooltips;              // the tooltip texts by member (built once by start-up)
    ViewSettings view;              // the preview zoom, the pause notice, the scale-change request
    ImFont* bold_font = nullptr;    // notification titles; the GUI's font when none is loaded
    bool close_popups_requested = false; // Escape asks every popup and modal to close
    bool close_popups_seen = false;      // the request has lived through the start of a frame already
    bool properties_focused = false;     // the first frame brought the Properties window forward

    // The modals (modals.cpp), each raised by its request flag.
    bool confirm_save_requested = false;
    ConfirmSaveAction confirm_save_action = ConfirmSave_Close;
    std::string confirm_save_message = "You have unsaved changes...";
    std::atomic<bool> error_modal_requested{false}; // the file-operation thread raises it too: message first
    std::string error_message = "Something went wrong";
    bool please_wait_requested = false;
    bool please_wait_done = false;                  // the work behind the modal has finished
    std::string please_wait_message = kPleaseWait;

    // The debug window (viewport/debug_window.cpp).
    vyr_storage_map_t<DebugValue> debug_values = {}; // listed in insertion order
    bool print_frame_graph_requested = false;
};

// The error modal: error_message with an OK button.
void DrawErrorHappenedModal(Interface* ui);
// The please-wait modal: stays until please_wait_done.
void DrawPleaseWaitModal(Interface* ui);
// Clears every modal request and the Escape request and closes the open popup.
void CancelPopups(Interface* ui);
// Closes the current popup when Escape asked every popup to close (the end of each menu that
// stays open on its own: the library trees', the Shapes list's, an image row's).
void CloseMenuOnEscape(Interface* ui);
// Raises the error modal with its text, from any thread (the text is written before the request).
void RaiseError(Interface* ui, const char* text);
// Whether the GUI is in the middle of something that changes without input: a held key or mouse
// button, an active widget (a drag, a text field's caret), a modal's background fading in or out.
bool GuiBusy();
// Sets the debug value `name` (appended the first time the name is seen).
void SetDebugValue(Interface* ui, const char* name, float value);
// Gives back the debug values' and the fonts' memory (after the GUI context that used the fonts).
void ReleaseInterface(Interface* ui);

} // namespace vyr_editor
