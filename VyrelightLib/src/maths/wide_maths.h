// 4-wide maths for the simulation and the stages: four lanes in one SSE register, vectors as
// structures of arrays (one register of x, one of y, one of z). Every function is branch-free: lane
// choices are masks, and sines and cosines come from a polynomial and the hardware reciprocal
// square-root estimate, never from libm. The results are therefore approximations with known
// artefacts: the sine of 0 is about 0.0037, and the Euler angles (0, 0, 0) pack to w = 32766 with
// small non-zero x, y and z.
//
// Packed quaternions are two groups of four 32-bit words, each word two signed 16-bit components
// (value × 32767). The two layouts below differ by a permutation, and the simulation depends on it:
//   vyr__wide_euler_to_packed_quaternion writes   first = (y low, z high), second = (x low, w high);
//   vyr__wide_transform_packed_quaternion_vec3 reads first = (x low, y high), second = (z low, w high).
// So the producer's (x, y, z, w) is read as (y, z, x, w); for the angles (0, 0, c) the reader sees
// (0, 0, sin(c/2), cos(c/2)), a turn about its z axis.
#pragma once

#include <smmintrin.h>

#include "vyrelight.h"

typedef __m128i vyrWideArrayi; // four 32-bit integers, one per lane

inline void vyrWideSinCos(__m128 angles, __m128* sines, __m128* cosines); // four sines and cosines by polynomial
inline void vyr__wide_transform_quaternion_vec3(vyr_quaternion_t q, __m128* x, __m128* y, __m128* z); // rotates four vectors in place by one quaternion
inline void vyr__wide_transform_packed_quaternion_vec3(__m128i first, __m128i second, __m128* x, __m128* y,
                                                       __m128* z); // rotates four vectors in place, each by its lane's packed quaternion
inline void vyr__wide_euler_to_packed_quaternion(__m128 a, __m128 b, __m128 c, __m128i* first,
                                                 __m128i* second); // four Euler triples to four packed quaternions
inline void vyr__wide_pack_euler_sines(__m128 sa, __m128 ca, __m128 sb, __m128 cb, __m128 sc, __m128 cc, __m128i* first,
                                       __m128i* second); // packs the Euler angles whose halves have these sines and cosines
inline void vyr__wide_roll_to_packed_quaternion(__m128 c, __m128 zero_sine, __m128 zero_cosine, __m128i* first,
                                                __m128i* second); // the triples (0, 0, c), given vyrWideSinCos of 0
inline void vyr__wide_catmull_rom_spline_3d(vyrWideArrayi indexes, __m128 t, const float* xs, const float* ys,
                                            const float* zs, __m128* x_out, __m128* y_out,
                                            __m128* z_out); // four spline points, lane i from entries indexes[i] .. indexes[i] + 3 at its own t
inline void vyr__wide_rotate_lanes(__m128 qw, __m128 qx, __m128 qy, __m128 qz, __m128* x, __m128* y,
                                   __m128* z); // the library's rotation, v + 2 (u × p), lane by lane
inline __m128i vyr__wide_pack_component(__m128 component); // trunc(component × 32767), held to ±32767
inline __m128 vyr__wide_catmull_rom_axis(const float* values, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3,
                                         __m128 w0, __m128 w1, __m128 w2, __m128 w3); // one axis of four spline points

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

