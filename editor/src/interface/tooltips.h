// Tooltips: nearly every control of the editor explains itself in a tooltip, shown while the control
// is hovered and the setting "show_tool_tips" is on. The texts live in one table, filled once at
// start-up (LoadToolTips) and indexed by EditorToolTip; a control calls ShowToolTip right after it is
// drawn, or ShowToolTipIfDisabled to say why it is disabled.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

// The tooltips, by member number 0 to 539. Members are named here as callers come to need them; a
// caller may also pass a member by its number.
enum EditorToolTip : uint32_t {
    ToolTip_NewLibrary = 445,
    ToolTip_OpenLibrary = 446,
    ToolTip_SaveLibrary = 447,
    ToolTip_Cut = 448,
    ToolTip_Copy = 449,
    ToolTip_Paste = 450,
    ToolTip_MoveUp = 451,
    ToolTip_MoveDown = 452,
    ToolTip_DragImportShape = 461,     // a shape of the import library's list
    ToolTip_SpriteDataExportCheckbox = 531, // the export checkbox of an effect row (Shift+E)
    ToolTip_NoSpriteDataEffects = 532, // the disabled "Export Sprite Data" menu item
    ToolTip_ShapeFormat = 535,         // the "Format" combo of "Import Shape"
    ToolTip_DefaultShape = 536,        // "Delete Shape" of the default shape
    ToolTip_ReloadShape = 539,         // "Reload from Disk" when it cannot run
    ToolTip_Count = 540,
};
// The two members without a text: they show only the tooltip's icon.
constexpr EditorToolTip kToolTipsWithoutText[] = {(EditorToolTip)259, (EditorToolTip)413};
constexpr float kToolTipWrapFontSizes = 35.0f; // a tooltip's text wraps at this many font sizes

// One text of the table.
struct ToolTipText {
    uint32_t tip; // an EditorToolTip member
    const char* text;
};
// Every tooltip's text but those without one, in member order.
extern const ToolTipText kToolTipTexts[];
extern const uint32_t kToolTipTextCount;

// The tooltip table: ToolTip_Count texts, static texts that the table does not own.
struct ToolTips {
    vyr_vector_t<const char*> texts = {}; // by member; "" for a member without text
};

struct Editor;

// Fills the table: ToolTip_Count texts, each member's own, "" for the members without one.
void LoadToolTips(ToolTips* tooltips);
// The text of a member; "" for a member without text or out of range.
const char* ToolTipTextOf(const ToolTips& tooltips, EditorToolTip tip);
// Right after a control: shows its tooltip while it is hovered (a disabled control is not) and the
// tooltips are on, or whatever the setting when `force` (notes on why a row behaves differently).
void ShowToolTip(const Editor* editor, EditorToolTip tip, bool force = false);
// Right after a control that may be disabled: when `show`, shows the tooltip while the control is
// hovered, disabled or not, and the tooltips are on.
void ShowToolTipIfDisabled(const Editor* editor, EditorToolTip tip, bool show);
// Gives back the table's memory.
void ReleaseToolTips(ToolTips* tooltips);

} // namespace vyr_editor
