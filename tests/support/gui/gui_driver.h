// The GUI test driver: runs Dear ImGui without a window or a GPU so that tests can drive an
// interface the way a user would. A test hands the driver a draw function; the driver steps whole
// frames around it, feeds queued mouse, key and text input one event per frame, and records every
// widget each frame (its id, label, rectangle, window and flags) so that items can be found by
// label or id and then clicked, hovered or typed into.
//
// Linking: the target `gui_test_driver` carries the linker options that let it see each widget
// (`--wrap` of a few Dear ImGui functions); a test program only links the target.
//
// Sections
//   [SECTION] Creation and frames
//   [SECTION] Queued input
//   [SECTION] Items
//   [SECTION] Actions on items
//   [SECTION] Windows, popups, texts and settings
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "imgui.h"
#include "imgui_internal.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Creation and frames
//-------------------------------------------------------------------------------------------------

struct gui_driver;

// Draws one frame of the interface under test; called between Dear ImGui's NewFrame and Render
// (or around them, see draw_runs_frame).
typedef void (*gui_driver_draw_fn)(void* user);

// How a driver is created. A zero field takes its default.
struct gui_driver_desc {
    float display_width = 0.0f;    // pixels; default 1280
    float display_height = 0.0f;   // pixels; default 720
    float delta_time = 0.0f;       // seconds per frame; default 1/60
    int wait_frames = 0;           // frames an action waits for its item to appear; default 30
    ImGuiConfigFlags config_flags = 0;  // added to io.ConfigFlags
    gui_driver_draw_fn draw = nullptr;  // may also be set later with gui_driver_set_draw
    void* user = nullptr;               // handed to draw
    bool draw_runs_frame = false;       // draw calls ImGui::NewFrame and ImGui::Render itself (as the
                                        // editor's interface frame does); the driver feeds input around it
};

// Creates a Dear ImGui context with a built font atlas and makes it current; null desc = defaults.
gui_driver* gui_driver_create(const gui_driver_desc* desc);
// Destroys the driver and its Dear ImGui context.
void gui_driver_destroy(gui_driver* driver);
// The driver's Dear ImGui context.
ImGuiContext* gui_driver_context(const gui_driver* driver);
// Replaces the function drawn every frame (null draws an empty frame).
void gui_driver_set_draw(gui_driver* driver, gui_driver_draw_fn draw, void* user);
// Runs frames whole: applies due input, NewFrame, draw, Render. False when called from inside a
// frame (a draw function may not step its own driver).
bool gui_driver_step(gui_driver* driver, int frames);
// Steps one frame; a yield callback for code that waits for the main loop: pass the driver as data.
void gui_driver_yield(void* driver);
// Number of frames run so far.
uint64_t gui_driver_frame_count(const gui_driver* driver);
// Why the last lookup or action failed ("" when it did not).
const char* gui_driver_last_error(const gui_driver* driver);

//-------------------------------------------------------------------------------------------------
// [SECTION] Queued input
//
// Events queue up and are applied one per frame, each before the frame's NewFrame, the way a real
// user's input arrives; `frames` holds an event's state for that many frames before the next event
// applies (at least 1). Mouse buttons are ImGuiMouseButton values; keys are GLFW key codes (what
// the GLFW backend writes to io.KeysDown), modifiers a mask of GLFW_MOD_* that presses the left
// modifier keys with the key.
//-------------------------------------------------------------------------------------------------

// Queues a move of the mouse to a position in display pixels.
void gui_driver_queue_mouse_move(gui_driver* driver, ImVec2 pos, int frames = 1);
// Queues a press (down true) or a release of a mouse button.
void gui_driver_queue_mouse_button(gui_driver* driver, ImGuiMouseButton button, bool down, int frames = 1);
// Queues a press and a release of a mouse button where the mouse is.
void gui_driver_queue_click(gui_driver* driver, ImGuiMouseButton button = ImGuiMouseButton_Left);
// Queues two clicks close enough in time to count as a double click.
void gui_driver_queue_double_click(gui_driver* driver, ImGuiMouseButton button = ImGuiMouseButton_Left);
// Queues a turn of the mouse wheel (1 unit scrolls about five lines; positive is up or left).
void gui_driver_queue_wheel(gui_driver* driver, float wheel_y, float wheel_x = 0.0f, int frames = 1);
// Queues a key going down (down true) or up, with its modifier keys going the same way.
void gui_driver_queue_key(gui_driver* driver, int glfw_key, int glfw_mods, bool down, int frames = 1);
// Queues a key pressed and released, with modifiers held around it.
void gui_driver_queue_key_press(gui_driver* driver, int glfw_key, int glfw_mods = 0);
// Queues UTF-8 text as typed characters, one character per frame.
void gui_driver_queue_text(gui_driver* driver, const char* utf8);
// Queues frames in which the input stays as it is.
void gui_driver_queue_wait(gui_driver* driver, int frames);
// Runs frames until every queued event has been applied and held; returns the frames run.
int gui_driver_run_queued(gui_driver* driver);
// Presses and releases a key now (queue and run).
void gui_driver_press_key(gui_driver* driver, int glfw_key, int glfw_mods = 0);
// Types UTF-8 text now into whatever has the keyboard (queue and run).
void gui_driver_type_text(gui_driver* driver, const char* utf8);
// Where the mouse is.
ImVec2 gui_driver_mouse_pos(const gui_driver* driver);

