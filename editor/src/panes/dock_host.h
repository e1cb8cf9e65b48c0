// The dock host: the window that fills the main window between the tool bar and the status bar
// and divides it into the pane tree's areas. Each frame it lays the tree out in the host
// rectangle, draws every area's tab strip and the splitters between areas, and takes the user's
// clicks and drags on them: a click on a tab shows that window, a drag on a splitter moves it, a tab
// dragged onto another area moves its window there (onto the middle: a tab among its tabs; near a
// side: a new area split off that side). The editor's windows open through BeginPaneWindow, which
// places a window in its area's rectangle below the tab strip, or hides it while another tab of
// its area is shown; a window in no area floats as Dear ImGui places it.
//
// Resizing: areas are laid out from the tree's ratios every frame, so a new host size re-scales
// them from the arrangement itself, never from the last frame's pixels; floating windows are
// scaled per axis from the last main window size to the new one. A main window or host without a
// size (minimised) changes nothing.
#pragma once

#include <imgui.h>

#include "panes/pane_layer.h"

namespace vyr_editor {

constexpr const char* kDockHostName = "Vyrelight Docspace"; // the host window
constexpr float kPaneSplitterSize = 4.0f;  // thickness of a splitter, times the interface scale
constexpr float kPaneMinSize = 60.0f;      // the shortest side a split leaves an area, times the interface scale

// The width the Properties window's area needs in the host as it is now: its rows' need at the
// interface scale, never more than its share of the host (kPropertiesLargestShare).
PaneWidthNeed PropertiesWidthNeed(const PaneLayer* panes);
// Registers the pane tree's section with the current GUI context's settings, so that the settings
// file and every applied layout carry and restore it. Call once after the context is made and
// before its settings file is first read; calling again re-points the section at `panes`.
void InstallPaneSettings(PaneLayer* panes);
// Opens the host window over the rectangle (display pixels), lays the areas out and draws their
// tabs and splitters. The host stays open: end it with EndDockHost once the frame's windows are in.
void BeginDockHost(PaneLayer* panes, ImVec2 pos, ImVec2 size, float ui_scale);
// Closes the host window.
void EndDockHost();
// The main window is cleared to the window background colour as drawn over black
// (PaneHostClearColour), and a window that lies over nothing (a window in an area, a bar) draws no
// background of its own: on a software rasterizer each pixel drawn twice costs. Such a window
// begins through BeginClearedWindow; PaintUncovered then paints black, behind every window, what
// none of them nor any tab strip covers (the splitters, the gaps beside the bars, an area whose
// window did not draw), so the main window looks as when each window drew its background over black.
ImVec4 PaneHostClearColour();
// Dear ImGui's Begin for a window over nothing: no background of its own; its rectangle shows the
// clear colour when it is drawn.
bool BeginClearedWindow(PaneLayer* panes, const char* name, bool* open, ImGuiWindowFlags flags);
// Paints the uncovered part of the viewport black on the background draw list and starts the next
// frame's list; once a frame, before the GUI is rendered.
void PaintUncovered(PaneLayer* panes, ImVec2 pos, ImVec2 size);
// The rectangles of `area` (x, y, w, h) less those of `cover`: at most 4 * cover_count + 1 pieces
// into `out`, in rows; returns how many.
uint32_t PaneSubtractRects(PaneRect area, const PaneRect* cover, uint32_t cover_count, PaneRect* out, uint32_t capacity);
// Begins the editor window `name` in its area (or floating when it is in none), with Dear ImGui's
// Begin arguments; pair it with ImGui::End as Begin. False while its tab is not the shown one.
bool BeginPaneWindow(PaneLayer* panes, const char* name, bool* open, ImGuiWindowFlags flags);
// Brings a window forward: in an area, its tab is selected (it shows from the next frame on); a
// window that exists is given the keyboard focus. False when the window is in no area and does not
// exist.
bool FocusPaneWindow(PaneLayer* panes, const char* name);
// Whether the tree holds the windows no one can work without (the Library, the Preview and the
// Properties) in its areas: a layout that leaves one of them out would leave it floating wherever
// its settings put it, or nowhere.
bool MainPanesPlaced(const PaneTree* tree);
// Where an area shows its window: the area without its tab strip.
PaneRect PaneContentRect(const PaneLayer* panes, int32_t area);
// Where a window that floats over the panes can go without hiding the window `keep`: the content
// rectangle of the area that holds the window `over`. False when either window is in no area, both
// share one, or the host has no size yet.
bool PaneAreaBeside(const PaneLayer* panes, const char* over, const char* keep, PaneRect* rect);

} // namespace vyr_editor
