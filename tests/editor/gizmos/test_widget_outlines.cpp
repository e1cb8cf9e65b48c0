// The emitter and emission indicators and the bounds and shape outlines: how many lines and
// triangles each writes for the cases the designer meets (narrow, wide and over-wide cones, fans,
// boxes too small for full ticks, ellipsoid bands, cylinder arcs), and the colours and sizes of
// their ticks.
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


// Stored with w first. It sits at namespace scope because the tables below take its address inside
// lambdas that must stay captureless to convert to plain function pointers.
const vyr_quaternion_t kIdentity = {1, 0, 0, 0};

// The cone rows add up as rim + eight meridians + four spokes. For 0.5 with 48 segments, 0.5 * 48
// / (2 * pi) is 3.8, cut to 3 pieces a meridian: 48 + 8 * 3 + 4 = 76. With 16 segments the same
// sum gives 1.3, yet 2 pieces are expected, so a meridian has a minimum. The offset indicator's 42
// vertices and 80 triangles are one sphere of 6 rings by 8 sides.
TEST(WidgetIndicators, LinesAndTrianglesOfEachIndicator) {
    struct {
        const char* name;
        void (*push)(writers&);
        uint32_t lines, vertices, triangles;
    } cases[] = {
        {"offset indicator", [](writers& w) { PushWidgetEffectOffsetIndicator(w.lines, w.draw, {0, 0, 0}, {1, 1, 0}, 1, 0.02f); }, 4, 42, 80},
        {"emission arrow", [](writers& w) { PushWidgetEmissionArrow(w.draw, {0, 0, 0}, {0, 1, 0}, 1); }, 0, 34 + 18, 64 + 32},
        {"cone 0.5", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, 0.5f, 1, 1, false, 48); }, 76, 0, 0},
        {"cone 0.0005", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, 0.0005f, 1, 1, false, 48); }, 0, 0, 0},
        {"rim only", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, 0.5f, 1, 1, true, 48); }, 48, 0, 0},
        // Taken as pi: no rim, the equator, eight meridians of 24 pieces, no spokes.
        {"cone 4", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, 4, 1, 1, false, 48); }, 48 + 8 * 24, 0, 0},
        // Rim is the equator; spokes; no separate equator.
        {"cone pi/2", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, kPi / 2, 1, 1, false, 48); }, 48 + 8 * 12 + 4, 0, 0},
        {"cone 0.5, 16", [](writers& w) { PushWidgetEmissionCone(w.lines, {0, 0, 0}, {0, 1, 0}, 0.5f, 1, 1, false, 16); }, 16 + 8 * 2 + 4, 0, 0},
        {"fan 0.01", [](writers& w) { PushWidgetEmissionFanArc(w.lines, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.01f, 1, 1); }, 4, 0, 0},
        {"fan 5", [](writers& w) { PushWidgetEmissionFanArc(w.lines, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 5, 1, 1); }, 48, 0, 0},
        {"sample arrow", [](writers& w) { PushWidgetEmissionSampleArrow(w.lines, w.draw, {0, 0, 0}, {1, 0, 0}, 0.5f, 1, 1); }, 1 + 16 + 16 + 4, 10, 16},
        {"step lines", [](writers& w) {
             // The directions go in as a pointer and a count, one line for each. The next row
             // passes null with a count of 0, which must write nothing.
             const vesk_vec3 d[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
             PushWidgetEmissionStepLines(w.lines, {0, 0, 0}, d, 3, 1, 1);
         }, 3, 0, 0},
        {"no step lines", [](writers& w) { PushWidgetEmissionStepLines(w.lines, {0, 0, 0}, nullptr, 0, 1, 1); }, 0, 0, 0},
        {"force arrow", [](writers& w) { PushWidgetForceArrow(w.lines, w.draw, {0, 0, 0}, {0, 2, 0}, 1, 1, 0xffffffff); }, 1, 10, 16},
        {"force arrow, length 0", [](writers& w) { PushWidgetForceArrow(w.lines, w.draw, {0, 0, 0}, {0, 2, 0}, 0, 1, 0xffffffff); }, 0, 0, 0},
        {"force arrow, no direction", [](writers& w) { PushWidgetForceArrow(w.lines, w.draw, {0, 0, 0}, {0, 0, 0}, 1, 1, 0xffffffff); }, 0, 0, 0},
    };
    // Each row gets fresh writers, so the counts start from zero and a row cannot lean on the one
    // before it. Indices are compared as three per triangle.
    for (const auto& c : cases) {
        writers w;
        c.push(w);
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_EQ(w.draw.vertex_count, c.vertices) << c.name;
        EXPECT_EQ(w.draw.index_count, 3 * c.triangles) << c.name;
    }
}

