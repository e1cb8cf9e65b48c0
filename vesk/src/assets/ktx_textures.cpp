// KTX textures.

#include "assets/ktx_textures.h"

#include "vesk/vesk.h"

uint32_t vesk__convert_tktx_format(uint32_t format) {
    switch (format) {
    case vesk_format_r8_uscaled: case vesk_format_r8_sscaled:
    case vesk_format_r8g8_uscaled: case vesk_format_r8g8_sscaled:
    case vesk_format_r8g8b8_uscaled: case vesk_format_r8g8b8_sscaled:
    case vesk_format_b8g8r8_uscaled: case vesk_format_b8g8r8_sscaled:
    case vesk_format_r8g8b8a8_uscaled: case vesk_format_r8g8b8a8_sscaled:
    case vesk_format_b8g8r8a8_uscaled: case vesk_format_b8g8r8a8_sscaled:
    case vesk_format_a8b8g8r8_uscaled_pack32: case vesk_format_a8b8g8r8_sscaled_pack32:
    case vesk_format_a2r10g10b10_uscaled_pack32: case vesk_format_a2r10g10b10_sscaled_pack32:
    case vesk_format_a2b10g10r10_uscaled_pack32: case vesk_format_a2b10g10r10_sscaled_pack32:
    case vesk_format_r16_uscaled: case vesk_format_r16_sscaled:
    case vesk_format_r16g16_uscaled: case vesk_format_r16g16_sscaled:
    case vesk_format_r16g16b16_uscaled: case vesk_format_r16g16b16_sscaled:
    case vesk_format_r16g16b16a16_uscaled: case vesk_format_r16g16b16a16_sscaled:
        return 0;
    default:
        return format >= 1 && format <= vesk_format_astc_12x12_srgb_block ? format : 0;
    }
}
