// KTX textures: the bridge from the KTX 1 reader's format numbers to the formats the renderer uploads.
#pragma once

#include <stdint.h>

// The Vulkan format a KTX texture of reader format `format` is uploaded in: the same number for
// 1 to 184, except the scaled-integer formats, which no image can sample, and anything outside that
// range, which give 0 (not supported).
uint32_t vesk__convert_tktx_format(uint32_t format);
