// The editor program run as a child process of a test, as a designer runs it: started with an
// argument vector in a working folder of the test's own, with HOME and the editor's user folders
// inside that folder (<folder>/config, <folder>/state and <folder>/data, as test_kit::user_folders
// names them: nothing of the machine's settings is read or written), on the display the test set up
// (test_kit::xvfb_display); its standard output and error go to a file the test reads. The test
// drives it with X events sent to its window, looks at it through screenshots, and ends it as a
// designer does (the window's close request), as a crash does (kill -9), or waits for it to end on
// its own (a crash of its own: exit_signal).
//
//   test_kit::editor_process run(folder.path);               // working folder; home in "<folder>/home"
//   ASSERT_TRUE(run.start({library_path}));                   // VYR_EDITOR_PROGRAM, on $DISPLAY
//   ASSERT_TRUE(run.wait_for_output("Library opened: ", 120));
//   run.key_chord({XK_Control_L, XK_s});                      // Ctrl+S held for a few frames
//   run.crash();                                              // SIGKILL, reaped
//
// The input and window parts use Xlib (the input sent through support/editor/x_events.h): the test
// program links X11.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/editor/x_events.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace test_kit {

struct editor_process {
    std::string folder;        // the working folder
    std::string home;          // HOME ("<folder>/home")
    std::string output_path;   // standard output and error of every run, one after another
    std::string program = VYR_EDITOR_PROGRAM;
    std::vector<std::string> extra_environment; // "NAME=value" entries added to (or replacing) the test's own
    pid_t pid = -1;
    int exit_status = -1;      // the last run's, once it has ended (-1: ended by a signal or not ended)
    int exit_signal = 0;       // the signal that ended the last run on its own (0: it exited, or was killed by crash())

    explicit editor_process(const std::string& working_folder)
        : folder(working_folder), home(working_folder + "/home"), output_path(working_folder + "/editor_output.txt") {
        std::error_code error;
        std::filesystem::create_directories(home + "/.cache", error);
        for (const char* kind : {"/config/Vyrelight", "/state/Vyrelight", "/data"}) std::filesystem::create_directories(folder + kind, error);
    }
    ~editor_process() { crash(); }
    editor_process(const editor_process&) = delete;
    editor_process& operator=(const editor_process&) = delete;

    // Where the editor keeps its settings file for this environment.
    std::string settings_file() const { return folder + "/config/Vyrelight/config.cfg"; }

