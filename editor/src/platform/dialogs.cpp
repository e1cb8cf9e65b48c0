// The desktop's file dialogs: zenity, or kdialog when zenity cannot be run, started as a child
// process with an argument vector (a path or title is never read by a shell). The chosen path is
// the child's standard output without its line feed; a non-zero exit status means cancelled.
#include "platform/dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/user_folders.h"

extern char** environ;

namespace vyr_editor {

constexpr int kDialogOutputLimit = 64 * 1024; // a chosen path is far shorter; more is not read

// What running a dialog program came to.
enum DialogRun { Run_NotStarted, Run_Cancelled, Run_Chosen };

// Runs argv; its standard output in `out` and its exit status in `exit_status`; Run_Chosen when it
// exited with 0.
static DialogRun run_dialog_program(const std::vector<std::string>& arguments, std::string* out, int* exit_status = nullptr) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return Run_NotStarted;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back((char*)argument.c_str());
    argv.push_back(nullptr);
    pid_t child = 0;
    int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while (started == 0 && (got = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) {
        if ((int)text.size() < kDialogOutputLimit) text.append(buffer, (size_t)got);
    }
    close(pipe_ends[0]);
    if (started != 0) return Run_NotStarted;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (out) *out = text;
    if (exit_status) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Run_NotStarted; // the program was not found
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Run_Chosen : Run_Cancelled;
}

static bool has_display() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

// How a dialog is asked of either program.
enum DialogKind { Dialog_Open, Dialog_Save, Dialog_Folder };

static std::vector<std::string> zenity_arguments(DialogKind kind, const char* title, const char* start, FilePatterns patterns) {
    std::vector<std::string> a = {"zenity", "--file-selection", std::string("--title=") + (title ? title : "")};
    if (kind == Dialog_Save) {
        a.push_back("--save");
        a.push_back("--confirm-overwrite");
    }
    if (kind == Dialog_Folder) a.push_back("--directory");
    if (start && start[0]) a.push_back(std::string("--filename=") + start);
    if (patterns.count > 0) {
        std::string filter = "--file-filter=";
        for (int i = 0; i < patterns.count; i++) filter += std::string(i ? " " : "") + patterns.patterns[i];
        a.push_back(filter);
    }
    return a;
}

static std::vector<std::string> kdialog_arguments(DialogKind kind, const char* title, const char* start, FilePatterns patterns) {
    const char* mode = kind == Dialog_Open ? "--getopenfilename" : kind == Dialog_Save ? "--getsavefilename" : "--getexistingdirectory";
    std::vector<std::string> a = {"kdialog", "--title", title ? title : "", mode, start && start[0] ? start : "."};
    if (kind != Dialog_Folder && patterns.count > 0) {
        std::string filter;
        for (int i = 0; i < patterns.count; i++) filter += std::string(i ? " " : "") + patterns.patterns[i];
        a.push_back(filter);
    }
    return a;
}

std::string DialogStartPath(const char* start) {
    if (start && start[0] == '/') return start;
    return UserHomeFolder() + (start ? start : "");
}

static bool ask(DialogKind kind, const char* title, const char* start_path, FilePatterns patterns, std::string* out) {
    if (!has_display()) return false;
    const std::string start_text = DialogStartPath(start_path);
    const char* start = start_text.c_str();
    std::string chosen;
    DialogRun run = run_dialog_program(zenity_arguments(kind, title, start, patterns), &chosen);
    if (run == Run_NotStarted) run = run_dialog_program(kdialog_arguments(kind, title, start, patterns), &chosen);
    if (run != Run_Chosen || chosen.empty()) return false;
    if (out) *out = chosen;
    return true;
}

static bool desktop_open_file(const char* title, const char* start, FilePatterns patterns, std::string* out) {
    return ask(Dialog_Open, title, start, patterns, out);
}

static bool desktop_save_file(const char* title, const char* start, FilePatterns patterns, std::string* out) {
    return ask(Dialog_Save, title, start, patterns, out);
}

static bool desktop_select_folder(const char* title, const char* start, std::string* out) {
    return ask(Dialog_Folder, title, start, {nullptr, 0}, out);
}

static void desktop_message_box(const char* title, const char* text) {
    if (has_display() &&
        run_dialog_program({"zenity", "--error", "--no-markup", std::string("--title=") + title, std::string("--text=") + text}, nullptr) !=
            Run_NotStarted)
        return;
    fprintf(stderr, "%s: %s\n", title, text);
}

// zenity's question: the first answer is its OK button (exit 0), the last its Cancel button, those
// between extra buttons (exit 1, the button's label on standard output). kdialog's: yes, no and
// cancel buttons named after the answers (exit 0, 1 and 2).
static int desktop_choose(const char* title, const char* text, const char* const* answers, int count) {
    if (count < 2 || count > 3 || !has_display()) {
        fprintf(stderr, "%s: %s (not answered)\n", title ? title : "", text ? text : "");
        return -1;
    }
    std::vector<std::string> zenity = {"zenity", "--question", "--no-markup", std::string("--title=") + (title ? title : ""),
                                       std::string("--text=") + (text ? text : ""), std::string("--ok-label=") + answers[0],
                                       std::string("--cancel-label=") + answers[count - 1]};
    for (int i = 1; i < count - 1; i++) zenity.push_back(std::string("--extra-button=") + answers[i]);
    std::string output;
    int status = -1;
    if (run_dialog_program(zenity, &output, &status) != Run_NotStarted) {
        if (status == 0) return 0;
        for (int i = 1; i < count - 1; i++)
            if (status == 1 && output == answers[i]) return i;
        return status == 1 && output.empty() ? count - 1 : -1; // Cancel, Escape or the window closed; else an error
    }
    std::vector<std::string> kdialog = {"kdialog", "--title", title ? title : "", count == 3 ? "--yesnocancel" : "--yesno", text ? text : "",
                                        "--yes-label", answers[0], "--no-label", answers[1]};
    if (count == 3) {
        kdialog.push_back("--cancel-label");
        kdialog.push_back(answers[2]);
    }
    if (run_dialog_program(kdialog, nullptr, &status) == Run_NotStarted) return -1;
    return status >= 0 && status < count ? status : -1;
}

int ChooseAnswer(const FileDialogs& dialogs, const char* title, const char* text, const char* const* answers, int count) {
    const int answer = dialogs.choose ? dialogs.choose(title, text, answers, count) : -1;
    return answer >= 0 && answer < count ? answer : -1;
}

FileDialogs DesktopFileDialogs() {
    return {desktop_open_file, desktop_save_file, desktop_select_folder, desktop_message_box, desktop_choose};
}

} // namespace vyr_editor
