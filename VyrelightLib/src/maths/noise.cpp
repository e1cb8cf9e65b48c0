// Scalar forms of the noise functions: one point at a time, written straight from the algorithms and
// evaluated with the same float operations in the same order as the 4-wide forms in noise.h, so
// the two agree bit for bit.

#include "maths/noise.h"

#include <math.h>
#include <string.h>

namespace {

// Branch-free helpers: the hash bits are random, so branches on them would be mispredicted half
// the time.
uint32_t float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

float bits_float(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

float select(bool condition, float a, float b) { // condition ? a : b
    const uint32_t mask = 0u - (uint32_t)condition;
    return bits_float((float_bits(a) & mask) | (float_bits(b) & ~mask));
}

// The improved-noise gradient of hash h at offset d: its value g . d and its vector g.
struct gradient_t {
    float dot;
    float gx, gy, gz;
};

gradient_t hash_gradient(uint32_t h, float x, float y, float z) {
    const bool u_is_x = (h & 8) == 0;
    const bool v_is_y = (h & 12) == 0;
    const bool v_is_x = (h & 13) == 12;
    const float u = select(u_is_x, x, y);
    const float v = select(v_is_y, y, select(v_is_x, x, z));
    const uint32_t sign_u = h << 31;               // bit 0: negate u
    const uint32_t sign_v = (h << 30) & 0x80000000u; // bit 1: negate v
    const float su = bits_float(float_bits(1.0f) ^ sign_u);
    const float sv = bits_float(float_bits(1.0f) ^ sign_v);
    gradient_t g;
    g.dot = bits_float(float_bits(u) ^ sign_u) + bits_float(float_bits(v) ^ sign_v);
    g.gx = select(u_is_x, su, select(v_is_x, sv, 0.0f));
    g.gy = select(!u_is_x, su, select(v_is_y, sv, 0.0f));
    g.gz = select(!v_is_x & !v_is_y, sv, 0.0f);
    return g;
}

struct corner_t {
    float dx, dy, dz;
    float r; // max(0, 0.5 - |d|^2)
    gradient_t g;
};

// The four corners of the simplex holding (x, y, z).
void simplex_cell(float x, float y, float z, corner_t corners[4]) {
    const float s = ((x + y) + z) * VYR_SIMPLEX_SKEW;
    const float fi = floorf(x + s);
    const float fj = floorf(y + s);
    const float fk = floorf(z + s);
    const float t = ((fi + fj) + fk) * VYR_SIMPLEX_UNSKEW;
    const float x0 = x - (fi - t);
    const float y0 = y - (fj - t);
    const float z0 = z - (fk - t);

    // Corner steps: ties go to x before y before z.
    const int32_t i1 = (x0 >= y0) & (x0 >= z0);
    const int32_t j1 = (y0 >= z0) & (y0 > x0);
    const int32_t k1 = (z0 > y0) & (z0 > x0);
    const int32_t i2 = (x0 >= y0) | (x0 >= z0);
    const int32_t j2 = (y0 >= z0) | (y0 > x0);
    const int32_t k2 = (z0 > y0) | (z0 > x0);

    const int32_t i = vyr__noise_trunc(fi);
    const int32_t j = vyr__noise_trunc(fj);
    const int32_t k = vyr__noise_trunc(fk);
    // Lattice sums wrap like the hash arithmetic does.
    auto add = [](int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); };
    const uint32_t hashes[4] = {
        vyr__noise_lattice_hash(i, j, k),
        vyr__noise_lattice_hash(add(i, i1), add(j, j1), add(k, k1)),
        vyr__noise_lattice_hash(add(i, i2), add(j, j2), add(k, k2)),
        vyr__noise_lattice_hash(add(i, 1), add(j, 1), add(k, 1)),
    };
    const float offsets[4][3] = {
        {x0, y0, z0},
        {(x0 - (float)i1) + VYR_SIMPLEX_UNSKEW, (y0 - (float)j1) + VYR_SIMPLEX_UNSKEW,
         (z0 - (float)k1) + VYR_SIMPLEX_UNSKEW},
        {(x0 - (float)i2) + VYR_SIMPLEX_UNSKEW2, (y0 - (float)j2) + VYR_SIMPLEX_UNSKEW2,
         (z0 - (float)k2) + VYR_SIMPLEX_UNSKEW2},
        {x0 - 0.5f, y0 - 0.5f, z0 - 0.5f},
    };
    for (int c = 0; c < 4; ++c) {
        corner_t& corner = corners[c];
        corner.dx = offsets[c][0];
        corner.dy = offsets[c][1];
        corner.dz = offsets[c][2];
        const float r = 0.5f - ((corner.dx * corner.dx + corner.dy * corner.dy) + corner.dz * corner.dz);
        corner.r = r > 0.0f ? r : 0.0f; // a NaN offset gives 0
        corner.g = hash_gradient(hashes[c], corner.dx, corner.dy, corner.dz);
    }
}

// The three 10-bit fields of a hash as values: field * 0.0019569471 - 1.
void hash_fields(uint32_t h, float out[3]) {
    out[0] = (float)((h >> 20) & 1023u) * VYR_NOISE_FIELD_SCALE - 1.0f;
    out[1] = (float)((h >> 10) & 1023u) * VYR_NOISE_FIELD_SCALE - 1.0f;
    out[2] = (float)(h & 1023u) * VYR_NOISE_FIELD_SCALE - 1.0f;
}

float blend(float a, float b, float w) {
    return a + w * (b - a);
}

} // namespace

