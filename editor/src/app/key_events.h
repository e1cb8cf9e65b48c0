// The main window's key events on their way to the GUI, held back so that every key press is seen
// by at least one interface frame. The GUI reads which keys are down once per frame: a key pressed
// and released between two frames (a quick tap, or any tap at a low frame rate) would be down in
// no frame, and its shortcut lost. An event that would change a key the GUI has not yet seen
// change waits for the next interface frame, so each key changes at most once per frame and its
// events arrive in order.
#pragma once

#include <stdint.h>

struct GLFWwindow;

namespace vyr_editor {

constexpr uint32_t kKeyEventCodes = 512;     // GLFW key codes 0 .. GLFW_KEY_LAST
constexpr uint32_t kHeldKeyEventRoom = 64;   // events held at once; past that all go on at once, in order

// One key event as GLFW reports it.
struct KeyEvent {
    int32_t key;
    int32_t scancode;
    int32_t action;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int32_t mods;
};

// The events held back and which keys changed since the last interface frame began.
struct KeyEvents {
    void (*forward)(GLFWwindow* window, int key, int scancode, int action, int mods) = nullptr; // the GUI's key callback
    GLFWwindow* window = nullptr;
    KeyEvent held[kHeldKeyEventRoom] = {};
    uint32_t held_count = 0;
    bool changed[kKeyEventCodes] = {};  // the key went down or up after the last frame began
};

// A key event of the window: passed on to the GUI at once, or held for a later frame.
void TakeKeyEvent(KeyEvents* events, GLFWwindow* window, int key, int scancode, int action, int mods);
// At the start of an interface frame, before the GUI reads the keys: passes on the held events of
// the keys that did not change since the last frame began (the oldest first, one change per key),
// then counts every key as seen.
void BeginKeyFrame(KeyEvents* events);
// Whether events wait for a frame (the main loop draws one for them instead of resting).
bool KeyEventsHeld(const KeyEvents& events);

// Puts `on_key` in front of the window's key callback (the GUI's, installed before): events reach
// that callback through TakeKeyEvent.
void HoldKeyEventsOf(KeyEvents* events, GLFWwindow* window, void (*on_key)(GLFWwindow*, int, int, int, int));

} // namespace vyr_editor
