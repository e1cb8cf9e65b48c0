// Build options and the few macros every file of the particle library shares.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

// Assertions go through this one macro; define VYR_ASSERT before including any library header to
// route them elsewhere. They are compiled out unless VYR_ENABLE_ASSERTS is set (debug builds).
#ifndef VYR_ASSERT
#if defined(VYR_ENABLE_ASSERTS)
#include <assert.h>
#define VYR_ASSERT(x) assert(x)
#else
#define VYR_ASSERT(x) ((void)0)
#endif
#endif

// Hot 4-wide helpers are inlined into the particle loops whatever the compiler's size heuristics say.
#ifndef VYR_FORCE_INLINE
#define VYR_FORCE_INLINE inline __attribute__((always_inline))
#endif

// Object tags: every library object handed to the host as a pointer begins with (kind << 16) | 0x71F8.
#define VYR_TAG_BASE 0x71F8u
#define VYR_OBJECT_TAG(kind) ((((uint32_t)(kind)) << 16) | VYR_TAG_BASE)

enum vyr_object_kind : uint32_t {
    vyr_object_library = 0,
    vyr_object_stage = 1,
    vyr_object_stream = 2,
    vyr_object_animation_manager = 3,
    vyr_object_effect_descriptor = 4,
    vyr_object_gpu_shapes = 5,
    vyr_object_package = 6,
    vyr_object_effect_template = 7,
};

#define VYR_LIBRARY_TAG VYR_OBJECT_TAG(vyr_object_library)                     // 0x71F8
#define VYR_STAGE_TAG VYR_OBJECT_TAG(vyr_object_stage)                         // 0x171F8
#define VYR_STREAM_TAG VYR_OBJECT_TAG(vyr_object_stream)                       // 0x271F8
#define VYR_ANIMATION_MANAGER_TAG VYR_OBJECT_TAG(vyr_object_animation_manager) // 0x371F8
#define VYR_EFFECT_DESCRIPTOR_TAG VYR_OBJECT_TAG(vyr_object_effect_descriptor) // 0x471F8
#define VYR_GPU_SHAPES_TAG VYR_OBJECT_TAG(vyr_object_gpu_shapes)               // 0x571F8
#define VYR_PACKAGE_TAG VYR_OBJECT_TAG(vyr_object_package)                     // 0x671F8
#define VYR_EFFECT_TEMPLATE_TAG VYR_OBJECT_TAG(vyr_object_effect_template)     // 0x771F8

// Lower-cases the ASCII letters only, whatever the process's locale is: names compare the same
// everywhere.
static inline unsigned char vyr__ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : c;
}

// True when the first u32 of `object` is `tag`; tolerates null.
static inline bool vyr__has_tag(const void* object, uint32_t tag) {
    return object && *(const uint32_t*)object == tag;
}

#define VYR_NONE 0xFFFFFFFFu // "no slot" / "not found" for 32-bit indexes
