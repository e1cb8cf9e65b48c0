// Table-free 3D noise for the noise forces: simplex noise, its analytic gradient, curl noise built
// from that gradient, and a three-component value noise. The 4-wide forms take one SSE register of
// x, y and z each and are inline and branch-free (corner choices are masks); lattice points are
// hashed arithmetically, so nothing needs setting up and no memory is read.
//
// The scalar forms in noise.cpp compute the same values with the same operations in the same order
// (bit for bit); they are the references for the tests and benchmarks.
//
// Lattice hash of the integer point (i, j, k), 32-bit unsigned with wrap-around:
//   v = (i * 1619 + j * 31337) ^ (k * 6971), then the 32-bit finaliser vyr__hash_mix32 (vyr/hash.h).
// Gradient of a hash h at the corner offset (x, y, z) (the improved-noise gradient): u = x when
// h & 8 is 0, else y; v = y when h & 12 is 0, x when h & 13 is 12, else z; value = (+/-u) + (+/-v),
// u negated when bit 0 is set, v when bit 1 is set. As a vector it is +/-1 on the axes of u and v.
#pragma once

#include <smmintrin.h>

#include "vyrelight.h"

#define VYR_NOISE_PRIME_X 1619u
#define VYR_NOISE_PRIME_Y 31337u
#define VYR_NOISE_PRIME_Z 6971u
#define VYR_NOISE_FIELD_SCALE 0.0019569471f // a 10-bit value-noise field f becomes f * scale - 1
#define VYR_SIMPLEX_SKEW 0.33333334f
#define VYR_SIMPLEX_UNSKEW 0.16666667f
#define VYR_SIMPLEX_UNSKEW2 0.33333334f // the third corner's offset, twice the unskew
#define VYR_SIMPLEX_SCALE 32.0f

// ---------------------------------------------------------------------------------------------------
// Scalar forms (the lattice hash inline, the rest in noise.cpp)
// ---------------------------------------------------------------------------------------------------

inline uint32_t vyr__noise_lattice_hash(int32_t i, int32_t j, int32_t k); // the lattice hash of (i, j, k)
float vyr__simplex_noise_3d(float x, float y, float z);                  // simplex noise, within about -0.42 to 0.42
void vyr__simplex_noise_3d_gradient(float x, float y, float z, float* gradient_x, float* gradient_y,
                                    float* gradient_z);                  // gradient of the noise before its scaling by 32
float vyr__value_noise_3d(float x, float y, float z, float* first, float* second,
                          float* third);                                 // three value-noise components; returns the third
void vyr__curl_noise_3d(float x, float y, float z, float offset, float* curl_x, float* curl_y,
                        float* curl_z);                                  // curl from three gradients, unscaled (see the wide form)

// ---------------------------------------------------------------------------------------------------
// 4-wide forms
// ---------------------------------------------------------------------------------------------------

VYR_FORCE_INLINE __m128 vyr__wide_simplex_noise_3d(__m128 x, __m128 y, __m128 z); // simplex noise of four points
VYR_FORCE_INLINE void vyr__wide_simplex_noise_3d_gradient(__m128 x, __m128 y, __m128 z, __m128* gradient_x,
                                                          __m128* gradient_y,
                                                          __m128* gradient_z); // its gradient before the scaling by 32; outputs overwritten
VYR_FORCE_INLINE __m128 vyr__wide_value_noise_3d(__m128 x, __m128 y, __m128 z, __m128* first, __m128* second,
                                                 __m128* third); // fields of bits 20-29, 10-19, 0-9 blended; returns the third
// Curl noise: with G(p) the simplex gradient, G0 = G(p), G1 = G(p + (100 + offset)) and
// G2 = G(p + (200 + offset)) (the shift on all three axes); curl = (G2.y - G1.z, G0.z - G2.x,
// G1.x - G0.y), unscaled. Outputs overwritten.
VYR_FORCE_INLINE void vyr__wide_curl_noise_3d(__m128 x, __m128 y, __m128 z, __m128 offset, __m128* curl_x,
                                              __m128* curl_y, __m128* curl_z);

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline uint32_t vyr__noise_lattice_hash(int32_t i, int32_t j, int32_t k) {
    return vyr__hash_mix32(((uint32_t)i * VYR_NOISE_PRIME_X + (uint32_t)j * VYR_NOISE_PRIME_Y) ^
                          ((uint32_t)k * VYR_NOISE_PRIME_Z));
}

