// The GUI's platform layer for real: a GLFW window on an Xvfb display of the suite's own, X events sent
// to it from a second connection as a person's input arrives (the pointer warped, buttons, wheel
// and keys sent), and what Dear ImGui's io holds at the next frame. A frame in which the input did not
// change asks the X server nothing, and the cursor is set only when its shape changes.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <float.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/gui_platform.h"
#include "support/vesk/glfw_suite.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "support/editor/x_events.h"

extern "C" void* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

using vyr_editor::GuiPlatform;

std::string text(ImVec2 v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }
#define EXPECT_VEC2_EQ(a, b) EXPECT_EQ(text(a), text(b))

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPollRounds = 100; // rounds of 20 ms an event may take to come back from the server

class PlatformInput : public test_kit::glfw_suite<PlatformInput> {
public:
    static constexpr const char* kScreen = "1280x1024x24";

protected:
    GLFWwindow* window = nullptr;
    Display* sender = nullptr;  // the test's own connection, as another client sends input
    Window native = 0;
    GuiPlatform platform;
    ImGuiContext* gui = nullptr;

    void SetUp() override {
        test_kit::glfw_suite<PlatformInput>::SetUp();
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
        window = glfwCreateWindow(kWidth, kHeight, "Platform Input", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwSetWindowPos(window, 0, 0);
        native = glfwGetX11Window(window);
        sender = XOpenDisplay(display->name.c_str());
        ASSERT_NE(sender, nullptr);
        gui = ImGui::CreateContext();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(vyr_editor::InstallGuiPlatform(&platform, window));
    }

    void TearDown() override {
        vyr_editor::RemoveGuiPlatform(&platform);
        if (gui) ImGui::DestroyContext(gui);
        if (sender) XCloseDisplay(sender);
        if (window) glfwDestroyWindow(window);
    }

    // Polls the window's events until `done` holds; false when it never does.
    static bool poll_until(const std::function<bool()>& done) {
        for (int i = 0; i < kPollRounds; ++i) {
            glfwPollEvents();
            if (done()) return true;
            glfwWaitEventsTimeout(0.02);
        }
        return false;
    }

    // One whole GUI frame on what the layer hands over; `build` runs between NewFrame and Render.
    void frame(const std::function<void()>& build = [] {}) {
        vyr_editor::GuiPlatformNewFrame(&platform);
        ImGui::NewFrame();
        build();
        ImGui::Render();
    }

    void focus_and_point_at(int x, int y) {
        XSetInputFocus(sender, native, RevertToParent, CurrentTime);
        XWarpPointer(sender, None, native, 0, 0, 0, 0, x, y);
        XSync(sender, False);
        ASSERT_TRUE(poll_until([&] { return platform.focused && platform.cursor_x == x && platform.cursor_y == y; }));
    }

    void send_button(unsigned int button, bool press) {
        test_kit::x_send_button(sender, native, button, press, (int)platform.cursor_x, (int)platform.cursor_y, 0);
        XSync(sender, False);
    }

    void send_key(KeySym symbol, unsigned int state, bool press) {
        test_kit::x_send_key(sender, native, symbol, state, press);
        XSync(sender, False);
    }

    // The requests the GUI's connection to the server has sent so far.
    unsigned long requests_sent() const { return XNextRequest((Display*)glfwGetX11Display()); }
};

TEST_F(PlatformInput, ThePointerIsTheGuisWhileTheWindowHasTheFocusOrThePointer) {
    // The pointer starts in the middle of the screen, off the window; without the focus it is no one's.
    XSetInputFocus(sender, DefaultRootWindow(sender), RevertToParent, CurrentTime);
    XSync(sender, False);
    ASSERT_TRUE(poll_until([&] { return !platform.focused; }));
    frame();
    EXPECT_EQ(ImGui::GetIO().MousePos.x, -FLT_MAX);
    XWarpPointer(sender, None, native, 0, 0, 0, 0, 20, 30);
    XSync(sender, False);
    ASSERT_TRUE(poll_until([&] { return platform.cursor_inside; }));
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(20.0f, 30.0f)) << "over the window";
    focus_and_point_at(100, 120);
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(100.0f, 120.0f));
    XWarpPointer(sender, None, native, 0, 0, 0, 0, 300, 200);
    XSync(sender, False);
    ASSERT_TRUE(poll_until([&] { return platform.cursor_x == 300; }));
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(300.0f, 200.0f));
    EXPECT_VEC2_EQ(ImGui::GetIO().MouseDelta, ImVec2(200.0f, 80.0f));
}

