// Turning graphs into values: multi-node graphs by frame, two-node graphs by an eased fraction (one
// value or four lanes), the oscillator, and the small readers the lifetime estimates use.
//
// Sections:
//   [SECTION] Shared pieces: segment search, the cubic, the oscillator gate
//   [SECTION] Multi-node graphs
//   [SECTION] Two-node graphs, scalar and 4-wide
//   [SECTION] Readers: first, last, largest, last frame
//   [SECTION] Peak of summed graphs

#include <math.h>

#include "vyrelight.h"
#include "maths/wide_maths.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Shared pieces: segment search, the cubic, the oscillator gate
// ------------------------------------------------------------------------------------------------

namespace {

// The two nodes that enclose a frame: `after` is the first node from the second on whose frame is
// greater than the frame, `before` the node ahead of it. Past the last node `after` is null and
// `before` is the last node.
struct vyr__graph_segment_s {
    const vyr_attribute_node_s* before;
    const vyr_attribute_node_s* after;
};

// Walks the buckets directly, so the scan costs one compare per node and no index division. The
// graph has at least one node.
vyr__graph_segment_s vyr__find_graph_segment(const vyr_graph_s* graph, float frame) {
    const uint32_t size = graph->nodes.size;
    const uint32_t bucket_size = graph->nodes.bucket_size;
    const vyr_attribute_node_s* before = graph->nodes.buckets.data[0]->data;
    uint32_t k = 1; // the scan starts at the second node
    for (uint32_t base = 0, b = 0; base < size; base += bucket_size, b++, k = 0) {
        const vyr_attribute_node_s* bucket = graph->nodes.buckets.data[b]->data;
        const uint32_t count = size - base < bucket_size ? size - base : bucket_size;
        for (; k < count; k++) {
            if (bucket[k].frame > frame) return {k ? bucket + k - 1 : before, bucket + k};
        }
        before = bucket + count - 1;
    }
    return {before, nullptr};
}

// m³ p0 + 3 m² t c1 + 3 m t² c2 + t³ p3 with m = 1 - t. The 4-wide form below evaluates the same
// expression in the same order, so the two agree exactly.
inline float vyr__cubic_bezier(float p0, float c1, float c2, float p3, float t) {
    const float m = 1.0f - t;
    return m * m * m * p0 + 3.0f * m * m * t * c1 + 3.0f * m * t * t * c2 + t * t * t * p3;
}

inline __m128 vyr__wide_cubic_bezier(__m128 p0, __m128 c1, __m128 c2, __m128 p3, __m128 t) {
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 m = _mm_sub_ps(_mm_set1_ps(1.0f), t);
    const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(m, m), m), p0);
    const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, m), m), t), c1);
    const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, m), t), t), c2);
    const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), p3);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d);
}

// The oscillator runs only when it is switched on, the graph eases (a constant graph never
// oscillates) and both its amplitude and frequency are non-zero. Its type field is not consulted:
// the samplers always use a sine.
inline bool vyr__graph_oscillates(const vyr_graph_s* graph) {
    return (graph->flags & VYR_GRAPH_OSCILLATOR) && graph->easing != vyr_easing_constant &&
           graph->oscillator.amplitude != 0.0f && graph->oscillator.frequency != 0.0f;
}

// v × (s × amplitude + 0.5 + offset y).
inline float vyr__oscillate(float value, float sine, const vyr_oscillator_s& oscillator) {
    return value * (sine * oscillator.amplitude + 0.5f + oscillator.offset_y);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Multi-node graphs
// ------------------------------------------------------------------------------------------------

// The cubic over the enclosing segment at the straight fraction of its frame span (handle x
// coordinates are not used). Frames before the first node extrapolate with a negative fraction;
// frames at or past the last node give its value. Two nodes on one frame make a segment of no
// length, which gives the earlier node's value instead of a division by zero.
float vyr__multi_node_value(const vyr_graph_s* graph, float frame) {
    if (graph->nodes.size == 0) return 0.0f;
    const vyr__graph_segment_s segment = vyr__find_graph_segment(graph, frame);
    const vyr_attribute_node_s* p = segment.before;
    const vyr_attribute_node_s* n = segment.after;
    if (!n) return p->value;
    const float span = n->frame - p->frame;
    if (span == 0.0f) return p->value;
    const float t = (frame - p->frame) / span;
    return vyr__cubic_bezier(p->value, p->right_y, n->left_y, n->value, t);
}

} // namespace

