// A drag let go through the GUI test driver, counted at the edit door: the release frame must enter
// the door once, wait once for the preview stage and mark the library once.
#pragma once

#include <gtest/gtest.h>

#include "document/edit_door.h"
#include "support/gui/gui_driver.h"

namespace test_kit {

// The door's counts before and after a release.
struct DoorRelease {
    vyr_editor::EditDoorCounts held;
    vyr_editor::EditDoorCounts released;
};

// Lets the left button go in one frame and expects one door entry, one stage wait and one mark on it.
inline DoorRelease ReleaseEntersTheDoorOnce(gui_driver* driver, const vyr_editor::EditQueue* edits) {
    DoorRelease counts = {edits->counts, {}};
    const uint64_t frame = gui_driver_frame_count(driver);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    EXPECT_EQ(gui_driver_frame_count(driver), frame + 1) << "the release is one frame";
    counts.released = edits->counts;
    EXPECT_EQ(counts.released.door_entries, counts.held.door_entries + 1) << "one door entry on the release frame";
    EXPECT_EQ(counts.released.stage_waits, counts.held.stage_waits + 1) << "one wait for the preview stage";
    EXPECT_EQ(counts.released.marks, counts.held.marks + 1) << "one mark of the library";
    return counts;
}

} // namespace test_kit
