// An editor test that draws the editor's windows through the GUI test driver: a fresh editor (see
// editor_fixture.h) and a driver whose every frame runs the test's draw function.
#pragma once

#include <functional>

#include "support/editor/editor_fixture.h"
#include "support/gui/gui_driver.h"

namespace editor_test {

constexpr float kDisplayWidth = 1280.0f;
constexpr float kDisplayHeight = 720.0f;

class EditorGuiTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        gui_driver_desc desc;
        desc.display_width = kDisplayWidth;
        desc.display_height = kDisplayHeight;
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
    // Clicks the item `label` in `window`; fails the test when it never shows.
    void Click(const char* window, const char* label) {
        ASSERT_TRUE(gui_driver_click(driver, {window, label})) << gui_driver_last_error(driver);
    }

    std::function<void()> draw;  // what every frame draws
    gui_driver* driver = nullptr;

private:
    static void DrawFrame(void* user) {
        EditorGuiTest* test = (EditorGuiTest*)user;
        if (test->draw) test->draw();
    }
};

} // namespace editor_test
