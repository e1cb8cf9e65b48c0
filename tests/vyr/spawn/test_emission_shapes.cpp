// Emission shapes: 10,000 particles per shape and mode on the surface or inside (relative emitters
// keep the raw shape points), the face normals of an Area, the band and arc clamps, the grid walks
// and their cursors, a count of 0, and the world placement at the anchor.

#include <math.h>

#include <array>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "support/vyr/spawn_fixture.h"

#include "maths/gpu_packing.h"

namespace {

using test_kit::Length;
using test_kit::Unpack10;

// The tolerances rest on this count. A fraction of 1/4 over 10,000 points has a standard error of
// about 0.0043, so a tolerance of 0.015 is some 3.5 standard errors wide. Lowering the count calls
// for wider tolerances.
const uint32_t kSamples = 10000;
const uint32_t kUntouched = 0xDEADBEEFu; // a velocity_normal no stage wrote

// Make sets up emitter 0, Spawn runs one shape stage on a new entry, and Points or Position reads
// the result. Make has to come first, because Spawn picks the stage from the entry's emission
// type. Tests that loop over cases call TearDown and SetUp before each Make, so cursors, graphs
// and flags of one case don't reach the next.
class EmissionShapes : public test_kit::SpawnTest {
protected:
    // One emitter of `type` with emitter size (w, h, d), relative (raw shape points) unless `world`.
    void Make(uint32_t type, uint32_t flags, float w, float h, float d, uint32_t property_flags = 0, bool world = false) {
        AddEmitter(type);
        Start();
        vyr_particle_emitter_state_s* emitter = Emitter(0);
        // Every flag that selects a shape mode is cleared first, so a case gets just the modes it
        // names whatever the emitter started with. Property flags are only added further down, so
        // those already set stay on.
        const uint32_t shape_flags = VYR_STATE_RELATIVE_POSITION | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_FILL_AREA |
                                     VYR_STATE_GRID_SPAWN_RANDOM | VYR_STATE_UNIFORM_DISTRIBUTION;
        emitter->common.state_flags = (emitter->common.state_flags & ~shape_flags) | flags | (world ? 0u : VYR_STATE_RELATIVE_POSITION);
        emitter->common.property_flags |= property_flags;
        emitter->emitter_size[0] = w;
        emitter->emitter_size[1] = h;
        emitter->emitter_size[2] = d;
    }

    // Runs the shape stage of `type` on a new entry of `count` particles.
    vyr_spawn_work_entry_s Spawn(uint32_t count) {
        vyr_spawn_work_entry_s entry = Entry(0, count);
        // Rows are marked before the stage runs, so a test can tell a normal the stage wrote from
        // one it left alone.
        for (uint32_t j = 0; j < count; j++) entry.particles->velocity_normal[Row(entry, j)] = kUntouched;
        // The uniform sequence reads this counter, so the order matters: a first tick of 50 has to
        // reach the stage with 50 here and takes points 51 to 100.
        entry.uid_counter += count; // as the age stage leaves it
        // The stage follows the type stored in the entry. Any other type fails the test but still
        // returns the entry, with its rows unplaced.
        switch (entry.emission_type) {
        case vyr_emission_area: vyr__spawn_particle_area(&entry); break;
        case vyr_emission_ellipse: vyr__spawn_particle_ellipsoid(&entry); break;
        case vyr_emission_disc: vyr__spawn_particle_disc(&entry); break;
        case vyr_emission_cylinder: vyr__spawn_particle_cylinder(&entry); break;
        default: ADD_FAILURE() << "not a shape type";
        }
        return entry;
    }

    // Positions come back in spawn order, which the grid tests need to compare point k with step k
    // of a walk.
    std::vector<vyr_vec3_t> Points(const vyr_spawn_work_entry_s& entry) {
        std::vector<vyr_vec3_t> points;
        for (uint32_t j = 0; j < entry.spawn_count; j++) points.push_back(Position(entry, j));
        return points;
    }
};

// The bound is inclusive. A NaN on either side compares false, so a NaN coordinate counts as a
// miss.
bool Near(float a, float b, float tolerance = 1e-4f) { return fabsf(a - b) <= tolerance; }

// ------------------------------------------------------------------------------------------------
// Statistical checks, one row per shape and mode
// ------------------------------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    uint32_t type;
    uint32_t flags;
    uint32_t property_flags;
    // Checks one point (in units of the half sizes 2, 3, 4 and, for the Cylinder, heights 0..6);
    // returns false when the point is not where the shape puts it.
    std::function<bool(vyr_vec3_t p)> on_shape;
    // When true, each normal must name the face its point lies on; when false, each row must still
    // hold the kUntouched mark.
    bool writes_normals;
};