    // The environment of the child: the test's own (its display, its Vulkan driver) with HOME and
    // the XDG folders pointing inside the working folder, then extra_environment.
    std::vector<std::string> environment() const {
        const std::vector<std::string> own = {"HOME=" + home, "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
                                              "XDG_DATA_HOME=" + folder + "/data", "XDG_CACHE_HOME=" + home + "/.cache"};
        std::vector<std::string> result;
        auto replaced = [&](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const std::vector<std::string>* list : {&own, &extra_environment})
                for (const std::string& mine : *list)
                    if (mine.compare(0, name.size(), name) == 0) return true;
            return false;
        };
        for (char** entry = environ; *entry; ++entry)
            if (!replaced(*entry)) result.push_back(*entry);
        result.insert(result.end(), own.begin(), own.end());
        result.insert(result.end(), extra_environment.begin(), extra_environment.end());
        return result;
    }

    // Starts the program with `arguments` in the working folder; false when it could not be started.
    bool start(const std::vector<std::string>& arguments = {}) {
        if (pid > 0) return false;
        std::vector<std::string> argument_texts = {program};
        argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : argument_texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment_texts = environment();
        std::vector<char*> env;
        for (std::string& text : environment_texts) env.push_back(text.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        exit_status = -1;
        exit_signal = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid = -1;
        return pid > 0;
    }

    // Whether the last run is still going (a run that ended is reaped and its exit status kept).
    bool running() {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return true;
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exit_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid = -1;
        return false;
    }

    // Waits up to `seconds` for the run to end; its exit status, -1 when it did not end (or was killed).
    int wait_for_exit(double seconds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return running() ? -1 : exit_status;
    }

    // Kills the run at once, as a crash or `kill -9` ends it, and reaps it.
    void crash() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        exit_status = -1;
    }

    // Everything the runs printed so far.
    std::string output() const { return read_text_file(output_path); }

    // Waits up to `seconds` for one of `texts` to appear in the output after byte `from`; the offset
    // just past the first that came (0 when none came, or the run ended first), and in `which` its index.
    size_t wait_for_any_output(const std::vector<std::string>& texts, double seconds, size_t from = 0, size_t* which = nullptr) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const std::string all = output();
            size_t first = std::string::npos, end = 0;
            for (size_t i = 0; i < texts.size() && from <= all.size(); i++) {
                const size_t at = all.find(texts[i], from);
                if (at == std::string::npos || (first != std::string::npos && at >= first)) continue;
                first = at;
                end = at + texts[i].size();
                if (which) *which = i;
            }
            if (first != std::string::npos) return end;
            if (!running() || std::chrono::steady_clock::now() >= limit) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The same for one text.
    size_t wait_for_output(const std::string& text, double seconds, size_t from = 0) { return wait_for_any_output({text}, seconds, from); }

    // ---- The window and its input (Xlib) -------------------------------------------------------------

    // The run's top-level window on the display (_NET_WM_PID names the process); 0 while it has none.
    Window window(Display* display) const {
        const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
        if (pid_atom == None || pid <= 0) return 0;
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && !found; i++) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &value) == Success &&
                value && items == 1 && format == 32 && (pid_t)*(unsigned long*)value == pid)
                found = children[i];
            if (value) XFree(value);
        }
        if (children) XFree(children);
        return found;
    }

    // Waits up to `seconds` for the run's window; false when it never came.
    bool wait_for_window(double seconds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < limit && running()) {
            if (with_window([](Display*, Window) {})) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Runs `use` with the display and the run's window; false when there is no window.
    template <typename Use>
    bool with_window(Use use) const {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        const Window found = window(display);
        if (found) use(display, found);
        XFlush(display);
        XCloseDisplay(display);
        return found != 0;
    }

    // The window's top-left corner on the screen (screenshots are of the whole screen).
    bool window_origin(int* x, int* y) const {
        return with_window([&](Display* display, Window found) {
            Window child = 0;
            XTranslateCoordinates(display, found, DefaultRootWindow(display), 0, 0, x, y, &child);
        });
    }

    // Presses the keys in order, holds them for `hold_ms` (the editor draws frames meanwhile and sees
    // the chord held), then lets them go in the reverse order, as the X server sends them.
    bool key_chord(const std::vector<KeySym>& keys, int hold_ms = 300) {
        auto send = [&](bool press) {
            return with_window([&](Display* display, Window found) {
                unsigned int state = 0;
                for (size_t k = 0; k < keys.size(); k++) {
                    const size_t i = press ? k : keys.size() - 1 - k;
                    x_send_key(display, found, keys[i], state, press);
                    if (keys[i] == XK_Control_L) state = press ? state | ControlMask : state & ~ControlMask;
                    if (keys[i] == XK_Shift_L) state = press ? state | ShiftMask : state & ~ShiftMask;
                }
            });
        };
        if (!send(true)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        return send(false);
    }

    // Moves the pointer to (x, y) of the window.
    bool move_pointer(int x, int y) {
        return with_window([&](Display* display, Window found) { XWarpPointer(display, None, found, 0, 0, 0, 0, x, y); });
    }

    // A left click at (x, y) of the window: the pointer moves there, rests, and the button goes down
    // and up a few frames apart.
    bool click(int x, int y, int hold_ms = 150) {
        auto button = [&](bool press) {
            return with_window([&](Display* display, Window found) {
                XWarpPointer(display, None, found, 0, 0, 0, 0, x, y);
                x_send_button(display, found, Button1, press, x, y, press ? 0 : Button1Mask);
            });
        };
        if (!move_pointer(x, y)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        if (!button(true)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        return button(false);
    }

    // The close request a window manager sends for the window's close button (WM_DELETE_WINDOW).
    bool request_close() {
        return with_window([](Display* display, Window found) { x_send_close_request(display, found); });
    }
};

} // namespace test_kit
