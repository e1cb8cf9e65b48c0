// The pane tree: how the editor's main window is divided into areas, and which windows each area
// holds as tabs. A split node divides its rectangle between two children, side by side or one
// above the other, by a share of its length; an area node holds an ordered list of tabs and shows
// the selected one. Everything here is pure arithmetic over a fixed-size record (no GUI, no heap),
// so layouts can be read, edited, measured and compared anywhere, tests and fuzz targets included.
//
// Node indexes are stable: removing a window can free nodes but never moves the others, so an
// index held across an edit still names the same node or a free one.
//
// Windows are named as the GUI names them; two names are the same window when their identities
// match: the part from "###" on when the name has one ("Graphs###graphs1" and "Fire###graphs1"
// are one window), else the whole name.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr int32_t kPaneNone = -1;          // a node or window index that names nothing
constexpr uint32_t kMaxPaneNodes = 31;     // areas and splits of one tree
constexpr uint32_t kMaxPaneWindows = 32;   // windows placed in areas
constexpr uint32_t kMaxPaneTabs = 16;      // tabs of one area
constexpr uint32_t kPaneNameCapacity = 64; // bytes of a window name, NUL included
constexpr float kPaneMinRatio = 0.0001f;   // the smallest share a split gives its first child
constexpr float kPaneMaxRatio = 0.9999f;   // the largest

// What a node is.
enum PaneNodeKind : uint8_t {
    PaneNode_Free = 0,   // unused slot
    PaneNode_Area = 1,   // holds tabs
    PaneNode_SplitX = 2, // two children side by side: first left, second right
    PaneNode_SplitY = 3, // two children one above the other: first on top
};

// Where a dragged tab lands in an area: among its tabs, or in a new area split off one side.
enum PaneDropSide : uint8_t {
    PaneDrop_Centre = 0,
    PaneDrop_Left = 1,
    PaneDrop_Right = 2,
    PaneDrop_Top = 3,
    PaneDrop_Bottom = 4,
};

// A rectangle in display pixels.
struct PaneRect {
    float x, y, w, h;
};

struct PaneNode {
    PaneNodeKind kind;
    int8_t tab_count;              // area: tabs in use
    int8_t selected;               // area: the tab shown (position in tabs), 0 when empty
    int16_t parent;                // kPaneNone at the root
    int16_t child[2];              // split: first and second child
    float ratio;                   // split: the first child's share of the length, kPaneMinRatio..kPaneMaxRatio
    int8_t tabs[kMaxPaneTabs];     // area: window indexes in tab order
    PaneRect rect;                 // set by PaneLayout
};

struct PaneWindow {
    vyr_str_t<kPaneNameCapacity> name; // the name last begun with
    int16_t area;                      // the area node holding it
};

struct PaneTree {
    PaneNode nodes[kMaxPaneNodes] = {};
    PaneWindow windows[kMaxPaneWindows] = {};
    int32_t window_count = 0;
    int32_t root = kPaneNone; // kPaneNone: no areas, every window floats
};

// A place a dragged tab can go.
struct PaneDropTarget {
    int32_t area; // kPaneNone when the point is over no area
    PaneDropSide side;
};

// ---- Building and editing ---------------------------------------------------------------------------
// Empties the tree: no nodes, no windows.
void PaneTreeClear(PaneTree* tree);
// Takes a free node of the kind, linked to nothing (split ratio 0.5); kPaneNone when the tree is full.
int32_t PaneTakeNode(PaneTree* tree, PaneNodeKind kind);
// Makes the tree one empty area (the root) and returns it.
int32_t PaneTreeReset(PaneTree* tree);
// Splits an area in two along the axis: the area keeps its tabs on one side and a new empty area
// takes the other (`new_first`: the new one is left or on top). `ratio` is the first child's
// share. Returns the new area, kPaneNone when the tree is full or `area` is not an area.
int32_t PaneSplitArea(PaneTree* tree, int32_t area, PaneNodeKind split, float ratio, bool new_first);
// Adds the window as the last tab of the area and selects it; a window held elsewhere moves.
// False when the area is not an area, or the area or the window table is full.
bool PaneAddWindow(PaneTree* tree, int32_t area, const char* name);
// Takes the window out of its area; an area left empty is removed and its sibling takes the
// parent's place (the root area stays, empty). False when the window is not in the tree.
bool PaneRemoveWindow(PaneTree* tree, const char* name);
// Moves the window into the target: among its tabs (centre) or into a new area split off a side.
// Nothing changes when the move would leave things as they are (the only tab dropped onto its
// own area). False when nothing changed.
bool PaneDockWindow(PaneTree* tree, const char* name, PaneDropTarget target);
// Shows the window's tab in its area. False when the window is not in the tree.
bool PaneSelectWindow(PaneTree* tree, const char* name);

// ---- Looking up -----------------------------------------------------------------------------------
// The window's index in the tree's window table, kPaneNone when it is not placed.
int32_t PaneFindWindow(const PaneTree* tree, const char* name);
// The window shown in the area, kPaneNone when it is empty or not an area.
int32_t PaneSelectedWindow(const PaneTree* tree, int32_t area);
// Whether two window names name the same window.
bool PaneSameWindow(const char* a, const char* b);
// Where "###" starts in a name, or the whole name: what makes a window the window it is.
const char* PaneWindowIdentity(const char* name);
// The name as the tree keeps it (kPaneNameCapacity bytes): the name itself when it fits; a longer
// shown part (a library's long name) cut at a character's end with "..." before its "###"
// identity; unset when the identity alone does not fit.
vyr_str_t<kPaneNameCapacity> PaneFittedName(const char* name);
// Whether the tree's links are whole: every split has two live children that point back, every
// area's tabs name windows that point back, no window is in two places.
bool PaneTreeIsValid(const PaneTree* tree);

// ---- Geometry -------------------------------------------------------------------------------------
// A window whose content needs its area at least `width` pixels wide (its rows' labels whole and its
// buttons in sight).
struct PaneWidthNeed {
    const char* window;
    float width;
};
// The widths the windows of a layout need; none when count is 0.
struct PaneWidthNeeds {
    const PaneWidthNeed* needs = nullptr;
    uint32_t count = 0;
};
// Places every node inside `host`: each split gives its first child `ratio` of its length minus the
// splitter, held between min_size and the length less min_size where it fits, and side by side each
// child at least as wide as the windows of its areas need (`needs`) where both fit; where they do
// not, the width is shared in proportion to the needs. Only rectangles are written; ratios never
// change, so a tree laid out again at any size gives the same result as laying it out at that size
// first. A host without width or height changes nothing.
void PaneLayout(PaneTree* tree, PaneRect host, float splitter, float min_size, PaneWidthNeeds needs = PaneWidthNeeds());
// The strip between a split's two children.
PaneRect PaneSplitterRect(const PaneTree* tree, int32_t split, float splitter);
// Moves a split's divider by `delta` pixels from where it was laid out, keeping both children at
// least min_size long, and as wide as their windows need, where they fit; changes the ratio only.
void PaneDragSplitter(PaneTree* tree, int32_t split, float delta, float splitter, float min_size, PaneWidthNeeds needs = PaneWidthNeeds());
// The area under a point and the part of it the point is in: the outer quarter of each side
// splits, the middle joins the tabs.
PaneDropTarget PaneFindDropTarget(const PaneTree* tree, float x, float y);
// Whether the point lies inside the rectangle.
bool PaneRectContains(PaneRect rect, float x, float y);

} // namespace vyr_editor
