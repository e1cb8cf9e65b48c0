// Fixed-point forms in which the library hands directions, scales and rotations to the GPU. The
// shaders and the renderer glue decode them, so the bit layouts and scalings below are binding:
//
//   10-bit unsigned vector (u32): x in bits 20-29, y in 10-19, z in 0-9, bits 30-31 zero; each field
//     trunc(c * 511 + 511) rounded once (fused multiply-add): -1 gives 0, +1 gives 1022. Decoded as
//     field * 0.0019569471 - 1.
//   8-bit signed vector (u32): x in bits 0-7, y in 8-15, z in 16-23, bits 24-31 zero; each field
//     trunc(c * 127) as an 8-bit two's-complement value.
//   16-bit signed pair (u32): bits 0-15 trunc(x * 32767 / scale), bits 16-31 trunc(y * 32767 / scale),
//     each a 16-bit two's-complement value.
//   Packed quaternion (u64): x in bits 0-15, y in 16-31, z in 32-47, w in 48-63, each
//     trunc(component * 32767) as a 16-bit two's-complement value; decoded as field / 32767.
//
// Every component is clamped to its range (-1..1, or -scale..scale) before it is converted, and a
// NaN component counts as 0: an out-of-range float-to-integer conversion would be undefined.
#pragma once

#include <math.h>

#include "vyrelight.h"

inline uint32_t vyr__pack10bit_unsigned(vyr_vec3_t v);                          // three 10-bit fields, x high
inline vyr_vec3_t vyr__unpack10bit_unsigned(uint32_t packed);                 // the inverse, each field x 2 / 1022 - 1
inline uint32_t vyr__pack8bit_xyz(float x, float y, float z);                   // three signed bytes, x low
inline uint32_t vyr__pack16bit_sscaled(float x, float y, float scale);          // two signed 16-bit fields of value / scale, x low; scale 0 gives 0
inline uint64_t vyr__pack16bit_quaternion_for_gpu(vyr_quaternion_t q);          // x, y, z, w in 16 bits each, x low
inline vyr_quaternion_t vyr__unpack16bit_quaternion_from_gpu(uint64_t packed); // the inverse, each field / 32767

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

// c limited to -1..1; NaN gives 0.
inline float vyr__clamp_signed_unit(float c) {
    return vyr__clamp_or_zero(c, -1.0f, 1.0f);
}

// fmaf(x, 511, 511) without a libm call on machines built without FMA: x × 511 + 511 is exact in
// double (at most 33 significant bits), so one rounding to float gives the fused result bit for bit.
inline float vyr__fma511(float x) {
    return (float)((double)x * 511.0 + 511.0);
}

inline uint32_t vyr__pack10bit_field(float c) {
    return (uint32_t)vyr__fma511(vyr__clamp_signed_unit(c)); // 0..1022
}

inline uint32_t vyr__pack10bit_unsigned(vyr_vec3_t v) {
    return vyr__pack10bit_field(v.x) << 20 | vyr__pack10bit_field(v.y) << 10 | vyr__pack10bit_field(v.z);
}

inline vyr_vec3_t vyr__unpack10bit_unsigned(uint32_t packed) {
    return {(float)((packed >> 20) & 0x3FF) * 0.0019569471f - 1.0f, (float)((packed >> 10) & 0x3FF) * 0.0019569471f - 1.0f,
            (float)(packed & 0x3FF) * 0.0019569471f - 1.0f};
}

inline uint32_t vyr__pack8bit_xyz(float x, float y, float z) {
    const uint32_t fx = (uint8_t)(int8_t)(vyr__clamp_signed_unit(x) * 127.0f);
    const uint32_t fy = (uint8_t)(int8_t)(vyr__clamp_signed_unit(y) * 127.0f);
    const uint32_t fz = (uint8_t)(int8_t)(vyr__clamp_signed_unit(z) * 127.0f);
    return fx | fy << 8 | fz << 16;
}

// trunc(value * 32767 / scale) limited to -32767..32767; NaN and a zero scale give 0.
inline uint32_t vyr__pack16bit_scaled_field(float value, float scale) {
    if (scale == 0.0f) return 0;
    return (uint16_t)(int16_t)vyr__clamp_or_zero(value * 32767.0f / scale, -32767.0f, 32767.0f);
}

inline uint32_t vyr__pack16bit_sscaled(float x, float y, float scale) {
    return vyr__pack16bit_scaled_field(x, scale) | vyr__pack16bit_scaled_field(y, scale) << 16;
}

inline uint64_t vyr__pack16bit_quaternion_field(float c) {
    return (uint16_t)(int16_t)(vyr__clamp_signed_unit(c) * 32767.0f);
}

inline uint64_t vyr__pack16bit_quaternion_for_gpu(vyr_quaternion_t q) {
    return vyr__pack16bit_quaternion_field(q.x) | vyr__pack16bit_quaternion_field(q.y) << 16 |
           vyr__pack16bit_quaternion_field(q.z) << 32 | vyr__pack16bit_quaternion_field(q.w) << 48;
}

inline vyr_quaternion_t vyr__unpack16bit_quaternion_from_gpu(uint64_t packed) {
    const float x = (float)(int16_t)(uint16_t)packed / 32767.0f;
    const float y = (float)(int16_t)(uint16_t)(packed >> 16) / 32767.0f;
    const float z = (float)(int16_t)(uint16_t)(packed >> 32) / 32767.0f;
    const float w = (float)(int16_t)(uint16_t)(packed >> 48) / 32767.0f;
    return {w, x, y, z};
}
