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
