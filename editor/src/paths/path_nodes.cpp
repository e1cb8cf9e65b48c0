// Path node operations: trims, straightening, curve fitting, subdividing, decimating and closing a
// path into a loop. The selection and node indices are the ones the preview shows, so on a path
// drawn backwards they are turned into stored indices first; every operation leaves 4 to 1,024
// control points with finite coordinates, or leaves the path alone.
#include <math.h>

#include <vector>

#include "paths/path_context.h"
#include "paths/paths.h"

namespace vyr_editor {

namespace {

vyr_vec3_t point_add(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vyr_vec3_t point_sub(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vyr_vec3_t point_scale(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The cubic Hermite point at t from p0 with tangent t0 to p1 with tangent t1.
vyr_vec3_t hermite(vyr_vec3_t p0, vyr_vec3_t t0, vyr_vec3_t p1, vyr_vec3_t t1, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return point_add(point_add(point_scale(p0, 2 * t3 - 3 * t2 + 1), point_scale(t0, t3 - 2 * t2 + t)), point_add(point_scale(p1, 3 * t2 - 2 * t3), point_scale(t1, t3 - t2)));
}

bool reversed(const vyr_emitter_path_s* path) { return (path->flags & VYR_PATH_REVERSE_DIRECTION) != 0; }

// The selection in stored order; false when there is none inside the path.
bool stored_selection(const PathTools* tools, const vyr_emitter_path_s* path, int32_t* start, int32_t* end) {
    const int32_t n = (int32_t)path->points.size;
    int32_t s = tools->path_selection_start, e = tools->path_selection_end;
    if (s < 0 || e < 0 || s > e || e >= n) return false;
    if (reversed(path)) {
        const int32_t first = n - 1 - e;
        e = n - 1 - s;
        s = first;
    }
    *start = s;
    *end = e;
    return true;
}

// Stores a selection given in stored order back in the order the preview shows.
void set_selection(PathTools* tools, const vyr_emitter_path_s* path, int32_t start, int32_t end) {
    const int32_t n = (int32_t)path->points.size;
    if (start < 0 || end < 0) start = end = kNoPathNode;
    else if (reversed(path)) {
        const int32_t first = n - 1 - end;
        end = n - 1 - start;
        start = first;
    }
    tools->path_selection_start = start;
    tools->path_selection_end = end;
}

void replace_points(vyr_emitter_path_s* path, const std::vector<vyr_vec3_t>& points) {
    path->points.resize((uint32_t)points.size());
    for (size_t i = 0; i < points.size(); i++) path->points.data[i] = points[i];
}

// Keeps stored nodes [first, first + count) as the control points and builds a built path again.
void keep_stored_range(vyr_emitter_path_s* path, int32_t first, int32_t count) {
    std::vector<vyr_vec3_t> kept(path->points.data + first, path->points.data + first + count);
    replace_points(path, kept);
    path->editor_node_count = (uint32_t)count;
    RebuildBuiltPath(path);
}

float average_segment(const vyr_emitter_path_s* path) {
    const uint32_t n = path->points.size;
    float sum = 0;
    for (uint32_t i = 1; i < n; i++) sum += vyr_Vec3Length(point_sub(path->points.data[i], path->points.data[i - 1]));
    return sum / (float)(n - 1);
}

} // namespace

void TrimPath(PathTools* tools, vyr_emitter_path_s* path, int32_t node) {
    if (!path) return;
    const int32_t n = (int32_t)path->points.size;
    // Nodes past `node` go; at least 4 stay and nothing past the last node is ever read.
    if (node <= 2 || node >= n - 1) return;
    if (reversed(path)) keep_stored_range(path, n - 1 - node, node + 1);
    else keep_stored_range(path, 0, node + 1);
    if (tools->path_selection_start > node) tools->path_selection_start = tools->path_selection_end = kNoPathNode;
    else if (tools->path_selection_end > node) tools->path_selection_end = node;
}

void TrimPathFromStart(PathTools* tools, vyr_emitter_path_s* path, int32_t node) {
    if (!path) return;
    const int32_t n = (int32_t)path->points.size;
    if (node <= 0 || node >= n - 3) return;
    if (reversed(path)) keep_stored_range(path, 0, n - node);
    else keep_stored_range(path, node, n - node);
    int32_t* start = &tools->path_selection_start;
    int32_t* end = &tools->path_selection_end;
    if (*start < 0 || *end < 0 || *start - node < 0 || *end - node < 0) {
        *start = *end = kNoPathNode;
        return;
    }
    *start -= node;
    *end -= node;
    if (*end > n - node - 1) *end = n - node - 1;
}

void StraightenPath(PathTools* tools, vyr_emitter_path_s* path) {
    int32_t s = 0, e = 0;
    if (!path || !stored_selection(tools, path, &s, &e) || e - s <= 1) return;
    vyr_vec3_t* p = path->points.data;
    const vyr_vec3_t a = p[s], chord = point_sub(p[e], p[s]);
    for (int32_t j = 1; j < e - s; j++) p[s + j] = point_add(a, point_scale(chord, (float)j / (float)(e - s)));
    RebuildBuiltPath(path);
}

void SmoothPath(PathTools* tools, vyr_emitter_path_s* path) {
    int32_t s = 0, e = 0;
    if (!path || !stored_selection(tools, path, &s, &e) || e - s <= 1) return;
    vyr_vec3_t* p = path->points.data;
    const int32_t n = (int32_t)path->points.size;
    const float d = (float)(e - s);
    const vyr_vec3_t t0 = point_scale(s > 0 ? point_scale(point_sub(p[s + 1], p[s - 1]), 0.5f) : point_sub(p[1], p[0]), d);
    const vyr_vec3_t t1 = point_scale(e < n - 1 ? point_scale(point_sub(p[e + 1], p[e - 1]), 0.5f) : point_sub(p[e], p[e - 1]), d);
    const vyr_vec3_t p0 = p[s], p1 = p[e];
    for (int32_t i = s + 1; i < e; i++) p[i] = hermite(p0, t0, p1, t1, (float)(i - s) / d);
    RebuildBuiltPath(path);
}

void SubdividePath(PathTools* tools, vyr_emitter_path_s* path) {
    int32_t s = 0, e = 0;
    if (!path || !stored_selection(tools, path, &s, &e) || s >= e) return;
    const int32_t n = (int32_t)path->points.size;
    if ((uint32_t)(n + (e - s)) > kMaxPathControlPoints) return; // the path would grow past its limit
    const vyr_vec3_t* p = path->points.data;
    std::vector<vyr_vec3_t> out(p, p + s);
    auto as4 = [](vyr_vec3_t v) { return vyr_vec4_t{v.x, v.y, v.z, 0}; };
    for (int32_t g = s; g < e; g++) {
        out.push_back(p[g]);
        vyr_vec3_t middle;
        vyr_CatmullRom(as4(p[g > 0 ? g - 1 : 0]), as4(p[g]), as4(p[g + 1]), as4(p[g + 2 < n ? g + 2 : n - 1]), 0.5f, &middle);
        out.push_back(middle);
    }
    out.insert(out.end(), p + e, p + n);
    replace_points(path, out);
    RebuildBuiltPath(path);
    set_selection(tools, path, s, s + 2 * (e - s));
}

void DecimatePath(PathTools* tools, vyr_emitter_path_s* path) {
    int32_t s = 0, e = 0;
    if (!path || !stored_selection(tools, path, &s, &e) || e - s <= 1) return;
    const int32_t n = (int32_t)path->points.size;
    const vyr_vec3_t* p = path->points.data;
    std::vector<vyr_vec3_t> out(p, p + s);
    for (int32_t i = s; i <= e; i += 2) out.push_back(p[i]);
    if ((e - s) % 2 == 1) out.push_back(p[e]);
    const int32_t kept_end = (int32_t)out.size() - 1;
    out.insert(out.end(), p + e + 1, p + n);
    if (out.size() < kMinPathControlPoints) return; // a path keeps 4 control points
    replace_points(path, out);
    RebuildBuiltPath(path);
    set_selection(tools, path, s, kept_end);
}

void ClosePath(PathTools* tools, vyr_emitter_path_s* path) {
    if (!path || path->points.size < 4) return;
    const uint32_t n = path->points.size;
    const float avg = average_segment(path);
    const float gap = vyr_Vec3Length(point_sub(path->points.data[n - 1], path->points.data[1]));
    // Coincident points give no spacing to follow; the count never passes the path's limit.
    if (!(avg > 1e-8f) || !isfinite(gap)) return;
    const double wanted = ceil((double)gap * 1.4 / (double)avg);
    const uint32_t room = kMaxPathControlPoints - n;
    const uint32_t k = wanted < (double)room ? (uint32_t)wanted : room;
    const uint32_t m = n + k;
    path->points.resize(m);
    vyr_vec3_t* p = path->points.data;
    if (k >= 2) {
        const float u = (float)(k - 1);
        const vyr_vec3_t p0 = p[n - 1], p1 = p[1];
        const vyr_vec3_t t0 = point_scale(point_sub(p[n - 1], p[n - 2]), u), t1 = point_scale(point_sub(p[2], p[0]), 0.5f * u);
        for (uint32_t s = 1; s <= k - 1; s++) p[n + s - 1] = hermite(p0, t0, p1, t1, (float)s / u);
    }
    const vyr_vec3_t node1 = p[1], node2 = p[2];
    p[m - 2] = node1;
    p[m - 1] = node2;
    p[0] = p[m - 3];
    path->editor_node_count = m;
    RebuildBuiltPath(path);
    // Added nodes renumber a backwards path as the preview lists it: its selection is let go.
    if (reversed(path) && k > 0) tools->path_selection_start = tools->path_selection_end = kNoPathNode;
}

void FormPathLoop(PathTools* tools, vyr_emitter_path_s* path, int32_t count) {
    if (!path || path->points.size < 8) return;
    const int32_t n = (int32_t)path->points.size;
    const float avg = average_segment(path);
    vyr_vec3_t* p = path->points.data;
    const float gap = vyr_Vec3Length(point_sub(p[n - 1], p[1]));
    double m = count;
    if (avg > 0 && isfinite(gap)) {
        // The minimum is taken before any conversion, so a huge ratio never overflows an int.
        const double wanted = ceil((double)gap * 1.4 / (double)avg) + 2;
        m = fmin((double)count, fmax(3.0, wanted));
    }
    if (m < 3) m = 3;
    int32_t o = 0, mm = 0;
    if (m < (double)(n - 3)) {
        mm = (int32_t)m;
        o = n - mm;
    } else {
        o = 4;
        mm = n - 4;
    }
    const int32_t e = mm - 2;
    const vyr_vec3_t t0 = point_scale(point_sub(p[o + 1], p[o - 1]), 0.5f * (float)e), t1 = point_scale(point_sub(p[2], p[0]), 0.5f * (float)e);
    const vyr_vec3_t p0 = p[o], p1 = p[1];
    for (int32_t l = 1; l <= e && o + l < n; l++) p[o + l] = hermite(p0, t0, p1, t1, (float)l / (float)e);
    p[n - 2] = p[1];
    p[n - 1] = p[2];
    p[0] = p[n - 3];
    RebuildBuiltPath(path);
}

} // namespace vyr_editor

namespace vyr_editor {

namespace {

vyr_vec3_t built(const vyr_emitter_path_s* path, uint32_t i) { return {path->nodes.x[i], path->nodes.y[i], path->nodes.z[i]}; }

// The path's offset moved by `by`, through the door: a revision of the path owner's offset.
void move_offset(const PathToolContext& context, vyr_emitter_path_s* path, vyr_vec3_t by) {
    HandPathOffset(context, path, point_add(path->offset, by));
}

} // namespace

// Built nodes are listed as the preview shows them (the library builds a backwards path reversed),
// so `node` reads the built arrays directly.
void SetPathOffsetToNode(const PathToolContext& context, vyr_emitter_path_s* path, int32_t node) {
    if (!path || !path->nodes.x || node < 0 || (uint32_t)node >= path->path_node_count) return;
    const vyr_vec3_t by = point_scale(built(path, (uint32_t)node), -1.0f);
    vyr_emitter_path_s* other = GetOtherMorphPath(context.edit.selection, path);
    move_offset(context, path, by);
    if (other) move_offset(context, other, by);
    context.path_tools->path_generator_refresh = true;
}

void AlignOtherPathToNode(const PathToolContext& context, vyr_emitter_path_s* path, int32_t node) {
    if (!path || !path->nodes.x || node < 0 || (uint32_t)node >= path->path_node_count) return;
    vyr_emitter_path_s* other = GetOtherMorphPath(context.edit.selection, path);
    if (!other || !other->nodes.x || other->path_node_count < 1) return;
    const uint32_t partner = (uint32_t)node < other->path_node_count ? (uint32_t)node : other->path_node_count - 1;
    move_offset(context, other, point_sub(built(path, (uint32_t)node), built(other, partner)));
    context.path_tools->path_generator_refresh = true;
}

void FlattenPathToAxis(const PathToolContext& context, vyr_emitter_path_s* path, int32_t axis, bool weighted, int32_t falloff) {
    if (!path || path->points.size == 0) return;
    const PathTools* tools = context.path_tools;
    PathDraft draft(path);
    vyr_emitter_path_s* drawn = &draft.path; // the door writes what the draft is left with
    const int32_t c = axis - vyr_editor_path_axis_x;
    if (c >= 0 && c < 3) {
        const float target = (&tools->path_gizmo_position.x)[c] - (&drawn->offset.x)[c];
        const int32_t n = (int32_t)drawn->points.size;
        int32_t s = 0, e = 0;
        if (weighted && stored_selection(tools, drawn, &s, &e)) {
            const int32_t f = falloff > 0 ? falloff : 0;
            for (int32_t j = s - f > 0 ? s - f : 0; j <= (e + f < n - 1 ? e + f : n - 1); j++) {
                float* v = &(&drawn->points.data[j].x)[c];
                const int32_t d = j < s ? s - j : j > e ? j - e : 0;
                if (d == 0) {
                    *v = target;
                    continue;
                }
                const float r = 1.0f - (float)d / (float)f;
                if (r <= 0.0f) continue;
                const float w = r * r * (3.0f - 2.0f * r);
                *v += w * (target - *v);
            }
        } else {
            for (vyr_vec3_t& p : drawn->points) (&p.x)[c] = target;
        }
    }
    HandPathDraft(context, path, draft);
}

} // namespace vyr_editor
