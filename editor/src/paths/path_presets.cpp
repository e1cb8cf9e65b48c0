// Preset paths: fifteen built-in shapes a designer can start a path from (their menu labels are
// in the interface's name tables). Each table is made once,
// on first use, and read only after that; closed shapes repeat their first nodes at the end so the
// curve runs round without a seam.
#include <math.h>
#include <string.h>

#include <vector>

#include "paths/paths.h"

namespace vyr_editor {

// Computes the preset shapes from formulas over the node index and copies a chosen one into a
// path. InitialisePath asks PathPresetTable for a table; the first such call has make_table build
// all of them, with close_table joining the ends of most closed shapes. The counts here size the
// tables, while many divisors and end indexes in make_table are written out to match them, so a
// changed count needs its formula changed too.
const uint32_t kPathPresetNodeCounts[vyr_path_preset_count] = {32, 32, 34, 34, 32, 64, 48, 51, 64, 96, 98, 68, 66, 92, 33};

namespace {

constexpr float kTau = 6.28318530717958647692f;

// Closes a table: its last `repeat` nodes copy its first ones.
void close_table(std::vector<vyr_vec3_t>* nodes, uint32_t repeat) {
    // Needs repeat no larger than the table. With 34 nodes and a repeat of 3, nodes 31, 32 and 33
    // take the positions of 0, 1 and 2.
    const size_t n = nodes->size();
    for (uint32_t i = 0; i < repeat; i++) (*nodes)[n - repeat + i] = (*nodes)[i];
}

std::vector<vyr_vec3_t> make_table(int32_t preset) {
    const uint32_t n = kPathPresetNodeCounts[preset];
    std::vector<vyr_vec3_t> t(n);
    for (uint32_t i = 0; i < n; i++) {
        const float f = (float)i;
        vyr_vec3_t& p = t[i];
        switch (preset) {
        case vyr_path_preset_vertical_line: p = {0, 0.25f * f, 0}; break;
        case vyr_path_preset_horizontal_line: p = {0.25f * f, 0, 0}; break;
        case vyr_path_preset_ring: {
            // Node 31 completes the turn and lands on node 0 again, so 31 nodes are distinct and
            // close_table overwrites the last three.
            const float a = kTau * f / 31.0f;
            p = {0, 2.46f * sinf(a), 2.46f - 2.46f * cosf(a)};
            break;
        }
        case vyr_path_preset_flat_ring: {
            const float a = kTau * f / 31.0f;
            p = {2.46f * sinf(a), 0.535f - 0.035f * cosf(a), 2.51f - 2.46f * cosf(a)};
            break;
        }
        case vyr_path_preset_spiral: {
            // Two full turns, 720 degrees, spread over 31 steps while the height climbs from 0 to
            // 8.
            const float a = f * 720.0f / 31.0f * (kTau / 360.0f);
            p = {2.0f * cosf(a), 8.0f * f / 31.0f, 2.0f * sinf(a)};
            break;
        }
        case vyr_path_preset_spiral_sphere: {
            // The radius swells from 0 to 4 at mid-height and shrinks back to 0 over five turns.
            // In floats the sine of half a turn is not exactly 0, hence the pinned ends below.
            const float s = f / 63.0f, r = 4.0f * sinf(0.5f * kTau * s), a = 5.0f * kTau * s;
            p = {r * sinf(a), 8.0f * s, r * cosf(a)};
            if (i == 0 || i == 63) p = {0, 8.0f * s, 0}; // both ends on the Y axis
            break;
        }
        case vyr_path_preset_whirlpool: {
            // The fourth power keeps the funnel narrow for long: the radius is 0.4 at the start,
            // about 1.06 halfway and 10.98 at the end. The last node is set without sine and
            // cosine, so rounding cannot push it off z = 0.
            const float s = f / 47.0f, r = 0.4f + 10.58f * s * s * s * s, a = 4.0f * kTau * s;
            p = {i == 47 ? r : r * cosf(a), 8.0f * s, i == 47 ? 0.0f : r * sinf(a)};
            break;
        }
        case vyr_path_preset_triangle: {
            // Round the triangle of side 4 a quarter at a time: (-2, 0) to (2, 0) to (0, 3.464) and back.
            const float d = fmodf(0.25f * f, 12.0f);
            // s is the fraction along the current side. Node 20 has d = 5, so side 1 and s = 0.25,
            // which gives z = 1.5 and y = 0.866. The first corner is listed again as the fourth so
            // that side + 1 stays in range on the last side.
            const float s = fmodf(d, 4.0f) / 4.0f;
            const float corners[4][2] = {{-2, 0}, {2, 0}, {0, 3.464f}, {-2, 0}};
            const int side = (int)(d / 4.0f);
            p = {2.0f, corners[side][1] + (corners[side + 1][1] - corners[side][1]) * s, corners[side][0] + (corners[side + 1][0] - corners[side][0]) * s};
            break;
        }
        case vyr_path_preset_loop: {
            // The angle stays at 0 until s = 0.375, makes one turn by 0.625 and then holds, so the
            // path runs straight, circles once and runs straight again. At s = 0.5 it is at the
            // top, y = 2.46.
            const float s = f / 63.0f, a = kTau * fminf(fmaxf((s - 0.375f) / 0.25f, 0.0f), 1.0f);
            p = {7.99f * s - 1.23f * sinf(a), 1.23f * (1.0f - cosf(a)), 0};
            break;
        }
        case vyr_path_preset_whispy_loop: {
            const float s = f / 95.0f, a = kTau * fminf(fmaxf((s - 0.5f) / 0.2f, 0.0f), 1.0f);
            p = {-17.3f + 27.4f * s - 1.5f * sinf(a), 0.8f * sinf(3.0f * kTau * s) + 1.5f * (1.0f - cosf(a)), 0};
            break;
        }
        case vyr_path_preset_whispy_loops: {
            // x gains 21.8 over the path while the sine term pulls it back at a rate of at most
            // about 15.1, so x never reverses and the two turns show as humps.
            const float s = f / 97.0f, a = 4.0f * kTau * s;
            p = {-7.5f + 21.8f * s - 1.2f * sinf(a), 1.2f * (1.0f - cosf(a)) + 0.5f * sinf(kTau * s), 0};
            break;
        }
        case vyr_path_preset_infinity_loop1:
        case vyr_path_preset_infinity_loop2: {
            // The last three nodes are left out of the turn because close_table replaces them with
            // the first three.
            const uint32_t distinct = n - 3;
            const float a = kTau * f / (float)distinct;
            const float w = preset == vyr_path_preset_infinity_loop1 ? 4.0f : 3.6f;
            p = {0, 1.2f * sinf(2.0f * a), w * sinf(a)};
            break;
        }
        case vyr_path_preset_fly_path: {
            const float a = kTau * f / 89.0f;
            p = {14.0f * sinf(a), 1.5f * sinf(3.0f * a), 8.5f * sinf(2.0f * a)};
            break;
        }
        case vyr_path_preset_meander: {
            const float s = f / 32.0f;
            // Two waves push x and z in opposite directions about a straight diagonal. The ends
            // are forced to 0 so they sit exactly on it.
            const float wobble = (i == 0 || i == 32) ? 0.0f : sinf(2.0f * kTau * s);
            p = {-1.13f + 9.98f * s + 0.8f * wobble, 0.89f + 4.38f * s, -0.57f + 9.38f * s - 0.8f * wobble};
            break;
        }
        default: break;
        }
    }
    switch (preset) {
    case vyr_path_preset_ring:
    case vyr_path_preset_flat_ring:
    case vyr_path_preset_infinity_loop1:
    case vyr_path_preset_infinity_loop2:
    case vyr_path_preset_fly_path: close_table(&t, 3); break;
    case vyr_path_preset_triangle: t[49] = t[1], t[50] = t[2], t[48] = t[0]; break;
    default: break;
    }
    return t;
}

} // namespace

const std::vector<vyr_vec3_t>& PathPresetTable(int32_t preset) {
    static std::vector<vyr_vec3_t> tables[vyr_path_preset_count];
    static bool made = false;
    if (!made) {
        for (int32_t i = 0; i < vyr_path_preset_count; i++) tables[i] = make_table(i);
        made = true;
    }
    // An index outside the presets gets this empty table, which InitialisePath takes to mean no
    // preset.
    static const std::vector<vyr_vec3_t> none;
    return preset >= 0 && preset < vyr_path_preset_count ? tables[preset] : none;
}

// Fills the path from a preset, whose own count then overrides node_count: asking for 10 nodes
// with a 32-node preset gives 32. Without a preset it makes node_count nodes at the origin, a
// negative count giving none.
void InitialisePath(vyr_emitter_path_s* path, int32_t node_count, int32_t preset) {
    if (!path) return;
    const std::vector<vyr_vec3_t>& table = PathPresetTable(preset);
    uint32_t n = table.empty() ? (uint32_t)(node_count < 0 ? 0 : node_count) : (uint32_t)table.size();
    // The cap applies to presets too, so a table longer than the limit would lose its tail.
    if (n > kMaxPathControlPoints) n = kMaxPathControlPoints;
    path->points.resize(n);
    for (uint32_t i = 0; i < n; i++) path->points.data[i] = table.empty() ? vyr_vec3_t{} : table[i];
    // The node-count setting always matches the control points, the preset's own count included.
    path->editor_node_count = n;
}

} // namespace vyr_editor