float vyr__sample_multi_node_graph(const vyr_graph_s* graph, float frame, double oscillator_time) {
    const float value = vyr__multi_node_value(graph, frame);
    if (oscillator_time == 0.0 || !vyr__graph_oscillates(graph)) return value;
    // The phase runs on the caller's clock, not the sampled frame, in double precision so that long
    // running times keep their fraction.
    const vyr_oscillator_s& oscillator = graph->oscillator;
    const double phase = ((double)oscillator.offset_x + oscillator_time) * (double)oscillator.frequency;
    double whole;
    const double fraction = modf(phase, &whole);
    return vyr__oscillate(value, sinf((float)(fraction * 6.28318)), oscillator);
}

float vyr__sample_list_graph(const vyr_graph_list_s* list, uint32_t index, float frame, double oscillator_time) {
    if (!list || index >= list->graphs.size) return 0.0f;
    return vyr__sample_multi_node_graph(&list->graphs.data[index], frame, oscillator_time);
}

float vyr__get_graph_value_by_age(const vyr_graph_s* graph, float age) {
    return vyr__multi_node_value(graph, age);
}

float vyr__get_linear_graph_value_by_percent_of_life(const vyr_graph_s* graph, float fraction) {
    if (graph->nodes.size == 0) return 0.0f;
    const vyr__graph_segment_s segment = vyr__find_graph_segment(graph, fraction);
    const vyr_attribute_node_s* p = segment.before;
    const vyr_attribute_node_s* n = segment.after;
    if (!n) return p->value;
    const float span = n->frame - p->frame;
    if (span == 0.0f) return p->value;
    return p->value - (fraction - p->frame) / span * (p->value - n->value);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Two-node graphs, scalar and 4-wide
// ------------------------------------------------------------------------------------------------

void vyr__init_wide_graph_sampler(vyr_wide_graph_sampler_s* sampler, const vyr_graph_s* graph) {
    sampler->graph = graph;
    sampler->easing = vyr__wide_easing_for_type(graph->easing);
    sampler->curved = (graph->flags & VYR_GRAPH_BEZIER) != 0;
    sampler->oscillate = vyr__graph_oscillates(graph);
}

// Reads the nodes themselves (the 4-wide form reads the cache). The fraction is not clamped. A graph
// that lost its second node samples its first as both ends; an empty one gives 0.
float vyr__sample_graph(const vyr_graph_s* graph, float fraction) {
    const uint32_t count = graph->nodes.size;
    if (count == 0) return 0.0f;
    const vyr_attribute_node_s& start = graph->nodes[0];
    const vyr_attribute_node_s& end = graph->nodes[count > 1 ? 1 : 0];
    const float e = vyr__easing_for_type(graph->easing)(fraction);
    const float value = (graph->flags & VYR_GRAPH_BEZIER)
                            ? vyr__cubic_bezier(start.value, start.right_y, end.left_y, end.value, e)
                            : start.value + (end.value - start.value) * e;
    if (!vyr__graph_oscillates(graph)) return value;
    const vyr_oscillator_s& oscillator = graph->oscillator;
    return vyr__oscillate(value, sinf((e + oscillator.offset_x) * oscillator.frequency * 6.28318f), oscillator);
}

// No branch per lane: the easing was chosen once per graph and every value sits in all four lanes of
// the cache. The oscillator's sine is the polynomial cosine of |π/2 - angle| (the cosine is even, so
// the cosine of vyrWideSinCos serves as it is).
__m128 vyr__sample_wide_graph(const vyr_wide_graph_sampler_s* sampler, __m128 fractions) {
    const __m128* cache = sampler->graph->cache;
    const __m128 start = cache[vyr_cache_start];
    const __m128 end = cache[vyr_cache_end];
    const __m128 e = sampler->easing(fractions);
    __m128 value = sampler->curved
                       ? vyr__wide_cubic_bezier(start, cache[vyr_cache_control_1], cache[vyr_cache_control_2], end, e)
                       : _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(end, start), e));
    if (sampler->oscillate) {
        const __m128 angle = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(e, cache[vyr_cache_offset_x]), cache[vyr_cache_frequency]),
                                        _mm_set1_ps(6.2831855f));
        __m128 sines, cosines;
        vyrWideSinCos(_mm_sub_ps(_mm_set1_ps(1.570796f), angle), &sines, &cosines);
        const __m128 factor = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(cosines, cache[vyr_cache_amplitude]), _mm_set1_ps(0.5f)), cache[vyr_cache_offset_y]);
        value = _mm_mul_ps(value, factor);
    }
    return value;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Readers: first, last, largest, last frame