TEST_F(EmissionShapes, EveryShapeAndModePutsItsPointsOnTheSurfaceOrInside) {
    // Three different half sizes make a swapped axis show up. Make takes full sizes, so the
    // emitter gets 4 x 6 x 8.
    const float hw = 2.0f, hh = 3.0f, hd = 4.0f;
    // This is 1 on the surface and less inside: (2, 0, 0) gives 1 and (1, 1.5, 0) gives 0.25 +
    // 0.25 = 0.5.
    const auto ellipsoid = [=](vyr_vec3_t p) { return (p.x / hw) * (p.x / hw) + (p.y / hh) * (p.y / hh) + (p.z / hd) * (p.z / hd); };
    const auto section = [=](vyr_vec3_t p) { return (p.x / hw) * (p.x / hw) + (p.z / hd) * (p.z / hd); };
    const auto in_box = [=](vyr_vec3_t p) { return fabsf(p.x) <= hw + 1e-4f && fabsf(p.y) <= hh + 1e-4f && fabsf(p.z) <= hd + 1e-4f; };
    // This alone also accepts points outside the box, such as (2, 9, 0), so the cases pair it with
    // in_box or repeat the in_box test themselves.
    const auto on_face = [=](vyr_vec3_t p) { return Near(fabsf(p.x), hw) || Near(fabsf(p.y), hh) || Near(fabsf(p.z), hd); };
    // Several checks capture the lambdas above by reference, so the table must not outlive this
    // test body.
    const std::vector<ShapeCase> cases = {
        {"area fill", vyr_emission_area, VYR_STATE_FILL_AREA, 0, in_box, false},
        {"area surface", vyr_emission_area, 0, 0, [&](vyr_vec3_t p) { return in_box(p) && on_face(p); }, true},
        {"area open ends", vyr_emission_area, 0, VYR_PROPERTY_AREA_OPEN_ENDS,
         [&](vyr_vec3_t p) { return in_box(p) && (Near(fabsf(p.x), hw) || Near(fabsf(p.y), hh)); }, true},
        {"ellipse surface", vyr_emission_ellipse, 0, 0, [&](vyr_vec3_t p) { return Near(ellipsoid(p), 1.0f, 1e-4f); }, false},
        {"ellipse fill", vyr_emission_ellipse, VYR_STATE_FILL_AREA, 0, [&](vyr_vec3_t p) { return ellipsoid(p) <= 1.0001f; }, false},
        {"ellipse uniform", vyr_emission_ellipse, VYR_STATE_UNIFORM_DISTRIBUTION, 0, [&](vyr_vec3_t p) { return Near(ellipsoid(p), 1.0f, 1e-4f); }, false},
        {"disc rim", vyr_emission_disc, 0, 0, [&](vyr_vec3_t p) { return p.y == 0.0f && Near(section(p), 1.0f); }, false},
        {"disc fill", vyr_emission_disc, VYR_STATE_FILL_AREA, 0, [&](vyr_vec3_t p) { return p.y == 0.0f && section(p) <= 1.0001f; }, false},
        {"disc uniform fill", vyr_emission_disc, VYR_STATE_FILL_AREA | VYR_STATE_UNIFORM_DISTRIBUTION, 0,
         [&](vyr_vec3_t p) { return p.y == 0.0f && section(p) <= 1.0001f; }, false},
        {"cylinder surface", vyr_emission_cylinder, 0, 0, [&](vyr_vec3_t p) { return Near(section(p), 1.0f) && p.y >= 0.0f && p.y <= 6.0f; }, false},
        {"cylinder fill", vyr_emission_cylinder, VYR_STATE_FILL_AREA, 0,
         [&](vyr_vec3_t p) { return section(p) <= 1.0001f && p.y >= 0.0f && p.y <= 6.0f; }, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Make(c.type, c.flags, 2 * hw, 2 * hh, 2 * hd, c.property_flags);
        // A full arc for the shapes that read one.
        SetGraph(0, vyr_emitter_graph_arc_size, c.type == vyr_emission_ellipse ? VYR_PI : VYR_TWO_PI);
        const vyr_spawn_work_entry_s entry = Spawn(kSamples);
        uint32_t misses = 0;
        double sum_x = 0, sum_y = 0, sum_z = 0;
        for (uint32_t j = 0; j < kSamples; j++) {
            const vyr_vec3_t p = Position(entry, j);
            // Misses are counted and checked once after the loop, so a misplaced shape reports one
            // number instead of thousands of failures.
            misses += !c.on_shape(p);
            sum_x += p.x;
            sum_y += p.y;
            sum_z += p.z;
            const uint32_t normal = entry.particles->velocity_normal[Row(entry, j)];
            if (!c.writes_normals) {
                // A failed ASSERT returns from the whole test, so the rows after this one are not
                // run.
                ASSERT_EQ(normal, kUntouched) << "only an Area surface writes normals";
                continue;
            }
            // The normal is the face the point lies on.
            const vyr_vec3_t n = Unpack10(normal);
            // Two components of a unit vector can't both exceed 0.9, since 0.81 + 0.81 is more
            // than 1. The sum below is therefore 1 for a normal along an axis and 0 for a slanted
            // one.
            const bool x_face = fabsf(n.x) > 0.9f, y_face = fabsf(n.y) > 0.9f, z_face = fabsf(n.z) > 0.9f;
            ASSERT_EQ(x_face + y_face + z_face, 1) << j;
            // The sign of the normal picks the side: a normal of -1 in x needs the point at x =
            // -2, not merely on one of the two x faces.
            if (x_face) { ASSERT_TRUE(Near(p.x, copysignf(hw, n.x))); }
            if (y_face) { ASSERT_TRUE(Near(p.y, copysignf(hh, n.y))); }
            if (z_face) { ASSERT_TRUE(Near(p.z, copysignf(hd, n.z))); }
            if (c.property_flags & VYR_PROPERTY_AREA_OPEN_ENDS) { ASSERT_FALSE(z_face) << "open ends leave the z faces out"; }
        }
        EXPECT_EQ(misses, 0u);
        // Every shape is centred in x and z; only the Cylinder stands on y = 0.
        EXPECT_NEAR(sum_x / kSamples, 0.0, 0.1);
        // Depth is the widest axis, so its mean varies more. On the disc's rim z has a deviation
        // of about 2.8, or 0.028 for the mean of 10,000 points, which puts 0.15 at about five
        // standard errors.
        EXPECT_NEAR(sum_z / kSamples, 0.0, 0.15);
        // The Cylinder's heights run from 0 to the full 6, hence a mean of 3.
        EXPECT_NEAR(sum_y / kSamples, c.type == vyr_emission_cylinder ? 3.0 : 0.0, 0.1);
    }
}

TEST_F(EmissionShapes, FilledShapesAreUniformInTheirVolume) {
    // Fraction of points within half the radius: 1/8 of a ball, 1/4 of a disc, 1/4 of a cylinder's section.
    struct Case {
        uint32_t type;
        uint32_t flags;
        double inner_fraction;
    } cases[] = {{vyr_emission_ellipse, VYR_STATE_FILL_AREA, 0.125},
                 {vyr_emission_ellipse, VYR_STATE_FILL_AREA | VYR_STATE_UNIFORM_DISTRIBUTION, 0.125},
                 {vyr_emission_disc, VYR_STATE_FILL_AREA, 0.25},
                 {vyr_emission_cylinder, VYR_STATE_FILL_AREA, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.flags);
        TearDown();
        SetUp();
        // A size of 2 gives every shape a radius of 1, so half the radius is 0.5 and the test
        // below compares squares with 0.25.
        Make(c.type, c.flags, 2.0f, 2.0f, 2.0f);
        SetGraph(0, vyr_emitter_graph_arc_size, c.type == vyr_emission_ellipse ? VYR_PI : VYR_TWO_PI);
        const vyr_spawn_work_entry_s entry = Spawn(kSamples);
        uint32_t inner = 0;
        for (const vyr_vec3_t& p : Points(entry)) {
            // Only the ball measures all three coordinates. Disc and Cylinder are judged by their
            // x-z section, where height plays no part.
            const float r2 = c.type == vyr_emission_ellipse ? p.x * p.x + p.y * p.y + p.z * p.z : p.x * p.x + p.z * p.z;
            inner += r2 <= 0.25f;
        }
        EXPECT_NEAR((double)inner / kSamples, c.inner_fraction, 0.015);
    }
}

TEST_F(EmissionShapes, AreaFacesAreChosenEvenly) {
    for (uint32_t open : {0u, 1u}) {
        TearDown();
        SetUp();
        // All sides are equal, so each face has the same area and an even choice gives it 1/6 of
        // the points, or 1/4 once the two z faces are left out.
        Make(vyr_emission_area, 0, 1.0f, 1.0f, 1.0f, open ? VYR_PROPERTY_AREA_OPEN_ENDS : 0u);
        const vyr_spawn_work_entry_s entry = Spawn(kSamples);
        std::array<uint32_t, 6> faces = {};
        for (uint32_t j = 0; j < kSamples; j++) {
            const vyr_vec3_t n = Unpack10(entry.particles->velocity_normal[Row(entry, j)]);
            // The order is -x, +x, -y, +y, +z, -z. The last index also collects any normal that
            // matches no axis, which would push up the count of face 5.
            const int face = n.x < -0.9f ? 0 : n.x > 0.9f ? 1 : n.y < -0.9f ? 2 : n.y > 0.9f ? 3 : n.z > 0.9f ? 4 : 5;
            faces[face]++;
        }
        const double share = open ? 0.25 : 1.0 / 6.0;
        for (uint32_t f = 0; f < (open ? 4u : 6u); f++) EXPECT_NEAR((double)faces[f] / kSamples, share, 0.02) << "face " << f;
        if (open) { EXPECT_EQ(faces[4] + faces[5], 0u); }
    }
}

// ------------------------------------------------------------------------------------------------
// Bands and arcs
// ------------------------------------------------------------------------------------------------

TEST_F(EmissionShapes, EllipseBandFollowsItsArcOffsetAndSize) {
    struct Case {
        // Both are polar angles measured from the +y pole, so y = cos(angle) on the unit sphere.
        // The band's end comes from the offset before clamping: -1 + (1 + pi/2) = pi/2, so y stops
        // at 0. Clamping the offset to 0 before adding the size would end at 2.57 and reach y =
        // -0.84.
        float offset, size;
        float y_low, y_high; // range of y on a unit sphere
    } cases[] = {
        {0.0f, VYR_PI * 0.5f, 0.0f, 1.0f},     // the upper half
        {-1.0f, 1.0f + VYR_PI * 0.5f, 0.0f, 1.0f}, // a negative offset starts at the +y pole
        {VYR_PI * 0.5f, 5.0f, -1.0f, 0.0f},    // past pi ends at the -y pole
        {VYR_PI * 0.5f, -1.0f, 0.0f, 0.0f},    // a negative size gives one latitude
        {4.0f, 1.0f, -1.0f, -1.0f},            // an offset past pi sits at the -y pole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 10 + c.size);
        TearDown();
        SetUp();
        Make(vyr_emission_ellipse, 0, 2.0f, 2.0f, 2.0f);
        SetGraph(0, vyr_emitter_graph_arc_offset, c.offset);
        SetGraph(0, vyr_emitter_graph_arc_size, c.size);
        const vyr_spawn_work_entry_s entry = Spawn(2000);
        // Both start outside the sphere's range of -1 to 1, so the first point replaces them.
        float low = 2.0f, high = -2.0f;
        for (const vyr_vec3_t& p : Points(entry)) {
            low = fminf(low, p.y);
            high = fmaxf(high, p.y);
        }
        EXPECT_GE(low, c.y_low - 1e-4f);
        EXPECT_LE(high, c.y_high + 1e-4f);
        // The two bounds above would also pass for a band that is too narrow. This one requires
        // the points to reach both ends, and for a single latitude it requires them to share one
        // height.
        EXPECT_NEAR(high - low, c.y_high - c.y_low, 0.01f);
    }
}

TEST_F(EmissionShapes, DiscArcIsClampedToAWholeTurn) {
    struct Case {
        // An unclamped 3 pi would cover half the circle twice, giving octants shares of up to 1/6
        // and down to 1/12, both outside 0.125 ± 0.025. A negative size has to act as 0, which
        // leaves every point at the offset of 0.5.
        float size;
        bool whole_turn; // else every point at the offset angle
    } cases[] = {{3.0f * VYR_PI, true}, {VYR_TWO_PI, true}, {-1.0f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TearDown();
        SetUp();
        Make(vyr_emission_disc, 0, 2.0f, 0.0f, 2.0f);
        SetGraph(0, vyr_emitter_graph_arc_offset, 0.5f);
        SetGraph(0, vyr_emitter_graph_arc_size, c.size);
        const vyr_spawn_work_entry_s entry = Spawn(4000);
        std::array<uint32_t, 8> octants = {};
        for (const vyr_vec3_t& p : Points(entry)) {
            float angle = atan2f(-p.z, p.x); // a point at phi is (cos phi, 0, -sin phi)
            if (!c.whole_turn) {
                ASSERT_NEAR(angle, 0.5f, 1e-4f);
                continue;
            }
            // atan2f returns -pi to pi, so the lower half is moved up to make the octant index
            // non-negative. A tiny negative angle can round to exactly 2 pi here and give index 8,
            // which the modulo below turns into 0.
            if (angle < 0.0f) angle += VYR_TWO_PI;
            octants[(uint32_t)(angle / (VYR_TWO_PI / 8.0f)) % 8]++;
        }
        if (c.whole_turn) {
            for (uint32_t count : octants) EXPECT_NEAR(count / 4000.0, 0.125, 0.025) << "an arc above 2 pi covers the circle once, evenly";
        }
    }
}

TEST_F(EmissionShapes, FilledCylinderWithoutWidthPlacesAtOnce) {
    // If the rejection loop went on repeating for a NaN, this test would hang instead of failing.
    // With nothing rejected, z is bounded only by half the depth, 1.5.
    Make(vyr_emission_cylinder, VYR_STATE_FILL_AREA, 0.0f, 2.0f, 3.0f);
    const vyr_spawn_work_entry_s entry = Spawn(100); // the rejection test is NaN and never repeats
    for (const vyr_vec3_t& p : Points(entry)) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(fabsf(p.z), 1.5f);
    }
}

// ------------------------------------------------------------------------------------------------
// Grids
// ------------------------------------------------------------------------------------------------

std::tuple<int, int, int> Cell(vyr_vec3_t p, float spacing, float half) {
    // Rounding to the nearest index absorbs float error that truncation would turn into the cell
    // below. With spacing 1 and half 1, the positions -1, 0 and 1 become 0, 1 and 2.
    return {(int)lroundf((p.x + half) / spacing), (int)lroundf((p.y + half) / spacing), (int)lroundf((p.z + half) / spacing)};
}

TEST_F(EmissionShapes, AreaLatticeWalksInOrderAndWraps) {
    for (uint32_t clockwise : {1u, 0u}) {
        TearDown();
        SetUp();
        Make(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA | (clockwise ? VYR_STATE_GRID_SPAWN_CLOCKWISE : 0u), 2.0f, 2.0f, 2.0f);
        // Three points across a size of 2 are 1 apart with both ends included, which is the
        // spacing and half size passed to Cell below.
        Shared(0)->grid_rows = Shared(0)->grid_columns = Shared(0)->grid_depth = 3.0f;
        // Two ticks: the cursor carries the walk on.
        const vyr_spawn_work_entry_s first = Spawn(20);
        // This tick has to go on at step 20 of the walk, which clockwise is cell (2, 0, 2).
        // Starting again at (0, 0, 0) would mean the cursor was not kept.
        const vyr_spawn_work_entry_s second = Spawn(10);
        std::vector<std::tuple<int, int, int>> cells;
        for (const vyr_vec3_t& p : Points(first)) cells.push_back(Cell(p, 1.0f, 1.0f));
        for (const vyr_vec3_t& p : Points(second)) cells.push_back(Cell(p, 1.0f, 1.0f));
        // The 30 steps exceed the 27 lattice points, so the last three check the wrap to the start
        // of the walk.
        for (uint32_t k = 0; k < 30; k++) {
            // Clockwise counts up from (0, 0, 0); the reverse walk steps back first, from (2, 2, 2).
            const uint32_t n = clockwise ? k % 27 : 26 - k % 27;
            // x runs fastest, then y, then z: n = 14 is cell (2, 1, 1), as 14 % 3 = 2, 14 / 3 % 3
            // = 1 and 14 / 9 = 1.
            EXPECT_EQ(cells[k], std::make_tuple((int)(n % 3), (int)(n / 3 % 3), (int)(n / 9))) << k;
        }
    }
}

TEST_F(EmissionShapes, AreaSurfaceWalkVisitsEverySurfacePointOnceWithItsNormal) {
    struct Case {
        float x, y, z;
        bool open, clockwise;
        // The surface points are all points less the interior ones. 3 x 3 x 3 has 27 - 1 = 26;
        // open ends also drop the middle of both z faces, leaving 27 - 3 = 24. 4 x 3 x 2 has no
        // interior, as each point lies on a z end, so all 24 count.
        uint32_t points;
    } cases[] = {{3, 3, 3, false, true, 26}, {3, 3, 3, false, false, 26}, {3, 3, 3, true, true, 24}, {4, 3, 2, false, true, 24},
                 {1, 3, 3, false, true, 9}}; // one point along x: the walk still steps (a 1 x 3 x 3 sheet is all surface)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.y * 10 + c.z + c.open * 1000 + c.clockwise * 10000);
        TearDown();
        SetUp();
        // A size of count - 1 gives a spacing of 1 on each axis, and a size of 0 on an axis with a
        // single point.
        Make(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | (c.clockwise ? VYR_STATE_GRID_SPAWN_CLOCKWISE : 0u), c.x - 1, c.y - 1, c.z - 1,
             c.open ? VYR_PROPERTY_AREA_OPEN_ENDS : 0u);
        Shared(0)->grid_rows = c.x;
        Shared(0)->grid_columns = c.y;
        Shared(0)->grid_depth = c.z;
        const vyr_spawn_work_entry_s entry = Spawn(2 * c.points);
        std::set<std::tuple<int, int, int>> cycle;
        for (uint32_t j = 0; j < 2 * c.points; j++) {
            const vyr_vec3_t p = Position(entry, j);
            // Spacing 1, centred: coordinate = position + (count - 1) / 2.
            const int gx = (int)lroundf(p.x + (c.x - 1) * 0.5f), gy = (int)lroundf(p.y + (c.y - 1) * 0.5f);
            const int gz = (int)lroundf(p.z + (c.z - 1) * 0.5f);
            // The set holds the first cycle only. If its size equals the number of points at the
            // end, that cycle had no duplicates, and the second cycle may only repeat its members.
            if (j < c.points) {
                cycle.insert({gx, gy, gz});
            } else {
                EXPECT_TRUE(cycle.count({gx, gy, gz})) << "the second cycle repeats the first";
            }
            // On the surface: some coordinate at an end of its axis (z only counts with closed ends).
            const bool x_end = gx == 0 || gx == (int)c.x - 1, y_end = gy == 0 || gy == (int)c.y - 1;
            const bool z_end = gz == 0 || gz == (int)c.z - 1;
            EXPECT_TRUE(x_end || y_end || (!c.open && z_end)) << gx << gy << gz;
            const vyr_vec3_t n = Unpack10(entry.particles->velocity_normal[Row(entry, j)]);
            // Unlike a random surface point, an edge or corner carries one component for each axis
            // it ends on, so the corner (0, 0, 0) expects (-1, -1, -1). An axis with a single
            // point matches the low end first and expects -1. The z part is expected at the z ends
            // even when they are open.
            EXPECT_NEAR(n.x, gx == 0 ? -1.0f : (gx == (int)c.x - 1 ? 1.0f : 0.0f), 0.002f);
            EXPECT_NEAR(n.y, gy == 0 ? -1.0f : (gy == (int)c.y - 1 ? 1.0f : 0.0f), 0.002f);
            EXPECT_NEAR(n.z, gz == 0 ? -1.0f : (gz == (int)c.z - 1 ? 1.0f : 0.0f), 0.002f);
        }
        EXPECT_EQ(cycle.size(), c.points) << "one cycle visits each surface point once";
    }
}

