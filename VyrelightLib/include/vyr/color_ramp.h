// Colour ramps: each emitter's colour graphs plotted into one 256-pixel row of half-float RGBA
// bitmaps (256 x 256 pixels, 512 KiB each). Lists with equal colour graphs share a row.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"
#include "vyr/shapes.h"

#define VYR_COLOR_RAMP_BYTES_PER_PIXEL 8
#define VYR_COLOR_RAMP_BITMAP_BYTES (VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL)

#define VYR_COLOR_RAMP_SIZE 256
#define VYR_COLOR_RAMP_PRIVATE 0x80000000u // location bit: the row belongs to one list alone
#define VYR_COLOR_RAMP_MAX_BITMAPS 0x8000u  // a location holds a 15-bit bitmap index
#define VYR_COLOR_RAMP_MAX_ROWS (VYR_COLOR_RAMP_MAX_BITMAPS * VYR_COLOR_RAMP_SIZE)

enum vyr_color_interpolation_mode : uint32_t {
    vyr_color_linear_srgb = 0,
    vyr_color_oklch = 1,
    vyr_color_hsl = 2,
    vyr_color_linear_rgb = 3,
};

struct vyr_color_ramp_bitmap_data_t {
    vyr_storage_map_t<uint32_t> color_ramp_ids; // hash of a list's colour graphs -> shared row location
    vyr_vector_t<vyr_bitmap_s> color_ramp_bitmaps;
    uint32_t row_count;                         // rows handed out; row n is bitmap n >> 8, row n & 0xFF
};

struct vyr_graph_s;
struct vyr_graph_list_s;
struct vyr_library_s;
struct vyr_effect_descriptor_s;

// The five graphs a ramp is made of; null where the list holds no graph at that place.
struct vyr_color_graphs_s {
    const vyr_graph_s* red;
    const vyr_graph_s* green;
    const vyr_graph_s* blue;
    const vyr_graph_s* opacity;
    const vyr_graph_s* heat_response;
};

void vyr__free_color_ramps(vyr_color_ramp_bitmap_data_t* ramps); // pixels, map and bitmap array; row count 0
void vyr__clear_color_ramps(vyr_color_ramp_bitmap_data_t* ramps); // frees the pixels; no bitmaps, rows or shared rows remain
uint16_t vyr__float_to_half(float value);                         // IEEE binary16, round to nearest even
float vyr__half_to_float(uint16_t half);                          // exact; NaN payloads kept
vyr_color_graphs_s vyr__get_color_graphs(const vyr_graph_list_s* list); // by list kind: emitter places, else ribbon places
vyr_bitmap_s* vyr__append_color_ramp_bitmap(vyr_color_ramp_bitmap_data_t* ramps); // a new zeroed bitmap at the end; null when out of memory
uint32_t vyr__color_ramp_row_location(uint32_t row_number);       // location of the n-th row; past the last possible row, the last
void vyr__plot_color_ramp(const vyr_graph_list_s* list, vyr_bitmap_s* bitmap, uint32_t row); // the 256 pixels of one row
float vyr__get_linear_rgb_graph_value(const vyr_graph_s* graph, float t); // one channel blended in linear light
uint32_t vyr__add_color_ramp_to_bitmap(vyr_color_ramp_bitmap_data_t* ramps, const vyr_graph_list_s* list); // next row, plotted; location without the private bit
bool vyr__update_library_color_graphs(vyr_library_s* library, uint32_t graph_list_index); // re-plot after an edit; true when the list took a new row
bool vyr__edit_color_ramp_bitmap(vyr_library_s* library, vyr_graph_list_s* list);         // the same for a list
bool vyr__update_effect_color_graphs(vyr_effect_descriptor_s* effect);                    // every direct child of an effect
uint64_t vyr__hash_color_graphs(const vyr_graph_list_s* list);    // what the plot reads; hashed locally
void vyr__rebuild_library_color_ramps(vyr_library_s* library);    // fresh rows for every emitter list, equal ramps sharing one
void vyr__copy_graph_color(const vyr_graph_list_s* from, vyr_graph_list_s* to, uint32_t from_type, uint32_t to_type); // red, green and blue nodes
void vyr__copy_graph_colors(const vyr_graph_s* from_red, const vyr_graph_s* from_green, const vyr_graph_s* from_blue,
                            vyr_graph_s* to_red, vyr_graph_s* to_green, vyr_graph_s* to_blue);
