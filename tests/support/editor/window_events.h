// Input for the editor's main window as the X server sends it, for the tests that run the whole
// editor on a display of their own: keys, pointer buttons and the window manager's close request,
// each sent to the window of the running editor (vyr_editor::editor) on the named display.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "editor.h"

namespace test_kit {

// The running editor's main window.
inline Window EditorWindowOf() { return (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window; }

// A key pressed or released, with the modifier `state` (ControlMask, ...) the event carries.
inline void SendEditorKey(const std::string& display_name, KeySym symbol, bool press, unsigned int state = 0) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = EditorWindowOf();
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    event.xkey.state = state;
    event.xkey.same_screen = True;
    event.xkey.time = CurrentTime;
    XSendEvent(display, EditorWindowOf(), True, press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// A pointer button pressed or released over the window at (x, y), the pointer moved there first.
inline void SendEditorButton(const std::string& display_name, unsigned int button, bool press, int x, int y) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XWarpPointer(display, None, EditorWindowOf(), 0, 0, 0, 0, x, y);
    XEvent event = {};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = EditorWindowOf();
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x, event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent(display, EditorWindowOf(), True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The close request a window manager sends: a WM_PROTOCOLS client message naming WM_DELETE_WINDOW.
inline void SendEditorCloseRequest(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = EditorWindowOf();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, EditorWindowOf(), False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace test_kit
