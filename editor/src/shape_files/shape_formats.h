// Shape formats: the one place that knows what each of the formats a particle shape is stored in
// is (display text, block compression, the plain format it stands for, channels kept, GPU format,
// component mapping and GPU memory), the rows of the block-compressed formats that the block codec
// and the shape files read, and the pixel analysis that picks the narrowest lossless format, says
// in words what a conversion loses and rewrites RGBA pixels to what a format keeps.
//
// Formats are the particle library's vyr_image_format numbers (0 to 9); 10 and above are unknown.
// Pixels are 8-bit RGBA in a vesk_bitmap_t: texel i is bytes 4i (red) to 4i + 3 (alpha).
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// What an imported image's pixels turned out to be; each flag true until a pixel disproves it.
struct ShapePixelAnalysis {
    bool grey = true;
    bool opaque = true;
    bool white = true;
};

// Colour models of the KTX2 data format descriptor for the block formats.
enum Ktx2ColorModel : uint32_t {
    kKtx2ColorModelBc4 = 131,
    kKtx2ColorModelBc5 = 132,
    kKtx2ColorModelBc7 = 134,
};

// Vulkan component-swizzle numbers of an image view's component mapping.
enum ShapeComponentSwizzle : uint32_t {
    kSwizzleIdentity = 0,
    kSwizzleOne = 2,
    kSwizzleRed = 3,
    kSwizzleGreen = 4,
};

// The formats a shape may be converted or imported to, in the order menus list them.
constexpr uint32_t kShapeConversionTargets[] = {1, 2, 3, 4, 9, 8, 7, 6};
constexpr uint32_t kShapeFormatCount = 10;         // formats 0 to 9 are known
constexpr uint32_t kBlockTexels = 16;              // texels of one 4x4 block
constexpr uint32_t kBlockSide = 4;                 // texels along one side of a block

// One row of the block-compressed formats' table: how a block format is encoded, stored and uploaded.
struct BlockFormatInfo {
    uint32_t shape_format;    // vyr_image_format 6 to 9
    uint32_t vulkan_format;   // the KTX2 vkFormat of the row's files
    uint32_t gpu_format;      // the renderer format of the GPU image
    uint32_t bytes_per_block; // bytes of one 4x4 block, all channels together
    uint32_t channels;        // channels of the plane that is encoded (1, 2 or 4)
    uint32_t color_model;     // Ktx2ColorModel of the row's files
    const char* swizzle;      // value of the KTX2 key "KTXswizzle"; null for none
};

constexpr uint32_t kBlockFormatCount = 4;
extern const BlockFormatInfo block_formats[kBlockFormatCount]; // formats 6, 7, 8, 9 in this order

const BlockFormatInfo* ShapeBlockFormatRow(uint32_t format); // the row of a block format (6 to 9); null for any other
// The first block-format row stored with a Vulkan format (both BC4 rows share one); null for none.
const BlockFormatInfo* ShapeBlockFormatRowOfVulkanFormat(uint32_t vulkan_format);

const char* ShapeFormatName(uint32_t format);           // display text; "Unknown" for 0 and above 9
bool ShapeFormatIsKnown(uint32_t format);               // 0 to 9
bool ShapeFormatIsBlockCompressed(uint32_t format);     // 6 to 9
uint32_t ShapeFormatBase(uint32_t format);              // the plain format a block format stands for (10 minus it); others unchanged
uint32_t ShapeFormatChannels(uint32_t format);          // channels the base keeps: 2, 1 or 4
uint32_t ShapeFormatGpuFormat(uint32_t format);         // plain GPU format of the base: 16, 9 or 37
uint32_t ShapeFormatBlockGpuFormat(uint32_t format);    // the block row's GPU format; 0 when not block-compressed
uint32_t ShapeFormatVulkanBlockFormat(uint32_t format); // the block row's KTX2 vkFormat; 0 when not block-compressed
vesk_swizzle_t ShapeFormatSwizzle(uint32_t format);     // component mapping of the base (r, g, b, a)
// GPU memory of a shape with its mip chain: the full-size amount plus a third of it.
uint64_t ShapeFormatGpuBytes(uint32_t format, uint32_t frames, uint32_t frame_width, uint32_t frame_height);

// Grey, opaque and white flags of an RGBA bitmap; one without pixels (or under 4 bytes) is all three.
ShapePixelAnalysis AnalyseShapePixels(const vesk_bitmap_t* bitmap);
uint32_t NarrowestLosslessShapeFormat(const ShapePixelAnalysis& analysis);                         // 4, 3, 2 or 1
uint32_t MinimumChannelShapeFormat(const ShapePixelAnalysis& analysis, bool block_compressed);     // the narrowest format, block-compressed when asked
// What converting the analysed image to the format loses; null when nothing is lost and the format
// is not block-compressed. Block formats always get a text, kept in one static buffer until the
// next call (main thread only).
const char* ShapeConversionLoss(const ShapePixelAnalysis& analysis, uint32_t format);
const char* ShapeFormatUsageNote(uint32_t format);                                                // the luminance note for base 3; null otherwise
void ShapeFormatTooltip(const ShapePixelAnalysis& analysis, uint32_t format);                     // draws the tooltip of a hovered format choice
uint8_t ShapeLuminance(uint8_t red, uint8_t green, uint8_t blue);                                 // Rec. 709 luminance, rounded
void ConvertShapePixels(vesk_bitmap_t* bitmap, uint32_t format); // rewrites the RGBA texels in place to what the format's base keeps
// Packs `count` RGBA texels into the channels the format's base keeps: (red, alpha) for base 2,
// red for base 3, alpha for base 4, all four bytes otherwise.
void PackShapeTexels(uint32_t format, const uint8_t* rgba, uint64_t count, uint8_t* packed);
// Widens packed texels back to RGBA: base 3 as (v, v, v, 255), base 4 as (255, 255, 255, v), base 2
// as (l, l, l, a), all four bytes otherwise.
void ExpandShapeTexels(uint32_t format, const uint8_t* packed, uint64_t count, uint8_t* rgba);

} // namespace vyr_editor
