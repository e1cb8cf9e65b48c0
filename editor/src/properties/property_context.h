// What the Properties panel's rows reach: the edit door's context (the document, the selection, the
// history and the queue; the door waits for the preview stage, and the preview takes what a row
// changed from the queue's events), the panel's own state, the few records of other panes a row
// reads or sets, and the contexts of the two panes a row draws inside the panel (the shape list of
// the image row's picker and the gradient editor of the colour row). The composition root
// (app/composition.h) makes it once a frame for the panel, and for a link's highlight and the library
// tree's drop of a property group; a row takes it, or the one record it needs, instead of the whole
// editor.
#pragma once

#include "colours/colour_context.h"
#include "document/edit_door.h"
#include "shapes/shape_context.h"

namespace vyr_editor {

struct Curves;
struct Gizmos;
struct Interface;
struct NameTables;
struct Notifications;
struct PaneLayer;
struct Properties;
struct Shapes;
struct UpdateRate;

struct PropertyContext {
    EditContext edit;             // what the rows hand their edits to the door with
    Properties* properties;       // the panel's own state
    NameTables* names;            // the display names the combos show
    Curves* curves;               // the graph a graph row's button opens in the curve editor
    Gizmos* gizmos;               // the viewport widgets a hovered row shows
    Notifications* notifications; // where a refused highlight or a drop says what happened
    Shapes* shapes;               // the shapes the image row shows and picks from
    const UpdateRate* update_rate; // the update interval the spinners and step buttons go by
    Interface* ui;                // the request to close every popup that ends the image row's menu
    PaneLayer* panes;             // the dock the Properties window is brought to the front in when a link highlights a row
    ShapeContext shape_list;      // what the image row's picker draws the library's shape list with
    ColourContext colour_bar;     // what the colour row draws the gradient editor with
};

} // namespace vyr_editor
