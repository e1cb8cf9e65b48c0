// Which graph the curve editor shows.
#include "editor.h"

namespace vyr_editor {

void Editor::UnSetCurrentGraph() {
    if (current_graph) current_graph->graph_type = kNoGraphType;
    current_graph = nullptr;
}

} // namespace vyr_editor
