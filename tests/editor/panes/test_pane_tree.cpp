// The pane tree on its own: areas that tile the host at every size and are laid out from the
// arrangement (never from the last size), edits that keep the tree whole, splitter drags held at
// the smallest area, drop targets, the settings text read back or refused whole, and the part of
// the host no window covers.
#include <math.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panes/dock_host.h"
#include "panes/pane_text.h"
#include "panes/pane_tree.h"

namespace {

using namespace vyr_editor;

constexpr float kSplitter = 4.0f;
constexpr float kMin = 60.0f;

// Library and import on the left, preview over graphs in the middle, properties on the right.
PaneTree modern_like() {
    PaneTree tree;
    int32_t left = PaneTreeReset(&tree);
    int32_t middle = PaneSplitArea(&tree, left, PaneNode_SplitX, 0.2f, false);
    int32_t right = PaneSplitArea(&tree, middle, PaneNode_SplitX, 0.75f, false);
    int32_t bottom = PaneSplitArea(&tree, middle, PaneNode_SplitY, 0.62f, false);
    EXPECT_TRUE(PaneAddWindow(&tree, left, "###effect_library_tab"));
    EXPECT_TRUE(PaneAddWindow(&tree, left, "Import Library"));
    EXPECT_TRUE(PaneAddWindow(&tree, middle, "Preview"));
    EXPECT_TRUE(PaneAddWindow(&tree, middle, "Export"));
    EXPECT_TRUE(PaneAddWindow(&tree, bottom, "Graphs###graphs1"));
    EXPECT_TRUE(PaneAddWindow(&tree, bottom, "History"));
    EXPECT_TRUE(PaneAddWindow(&tree, right, "Properties"));
    EXPECT_TRUE(PaneTreeIsValid(&tree));
    return tree;
}

std::vector<PaneRect> area_rects(const PaneTree& tree) {
    std::vector<PaneRect> rects;
    for (const PaneNode& node : tree.nodes)
        if (node.kind == PaneNode_Area) rects.push_back(node.rect);
    return rects;
}

bool overlap(PaneRect a, PaneRect b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The areas lie inside the host, never overlap, and with the splitters cover it whole.
void expect_tiles(const PaneTree& tree, PaneRect host) {
    std::vector<PaneRect> rects = area_rects(tree);
    float covered = 0.0f;
    for (size_t i = 0; i < rects.size(); ++i) {
        PaneRect r = rects[i];
        EXPECT_GE(r.x, host.x);
        EXPECT_GE(r.y, host.y);
        EXPECT_LE(r.x + r.w, host.x + host.w);
        EXPECT_LE(r.y + r.h, host.y + host.h);
        EXPECT_EQ(r.w, (float)(int)r.w) << "areas keep whole pixels";
        covered += r.w * r.h;
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(r, rects[j])) << i << " and " << j;
    }
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i) {
        PaneNodeKind kind = tree.nodes[i].kind;
        if (kind != PaneNode_SplitX && kind != PaneNode_SplitY) continue;
        PaneRect s = PaneSplitterRect(&tree, i, kSplitter);
        covered += s.w * s.h;
    }
    EXPECT_EQ(covered, host.w * host.h);
}

std::string text_of(const PaneTree& tree) {
    vyr_stream_s stream = {};
    EXPECT_TRUE(PaneTreeWriteText(&tree, &stream));
    std::string text = stream.data ? std::string(stream.data) : std::string();
    stream.Free();
    return text;
}

class PaneTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vyr_InitialiseVyrelightMemory(16 << 20, nullptr), nullptr); }
    void TearDown() override { vyr__release_context_memory(false); }
};

