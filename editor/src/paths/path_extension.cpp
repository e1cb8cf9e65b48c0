// Extending a path from the Path Length panel: new control points continue the path's last (or
// first) segment, each step as long as that segment, never taking the path past 1,024 points.
#include <math.h>

#include "paths/paths.h"

namespace vyr_editor {

namespace {

constexpr float kLoneNodeStep = 0.25f; // the step away from a path of one control point

// The unit direction and step length of the segment ending at `last` and coming from `before`;
// `fallback` (unit) with the lone-node step when the two meet.
void segment_step(vyr_vec3_t last, vyr_vec3_t before, vyr_vec3_t fallback, vyr_vec3_t* direction, float* step) {
    const vyr_vec3_t d = {last.x - before.x, last.y - before.y, last.z - before.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0f) || !isfinite(length)) {
        *direction = fallback;
        *step = kLoneNodeStep;
        return;
    }
    *direction = {d.x / length, d.y / length, d.z / length};
    *step = length;
}

} // namespace

int32_t ExtendPath(PathTools* tools, vyr_emitter_path_s* path, int32_t extend_count, bool at_end) {
    if (!path || extend_count <= 0) return 0;
    const uint32_t n = path->points.size;
    if (n == 0 || n >= kMaxPathControlPoints) return 0;
    const uint32_t room = kMaxPathControlPoints - n;
    const uint32_t k = (uint32_t)extend_count < room ? (uint32_t)extend_count : room;
    // The designer's end is the stored start on a path drawn backwards.
    const bool append = at_end != ((path->flags & VYR_PATH_REVERSE_DIRECTION) != 0);
    path->points.resize(n + k);
    vyr_vec3_t* p = path->points.data;
    vyr_vec3_t direction;
    float step;
    if (append) {
        segment_step(p[n - 1], n > 1 ? p[n - 2] : p[n - 1], {0.0f, 1.0f, 0.0f}, &direction, &step);
        for (uint32_t j = 1; j <= k; j++) {
            const float s = (float)j * step;
            p[n - 1 + j] = {p[n - 1].x + direction.x * s, p[n - 1].y + direction.y * s, p[n - 1].z + direction.z * s};
        }
    } else {
        for (uint32_t i = n; i-- > 0;) p[i + k] = p[i];
        const vyr_vec3_t first = p[k];
        segment_step(first, n > 1 ? p[k + 1] : first, {0.0f, -1.0f, 0.0f}, &direction, &step);
        for (uint32_t i = 0; i < k; i++) {
            const float s = (float)(k - i) * step;
            p[i] = {first.x + direction.x * s, first.y + direction.y * s, first.z + direction.z * s};
        }
    }
    path->editor_node_count = n + k;
    RebuildBuiltPath(path);
    if (tools) {
        tools->path_selection_start = at_end ? (int32_t)n - 1 : 0;
        tools->path_selection_end = at_end ? (int32_t)(n + k) - 1 : (int32_t)k;
    }
    return (int32_t)k;
}

} // namespace vyr_editor