// Float to int32 by truncation with the SSE rule for values out of range (0x80000000), so that the
// scalar forms are defined for every input and agree with the 4-wide conversion.
inline int32_t vyr__noise_trunc(float value) {
    return _mm_cvttss_si32(_mm_set_ss(value));
}

// The prime products of a lattice point (floored coordinates) and of its +1 neighbours. Adding the
// prime to a product equals the product of the next lattice point in wrap-around arithmetic.
struct vyr__wide_lattice_t {
    __m128i x0, y0, z0; // i * 1619, j * 31337, k * 6971
    __m128i x1, y1, z1; // (i + 1) * 1619, ...
};

VYR_FORCE_INLINE vyr__wide_lattice_t vyr__wide_lattice(__m128 fi, __m128 fj, __m128 fk) {
    const __m128i prime_x = _mm_set1_epi32((int32_t)VYR_NOISE_PRIME_X);
    const __m128i prime_y = _mm_set1_epi32((int32_t)VYR_NOISE_PRIME_Y);
    const __m128i prime_z = _mm_set1_epi32((int32_t)VYR_NOISE_PRIME_Z);
    vyr__wide_lattice_t lattice;
    lattice.x0 = _mm_mullo_epi32(_mm_cvttps_epi32(fi), prime_x);
    lattice.y0 = _mm_mullo_epi32(_mm_cvttps_epi32(fj), prime_y);
    lattice.z0 = _mm_mullo_epi32(_mm_cvttps_epi32(fk), prime_z);
    lattice.x1 = _mm_add_epi32(lattice.x0, prime_x);
    lattice.y1 = _mm_add_epi32(lattice.y0, prime_y);
    lattice.z1 = _mm_add_epi32(lattice.z0, prime_z);
    return lattice;
}

// Hash of the corner whose steps are the masks (all ones where the step is 1).
VYR_FORCE_INLINE __m128i vyr__wide_corner_hash(const vyr__wide_lattice_t& lattice, __m128i step_i, __m128i step_j,
                                               __m128i step_k) {
    const __m128i a = _mm_blendv_epi8(lattice.x0, lattice.x1, step_i);
    const __m128i b = _mm_blendv_epi8(lattice.y0, lattice.y1, step_j);
    const __m128i c = _mm_blendv_epi8(lattice.z0, lattice.z1, step_k);
    return vyr__wide_hash_mix32(_mm_xor_si128(_mm_add_epi32(a, b), c));
}

// The parts of the gradient of hash h at offset d, as masks and sign bits.
struct vyr__wide_hash_gradient_t {
    __m128 u_is_x, v_is_x, v_is_y; // axis choices of u and v
    __m128 sign_u, sign_v;         // sign bits (bit 0 and bit 1 of h moved to bit 31)
};

VYR_FORCE_INLINE vyr__wide_hash_gradient_t vyr__wide_hash_gradient(__m128i h) {
    const __m128i zero = _mm_setzero_si128();
    vyr__wide_hash_gradient_t g;
    g.u_is_x = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(h, _mm_set1_epi32(8)), zero));
    g.v_is_y = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(h, _mm_set1_epi32(12)), zero));
    g.v_is_x = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(h, _mm_set1_epi32(13)), _mm_set1_epi32(12)));
    g.sign_u = _mm_castsi128_ps(_mm_slli_epi32(h, 31));
    g.sign_v = _mm_castsi128_ps(_mm_and_si128(_mm_slli_epi32(h, 30), _mm_set1_epi32(INT32_MIN)));
    return g;
}

// g . d = (+/-u) + (+/-v).
VYR_FORCE_INLINE __m128 vyr__wide_gradient_dot(const vyr__wide_hash_gradient_t& g, __m128 dx, __m128 dy, __m128 dz) {
    const __m128 u = _mm_blendv_ps(dy, dx, g.u_is_x);
    const __m128 v = _mm_blendv_ps(_mm_blendv_ps(dz, dx, g.v_is_x), dy, g.v_is_y);
    return _mm_add_ps(_mm_xor_ps(u, g.sign_u), _mm_xor_ps(v, g.sign_v));
}

// Kernel base r = max(0, 0.5 - |d|^2); a NaN offset gives 0.
VYR_FORCE_INLINE __m128 vyr__wide_simplex_kernel(__m128 dx, __m128 dy, __m128 dz) {
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    return _mm_max_ps(_mm_sub_ps(_mm_set1_ps(0.5f), d2), _mm_setzero_ps());
}

