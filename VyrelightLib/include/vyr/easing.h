// Easing curves that shape two-node graphs, for t in 0 to 1: scalar, and 4-wide (the same value in each
// lane, branch-free). A graph's easing type picks one: 0 constant, 4 in-cubic, 5 out-cubic,
// 6 in-out-cubic, 17 smoothstep, 18 out-in, every other type linear.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <smmintrin.h>

#include "vyr/config.h"

typedef float (*vyr_easing_function)(float t);    // a scalar easing curve
typedef __m128 (*vyr_wide_easing_function)(__m128 t); // a 4-wide easing curve

inline float vyr__ease_constant(float t);        // 0
inline float vyr__ease_linear(float t);          // t
inline float vyr__ease_smoothstep(float t);      // t² (3 - 2t)
inline float vyr__ease_in_cubic(float t);        // t³
inline float vyr__ease_out_cubic(float t);       // 1 - (1 - t)³
inline float vyr__ease_in_out_cubic(float t);    // 4t³ below 0.5, else 1 - (2 - 2t)³ / 2
inline float vyr__ease_out_in(float t);          // t (2 - 2t) below 0.5, else 2 (t - 0.5)² + 0.5
inline __m128 vyr__wide_ease_constant(__m128 t);     // 0 in every lane
inline __m128 vyr__wide_ease_linear(__m128 t);       // t
inline __m128 vyr__wide_ease_smoothstep(__m128 t);   // t² (3 - 2t)
inline __m128 vyr__wide_ease_in_cubic(__m128 t);     // t³
inline __m128 vyr__wide_ease_out_cubic(__m128 t);    // 1 - (1 - t)³
inline __m128 vyr__wide_ease_in_out_cubic(__m128 t); // 4t³ up to 0.5, else 1 - (2 - 2t)³ / 2
inline __m128 vyr__wide_ease_out_in(__m128 t);       // t (2 - 2t) up to 0.5, else 2 (t - 0.5)² + 0.5
inline vyr_easing_function vyr__easing_for_type(uint32_t easing_type);           // the scalar curve of a graph's easing type
inline vyr_wide_easing_function vyr__wide_easing_for_type(uint32_t easing_type); // the 4-wide curve of a graph's easing type

// ---------------------------------------------------------------------------------------------------
// Inline definitions. Each 4-wide curve evaluates the scalar expression in the same order, so the two
// agree lane by lane. Both branches of in-out and out-in meet at exactly 0.5 when t = 0.5.
// ---------------------------------------------------------------------------------------------------

inline float vyr__ease_constant(float) {
    return 0.0f;
}

inline float vyr__ease_linear(float t) {
    return t;
}

inline float vyr__ease_smoothstep(float t) {
    return t * t * (3.0f - 2.0f * t);
}

inline float vyr__ease_in_cubic(float t) {
    return t * t * t;
}

inline float vyr__ease_out_cubic(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

inline float vyr__ease_in_out_cubic(float t) {
    if (t < 0.5f) return 4.0f * t * t * t;
    const float u = 2.0f - 2.0f * t;
    return 1.0f - u * u * u * 0.5f;
}

inline float vyr__ease_out_in(float t) {
    if (t < 0.5f) return t * (2.0f - 2.0f * t);
    const float u = t - 0.5f;
    return 2.0f * u * u + 0.5f;
}

inline __m128 vyr__wide_ease_constant(__m128) {
    return _mm_setzero_ps();
}

inline __m128 vyr__wide_ease_linear(__m128 t) {
    return t;
}

inline __m128 vyr__wide_ease_smoothstep(__m128 t) {
    const __m128 rise = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t));
    return _mm_mul_ps(_mm_mul_ps(t, t), rise);
}

inline __m128 vyr__wide_ease_in_cubic(__m128 t) {
    return _mm_mul_ps(_mm_mul_ps(t, t), t);
}

inline __m128 vyr__wide_ease_out_cubic(__m128 t) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 u = _mm_sub_ps(one, t);
    return _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(u, u), u));
}

inline __m128 vyr__wide_ease_in_out_cubic(__m128 t) {
    const __m128 low = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), t), t), t);
    const __m128 u = _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t));
    const __m128 high =
        _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(u, u), u), _mm_set1_ps(0.5f)));
    return _mm_blendv_ps(high, low, _mm_cmple_ps(t, _mm_set1_ps(0.5f)));
}

inline __m128 vyr__wide_ease_out_in(__m128 t) {
    const __m128 low = _mm_mul_ps(t, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t)));
    const __m128 u = _mm_sub_ps(t, _mm_set1_ps(0.5f));
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), u), u), _mm_set1_ps(0.5f));
    return _mm_blendv_ps(high, low, _mm_cmple_ps(t, _mm_set1_ps(0.5f)));
}

inline vyr_easing_function vyr__easing_for_type(uint32_t easing_type) {
    switch (easing_type) {
    case 0: return vyr__ease_constant;
    case 4: return vyr__ease_in_cubic;
    case 5: return vyr__ease_out_cubic;
    case 6: return vyr__ease_in_out_cubic;
    case 17: return vyr__ease_smoothstep;
    case 18: return vyr__ease_out_in;
    default: return vyr__ease_linear;
    }
}

inline vyr_wide_easing_function vyr__wide_easing_for_type(uint32_t easing_type) {
    switch (easing_type) {
    case 0: return vyr__wide_ease_constant;
    case 4: return vyr__wide_ease_in_cubic;
    case 5: return vyr__wide_ease_out_cubic;
    case 6: return vyr__wide_ease_in_out_cubic;
    case 17: return vyr__wide_ease_smoothstep;
    case 18: return vyr__wide_ease_out_in;
    default: return vyr__wide_ease_linear;
    }
}
