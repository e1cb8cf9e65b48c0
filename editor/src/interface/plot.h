// The plot layer: line plots with draggable points and lines, drawn on Dear ImGui draw lists. One
// plot at a time is open between BeginPlot and EndPlot; each plot keeps its view (the axis limits)
// by its id from frame to frame, so a user's zoom and pan survive. The curve editor draws its
// graphs with it.
//
// Order inside a plot: the Setup calls first, then anything that draws or converts (the first
// such call finishes the set-up: limits, constraints, fit, background and grid), then EndPlot,
// which takes the mouse for panning and zooming when no drag tool has it, fits the view when asked
// and leaves the plot as the last item (so a context popup can be attached to it).
//
// Sections
//   [SECTION] Flags and records
//   [SECTION] Plots and set-up
//   [SECTION] Conversions and queries
//   [SECTION] Items
//   [SECTION] Drag tools
#pragma once

#include <stdint.h>

#include <imgui.h>

namespace vyr_plot {

//-------------------------------------------------------------------------------------------------
// [SECTION] Flags and records
//-------------------------------------------------------------------------------------------------

// What a plot shows and takes.
enum PlotFlags : uint32_t {
    PlotFlags_None = 0,
    PlotFlags_NoTitle = 1u << 0,     // the id is not written above the plot
    PlotFlags_NoLegend = 1u << 1,    // no legend (the layer draws none anyway)
    PlotFlags_NoMouseText = 1u << 2, // no mouse position text in the corner
    PlotFlags_NoMenus = 1u << 3,     // no menus of its own (the layer opens none anyway)
    PlotFlags_NoBoxSelect = 1u << 4, // no box selection (the layer has none anyway)
    PlotFlags_NoInputs = 1u << 5,    // neither pan nor zoom
    PlotFlags_CanvasOnly = PlotFlags_NoTitle | PlotFlags_NoLegend | PlotFlags_NoMouseText | PlotFlags_NoMenus | PlotFlags_NoBoxSelect,
};

// What an axis shows.
enum AxisFlags : uint32_t {
    AxisFlags_None = 0,
    AxisFlags_NoLabel = 1u << 0,      // no caption
    AxisFlags_NoGridLines = 1u << 1,  // no grid lines
    AxisFlags_NoTickLabels = 1u << 2, // no numbers at the ticks
    AxisFlags_NoDecorations = AxisFlags_NoLabel | AxisFlags_NoGridLines | AxisFlags_NoTickLabels,
};

// How a drag tool behaves.
enum DragToolFlags : uint32_t {
    DragToolFlags_None = 0,
    DragToolFlags_NoFit = 1u << 0,    // left out of a fit
    DragToolFlags_NoInputs = 1u << 1, // drawn only: never hovered, held or moved
    DragToolFlags_Delayed = 1u << 2,  // held (and moved) only once the mouse has passed the drag threshold
};

// When a set-up value applies.
enum Condition : uint32_t {
    Condition_Always = 0, // every frame
    Condition_Once = 1,   // the first time the plot's id is seen
};

enum Axis : uint32_t {
    Axis_X = 0,
    Axis_Y = 1,
};

// A point of the plot's space.
struct Point {
    double x;
    double y;
};

// The view of a plot: the x range and the y range.
struct Limits {
    double x_min, x_max;
    double y_min, y_max;
};

// The look of the plots; the values hold until changed.
struct PlotStyle {
    ImVec2 plot_padding = ImVec2(10.0f, 10.0f); // between the frame and the plot area
    ImVec4 plot_background = ImVec4(0.0f, 0.0f, 0.0f, 0.0f); // a zero alpha takes the GUI's window background
    float line_weight = 1.0f;    // lines drawn without a weight of their own
    float zoom_rate = 0.1f;      // share of the range one wheel step zooms by
    float minimum_range = 1e-9;  // a zoom never makes an axis range smaller
};

// The plot layer's style, read by every plot.
PlotStyle& GetStyle();

//-------------------------------------------------------------------------------------------------
// [SECTION] Plots and set-up
//-------------------------------------------------------------------------------------------------

// Opens a plot of the given size (a negative component takes the available space in that
// direction). False when it is not shown (the window skips its items, the plot is clipped away or
// has no area); then nothing else of the plot may be called, EndPlot included.
bool BeginPlot(const char* id, ImVec2 size = ImVec2(-1.0f, -1.0f), uint32_t flags = 0);
// Closes the plot opened by BeginPlot.
void EndPlot();
// Captions of both axes and how they show; a null caption shows none.
void SetupAxes(const char* x_label, const char* y_label, uint32_t x_flags = 0, uint32_t y_flags = 0);
// The view of both axes, now (Always) or when the plot is first seen (Once).
void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, Condition condition = Condition_Once);
// Bounds that pan and zoom never take an axis beyond.
void SetupAxisLimitsConstraints(Axis axis, double min, double max);
// Makes the next plot fit its view to what it draws (items without the no-fit flag, and the
// rectangles of IncludeInFit), once.
void SetNextAxesToFit();
// Makes the rectangle (x1, y1)-(x2, y2) part of what a fit of this plot frames.
void IncludeInFit(double x1, double y1, double x2, double y2);

