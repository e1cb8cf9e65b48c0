// Effect bookmarks: adding (time floor of 1, full set, index after sorting), names (commas, 62
// characters), removing and repacking, stable sorting that follows one bookmark, the play-start and
// play-end marks that keep the end after the start, and the reads on a template's copy.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace {

// Gives each test one fresh effect descriptor, made after the base set-up and freed before the
// base tear-down, so it only exists while the context of the base class does. The tests write
// slots straight into its bookmark array with Fill, run one library call, then compare whole
// arrays through Times and Flags.
class BookmarkTest : public test_kit::ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        effect = vyr_CreateEffectDescriptor(vyr_type_effect);
        // A fatal assertion here keeps the test body from running, so the tests use the effect
        // without checking it again.
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        vyr__free_effect(effect);
        ContextTest::TearDown();
    }

    // Slots hold (time, flags) pairs as given; a time of 0 leaves a free slot.
    void Fill(std::vector<std::pair<float, uint32_t>> slots) {
        // Tables call Fill once per case on the same effect, so the whole array is cleared first.
        // Otherwise a short case would inherit slots from a longer one before it.
        memset((void*)effect->bookmarks, 0, sizeof(effect->bookmarks));
        for (size_t i = 0; i < slots.size(); i++) {
            effect->bookmarks[i].time = slots[i].first;
            effect->bookmarks[i].flags = slots[i].second;
            // The name records the slot a bookmark started in. After a removal, repack or sort, a
            // name of "2" still tells which bookmark landed there, even when two times are equal.
            vyr__set_bookmark_name(&effect->bookmarks[i], std::to_string(i).c_str());
        }
    }
    // Returns free slots too, so a comparison covers all eight places and also proves that vacated
    // slots went back to 0.
    std::vector<float> Times() const {
        std::vector<float> times;
        for (const vyr_bookmark_s& bookmark : effect->bookmarks) times.push_back(bookmark.time);
        return times;
    }
    std::vector<uint32_t> Flags() const {
        std::vector<uint32_t> flags;
        for (const vyr_bookmark_s& bookmark : effect->bookmarks) flags.push_back(bookmark.flags);
        return flags;
    }

    vyr_effect_descriptor_s* effect = nullptr;
};

