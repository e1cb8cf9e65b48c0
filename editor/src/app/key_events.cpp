// Key events held back until an interface frame has seen the change before them.
#include "app/key_events.h"

#include <GLFW/glfw3.h>

#include <string.h>

namespace vyr_editor {

static bool key_counted(int key) { return key >= 0 && (uint32_t)key < kKeyEventCodes; }

static bool holds_key(const KeyEvents& events, int key) {
    for (uint32_t i = 0; i < events.held_count; i++)
        if (events.held[i].key == key) return true;
    return false;
}

static void pass_on(KeyEvents* events, GLFWwindow* window, const KeyEvent& event) {
    if (key_counted(event.key) && event.action != GLFW_REPEAT) events->changed[event.key] = true;
    if (events->forward) events->forward(window, event.key, event.scancode, event.action, event.mods);
}

void TakeKeyEvent(KeyEvents* events, GLFWwindow* window, int key, int scancode, int action, int mods) {
    events->window = window;
    const KeyEvent event = {key, scancode, action, mods};
    const bool wait = key_counted(key) && (events->changed[key] || holds_key(*events, key));
    if (!wait) return pass_on(events, window, event);
    // A repeat changes nothing the GUI reads: behind a held change it is dropped.
    if (action == GLFW_REPEAT) return;
    if (events->held_count == kHeldKeyEventRoom) {
        // A flood no frame keeps up with: everything goes on now, in order, as it would unheld.
        for (uint32_t i = 0; i < events->held_count; i++) pass_on(events, window, events->held[i]);
        events->held_count = 0;
        return pass_on(events, window, event);
    }
    events->held[events->held_count++] = event;
}

void BeginKeyFrame(KeyEvents* events) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < events->held_count; i++) {
        const KeyEvent event = events->held[i];
        if (events->changed[event.key]) {
            events->held[kept++] = event; // this key already changes in the coming frame
            continue;
        }
        pass_on(events, events->window, event);
    }
    events->held_count = kept;
    memset(events->changed, 0, sizeof(events->changed));
}

bool KeyEventsHeld(const KeyEvents& events) { return events.held_count > 0; }

void HoldKeyEventsOf(KeyEvents* events, GLFWwindow* window, void (*on_key)(GLFWwindow*, int, int, int, int)) {
    if (!window) return;
    events->window = window;
    events->forward = glfwSetKeyCallback(window, on_key);
}

} // namespace vyr_editor
