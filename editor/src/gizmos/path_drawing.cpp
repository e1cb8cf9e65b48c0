// The edited path in the viewport: Catmull-Rom line strips through its nodes, its extrusion, its
// morph path, the node spheres, and the transform gizmo with falloff-coloured nodes while the
// Transform section is open (see widget_geometry.h). The preview node arrays hold 2,048 nodes; a
// longer path is drawn through its first 2,048 and nothing is copied past the arrays.
#include "gizmos/widget_geometry.h"

#include <initializer_list>

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// Draws a path and its editing aids from the state in path_draw_input_t. DrawPathSpline first
// places the built nodes into the preview arrays, since the splines and ordinary node spheres read
// them from there, then draws outlines, extrusions and nodes in that order. Extrusions start from
// the path's own nodes instead and are placed point by point. An open Transform section replaces
// the ordinary spheres with its own spheres and a gizmo. All curves share spline_point, in which
// the first and last nodes shape the curve without being on the drawn line.
constexpr int32_t kSpanSegments = 10;
constexpr int32_t kArcSegments = 32;
// Counts intervals, not arcs: both ends are sampled, so 8 gives nine arcs along the path.
constexpr int32_t kArcSamples = 8;

// The uniform Catmull-Rom point of span i (nodes i .. i + 3) at t.
vesk_vec3 spline_point(const float* x, const float* y, const float* z, int32_t i, float t) {
    // At t = 0 the weights are 0, 2, 0, 0, which halved give node i + 1 exactly; at t = 1 they
    // give node i + 2. Halfway they come to -0.0625, 0.5625, 0.5625, -0.0625. Node i + 3 must
    // exist even where its weight is zero.
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = 2 * t2 - t3 - t, w1 = 3 * t3 - 5 * t2 + 2, w2 = 4 * t2 - 3 * t3 + t, w3 = t3 - t2;
    return v3(0.5f * (x[i] * w0 + x[i + 1] * w1 + x[i + 2] * w2 + x[i + 3] * w3), 0.5f * (y[i] * w0 + y[i + 1] * w1 + y[i + 2] * w2 + y[i + 3] * w3),
              0.5f * (z[i] * w0 + z[i + 1] * w1 + z[i + 2] * w2 + z[i + 3] * w3));
}

// A path-space point placed as the drawing transform says, then moved by the offset.
vesk_vec3 place_path_point(vesk_vec3 q, vyr_vec3_t scale, vyr_vec3_t position, const vyr_quaternion_t* path_rotation,
                           const vyr_quaternion_t* emitter_rotation, bool transform, vesk_vec3 offset) {
    // The order matters: scale and path rotation act about the path's origin, while the position
    // is added before the emitter rotation and so is turned by it. Without `transform` just the
    // offset applies.
    if (transform) {
        q = rotate(path_rotation, v3(q.x * scale.x, q.y * scale.y, q.z * scale.z));
        q = rotate(emitter_rotation, add(q, to_vesk(position)));
    }
    return add(q, offset);
}

// Draws one line from the previous point to `p` (none before the first).
struct strip {
    widget_line_context_t& lines;
    float width;
    uint32_t colour;
    bool started = false;
    vesk_vec3 previous = {};
    // The first call merely records its point, so each separate curve needs a fresh strip, or a
    // stray line would join it to the one before.
    void to(vesk_vec3 p) {
        if (started) PushWidgetLineInstance(lines, previous, p, width, colour);
        previous = p, started = true;
    }
};

vesk_vec3 node_at(const widget_path_nodes_t& n, int32_t j) { return v3(n.x[j], n.y[j], n.z[j]); }

} // namespace

void PushWidgetPathSpline(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, vesk_vec3 offset,
                          float width, uint32_t colour, int32_t segments, int32_t first_node, int32_t last_node) {
    // One span needs four nodes, and a segment count of zero would divide by zero below.
    if (node_count < 4 || segments <= 0) return;
    // Span i runs from node i + 1 to node i + 2: the strip starts on `first_node` and its spans stop at
    // the one ending on the end node, where the closing line lands.
    const int32_t end_node = last_node < 0 || last_node >= node_count - 2 ? node_count - 2 : last_node;
    // Nodes 0 and 1 both start at span 0, as no span reaches node 0. For nodes 2 to 4 of 8, a = 1
    // and b = 2: the spans from 2 to 3 and from 3 to 4.
    const int32_t a = (first_node > 1 ? first_node : 1) - 1;
    const int32_t b = end_node - 2;
    // A range of a single node holds no span: first and last both 3 give a = 2 and b = 1.
    if (a > b) return;
    strip s{lines, width, colour};
    const float step = 1.0f / (float)segments;
    // Each span stops short of t = 1, because the next one begins on that same node.
    for (int32_t i = a; i <= b; i++)
        for (float t = 0.0f; t < 1.0f; t += step) s.to(add(spline_point(x, y, z, i, t), offset));
    // The last span has no successor to supply its end point, so the end node is added here.
    s.to(add(v3(x[end_node], y[end_node], z[end_node]), offset));
}

