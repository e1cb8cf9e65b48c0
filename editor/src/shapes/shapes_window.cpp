// The shapes window, as far as it is built.
#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

void Editor::DrawShapesTab() { DrawPlaceholderPane(&panes, "Shapes", "The shape list is not built yet."); }

} // namespace vyr_editor
