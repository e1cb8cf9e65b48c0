// The interface frame, the bars it draws around the panes and the main menu and shortcuts it runs
// (interface_frame.cpp, bars.cpp, main_menu.cpp, main_menu_settings.cpp, shortcuts.cpp).
#pragma once

namespace vyr_editor {

struct Editor;

// One whole interface frame: deferred work, then every window, bar and modal of the editor.
void DrawUI(Editor* editor);
// The tool bar under the main menu.
void DrawMenuBar(Editor* editor);
// The status bar along the bottom edge.
void DrawStatusBar(Editor* editor);
// The main menu bar along the top edge; measures the menu bar's height and asks for the first-run layout.
void MainMenuBar(Editor* editor);
// The editor's keyboard shortcuts.
void HandlekeyboardShortcuts(Editor* editor);
// The Settings menu's items (main_menu_settings.cpp).
void SettingsMenuItems(Editor* editor);

} // namespace vyr_editor
