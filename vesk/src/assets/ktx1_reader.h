// A reader of KTX version 1 texture files through caller callbacks (read, seek, tell, allocate, free,
// error), so a file, a memory block or a package entry can be read alike.
//
// The file: the 12-byte identifier, thirteen u32 header fields (the first tells the byte order),
// key/value data, then for each mip level a u32 imageSize followed by its images (array elements,
// then faces, then depth slices, then rows; uncompressed rows padded to 4 bytes, each face of a cube
// map that is not an array padded to 4 bytes, each level padded to 4 bytes).
//
// The reader hands every level back tightly packed and in the machine's byte order: rows without
// padding, the level's layers (array element x 6 + face) one after the other.
//
// The bytes are untrusted. `vesk__ktx1_read_header` checks the whole layout before anything is
// allocated: every count against its limit, every level's imageSize against what the dimensions and
// format need, and every level's last byte against the end of the file. A bad file is refused with a
// message through the error callback; no allocation is ever larger than the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The GL values a KTX 1 header names: pixel types, pixel formats and internal formats.
enum vesk__gl : uint32_t {
    // Pixel types (glType)
    vesk__gl_byte = 0x1400,
    vesk__gl_unsigned_byte = 0x1401,
    vesk__gl_short = 0x1402,
    vesk__gl_unsigned_short = 0x1403,
    vesk__gl_int = 0x1404,
    vesk__gl_unsigned_int = 0x1405,
    vesk__gl_float = 0x1406,
    vesk__gl_half_float = 0x140B,
    vesk__gl_unsigned_short_4_4_4_4 = 0x8033,
    vesk__gl_unsigned_short_5_5_5_1 = 0x8034,
    vesk__gl_unsigned_int_8_8_8_8 = 0x8035,
    vesk__gl_unsigned_int_10_10_10_2 = 0x8036,
    vesk__gl_unsigned_short_5_6_5 = 0x8363,
    vesk__gl_unsigned_short_5_6_5_rev = 0x8364,
    vesk__gl_unsigned_short_4_4_4_4_rev = 0x8365,
    vesk__gl_unsigned_short_1_5_5_5_rev = 0x8366,
    vesk__gl_unsigned_int_8_8_8_8_rev = 0x8367,
    vesk__gl_unsigned_int_2_10_10_10_rev = 0x8368,
    vesk__gl_unsigned_int_24_8 = 0x84FA,
    vesk__gl_unsigned_int_10f_11f_11f_rev = 0x8C3B,
    vesk__gl_unsigned_int_5_9_9_9_rev = 0x8C3E,
    vesk__gl_float_32_unsigned_int_24_8_rev = 0x8DAD,

    // Pixel formats (glFormat, glBaseInternalFormat)
    vesk__gl_stencil_index = 0x1901,
    vesk__gl_depth_component = 0x1902,
    vesk__gl_red = 0x1903,
    vesk__gl_alpha = 0x1906,
    vesk__gl_rgb = 0x1907,
    vesk__gl_rgba = 0x1908,
    vesk__gl_luminance = 0x1909,
    vesk__gl_luminance_alpha = 0x190A,
    vesk__gl_bgr = 0x80E0,
    vesk__gl_bgra = 0x80E1,
    vesk__gl_rg = 0x8227,
    vesk__gl_rg_integer = 0x8228,
    vesk__gl_depth_stencil = 0x84F9,
    vesk__gl_red_integer = 0x8D94,
    vesk__gl_rgb_integer = 0x8D98,
    vesk__gl_rgba_integer = 0x8D99,
    vesk__gl_bgr_integer = 0x8D9A,
    vesk__gl_bgra_integer = 0x8D9B,

