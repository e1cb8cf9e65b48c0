// MSDF glyph generation from stb_truetype outlines.
//
// The method is the multi-channel distance field of Chlumsky's thesis ("Shape Decomposition for
// Multi-channel Distance Fields", 2015): the outline's edges are coloured so that the two edges
// meeting at every corner share exactly one of the three channels; each channel holds the signed
// pseudo-distance to the nearest edge of its colour; the median of the three channels reproduces the
// outline with sharp corners. Two passes then make the field safe to sample: a scanline pass fixes
// every texel whose median has the wrong side of the outline (overlapping contours, wrongly wound
// contours), and a clash pass turns texels whose bilinear interpolation would invent outline where
// there is none into plain distance texels.
//
// Index of sections:
//   [SECTION] Vocabulary and small maths
//   [SECTION] Edges: evaluation, splitting and distances
//   [SECTION] Shape building and edge colouring
//   [SECTION] Scanline inside test
//   [SECTION] Distance field passes
//   [SECTION] Entry points

#include "assets/msdf_generator.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

//-------------------------------------------------------------------------------------------------
// [SECTION] Vocabulary and small maths
//-------------------------------------------------------------------------------------------------

// Edge colours: a bit per channel. Two different two-channel colours share exactly one channel.
enum msdf_colour : uint8_t {
    kRed = 1,
    kGreen = 2,
    kBlue = 4,
    kYellow = kRed | kGreen,
    kMagenta = kRed | kBlue,
    kCyan = kGreen | kBlue,
    kWhite = kRed | kGreen | kBlue,
};
constexpr uint8_t kChannelBits[3] = {kRed, kGreen, kBlue};
constexpr uint8_t kSplineColours[3] = {kCyan, kMagenta, kYellow};  // cycled from corner to corner

// Edge kinds; the value is also the index of the edge's end point in its control points.
enum msdf_edge_kind : uint8_t { kLine = 1, kQuadratic = 2, kCubic = 3 };

// A joint between two edges is a corner when the direction turns by more than asin(this), about 8
// degrees, or turns back by 90 degrees or more.
constexpr double kCornerSine = 0.1411;
// Newton searches for the nearest point of a cubic: starting parameters and steps from each.
constexpr int kCubicSearchStarts = 8;
constexpr int kCubicSearchSteps = 6;
// Bisection steps locating a scanline crossing on a monotone piece of a curve.
constexpr int kCrossingBisectionSteps = 40;
// Samples per edge when measuring a contour's signed area.
constexpr int kAreaSamplesPerEdge = 8;
// The clash pass repairs a blend of texels whose median lies on the wrong side of the outline by more
// than this many pixels; nearer the outline the field's own approximation of curves holds sway.
constexpr double kClashTolerance = 0.1;
// Edges a contour may add beyond one per vertex: a closing line, and two more when a contour of one or
// two edges with a single corner is split to take three colours.
constexpr int kExtraEdgesPerContour = 3;
// Largest border accepted, in pixels, and most vertices in one outline.
constexpr uint32_t kMaxBorder = 1024;
constexpr int kMaxVertices = 1 << 20;
constexpr double kPi = 3.14159265358979323846;

struct vec2 {
    double x, y;
};
vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
vec2 operator*(double s, vec2 a) { return {s * a.x, s * a.y}; }
double dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
double cross(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }
double length(vec2 a) { return sqrt(dot(a, a)); }
vec2 lerp(vec2 a, vec2 b, double t) { return a + t * (b - a); }
vec2 normalise(vec2 a) {
    double l = length(a);
    return l > 0.0 ? (1.0 / l) * a : vec2{0.0, 0.0};
}
bool same_point(vec2 a, vec2 b) { return a.x == b.x && a.y == b.y; }

// Plain minimum and maximum (the libm forms handle NaN and are not inlined).
template <typename T>
T min_of(T a, T b) {
    return b < a ? b : a;
}
template <typename T>
T max_of(T a, T b) {
    return a < b ? b : a;
}
template <typename T>
T clamp_to(T v, T lo, T hi) {
    return min_of(max_of(v, lo), hi);
}

float median3(float a, float b, float c) { return max_of(min_of(a, b), min_of(max_of(a, b), c)); }

// Real roots of a t^2 + b t + c = 0 (degrading to the linear case); returns how many.
int solve_quadratic(double a, double b, double c, double roots[2]) {
    if (fabs(a) <= 1e-14 * (fabs(b) + fabs(c))) {
        if (b == 0.0) return 0;
        roots[0] = -c / b;
        return 1;
    }
    double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0) return 0;
    double s = sqrt(discriminant);
    double q = -0.5 * (b + (b >= 0.0 ? s : -s));  // avoids cancellation
    roots[0] = q / a;
    roots[1] = q != 0.0 ? c / q : roots[0];
    return 2;
}

