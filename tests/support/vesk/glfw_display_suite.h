// A test suite whose tests open real windows: one Xvfb display of the program's own and GLFW on it,
// started before the suite's first test and stopped after its last; each test makes its own device
// and windows. A suite derives from glfw_display_suite<Screen>, where Screen names the display's
// size (for example "640x480x24").
//
//   constexpr char kScreen[] = "640x480x24";
//   class Frames : public vesk_test::glfw_display_suite<kScreen> { ... };
#pragma once

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/vesk/xvfb_display.h"
#include "vesk/vesk.h"

namespace vesk_test {

template <const char* Screen>
class glfw_display_suite : public testing::Test {
protected:
    static inline xvfb_display* display = nullptr;
    static inline bool glfw_ready = false;

    static void SetUpTestSuite() {
        display = new xvfb_display(Screen);
        glfw_ready = display->ready() && glfwInit() == GLFW_TRUE;
    }
    static void TearDownTestSuite() {
        if (glfw_ready) glfwTerminate();
        delete display;
        display = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(glfw_ready) << "no Xvfb display or GLFW"; }

    // Adds the instance extensions GLFW needs for surfaces to a device builder.
    static void add_glfw_extensions(vesk_device_builder_t* builder) {
        uint32_t count = 0;
        const char** names = glfwGetRequiredInstanceExtensions(&count);
        vesk_AddDeviceBuilderExtensions(builder, names, count);
    }
};

} // namespace vesk_test
