// The interface frame and the bars it draws around the panes (interface_frame.cpp, bars.cpp).
#pragma once

namespace vyr_editor {

struct Editor;

// One whole interface frame: deferred work, then every window, bar and modal of the editor.
void DrawUI(Editor* editor);
// The tool bar under the main menu.
void DrawMenuBar(Editor* editor);
// The status bar along the bottom edge.
void DrawStatusBar(Editor* editor);

} // namespace vyr_editor