// The simplex holding each lane's point: the hashes and offsets of its four corners.
struct vyr__wide_simplex_cell_t {
    __m128i h[4];
    __m128 dx[4], dy[4], dz[4];
};

VYR_FORCE_INLINE void vyr__wide_simplex_cell(__m128 x, __m128 y, __m128 z, vyr__wide_simplex_cell_t* cell) {
    const __m128 s = _mm_mul_ps(_mm_add_ps(_mm_add_ps(x, y), z), _mm_set1_ps(VYR_SIMPLEX_SKEW));
    const __m128 fi = _mm_floor_ps(_mm_add_ps(x, s));
    const __m128 fj = _mm_floor_ps(_mm_add_ps(y, s));
    const __m128 fk = _mm_floor_ps(_mm_add_ps(z, s));
    const __m128 t = _mm_mul_ps(_mm_add_ps(_mm_add_ps(fi, fj), fk), _mm_set1_ps(VYR_SIMPLEX_UNSKEW));
    const __m128 x0 = _mm_sub_ps(x, _mm_sub_ps(fi, t));
    const __m128 y0 = _mm_sub_ps(y, _mm_sub_ps(fj, t));
    const __m128 z0 = _mm_sub_ps(z, _mm_sub_ps(fk, t));

    // Corner steps: ties go to x before y before z.
    const __m128 x_ge_y = _mm_cmpge_ps(x0, y0);
    const __m128 x_ge_z = _mm_cmpge_ps(x0, z0);
    const __m128 y_ge_z = _mm_cmpge_ps(y0, z0);
    const __m128 y_gt_x = _mm_cmpgt_ps(y0, x0);
    const __m128 z_gt_y = _mm_cmpgt_ps(z0, y0);
    const __m128 z_gt_x = _mm_cmpgt_ps(z0, x0);
    const __m128 i1 = _mm_and_ps(x_ge_y, x_ge_z);
    const __m128 j1 = _mm_and_ps(y_ge_z, y_gt_x);
    const __m128 k1 = _mm_and_ps(z_gt_y, z_gt_x);
    const __m128 i2 = _mm_or_ps(x_ge_y, x_ge_z);
    const __m128 j2 = _mm_or_ps(y_ge_z, y_gt_x);
    const __m128 k2 = _mm_or_ps(z_gt_y, z_gt_x);

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 g1 = _mm_set1_ps(VYR_SIMPLEX_UNSKEW);
    const __m128 g2 = _mm_set1_ps(VYR_SIMPLEX_UNSKEW2);
    const __m128 half = _mm_set1_ps(0.5f);
    cell->dx[0] = x0;
    cell->dy[0] = y0;
    cell->dz[0] = z0;
    cell->dx[1] = _mm_add_ps(_mm_sub_ps(x0, _mm_and_ps(i1, one)), g1);
    cell->dy[1] = _mm_add_ps(_mm_sub_ps(y0, _mm_and_ps(j1, one)), g1);
    cell->dz[1] = _mm_add_ps(_mm_sub_ps(z0, _mm_and_ps(k1, one)), g1);
    cell->dx[2] = _mm_add_ps(_mm_sub_ps(x0, _mm_and_ps(i2, one)), g2);
    cell->dy[2] = _mm_add_ps(_mm_sub_ps(y0, _mm_and_ps(j2, one)), g2);
    cell->dz[2] = _mm_add_ps(_mm_sub_ps(z0, _mm_and_ps(k2, one)), g2);
    cell->dx[3] = _mm_sub_ps(x0, half);
    cell->dy[3] = _mm_sub_ps(y0, half);
    cell->dz[3] = _mm_sub_ps(z0, half);

    const vyr__wide_lattice_t l = vyr__wide_lattice(fi, fj, fk);
    cell->h[0] = vyr__wide_hash_mix32(_mm_xor_si128(_mm_add_epi32(l.x0, l.y0), l.z0));
    cell->h[1] = vyr__wide_corner_hash(l, _mm_castps_si128(i1), _mm_castps_si128(j1), _mm_castps_si128(k1));
    cell->h[2] = vyr__wide_corner_hash(l, _mm_castps_si128(i2), _mm_castps_si128(j2), _mm_castps_si128(k2));
    cell->h[3] = vyr__wide_hash_mix32(_mm_xor_si128(_mm_add_epi32(l.x1, l.y1), l.z1));
}