TEST_F(EmissionShapes, RandomGridPointsLieOnTheLattice) {
    for (uint32_t fill : {0u, VYR_STATE_FILL_AREA}) {
        TearDown();
        SetUp();
        // Five points across a size of 4 are 1 apart and start at -2, which is what Cell gets
        // below.
        Make(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_RANDOM | fill, 4.0f, 4.0f, 4.0f);
        Shared(0)->grid_rows = Shared(0)->grid_columns = Shared(0)->grid_depth = 5.0f;
        const vyr_spawn_work_entry_s entry = Spawn(kSamples);
        std::set<std::tuple<int, int, int>> cells;
        for (uint32_t j = 0; j < kSamples; j++) {
            const vyr_vec3_t p = Position(entry, j);
            const auto cell = Cell(p, 1.0f, 2.0f);
            ASSERT_NEAR(p.x, std::get<0>(cell) - 2.0f, 1e-4f);
            ASSERT_NEAR(p.y, std::get<1>(cell) - 2.0f, 1e-4f);
            ASSERT_NEAR(p.z, std::get<2>(cell) - 2.0f, 1e-4f);
            cells.insert(cell);
            if (!fill) {
                const vyr_vec3_t n = Unpack10(entry.particles->velocity_normal[Row(entry, j)]);
                ASSERT_NEAR(Length(n), 1.0f, 0.003f) << "one face normal";
                // The tolerance is wider than for the lattice because the normal comes from 10
                // bits: a step of about 0.002 is doubled by the factor of 2.
                if (fabsf(n.x) > 0.9f) { ASSERT_NEAR(p.x, 2.0f * n.x, 0.01f); }
                if (fabsf(n.y) > 0.9f) { ASSERT_NEAR(p.y, 2.0f * n.y, 0.01f); }
                if (fabsf(n.z) > 0.9f) { ASSERT_NEAR(p.z, 2.0f * n.z, 0.01f); }
            }
        }
        // The fill has 5 x 5 x 5 = 125 points, and the surface leaves out the inner 3 x 3 x 3, so
        // 125 - 27 = 98. An even choice among 125 gives each about 80 of the 10,000 draws, so a
        // point left out means it can't be reached.
        EXPECT_EQ(cells.size(), fill ? 125u : 98u) << "every lattice point (or every surface point) is reached";
    }
}