void PushWidgetPathArcExtrusion(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, float arc_size,
                                float arc_offset, vyr_vec3_t scale, vyr_vec3_t position, const vyr_quaternion_t* path_rotation,
                                const vyr_quaternion_t* emitter_rotation, bool transform, vesk_vec3 offset, float width, uint32_t colour,
                                int32_t arc_segments, int32_t samples) {
    // The negated comparison also turns away a NaN arc size.
    if (node_count < 4 || !(arc_size >= 0.001f) || samples <= 0 || arc_segments <= 0) return;
    const float step = arc_size / (float)arc_segments;
    for (int32_t k = 0; k <= samples; k++) {
        // Spreads the samples evenly over the spans, not over the length: 7 nodes have 4 spans, so
        // sample 3 of 8 has u = 1.5, the middle of span 1.
        const float u = (float)k * (float)(node_count - 3) / (float)samples;
        const int32_t j = (int32_t)u;
        // The last sample lands on u = node_count - 3, where spline_point would read one node past
        // the end, so the last drawn node is used directly.
        const vesk_vec3 p = j >= node_count - 3 ? v3(x[node_count - 2], y[node_count - 2], z[node_count - 2]) : spline_point(x, y, z, j, u - (float)j);
        const float r = sqrtf(p.x * p.x + p.z * p.z);
        // A point on the Y axis sweeps no arc, and its angle would be meaningless.
        if (r < 1e-6f) continue;
        // Each arc begins at the point's own angle around Y, moved by the offset, so a bent path
        // gives arcs with different starts.
        const float a0 = atan2f(p.z, p.x) + arc_offset;
        strip s{lines, width, colour};
        for (int32_t m = 0; m <= arc_segments; m++) {
            const float angle = a0 + (float)m * step;
            // The sweep happens in path space and placement follows, so the arc turns around the
            // path's own Y axis even when the path is rotated.
            s.to(place_path_point(v3(r * cosf(angle), p.y, r * sinf(angle)), scale, position, path_rotation, emitter_rotation, transform, offset));
        }
    }
}

void PushWidgetPathLinearExtrusion(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, float amount,
                                   vyr_vec3_t scale, vyr_vec3_t position, const vyr_quaternion_t* path_rotation,
                                   const vyr_quaternion_t* emitter_rotation, bool transform, vesk_vec3 offset, float width, uint32_t colour,
                                   int32_t segments) {
    if (node_count < 4 || !(amount >= 1e-6f) || segments <= 0) return;
    const float step = 1.0f / (float)segments;
    // The path is drawn twice, half the amount to either side along X: an amount of 3 gives copies
    // at +1.5 and -1.5.
    for (float side : {amount / 2, -amount / 2}) {
        strip s{lines, width, colour};
        // The side shift is added before placement, so it is scaled and rotated together with the
        // path.
        auto emit = [&](vesk_vec3 p) { s.to(place_path_point(v3(p.x + side, p.y, p.z), scale, position, path_rotation, emitter_rotation, transform, offset)); };
        for (int32_t i = 0; i <= node_count - 4; i++)
            for (float t = 0.0f; t < 1.0f; t += step) emit(spline_point(x, y, z, i, t));
        // As in the plain spline, the loop leaves out the final point, which closes the strip
        // here.
        emit(v3(x[node_count - 2], y[node_count - 2], z[node_count - 2]));
    }
}

void PushWidgetNodeInstance(widget_mesh_context_t& nodes, vesk_vec3 position, float size, uint32_t colour) {
    // Once the buffer is full further spheres are dropped silently, so what is pushed first wins.
    if (nodes.count >= nodes.capacity) return;
    widget_node_instance_t& n = nodes.nodes[nodes.count++];
    n.position[0] = position.x, n.position[1] = position.y, n.position[2] = position.z;
    n.colour = colour;
    n.scale[0] = n.scale[1] = n.scale[2] = size;
}

