// The 120 bytes of push constants of the tone-mapping pass (TonemapPushConstants).
layout(push_constant) uniform TonemapPush {
    uint source_index;      // the HDR image drawn (2D-array binding)
    uint background_index;  // the background image (2D-array binding), with background_flag
    uint sampler_index;
    float exposure, white_point, contrast, saturation;
    float vignette_strength, vignette_radius, chromatic_aberration;
    float lift_r, lift_g, lift_b;
    float gamma_r, gamma_g, gamma_b;
    float gain_r, gain_g, gain_b;
    float radial_blur;
    vec2 blur_centre;
    float blur_falloff, blur_radius, blur_radius_falloff, sharpen;
    vec2 inverse_size;
    uint magenta_flag;
    uint background_flag;
} push;
