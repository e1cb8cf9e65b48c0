// The widget writers and primitives: the records each primitive writes (counts, corners, ring
// starts, triangle order), full writers dropping records, and a vertex buffer that fills part-way
// through a solid primitive never leaving an index that names an unwritten vertex.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_maths.h"
#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;

using vyr_editor::widget_maths::kPi;
// An absolute tolerance. The largest coordinate compared with it is 33, where neighbouring floats
// are about 4e-6 apart, so tests with much larger coordinates would need a wider one.
constexpr float kTolerance = 1e-5f;


// Compares component by component without stopping at a failure. A failure is reported at the
// lines in here and not at the caller, so the text passed in is what tells which point was wrong.
void expect_near(vesk_vec3 a, vesk_vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kTolerance) << what;
    EXPECT_NEAR(a.y, b.y, kTolerance) << what;
    EXPECT_NEAR(a.z, b.z, kTolerance) << what;
}

// The expected vectors are v crossed with +Y, or with +X when v itself lies along Y and the first
// product would vanish. For example (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). The sign matters, because
// circles, cones and rings take their first point from this vector.
TEST(WidgetPrimitives, PerpendicularPicksItsReferenceAxis) {
    struct {
        vesk_vec3 v, expected;
    } cases[] = {
        {{0, 0, 1}, {-1, 0, 0}},
        {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}}, // nothing to cross: the fallback
    };
    for (const auto& c : cases) expect_near(GetPerpendicular(c.v), c.expected, "perpendicular");
}

