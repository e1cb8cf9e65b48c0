// The driver's context, its frames and its queued input.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "driver_state.h"

namespace {

// Fallbacks for desc fields that are zero or negative when gui_driver_create copies them in.
constexpr float default_display_width = 1280.0f;
constexpr float default_display_height = 720.0f;
constexpr float default_delta_time = 1.0f / 60.0f;
constexpr int default_wait_frames = 30;
// Any non-null texture id: nothing draws the atlas, but draw commands carry it.
constexpr intptr_t font_texture_id = 1;

// The key map the GLFW backend of Dear ImGui 1.86 installs, so that code under test reads keys
// through io.KeyMap and io.KeysDown exactly as it does in the editor.
void install_glfw_key_map(ImGuiIO& io) {
    // Each entry maps a Dear ImGui key to an index into io.KeysDown. The indices are GLFW key
    // codes, the same codes gui_driver_queue_key takes, so a queued key reaches widgets without
    // translation.
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// The modifier keys a GLFW_MOD_* mask presses, and the io flag each one drives.
struct modifier_key {
    int mod;
    int left_key, right_key;
    // A pointer to member lets one loop in apply_event set all four flags.
    bool ImGuiIO::*flag;
};
constexpr modifier_key modifier_keys[] = {
    {GLFW_MOD_SHIFT, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, &ImGuiIO::KeyShift},
    {GLFW_MOD_CONTROL, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, &ImGuiIO::KeyCtrl},
    {GLFW_MOD_ALT, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, &ImGuiIO::KeyAlt},
    {GLFW_MOD_SUPER, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER, &ImGuiIO::KeySuper},
};

// The sizes come from ImGuiIO's own arrays, so the checks in in_range follow the library's header.
constexpr int key_count = IM_ARRAYSIZE(ImGuiIO::KeysDown);
constexpr int mouse_button_count = IM_ARRAYSIZE(ImGuiIO::MouseDown);

// Writes straight into io, which keeps positions, buttons and keys as they are until another event
// changes them: a press without a queued release stays down. The indices are not checked here; the
// gui_driver_queue_* functions reject bad ones before queueing.
void apply_event(const gui_driver_event& event, ImGuiIO& io) {
    switch (event.kind) {
    case gui_driver_event_mouse_move: io.MousePos = event.pos; break;
    case gui_driver_event_mouse_button: io.MouseDown[event.button] = event.down; break;
    case gui_driver_event_wheel:
        // Dear ImGui clears the wheel at the end of every frame.
        io.MouseWheel += event.wheel_y;
        io.MouseWheelH += event.wheel_x;
        break;
    case gui_driver_event_key:
        // Modifiers follow the key both ways. Pressing S with GLFW_MOD_CONTROL sets left control
        // and S down; the release needs the same mods, or left control stays down after S is up.
        for (const modifier_key& modifier : modifier_keys)
            if (event.mods & modifier.mod) io.KeysDown[modifier.left_key] = event.down;
        io.KeysDown[event.key] = event.down;
        // The GLFW backend derives the modifier flags from the modifier keys.
        for (const modifier_key& modifier : modifier_keys)
            io.*modifier.flag = io.KeysDown[modifier.left_key] || io.KeysDown[modifier.right_key];
        break;
    case gui_driver_event_character: io.AddInputCharacter(event.character); break;
    // Changes no input; the event's frames alone delay what follows it.
    case gui_driver_event_wait: break;
    }
}

// Applies the next queued event when the previous one has held its frames.
void apply_due_input(gui_driver* driver) {
    // At most one event is applied per frame. An event with frames = 3 applied in frame 10 holds
    // through frames 10, 11 and 12, and the next one is applied in frame 13.
    if (driver->hold_frames > 0 || driver->queue.empty()) return;
    const gui_driver_event event = driver->queue.front();
    driver->queue.pop_front();
    apply_event(event, ImGui::GetIO());
    driver->hold_frames = event.frames;
}

// Resolves the labels of the frame just recorded and publishes it.
void publish_frame(gui_driver* driver) {
    // The two probe buffers swap roles: the one run_frame has just filled becomes the published
    // one, and the other is recorded into next.
    driver->published ^= 1;
    const gui_probe_frame* frame = gui_driver__published(driver);
    driver->items.clear();
    for (const gui_probe_item& recorded : frame->items) {
        gui_driver_item item;
        item.id = recorded.id;
        item.window = recorded.window;
        item.window_name = recorded.window->Name;
        item.label = gui_probe_label(frame, recorded.id);
        item.rect = recorded.rect;
        item.hit_rect = recorded.hit_rect;
        item.item_flags = recorded.item_flags;
        item.status_flags = recorded.status_flags;
        item.visible = recorded.visible;
        item.disabled = (recorded.item_flags & ImGuiItemFlags_Disabled) != 0;
        driver->items.push_back(item);
    }
}

// Runs one whole frame; stepping, yielding and running the queue all come through here. Input goes
// in before the draw function runs, so the frame that takes an event off the queue is also the
// first to see it.
void run_frame(gui_driver* driver) {
    gui_driver__use(driver);
    apply_due_input(driver);
    ImGuiIO& io = ImGui::GetIO();
    // Set again before every frame, so a change the draw function makes to either value does not
    // last into the next frame.
    io.DisplaySize = ImVec2(driver->desc.display_width, driver->desc.display_height);
    io.DeltaTime = driver->desc.delta_time;

    // Records into the unpublished buffer, so the previous frame's results stay intact while the
    // draw function runs.
    gui_probe_frame* recording = &driver->probe[driver->published ^ 1];
    gui_probe_clear(recording);
    gui_probe_record_into(recording);
    driver->in_frame = true;
    // With draw_runs_frame the draw function must call NewFrame and Render itself; otherwise it
    // only submits widgets between the two calls here.
    if (driver->desc.draw_runs_frame) {
        if (driver->desc.draw) driver->desc.draw(driver->desc.user);
    } else {
        ImGui::NewFrame();
        if (driver->desc.draw) driver->desc.draw(driver->desc.user);
        ImGui::Render();
    }
    driver->in_frame = false;
    gui_probe_record_into(nullptr);

    publish_frame(driver);
    driver->frame_count++;
    // Counted down after the frame, so the frame that applied the event is the first of those it
    // holds.
    if (driver->hold_frames > 0) driver->hold_frames--;
}

void queue_event(gui_driver* driver, gui_driver_event event) {
    // Every event holds at least one frame. Without this a press and its release could be applied
    // in successive frames only by luck of the caller's count, and a wait of 0 would mean nothing;
    // here 0 and negative counts become 1.
    if (event.frames < 1) event.frames = 1;
    driver->queue.push_back(event);
}

gui_driver_event make_event(gui_driver_event_kind kind, int frames) {
    gui_driver_event event = {};
    event.kind = kind;
    event.frames = frames;
    return event;
}

// Whether an index fits io's array of `count`; sets last_error when not.
bool in_range(gui_driver* driver, const char* what, int index, int count) {
    // Rejects negative indices too, such as GLFW_KEY_UNKNOWN (-1), which gives the error "key -1
    // is out of range".
    if (index >= 0 && index < count) return true;
    gui_driver__fail(driver, "%s %d is out of range", what, index);
    return false;
}

}  // namespace

void gui_driver__fail(gui_driver* driver, const char* format, ...) {
    // Longer messages are cut to 511 characters. A new failure replaces the text of the one
    // before.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    driver->error = text;
}

//-------------------------------------------------------------------------------------------------
// Creation and frames
//-------------------------------------------------------------------------------------------------

gui_driver* gui_driver_create(const gui_driver_desc* desc) {
    gui_driver* driver = new gui_driver;
    if (desc) driver->desc = *desc;
    gui_driver_desc& d = driver->desc;
    if (d.display_width <= 0.0f) d.display_width = default_display_width;
    if (d.display_height <= 0.0f) d.display_height = default_display_height;
    if (d.delta_time <= 0.0f) d.delta_time = default_delta_time;
    if (d.wait_frames <= 0) d.wait_frames = default_wait_frames;

    driver->context = ImGui::CreateContext();
    // Needed before GetIO, which reads the current context: CreateContext leaves an earlier
    // context current if there is one, and the settings below would go to that one.
    gui_driver__use(driver);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // settings stay in memory; tests read them with gui_driver_ini_text
    io.LogFilename = nullptr;
    io.BackendPlatformName = "gui_test_driver";
    io.ConfigFlags |= d.config_flags;
    io.DisplaySize = ImVec2(d.display_width, d.display_height);
    io.DeltaTime = d.delta_time;
    install_glfw_key_map(io);

    // The atlas is built to memory; no GPU ever sees it.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // This call builds the atlas, which NewFrame requires; the pixels and sizes it returns are not
    // used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID((ImTextureID)font_texture_id);
    return driver;
}

// Accepts null. The context dies with the driver, so pointers taken from gui_driver_context, or to
// its windows, must not be used afterwards.
void gui_driver_destroy(gui_driver* driver) {
    if (!driver) return;
    ImGui::DestroyContext(driver->context);
    delete driver;
}

ImGuiContext* gui_driver_context(const gui_driver* driver) { return driver->context; }

// Takes effect from the next frame. The driver only stores the user pointer, so what it points to
// must outlive the frames that use it.
void gui_driver_set_draw(gui_driver* driver, gui_driver_draw_fn draw, void* user) {
    driver->desc.draw = draw;
    driver->desc.user = user;
}

// Each frame also takes due input from the queue. A count of zero or less runs nothing and still
// returns true.
bool gui_driver_step(gui_driver* driver, int frames) {
    if (driver->in_frame) {
        gui_driver__fail(driver, "a frame cannot be stepped from inside a frame");
        return false;
    }
    for (int i = 0; i < frames; ++i) run_frame(driver);
    return true;
}

// Runs a single frame, so a waiting loop calls it repeatedly until its condition holds. The data
// must be the gui_driver itself.
void gui_driver_yield(void* data) {
    gui_driver* driver = (gui_driver*)data;
    // A waiting loop that yields from inside a draw function would wait forever.
    if (driver->in_frame) {
        fprintf(stderr, "gui_driver_yield: called from inside a frame; a draw function cannot wait for the main loop\n");
        abort();
    }
    run_frame(driver);
}

uint64_t gui_driver_frame_count(const gui_driver* driver) { return driver->frame_count; }

// The pointer is good until the next failure changes the text or the driver is destroyed.
const char* gui_driver_last_error(const gui_driver* driver) { return driver->error.c_str(); }

//-------------------------------------------------------------------------------------------------
// Queued input
//-------------------------------------------------------------------------------------------------

void gui_driver_queue_mouse_move(gui_driver* driver, ImVec2 pos, int frames) {
    gui_driver_event event = make_event(gui_driver_event_mouse_move, frames);
    event.pos = pos;
    queue_event(driver, event);
}

void gui_driver_queue_mouse_button(gui_driver* driver, ImGuiMouseButton button, bool down, int frames) {
    if (!in_range(driver, "mouse button", button, mouse_button_count)) return;
    gui_driver_event event = make_event(gui_driver_event_mouse_button, frames);
    event.button = button;
    event.down = down;
    queue_event(driver, event);
}

void gui_driver_queue_click(gui_driver* driver, ImGuiMouseButton button) {
    gui_driver_queue_mouse_button(driver, button, true);
    gui_driver_queue_mouse_button(driver, button, false);
}

// Dear ImGui joins two clicks only when they are close in time. With one frame per event the
// second press comes two frames after the first, 2/60 = 0.033 s at the default delta time, within
// the library's default 0.30 s; a delta time of 0.2 s would give 0.4 s and two single clicks.
void gui_driver_queue_double_click(gui_driver* driver, ImGuiMouseButton button) {
    gui_driver_queue_click(driver, button);
    gui_driver_queue_click(driver, button);
}

// The amount is added once, in the event's first frame; further frames only delay the next event.
void gui_driver_queue_wheel(gui_driver* driver, float wheel_y, float wheel_x, int frames) {
    gui_driver_event event = make_event(gui_driver_event_wheel, frames);
    event.wheel_y = wheel_y;
    event.wheel_x = wheel_x;
    queue_event(driver, event);
}

void gui_driver_queue_key(gui_driver* driver, int glfw_key, int glfw_mods, bool down, int frames) {
    if (!in_range(driver, "key", glfw_key, key_count)) return;
    gui_driver_event event = make_event(gui_driver_event_key, frames);
    event.key = glfw_key;
    event.mods = glfw_mods;
    event.down = down;
    queue_event(driver, event);
}

void gui_driver_queue_key_press(gui_driver* driver, int glfw_key, int glfw_mods) {
    // Both events carry the same mods, so the release lifts the modifier keys as well.
    gui_driver_queue_key(driver, glfw_key, glfw_mods, true);
    gui_driver_queue_key(driver, glfw_key, glfw_mods, false);
}

// Queues one event per character, not per byte: "é" is two bytes but one event and one frame. Only
// characters are sent, and io.KeysDown is left alone. The text must not be null.
void gui_driver_queue_text(gui_driver* driver, const char* utf8) {
    const char* end = utf8 + strlen(utf8);
    while (utf8 < end) {
        unsigned int character = 0;
        int length = ImTextCharFromUtf8(&character, utf8, end);
        if (length <= 0) break;
        utf8 += length;
        gui_driver_event event = make_event(gui_driver_event_character, 1);
        event.character = character;
        queue_event(driver, event);
    }
}

void gui_driver_queue_wait(gui_driver* driver, int frames) { queue_event(driver, make_event(gui_driver_event_wait, frames)); }

int gui_driver_run_queued(gui_driver* driver) {
    if (driver->in_frame) {
        gui_driver__fail(driver, "queued input cannot be run from inside a frame");
        return 0;
    }
    int frames = 0;
    // The hold is tested as well as the queue, so the last event gets all its frames. One click at
    // one frame per event returns 2. A draw function that queues more input every frame would keep
    // this loop running.
    while (!driver->queue.empty() || driver->hold_frames > 0) {
        run_frame(driver);
        ++frames;
    }
    return frames;
}

// Runs everything already queued first, not just this key.
void gui_driver_press_key(gui_driver* driver, int glfw_key, int glfw_mods) {
    gui_driver_queue_key_press(driver, glfw_key, glfw_mods);
    gui_driver_run_queued(driver);
}

void gui_driver_type_text(gui_driver* driver, const char* utf8) {
    gui_driver_queue_text(driver, utf8);
    gui_driver_run_queued(driver);
}

// The position last applied to io; a queued move shows here only after its frame has run.
ImVec2 gui_driver_mouse_pos(const gui_driver* driver) { return driver->context->IO.MousePos; }
