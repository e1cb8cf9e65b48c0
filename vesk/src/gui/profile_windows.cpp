// The GUI profiler windows: the smoothed GPU and CPU zones as trees in tables, with their times,
// the share of frames they appear in and bars coloured by how steady they are.

#include <math.h>
#include <stdio.h>

#include "gui/profile_windows.h"

// Draws three ImGui windows from the smoothed GPU and CPU profile entries: one for either kind and
// one with both. A window fetches entries and totals from the context and hands them to a table,
// which finds the longest time, then walks the flat, depth-ordered list through one shared cursor
// to rebuild the tree. A row's time text, bar width and bar colour come from pure helpers that
// need no GUI frame, while overloads lead the shared templates to the right kind. Times are in
// microseconds, and this code keeps no state of its own between frames.
#define VESK__BOUND_RATIO 1.2
#define VESK__MILLISECOND 1000.0
#define VESK__BAR_WIDTH 120.0f
#define VESK__BAR_MIN_WIDTH 2.0f
#define VESK__TIME_TEXT_SIZE 32

static const ImVec4 kGpuBound = {0.8f, 0.53f, 0.27f, 1.0f};
static const ImVec4 kCpuBound = {0.27f, 0.67f, 0.8f, 1.0f};
static const ImVec4 kBalanced = {0.27f, 0.8f, 0.27f, 1.0f};
static const ImVec4 kUnsteady = {1.0f, 0.27f, 0.13f, 1.0f};
static const ImVec4 kComputeSteady = {0.27f, 0.8f, 0.27f, 1.0f};
static const ImVec4 kTransferSteady = {0.27f, 0.27f, 0.8f, 1.0f};
static const ImVec4 kGraphicsSteady = {0.8f, 0.53f, 0.27f, 1.0f};
const ImVec4 vesk_imgui_cpu_steady_colour = {0.27f, 0.67f, 0.8f, 1.0f};

// The larger total must exceed the other by more than a fifth to be named. With a CPU total of
// 5000 us, a GPU total of 7000 passes the 6000 threshold and reads as GPU bound, while 5500 passes
// neither test and reads as balanced. Two zero totals also come out balanced, and comparing
// products avoids a division by zero.
vesk_imgui_verdict_t vesk__imgui_profile_verdict(double cpu_total, double gpu_total) {
    if (gpu_total > VESK__BOUND_RATIO * cpu_total) return {"GPU bound", kGpuBound};
    if (cpu_total > VESK__BOUND_RATIO * gpu_total) return {"CPU bound", kCpuBound};
    return {"Balanced", kBalanced};
}

void vesk__imgui_profile_time_string(char* buffer, uint32_t size, double microseconds) {
    // The unit is picked before rounding, so 999.96 still prints as 1000.0 us, while 1500 prints
    // as 1.50 ms. The minimum width of seven pads short numbers with spaces.
    if (microseconds >= VESK__MILLISECOND) snprintf(buffer, size, "%7.2f ms", microseconds / VESK__MILLISECOND);
    else snprintf(buffer, size, "%7.1f us", microseconds);
}

float vesk__imgui_profile_bar_width(double time, double max_time) {
    // Linear in the largest time: 50 us against 200 us gives 30 of the 120 pixels. Very short
    // zones still get 2 pixels so they stay visible. The caller must pass a positive max_time,
    // which max_time_of ensures.
    return (float)fmax(VESK__BAR_MIN_WIDTH, time / max_time * VESK__BAR_WIDTH);
}

ImVec4 vesk__imgui_profile_bar_colour(ImVec4 steady, double time, double variance, bool outermost) {
    // Relative deviation, the square root of the variance over the time, capped at 1. A time of
    // 100 with variance 400 gives 20 / 100 = 0.2, so a red of 0.8 becomes 0.8 * 0.8 + 1.0 * 0.2 =
    // 0.84. Times up to 0.001 count as steady, which keeps the division away from zero.
    float r = time <= 0.001 ? 0.0f : (float)fmin(1.0, sqrt(variance) / time);
    auto mix = [r](float a, float b) { return a * (1.0f - r) + b * r; };
    return ImVec4(mix(steady.x, kUnsteady.x), mix(steady.y, kUnsteady.y), mix(steady.z, kUnsteady.z), outermost ? 0.85f : 0.6f);
}