// One corner's noise term r^4 (g . d).
VYR_FORCE_INLINE __m128 vyr__wide_simplex_term(const vyr__wide_simplex_cell_t& cell, int c) {
    const __m128 r = vyr__wide_simplex_kernel(cell.dx[c], cell.dy[c], cell.dz[c]);
    const __m128 r2 = _mm_mul_ps(r, r);
    const vyr__wide_hash_gradient_t g = vyr__wide_hash_gradient(cell.h[c]);
    return _mm_mul_ps(_mm_mul_ps(r2, r2), vyr__wide_gradient_dot(g, cell.dx[c], cell.dy[c], cell.dz[c]));
}

VYR_FORCE_INLINE __m128 vyr__wide_simplex_noise_3d(__m128 x, __m128 y, __m128 z) {
    vyr__wide_simplex_cell_t cell;
    vyr__wide_simplex_cell(x, y, z, &cell);
    const __m128 n0 = vyr__wide_simplex_term(cell, 0);
    const __m128 n1 = vyr__wide_simplex_term(cell, 1);
    const __m128 n2 = vyr__wide_simplex_term(cell, 2);
    const __m128 n3 = vyr__wide_simplex_term(cell, 3);
    return _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(n0, n1), n2), n3), _mm_set1_ps(VYR_SIMPLEX_SCALE));
}

// One corner's gradient term -8 r^3 (g . d) d + r^4 g.
VYR_FORCE_INLINE void vyr__wide_simplex_gradient_term(const vyr__wide_simplex_cell_t& cell, int c, __m128* out_x,
                                                      __m128* out_y, __m128* out_z) {
    const __m128 dx = cell.dx[c], dy = cell.dy[c], dz = cell.dz[c];
    const __m128 r = vyr__wide_simplex_kernel(dx, dy, dz);
    const __m128 r2 = _mm_mul_ps(r, r);
    const __m128 r3 = _mm_mul_ps(r2, r);
    const __m128 r4 = _mm_mul_ps(r2, r2);
    const vyr__wide_hash_gradient_t g = vyr__wide_hash_gradient(cell.h[c]);
    const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-8.0f), r3), vyr__wide_gradient_dot(g, dx, dy, dz));
    // The gradient vector: +/-1 on the axes of u and v (never the same axis), 0 on the third.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 su = _mm_xor_ps(one, g.sign_u);
    const __m128 sv = _mm_xor_ps(one, g.sign_v);
    const __m128 gx = _mm_or_ps(_mm_and_ps(g.u_is_x, su), _mm_and_ps(g.v_is_x, sv));
    const __m128 gy = _mm_or_ps(_mm_andnot_ps(g.u_is_x, su), _mm_and_ps(g.v_is_y, sv));
    const __m128 gz = _mm_andnot_ps(_mm_or_ps(g.v_is_x, g.v_is_y), sv);
    *out_x = _mm_add_ps(_mm_mul_ps(a, dx), _mm_mul_ps(r4, gx));
    *out_y = _mm_add_ps(_mm_mul_ps(a, dy), _mm_mul_ps(r4, gy));
    *out_z = _mm_add_ps(_mm_mul_ps(a, dz), _mm_mul_ps(r4, gz));
}

VYR_FORCE_INLINE void vyr__wide_simplex_noise_3d_gradient(__m128 x, __m128 y, __m128 z, __m128* gradient_x,
                                                          __m128* gradient_y, __m128* gradient_z) {
    vyr__wide_simplex_cell_t cell;
    vyr__wide_simplex_cell(x, y, z, &cell);
    __m128 x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3;
    vyr__wide_simplex_gradient_term(cell, 0, &x0, &y0, &z0);
    vyr__wide_simplex_gradient_term(cell, 1, &x1, &y1, &z1);
    vyr__wide_simplex_gradient_term(cell, 2, &x2, &y2, &z2);
    vyr__wide_simplex_gradient_term(cell, 3, &x3, &y3, &z3);
    *gradient_x = _mm_add_ps(_mm_add_ps(_mm_add_ps(x0, x1), x2), x3);
    *gradient_y = _mm_add_ps(_mm_add_ps(_mm_add_ps(y0, y1), y2), y3);
    *gradient_z = _mm_add_ps(_mm_add_ps(_mm_add_ps(z0, z1), z2), z3);
}

