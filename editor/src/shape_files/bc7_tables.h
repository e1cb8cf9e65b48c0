// The published tables of the BC7 block format that its decoder and encoder share: the layout of
// each mode, the partitions of two and three subsets with their anchor texels, and the
// interpolation weights of 2-, 3- and 4-bit indices.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// The fields of one BC7 mode, in the order they are stored after the mode bits.
struct Bc7ModeLayout {
    uint8_t subsets;          // 1, 2 or 3
    uint8_t partition_bits;   // 0, 4 or 6
    uint8_t rotation_bits;    // 0 or 2
    uint8_t selection_bits;   // index-selection bit: 0 or 1
    uint8_t color_bits;       // bits of each colour component of an endpoint
    uint8_t alpha_bits;       // bits of the alpha component of an endpoint; 0 when the mode has none
    uint8_t endpoint_pbits;   // 1: one p-bit per endpoint
    uint8_t shared_pbits;     // 1: one p-bit per subset, shared by its two endpoints
    uint8_t index_bits;       // bits of each primary index
    uint8_t index_bits2;      // bits of each secondary index; 0 when the mode has one index set
};

extern const Bc7ModeLayout kBc7Modes[8];
extern const uint16_t kBc7Partitions2[64];     // bit t: subset of texel t
extern const uint32_t kBc7Partitions3[64];     // bits 2t, 2t + 1: subset of texel t
extern const uint8_t kBc7Anchor2[64];          // anchor texel of subset 1, two subsets
extern const uint8_t kBc7Anchor3Second[64];    // anchor texel of subset 1, three subsets
extern const uint8_t kBc7Anchor3Third[64];     // anchor texel of subset 2, three subsets
extern const uint8_t kBc7Weights2[4];
extern const uint8_t kBc7Weights3[8];
extern const uint8_t kBc7Weights4[16];

// The interpolation weights (out of 64) of indices of `bits` bits (2, 3 or 4).
inline const uint8_t* Bc7Weights(uint32_t bits) {
    return bits == 2 ? kBc7Weights2 : bits == 3 ? kBc7Weights3 : kBc7Weights4;
}

// The subset of texel t in a partition of `subsets` subsets.
inline uint32_t Bc7Subset(uint32_t subsets, uint32_t partition, uint32_t texel) {
    if (subsets == 2) return (kBc7Partitions2[partition] >> texel) & 1u;
    if (subsets == 3) return (kBc7Partitions3[partition] >> (2 * texel)) & 3u;
    return 0;
}

// The anchor texel of a subset: texel 0 for subset 0, the table's texel for the others.
inline uint32_t Bc7Anchor(uint32_t subsets, uint32_t partition, uint32_t subset) {
    if (subset == 0) return 0;
    if (subsets == 2) return kBc7Anchor2[partition];
    return subset == 1 ? kBc7Anchor3Second[partition] : kBc7Anchor3Third[partition];
}

// An endpoint component of `bits` bits (p-bit included) widened to 8 bits by repeating its top bits.
inline uint32_t Bc7Expand(uint32_t value, uint32_t bits) {
    if (bits >= 8) return value;
    value <<= 8 - bits;
    return value | (value >> bits);
}

// One palette value between two 8-bit endpoints.
inline uint32_t Bc7Interpolate(uint32_t e0, uint32_t e1, uint32_t weight) {
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

} // namespace vyr_editor
