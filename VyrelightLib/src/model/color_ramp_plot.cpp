// Plotting one colour ramp: the 256 half-float RGBA pixels of a row from a list's colour graphs, in
// each colour interpolation mode (per channel in sRGB or linear light, or between key colours in
// OKLab or HSL), scaled by the heat response, with the opacity as alpha.

#include <math.h>
#include <string.h>

#include "vyrelight.h"

#define VYR_COLOR_KEY_LIMIT 256        // key colours gathered per plot at most
#define VYR_COLOR_KEY_SPACING 0.0001f  // frames closer than this make one key

namespace {

// Places of the colour graphs in a list of each kind.
const uint32_t emitter_color_places[5] = {31, 32, 33, 34, 39};
const uint32_t ribbon_color_places[5] = {13, 14, 15, 16, 21};

// The mode-0 lookup: straight between the enclosing nodes, the line through the first two extended
// before the first node, the last node's value past it; 0 for a missing or empty graph.
inline float channel_value(const vyr_graph_s* graph, float t) {
    return graph ? vyr__get_linear_graph_value_by_percent_of_life(graph, t) : 0.0f;
}

inline float sampled_value(const vyr_graph_s* graph, float t) {
    return graph ? vyr__sample_multi_node_graph(graph, t, 0.0) : 0.0f;
}

inline float last_value(const vyr_graph_s* graph) {
    return graph ? vyr__get_graph_last_value(graph) : 0.0f;
}

struct color_keys_s {
    uint32_t count;
    float frames[VYR_COLOR_KEY_LIMIT];
    float colors[VYR_COLOR_KEY_LIMIT][3]; // OKLab L, a, b or HSL h, s, l
};

void gather_key_frames(const vyr_graph_s* graph, color_keys_s* keys) {
    if (!graph) return;
    const uint32_t node_count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < node_count && keys->count < VYR_COLOR_KEY_LIMIT; i++) {
        const float frame = vyr__graph_node(graph, i)->frame;
        bool taken = false;
        for (uint32_t k = 0; k < keys->count && !taken; k++) taken = fabsf(frame - keys->frames[k]) < VYR_COLOR_KEY_SPACING;
        if (!taken) keys->frames[keys->count++] = frame;
    }
}

// Key colours at every distinct frame of the red, green and blue graphs, in frame order.
void build_color_keys(const vyr_color_graphs_s& graphs, uint32_t mode, color_keys_s* keys) {
    keys->count = 0;
    gather_key_frames(graphs.red, keys);
    gather_key_frames(graphs.green, keys);
    gather_key_frames(graphs.blue, keys);
    for (uint32_t i = 1; i < keys->count; i++) {
        const float frame = keys->frames[i];
        uint32_t j = i;
        for (; j > 0 && keys->frames[j - 1] > frame; j--) keys->frames[j] = keys->frames[j - 1];
        keys->frames[j] = frame;
    }
    for (uint32_t k = 0; k < keys->count; k++) {
        const float t = keys->frames[k];
        const float r = channel_value(graphs.red, t), g = channel_value(graphs.green, t), b = channel_value(graphs.blue, t);
        float* color = keys->colors[k];
        if (mode == vyr_color_oklch) {
            const vyr_oklab_s lab = vyr__srgb_to_oklch(r, g, b);
            color[0] = lab.L, color[1] = lab.a, color[2] = lab.b;
        } else {
            const vyr_hsl_s hsl = vyr__srgb_to_hsl(r, g, b);
            color[0] = hsl.h, color[1] = hsl.s, color[2] = hsl.l;
        }
    }
}

// The colour between the keys enclosing t, back in sRGB. `cursor` is the first key not before the
// previous column's t; columns come in increasing t, so it only moves forward.
vyr_rgb_s key_color(const color_keys_s& keys, uint32_t mode, float t, uint32_t* cursor) {
    if (keys.count == 0) return {0.0f, 0.0f, 0.0f};
    uint32_t b = *cursor;
    while (b < keys.count && keys.frames[b] < t) b++;
    *cursor = b;
    uint32_t a;
    if (b == keys.count) {
        a = b = keys.count - 1; // after the last key
    } else if (keys.frames[b] == t || b == 0) {
        a = b; // on a key, or before the first
    } else {
        a = b - 1;
    }
    float c[3] = {keys.colors[a][0], keys.colors[a][1], keys.colors[a][2]};
    const float span = keys.frames[b] - keys.frames[a];
    if (a != b && span >= VYR_COLOR_KEY_SPACING) {
        const float f = (t - keys.frames[a]) / span;
        const float* ca = keys.colors[a];
        const float* cb = keys.colors[b];
        if (mode == vyr_color_hsl) {
            float d = cb[0] - ca[0];
            if (d > 0.5f) d -= 1.0f;
            else if (d < -0.5f) d += 1.0f;
            float hue = ca[0] + d * f;
            if (hue < 0.0f) hue += 1.0f;
            else if (hue >= 1.0f) hue -= 1.0f;
            c[0] = hue;
        } else {
            c[0] = ca[0] + (cb[0] - ca[0]) * f;
        }
        c[1] = ca[1] + (cb[1] - ca[1]) * f;
        c[2] = ca[2] + (cb[2] - ca[2]) * f;
    }
    return mode == vyr_color_oklch ? vyr__oklch_to_srgb(c[0], c[1], c[2]) : vyr__hsl_to_srgb(c[0], c[1], c[2]);
}

