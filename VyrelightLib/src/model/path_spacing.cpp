// Spacing a path's control points evenly along its Catmull-Rom curve, over the whole path or over a
// selection of control points, and rebuilding the path afterwards.
//
// Segment k of the curve is shaped by control points k to k + 3 (n points give n - 3 segments). Each
// segment is measured by 19 chords of a twentieth each, so the last twentieth is not counted; the
// lengths ride in the w of a scratch copy of the control points.

#include <string.h>

#include "vyrelight.h"

// Segment k's approximate length: 19 chords |p(t + 0.05) - p(t)| for t = 0, 0.05, ... 0.90.
static float vyr__measure_path_segment(const vyr_vec4_t* points, uint32_t k) {
    float length = 0.0f;
    vyr_vec3_t previous;
    vyr__catmull_rom_spline_3d(points[k], points[k + 1], points[k + 2], points[k + 3], 0.0f, &previous);
    for (uint32_t j = 1; j <= 19; j++) {
        vyr_vec3_t point;
        vyr__catmull_rom_spline_3d(points[k], points[k + 1], points[k + 2], points[k + 3], (float)j * 0.05f, &point);
        const vyr_vec3_t chord = {point.x - previous.x, point.y - previous.y, point.z - previous.z};
        length += vyr__length_vec3(chord);
        previous = point;
    }
    return length;
}

// Measures segments first to last into the w of their first point; returns their sum.
static float vyr__measure_path_segments(vyr_vec4_t* points, uint32_t first, uint32_t last) {
    float total = 0.0f;
    for (uint32_t k = first; k <= last; k++) {
        points[k].w = vyr__measure_path_segment(points, k);
        total += points[k].w;
    }
    return total;
}

// Walks along the measured segments to the curve point at a distance from the start of segment
// `start`, going no further than segment `last_segment`. Distances are asked for in increasing
// order, so each walk goes on from where the previous one stopped: the whole spacing is linear in
// the number of points. With `clamp_to` set (the whole path), the position stays just short of the
// end of segment clamp_to - 1, so the four points read always exist.
struct vyr_path_walk_s {
    const vyr_vec4_t* points; // scratch points; w holds the segment lengths
    uint32_t last_segment;
    uint32_t clamp_to;        // 0: no clamp
    uint32_t segment;         // where the previous walk stopped
    float passed;             // length of the segments before it
};

static vyr_vec3_t vyr__path_point_at_distance(vyr_path_walk_s* walk, float distance) {
    const vyr_vec4_t* points = walk->points;
    uint32_t i = walk->segment;
    float remaining = distance - walk->passed;
    while (remaining > points[i].w && i < walk->last_segment) {
        remaining -= points[i].w;
        walk->passed += points[i].w;
        i++;
    }
    walk->segment = i;
    float u = points[i].w > 0.0f ? remaining / points[i].w : 0.0f;
    const uint32_t clamp_to = walk->clamp_to;
    if (clamp_to && !((float)i + u < (float)clamp_to && i < clamp_to)) {
        // S - 0.0001: the last segment just before its end (worked out exactly, whatever S's size).
        i = clamp_to - 1;
        u = 0.9999f;
    }
    vyr_vec3_t point;
    vyr__catmull_rom_spline_3d(points[i], points[i + 1], points[i + 2], points[i + 3], u, &point);
    return point;
}

void vyr__space_path_nodes_evenly(vyr_emitter_path_s* path, int32_t first, int32_t last) {
    if (!path) return;
    const uint32_t n = path->points.size;
    // The curve needs four control points; the editor keeps at least four on every path it edits.
    if (n < 4) return;
    // A negative index asks for the whole path (the editor passes -1, -1). A selection must lie in
    // the path with its first point before its last.
    const bool whole_request = first < 0 || last < 0;
    if (!whole_request && (first >= last || (uint32_t)last > n - 1)) return;
    const bool selection = !whole_request && last - first >= 2 && !(first == 0 && (uint32_t)last >= n - 1);

    vyr_vec4_t* scratch = (vyr_vec4_t*)vyrAllocate((size_t)n * sizeof(vyr_vec4_t));
    if (!scratch) return;
    vyr_vec3_t* points = path->points.data;
    for (uint32_t i = 0; i < n; i++) scratch[i] = {points[i].x, points[i].y, points[i].z, 0.0f};
    const uint32_t segments = n - 3;

    if (!selection) {
        const float total = vyr__measure_path_segments(scratch, 0, segments - 1);
        const float dx = points[n - 2].x - points[1].x;
        const float dy = points[n - 2].y - points[1].y;
        const float dz = points[n - 2].z - points[1].z;
        const bool closed = dx * dx + dy * dy + dz * dz < 1.0000001e-6f;
        if (closed) {
            // Points 1 to n - 3 spread over the loop; the ends then repeat them so it stays closed.
            const float step = total / (float)segments;
            vyr_path_walk_s walk = {scratch, segments, segments, 0, 0.0f};
            float distance = 0.0f;
            for (uint32_t k = 1; k <= n - 3; k++) {
                points[k] = vyr__path_point_at_distance(&walk, distance);
                distance += step;
            }
            points[n - 2] = points[1];
            points[n - 1] = points[2];
            points[0] = points[n - 3];
        } else {
            const float step = total / (float)(n - 1);
            vyr_path_walk_s walk = {scratch, segments, segments, 0, 0.0f};
            float distance = 0.0f;
            for (uint32_t k = 0; k < n; k++) {
                points[k] = vyr__path_point_at_distance(&walk, distance);
                distance += step;
            }
        }
    } else {
        const uint32_t f = (uint32_t)first, l = (uint32_t)last;
        const uint32_t s0 = f > 0 ? f - 1 : 0;
        const uint32_t s1 = l - 2 < n - 4 ? l - 2 : n - 4;
        const float total = s0 <= s1 ? vyr__measure_path_segments(scratch, s0, s1) : 0.0f;
        const float step = total / (float)(l - f);
        vyr_path_walk_s walk = {scratch, s1, 0, s0, 0.0f};
        for (uint32_t j = 1; j < l - f; j++) {
            points[f + j] = vyr__path_point_at_distance(&walk, (float)j * step);
        }
    }

    vyr_Free(vyrGetAllocator(), scratch);
    vyr__build_path_nodes(path);
}