// X buttons 1, 3 and 2 are the GUI's left, right and middle; a click that begins and ends between two
// frames is down in the first of them.
TEST_F(PlatformInput, AClickShorterThanAFrameIsDownInTheNextFrame) {
    focus_and_point_at(50, 60);
    struct Case {
        unsigned int x_button;
        ImGuiMouseButton button;
    };
    for (const Case& c : {Case{Button1, ImGuiMouseButton_Left}, Case{Button3, ImGuiMouseButton_Right}, Case{Button2, ImGuiMouseButton_Middle}}) {
        SCOPED_TRACE(c.button);
        send_button(c.x_button, true);
        send_button(c.x_button, false);
        ASSERT_TRUE(poll_until([&] { return !platform.button_down[c.button] && platform.button_pressed[c.button]; }));
        frame();
        EXPECT_TRUE(ImGui::IsMouseClicked(c.button));
        frame();
        EXPECT_TRUE(ImGui::IsMouseReleased(c.button));
        frame();
        EXPECT_FALSE(ImGui::IsMouseDown(c.button));
    }
    send_button(Button1, true);
    ASSERT_TRUE(poll_until([&] { return platform.button_down[0]; }));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(ImGui::IsMouseDown(ImGuiMouseButton_Left)) << "a held button stays down";
    send_button(Button1, false);
    ASSERT_TRUE(poll_until([&] { return !platform.button_down[0]; }));
    frame();
    EXPECT_TRUE(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
}

// The wheel's X buttons 4 and 5 turn it up and down, 6 and 7 left and right.
TEST_F(PlatformInput, TheWheelTurnsForTheFrameItTurnedBefore) {
    focus_and_point_at(50, 60);
    send_button(Button4, true);
    send_button(Button4, false);
    send_button(Button4, true);
    send_button(Button4, false);
    send_button(6, true);
    send_button(6, false);
    ASSERT_TRUE(poll_until([] { return ImGui::GetIO().MouseWheel == 2.0f && ImGui::GetIO().MouseWheelH == 1.0f; }));
    frame();
    EXPECT_EQ(ImGui::GetIO().MouseWheel, 0.0f) << "the frame used it up";
    send_button(Button5, true);
    send_button(Button5, false);
    ASSERT_TRUE(poll_until([] { return ImGui::GetIO().MouseWheel == -1.0f; }));
}

// Keys are GLFW key codes in io.KeysDown, the modifiers follow the modifier keys, typed text reaches
// the GUI's characters, and losing the focus lets every key go.
TEST_F(PlatformInput, KeysChordsTextAndTheFocus) {
    focus_and_point_at(50, 60);
    ImGuiIO& io = ImGui::GetIO();
    send_key(XK_Control_L, 0, true);
    send_key(XK_z, ControlMask, true);
    ASSERT_TRUE(poll_until([&] { return io.KeysDown[GLFW_KEY_Z]; }));
    EXPECT_TRUE(io.KeysDown[GLFW_KEY_LEFT_CONTROL]);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyShift);
    frame([] { EXPECT_TRUE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z))); });
    send_key(XK_z, ControlMask, false);
    send_key(XK_Control_L, ControlMask, false);
    ASSERT_TRUE(poll_until([&] { return !io.KeysDown[GLFW_KEY_LEFT_CONTROL]; }));
    EXPECT_FALSE(io.KeysDown[GLFW_KEY_Z]);
    EXPECT_FALSE(io.KeyCtrl);

    frame();
    send_key(XK_a, 0, true);
    send_key(XK_a, 0, false);
    send_key(XK_b, ShiftMask, true);
    send_key(XK_b, ShiftMask, false);
    ASSERT_TRUE(poll_until([&] { return io.InputQueueCharacters.Size == 2; }));
    EXPECT_EQ(io.InputQueueCharacters[0], 'a');
    EXPECT_EQ(io.InputQueueCharacters[1], 'B');
    frame();

    send_key(XK_Shift_L, 0, true);
    ASSERT_TRUE(poll_until([&] { return io.KeyShift; }));
    XSetInputFocus(sender, DefaultRootWindow(sender), RevertToParent, CurrentTime);
    XSync(sender, False);
    ASSERT_TRUE(poll_until([&] { return !platform.focused; }));
    EXPECT_FALSE(io.KeysDown[GLFW_KEY_LEFT_SHIFT]);
    EXPECT_FALSE(io.KeyShift);
}

