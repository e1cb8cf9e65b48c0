// A set of colour ramps: handing out rows (a new zeroed bitmap every 256 rows), re-plotting a list's
// row after an edit (moving it off a shared row first), the full rebuild that shares one row among
// lists with equal colour graphs, the hash that decides equality, copying colours between lists,
// and the bitmap getters.

#include <string.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// Rows and bitmaps
// ------------------------------------------------------------------------------------------------

uint32_t vyr__color_ramp_row_location(uint32_t row_number) {
    if (row_number >= VYR_COLOR_RAMP_MAX_ROWS) row_number = VYR_COLOR_RAMP_MAX_ROWS - 1;
    return ((row_number >> 8) << 16) | (row_number & 0xFFu);
}

// A new bitmap starts transparent black, so rows nobody plotted upload no stale memory.
vyr_bitmap_s* vyr__append_color_ramp_bitmap(vyr_color_ramp_bitmap_data_t* ramps) {
    vyr_bitmap_s bitmap;
    memset((void*)&bitmap, 0, sizeof(bitmap));
    bitmap.width = VYR_COLOR_RAMP_SIZE;
    bitmap.height = VYR_COLOR_RAMP_SIZE;
    bitmap.bytes_per_pixel = VYR_COLOR_RAMP_BYTES_PER_PIXEL;
    bitmap.owned = 1;
    bitmap.stride = VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL;
    bitmap.size = VYR_COLOR_RAMP_BITMAP_BYTES;
    bitmap.pixels = vyrAllocateAligned(VYR_COLOR_RAMP_BITMAP_BYTES, 16);
    if (!bitmap.pixels) return nullptr;
    memset(bitmap.pixels, 0, VYR_COLOR_RAMP_BITMAP_BYTES);
    return &ramps->color_ramp_bitmaps.push_back(bitmap);
}

// Takes the next row and plots the list into it. A set holds at most VYR_COLOR_RAMP_MAX_ROWS rows
// (the location's bitmap index has 15 bits): past that, or when a bitmap cannot be allocated, nothing
// is taken or plotted and the last row handed out is named instead, rather than a location that
// wraps onto another list's row or names a bitmap that does not exist.
static uint32_t vyr__take_color_ramp_row(vyr_color_ramp_bitmap_data_t* ramps, const vyr_graph_list_s* list) {
    const uint32_t n = ramps->row_count;
    const uint32_t last = vyr__color_ramp_row_location(n ? n - 1 : 0);
    if (n >= VYR_COLOR_RAMP_MAX_ROWS) return last;
    const uint32_t b = n >> 8;
    while (b >= ramps->color_ramp_bitmaps.size) {
        if (!vyr__append_color_ramp_bitmap(ramps)) return last;
    }
    vyr__plot_color_ramp(list, &ramps->color_ramp_bitmaps.data[b], n & 0xFFu);
    ramps->row_count = n + 1;
    return vyr__color_ramp_row_location(n);
}

uint32_t vyr__add_color_ramp_to_bitmap(vyr_color_ramp_bitmap_data_t* ramps, const vyr_graph_list_s* list) {
    if (!ramps || !list) return 0;
    return vyr__take_color_ramp_row(ramps, list);
}

void vyr__clear_color_ramps(vyr_color_ramp_bitmap_data_t* ramps) {
    for (uint32_t i = 0; i < ramps->color_ramp_bitmaps.size; i++) {
        vyr_bitmap_s* bitmap = &ramps->color_ramp_bitmaps.data[i];
        // Pixels the library did not make belong to someone else.
        if (bitmap->pixels && bitmap->owned) vyr_Free(vyrGetAllocator(), bitmap->pixels);
        bitmap->pixels = nullptr;
    }
    // The arrays keep their blocks for the rows handed out next.
    ramps->color_ramp_bitmaps.clear();
    ramps->color_ramp_ids.map.clear();
    ramps->color_ramp_ids.data.clear();
    ramps->row_count = 0;
}