//-------------------------------------------------------------------------------------------------
// [SECTION] Conversions and queries (inside a plot)
//-------------------------------------------------------------------------------------------------

// The screen position of a plot point.
ImVec2 PlotToPixels(double x, double y);
// The plot point at a screen position.
Point PixelsToPlot(float x, float y);
// The plot point under the mouse (also outside the plot area).
Point GetPlotMousePos();
// The top-left corner of the plot area in screen pixels.
ImVec2 GetPlotPos();
// The size of the plot area in pixels.
ImVec2 GetPlotSize();
// The plot's view this frame.
Limits GetPlotLimits();
// Whether the mouse is over the plot area (and the plot's window is hovered).
bool IsPlotHovered();
// The view a plot id keeps between frames (when it was drawn before); false when never drawn.
bool GetStoredLimits(const char* id, Limits* out);

//-------------------------------------------------------------------------------------------------
// [SECTION] Items (inside a plot)
//-------------------------------------------------------------------------------------------------

// A line through `count` points; the id only names the item (text after "##" is never shown).
void PlotLine(const char* id, const float* xs, const float* ys, int count, ImVec4 color, float weight = 0.0f);
// The same over (x, y) points.
void PlotLine(const char* id, const Point* points, int count, ImVec4 color, float weight = 0.0f);

//-------------------------------------------------------------------------------------------------
// [SECTION] Drag tools (inside a plot)
//
// A tool is named by an int id within its plot. The first tool under the mouse takes it (tools
// drawn earlier come first), then the plot. Each returns true when it moved its value this frame;
// clicked, hovered and held (each may be null) report the frame's state.
//-------------------------------------------------------------------------------------------------

// A round point of `radius` pixels at (x, y).
bool DragPoint(int id, double* x, double* y, ImVec4 color, float radius = 4.0f, uint32_t flags = 0, bool* clicked = nullptr,
               bool* hovered = nullptr, bool* held = nullptr);
// A vertical line at x.
bool DragLineX(int id, double* x, ImVec4 color, float thickness = 1.0f, uint32_t flags = 0, bool* clicked = nullptr,
               bool* hovered = nullptr, bool* held = nullptr);
// A horizontal line at y.
bool DragLineY(int id, double* y, ImVec4 color, float thickness = 1.0f, uint32_t flags = 0, bool* clicked = nullptr,
               bool* hovered = nullptr, bool* held = nullptr);

// The GUI id a drag tool of the plot now open takes (for tests and for reading the active item).
ImGuiID GetDragToolId(int id);

// Forgets every plot's kept view.
void ResetPlots();

} // namespace vyr_plot

namespace vyr_editor {

// One point of a plotted line, in plot coordinates.
using PlotPoint = vyr_plot::Point;

} // namespace vyr_editor