    // Sized internal formats (glInternalFormat) of uncompressed textures
    vesk__gl_rgb8 = 0x8051,
    vesk__gl_rgb16 = 0x8054,
    vesk__gl_rgba4 = 0x8056,
    vesk__gl_rgb5_a1 = 0x8057,
    vesk__gl_rgba8 = 0x8058,
    vesk__gl_rgb10_a2 = 0x8059,
    vesk__gl_rgba16 = 0x805B,
    vesk__gl_depth_component16 = 0x81A5,
    vesk__gl_r8 = 0x8229,
    vesk__gl_r16 = 0x822A,
    vesk__gl_rg8 = 0x822B,
    vesk__gl_rg16 = 0x822C,
    vesk__gl_r16f = 0x822D,
    vesk__gl_r32f = 0x822E,
    vesk__gl_rg16f = 0x822F,
    vesk__gl_rg32f = 0x8230,
    vesk__gl_r8i = 0x8231,
    vesk__gl_r8ui = 0x8232,
    vesk__gl_r16i = 0x8233,
    vesk__gl_r16ui = 0x8234,
    vesk__gl_r32i = 0x8235,
    vesk__gl_r32ui = 0x8236,
    vesk__gl_rg8i = 0x8237,
    vesk__gl_rg8ui = 0x8238,
    vesk__gl_rg16i = 0x8239,
    vesk__gl_rg16ui = 0x823A,
    vesk__gl_rg32i = 0x823B,
    vesk__gl_rg32ui = 0x823C,
    vesk__gl_rgba32f = 0x8814,
    vesk__gl_rgb32f = 0x8815,
    vesk__gl_rgba16f = 0x881A,
    vesk__gl_rgb16f = 0x881B,
    vesk__gl_r11f_g11f_b10f = 0x8C3A,
    vesk__gl_rgb9_e5 = 0x8C3D,
    vesk__gl_srgb8 = 0x8C41,
    vesk__gl_srgb8_alpha8 = 0x8C43,
    vesk__gl_depth_component32f = 0x8CAC,
    vesk__gl_stencil_index8 = 0x8D48,
    vesk__gl_rgb565 = 0x8D62,
    vesk__gl_rgba32ui = 0x8D70,
    vesk__gl_rgb32ui = 0x8D71,
    vesk__gl_rgba16ui = 0x8D76,
    vesk__gl_rgb16ui = 0x8D77,
    vesk__gl_rgba8ui = 0x8D7C,
    vesk__gl_rgb8ui = 0x8D7D,
    vesk__gl_rgba32i = 0x8D82,
    vesk__gl_rgb32i = 0x8D83,
    vesk__gl_rgba16i = 0x8D88,
    vesk__gl_rgb16i = 0x8D89,
    vesk__gl_rgba8i = 0x8D8E,
    vesk__gl_rgb8i = 0x8D8F,
    vesk__gl_r8_snorm = 0x8F94,
    vesk__gl_rg8_snorm = 0x8F95,
    vesk__gl_rgb8_snorm = 0x8F96,
    vesk__gl_rgba8_snorm = 0x8F97,
    vesk__gl_r16_snorm = 0x8F98,
    vesk__gl_rg16_snorm = 0x8F99,
    vesk__gl_rgb16_snorm = 0x8F9A,
    vesk__gl_rgba16_snorm = 0x8F9B,
    vesk__gl_sr8 = 0x8FBD,
    vesk__gl_srg8 = 0x8FBE,
    vesk__gl_rgb10_a2ui = 0x906F,

