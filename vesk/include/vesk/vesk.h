// vesk: a Vulkan renderer built round a frame graph and bindless descriptors.
//
// This is the whole public interface: a caller includes this header and nothing else of the
// renderer. Every function and record below is named `vesk_` (public) or `yorp_` (the allocator,
// declared in yorp.h, which this header includes). Internal `vesk__` declarations live beside their
// sources under src/. A section still empty is a part of the renderer not built yet.
//
// Index of sections:
//   [SECTION] Host memory and containers
//   [SECTION] Objects, stores and handles
//   [SECTION] Backend operation table
//   [SECTION] Log, reports and validation messages
//   [SECTION] Device
//   [SECTION] Queues and execution timelines
//   [SECTION] Contexts and swapchain
//   [SECTION] Windows
//   [SECTION] Device memory and buffers
//   [SECTION] Bindless descriptors and set layouts
//   [SECTION] Samplers
//   [SECTION] Images and pixel formats
//   [SECTION] Bitmaps, image collections and atlases
//   [SECTION] Frame graph
//   [SECTION] Frame cycle
//   [SECTION] Command lists
//   [SECTION] Immediate commands
//   [SECTION] Shaders
//   [SECTION] Pipelines
//   [SECTION] Compute pipelines
//   [SECTION] Instance layers
//   [SECTION] Meshes
//   [SECTION] GUI backend
//   [SECTION] Profilers
//   [SECTION] Debug overlay
//   [SECTION] KTX textures
//   [SECTION] glTF models
//   [SECTION] MSDF fonts
//   [SECTION] Maths
//   [SECTION] Camera
//   [SECTION] Fixed-step timer
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/yorp.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Host memory and containers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Objects, stores and handles
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Backend operation table
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Log, reports and validation messages
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Device
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Queues and execution timelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Contexts and swapchain
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Windows
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Device memory and buffers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Bindless descriptors and set layouts
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Samplers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Images and pixel formats
//-------------------------------------------------------------------------------------------------