ImVec4 vesk__imgui_gpu_steady_colour(uint32_t queue_kind) {
    switch (queue_kind) {
    case vesk_queue_kind_compute: return kComputeSteady;
    case vesk_queue_kind_transfer: return kTransferSteady;
    default: return kGraphicsSteady;
    }
}

// ------------------------------------------------------------------------------------------------
// Table pieces
// ------------------------------------------------------------------------------------------------

template <typename Entry>
static void draw_time_and_bar(const Entry& entry, double max_time, ImVec4 steady, bool outermost) {
    ImGui::TableNextColumn();
    char time[VESK__TIME_TEXT_SIZE];
    vesk__imgui_profile_time_string(time, sizeof(time), entry.time);
    ImGui::TextUnformatted(time);
    // The interval is used as frames per appearance: 4 prints 25%. Up to 1.01 the zone counts as
    // present in every frame and the percentage is left out.
    if (entry.interval > 1.01) {
        ImGui::SameLine();
        ImGui::TextDisabled("%3.0f%%", 100.0 / entry.interval);
    }
    ImGui::TableNextColumn();
    float height = ImGui::GetTextLineHeight();
    ImVec2 from = ImGui::GetCursorScreenPos();
    ImVec2 to(from.x + vesk__imgui_profile_bar_width(entry.time, max_time), from.y + height);
    ImVec4 colour = vesk__imgui_profile_bar_colour(steady, entry.time, entry.variance, outermost);
    // Draw-list shapes do not move the layout cursor, so the Dummy below claims the full bar width
    // and keeps the cell the same size however short the bar is.
    ImGui::GetWindowDrawList()->AddRectFilled(from, to, ImGui::ColorConvertFloat4ToU32(colour));
    ImGui::Dummy(ImVec2(VESK__BAR_WIDTH, height));
}

void vesk__imgui_draw_profile_time_and_bar(const vesk_gpu_profile_smoothed_s* entry, double max_time) {
    draw_time_and_bar(*entry, max_time, vesk__imgui_gpu_steady_colour(entry->queue_kind), entry->depth == 0);
}

void vesk__imgui_draw_cpu_profile_time_and_bar(const vesk_cpu_profile_smoothed_s* entry, double max_time) {
    // CPU entries at depth 0 and depth 1 both get the more opaque bar, whereas on the GPU side
    // only depth 0 does.
    draw_time_and_bar(*entry, max_time, vesk_imgui_cpu_steady_colour, entry->depth <= 1);
}

static void time_and_bar(const vesk_gpu_profile_smoothed_s& entry, double max_time) { vesk__imgui_draw_profile_time_and_bar(&entry, max_time); }
static void time_and_bar(const vesk_cpu_profile_smoothed_s& entry, double max_time) { vesk__imgui_draw_cpu_profile_time_and_bar(&entry, max_time); }