TEST_F(EmissionShapes, DiscAndCylinderGridsStepAlongTheArc) {
    // Disc rim, 4 points over a whole turn from 0.25: neither flag walks up, clockwise walks down first.
    for (uint32_t clockwise : {0u, 1u}) {
        TearDown();
        SetUp();
        Make(vyr_emission_disc, VYR_STATE_SPAWN_ON_GRID | (clockwise ? VYR_STATE_GRID_SPAWN_CLOCKWISE : 0u), 2.0f, 0.0f, 2.0f);
        // The arc is divided by the count, not by count - 1, so four points are pi/2 apart and the
        // last does not fall on the first again.
        Shared(0)->grid_rows = 4.0f;
        SetGraph(0, vyr_emitter_graph_arc_size, VYR_TWO_PI);
        SetGraph(0, vyr_emitter_graph_arc_offset, 0.25f);
        const vyr_spawn_work_entry_s entry = Spawn(6);
        // The upward walk places and then steps, so it starts at 0. The clockwise one steps back
        // first, so it starts at 3.
        const int expected[2][6] = {{0, 1, 2, 3, 0, 1}, {3, 2, 1, 0, 3, 2}};
        for (uint32_t j = 0; j < 6; j++) {
            const float phi = 0.25f + expected[clockwise][j] * VYR_PI * 0.5f;
            EXPECT_NEAR(Position(entry, j).x, cosf(phi), 1e-4f) << j;
            EXPECT_NEAR(Position(entry, j).z, -sinf(phi), 1e-4f) << j;
        }
        // The cursor means something different for each direction: going up it is the next point,
        // after 1 was placed; going down it is the point just placed.
        EXPECT_EQ(Emitter(0)->cursor[0], 2.0f) << "both walks stop at point 2";
    }
    // Cylinder, 2 angles x 3 heights over h = 4: neither flag walks the angles first, then up.
    TearDown();
    SetUp();
    Make(vyr_emission_cylinder, VYR_STATE_SPAWN_ON_GRID, 2.0f, 4.0f, 2.0f);
    Shared(0)->grid_rows = 2.0f;
    Shared(0)->grid_columns = 3.0f;
    SetGraph(0, vyr_emitter_graph_arc_size, VYR_PI);
    const vyr_spawn_work_entry_s entry = Spawn(7);
    // The angles are 0 and pi/2, as the arc of pi is divided by its count of 2, which gives x = 1
    // and 0. The heights include both ends, so 4 / (3 - 1) = 2 separates them. The seventh
    // particle wraps to the first point.
    const float xs[7] = {1, 0, 1, 0, 1, 0, 1}, ys[7] = {0, 0, 2, 2, 4, 4, 0};
    for (uint32_t j = 0; j < 7; j++) {
        EXPECT_NEAR(Position(entry, j).x, xs[j], 1e-4f) << j;
        EXPECT_NEAR(Position(entry, j).y, ys[j], 1e-4f) << j;
    }
}

