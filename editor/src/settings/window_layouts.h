// A window layout: its name and the GUI settings text that restores it (the windows' places and
// the pane tree's "[Panes][Layout]" section), and the helpers that read and keep lists of them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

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

} // namespace vyr_editor
