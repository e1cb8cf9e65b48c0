// The profiler panels of the debug overlay: the smoothed GPU and CPU results as rows of name, time,
// share of frames and a bar, queued as overlay quads over the top left of the screen.

#include <math.h>

#include "context/context.h"
#include "profiling/debug_overlay.h"
#include "profiling/profilers.h"

// Lays out up to two panels and queues their rectangles and text for the overlay's flush to draw.
// vesk__queue_profile_panels decides which panels have something to show and handles the GPU panel
// first, because its row count places the CPU panel beneath it. Each panel finds its largest time,
// queues a background and a title, and hands its smoothed entries to draw_row, which scales the
// bars against that time. The smoothed entries are only read.
#define VESK__PANEL_X 6.0f
#define VESK__PANEL_TOP 16.0f
#define VESK__PANEL_TEXT_X 10.0f
#define VESK__ROW_HEIGHT 12.0f
#define VESK__ROW_INDENT 12.0f
#define VESK__BAR_WIDTH 120.0f
#define VESK__BAR_MIN_WIDTH 2.0f
#define VESK__BAR_HEIGHT 8.0f
// Profiler times are in microseconds; from this value on they are shown in milliseconds.
#define VESK__MILLISECOND 1000.0
#define VESK__BOUND_RATIO 1.2
#define VESK__PANEL_GAP 8.0f                 // between the GPU panel and the CPU panel's title

#define VESK__BACKGROUND_COLOUR 0xCC000000u
#define VESK__TITLE_COLOUR 0xFFAAAAAAu
#define VESK__DASH_COLOUR 0xFF888888u
#define VESK__CHILD_NAME_COLOUR 0xFFBBBBBBu
#define VESK__TOP_NAME_COLOUR 0xFFFFFFFFu
#define VESK__TIME_COLOUR 0xFFDDDDDDu
#define VESK__SHARE_COLOUR 0xFF999999u
#define VESK__GPU_BOUND_COLOUR 0xFFCC8844u
#define VESK__CPU_BOUND_COLOUR 0xFFCCAA44u
#define VESK__BALANCED_COLOUR 0xFF44CC44u
#define VESK__OUTER_BAR_ALPHA 0xCCu
#define VESK__INNER_BAR_ALPHA 0x88u

// Channels from 0 to 255, named by their place in the packed colour: first lands in bits 16 to 23,
// third in the lowest byte. A larger value would spill into its neighbour.
struct rgb_t {
    uint32_t first, second, third;
};
static const rgb_t kGraphicsBar = {68, 136, 204};
static const rgb_t kComputeBar = {68, 204, 68};
static const rgb_t kTransferBar = {204, 68, 68};
static const rgb_t kCpuBar = {204, 170, 68};
static const rgb_t kUnsteadyBar = {34, 68, 255}; // what a bar turns to as its zone's time varies

// Where a panel's columns are.
struct panel_columns_t {
    float time_x, share_x, bar_x;
    uint32_t outer_depth;                    // deepest depth drawn as an outermost row
};
// The columns depend on the background widths: GPU bars end at 294 + 120 = 414 and the panel at 6
// + 416 = 422. The CPU columns and background both reach 80 further, which keeps the same margin
// of 8.
static const panel_columns_t kGpuColumns = {174, 258, 294, 0};
static const panel_columns_t kCpuColumns = {254, 338, 374, 1};

// The base colour blended towards kUnsteadyBar by the zone's standard deviation over its time.
static uint32_t bar_colour(rgb_t base, double time, double variance, uint32_t alpha) {
    // Tiny times skip the division. For kCpuBar with time 100 and variance 625, t is 25 / 100 =
    // 0.25, so the channels become 161, 144 and 114 after truncation; a deviation as large as the
    // time gives kUnsteadyBar itself.
    double t = time <= 0.001 ? 0.0 : fmin(1.0, sqrt(variance) / time);
    auto blend = [t](uint32_t from, uint32_t to) { return (uint32_t)(from * (1.0 - t) + to * t); };
    return alpha << 24 | blend(base.first, kUnsteadyBar.first) << 16 | blend(base.second, kUnsteadyBar.second) << 8 |
           blend(base.third, kUnsteadyBar.third);
}

