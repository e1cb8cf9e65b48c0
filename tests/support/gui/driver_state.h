// The driver's record, shared by its source files.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "gui_driver.h"
#include "item_probe.h"

// One queued input event.
enum gui_driver_event_kind {
    gui_driver_event_mouse_move,
    gui_driver_event_mouse_button,
    gui_driver_event_wheel,
    gui_driver_event_key,
    gui_driver_event_character,
    gui_driver_event_wait,
};

struct gui_driver_event {
    gui_driver_event_kind kind;
    int frames;          // frames the event holds before the next one applies
    ImVec2 pos;          // mouse move
    int button;          // mouse button
    bool down;           // mouse button, key
    float wheel_x, wheel_y;
    int key, mods;       // GLFW key code and GLFW_MOD_* mask
    unsigned int character;
};

struct gui_driver {
    ImGuiContext* context = nullptr;
    gui_driver_desc desc;
    std::deque<gui_driver_event> queue;
    int hold_frames = 0;            // frames the last applied event still holds
    uint64_t frame_count = 0;
    bool in_frame = false;
    gui_probe_frame probe[2];       // recorded and published frames, swapped after each frame
    int published = 0;              // index of the last whole frame in probe
    std::vector<gui_driver_item> items;  // the published frame's items, labels resolved
    std::string error;
};

// Makes the driver's context current.
inline void gui_driver__use(const gui_driver* driver) { ImGui::SetCurrentContext(driver->context); }
// The last whole frame's record.
inline const gui_probe_frame* gui_driver__published(const gui_driver* driver) { return &driver->probe[driver->published]; }
// Sets last_error from a printf format.
void gui_driver__fail(gui_driver* driver, const char* format, ...) IM_FMTARGS(2);
// Whether a window's name, or the name of the window it is a child of, is `name`.
bool gui_driver__window_matches(const ImGuiWindow* window, const char* name);
