// An effect's post-processing settings: what its bloom and tone-mapping passes do. Every effect's
// editor record holds two, one for the preview and the sprite-data view, one for the sprite-sheet
// view. They are the designer's view settings: edits are not recorded in the history and do not
// mark the library changed.
#pragma once

#include <stdint.h>

namespace vyr_editor {

constexpr int32_t kDefaultBloomMipLevels = 7;
constexpr int32_t kLeastBloomMipLevels = 2; // the chain downsamples at least once
constexpr int32_t kMostBloomMipLevels = 8;

struct vyr_post_processing_t {
    float exposure;
    float white_point;
    float contrast;
    float saturation;
    float bloom_threshold;
    float bloom_knee;
    float bloom_alpha;
    int32_t bloom_mip_levels;
    float vignette_strength;
    float vignette_radius;
    float chromatic_aberration;
    float lift[3];
    float gamma[3];
    float gain[3];
    float radial_blur;
    float blur_center[2];     // a fraction of the target
    float blur_falloff;
    float blur_radius;
    float blur_radius_falloff;
    float sharpen;
    bool use_effect_position; // the radial blur is centred on the effect's place on the screen
};

// The settings of a new effect (and of the preview without an edited effect).
constexpr vyr_post_processing_t kDefaultPostProcessing = {
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.4f, kDefaultBloomMipLevels, 0.0f, 0.65f, 0.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f}, 0.0f, {0.5f, 0.5f}, 1.0f, 1.0f, 0.5f, 0.0f, true,
};

// The bloom mip count a record asks for, kept within 2 to 8 (a chain of one level would composite
// a level nobody wrote).
inline uint32_t BloomMipLevels(const vyr_post_processing_t& settings) {
    const int32_t levels = settings.bloom_mip_levels;
    return (uint32_t)(levels < kLeastBloomMipLevels ? kLeastBloomMipLevels : levels > kMostBloomMipLevels ? kMostBloomMipLevels : levels);
}

} // namespace vyr_editor
