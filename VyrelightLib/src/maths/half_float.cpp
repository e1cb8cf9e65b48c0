// IEEE 754 binary16 conversions of the colour-ramp pixels, done on the bits so that every value
// rounds the same on every machine: round to nearest, ties to even, with half subnormals.

#include <string.h>

#include "vyrelight.h"

uint16_t vyr__float_to_half(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = magnitude & 0x7FFFFFu;

    if (exponent == 0xFF) return mantissa ? (uint16_t)(sign | 0x7E00u) : (uint16_t)(sign | 0x7C00u);
    // 65520 lies halfway between the largest half (65504, odd mantissa) and 65536: it and everything
    // above round to infinity.
    if (magnitude >= 0x477FF000u) return (uint16_t)(sign | 0x7C00u);

    if (exponent >= 113) {
        // Normal half: rebias the exponent, keep the top 10 mantissa bits, round on the 13 dropped.
        // A mantissa that rounds up past 0x3FF carries into the exponent, which is the right result.
        uint32_t half = ((exponent - 112) << 10) | (mantissa >> 13);
        const uint32_t rest = mantissa & 0x1FFFu;
        if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) half++;
        return (uint16_t)(sign | half);
    }
    // Below 2^-25 (float subnormals included) nothing is left but the sign; 2^-25 itself is a tie
    // between 0 and the smallest subnormal and goes to 0 below.
    if (exponent < 102) return sign;

    // Half subnormal: units of 2^-24. The full significand (with its hidden bit) is shifted down by
    // 14 to 24 places and rounded on what falls off; 0x3FF rounding up becomes 0x400, the smallest
    // normal, which is again the right bit pattern.
    const uint32_t significand = mantissa | 0x800000u;
    const uint32_t shift = 126 - exponent;
    uint32_t half = significand >> shift;
    const uint32_t rest = significand & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u))) half++;
    return (uint16_t)(sign | half);
}

float vyr__half_to_float(uint16_t half) {
    const uint32_t sign = (uint32_t)(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: normalise the mantissa into a float normal (every half subnormal is one).
        uint32_t e = 113;
        uint32_t m = mantissa;
        while (!(m & 0x400u)) {
            m <<= 1;
            e--;
        }
        bits = sign | (e << 23) | ((m & 0x3FFu) << 13);
    }
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