// Entries in display order with their depths: a node for an entry with deeper ones after it, a leaf
// for any other; a closed node skips its descendants.
template <typename Entry>
static void draw_tree(const Entry* entries, uint32_t count, uint32_t* cursor, int32_t parent_depth, double max_time, uint32_t id_offset) {
    // Recursion and loop share the cursor, so an entry is drawn or skipped once. For depths 0, 1,
    // 2, 1 the outer call draws the first entry, its recursion draws the second, a further one
    // draws the third and returns on the last 1, which the middle level then draws.
    while (*cursor < count) {
        uint32_t i = *cursor;
        const Entry& entry = entries[i];
        // The cast to signed matters: against an unsigned depth, a parent depth of -1 would
        // convert to a huge value and the walk would stop at once.
        if ((int32_t)entry.depth <= parent_depth) return;
        bool has_children = i + 1 < count && entries[i + 1].depth > entry.depth;
        const char* name = entry.name[0] ? entry.name : "???";
        // The id comes from the entry's position, not its name, so zones with equal names stay
        // separate nodes. The CPU offset keeps those ids apart from the GPU ones below 65536
        // entries.
        const void* id = (const void*)(uintptr_t)(i + id_offset);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanFullWidth;
        flags |= has_children ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
        bool open = ImGui::TreeNodeEx(id, flags, "%s", name);
        time_and_bar(entry, max_time);
        ++*cursor;
        // Leaves carry NoTreePushOnOpen and so must skip the TreePop below; this test has to come
        // before the one on open, which TreeNodeEx also returns as true for a leaf.
        if (!has_children) continue;
        if (open) {
            draw_tree(entries, count, cursor, (int32_t)entry.depth, max_time, id_offset);
            ImGui::TreePop();
        } else {
            while (*cursor < count && entries[*cursor].depth > entry.depth) ++*cursor;
        }
    }
}

void vesk__imgui_draw_profile_tree(const vesk_gpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor, int32_t parent_depth,
                                   double max_time) {
    draw_tree(entries, count, cursor, parent_depth, max_time, 0);
}

void vesk__imgui_draw_cpu_profile_tree(const vesk_cpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor,
                                       int32_t parent_depth, double max_time) {
    draw_tree(entries, count, cursor, parent_depth, max_time, VESK_IMGUI_CPU_TREE_ID_OFFSET);
}

// ------------------------------------------------------------------------------------------------
// Windows
// ------------------------------------------------------------------------------------------------

template <typename Entry>
static double max_time_of(const Entry* entries, uint32_t count) {
    // Starting above zero keeps the bar width's division valid when all times are zero.
    double largest = 0.001;
    for (uint32_t i = 0; i < count; ++i) largest = fmax(largest, entries[i].time);
    return largest;
}

// "<prefix>%.2f ms" from 1000 us, else "<prefix>%.1f us".
static void total_text(const char* prefix, double total, const ImVec4* colour) {
    char text[64];
    if (total >= VESK__MILLISECOND) snprintf(text, sizeof(text), "%s%.2f ms", prefix, total / VESK__MILLISECOND);
    else snprintf(text, sizeof(text), "%s%.1f us", prefix, total);
    if (colour) ImGui::TextColored(*colour, "%s", text);
    else ImGui::TextUnformatted(text);
}

static void whole_tree(const vesk_gpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor, double max_time) {
    vesk__imgui_draw_profile_tree(entries, count, cursor, -1, max_time);
}
static void whole_tree(const vesk_cpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor, double max_time) {
    vesk__imgui_draw_cpu_profile_tree(entries, count, cursor, -1, max_time);
}

template <typename Entry>
static void profile_table(const char* id, const char* first_column, const Entry* entries, uint32_t count) {
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn(first_column, ImGuiTableColumnFlags_WidthFixed, 200.0f);
    ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 130.0f);
    ImGui::TableSetupColumn("##bar", ImGuiTableColumnFlags_WidthFixed, 124.0f);
    ImGui::TableHeadersRow();
    uint32_t cursor = 0;
    double max_time = max_time_of(entries, count);
    while (cursor < count) {
        uint32_t before = cursor;
        whole_tree(entries, count, &cursor, max_time);
        // One walk from parent depth -1 normally consumes the whole list; leaving when the cursor
        // did not move prevents an endless loop inside the frame.
        if (cursor == before) break;
    }
    ImGui::EndTable();
}

static void verdict_after_total(double cpu_total, double gpu_total) {
    vesk_imgui_verdict_t verdict = vesk__imgui_profile_verdict(cpu_total, gpu_total);
    ImGui::SameLine();
    ImGui::TextColored(verdict.colour, " [%s]", verdict.word);
}

