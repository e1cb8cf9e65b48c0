// The pane table: each window of the pane layer and the function that draws it.
#include "app/pane_table.h"

#include <imgui.h>

#include "editor.h"
#include "panes/dock_host.h"
#include "shapes/shapes_panel.h"
#include "viewport/preview_window.h"

namespace vyr_editor {

constexpr PaneRow kPanes[Pane_Count] = {
    {Pane_Graphs, &DrawGraph},
    {Pane_Library, &DrawLibraryWindow},
    {Pane_Import, &DrawImportLibraryWindow},
    {Pane_Export, DrawSpriteSheetExporter},
    {Pane_Preview, DrawPreview},
    {Pane_Properties, &DrawPropertyList},
    {Pane_Shapes, &DrawShapesTab},
    {Pane_History, &DrawHistoryTab},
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