// The display follows the window's size events; the time step is the time between two frames.
TEST_F(PlatformInput, TheDisplayFollowsTheWindowsSizeAndTimePassesBetweenFrames) {
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().DisplaySize, ImVec2((float)kWidth, (float)kHeight));
    EXPECT_VEC2_EQ(ImGui::GetIO().DisplayFramebufferScale, ImVec2(1.0f, 1.0f));
    glfwSetWindowSize(window, 800, 600);
    ASSERT_TRUE(poll_until([&] { return platform.window_width == 800 && platform.framebuffer_height == 600; }));
    usleep(50000);
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().DisplaySize, ImVec2(800.0f, 600.0f));
    EXPECT_GE(ImGui::GetIO().DeltaTime, 0.04f);
}

// The cursor the GUI asks for is set once when it changes; a frame in which nothing changed sends
// the server no request at all (GLFW's size, focus and pointer queries each wait for a reply).
TEST_F(PlatformInput, AFrameOfUnchangedInputSendsTheServerNothing) {
    focus_and_point_at(200, 100);
    frame();
    frame();
    const unsigned long before = requests_sent();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(requests_sent(), before) << "frames with the arrow shown and nothing new";

    frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); });
    const unsigned long asked = requests_sent();
    frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); });
    EXPECT_GT(requests_sent(), asked) << "the new shape is set";
    const unsigned long shown = requests_sent();
    frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); });
    frame([] { ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); });
    EXPECT_EQ(requests_sent(), shown) << "the same shape is not set again";
    EXPECT_EQ(platform.shown_cursor, ImGuiMouseCursor_TextInput);
}

// Capturing the cursor (the camera look) and freeing it moves the pointer without a motion event:
// the GUI has the pointer where GLFW says it is after either change.
TEST_F(PlatformInput, ThePointerIsWhereGlfwPutsItWhenTheCursorIsCapturedAndFreed) {
    focus_and_point_at(200, 100);
    frame();
    for (int mode : {GLFW_CURSOR_DISABLED, GLFW_CURSOR_NORMAL}) {
        SCOPED_TRACE(mode);
        glfwSetInputMode(window, GLFW_CURSOR, mode);
        XWarpPointer(sender, None, native, 0, 0, 0, 0, 150, 90);
        XSync(sender, False);
        glfwWaitEventsTimeout(0.05);
        glfwPollEvents();
        double x = 0.0, y = 0.0;
        glfwGetCursorPos(window, &x, &y);
        frame();
        EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2((float)x, (float)y));
    }
}

// Moving the window moves the pointer within it without a motion event (the editor moves its window
// to fit the screen once it is framed): the GUI has the pointer where it now is in the window.
TEST_F(PlatformInput, ThePointerFollowsAMoveOfTheWindow) {
    focus_and_point_at(200, 100);
    glfwSetWindowPos(window, 30, 20);
    ASSERT_TRUE(poll_until([&] { return platform.cursor_x != 200.0; }));
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(170.0f, 80.0f));
    glfwSetWindowPos(window, 0, 0);
    ASSERT_TRUE(poll_until([&] { return platform.cursor_x == 200.0; }));
}

// A drag's put-back moves the pointer by an offset from wherever the server has it then: a motion
// that reached the server after the frame read the pointer, before the put-back, is kept (a move to a
// position would undo it), and the next frame reads the pointer where it is.
TEST_F(PlatformInput, APutBackKeepsTheMotionMadeSinceTheFrameReadThePointer) {
    focus_and_point_at(300, 200);
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(300.0f, 200.0f));
    XWarpPointer(sender, None, None, 0, 0, 0, 0, 5, 0); // the person moves on, by motion
    XSync(sender, False);
    vyr_editor::GuiPlatformMoveCursorBy(window, -100.0f, 0.0f);
    frame();
    EXPECT_VEC2_EQ(ImGui::GetIO().MousePos, ImVec2(205.0f, 200.0f));
}

// Callbacks the application installed before the layer still receive every event.
TEST_F(PlatformInput, TheCallbacksInstalledBeforeStillReceiveTheEvents) {
    vyr_editor::RemoveGuiPlatform(&platform);
    static int keys, buttons, motions;
    keys = buttons = motions = 0;
    glfwSetKeyCallback(window, [](GLFWwindow*, int, int, int, int) { keys++; });
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { buttons++; });
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { motions++; });
    ASSERT_TRUE(vyr_editor::InstallGuiPlatform(&platform, window));
    focus_and_point_at(30, 40);
    send_button(Button1, true);
    send_button(Button1, false);
    send_key(XK_x, 0, true);
    send_key(XK_x, 0, false);
    ASSERT_TRUE(poll_until([] { return keys == 2 && buttons == 2; }));
    EXPECT_GE(motions, 1);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_X]);
}

} // namespace
