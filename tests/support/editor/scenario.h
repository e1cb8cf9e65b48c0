// The scenario driver: the whole editor run in this process on an X display (Xvfb) and lavapipe,
// driven by a story that goes as a person goes. The story runs on a thread of its own in lock-step
// with the editor's frames: the main thread parks after each frame the story asked for, and while
// it is parked the story may read the editor's records and Dear ImGui's state, send input and look
// at the screen. Input reaches the editor as a person's does: real X events to its window (pointer
// moves, button presses, keys with their modifier keys), and the file dialogs are answered through
// the editor's table of dialog functions. Items are found by their label in the last interface
// frame (the GUI test driver's item probe records every widget and text).
//
//   test_kit::xvfb_display display("1920x1080x24");
//   scenario_desc desc = {folder.path, display.name};
//   scenario_result result = scenario_run(desc, [&](scenario* s) {
//       ASSERT_TRUE(scenario_click(s, {"###effect_library_tab", "Fire"}));
//       scenario_key(s, "ctrl+z");
//       EXPECT_TRUE(scenario_until(s, 120, [] { return vyr_editor::editor.document.library != nullptr; }, "a library"));
//   });
//   EXPECT_EQ(result.exit_code, 0);
//
// The run ends when the story returns: the window gets the close request a window manager sends,
// and a story that leaves unsaved changes answers the question that asks about them first.
// Tests of a suite that need the same editor share one run: the first test that asks plays a story
// with a part for each, keeps what each part saw, and every test checks its part and the run
// (scenario_expect_clean).
//
// Sections
//   [SECTION] Running a story
//   [SECTION] Frames and waiting
//   [SECTION] The editor's own thread
//   [SECTION] A resting editor
//   [SECTION] Input
//   [SECTION] Items and texts
//   [SECTION] File dialogs
//   [SECTION] Pictures
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/vesk/screenshot.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Running a story
//-------------------------------------------------------------------------------------------------

struct scenario;

// How the editor is started for a story.
struct scenario_desc {
    std::string folder;        // the working folder; the user's folders are <folder>/config, <folder>/state and <folder>/data (test_kit::user_folders)
    std::string display;       // the X display the editor opens its window on
    std::string library;       // a library given as the program's argument, opened at start-up; empty for none
    std::string resources = VYR_RESOURCE_PACKAGE_FILE; // the editor's resource package, beside the program
    std::string working_folder; // the folder the editor is started in; empty: `folder`
    std::vector<std::string> environment; // "NAME=value" set for the run after the user's folders (a state folder elsewhere)
    bool rests = false;        // the editor rests when nothing moves, as it does for a person (see A resting editor); else it draws on
    int close_frames = 400;    // frames the close after the story may take before the run is ended by force
    int watchdog_seconds = 900; // the whole run, start-up and close included (a hang ends the process with every stack)
};

// What a run came to.
struct scenario_result {
    int exit_code = -1;               // RunEditor's
    std::string console;              // what the editor printed
    std::string log;                  // the renderer's log of the run (vesk_log.txt)
    uint32_t validation_messages = 0; // the validation layer's messages (the layer was on when validation_on)
    bool validation_on = false;
    bool closed_on_request = false;   // the close request (after the story, or the story's own) closed the window, not the forced end
    int frames = 0;                   // frames drawn
    double seconds = 0.0;             // wall time from the start to the end of the shutdown
};

// Runs the editor with the settings already in <desc.folder>/config/Vyrelight/config.cfg and plays
// the story against it; returns once the editor has shut down. The story's EXPECT and ASSERT failures are the test's (an ASSERT
// ends the story, and so the run).
scenario_result scenario_run(const scenario_desc& desc, const std::function<void(scenario*)>& story);

// Settings for config.cfg: a window of width x height at the screen's corner, without the first
// start's About and Help windows; `first_run` opens (a copy of) the sample library as a first start does.
std::string scenario_settings(int width, int height, bool first_run, const std::string& more = std::string());
// Runs the story as a test's suite of stories runs each: the settings written into the run's user
// folder in `folder`, the editor on `display`; the test fails unless the editor shut down cleanly on
// the close request with the validation layer on and silent. Prints the story's frames and time.
scenario_result scenario_play(const std::string& folder, const std::string& display, const std::string& settings,
                              const std::function<void(scenario*)>& story);
