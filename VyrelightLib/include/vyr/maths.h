// Scalar maths of the particle library: vector lengths, quaternions from Euler angles and their
// rotation of vectors, world transforms, directions in a cone, face-turning angles and Catmull-Rom
// splines. Angles are in radians; everything is single precision. The 4-wide forms are in
// maths/wide_maths.h, the easing curves in vyr/easing.h.
//
// Rotation convention: vyr__rotate_vector_quaternion(q, v) = v + 2 (u x p) with u = w v + v x p and
// p = (x, y, z). This is the textbook rotation by the conjugate of q; every rotation of a vector in
// the library uses it. With it, rotating by a ⊗ b turns by a first and then by b.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <math.h>
#include <string.h>

#include "vyr/types.h"

struct vyr_random_s;

#define VYR_PI 3.1415927f
#define VYR_TWO_PI 6.2831855f

// Which local axis of an effect is its face. Any value above 5 counts as +y.
enum vyr_effect_face : uint32_t {
    vyr_effect_face_positive_y = 0,
    vyr_effect_face_negative_y = 1,
    vyr_effect_face_positive_x = 2,
    vyr_effect_face_negative_x = 3,
    vyr_effect_face_positive_z = 4,
    vyr_effect_face_negative_z = 5,
};

// The parent's world transform that vyr__transform_3d builds on (an effect or emitter state fills one).
struct vyr_transform_state_s {
    vyr_vec3_t position;       // world position
    vyr_quaternion_t rotation; // world rotation
    float scale;               // overall scale
};

// ------------------------------------------------------------------------------------------------
// Vectors
// ------------------------------------------------------------------------------------------------
inline float vyr__length_vec3(vyr_vec3_t v);                     // sqrt(x² + y² + z²)
inline float vyr__vec3_length_fast(vyr_vec3_t v);                // 1 / (0x5F3759DF inverse square root with one Newton step)
inline float vyr__fast_inverse_sqrt(float s);                    // 0x5F3759DF estimate of 1 / sqrt(s) with one Newton step
inline vyr_vec3_t vyr__normalize_vec3(vyr_vec3_t v);             // v / length; v unchanged when the length is not above 0
inline float vyr__clamp_or_zero(float value, float low, float high); // value limited to low..high; NaN gives 0 (safe to convert to an integer)
inline vyr_vec3_t vyr__cross_vec3(vyr_vec3_t a, vyr_vec3_t b);   // a × b
inline float vyr__dot_vec3(vyr_vec3_t a, vyr_vec3_t b);          // a · b
inline vyr_vec3_t vyr__add_vec3(vyr_vec3_t a, vyr_vec3_t b);    // a + b
inline vyr_vec3_t vyr__sub_vec3(vyr_vec3_t a, vyr_vec3_t b);    // a - b
inline vyr_vec3_t vyr__scale_vec3(vyr_vec3_t a, float s);       // a × s

// ------------------------------------------------------------------------------------------------
// Quaternions and transforms
// ------------------------------------------------------------------------------------------------
inline vyr_quaternion_t vyr__euler_to_quaternion(float a, float b, float c);        // a turns about y, b about z, c about x
inline vyr_vec3_t vyr__rotate_vector_quaternion(vyr_quaternion_t q, vyr_vec3_t v);   // v + 2 (u × p), u = w v + v × p
inline vyr_quaternion_t vyr__conjugate_quaternion(vyr_quaternion_t q);              // (w, -x, -y, -z)
void vyr__transform_3d(vyr_vec3_t rotations, float* scale, vyr_vec3_t* world_position, vyr_vec3_t local_position,
                       vyr_vec3_t offset, vyr_quaternion_t* world_rotation,
                       const vyr_transform_state_s* parent); // world rotation = local ⊗ parent; position = parent + parent rotation of (local + offset); scale from parent

