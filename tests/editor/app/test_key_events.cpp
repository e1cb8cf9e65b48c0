// Key events held back for the interface frames: whatever the events between two frames, each
// press is down in at least one frame, the keys change in the order typed, and a held key stays
// down as long as it is held. A fake GUI callback keeps which keys are down.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/key_events.h"

namespace {

using vyr_editor::BeginKeyFrame;
using vyr_editor::KeyEvents;
using vyr_editor::KeyEventsHeld;
using vyr_editor::TakeKeyEvent;

bool g_down[vyr_editor::kKeyEventCodes];

void gui_key(GLFWwindow*, int key, int, int action, int) {
    if (key < 0 || key >= (int)vyr_editor::kKeyEventCodes) return; // the GUI keeps no state for unknown keys
    if (action == GLFW_PRESS) g_down[key] = true;
    if (action == GLFW_RELEASE) g_down[key] = false;
}

// Events typed between frames ('+' a press, '-' a release, 'r' a repeat of the key after it),
// frames marked by '|'; what the frames saw of `keys`, as "CS" for Ctrl and S down, "." for none.
std::string frames_seen(const char* script, const std::vector<int>& keys, const char* names) {
    KeyEvents events;
    events.forward = gui_key;
    memset(g_down, 0, sizeof g_down);
    std::string seen;
    auto frame = [&] {
        BeginKeyFrame(&events);
        std::string now;
        for (size_t i = 0; i < keys.size(); i++)
            if (g_down[keys[i]]) now += names[i];
        seen += (now.empty() ? "." : now) + " ";
    };
    for (const char* c = script; *c; c++) {
        if (*c == '|') {
            frame();
            continue;
        }
        const int action = *c == '+' ? GLFW_PRESS : *c == '-' ? GLFW_RELEASE : GLFW_REPEAT;
        const char name = *++c;
        const int key = keys[strchr(names, name) - names];
        TakeKeyEvent(&events, nullptr, key, 0, action, 0);
    }
    while (KeyEventsHeld(events)) frame(); // the main loop draws frames while events are held
    return seen;
}

TEST(KeyEvents, EveryPressReachesAFrameInOrder) {
    const std::vector<int> keys = {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S, GLFW_KEY_P};
    struct Case {
        const char* name;
        const char* script;
        const char* seen;
    };
    const Case cases[] = {
        {"held over frames", "+P|||-P|", "P P P . "},
        {"tap between frames", "+P-P|", "P . "},
        {"chord tapped between frames", "+C+S-S-C|", "CS . "},
        {"two taps between frames", "+P-P+P-P|", "P . P . "},
        {"repeats change nothing", "+PrPrP|rP|-P|", "P P . "},
        {"other keys go on at once", "+P-P+S|-S|", "SP . "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frames_seen(c.script, keys, "CSP"), c.seen);
    }
}

TEST(KeyEvents, KeysOutsideTheTableAndAFullQueueArePassedOnAtOnce) {
    KeyEvents events;
    events.forward = gui_key;
    memset(g_down, 0, sizeof g_down);
    TakeKeyEvent(&events, nullptr, GLFW_KEY_UNKNOWN, 0, GLFW_PRESS, 0);
    TakeKeyEvent(&events, nullptr, GLFW_KEY_UNKNOWN, 0, GLFW_RELEASE, 0);
    EXPECT_FALSE(KeyEventsHeld(events));
    for (uint32_t i = 0; i < vyr_editor::kHeldKeyEventRoom + 4; i++)
        TakeKeyEvent(&events, nullptr, GLFW_KEY_A, 0, i % 2 ? GLFW_RELEASE : GLFW_PRESS, 0);
    EXPECT_LT(events.held_count, vyr_editor::kHeldKeyEventRoom);
    while (KeyEventsHeld(events)) BeginKeyFrame(&events);
    EXPECT_FALSE(g_down[GLFW_KEY_A]) << "the last event, a release, was passed on last";
}

} // namespace