VYR_FORCE_INLINE void vyr__wide_curl_noise_3d(__m128 x, __m128 y, __m128 z, __m128 offset, __m128* curl_x,
                                              __m128* curl_y, __m128* curl_z) {
    const __m128 shift1 = _mm_add_ps(_mm_set1_ps(100.0f), offset);
    const __m128 shift2 = _mm_add_ps(_mm_set1_ps(200.0f), offset);
    __m128 g0x, g0y, g0z, g1x, g1y, g1z, g2x, g2y, g2z;
    vyr__wide_simplex_noise_3d_gradient(x, y, z, &g0x, &g0y, &g0z);
    vyr__wide_simplex_noise_3d_gradient(_mm_add_ps(x, shift1), _mm_add_ps(y, shift1), _mm_add_ps(z, shift1), &g1x,
                                        &g1y, &g1z);
    vyr__wide_simplex_noise_3d_gradient(_mm_add_ps(x, shift2), _mm_add_ps(y, shift2), _mm_add_ps(z, shift2), &g2x,
                                        &g2y, &g2z);
    *curl_x = _mm_sub_ps(g2y, g1z);
    *curl_y = _mm_sub_ps(g0z, g2x);
    *curl_z = _mm_sub_ps(g1x, g0y);
}

// The three 10-bit fields of four hashes as values field * 0.0019569471 - 1.
VYR_FORCE_INLINE void vyr__wide_noise_fields(__m128i h, __m128 out[3]) {
    const __m128i mask = _mm_set1_epi32(1023);
    const __m128 scale = _mm_set1_ps(VYR_NOISE_FIELD_SCALE);
    const __m128 one = _mm_set1_ps(1.0f);
    out[0] = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(h, 20), mask)), scale), one);
    out[1] = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(h, 10), mask)), scale), one);
    out[2] = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(h, mask)), scale), one);
}

VYR_FORCE_INLINE __m128 vyr__wide_lerp(__m128 a, __m128 b, __m128 w) { // a + w (b - a)
    return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a)));
}

VYR_FORCE_INLINE __m128 vyr__wide_value_noise_3d(__m128 x, __m128 y, __m128 z, __m128* first, __m128* second,
                                                 __m128* third) {
    const __m128 fi = _mm_floor_ps(x);
    const __m128 fj = _mm_floor_ps(y);
    const __m128 fk = _mm_floor_ps(z);
    const __m128 wx = vyr__wide_ease_smoothstep(_mm_sub_ps(x, fi));
    const __m128 wy = vyr__wide_ease_smoothstep(_mm_sub_ps(y, fj));
    const __m128 wz = vyr__wide_ease_smoothstep(_mm_sub_ps(z, fk));

    // Corner c has steps (c & 1, c >> 1 & 1, c >> 2 & 1): v[c][field].
    const vyr__wide_lattice_t l = vyr__wide_lattice(fi, fj, fk);
    const __m128i xy00 = _mm_add_epi32(l.x0, l.y0), xy10 = _mm_add_epi32(l.x1, l.y0);
    const __m128i xy01 = _mm_add_epi32(l.x0, l.y1), xy11 = _mm_add_epi32(l.x1, l.y1);
    __m128 v[8][3];
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy00, l.z0)), v[0]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy10, l.z0)), v[1]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy01, l.z0)), v[2]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy11, l.z0)), v[3]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy00, l.z1)), v[4]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy10, l.z1)), v[5]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy01, l.z1)), v[6]);
    vyr__wide_noise_fields(vyr__wide_hash_mix32(_mm_xor_si128(xy11, l.z1)), v[7]);
    // Blend along x, then y, then z.
    __m128 result[3];
#pragma GCC unroll 3
    for (int f = 0; f < 3; ++f) {
        const __m128 x00 = vyr__wide_lerp(v[0][f], v[1][f], wx);
        const __m128 x10 = vyr__wide_lerp(v[2][f], v[3][f], wx);
        const __m128 x01 = vyr__wide_lerp(v[4][f], v[5][f], wx);
        const __m128 x11 = vyr__wide_lerp(v[6][f], v[7][f], wx);
        result[f] = vyr__wide_lerp(vyr__wide_lerp(x00, x10, wy), vyr__wide_lerp(x01, x11, wy), wz);
    }
    *first = result[0];
    *second = result[1];
    *third = result[2];
    return result[2];
}
