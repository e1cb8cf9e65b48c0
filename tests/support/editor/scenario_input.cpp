// A person's input as X events to the editor's window: the pointer warped (the server makes the
// motion events), buttons and keys sent as the server sends them, with the modifier state the keys
// held make (sent through support/editor/x_events.h). The story thread has a connection of its own;
// the editor's is its main thread's. Each input waits for the server to have taken it (XSync), so
// its events are on their way to the editor before the frames that should see them run: the editor
// reads its events as they come, without asking the server anything in a frame.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <GLFW/glfw3.h>

#include "editor.h"
#include "support/editor/scenario.h"
#include "support/editor/scenario_state.h"
#include "support/editor/x_events.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

Display* display_of(scenario* s) { return (Display*)s->display; }

// Where the pointer is, for the button events.
ImVec2 pointer_at(scenario* s) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_of(s), (Window)s->window, &root, &child, &root_x, &root_y, &x, &y, &mask);
    return ImVec2((float)x, (float)y);
}

void send_button(scenario* s, unsigned int button, bool press) {
    const ImVec2 at = pointer_at(s);
    test_kit::x_send_button(display_of(s), (Window)s->window, button, press, (int)at.x, (int)at.y, s->held_buttons);
    XSync(display_of(s), False);
    const unsigned int mask = Button1Mask << (button - 1);
    s->held_buttons = press ? s->held_buttons | mask : s->held_buttons & ~mask;
}

void send_key(scenario* s, KeySym symbol, unsigned int state, bool press) {
    test_kit::x_send_key(display_of(s), (Window)s->window, symbol, state, press);
    XSync(display_of(s), False);
}

// A chord's modifier keys and the state mask each adds.
struct modifier {
    const char* name;
    KeySym key;
    unsigned int mask;
};
constexpr modifier kModifiers[] = {{"ctrl", XK_Control_L, ControlMask}, {"shift", XK_Shift_L, ShiftMask}, {"alt", XK_Alt_L, Mod1Mask}};

} // namespace

void scenario__open_input(scenario* s) {
    Display* display = XOpenDisplay(s->desc.display.c_str());
    if (!display) {
        ADD_FAILURE() << "no connection to the display " << s->desc.display;
        return;
    }
    s->display = display;
    s->window = (unsigned long)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    // Without a window manager nothing gives the window the focus, and the interface reads the
    // pointer of a focused window only.
    XSetInputFocus(display, (Window)s->window, RevertToParent, CurrentTime);
    XSync(display, False);
    s->pointer = pointer_at(s);
}

void scenario__close_input(scenario* s) {
    if (s->display) XCloseDisplay(display_of(s));
    s->display = nullptr;
}

