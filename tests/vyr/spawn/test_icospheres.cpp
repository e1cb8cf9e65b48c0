// The icosphere point sets: their sizes, unit length, order by descending y, no point twice, the
// symmetry of the sphere, each set holding the one before; built once, by the first library load
// whatever its source, by one thread when two ask at once, and freed with the context.

#include <math.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "support/vyr/library_text_support.h"

#include "support/vyr/file_support.h"
#include "spawn/icospheres.h"

namespace {

using Point = std::array<float, 3>;

// Copies one set out of the current context in its stored order, so tests can sort it without
// disturbing the original. std::array compares by x, then y, then z, which gives std::sort and the
// searches below a full order that the height-only order of the sets lacks.
std::vector<Point> Points(uint32_t set) {
    const vyr_vector_t<vyr_vec3_t>& points = vyrCurrentContext->icospheres[set];
    std::vector<Point> out;
    for (uint32_t i = 0; i < points.size; i++) out.push_back({points[i].x, points[i].y, points[i].z});
    return out;
}

class IcosphereTest : public test_kit::ContextTest {
protected:
    // The sets are released before the base class tears down, so no test hands its points on to
    // the next.
    void TearDown() override {
        vyr__free_icospheres();
        ContextTest::TearDown();
    }
};

TEST_F(IcosphereTest, SixSetsOfUnitPointsSortedByDescendingY) {
    // Set n holds 10 * 4^(n+1) + 2 points: 10 * 4 + 2 = 42 for set 0, 10 * 4096 + 2 = 40962 for
    // set 5.
    const uint32_t counts[VYR_ICOSPHERE_COUNT] = {42, 162, 642, 2562, 10242, 40962};
    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) EXPECT_EQ(vyr__icosphere_point_count(set), counts[set]);
    // One past the last set must answer 0.
    EXPECT_EQ(vyr__icosphere_point_count(VYR_ICOSPHERE_COUNT), 0u);

    vyr__make_icospheres();
    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) {
        const vyr_vector_t<vyr_vec3_t>& points = vyrCurrentContext->icospheres[set];
        ASSERT_EQ(points.size, counts[set]) << "set " << set;
        // Capacity equal to size means each block is allocated at its final length, with no room
        // left over from growing.
        EXPECT_EQ(points.capacity, counts[set]) << "set " << set;
        for (uint32_t i = 0; i < points.size; i++) {
            const vyr_vec3_t p = points[i];
            // The tolerance is under two float steps at 1.0. ASSERT stops at the first bad point
            // instead of reporting up to 40962 of them.
            ASSERT_NEAR(sqrtf(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 2e-7f) << "set " << set << " point " << i;
            // The first point has no predecessor, and i - 1 would wrap round in unsigned
            // arithmetic.
            if (i) {
                // Equal heights are allowed, since many points share a y.
                ASSERT_GE(points[i - 1].y, p.y) << "set " << set << " point " << i;
            }
        }
        // The poles: the midpoint of the top edge (0, Z, +-X) is exactly (0, 1, 0).
        EXPECT_EQ(Points(set).front(), (Point{0.0f, 1.0f, 0.0f})) << "set " << set;
        EXPECT_EQ(Points(set).back(), (Point{0.0f, -1.0f, 0.0f})) << "set " << set;
    }
    // Set 0 after its pole: the two top corners of the icosahedron.
    const std::vector<Point> first = Points(0);
    // Both corners have the same y, so their order in the set is not fixed. Sorting the copy
    // settles it by z, with -0.5257311f first.
    std::vector<Point> next = {first[1], first[2]};
    std::sort(next.begin(), next.end());
    EXPECT_EQ(next, (std::vector<Point>{{0.0f, 0.8506508f, -0.5257311f}, {0.0f, 0.8506508f, 0.5257311f}}));
}

TEST_F(IcosphereTest, NoPointTwiceEverySetSymmetricAndHoldingTheSetBefore) {
    vyr__make_icospheres();
    // These literals must match the library's floats exactly, because std::includes below compares
    // without a tolerance.
    const float X = 0.5257311f, Z = 0.8506508f;
    const std::vector<Point> corners = {{-X, 0, Z}, {X, 0, Z}, {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                        {0, -Z, X}, {0, -Z, -X}, {Z, X, 0}, {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    std::vector<Point> previous = corners;
    std::sort(previous.begin(), previous.end());
    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) {
        std::vector<Point> points = Points(set);
        std::sort(points.begin(), points.end());
        // Sorting puts equal points side by side, so one pass over neighbours finds any repeat.
        // Only exact repeats count.
        EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end()) << "a point twice in set " << set;
        for (const Point& p : points) {
            // Negating a zero coordinate gives -0.0f, and adding 0.0f makes it +0.0f again. The
            // mirrored point must then be present to the last bit: (0, 1, 0) needs (0, -1, 0).
            const Point opposite = {-p[0] + 0.0f, -p[1] + 0.0f, -p[2] + 0.0f};
            ASSERT_TRUE(std::binary_search(points.begin(), points.end(), opposite)) << "set " << set;
        }
        // std::includes needs both ranges sorted. Set 0 is checked against the twelve corners and
        // each later set against the one before, so the corners carry through to set 5.
        EXPECT_TRUE(std::includes(points.begin(), points.end(), previous.begin(), previous.end())) << "set " << set;
        previous = points;
    }
}

TEST_F(IcosphereTest, ASecondCallKeepsTheSets) {
    vyr__make_icospheres();
    const vyr_vec3_t* data = vyrCurrentContext->icospheres[5].data;
    // The block count backs up the pointer check: a second build that allocated more memory would
    // raise it even if the data pointer stayed the same.
    const int32_t blocks = vyrGetAllocator()->blocks_in_use;
    vyr__make_icospheres();
    EXPECT_EQ(vyrCurrentContext->icospheres[5].data, data);
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks);
    EXPECT_EQ(vyrCurrentContext->icospheres[0].size, 42u);
}

