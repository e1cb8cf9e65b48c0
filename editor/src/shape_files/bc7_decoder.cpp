// BC7 block decoding, all eight modes: the mode from the lowest set bit, the partition, rotation
// and index selection, the endpoints with their p-bits widened to 8 bits, the indices (anchor
// texels one bit shorter) and the interpolated texels.
#include <string.h>

#include "shape_files/bc7_tables.h"
#include "shape_files/block_codec.h"

namespace vyr_editor {

namespace {

// Reads a 128-bit little-endian block from its lowest bit up.
struct BitReader {
    // The reader borrows the block and does not check its length, so callers keep their reads
    // within the 128 bits.
    const uint8_t* bytes;
    // Absolute bit offset from the start of the block; since each read advances it, fields must be
    // read in exactly the order they are stored.
    uint32_t position;

    // The first bit read becomes the lowest bit of the result, and a read may cross bytes: from
    // position 7, two bits are bit 7 of byte 0, then bit 0 of byte 1. A count of 0 returns 0 and
    // leaves the position alone, so fields a mode lacks need no test.
    uint32_t Read(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i, ++position) {
            value |= (uint32_t)((bytes[position >> 3] >> (position & 7)) & 1u) << i;
        }
        return value;
    }
};

} // namespace

// A first byte of 0x50 has bit 4 as its lowest set bit, so it is mode 4; a zero byte gives -1.
int32_t Bc7BlockMode(const uint8_t block[kBc7BlockBytes]) {
    for (int32_t mode = 0; mode < (int32_t)kBc7ModeCount; ++mode) {
        if (block[0] & (1u << mode)) return mode;
    }
    return -1;
}

bool DecodeBc7Block(const uint8_t block[kBc7BlockBytes], uint8_t texels[kBlockTexels * 4]) {
    const int32_t mode = Bc7BlockMode(block);
    if (mode < 0) {
        memset(texels, 0, kBlockTexels * 4);
        return false;
    }
    const Bc7ModeLayout& layout = kBc7Modes[mode];
    // The mode prefix takes mode + 1 bits, so mode 6's fields start at bit 7.
    BitReader reader = {block, (uint32_t)mode + 1};
    const uint32_t partition = reader.Read(layout.partition_bits);
    const uint32_t rotation = reader.Read(layout.rotation_bits);
    const uint32_t selection = reader.Read(layout.selection_bits);
    const uint32_t endpoints = layout.subsets * 2u;

    // Subset s owns entries 2s and 2s + 1, while the block stores all endpoints of one channel
    // before the next channel.
    uint32_t endpoint[6][4] = {};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        for (uint32_t e = 0; e < endpoints; ++e) endpoint[e][channel] = reader.Read(layout.color_bits);
    }
    for (uint32_t e = 0; e < endpoints; ++e) endpoint[e][3] = reader.Read(layout.alpha_bits);

    uint32_t pbit[6] = {};
    if (layout.endpoint_pbits) {
        for (uint32_t e = 0; e < endpoints; ++e) pbit[e] = reader.Read(1);
    } else if (layout.shared_pbits) {
        for (uint32_t s = 0; s < layout.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = reader.Read(1);
    }
    const uint32_t has_pbit = layout.endpoint_pbits | layout.shared_pbits;
    for (uint32_t e = 0; e < endpoints; ++e) {
        for (uint32_t channel = 0; channel < 4; ++channel) {
            const uint32_t bits = channel < 3 ? layout.color_bits : layout.alpha_bits;
            if (bits == 0) {
                endpoint[e][channel] = 255;
            } else if (has_pbit) {
                // The p-bit becomes the lowest bit of a code one bit wider: code 5 with p-bit 1
                // expands from 11.
                endpoint[e][channel] = Bc7Expand((endpoint[e][channel] << 1) | pbit[e], bits + 1);
            } else {
                endpoint[e][channel] = Bc7Expand(endpoint[e][channel], bits);
            }
        }
    }

    uint32_t subset_of[kBlockTexels];
    bool anchor[kBlockTexels] = {};
    for (uint32_t t = 0; t < kBlockTexels; ++t) subset_of[t] = Bc7Subset(layout.subsets, partition, t);
    for (uint32_t s = 0; s < layout.subsets; ++s) anchor[Bc7Anchor(layout.subsets, partition, s)] = true;

    uint32_t index[kBlockTexels];
    uint32_t index2[kBlockTexels] = {};
    // An anchor's top index bit is not stored and reads as zero; PackBlock guarantees this by
    // mirroring the subset through FixAnchors.
    for (uint32_t t = 0; t < kBlockTexels; ++t) index[t] = reader.Read(layout.index_bits - (anchor[t] ? 1u : 0u));
    if (layout.index_bits2) {
        for (uint32_t t = 0; t < kBlockTexels; ++t) index2[t] = reader.Read(layout.index_bits2 - (t == 0 ? 1u : 0u));
    }

    // Colour and alpha take the primary indices, except in the modes with a second set: there alpha
    // takes the second set, and mode 4's selection bit swaps the two.
    const uint8_t* color_weights = Bc7Weights(layout.index_bits);
    const uint8_t* alpha_weights = Bc7Weights(layout.index_bits2 ? layout.index_bits2 : layout.index_bits);
    const bool swapped = selection != 0;
    // Weights and indices must swap together, because the two sets can differ in width and an
    // index is valid just for its own table.
    if (swapped) {
        const uint8_t* held = color_weights;
        color_weights = alpha_weights;
        alpha_weights = held;
    }
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        const uint32_t* e0 = endpoint[2 * subset_of[t]];
        const uint32_t* e1 = endpoint[2 * subset_of[t] + 1];
        uint32_t color_index = index[t];
        uint32_t alpha_index = layout.index_bits2 ? index2[t] : index[t];
        if (swapped) {
            const uint32_t held = color_index;
            color_index = alpha_index;
            alpha_index = held;
        }
        uint8_t* texel = texels + 4 * t;
        for (uint32_t channel = 0; channel < 3; ++channel) {
            texel[channel] = (uint8_t)Bc7Interpolate(e0[channel], e1[channel], color_weights[color_index]);
        }
        texel[3] = (uint8_t)Bc7Interpolate(e0[3], e1[3], alpha_weights[alpha_index]);
        // Rotation 1, 2 or 3 exchanges alpha with channel 0, 1 or 2, undoing the swap the encoder
        // makes before fitting; it must follow the interpolation of all four channels.
        if (rotation) {
            const uint8_t held = texel[3];
            texel[3] = texel[rotation - 1];
            texel[rotation - 1] = held;
        }
    }
    return true;
}

} // namespace vyr_editor
