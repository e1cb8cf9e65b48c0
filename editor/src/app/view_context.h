// What the interface scale, the view settings' start-up and the view commands (trail mode, zoom,
// pause) reach: the settings they read and keep ("dpi_factor", "preview_zoom",
// "preview_trail_mode"), the interface record (the scale, the fonts, the view settings), the preview
// (its trail mode, zoom and pause), the records the scale re-places (the curve editor's plot sizes,
// the notifications, which also take the pause notice) and the command guard's records. The
// composition root (app/composition.h) makes it for start-up, the main loop, the main menu and the
// shortcuts where they apply the scale, read the view settings or run a view command (so do the
// tests); a function takes it instead of the whole editor.
#pragma once

namespace vyr_editor {

struct Curves;
struct Interface;
struct Jobs;
struct LibraryPane;
struct Notifications;
struct Preview;
struct Settings;

struct ViewContext {
    Settings* settings;           // the values the scale and the view are read from, and the view commands keep theirs in
    Interface* ui;                // the interface scale, the fonts, the view settings, the menu bar's height
    Preview* preview;             // the trail mode the preview draws with
    Curves* curves;               // the curve editor's plot sizes, which follow the scale
    Notifications* notifications; // re-placed at the main window's right edge when the scale changes; the pause notice
    LibraryPane* library_pane;    // the command guard: a view command runs once per key chord
    const Jobs* jobs;             // the command guard reads the pending file operation
};

} // namespace vyr_editor