//-------------------------------------------------------------------------------------------------
// [SECTION] Items
//
// Lookups read the widgets recorded in the last whole frame. An item is named by a reference: a
// label in a window, or an id in a window. A label matches the whole label text a widget was given
// ("Apply##3"); when no widget has that exact text it matches the visible part before "##"
// ("Apply"). The window is a window name as given to Begin; it takes in the window's child windows
// (which can also be named alone, see gui_driver_child_window_name), while popups and menus are
// windows of their own ("##MainMenuBar", "##Menu_00", a modal's name). A null window means every
// window, and then the reference must match one item only. Ids come from gui_driver_path_id for widgets inside PushID scopes.
//-------------------------------------------------------------------------------------------------

// Names an item: {window, label} or {window, nullptr, id}.
struct gui_driver_ref {
    const char* window = nullptr;  // window name; null = any window
    const char* label = nullptr;   // label text; null = look up by id
    ImGuiID id = 0;                // item id when label is null
};

// One widget as recorded in the last frame.
struct gui_driver_item {
    ImGuiID id;
    ImGuiWindow* window;         // the window the widget was submitted in
    const char* window_name;     // that window's name
    const char* label;           // the label text the widget was given, "" when unknown; valid until the next frame
    ImRect rect;                 // full rectangle (label included)
    ImRect hit_rect;             // the part that takes the mouse, clipped to the window's clip rectangle
    ImGuiItemFlags item_flags;   // ImGuiItemFlags_* in force at the widget
    ImGuiItemStatusFlags status_flags;  // ImGuiItemStatusFlags_* after it was added
    bool visible;                // submitted unclipped in a shown window, with a non-empty hit rectangle
    bool disabled;               // ImGuiItemFlags_Disabled was in force
};

// The id Dear ImGui gives a widget reached through PushID scopes: "scope/label" hashes "scope" and
// then "label" on the window's id. "$$7" stands for PushID(7); "\/" is a '/' inside a label.
ImGuiID gui_driver_path_id(const char* window, const char* path);
// Writes the name Dear ImGui gives a child window: BeginChild(str_id) inside `parent`, with
// child_path the str_id reached through the parent's PushID scopes ("scope/str_id"). False when
// out is too small.
bool gui_driver_child_window_name(const char* parent, const char* child_path, char* out, size_t size);
// Finds the one item a reference names in the last frame; false (and last_error) when none or many.
bool gui_driver_find(gui_driver* driver, gui_driver_ref ref, gui_driver_item* out);
// Whether the reference names an item in the last frame.
bool gui_driver_item_exists(gui_driver* driver, gui_driver_ref ref);
// Whether the named item exists and is visible.
bool gui_driver_item_visible(gui_driver* driver, gui_driver_ref ref);
// Whether the named item exists and is disabled.
bool gui_driver_item_disabled(gui_driver* driver, gui_driver_ref ref);
// Every item of the last frame, in submission order; valid until the next frame.
const gui_driver_item* gui_driver_items(const gui_driver* driver, int* count);

//-------------------------------------------------------------------------------------------------
// [SECTION] Actions on items
//
// An action first runs any queued input, then waits up to wait_frames frames for the item to be
// visible, then moves the mouse to the middle of its hit rectangle and acts through queued input,
// running the frames itself. A click reaches Dear ImGui as a real one: on a disabled item, or on an
// item under another window, it does what a user's click would. False when the item never showed.
//-------------------------------------------------------------------------------------------------

// Clicks an item: move, press, release (three frames).
bool gui_driver_click(gui_driver* driver, gui_driver_ref ref, ImGuiMouseButton button = ImGuiMouseButton_Left);
// Double-clicks an item.
bool gui_driver_double_click(gui_driver* driver, gui_driver_ref ref);
// Moves the mouse onto an item and keeps it there for `frames` frames.
bool gui_driver_hover(gui_driver* driver, gui_driver_ref ref, int frames = 1);
// Presses on an item, moves the mouse by delta over `frames` frames, and releases.
bool gui_driver_drag(gui_driver* driver, gui_driver_ref ref, ImVec2 delta, int frames = 4,
                     ImGuiMouseButton button = ImGuiMouseButton_Left);
// Clicks a text field, selects all it holds (Ctrl+A) and types the UTF-8 text over it.
bool gui_driver_type(gui_driver* driver, gui_driver_ref ref, const char* utf8);

//-------------------------------------------------------------------------------------------------
// [SECTION] Windows, popups, texts and settings
//-------------------------------------------------------------------------------------------------

// A window as it stood after the last frame.
struct gui_driver_window {
    bool open;       // Begin was called for it in the last frame
    bool collapsed;  // only its title bar shows
    bool hidden;     // submitted but not shown (e.g. the first frame of an auto-resizing window)
    bool focused;    // it (or one of its child windows) has the keyboard focus
    ImVec2 pos;      // top-left corner in display pixels
    ImVec2 size;     // current size
    ImGuiWindowFlags flags;
};

// Reads a window by name; false when Dear ImGui has never seen it.
bool gui_driver_find_window(const gui_driver* driver, const char* name, gui_driver_window* out);
// Whether a window was drawn in the last frame.
bool gui_driver_window_open(const gui_driver* driver, const char* name);
// Whether a popup is open whose window has this name (a modal's name, "##Menu_00", ...).
bool gui_driver_popup_open(const gui_driver* driver, const char* window_name);
// Whether a popup with this id is open (BeginPopup's id: gui_driver_path_id(window, str_id)).
bool gui_driver_popup_id_open(const gui_driver* driver, ImGuiID popup_id);
// Number of popups open.
int gui_driver_open_popup_count(const gui_driver* driver);
// Whether a widget drew text containing `fragment` in the window (null = any) in the last frame.
bool gui_driver_text_shown(const gui_driver* driver, const char* window, const char* fragment);
// The settings text Dear ImGui would save (SaveIniSettingsToMemory); valid until the next frame.
const char* gui_driver_ini_text(gui_driver* driver, size_t* size = nullptr);