TEST_F(EmissionShapes, NothingToSpawnWritesNothing) {
    Make(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE, 1.0f, 1.0f, 1.0f);
    // A cursor other than 0 lets the last check notice a reset as well as a step.
    Emitter(0)->cursor[0] = 1.0f;
    vyr_spawn_work_entry_s entry = Entry(0, 0);
    const uint32_t row = Row(entry, 0);
    entry.particles->position_x[row] = 42.0f;
    // All four stages get the same entry although its emitter is an Area, as a count of 0 has to
    // end each of them before it touches a row or the cursor.
    for (auto stage_function : {vyr__spawn_particle_area, vyr__spawn_particle_ellipsoid, vyr__spawn_particle_disc, vyr__spawn_particle_cylinder}) {
        stage_function(&entry);
    }
    EXPECT_EQ(entry.particles->position_x[row], 42.0f);
    EXPECT_EQ(Emitter(0)->cursor[0], 1.0f);
}

TEST_F(EmissionShapes, ADrawOfOnePicksTheLastGridPoint) {
    // Seeds whose first private draw is exactly 1.0 (outputs within 2^39 of 2^64 round up to it).
    for (uint32_t type : {vyr_emission_area, vyr_emission_cylinder, vyr_emission_disc}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        const uint32_t fill = type == vyr_emission_area ? VYR_STATE_FILL_AREA : 0u;
        Make(type, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_RANDOM | fill, 2.0f, 2.0f, 2.0f);
        Shared(0)->grid_rows = Shared(0)->grid_columns = Shared(0)->grid_depth = 3.0f;
        SetGraph(0, vyr_emitter_graph_arc_size, VYR_PI * 0.75f); // grid angles 0, pi/4, pi/2
        // The entry is built here instead of through Spawn because its seeds must be replaced
        // before the stage runs.
        vyr_spawn_work_entry_s entry = Entry(0, 1);
        const uint64_t salt = type == vyr_emission_area ? vyr_salt_area : (type == vyr_emission_cylinder ? vyr_salt_cylinder : vyr_salt_disc);
        entry.random.seeds[0] = 0;
        // The emitter index and the stage's salt are subtracted in advance, so that adding them
        // back for the private stream gives all ones.
        entry.random.seeds[1] = ~0ull - (Emitter(0)->emitter_index + salt);
        vyr_random_s check = vyr__spawn_random(entry.random, Emitter(0)->emitter_index, (uint32_t)salt);
        // This guards the setup: if the seeding changes and the first draw is no longer 1, the
        // test stops here instead of passing without reaching its edge case.
        ASSERT_EQ(vyr_GenerateRandom(&check), 1.0f);
        if (type == vyr_emission_area) vyr__spawn_particle_area(&entry);
        else if (type == vyr_emission_cylinder) vyr__spawn_particle_cylinder(&entry);
        else vyr__spawn_particle_disc(&entry);
        const vyr_vec3_t p = Position(entry, 0);
        if (type == vyr_emission_area) {
            // With three points, 1.0 x 3 gives index 3, one past the last. Held at 2, the point is
            // at x = -1 + 2 = 1.
            EXPECT_NEAR(p.x, 1.0f, 1e-4f) << "the last lattice column, not one past it";
        } else {
            // Index 2 is the angle pi/2, which is (0, -1) in x and z. Index 3 would be 3 pi/4,
            // with x near -0.71.
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << "the last grid angle, pi/2";
            EXPECT_NEAR(p.z, -1.0f, 1e-4f);
        }
        EXPECT_EQ(Emitter(0)->cursor[0], 2.0f);
    }
}