// ------------------------------------------------------------------------------------------------
// Editing
// ------------------------------------------------------------------------------------------------

bool vyr__edit_color_ramp_bitmap(vyr_library_s* library, vyr_graph_list_s* list) {
    if (!library || !list) return false;
    vyr_color_ramp_bitmap_data_t* ramps = &library->color_ramps;
    const uint32_t location = list->color_ramp_location;
    if (location & VYR_COLOR_RAMP_PRIVATE) {
        const uint32_t b = (location >> 16) & 0x7FFFu;
        const uint32_t row = location & 0xFFFFu;
        // A private row of this set is re-plotted in place. One it does not hold (its rows were
        // cleared, or the list came from elsewhere) is replaced like a shared one.
        if (b < ramps->color_ramp_bitmaps.size && row < VYR_COLOR_RAMP_SIZE) {
            vyr__plot_color_ramp(list, &ramps->color_ramp_bitmaps.data[b], row);
            return false;
        }
    }
    // The row may be shared: the list moves to a row of its own.
    list->color_ramp_location = vyr__take_color_ramp_row(ramps, list) | VYR_COLOR_RAMP_PRIVATE;
    return true;
}

bool vyr__update_library_color_graphs(vyr_library_s* library, uint32_t graph_list_index) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, graph_list_index);
    return list ? vyr__edit_color_ramp_bitmap(library, list) : false;
}

bool vyr__update_effect_color_graphs(vyr_effect_descriptor_s* effect) {
    if (!effect || effect->type != vyr_type_effect) return false;
    bool moved = false;
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (!child || (child->type != vyr_type_emitter && child->type != vyr_type_ribbon_emitter)) continue;
        vyr_graph_list_s* list = vyr__get_library_graph_list(child->library, child->common.graph_list);
        if (list && vyr__edit_color_ramp_bitmap(child->library, list)) moved = true;
    }
    return moved;
}

// ------------------------------------------------------------------------------------------------
// Hashing and the full rebuild
// ------------------------------------------------------------------------------------------------

namespace {

// Feeds floats to a hasher in blocks, so a long graph costs few hasher calls.
struct float_feed_s {
    vyr_hasher_s* hasher;
    uint32_t count;
    float values[64];

    void add(float value) {
        if (count == 64) flush();
        values[count++] = value;
    }
    void flush() {
        vyr__hasher_add(hasher, values, count * sizeof(float));
        count = 0;
    }
};

// Each graph begins with its node count, so the nodes of neighbouring graphs cannot trade places
// (red with two nodes and green with one against red with one and green with two) and hash alike.
void feed_color_graph(float_feed_s* feed, const vyr_graph_s* graph) {
    const uint32_t count = graph ? vyr__graph_node_count(graph) : 0;
    feed->add((float)count);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        feed->add(node->frame);
        feed->add(node->value);
    }
}

void feed_sampled_graph(float_feed_s* feed, const vyr_graph_s* graph) {
    const uint32_t count = graph ? vyr__graph_node_count(graph) : 0;
    feed->add(graph ? (float)graph->flags : 0.0f);
    feed->add((float)count);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        feed->add(node->frame);
        feed->add(node->value);
        feed->add(node->left_x);
        feed->add(node->left_y);
        feed->add(node->right_x);
        feed->add(node->right_y);
    }
}

} // namespace

// Over what the plot reads: the mode, frames and values of the three colour graphs (interpolated
// straight), and the full curves of the opacity and heat-response graphs. The hasher is local, so
// hashes may run on several threads at once (a load on a file thread while the main thread edits).
uint64_t vyr__hash_color_graphs(const vyr_graph_list_s* list) {
    vyr_hasher_s hasher;
    vyr__hasher_reset(&hasher, 0);
    float_feed_s feed;
    feed.hasher = &hasher;
    feed.count = 0;
    const vyr_color_graphs_s graphs = vyr__get_color_graphs(list);
    feed.add((float)list->color_interpolation_mode);
    feed_color_graph(&feed, graphs.red);
    feed_color_graph(&feed, graphs.green);
    feed_color_graph(&feed, graphs.blue);
    feed_sampled_graph(&feed, graphs.opacity);
    feed_sampled_graph(&feed, graphs.heat_response);
    feed.flush();
    return vyr__get_hash(&hasher);
}

