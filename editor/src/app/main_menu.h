// The main menu bar and the keyboard shortcuts (main_menu.cpp, main_menu_settings.cpp, shortcuts.cpp):
// the enable flags computed when the bar opens, and the pieces of its items a test reads. The bar's
// record is library/main_menu.h; the view commands the menu and the keys share (trail mode, the
// preview zoom, the interface scale) are in app/view_settings.h.
#pragma once

#include <stdint.h>

#include "library/main_menu.h"

struct vyr_library_s;

namespace vyr_editor {

struct Document;
struct LibraryContext;
struct Selection;
struct Settings;

// The Font Scale menu's items: from 1.0 by 0.1 per item.
constexpr int32_t kFontScaleItems = 11;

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
