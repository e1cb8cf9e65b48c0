// A suite of tests that run the whole editor on a display of the suite's own: an Xvfb server
// started before the suite's first test and stopped after its last, with the validation layer kept
// loaded between the editor's runs. Each test fails at once when the display is not there.
//
//   class EditorWindow : public test_kit::DisplaySuite {};   // display->name: ":N"
#pragma once

#include <gtest/gtest.h>

#include "support/vesk/test_device.h"
#include "support/vesk/xvfb_display.h"

namespace test_kit {

class DisplaySuite : public testing::Test {
protected:
    static inline xvfb_display* display = nullptr;
    static void SetUpTestSuite() {
        keep_validation_layer_loaded();
        display = new xvfb_display("1920x1080x24");
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(display->ready()); }
};

} // namespace test_kit
