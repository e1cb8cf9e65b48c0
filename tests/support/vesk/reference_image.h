// Reference images for GPU tests: binary PPM files beside the tests, compared with what was drawn
// within a tolerance, and rewritten on purpose when VESK_UPDATE_REFERENCE_IMAGES=1 is set:
//
//   std::vector<uint32_t> reference = test_kit::reference_pixels(path, pixels, width, height);
//   EXPECT_LE(test_kit::pixels_off_kept(path, pixels, reference, width, height, tolerance, allowance), allowance);
//
// Pixels are RGBA bytes in a u32 (red lowest), row by row; a PPM keeps no alpha.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace test_kit {

constexpr const char* kUpdateReferenceVariable = "VESK_UPDATE_REFERENCE_IMAGES";

// Binary PPM: "P6", width, height, 255, then RGB bytes row by row.
inline void write_ppm(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (size_t i = 0; i < (size_t)width * height && i < pixels.size(); ++i) {
        uint32_t value = pixels[i];
        char rgb[3] = {(char)(value & 0xFF), (char)(value >> 8 & 0xFF), (char)(value >> 16 & 0xFF)};
        out.write(rgb, 3);
    }
}

// The file's pixels as opaque RGBA; empty when the file is missing or not a PPM of that size.
inline std::vector<uint32_t> read_ppm(const std::string& path, uint32_t width, uint32_t height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint32_t file_width = 0, file_height = 0, maximum = 0;
    in >> magic >> file_width >> file_height >> maximum;
    in.get();
    if (!in || magic != "P6" || file_width != width || file_height != height || maximum != 255) return {};
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < (size_t)width * height; ++i) {
        unsigned char rgb[3];
        if (!in.read((char*)rgb, 3)) return {};
        pixels.push_back(rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFFu << 24);
    }
    return pixels;
}

// The largest difference of one channel between two pixels.
inline int channel_difference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) largest = std::max(largest, abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
    return largest;
}

// The colour channels only (a PPM keeps no alpha).
inline int rgb_difference(uint32_t a, uint32_t b) { return channel_difference(a | 0xFF000000u, b | 0xFF000000u); }

// Pixels whose colour differs from the reference by more than tolerance in some channel (every
// pixel when the sizes differ).
inline size_t pixels_off(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& reference, int tolerance) {
    if (pixels.size() != reference.size()) return std::max(pixels.size(), reference.size());
    size_t off = 0;
    for (size_t i = 0; i < pixels.size(); ++i) off += rgb_difference(pixels[i], reference[i]) > tolerance ? 1 : 0;
    return off;
}

// The reference at path, first rewritten from pixels when VESK_UPDATE_REFERENCE_IMAGES is set to
// something other than 0.
inline std::vector<uint32_t> reference_pixels(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width,
                                              uint32_t height) {
    const char* update = getenv(kUpdateReferenceVariable);
    if (update && update[0] && update[0] != '0') {
        write_ppm(path, pixels, width, height);
        printf("Wrote the reference image %s\n", path.c_str());
    }
    return read_ppm(path, width, height);
}

// Where a drawn image that missed its reference is kept for a look: VESK_FAILED_IMAGE_DIR, else the
// temporary folder.
inline std::string failed_image_path(const std::string& reference_path) {
    const char* folder = getenv("VESK_FAILED_IMAGE_DIR");
    if (!folder || !folder[0]) folder = getenv("TMPDIR");
    const size_t slash = reference_path.find_last_of('/');
    const std::string name = slash == std::string::npos ? reference_path : reference_path.substr(slash + 1);
    return std::string(folder && folder[0] ? folder : "/tmp") + "/failed_" + name;
}

// Pixels off `reference` (read from path by reference_pixels); when more than allowance are off,
// the drawn image is written beside the failed run's other files and its path printed, so a rare
// mismatch leaves something to look at.
inline size_t pixels_off_kept(const std::string& path, const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& reference,
                              uint32_t width, uint32_t height, int tolerance, size_t allowance) {
    const size_t off = pixels_off(pixels, reference, tolerance);
    if (off > allowance) {
        const std::string kept = failed_image_path(path);
        write_ppm(kept, pixels, width, height);
        printf("%zu pixels off %s; the drawn image is kept at %s\n", off, path.c_str(), kept.c_str());
    }
    return off;
}

} // namespace test_kit
