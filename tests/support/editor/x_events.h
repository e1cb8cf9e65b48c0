// Input for the editor's window as the X server sends it, from a test's own connection to the
// display: pointer buttons, keys and the close request a window manager sends. The one sender of the
// window tests: the scenario driver's input (the editor in this process) and test_kit::editor_process
// (the editor a child process) both send through it. Each function sends and flushes; a caller that
// must know the server has handled the event before the editor looks (a frame that is to read it)
// syncs (XSync).
//
//   test_kit::x_send_key(display, window, XK_s, ControlMask, true);
//   test_kit::x_send_button(display, window, Button1, true, 120, 40, 0);
#pragma once

#include <X11/Xlib.h>

namespace test_kit {

// A pointer button pressed or released at (x, y) of the window, with the buttons and modifiers
// `state` held before it (Button1Mask, ControlMask, ...), as the server reports them.
inline void x_send_button(Display* display, Window window, unsigned int button, bool press, int x, int y, unsigned int state) {
    XEvent event = {};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x, event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.state = state;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent(display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
}

// A key pressed or released, with the modifiers `state` held before it.
inline void x_send_key(Display* display, Window window, KeySym symbol, unsigned int state, bool press) {
    XEvent event = {};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    event.xkey.state = state;
    event.xkey.same_screen = True;
    event.xkey.time = CurrentTime;
    XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(display);
}

// The close request a window manager sends for the window's close button: a WM_PROTOCOLS client
// message naming WM_DELETE_WINDOW.
inline void x_send_close_request(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace test_kit