void TransformPathNodesIntoPreview(const vyr_emitter_path_s* path, widget_path_nodes_t* out, bool transform, vyr_vec3_t scale,
                                   vyr_vec3_t position, vyr_quaternion_t path_rotation, vyr_quaternion_t emitter_rotation) {
    // A missing or unbuilt path gives a count of zero, which stops readers from using nodes left
    // over from an earlier path.
    const uint32_t built = path && path->nodes.x ? path->path_node_count : 0;
    // A path of 3,000 nodes is cut to 2,048 here; readers must go by out->count and not by the
    // path's own count.
    const uint32_t count = built < kPathPreviewNodeCapacity ? built : kPathPreviewNodeCapacity;
    // Built nodes are copied as they are: the library already builds a reversed path from its last
    // control point, and node j here is the node j that the selection and the gizmos name.
    for (uint32_t i = 0; i < count; i++) {
        // The offset stays zero because the drawing code adds it later; adding it here as well
        // would move the path twice.
        const vesk_vec3 v = place_path_point(v3(path->nodes.x[i], path->nodes.y[i], path->nodes.z[i]), scale, position, &path_rotation,
                                             &emitter_rotation, transform, v3(0, 0, 0));
        out->x[i] = v.x, out->y[i] = v.y, out->z[i] = v.z;
    }
    out->count = count;
}

namespace {

// Both ends of the range are included, and a negative start means there is no selection.
bool selected(const path_draw_input_t& in, int32_t j) { return in.selection_start >= 0 && j >= in.selection_start && j <= in.selection_end; }

// Node spheres in path space moved to the effect's place, coloured by selection, hover and the
// weighted falloff.
void draw_transform_nodes(const path_draw_input_t& in, widget_mesh_context_t& nodes, bool weighted, float distance, vesk_vec3 offset) {
    float small = 0.003f * distance, large = 3.0f * small;
    // Near the camera both sizes stop shrinking, keeping the large sphere three times the small
    // one; the floor takes over below a distance of about 0.67.
    if (small < 0.002f) small = 0.002f, large = 0.006f;
    const vyr_emitter_path_s* path = in.path;
    const int32_t count = (int32_t)path->path_node_count;
    // At least one, as the falloff is a divisor below.
    const int32_t falloff = in.falloff_count > 0 ? in.falloff_count : 1;
    for (int32_t j = 0; j < count; j++) {
        const vesk_vec3 p = add(v3(path->nodes.x[j], path->nodes.y[j], path->nodes.z[j]), offset);
        // Hover is tested before selection, so a selected node under the cursor takes the hover
        // colour in this mode.
        if (j == in.hovered_node || j == in.context_node) {
            PushWidgetNodeInstance(nodes, p, large, kPathColourHoveredNode);
        } else if (selected(in, j)) {
            PushWidgetNodeInstance(nodes, p, large, kPathColourSelectedNode);
        } else if (weighted && in.selection_start >= 0) {
            // Counts nodes outward from the nearer end of the selection. Selected nodes were
            // handled above, so d is at least 1.
            const int32_t d = j < in.selection_start ? in.selection_start - j : j - in.selection_end;
            const float f = 1.0f - (float)d / (float)falloff;
            if (f < 0.0f) {
                PushWidgetNodeInstance(nodes, p, small, kPathColourNode);
            } else {
                // Smoothstep eases the blend at both ends: with a falloff of 4 and d = 1, f is
                // 0.75 and s about 0.84, giving green 246 and red 230.
                const float s = f * f * (3.0f - 2.0f * f);
                const uint32_t green = 200 + (uint32_t)(55.0f * s), red = 100 + (uint32_t)(155.0f * s);
                // Red sits in the lowest byte and green in the next; blue and alpha stay full.
                PushWidgetNodeInstance(nodes, p, small + s * (large - small), 0xffff0000u | (green << 8) | red);
            }
        } else {
            PushWidgetNodeInstance(nodes, p, small, kPathColourNode);
        }
    }
}

// One ring of the split rotation, in its own colour unless hovered or dragged.
void push_split_ring(widget_line_context_t& lines, const path_draw_input_t& in, vesk_vec3 centre, float size, vesk_widget_part_index part,
                     uint32_t own) {
    const float width = 0.02f * size;
    // The active ring is tested first so that it keeps its drag look even while it is also
    // hovered.
    if (in.gizmo_active == part) {
        PushWidgetWireCircle(lines, centre, in.rotate_tangent, size, 2.0f * width, 0xff50f0ff, 48);
    } else if (in.gizmo_hovered == part) {
        PushWidgetWireCircle(lines, centre, in.rotate_tangent, size, 1.5f * width, 0xff32dcff, 48);
    } else {
        PushWidgetWireCircle(lines, centre, in.rotate_tangent, size, width, own, 48);
    }
}

void draw_path_transform(const path_draw_input_t& in, widget_line_context_t& lines, widget_draw_context_t& triangles, widget_mesh_context_t& nodes,
                         vesk_vec3 camera, float distance, vesk_vec3 offset) {
    // Each mode has its own type field, so the one belonging to the current mode decides; a mode
    // other than translate or rotate reads the scale type.
    const bool weighted = in.transform_mode == path_transform_translate ? in.translate_type == path_translate_weighted
                          : in.transform_mode == path_transform_rotate  ? in.rotate_type == path_rotate_weighted
                                                                        : in.scale_type == path_scale_weighted;
    // Spheres come before the selection test, so they show even when there is nothing to put a
    // gizmo on.
    draw_transform_nodes(in, nodes, weighted, distance, offset);
    const int32_t count = (int32_t)in.path->path_node_count;
    // A selection left beyond the end of a shortened path gets no gizmo.
    if (in.selection_start < 0 || in.selection_start >= count) return;
    const vesk_vec3 g = in.gizmo_world_position;
    // A tenth of the camera distance, so 10 units away gives a gizmo of size 1, held between 0.1
    // and 3.
    const float size = clampf(0.1f * length(sub(camera, g)), 0.1f, 3.0f);
    if (in.transform_mode == path_transform_translate) {
        PushWidgetTranslationGizmo(triangles, g, size, in.gizmo_hovered, in.gizmo_active);
    } else if (in.transform_mode == path_transform_scale) {
        PushWidgetScaleGizmo(lines, triangles, g, size, in.gizmo_hovered, in.gizmo_active);
    } else if (in.rotate_type != path_rotate_split) {
        PushWidgetRotationGizmo(lines, g, size, in.gizmo_hovered, in.gizmo_active, in.rotate_axes);
    } else {
        const vesk_vec3 t = in.rotate_tangent;
        // The two rings sit 0.3 of the gizmo size to either side along the tangent and borrow the
        // x and y part indices as their identities. A ring is left out when the path has no node
        // on its side of the selection start.
        if (in.selection_start > 0) push_split_ring(lines, in, sub(g, mul(t, 0.3f * size)), size, vesk_widget_part_x, 0xff3282e6);
        if (in.selection_start < count - 1) push_split_ring(lines, in, add(g, mul(t, 0.3f * size)), size, vesk_widget_part_y, 0xffe6a032);
    }
}

} // namespace