TEST_F(PaneTreeTest, AreasTileTheHostFromTheArrangementAtEverySize) {
    PaneTree tree = modern_like();
    const PaneRect sizes[] = {{0, 57, 1280, 692}, {0, 57, 1920, 1005}, {0, 57, 960, 600}, {0, 57, 970, 600}, {10, 20, 300, 200}};
    for (PaneRect host : sizes) {
        SCOPED_TRACE(host.w);
        PaneLayout(&tree, host, kSplitter, kMin);
        expect_tiles(tree, host);
    }

    // 1920 -> 960 -> 970 ends exactly where laying out at 970 at once does.
    PaneTree direct = modern_like();
    PaneLayout(&direct, {0, 57, 970, 600}, kSplitter, kMin);
    EXPECT_EQ(text_of(tree), text_of(direct)) << "laying out never changes the ratios";
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i) {
        PaneLayout(&tree, {0, 57, 970, 600}, kSplitter, kMin);
        EXPECT_EQ(memcmp(&tree.nodes[i].rect, &direct.nodes[i].rect, sizeof(PaneRect)), 0) << i;
    }
    // The library area keeps its share: a fifth of the width less the splitter, at each size.
    int32_t library = tree.windows[PaneFindWindow(&tree, "###effect_library_tab")].area;
    EXPECT_EQ(tree.nodes[library].rect.w, 193.0f); // (970 - 4) x 0.2, rounded

    // A host thinner than the splitters of its nested splits still holds every area.
    PaneTree tiny = modern_like();
    const PaneRect small = {3, 4, 6, 5};
    PaneLayout(&tiny, small, kSplitter, kMin);
    for (PaneRect r : area_rects(tiny)) {
        EXPECT_GE(r.x, small.x);
        EXPECT_GE(r.y, small.y);
        EXPECT_GE(r.w, 0.0f);
        EXPECT_GE(r.h, 0.0f);
        EXPECT_LE(r.x + r.w, small.x + small.w);
        EXPECT_LE(r.y + r.h, small.y + small.h);
    }

    // A minimised host (no size) changes nothing.
    PaneTree before = tree;
    PaneLayout(&tree, {0, 0, 0, 0}, kSplitter, kMin);
    EXPECT_EQ(memcmp(&before, &tree, sizeof(PaneTree)), 0);
}

// A window's width need: its area is laid out at least that wide where the host has room, the ratio
// unchanged (a wider host gives it its share again); where the host has no room for every need the
// width is shared in proportion to the needs; a splitter dragged toward it stops at the need.
TEST_F(PaneTreeTest, AnAreaIsAsWideAsItsWindowsNeedWhereTheHostHasRoom) {
    const PaneWidthNeed need = {"Properties", 380.0f};
    const PaneRect laptop = {0, 57, 1280, 663}, wide = {0, 57, 1920, 1005};
    PaneTree tree = modern_like(), plain = modern_like();
    const int32_t properties = tree.windows[PaneFindWindow(&tree, "Properties")].area;
    PaneLayout(&plain, laptop, kSplitter, kMin);
    ASSERT_LT(plain.nodes[properties].rect.w, 380.0f) << "the ratio's share alone";
    PaneLayout(&tree, laptop, kSplitter, kMin, {&need, 1});
    expect_tiles(tree, laptop);
    EXPECT_EQ(tree.nodes[properties].rect.w, 380.0f);
    EXPECT_EQ(text_of(tree), text_of(plain)) << "the arrangement's ratios stay";
    PaneLayout(&plain, wide, kSplitter, kMin);
    PaneLayout(&tree, wide, kSplitter, kMin, {&need, 1});
    EXPECT_GT(plain.nodes[properties].rect.w, 380.0f);
    EXPECT_EQ(tree.nodes[properties].rect.w, plain.nodes[properties].rect.w) << "a wider share is kept";

    // The library and the properties both needing more than the host has: shared as their needs are.
    const PaneWidthNeed both[] = {{"###effect_library_tab", 600.0f}, {"Properties", 900.0f}};
    PaneLayout(&tree, laptop, kSplitter, kMin, {both, 2});
    expect_tiles(tree, laptop);
    const int32_t library = tree.windows[PaneFindWindow(&tree, "###effect_library_tab")].area;
    EXPECT_NEAR(tree.nodes[library].rect.w / (laptop.w - kSplitter), 600.0f / (600.0f + kSplitter + 900.0f), 0.01f);

    // The splitter before the properties dragged far right stops where they have their width.
    PaneLayout(&tree, laptop, kSplitter, kMin, {&need, 1});
    PaneDragSplitter(&tree, tree.nodes[properties].parent, 500.0f, kSplitter, kMin, {&need, 1});
    PaneLayout(&tree, laptop, kSplitter, kMin, {&need, 1});
    EXPECT_EQ(tree.nodes[properties].rect.w, 380.0f);
    expect_tiles(tree, laptop);
}

