// The composition root: the one place that builds the panes' contexts from the editor's records,
// and the pane table's draw entries that hand each pane its context. Everything below the root takes
// a context (or the records it needs) instead of the editor.
//
// Sections (each keeps its own includes, so a section can be read and moved alone)
//   [Pane contexts]  the builders of the panes' and orchestrators' contexts
//   [Pane table]     the pane table's rows, in composition.cpp (declared in app/pane_table.h)
#pragma once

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
#include "properties/property_context.h"
#include "viewport/preview_context.h"
#include "viewport/widget_update.h"

namespace vyr_editor {

struct Editor;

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

} // namespace vyr_editor
