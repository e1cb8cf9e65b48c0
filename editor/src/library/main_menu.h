// The main menu bar's record: what the menus, the shortcuts and the tool bar can do this frame (the
// Library window sets some of it: the export checkboxes' switch, whether a sprite-data export is
// possible) and the settings the Settings menu edits that no other window keeps yet. The menu bar
// itself and the shortcuts are the app's (app/main_menu.h).
#pragma once

#include <stdint.h>

namespace vyr_editor {

// The main menu bar's state. The enable flags are computed when the bar opens and read by its
// items and by the shortcuts in the same frame; the tool bar reads LibraryPane's copies.
struct MainMenu {
    bool node_selected = false;      // a live tree node is selected
    bool can_undo = false;
    bool can_redo = false;
    bool effect_edited = false;      // an effect is being edited
    bool show_export_checkboxes = false;      // Shift+E is held this frame: the tree shows the export checkboxes
    bool sprite_data_export_possible = false; // some root effect is marked for sprite-data export (the library window sets it)
    // The preview floor grid (not kept in the settings).
    float grid_scale = 1.0f;
    float grid_fade_start = 50.0f;
    float grid_fade_end = 150.0f;
};

} // namespace vyr_editor