    // Internal formats of block-compressed textures
    vesk__gl_compressed_rgb_s3tc_dxt1 = 0x83F0,
    vesk__gl_compressed_rgba_s3tc_dxt1 = 0x83F1,
    vesk__gl_compressed_rgba_s3tc_dxt3 = 0x83F2,
    vesk__gl_compressed_rgba_s3tc_dxt5 = 0x83F3,
    vesk__gl_compressed_srgb_s3tc_dxt1 = 0x8C4C,
    vesk__gl_compressed_srgb_alpha_s3tc_dxt1 = 0x8C4D,
    vesk__gl_compressed_srgb_alpha_s3tc_dxt3 = 0x8C4E,
    vesk__gl_compressed_srgb_alpha_s3tc_dxt5 = 0x8C4F,
    vesk__gl_etc1_rgb8 = 0x8D64,
    vesk__gl_compressed_red_rgtc1 = 0x8DBB,
    vesk__gl_compressed_signed_red_rgtc1 = 0x8DBC,
    vesk__gl_compressed_rg_rgtc2 = 0x8DBD,
    vesk__gl_compressed_signed_rg_rgtc2 = 0x8DBE,
    vesk__gl_compressed_rgba_bptc_unorm = 0x8E8C,
    vesk__gl_compressed_srgb_alpha_bptc_unorm = 0x8E8D,
    vesk__gl_compressed_rgb_bptc_signed_float = 0x8E8E,
    vesk__gl_compressed_rgb_bptc_unsigned_float = 0x8E8F,
    vesk__gl_compressed_r11_eac = 0x9270,
    vesk__gl_compressed_signed_r11_eac = 0x9271,
    vesk__gl_compressed_rg11_eac = 0x9272,
    vesk__gl_compressed_signed_rg11_eac = 0x9273,
    vesk__gl_compressed_rgb8_etc2 = 0x9274,
    vesk__gl_compressed_srgb8_etc2 = 0x9275,
    vesk__gl_compressed_rgb8_punchthrough_alpha1_etc2 = 0x9276,
    vesk__gl_compressed_srgb8_punchthrough_alpha1_etc2 = 0x9277,
    vesk__gl_compressed_rgba8_etc2_eac = 0x9278,
    vesk__gl_compressed_srgb8_alpha8_etc2_eac = 0x9279,
    vesk__gl_compressed_rgba_astc_4x4 = 0x93B0,
    vesk__gl_compressed_rgba_astc_5x4 = 0x93B1,
    vesk__gl_compressed_rgba_astc_5x5 = 0x93B2,
    vesk__gl_compressed_rgba_astc_6x5 = 0x93B3,
    vesk__gl_compressed_rgba_astc_6x6 = 0x93B4,
    vesk__gl_compressed_rgba_astc_8x5 = 0x93B5,
    vesk__gl_compressed_rgba_astc_8x6 = 0x93B6,
    vesk__gl_compressed_rgba_astc_8x8 = 0x93B7,
    vesk__gl_compressed_rgba_astc_10x5 = 0x93B8,
    vesk__gl_compressed_rgba_astc_10x6 = 0x93B9,
    vesk__gl_compressed_rgba_astc_10x8 = 0x93BA,
    vesk__gl_compressed_rgba_astc_10x10 = 0x93BB,
    vesk__gl_compressed_rgba_astc_12x10 = 0x93BC,
    vesk__gl_compressed_rgba_astc_12x12 = 0x93BD,
    vesk__gl_compressed_srgb8_alpha8_astc_4x4 = 0x93D0,
    vesk__gl_compressed_srgb8_alpha8_astc_5x4 = 0x93D1,
    vesk__gl_compressed_srgb8_alpha8_astc_5x5 = 0x93D2,
    vesk__gl_compressed_srgb8_alpha8_astc_6x5 = 0x93D3,
    vesk__gl_compressed_srgb8_alpha8_astc_6x6 = 0x93D4,
    vesk__gl_compressed_srgb8_alpha8_astc_8x5 = 0x93D5,
    vesk__gl_compressed_srgb8_alpha8_astc_8x6 = 0x93D6,
    vesk__gl_compressed_srgb8_alpha8_astc_8x8 = 0x93D7,
    vesk__gl_compressed_srgb8_alpha8_astc_10x5 = 0x93D8,
    vesk__gl_compressed_srgb8_alpha8_astc_10x6 = 0x93D9,
    vesk__gl_compressed_srgb8_alpha8_astc_10x8 = 0x93DA,
    vesk__gl_compressed_srgb8_alpha8_astc_10x10 = 0x93DB,
    vesk__gl_compressed_srgb8_alpha8_astc_12x10 = 0x93DC,
    vesk__gl_compressed_srgb8_alpha8_astc_12x12 = 0x93DD,
};

// The file's first 12 bytes: «KTX 11» \r \n \x1A \n.
constexpr uint8_t vesk__ktx1_identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// The endianness field as a file in the machine's byte order holds it.
constexpr uint32_t vesk__ktx1_endianness = 0x04030201;
// The endianness field of a file written in the other byte order.
constexpr uint32_t vesk__ktx1_endianness_swapped = 0x01020304;

// Limits of what the reader takes; past them a file is refused before anything is allocated.
constexpr uint32_t vesk__ktx1_max_dimension = 65536;      // width, height and depth in pixels
constexpr uint32_t vesk__ktx1_max_array_elements = 65536;
constexpr uint32_t vesk__ktx1_max_mip_levels = 17;        // a full chain of a 65536-pixel side
constexpr uint32_t vesk__ktx1_cube_faces = 6;

