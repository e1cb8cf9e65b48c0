// The pane table: each window of the pane layer and the function that draws it.
#include "interface/pane_table.h"

#include <imgui.h>

#include "editor.h"
#include "panes/dock_host.h"
#include "preview/preview_window.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr PaneRow kPanes[Pane_Count] = {
    {Pane_Graphs, "Graphs###graphs1", &DrawGraph},
    {Pane_Library, "Library###effect_library_tab", &DrawLibraryWindow},
    {Pane_Import, "Import Library", &DrawImportLibraryWindow},
    {Pane_Export, "Export", DrawSpriteSheetExporter},
    {Pane_Preview, "Preview", DrawPreview},
    {Pane_Properties, "Properties", &DrawPropertyList},
    {Pane_Shapes, "Shapes", &DrawShapesTab},
    {Pane_History, "History", &DrawHistoryTab},
};

// Whether each row has its draw function is not checked here: with the
// sanitizers on, GCC does not fold a function's address compared with null.
constexpr bool rows_in_id_order() {
    for (int32_t i = 0; i < Pane_Count; ++i)
        if (kPanes[i].id != i) return false;
    return true;
}
static_assert(rows_in_id_order(), "kPanes is indexed by PaneId");

bool DrawPane(Editor* editor, PaneId pane) {
    return kPanes[pane].draw(editor);
}

} // namespace vyr_editor