// How many records each primitive writes, as a table.
TEST(WidgetPrimitives, RecordCountsOfEachPrimitive) {
    // For n sides a cone has n + 2 vertices and 2n triangles, a cylinder 2n + 2 and 4n; a 16-sided
    // arrow is the sum of both. A sphere of r rings by s sides has (r - 1) * s + 2 vertices and 2s
    // * (r - 1) triangles, so 6 by 8 gives 42 and 80. With no sides the two centre vertices are
    // still written but no triangle uses them, and an ellipsoid ring at a pole, where its radius
    // is zero, writes nothing.
    struct {
        const char* name;
        void (*push)(writers&);
        uint32_t lines, vertices, triangles;
    } cases[] = {
        {"line", [](writers& w) { PushWidgetLineInstance(w.lines, {0, 0, 0}, {1, 0, 0}, 1, 0xffffffff); }, 1, 0, 0},
        {"box", [](writers& w) { PushWidgetWireBox(w.lines, {0, 0, 0}, {1, 2, 3}, 1, 0xffffffff); }, 12, 0, 0},
        {"zero box", [](writers& w) { PushWidgetWireBox(w.lines, {0, 0, 0}, {0, 0, 0}, 1, 0xffffffff); }, 12, 0, 0},
        {"circle 16", [](writers& w) { PushWidgetWireCircle(w.lines, {0, 0, 0}, {0, 0, 1}, 1, 1, 0xffffffff, 16); }, 16, 0, 0},
        {"circle 0", [](writers& w) { PushWidgetWireCircle(w.lines, {0, 0, 0}, {0, 0, 1}, 1, 1, 0xffffffff, 0); }, 0, 0, 0},
        {"circle -3", [](writers& w) { PushWidgetWireCircle(w.lines, {0, 0, 0}, {0, 0, 1}, 1, 1, 0xffffffff, -3); }, 0, 0, 0},
        {"sphere 12", [](writers& w) { PushWidgetWireSphere(w.lines, {0, 0, 0}, 1, 1, 0xffffffff, 12); }, 36, 0, 0},
        {"cross", [](writers& w) { PushWidgetAxisCross(w.lines, {0, 0, 0}, 1, 1); }, 3, 0, 0},
        {"equator 48", [](writers& w) { PushWidgetEllipsoidRing(w.lines, {0, 0, 0}, nullptr, {1, 1, 1}, kPi / 2, 1, 1, 48); }, 48, 0, 0},
        {"pole 0", [](writers& w) { PushWidgetEllipsoidRing(w.lines, {0, 0, 0}, nullptr, {1, 1, 1}, 0, 1, 1, 48); }, 0, 0, 0},
        {"pole pi", [](writers& w) { PushWidgetEllipsoidRing(w.lines, {0, 0, 0}, nullptr, {1, 1, 1}, kPi, 1, 1, 48); }, 0, 0, 0},
        {"cone 8", [](writers& w) { PushWidgetSolidCone(w.draw, {0, 0, 0}, {0, 1, 0}, 1, 1, 8); }, 0, 10, 16},
        {"cone 0", [](writers& w) { PushWidgetSolidCone(w.draw, {0, 0, 0}, {0, 1, 0}, 1, 1, 0); }, 0, 2, 0},
        {"cylinder 6", [](writers& w) { PushWidgetSolidCylinder(w.draw, {0, 0, 0}, {0, 1, 0}, 1, 1, 6); }, 0, 14, 24},
        {"cylinder 0", [](writers& w) { PushWidgetSolidCylinder(w.draw, {0, 0, 0}, {0, 1, 0}, 1, 1, 0); }, 0, 2, 0},
        {"arrow", [](writers& w) { PushWidgetArrow(w.draw, {0, 0, 0}, {0, 2, 0}, 0.1f, 0.2f, 0.5f, 1, 16); }, 0, 34 + 18, 64 + 32},
        {"short arrow", [](writers& w) { PushWidgetArrow(w.draw, {0, 0, 0}, {0, 0.4f, 0}, 0.1f, 0.2f, 0.5f, 1, 16); }, 0, 18, 32},
        {"empty arrow", [](writers& w) { PushWidgetArrow(w.draw, {0, 0, 0}, {0, 0, 0}, 0.1f, 0.2f, 0.5f, 1, 16); }, 0, 0, 0},
        {"sphere 3x4", [](writers& w) { PushWidgetSolidSphere(w.draw, {0, 0, 0}, 1, 1, 3, 4); }, 0, 10, 16},
        {"sphere 6x8", [](writers& w) { PushWidgetSolidSphere(w.draw, {0, 0, 0}, 1, 1, 6, 8); }, 0, 42, 80},
        {"sphere 1 ring", [](writers& w) { PushWidgetSolidSphere(w.draw, {0, 0, 0}, 1, 1, 1, 8); }, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The largest row needs 52 vertices and 288 indices, so nothing is dropped here and the
        // counts are the primitives' full sizes.
        writers w(1024, 1024, 4096);
        c.push(w);
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_EQ(w.draw.vertex_count, c.vertices) << c.name;
        EXPECT_EQ(w.draw.index_count, 3 * c.triangles) << c.name;
        w.expect_sound();
    }
}

TEST(WidgetPrimitives, LineRecordCarriesEveryField) {
    writers w(4, 0, 0);
    PushWidgetLineInstance(w.lines, {1, 2, 3}, {4, 5, 6}, 0.25f, 0xff3232e6);
    expect_near(w.start(0), {1, 2, 3}, "start");
    expect_near(w.end(0), {4, 5, 6}, "end");
    EXPECT_EQ(w.line_memory[0].colour, 0xff3232e6u);
    EXPECT_EQ(w.line_memory[0].width, 0.25f);
    // The colour's bytes in memory read red, green, blue, alpha.
    const uint8_t* bytes = (const uint8_t*)&w.line_memory[0].colour;
    // This relies on a little-endian machine, where the lowest byte of 0xff3232e6, the red 0xe6,
    // comes first in memory.
    EXPECT_EQ(bytes[0], 0xe6);
    EXPECT_EQ(bytes[3], 0xff);
}

// The second argument is half sizes: corner 0 is (10 - 1, 20 - 2, 30 - 3) = (9, 18, 27).
TEST(WidgetPrimitives, WireBoxCornersAndEdgeOrder) {
    writers w(16, 0, 0);
    PushWidgetWireBox(w.lines, {10, 20, 30}, {1, 2, 3}, 1, 1);
    const vesk_vec3 corner[8] = {{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27}, {9, 18, 33}, {11, 18, 33}, {11, 22, 33}, {9, 22, 33}};
    // Corners 0 to 3 go round the low z face and 4 to 7 round the high one in the same order. The
    // edges are the low face, the high face, then the four that join corner i to i + 4.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int e = 0; e < 12; e++) {
        expect_near(w.start(e), corner[edges[e][0]], "edge start");
        expect_near(w.end(e), corner[edges[e][1]], "edge end");
    }
}

