// Turns the edit door's checked mode on in every editor test program, before its first test: a
// difference between the data an edit derived and the data derived afresh fails the test that made it.
#include "support/editor/checked_mode.h"

#include <gtest/gtest.h>

namespace test_kit {

void FailRunningTest(void* user, const char* message) {
    (void)user;
    ADD_FAILURE() << message;
}

namespace {

const bool kCheckedModeOn = (vyr_editor::SetEditCheckMode(true, &FailRunningTest, nullptr), true);

} // namespace

} // namespace test_kit
