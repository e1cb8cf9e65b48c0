// Window layouts: a layout is a name and the GUI settings text that restores it (the windows'
// places and the pane tree's "[Panes][Layout]" section). The editor lists the shipped ones and the
// user's own, applies the one asked for at the start of the next interface frame, and authors new
// ones. Main thread only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "settings/damaged_files.h"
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
    std::vector<DamagedFile> damaged_files;       // either file, kept aside as it could not be used; the window says so once
    bool layouts_file_unwritten = false;          // the user's layouts file was damaged and could not be kept aside
    bool gui_file_unwritten = false;              // the same for the GUI's settings file
};

// What reading the GUI's settings file found.
enum GuiSettingsFile : int32_t {
    GuiSettings_Missing = 0, // no file (or not a file): the GUI keeps its defaults
    GuiSettings_Read = 1,    // read into the GUI
    GuiSettings_Damaged = 2, // read into the GUI as far as it goes, but a line of it could not be read
};

// Reads the shipped layouts (the resource package's "window_layouts.dat"), then the user's own from
// the layouts file after them (one named as a shipped layout is left out); asks for the first
// layout when there is no "imgui.ini". False when a file that exists could not be read: the list
// then keeps the layouts that file gave before, and a user's file that could not be read is kept
// aside (noted in damaged_files), so that no later save writes over the layouts it holds.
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
GuiSettingsFile LoadGuiSettings(const WindowLayouts* layouts);
// Whether a GUI settings text reads whole: every line blank, a "[type][name]" header or a
// "key=value" line, and no control character or NUL in it.
bool GuiSettingsTextIsWhole(const char* text, size_t size);
// Keeps the GUI's settings file aside (noted in damaged_files, with what was wrong and what is in
// use instead) before anything is written in its place.
void KeepGuiSettingsAside(WindowLayouts* layouts, const char* problem, const char* in_use);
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