void vyr__rebuild_library_color_ramps(vyr_library_s* library) {
    if (!library) return;
    vyr_color_ramp_bitmap_data_t* ramps = &library->color_ramps;
    vyr__clear_color_ramps(ramps);
    for (uint32_t slot = 0; slot < library->graph_lists.size; slot++) {
        vyr_graph_list_s* list = &library->graph_lists.data[slot];
        if ((list->kind != vyr_type_emitter && list->kind != vyr_type_ribbon_emitter) || list->graphs.size == 0) continue;
        const uint64_t hash = vyr__hash_color_graphs(list);
        const uint32_t index = ramps->color_ramp_ids.GetIndex(hash);
        if (index != VYR_NONE) {
            list->color_ramp_location = ramps->color_ramp_ids.data.data[index];
        } else {
            list->color_ramp_location = vyr__add_color_ramp_to_bitmap(ramps, list);
            ramps->color_ramp_ids.SetIndex(hash, list->color_ramp_location);
        }
    }
    vyr__update_all_library_gpu_properties(library);
}

// ------------------------------------------------------------------------------------------------
// Copying colours
// ------------------------------------------------------------------------------------------------

// The destination's nodes are replaced by copies of the source's, in order, keeping its buckets;
// the copies get ids of the destination graph so its later nodes never share one.
static void vyr__copy_color_nodes(const vyr_graph_s* from, vyr_graph_s* to) {
    if (!from || !to || from == to) return;
    to->nodes.size = 0;
    for (uint32_t b = 0; b < to->nodes.buckets.size; b++) to->nodes.buckets.data[b]->size = 0;
    if (to->nodes.bucket_size == 0) to->nodes.bucket_size = VYR_GRAPH_BUCKET_SIZE;
    const uint32_t count = vyr__graph_node_count(from);
    for (uint32_t i = 0; i < count; i++) {
        vyr_attribute_node_s node = *vyr__graph_node(from, i);
        node.index = i;
        node.id = to->node_id_counter++;
        to->nodes.push_back(node);
    }
}

static vyr_graph_s* vyr__color_graph_at(const vyr_graph_list_s* list, uint32_t type, uint32_t channel) {
    const uint32_t place = (type == vyr_type_emitter ? 31u : 13u) + channel;
    return list && place < list->graphs.size ? &list->graphs.data[place] : nullptr;
}

void vyr__copy_graph_color(const vyr_graph_list_s* from, vyr_graph_list_s* to, uint32_t from_type, uint32_t to_type) {
    if (!from || !to || (from == to && from_type == to_type)) return;
    for (uint32_t channel = 0; channel < 3; channel++) {
        vyr__copy_color_nodes(vyr__color_graph_at(from, from_type, channel), vyr__color_graph_at(to, to_type, channel));
    }
}

void vyr__copy_graph_colors(const vyr_graph_s* from_red, const vyr_graph_s* from_green, const vyr_graph_s* from_blue,
                            vyr_graph_s* to_red, vyr_graph_s* to_green, vyr_graph_s* to_blue) {
    vyr__copy_color_nodes(from_red, to_red);
    vyr__copy_color_nodes(from_green, to_green);
    vyr__copy_color_nodes(from_blue, to_blue);
}

// ------------------------------------------------------------------------------------------------
// Getters (no checks)
// ------------------------------------------------------------------------------------------------

uint32_t vyr_GetColorRampBitmapCount(vyr_library_s* library) {
    return library->color_ramps.color_ramp_bitmaps.size;
}

vyr_bitmap_s* vyr_GetColorRampBitmap(vyr_library_s* library, uint32_t i) {
    return &library->color_ramps.color_ramp_bitmaps.data[i];
}
