// Particle shapes: the library's shape images keyed by the XXH64 of their file bytes, the shape files
// they came from, and the 48-byte GPU rows (one per animation frame) uploaded unchanged to the GPU.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

#define VYR_MAX_SHAPE_SIDE 16384u // pixels on a side of any shape image, made or read

enum vyr_image_format : uint32_t {
    vyr_image_format_unknown = 0,
    vyr_image_format_rgba_png = 1,
    vyr_image_format_luminance_alpha_png = 2,
    vyr_image_format_luminance_png = 3,
    vyr_image_format_alpha_png = 4,
    vyr_image_format_rgba_raw = 5,
    vyr_image_format_alpha_bc4 = 6,
    vyr_image_format_luminance_bc4 = 7,
    vyr_image_format_luminance_alpha_bc5 = 8,
    vyr_image_format_rgba_bc7 = 9,
};

// One shape.
struct vyr_image_data_s {
    void* image;           // the host's image (set by the host's shape loader)
    uint32_t shape_index;  // the number the library text gives the shape
    vyr_str_t<256> name;
    uint64_t image_hash;   // the shape key
    float width, height;   // pixel size of one frame
    float unused;
    float frame_count;     // whole number; 1 for a still image, 0 gets no GPU row
    uint32_t image_index;  // first row in the GPU shapes list
    uint32_t format;       // vyr_image_format
};

// The file a shape is stored in and the pixel size of the whole file.
struct vyr_shape_file_s {
    vyr_str_t<256> file_name;
    uint32_t width, height;
};

// One GPU row per animation frame. The builder writes the image key and the frame count; the host's
// UV lookup writes the frame's texture coordinates and may overwrite any byte.
struct vyr_gpu_image_data_s {
    float uv[4];           // UV rectangle of the frame (x, y, z, w) from the host's UV lookup
    uint64_t packed_uv;    // the four values x 32767, truncated, 16 bits each, x in bits 0-15
    uint64_t image_key;    // the shape's key (image_hash)
    uint32_t texture_index;
    float frame_count;     // the same in every row of a shape; 1 for a still image
    uint8_t zero[8];
};
static_assert(sizeof(vyr_gpu_image_data_s) == 48, "GPU shape rows are 48 bytes");
static_assert(offsetof(vyr_gpu_image_data_s, packed_uv) == 16, "GPU shape row layout");
static_assert(offsetof(vyr_gpu_image_data_s, image_key) == 24, "GPU shape row layout");
static_assert(offsetof(vyr_gpu_image_data_s, texture_index) == 32, "GPU shape row layout");
static_assert(offsetof(vyr_gpu_image_data_s, frame_count) == 36, "GPU shape row layout");
static_assert(offsetof(vyr_gpu_image_data_s, zero) == 40, "GPU shape row layout");

typedef void (*vyr_uv_lookup_callback)(void* image, vyr_gpu_image_data_s* row, int frame);

// A library's (or an animation manager's) GPU shapes list.
struct vyr_gpu_shapes_s {
    uint32_t tag;                            // 0x571F8
    vyr_vector_t<vyr_gpu_image_data_s> rows; // element alignment 16
};

// A pixel buffer the library owns (the colour-ramp bitmaps).
struct vyr_bitmap_s {
    uint32_t width;
    uint32_t height;
    uint32_t bytes_per_pixel;
    uint32_t owned;        // 1 in every bitmap the library makes
    uint32_t stride;       // bytes per row
    uint64_t size;         // bytes
    void* pixels;          // 16-byte aligned
};

struct vyr_library_s;
struct vyr_effect_descriptor_s;

// Image bytes.
vyr_image_format vyr__detect_image_format(const void* data, uint64_t size);  // 1 for a PNG signature, else 5
vyr_image_format vyr__refreshed_image_format(const void* data, uint64_t size, vyr_image_format previous); // 0 when neither usable PNG nor KTX2
bool vyr__read_image_dimensions(const void* data, uint64_t size, uint32_t* width, uint32_t* height, uint32_t* frames, bool* is_ktx);

// Shape records.
void vyr__record_library_shape_file(vyr_library_s* library, uint64_t key, const char* file_name, const void* data, uint64_t size);
vyr_image_data_s* vyr__find_library_shape(vyr_library_s* library, const char* path); // by name or stored file name, ignoring case
bool vyr__library_shape_exists(vyr_library_s* library, uint64_t key);
bool vyr__is_library_shape_used(vyr_library_s* library, uint64_t key);              // by a particle emitter of the roots
bool vyr__effect_uses_shape(vyr_effect_descriptor_s* descriptor, uint64_t key);      // anywhere in the subtree
bool vyr__remove_library_shape(vyr_library_s* library, uint64_t key);
void vyr__update_library_particle_shape_references(vyr_library_s* library, uint64_t fallback_key);

// Image indexes and GPU rows.
void vyr__update_emitter_image_index(vyr_effect_descriptor_s* descriptor);
void vyr__update_library_image_indexes(vyr_library_s* library);
