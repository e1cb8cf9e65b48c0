// The main menu bar and the keyboard shortcuts (app/main_menu.cpp, main_menu_settings.cpp,
// shortcuts.cpp): what the menus can do this frame and the settings the Settings menu edits that no
// other window keeps yet. The view commands the menu and the keys share (trail mode, the preview
// zoom, the interface scale) are in app/view_settings.h.
#pragma once

#include <stdint.h>

struct vyr_library_s;

namespace vyr_editor {

struct Document;
struct LibraryContext;
struct Selection;
struct Settings;

// The Font Scale menu's items: from 1.0 by 0.1 per item.
constexpr int32_t kFontScaleItems = 11;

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

// Recomputes the enable flags of the menus, the shortcuts and the tool bar from the selection,
// the clipboard and the history.
void ComputeMenuFlags(const LibraryContext& context);
// Right after the "Export Sprite Data" item: while it is hovered (and the settings' tooltips are
// on), a tooltip naming the effects of `library` the export will write.
void ShowSpriteDataToBeExported(const vyr_library_s* library, const Settings& settings);
// Whether the selected node can move up (or down) among its siblings in the document's library; a
// selected node that is no longer live is cleared from the selection.
bool CanMoveSelected(Selection* selection, const Document& document, bool up);
// The label of a Font Scale item: the scale times 100, truncated, with a percent sign.
void FontScaleLabel(float scale, char* out, uint32_t size);

} // namespace vyr_editor
