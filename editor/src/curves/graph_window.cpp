// The curve editor's window, as far as it is built.
#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

bool Editor::DrawGraph() { return DrawPlaceholderPane(&panes, "Graphs###graphs1", "The curve editor is not built yet."); }

} // namespace vyr_editor
