// The profiler and memory windows' building blocks: the pure text and colour rules (tested without a
// GUI frame) and the table pieces the windows share.
#pragma once

#include <stdint.h>

#include <imgui.h>

#include "vesk/vesk.h"
#include "vesk/vesk_imgui.h"

#define VESK_IMGUI_SIZE_STRING_SIZE 32
#define VESK_IMGUI_MAX_POOL_ROWS 32       // GPU pool rows the memory window shows
#define VESK_IMGUI_CPU_TREE_ID_OFFSET 0x10000

// Which side limits the frame, from the smoothed totals.
struct vesk_imgui_verdict_t {
    const char* word;                     // "GPU bound", "CPU bound" or "Balanced"
    ImVec4 colour;
};
vesk_imgui_verdict_t vesk__imgui_profile_verdict(double cpu_total, double gpu_total);

// "%.2f GB", "%.2f MB", "%.1f KB" or "%llu B" of a byte count, into a 32-byte buffer.
void vesk__imgui_memory_size_string(char* buffer, uint64_t bytes);
// A time in microseconds as the windows show it: "%7.2f ms" from 1000 us, else "%7.1f us".
void vesk__imgui_profile_time_string(char* buffer, uint32_t size, double microseconds);
// The bar of a zone: its width for the largest time, and its colour blended from the steady one
// towards (1, 0.27, 0.13) by the deviation over the time.
float vesk__imgui_profile_bar_width(double time, double max_time);
ImVec4 vesk__imgui_profile_bar_colour(ImVec4 steady, double time, double variance, bool outermost);
ImVec4 vesk__imgui_gpu_steady_colour(uint32_t queue_kind);
extern const ImVec4 vesk_imgui_cpu_steady_colour;
// Names of set bits joined by ", " ("None" when none): memory properties, image usage, buffer usage.
void vesk__imgui_memory_property_names(char* buffer, uint32_t size, uint32_t bits);
void vesk__imgui_image_usage_names(char* buffer, uint32_t size, uint32_t bits);
void vesk__imgui_buffer_usage_names(char* buffer, uint32_t size, uint32_t bits);

// Table pieces: an entry's time and bar columns, and the children of an open entry (the walk
// returns at the first entry not deeper than parent_depth; -1 walks everything).
void vesk__imgui_draw_profile_time_and_bar(const vesk_gpu_profile_smoothed_s* entry, double max_time);
void vesk__imgui_draw_cpu_profile_time_and_bar(const vesk_cpu_profile_smoothed_s* entry, double max_time);
void vesk__imgui_draw_profile_tree(const vesk_gpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor, int32_t parent_depth,
                                   double max_time);
void vesk__imgui_draw_cpu_profile_tree(const vesk_cpu_profile_smoothed_s* entries, uint32_t count, uint32_t* cursor,
                                       int32_t parent_depth, double max_time);
// One detail row of the memory window: a bulleted leaf spanning the row.
void vesk__imgui_memory_detail_row(const char* format, ...) IM_FMTARGS(1);
