// Window layouts: a layout is a name and the GUI settings text that restores it (the windows'
// places and the pane tree's "[Panes][Layout]" section). The editor lists the shipped ones and the
// user's own, applies the one asked for at the start of the next interface frame, and authors new
// ones. Main thread only.
#pragma once

#include <stdint.h>

#include <string>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr const char* kLayoutsEntryName = "window_layouts.dat"; // the resource package's entry, and the user's file
constexpr const char* kFirstRunLayout = "Modern";               // applied on the editor's first run
constexpr uint32_t kLayoutNameCapacity = 32;                    // bytes of a layout name, NUL included

struct WindowLayout {
    vyr_str_t<kLayoutNameCapacity> name;
    vyr_stream_s settings; // the GUI's ini text, owned, without a NUL
};

// A layout name from any text: at most 31 bytes, cut before a UTF-8 character that would not fit
// whole.
vyr_str_t<kLayoutNameCapacity> LayoutName(const char* text);
// Stores the layout under its name: a new name is appended, a known one gets the new text in its
// place (the old text is freed). The map takes over layout.settings.
void InsertLayout(vyr_storage_map_t<WindowLayout>* layouts, WindowLayout layout);
// Frees every layout's text and empties the list.
void FreeLayouts(vyr_storage_map_t<WindowLayout>* layouts);
// Reads a layouts package (the bytes of a "window_layouts.dat") and inserts its layouts into
// `into` in inventory order; entries with an empty name or no text are passed over. A package
// that cannot be opened, or an entry that cannot be read, is refused whole: false, `into` as it
// was.
bool ReadLayoutsPackage(const void* bytes, uint64_t size, vyr_storage_map_t<WindowLayout>* into);


// The editor's layouts and the one asked for.
struct WindowLayouts {
    vyr_storage_map_t<WindowLayout> layouts = {}; // the shipped ones, then the user's: the order of the Layouts menu
    uint32_t shipped_count = 0;                   // the first this many are the shipped ones
    vyr_str_t<64> pending_layout;                 // applied at the start of the next interface frame; empty for none
    bool is_first_run = false;                    // the first run asks for kFirstRunLayout once
    std::string layouts_file_path;                // the user's layouts file: "window_layouts.dat" in the config folder
    std::string imgui_ini_path;                   // the GUI's settings file: "imgui.ini" in the config folder
};

// Reads the shipped layouts (the resource package's "window_layouts.dat"), then the user's own from
// the layouts file after them (one named as a shipped layout is left out); asks for the first
// layout when there is no "imgui.ini". False when a file that exists could not be read: the list
// then keeps the layouts that file gave before.
bool LoadLayouts(WindowLayouts* layouts);
// Whether `name` is a shipped layout's.
bool IsShippedLayout(const WindowLayouts& layouts, const char* name);
// Writes the user's own layouts, in list order, as a package at path (safely); false when it failed.
bool SaveLayouts(const WindowLayouts* layouts, const char* path);
// Stores the GUI's current settings as the user's layout `name` and writes the layouts file; a
// shipped layout's name is refused.
void AddLayout(WindowLayouts* layouts, const char* name);
// Replaces the user's layout `name` with the GUI's current settings, writes and reloads; true when
// it did (the caller says so); unknown or shipped: nothing, false.
bool UpdateLayout(WindowLayouts* layouts, const char* name);
// Removes the user's layout `name`, writes and reloads; true when it did (the caller says so);
// unknown or shipped: nothing, false.
bool DeleteLayout(WindowLayouts* layouts, const char* name);
// Reads the GUI's settings file (imgui_ini_path) into the GUI; call once before its first frame.
// False, the GUI's defaults kept, when there is none or it cannot be read.
bool LoadGuiSettings(const WindowLayouts* layouts);
// Writes the GUI's settings file safely when the GUI asks for it (its settings changed a while ago);
// call after each interface frame. True when it was written.
bool SaveGuiSettingsWhenDue(const WindowLayouts* layouts);
// Writes the GUI's settings file safely (at shutdown); nothing when the GUI never read its settings.
bool SaveGuiSettings(const WindowLayouts* layouts);
// Applies and clears pending_layout; call at the start of an interface frame, before NewFrame.
void ApplyPendingLayout(WindowLayouts* layouts);
// On the first run, asks for the layout kFirstRunLayout once; the main menu calls it every frame.
void RequestFirstRunLayout(WindowLayouts* layouts);
// Frees every layout.
void ReleaseWindowLayouts(WindowLayouts* layouts);

} // namespace vyr_editor
