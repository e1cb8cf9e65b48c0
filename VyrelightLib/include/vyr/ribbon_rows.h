// The GPU rows of ribbons that stages, recordings and animation managers share: one sample of a
// path (16 bytes) and one ribbon (48 bytes). Little-endian and tightly packed; hosts copy them
// byte for byte.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

// One sample of a path.
struct vyr_ribbon_segment_s {
    float position[3];
    uint32_t spare;              // 0 as sampled
};
static_assert(sizeof(vyr_ribbon_segment_s) == 16, "ribbon segments are 16 bytes");

// Bits of the segment word of a ribbon row.
#define VYR_RIBBON_ROW_SEGMENT_MASK 0x00FFFFFFu // first segment of the ribbon's path run; 0xFFFFFF for none
#define VYR_RIBBON_ROW_ALIVE 0x01000000u
#define VYR_RIBBON_ROW_RELATIVE 0x02000000u     // the position is relative to the ribbon's emitter

// One ribbon.
struct vyr_ribbon_row_s {
    float position[3];           // spawn position, world or emitter-relative
    uint32_t life;               // low 16 bits: life fraction x 65535; high 16 bits: width as a half float
    int16_t orientation[4];      // x, y, z, w, each x 32767
    uint32_t segment;            // VYR_RIBBON_ROW_* bits
    uint32_t uid_emitter;        // uid << 16 | index of the ribbon's emitter row
    uint32_t image;              // bits 0-12 image frame, above them the colour-ramp word
    uint16_t shading[4];         // intensity, gradient map, curved alpha, alpha sharpness
    uint32_t scale;              // low 16 bits: the effect's overall scale as a half float
};
static_assert(sizeof(vyr_ribbon_row_s) == 48, "ribbon rows are 48 bytes");
static_assert(offsetof(vyr_ribbon_row_s, life) == 12 && offsetof(vyr_ribbon_row_s, orientation) == 16 &&
                  offsetof(vyr_ribbon_row_s, segment) == 24 && offsetof(vyr_ribbon_row_s, uid_emitter) == 28 &&
                  offsetof(vyr_ribbon_row_s, image) == 32 && offsetof(vyr_ribbon_row_s, shading) == 36 &&
                  offsetof(vyr_ribbon_row_s, scale) == 44,
              "the ribbon row layout the compute pass reads");
