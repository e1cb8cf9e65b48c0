// The rules that keep an edited graph valid: nodes clamped into their preset's rectangle, Bezier
// handles clamped into the handle limits with their frames at a third of their span, curves of a
// preset whose handles may overshoot kept inside the value range by bisection, and node deletion.
//
// Clamps here are written so that a value that is not a number ends at the lower limit: an edit can
// never leave NaN in a node or a handle.

#include <math.h>

#include "vyrelight.h"
#include "model/graph_handle_span.h"

namespace {

const int bisection_steps = 24;
const double range_tolerance = 0.0001;

// value limited to low..high; NaN gives low.
inline float clamp_value(float value, float low, float high) {
    if (!(value >= low)) value = low;
    if (value > high) value = high;
    return value;
}

inline float handle_low(const vyr_graph_s* graph) { return vyr__get_min_graph_curve_values(graph->preset).y; }
inline float handle_high(const vyr_graph_s* graph) { return vyr__get_max_graph_curve_values(graph->preset).y; }

// Handle clamp of node i: values into the handle limits, frames into the preset's frames and between
// the neighbours' frames.
void clamp_handles(vyr_graph_s* graph, uint32_t i) {
    vyr_attribute_node_s* node = vyr__graph_node(graph, i);
    const float low = handle_low(graph), high = handle_high(graph);
    const float max_frame = vyr__get_max_graph_values(graph->preset).x;
    const uint32_t count = vyr__graph_node_count(graph);
    float* frames[2] = {&node->left_x, &node->right_x};
    float* values[2] = {&node->left_y, &node->right_y};
    for (int h = 0; h < 2; h++) {
        *values[h] = clamp_value(*values[h], low, high);
        float frame = clamp_value(*frames[h], 0.0f, max_frame);
        if (i + 1 < count && frame > vyr__graph_node(graph, i + 1)->frame) frame = vyr__graph_node(graph, i + 1)->frame;
        if (i > 0 && frame < vyr__graph_node(graph, i - 1)->frame) frame = vyr__graph_node(graph, i - 1)->frame;
        *frames[h] = frame;
    }
}

// Left handle rule: value into the handle limits, frame two thirds of the way from the previous node.
void fit_left_handle(vyr_graph_s* graph, uint32_t i) {
    vyr_attribute_node_s* node = vyr__graph_node(graph, i);
    node->left_y = clamp_value(node->left_y, handle_low(graph), handle_high(graph));
    if (i > 0) {
        const float previous = vyr__graph_node(graph, i - 1)->frame;
        node->left_x = previous + (node->frame - previous) * vyr__handle_two_thirds;
    }
}

// Right handle rule: value into the handle limits, frame a third of the way to the next node.
void fit_right_handle(vyr_graph_s* graph, uint32_t i) {
    vyr_attribute_node_s* node = vyr__graph_node(graph, i);
    node->right_y = clamp_value(node->right_y, handle_low(graph), handle_high(graph));
    if (i + 1 < vyr__graph_node_count(graph)) {
        const float next = vyr__graph_node(graph, i + 1)->frame;
        node->right_x = node->frame + (next - node->frame) * vyr__handle_third;
    }
}

bool segment_fits(const vyr_graph_s* graph, const vyr_attribute_node_s* a, float right, float left,
                  const vyr_attribute_node_s* b) {
    return vyr__curve_stays_in_graph_range(graph, a->value, right, left, b->value);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Nodes and handles
// ------------------------------------------------------------------------------------------------

void vyr__clamp_node(const vyr_graph_s* graph, vyr_attribute_node_s* node) {
    const vyr_vec2_t low = vyr__get_min_graph_values(graph->preset);
    const vyr_vec2_t high = vyr__get_max_graph_values(graph->preset);
    if (!(node->value >= low.y)) node->value = low.y;
    if (!(node->frame >= 0.0f)) node->frame = 0.0f;
    if (node->value > high.y) node->value = high.y;
    if (node->frame > high.x) node->frame = high.x;
}

void vyr__clamp_graph_nodes(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    // Every node first, so that handles are fitted between neighbours already inside the rectangle.
    for (uint32_t i = 0; i < count; i++) vyr__clamp_node(graph, vyr__graph_node(graph, i));
    for (uint32_t i = 0; i < count; i++) {
        vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        if (vyr__is_node_curve(node)) {
            clamp_handles(graph, i);
            fit_left_handle(graph, i);
            fit_right_handle(graph, i);
        } else {
            node->left_x = node->right_x = node->frame;
            node->left_y = node->right_y = node->value;
        }
    }
    vyr__constrain_graph_curves(graph);
}

void vyr__set_node_curve_frames(vyr_graph_s* graph) {
    // Neighbours by position, which every reindex makes equal to the node's index.
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count; i++) {
        fit_left_handle(graph, i);
        fit_right_handle(graph, i);
    }
}

void vyr__set_node_curve(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float* frame, float* value) {
    const uint32_t i = vyr__graph_node_position(graph, node);
    if (i == VYR_NONE) return;
    // A frame that is not a finite number asks for the node's own frame.
    const float requested = isfinite(*frame) ? *frame : node->frame;
    float previous_value;
    if (left) {
        previous_value = node->left_y;
        node->left_x = fminf(node->frame, requested);
        node->left_y = *value;
        fit_left_handle(graph, i);
    } else {
        previous_value = node->right_y;
        node->right_x = fmaxf(node->frame, requested);
        node->right_y = *value;
        fit_right_handle(graph, i);
    }
    if (vyr__graph_curves_can_overshoot(graph->preset)) vyr__constrain_curve_handle(graph, node, left, previous_value);
    *frame = left ? node->left_x : node->right_x;
    *value = left ? node->left_y : node->right_y;
}

// ------------------------------------------------------------------------------------------------
// Curves that stay in range
// ------------------------------------------------------------------------------------------------

bool vyr__curve_stays_in_graph_range(const vyr_graph_s* graph, float p0, float p1, float p2, float p3) {
    // A segment with a value or handle that is not a finite number never fits.
    if (!isfinite(p0) || !isfinite(p1) || !isfinite(p2) || !isfinite(p3)) return false;
    // Worked in double precision, so that no finite float overflows on the way.
    const double a = p0, b = p1, c = p2, d = p3;
    // Turning points of the cubic are the roots of its derivative qa t^2 + qb t + qc.
    const double qa = 3.0 * (3.0 * b - a - 3.0 * c + d);
    const double qb = 6.0 * (a - 2.0 * b + c);
    const double qc = 3.0 * (b - a);
    double low = a < d ? a : d, high = a < d ? d : a;
    double roots[2];
    int root_count = 0;
    if (fabs(qa) < 1e-6) {
        if (fabs(qb) > 1e-6) roots[root_count++] = -qc / qb;
    } else {
        const double discriminant = qb * qb - 4.0 * qa * qc;
        if (discriminant >= 0.0) {
            const double root = sqrt(discriminant);
            roots[root_count++] = (root - qb) / (2.0 * qa);
            roots[root_count++] = (-qb - root) / (2.0 * qa);
        }
    }
    for (int r = 0; r < root_count; r++) {
        const double t = roots[r];
        if (!(t > 0.0 && t < 1.0)) continue;
        const double m = 1.0 - t;
        const double v = m * m * m * a + 3.0 * m * m * t * b + 3.0 * m * t * t * c + t * t * t * d;
        if (v < low) low = v;
        if (v > high) high = v;
    }
    const double min_value = vyr__get_min_graph_values(graph->preset).y;
    const double max_value = vyr__get_max_graph_values(graph->preset).y;
    return low >= min_value - range_tolerance && high <= max_value + range_tolerance;
}

void vyr__constrain_curve_segment(vyr_graph_s* graph, vyr_attribute_node_s* node, vyr_attribute_node_s* next) {
    if (!vyr__graph_curves_can_overshoot(graph->preset)) return;
    if (segment_fits(graph, node, node->right_y, next->left_y, next)) return;
    // Blend both inner handles toward the straight line through the segment until the curve fits.
    const float s1 = node->value + (next->value - node->value) * vyr__handle_third;
    const float s2 = node->value + (next->value - node->value) * vyr__handle_two_thirds;
    const float h1 = node->right_y, h2 = next->left_y;
    float low = 0.0f, high = 1.0f;
    for (int step = 0; step < bisection_steps; step++) {
        const float k = (low + high) * 0.5f;
        if (segment_fits(graph, node, s1 + (h1 - s1) * k, s2 + (h2 - s2) * k, next)) low = k;
        else high = k;
    }
    node->right_y = s1 + (h1 - s1) * low;
    next->left_y = s2 + (h2 - s2) * low;
}

void vyr__constrain_curve_handle(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float previous_value) {
    if (!vyr__graph_curves_can_overshoot(graph->preset)) return;
    const uint32_t i = vyr__graph_node_position(graph, node);
    if (i == VYR_NONE) return;
    vyr_attribute_node_s* a;
    vyr_attribute_node_s* b;
    float* handle;
    if (left) {
        if (i == 0) return;
        a = vyr__graph_node(graph, i - 1);
        b = node;
        handle = &node->left_y;
    } else {
        if (i + 1 >= vyr__graph_node_count(graph)) return;
        a = node;
        b = vyr__graph_node(graph, i + 1);
        handle = &node->right_y;
    }
    auto fits = [&](float value) {
        return left ? segment_fits(graph, a, a->right_y, value, b) : segment_fits(graph, a, value, b->left_y, b);
    };
    if (fits(*handle)) return;
    if (fits(previous_value)) {
        float good = previous_value, bad = *handle;
        for (int step = 0; step < bisection_steps; step++) {
            const float middle = (good + bad) * 0.5f;
            if (fits(middle)) good = middle;
            else bad = middle;
        }
        *handle = good;
        return;
    }
    vyr__constrain_curve_segment(graph, a, b);
}

void vyr__constrain_graph_curves(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count < 2 || !vyr__graph_curves_can_overshoot(graph->preset)) return;
    for (uint32_t i = 0; i + 1 < count; i++) {
        vyr__constrain_curve_segment(graph, vyr__graph_node(graph, i), vyr__graph_node(graph, i + 1));
    }
}

// ------------------------------------------------------------------------------------------------
// Deleting a node
// ------------------------------------------------------------------------------------------------

bool vyr__delete_graph_node(vyr_graph_s* graph, vyr_attribute_node_s* node) {
    const uint32_t count = vyr__graph_node_count(graph);
    const uint32_t i = vyr__graph_node_position(graph, node);
    // Readers of a graph assume it has a node: the last one stays, and so does a node of another graph.
    if (i == VYR_NONE || count < 2) return false;
    // Later nodes move down one place, across bucket boundaries; the emptied tail bucket is freed.
    for (uint32_t j = i; j + 1 < count; j++) *vyr__graph_node(graph, j) = *vyr__graph_node(graph, j + 1);
    vyr__truncate_graph_nodes(graph, count - 1);
    vyr__reindex_graph(graph);
    vyr__constrain_graph_curves(graph);
    return true;
}
