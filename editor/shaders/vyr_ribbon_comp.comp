#version 450
#extension GL_GOOGLE_include_directive : require
// Ribbon geometry: one invocation per sample of each ribbon in the dispatch's span. A ribbon of n
// segments follows the first n samples of its path run (a run holds n times the samples per
// segment, so never fewer): it has 2n vertices (two across each sample) and 12(n - 1) indices
// (both faces of two triangles between each sample and the next), the counts the particle library
// gives each ribbon of a dispatch. Nothing is read past the run's own samples: its last sample
// takes the side of the segment before it. The side vector is perpendicular to the segment and to
// the direction to the camera; a segment of no length, or one pointing at the camera, falls back
// to fixed axes so that no vertex is ever NaN. Dead ribbons get degenerate triangles. The editor's
// ribbon geometry mirror (render/ribbon_geometry.cpp) computes the same numbers on the CPU.
#extension GL_EXT_nonuniform_qualifier : require
#include "vyr_ribbon_push.glsl"

layout(local_size_x = 1024) in;

struct Segment { vec3 position; uint spare; };
struct Ribbon {
    vec3 position; uint life;
    uvec2 orientation;
    uint segment; uint uid_emitter;
    uint image; uint shading_low, shading_high; uint scale; // 48 bytes: no 8-byte member past offset 16
};
struct Vertex { vec3 position; uint normal; vec2 uv; uint image_word; uint spare; };

layout(std430, set = 0, binding = 5) readonly buffer Segments { Segment rows[]; } segments[];
layout(std430, set = 0, binding = 5) readonly buffer Ribbons { Ribbon rows[]; } ribbons[];
layout(std430, set = 0, binding = 5) writeonly buffer Vertices { Vertex rows[]; } vertices[];
layout(std430, set = 0, binding = 5) writeonly buffer Indices { uint rows[]; } indices[];

const uint kSegmentMask = 0x00FFFFFFu;
const uint kAlive = 0x01000000u;
const float kTiny = 1e-6;

vec3 SafeNormalise(vec3 v, vec3 fallback) {
    float length_v = length(v);
    return length_v > kTiny ? v / length_v : fallback;
}

void WriteVertices(uint base, uint k, uint n, vec3 point, vec3 side, vec3 normal, float half_width, uint image_word) {
    float u = n > 1u ? float(k) / float(n - 1u) : 0.0;
    Vertex left = Vertex(point - side * half_width, packSnorm4x8(vec4(normal, 0.0)), vec2(u, 0.0), image_word, 0u);
    Vertex right = Vertex(point + side * half_width, packSnorm4x8(vec4(normal, 0.0)), vec2(u, 1.0), image_word, 0u);
    vertices[nonuniformEXT(push.vertex_buffer)].rows[base + 2u * k] = left;
    vertices[nonuniformEXT(push.vertex_buffer)].rows[base + 2u * k + 1u] = right;
}

void main() {
    uint n = push.segment_count;
    uint element = gl_GlobalInvocationID.x;
    if (element >= push.ribbon_span * n) return; // the last group's spare invocations (all of them when n is 0)
    uint local_ribbon = element / n;
    uint k = element % n;
    Ribbon ribbon = ribbons[nonuniformEXT(push.ribbon_buffer)].rows[push.ribbon_offset + local_ribbon];
    uint vertex_base = push.vertex_offset + local_ribbon * 2u * n;
    uint index_base = push.index_offset + local_ribbon * 12u * (n - 1u) + 12u * k;
    bool quad = k + 1u < n; // the last sample ends the ribbon: no segment after it
    bool alive = (ribbon.segment & kAlive) != 0u && (ribbon.segment & kSegmentMask) != kSegmentMask;
    if (!alive) {
        if (quad)
            for (uint i = 0u; i < 12u; ++i) indices[nonuniformEXT(push.index_buffer)].rows[index_base + i] = vertex_base;
        Vertex none = Vertex(vec3(0.0), 0u, vec2(0.0), 0u, 0u);
        vertices[nonuniformEXT(push.vertex_buffer)].rows[vertex_base + 2u * k] = none;
        vertices[nonuniformEXT(push.vertex_buffer)].rows[vertex_base + 2u * k + 1u] = none;
        return;
    }
    uint first = (ribbon.segment & kSegmentMask) + push.segment_rebase;
    // The segment that sets this sample's side: the one it starts, or for the last sample the one
    // it ends (a lone sample has none and takes the fallback axes).
    uint from = quad || k == 0u ? k : k - 1u;
    uint to = quad ? k + 1u : k;
    vec3 point = segments[nonuniformEXT(push.segment_buffer)].rows[first + k].position;
    vec3 p0 = segments[nonuniformEXT(push.segment_buffer)].rows[first + from].position;
    vec3 p1 = segments[nonuniformEXT(push.segment_buffer)].rows[first + to].position;
    float half_width = 0.5 * unpackHalf2x16(ribbon.life).y * unpackHalf2x16(ribbon.scale).x;
    vec3 tangent = SafeNormalise(p1 - p0, vec3(0.0, 1.0, 0.0));
    vec3 to_camera = SafeNormalise(push.camera_position - point, vec3(0.0, 0.0, 1.0));
    vec3 side = SafeNormalise(cross(tangent, to_camera), SafeNormalise(cross(tangent, vec3(0.0, 0.0, 1.0)), vec3(1.0, 0.0, 0.0)));
    vec3 normal = cross(side, tangent);
    WriteVertices(vertex_base, k, n, point, side, normal, half_width, ribbon.image);
    if (!quad) return;

    uint a = vertex_base + 2u * k, b = a + 1u, c = a + 2u, d = a + 3u;
    uint corners[12] = uint[](a, b, c, b, d, c, a, c, b, b, c, d);
    for (uint i = 0u; i < 12u; ++i) indices[nonuniformEXT(push.index_buffer)].rows[index_base + i] = corners[i];
}