TEST_F(PaneTreeTest, EditsKeepTheTreeWhole) {
    PaneTree tree = modern_like();
    int32_t preview_area = tree.windows[PaneFindWindow(&tree, "Preview")].area;

    // Focus by name selects the tab; another title of the same id is the same window.
    EXPECT_EQ(PaneSelectedWindow(&tree, preview_area), PaneFindWindow(&tree, "Export"));
    EXPECT_TRUE(PaneSelectWindow(&tree, "Preview"));
    EXPECT_EQ(PaneSelectedWindow(&tree, preview_area), PaneFindWindow(&tree, "Preview"));
    EXPECT_EQ(PaneFindWindow(&tree, "Graphs: Fire###graphs1"), PaneFindWindow(&tree, "Graphs###graphs1"));
    EXPECT_FALSE(PaneSelectWindow(&tree, "Help"));

    // The only tab onto its own area changes nothing; onto another area's middle it joins its tabs
    // and its old area goes, the sibling taking the parent's place.
    int32_t properties_area = tree.windows[PaneFindWindow(&tree, "Properties")].area;
    EXPECT_FALSE(PaneDockWindow(&tree, "Properties", {properties_area, PaneDrop_Centre}));
    EXPECT_FALSE(PaneDockWindow(&tree, "Properties", {properties_area, PaneDrop_Left}));
    EXPECT_TRUE(PaneDockWindow(&tree, "Properties", {preview_area, PaneDrop_Centre}));
    EXPECT_TRUE(PaneTreeIsValid(&tree));
    EXPECT_EQ(tree.nodes[properties_area].kind, PaneNode_Free);
    EXPECT_EQ(area_rects(tree).size(), 3u);
    EXPECT_EQ(PaneSelectedWindow(&tree, preview_area), PaneFindWindow(&tree, "Properties"));

    // Near a side it splits a new area off that side.
    EXPECT_TRUE(PaneDockWindow(&tree, "Properties", {preview_area, PaneDrop_Right}));
    EXPECT_TRUE(PaneTreeIsValid(&tree));
    int32_t new_area = tree.windows[PaneFindWindow(&tree, "Properties")].area;
    int32_t parent = tree.nodes[new_area].parent;
    EXPECT_EQ(tree.nodes[parent].kind, PaneNode_SplitX);
    EXPECT_EQ(tree.nodes[parent].child[1], new_area);
    EXPECT_EQ(tree.nodes[parent].child[0], preview_area);

    // Taking every window out leaves one empty root area.
    const char* names[] = {"###effect_library_tab", "Import Library", "Preview", "Export", "Graphs###graphs1", "History", "Properties"};
    for (const char* name : names) {
        EXPECT_TRUE(PaneRemoveWindow(&tree, name)) << name;
        EXPECT_TRUE(PaneTreeIsValid(&tree)) << name;
    }
    EXPECT_EQ(tree.window_count, 0);
    EXPECT_EQ(area_rects(tree).size(), 1u);
    EXPECT_EQ(tree.nodes[tree.root].kind, PaneNode_Area);
}