// Record 3 is the line to the offset, after the three lines of the axis cross. Vertex 0 is the top
// pole of the marker sphere; the offset has y = 0, so the pole's height is the radius itself.
TEST(WidgetIndicators, ConeAndOffsetColours) {
    writers w;
    PushWidgetEffectOffsetIndicator(w.lines, w.draw, {0, 0, 0}, {1, 0, 0}, 1, 0.02f);
    EXPECT_EQ(w.line_memory[3].colour, 0xc8ffffffu);
    EXPECT_EQ(w.vertex_memory[0].colour, 0xc8ffffffu);
    EXPECT_NEAR(w.vertex_memory[0].position[1], 0.08f, 1e-6f) << "the marker's radius is 0.08 of the size";
    writers cone;
    PushWidgetEmissionCone(cone.lines, {0, 0, 0}, {0, 1, 0}, 0.5f, 1, 1, false, 48);
    // All the records are compared because the rim, meridians and spokes are separate groups of
    // lines that have to share one colour.
    for (uint32_t i = 0; i < cone.lines.count; i++) ASSERT_EQ(cone.line_memory[i].colour, 0x965abeffu);
}

// The normal leans 45 degrees towards the fan's direction. The unit normal (0, 0.7071, 0.7071)
// crossed with (0, 0, 1) is 0.7071 long, and this side vector is used without being brought back
// to length 1, so the fan narrows sideways. A perpendicular normal would give 1.
TEST(WidgetIndicators, FanWithATiltedNormalIsSquashed) {
    writers w;
    PushWidgetEmissionFanArc(w.lines, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, kPi / 2, 1, 1);
    // The first point is at -pi/2: all side vector, which is 0.7071 long.
    const vesk_vec3 p = w.start(0);
    EXPECT_NEAR(sqrtf(p.x * p.x + p.y * p.y + p.z * p.z), 0.7071068f, 1e-5f);
}

// With a length of 2 the line ends at 0.75 * 2 = 1.5, and the head spans 1.5 to 2. The two have to
// change together, or a gap or an overlap appears between the line and the head.
TEST(WidgetIndicators, SampleArrowLineStopsWhereItsHeadBegins) {
    writers w;
    PushWidgetEmissionSampleArrow(w.lines, w.draw, {0, 0, 0}, {0, 0, 0}, 0.5f, 2, 1);
    EXPECT_NEAR(w.end(0).y, 1.5f, 1e-6f) << "a zero direction points along +Y, line to 0.75 L";
    EXPECT_NEAR(w.vertex_memory[0].position[1], 2.0f, 1e-6f) << "the head's tip at L";
    EXPECT_NEAR(w.vertex_memory[1].position[1], 1.5f, 1e-6f) << "its base where the line stops";
}

TEST(WidgetOutlines, BoundingBoxTicks) {
    struct {
        const char* name;
        vesk_vec3 a, b;
        float scale;
        uint32_t colour;
        uint32_t lines, tick_alpha;
        float tick_length; // of the first x tick
    } cases[] = {
        {"both corners equal", {1, 1, 1}, {1, 1, 1}, 1.5f, 0xc8ffffff, 12, 0, 0},
        {"corners swapped", {2, 4, 6}, {0, 0, 0}, 1.5f, 0xc8ffffff, 12, 0, 0},
        {"small box fades", {0, 0, 0}, {0.03f, 0.03f, 0.03f}, 1.5f, 0xc8ffffff, 36, 39, 0.0135f},
        {"large box", {0, 0, 0}, {2, 4, 6}, 1.5f, 0x64123456, 36, 0x64, 0.0675f},
    };
    for (const auto& c : cases) {
        writers w;
        PushWidgetAABB(w.lines, c.a, c.b, c.scale, c.colour);
        ASSERT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_NEAR(w.line_memory[0].width, 0.005f * c.scale, 1e-7f) << c.name;
        // Record 12 is the first tick. A box without ticks stops at record 11, so there is nothing
        // further to compare.
        if (c.lines == 12) continue;
        EXPECT_EQ(w.line_memory[12].colour >> 24, c.tick_alpha) << c.name;
        EXPECT_EQ(w.line_memory[12].colour & 0xffffff, c.colour & 0xffffff) << c.name;
        EXPECT_NEAR(w.line_memory[12].width, 0.012f * c.scale, 1e-7f) << c.name;
        EXPECT_NEAR(w.line_length(12), c.tick_length, 1e-6f) << c.name;
        // Comparing the signed x difference as well as the length proves that the tick runs along
        // +x, inwards from the lower corner.
        EXPECT_NEAR(w.end(12).x - w.start(12).x, c.tick_length, 1e-6f) << c.name << ": corner 0 ticks towards the centre";
    }
    // The corners are taken as given and not sorted: edge 0 starts at x = 2 even though the other
    // corner is lower.
    writers swapped;
    PushWidgetAABB(swapped.lines, {2, 4, 6}, {0, 0, 0}, 1.5f, 0xffffffff);
    EXPECT_EQ(swapped.start(0).x, 2.0f) << "the edges start from corner a";
}