float vyr__simplex_noise_3d(float x, float y, float z) {
    corner_t corners[4];
    simplex_cell(x, y, z, corners);
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c) {
        const float r2 = corners[c].r * corners[c].r;
        const float n = (r2 * r2) * corners[c].g.dot;
        sum = c == 0 ? n : sum + n;
    }
    return sum * VYR_SIMPLEX_SCALE;
}

void vyr__simplex_noise_3d_gradient(float x, float y, float z, float* gradient_x, float* gradient_y,
                                    float* gradient_z) {
    corner_t corners[4];
    simplex_cell(x, y, z, corners);
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    for (int c = 0; c < 4; ++c) {
        const corner_t& k = corners[c];
        const float r2 = k.r * k.r;
        const float r3 = r2 * k.r;
        const float r4 = r2 * r2;
        const float a = (-8.0f * r3) * k.g.dot;
        const float cx = a * k.dx + r4 * k.g.gx;
        const float cy = a * k.dy + r4 * k.g.gy;
        const float cz = a * k.dz + r4 * k.g.gz;
        if (c == 0) {
            gx = cx, gy = cy, gz = cz;
        } else {
            gx += cx, gy += cy, gz += cz;
        }
    }
    *gradient_x = gx;
    *gradient_y = gy;
    *gradient_z = gz;
}

void vyr__curl_noise_3d(float x, float y, float z, float offset, float* curl_x, float* curl_y, float* curl_z) {
    const float shift1 = 100.0f + offset;
    const float shift2 = 200.0f + offset;
    float g0[3], g1[3], g2[3];
    vyr__simplex_noise_3d_gradient(x, y, z, &g0[0], &g0[1], &g0[2]);
    vyr__simplex_noise_3d_gradient(x + shift1, y + shift1, z + shift1, &g1[0], &g1[1], &g1[2]);
    vyr__simplex_noise_3d_gradient(x + shift2, y + shift2, z + shift2, &g2[0], &g2[1], &g2[2]);
    *curl_x = g2[1] - g1[2];
    *curl_y = g0[2] - g2[0];
    *curl_z = g1[0] - g0[1];
}

float vyr__value_noise_3d(float x, float y, float z, float* first, float* second, float* third) {
    const float fi = floorf(x);
    const float fj = floorf(y);
    const float fk = floorf(z);
    const float wx = vyr__ease_smoothstep(x - fi);
    const float wy = vyr__ease_smoothstep(y - fj);
    const float wz = vyr__ease_smoothstep(z - fk);
    const int32_t i = vyr__noise_trunc(fi);
    const int32_t j = vyr__noise_trunc(fj);
    const int32_t k = vyr__noise_trunc(fk);

    // values[corner][field]; corner c has steps (c & 1, c >> 1 & 1, c >> 2 & 1).
    float values[8][3];
    for (uint32_t c = 0; c < 8; ++c) {
        const uint32_t h = vyr__noise_lattice_hash((int32_t)((uint32_t)i + (c & 1)), (int32_t)((uint32_t)j + ((c >> 1) & 1)),
                                                   (int32_t)((uint32_t)k + ((c >> 2) & 1)));
        hash_fields(h, values[c]);
    }
    float result[3];
    for (int f = 0; f < 3; ++f) {
        const float x00 = blend(values[0][f], values[1][f], wx);
        const float x10 = blend(values[2][f], values[3][f], wx);
        const float x01 = blend(values[4][f], values[5][f], wx);
        const float x11 = blend(values[6][f], values[7][f], wx);
        result[f] = blend(blend(x00, x10, wy), blend(x01, x11, wy), wz);
    }
    *first = result[0];
    *second = result[1];
    *third = result[2];
    return result[2];
}
