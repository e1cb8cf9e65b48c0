// For the tests that run the whole editor on an Xvfb display of their own: the display, started once
// per suite (EditorDisplayTest), and input for the editor's main window as the X server sends it
// (keys, pointer buttons, the window manager's close request), each sent to the window of the
// running editor (vyr_editor::editor) on the named display.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "editor.h"
#include "support/vesk/test_device.h"
#include "support/vesk/xvfb_display.h"

namespace test_kit {

// A suite of tests on a 1920 x 1080 display of its own, with the validation layer kept loaded.
class EditorDisplayTest : public testing::Test {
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

// The running editor's main window.
inline Window EditorWindowOf() { return (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window; }

// Sends one event to the editor's window: `fill` fills it (the window, display and time are set).
template <typename Fill>
void SendEditorEvent(const std::string& display_name, long mask, Bool propagate, Fill fill) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    fill(display, &event);
    event.xany.display = display;
    event.xany.window = EditorWindowOf();
    XSendEvent(display, EditorWindowOf(), propagate, mask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// A key pressed or released, with the modifier `state` (ControlMask, ...) the event carries.
inline void SendEditorKey(const std::string& display_name, KeySym symbol, bool press, unsigned int state = 0) {
    SendEditorEvent(display_name, press ? KeyPressMask : KeyReleaseMask, True, [&](Display* display, XEvent* event) {
        event->xkey.type = press ? KeyPress : KeyRelease;
        event->xkey.root = DefaultRootWindow(display);
        event->xkey.keycode = XKeysymToKeycode(display, symbol);
        event->xkey.state = state;
        event->xkey.same_screen = True;
        event->xkey.time = CurrentTime;
    });
}

// A pointer button pressed or released over the window at (x, y), the pointer moved there first.
inline void SendEditorButton(const std::string& display_name, unsigned int button, bool press, int x, int y) {
    SendEditorEvent(display_name, press ? ButtonPressMask : ButtonReleaseMask, True, [&](Display* display, XEvent* event) {
        XWarpPointer(display, None, EditorWindowOf(), 0, 0, 0, 0, x, y);
        event->xbutton.type = press ? ButtonPress : ButtonRelease;
        event->xbutton.root = DefaultRootWindow(display);
        event->xbutton.x = x, event->xbutton.y = y;
        event->xbutton.button = button;
        event->xbutton.same_screen = True;
        event->xbutton.time = CurrentTime;
    });
}

// The close request a window manager sends: a WM_PROTOCOLS client message naming WM_DELETE_WINDOW.
inline void SendEditorCloseRequest(const std::string& display_name) {
    SendEditorEvent(display_name, NoEventMask, False, [&](Display* display, XEvent* event) {
        event->xclient.type = ClientMessage;
        event->xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event->xclient.format = 32;
        event->xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event->xclient.data.l[1] = CurrentTime;
    });
}

} // namespace test_kit
