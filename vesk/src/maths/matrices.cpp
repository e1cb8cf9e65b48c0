// 4x4 matrices: construction, products, transpose and inverse, axis rotations, the camera
// matrices (look-at, perspective and orthographic with depth 0..1) and frustum planes.
#include <math.h>
#include <string.h>
#include <smmintrin.h>

#include "vesk/vesk.h"

// The sixteen elements in memory order (column after column): element (r, c) is e[c * 4 + r].
struct matrix_elements {
    // Holding the elements as one plain float array lets a loop run over all sixteen and lets
    // formulas use the row and column indices of written mathematics.
    float e[16];
    // The row is the fast index: at(0, 3), the x translation of an affine matrix, is e[12], while
    // at(3, 0) is e[3].
    float at(int row, int column) const { return e[column * 4 + row]; }
    float& at(int row, int column) { return e[column * 4 + row]; }
};

static matrix_elements elements_of(const vesk_matrix4* m) {
    matrix_elements out;
    // Copies 64 bytes, so vesk_matrix4 must keep its four columns packed as sixteen consecutive
    // floats. The copy also avoids reading the matrix through a pointer of another type.
    memcpy(out.e, m, sizeof(out.e));
    return out;
}

static vesk_matrix4 matrix_from(const matrix_elements& elements) {
    vesk_matrix4 out;
    memcpy(&out, elements.e, sizeof(elements.e));
    return out;
}

// Reads four floats starting at x, which relies on x, y, z and w being adjacent and in that order.
// The unaligned load puts no 16-byte alignment demand on callers' matrices.
static __m128 load_column(const vesk_vec4& column) { return _mm_loadu_ps(&column.x); }

static vesk_vec4 store_column(__m128 column) {
    vesk_vec4 out;
    _mm_storeu_ps(&out.x, column);
    return out;
}