// The thirteen header fields after the identifier, in file order.
struct vesk__ktx1_header_t {
    uint32_t endianness;
    uint32_t gl_type;                 // 0 for compressed formats
    uint32_t gl_type_size;            // bytes of the type's unit, for byte swapping
    uint32_t gl_format;               // 0 for compressed formats
    uint32_t gl_internal_format;
    uint32_t gl_base_internal_format;
    uint32_t pixel_width;
    uint32_t pixel_height;            // 0 for 1D textures
    uint32_t pixel_depth;             // 0 for 1D, 2D and cube textures
    uint32_t number_of_array_elements; // 0 when not an array
    uint32_t number_of_faces;         // 1, or 6 for a cube map
    uint32_t number_of_mipmap_levels; // 0: one level, the loader may build the rest
    uint32_t bytes_of_key_value_data;
};
static_assert(sizeof(vesk__ktx1_header_t) == 52, "KTX 1 header fields are 13 u32");
static_assert(offsetof(vesk__ktx1_header_t, gl_internal_format) == 16, "KTX 1 header layout");
static_assert(offsetof(vesk__ktx1_header_t, pixel_width) == 24, "KTX 1 header layout");
static_assert(offsetof(vesk__ktx1_header_t, number_of_array_elements) == 36, "KTX 1 header layout");
static_assert(offsetof(vesk__ktx1_header_t, bytes_of_key_value_data) == 48, "KTX 1 header layout");
// Where the key/value data starts: identifier and header fields.
constexpr uint32_t vesk__ktx1_header_bytes = 12 + sizeof(vesk__ktx1_header_t);

// How the reader reaches the bytes and memory; `user` is handed to every callback.
struct vesk__ktx1_callbacks_t {
    void (*error)(void* user, const char* message);  // optional: why a file was refused
    void* (*alloc)(void* user, size_t size);         // optional: malloc when null
    void (*free)(void* user, void* memory);          // optional: free when null
    size_t (*read)(void* user, void* buffer, size_t size); // bytes read; fewer at the end of the file
    bool (*seek)(void* user, int64_t offset);        // to an absolute offset; true on success
    int64_t (*tell)(void* user);                     // the current offset
};

struct vesk__ktx1_context;

// A reader over the given callbacks, or null when read, seek or tell is missing or memory is short.
vesk__ktx1_context* vesk__ktx1_create_context(const vesk__ktx1_callbacks_t* callbacks, void* user);
// Frees the context and every level it handed out.
void vesk__ktx1_destroy_context(vesk__ktx1_context* context);
// Frees the levels handed out and forgets the header, ready for another file.
void vesk__ktx1_reset(vesk__ktx1_context* context);
// Reads and checks the header and the layout of every level from the current offset; false (after
// an error message) for a file the reader refuses.
bool vesk__ktx1_read_header(vesk__ktx1_context* context);
// The header fields in the machine's byte order, or null before a successful read.
const vesk__ktx1_header_t* vesk__ktx1_header(const vesk__ktx1_context* context);
// The number of mip levels the file holds: the header's count, at least 1; 0 before a read.
uint32_t vesk__ktx1_mip_level_count(const vesk__ktx1_context* context);
// The Vulkan format number of a GL type, format, internal format and base internal format, or 0.
// Scaled-integer formats are named by an integer internal format read through a normalised pixel
// format (GL_RGBA8UI with GL_RGBA, say); GL itself has no such textures.
uint32_t vesk__ktx1_crack_format_from_gl(uint32_t gl_type, uint32_t gl_format, uint32_t gl_internal_format,
                                         uint32_t gl_base_internal_format);
// Bytes of one mip level tightly packed, all its layers; 0 for a level the file does not have.
uint64_t vesk__ktx1_image_size(const vesk__ktx1_context* context, uint32_t mip_level);
// The pixels of one mip level, tightly packed and in the machine's byte order; owned by the context
// until it is reset or destroyed. Null (after an error message) when the level cannot be read.
const void* vesk__ktx1_image_raw_data(vesk__ktx1_context* context, uint32_t mip_level);
// The same pixels written into `out` (vesk__ktx1_image_size bytes), kept by the context no longer than
// the call: a level whose rows need no unpadding is read straight into `out`. False (after an error
// message) when the level cannot be read.
bool vesk__ktx1_read_image_into(vesk__ktx1_context* context, uint32_t mip_level, void* out);

// One row of the GL to Vulkan format table.
struct vesk__ktx1_gl_format_row {
    uint32_t gl_internal_format;
    uint32_t gl_format; // 0 for compressed formats
    uint32_t gl_type;   // 0 for compressed formats
    uint32_t vk_format;
};
// The whole format table, for tests.
const vesk__ktx1_gl_format_row* vesk__ktx1_gl_format_table(uint32_t* count);
// Bytes of one pixel of an uncompressed GL type and format; 0 when the pair is unknown.
uint32_t vesk__ktx1_gl_pixel_bytes(uint32_t gl_type, uint32_t gl_format);
