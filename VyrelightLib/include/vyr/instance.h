// The 48-byte sprite instance that stages write, sprite data records and the renderer draws. A part
// of vyrelight.h.
//
// Its layout is binding:
//
//   bytes  field           content
//   0-11   position        world position x, y, z (f32)
//   12-15  stretch         stretch value (f32)
//   16-23  quaternion      x, y, z, w as signed 16-bit values, each component x 32767 truncated
//   24-27  size            width in bits 0-15, height in bits 16-31, each trunc(size x 511.984375)
//   28-31  alignment       x, y, z in bytes 0-2 as trunc(v x 127) (signed 8-bit); byte 3 is 0
//   32-35  intensity       bits 0-15 trunc(intensity x 255.9921875), bits 16-31 trunc(gradient x 255.9921875)
//   36-39  alpha           bytes 0-2: curved alpha, alpha sharpness, colour lookup, each trunc(v x 255); byte 3 is 0
//   40-43  frame           bits 0-14 the image frame, bit 15 the link mark, bits 16-31 the GPU particle-properties slot
//   44-47  captured_index  (parity << 30) + slot of the linked instance; bit 31 the emitter's wrap-single flag
//
// The renderer reads the 16-bit size and intensity fields as signed values, so they are held to
// -32768..32767 (sizes up to 64, intensities up to 128) rather than wrapped; the byte fields are held
// to their ranges the same way, and the frame number to 0..0x7FFF so that it never reaches the link
// mark.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>

#include "vyr/stage_records.h"

struct vyr_instance_s {
    float position[3];
    float stretch;
    int16_t quaternion[4];   // x, y, z, w
    uint32_t size;
    uint32_t alignment;
    uint32_t intensity;
    uint32_t alpha;
    uint32_t frame;
    uint32_t captured_index;
};
static_assert(sizeof(vyr_instance_s) == VYR_INSTANCE_SIZE, "instances are 48 bytes");
static_assert(offsetof(vyr_instance_s, position) == 0 && offsetof(vyr_instance_s, stretch) == 12 &&
                  offsetof(vyr_instance_s, quaternion) == 16 && offsetof(vyr_instance_s, size) == 24 &&
                  offsetof(vyr_instance_s, alignment) == 28 && offsetof(vyr_instance_s, intensity) == 32 &&
                  offsetof(vyr_instance_s, alpha) == 36 && offsetof(vyr_instance_s, frame) == 40 &&
                  offsetof(vyr_instance_s, captured_index) == 44,
              "the instance layout the renderer and sprite-data recording read");

#define VYR_INSTANCE_LINK_MARK 0x8000u          // frame: the instance links to the particle's previous one
#define VYR_INSTANCE_MAX_FRAME 0x7FFFu          // largest frame number below the link mark
#define VYR_CAPTURED_WRAP_SINGLE 0x80000000u    // captured_index: the emitter wraps a single sprite
#define VYR_CAPTURED_PARITY_SHIFT 30u           // captured_index: the output's buffer parity
#define VYR_INSTANCE_INDEX_LAYER_SHIFT 28u      // a particle's instance_index: its layer in bits 28-29
#define VYR_INSTANCE_INDEX_SLOT_MASK 0x0FFFFFFFu