TEST_F(IcosphereTest, TwoThreadsAskingAtOnceBuildTheSetsOnce) {
    std::thread a(vyr__make_icospheres);
    std::thread b(vyr__make_icospheres);
    a.join();
    b.join();
    // Sizes are read only after both joins, so no build is still running. Had both threads
    // appended to the same set, set 0 would hold 84 points instead of 42.
    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++)
        EXPECT_EQ(vyrCurrentContext->icospheres[set].size, vyr__icosphere_point_count(set));
}

TEST_F(IcosphereTest, SortOrderComparator) {
    // Only y decides: high and other_high differ in x and z yet compare equal. The higher point
    // comes first, hence -1 for (high, low). A NaN is neither greater nor less than anything, so
    // it gives 0 from either side.
    const vyr_vec3_t high = {0, 2, 0}, low = {5, -1, 5}, other_high = {9, 2, 9}, nan = {0, NAN, 0};
    EXPECT_EQ(vyr__sort_icosphere_points(&high, &low), -1);
    EXPECT_EQ(vyr__sort_icosphere_points(&low, &high), 1);
    EXPECT_EQ(vyr__sort_icosphere_points(&high, &other_high), 0);
    EXPECT_EQ(vyr__sort_icosphere_points(&nan, &high), 0);
    EXPECT_EQ(vyr__sort_icosphere_points(&low, &nan), 0);
}

// A plain TEST without the fixture, because it creates and releases the context itself and ends
// with none.
TEST(IcosphereContext, TheSetsAreFreedWithTheContext) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    vyr__make_icospheres();
    ASSERT_EQ(vyrCurrentContext->icospheres[5].size, 40962u);
    // Capture starts just before the release, so the report holds only what shutdown prints.
    testing::internal::CaptureStdout();
    vyr__release_context_memory(true);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Successful shutdown of Vyrelight."), std::string::npos) << report;
    // Nothing to build into without a context.
    vyr__make_icospheres();
    EXPECT_EQ(vyrCurrentContext, nullptr);
}

// Every way of loading a library builds the sets before reading it: from memory, from a package
// file and from a library folder.
class IcosphereLoadTest : public test_kit::LibraryTextTest {};

TEST_F(IcosphereLoadTest, TheFirstLibraryLoadBuildsTheSets) {
    // The same text feeds all three sources, so they differ only in how the library is reached.
    const std::string text = "library_version=1\nfile_version=6\n16776972\n";
    const std::string image = test_kit::PackageImage(text);
    test_kit::temporary_folder temp;
    ASSERT_FALSE(temp.path.empty());
    const std::string file = temp.at("small.vyr");
    ASSERT_TRUE(test_kit::WriteFile(file, image));
    const std::string folder = temp.at("lib");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/shapes").c_str(), 0755), 0);
    ASSERT_TRUE(test_kit::WriteFile(folder + "/effects.txt", text));

    for (int source = 0; source < 3; source++) {
        // Emptying the sets on each pass makes every source build them anew. Otherwise the sets
        // left by source 0 would let sources 1 and 2 pass without building anything.
        vyr__free_icospheres();
        ASSERT_EQ(vyrCurrentContext->icospheres[0].size, 0u);
        vyr_library_s* loaded = source == 0   ? vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), nullptr, nullptr, nullptr)
                                : source == 1 ? vyr_LoadEffectLibrary(file.c_str(), nullptr, nullptr, nullptr)
                                              : vyr_LoadEffectLibrary(folder.c_str(), nullptr, nullptr, nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u) << "source " << source;
        // The library is freed before the sizes are checked, which shows that the sets belong to
        // the context and outlive the library whose load built them.
        vyr_FreeLibrary(loaded);
        for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++)
            EXPECT_EQ(vyrCurrentContext->icospheres[set].size, vyr__icosphere_point_count(set)) << "source " << source;
    }
}

} // namespace