// Pixel formats are Vulkan format numbers throughout the renderer; these are their names (0 to 184,
// the formats of core Vulkan 1.0). 37, R8G8B8A8 unorm, is the default.
enum vesk_format : uint32_t {
    vesk_format_undefined = 0,
    vesk_format_r4g4_unorm_pack8 = 1,
    vesk_format_r4g4b4a4_unorm_pack16 = 2,
    vesk_format_b4g4r4a4_unorm_pack16 = 3,
    vesk_format_r5g6b5_unorm_pack16 = 4,
    vesk_format_b5g6r5_unorm_pack16 = 5,
    vesk_format_r5g5b5a1_unorm_pack16 = 6,
    vesk_format_b5g5r5a1_unorm_pack16 = 7,
    vesk_format_a1r5g5b5_unorm_pack16 = 8,
    vesk_format_r8_unorm = 9,
    vesk_format_r8_snorm = 10,
    vesk_format_r8_uscaled = 11,
    vesk_format_r8_sscaled = 12,
    vesk_format_r8_uint = 13,
    vesk_format_r8_sint = 14,
    vesk_format_r8_srgb = 15,
    vesk_format_r8g8_unorm = 16,
    vesk_format_r8g8_snorm = 17,
    vesk_format_r8g8_uscaled = 18,
    vesk_format_r8g8_sscaled = 19,
    vesk_format_r8g8_uint = 20,
    vesk_format_r8g8_sint = 21,
    vesk_format_r8g8_srgb = 22,
    vesk_format_r8g8b8_unorm = 23,
    vesk_format_r8g8b8_snorm = 24,
    vesk_format_r8g8b8_uscaled = 25,
    vesk_format_r8g8b8_sscaled = 26,
    vesk_format_r8g8b8_uint = 27,
    vesk_format_r8g8b8_sint = 28,
    vesk_format_r8g8b8_srgb = 29,
    vesk_format_b8g8r8_unorm = 30,
    vesk_format_b8g8r8_snorm = 31,
    vesk_format_b8g8r8_uscaled = 32,
    vesk_format_b8g8r8_sscaled = 33,
    vesk_format_b8g8r8_uint = 34,
    vesk_format_b8g8r8_sint = 35,
    vesk_format_b8g8r8_srgb = 36,
    vesk_format_r8g8b8a8_unorm = 37,
    vesk_format_r8g8b8a8_snorm = 38,
    vesk_format_r8g8b8a8_uscaled = 39,
    vesk_format_r8g8b8a8_sscaled = 40,
    vesk_format_r8g8b8a8_uint = 41,
    vesk_format_r8g8b8a8_sint = 42,
    vesk_format_r8g8b8a8_srgb = 43,
    vesk_format_b8g8r8a8_unorm = 44,
    vesk_format_b8g8r8a8_snorm = 45,
    vesk_format_b8g8r8a8_uscaled = 46,
    vesk_format_b8g8r8a8_sscaled = 47,
    vesk_format_b8g8r8a8_uint = 48,
    vesk_format_b8g8r8a8_sint = 49,
    vesk_format_b8g8r8a8_srgb = 50,
    vesk_format_a8b8g8r8_unorm_pack32 = 51,
    vesk_format_a8b8g8r8_snorm_pack32 = 52,
    vesk_format_a8b8g8r8_uscaled_pack32 = 53,
    vesk_format_a8b8g8r8_sscaled_pack32 = 54,
    vesk_format_a8b8g8r8_uint_pack32 = 55,
    vesk_format_a8b8g8r8_sint_pack32 = 56,
    vesk_format_a8b8g8r8_srgb_pack32 = 57,
    vesk_format_a2r10g10b10_unorm_pack32 = 58,
    vesk_format_a2r10g10b10_snorm_pack32 = 59,
    vesk_format_a2r10g10b10_uscaled_pack32 = 60,
    vesk_format_a2r10g10b10_sscaled_pack32 = 61,
    vesk_format_a2r10g10b10_uint_pack32 = 62,
    vesk_format_a2r10g10b10_sint_pack32 = 63,
    vesk_format_a2b10g10r10_unorm_pack32 = 64,
    vesk_format_a2b10g10r10_snorm_pack32 = 65,
    vesk_format_a2b10g10r10_uscaled_pack32 = 66,
    vesk_format_a2b10g10r10_sscaled_pack32 = 67,
    vesk_format_a2b10g10r10_uint_pack32 = 68,
    vesk_format_a2b10g10r10_sint_pack32 = 69,
    vesk_format_r16_unorm = 70,
    vesk_format_r16_snorm = 71,
    vesk_format_r16_uscaled = 72,
    vesk_format_r16_sscaled = 73,
    vesk_format_r16_uint = 74,
    vesk_format_r16_sint = 75,
    vesk_format_r16_sfloat = 76,
    vesk_format_r16g16_unorm = 77,
    vesk_format_r16g16_snorm = 78,
    vesk_format_r16g16_uscaled = 79,
    vesk_format_r16g16_sscaled = 80,
    vesk_format_r16g16_uint = 81,
    vesk_format_r16g16_sint = 82,
    vesk_format_r16g16_sfloat = 83,
    vesk_format_r16g16b16_unorm = 84,
    vesk_format_r16g16b16_snorm = 85,
    vesk_format_r16g16b16_uscaled = 86,
    vesk_format_r16g16b16_sscaled = 87,
    vesk_format_r16g16b16_uint = 88,
    vesk_format_r16g16b16_sint = 89,
    vesk_format_r16g16b16_sfloat = 90,
    vesk_format_r16g16b16a16_unorm = 91,
    vesk_format_r16g16b16a16_snorm = 92,
    vesk_format_r16g16b16a16_uscaled = 93,
    vesk_format_r16g16b16a16_sscaled = 94,
    vesk_format_r16g16b16a16_uint = 95,
    vesk_format_r16g16b16a16_sint = 96,
    vesk_format_r16g16b16a16_sfloat = 97,
    vesk_format_r32_uint = 98,
    vesk_format_r32_sint = 99,
    vesk_format_r32_sfloat = 100,
    vesk_format_r32g32_uint = 101,
    vesk_format_r32g32_sint = 102,
    vesk_format_r32g32_sfloat = 103,
    vesk_format_r32g32b32_uint = 104,
    vesk_format_r32g32b32_sint = 105,
    vesk_format_r32g32b32_sfloat = 106,
    vesk_format_r32g32b32a32_uint = 107,
    vesk_format_r32g32b32a32_sint = 108,
    vesk_format_r32g32b32a32_sfloat = 109,
    vesk_format_r64_uint = 110,
    vesk_format_r64_sint = 111,
    vesk_format_r64_sfloat = 112,
    vesk_format_r64g64_uint = 113,
    vesk_format_r64g64_sint = 114,
    vesk_format_r64g64_sfloat = 115,
    vesk_format_r64g64b64_uint = 116,
    vesk_format_r64g64b64_sint = 117,
    vesk_format_r64g64b64_sfloat = 118,
    vesk_format_r64g64b64a64_uint = 119,
    vesk_format_r64g64b64a64_sint = 120,
    vesk_format_r64g64b64a64_sfloat = 121,
    vesk_format_b10g11r11_ufloat_pack32 = 122,
    vesk_format_e5b9g9r9_ufloat_pack32 = 123,
    vesk_format_d16_unorm = 124,
    vesk_format_x8_d24_unorm_pack32 = 125,
    vesk_format_d32_sfloat = 126,
    vesk_format_s8_uint = 127,
    vesk_format_d16_unorm_s8_uint = 128,
    vesk_format_d24_unorm_s8_uint = 129,
    vesk_format_d32_sfloat_s8_uint = 130,
    vesk_format_bc1_rgb_unorm_block = 131,
    vesk_format_bc1_rgb_srgb_block = 132,
    vesk_format_bc1_rgba_unorm_block = 133,
    vesk_format_bc1_rgba_srgb_block = 134,
    vesk_format_bc2_unorm_block = 135,
    vesk_format_bc2_srgb_block = 136,
    vesk_format_bc3_unorm_block = 137,
    vesk_format_bc3_srgb_block = 138,
    vesk_format_bc4_unorm_block = 139,
    vesk_format_bc4_snorm_block = 140,
    vesk_format_bc5_unorm_block = 141,
    vesk_format_bc5_snorm_block = 142,
    vesk_format_bc6h_ufloat_block = 143,
    vesk_format_bc6h_sfloat_block = 144,
    vesk_format_bc7_unorm_block = 145,
    vesk_format_bc7_srgb_block = 146,
    vesk_format_etc2_r8g8b8_unorm_block = 147,
    vesk_format_etc2_r8g8b8_srgb_block = 148,
    vesk_format_etc2_r8g8b8a1_unorm_block = 149,
    vesk_format_etc2_r8g8b8a1_srgb_block = 150,
    vesk_format_etc2_r8g8b8a8_unorm_block = 151,
    vesk_format_etc2_r8g8b8a8_srgb_block = 152,
    vesk_format_eac_r11_unorm_block = 153,
    vesk_format_eac_r11_snorm_block = 154,
    vesk_format_eac_r11g11_unorm_block = 155,
    vesk_format_eac_r11g11_snorm_block = 156,
    vesk_format_astc_4x4_unorm_block = 157,
    vesk_format_astc_4x4_srgb_block = 158,
    vesk_format_astc_5x4_unorm_block = 159,
    vesk_format_astc_5x4_srgb_block = 160,
    vesk_format_astc_5x5_unorm_block = 161,
    vesk_format_astc_5x5_srgb_block = 162,
    vesk_format_astc_6x5_unorm_block = 163,
    vesk_format_astc_6x5_srgb_block = 164,
    vesk_format_astc_6x6_unorm_block = 165,
    vesk_format_astc_6x6_srgb_block = 166,
    vesk_format_astc_8x5_unorm_block = 167,
    vesk_format_astc_8x5_srgb_block = 168,
    vesk_format_astc_8x6_unorm_block = 169,
    vesk_format_astc_8x6_srgb_block = 170,
    vesk_format_astc_8x8_unorm_block = 171,
    vesk_format_astc_8x8_srgb_block = 172,
    vesk_format_astc_10x5_unorm_block = 173,
    vesk_format_astc_10x5_srgb_block = 174,
    vesk_format_astc_10x6_unorm_block = 175,
    vesk_format_astc_10x6_srgb_block = 176,
    vesk_format_astc_10x8_unorm_block = 177,
    vesk_format_astc_10x8_srgb_block = 178,
    vesk_format_astc_10x10_unorm_block = 179,
    vesk_format_astc_10x10_srgb_block = 180,
    vesk_format_astc_12x10_unorm_block = 181,
    vesk_format_astc_12x10_srgb_block = 182,
    vesk_format_astc_12x12_unorm_block = 183,
    vesk_format_astc_12x12_srgb_block = 184,
    vesk_format_count = 185, // one past the last named format
};

