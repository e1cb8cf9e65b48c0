// What the bytes of a shape image say about themselves: PNG or not, the format a replacement image
// takes (from the PNG colour type or the KTX2 Vulkan format), and the pixel size in the header.
// Every test checks the byte count first; nothing is read at or past `size`.

#include <string.h>

#include "vyrelight.h"

static const uint8_t vyr__png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
static const uint8_t vyr__ktx2_identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Header offsets.
#define VYR_PNG_WIDTH_OFFSET 16      // IHDR width, big-endian
#define VYR_PNG_HEIGHT_OFFSET 20     // IHDR height, big-endian
#define VYR_PNG_COLOR_TYPE_OFFSET 25 // IHDR colour type
#define VYR_KTX2_FORMAT_OFFSET 12    // vkFormat
#define VYR_KTX2_WIDTH_OFFSET 20     // pixelWidth
#define VYR_KTX2_HEIGHT_OFFSET 24    // pixelHeight
#define VYR_KTX2_LAYERS_OFFSET 32    // layerCount

static uint32_t vyr__read_u32_be(const uint8_t* bytes) {
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | (uint32_t)bytes[3];
}

static uint32_t vyr__read_u32_le(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

// The bytes are at least `needed` long and begin with the PNG signature.
static bool vyr__is_png(const uint8_t* bytes, uint64_t size, uint64_t needed) {
    return bytes && size >= needed && size >= sizeof(vyr__png_signature) &&
           memcmp(bytes, vyr__png_signature, sizeof(vyr__png_signature)) == 0;
}

// The bytes are at least `needed` long and begin with the KTX2 identifier.
static bool vyr__is_ktx2(const uint8_t* bytes, uint64_t size, uint64_t needed) {
    return bytes && size >= needed && size >= sizeof(vyr__ktx2_identifier) &&
           memcmp(bytes, vyr__ktx2_identifier, sizeof(vyr__ktx2_identifier)) == 0;
}

vyr_image_format vyr__detect_image_format(const void* data, uint64_t size) {
    return vyr__is_png((const uint8_t*)data, size, 8) ? vyr_image_format_rgba_png : vyr_image_format_rgba_raw;
}

vyr_image_format vyr__refreshed_image_format(const void* data, uint64_t size, vyr_image_format previous) {
    const uint8_t* bytes = (const uint8_t*)data;
    const bool alpha_kind = previous == vyr_image_format_alpha_png || previous == vyr_image_format_alpha_bc4;
    if (vyr__is_png(bytes, size, VYR_PNG_COLOR_TYPE_OFFSET + 1)) {
        switch (bytes[VYR_PNG_COLOR_TYPE_OFFSET]) {
        case 0: return alpha_kind ? vyr_image_format_alpha_png : vyr_image_format_luminance_png; // grey
        case 4: return vyr_image_format_luminance_alpha_png;                                    // grey and alpha
        default: return vyr_image_format_rgba_png;
        }
    }
    if (!vyr__is_ktx2(bytes, size, VYR_KTX2_FORMAT_OFFSET + 4)) return vyr_image_format_unknown;
    switch (vyr__read_u32_le(bytes + VYR_KTX2_FORMAT_OFFSET)) {
    case 139: // BC4 unsigned
    case 140: // BC4 signed
        return alpha_kind ? vyr_image_format_alpha_bc4 : vyr_image_format_luminance_bc4;
    case 141: // BC5 unsigned
    case 142: // BC5 signed
        return vyr_image_format_luminance_alpha_bc5;
    case 145: // BC7 unsigned
    case 146: // BC7 sRGB
        return vyr_image_format_rgba_bc7;
    default:
        return vyr_image_format_unknown;
    }
}

bool vyr__read_image_dimensions(const void* data, uint64_t size, uint32_t* width, uint32_t* height, uint32_t* frames, bool* is_ktx) {
    const uint8_t* bytes = (const uint8_t*)data;
    uint32_t w, h, f;
    bool ktx;
    if (vyr__is_png(bytes, size, VYR_PNG_HEIGHT_OFFSET + 4)) {
        w = vyr__read_u32_be(bytes + VYR_PNG_WIDTH_OFFSET);
        h = vyr__read_u32_be(bytes + VYR_PNG_HEIGHT_OFFSET);
        f = 1;
        ktx = false;
    } else if (vyr__is_ktx2(bytes, size, VYR_KTX2_LAYERS_OFFSET + 4)) {
        w = vyr__read_u32_le(bytes + VYR_KTX2_WIDTH_OFFSET);
        h = vyr__read_u32_le(bytes + VYR_KTX2_HEIGHT_OFFSET);
        f = vyr__read_u32_le(bytes + VYR_KTX2_LAYERS_OFFSET);
        if (f < 1) f = 1;
        ktx = true;
    } else {
        return false;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (frames) *frames = f;
    if (is_ktx) *is_ktx = ktx;
    return true;
}
