// The particle library's small value types. Plain floats, passed and returned by value; the maths
// operations on them live in vyr/maths.h and maths/wide_maths.h.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

struct vyr_vec2_t {
    float x, y;
};

struct vyr_vec3_t {
    float x, y, z;
};

struct vyr_vec4_t {
    float x, y, z, w;
};

// A rotation (w, x, y, z). operator* is the Hamilton product a ⊗ b.
struct vyr_quaternion_t {
    float w, x, y, z;

    vyr_quaternion_t operator*(const vyr_quaternion_t& b) const {
        return {w * b.w - x * b.x - y * b.y - z * b.z,
                w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w};
    }
};

// Stepped angles (emission, roll, path rotation): distribution 0 is random, others step through
// `divisions` evenly spaced angles with `jitter`; flag bits name restart and layout.
struct vyr_angle_steps_s {
    uint32_t distribution;
    uint32_t divisions;
    float jitter;
    uint32_t flags;
};

static_assert(sizeof(vyr_vec2_t) == 8, "vyr_vec2_t is two floats");
static_assert(sizeof(vyr_vec3_t) == 12, "vyr_vec3_t is three floats");
static_assert(sizeof(vyr_vec4_t) == 16, "vyr_vec4_t is four floats");
static_assert(sizeof(vyr_quaternion_t) == 16, "vyr_quaternion_t is four floats");
