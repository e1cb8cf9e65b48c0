// Vector construction and component-wise arithmetic, lengths, products, interpolation, angle
// conversion and colour words.
#include <math.h>

#include "vesk/vesk.h"

//-------------------------------------------------------------------------------------------------
// Construction and colour words
//-------------------------------------------------------------------------------------------------

vesk_vec2 vesk_Vec2Set(float x, float y) { return {x, y}; }
vesk_vec3 vesk_Vec3Set(float x, float y, float z) { return {x, y, z}; }
vesk_vec4 vesk_Vec4Set(float x, float y, float z, float w) { return {x, y, z, w}; }
vesk_vec2 vesk_Vec2Set1(float v) { return {v, v}; }
vesk_vec3 vesk_Vec3Set1(float v) { return {v, v, v}; }
vesk_vec4 vesk_Vec4Set1(float v) { return {v, v, v, v}; }
vesk_vec4 vesk_Vec4SetVec(vesk_vec4 v) { return v; }

// Masking keeps a channel's low eight bits, so a value above 255 cannot spill into its neighbour;
// it wraps instead, and 256 becomes 0.
static constexpr uint32_t colour_channel_mask = 0xFFu;

// Red takes the lowest byte and alpha the highest: r 255, g 128, b 0, a 255 gives 0xFF0080FF.
uint32_t vesk_ColorSet(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & colour_channel_mask) | (g & colour_channel_mask) << 8 | (b & colour_channel_mask) << 16 |
           (a & colour_channel_mask) << 24;
}

// Alpha gets the same byte as the colours, so 0x80 gives the half-transparent grey 0x80808080, not
// an opaque one.
uint32_t vesk_ColorSet1(uint32_t v) { return vesk_ColorSet(v, v, v, v); }

//-------------------------------------------------------------------------------------------------
// Component-wise arithmetic
//-------------------------------------------------------------------------------------------------