// m × v, summed column by column in order (x, then y, then z, then w).
static __m128 transform_column(const vesk_matrix4* m, __m128 v) {
    // Each shuffle spreads one component of v over all four lanes, so a whole column is scaled at
    // once. Float addition is not associative: regrouping these sums can change the last bits of a
    // result.
    __m128 sum = _mm_mul_ps(load_column(m->v[0]), _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
    sum = _mm_add_ps(sum, _mm_mul_ps(load_column(m->v[1]), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
    sum = _mm_add_ps(sum, _mm_mul_ps(load_column(m->v[2]), _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(sum, _mm_mul_ps(load_column(m->v[3]), _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))));
}

//-------------------------------------------------------------------------------------------------
// Construction and products
//-------------------------------------------------------------------------------------------------

vesk_matrix4 vesk_M4(float v) {
    // Starts from all zeros, so just the diagonal is set; v = 1 gives the identity.
    vesk_matrix4 out = {};
    out.v[0].x = v;
    out.v[1].y = v;
    out.v[2].z = v;
    out.v[3].w = v;
    return out;
}

vesk_matrix4 vesk_M4SetWithVecs(vesk_vec4 c0, vesk_vec4 c1, vesk_vec4 c2, vesk_vec4 c3) {
    vesk_matrix4 out;
    out.v[0] = c0;
    out.v[1] = c1;
    out.v[2] = c2;
    out.v[3] = c3;
    return out;
}

// Scales whole columns, which equals m × diag(s): the scaling acts on a vector before m does. The
// translation column is multiplied by s->w, so s->w = 1 keeps it unchanged.
vesk_matrix4 vesk_ScaleMatrix4x4(const vesk_matrix4* m, const vesk_vec4* s) {
    return vesk_M4SetWithVecs(vesk_ScaleVec4(m->v[0], s->x), vesk_ScaleVec4(m->v[1], s->y),
                              vesk_ScaleVec4(m->v[2], s->z), vesk_ScaleVec4(m->v[3], s->w));
}

// Unlike vesk_ScaleMatrix4x4, this multiplies all sixteen elements by the same factor, the bottom
// row included. A transformed point's w grows with its x, y and z, so a later divide by w cancels
// the factor.
vesk_matrix4 vesk_ScaleMatrix4(const vesk_matrix4* m, float s) {
    return vesk_M4SetWithVecs(vesk_ScaleVec4(m->v[0], s), vesk_ScaleVec4(m->v[1], s), vesk_ScaleVec4(m->v[2], s),
                              vesk_ScaleVec4(m->v[3], s));
}

// Gives a × b, each result column being a applied to that column of b. Transforming a vector by
// the product therefore applies b first, then a; swapping the arguments generally changes the
// result.
vesk_matrix4 vesk_MatrixTransform(const vesk_matrix4* a, const vesk_matrix4* b) {
    vesk_matrix4 out;
    for (int column = 0; column < 4; ++column)
        out.v[column] = store_column(transform_column(a, load_column(b->v[column])));
    return out;
}

// The vector arrives in registers: building it from its fields avoids a round trip through memory.
vesk_vec4 vesk_MatrixTransformVector(const vesk_matrix4* m, vesk_vec4 v) {
    // _mm_set_ps takes its highest lane first, so w leads the list to leave x in lane 0, matching
    // the layout load_column produces.
    return store_column(transform_column(m, _mm_set_ps(v.w, v.z, v.y, v.x)));
}

vesk_matrix4 vesk_TransposeMatrix4(const vesk_matrix4* m) {
    matrix_elements in = elements_of(m);
    matrix_elements out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) out.at(row, column) = in.at(column, row);
    return matrix_from(out);
}

// The adjugate over the determinant. The cofactors are built from the 2x2 determinants of rows 0-1
// (low) and of rows 2-3 (high), each indexed by its pair of columns. A singular matrix gives
// infinities or NaNs, which callers test for.
vesk_matrix4 vesk_Inverse(const vesk_matrix4* matrix) {
    matrix_elements m = elements_of(matrix);
    // The arguments pick columns: low(0, 1) is m00 * m11 - m10 * m01. Swapping them flips the
    // sign, so the pairs below are all taken in ascending order.
    auto low = [&](int c0, int c1) { return m.at(0, c0) * m.at(1, c1) - m.at(1, c0) * m.at(0, c1); };
    auto high = [&](int c0, int c1) { return m.at(2, c0) * m.at(3, c1) - m.at(3, c0) * m.at(2, c1); };
    float l01 = low(0, 1), l02 = low(0, 2), l03 = low(0, 3), l12 = low(1, 2), l13 = low(1, 3), l23 = low(2, 3);
    float h01 = high(0, 1), h02 = high(0, 2), h03 = high(0, 3), h12 = high(1, 2), h13 = high(1, 3), h23 = high(2, 3);

    // Laplace expansion over row pairs: each low determinant meets the high one of the two columns
    // it leaves out, with alternating sign by column pair. For diag(2, 2, 2, 1), l01 = 4 and h23 =
    // 2 are the surviving pair, giving 8.
    float determinant = l01 * h23 - l02 * h13 + l03 * h12 + l12 * h03 - l13 * h02 + l23 * h01;

    matrix_elements adjugate;
    // The transpose is already built in: element (r, c) is the cofactor of m's (c, r). Columns 0
    // and 1 drop row 0 or 1 and so use the high determinants; columns 2 and 3 drop row 2 or 3 and
    // use the low ones. For diag(2, 2, 2, 1) this element is 2 * 2 = 4, and 4 / 8 gives the
    // expected 0.5.
    adjugate.at(0, 0) = m.at(1, 1) * h23 - m.at(1, 2) * h13 + m.at(1, 3) * h12;
    adjugate.at(0, 1) = -m.at(0, 1) * h23 + m.at(0, 2) * h13 - m.at(0, 3) * h12;
    adjugate.at(0, 2) = m.at(3, 1) * l23 - m.at(3, 2) * l13 + m.at(3, 3) * l12;
    adjugate.at(0, 3) = -m.at(2, 1) * l23 + m.at(2, 2) * l13 - m.at(2, 3) * l12;
    adjugate.at(1, 0) = -m.at(1, 0) * h23 + m.at(1, 2) * h03 - m.at(1, 3) * h02;
    adjugate.at(1, 1) = m.at(0, 0) * h23 - m.at(0, 2) * h03 + m.at(0, 3) * h02;
    adjugate.at(1, 2) = -m.at(3, 0) * l23 + m.at(3, 2) * l03 - m.at(3, 3) * l02;
    adjugate.at(1, 3) = m.at(2, 0) * l23 - m.at(2, 2) * l03 + m.at(2, 3) * l02;
    adjugate.at(2, 0) = m.at(1, 0) * h13 - m.at(1, 1) * h03 + m.at(1, 3) * h01;
    adjugate.at(2, 1) = -m.at(0, 0) * h13 + m.at(0, 1) * h03 - m.at(0, 3) * h01;
    adjugate.at(2, 2) = m.at(3, 0) * l13 - m.at(3, 1) * l03 + m.at(3, 3) * l01;
    adjugate.at(2, 3) = -m.at(2, 0) * l13 + m.at(2, 1) * l03 - m.at(2, 3) * l01;
    adjugate.at(3, 0) = -m.at(1, 0) * h12 + m.at(1, 1) * h02 - m.at(1, 2) * h01;
    adjugate.at(3, 1) = m.at(0, 0) * h12 - m.at(0, 1) * h02 + m.at(0, 2) * h01;
    adjugate.at(3, 2) = -m.at(3, 0) * l12 + m.at(3, 1) * l02 - m.at(3, 2) * l01;
    adjugate.at(3, 3) = m.at(2, 0) * l12 - m.at(2, 1) * l02 + m.at(2, 2) * l01;

    for (float& element : adjugate.e) element /= determinant;
    return matrix_from(adjugate);
}

//-------------------------------------------------------------------------------------------------
// Rotations and camera matrices
//-------------------------------------------------------------------------------------------------

vesk_matrix4 vesk_Matrix4RotateX(float angle) {
    float c = cosf(angle), s = sinf(angle);
    // The braces list columns, not rows, so the matrix reads transposed here. A positive quarter
    // turn takes +y to -z.
    return vesk_M4SetWithVecs({1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1});
}

vesk_matrix4 vesk_Matrix4RotateY(float angle) {
    float c = cosf(angle), s = sinf(angle);
    // In this column order a positive quarter turn takes +x to +z.
    return vesk_M4SetWithVecs({c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1});
}

vesk_matrix4 vesk_Matrix4RotateZ(float angle) {
    float c = cosf(angle), s = sinf(angle);
    // In this column order a positive quarter turn takes +x to -y.
    return vesk_M4SetWithVecs({c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

vesk_matrix4 vesk_LookAt(vesk_vec3 eye, vesk_vec3 center, vesk_vec3 up) {
    vesk_vec3 f = vesk_NormalizeVec3(vesk_SubVec3(center, eye));
    // up need not be perpendicular to f, but it must not be parallel to it: the cross product
    // would be zero and leave no sideways direction.
    vesk_vec3 s = vesk_NormalizeVec3(vesk_CrossProduct(f, up));
    // s and f are perpendicular unit vectors, so u already has length 1.
    vesk_vec3 u = vesk_CrossProduct(s, f);
    // The rows are s, u and -f, so the camera looks along -z in view space. The last column
    // subtracts the eye's position along those axes, which sends eye itself to the origin.
    return vesk_M4SetWithVecs({s.x, u.x, -f.x, 0}, {s.y, u.y, -f.y, 0}, {s.z, u.z, -f.z, 0},
                              {-vesk_DotProduct3(s, eye), -vesk_DotProduct3(u, eye), vesk_DotProduct3(f, eye), 1});
}

vesk_matrix4 vesk_Perspective(float fovy, float aspect, float near_plane, float far_plane) {
    // fovy is the full vertical angle in radians; h is half the view height at distance 1.
    float h = tanf(fovy / 2.0f);
    matrix_elements p = {};
    p.at(0, 0) = 1.0f / (aspect * h);
    p.at(1, 1) = 1.0f / h;
    p.at(2, 2) = far_plane / (near_plane - far_plane);
    // Makes clip w equal to -z, the distance in front of the camera, so the divide by w shrinks
    // distant things. Element (3, 3) has to stay 0 for this.
    p.at(3, 2) = -1.0f;
    // Together with (2, 2) this maps depth to 0..1. With near 1 and far 11 both elements are -1.1:
    // z = -1 gives 0, and z = -11 gives 11 over a w of 11, which is 1.
    p.at(2, 3) = -(near_plane * far_plane) / (far_plane - near_plane);
    return matrix_from(p);
}

vesk_matrix4 vesk_Ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    matrix_elements p = {};
    p.at(0, 0) = 2.0f / (right - left);
    p.at(1, 1) = 2.0f / (top - bottom);
    p.at(2, 2) = -1.0f / (far_plane - near_plane);
    // Moves the middle of the range to 0 after scaling. For left 0 and right 800 the scale is
    // 0.0025 and the offset -1, so x = 800 lands on 1.
    p.at(0, 3) = -(right + left) / (right - left);
    p.at(1, 3) = -(top + bottom) / (top - bottom);
    // View space looks along -z, so z = -near_plane gives depth 0 and z = -far_plane gives 1. With
    // w fixed at 1, depth is linear, unlike in vesk_Perspective.
    p.at(2, 3) = -near_plane / (far_plane - near_plane);
    p.at(3, 3) = 1.0f;
    return matrix_from(p);
}

//-------------------------------------------------------------------------------------------------
// Frustum planes
//-------------------------------------------------------------------------------------------------

static constexpr int frustum_plane_count = 6;

static vesk_vec4 normalised_plane(vesk_vec4 plane) {
    // The length covers the normal alone, yet w is scaled too, so signed_distance yields true
    // distances. A plane (0, 0, 2, 10) becomes (0, 0, 1, 5), and a point at z = -3 is 2 units
    // inside.
    float length = sqrtf(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    return vesk_ScaleVec4(plane, 1.0f / length);
}

// Planes 0-1 left and right, 2-3 top and bottom, 4 near, 5 far. With clip-space depth 0..1 a point
// is in front of the near plane when its clip z is at least 0, so the near plane is row 2 itself.
void vesk_CalculateFrustumPlanes(const vesk_matrix4* first, const vesk_matrix4* second, vesk_vec4 planes[6]) {
    // first is applied to a point before second, so a view matrix goes first and a projection
    // second; the planes then lie in the space the view matrix takes as input.
    vesk_matrix4 clip_matrix = vesk_MatrixTransform(second, first);
    matrix_elements clip = elements_of(&clip_matrix);
    // A clip coordinate is the dot product of a row with the point, so adding or subtracting rows
    // turns a clip inequality into a plane equation.
    vesk_vec4 rows[4];
    for (int row = 0; row < 4; ++row)
        rows[row] = {clip.at(row, 0), clip.at(row, 1), clip.at(row, 2), clip.at(row, 3)};

    // Inside means -w <= x, or w + x >= 0, hence row 3 plus row 0. The plane normals all point
    // into the frustum.
    planes[0] = normalised_plane(vesk_AddVec4(rows[3], rows[0]));
    planes[1] = normalised_plane(vesk_SubVec4(rows[3], rows[0]));
    planes[2] = normalised_plane(vesk_SubVec4(rows[3], rows[1]));
    planes[3] = normalised_plane(vesk_AddVec4(rows[3], rows[1]));
    planes[4] = normalised_plane(rows[2]);
    planes[5] = normalised_plane(vesk_SubVec4(rows[3], rows[2]));
}

static float signed_distance(vesk_vec4 plane, const vesk_vec3* p) {
    return plane.x * p->x + plane.y * p->y + plane.z * p->z + plane.w;
}

// Expects the six normalised planes of vesk_CalculateFrustumPlanes. A point lying exactly on a
// plane counts as inside.
bool vesk_IsPointInFrustum(const vesk_vec4* planes, const vesk_vec3* p) {
    for (int i = 0; i < frustum_plane_count; ++i)
        if (signed_distance(planes[i], p) < 0.0f) return false;
    return true;
}

// Rejects a sphere once it lies wholly behind one plane, merely touching it from outside included.
// The test is conservative: near an edge or corner, a sphere outside the frustum can still pass
// all six planes.
bool vesk_IsSphereInFrustum(const vesk_vec4* planes, const vesk_vec3* centre, float radius) {
    for (int i = 0; i < frustum_plane_count; ++i)
        if (-radius >= signed_distance(planes[i], centre)) return false;
    return true;
}
