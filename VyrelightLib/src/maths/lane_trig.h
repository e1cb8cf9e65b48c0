// Sines, cosines and directions in a cone that give the same bits one value at a time and four
// lanes at a time, so that a spawn job may take its particles four by four or one by one (at the end
// of a span, at the ring's wrap) and write the same rows either way.
//
// Both forms run the same float operations in the same order: a reduction by quarter turns (the
// quarter turn split in three parts, so the remainder is exact for the angles a spawn draws), then
// odd and even polynomials on [-pi/4, pi/4], chosen and signed by the quadrant. No libm, no
// estimates (the hardware square-root estimate differs between processors), no fused multiply-add
// (the library is built without it, so a compiler cannot contract the scalar form differently).
// Accurate to a few units in the last place for angles of a few turns; enough for directions that
// are packed in 10 bits.
#pragma once

#include <math.h>
#include <smmintrin.h>

#include "vyrelight.h"

// The sine and cosine of x, one value.
inline void vyr__lane_sin_cos(float x, float* sine, float* cosine);
// The sines and cosines of four values, the same bits lane by lane as vyr__lane_sin_cos.
inline void vyr__wide_lane_sin_cos(__m128 x, __m128* sine, __m128* cosine);

// A cone's axis taken apart once for many directions round it: the turn that carries +z onto the
// axis (about k, in the xy plane, by the axis's angle from +z), or a flip for an axis along z.
struct vyr_cone_frame_s {
    float kx, ky;      // the turn's axis (its z is 0)
    float cos_alpha;   // cos and sin of the angle between +z and the axis
    float sin_alpha;
    float one_minus_cos;
    float axis_z;
    bool turned;       // false for an axis along z: no turn, only the flip of a negative axis
};

vyr_cone_frame_s vyr__cone_frame(vyr_vec3_t axis);                                             // the frame of a (unit) axis
vyr_vec3_t vyr__vector_in_cone_frame(const vyr_cone_frame_s& frame, float cos_theta, float phi); // the direction at cos theta from the axis, azimuth phi
// Four directions of vyr__vector_in_cone_frame at once, lane by lane the same bits.
inline void vyr__wide_vectors_in_cone_frame(const vyr_cone_frame_s& frame, __m128 cos_theta, __m128 phi, __m128* x, __m128* y, __m128* z);

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

namespace vyr_lane_trig {
constexpr float kTwoOverPi = 0.63661975f;
constexpr float kRound = 12582912.0f;                   // 1.5 x 2^23: adding and subtracting it rounds to an integer
constexpr float kQuarter1 = 1.5703125f;                 // pi / 2 in three parts, the first two exact in few bits
constexpr float kQuarter2 = 4.837512969970703125e-4f;
constexpr float kQuarter3 = 7.54978995489188216e-8f;
constexpr float kS1 = -1.6666654611e-1f, kS2 = 8.3321608736e-3f, kS3 = -1.9515295891e-4f;
constexpr float kC1 = 4.166664568298827e-2f, kC2 = -1.388731625493765e-3f, kC3 = 2.443315711809948e-5f;
} // namespace vyr_lane_trig

inline void vyr__lane_sin_cos(float x, float* sine, float* cosine) {
    using namespace vyr_lane_trig;
    const float q = (x * kTwoOverPi + kRound) - kRound;
    const float r = ((x - q * kQuarter1) - q * kQuarter2) - q * kQuarter3;
    const float z = r * r;
    const float s = r + r * z * ((kS3 * z + kS2) * z + kS1);
    const float c = (1.0f - 0.5f * z) + z * z * ((kC3 * z + kC2) * z + kC1);
    const int32_t quadrant = (int32_t)q & 3;
    const float sv = (quadrant & 1) ? c : s;
    const float cv = (quadrant & 1) ? s : c;
    *sine = (quadrant & 2) ? -sv : sv;
    *cosine = ((quadrant + 1) & 2) ? -cv : cv;
}

