// The plot layer: views kept by plot id, set-up, conversions, lines and drag tools on the window's
// draw list.
//
// Sections
//   [SECTION] State
//   [SECTION] Views and constraints
//   [SECTION] Set-up and decorations
//   [SECTION] Plots
//   [SECTION] Conversions and queries
//   [SECTION] Items
//   [SECTION] Drag tools
#include "interface/plot.h"

#include <math.h>
#include <stdio.h>

#include <imgui_internal.h>

#include "interface/widgets.h"

namespace vyr_plot {

//-------------------------------------------------------------------------------------------------
// [SECTION] State
//-------------------------------------------------------------------------------------------------

namespace {

// A plot's view kept between frames.
struct StoredPlot {
    ImGuiID id;
    // Starts at 0..1 on both axes. finish_setup, take_mouse and apply_fit replace it later, each
    // after running it through constrain.
    Limits limits;
};

// The fit extents of one axis.
struct Extent {
    // Meaningful only while any is true; extend sets both from the first value it accepts.
    double min, max;
    bool any;
};

// The plot now open.
struct CurrentPlot {
    // Set by BeginPlot once it can no longer return false, and cleared at the end of EndPlot.
    bool open;
    bool set_up;          // the set-up is finished: limits, area and decorations are fixed
    bool first_seen;      // the id was new this frame
    bool fit;             // fit the view to the items at EndPlot
    ImGuiID id;
    // Stays valid while the plot is open, because only BeginPlot appends to g_plots and it refuses
    // a second open plot.
    int stored;           // index into the stored views
    uint32_t flags;
    ImRect frame;         // the whole item
    ImRect area;          // where the points go
    const char* title;
    // Only the pointers are kept. They are read when the set-up is finished, which can be as late
    // as EndPlot, so the strings must live until then.
    const char* labels[2];
    uint32_t axis_flags[2];
    bool has_limits;      // SetupAxesLimits applies this frame
    Limits setup_limits;
    // Cleared with the rest of the record by every BeginPlot that opens a plot, so a constraint
    // holds for one frame and the caller has to give it again each frame.
    bool constrained[2];
    double constraint_min[2], constraint_max[2];
    // A copy of the stored view taken by finish_setup. Pan, zoom and fit change only the stored
    // view, so everything in one frame is drawn with the same scale and the change shows in the
    // next frame.
    Limits limits;        // the view drawn this frame
    Extent extents[2];
};

PlotStyle g_style;
ImVector<StoredPlot> g_plots;
CurrentPlot g_plot;
// Kept outside g_plot because the request comes before BeginPlot, which resets the whole record.
bool g_next_fit = false;

// A linear search by id. The result is an index rather than a pointer because push_back may move
// the array.
int find_stored(ImGuiID id) {
    for (int i = 0; i < g_plots.Size; ++i)
        if (g_plots[i].id == id) return i;
    return -1;
}

// Collects values only in a frame that fits. NaN and infinity are skipped so that one bad value
// cannot spoil the view. The first value sets both ends and later ones widen them: 3 and then -1
// give 3..3 and then -1..3.
void extend(Axis axis, double value) {
    if (!g_plot.fit || !isfinite(value)) return;
    Extent& e = g_plot.extents[axis];
    if (!e.any) {
        e.min = e.max = value;
        e.any = true;
        return;
    }
    e.min = ImMin(e.min, value);
    e.max = ImMax(e.max, value);
}

ImU32 to_u32(ImVec4 color) { return ImGui::ColorConvertFloat4ToU32(color); }

} // namespace

PlotStyle& GetStyle() { return g_style; }

// Call it between plots only: an open plot holds an index into g_plots, and EndPlot uses that
// index. A plot drawn afterwards counts as first seen, so its Condition_Once limits apply again.
void ResetPlots() {
    g_plots.clear();
    g_next_fit = false;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Views and constraints
//-------------------------------------------------------------------------------------------------

// Keeps one axis range finite, at least the minimum range wide and within its constraint.
static void constrain_axis(double* min, double* max, bool constrained, double lo, double hi) {
    // One non-finite end discards both, since no width can be worked out from the other alone.
    if (!isfinite(*min) || !isfinite(*max)) {
        *min = 0.0;
        *max = 1.0;
    }
    if (*max < *min) ImSwap(*min, *max);
    const double minimum = (double)g_style.minimum_range;
    if (*max - *min < minimum) {
        // Widens about the middle, so a view that is too narrow stays centred where it was.
        const double middle = (*min + *max) * 0.5;
        *min = middle - minimum * 0.5;
        *max = middle + minimum * 0.5;
    }
    // A constraint with hi not above lo, or with a NaN bound, is ignored.
    if (!constrained || !(hi > lo)) return;
    const double span = *max - *min;
    // A view as wide as the constraint or wider becomes the constraint itself: -5..20 within 0..10
    // gives 0..10. This also leaves only narrower spans for the shifts below, so neither can push
    // the other end out of bounds.
    if (span >= hi - lo) {
        *min = lo;
        *max = hi;
        return;
    }
    // Shifts the view without changing its width: -2..3 within 0..10 becomes 0..5. The block below
    // does the same at the upper end, where 8..12 becomes 6..10.
    if (*min < lo) {
        *min = lo;
        *max = lo + span;
    }
    if (*max > hi) {
        *max = hi;
        *min = hi - span;
    }
}

// Takes the bounds from the open plot, so it is meaningful only after the Setup calls and before
// the next BeginPlot.
static void constrain(Limits* limits) {
    constrain_axis(&limits->x_min, &limits->x_max, g_plot.constrained[Axis_X], g_plot.constraint_min[Axis_X], g_plot.constraint_max[Axis_X]);
    constrain_axis(&limits->y_min, &limits->y_max, g_plot.constrained[Axis_Y], g_plot.constraint_min[Axis_Y], g_plot.constraint_max[Axis_Y]);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Set-up and decorations
//-------------------------------------------------------------------------------------------------

// A tick step of 1, 2 or 5 times a power of ten that gives about `count` ticks over the range.
static double nice_step(double range, double count) {
    // The count is raised to at least 1, so a small plot area cannot make the step larger than the
    // range calls for by dividing by a fraction.
    const double raw = range / ImMax(count, 1.0);
    // Zero tells the caller to draw no ticks; a loop that advanced by such a step would never end.
    if (!(raw > 0.0) || !isfinite(raw)) return 0.0;
    // Splits the raw step into a power of ten and a fraction from 1 up to 10, then rounds the
    // fraction. A range of 1 with 5 ticks gives raw 0.2, magnitude 0.1 and fraction 2, so the step
    // is 0.2. A range of 4 with 5 ticks gives raw 0.8 and fraction 8, which rounds to 10, so the
    // step is 1.
    const double magnitude = pow(10.0, floor(log10(raw)));
    const double fraction = raw / magnitude;
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

static void format_tick(char* text, size_t size, double value, double step) {
    if (fabs(value) < step * 1e-6) value = 0.0; // no "-0" or "1e-17" at the origin
    // %g keeps six significant digits, so ticks that differ only beyond the sixth digit show the
    // same number.
    snprintf(text, size, "%g", value);
}

// Must run before finish_setup pushes the clip rectangle, because the captions and tick labels lie
// outside the plot area. It reads the area and the limits, so both must be set first.
static void draw_decorations() {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect& area = g_plot.area;
    const float font = ImGui::GetFontSize();
    const ImU32 background = g_style.plot_background.w > 0.0f ? to_u32(g_style.plot_background) : ImGui::GetColorU32(ImGuiCol_WindowBg);
    draw->AddRectFilled(g_plot.frame.Min, g_plot.frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    draw->AddRectFilled(area.Min, area.Max, background);
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Text, 0.15f);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    char label[32];
    if (area.GetWidth() > 1.0f && area.GetHeight() > 1.0f) {
        const Limits& l = g_plot.limits;
        // Aims at one tick for about every 90 pixels of width; the y axis below uses 50 pixels of
        // height.
        const double x_step = nice_step(l.x_max - l.x_min, area.GetWidth() / 90.0);
        if (x_step > 0.0) {
            // Starts at the first multiple of the step inside the view: with x_min 0.3 and step
            // 0.2 that is 0.4. The small slack at the end keeps a last tick that rounding has put
            // just past x_max.
            for (double x = ceil(l.x_min / x_step) * x_step; x <= l.x_max + x_step * 1e-9; x += x_step) {
                const float px = PlotToPixels(x, l.y_min).x;
                if (!(g_plot.axis_flags[Axis_X] & AxisFlags_NoGridLines)) draw->AddLine(ImVec2(px, area.Min.y), ImVec2(px, area.Max.y), grid);
                // Comes after the grid line, so that hiding the numbers does not hide the grid.
                if (g_plot.axis_flags[Axis_X] & AxisFlags_NoTickLabels) continue;
                format_tick(label, sizeof label, x, x_step);
                const ImVec2 size = ImGui::CalcTextSize(label);
                draw->AddText(ImVec2(px - size.x * 0.5f, area.Max.y + 2.0f), text, label);
            }
        }
        const double y_step = nice_step(l.y_max - l.y_min, area.GetHeight() / 50.0);
        if (y_step > 0.0) {
            for (double y = ceil(l.y_min / y_step) * y_step; y <= l.y_max + y_step * 1e-9; y += y_step) {
                const float py = PlotToPixels(l.x_min, y).y;
                if (!(g_plot.axis_flags[Axis_Y] & AxisFlags_NoGridLines)) draw->AddLine(ImVec2(area.Min.x, py), ImVec2(area.Max.x, py), grid);
                if (g_plot.axis_flags[Axis_Y] & AxisFlags_NoTickLabels) continue;
                format_tick(label, sizeof label, y, y_step);
                const ImVec2 size = ImGui::CalcTextSize(label);
                draw->AddText(ImVec2(area.Min.x - size.x - 4.0f, py - size.y * 0.5f), text, label);
            }
        }
    }
    // Drawn after the grid, so the border lies on top of the lines that reach the edge.
    draw->AddRect(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_Border));
    const char* x_label = g_plot.labels[Axis_X];
    if (x_label && *x_label && !(g_plot.axis_flags[Axis_X] & AxisFlags_NoLabel)) {
        // The text is cut at "##", so the id part of a caption is neither measured nor drawn.
        const char* end = ImGui::FindRenderedTextEnd(x_label);
        const ImVec2 size = ImGui::CalcTextSize(x_label, end);
        draw->AddText(ImVec2(area.GetCenter().x - size.x * 0.5f, g_plot.frame.Max.y - g_style.plot_padding.y - font), text, x_label, end);
    }
    const char* y_label = g_plot.labels[Axis_Y];
    if (y_label && *y_label && !(g_plot.axis_flags[Axis_Y] & AxisFlags_NoLabel)) {
        const char* end = ImGui::FindRenderedTextEnd(y_label);
        const ImVec2 size = ImGui::CalcTextSize(y_label, end);
        // The start point lies half the text's length below the middle of the area, which centres
        // a caption that runs upwards.
        ImGui::AddTextVertical(draw, y_label, end, ImVec2(g_plot.frame.Min.x + g_style.plot_padding.x, area.GetCenter().y + size.x * 0.5f), text);
    }
    if (!(g_plot.flags & PlotFlags_NoTitle) && g_plot.title) {
        const char* end = ImGui::FindRenderedTextEnd(g_plot.title);
        const ImVec2 size = ImGui::CalcTextSize(g_plot.title, end);
        draw->AddText(ImVec2(g_plot.frame.GetCenter().x - size.x * 0.5f, g_plot.frame.Min.y + g_style.plot_padding.y), text, g_plot.title, end);
    }
}

// Fixes the view, the plot area and the decorations; the first draw or conversion of a plot calls it.
static void finish_setup() {
    // Every conversion and item calls this function, so all calls after the first must cost
    // nothing and change nothing.
    if (g_plot.set_up) return;
    // Set before the work is done: draw_decorations calls PlotToPixels, which calls this function
    // again, and without the flag the two would recurse without end.
    g_plot.set_up = true;
    StoredPlot& stored = g_plots[g_plot.stored];
    // The given limits overwrite the kept view, so with Condition_Always in every frame a pan or
    // zoom from the frame before is lost.
    if (g_plot.has_limits) stored.limits = g_plot.setup_limits;
    constrain(&stored.limits);
    g_plot.limits = stored.limits;

    // The plot area: the frame less the padding and the room the captions and tick labels take.
    const float font = ImGui::GetFontSize();
    ImRect area = g_plot.frame;
    area.Min.x += g_style.plot_padding.x;
    area.Max.x -= g_style.plot_padding.x;
    area.Min.y += g_style.plot_padding.y;
    area.Max.y -= g_style.plot_padding.y;
    // A title with no visible part, such as "##curve", takes no row.
    if (!(g_plot.flags & PlotFlags_NoTitle) && g_plot.title && ImGui::FindRenderedTextEnd(g_plot.title) != g_plot.title) area.Min.y += font + 4.0f;
    if (g_plot.labels[Axis_X] && *g_plot.labels[Axis_X] && !(g_plot.axis_flags[Axis_X] & AxisFlags_NoLabel)) area.Max.y -= font + 4.0f;
    if (!(g_plot.axis_flags[Axis_X] & AxisFlags_NoTickLabels)) area.Max.y -= font + 4.0f;
    if (g_plot.labels[Axis_Y] && *g_plot.labels[Axis_Y] && !(g_plot.axis_flags[Axis_Y] & AxisFlags_NoLabel)) area.Min.x += font + 4.0f;
    // Room for a fixed sample text rather than the real labels, so the area does not change width
    // while the user zooms.
    if (!(g_plot.axis_flags[Axis_Y] & AxisFlags_NoTickLabels)) area.Min.x += ImGui::CalcTextSize("-0000.00").x + 4.0f;
    // In a frame smaller than its margins the area shrinks to zero size instead of turning inside
    // out; the conversions handle a zero width or height.
    area.Max.x = ImMax(area.Max.x, area.Min.x);
    area.Max.y = ImMax(area.Max.y, area.Min.y);
    g_plot.area = area;

    draw_decorations();
    // Intersected with the clip rectangle already in force, and popped by EndPlot.
    ImGui::GetWindowDrawList()->PushClipRect(area.Min, area.Max, true);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Plots
//-------------------------------------------------------------------------------------------------

bool BeginPlot(const char* id, ImVec2 size, uint32_t flags) {
    IM_ASSERT(!g_plot.open && "a plot is already open");
    // Taken before the early returns, so the request is used up even when this plot turns out not
    // to be shown.
    const bool fit = g_next_fit;
    g_next_fit = false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 frame_size(size.x < 0.0f ? ImMax(available.x, 0.0f) : size.x, size.y < 0.0f ? ImMax(available.y, 0.0f) : size.y);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + frame_size);
    // Advances the layout before the returns below, so a clipped plot still takes its room in the
    // window.
    ImGui::ItemSize(frame);
    if (frame_size.x < 1.0f || frame_size.y < 1.0f) return false; // no area to plot on
    // With id 0 this only tests whether the frame is visible. EndPlot adds the frame again under
    // the plot's id.
    if (!ImGui::ItemAdd(frame, 0)) return false;

    g_plot = CurrentPlot{};
    g_plot.open = true;
    // Hashed with the window's id stack, so the same text under another pushed id is another plot
    // with its own view.
    g_plot.id = window->GetID(id);
    g_plot.flags = flags;
    g_plot.frame = frame;
    g_plot.title = id;
    g_plot.fit = fit;
    g_plot.stored = find_stored(g_plot.id);
    if (g_plot.stored < 0) {
        g_plots.push_back(StoredPlot{g_plot.id, Limits{0.0, 1.0, 0.0, 1.0}});
        g_plot.stored = g_plots.Size - 1;
        g_plot.first_seen = true;
    }
    // Makes the int ids of the drag tools relative to this plot. EndPlot pops it, which is why a
    // BeginPlot that returned true needs its EndPlot.
    ImGui::PushOverrideID(g_plot.id);
    return true;
}

void SetupAxes(const char* x_label, const char* y_label, uint32_t x_flags, uint32_t y_flags) {
    IM_ASSERT(g_plot.open && !g_plot.set_up);
    g_plot.labels[Axis_X] = x_label;
    g_plot.labels[Axis_Y] = y_label;
    g_plot.axis_flags[Axis_X] = x_flags;
    g_plot.axis_flags[Axis_Y] = y_flags;
}

void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, Condition condition) {
    IM_ASSERT(g_plot.open && !g_plot.set_up);
    // first_seen is true only in the frame that created the stored view, so later calls leave the
    // user's view alone.
    if (condition == Condition_Once && !g_plot.first_seen) return;
    g_plot.has_limits = true;
    g_plot.setup_limits = Limits{x_min, x_max, y_min, y_max};
}

void SetupAxisLimitsConstraints(Axis axis, double min, double max) {
    IM_ASSERT(g_plot.open && !g_plot.set_up && axis <= Axis_Y);
    g_plot.constrained[axis] = true;
    g_plot.constraint_min[axis] = min;
    g_plot.constraint_max[axis] = max;
}

void SetNextAxesToFit() { g_next_fit = true; }

// The corners may come in any order, since extend sorts out the smaller and the larger. Outside a
// fitting frame the call changes nothing.
void IncludeInFit(double x1, double y1, double x2, double y2) {
    IM_ASSERT(g_plot.open);
    extend(Axis_X, x1);
    extend(Axis_X, x2);
    extend(Axis_Y, y1);
    extend(Axis_Y, y2);
}

// Pan with the left button on the empty plot, zoom with the wheel about the mouse.
static void take_mouse(StoredPlot* stored) {
    ImGuiContext& g = *GImGui;
    const ImRect& area = g_plot.area;
    bool hovered = false, held = false;
    // Uses the plot's own id, so a drag tool that already has the mouse keeps it and the plot sees
    // neither hover nor hold.
    ImGui::ButtonBehavior(area, g_plot.id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    const float w = area.GetWidth(), h = area.GetHeight();
    if (w < 1.0f || h < 1.0f) return;
    Limits next = stored->limits;
    const double x_range = next.x_max - next.x_min, y_range = next.y_max - next.y_min;
    bool moved = false;
    if (held && (g.IO.MouseDelta.x != 0.0f || g.IO.MouseDelta.y != 0.0f)) {
        // Moves the view against the mouse so that the content follows it: 20 pixels to the right
        // in a 200 pixel area showing 0..10 gives dx -1 and the view -1..9. The sign differs for y
        // because pixels count downwards.
        const double dx = -(double)g.IO.MouseDelta.x * x_range / w;
        const double dy = (double)g.IO.MouseDelta.y * y_range / h;
        next.x_min += dx;
        next.x_max += dx;
        next.y_min += dy;
        next.y_max += dy;
        moved = true;
    }
    if (hovered && g.IO.MouseWheel != 0.0f) {
        // Acts on the last item, which is the plot's frame because EndPlot has just added it.
        ImGui::SetItemUsingMouseWheel();
        // Only the wheel's direction counts, not its amount. At a rate of 0.1 the factors are 0.9
        // and 1/0.9, so one step in and one step out cancel.
        const double factor = g.IO.MouseWheel > 0.0f ? 1.0 - g_style.zoom_rate : 1.0 / (1.0 - g_style.zoom_rate);
        const Point mouse = GetPlotMousePos();
        // Scales the distance from the mouse to each end, so the point under the mouse stays put:
        // mouse at 2 in 0..10 with factor 0.9 gives 0.2..9.2, where 2 is still a fifth of the way
        // along.
        next.x_min = mouse.x - (mouse.x - next.x_min) * factor;
        next.x_max = mouse.x + (next.x_max - mouse.x) * factor;
        next.y_min = mouse.y - (mouse.y - next.y_min) * factor;
        next.y_max = mouse.y + (next.y_max - mouse.y) * factor;
        moved = true;
    }
    if (!moved) return;
    // A pan that runs into a constraint stops there rather than squeezing the view.
    constrain(&next);
    stored->limits = next;
}

static void apply_fit(StoredPlot* stored) {
    // Starts from the present view, so an axis for which nothing was collected keeps its range.
    Limits fitted = stored->limits;
    const Extent& x = g_plot.extents[Axis_X];
    const Extent& y = g_plot.extents[Axis_Y];
    if (x.any) {
        fitted.x_min = x.min;
        fitted.x_max = x.max;
        // A single value has no width, so it gets half a unit on each side: 3 becomes 2.5..3.5.
        if (fitted.x_max - fitted.x_min <= 0.0) {
            fitted.x_min -= 0.5;
            fitted.x_max += 0.5;
        }
    }
    if (y.any) {
        fitted.y_min = y.min;
        fitted.y_max = y.max;
        if (fitted.y_max - fitted.y_min <= 0.0) {
            fitted.y_min -= 0.5;
            fitted.y_max += 0.5;
        }
    }
    constrain(&fitted);
    stored->limits = fitted;
}

void EndPlot() {
    IM_ASSERT(g_plot.open);
    // A plot that drew nothing still gets its view, background and grid here, and the clip
    // rectangle that is popped below.
    finish_setup();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (!(g_plot.flags & PlotFlags_NoMouseText) && ImGui::IsMouseHoveringRect(g_plot.area.Min, g_plot.area.Max)) {
        const Point mouse = GetPlotMousePos();
        char text[64];
        snprintf(text, sizeof text, "%.3f, %.3f", mouse.x, mouse.y);
        const ImVec2 size = ImGui::CalcTextSize(text);
        draw->AddText(ImVec2(g_plot.area.Max.x - size.x - 4.0f, g_plot.area.Max.y - size.y - 4.0f), ImGui::GetColorU32(ImGuiCol_Text), text);
    }
    draw->PopClipRect();
    ImGui::PopID();
    StoredPlot* stored = &g_plots[g_plot.stored];
    // The plot's own item comes last, so that every drag tool is hovered before it, and it stays
    // the last item for a context popup.
    ImGui::ItemAdd(g_plot.frame, g_plot.id);
    if (!(g_plot.flags & PlotFlags_NoInputs)) take_mouse(stored);
    // Runs after the mouse, so in a fitting frame the fit wins over a pan or zoom.
    if (g_plot.fit) apply_fit(stored);
    g_plot.open = false;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Conversions and queries
//-------------------------------------------------------------------------------------------------

ImVec2 PlotToPixels(double x, double y) {
    finish_setup();
    const Limits& l = g_plot.limits;
    const ImRect& a = g_plot.area;
    const double x_range = l.x_max - l.x_min, y_range = l.y_max - l.y_min;
    // A range of zero puts every point on the lower edge instead of dividing by zero.
    const float fx = x_range > 0.0 ? (float)((x - l.x_min) / x_range) : 0.0f;
    const float fy = y_range > 0.0 ? (float)((y - l.y_min) / y_range) : 0.0f;
    // Screen y grows downwards, so y counts up from the bottom: in an area from 100 to 300 showing
    // 0..10, y 2.5 lands at 300 - 50 = 250. Points outside the view are not clamped.
    return ImVec2(a.Min.x + fx * a.GetWidth(), a.Max.y - fy * a.GetHeight());
}

Point PixelsToPlot(float x, float y) {
    finish_setup();
    const Limits& l = g_plot.limits;
    const ImRect& a = g_plot.area;
    const float w = a.GetWidth(), h = a.GetHeight();
    Point p;
    // The inverse of PlotToPixels, also without clamping; an area of no width gives the lower
    // limit.
    p.x = w > 0.0f ? l.x_min + (double)(x - a.Min.x) / (double)w * (l.x_max - l.x_min) : l.x_min;
    p.y = h > 0.0f ? l.y_min + (double)(a.Max.y - y) / (double)h * (l.y_max - l.y_min) : l.y_min;
    return p;
}

Point GetPlotMousePos() {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return PixelsToPlot(mouse.x, mouse.y);
}

ImVec2 GetPlotPos() {
    finish_setup();
    return g_plot.area.Min;
}

ImVec2 GetPlotSize() {
    finish_setup();
    return g_plot.area.GetSize();
}

Limits GetPlotLimits() {
    finish_setup();
    return g_plot.limits;
}

bool IsPlotHovered() {
    finish_setup();
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseHoveringRect(g_plot.area.Min, g_plot.area.Max);
}

// The text is hashed with the current id stack, so call it at the level where BeginPlot is called.
// Inside an open plot the pushed plot id would give a different hash.
bool GetStoredLimits(const char* id, Limits* out) {
    const int index = find_stored(ImGui::GetCurrentWindow()->GetID(id));
    if (index < 0) return false;
    *out = g_plots[index].limits;
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Items
//-------------------------------------------------------------------------------------------------

template <typename At>
static void plot_line(int count, ImVec4 color, float weight, At at) {
    finish_setup();
    // Fewer than two points draw nothing and add nothing to a fit.
    if (count < 2) return;
    const ImU32 col = to_u32(color);
    const float thickness = weight > 0.0f ? weight : g_style.line_weight;
    static ImVector<ImVec2> pixels; // storage kept between lines and frames
    pixels.resize(count);
    for (int i = 0; i < count; ++i) {
        const Point p = at(i);
        extend(Axis_X, p.x);
        extend(Axis_Y, p.y);
        pixels[i] = PlotToPixels(p.x, p.y);
    }
    // Tested after the loop, so a fully transparent line still counts towards a fit.
    if ((col & IM_COL32_A_MASK) != 0) ImGui::GetWindowDrawList()->AddPolyline(pixels.Data, count, col, 0, thickness);
}

void PlotLine(const char* id, const float* xs, const float* ys, int count, ImVec4 color, float weight) {
    (void)id;
    plot_line(count, color, weight, [&](int i) { return Point{(double)xs[i], (double)ys[i]}; });
}

void PlotLine(const char* id, const Point* points, int count, ImVec4 color, float weight) {
    (void)id;
    plot_line(count, color, weight, [&](int i) { return points[i]; });
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Drag tools
//-------------------------------------------------------------------------------------------------

ImGuiID GetDragToolId(int id) {
    IM_ASSERT(g_plot.open);
    // Depends on the id that BeginPlot pushed, so the same int in two plots names two different
    // tools.
    return ImGui::GetCurrentWindow()->GetID(id);
}

// The mouse behaviour every tool shares; true while the tool is held and may move.
static bool tool_behavior(int id, const ImRect& hit, uint32_t flags, bool* clicked, bool* hovered, bool* held) {
    // These start as false and are written out at the end in every case, so a tool without inputs,
    // or one that is clipped away, reports an idle state rather than leaving the caller's values.
    bool is_clicked = false, is_hovered = false, is_held = false;
    if (!(flags & DragToolFlags_NoInputs)) {
        const ImGuiID gui_id = GetDragToolId(id);
        if (ImGui::ItemAdd(hit, gui_id)) {
            // Reports the click on the press, not on the release.
            is_clicked = ImGui::ButtonBehavior(hit, gui_id, &is_hovered, &is_held, ImGuiButtonFlags_PressedOnClick);
            // Until the threshold is passed the tool reports not held, so a plain click reports
            // clicked without moving the value.
            if (is_held && (flags & DragToolFlags_Delayed)) is_held = ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
        }
    }
    if (clicked) *clicked = is_clicked;
    if (hovered) *hovered = is_hovered;
    if (held) *held = is_held;
    return is_held;
}

bool DragPoint(int id, double* x, double* y, ImVec4 color, float radius, uint32_t flags, bool* clicked, bool* hovered, bool* held) {
    finish_setup();
    if (!(flags & DragToolFlags_NoFit)) {
        // Uses the position before this frame's drag.
        extend(Axis_X, *x);
        extend(Axis_Y, *y);
    }
    const ImVec2 at = PlotToPixels(*x, *y);
    // The grab area is at least 6 pixels each way: radius 1 and radius 4 both give 6, radius 8
    // gives 10.
    const float reach = ImMax(radius, 4.0f) + 2.0f;
    bool is_hovered = false;
    const bool is_held = tool_behavior(id, ImRect(at.x - reach, at.y - reach, at.x + reach, at.y + reach), flags, clicked, &is_hovered, held);
    if (hovered) *hovered = is_hovered;
    bool moved = false;
    if (is_held) {
        const Point mouse = GetPlotMousePos();
        // The point jumps to the mouse rather than keeping the grab offset, so a press beside its
        // centre can already count as a move unless the tool is delayed. The new position is not
        // limited to the view.
        moved = mouse.x != *x || mouse.y != *y;
        *x = mouse.x;
        *y = mouse.y;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Converted again after the move, so the point is drawn under the mouse in the same frame.
    const ImVec2 drawn = PlotToPixels(*x, *y);
    draw->AddCircleFilled(drawn, radius, to_u32(color), 16);
    if (is_hovered || is_held) draw->AddCircle(drawn, radius + 2.0f, to_u32(color), 16, 1.5f);
    return moved;
}

// One line tool: `axis` is the axis its value lies on (X for a vertical line).
static bool drag_line(Axis axis, int id, double* value, ImVec4 color, float thickness, uint32_t flags, bool* clicked, bool* hovered,
                      bool* held) {
    finish_setup();
    // Extends only the line's own axis, since it has no position on the other.
    if (!(flags & DragToolFlags_NoFit)) extend(axis, *value);
    const ImRect& a = g_plot.area;
    const float reach = ImMax(thickness, 4.0f);
    // The value is passed for both coordinates because only the one on the line's axis is read,
    // here and for the drawing below.
    const ImVec2 at = PlotToPixels(*value, *value);
    // The grab strip runs the whole length of the area and reaches at least 4 pixels to each side,
    // so a thin line can still be caught.
    const ImRect hit = axis == Axis_X ? ImRect(at.x - reach, a.Min.y, at.x + reach, a.Max.y) : ImRect(a.Min.x, at.y - reach, a.Max.x, at.y + reach);
    bool is_hovered = false;
    const bool is_held = tool_behavior(id, hit, flags, clicked, &is_hovered, held);
    if (hovered) *hovered = is_hovered;
    if (is_hovered || is_held) ImGui::SetMouseCursor(axis == Axis_X ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    bool moved = false;
    if (is_held) {
        const Point mouse = GetPlotMousePos();
        const double next = axis == Axis_X ? mouse.x : mouse.y;
        moved = next != *value;
        *value = next;
    }
    const ImVec2 drawn = PlotToPixels(*value, *value);
    const float weight = (is_hovered || is_held) ? thickness + 1.0f : thickness;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (axis == Axis_X) draw->AddLine(ImVec2(drawn.x, a.Min.y), ImVec2(drawn.x, a.Max.y), to_u32(color), weight);
    else draw->AddLine(ImVec2(a.Min.x, drawn.y), ImVec2(a.Max.x, drawn.y), to_u32(color), weight);
    return moved;
}

bool DragLineX(int id, double* x, ImVec4 color, float thickness, uint32_t flags, bool* clicked, bool* hovered, bool* held) {
    return drag_line(Axis_X, id, x, color, thickness, flags, clicked, hovered, held);
}

bool DragLineY(int id, double* y, ImVec4 color, float thickness, uint32_t flags, bool* clicked, bool* hovered, bool* held) {
    return drag_line(Axis_Y, id, y, color, thickness, flags, clicked, hovered, held);
}

} // namespace vyr_plot
