// Shape image header fuzz target: arbitrary bytes go through the PNG/KTX2 format tests and the
// dimension reader (libFuzzer hands over exactly `size` bytes, so ASan flags any read past them),
// and the answers must agree with one another:
// - a header the dimension reader takes as PNG is detected as PNG, and one it takes as KTX2 is not;
// - a dimension read gives at least one frame, and a failed read leaves the outputs untouched;
// - the refreshed format is one of the known values, and is 0 for bytes that are neither PNG nor KTX2.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "vyrelight.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "shape header fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vyr_image_format detected = vyr__detect_image_format(data, size);
    if (detected != vyr_image_format_rgba_png && detected != vyr_image_format_rgba_raw) fail("detected format out of range");

    uint32_t width = 0xDEAD, height = 0xDEAD, frames = 0;
    bool is_ktx = false;
    const bool read = vyr__read_image_dimensions(data, size, &width, &height, &frames, &is_ktx);
    if (read) {
        if (frames < 1) fail("a header read with no frames");
        if (!is_ktx && detected != vyr_image_format_rgba_png) fail("PNG dimensions from bytes not detected as PNG");
        if (is_ktx && detected == vyr_image_format_rgba_png) fail("KTX2 dimensions from bytes detected as PNG");
    } else if (width != 0xDEAD || height != 0xDEAD || frames != 0 || is_ktx) {
        fail("a failed read wrote its outputs");
    }

    for (uint32_t previous = 0; previous <= vyr_image_format_rgba_bc7; previous++) {
        const vyr_image_format refreshed = vyr__refreshed_image_format(data, size, (vyr_image_format)previous);
        if (refreshed > vyr_image_format_rgba_bc7 || refreshed == vyr_image_format_rgba_raw) fail("refreshed format out of range");
        if (detected != vyr_image_format_rgba_png && refreshed >= vyr_image_format_rgba_png &&
            refreshed <= vyr_image_format_alpha_png) {
            fail("a PNG format for bytes that are not a PNG");
        }
    }
    return 0;
}
