// Building an emitter path: copying a path's settings and control points, turning the control points
// (moved by the offset, optionally reversed) into the x, y, z and w node arrays of the path's node
// buffer, and measuring the Catmull-Rom curve through the nodes into cumulative arc lengths.
//
// The curve through n nodes has n - 3 segments; segment k runs from node k + 1 to node k + 2, so the
// visible curve starts at node 1 and ends at node n - 2.

#include <stddef.h>
#include <string.h>

#include "vyrelight.h"

// Samples per Catmull-Rom segment in the arc-length table.
#define VYR_PATH_ARC_SAMPLES 16u

void vyr__init_paths_soa(vyr_soa_buffer_s* buffer, vyr_path_nodes_soa_s* nodes, uint32_t capacity) {
    // Whatever the buffer held before is given back first; a zeroed buffer holds nothing.
    vyr__free_soa_buffer(buffer);
    vyr__add_soa_array(buffer, offsetof(vyr_path_nodes_soa_s, x), sizeof(float));
    vyr__add_soa_array(buffer, offsetof(vyr_path_nodes_soa_s, y), sizeof(float));
    vyr__add_soa_array(buffer, offsetof(vyr_path_nodes_soa_s, z), sizeof(float));
    vyr__add_soa_array(buffer, offsetof(vyr_path_nodes_soa_s, w), sizeof(float));
    vyr__complete_soa_layout(buffer, nodes, capacity);
}

void vyr__copy_path(const vyr_emitter_path_s* source, const char* label, vyr_emitter_path_s* destination) {
    (void)label;
    if (!source || !destination || source == destination) return;
    memcpy((void*)destination, (const void*)source, VYR_PATH_SETTINGS_SIZE);
    uint32_t count = source->points.size;
    destination->points.size = 0;
    destination->points.resize(count);
    if (count) memcpy((void*)destination->points.data, (const void*)source->points.data, (size_t)count * sizeof(vyr_vec3_t));
}

// Makes room for n nodes in the path's node buffer: the first build lays the four arrays out, later
// ones grow the buffer (keeping its contents) when it is too small. It never shrinks.
static void vyr__reserve_path_nodes(vyr_emitter_path_s* path, uint32_t n) {
    vyr_soa_buffer_s* buffer = &path->node_buffer;
    if (buffer->capacity == 0 || !buffer->data) {
        vyr__init_paths_soa(buffer, &path->nodes, n);
        buffer->size = n;
        return;
    }
    // The view is this path's own, even when the path record was copied from elsewhere.
    buffer->user_structure = &path->nodes;
    if (buffer->size < n || buffer->capacity < n) {
        if (buffer->capacity <= n) vyr__grow_soa_arrays(buffer, buffer->capacity, n, true, false);
        if (buffer->size < n) buffer->size = n;
    }
}

void vyr__build_path_nodes(vyr_emitter_path_s* path) {
    if (!path) return;
    vyr_vector_t<vyr_vec3_t>* points = &path->points;
    if (points->size == 0) {
        // No control points: four at the origin, so the curve is one segment of length 0.
        if (points->capacity < 4) points->reserve(points->capacity == 0 ? 8 : 4);
        points->size = 4;
        memset((void*)points->data, 0, (size_t)points->capacity * sizeof(vyr_vec3_t));
    }
    const uint32_t n = points->size;
    path->path_node_count = n;
    vyr__reserve_path_nodes(path, n);

    float* xs = path->nodes.x;
    float* ys = path->nodes.y;
    float* zs = path->nodes.z;
    float* ws = path->nodes.w;
    const vyr_vec3_t offset = path->offset;
    const vyr_vec3_t* source = points->data;
    const bool reverse = (path->flags & VYR_PATH_REVERSE_DIRECTION) != 0;
    for (uint32_t i = 0; i < n; i++) {
        const vyr_vec3_t p = source[reverse ? n - 1 - i : i];
        xs[i] = p.x + offset.x;
        ys[i] = p.y + offset.y;
        zs[i] = p.z + offset.z;
        ws[i] = 0.0f;
    }
    vyr__build_path_arc_lengths(path);
}

void vyr__build_path_arc_lengths(vyr_emitter_path_s* path) {
    if (!path) return;
    const uint32_t n = path->path_node_count;
    const float* xs = path->nodes.x;
    const float* ys = path->nodes.y;
    const float* zs = path->nodes.z;
    // A node count the buffer does not hold (settings read, nodes not yet built) measures as no curve,
    // and so does a table too large to index with 32 bits.
    const bool built = xs && ys && zs && n <= path->node_buffer.capacity;
    const uint64_t samples = n > 3 ? (uint64_t)VYR_PATH_ARC_SAMPLES * (n - 3) : 0;
    if (n <= 3 || !built || samples >= 0xFFFFFFFFull) {
        if (path->arc_lengths.data) path->arc_lengths.size = 0;
        path->length = 0.0f;
        return;
    }

    path->arc_lengths.resize((uint32_t)samples + 1);
    float* lengths = path->arc_lengths.data;
    // The 16 fractions repeat in every segment: their weights are worked out once (the sums are
    // those of vyr__catmull_rom_spline_3d_soa, term for term).
    float weights[VYR_PATH_ARC_SAMPLES + 1][4];
    for (uint32_t k = 0; k < VYR_PATH_ARC_SAMPLES; k++) vyr__catmull_rom_weights((float)k * 0.0625f, weights[k]);
    vyr__catmull_rom_weights(1.0f, weights[VYR_PATH_ARC_SAMPLES]);

    lengths[0] = 0.0f;
    vyr_vec3_t previous;
    vyr__catmull_rom_spline_3d_soa(xs, ys, zs, 0, 0.0f, &previous);
    for (uint32_t i = 1; i <= (uint32_t)samples; i++) {
        // Sample 16 S is the curve's end: the last segment at fraction 1.
        const bool last = i == (uint32_t)samples;
        const uint32_t segment = last ? n - 4 : i / VYR_PATH_ARC_SAMPLES;
        const float* w = weights[last ? VYR_PATH_ARC_SAMPLES : i % VYR_PATH_ARC_SAMPLES];
        const vyr_vec3_t point = {vyr__catmull_rom_sum(w, xs[segment], xs[segment + 1], xs[segment + 2], xs[segment + 3]),
                                  vyr__catmull_rom_sum(w, ys[segment], ys[segment + 1], ys[segment + 2], ys[segment + 3]),
                                  vyr__catmull_rom_sum(w, zs[segment], zs[segment + 1], zs[segment + 2], zs[segment + 3])};
        const vyr_vec3_t step = {point.x - previous.x, point.y - previous.y, point.z - previous.z};
        lengths[i] = lengths[i - 1] + vyr__length_vec3(step);
        previous = point;
    }
    path->length = lengths[samples];
}
