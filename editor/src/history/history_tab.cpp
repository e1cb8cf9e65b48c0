// The history tab, as far as it is built.
#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

void Editor::DrawHistoryTab() { DrawPlaceholderPane(&panes, "History", "The revision history is not built yet."); }

} // namespace vyr_editor