void scenario__send_close_request(scenario* s) {
    Display* display = XOpenDisplay(s->desc.display.c_str());
    if (!display) {
        ADD_FAILURE() << "no connection to the display " << s->desc.display << " for the close request";
        vyr_editor::SetCloseFlag(&vyr_editor::editor.app, true);
        return;
    }
    test_kit::x_send_close_request(display, (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window);
    XSync(display, False);
    XCloseDisplay(display);
}

void scenario_move(scenario* s, ImVec2 at) {
    if (!s->display) return;
    // A captured cursor (a look, a drag widget held) is kept at the window's middle and read by its
    // motion alone: the pointer moves from where it is by as much as the hand moves.
    GLFWwindow* window = vyr_editor::editor.app.context ? (GLFWwindow*)vesk_Window(vyr_editor::editor.app.context) : nullptr;
    ImVec2 to = at;
    if (window && glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED) {
        const ImVec2 now = pointer_at(s);
        to = ImVec2(now.x + at.x - s->pointer.x, now.y + at.y - s->pointer.y);
    }
    XWarpPointer(display_of(s), None, (Window)s->window, 0, 0, 0, 0, (int)to.x, (int)to.y);
    XSync(display_of(s), False);
    s->pointer = at;
    scenario_frames(s, 1);
}

void scenario_move_by(scenario* s, ImVec2 delta) {
    if (!s->display) return;
    XWarpPointer(display_of(s), None, None, 0, 0, 0, 0, (int)delta.x, (int)delta.y);
    XSync(display_of(s), False);
    s->pointer = ImVec2(s->pointer.x + delta.x, s->pointer.y + delta.y);
    scenario_frames(s, 1);
}

void scenario_button_event(scenario* s, scenario_button button, bool press) {
    if (!s->display) return;
    send_button(s, (unsigned int)button, press);
    scenario_frames(s, 1);
}

void scenario_click_at(scenario* s, ImVec2 at, scenario_button button) {
    scenario_move(s, at);
    scenario_button_event(s, button, true);
    scenario_button_event(s, button, false);
}

void scenario_drag_at(scenario* s, ImVec2 from, ImVec2 to, int steps, scenario_button button) {
    scenario_move(s, from);
    scenario_button_event(s, button, true);
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        const float t = (float)i / (float)steps;
        scenario_move(s, ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    scenario_button_event(s, button, false);
}

namespace {

// A chord's modifiers (before the last '+') and key; false, with a test failure, when a name is unknown.
bool parse_chord(const char* chord, std::vector<const modifier*>* held, KeySym* key) {
    std::string rest = chord;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size(); rest = rest.substr(plus + 1)) {
        const std::string name = rest.substr(0, plus);
        const modifier* found = nullptr;
        for (const modifier& m : kModifiers)
            if (name == m.name) found = &m;
        if (!found) {
            ADD_FAILURE() << "no modifier \"" << name << "\" in the chord " << chord;
            return false;
        }
        held->push_back(found);
    }
    *key = XStringToKeysym(rest.c_str());
    if (*key != NoSymbol) return true;
    ADD_FAILURE() << "no key \"" << rest << "\" in the chord " << chord;
    return false;
}

} // namespace

namespace {

// The state mask of the chord's modifiers.
unsigned int chord_state(const std::vector<const modifier*>& held) {
    unsigned int state = 0;
    for (const modifier* m : held) state |= m->mask;
    return state;
}

// Presses the chord's modifiers (a frame after each, with `frames`) and then its key.
void press_chord(scenario* s, const std::vector<const modifier*>& held, KeySym key, bool frames) {
    unsigned int pressed = 0;
    for (const modifier* m : held) {
        send_key(s, m->key, pressed, true);
        pressed |= m->mask;
        if (frames) scenario_frames(s, 1);
    }
    send_key(s, key, pressed, true);
}

// Lets the chord's key go, then its modifiers in the reverse order.
void release_chord(scenario* s, const std::vector<const modifier*>& held, KeySym key) {
    unsigned int state = chord_state(held);
    send_key(s, key, state, false);
    for (size_t i = held.size(); i-- > 0;) {
        send_key(s, held[i]->key, state, false);
        state &= ~held[i]->mask;
    }
}

} // namespace

void scenario_hold_key(scenario* s, const char* chord, bool down) {
    std::vector<const modifier*> held;
    KeySym key = NoSymbol;
    if (!s->display || !parse_chord(chord, &held, &key)) return;
    if (down) press_chord(s, held, key, true);
    else release_chord(s, held, key);
    scenario_frames(s, 1);
}

void scenario_key(scenario* s, const char* chord) {
    scenario_hold_key(s, chord, true);
    scenario_hold_key(s, chord, false);
}

void scenario_key_tap(scenario* s, const char* chord) {
    std::vector<const modifier*> held;
    KeySym key = NoSymbol;
    if (!s->display || !parse_chord(chord, &held, &key)) return;
    press_chord(s, held, key, false);
    release_chord(s, held, key);
    scenario_frames(s, 1);
}

void scenario_type(scenario* s, const char* text) {
    if (!s->display) return;
    Display* display = display_of(s);
    for (const char* c = text; *c; ++c) {
        // Printable ASCII characters are their own keysyms; the key's shifted level needs Shift.
        const KeySym symbol = (KeySym)(unsigned char)*c;
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code == 0) {
            ADD_FAILURE() << "no key types '" << *c << "'";
            continue;
        }
        int per_code = 0;
        KeySym* levels = XGetKeyboardMapping(display, code, 1, &per_code);
        const bool shifted = levels && per_code > 1 && levels[0] != symbol && levels[1] == symbol;
        if (levels) XFree(levels);
        if (shifted) send_key(s, XK_Shift_L, 0, true);
        send_key(s, symbol, shifted ? ShiftMask : 0, true);
        send_key(s, symbol, shifted ? ShiftMask : 0, false);
        if (shifted) send_key(s, XK_Shift_L, ShiftMask, false);
        scenario_frames(s, 1);
    }
}

void scenario_resize(scenario* s, int width, int height) {
    if (!s->display) return;
    XResizeWindow(display_of(s), (Window)s->window, (unsigned int)width, (unsigned int)height);
    XSync(display_of(s), False);
    scenario_frames(s, 1);
}

void scenario_close(scenario* s) {
    {
        std::lock_guard<std::mutex> lock(s->lock);
        if (s->editor_closed) return;
        s->close_frame = s->frames;
    }
    scenario__send_close_request(s);
    scenario_frames(s, 1);
}

void scenario_focus(scenario* s) {
    if (!s->display) return;
    XSetInputFocus(display_of(s), (Window)s->window, RevertToParent, CurrentTime);
    XSync(display_of(s), False);
    scenario_frames(s, 2);
}

std::string scenario_window_title(scenario* s) {
    char* name = nullptr;
    if (!s->display || !XFetchName(display_of(s), (Window)s->window, &name) || !name) return std::string();
    const std::string title = name;
    XFree(name);
    return title;
}
