// Double-precision reference maths for the renderer's maths tests: matrices written row by row as
// on paper, so expected values come from the textbook formulas and never from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <math.h>

#include "vesk/vesk.h"

namespace test_kit {

// A 4x4 matrix as rows: m[row][column].
struct dmat4 {
    double m[4][4] = {};
};

struct dvec3 {
    double x = 0, y = 0, z = 0;
};

inline dvec3 sub(dvec3 a, dvec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline dvec3 add(dvec3 a, dvec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline dvec3 scale(dvec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(dvec3 a, dvec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline dvec3 cross(dvec3 a, dvec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline dvec3 normalise(dvec3 a) { return scale(a, 1.0 / sqrt(dot(a, a))); }

// Element (row, column) of a renderer matrix, read by the documented layout: column c is v[c].
inline float element(const vesk_matrix4& m, int row, int column) {
    const vesk_vec4& c = m.v[column];
    switch (row) {
        case 0: return c.x;
        case 1: return c.y;
        case 2: return c.z;
        default: return c.w;
    }
}

inline dmat4 to_rows(const vesk_matrix4& m) {
    dmat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = element(m, r, c);
    return out;
}

inline vesk_matrix4 from_rows(const double rows[4][4]) {
    vesk_matrix4 out;
    for (int c = 0; c < 4; ++c)
        out.v[c] = {(float)rows[0][c], (float)rows[1][c], (float)rows[2][c], (float)rows[3][c]};
    return out;
}

inline dmat4 multiply(const dmat4& a, const dmat4& b) {
    dmat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

// a × (x, y, z, w) as a column vector; out receives four values.
inline void apply(const dmat4& a, const double in[4], double out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = a.m[r][0] * in[0] + a.m[r][1] * in[1] + a.m[r][2] * in[2] + a.m[r][3] * in[3];
}

inline void expect_matrix_near(const vesk_matrix4& actual, const dmat4& expected, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(element(actual, r, c), expected.m[r][c], tolerance) << "element (" << r << ", " << c << ")";
}

inline void expect_vec3_near(vesk_vec3 actual, dvec3 expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The right-handed look-at view, as rows: the camera basis s (right), u (up) and −f (back) and the
// translation that takes the eye to the origin.
inline dmat4 reference_look_at(dvec3 eye, dvec3 center, dvec3 up) {
    dvec3 f = normalise(sub(center, eye));
    dvec3 s = normalise(cross(f, up));
    dvec3 u = cross(s, f);
    dmat4 v;
    double rows[3][3] = {{s.x, s.y, s.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
    dvec3 axes[3] = {s, u, scale(f, -1.0)};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) v.m[r][c] = rows[r][c];
        v.m[r][3] = -dot(axes[r], eye);
    }
    v.m[3][3] = 1.0;
    return v;
}

// Perspective with depth 0..1: eye depth −near maps to 0 and −far to 1.
inline dmat4 reference_perspective(double fovy, double aspect, double near_plane, double far_plane) {
    double h = tan(fovy / 2.0);
    dmat4 p;
    p.m[0][0] = 1.0 / (aspect * h);
    p.m[1][1] = 1.0 / h;
    p.m[2][2] = far_plane / (near_plane - far_plane);
    p.m[2][3] = -near_plane * far_plane / (far_plane - near_plane);
    p.m[3][2] = -1.0;
    return p;
}

}  // namespace test_kit
