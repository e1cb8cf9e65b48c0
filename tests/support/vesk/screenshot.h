// A screenshot of a whole X display taken with xwd (run with an argument vector) and decoded:
//
//   test_kit::screenshot shot;
//   ASSERT_TRUE(test_kit::take_screenshot(display.name, path, &shot)); ... shot.at(x, y) is 0xRRGGBB
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace test_kit {

// A screenshot of the whole display, read from xwd's output: pixels as 0xRRGGBB.
struct screenshot {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[(size_t)y * width + x] & 0xFFFFFFu; }
};

inline uint32_t big_endian(const unsigned char* bytes) { return (uint32_t)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]; }

// Runs xwd (with an argument vector) on the test's display and decodes its file: a 100-byte header of
// big-endian words, the window name, ncolors 12-byte colour entries, then the rows of pixels.
// The file is the path with the process id added (test programs run side by side, each with its own
// display, and must not read each other's screenshots) and is removed once read.
inline bool take_screenshot(const std::string& display, const std::string& path, screenshot* shot) {
    const std::string file_path = path + "." + std::to_string(getpid());
    const char* argv[] = {"xwd", "-root", "-silent", "-display", display.c_str(), "-out", file_path.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, (char* const*)argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "xwd ended with status " << status;
        return false;
    }
    std::ifstream file(file_path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    unlink(file_path.c_str());
    if (data.size() < 100) return false;
    uint32_t header_size = big_endian(&data[0]);
    uint32_t width = big_endian(&data[16]), height = big_endian(&data[20]);
    uint32_t byte_order = big_endian(&data[28]);
    uint32_t bits_per_pixel = big_endian(&data[44]);
    uint32_t bytes_per_line = big_endian(&data[48]);
    uint32_t colours = big_endian(&data[76]);
    size_t start = header_size + (size_t)colours * 12;
    uint32_t bytes_per_pixel = bits_per_pixel / 8; // Xvfb's depth-24 screen: 3, packed
    if (bits_per_pixel < 24 || bytes_per_line < width * bytes_per_pixel || data.size() < start + (size_t)bytes_per_line * height) {
        ADD_FAILURE() << "unexpected xwd file: " << bits_per_pixel << " bits per pixel, " << data.size() << " bytes";
        return false;
    }
    shot->width = width;
    shot->height = height;
    shot->pixels.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &data[start + (size_t)y * bytes_per_line + x * bytes_per_pixel];
            uint32_t value = 0;
            for (uint32_t b = 0; b < bytes_per_pixel; ++b) { // byte order 0: least significant byte first
                value |= (uint32_t)p[byte_order ? b : bytes_per_pixel - 1 - b] << (8 * (bytes_per_pixel - 1 - b));
            }
            shot->pixels[(size_t)y * width + x] = value;
        }
    }
    return true;
}

} // namespace test_kit