TEST(WidgetOutlines, AreaBoxTicks) {
    struct {
        const char* name;
        vesk_vec3 h;
        bool flat;
        uint32_t lines, alpha;
        float x_tick;
    } cases[] = {
        {"flat, small", {0.01f, 0.02f, 0.03f}, true, 4 + 8, 53, 0.01f}, // the x ticks are cut to the half extent
        {"box, small", {0.01f, 0.02f, 0.03f}, false, 12 + 24, 79, 0.01f},
        {"box, large", {1, 1, 1}, false, 12 + 24, 200, 0.0675f},
        {"zero box", {0, 0, 0}, false, 12, 0, 0},
        {"zero rectangle", {0, 0, 0}, true, 4, 0, 0},
    };
    for (const auto& c : cases) {
        writers w;
        PushWidgetAreaScaleBox(w.lines, c.h, c.flat, 1.5f, {5, 0, 0}, &kIdentity);
        ASSERT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_EQ(w.line_memory[0].colour, 0x64ffffffu) << c.name;
        // Ticks follow the edges in the buffer, 4 edges for a rectangle and 12 for a box. The
        // zero-sized rows end there, so the loop moves on before reading a tick.
        const uint32_t first_tick = c.flat ? 4 : 12;
        if (c.lines == first_tick) continue;
        EXPECT_EQ(w.line_memory[first_tick].colour, (c.alpha << 24) | 0xffffffu) << c.name;
        EXPECT_NEAR(w.line_length(first_tick), c.x_tick, 1e-6f) << c.name;
        // The first tick begins at the corner on the negative x side, so its x is the position's 5
        // minus the half extent.
        EXPECT_NEAR(w.start(first_tick).x, 5 - c.h.x, 1e-6f) << c.name << ": moved by the position";
    }
}

// The pie flag matters only for a partial arc: the full cylinder passes true and still has 104
// lines, the same as an arc of 7, which is past 2 * pi. For an arc of 1 the pie adds five lines to
// the 25, and zero height brings the total down to ten. A negative arc is not rejected; it still
// draws 18 lines.
TEST(WidgetOutlines, EllipsoidAndCylinderLineCounts) {
    struct {
        const char* name;
        void (*push)(writers&);
        uint32_t lines;
    } cases[] = {
        {"whole ellipsoid", [](writers& w) { PushWidgetWireEllipsoid(w.lines, {0, 0, 0}, &kIdentity, {1, 2, 3}, 0, kPi, 1, 1); }, 432},
        {"band 1.0-1.005", [](writers& w) { PushWidgetWireEllipsoid(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 1.0f, 1.005f, 1, 1); }, 64},
        {"band 0.3-1.2", [](writers& w) { PushWidgetWireEllipsoid(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0.3f, 1.2f, 1, 1); }, 240},
        {"full cylinder", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0, 2 * kPi, true, 1, 1); }, 104},
        {"arc 1, no pie", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0, 1, false, 1, 1); }, 25},
        {"arc 1, pie", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0, 1, true, 1, 1); }, 30},
        {"flat disc arc 1, pie", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 0, 1}, 0, 1, true, 1, 1); }, 10},
        {"negative arc, pie", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0, -1, true, 1, 1); }, 4 + 4 + 9 + 1},
        {"arc 7 is whole", [](writers& w) { PushWidgetWireCylinder(w.lines, {0, 0, 0}, &kIdentity, {1, 1, 1}, 0, 7, true, 1, 1); }, 104},
    };
    for (const auto& c : cases) {
        writers w;
        c.push(w);
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
    }
}

// The axis is taken from the library's own rotation, so the test follows its sense of turning and
// does not assume one.
TEST(WidgetOutlines, CylinderIsRotatedAndRaisedAboutItsAxis) {
    writers w;
    // The cosine and sine of 45 degrees are equal, and a quaternion holds half the angle, so w = z
    // = h is a quarter turn.
    const float h = sqrtf(0.5f);
    const vyr_quaternion_t quarter_about_z = {h, 0, 0, h}; // the library's rotation turns +Y by a quarter about Z
    PushWidgetWireCylinder(w.lines, {1, 2, 3}, &quarter_about_z, {1, 0.5f, 1}, 0, 2 * kPi, false, 1, 1);
    const vyr_vec3_t axis = vyr__rotate_vector_quaternion(quarter_about_z, {0, 1, 0});
    // The first ring sits at -half height along the turned axis.
    const vesk_vec3 p = w.start(0);
    // This is the start point's distance from the centre (1, 2, 3) measured along the turned axis.
    // The ring is perpendicular to that axis, so the result does not depend on where on the ring
    // the first point falls. The y extent is a half height, hence -0.5 and not -0.25.
    const float along = (p.x - 1) * axis.x + (p.y - 2) * axis.y + (p.z - 3) * axis.z;
    EXPECT_NEAR(along, -0.5f, 1e-5f);
}

} // namespace
