// An editor test that draws the editor's windows through the GUI test driver: a fresh editor (see
// editor_fixture.h) and a driver whose every frame runs the test's draw function and then, as the
// editor's interface frame ends, drains the edit queue into the preview.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "support/editor/editor_fixture.h"
#include "support/gui/gui_driver.h"

namespace test_kit {

constexpr float kDisplayWidth = 1280.0f;
constexpr float kDisplayHeight = 720.0f;

class EditorGuiTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        gui_driver_desc desc;
        desc.display_width = display_width;
        desc.display_height = display_height;
        desc.draw_runs_frame = draw_runs_frame;
        desc.draw = &EditorGuiTest::DrawFrame;
        desc.user = this;
        driver = gui_driver_create(&desc);
    }
    void TearDown() override {
        gui_driver_destroy(driver);
        EditorTest::TearDown();
    }
    // Steps `frames` whole frames.
    void Step(int frames = 1) { ASSERT_TRUE(gui_driver_step(driver, frames)); }
    // Steps frames, giving background threads time between them, until `done` holds; at most 60 s (a
    // thread may wait long to be scheduled in a sanitizer build on a loaded machine). Whether it held.
    template <typename Done>
    bool StepUntil(Done done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    // Lets the left button up, as the end of a drag, and checks that the release's one frame entered
    // the edit door once (one entry, one wait for the preview stage, one mark of the library) and
    // that the frames after it enter it no more.
    void ExpectTheReleaseEntersTheDoorOnce() {
        const vyr_editor::EditDoorCounts held = editor->edits.counts;
        const uint64_t frame = gui_driver_frame_count(driver);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        gui_driver_run_queued(driver);
        ASSERT_EQ(gui_driver_frame_count(driver), frame + 1) << "the release is one frame";
        const vyr_editor::EditDoorCounts released = editor->edits.counts;
        EXPECT_EQ(released.door_entries, held.door_entries + 1) << "one door entry on the release frame";
        EXPECT_EQ(released.stage_waits, held.stage_waits + 1) << "one wait for the preview stage";
        EXPECT_EQ(released.marks, held.marks + 1) << "one mark of the library";
        Step(2);
        EXPECT_EQ(editor->edits.counts.door_entries, released.door_entries) << "nothing after the release";
    }
    // Clicks the item `label` in `window`; fails the test when it never shows.
    void Click(const char* window, const char* label) {
        ASSERT_TRUE(gui_driver_click(driver, {window, label})) << gui_driver_last_error(driver);
    }

    std::function<void()> draw;  // what every frame draws
    // Set before SetUp: the display, and whether draw runs NewFrame and Render itself (as the
    // editor's interface frame does).
    float display_width = kDisplayWidth;
    float display_height = kDisplayHeight;
    bool draw_runs_frame = false;
    gui_driver* driver = nullptr;

private:
    static void DrawFrame(void* user) {
        EditorGuiTest* test = (EditorGuiTest*)user;
        if (test->draw) test->draw();
        // The frame's edits reach the preview at its end, as the editor's interface frame drains them.
        if (test->editor) vyr_editor::DrainEditQueue(vyr_editor::PreviewListenerContextOf(test->editor.get()));
    }
};

} // namespace test_kit