// ------------------------------------------------------------------------------------------------
// Directions
// ------------------------------------------------------------------------------------------------
vyr_vec3_t vyr__vector_in_cone(vyr_vec3_t axis, float cos_theta, float phi);                    // unit direction at cos theta from the (unit) axis, azimuth phi
vyr_vec3_t vyr__random_vector_in_cone(vyr_random_s* random, vyr_vec3_t axis, float half_angle); // uniform over the cap of half angle round axis; two draws
void vyr__solve_face_rotations(vyr_vec3_t direction, uint32_t face, vyr_vec3_t* angles);         // Euler angles turning the face (vyr_effect_face) toward the unit direction
bool vyr__solve_camera_facing_rotations(vyr_vec3_t camera_position, const vyr_transform_state_s* state,
                                        vyr_vec3_t local_position, vyr_vec3_t* angles); // angles turning +y toward the camera; false (angles untouched) when the camera is at the point

// ------------------------------------------------------------------------------------------------
// Catmull-Rom splines (uniform; the segment runs from p1 at t = 0 to p2 at t = 1)
// ------------------------------------------------------------------------------------------------
inline void vyr__catmull_rom_weights(float t, float weights[4]);          // the four point weights at t, halved
inline void vyr__catmull_rom_gradient_weights(float t, float weights[4]); // the four gradient weights at t, halved
inline void vyr__catmull_rom_spline_3d(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t,
                                       vyr_vec3_t* out); // the point at t from x, y, z of the four points
inline void vyr__catmull_rom_spline_gradient_3d(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t,
                                                vyr_vec3_t* out); // the gradient (d/dt) at t
inline void vyr__catmull_rom_spline_3d_soa(const float* xs, const float* ys, const float* zs, uint32_t index, float t,
                                           vyr_vec3_t* out); // the point from entries index .. index + 3 (the caller keeps them in range)