// With four segments each line spans a quarter turn, so the two ends of the first line fix both
// the starting point and the direction of turning. The second point is the normal crossed with the
// first: (0, 0, 1) x (-2, 0, 0) = (0, -2, 0).
TEST(WidgetPrimitives, WireCircleStartsOnTheRingFrame) {
    struct {
        vesk_vec3 normal, first_point, second_point;
    } cases[] = {
        // Around +Z: from (-r, 0, 0) towards (0, -r, 0).
        {{0, 0, 1}, {-2, 0, 0}, {0, -2, 0}},
        // Around +Y: the reference axis is X and the circle starts at (0, 0, -r).
        {{0, 1, 0}, {0, 0, -2}, {-2, 0, 0}},
        // A zero normal counts as +Y.
        {{0, 0, 0}, {0, 0, -2}, {-2, 0, 0}},
    };
    for (const auto& c : cases) {
        writers w(8, 0, 0);
        PushWidgetWireCircle(w.lines, {0, 0, 0}, c.normal, 2, 1, 1, 4);
        ASSERT_EQ(w.lines.count, 4u);
        expect_near(w.start(0), c.first_point, "first point");
        expect_near(w.end(0), c.second_point, "quarter turn");
        expect_near(w.end(3), c.first_point, "the last line closes the circle");
    }
}

// The centre is off the origin, so an end that ignored it would show: the x line ends at 1 + 2 = 3
// and keeps y = z = 1.
TEST(WidgetPrimitives, AxisCrossColours) {
    writers w(4, 0, 0);
    PushWidgetAxisCross(w.lines, {1, 1, 1}, 2, 0.5f);
    const uint32_t colours[3] = {0xff3232e6, 0xff32c832, 0xffe66432};
    const vesk_vec3 ends[3] = {{3, 1, 1}, {1, 3, 1}, {1, 1, 3}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(w.line_memory[i].colour, colours[i]);
        expect_near(w.end(i), ends[i], "axis end");
    }
}

TEST(WidgetPrimitives, ConeVerticesAndTriangleOrder) {
    writers w(0, 16, 64);
    // The count is moved on by hand, so slots 0 to 4 stand for vertices of an earlier primitive.
    w.draw.vertex_count = 5; // a primitive's indices are absolute: they start from the count before it
    PushWidgetSolidCone(w.draw, {0, 0, 0}, {0, 0, 1}, 1, 0x11223344, 4);
    ASSERT_EQ(w.draw.vertex_count, 11u);
    expect_near(w.vertex(5), {0, 0, 1}, "tip");
    expect_near(w.vertex(6), {0, 0, 0}, "base centre");
    expect_near(w.vertex(7), {-1, 0, 0}, "first ring vertex");
    expect_near(w.vertex(8), {0, -1, 0}, "second ring vertex");
    // Each side adds two triangles, one to the tip and one to the base centre. The base one runs
    // the other way round, (5, 7, 8) against (6, 8, 7), because it faces the opposite direction.
    // The last side wraps from ring vertex 10 back to 7, so no vertex is repeated to close the
    // ring.
    const uint32_t expected[] = {5, 7, 8, 6, 8, 7, 5, 8, 9, 6, 9, 8, 5, 9, 10, 6, 10, 9, 5, 10, 7, 6, 7, 10};
    ASSERT_EQ(w.draw.index_count, 24u);
    for (uint32_t i = 0; i < 24; i++) EXPECT_EQ(w.index_memory[i], expected[i]) << i;
    EXPECT_EQ(w.vertex_memory[7].colour, 0x11223344u);
}

// The arrow is 0.4 long and its head 0.5, so no shaft fits. The 18 vertices are one 16-sided cone
// whose height shrinks to the arrow's length, so the tip does not overshoot the end point.
TEST(WidgetPrimitives, ArrowShorterThanItsHeadIsOneCone) {
    writers w(0, 64, 256);
    PushWidgetArrow(w.draw, {1, 0, 0}, {1, 0.4f, 0}, 0.02f, 0.06f, 0.5f, 1, 16);
    EXPECT_EQ(w.draw.vertex_count, 18u);
    expect_near(w.vertex(0), {1, 0.4f, 0}, "tip at the end");
    expect_near(w.vertex(1), {1, 0, 0}, "base at the start");
}

