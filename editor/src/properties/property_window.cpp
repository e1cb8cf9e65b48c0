// The property panel's window, as far as it is built.
#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

void Editor::DrawPropertyList() { DrawPlaceholderPane(&panes, "Properties", "The property panel is not built yet."); }

} // namespace vyr_editor