// Channels, bytes per pixel and block size of a pixel format (Vulkan numbering): the one table of the
// renderer. A format it does not list gives 0 channels, 0 bytes per pixel, a 1 x 1 block and 0 bytes
// per block; block-compressed formats give their channels and block but 0 bytes per pixel; format 0
// counts as one 8-bit channel. Any output may be null.
void vesk_GetFormatPixelData(uint32_t format, uint32_t* channels, uint32_t* bytes_per_pixel,
                             uint32_t* block_width, uint32_t* block_height, uint32_t* bytes_per_block);

//-------------------------------------------------------------------------------------------------
// [SECTION] Bitmaps, image collections and atlases
//-------------------------------------------------------------------------------------------------

// A host-side image: tightly packed rows of one pixel format, in memory from malloc.
struct vesk_bitmap_t {
    uint32_t width;           // pixels
    uint32_t height;          // pixels
    uint32_t channels;        // channels per pixel, from the format
    uint32_t bytes_per_pixel; // from the format; 0 for block-compressed and unsupported formats
    uint32_t stride;          // bytes per row: width x bytes_per_pixel
    uint64_t size;            // bytes of pixel data (the caller's size for a wrapped buffer)
    uint32_t format;          // vesk_format
    uint8_t* data;            // the pixels, row after row; null when the bitmap holds none
    uint32_t no_ownership;    // 0: the bitmap frees data; 1: data belongs to someone else
};