static rgb_t queue_bar(uint32_t queue_kind) {
    switch (queue_kind) {
    case vesk_queue_kind_compute: return kComputeBar;
    case vesk_queue_kind_transfer: return kTransferBar;
    default: return kGraphicsBar;
    }
}

static void draw_time(vesk_context_t* context, float x, float y, double time) {
    // Both forms pad the number to 7 characters before a two-letter unit, so the column stays
    // aligned: 1500 shows as 1.50ms.
    if (time >= VESK__MILLISECOND) vesk_DrawDebugText(context, x, y, VESK__TIME_COLOUR, "%7.2fms", time / VESK__MILLISECOND);
    else vesk_DrawDebugText(context, x, y, VESK__TIME_COLOUR, "%7.1fus", time);
}

// One row: the name indented by depth (a dash before nested names), the time, the share of frames
// the zone appears in, and its bar.
template <typename Entry>
static void draw_row(vesk_context_t* context, const Entry& entry, float y, const panel_columns_t& columns, double largest, rgb_t base) {
    // Depth 2 puts the name at 34 and its dash one indent to the left, at 22.
    float x = entry.depth * VESK__ROW_INDENT + VESK__PANEL_TEXT_X;
    const char* name = entry.name[0] ? entry.name : "???";
    bool outer = entry.depth <= columns.outer_depth;
    if (outer) {
        vesk_DrawDebugText(context, x, y, VESK__TOP_NAME_COLOUR, "%s", name);
    } else {
        vesk_DrawDebugText(context, x - VESK__ROW_INDENT, y, VESK__DASH_COLOUR, "-");
        vesk_DrawDebugText(context, x, y, VESK__CHILD_NAME_COLOUR, "%s", name);
    }
    draw_time(context, columns.time_x, y, entry.time);
    // A new entry has interval 0 and a zone seen in each frame has 1, so neither shows a share,
    // and the test also avoids dividing by 0. An interval of 4 shows 25%.
    if (entry.interval > 1.01) vesk_DrawDebugText(context, columns.share_x, y, VESK__SHARE_COLOUR, "%3.0f%%", 100.0 / entry.interval);
    // With a largest time of 800, a zone of 200 gets a bar 30 wide, while one of 5 would get 0.75
    // and is raised to 2.
    float width = (float)fmax(VESK__BAR_MIN_WIDTH, entry.time / largest * VESK__BAR_WIDTH);
    uint32_t alpha = outer ? VESK__OUTER_BAR_ALPHA : VESK__INNER_BAR_ALPHA;
    vesk_DrawDebugRect(context, columns.bar_x, y, width, VESK__BAR_HEIGHT, bar_colour(base, entry.time, entry.variance, alpha));
}

template <typename Entry>
static double largest_time(const Entry* entries, uint32_t count) {
    // Starts above 0 so that draw_row can divide by the result even when the times are all 0.
    double largest = 0.001;
    for (uint32_t i = 0; i < count; ++i) largest = fmax(largest, entries[i].time);
    return largest;
}

static void draw_title(vesk_context_t* context, float y, const char* kind, double total) {
    if (total >= VESK__MILLISECOND) vesk_DrawDebugText(context, VESK__PANEL_TEXT_X, y, VESK__TITLE_COLOUR, "%s Profile - Total: %.2fms", kind, total / VESK__MILLISECOND);
    else vesk_DrawDebugText(context, VESK__PANEL_TEXT_X, y, VESK__TITLE_COLOUR, "%s Profile - Total: %.1fus", kind, total);
}

// The line comparing the two totals, in the colour of its verdict.
static void draw_comparison(vesk_context_t* context, float y, double cpu, double gpu) {
    const char* verdict = "Balanced";
    uint32_t colour = VESK__BALANCED_COLOUR;
    // A side has to exceed the other by more than a fifth: against 10 ms of CPU time, 12.5 ms of
    // GPU time is GPU bound and 11 ms is balanced.
    if (gpu > VESK__BOUND_RATIO * cpu) {
        verdict = "GPU bound";
        colour = VESK__GPU_BOUND_COLOUR;
    } else if (cpu > VESK__BOUND_RATIO * gpu) {
        verdict = "CPU bound";
        colour = VESK__CPU_BOUND_COLOUR;
    }
    vesk_DrawDebugText(context, VESK__PANEL_TEXT_X, y, colour, "CPU: %.2fms  GPU: %.2fms  [%s]", cpu / VESK__MILLISECOND,
                       gpu / VESK__MILLISECOND, verdict);
}