TEST_F(PaneTreeTest, SplittersMoveAndStopAtTheSmallestArea) {
    PaneTree tree = modern_like();
    PaneRect host = {0, 57, 1280, 692};
    PaneLayout(&tree, host, kSplitter, kMin);
    int32_t library = tree.windows[PaneFindWindow(&tree, "###effect_library_tab")].area;
    int32_t split = tree.nodes[library].parent;
    float before = tree.nodes[library].rect.w;

    PaneDragSplitter(&tree, split, 40.0f, kSplitter, kMin);
    PaneLayout(&tree, host, kSplitter, kMin);
    EXPECT_EQ(tree.nodes[library].rect.w, before + 40.0f);
    expect_tiles(tree, host);

    PaneDragSplitter(&tree, split, -5000.0f, kSplitter, kMin);
    PaneLayout(&tree, host, kSplitter, kMin);
    EXPECT_EQ(tree.nodes[library].rect.w, kMin);
    expect_tiles(tree, host);

    // Drop targets: the middle joins, the outer quarter of a side splits, outside is nothing.
    PaneRect r = tree.nodes[tree.windows[PaneFindWindow(&tree, "Preview")].area].rect;
    PaneDropTarget centre = PaneFindDropTarget(&tree, r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    PaneDropTarget left = PaneFindDropTarget(&tree, r.x + 2.0f, r.y + r.h * 0.5f);
    PaneDropTarget bottom = PaneFindDropTarget(&tree, r.x + r.w * 0.5f, r.y + r.h - 2.0f);
    EXPECT_EQ(centre.side, PaneDrop_Centre);
    EXPECT_EQ(left.side, PaneDrop_Left);
    EXPECT_EQ(bottom.side, PaneDrop_Bottom);
    EXPECT_EQ(PaneFindDropTarget(&tree, -10.0f, -10.0f).area, kPaneNone);
}

TEST_F(PaneTreeTest, SettingsTextReadsBackOrIsRefusedWhole) {
    PaneTree tree = modern_like();
    PaneSelectWindow(&tree, "Preview");
    std::string text = text_of(tree);
    PaneTree read;
    ASSERT_TRUE(PaneTreeReadText(text.data(), text.size(), &read));
    EXPECT_EQ(text_of(read), text);
    EXPECT_EQ(PaneSelectedWindow(&read, read.windows[PaneFindWindow(&read, "Preview")].area), PaneFindWindow(&read, "Preview"));

    const char* refused[] = {
        "",                                                   // nothing
        "Split=X,5000\nArea=0\nTab=A\n",                       // a split with one child
        "Area=0\nTab=A\nArea=0\nTab=B\n",                      // two roots
        "Tab=A\n",                                            // a tab before any area
        "Split=X,0\nArea=0\nArea=0\n",                        // a ratio of nothing
        "Split=X,10000\nArea=0\nArea=0\n",                    // all to one side
        "Split=X,5e3\nArea=0\nArea=0\n",                      // not a plain number
        "Split=Z,5000\nArea=0\nArea=0\n",                     // no such split
        "Area=2\nTab=A\n",                                    // selects a tab that is not there
        "Area=0\nTab=A\nTab=A\n",                             // a window twice
        "Area=0\nTab=Graphs###g\nTab=Other###g\n",            // one window under two titles
        "Area=0\nTab=A\x01\n",                                 // a control character
        "Area=0\nTab=A\nWindow=B\n",                          // an unknown line
        "Area=0\nTab=0123456789012345678901234567890123456789012345678901234567890123\n", // a name too long
    };
    for (const char* bad : refused) {
        SCOPED_TRACE(bad);
        PaneTree out = tree;
        EXPECT_FALSE(PaneTreeReadText(bad, strlen(bad), &out));
        EXPECT_EQ(memcmp(&out, &tree, sizeof(PaneTree)), 0) << "a refused text leaves the tree as it was";
    }

    // A tree as deep and as full as the limits allow still reads back.
    std::string deep;
    for (uint32_t i = 0; i < kMaxPaneNodes / 2; ++i) deep += "Split=Y,5000\nArea=0\nTab=W" + std::to_string(i) + "\n";
    deep += "Area=0\nTab=Last\n";
    ASSERT_TRUE(PaneTreeReadText(deep.data(), deep.size(), &read));
    EXPECT_EQ(text_of(read), deep);
    std::string too_deep = "Split=Y,5000\nArea=0\n" + deep;
    EXPECT_FALSE(PaneTreeReadText(too_deep.data(), too_deep.size(), &read));
}

} // namespace