// The same with the rest of the run chosen in `desc` (a library to open, a working folder of its own).
scenario_result scenario_play(const scenario_desc& desc, const std::string& settings, const std::function<void(scenario*)>& story);
// The checks scenario_play makes of a run, for each test that shares it: the editor shut down
// cleanly on the close request, with the validation layer on and silent.
void scenario_expect_clean(const scenario_result& result);

//-------------------------------------------------------------------------------------------------
// [SECTION] Frames and waiting
//
// A frame is one frame the editor draws; the frames a call lets run hold at least one interface
// frame each (the Dear ImGui frame that reads the input), so every input step is seen.
//-------------------------------------------------------------------------------------------------

// Lets `frames` frames run, then parks the editor again.
void scenario_frames(scenario* s, int frames);
// Lets frames run until `condition` (checked while the editor is parked) holds, at most `frames` of
// them; false, and a test failure naming `what`, when it never did.
bool scenario_until(scenario* s, int frames, const std::function<bool()>& condition, const char* what);
// Frames drawn since the start.
int scenario_frame_count(scenario* s);
// Why the last lookup or action on an item failed ("" when it did not).
const char* scenario_last_error(const scenario* s);

//-------------------------------------------------------------------------------------------------
// [SECTION] The editor's own thread
//
// The story reads the editor while it is parked. What the editor changes on its main thread alone
// (its edit queue, the preview's stage, an emitter's forces and path) a story changes there too, and
// what must be seen or set in every frame is a hook of the main thread's. A hook runs in the frames
// the story lets run (not at the editor's own pace) until it is replaced or the story ends (an empty
// function removes it): it may use the story's own variables, but no scenario_ call (the driver's
// lock is held).
//-------------------------------------------------------------------------------------------------

// Lets a frame run and then runs `work` on the main thread, where the editor's frame ends, before
// the editor parks again.
void scenario_on_main(scenario* s, const std::function<void()>& work);
// Runs `hook` on the main thread after every frame, before the story's turn: for what the story
// must not miss in the frames it lets run (an error raised and taken back within them).
void scenario_on_frame(scenario* s, const std::function<void()>& hook);
// Runs `hook` on the main thread in every frame after the interface's ticks, before the frame's
// viewport widgets are built from what they asked for.
void scenario_on_interface(scenario* s, const std::function<void()>& hook);
// The milliseconds a frame takes on the frame clock (a 60 Hz screen's frame).
constexpr uint32_t kScenarioFrameClockMs = 16;
// The notifications' clock goes by the frames drawn from now on, kScenarioFrameClockMs a frame, from
// the real clock's time now plus `skip_ms`: a notice lasts as many frames on a loaded machine as on
// a fast one, and `skip_ms` lets minutes pass at once.
void scenario_frame_clock(scenario* s, uint32_t skip_ms = 0);

//-------------------------------------------------------------------------------------------------
// [SECTION] A resting editor
//
// With desc.rests the editor draws while something moves (input, a playing preview, a notice
// rising) and then rests until input comes, as it does for a person: a step that lets a frame run
// waits for the frame its input wakes. These calls give the editor its own pace, not parked, and
// leave it so, resting: the story may then send input and read what a resting editor leaves alone,
// and the next step that lets frames run parks it again.
//-------------------------------------------------------------------------------------------------

// Waits until the editor has drawn no frame for `quiet` seconds, at most `limit` seconds; false when
// it kept drawing.
bool scenario_rest(scenario* s, double quiet, double limit);
// The frames the editor draws in the next `seconds`.
int scenario_frames_within(scenario* s, double seconds);
// Waits until more than `count` frames have been drawn since the start, at most `limit` seconds;
// false when they were not.
bool scenario_frames_past(scenario* s, int count, double limit);

//-------------------------------------------------------------------------------------------------
// [SECTION] Input
//
// Positions are the window's pixels (Dear ImGui's coordinates). Keys are named as X names them
// ("z", "Delete", "Escape", "Return", "F1"), modifiers before them joined by '+': "ctrl+shift+z".
// Each step sends its X events and lets a frame run.
//-------------------------------------------------------------------------------------------------