// The GPU panel; the number of its rows (0 when it is not drawn).
static uint32_t draw_gpu_panel(vesk_context_t* context, bool cpu_on) {
    const vesk_gpu_profiler_t* gpu = &context->gpu_profiler;
    uint32_t n = gpu->smoothed_count;
    const vesk_cpu_profiler_t* cpu = &context->cpu_profiler;
    // Has to match the condition under which the CPU panel is drawn, because draw_cpu_panel
    // assumes a GPU panel above it includes the comparison line.
    bool comparison = cpu_on && cpu->smoothed_count > 0;
    double largest = largest_time(gpu->smoothed, n);
    float height = n * VESK__ROW_HEIGHT + (comparison ? 26.0f : 14.0f) + 8.0f;
    // Queued before the text and bars so that they are drawn over it.
    vesk_DrawDebugRect(context, VESK__PANEL_X, VESK__PANEL_TOP, 416.0f, height, VESK__BACKGROUND_COLOUR);
    draw_title(context, 19.0f, "GPU", gpu->smoothed_total);
    float start = 30.0f;
    if (comparison) {
        draw_comparison(context, 31.0f, cpu->smoothed_total, gpu->smoothed_total);
        start = 42.0f;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const vesk_gpu_profile_smoothed_s& entry = gpu->smoothed[i];
        draw_row(context, entry, i * VESK__ROW_HEIGHT + start + 1.0f, kGpuColumns, largest, queue_bar(entry.queue_kind));
    }
    return n;
}

static void draw_cpu_panel(vesk_context_t* context, uint32_t gpu_rows) {
    const vesk_cpu_profiler_t* cpu = &context->cpu_profiler;
    uint32_t m = cpu->smoothed_count;
    float start = 30.0f, top = VESK__PANEL_TOP;
    if (gpu_rows > 0) {
        // Repeats the GPU panel's height with its comparison line, 26, and bottom margin, 8; the
        // final 30 is the panel top, 16, plus 14 for the title. With 4 GPU rows that panel ends at
        // 16 + 82 = 98, start is 120 and top is 106, leaving the gap of 8.
        start = gpu_rows * VESK__ROW_HEIGHT + 26.0f + 8.0f + VESK__PANEL_GAP + 30.0f;
        top = start - 14.0f;
    }
    double largest = largest_time(cpu->smoothed, m);
    vesk_DrawDebugRect(context, VESK__PANEL_X, top, 496.0f, m * VESK__ROW_HEIGHT + 14.0f + 8.0f, VESK__BACKGROUND_COLOUR);
    draw_title(context, top + 3.0f, "CPU", cpu->smoothed_total);
    for (uint32_t i = 0; i < m; ++i) draw_row(context, cpu->smoothed[i], i * VESK__ROW_HEIGHT + start + 1.0f, kCpuColumns, largest, kCpuBar);
}

void vesk__queue_profile_panels(vesk_context_t* context, bool gpu_panel) {
    if (!(context->flags & vesk_context_flag_debug_overlay)) return;
    bool cpu_on = (context->flags & vesk_context_flag_cpu_profiling) && context->cpu_profiler.enabled && context->cpu_profiler.smoothed;
    const vesk_gpu_profiler_t* gpu = &context->gpu_profiler;
    uint32_t gpu_rows = 0;
    // The row count stays 0 when the GPU panel is left out, which moves the CPU panel up to the
    // top of the screen.
    if (gpu_panel && gpu->enabled && gpu->smoothed && gpu->smoothed_count > 0) gpu_rows = draw_gpu_panel(context, cpu_on);
    if (cpu_on && context->cpu_profiler.smoothed_count > 0) draw_cpu_panel(context, gpu_rows);
}
