// What a piece of code prints on standard output, for tests of the renderer's console messages.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_kit {

// Runs run() and returns everything it printed to standard output.
template <typename F>
std::string stdout_of(F run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

} // namespace test_kit
