// The editing interface's maths, colours, hashing and object tags.
#include "vyrelight_editing.h"

// Offers tools the model's own vector, spline, colour and hashing functions, so that a tool gets
// the same numbers as the model does. The maths calls depend only on what is passed in, while
// hashing builds up its state in a hasher that the caller owns.
float vyr_Vec3Length(vyr_vec3_t v) { return vyr__length_vec3(v); }
vyr_quaternion_t vyr_EulerToQuaternion(float a, float b, float c) { return vyr__euler_to_quaternion(a, b, c); }
vyr_vec3_t vyr_RotateVector(vyr_quaternion_t q, vyr_vec3_t v) { return vyr__rotate_vector_quaternion(q, v); }
// The control points have four components but the result has three, and it is written through out,
// which must point at a vyr_vec3_t.
void vyr_CatmullRom(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t, vyr_vec3_t* out) { vyr__catmull_rom_spline_3d(p0, p1, p2, p3, t, out); }
void vyr_CatmullRomGradient(vyr_vec4_t p0, vyr_vec4_t p1, vyr_vec4_t p2, vyr_vec4_t p3, float t, vyr_vec3_t* out) { vyr__catmull_rom_spline_gradient_3d(p0, p1, p2, p3, t, out); }
void vyr_CatmullRomSoA(const float* xs, const float* ys, const float* zs, uint32_t index, float t, vyr_vec3_t* out) { vyr__catmull_rom_spline_3d_soa(xs, ys, zs, index, t, out); }
// Takes no index, unlike vyr_CatmullRomSoA, so starting at element 5 means passing xs + 5, ys + 5
// and zs + 5.
vyr_vec3_t vyr_CatmullRomGradientSoA(const float* xs, const float* ys, const float* zs, float t) { return vyr__catmull_rom_spline_gradient_3d_soa(xs, ys, zs, t); }
// Sixteen bits give 65,536 patterns, so many floats share one and a round trip need not return the
// input.
uint16_t vyr_FloatToHalf(float value) { return vyr__float_to_half(value); }
float vyr_HalfToFloat(uint16_t half) { return vyr__half_to_float(half); }
vyr_rgba8_s vyr_ConvertFloatColor(const float rgba[4]) { return vyr__convert_float_color(rgba); }
vyr_hsv_s vyr_RGBToHSV(vyr_rgb_s rgb) { return vyr__rgb_to_hsv(rgb); }
vyr_rgb_s vyr_HSVToRGB(vyr_hsv_s hsv) { return vyr__hsv_to_rgb(hsv); }
vyr_hsl_s vyr_SRGBToHSL(float r, float g, float b) { return vyr__srgb_to_hsl(r, g, b); }
vyr_rgb_s vyr_HSLToSRGB(float h, float s, float l) { return vyr__hsl_to_srgb(h, s, l); }
vyr_oklab_s vyr_SRGBToOKLab(float r, float g, float b) { return vyr__srgb_to_oklch(r, g, b); }
vyr_rgb_s vyr_OKLabToSRGB(float L, float a, float b) { return vyr__oklch_to_srgb(L, a, b); }
bool vyr_HasTag(const void* object, uint32_t tag) { return vyr__has_tag(object, tag); }
void vyr_ResetHasher(vyr_hasher_s* hasher, uint64_t seed) { vyr__hasher_reset(hasher, seed); }
// Comes after vyr_ResetHasher, which sets the seed, and can be repeated before the digest is read.
void vyr_AddToHasher(vyr_hasher_s* hasher, const void* data, uint64_t length) { vyr__hasher_add(hasher, data, length); }
// The hasher is const here, so reading the digest doesn't call for a fresh one.
uint64_t vyr_GetHasherDigest(const vyr_hasher_s* hasher) { return vyr__get_hash(hasher); }
uint64_t vyr_HashName(vyr_hasher_s* hasher, const char* name) { return vyr__hash_name(hasher, name); }
uint64_t vyr_GetContextSerial(void) { return vyr__context_serial(); }
