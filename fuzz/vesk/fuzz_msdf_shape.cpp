// MSDF generation from arbitrary outlines: any mix of moves, lines, quadratic and cubic curves with any
// coordinates, box, scale, border and range must generate or fail cleanly, never crash or leak.
//
// Input: a 12-byte header (scale byte, range byte, border byte, one spare byte, the box as four
// little-endian i16: x0, y0, x1, y1), then 13-byte vertices (kind byte, then x, y, cx, cy, cx1, cy1 as
// little-endian i16). Requests whose bitmap would exceed 48 pixels a side are skipped to keep runs fast.

#include <stddef.h>
#include <stdint.h>

#include <math.h>

#include <vector>

#include "assets/msdf_generator.h"

namespace {

constexpr size_t kHeaderBytes = 12, kVertexBytes = 13, kMaxVertices = 48;
constexpr double kMaxSide = 48.0;

int16_t read_i16(const uint8_t* p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    const float scale = (data[0] + 1) / 64.0f;  // 1/64 to 4 pixels per unit
    const float range = data[1] / 32.0f;  // 0 (refused) to about 8 pixels
    const uint32_t border = data[2] % 16;
    const vesk__msdf_box_t box = {read_i16(data + 4), read_i16(data + 6), read_i16(data + 8), read_i16(data + 10)};
    if (((double)box.x1 - box.x0) * scale + 2 * border > kMaxSide) return 0;
    if (((double)box.y1 - box.y0) * scale + 2 * border > kMaxSide) return 0;

    std::vector<stbtt_vertex> vertices;
    for (size_t at = kHeaderBytes; at + kVertexBytes <= size && vertices.size() < kMaxVertices; at += kVertexBytes) {
        stbtt_vertex v = {};
        v.type = data[at] % 5;  // 0 (unknown), move, line, quadratic, cubic
        v.x = read_i16(data + at + 1), v.y = read_i16(data + at + 3);
        v.cx = read_i16(data + at + 5), v.cy = read_i16(data + at + 7);
        v.cx1 = read_i16(data + at + 9), v.cy1 = read_i16(data + at + 11);
        vertices.push_back(v);
    }
    vesk__msdf_bitmap_t bitmap;
    if (vesk__msdf_gen_shape(&bitmap, vertices.data(), (int)vertices.size(), box, border, scale, range, nullptr)) {
        if (!bitmap.pixels || bitmap.width == 0 || bitmap.height == 0) __builtin_trap();
        volatile uint8_t last = bitmap.pixels[(size_t)bitmap.width * bitmap.height * 4 - 1];
        (void)last;
    }
    vesk__msdf_free_bitmap(&bitmap, nullptr);
    return 0;
}