// The body of a one-kind window: its total, the verdict when the other kind has entries too, and
// its table; or "No profiling data".
template <typename Entry>
static void one_kind_window(const char* table_id, const char* first_column, const Entry* entries, uint32_t count, double total,
                            uint32_t other_count, double cpu_total, double gpu_total) {
    if (count == 0) {
        ImGui::TextDisabled("No profiling data");
        return;
    }
    total_text("Total: ", total, nullptr);
    if (other_count > 0) verdict_after_total(cpu_total, gpu_total);
    ImGui::Separator();
    profile_table(table_id, first_column, entries, count);
}

void vesk_imgui_DrawGPUProfileWindow(vesk_context_t* context) {
    if (ImGui::Begin("GPU Profile", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        uint32_t gpu_count = 0, cpu_count = 0;
        const vesk_gpu_profile_smoothed_s* gpu = vesk_GetGPUProfileSmoothedResults(context, &gpu_count);
        // Only the count is wanted here: it decides whether the verdict is shown.
        vesk_GetCPUProfileSmoothedResults(context, &cpu_count);
        double gpu_total = vesk_GetGPUProfileSmoothedTotalTime(context);
        one_kind_window("gpu_profile", "Pass", gpu, gpu_count, gpu_total, cpu_count, vesk_GetCPUProfileSmoothedTotalTime(context), gpu_total);
    }
    // ImGui requires End after Begin even when Begin returned false for a collapsed window,
    // whereas EndTable is called only after a successful BeginTable.
    ImGui::End();
}

void vesk_imgui_DrawCPUProfileWindow(vesk_context_t* context) {
    if (ImGui::Begin("CPU Profile", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        uint32_t gpu_count = 0, cpu_count = 0;
        vesk_GetGPUProfileSmoothedResults(context, &gpu_count);
        const vesk_cpu_profile_smoothed_s* cpu = vesk_GetCPUProfileSmoothedResults(context, &cpu_count);
        double cpu_total = vesk_GetCPUProfileSmoothedTotalTime(context);
        one_kind_window("cpu_profile", "Region", cpu, cpu_count, cpu_total, gpu_count, cpu_total, vesk_GetGPUProfileSmoothedTotalTime(context));
    }
    ImGui::End();
}

void vesk_imgui_DrawProfileWindow(vesk_context_t* context) {
    if (!ImGui::Begin("Profile", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::End();
        return;
    }
    uint32_t gpu_count = 0, cpu_count = 0;
    const vesk_gpu_profile_smoothed_s* gpu = vesk_GetGPUProfileSmoothedResults(context, &gpu_count);
    const vesk_cpu_profile_smoothed_s* cpu = vesk_GetCPUProfileSmoothedResults(context, &cpu_count);
    double gpu_total = vesk_GetGPUProfileSmoothedTotalTime(context);
    double cpu_total = vesk_GetCPUProfileSmoothedTotalTime(context);
    if (gpu_count > 0 && cpu_count > 0) {
        vesk_imgui_verdict_t verdict = vesk__imgui_profile_verdict(cpu_total, gpu_total);
        ImGui::TextColored(verdict.colour, "%s", verdict.word);
        ImGui::SameLine();
        ImGui::Text(" - CPU: %.2f ms  GPU: %.2f ms", cpu_total / VESK__MILLISECOND, gpu_total / VESK__MILLISECOND);
        ImGui::Separator();
    }
    if (gpu_count > 0) {
        total_text("GPU - Total: ", gpu_total, &kGpuBound);
        profile_table("gpu_profile_combined", "Pass", gpu, gpu_count);
    }
    if (cpu_count > 0) {
        total_text("CPU - Total: ", cpu_total, &kCpuBound);
        profile_table("cpu_profile_combined", "Region", cpu, cpu_count);
    }
    if (gpu_count == 0 && cpu_count == 0) ImGui::TextDisabled("No profiling data");
    ImGui::End();
}
