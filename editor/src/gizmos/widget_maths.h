// Small inline vector helpers of the widget writers (single precision, no allocation), kept inline
// because a path of a thousand nodes calls them tens of thousands of times a frame.
#pragma once

#include <math.h>

#include "gizmos/widget_geometry.h"

namespace vyr_editor {
namespace widget_maths {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kShortest = 1e-8f; // a direction shorter than this counts as (0, 1, 0)

inline vesk_vec3 v3(float x, float y, float z) { return {x, y, z}; }
inline vesk_vec3 add(vesk_vec3 a, vesk_vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vesk_vec3 sub(vesk_vec3 a, vesk_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vesk_vec3 mul(vesk_vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vesk_vec3 a, vesk_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vesk_vec3 cross(vesk_vec3 a, vesk_vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vesk_vec3 a) { return sqrtf(dot(a, a)); }
// a / |a|, or (0, 1, 0) when a is shorter than 1e-8.
inline vesk_vec3 direction(vesk_vec3 a) {
    const float l = length(a);
    return l < kShortest ? vesk_vec3{0.0f, 1.0f, 0.0f} : mul(a, 1.0f / l);
}
inline vyr_vec3_t to_vyr(vesk_vec3 a) { return {a.x, a.y, a.z}; }
inline vesk_vec3 to_vesk(vyr_vec3_t a) { return {a.x, a.y, a.z}; }
// The quaternion's rotation of a vector, as the particle library rotates.
inline vesk_vec3 rotate(const vyr_quaternion_t* q, vesk_vec3 v) { return q ? to_vesk(vyr_RotateVector(*q, to_vyr(v))) : v; }
inline float clampf(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
inline float maxf(float a, float b) { return a > b ? a : b; }
inline float minf(float a, float b) { return a < b ? a : b; }

// The frame of a ring around the unit direction d: P = GetPerpendicular(d), Q = d x P.
struct ring_frame {
    vesk_vec3 p, q;
};
inline ring_frame make_ring_frame(vesk_vec3 d) {
    const vesk_vec3 p = GetPerpendicular(d);
    return {p, cross(d, p)};
}
// The ring point at angle t and radius r around c.
inline vesk_vec3 ring_point(const ring_frame& f, vesk_vec3 c, float r, float t) {
    return add(c, mul(add(mul(f.p, cosf(t)), mul(f.q, sinf(t))), r));
}

// The box edges as corner pairs, in the shared order 0-1, 1-2, 2-3, 3-0, 4-5, .. 3-7.
extern const int kBoxEdges[12][2];
extern const float kCornerSigns[8][3]; // the signs of each corner on x, y, z
// Box corner k (0..7) by the shared numbering: 0 (-,-,-), 1 (+,-,-), 2 (+,+,-), 3 (-,+,-), then the same at +z.
vesk_vec3 BoxCorner(vesk_vec3 centre, vesk_vec3 half_extents, int k);

} // namespace widget_maths
} // namespace vyr_editor