vesk_vec2 vesk_AddVec2(vesk_vec2 a, vesk_vec2 b) { return {a.x + b.x, a.y + b.y}; }
vesk_vec3 vesk_AddVec3(vesk_vec3 a, vesk_vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vesk_vec4 vesk_AddVec4(vesk_vec4 a, vesk_vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
vesk_vec2 vesk_SubVec2(vesk_vec2 a, vesk_vec2 b) { return {a.x - b.x, a.y - b.y}; }
vesk_vec3 vesk_SubVec3(vesk_vec3 a, vesk_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vesk_vec4 vesk_SubVec4(vesk_vec4 a, vesk_vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
vesk_ivec2 vesk_AddiVec2(vesk_ivec2 a, vesk_ivec2 b) { return {a.x + b.x, a.y + b.y}; }
vesk_ivec3 vesk_AddiVec3(vesk_ivec3 a, vesk_ivec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vesk_vec3 vesk_FlipVec3(vesk_vec3 v) { return {-v.x, -v.y, -v.z}; }
vesk_vec2 vesk_ScaleVec2(vesk_vec2 v, float s) { return {v.x * s, v.y * s}; }
vesk_vec3 vesk_ScaleVec3(vesk_vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vesk_vec4 vesk_ScaleVec4(vesk_vec4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
vesk_vec3 vesk_MulVec3(vesk_vec3 a, vesk_vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
vesk_vec4 vesk_MulVec4(vesk_vec4 a, vesk_vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
// Divisors are not tested: by the usual float rules a zero in b gives an infinity, or NaN where a
// is zero too, in that component alone.
vesk_vec3 vesk_DivVec3(vesk_vec3 a, vesk_vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
vesk_vec4 vesk_DivVec4(vesk_vec4 a, vesk_vec4 b) { return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w}; }

//-------------------------------------------------------------------------------------------------
// Lengths and products
//-------------------------------------------------------------------------------------------------

float vesk_LengthVec2NS(vesk_vec2 v) { return v.x * v.x + v.y * v.y; }
// The squared length, with no root taken: (1, 2, 2) gives 9. It orders vectors just as the true
// length does, but a threshold compared with it must be squared as well.
float vesk_LengthVec3NS(vesk_vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float vesk_LengthVec4NS(vesk_vec4 v) { return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w; }
float vesk_LengthVec2(vesk_vec2 v) { return sqrtf(vesk_LengthVec2NS(v)); }
float vesk_LengthVec3(vesk_vec3 v) { return sqrtf(vesk_LengthVec3NS(v)); }

// No check for a zero length: callers test the result for finiteness where it matters.
vesk_vec2 vesk_NormalizeVec2(vesk_vec2 v) {
    float length = vesk_LengthVec2(v);
    return {v.x / length, v.y / length};
}

// Divides by the root of the squared length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A
// zero vector divides 0 by 0, which makes all three components NaN.
vesk_vec3 vesk_NormalizeVec3(vesk_vec3 v) {
    float length = vesk_LengthVec3(v);
    return {v.x / length, v.y / length, v.z / length};
}

// w counts towards the length and is scaled with the rest, so (1, 1, 1, 1) has length 2 and
// becomes four halves. The root is taken here, as the four-component length exists only in squared
// form.
vesk_vec4 vesk_NormalizeVec4(vesk_vec4 v) {
    float length = sqrtf(vesk_LengthVec4NS(v));
    return {v.x / length, v.y / length, v.z / length, v.w / length};
}

// For unit vectors this is the cosine of the angle between them: 1 when they agree, 0 at right
// angles, -1 when opposed.
float vesk_DotProduct3(vesk_vec3 a, vesk_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vesk_DotProduct4(vesk_vec4 a, vesk_vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Order matters, since swapping a and b flips the result's sign: x (1, 0, 0) with y (0, 1, 0)
// gives z (0, 0, 1). Parallel inputs give a zero vector, or nearly so after rounding, which must
// not be normalised unchecked.
vesk_vec3 vesk_CrossProduct(vesk_vec3 a, vesk_vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Squaring the differences makes the order of the two points irrelevant: (1, 2) and (4, 6) differ
// by 3 and 4, so they are 5 apart.
float vesk_Distance(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return sqrtf(dx * dx + dy * dy);
}

//-------------------------------------------------------------------------------------------------
// Interpolation, angles and colour space
//-------------------------------------------------------------------------------------------------

float vesk_Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// Weights the ends by 1 - t and t, so finite ends are met exactly at t = 0 and t = 1. t is not
// clamped: between 0 and 8, 0.25 gives 2 and 1.5 runs on to 12.
vesk_vec2 vesk_LerpVec2(const vesk_vec2* from, const vesk_vec2* to, float t) {
    return vesk_AddVec2(vesk_ScaleVec2(*from, 1.0f - t), vesk_ScaleVec2(*to, t));
}

// Blends along a straight line, so unit vectors do not stay unit length: halfway between (1, 0, 0)
// and (0, 1, 0) lies (0.5, 0.5, 0), about 0.707 long. Normalise the result where a direction is
// needed.
vesk_vec3 vesk_LerpVec3(const vesk_vec3* from, const vesk_vec3* to, float t) {
    return vesk_AddVec3(vesk_ScaleVec3(*from, 1.0f - t), vesk_ScaleVec3(*to, t));
}

vesk_vec4 vesk_LerpVec4(const vesk_vec4* from, const vesk_vec4* to, float t) {
    return vesk_AddVec4(vesk_ScaleVec4(*from, 1.0f - t), vesk_ScaleVec4(*to, t));
}

float vesk_Radians(float degrees) { return degrees * VESK_DEGREES_TO_RADIANS; }
float vesk_Degrees(float radians) { return radians * VESK_RADIANS_TO_DEGREES; }

// The simple gamma-2.2 curve: encoding a linear intensity raises it to 1 / 2.2 (raising to 2.2
// would decode, the opposite direction).
static constexpr float srgb_gamma = 2.2f;

// 0 and 1 map to themselves and values between are brightened: 0.5 becomes about 0.73. Nothing is
// clamped, so inputs above 1 stay above 1, and a negative input gives NaN because the exponent is
// not a whole number.
float vesk_LinearToSRGB(float x) { return powf(x, 1.0f / srgb_gamma); }
