// BC4 blocks of one channel: the fixed endpoint search that encodes a shape the same way every
// time, and the decoder that rebuilds the palette from the two endpoint bytes.
#include "shape_files/block_codec.h"

namespace vyr_editor {

namespace {

constexpr uint32_t kPaletteSize = 8;
constexpr uint32_t kNoError = 0xFFFFFFFFu;
constexpr int32_t kEndpointSteps = 4; // each endpoint tries its extreme value and the next three

// Eight values between two endpoints (the first byte larger than the second).
void EightValuePalette(int32_t e0, int32_t e1, int32_t palette[kPaletteSize]) {
    palette[0] = e0;
    palette[1] = e1;
    for (int32_t k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * e0 + k * e1 + 3) / 7;
}

// Six values between two endpoints (the first byte not larger), then exact 0 and 255.
void SixValuePalette(int32_t e0, int32_t e1, int32_t palette[kPaletteSize]) {
    palette[0] = e0;
    palette[1] = e1;
    for (int32_t k = 1; k <= 4; ++k) palette[k + 1] = ((5 - k) * e0 + k * e1 + 2) / 5;
    palette[6] = 0;
    palette[7] = 255;
}

void BlockPalette(uint8_t e0, uint8_t e1, int32_t palette[kPaletteSize]) {
    if (e0 > e1) {
        EightValuePalette(e0, e1, palette);
    } else {
        SixValuePalette(e0, e1, palette);
    }
}

// The search's best block so far.
struct Bc4Candidate {
    uint32_t error = kNoError;
    uint8_t e0 = 0, e1 = 0;
    uint8_t indices[kBlockTexels] = {};
};

// Gives every value its nearest palette entry (ties to the lower index) and keeps the candidate
// when its error is strictly below the best; abandoned once its running error reaches the best.
void TryPalette(const uint8_t values[kBlockTexels], int32_t e0, int32_t e1, const int32_t palette[kPaletteSize],
                Bc4Candidate* best) {
    uint8_t indices[kBlockTexels];
    uint32_t error = 0;
    for (uint32_t i = 0; i < kBlockTexels; ++i) {
        uint32_t nearest = 0;
        uint32_t nearest_error = kNoError;
        for (uint32_t k = 0; k < kPaletteSize; ++k) {
            const int32_t difference = (int32_t)values[i] - palette[k];
            const uint32_t squared = (uint32_t)(difference * difference);
            if (squared < nearest_error) {
                nearest_error = squared;
                nearest = k;
            }
        }
        indices[i] = (uint8_t)nearest;
        error += nearest_error;
        if (error >= best->error) return;
    }
    best->error = error;
    best->e0 = (uint8_t)e0;
    best->e1 = (uint8_t)e1;
    for (uint32_t i = 0; i < kBlockTexels; ++i) best->indices[i] = indices[i];
}

} // namespace

void EncodeBc4Block(const uint8_t values[kBlockTexels], uint8_t block[kBc4BlockBytes]) {
    int32_t lo = 255, hi = 0, inner_lo = 255, inner_hi = 0;
    bool has_inner = false;
    for (uint32_t i = 0; i < kBlockTexels; ++i) {
        const int32_t v = values[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        if (v >= 1 && v <= 254) {
            has_inner = true;
            if (v < inner_lo) inner_lo = v;
            if (v > inner_hi) inner_hi = v;
        }
    }

    Bc4Candidate best;
    int32_t palette[kPaletteSize];
    const bool eight_value_search = lo < hi;
    if (eight_value_search) {
        for (int32_t e1 = lo; e1 < lo + kEndpointSteps; ++e1) {
            for (int32_t e0 = hi; e0 > hi - kEndpointSteps; --e0) {
                if (e1 >= e0) continue;
                EightValuePalette(e0, e1, palette);
                TryPalette(values, e0, e1, palette, &best);
            }
        }
    }
    if (has_inner) {
        for (int32_t e0 = inner_lo; e0 < inner_lo + kEndpointSteps && best.error != 0; ++e0) {
            for (int32_t e1 = inner_hi; e1 > inner_hi - kEndpointSteps && best.error != 0; --e1) {
                if (e0 > e1) continue;
                SixValuePalette(e0, e1, palette);
                TryPalette(values, e0, e1, palette, &best);
            }
        }
    }
    if (!has_inner && (lo == hi || (eight_value_search && best.error > 0))) {
        // Only 0 and 255: the six-value palette's fixed entries give both exactly.
        Bc4Candidate two_level;
        two_level.error = 0;
        for (uint32_t i = 0; i < kBlockTexels; ++i) {
            const uint32_t v = values[i];
            const uint32_t low = v * v, high = (255 - v) * (255 - v);
            two_level.error += low < high ? low : high;
            two_level.indices[i] = v <= 127 ? 0 : 7;
        }
        if (two_level.error < best.error) best = two_level;
    }

    block[0] = best.e0;
    block[1] = best.e1;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < kBlockTexels; ++i) bits |= (uint64_t)best.indices[i] << (3 * i);
    for (uint32_t b = 0; b < 6; ++b) block[2 + b] = (uint8_t)(bits >> (8 * b));
}

void DecodeBc4Block(const uint8_t block[kBc4BlockBytes], uint8_t values[kBlockTexels]) {
    int32_t palette[kPaletteSize];
    BlockPalette(block[0], block[1], palette);
    uint64_t bits = 0;
    for (uint32_t b = 0; b < 6; ++b) bits |= (uint64_t)block[2 + b] << (8 * b);
    for (uint32_t i = 0; i < kBlockTexels; ++i) values[i] = (uint8_t)palette[(bits >> (3 * i)) & 7u];
}

} // namespace vyr_editor
