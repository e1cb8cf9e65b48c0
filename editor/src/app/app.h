// The application: the renderer objects of the main window, the GUI backend, the clocks of the
// main loop, and the seams tests put their own into. Start-up fills it (program.cpp, init.cpp),
// the main loop runs on it (main_loop.cpp) and closing negotiates through it (closing.cpp).
// Main thread only.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"
#include "vesk/vesk_imgui.h"

#include "app/frame_clock.h"
#include "app/frame_pacing.h"
#include "app/gui_platform.h"
#include "app/key_events.h"
#include "app/startup_phases.h"
#include "platform/clock.h"
#include "platform/crash_handler.h"
#include "platform/dialogs.h"
#include "platform/file_paths.h"
#include "platform/system_memory.h"
#include "platform/update_rate.h"
#include "platform/user_folders.h"

struct GLFWwindow;

namespace vyr_editor {

struct CrashReports;
struct Editor;
struct Jobs;
struct Settings;

struct App {
    // The renderer and the main window.
    vesk_device_t* device = nullptr;         // the renderer device
    vesk_context_t* context = nullptr;       // the renderer context of the main window
    vesk_window_data_t window_data = {};     // the main window as the renderer describes it
    vesk_imgui_t imgui = {};                 // the GUI backend drawing with the renderer
    GuiPlatform gui_platform;                // the GUI's input from the main window (gui_platform.h)
    void (*platform_new_frame)() = nullptr;  // the GUI's platform frame (the platform layer's); tests leave it out

    // Where and how the editor runs.
    std::string base_folder;                 // the state folder: the log, crash reports, the new library's recovery file
    std::string config_folder;               // settings and window layouts
    std::string dialog_folder;               // where file dialogs start without a library folder: the home folder
    std::vector<FolderProblem> folder_problems; // folders of the editor's that cannot be written, said in the window
    std::vector<FolderFallback> folder_fallbacks; // folders put in the working folder for want of HOME and XDG variables, said in the window
    pthread_t main_thread_id = 0;            // the thread that runs main
    std::string startup_load_path;           // a library named on the command line, opened at start-up
    std::string sample_library_path;         // the shipped sample library a first run opens; empty when not found

    // The main loop's clocks (main_loop.cpp).
    FrameClock frame_clock;                  // update ticks, preview advance and the frame counters
    uint64_t last_frame_us = 0;              // the steady clock at the previous frame
    uint32_t fps = 0;                        // frames counted in the last whole second
    UpdateRate update_rate;                  // update ticks per second and their interval
    FramePacing pacing;                      // whether the loop draws or rests (frame_pacing.h)
    bool events_seen = false;                // the main window had events since the loop last looked
    bool frame_failed = false;               // the renderer could not begin the last frame
    bool keep_drawing = false;               // never rest: draw at the update rate (tests that count frames)
    KeyEvents key_events;                    // the main window's key events on their way to the GUI

    // Closing (closing.cpp).
    bool window_should_close = false;        // the main window's close flag as the editor keeps it
    bool clean_quit_saved = false;           // the close stored "try_autorecover" false and wrote config.cfg
    uint64_t start_us = 0;                   // the renderer's clock when the editor started
    bool first_frame_drawn = false;          // the first frame was submitted (its start-up time printed)
    bool second_frame_drawn = false;         // and the one after it, the first to answer input (its time printed)
    StartupPhases startup;                   // the start-up's phases, printed at the first frame
    CrashOnPurpose crash_on_purpose = CrashOnPurpose_None; // the test-only trigger: crash after the first frame

    // Seams: what tests put their own into.
    FileDialogs dialogs = DesktopFileDialogs(); // the native dialogs and message box
    uint32_t (*clock_ms)() = RealtimeMs;        // the clock of recovery saving and the file operations
    bool (*free_bytes_at)(const char* path, uint64_t* bytes) = FreeBytesAt; // the free space a folder save asks for
    bool (*available_memory)(uint64_t* bytes) = AvailableMemory;            // the memory an image import plans on
    void (*frame_hook)(void* user) = nullptr;   // called after every rendered frame
    void (*interface_hook)(void* user) = nullptr; // called after the interface ticks of a frame, before its widgets are built
    void* frame_hook_user = nullptr;
};

// Makes the freshly started editor work: window callbacks, layouts, tables, stages, the GUI, the
// new library, the crash check, the queued start-up load, config.cfg, timer and the About page.
void Init(Editor* editor);
// The start-up crash check: a dump not reported yet is bundled and its notice left pending
// (CheckForCrashReport), and its name is kept in the settings as the last report seen, written at
// once. True when one was found; nothing is written when none was.
bool CheckForCrashReportAtStartup(CrashReports* crash, Settings* settings, const std::string& base_folder);
// Serves the pending request of the request word when it is due; at the start of every interface frame.
void ProcessRequests(Editor* editor);
// Starts a queued file operation, joins a finished one and reports it, and draws the modal "File".
void DrawFileModal(Editor* editor);
// Starts a recovery save when one is due and joins a finished one; once per interface frame.
void MaybeSaveRecoveryFile(Editor* editor);
// Whether background work waits for or keeps the main thread: the jobs' (BackgroundWorkPending) or
// the shape encoder's.
bool EditorWorkPending(const Jobs& jobs);
// Stops the shape encoder and joins every background thread the editor started; before its memory is released.
void JoinEditorThreads(Jobs* jobs);
// Queues the library start-up opens: the recovery file of a run that did not quit cleanly, else the
// library named on the command line, else the last library when it is still there (a missing one
// is no error: a notification says so, but on a first run), else on a first run with no last
// library the shipped sample library, its first effect edited.
void QueueStartupLoad(Editor* editor);
// Runs one rendered frame after another until the main window may close; rests (waits for events
// or its next timer) while nothing changes.
void MainLoop(Editor* editor);
// The frame graph of the main window for this frame: background, preview, sprite-sheet, shape and
// preset passes as the editor's state asks, then the interface into the swapchain. Taken from the
// renderer's cache while its key is unchanged; null when it cannot be built.
vesk_frame_graph_t* MainFrameGraph(Editor* editor);
// Watches the main window's events for the main loop's rest: installed before the GUI's own input
// callbacks, which call these after theirs.
void WatchWindowEvents(App* app, GLFWwindow* window);
// Puts the editor's key callback in front of the GUI's (installed before): every key press then
// reaches an interface frame, however short (key_events.h).
void HoldMainWindowKeyEvents(App* app, GLFWwindow* window);
// What keeps the editor drawing now, as the main loop's pacing reads it.
FramePacingInput FramePacingState(Editor* editor, uint64_t since_frame_us);

// The main window asks to close (its close button, Quit): postponed while background work runs,
// else the settings are stored and the window closes or asks about unsaved changes.
void RequestClose(Editor* editor);
// Sets or clears the main window's close flag (the window's own and the editor's copy).
void SetCloseFlag(App* app, bool close);
// Whether the main window's close flag is set.
bool CloseFlagSet(const App& app);

} // namespace vyr_editor
