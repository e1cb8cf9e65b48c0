// The pane table and the placeholder pane of a window whose subsystem is not built yet.
#include "interface/pane_table.h"

#include <imgui.h>

#include "editor.h"
#include "panes/dock_host.h"
#include "preview/preview_window.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr PaneRow kPanes[Pane_Count] = {
    {Pane_Graphs, "Graphs###graphs1", &DrawGraph, "The curve editor"},
    {Pane_Library, "Library###effect_library_tab", &DrawLibraryWindow, "The library tree"},
    {Pane_Import, "Import Library", &DrawImportLibraryWindow, "Importing libraries"},
    {Pane_Export, "Export", DrawSpriteSheetExporter, "Sprite-sheet export"},
    {Pane_Preview, "Preview", DrawPreview, "The particle preview"},
    {Pane_Properties, "Properties", &DrawPropertyList, "The property panel"},
    {Pane_Shapes, "Shapes", &DrawShapesTab, "The shape list"},
    {Pane_History, "History", &DrawHistoryTab, "The revision history"},
};

constexpr bool rows_in_id_order() {
    for (int32_t i = 0; i < Pane_Count; ++i)
        if (kPanes[i].id != i) return false;
    return true;
}
static_assert(rows_in_id_order(), "kPanes is indexed by PaneId");

// The window of a row without a draw function: its pane with one line saying it is not built yet.
static bool draw_placeholder(PaneLayer* panes, const PaneRow& row) {
    const bool shown = BeginPaneWindow(panes, row.title, nullptr, 0);
    if (shown) ImGui::TextDisabled("%s is not built yet.", row.owner);
    ImGui::End();
    return shown;
}

bool DrawPane(Editor* editor, PaneId pane) {
    const PaneRow& row = kPanes[pane];
    return row.draw ? row.draw(editor) : draw_placeholder(&editor->panes, row);
}

} // namespace vyr_editor