enum scenario_button { scenario_left = 1, scenario_middle = 2, scenario_right = 3 };

// Moves the pointer.
void scenario_move(scenario* s, ImVec2 at);
// Moves the pointer by `delta` from where it is, as a mouse's motion does (where the editor put it
// back, it goes on from there).
void scenario_move_by(scenario* s, ImVec2 delta);
// Presses or releases a pointer button where the pointer is.
void scenario_button_event(scenario* s, scenario_button button, bool press);
// Moves the pointer there and clicks.
void scenario_click_at(scenario* s, ImVec2 at, scenario_button button = scenario_left);
// Presses at `from`, moves to `to` in `steps` steps (a frame each) and releases there.
void scenario_drag_at(scenario* s, ImVec2 from, ImVec2 to, int steps = 8, scenario_button button = scenario_left);
// Presses a key with its modifier keys held (modifiers down first, up last).
void scenario_key(scenario* s, const char* chord);
// Holds a chord's keys down (down) or lets them go, for what happens while keys are held.
void scenario_hold_key(scenario* s, const char* chord, bool down);
// Types text, a key each character (shift held for the characters that need it).
void scenario_type(scenario* s, const char* text);
// A quick tap of a chord: every key goes down and up before the editor's next frame.
void scenario_key_tap(scenario* s, const char* chord);
// Resizes the window as a window manager does; the editor hears of it from the X server.
void scenario_resize(scenario* s, int width, int height);
// The close request a window manager sends for the window's close button, during the story: a
// question the editor asks first is the story's to answer (the run ends once the editor has closed).
void scenario_close(scenario* s);
// Gives the editor's window the keyboard focus back, as a window manager does when the person
// clicks on it after another program's window took it (no window manager runs here).
void scenario_focus(scenario* s);
// The window's title as the X server has it.
std::string scenario_window_title(scenario* s);

//-------------------------------------------------------------------------------------------------
// [SECTION] Items and texts
//
// An item is named by its label in a window: the whole label a widget was given ("Save##save_animation")
// or, when no widget has that label, its visible part ("Save") or its hidden part from its first "##"
// (an icon's button "<icon>##preview_stop" is "##preview_stop"). The window is a window's name as
// begun ("Properties", "###effect_library_tab", "Status"), its child windows included; popups and
// menus are windows of their own. A null window means any window, and the label must then name one
// item only. Lookups read the last interface frame.
//-------------------------------------------------------------------------------------------------

// Names an item.
struct scenario_ref {
    const char* window;
    const char* label;
};

// One item of the last interface frame.
struct scenario_item {
    ImGuiID id = 0;
    std::string window;   // the window it was submitted in
    std::string label;    // the label it was given
    ImRect rect;          // its whole rectangle
    ImRect hit_rect;      // the part that takes the pointer, clipped to its window
    bool visible = false; // submitted unclipped in a shown window
    bool disabled = false;
};