// Three rings mean two rows of vertices between the poles, at 60 and 120 degrees from the top. The
// first lies at y = 2 + 2 * cos(60) = 3 with radius 2 * sin(60). One pole, two rows of four and
// the other pole put the bottom at index 9.
TEST(WidgetPrimitives, SolidSphereRingsStartOnXThenZ) {
    writers w(0, 16, 64);
    PushWidgetSolidSphere(w.draw, {1, 2, 3}, 2, 1, 3, 4);
    expect_near(w.vertex(0), {1, 4, 3}, "top pole");
    expect_near(w.vertex(1), {1 + 2 * sinf(kPi / 3), 3, 3}, "first ring, +X side, at y = centre + 0.5 radius");
    expect_near(w.vertex(2), {1, 3, 3 + 2 * sinf(kPi / 3)}, "then +Z");
    expect_near(w.vertex(9), {1, 0, 3}, "bottom pole");
    EXPECT_EQ(w.index_memory[0], 0u);
    EXPECT_EQ(w.index_memory[1], 1u);
    EXPECT_EQ(w.index_memory[2], 2u);
}

TEST(WidgetPrimitives, FullLineWriterDropsTheRest) {
    writers w(1, 0, 0);
    PushWidgetWireCircle(w.lines, {0, 0, 0}, {0, 1, 0}, 1, 1, 1, 48);
    EXPECT_EQ(w.lines.count, 1u);
    expect_near(w.start(0), {0, 0, -1}, "the first line of the circle was taken");
    PushWidgetLineInstance(w.lines, {0, 0, 0}, {5, 5, 5}, 1, 1);
    EXPECT_EQ(w.lines.count, 1u);
    // Slot 1 is one past the capacity given to the writer, so this check needs the test memory to
    // be longer than that capacity and zeroed at the start.
    EXPECT_EQ(w.line_memory[1].width, 0.0f) << "nothing written past the capacity";
}

// Two triangles take six of the seven slots and a third would need nine. A triangle is taken whole
// or not at all, so the seventh slot stays unused and the index count stays a multiple of three.
TEST(WidgetPrimitives, IndexBufferWithSevenSlotsTakesTwoConeTriangles) {
    writers w(0, 64, 7);
    PushWidgetSolidCone(w.draw, {0, 0, 0}, {0, 1, 0}, 1, 1, 8);
    EXPECT_EQ(w.draw.vertex_count, 10u) << "every vertex of the cone is written";
    EXPECT_EQ(w.draw.index_count, 6u);
    w.expect_sound();
}

// A vertex buffer that fills part-way through a solid primitive: whatever is left out, every
// index written names a vertex written.
TEST(WidgetPrimitives, VertexBufferFullMidPrimitiveNamesNoUnwrittenVertex) {
    // The vertex column has to match the primitive's real count, since it sets both how far the
    // loop below goes and from which point the primitive must fit.
    struct {
        const char* name;
        void (*push)(widget_draw_context_t&);
        uint32_t vertices; // the primitive's own vertex count
    } primitives[] = {
        {"cone", [](widget_draw_context_t& d) { PushWidgetSolidCone(d, {0, 0, 0}, {0, 1, 0}, 1, 1, 8); }, 10},
        {"cylinder", [](widget_draw_context_t& d) { PushWidgetSolidCylinder(d, {0, 0, 0}, {0, 1, 0}, 1, 1, 6); }, 14},
        {"arrow", [](widget_draw_context_t& d) { PushWidgetArrow(d, {0, 0, 0}, {0, 2, 0}, 0.1f, 0.2f, 0.5f, 1, 16); }, 52},
        {"sphere", [](widget_draw_context_t& d) { PushWidgetSolidSphere(d, {0, 0, 0}, 1, 1, 6, 8); }, 42},
    };
    for (const auto& p : primitives) {
        // Tries every amount of free space from none, through each partial fill and the exact fit,
        // to one slot to spare; the cone with its 10 vertices runs with 0 to 11.
        for (uint32_t room = 0; room <= p.vertices + 1; room++) {
            writers w(0, 40 + room, 4096);
            // The first 40 slots count as used, so the primitive's indices start at 40 and a
            // mistake in the base offset is not hidden by starting from zero.
            w.draw.vertex_count = 40; // earlier widgets of the frame
            p.push(w.draw);
            // After an exact fit this push starts with no vertex slot free, and after the largest
            // room with a single one, so a primitive that is cut off at its very beginning is
            // covered too.
            p.push(w.draw); // a second push into the full writer
            EXPECT_LE(w.draw.vertex_count, w.draw.vertex_capacity) << p.name << " room " << room;
            w.expect_sound();
            // Without this, a primitive that wrote no indices at all would pass the checks above.
            // With less room no count is demanded, because dropping triangles is then allowed.
            if (room >= p.vertices) {
                EXPECT_GT(w.draw.index_count, 0u) << p.name << " fits with room " << room;
            }
        }
    }
}

} // namespace