TEST_F(BookmarkTest, AddingKeepsTimesAboveZeroAndSorted) {
    struct Case {
        std::vector<float> before;
        float time;
        uint32_t index;
        std::vector<float> after;
    } cases[] = {
        {{}, 0.0f, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {{}, -5.0f, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {{}, NAN, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {{100, 900}, 500.0f, 1, {100, 500, 900, 0, 0, 0, 0, 0}},
        {{100, 900}, 1000.0f, 2, {100, 900, 1000, 0, 0, 0, 0, 0}},
        {{100, 900}, 50.0f, 0, {50, 100, 900, 0, 0, 0, 0, 0}},
        {{100, 500}, 500.0f, 2, {100, 500, 500, 0, 0, 0, 0, 0}}, // an equal time goes after
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4.0f, VYR_NONE, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        // The earlier times go in unflagged, so the flag check further down concerns only the new
        // bookmark.
        std::vector<std::pair<float, uint32_t>> slots;
        for (float t : c.before) slots.push_back({t, 0});
        Fill(slots);
        // The index is the place after sorting, not the slot first written. Adding 50 to {100,
        // 900} gives 0, and adding a second 500 to {100, 500} gives 2 because the newcomer goes
        // behind its equal.
        EXPECT_EQ(vyr__add_effect_bookmark(effect, c.time, "New"), c.index) << "adding " << c.time;
        EXPECT_EQ(Times(), c.after) << "adding " << c.time;
        // A full set answers VYR_NONE, which must not be used as an index. The time comparison
        // above has already shown that the eight old bookmarks stayed.
        if (c.index != VYR_NONE) {
            EXPECT_STREQ(effect->bookmarks[c.index].name.text, "New");
            EXPECT_EQ(effect->bookmarks[c.index].flags, 0u);
        }
    }
    // The last case left all eight slots taken, so the count has no free slot to stop at and ends
    // at the array's length.
    EXPECT_EQ(vyr__effect_bookmark_count(effect), 8u);
}

TEST_F(BookmarkTest, NamesLoseCommasAndStopAt62Characters) {
    struct Case {
        const char* name;
        std::string stored;
    } cases[] = {
        {"a,b,,c", "a b  c"},
        {nullptr, ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The cases share slot 0 on purpose: null and the empty string have to wipe the name left
        // by the case before.
        vyr__set_bookmark_name(&effect->bookmarks[0], c.name);
        EXPECT_EQ(std::string(effect->bookmarks[0].name.text), c.stored);
        // The stored length includes the terminator. "a,b,,c" keeps its six characters, each comma
        // turning into one space, so the length is 7, and an empty name has length 1.
        EXPECT_EQ(effect->bookmarks[0].name.length, c.stored.size() + 1);
    }
    std::string seventy(70, 'x');
    vyr__set_bookmark_name(&effect->bookmarks[0], seventy.c_str());
    EXPECT_EQ(std::string(effect->bookmarks[0].name.text), std::string(62, 'x'));
}

TEST_F(BookmarkTest, CountStopsAtTheFirstFreeSlot) {
    struct Case {
        std::vector<float> times;
        uint32_t count;
    } cases[] = {
        {{}, 0}, {{5}, 1}, {{5, 0, 7}, 1}, {{5, -0.0f, 7}, 1}, {{NAN, 3}, 2}, {{1, 2, 3, 4, 5, 6, 7, 8}, 8},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<float, uint32_t>> slots;
        for (float t : c.times) slots.push_back({t, 0});
        Fill(slots);
        // A slot is free when its time equals zero, which includes -0.0. NaN equals nothing, so
        // {NaN, 3} counts 2, while {5, 0, 7} counts 1 because the 7 lies behind the gap.
        EXPECT_EQ(vyr__effect_bookmark_count(effect), c.count);
    }
}

TEST_F(BookmarkTest, RemovingRepackingAndSortingFollowTheBookmark) {
    Fill({{100, 0}, {200, 1}, {300, 2}});
    vyr__remove_effect_bookmark(effect, 1);
    EXPECT_EQ(Times(), (std::vector<float>{100, 300, 0, 0, 0, 0, 0, 0}));
    // The flags value 2 belonged to the bookmark at 300, so the whole record moved down and not
    // just its time.
    EXPECT_EQ(effect->bookmarks[1].flags, 2u);
    // Slot 2 was named "2" by Fill. The empty name shows that the vacated slot is cleared in full.
    EXPECT_STREQ(effect->bookmarks[2].name.text, "");
    vyr__remove_effect_bookmark(effect, 2); // at the count: nothing
    vyr__remove_effect_bookmark(effect, 9);
    EXPECT_EQ(Times(), (std::vector<float>{100, 300, 0, 0, 0, 0, 0, 0}));

    // Repacking closes gaps without reordering.
    Fill({{0, 0}, {30, 0}, {0, 0}, {10, 0}, {20, 0}});
    vyr__repack_effect_bookmarks(effect);
    EXPECT_EQ(Times(), (std::vector<float>{30, 10, 20, 0, 0, 0, 0, 0}));
    // The first used slot was number 1, so its name arrives in slot 0 together with its time of
    // 30.
    EXPECT_STREQ(effect->bookmarks[0].name.text, "1");
    EXPECT_STREQ(effect->bookmarks[3].name.text, "");

    // Sorting returns where the followed bookmark ends up; equal times keep their order.
    struct Case {
        std::vector<float> times;
        uint32_t follow;
        uint32_t lands;
    } cases[] = {
        {{30, 10, 20}, 0, 2}, {{30, 10, 20}, 1, 0}, {{30, 10, 20}, 2, 1}, {{5, 5, 1}, 0, 1},
        {{5, 5, 1}, 1, 2},    {{5, 5, 1}, 2, 0},    {{30, 10}, 7, 7},     {{4}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<float, uint32_t>> slots;
        for (float t : c.times) slots.push_back({t, 0});
        Fill(slots);
        std::string followed = std::to_string(c.follow);
        // Following slot 0 of {30, 10, 20} gives 2, since 30 sorts last. An index with no bookmark
        // behind it, such as 7 with two bookmarks, comes back unchanged.
        EXPECT_EQ(vyr__sort_effect_bookmarks(effect, c.follow), c.lands);
        // Only a followed index that held a bookmark has a name to compare. The name tells equal
        // times apart, which the time check below cannot do.
        if (c.follow < c.times.size()) {
            EXPECT_STREQ(effect->bookmarks[c.lands].name.text, followed.c_str());
        }
        for (size_t i = 1; i < c.times.size(); i++) EXPECT_LE(effect->bookmarks[i - 1].time, effect->bookmarks[i].time);
    }
}

TEST_F(BookmarkTest, PlayMarksKeepTheEndAfterTheStart) {
    const uint32_t S = VYR_BOOKMARK_PLAY_START, E = VYR_BOOKMARK_PLAY_END;
    struct Case {
        const char* what;
        std::vector<std::pair<float, uint32_t>> before;
        uint32_t index;
        uint32_t flag;
        bool on;
        std::vector<uint32_t> flags;
    } cases[] = {
        {"start after the end drops that end", {{300, E}, {400, 0}}, 1, S, true, {0, S, 0, 0, 0, 0, 0, 0}},
        {"start before the end keeps it", {{300, 0}, {400, E}}, 0, S, true, {S, E, 0, 0, 0, 0, 0, 0}},
        {"end before the start drops that start", {{200, 0}, {300, S}}, 0, E, true, {E, 0, 0, 0, 0, 0, 0, 0}},
        {"end after the start keeps it", {{200, S}, {300, 0}}, 1, E, true, {S, E, 0, 0, 0, 0, 0, 0}},
        {"one start only", {{100, S}, {200, 0}, {300, S}}, 1, S, true, {0, S, 0, 0, 0, 0, 0, 0}},
        {"the mark leaves its own other flag", {{100, E}}, 0, S, true, {S, 0, 0, 0, 0, 0, 0, 0}},
        {"clearing touches one bookmark", {{100, S}, {200, E}}, 1, E, false, {S, 0, 0, 0, 0, 0, 0, 0}},
        {"at the count nothing happens", {{100, S}}, 1, E, true, {S, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Fill(c.before);
        // One call can change several bookmarks. Marking slot 1 as start in {100 S, 200, 300 S}
        // clears both other starts, and a start set on a bookmark that is the end replaces its end
        // flag.
        vyr__set_effect_bookmark_flag(effect, c.index, c.flag, c.on);
        EXPECT_EQ(Flags(), c.flags) << c.what;
    }

    // Fill writes flags directly, so it can build a set that the setter would not leave. The
    // readers take the first match in slot order, giving 200 for the end although 400 is marked
    // too, and do not compare it with the start.
    Fill({{100, 0}, {200, E}, {300, S}, {400, E}});
    EXPECT_EQ(vyr__effect_play_start_time(effect), 300.0f);
    EXPECT_EQ(vyr__effect_play_end_time(effect), 200.0f);
    Fill({{100, 0}, {0, 0}, {300, S}}); // a flagged bookmark behind a free slot does not count
    // A time of 0 means that no mark was found, which cannot be confused with a bookmark because a
    // used slot has a nonzero time.
    EXPECT_EQ(vyr__effect_play_start_time(effect), 0.0f);
    EXPECT_EQ(vyr__effect_play_end_time(effect), 0.0f);
}

TEST_F(BookmarkTest, TemplateReadsOfTheCopy) {
    vyr_effect_template_s effect_template;
    memset((void*)&effect_template, 0, sizeof(effect_template));
    // The template is built by hand on the stack with only its tag and effect pointer set. It
    // borrows the fixture's effect, which TearDown frees.
    effect_template.tag = VYR_EFFECT_TEMPLATE_TAG;
    effect_template.effect = effect;
    Fill({{100, 0}, {200, 0}, {300, 0}});
    // Two bookmarks share this name, so the lookup below shows that the lowest index wins and that
    // case matters.
    vyr__set_bookmark_name(&effect->bookmarks[0], "Loop");
    vyr__set_bookmark_name(&effect->bookmarks[2], "Loop");

    EXPECT_EQ(vyr_GetBookmarkCount(&effect_template), 3u);
    EXPECT_EQ(vyr_GetBookmarkTime(&effect_template, 1), 200.0f);
    // Index 5 is a free slot inside the array and 8 is the first index past it. Both read as time
    // 0.
    EXPECT_EQ(vyr_GetBookmarkTime(&effect_template, 5), 0.0f);
    EXPECT_EQ(vyr_GetBookmarkTime(&effect_template, 8), 0.0f);
    EXPECT_STREQ(vyr_GetBookmarkName(&effect_template, 1), "1");
    EXPECT_STREQ(vyr_GetBookmarkName(&effect_template, 5), "");
    EXPECT_STREQ(vyr_GetBookmarkName(&effect_template, 100), "");
    EXPECT_EQ(vyr_GetBookmarkIndex(&effect_template, "Loop"), 0u);
    EXPECT_EQ(vyr_GetBookmarkIndex(&effect_template, "loop"), VYR_NONE);
    EXPECT_EQ(vyr_GetBookmarkIndex(&effect_template, "missing"), VYR_NONE);
    EXPECT_EQ(vyr_GetBookmarkIndex(&effect_template, nullptr), VYR_NONE);
    // Validity depends on the slot range alone: 7 passes although only three bookmarks are in use,
    // so a valid index may still name a free slot.
    EXPECT_TRUE(vyr_BookmarkIndexIsValid(7));
    EXPECT_FALSE(vyr_BookmarkIndexIsValid(8));
    EXPECT_FALSE(vyr_BookmarkIndexIsValid(VYR_NONE));
    EXPECT_EQ(vyr_GetBookmarkCount(nullptr), 0u);
}

} // namespace