// Finds the one item the reference names in the last interface frame.
bool scenario_find(scenario* s, scenario_ref ref, scenario_item* out);
// Every item of the window (its child windows included) in the last interface frame.
std::vector<scenario_item> scenario_items(scenario* s, const char* window);
// Lets frames run until the item is visible, at most `frames`; false (and last_error) when it never was.
bool scenario_wait_item(scenario* s, scenario_ref ref, scenario_item* out, int frames = 60);
// Points at an item (once it is visible) and keeps the pointer there for `frames` frames.
bool scenario_hover(scenario* s, scenario_ref ref, int frames = 1);
// Clicks an item once it is visible.
bool scenario_click(scenario* s, scenario_ref ref, scenario_button button = scenario_left);
// Opens (or closes) a tree row by a click on its arrow, once the row is visible.
bool scenario_open_row(scenario* s, scenario_ref ref);
// Presses on an item, moves by `delta` in `steps` frames and releases.
bool scenario_drag(scenario* s, scenario_ref ref, ImVec2 delta, int steps = 8);
// Goes through a menu as a person does: clicks a menu of a menu bar ("File"), points at each
// submenu of a popup in turn (a context menu opened by a right click before) and clicks the last item.
bool scenario_menu(scenario* s, const std::vector<const char*>& path);
// Whether a text containing `fragment` was drawn in the window (null: any) in the last interface frame.
bool scenario_text_shown(scenario* s, const char* window, const char* fragment);
// Every text drawn in the window in the last interface frame, a line each.
std::string scenario_texts(scenario* s, const char* window);
// A text drawn cut: it ran past where it is clipped, or was shortened with an ellipsis.
struct scenario_cut_text {
    std::string text;
    float width = 0.0f; // what it needs, in pixels
    float room = 0.0f;  // what it had, from its start to where it is clipped
};
// The texts drawn cut in the window (null: any) in the last interface frame.
std::vector<scenario_cut_text> scenario_cut_texts(scenario* s, const char* window);
// A text of the last interface frame and where it shows.
struct scenario_text_box {
    std::string text;
    std::string window; // the window it was drawn in
    ImRect box;         // the part of its lines that shows (within its window's clip)
};
// The texts of the last interface frame that show inside `rect`, of every window but `except` (and
// its child windows).
std::vector<scenario_text_box> scenario_texts_inside(scenario* s, ImRect rect, const char* except);
// Every item's label in the window (null: any) in the last interface frame, a line each with its
// window: what a story can name, for a failure's message.
std::string scenario_labels(scenario* s, const char* window);
// A window's rectangle as it was drawn in the last interface frame; empty when it was not drawn.
ImRect scenario_window_rect(scenario* s, const char* window);

//-------------------------------------------------------------------------------------------------
// [SECTION] File dialogs
//
// The editor's dialog table is the driver's for the whole run: a file dialog takes the next answer
// queued, and one asked with no answer queued counts as cancelled. A question takes the next answer
// queued for questions, and one asked with none queued goes unanswered. A message box is noted,
// never shown.
//-------------------------------------------------------------------------------------------------

// Queues the path the next file dialog (open, save or folder) chooses.
void scenario_answer_dialog(scenario* s, const std::string& path);
// The titles of the file dialogs asked so far, in order; an unanswered one ends in " (cancelled)".
std::vector<std::string> scenario_dialogs_asked(scenario* s);
// Where the file dialogs asked so far were asked to start (the start path each was given), in order.
std::vector<std::string> scenario_dialog_starts(scenario* s);
// Queues the answer (an answer's label, "Replace It") the next question chooses.
void scenario_answer_question(scenario* s, const std::string& answer);
// The questions asked so far ("title: text"), in order.
std::vector<std::string> scenario_questions_asked(scenario* s);
// The titles of the folder choosers among them, in order.
std::vector<std::string> scenario_folder_dialogs_asked(scenario* s);
// The message boxes shown so far ("title: text").
std::vector<std::string> scenario_message_boxes(scenario* s);

//-------------------------------------------------------------------------------------------------
// [SECTION] Pictures
//
// A picture is what the X display shows (the editor's window sits at the screen's corner), taken
// once the GPU has finished the frames in flight.
//-------------------------------------------------------------------------------------------------

// A part of a screenshot, as opaque RGBA pixels (red lowest), row by row.
struct scenario_picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Shoots the display.
bool scenario_shoot(scenario* s, test_kit::screenshot* out);
// Where the Preview window's canvas is (the live preview's picture) in window pixels.
ImRect scenario_preview_canvas(scenario* s);
// The rectangle of a screenshot, clipped to it, as a picture.
scenario_picture scenario_crop(const test_kit::screenshot& shot, ImRect rect);
// Pixels of the rectangle brighter than `level` in some channel (the preview's empty ground and grid
// stay below 40): how much of it is lit by particles.
size_t scenario_lit_pixels(const test_kit::screenshot& shot, ImRect rect, int level = 80);
// Pixels of two pictures of one size whose colour differs by more than `tolerance` in some channel.
size_t scenario_pixels_changed(const scenario_picture& a, const scenario_picture& b, int tolerance);
// Compares a picture with the reference image at `path` (rewritten on purpose with
// VESK_UPDATE_REFERENCE_IMAGES=1): the pixels off by more than `tolerance`, every pixel when the
// reference is missing or of another size; a picture over `allowance` is kept for a look.
size_t scenario_pixels_off_reference(const scenario_picture& picture, const std::string& path, int tolerance, size_t allowance);