// Per lane: reduce |angle| by whole turns, fold into the first quadrant, evaluate the cosine
// polynomial there, and take the sine as (1 - cos²) · rsqrt(1 - cos²) with its sign from the
// half-turn and from the input. 1 - cos² stays above 1e-5 because the polynomial never reaches 1.
inline void vyrWideSinCos(__m128 angles, __m128* sines, __m128* cosines) {
    const __m128 sign_bit = _mm_set1_ps(-0.0f);
    const __m128 input_sign = _mm_and_ps(angles, sign_bit);
    __m128 a = _mm_andnot_ps(sign_bit, angles);
    const __m128 turns = _mm_round_ps(_mm_mul_ps(a, _mm_set1_ps(0.1591549f)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    a = _mm_sub_ps(a, _mm_mul_ps(turns, _mm_set1_ps(6.2831855f)));

    const __m128 past_quarter = _mm_cmpge_ps(a, _mm_set1_ps(1.570796f));
    const __m128 past_three_quarters = _mm_cmpge_ps(a, _mm_set1_ps(4.712389f));
    __m128 folded = _mm_blendv_ps(a, _mm_sub_ps(_mm_set1_ps(3.1415927f), a), past_quarter);
    folded = _mm_blendv_ps(folded, _mm_sub_ps(_mm_set1_ps(6.2831855f), a), past_three_quarters);
    const __m128 cosine_flip = _mm_and_ps(_mm_andnot_ps(past_three_quarters, past_quarter), sign_bit);

    const __m128 h = _mm_mul_ps(folded, folded);
    __m128 c = _mm_add_ps(_mm_set1_ps(0.041487746f), _mm_mul_ps(h, _mm_set1_ps(-0.0012712094f)));
    c = _mm_add_ps(_mm_set1_ps(-0.49991244f), _mm_mul_ps(h, c));
    c = _mm_add_ps(_mm_set1_ps(0.9999933f), _mm_mul_ps(h, c));
    c = _mm_xor_ps(c, cosine_flip);

    const __m128 s2 = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(c, c));
    const __m128 sine_flip = _mm_and_ps(_mm_cmpgt_ps(a, _mm_set1_ps(3.1415927f)), sign_bit);
    const __m128 s = _mm_mul_ps(s2, _mm_rsqrt_ps(s2));
    *sines = _mm_xor_ps(s, _mm_xor_ps(sine_flip, input_sign));
    *cosines = c;
}

// The same expressions, in the same order, as vyr__rotate_vector_quaternion.
inline void vyr__wide_rotate_lanes(__m128 qw, __m128 qx, __m128 qy, __m128 qz, __m128* x, __m128* y, __m128* z) {
    const __m128 vx = *x, vy = *y, vz = *z;
    const __m128 ux = _mm_add_ps(_mm_mul_ps(qw, vx), _mm_sub_ps(_mm_mul_ps(vy, qz), _mm_mul_ps(vz, qy)));
    const __m128 uy = _mm_add_ps(_mm_mul_ps(qw, vy), _mm_sub_ps(_mm_mul_ps(vz, qx), _mm_mul_ps(vx, qz)));
    const __m128 uz = _mm_add_ps(_mm_mul_ps(qw, vz), _mm_sub_ps(_mm_mul_ps(vx, qy), _mm_mul_ps(vy, qx)));
    const __m128 two = _mm_set1_ps(2.0f);
    *x = _mm_add_ps(vx, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(uy, qz), _mm_mul_ps(uz, qy))));
    *y = _mm_add_ps(vy, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(uz, qx), _mm_mul_ps(ux, qz))));
    *z = _mm_add_ps(vz, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(ux, qy), _mm_mul_ps(uy, qx))));
}

inline void vyr__wide_transform_quaternion_vec3(vyr_quaternion_t q, __m128* x, __m128* y, __m128* z) {
    vyr__wide_rotate_lanes(_mm_set1_ps(q.w), _mm_set1_ps(q.x), _mm_set1_ps(q.y), _mm_set1_ps(q.z), x, y, z);
}

// Components are the signed 16-bit halves of each word, divided by 32767.
inline void vyr__wide_transform_packed_quaternion_vec3(__m128i first, __m128i second, __m128* x, __m128* y,
                                                       __m128* z) {
    const __m128 unit = _mm_set1_ps(32767.0f);
    const __m128 qx = _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16)), unit);
    const __m128 qy = _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(first, 16)), unit);
    const __m128 qz = _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(second, 16), 16)), unit);
    const __m128 qw = _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(second, 16)), unit);
    vyr__wide_rotate_lanes(qw, qx, qy, qz, x, y, z);
}

// trunc(component × 32767) as 16 bits. The approximate sines can push a component a little past 1;
// the scaled value is held to ±32767 so that it cannot wrap round to the opposite sign.
inline __m128i vyr__wide_pack_component(__m128 component) {
    const __m128 limit = _mm_set1_ps(32767.0f);
    __m128 scaled = _mm_mul_ps(component, limit);
    scaled = _mm_max_ps(_mm_min_ps(scaled, limit), _mm_set1_ps(-32767.0f));
    return _mm_cvttps_epi32(scaled);
}

