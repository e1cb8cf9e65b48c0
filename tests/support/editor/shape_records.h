// Small shape inputs for the editor's shape tests: a particle library shape record as a library
// file gives it, and the PNG file of a plain image.
//
//   vyr_image_data_s record = test_kit::ShapeRecord(vyr_image_format_rgba_png, 64, 64, 4);
//   std::string png = test_kit::PngBytes(8, 8, 200);
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "vyrelight.h"

namespace test_kit {

// A zeroed shape record with the format, frame size, frame count and key given.
inline vyr_image_data_s ShapeRecord(uint32_t format, float width, float height, float frames, uint64_t key = 0) {
    vyr_image_data_s record;
    memset((void*)&record, 0, sizeof(record));
    record.format = format;
    record.width = width;
    record.height = height;
    record.frame_count = frames;
    record.image_hash = key;
    return record;
}

// The PNG file of a width x height RGBA image whose every byte is `value`.
inline std::string PngBytes(uint32_t width, uint32_t height, uint8_t value) {
    std::vector<uint8_t> rgba((size_t)width * height * 4, value);
    std::string bytes;
    stbi_write_png_to_func([](void* context, void* data, int size) { ((std::string*)context)->append((const char*)data, (size_t)size); },
                           &bytes, (int)width, (int)height, 4, rgba.data(), (int)width * 4);
    return bytes;
}

} // namespace test_kit
