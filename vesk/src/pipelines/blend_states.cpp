// The colour-blend presets: each returns the eight values of one attachment's blend state.

#include "vesk/vesk.h"

// Vulkan blend factors, op and write masks the presets use.
enum : uint32_t {
    vesk__factor_zero = 0,
    vesk__factor_one = 1,
    vesk__factor_source_alpha = 6,
    vesk__factor_one_minus_source_alpha = 7,
    vesk__factor_destination_alpha = 8,
    vesk__factor_one_minus_destination_alpha = 9,
    vesk__blend_op_add = 0,
    vesk__write_rgba = 15,
    vesk__write_alpha = 8,
};

// The arguments follow the field order of the returned struct, with add filled in after each
// factor pair: source * source factor + destination * destination factor, for colour and alpha
// alike.
static vesk_color_blend_attachment_t blend(uint32_t enable, uint32_t source_color, uint32_t destination_color,
                                           uint32_t source_alpha, uint32_t destination_alpha, uint32_t mask) {
    return {enable, source_color, destination_color, vesk__blend_op_add, source_alpha, destination_alpha, vesk__blend_op_add, mask};
}

vesk_color_blend_attachment_t vesk_AdditiveBlendState() {
    return blend(1, vesk__factor_one, vesk__factor_one, vesk__factor_one, vesk__factor_one, vesk__write_rgba);
}
// Alpha is the sum of the two squared alphas: 0.5 on 0.5 gives 0.25 + 0.25 = 0.5.
vesk_color_blend_attachment_t vesk_AdditiveBlendState2() {
    return blend(1, vesk__factor_one, vesk__factor_one, vesk__factor_source_alpha, vesk__factor_destination_alpha, vesk__write_rgba);
}
// The mask leaves the stored colour alone; alpha becomes source + destination * (1 - source), so
// 0.5 over 0.5 gives 0.75.
vesk_color_blend_attachment_t vesk_AlphaOnlyBlendState() {
    return blend(1, vesk__factor_one, vesk__factor_one, vesk__factor_one, vesk__factor_one_minus_source_alpha, vesk__write_alpha);
}
// Mask 0 writes nothing at all, while the opaque preset writes the shader's output unblended.
vesk_color_blend_attachment_t vesk_BlendStateNone() { return blend(0, 0, 0, 0, 0, 0); }
vesk_color_blend_attachment_t vesk_BlendStateOpaque() { return blend(0, 0, 0, 0, 0, vesk__write_rgba); }
// The source colour factor is one, so the shader must output colour already multiplied by its
// alpha.
vesk_color_blend_attachment_t vesk_AlphaBlendState() {
    return blend(1, vesk__factor_one, vesk__factor_one_minus_source_alpha, vesk__factor_one, vesk__factor_one_minus_source_alpha,
                 vesk__write_rgba);
}
vesk_color_blend_attachment_t vesk_PreMultiplyBlendState() { return vesk_AlphaBlendState(); }
// The stored alpha is the source's own; the destination's is discarded.
vesk_color_blend_attachment_t vesk_PreMultiplyBlendStateForSwap() {
    return blend(1, vesk__factor_one, vesk__factor_one_minus_source_alpha, vesk__factor_one, vesk__factor_zero, vesk__write_rgba);
}
// Colour depends on destination alpha: where that is already 1, the old colour drops out.
vesk_color_blend_attachment_t vesk_MaxAlphaBlendState() {
    return blend(1, vesk__factor_source_alpha, vesk__factor_one_minus_destination_alpha, vesk__factor_one,
                 vesk__factor_one_minus_source_alpha, vesk__write_rgba);
}
// Alpha ends as source * (1 - source) whatever was stored before: 0.5 gives 0.25.
vesk_color_blend_attachment_t vesk_ImGuiBlendState() {
    return blend(1, vesk__factor_source_alpha, vesk__factor_one_minus_source_alpha, vesk__factor_one_minus_source_alpha,
                 vesk__factor_zero, vesk__write_rgba);
}
