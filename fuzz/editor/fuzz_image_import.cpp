// Reads arbitrary bytes as an image file a designer imports as a shape (LoadSTBBitmapMemory: a PNG
// through the shape decoder's checks, other kinds through stb_image within the side limit). Checks
// that a bitmap it gives has sides within the shape limit and as many pixel bytes as its sides say
// (every byte is read, so AddressSanitizer sees any short block), and that nothing is left allocated.
#include <stdint.h>
#include <stdlib.h>

#include "shape_files/shape_files.h"
#include "shapes/shape_store.h"

using namespace vyr_editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    vesk_bitmap_t bitmap = LoadSTBBitmapMemory(data, (int)size);
    if (bitmap.data) {
        if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > kShapeMaxSide || bitmap.height > kShapeMaxSide) abort();
        if (bitmap.size != (uint64_t)bitmap.width * bitmap.height * 4 || bitmap.stride != bitmap.width * 4) abort();
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < bitmap.size; i++) sum = (uint8_t)(sum + bitmap.data[i]);
    }
    free(bitmap.data);
    return 0;
}