// One layer of a bitmap array.
struct vesk_bitmap_meta_t {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    uint32_t bytes_per_pixel;
    uint32_t stride;          // bytes per row
    uint64_t size;            // bytes of the layer
    uint64_t offset;          // where the layer starts in the array's pixel buffer
    uint32_t format;          // vesk_format
};

// Several layers in one pixel buffer, one after the other.
struct vesk_bitmap_array_t {
    uint32_t layer_count;
    vesk_bitmap_meta_t* layers; // one record per layer
    uint64_t total_size;        // bytes of the pixel buffer
    uint8_t* data;              // the pixel buffer
};

// Makes `out` a new bitmap of zeroed pixels. An unsupported or block-compressed format prints "Format
// not supported for bitmaps" and leaves it without pixels (a block format keeps its channel count).
void vesk_CreateBitmap(vesk_bitmap_t* out, uint32_t width, uint32_t height, uint32_t format);
// As vesk_CreateBitmap on a record that holds no pixels to free; false for an unsupported format, a
// size that does not fit, or no memory.
bool vesk_AllocateBitmap(vesk_bitmap_t* bitmap, uint32_t width, uint32_t height, uint32_t format);
// Gives the bitmap a new uninitialised buffer of `size` bytes that it owns; null when there is no memory.
uint8_t* vesk_AllocateBitmapMemory(vesk_bitmap_t* bitmap, uint64_t size);
// Wraps the caller's buffer of `size` bytes without copying it; the bitmap never frees it.
void vesk_CreateBitmapFromRawBuffer(vesk_bitmap_t* out, void* pixels, uint64_t size, uint32_t width,
                                    uint32_t height, uint32_t format);
// Converts the pixels to another format of 8-bit channels; new channels a grey or RGB source lacks
// take `alpha`. Formats with wider channels, block formats and unsupported ones are refused.
void vesk_ConvertBitmap(vesk_bitmap_t* bitmap, uint32_t format, uint8_t alpha);
// Turns the bitmap into an alpha mask in place: RGBA becomes white with alpha min(alpha, luma), RGB
// becomes grey luma, grey-alpha becomes white; luma = 0.59 g + 0.3 r + 0.11 b, truncated.
void vesk_ConvertBitmapToAlpha(vesk_bitmap_t* bitmap);
// Makes `destination` an owning copy of `source`, freeing the pixels the destination owned.
void vesk_CopyWholeBitmap(const vesk_bitmap_t* source, vesk_bitmap_t* destination);
// Copies a rectangle of `source` to (to_x, to_y) of `destination`, clipped to both bitmaps. Bitmaps of
// different bytes per pixel are refused.
void vesk_CopyBitmap(const vesk_bitmap_t* source, uint32_t from_x, uint32_t from_y, uint32_t width,
                     uint32_t height, vesk_bitmap_t* destination, uint32_t to_x, uint32_t to_y);
// Frees the pixels the bitmap owns, clears the pointer and the ownership mark; harmless twice.
void vesk_FreeBitmap(vesk_bitmap_t* bitmap);
// Frees the pixels the bitmap owns and clears the pointer; the ownership mark stays.
void vesk_FreeBitmapData(vesk_bitmap_t* bitmap);

// Makes `out` `layers` layers of width x height in `format`, with one zeroed buffer for all of them.
// A size that does not fit, or no memory, leaves it empty.
void vesk_CreateBitmapArray(vesk_bitmap_array_t* out, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t layers);
// Frees the pixel buffer and the layer records and empties the array.
void vesk_FreeBitmapArray(vesk_bitmap_array_t* array);
// The pixels of one layer, or null for a layer the array does not have.
uint8_t* vesk_BitmapArrayLookUp(const vesk_bitmap_array_t* array, uint32_t layer);

//-------------------------------------------------------------------------------------------------
// [SECTION] Frame graph
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Frame cycle
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Command lists
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Immediate commands
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Shaders
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Pipelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Compute pipelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Instance layers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Meshes
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] GUI backend
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Profilers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Debug overlay
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] KTX textures
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] glTF models
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] MSDF fonts
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Maths
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Camera
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Fixed-step timer
//-------------------------------------------------------------------------------------------------