TEST_F(EmissionShapes, AGridMadeSmallerKeepsItsWalksOnTheShape) {
    // The cursor was left far along a larger grid (or by another emission type): the walks carry on
    // from inside the new grid instead of placing particles beyond the shape.
    struct Case {
        uint32_t type, flags;
    } cases[] = {{vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA},
                 {vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA | VYR_STATE_GRID_SPAWN_CLOCKWISE},
                 {vyr_emission_area, VYR_STATE_SPAWN_ON_GRID},
                 {vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE},
                 {vyr_emission_disc, VYR_STATE_SPAWN_ON_GRID},
                 {vyr_emission_disc, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE},
                 {vyr_emission_cylinder, VYR_STATE_SPAWN_ON_GRID},
                 {vyr_emission_cylinder, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.flags);
        TearDown();
        SetUp();
        Make(c.type, c.flags, 2.0f, 2.0f, 2.0f);
        Shared(0)->grid_rows = Shared(0)->grid_columns = Shared(0)->grid_depth = 3.0f;
        SetGraph(0, vyr_emitter_graph_arc_size, VYR_PI * 0.5f); // a quarter turn from 0
        // All the cursors are set, whichever of them a shape walks, and 40 is far beyond the last
        // index of 2.
        for (float& cursor : Emitter(0)->cursor) cursor = 40.0f;
        const vyr_spawn_work_entry_s entry = Spawn(30);
        for (uint32_t j = 0; j < 30; j++) {
            const vyr_vec3_t p = Position(entry, j);
            if (c.type == vyr_emission_area) {
                ASSERT_LE(fmaxf(fabsf(p.x), fmaxf(fabsf(p.y), fabsf(p.z))), 1.0f + 1e-4f) << j;
            } else {
                ASSERT_GE(p.x, -1e-4f) << j; // within the quarter turn: x >= 0, z <= 0
                ASSERT_LE(p.z, 1e-4f) << j;
                if (c.type == vyr_emission_cylinder) {
                    ASSERT_GE(p.y, -1e-4f) << j;
                    ASSERT_LE(p.y, 2.0f + 1e-4f) << j;
                }
            }
        }
        for (uint32_t axis = 0; axis < 3; axis++) {
            const float cursor = Emitter(0)->cursor[axis];
            // An axis the shape doesn't walk may keep its 40. One that was walked must end up
            // inside the new grid, from 0 to 2.
            EXPECT_TRUE(cursor == 40.0f || (cursor >= 0.0f && cursor <= 2.0f)) << "axis " << axis << ": " << cursor;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// World placement
// ------------------------------------------------------------------------------------------------

TEST_F(EmissionShapes, WorldPointsAreTurnedScaledAndAnchoredAlongTheMove) {
    // A lattice of one point at (-1, -1, -1) on a 2 x 2 x 2 box, turned a quarter about y, handle
    // (1, 0, 0), spawn scale 2 in x, overall scale 3, the emitter moving from the origin to (8, 0, 0).
    Make(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA | VYR_STATE_GRID_SPAWN_CLOCKWISE, 2.0f, 2.0f, 2.0f, 0, true);
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    Shared(0)->grid_rows = Shared(0)->grid_columns = Shared(0)->grid_depth = 1.0f;
    emitter->handle = {1.0f, 0.0f, 0.0f};
    emitter->world_position = {8.0f, 0.0f, 0.0f};
    emitter->previous_world_position = {0.0f, 0.0f, 0.0f};
    // The stage is called directly because rotation, scales and spawn timing have to be set
    // between making the entry and placing its particles.
    vyr_spawn_work_entry_s entry = Entry(0, 4);
    entry.rotation = vyr__euler_to_quaternion(VYR_PI * 0.5f, 0.0f, 0.0f);
    entry.size_multipliers[0] = 2.0f;
    entry.overall_scale = 3.0f;
    entry.spawn_phase = 0.25;
    entry.spawn_interval = 0.25;
    vyr__spawn_particle_area(&entry);
    // This fixes the order of the steps: spawn scale, handle, rotation, then overall scale and
    // anchor. In x that is -1 x 2 + 1 = -1 before the turn. Scaling the handle too would give 0.
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(entry.rotation, {-1.0f * 2.0f + 1.0f, -1.0f, -1.0f});
    for (uint32_t j = 0; j < 4; j++) {
        // t is 0.25, 0.5, 0.75 and 1, so the anchors are at x = 2, 4, 6 and 8 and the last
        // particle sits at the emitter's current position.
        const float t = 0.25f + 0.25f * j; // anchor: world x t + previous x (1 - t)
        const vyr_vec3_t p = Position(entry, j);
        EXPECT_NEAR(p.x, turned.x * 3.0f + 8.0f * t, 1e-4f) << j;
        EXPECT_NEAR(p.y, turned.y * 3.0f, 1e-4f) << j;
        EXPECT_NEAR(p.z, turned.z * 3.0f, 1e-4f) << j;
    }
}

TEST_F(EmissionShapes, UniformDistributionContinuesFromTickToTick) {
    // The sequence point is j + the uid counter (as the age stage left it) + 1: after a tick of 50 the
    // next tick of 50 takes points 101 to 150, the same as the first half of a tick of 100 from 0.
    Make(vyr_emission_disc, VYR_STATE_FILL_AREA | VYR_STATE_UNIFORM_DISTRIBUTION, 2.0f, 0.0f, 2.0f);
    SetGraph(0, vyr_emitter_graph_arc_size, VYR_TWO_PI);
    const std::vector<vyr_vec3_t> first = Points(Spawn(50));
    const std::vector<vyr_vec3_t> second = Points(Spawn(50));
    // The counter goes back to 0 so that the run of 100 starts where the first tick did. Otherwise
    // it would carry on after the 100 particles already spawned and match neither tick.
    Emitter(0)->spawn_counter = 0;
    ResetBank(0);
    const std::vector<vyr_vec3_t> whole = Points(Spawn(100));
    for (uint32_t j = 0; j < 50; j++) {
        // Exact equality is intended: the same sequence index has to give the same bits, however
        // the particles are split into ticks.
        EXPECT_EQ(second[j].x, whole[j].x) << j;
        EXPECT_EQ(second[j].z, whole[j].z) << j;
        EXPECT_NE(first[j].x, second[j].x) << "each tick takes new points";
    }
    // Distinct points: no two particles of a low-discrepancy run coincide.
    std::set<std::pair<float, float>> distinct;
    for (const vyr_vec3_t& p : whole) distinct.insert({p.x, p.z});
    EXPECT_EQ(distinct.size(), 100u);
}

} // namespace
