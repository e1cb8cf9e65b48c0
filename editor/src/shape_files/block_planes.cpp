// Planes to block streams and back, and the compressed look of an RGBA bitmap.
#include <stdlib.h>
#include <string.h>

#include "shape_files/block_codec.h"

namespace vyr_editor {

namespace {

// The 16 texels of block (bx, by), each `channels` bytes; texels past an edge repeat the last
// column or row.
void GatherBlock(const uint8_t* plane, uint32_t width, uint32_t height, uint32_t channels, uint32_t bx, uint32_t by,
                 uint8_t* texels) {
    for (uint32_t j = 0; j < kBlockSide; ++j) {
        uint32_t y = by * kBlockSide + j;
        // Clamping to height - 1 needs a height above 0, which EncodeBlockPlane checks before it
        // gets here.
        if (y >= height) y = height - 1;
        for (uint32_t i = 0; i < kBlockSide; ++i) {
            uint32_t x = bx * kBlockSide + i;
            // With width 5, block 1 covers columns 4 to 7, and all four read column 4.
            if (x >= width) x = width - 1;
            // The 64-bit product keeps the offset right when y * width passes 32 bits.
            memcpy(texels + (j * kBlockSide + i) * channels, plane + ((uint64_t)y * width + x) * channels, channels);
        }
    }
}

// Writes a decoded block's texels that lie inside the image into the plane.
void ScatterBlock(const uint8_t* texels, uint32_t width, uint32_t height, uint32_t channels, uint32_t bx, uint32_t by,
                  uint8_t* plane) {
    for (uint32_t j = 0; j < kBlockSide; ++j) {
        const uint32_t y = by * kBlockSide + j;
        // Rows only grow within a block, so the first one outside ends the work; the padding
        // texels that GatherBlock repeated are dropped here.
        if (y >= height) break;
        for (uint32_t i = 0; i < kBlockSide; ++i) {
            const uint32_t x = bx * kBlockSide + i;
            if (x >= width) break;
            memcpy(plane + ((uint64_t)y * width + x) * channels, texels + (j * kBlockSide + i) * channels, channels);
        }
    }
}

// One channel of a block's interleaved texels.
void ChannelOf(const uint8_t* texels, uint32_t channels, uint32_t channel, uint8_t values[kBlockTexels]) {
    for (uint32_t t = 0; t < kBlockTexels; ++t) values[t] = texels[t * channels + channel];
}

// Four channels go to BC7 as a whole; otherwise each channel becomes its own BC4 block, stored one
// after the other. With two channels, channel 0 fills bytes 0 to 7 and channel 1 bytes 8 to 15, an
// order DecodeOneBlock relies on.
void EncodeOneBlock(const BlockFormatInfo& row, const uint8_t* texels, uint8_t* block) {
    if (row.channels == 4) {
        EncodeBc7Block(texels, block);
        return;
    }
    uint8_t values[kBlockTexels];
    for (uint32_t channel = 0; channel < row.channels; ++channel) {
        ChannelOf(texels, row.channels, channel, values);
        EncodeBc4Block(values, block + kBc4BlockBytes * channel);
    }
}

void DecodeOneBlock(const BlockFormatInfo& row, const uint8_t* block, uint8_t* texels) {
    if (row.channels == 4) {
        // The result can be ignored because a block of the reserved mode still fills texels, with
        // zeros.
        DecodeBc7Block(block, texels);
        return;
    }
    uint8_t values[kBlockTexels];
    for (uint32_t channel = 0; channel < row.channels; ++channel) {
        DecodeBc4Block(block + kBc4BlockBytes * channel, values);
        // Puts the separate channel back into the interleaved layout that ScatterBlock copies
        // from.
        for (uint32_t t = 0; t < kBlockTexels; ++t) texels[t * row.channels + channel] = values[t];
    }
}

} // namespace

void EncodeBlockPlane(const BlockFormatInfo& row, const uint8_t* plane, uint32_t width, uint32_t height,
                      vyr_vector_t<uint8_t>* output, const std::atomic<bool>* cancel) {
    if (!plane || !output || width == 0 || height == 0) return;
    // Rounds up, so a partly covered block still counts: width 5 gives (5 + 3) / 4 = 2 blocks.
    const uint32_t blocks_x = (width + kBlockSide - 1) / kBlockSide;
    const uint32_t blocks_y = (height + kBlockSide - 1) / kBlockSide;
    const uint64_t added = (uint64_t)blocks_x * blocks_y * row.bytes_per_block;
    // Kept as an offset, so that earlier content of output stays in place and the write pointer is
    // formed only after the resize.
    const uint64_t start = output->size;
    // Returning here leaves output at its old size, which is how PreviewShapeCompression notices
    // that nothing was encoded.
    if (start + added > 0xFFFFFFFFull) return; // beyond what a byte vector holds: the caller checks sizes first
    output->resize((uint32_t)(start + added));
    uint8_t* block = output->data + start;
    // A cancelled encode returns with the full size already set, so the blocks it never reached
    // must hold zeros rather than leftover bytes.
    memset(block, 0, added);
    uint8_t texels[kBlockTexels * 4];
    for (uint32_t by = 0; by < blocks_y; ++by) {
        // Relaxed order is enough because the flag only asks to stop and no other data is read on
        // the strength of it.
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        for (uint32_t bx = 0; bx < blocks_x; ++bx, block += row.bytes_per_block) {
            GatherBlock(plane, width, height, row.channels, bx, by, texels);
            EncodeOneBlock(row, texels, block);
        }
    }
}

// Walks the blocks in the same order and with the same rounded-up counts as EncodeBlockPlane.
// There is no stream length to check against, so blocks must hold blocks_x * blocks_y *
// bytes_per_block bytes.
void DecodeBlockPlane(const BlockFormatInfo& row, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* plane) {
    if (!blocks || !plane || width == 0 || height == 0) return;
    const uint32_t blocks_x = (width + kBlockSide - 1) / kBlockSide;
    const uint32_t blocks_y = (height + kBlockSide - 1) / kBlockSide;
    const uint8_t* block = blocks;
    uint8_t texels[kBlockTexels * 4];
    for (uint32_t by = 0; by < blocks_y; ++by) {
        for (uint32_t bx = 0; bx < blocks_x; ++bx, block += row.bytes_per_block) {
            DecodeOneBlock(row, block, texels);
            ScatterBlock(texels, width, height, row.channels, bx, by, plane);
        }
    }
}

// Packs the RGBA texels into the format's channels, encodes and decodes them, then expands the
// result back over the bitmap. The bitmap is written only in that last step, so every earlier exit
// leaves it unchanged.
void PreviewShapeCompression(vesk_bitmap_t* bitmap, uint32_t format, const std::atomic<bool>* cancel) {
    const BlockFormatInfo* row = ShapeBlockFormatRow(format);
    if (!row || !bitmap || !bitmap->data || bitmap->width == 0 || bitmap->height == 0) return;
    const uint64_t texel_count = (uint64_t)bitmap->width * bitmap->height;
    // Both the packing and the expanding go through 4 bytes per texel of the bitmap, so a shorter
    // buffer is refused.
    if (bitmap->size < texel_count * 4) return;
    uint8_t* plane = (uint8_t*)malloc(texel_count * row->channels);
    if (!plane) return;
    PackShapeTexels(format, bitmap->data, texel_count, plane);
    vyr_vector_t<uint8_t> blocks = {};
    EncodeBlockPlane(*row, plane, bitmap->width, bitmap->height, &blocks, cancel);
    // The flag is read again because a cancelled stream has its full size but ends in zero blocks,
    // which would otherwise be decoded into the picture.
    if (blocks.size && !(cancel && cancel->load())) {
        // The plane can be reused as the target, since the stream now holds all that decoding
        // needs.
        DecodeBlockPlane(*row, blocks.data, bitmap->width, bitmap->height, plane);
        ExpandShapeTexels(format, plane, texel_count, bitmap->data);
    }
    // Reached on the cancelled path too, so both buffers are released either way.
    blocks.free();
    free(plane);
}

} // namespace vyr_editor