// What the main window paints black is the host less the rectangles that show its clear colour:
// over seeded random covers (overlapping, reaching outside, of fractional edges), every point of the
// area lies in exactly one of the pieces or in a cover, never in both.
TEST(PaneSubtractRects, PiecesAndCoversTileTheAreaOnce) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto between = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        const PaneRect area = {between(-20.0f, 20.0f), between(-20.0f, 20.0f), between(1.0f, 300.0f), between(1.0f, 200.0f)};
        std::vector<PaneRect> covers(random() % 12);
        for (PaneRect& c : covers) {
            c = {between(area.x - 40.0f, area.x + area.w), between(area.y - 40.0f, area.y + area.h), between(0.0f, 150.0f), between(0.0f, 100.0f)};
            if (random() % 2) c = {floorf(c.x), floorf(c.y), floorf(c.w), floorf(c.h)};
        }
        PaneRect pieces[4 * kMaxClearedRects + 8];
        const uint32_t count = PaneSubtractRects(area, covers.data(), (uint32_t)covers.size(), pieces, (uint32_t)std::size(pieces));
        ASSERT_LE(count, 4 * covers.size() + 1);
        auto inside = [](const PaneRect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };
        for (int i = 0; i < 400; ++i) {
            const float x = between(area.x, area.x + area.w), y = between(area.y, area.y + area.h);
            bool covered = false;
            for (const PaneRect& c : covers) covered = covered || inside(c, x, y);
            int in_pieces = 0;
            for (uint32_t p = 0; p < count; ++p) in_pieces += inside(pieces[p], x, y) ? 1 : 0;
            ASSERT_EQ(in_pieces, covered ? 0 : 1) << "at " << x << ", " << y;
        }
    }
}

// A name longer than the tree keeps is cut at a character's end before its "###" identity, so the
// tab still shows the start of what it was given (a library's long name), and the window stays the
// one it was; a name without room for its identity is not kept.
TEST(PaneFittedName, LongNamesAreCutBeforeTheirIdentity) {
    const std::string identity = "###effect_library_tab";
    std::string long_name;
    while (long_name.size() < 200) long_name += "Étincelles du port, ";
    struct Case {
        std::string name;
        std::string kept; // empty: not kept
    } cases[] = {
        {"Fire.vyr" + identity, "Fire.vyr" + identity},
        {std::string(63 - identity.size(), 'a') + identity, std::string(63 - identity.size(), 'a') + identity}, // just fits
        {std::string(64 - identity.size(), 'a') + identity, std::string(63 - identity.size() - 3, 'a') + "..." + identity},
        {long_name + identity, ""}, // the expected text is worked out below
        {std::string(80, 'a'), ""},                     // no identity: nothing to keep the window by
        {"x###" + std::string(70, 'i'), ""},            // an identity too long itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vyr_str_t<kPaneNameCapacity> fitted = PaneFittedName(c.name.c_str());
        const std::string got = fitted.characters() ? fitted.c_str() : "";
        if (c.name == long_name + identity) {
            ASSERT_LT(got.size(), (size_t)kPaneNameCapacity);
            ASSERT_GT(got.size(), identity.size() + 3 + 20);
            const std::string shown = got.substr(0, got.size() - identity.size() - 3);
            EXPECT_EQ(long_name.compare(0, shown.size(), shown), 0) << got;
            EXPECT_EQ(got.substr(shown.size()), "..." + identity);
            EXPECT_NE((unsigned char)long_name[shown.size()] & 0xC0, 0x80u) << "a character cut in two";
            EXPECT_TRUE(PaneSameWindow(got.c_str(), c.name.c_str()));
            continue;
        }
        EXPECT_EQ(got, c.kept);
    }
}
