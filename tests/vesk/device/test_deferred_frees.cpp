// Deferred frees on the mock backend: the next-but-one update releases what was freed, and a free
// whose submissions are still running on the GPU waits, whatever the number of updates, until the
// GPU has reached the points recorded for it.

#include <gtest/gtest.h>

#include <string>

#include "device/device.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

using test_kit::mock_device_builder;

namespace {

constexpr uint32_t kTimelineWord = 0x184E57;

// A device made on the mock backend, destroyed at the end of the scope (checking it shut down clean).
struct built_device {
    vesk_device_t* device = nullptr;
    built_device() {
        test_kit::mock_reset();
        device = vesk_EndDeviceBuilder(mock_device_builder());
        EXPECT_NE(device, nullptr);
    }
    ~built_device() {
        testing::internal::CaptureStdout();
        vesk_DestroyDevice(device);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vesk Device.\n");
    }
    int32_t live_timelines() const { return device->live_execution_timelines; }
};

// A submission timeline the device tracks, scheduled up to a value; untracked at the end of the scope.
struct tracked_timeline {
    vesk_device_t* device;
    vesk_execution_timeline_t timeline;
    tracked_timeline(vesk_device_t* owner, uint64_t value) : device(owner) {
        vesk__initialise_timeline_record(&timeline, owner);
        timeline.value = value;
        EXPECT_TRUE(vesk__track_submission_timeline(owner, &timeline));
    }
    ~tracked_timeline() { vesk__untrack_submission_timeline(device, &timeline); }
};

TEST(DeferredFrees, AnObjectIsReleasedByTheNextButOneUpdate) {
    built_device d;
    EXPECT_EQ(vesk_UpdateDevice(d.device), 0u) << "nothing deferred";
    EXPECT_EQ(d.device->update_counter, 1u);
    // Frees at counters 1 to 7, each checked at the two updates after it.
    for (uint32_t counter = 1; counter < 8; ++counter) {
        ASSERT_EQ(d.device->update_counter, counter);
        vesk_execution_timeline_t* timeline = vesk_CreateExecutionTimeline(d.device);
        ASSERT_NE(timeline, nullptr);
        vesk_FreeExecutionTimeline(timeline);
        vesk_FreeExecutionTimeline(timeline); // a repeated free is ignored
        EXPECT_EQ(vesk_UpdateDevice(d.device), 0u) << counter;
        EXPECT_EQ(timeline->header, kTimelineWord) << "still valid after update " << counter + 1;
        EXPECT_EQ(d.live_timelines(), 1);
        EXPECT_EQ(vesk_UpdateDevice(d.device), 1u) << counter;
        EXPECT_EQ(d.live_timelines(), 0) << "destroyed by update " << counter + 2;
        ASSERT_EQ(d.device->update_counter, counter + 2);
        // Step back one update, so the next free lands on the other parity.
        d.device->update_counter--;
    }
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_cleanup_execution_timeline_backend), 7u);
}

TEST(DeferredFrees, FreesWaitForTheSubmissionsMadeBeforeThem) {
    built_device d;
    // A submission timeline with work scheduled up to value 5 that the GPU has not reached.
    tracked_timeline frame(d.device, 5);
    test_kit::mock_set_value(vesk_platform_slot_wait_for_timeline, vesk_wait_timed_out);

    vesk_execution_timeline_t* freed = vesk_CreateExecutionTimeline(d.device);
    vesk_FreeExecutionTimeline(freed);
    for (int update = 0; update < 6; ++update) EXPECT_EQ(vesk_UpdateDevice(d.device), 0u) << update;
    EXPECT_EQ(d.live_timelines(), 1) << "the GPU may still use it";
    EXPECT_EQ(freed->header, kTimelineWord);

    // Work scheduled after the free does not hold it longer: only the point taken for it counts.
    frame.timeline.value = 9;
    test_kit::mock_set_value(vesk_platform_slot_wait_for_timeline, vesk_wait_done);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u);
    EXPECT_EQ(d.live_timelines(), 0);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 0u);
}

TEST(DeferredFrees, NothingPendingNeedsNoWaitAndAnUntrackedTimelineCountsAsReached) {
    built_device d;
    tracked_timeline frame(d.device, 0);

    // Value 0: nothing was ever scheduled, so no point is taken and nothing is asked of the GPU.
    vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device));
    vesk_UpdateDevice(d.device);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_wait_for_timeline), 0u);

    // A point on a timeline untracked since (its owner waited for it to finish) is reached.
    frame.timeline.value = 3;
    test_kit::mock_set_value(vesk_platform_slot_wait_for_timeline, vesk_wait_timed_out);
    vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device));
    vesk_UpdateDevice(d.device);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 0u);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 0u);
    vesk__untrack_submission_timeline(d.device, &frame.timeline);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u);
    EXPECT_EQ(d.live_timelines(), 0);

    // A reached point is remembered: the same value is not asked for again.
    tracked_timeline other(d.device, 4);
    test_kit::mock_set_value(vesk_platform_slot_wait_for_timeline, vesk_wait_done);
    vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device));
    vesk_UpdateDevice(d.device);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u);
    uint32_t waits = test_kit::mock_count(vesk_platform_slot_wait_for_timeline);
    vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device));
    vesk_UpdateDevice(d.device);
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_wait_for_timeline), waits);
}

TEST(DeferredFrees, DestroyingTheDeviceReleasesWhatIsStillDeferred) {
    built_device d;
    {
        tracked_timeline frame(d.device, 1);
        test_kit::mock_set_value(vesk_platform_slot_wait_for_timeline, vesk_wait_timed_out);
        vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device)); // held back
        vesk_UpdateDevice(d.device);
        vesk_UpdateDevice(d.device);
        vesk_FreeExecutionTimeline(vesk_CreateExecutionTimeline(d.device)); // waiting its two updates
        EXPECT_EQ(d.live_timelines(), 2);
    }
    // The destructor checks that both are gone without a leak report.
}

} // namespace