void DrawPathSpline(const path_draw_input_t& in, PathPreviewNodes* preview, widget_line_context_t& lines, widget_draw_context_t& triangles,
                    widget_mesh_context_t& node_writer, vesk_vec3 camera_position) {
    const vyr_emitter_path_s* path = in.path;
    if (!path || !preview || !path->nodes.x || path->path_node_count <= 3) return;
    // Has to run before the count and nodes are read below, as it fills them.
    TransformPathNodesIntoPreview(path, &preview->preview, in.transform, in.scale, in.position, in.path_rotation, in.emitter_rotation);
    // A morph path too short or not built is treated as absent, and its preview array is then not
    // read.
    const vyr_emitter_path_s* morph = in.morph_path && in.morph_path->nodes.x && in.morph_path->path_node_count > 3 ? in.morph_path : nullptr;
    // The morph path has its own rotation but shares scale, position and emitter rotation with the
    // edited path.
    if (morph)
        TransformPathNodesIntoPreview(morph, &preview->morph_preview, in.transform, in.scale, in.position, in.morph_path_rotation, in.emitter_rotation);
    // This is the clamped count, which keeps the spline and sphere indices inside the preview
    // arrays.
    const int32_t count = (int32_t)preview->preview.count;
    const vesk_vec3 offset = in.offset;
    const float distance = length(sub(camera_position, offset));
    const widget_path_nodes_t& nodes = preview->preview;
    const widget_path_nodes_t& drag = preview->drag;
    const bool showing_generator = in.generator_preview && in.selection_start >= 0 && in.selection_start <= in.selection_end;

    if (in.draw_outlines) {
        // Line width follows the camera distance but never drops below 0.002, so lines stay
        // visible close up.
        const float w = maxf(0.002f, 0.003f * distance);
        if (morph) {
            const widget_path_nodes_t& m = preview->morph_preview;
            PushWidgetPathSpline(lines, m.x, m.y, m.z, (int32_t)m.count, offset, 0.6f * w, kPathColourMorphLine, kSpanSegments, 0, -1);
        }
        if (showing_generator) {
            // The path is split around the selection so the part being replaced can be dimmed:
            // with 10 nodes and 3 to 6 selected, the pieces run 1 to 3, 3 to 6 and 6 to 8.
            if (in.selection_start > 0)
                PushWidgetPathSpline(lines, nodes.x, nodes.y, nodes.z, count, offset, w, kPathColourLine, kSpanSegments, 0, in.selection_start);
            PushWidgetPathSpline(lines, nodes.x, nodes.y, nodes.z, count, offset, w, kPathColourDimmedSelection, kSpanSegments, in.selection_start,
                                 in.selection_end);
            if (in.selection_end < count - 1)
                PushWidgetPathSpline(lines, nodes.x, nodes.y, nodes.z, count, offset, w, kPathColourLine, kSpanSegments, in.selection_end, -1);
            // The generator's result is drawn from the drag nodes over the dimmed part, limited to
            // the smaller of the two counts.
            PushWidgetPathSpline(lines, drag.x, drag.y, drag.z, (int32_t)(drag.count < (uint32_t)count ? drag.count : (uint32_t)count), offset, w,
                                 kPathColourGeneratorPreview, kSpanSegments, 0, -1);
        } else {
            PushWidgetPathSpline(lines, nodes.x, nodes.y, nodes.z, count, offset, w, kPathColourLine, kSpanSegments, 0, -1);
        }
        if (in.extrusion_shown) {
            const int32_t built = (int32_t)path->path_node_count;
            if (path->path_extrusion_type == vyr_path_extrusion_arc && in.arc_size > 0.001f) {
                // Takes the path's own nodes because the extrusion places its points itself; the
                // preview nodes are already placed and would be transformed twice.
                PushWidgetPathArcExtrusion(lines, path->nodes.x, path->nodes.y, path->nodes.z, built, in.arc_size, in.arc_offset, in.scale, in.position,
                                           &in.path_rotation, &in.emitter_rotation, in.transform, offset, 0.7f * w, kPathColourExtrusion, kArcSegments,
                                           kArcSamples);
            } else if (path->path_extrusion_type == vyr_path_extrusion_linear && in.extrusion_amount > 0.001f) {
                PushWidgetPathLinearExtrusion(lines, path->nodes.x, path->nodes.y, path->nodes.z, built, in.extrusion_amount, in.scale, in.position,
                                              &in.path_rotation, &in.emitter_rotation, in.transform, offset, 0.7f * w, kPathColourExtrusion,
                                              kSpanSegments);
            }
        }
    }

    if (!in.editing && !in.transform_open) return;
    // The Transform section draws its own spheres, so returning here keeps the ordinary ones from
    // being drawn over them.
    if (in.transform_open) {
        draw_path_transform(in, lines, triangles, node_writer, camera_position, distance, offset);
        return;
    }
    const float b = maxf(0.003f, 0.005f * distance);
    auto shown_node = [&](int32_t j) {
        // Selected nodes follow the generator's preview while it is shown; a node beyond
        // drag.count falls back to its placed position.
        const bool from_drag = in.generator_preview && selected(in, j) && (uint32_t)j < drag.count;
        return add(node_at(from_drag ? drag : nodes, j), offset);
    };
    for (int32_t j = 0; j < count; j++) {
        const bool end = j == 0 || j == count - 1;
        const float end_factor = end ? 1.25f : 1.0f;
        uint32_t colour = kPathColourNode;
        float size = b;
        if (j == in.hovered_node || j == in.context_node) {
            // Unlike the transform view, a selected node keeps its selection colour under the
            // cursor.
            colour = selected(in, j) ? kPathColourSelectedNode : kPathColourHoveredNode;
            // At a distance of 10, b is 0.05, so a hovered middle node is 0.075 and a hovered end
            // node about 0.094.
            size = 1.5f * b * end_factor;
        } else if (selected(in, j)) {
            colour = kPathColourSelectedNode;
            size = 1.5f * b * end_factor;
        } else if (end) {
            colour = kPathColourEndNode;
            size = 1.25f * b;
        }
        PushWidgetNodeInstance(node_writer, shown_node(j), size, colour);
    }
    const int32_t h = in.hovered_node;
    if (h >= 0 && h < count && (!in.editing || h == 0 || h == count - 1))
        PushWidgetNodeInstance(node_writer, shown_node(h), maxf(0.005f, 0.008f * distance), kPathColourHoveredNode);
}

} // namespace vyr_editor