inline void write_pixel(vyr_bitmap_s* bitmap, uint32_t row, uint32_t x, float r, float g, float b, float a) {
    const uint64_t offset = (uint64_t)row * bitmap->stride + (uint64_t)x * bitmap->bytes_per_pixel;
    if (offset + 4 * sizeof(uint16_t) > bitmap->size) return;
    const uint16_t pixel[4] = {vyr__float_to_half(r), vyr__float_to_half(g), vyr__float_to_half(b), vyr__float_to_half(a)};
    memcpy((uint8_t*)bitmap->pixels + offset, pixel, sizeof(pixel));
}

} // namespace

vyr_color_graphs_s vyr__get_color_graphs(const vyr_graph_list_s* list) {
    const uint32_t* places = list->kind == 1 ? emitter_color_places : ribbon_color_places;
    const vyr_graph_s* graphs[5];
    for (uint32_t i = 0; i < 5; i++) graphs[i] = places[i] < list->graphs.size ? &list->graphs.data[places[i]] : nullptr;
    return {graphs[0], graphs[1], graphs[2], graphs[3], graphs[4]};
}

float vyr__get_linear_rgb_graph_value(const vyr_graph_s* graph, float t) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count == 0) return 0.0f;
    uint32_t i = 1;
    while (i < count && !(vyr__graph_node(graph, i)->frame > t)) i++;
    if (i == count) return vyr__graph_node(graph, count - 1)->value; // past the last node, or a single node
    const vyr_attribute_node_s* p = vyr__graph_node(graph, i - 1);
    const vyr_attribute_node_s* n = vyr__graph_node(graph, i);
    const float span = n->frame - p->frame;
    if (span == 0.0f) return p->value;
    const float lp = vyr__srgb_to_linear(p->value);
    const float ln = vyr__srgb_to_linear(n->value);
    return vyr__linear_to_srgb(lp - (t - p->frame) / span * (lp - ln));
}

void vyr__plot_color_ramp(const vyr_graph_list_s* list, vyr_bitmap_s* bitmap, uint32_t row) {
    if (!list || !bitmap || !bitmap->pixels) return;
    const vyr_color_graphs_s graphs = vyr__get_color_graphs(list);
    // Modes the library does not know plot as linear sRGB.
    const uint32_t mode = list->color_interpolation_mode <= vyr_color_linear_rgb ? list->color_interpolation_mode : 0;

    color_keys_s keys;
    keys.count = 0;
    if (mode == vyr_color_oklch || mode == vyr_color_hsl) build_color_keys(graphs, mode, &keys);
    uint32_t cursor = 0;

    for (uint32_t x = 0; x < VYR_COLOR_RAMP_SIZE - 1; x++) {
        const float t = (float)x * 0.00390625f;
        vyr_rgb_s color;
        if (mode == vyr_color_linear_srgb) {
            color = {channel_value(graphs.red, t), channel_value(graphs.green, t), channel_value(graphs.blue, t)};
        } else if (mode == vyr_color_linear_rgb) {
            color.r = graphs.red ? vyr__get_linear_rgb_graph_value(graphs.red, t) : 0.0f;
            color.g = graphs.green ? vyr__get_linear_rgb_graph_value(graphs.green, t) : 0.0f;
            color.b = graphs.blue ? vyr__get_linear_rgb_graph_value(graphs.blue, t) : 0.0f;
        } else {
            color = key_color(keys, mode, t, &cursor);
        }
        const float heat = sampled_value(graphs.heat_response, t);
        const float alpha = sampled_value(graphs.opacity, t);
        write_pixel(bitmap, row, x, color.r * heat, color.g * heat, color.b * heat, alpha);
    }
    // The last column holds the end of every graph exactly.
    const float heat = last_value(graphs.heat_response);
    write_pixel(bitmap, row, VYR_COLOR_RAMP_SIZE - 1, last_value(graphs.red) * heat, last_value(graphs.green) * heat,
                last_value(graphs.blue) * heat, last_value(graphs.opacity));
}