// ------------------------------------------------------------------------------------------------

const vyr_attribute_node_s* vyr__get_graph_first_node(const vyr_graph_s* graph) {
    return graph->nodes.size ? &graph->nodes[0] : nullptr;
}

const vyr_attribute_node_s* vyr__get_graph_last_node(const vyr_graph_s* graph) {
    return graph->nodes.size ? &graph->nodes[graph->nodes.size - 1] : nullptr;
}

float vyr__get_graph_first_value(const vyr_graph_s* graph) {
    return graph->nodes.size ? graph->nodes[0].value : 0.0f;
}

float vyr__get_graph_last_value(const vyr_graph_s* graph) {
    return graph->nodes.size ? graph->nodes[graph->nodes.size - 1].value : 0.0f;
}

float* vyr__link_graph_first_value(vyr_graph_s* graph) {
    return graph->nodes.size ? &graph->nodes[0].value : nullptr;
}

// A constant two-node graph holds its first value whatever its second is. Bezier overshoot between
// nodes is not considered.
float vyr__get_graph_max_value(const vyr_graph_s* graph) {
    const uint32_t count = graph->nodes.size;
    if (count == 0) return 0.0f;
    if (vyr__is_lerp_graph_type(graph->type) && graph->easing == vyr_easing_constant) return graph->nodes[0].value;
    float largest = -2147483648.0f;
    for (uint32_t i = 0; i < count; i++) {
        const float value = graph->nodes[i].value;
        if (value > largest) largest = value;
    }
    return largest;
}

// A graph of several nodes that all end at frame 0 still lasts one frame.
float vyr__get_graph_last_frame(const vyr_graph_s* graph, float frame_length) {
    const uint32_t count = graph->nodes.size;
    if (count == 0) return 0.0f;
    const float frame = graph->nodes[count - 1].frame;
    return (count > 1 && frame == 0.0f) ? frame_length : frame;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Peak of summed graphs
// ------------------------------------------------------------------------------------------------

namespace {

inline float vyr__graph_sum_at(const vyr_graph_s* a, const vyr_graph_s* b, const vyr_graph_s* c, float t) {
    float sum = vyr__multi_node_value(a, t) + vyr__multi_node_value(b, t);
    if (c) sum *= vyr__multi_node_value(c, t);
    return sum;
}

// Lowers `t1` to the smallest node frame of the graph that lies above `t0`.
void vyr__lower_to_next_frame(const vyr_graph_s* graph, float t0, float* t1) {
    if (!graph) return;
    for (uint32_t i = 0; i < graph->nodes.size; i++) {
        const float frame = graph->nodes[i].frame;
        if (frame > t0 && frame < *t1) *t1 = frame;
    }
}

} // namespace

// Spans run from node frame to node frame (any of the three graphs), each sampled at up to 64 evenly
// spaced frames, then the sum at the limit itself. The peak starts at 0, so negative sums never
// lower it.
float vyr__peak_graph_sum(const vyr_graph_s* a, const vyr_graph_s* b, const vyr_graph_s* c, float limit) {
    float peak = 0.0f;
    if (limit > 0.0f) {
        float t0 = 0.0f;
        for (;;) {
            float t1 = limit;
            vyr__lower_to_next_frame(a, t0, &t1);
            vyr__lower_to_next_frame(b, t0, &t1);
            vyr__lower_to_next_frame(c, t0, &t1);
            // A span of no length holds no samples (and no division by a zero count).
            const float span = t1 - t0;
            const float count = fminf(ceilf(span), 64.0f);
            if (count >= 1.0f) {
                const float step = span / count;
                const uint32_t samples = (uint32_t)count;
                for (uint32_t i = 0; i < samples; i++) {
                    const float sum = vyr__graph_sum_at(a, b, c, i ? t0 + (float)i * step : t0);
                    if (sum > peak) peak = sum;
                }
            }
            if (!(limit > t1)) break;
            t0 = t1;
        }
    }
    const float last = vyr__graph_sum_at(a, b, c, limit);
    if (last > peak) peak = last;
    return peak;
}