// Real roots of a t^3 + b t^2 + c t + d = 0 (degrading to the quadratic case); returns how many.
int solve_cubic(double a, double b, double c, double d, double roots[3]) {
    if (fabs(a) <= 1e-12 * (fabs(b) + fabs(c) + fabs(d))) return solve_quadratic(b, c, d, roots);
    b /= a, c /= a, d /= a;
    double shift = b / 3.0;
    double q = (b * b - 3.0 * c) / 9.0;
    double r = (2.0 * b * b * b - 9.0 * b * c + 27.0 * d) / 54.0;
    double q3 = q * q * q;
    if (r * r < q3) {  // three real roots, trigonometric form
        double theta = acos(clamp_to(r / sqrt(q3), -1.0, 1.0));
        double m = -2.0 * sqrt(q);
        roots[0] = m * cos(theta / 3.0) - shift;
        roots[1] = m * cos((theta + 2.0 * kPi) / 3.0) - shift;
        roots[2] = m * cos((theta - 2.0 * kPi) / 3.0) - shift;
        return 3;
    }
    double u = -copysign(cbrt(fabs(r) + sqrt(r * r - q3)), r);
    double v = u != 0.0 ? q / u : 0.0;
    roots[0] = u + v - shift;
    if (u == v) {  // a double root beside the single one
        roots[1] = -0.5 * (u + v) - shift;
        return 2;
    }
    return 1;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Edges: evaluation, splitting and distances
//-------------------------------------------------------------------------------------------------

// One edge of a contour in bitmap pixel space (y down): p[0] is the start, p[kind] the end.
struct edge_t {
    vec2 p[4];
    vec2 lo, hi;  // bounds of the control points, which bound the edge
    uint8_t kind;
    uint8_t colour;
};

vec2 edge_end(const edge_t& e) { return e.p[e.kind]; }

vec2 edge_point(const edge_t& e, double t) {
    double s = 1.0 - t;
    switch (e.kind) {
    case kLine: return lerp(e.p[0], e.p[1], t);
    case kQuadratic: return s * s * e.p[0] + 2.0 * s * t * e.p[1] + t * t * e.p[2];
    default: return s * s * s * e.p[0] + 3.0 * s * s * t * e.p[1] + 3.0 * s * t * t * e.p[2] + t * t * t * e.p[3];
    }
}

vec2 edge_derivative(const edge_t& e, double t) {
    double s = 1.0 - t;
    switch (e.kind) {
    case kLine: return e.p[1] - e.p[0];
    case kQuadratic: return 2.0 * (s * (e.p[1] - e.p[0]) + t * (e.p[2] - e.p[1]));
    default: return 3.0 * (s * s * (e.p[1] - e.p[0]) + 2.0 * s * t * (e.p[2] - e.p[1]) + t * t * (e.p[3] - e.p[2]));
    }
}

// Direction leaving the start and arriving at the end; a control point on top of an end point falls
// back to the next distinct one.
vec2 start_direction(const edge_t& e) {
    for (int k = 1; k <= e.kind; ++k)
        if (!same_point(e.p[k], e.p[0])) return e.p[k] - e.p[0];
    return {0.0, 0.0};
}
vec2 end_direction(const edge_t& e) {
    for (int k = e.kind - 1; k >= 0; --k)
        if (!same_point(e.p[k], e.p[e.kind])) return e.p[e.kind] - e.p[k];
    return {0.0, 0.0};
}
vec2 direction_at(const edge_t& e, double t) {
    if (t <= 0.0) return start_direction(e);
    if (t >= 1.0) return end_direction(e);
    vec2 d = edge_derivative(e, t);
    return (d.x != 0.0 || d.y != 0.0) ? d : edge_point(e, min_of(1.0, t + 1e-6)) - edge_point(e, max_of(0.0, t - 1e-6));
}

// De Casteljau split at t into the parts before and after (either may be where the edge came from).
void split_edge(edge_t e, double t, edge_t* before, edge_t* after) {
    *before = e;
    *after = e;
    vec2 a = lerp(e.p[0], e.p[1], t);
    if (e.kind == kLine) {
        before->p[1] = after->p[0] = a;
        return;
    }
    vec2 b = lerp(e.p[1], e.p[2], t);
    vec2 ab = lerp(a, b, t);
    if (e.kind == kQuadratic) {
        before->p[1] = a, before->p[2] = ab;
        after->p[0] = ab, after->p[1] = b;
        return;
    }
    vec2 c = lerp(e.p[2], e.p[3], t);
    vec2 bc = lerp(b, c, t);
    vec2 abc = lerp(ab, bc, t);
    before->p[1] = a, before->p[2] = ab, before->p[3] = abc;
    after->p[0] = abc, after->p[1] = bc, after->p[2] = c;
}

void compute_bounds(edge_t* e) {
    e->lo = e->hi = e->p[0];
    for (int k = 1; k <= e->kind; ++k) {
        e->lo = {min_of(e->lo.x, e->p[k].x), min_of(e->lo.y, e->p[k].y)};
        e->hi = {max_of(e->hi.x, e->p[k].x), max_of(e->hi.y, e->p[k].y)};
    }
}

// Squared distance from p to the edge's bounds: no point of the edge is nearer.
double bounds_distance_squared(const edge_t& e, vec2 p) {
    double dx = max_of(max_of(e.lo.x - p.x, p.x - e.hi.x), 0.0);
    double dy = max_of(max_of(e.lo.y - p.y, p.y - e.hi.y), 0.0);
    return dx * dx + dy * dy;
}

// A signed distance from a point to an edge: positive on the left of the edge's direction (cross
// product sense), with the nearest point's parameter and how squarely the point faces the edge there
// (1 when straight across, smaller when off an end), which settles ties at shared end points.
struct edge_distance_t {
    double distance;
    double squareness;
    double t;
};

// True when a is nearer than b, or as near and more squarely faced.
bool nearer(const edge_distance_t& a, const edge_distance_t& b) {
    double da = fabs(a.distance), db = fabs(b.distance);
    return da < db || (da == db && a.squareness > b.squareness);
}

edge_distance_t distance_from_nearest(const edge_t& e, vec2 p, double t, vec2 nearest) {
    vec2 direction = normalise(direction_at(e, t));
    vec2 offset = p - nearest;
    double distance = length(offset);
    double side = cross(direction, offset);
    double squareness = distance > 0.0 ? fabs(side) / distance : 1.0;
    return {side >= 0.0 ? distance : -distance, squareness, t};
}

edge_distance_t line_distance(const edge_t& e, vec2 p) {
    vec2 ab = e.p[1] - e.p[0];
    double len2 = dot(ab, ab);
    double t = len2 > 0.0 ? dot(p - e.p[0], ab) / len2 : 0.0;
    if (t <= 0.0) return distance_from_nearest(e, p, 0.0, e.p[0]);
    if (t >= 1.0) return distance_from_nearest(e, p, 1.0, e.p[1]);
    return distance_from_nearest(e, p, t, e.p[0] + t * ab);
}

// Keeps the nearer of the current best parameter and the candidate t (clamped into the edge).
void consider_parameter(const edge_t& e, vec2 p, double t, double* best_t, double* best_d2) {
    if (!(t > 0.0 && t < 1.0)) return;  // the ends are always considered, exactly
    vec2 q = edge_point(e, t) - p;
    double d2 = dot(q, q);
    if (d2 < *best_d2) *best_d2 = d2, *best_t = t;
}

edge_distance_t curve_distance(const edge_t& e, vec2 p) {
    vec2 to_start = e.p[0] - p, to_end = edge_end(e) - p;
    double best_t = 0.0, best_d2 = dot(to_start, to_start);
    if (dot(to_end, to_end) < best_d2) best_t = 1.0, best_d2 = dot(to_end, to_end);
    if (e.kind == kQuadratic) {
        // (B(t) - p) . B'(t) = 0 is a cubic in t for B(t) = p0 + 2 t a + t^2 b.
        vec2 a = e.p[1] - e.p[0], b = e.p[2] - 2.0 * e.p[1] + e.p[0], w = to_start;
        double roots[3];
        int n = solve_cubic(dot(b, b), 3.0 * dot(a, b), 2.0 * dot(a, a) + dot(w, b), dot(w, a), roots);
        for (int i = 0; i < n; ++i) consider_parameter(e, p, roots[i], &best_t, &best_d2);
    } else {
        // The cubic's condition is a quintic: Newton steps from parameters spread along the edge.
        vec2 second_a = 6.0 * (e.p[2] - 2.0 * e.p[1] + e.p[0]), second_b = 6.0 * (e.p[3] - 2.0 * e.p[2] + e.p[1]);
        for (int start = 0; start <= kCubicSearchStarts; ++start) {
            double t = (double)start / kCubicSearchStarts;
            for (int step = 0; step < kCubicSearchSteps; ++step) {
                vec2 q = edge_point(e, t) - p, d1 = edge_derivative(e, t);
                vec2 d2 = (1.0 - t) * second_a + t * second_b;
                double slope = dot(d1, d1) + dot(q, d2);
                if (slope == 0.0) break;
                t = clamp_to(t - dot(q, d1) / slope, 0.0, 1.0);
            }
            consider_parameter(e, p, t, &best_t, &best_d2);
        }
    }
    vec2 nearest = best_t <= 0.0 ? e.p[0] : best_t >= 1.0 ? edge_end(e) : edge_point(e, best_t);
    return distance_from_nearest(e, p, best_t, nearest);
}

edge_distance_t edge_distance(const edge_t& e, vec2 p) {
    return e.kind == kLine ? line_distance(e, p) : curve_distance(e, p);
}

// Beyond an end, the distance to the edge's tangent line there: the pseudo-distance that lets two
// channels meet at a sharp corner instead of a rounded one.
double pseudo_distance(const edge_t& e, vec2 p, const edge_distance_t& d) {
    if (d.t <= 0.0) {
        vec2 direction = normalise(start_direction(e)), offset = p - e.p[0];
        if (dot(offset, direction) < 0.0) return cross(direction, offset);
    } else if (d.t >= 1.0) {
        vec2 direction = normalise(end_direction(e)), offset = p - edge_end(e);
        if (dot(offset, direction) > 0.0) return cross(direction, offset);
    }
    return d.distance;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Shape building and edge colouring
//-------------------------------------------------------------------------------------------------

// The outline in bitmap pixel space: contours are runs of consecutive edges.
struct shape_t {
    edge_t* edges;
    int edge_count;
    int edge_capacity;
    int contour_start;  // first edge of the contour being built
    double area;  // signed area of all contours; its sign tells which side is inside
};

bool is_corner(vec2 incoming, vec2 outgoing) {
    vec2 a = normalise(incoming), b = normalise(outgoing);
    return dot(a, b) <= 0.0 || fabs(cross(a, b)) > kCornerSine;
}

// Splits a contour of one or two edges into three or four, so that a lone corner can get three
// colours round the contour.
void split_short_contour(shape_t* shape, int first, int* count) {
    edge_t* e = shape->edges + first;
    if (*count == 1) {
        edge_t rest;
        split_edge(e[0], 1.0 / 3.0, &e[0], &rest);
        split_edge(rest, 0.5, &e[1], &e[2]);
        *count = 3;
    } else {
        edge_t second = e[1];
        split_edge(e[0], 0.5, &e[0], &e[1]);
        split_edge(second, 0.5, &e[2], &e[3]);
        *count = 4;
    }
}

// Colours one contour: smooth contours are white; a contour with one corner runs from one colour
// through white to another; otherwise the colour changes at every corner, never repeating across a
// corner (the last spline also differs from the first).
void colour_contour(shape_t* shape, int first, int* count) {
    edge_t* e = shape->edges + first;
    int n = *count, corner_count = 0, first_corner = -1;
    for (int i = 0; i < n; ++i) {
        if (!is_corner(end_direction(e[(i + n - 1) % n]), start_direction(e[i]))) continue;
        if (corner_count++ == 0) first_corner = i;
    }
    if (corner_count == 0) {
        for (int i = 0; i < n; ++i) e[i].colour = kWhite;
        return;
    }
    if (corner_count == 1) {
        if (n < 3 && first + 4 <= shape->edge_capacity) {
            first_corner *= (n == 1) ? 1 : 2;  // the corner's edge index after splitting
            split_short_contour(shape, first, count);
            n = *count;
        }
        constexpr uint8_t kTeardrop[3] = {kMagenta, kWhite, kYellow};
        for (int m = 0; m < n; ++m) e[(first_corner + m) % n].colour = n >= 3 ? kTeardrop[3 * m / n] : (uint8_t)kWhite;
        return;
    }
    int spline = 0;
    uint8_t colour = kSplineColours[0], previous = colour;
    for (int m = 0; m < n; ++m) {
        int i = (first_corner + m) % n;
        if (m > 0 && is_corner(end_direction(e[(i + n - 1) % n]), start_direction(e[i]))) {
            previous = colour;
            colour = kSplineColours[++spline % 3];
            if (spline == corner_count - 1 && colour == kSplineColours[0])
                for (uint8_t c : kSplineColours)
                    if (c != previous && c != kSplineColours[0]) colour = c;
        }
        e[i].colour = colour;
    }
}

double contour_area(const edge_t* edges, int count) {
    double area = 0.0;
    for (int i = 0; i < count; ++i)
        for (int s = 0; s < kAreaSamplesPerEdge; ++s) {
            vec2 a = edge_point(edges[i], (double)s / kAreaSamplesPerEdge);
            vec2 b = edge_point(edges[i], (double)(s + 1) / kAreaSamplesPerEdge);
            area += 0.5 * cross(a, b);
        }
    return area;
}

void add_edge(shape_t* shape, msdf_edge_kind kind, vec2 p0, vec2 p1, vec2 p2, vec2 p3) {
    edge_t e = {{p0, p1, p2, p3}, {}, {}, kind, kWhite};
    bool degenerate = true;
    for (int k = 1; k <= kind; ++k) degenerate = degenerate && same_point(e.p[k], p0);
    if (degenerate || shape->edge_count >= shape->edge_capacity) return;
    shape->edges[shape->edge_count++] = e;
}

// Ends the contour being built at `cursor`: closes it back to `start`, colours it and counts its area.
void finish_contour(shape_t* shape, vec2 start, vec2 cursor) {
    if (!same_point(start, cursor)) add_edge(shape, kLine, cursor, start, {}, {});
    int first = shape->contour_start, count = shape->edge_count - first;
    if (count > 0) {
        colour_contour(shape, first, &count);
        shape->edge_count = first + count;
        shape->area += contour_area(shape->edges + first, count);
    }
    shape->contour_start = shape->edge_count;
}

// Reads stb_truetype vertices into contours, mapping font units to bitmap pixels (y down).
void build_shape(shape_t* shape, const stbtt_vertex* vertices, int vertex_count, double scale, double left,
                 double top) {
    auto map = [&](int x, int y) { return vec2{x * scale - left, top - y * scale}; };
    bool open = false;
    vec2 start = {}, cursor = {};
    for (int i = 0; i < vertex_count; ++i) {
        const stbtt_vertex& v = vertices[i];
        vec2 end = map(v.x, v.y);
        if (v.type == STBTT_vmove || !open) {
            if (open) finish_contour(shape, start, cursor);
            open = true;
            start = cursor = end;
            if (v.type == STBTT_vmove) continue;
        }
        if (v.type == STBTT_vline)
            add_edge(shape, kLine, cursor, end, {}, {});
        else if (v.type == STBTT_vcurve)
            add_edge(shape, kQuadratic, cursor, map(v.cx, v.cy), end, {});
        else if (v.type == STBTT_vcubic)
            add_edge(shape, kCubic, cursor, map(v.cx, v.cy), map(v.cx1, v.cy1), end);
        else
            continue;
        cursor = end;
    }
    if (open) finish_contour(shape, start, cursor);
    for (int i = 0; i < shape->edge_count; ++i) compute_bounds(&shape->edges[i]);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Scanline inside test
//-------------------------------------------------------------------------------------------------

// A piece of an edge along which y only rises or only falls, for the crossing count of the non-zero
// winding rule. Pieces of one contour share their end values exactly, so a scanline through a joint
// is counted once.
struct monotone_piece_t {
    const edge_t* edge;
    double t0, t1, y0, y1;
};

struct crossing_t {
    double x;
    int winding;
};

int split_monotone(const edge_t& e, monotone_piece_t* out) {
    double splits[4] = {0.0}, roots[2];
    int split_count = 1, n = 0;
    if (e.kind == kQuadratic) {
        n = solve_quadratic(0.0, e.p[0].y - 2.0 * e.p[1].y + e.p[2].y, e.p[1].y - e.p[0].y, roots);
    } else if (e.kind == kCubic) {
        double a = -e.p[0].y + 3.0 * e.p[1].y - 3.0 * e.p[2].y + e.p[3].y;
        n = solve_quadratic(a, 2.0 * (e.p[0].y - 2.0 * e.p[1].y + e.p[2].y), e.p[1].y - e.p[0].y, roots);
    }
    if (n == 2 && roots[1] < roots[0]) {
        double r = roots[0];
        roots[0] = roots[1], roots[1] = r;
    }
    for (int i = 0; i < n; ++i)
        if (roots[i] > splits[split_count - 1] && roots[i] < 1.0) splits[split_count++] = roots[i];
    splits[split_count] = 1.0;
    int count = 0;
    double y_previous = e.p[0].y;
    for (int i = 0; i < split_count; ++i) {
        double y_next = (i + 1 == split_count) ? edge_end(e).y : edge_point(e, splits[i + 1]).y;
        if (y_next != y_previous) out[count++] = {&e, splits[i], splits[i + 1], y_previous, y_next};
        y_previous = y_next;
    }
    return count;
}

// Crossings of the horizontal line at y, sorted by x; returns how many.
int scanline_crossings(const monotone_piece_t* pieces, int piece_count, double y, crossing_t* out) {
    int count = 0;
    for (int i = 0; i < piece_count; ++i) {
        const monotone_piece_t& piece = pieces[i];
        double lo = min_of(piece.y0, piece.y1), hi = max_of(piece.y0, piece.y1);
        if (!(y >= lo && y < hi)) continue;
        double t0 = piece.t0, t1 = piece.t1;
        bool rising = piece.y1 > piece.y0;
        double x;
        if (piece.edge->kind == kLine) {
            x = lerp(piece.edge->p[0], piece.edge->p[1], (y - piece.y0) / (piece.y1 - piece.y0)).x;
        } else {
            for (int step = 0; step < kCrossingBisectionSteps; ++step) {
                double mid = 0.5 * (t0 + t1);
                if ((edge_point(*piece.edge, mid).y < y) == rising)
                    t0 = mid;
                else
                    t1 = mid;
            }
            x = edge_point(*piece.edge, 0.5 * (t0 + t1)).x;
        }
        crossing_t c = {x, rising ? 1 : -1};
        int j = count++;
        for (; j > 0 && out[j - 1].x > x; --j) out[j] = out[j - 1];
        out[j] = c;
    }
    return count;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Distance field passes
//-------------------------------------------------------------------------------------------------

// The field being built: four floats per texel (R, G, B pseudo-distances and the plain distance), in
// pixels, positive inside.
struct field_t {
    float* texels;
    uint32_t width, height;
};

// Per texel: each channel's nearest edge of its colour. Edges that cannot beat the current nearest of
// any of their channels are skipped by their bounds; the previous texel's nearest edges go first, as
// they are usually the nearest again, so that the bounds cull as much as possible.
void compute_distances(const shape_t& shape, double inside_sign, field_t* field) {
    int hint[3] = {0, 0, 0};
    for (uint32_t y = 0; y < field->height; ++y)
        for (uint32_t x = 0; x < field->width; ++x) {
            const vec2 p = {x + 0.5, y + 0.5};
            edge_distance_t best[3] = {{INFINITY, 0.0, 0.0}, {INFINITY, 0.0, 0.0}, {INFINITY, 0.0, 0.0}};
            int best_edge[3] = {-1, -1, -1};
            double nearest = INFINITY;
            auto visit = [&](int i) {
                const edge_t& e = shape.edges[i];
                double reach = 0.0;
                for (int c = 0; c < 3; ++c)
                    if (e.colour & kChannelBits[c]) reach = max_of(reach, fabs(best[c].distance));
                if (bounds_distance_squared(e, p) > reach * reach) return;
                edge_distance_t d = edge_distance(e, p);
                nearest = min_of(nearest, fabs(d.distance));
                for (int c = 0; c < 3; ++c)
                    if ((e.colour & kChannelBits[c]) && nearer(d, best[c])) best[c] = d, best_edge[c] = i;
            };
            for (int c = 0; c < 3; ++c) visit(hint[c]);
            for (int i = 0; i < shape.edge_count; ++i)
                if (i != hint[0] && i != hint[1] && i != hint[2]) visit(i);
            float* texel = field->texels + ((size_t)y * field->width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                if (best_edge[c] < 0) {
                    texel[c] = 0.0f;
                    continue;
                }
                hint[c] = best_edge[c];
                texel[c] = (float)(inside_sign * pseudo_distance(shape.edges[best_edge[c]], p, best[c]));
            }
            texel[3] = (float)nearest;
        }
}

// The outline ready for inside tests: its monotone pieces, with room for one scanline's crossings.
struct outline_t {
    const shape_t* shape;
    monotone_piece_t* pieces;
    int piece_count;
    crossing_t* crossings;
};

void build_pieces(outline_t* outline) {
    outline->piece_count = 0;
    for (int i = 0; i < outline->shape->edge_count; ++i)
        outline->piece_count += split_monotone(outline->shape->edges[i], outline->pieces + outline->piece_count);
}

// The exact signed distance at p: the nearest edge, signed by the non-zero winding rule.
double signed_distance(const outline_t& outline, vec2 p) {
    double nearest = INFINITY;
    for (int i = 0; i < outline.shape->edge_count; ++i) {
        const edge_t& e = outline.shape->edges[i];
        if (bounds_distance_squared(e, p) <= nearest * nearest)
            nearest = min_of(nearest, fabs(edge_distance(e, p).distance));
    }
    int count = scanline_crossings(outline.pieces, outline.piece_count, p.y, outline.crossings), winding = 0;
    for (int i = 0; i < count && outline.crossings[i].x < p.x; ++i) winding += outline.crossings[i].winding;
    return winding != 0 ? nearest : -nearest;
}

// Signs the plain distance by the non-zero winding rule, and gives every texel whose median lies on
// the wrong side the plain distance in all channels.
void apply_scanline_signs(const outline_t& outline, field_t* field) {
    for (uint32_t y = 0; y < field->height; ++y) {
        int count = scanline_crossings(outline.pieces, outline.piece_count, y + 0.5, outline.crossings);
        int winding = 0, next = 0;
        for (uint32_t x = 0; x < field->width; ++x) {
            for (; next < count && outline.crossings[next].x < x + 0.5; ++next)
                winding += outline.crossings[next].winding;
            float* texel = field->texels + ((size_t)y * field->width + x) * 4;
            bool inside = winding != 0;
            texel[3] = inside ? fabsf(texel[3]) : -fabsf(texel[3]);
            float median = median3(texel[0], texel[1], texel[2]);
            if (texel[3] != 0.0f && (median > 0.0f) != inside) texel[0] = texel[1] = texel[2] = texel[3];
        }
    }
}

// One end of a probe line: the average of two texels (or one texel twice) and the point it stands for.
struct probe_end_t {
    float value[4];
    vec2 point;
};

probe_end_t probe_end(const field_t& field, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const float* a = field.texels + ((size_t)y0 * field.width + x0) * 4;
    const float* b = field.texels + ((size_t)y1 * field.width + x1) * 4;
    probe_end_t end;
    for (int c = 0; c < 4; ++c) end.value[c] = 0.5f * (a[c] + b[c]);
    end.point = {0.5 * (x0 + x1) + 0.5, 0.5 * (y0 + y1) + 0.5};
    return end;
}

// Along a straight line of the bilinear field every channel is linear, so the median's side of the
// outline can only change where a channel crosses zero. Each stretch between those crossings is tested
// at its middle: where the median and the blended plain distance disagree, the exact distance decides,
// and a median on the wrong side by more than the tolerance marks the line's texels for repair.
void check_line(const outline_t& outline, const probe_end_t& a, const probe_end_t& b, const uint32_t* texels,
                int texel_count, uint8_t* marks) {
    float stops[5] = {0.0f};
    int stop_count = 1;
    for (int c = 0; c < 3; ++c)
        if ((a.value[c] > 0.0f) != (b.value[c] > 0.0f)) stops[stop_count++] = a.value[c] / (a.value[c] - b.value[c]);
    for (int i = 2; i < stop_count; ++i)
        for (int j = i; j > 1 && stops[j - 1] > stops[j]; --j) {
            float t = stops[j];
            stops[j] = stops[j - 1], stops[j - 1] = t;
        }
    stops[stop_count] = 1.0f;
    for (int k = 0; k < stop_count; ++k) {
        float t = 0.5f * (stops[k] + stops[k + 1]), channel[3];
        for (int c = 0; c < 3; ++c) channel[c] = a.value[c] + t * (b.value[c] - a.value[c]);
        float median = median3(channel[0], channel[1], channel[2]);
        float plain = a.value[3] + t * (b.value[3] - a.value[3]);
        if ((median > 0.0f) == (plain > 0.0f)) continue;
        double exact = signed_distance(outline, lerp(a.point, b.point, t));
        if (fabs(exact) <= kClashTolerance || (median > 0.0f) == (exact > 0.0)) continue;
        for (int i = 0; i < texel_count; ++i) marks[texels[i]] = 1;
        return;
    }
}

// Finds where bilinear interpolation would draw outline where there is none, along every row and column
// of texels and the lines halfway between them, then turns the texels involved into plain distance
// texels. The channels are clamped to the stored range first, as the GPU will sample them.
void correct_clashes(const outline_t& outline, field_t* field, float range, uint8_t* marks) {
    const uint32_t w = field->width, h = field->height;
    const float half_range = 0.5f * range;
    for (size_t i = 0; i < (size_t)w * h; ++i)
        for (int c = 0; c < 3; ++c)
            field->texels[i * 4 + c] = clamp_to(field->texels[i * 4 + c], -half_range, half_range);
    memset(marks, 0, (size_t)w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t i = y * w + x, right = i + 1, below = i + w, diagonal = i + w + 1;
            if (x + 1 < w) {
                uint32_t row[2] = {i, right};
                check_line(outline, probe_end(*field, x, y, x, y), probe_end(*field, x + 1, y, x + 1, y), row, 2,
                           marks);
            }
            if (y + 1 < h) {
                uint32_t column[2] = {i, below};
                check_line(outline, probe_end(*field, x, y, x, y), probe_end(*field, x, y + 1, x, y + 1), column, 2,
                           marks);
            }
            if (x + 1 < w && y + 1 < h) {
                uint32_t cell[4] = {i, right, below, diagonal};
                check_line(outline, probe_end(*field, x, y, x, y + 1), probe_end(*field, x + 1, y, x + 1, y + 1), cell,
                           4, marks);
                check_line(outline, probe_end(*field, x, y, x + 1, y), probe_end(*field, x, y + 1, x + 1, y + 1), cell,
                           4, marks);
            }
        }
    for (size_t i = 0; i < (size_t)w * h; ++i)
        if (marks[i]) {
            float* texel = field->texels + i * 4;
            texel[0] = texel[1] = texel[2] = texel[3];
        }
}

void encode_texels(const field_t& field, float range, uint8_t* pixels) {
    size_t count = (size_t)field.width * field.height * 4;
    for (size_t i = 0; i < count; ++i) {
        float v = 0.5f + field.texels[i] / range;
        pixels[i] = (uint8_t)lrintf(255.0f * clamp_to(v, 0.0f, 1.0f));
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Entry points
//-------------------------------------------------------------------------------------------------

void* default_allocate(size_t size, void*) { return malloc(size); }
void default_free(void* pointer, void*) { free(pointer); }
constexpr vesk__msdf_allocator_t kDefaultAllocator = {default_allocate, default_free, nullptr};

// The caller's callbacks, or malloc and free when it gives none (or only one of the two).
const vesk__msdf_allocator_t* allocator_or_default(const vesk__msdf_allocator_t* allocator) {
    return (allocator && allocator->allocate && allocator->free) ? allocator : &kDefaultAllocator;
}

// Scratch blocks of one generation, all released together.
constexpr int kScratchBlocks = 8;
struct msdf_scratch_t {
    const vesk__msdf_allocator_t* allocator;
    void* blocks[kScratchBlocks];
    int count;
    bool failed;

    void* take(size_t size) {
        void* p = (count < kScratchBlocks && size > 0) ? allocator->allocate(size, allocator->user) : nullptr;
        if (p)
            blocks[count++] = p;
        else
            failed = true;
        return p;
    }
    void release() {
        while (count > 0) allocator->free(blocks[--count], allocator->user);
    }
};

// The bitmap side for a box side in font units; 0 when the box is upside down or the side out of bounds.
uint32_t bitmap_side(int box_min, int box_max, uint32_t border, float scale) {
    if (box_max < box_min) return 0;
    double side = ceil(((double)box_max - box_min) * scale) + 2.0 * border;
    return (side >= 1.0 && side <= VESK_MSDF_MAX_BITMAP_SIDE) ? (uint32_t)side : 0;
}

bool valid_request(int vertex_count, uint32_t border, float scale, float range) {
    if (vertex_count <= 0 || vertex_count > kMaxVertices || border > kMaxBorder) return false;
    return range > 0.0f && isfinite(range) && scale > 0.0f && isfinite(scale);
}

}  // namespace

bool vesk__msdf_gen_shape(vesk__msdf_bitmap_t* out, const stbtt_vertex* vertices, int vertex_count,
                          vesk__msdf_box_t box, uint32_t border, float scale, float range,
                          const vesk__msdf_allocator_t* allocator) {
    if (!out) return false;
    *out = {};
    if (!vertices || !valid_request(vertex_count, border, scale, range)) return false;
    const uint32_t width = bitmap_side(box.x0, box.x1, border, scale);
    const uint32_t height = bitmap_side(box.y0, box.y1, border, scale);
    if (width == 0 || height == 0) return false;
    allocator = allocator_or_default(allocator);

    const double left = (double)box.x0 * scale - border, top = (double)box.y1 * scale + border;
    const size_t texel_count = (size_t)width * height;
    const int edge_capacity = vertex_count * (1 + kExtraEdgesPerContour);

    msdf_scratch_t scratch = {allocator, {}, 0, false};
    shape_t shape = {(edge_t*)scratch.take(sizeof(edge_t) * edge_capacity), 0, edge_capacity, 0, 0.0};
    // A line gives one monotone piece, a quadratic two, a cubic three.
    auto* pieces = (monotone_piece_t*)scratch.take(sizeof(monotone_piece_t) * 3 * edge_capacity);
    auto* crossings = (crossing_t*)scratch.take(sizeof(crossing_t) * 3 * edge_capacity);
    field_t field = {(float*)scratch.take(sizeof(float) * 4 * texel_count), width, height};
    auto* marks = (uint8_t*)scratch.take(texel_count);
    auto* pixels = (uint8_t*)allocator->allocate(texel_count * VESK_MSDF_BYTES_PER_TEXEL, allocator->user);
    if (scratch.failed || !pixels) {
        if (pixels) allocator->free(pixels, allocator->user);
        scratch.release();
        return false;
    }

    build_shape(&shape, vertices, vertex_count, scale, left, top);
    if (shape.edge_count == 0) {  // nothing but degenerate contours
        allocator->free(pixels, allocator->user);
        scratch.release();
        return false;
    }
    compute_distances(shape, shape.area >= 0.0 ? 1.0 : -1.0, &field);
    outline_t outline = {&shape, pieces, 0, crossings};
    build_pieces(&outline);
    apply_scanline_signs(outline, &field);
    correct_clashes(outline, &field, range, marks);
    encode_texels(field, range, pixels);
    scratch.release();

    out->width = width;
    out->height = height;
    out->left = (float)left;
    out->top = (float)top;
    out->pixels = pixels;
    return true;
}

bool vesk__msdf_gen_glyph(vesk__msdf_bitmap_t* out, const stbtt_fontinfo* font, int glyph_index, uint32_t border,
                          float scale, float range, const vesk__msdf_allocator_t* allocator) {
    if (!out) return false;
    *out = {};
    // stb_truetype checks only the upper end of a glyph index; a negative one would read before its tables.
    if (!font || !font->data || glyph_index < 0 || glyph_index >= font->numGlyphs) return false;
    stbtt_vertex* vertices = nullptr;
    int vertex_count = stbtt_GetGlyphShape(font, glyph_index, &vertices);
    vesk__msdf_box_t box = {};
    bool generated = false;
    if (vertex_count > 0 && stbtt_GetGlyphBox(font, glyph_index, &box.x0, &box.y0, &box.x1, &box.y1))
        generated = vesk__msdf_gen_shape(out, vertices, vertex_count, box, border, scale, range, allocator);
    stbtt_FreeShape(font, vertices);
    return generated;
}

void vesk__msdf_free_bitmap(vesk__msdf_bitmap_t* bitmap, const vesk__msdf_allocator_t* allocator) {
    if (!bitmap) return;
    allocator = allocator_or_default(allocator);
    if (bitmap->pixels) allocator->free(bitmap->pixels, allocator->user);
    *bitmap = {};
}
