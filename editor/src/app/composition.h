// The composition root: the one place that builds what the editor's parts are handed from the one
// editor: the door's context and listeners, the panes' contexts, and the pane table's draw entries
// that hand each pane its context. Everything below the root takes a context (or the records it
// needs) instead of the editor.
//
// Sections (each keeps its own includes, so a section can be read and moved alone)
//   [Edit door]      the door's context and listeners, the preview listener's context
//   [Pane contexts]  the builders of the panes' and orchestrators' contexts
//   [Pane table]     the pane table's rows, in composition.cpp (declared in app/pane_table.h)
#pragma once

namespace vyr_editor {
struct Editor;
} // namespace vyr_editor

//-------------------------------------------------------------------------------------------------
// [SECTION] Edit door
//-------------------------------------------------------------------------------------------------

#include "document/edit_door.h"
#include "preview/preview_listener.h"

namespace vyr_editor {

// The edit listeners of the editor: the preview stage, the curve editor's graphs, the path gizmo and
// the shapes an undone import kept follow what the door tells; `user` is the editor. Made once, with
// the editor (Editor::edit_listeners).
EditListeners EditListenersOf(Editor* editor);
// The edit context of the editor's open library.
EditContext EditContextOf(Editor* editor);
// The preview listener's context: the preview, the edit context and the update interval.
PreviewListenerContext PreviewListenerContextOf(Editor* editor);

} // namespace vyr_editor

//-------------------------------------------------------------------------------------------------
// [SECTION] Pane contexts
//-------------------------------------------------------------------------------------------------

#include "app/view_context.h"
#include "colours/colour_context.h"
#include "curves/curve_context.h"
#include "export/export_context.h"
#include "gizmos/gizmo_context.h"
#include "help/help_context.h"
#include "history/history_tab_context.h"
#include "library/library_context.h"
#include "library/library_files_context.h"
#include "paths/path_context.h"
#include "properties/property_context.h"
#include "shapes/shape_context.h"
#include "viewport/preview_context.h"
#include "viewport/widget_update.h"

namespace vyr_editor {

// The curve editor's context (the Graphs window).
CurveContext CurveContextOf(Editor* editor);
// The gradient editor's context (the particle colour row of the Properties window).
ColourContext ColourContextOf(Editor* editor);
// The Properties window's rows' context, with the shape list's and the gradient editor's.
PropertyContext PropertyContextOf(Editor* editor);
// The viewport gizmos' context.
GizmoContext GizmoContextOf(Editor* editor);
// The Preview window's context, with the gizmos', the path tools' and the sprite-data view's.
PreviewContext PreviewContextOf(Editor* editor);
// The widget build's context: the path tools' and the sprite recording.
WidgetUpdateContext WidgetUpdateContextOf(Editor* editor);
// The Export window's and the sprite-data view's context.
SpriteExportContext SpriteExportContextOf(Editor* editor);
// The History window's context.
HistoryTabContext HistoryTabContextOf(Editor* editor);
// The help windows' and the Insights window's context, with the editor's Markdown configuration.
HelpContext HelpContextOf(Editor* editor);
// The view commands' and the interface scale's context.
ViewContext ViewContextOf(Editor* editor);
// The shapes' context: the Shapes window, its modals, the loads and the frame's shape steps; its
// preset menus are the library's.
ShapeContext ShapeContextOf(Editor* editor);
// The library windows' and commands' context, with the shapes', the path tools' and the rows' ones.
LibraryContext LibraryContextOf(Editor* editor);
// The file work's context: new, open, save, import, reload and the recovery snapshot.
LibraryFilesContext LibraryFilesContextOf(Editor* editor);
// The path tools' context.
PathToolContext PathToolContextOf(Editor* editor);

// A command that takes the library's context, run from the editor: the form the orchestrators'
// tables of `void(*)(Editor*)` (the shortcuts, the tool bar) and the main menu hold it in.
template <void (*Command)(LibraryContext&)>
void LibraryCommand(Editor* editor) {
    LibraryContext context = LibraryContextOf(editor);
    Command(context);
}

} // namespace vyr_editor
