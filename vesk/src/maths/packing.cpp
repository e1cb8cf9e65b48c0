// Packing floats into 8-, 10- and 16-bit integer fields and into half floats, and powers of two.
#include <string.h>

#include "vesk/vesk.h"

//-------------------------------------------------------------------------------------------------
// Integer fields
//-------------------------------------------------------------------------------------------------

// Scales of the normalised fields: a float of 1 becomes the field's largest value.
static constexpr float snorm16_scale = 32767.0f;
static constexpr float snorm10_scale = 511.0f;
static constexpr float snorm8_scale = 127.0f;
static constexpr float unorm8_scale = 255.0f;
static constexpr float stretch_scale = 655.34f; // 0..50 fills the positive half of a 16-bit field

// What one field holds: its width and whether it is two's-complement.
struct field_kind {
    int bits;
    bool is_signed;
};

static constexpr field_kind signed16 = {16, true};
static constexpr field_kind signed10 = {10, true};
static constexpr field_kind signed8 = {8, true};
static constexpr field_kind unsigned8 = {8, false};

// The value truncated toward zero into the field's bits. A value beyond the field saturates at
// its limit rather than wrapping round to the other end, and NaN gives 0 (converting either to an
// integer directly would be undefined).
static uint32_t field(float value, field_kind kind) {
    float lowest = kind.is_signed ? -(float)(1u << (kind.bits - 1)) : 0.0f;
    float highest = kind.is_signed ? (float)((1u << (kind.bits - 1)) - 1) : (float)((1u << kind.bits) - 1);
    int32_t whole;
    if (value != value)
        whole = 0;
    else if (value <= lowest)
        whole = (int32_t)lowest;
    else if (value >= highest)
        whole = (int32_t)highest;
    else
        whole = (int32_t)value;
    return (uint32_t)whole & ((1u << kind.bits) - 1);
}

static uint32_t snorm16(float value) { return field(value * snorm16_scale, signed16); }
static uint32_t snorm16_scaled(float value, float max) { return field(value * snorm16_scale / max, signed16); }

uint32_t vesk_Pack16bit2SNorm(float x, float y) { return snorm16(x) | snorm16(y) << 16; }

uint64_t vesk_Pack16bit4SNorm(float x, float y, float z, float w) {
    return (uint64_t)vesk_Pack16bit2SNorm(x, y) | (uint64_t)vesk_Pack16bit2SNorm(z, w) << 32;
}

uint32_t vesk_Pack16bit2SScaled(float x, float y, float max) {
    return snorm16_scaled(x, max) | snorm16_scaled(y, max) << 16;
}

uint64_t vesk_Pack16bit4SScaled(float x, float y, float z, float w, float max_xy, float max_zw) {
    return (uint64_t)vesk_Pack16bit2SScaled(x, y, max_xy) | (uint64_t)vesk_Pack16bit2SScaled(z, w, max_zw) << 32;
}

uint64_t vesk_Pack16bit4SScaledZWPacked(uint32_t zw, float x, float y, float max) {
    return (uint64_t)vesk_Pack16bit2SScaled(x, y, max) | (uint64_t)zw << 32;
}

uint32_t vesk_Pack16bitStretch(float x, float y) { return field(x * stretch_scale, signed16) | snorm16(y) << 16; }

uint32_t vesk_Pack8bit(float x, float y, float z) {
    return field(x * snorm8_scale, signed8) | field(y * snorm8_scale, signed8) << 8 |
           field(z * snorm8_scale, signed8) << 16;
}

uint32_t vesk_Pack8bitx3(const vesk_vec3* v) {
    return field(v->z * unorm8_scale, unsigned8) | field(v->y * unorm8_scale, unsigned8) << 8 |
           field(v->x * unorm8_scale, unsigned8) << 16;
}

static constexpr uint32_t pack10_extra_mask = 0x3u;

uint32_t vesk_Pack10bit(const vesk_vec3* v, uint32_t extra) {
    return field(v->z * snorm10_scale, signed10) | field(v->y * snorm10_scale, signed10) << 10 |
           field(v->x * snorm10_scale, signed10) << 20 | (extra & pack10_extra_mask) << 30;
}

//-------------------------------------------------------------------------------------------------
// Half floats
//-------------------------------------------------------------------------------------------------

// Bit patterns of |f| (the float's bits without the sign) and of the half float.
static constexpr uint32_t float_sign_bit = 0x80000000u;
static constexpr uint32_t float_exponent_bits = 0x7F800000u;
static constexpr uint32_t float_mantissa_bits = 0x007FFFFFu;
static constexpr uint32_t float_implicit_one = 0x00800000u;
static constexpr uint32_t float_largest_below_65536 = 0x477FFFFFu;  // |f| above this overflows a half
static constexpr uint32_t float_largest_below_2_m14 = 0x387FFFFFu;  // |f| above this is a normal half
static constexpr uint32_t float_largest_below_2_m25 = 0x32FFFFFFu;  // |f| above this is a subnormal half
static constexpr uint32_t float_to_half_exponent_bias = 0x38000000u; // (127 − 15) << 23
static constexpr int float_to_half_mantissa_shift = 13;              // 23 − 10 mantissa bits
static constexpr int subnormal_shift_base = 126;                     // shift = 126 − biased exponent
static constexpr uint16_t half_infinity = 0x7C00u;
static constexpr uint16_t half_quiet_nan_bit = 0x0200u;

uint16_t vesk_FloatToHalf(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    uint16_t sign = (uint16_t)((bits & float_sign_bit) >> 16);
    uint32_t magnitude = bits & ~float_sign_bit;

    if (magnitude > float_largest_below_65536) {
        bool is_nan = magnitude > float_exponent_bits;
        return (uint16_t)(sign | half_infinity | (is_nan ? half_quiet_nan_bit : 0));
    }
    if (magnitude > float_largest_below_2_m14) {
        uint32_t exponent = ((magnitude & float_exponent_bits) - float_to_half_exponent_bias) >> float_to_half_mantissa_shift;
        uint32_t mantissa = (magnitude & float_mantissa_bits) >> float_to_half_mantissa_shift;
        return (uint16_t)(sign | exponent | mantissa);
    }
    if (magnitude > float_largest_below_2_m25) {
        int biased_exponent = (int)(magnitude >> 23);
        uint32_t mantissa = (magnitude & float_mantissa_bits) | float_implicit_one;
        return (uint16_t)(sign | (mantissa >> (subnormal_shift_base - biased_exponent)));
    }
    return sign;
}

uint64_t vesk_Pack16bit4SFloat(float x, float y, float z, float w) {
    return (uint64_t)vesk_FloatToHalf(x) | (uint64_t)vesk_FloatToHalf(y) << 16 | (uint64_t)vesk_FloatToHalf(z) << 32 |
           (uint64_t)vesk_FloatToHalf(w) << 48;
}

//-------------------------------------------------------------------------------------------------
// Powers of two
//-------------------------------------------------------------------------------------------------

static constexpr int u64_bits = 64;

uint64_t vesk_GetNextPower(uint64_t n) {
    if (n == 0) return 1;
    int significant_bits = u64_bits - __builtin_clzll(n);
    if (significant_bits == u64_bits) return 0;
    return 1ull << significant_bits;
}

uint64_t vesk_RoundUpToNearestPower(uint64_t n) {
    if ((n & (n - 1)) == 0) return n;
    return vesk_GetNextPower(n);
}
