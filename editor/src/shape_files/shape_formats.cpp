// Shape formats and pixel analysis: the format table, the block-format rows, the analysis of an
// RGBA bitmap, the loss texts and the conversion of RGBA pixels to what a format keeps.
#include "shape_files/shape_formats.h"

#include <stdio.h>
#include <string.h>

#include <imgui.h>

namespace vyr_editor {

// Describes the shape formats and fits RGBA pixels to them. Most questions about a block format
// are answered by its row here or by its plain base format, so plain and block variants share one
// set of rules for channels, swizzle, loss and conversion. AnalyseShapePixels reduces a bitmap to
// three flags, from which the narrowest format and the loss texts are chosen. Pixels then go
// through ConvertShapePixels before PackShapeTexels, which drops channels without looking at them;
// ExpandShapeTexels brings them back.
const BlockFormatInfo block_formats[kBlockFormatCount] = {
    {vyr_image_format_alpha_bc4, vesk_format_bc4_unorm_block, vesk_format_bc4_unorm_block, 8, 1, kKtx2ColorModelBc4, "111r"},
    {vyr_image_format_luminance_bc4, vesk_format_bc4_unorm_block, vesk_format_bc4_unorm_block, 8, 1, kKtx2ColorModelBc4, "rrr1"},
    {vyr_image_format_luminance_alpha_bc5, vesk_format_bc5_unorm_block, vesk_format_bc5_unorm_block, 16, 2, kKtx2ColorModelBc5, "rrrg"},
    {vyr_image_format_rgba_bc7, vesk_format_bc7_unorm_block, vesk_format_bc7_unorm_block, 16, 4, kKtx2ColorModelBc7, nullptr},
};

namespace {

// Indexed by the format's number, so the order must follow the vyr_image_format values. Entry 0
// also serves numbers out of range.
const char* const kFormatNames[kShapeFormatCount] = {
    "Unknown", "RGBA", "Luminance + Alpha", "Luminance", "Alpha", "RGBA (raw)",
    "Alpha (BC4)", "Luminance (BC4)", "Luminance + Alpha (BC5)", "RGBA (BC7)",
};

const char* const kBlockLossSentence =
    "Block compression is lossy: small errors show most at hard edges and wherever the alpha threshold dissolves the shape.";

// Shared by all calls of ShapeConversionLoss: the next call for a block format overwrites the
// text, and two threads must not make such calls at once.
char combined_loss[256];

// Bytes one texel of a plain format takes on the GPU.
uint32_t GpuBytesPerTexel(uint32_t format) {
    switch (format) {
        case vyr_image_format_luminance_alpha_png: return 2;
        case vyr_image_format_luminance_png:
        case vyr_image_format_alpha_png: return 1;
        default: return 4;
    }
}

// The loss of a conversion to a base, before the block sentence.
const char* PlainConversionLoss(const ShapePixelAnalysis& analysis, uint32_t base) {
    // Null means nothing visible is lost. The result is exact for grey texels because
    // ShapeLuminance returns v for (v, v, v), and for white ones because an alpha multiplied by
    // 255 / 255 stays as it was.
    switch (base) {
        case vyr_image_format_luminance_png:
            if (!analysis.grey) {
                return analysis.opaque ? "Colour is converted to greyscale."
                                       : "Colour is converted to greyscale and the alpha channel is discarded.";
            }
            return analysis.opaque ? nullptr : "The alpha channel is discarded.";
        case vyr_image_format_alpha_png:
            return analysis.white ? nullptr : "Colour is discarded and brightness is folded into the alpha channel.";
        case vyr_image_format_luminance_alpha_png:
            return analysis.grey ? nullptr : "Colour is converted to greyscale.";
        default: return nullptr;
    }
}

} // namespace

const BlockFormatInfo* ShapeBlockFormatRow(uint32_t format) {
    for (const BlockFormatInfo& row : block_formats) {
        if (row.shape_format == format) return &row;
    }
    return nullptr;
}

// Both BC4 rows carry the same Vulkan format, so BC4 finds the alpha row, which comes first. Only
// the swizzle, 111r or rrr1, tells alpha from luminance.
const BlockFormatInfo* ShapeBlockFormatRowOfVulkanFormat(uint32_t vulkan_format) {
    for (const BlockFormatInfo& row : block_formats) {
        if (row.vulkan_format == vulkan_format) return &row;
    }
    return nullptr;
}

const char* ShapeFormatName(uint32_t format) { return format < kShapeFormatCount ? kFormatNames[format] : kFormatNames[0]; }

bool ShapeFormatIsKnown(uint32_t format) { return format < kShapeFormatCount; }

bool ShapeFormatIsBlockCompressed(uint32_t format) { return ShapeBlockFormatRow(format) != nullptr; }

// Block formats mirror the plain ones around 5: 6 (alpha) gives 4, 7 (luminance) gives 3, 8 gives
// 2 and 9 (RGBA) gives 1. Renumbering either group breaks this.
uint32_t ShapeFormatBase(uint32_t format) { return ShapeFormatIsBlockCompressed(format) ? 10 - format : format; }

// Unknown and raw RGBA formats fall to 4 channels. PackShapeTexels writes this many bytes a texel,
// so buffers are sized with it.
uint32_t ShapeFormatChannels(uint32_t format) {
    switch (ShapeFormatBase(format)) {
        case vyr_image_format_luminance_alpha_png: return 2;
        case vyr_image_format_luminance_png:
        case vyr_image_format_alpha_png: return 1;
        default: return 4;
    }
}

uint32_t ShapeFormatGpuFormat(uint32_t format) {
    switch (ShapeFormatBase(format)) {
        case vyr_image_format_luminance_alpha_png: return vesk_format_r8g8_unorm;
        case vyr_image_format_luminance_png:
        case vyr_image_format_alpha_png: return vesk_format_r8_unorm;
        default: return vesk_format_r8g8b8a8_unorm;
    }
}

uint32_t ShapeFormatBlockGpuFormat(uint32_t format) {
    const BlockFormatInfo* row = ShapeBlockFormatRow(format);
    return row ? row->gpu_format : 0;
}

uint32_t ShapeFormatVulkanBlockFormat(uint32_t format) {
    const BlockFormatInfo* row = ShapeBlockFormatRow(format);
    return row ? row->vulkan_format : 0;
}

// Worked out from the base, so a shape samples alike whether it is uploaded as blocks or as
// decoded texels. Luminance maps to red, red, red, one, the same as rrr1 in its block row.
vesk_swizzle_t ShapeFormatSwizzle(uint32_t format) {
    switch (ShapeFormatBase(format)) {
        case vyr_image_format_luminance_alpha_png: return vesk_SwizzleLuminanceAlpha();
        case vyr_image_format_luminance_png: return {kSwizzleRed, kSwizzleRed, kSwizzleRed, kSwizzleOne};
        case vyr_image_format_alpha_png: return vesk_SwizzleAlphaOnly();
        default: return {kSwizzleIdentity, kSwizzleIdentity, kSwizzleIdentity, kSwizzleIdentity};
    }
}

uint64_t ShapeFormatGpuBytes(uint32_t format, uint32_t frames, uint32_t frame_width, uint32_t frame_height) {
    uint64_t amount;
    if (const BlockFormatInfo* row = ShapeBlockFormatRow(format)) {
        // Partly filled blocks take full space: a side of 30 needs (30 + 3) / 4 = 8 blocks.
        const uint64_t blocks_x = ((uint64_t)frame_width + kBlockSide - 1) / kBlockSide;
        const uint64_t blocks_y = ((uint64_t)frame_height + kBlockSide - 1) / kBlockSide;
        amount = (uint64_t)frames * blocks_x * blocks_y * row->bytes_per_block;
    } else {
        amount = (uint64_t)frames * frame_width * frame_height * GpuBytesPerTexel(format);
    }
    // A full mip chain adds about a third, 1/4 + 1/16 and so on. One 64 x 64 BC7 frame gives 4096
    // + 1365 = 5461 bytes; the real chain takes 5488, since the smallest levels still fill whole
    // blocks.
    return amount + amount / 3;
}

// The loop only ever clears flags, so a missing or empty bitmap keeps the defaults of the struct.
ShapePixelAnalysis AnalyseShapePixels(const vesk_bitmap_t* bitmap) {
    ShapePixelAnalysis analysis;
    if (!bitmap || !bitmap->data || bitmap->size < 4) return analysis;
    const uint8_t* texel = bitmap->data;
    const uint64_t count = bitmap->size / 4;
    // Can stop once neither grey nor opaque holds, because white is cleared along with grey and
    // has nothing left to lose.
    for (uint64_t i = 0; i < count && (analysis.grey || analysis.opaque); ++i, texel += 4) {
        const uint8_t alpha = texel[3];
        // Has to come before the skip below, or fully transparent texels would leave the bitmap
        // marked opaque.
        if (alpha != 255) analysis.opaque = false;
        if (alpha == 0) continue; // the colour of a fully transparent texel never shows
        if (texel[0] != texel[1] || texel[1] != texel[2]) {
            analysis.grey = false;
            analysis.white = false;
        } else if (texel[1] != 255) {
            analysis.white = false;
        }
    }
    return analysis;
}

// The order of the tests matters: white implies grey, so white is asked first to get one channel
// even when alpha varies. Grey needs a second channel only when some texel is not opaque.
uint32_t NarrowestLosslessShapeFormat(const ShapePixelAnalysis& analysis) {
    if (analysis.white) return vyr_image_format_alpha_png;
    if (analysis.grey && analysis.opaque) return vyr_image_format_luminance_png;
    if (analysis.grey) return vyr_image_format_luminance_alpha_png;
    return vyr_image_format_rgba_png;
}

// Chooses by the same flags as the plain case. The block result keeps the channels that matter,
// but its compression is still lossy.
uint32_t MinimumChannelShapeFormat(const ShapePixelAnalysis& analysis, bool block_compressed) {
    if (!block_compressed) return NarrowestLosslessShapeFormat(analysis);
    if (analysis.white) return vyr_image_format_alpha_bc4;
    if (!analysis.grey) return vyr_image_format_rgba_bc7;
    if (analysis.opaque) return vyr_image_format_luminance_bc4;
    return vyr_image_format_luminance_alpha_bc5;
}

const char* ShapeConversionLoss(const ShapePixelAnalysis& analysis, uint32_t format) {
    const char* loss = PlainConversionLoss(analysis, ShapeFormatBase(format));
    if (!ShapeFormatIsBlockCompressed(format)) return loss;
    // Without a plain loss only the block sentence remains, with no leading space. Text past 255
    // characters would be cut off.
    snprintf(combined_loss, sizeof(combined_loss), "%s%s%s", loss ? loss : "", loss ? " " : "", kBlockLossSentence);
    return combined_loss;
}

const char* ShapeFormatUsageNote(uint32_t format) {
    if (ShapeFormatBase(format) != vyr_image_format_luminance_png) return nullptr;
    return "Luminance has no alpha channel, so use it with a Blend Factor of 0 (additive). Alpha blended particles draw as "
           "solid rectangles.";
}

void ShapeFormatTooltip(const ShapePixelAnalysis& analysis, uint32_t format) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    // May point into the shared buffer; it is drawn before anything can overwrite it, as
    // ShapeFormatUsageNote returns fixed text.
    const char* loss = ShapeConversionLoss(analysis, format);
    ImGui::TextUnformatted(loss ? loss : "Lossless: the shape will look exactly the same.");
    if (const char* note = ShapeFormatUsageNote(format)) {
        ImGui::Spacing();
        ImGui::TextUnformatted(note);
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

uint8_t ShapeLuminance(uint8_t red, uint8_t green, uint8_t blue) {
    // Rec. 709 weights scaled to a sum of 10000, with 5000 added to round to nearest. Pure green
    // gives (255 * 7152 + 5000) / 10000 = 182, and white stays 255.
    return (uint8_t)(((uint32_t)red * 2126 + (uint32_t)green * 7152 + (uint32_t)blue * 722 + 5000) / 10000);
}

// Works in place and leaves RGBA, raw and unknown formats alone. Afterwards each texel holds just
// what the format can store, in the channels PackShapeTexels reads. A second run with the same
// format changes nothing.
void ConvertShapePixels(vesk_bitmap_t* bitmap, uint32_t format) {
    if (!bitmap || !bitmap->data || bitmap->size < 4) return;
    const uint32_t base = ShapeFormatBase(format);
    if (base != vyr_image_format_luminance_alpha_png && base != vyr_image_format_luminance_png &&
        base != vyr_image_format_alpha_png) {
        return;
    }
    uint8_t* texel = bitmap->data;
    const uint64_t count = bitmap->size / 4;
    for (uint64_t i = 0; i < count; ++i, texel += 4) {
        const uint8_t luminance = ShapeLuminance(texel[0], texel[1], texel[2]);
        if (base == vyr_image_format_alpha_png) {
            texel[0] = texel[1] = texel[2] = 255;
            // Brightness becomes coverage: luminance 128 at alpha 128 gives (16384 + 127) / 255 =
            // 64. Adding 127 rounds to nearest.
            texel[3] = (uint8_t)(((uint32_t)luminance * texel[3] + 127) / 255);
        } else {
            texel[0] = texel[1] = texel[2] = luminance;
            if (base == vyr_image_format_luminance_png) texel[3] = 255;
        }
    }
}

// Reads red as the luminance and does no conversion of its own, so unconverted colour would lose
// green and blue. `packed` needs count * ShapeFormatChannels(format) bytes.
void PackShapeTexels(uint32_t format, const uint8_t* rgba, uint64_t count, uint8_t* packed) {
    const uint32_t base = ShapeFormatBase(format);
    for (uint64_t i = 0; i < count; ++i, rgba += 4) {
        switch (base) {
            case vyr_image_format_luminance_alpha_png: *packed++ = rgba[0], *packed++ = rgba[3]; break;
            case vyr_image_format_luminance_png: *packed++ = rgba[0]; break;
            case vyr_image_format_alpha_png: *packed++ = rgba[3]; break;
            default: memcpy(packed, rgba, 4), packed += 4; break;
        }
    }
}

// Undoes PackShapeTexels exactly for converted pixels, since the constants filled in here, 255 for
// colour or alpha, are those ConvertShapePixels wrote. The buffers must not overlap: the output
// grows faster than the input is read.
void ExpandShapeTexels(uint32_t format, const uint8_t* packed, uint64_t count, uint8_t* rgba) {
    const uint32_t base = ShapeFormatBase(format);
    for (uint64_t i = 0; i < count; ++i, rgba += 4) {
        switch (base) {
            case vyr_image_format_luminance_alpha_png: rgba[0] = rgba[1] = rgba[2] = packed[0], rgba[3] = packed[1], packed += 2; break;
            case vyr_image_format_luminance_png: rgba[0] = rgba[1] = rgba[2] = *packed++, rgba[3] = 255; break;
            case vyr_image_format_alpha_png: rgba[0] = rgba[1] = rgba[2] = 255, rgba[3] = *packed++; break;
            default: memcpy(rgba, packed, 4), packed += 4; break;
        }
    }
}

} // namespace vyr_editor
