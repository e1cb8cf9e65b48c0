// What the interface scale and the view settings' start-up read reach: the settings they read
// ("dpi_factor", "preview_zoom", "preview_trail_mode"), the interface record (the scale, the fonts,
// the view settings), the preview (its trail mode) and the records the scale re-places (the curve
// editor's plot sizes, the notifications). Start-up and the main loop make it from the editor where
// they apply the scale or read the view settings (so do the tests); a function takes it instead of
// the whole editor.
#pragma once

namespace vyr_editor {

struct Curves;
struct Editor;
struct Interface;
struct Notifications;
struct Preview;
struct Settings;

struct ViewContext {
    const Settings* settings;     // the values the scale and the view are read from
    Interface* ui;                // the interface scale, the fonts, the view settings, the menu bar's height
    Preview* preview;             // the trail mode the preview draws with
    Curves* curves;               // the curve editor's plot sizes, which follow the scale
    Notifications* notifications; // re-placed at the main window's right edge when the scale changes
};

// The view context of the editor.
ViewContext ViewContextOf(Editor* editor);

} // namespace vyr_editor
