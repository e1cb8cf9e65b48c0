// The scrubber's range and its mapping between screen and time: an effect that never ends scrubs
// over the autoplay period or, without one, 5 seconds; times clamp to the track at both ends.
#include <gtest/gtest.h>

#include "viewport/playback_toolbar.h"

using namespace vyr_editor;

struct MaximumCase {
    float lifetime_ms;
    int32_t autoplay_seconds;
    float maximum;
};

TEST(Scrubber, ItsRangeIsTheLifetimeElseTheAutoplayPeriodElseFiveSeconds) {
    const MaximumCase cases[] = {
        {1500.0f, 3, 1500.0f}, {0.0f, 3, 3000.0f}, {0.0f, 0, 5000.0f}, {0.0f, -1, 5000.0f}, {-20.0f, 0, 5000.0f},
    };
    for (const MaximumCase& c : cases) EXPECT_FLOAT_EQ(ScrubberMaximum(c.lifetime_ms, c.autoplay_seconds), c.maximum);
}

TEST(Scrubber, ScreenAndTimeMapThroughTheTrackClampedAtItsEnds) {
    const ScrubberTrack track = ScrubberTrackOf(100.0f, 500.0f, 10.0f, 2001.0f);
    EXPECT_FLOAT_EQ(track.start, 107.0f);
    EXPECT_FLOAT_EQ(track.length, 486.0f);
    struct Case {
        float x, time;
    };
    const Case cases[] = {{50.0f, 1.0f}, {107.0f, 1.0f}, {107.0f + 243.0f, 1001.0f}, {593.0f, 2001.0f}, {900.0f, 2001.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ScrubberTimeAt(track, c.x), c.time) << c.x;
        const float x = ScrubberXOf(track, c.time);
        EXPECT_NEAR(x, std::min(std::max(c.x, 107.0f), 593.0f), 1e-3f);
    }
    EXPECT_FLOAT_EQ(ScrubberXOf(track, -5.0f), track.start);
    // A track of no length and a range of one millisecond do not divide by zero.
    const ScrubberTrack flat = ScrubberTrackOf(0.0f, 10.0f, 20.0f, 1.0f);
    EXPECT_FLOAT_EQ(ScrubberTimeAt(flat, 5.0f), 1.0f);
    EXPECT_FLOAT_EQ(ScrubberXOf(flat, 500.0f), flat.start);
}
