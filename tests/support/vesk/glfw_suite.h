// A test suite of window tests: one Xvfb display of the suite's own and GLFW for the whole suite,
// each test making its own device (with add_glfw_extensions) and window. The suite names its
// screen in kScreen:
//
//   class Frames : public test_kit::glfw_suite<Frames> {
//   public:
//       static constexpr const char* kScreen = "640x480x24";
//   };
#pragma once

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/vesk/xvfb_display.h"
#include "vesk/vesk.h"

namespace test_kit {

template <typename Suite>
class glfw_suite : public testing::Test {
protected:
    static inline xvfb_display* display = nullptr;
    static inline bool glfw_ready = false;

    static void SetUpTestSuite() {
        display = new xvfb_display(Suite::kScreen);
        glfw_ready = display->ready() && glfwInit() == GLFW_TRUE;
    }
    static void TearDownTestSuite() {
        if (glfw_ready) glfwTerminate();
        delete display;
        display = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(glfw_ready) << "no Xvfb display or GLFW"; }

    // For a lavapipe device: the instance extensions GLFW needs for window surfaces.
    static void add_glfw_extensions(vesk_device_builder_t* builder) {
        uint32_t count = 0;
        const char** names = glfwGetRequiredInstanceExtensions(&count);
        vesk_AddDeviceBuilderExtensions(builder, names, count);
    }
};

} // namespace test_kit
