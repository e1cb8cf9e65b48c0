// The CPU side of the ribbon compute shader (shaders/vyr_ribbon_comp.comp): the same arithmetic,
// step for step, in single precision.
#include "render/ribbon_geometry.h"

#include <math.h>
#include <string.h>

namespace vyr_editor {

namespace {

// Builds camera-facing strips of triangles from path samples, with one fixed-size block of
// vertices and indices per ribbon. BuildRibbonGeometry walks the rows, decides whether each can be
// drawn, and derives a tangent, a side and a normal at each sample, which WriteVertices turns into
// two vertices. A dead ribbon keeps its block, so where a ribbon's output lies depends only on its
// place in the span and the segment count.
constexpr uint32_t kSegmentMask = VYR_RIBBON_ROW_SEGMENT_MASK;
constexpr float kTiny = 1e-6f;

struct Vec3 {
    float x, y, z;
};

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 SafeNormalise(Vec3 v, Vec3 fallback) {
    const float length = Length(v);
    // Written as "greater than", so a NaN length takes the fallback too, as does any length of
    // 1e-6 or less.
    return length > kTiny ? Scale(v, 1.0f / length) : fallback;
}
Vec3 Point(const vyr_ribbon_segment_s& segment) { return {segment.position[0], segment.position[1], segment.position[2]}; }

// GLSL's packSnorm4x8 with a zero fourth component.
uint32_t PackSnorm(Vec3 v) {
    const float values[3] = {v.x, v.y, v.z};
    uint32_t word = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const float clamped = values[i] < -1.0f ? -1.0f : values[i] > 1.0f ? 1.0f : values[i];
        // The cast through int8_t and the mask keep a negative component's sign bits out of its
        // neighbours: (1, -1, 0) becomes the bytes 7F, 81, 00 and the word 0x0000817F.
        word |= ((uint32_t)(int8_t)lrintf(clamped * 127.0f) & 0xFFu) << (8 * i);
    }
    return word;
}

void WriteVertices(vyr_ribbon_vertex_s* ribbon_vertices, uint32_t k, uint32_t n, Vec3 point, Vec3 side, Vec3 normal, float half_width,
                   uint32_t image_word) {
    // A lone sample would divide by zero here, so it gets 0. With n = 5, sample 2 gets 2 / 4 =
    // 0.5.
    const float u = n > 1 ? (float)k / (float)(n - 1) : 0.0f;
    const Vec3 ends[2] = {Sub(point, Scale(side, half_width)), Sub(point, Scale(side, -half_width))};
    for (uint32_t across = 0; across < 2; ++across) {
        vyr_ribbon_vertex_s& vertex = ribbon_vertices[2 * k + across];
        vertex.position[0] = ends[across].x;
        vertex.position[1] = ends[across].y;
        vertex.position[2] = ends[across].z;
        vertex.normal = PackSnorm(normal);
        vertex.uv[0] = u;
        vertex.uv[1] = (float)across;
        vertex.image_word = image_word;
        vertex.spare = 0;
    }
}

} // namespace

bool BuildRibbonGeometry(const RibbonGeometryInput& input, uint32_t vertex_offset, vyr_ribbon_vertex_s* vertices, uint32_t* indices) {
    const uint32_t n = input.segments;
    // A null path is not refused here: every ribbon then fails the alive test and is written as
    // dead.
    if (!input.ribbons || !vertices || !indices || n == 0 || input.ribbon_span == 0) return false;
    const Vec3 camera = {input.camera[0], input.camera[1], input.camera[2]};
    for (uint32_t r = 0; r < input.ribbon_span; ++r) {
        const vyr_ribbon_row_s& row = input.ribbons[input.first_ribbon + r];
        vyr_ribbon_vertex_s* ribbon_vertices = vertices + (uint64_t)r * RibbonVertexCount(n);
        uint32_t* ribbon_indices = indices + (uint64_t)r * RibbonIndexCount(n);
        const uint32_t base = vertex_offset + r * RibbonVertexCount(n);
        // Summed in 64 bits, so a large rebase cannot wrap round and slip past the path_count test
        // below.
        const uint64_t first = (uint64_t)(row.segment & kSegmentMask) + input.segment_rebase;
        // An all-ones segment field means no path run; it is tested on the raw field, before the
        // rebase changes the value.
        const bool alive = (row.segment & VYR_RIBBON_ROW_ALIVE) && (row.segment & kSegmentMask) != kSegmentMask && input.path &&
                           first + n <= input.path_count;
        if (!alive) {
            memset(ribbon_vertices, 0, sizeof(vyr_ribbon_vertex_s) * RibbonVertexCount(n));
            // Every index names the block's first vertex, so the triangles have no area while the
            // index range stays fully written.
            for (uint32_t i = 0; i < RibbonIndexCount(n); ++i) ribbon_indices[i] = base;
            continue;
        }
        // The full width is the product of two half-floats, one in the upper half of life and one
        // in the lower half of scale: 2.0 and 0.5 give a width of 1 and a half width of 0.5.
        const float half_width = 0.5f * vyr_HalfToFloat((uint16_t)(row.life >> 16)) * vyr_HalfToFloat((uint16_t)(row.scale & 0xFFFFu));
        for (uint32_t k = 0; k < n; ++k) {
            // The segment that sets this sample's side: the one it starts, or for the last sample
            // the one it ends (a lone sample has none and takes the fallback axes).
            const bool quad = k + 1 < n;
            // With n = 4, samples 0 to 2 use the pairs 0-1, 1-2 and 2-3, and sample 3 uses 2-3
            // again. With n = 1 both ends are 0, so nothing outside the run is read.
            const uint32_t from = quad || k == 0 ? k : k - 1, to = quad ? k + 1 : k;
            const Vec3 point = Point(input.path[first + k]);
            const Vec3 tangent = SafeNormalise(Sub(Point(input.path[first + to]), Point(input.path[first + from])), {0.0f, 1.0f, 0.0f});
            const Vec3 to_camera = SafeNormalise(Sub(camera, point), {0.0f, 0.0f, 1.0f});
            const Vec3 side = SafeNormalise(Cross(tangent, to_camera), SafeNormalise(Cross(tangent, {0.0f, 0.0f, 1.0f}), {1.0f, 0.0f, 0.0f}));
            // This order of the cross product turns the normal towards the camera: tangent (0, 1,
            // 0) and to_camera (0, 0, 1) give side (1, 0, 0) and normal (0, 0, 1).
            const Vec3 normal = Cross(side, tangent);
            WriteVertices(ribbon_vertices, k, n, point, side, normal, half_width, row.image);
            if (!quad) continue;
            // a and b are this sample's two vertices, c and d the next one's: base 10 and k = 1
            // give 12, 13, 14 and 15. The last sample has no next one and so writes no indices.
            const uint32_t a = base + 2 * k, b = a + 1, c = a + 2, d = a + 3;
            const uint32_t corners[kRibbonIndicesPerSegment] = {a, b, c, b, d, c, a, c, b, b, c, d};
            memcpy(ribbon_indices + kRibbonIndicesPerSegment * k, corners, sizeof(corners));
        }
    }
    return true;
}

} // namespace vyr_editor