inline vyr_vec3_t vyr__catmull_rom_spline_gradient_3d_soa(const float* xs, const float* ys, const float* zs,
                                                          float t); // the gradient from the first four entries

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline float vyr__length_vec3(vyr_vec3_t v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline float vyr__fast_inverse_sqrt(float s) {
    uint32_t bits;
    memcpy(&bits, &s, sizeof bits);
    bits = 0x5F3759DFu - (bits >> 1);
    float i;
    memcpy(&i, &bits, sizeof i);
    return (1.5f - 0.5f * s * i * i) * i;
}

inline float vyr__vec3_length_fast(vyr_vec3_t v) {
    return 1.0f / vyr__fast_inverse_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline vyr_vec3_t vyr__normalize_vec3(vyr_vec3_t v) {
    const float length = vyr__length_vec3(v);
    if (!(length > 0.0f)) return v;
    return {v.x / length, v.y / length, v.z / length};
}

inline float vyr_DegreesToRadians(float degrees) {
    return degrees * 0.017453292f;
}

inline float vyr_RadiansToDegrees(float radians) {
    return radians * 57.29578f;
}

inline float vyr__clamp_or_zero(float value, float low, float high) {
    if (value != value) return 0.0f;
    return value < low ? low : (value > high ? high : value);
}

inline vyr_vec3_t vyr__cross_vec3(vyr_vec3_t a, vyr_vec3_t b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float vyr__dot_vec3(vyr_vec3_t a, vyr_vec3_t b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline vyr_vec3_t vyr__add_vec3(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vyr_vec3_t vyr__sub_vec3(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vyr_vec3_t vyr__scale_vec3(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }

inline vyr_quaternion_t vyr__euler_to_quaternion(float a, float b, float c) {
    const float ca = cosf(a * 0.5f), sa = sinf(a * 0.5f);
    const float cb = cosf(b * 0.5f), sb = sinf(b * 0.5f);
    const float cc = cosf(c * 0.5f), sc = sinf(c * 0.5f);
    return {cc * ca * cb + sc * sa * sb,
            sc * ca * cb - cc * sa * sb,
            cc * sa * cb + sc * ca * sb,
            cc * ca * sb - sc * sa * cb};
}

// The 4-wide transforms evaluate the same expressions lane by lane, so they agree with this one.
inline vyr_vec3_t vyr__rotate_vector_quaternion(vyr_quaternion_t q, vyr_vec3_t v) {
    const float ux = q.w * v.x + (v.y * q.z - v.z * q.y);
    const float uy = q.w * v.y + (v.z * q.x - v.x * q.z);
    const float uz = q.w * v.z + (v.x * q.y - v.y * q.x);
    return {v.x + 2.0f * (uy * q.z - uz * q.y),
            v.y + 2.0f * (uz * q.x - ux * q.z),
            v.z + 2.0f * (ux * q.y - uy * q.x)};
}

inline vyr_quaternion_t vyr__conjugate_quaternion(vyr_quaternion_t q) {
    return {q.w, -q.x, -q.y, -q.z};
}

inline void vyr__catmull_rom_weights(float t, float weights[4]) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    weights[0] = -t3 + 2.0f * t2 - t;
    weights[1] = 3.0f * t3 - 5.0f * t2 + 2.0f;
    weights[2] = -3.0f * t3 + 4.0f * t2 + t;
    weights[3] = t3 - t2;
}

inline void vyr__catmull_rom_gradient_weights(float t, float weights[4]) {
    const float t2 = t * t;
    weights[0] = -3.0f * t2 + 4.0f * t - 1.0f;
    weights[1] = 9.0f * t2 - 10.0f * t;
    weights[2] = -9.0f * t2 + 8.0f * t + 1.0f;
    weights[3] = 3.0f * t2 - 2.0f * t;
}

// 0.5 · (p0 w0 + p1 w1 + p2 w2 + p3 w3), summed in that order (the 4-wide form sums the same way).
inline float vyr__catmull_rom_sum(const float weights[4], float p0, float p1, float p2, float p3) {
    return 0.5f * (p0 * weights[0] + p1 * weights[1] + p2 * weights[2] + p3 * weights[3]);
}

// The weighted sums of x, y and z of four points.
inline vyr_vec3_t vyr__catmull_rom_combine(const float weights[4], vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2,
                                           vyr_vec4_t p3) {
    return {vyr__catmull_rom_sum(weights, p0.x, p1.x, p2.x, p3.x),
            vyr__catmull_rom_sum(weights, p0.y, p1.y, p2.y, p3.y),
            vyr__catmull_rom_sum(weights, p0.z, p1.z, p2.z, p3.z)};
}

inline void vyr__catmull_rom_spline_3d(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t,
                                       vyr_vec3_t* out) {
    float w[4];
    vyr__catmull_rom_weights(t, w);
    *out = vyr__catmull_rom_combine(w, p0, p1, p2, p3);
}

inline void vyr__catmull_rom_spline_gradient_3d(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t,
                                                vyr_vec3_t* out) {
    float w[4];
    vyr__catmull_rom_gradient_weights(t, w);
    *out = vyr__catmull_rom_combine(w, p0, p1, p2, p3);
}

inline void vyr__catmull_rom_spline_3d_soa(const float* xs, const float* ys, const float* zs, uint32_t index, float t,
                                           vyr_vec3_t* out) {
    float w[4];
    vyr__catmull_rom_weights(t, w);
    xs += index;
    ys += index;
    zs += index;
    out->x = vyr__catmull_rom_sum(w, xs[0], xs[1], xs[2], xs[3]);
    out->y = vyr__catmull_rom_sum(w, ys[0], ys[1], ys[2], ys[3]);
    out->z = vyr__catmull_rom_sum(w, zs[0], zs[1], zs[2], zs[3]);
}

inline vyr_vec3_t vyr__catmull_rom_spline_gradient_3d_soa(const float* xs, const float* ys, const float* zs, float t) {
    float w[4];
    vyr__catmull_rom_gradient_weights(t, w);
    return {vyr__catmull_rom_sum(w, xs[0], xs[1], xs[2], xs[3]),
            vyr__catmull_rom_sum(w, ys[0], ys[1], ys[2], ys[3]),
            vyr__catmull_rom_sum(w, zs[0], zs[1], zs[2], zs[3])};
}