inline void vyr__wide_lane_sin_cos(__m128 x, __m128* sine, __m128* cosine) {
    using namespace vyr_lane_trig;
    const __m128 round = _mm_set1_ps(kRound);
    const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(kTwoOverPi)), round), round);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(q, _mm_set1_ps(kQuarter1))), _mm_mul_ps(q, _mm_set1_ps(kQuarter2))),
                                _mm_mul_ps(q, _mm_set1_ps(kQuarter3)));
    const __m128 z = _mm_mul_ps(r, r);
    const __m128 sp = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kS3), z), _mm_set1_ps(kS2)), z), _mm_set1_ps(kS1));
    const __m128 s = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, z), sp));
    const __m128 cp = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kC3), z), _mm_set1_ps(kC2)), z), _mm_set1_ps(kC1));
    const __m128 c = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_mul_ps(_mm_mul_ps(z, z), cp));
    const __m128i quadrant = _mm_and_si128(_mm_cvttps_epi32(q), _mm_set1_epi32(3));
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quadrant, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 sv = _mm_blendv_ps(s, c, odd);
    const __m128 cv = _mm_blendv_ps(c, s, odd);
    const __m128i two = _mm_set1_epi32(2);
    const __m128 sine_negative = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quadrant, two), two));
    const __m128 cosine_negative = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(quadrant, _mm_set1_epi32(1)), two), two));
    const __m128 sign = _mm_set1_ps(-0.0f);
    *sine = _mm_xor_ps(sv, _mm_and_ps(sine_negative, sign));
    *cosine = _mm_xor_ps(cv, _mm_and_ps(cosine_negative, sign));
}

inline void vyr__wide_vectors_in_cone_frame(const vyr_cone_frame_s& frame, __m128 cos_theta, __m128 phi, __m128* x, __m128* y, __m128* z) {
    // A cosine a rounding step above 1 must not turn the sine into NaN.
    const __m128 sin_squared = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(cos_theta, cos_theta));
    const __m128 s = _mm_and_ps(_mm_sqrt_ps(_mm_max_ps(sin_squared, _mm_setzero_ps())), _mm_cmpgt_ps(sin_squared, _mm_setzero_ps()));
    __m128 sp, cp;
    vyr__wide_lane_sin_cos(phi, &sp, &cp);
    const __m128 dx = _mm_mul_ps(s, cp), dy = _mm_mul_ps(s, sp), dz = cos_theta;
    if (!frame.turned) {
        *x = dx;
        *y = dy;
        *z = frame.axis_z < 0.0f ? _mm_xor_ps(dz, _mm_set1_ps(-0.0f)) : dz;
        return;
    }
    const __m128 kx = _mm_set1_ps(frame.kx), ky = _mm_set1_ps(frame.ky), kz = _mm_setzero_ps();
    const __m128 ca = _mm_set1_ps(frame.cos_alpha), sa = _mm_set1_ps(frame.sin_alpha);
    const __m128 kdx = _mm_sub_ps(_mm_mul_ps(ky, dz), _mm_mul_ps(kz, dy));
    const __m128 kdy = _mm_sub_ps(_mm_mul_ps(kz, dx), _mm_mul_ps(kx, dz));
    const __m128 kdz = _mm_sub_ps(_mm_mul_ps(kx, dy), _mm_mul_ps(ky, dx));
    const __m128 along = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(kx, dx), _mm_mul_ps(ky, dy)), _mm_mul_ps(kz, dz)), _mm_set1_ps(frame.one_minus_cos));
    *x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, ca), _mm_mul_ps(kdx, sa)), _mm_mul_ps(kx, along));
    *y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dy, ca), _mm_mul_ps(kdy, sa)), _mm_mul_ps(ky, along));
    *z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dz, ca), _mm_mul_ps(kdz, sa)), _mm_mul_ps(kz, along));
}
