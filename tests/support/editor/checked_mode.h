// The edit door's checked mode in the editor's test programs (document/edit_check.h): every test
// program turns it on before its first test (checked_mode.cpp, built into each), and a difference
// it finds fails the running test. A test that wants to see the differences itself takes them for a
// while with a CheckedModeCapture.
#pragma once

#include <string>
#include <vector>

#include "document/edit_check.h"

namespace test_kit {

// The test kit's failure hook: the message becomes a failure of the running test.
void FailRunningTest(void* user, const char* message);

// While it lives, the checked mode's differences are kept in `messages` instead of failing the test;
// the kit's hook comes back when it goes.
struct CheckedModeCapture {
    std::vector<std::string> messages;
    CheckedModeCapture() { vyr_editor::SetEditCheckMode(true, &CheckedModeCapture::keep, this); }
    ~CheckedModeCapture() { vyr_editor::SetEditCheckMode(true, &FailRunningTest, nullptr); }
    CheckedModeCapture(const CheckedModeCapture&) = delete;
    CheckedModeCapture& operator=(const CheckedModeCapture&) = delete;
    // Whether a message kept holds `words`.
    bool Says(const char* words) const {
        for (const std::string& message : messages)
            if (message.find(words) != std::string::npos) return true;
        return false;
    }
    static void keep(void* user, const char* message) { static_cast<CheckedModeCapture*>(user)->messages.push_back(message); }
};

} // namespace test_kit