// The packed quaternion of Euler angles whose halves have the given sines and cosines.
inline void vyr__wide_pack_euler_sines(__m128 sa, __m128 ca, __m128 sb, __m128 cb, __m128 sc, __m128 cc, __m128i* first, __m128i* second) {
    const __m128 w = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cc, ca), cb), _mm_mul_ps(_mm_mul_ps(sc, sa), sb));
    const __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(sc, ca), cb), _mm_mul_ps(_mm_mul_ps(cc, sa), sb));
    const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cc, sa), cb), _mm_mul_ps(_mm_mul_ps(sc, ca), sb));
    const __m128 z = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cc, ca), sb), _mm_mul_ps(_mm_mul_ps(sc, sa), cb));
    const __m128i low = _mm_set1_epi32(0xFFFF);
    *first = _mm_or_si128(_mm_and_si128(vyr__wide_pack_component(y), low),
                          _mm_slli_epi32(vyr__wide_pack_component(z), 16));
    *second = _mm_or_si128(_mm_and_si128(vyr__wide_pack_component(x), low),
                           _mm_slli_epi32(vyr__wide_pack_component(w), 16));
}

inline void vyr__wide_euler_to_packed_quaternion(__m128 a, __m128 b, __m128 c, __m128i* first, __m128i* second) {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 sa, ca, sb, cb, sc, cc;
    vyrWideSinCos(_mm_mul_ps(a, half), &sa, &ca);
    vyrWideSinCos(_mm_mul_ps(b, half), &sb, &cb);
    vyrWideSinCos(_mm_mul_ps(c, half), &sc, &cc);
    vyr__wide_pack_euler_sines(sa, ca, sb, cb, sc, cc, first, second);
}

// The approximate sine of 0 is not 0, so the pitch and yaw terms stay: the caller works out
// vyrWideSinCos of 0 once, and only the roll takes the polynomial here. The bytes are those of
// vyr__wide_euler_to_packed_quaternion(0, 0, c).
inline void vyr__wide_roll_to_packed_quaternion(__m128 c, __m128 zero_sine, __m128 zero_cosine, __m128i* first, __m128i* second) {
    __m128 sc, cc;
    vyrWideSinCos(_mm_mul_ps(c, _mm_set1_ps(0.5f)), &sc, &cc);
    vyr__wide_pack_euler_sines(zero_sine, zero_cosine, zero_sine, zero_cosine, sc, cc, first, second);
}

// Each lane's four points are consecutive in the array: one unaligned load per lane, then a transpose
// gives the registers of the first, second, third and fourth points; summed as the scalar form sums.
inline __m128 vyr__wide_catmull_rom_axis(const float* values, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3,
                                         __m128 w0, __m128 w1, __m128 w2, __m128 w3) {
    __m128 p0 = _mm_loadu_ps(values + i0);
    __m128 p1 = _mm_loadu_ps(values + i1);
    __m128 p2 = _mm_loadu_ps(values + i2);
    __m128 p3 = _mm_loadu_ps(values + i3);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 sum = _mm_add_ps(_mm_mul_ps(p0, w0), _mm_mul_ps(p1, w1));
    sum = _mm_add_ps(sum, _mm_mul_ps(p2, w2));
    sum = _mm_add_ps(sum, _mm_mul_ps(p3, w3));
    return _mm_mul_ps(_mm_set1_ps(0.5f), sum);
}

// The weights are the scalar form's, in its order, so each lane equals vyr__catmull_rom_spline_3d_soa.
inline void vyr__wide_catmull_rom_spline_3d(vyrWideArrayi indexes, __m128 t, const float* xs, const float* ys,
                                            const float* zs, __m128* x_out, __m128* y_out, __m128* z_out) {
    const uint32_t i0 = (uint32_t)_mm_cvtsi128_si32(indexes);
    const uint32_t i1 = (uint32_t)_mm_extract_epi32(indexes, 1);
    const uint32_t i2 = (uint32_t)_mm_extract_epi32(indexes, 2);
    const uint32_t i3 = (uint32_t)_mm_extract_epi32(indexes, 3);

    const __m128 t2 = _mm_mul_ps(t, t);
    const __m128 t3 = _mm_mul_ps(t2, t);
    const __m128 w0 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), t2), t3), t);
    const __m128 w1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.0f), t3), _mm_mul_ps(_mm_set1_ps(5.0f), t2)),
                                 _mm_set1_ps(2.0f));
    const __m128 w2 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), t2), _mm_mul_ps(_mm_set1_ps(3.0f), t3)), t);
    const __m128 w3 = _mm_sub_ps(t3, t2);

    *x_out = vyr__wide_catmull_rom_axis(xs, i0, i1, i2, i3, w0, w1, w2, w3);
    *y_out = vyr__wide_catmull_rom_axis(ys, i0, i1, i2, i3, w0, w1, w2, w3);
    *z_out = vyr__wide_catmull_rom_axis(zs, i0, i1, i2, i3, w0, w1, w2, w3);
}
