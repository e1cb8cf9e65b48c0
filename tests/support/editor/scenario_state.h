// The scenario driver's record, shared by its source files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/editor/scenario.h"
#include "support/gui/item_probe.h"

struct _XDisplay;

struct scenario {
    scenario_desc desc;

    // The lock-step between the editor's main thread and the story's.
    std::mutex lock;
    std::condition_variable turn_changed;
    bool story_turn = false;         // the main thread is parked in the frame hook; the story acts
    bool own_pace = false;           // the editor draws at its own pace, never parking (a resting editor's waits)
    bool story_done = false;         // the story has returned; the editor is closing
    int frames_left = 1;             // frames the editor draws before it parks (the first frame hands over)
    int interface_frames_wanted = 0; // and the interface frames it must have run by then
    int frames = 0;                  // frames drawn
    int interface_frames = 0;        // interface (Dear ImGui) frames begun
    int close_frame = 0;             // the frame the close request was sent at
    bool editor_closed = false;      // the main loop has returned: the story's waits return at once
    bool close_forced = false;       // the close flag was set after the request went unheeded
    bool closed_on_request = false;
    uint32_t validation_messages = 0;
    bool validation_on = false;

    // The main thread's work and hooks (set while it is parked, dropped when the story ends).
    std::function<void()> main_work;      // once, before the editor parks next
    std::function<void()> frame_hook;     // after every frame
    std::function<void()> interface_hook; // after every frame's interface ticks

    // The frame clock: base_ms + clock_frames * kScenarioFrameClockMs, read from any thread.
    bool frame_clock = false;
    uint32_t clock_base_ms = 0;
    std::atomic<int> clock_frames{0};

    // Input: the story's own connection to the display and the editor's window.
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    unsigned int held_buttons = 0;   // the button masks held down (the state of the next button event)
    ImVec2 pointer;                  // where the story's pointer is, in the window's pixels

    // The item probe: the interface frame being recorded and the last whole one.
    gui_probe_frame probe[2];
    int published = 0;
    bool hooks_installed = false;
    std::string error;

    // File dialogs.
    std::mutex dialog_lock;
    std::deque<std::string> answers;
    std::vector<std::string> asked;
    std::vector<std::string> starts;             // where each dialog of `asked` was asked to start
    std::deque<std::string> question_answers;    // the answers (labels) queued for questions
    std::vector<std::string> questions;          // "title: text" of each question asked
    std::vector<std::string> folders_asked; // the titles of the folder choosers among them
    std::vector<std::string> message_boxes;
};

// The run being played (one at a time): the dialog table's functions and the hooks reach it here.
extern scenario* g_scenario;

// Sets last_error from a printf format.
void scenario__fail(scenario* s, const char* format, ...) IM_FMTARGS(2);
// Starts recording interface frames into the probe (once the editor has its Dear ImGui context).
void scenario__install_probe(scenario* s);
// Stops recording (before the editor's Dear ImGui context goes).
void scenario__remove_probe(scenario* s);
// The last whole interface frame's record.
const gui_probe_frame* scenario__published(const scenario* s);
// Installs the driver's dialog table in the editor.
void scenario__install_dialogs(scenario* s);
// Opens the story's connection to the display, gives the editor's window the focus (no window
// manager does) and closes it again at the end.
void scenario__open_input(scenario* s);
void scenario__close_input(scenario* s);
// Sends the close request a window manager sends (WM_DELETE_WINDOW).
void scenario__send_close_request(scenario* s);
