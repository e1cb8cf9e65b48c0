// The native file dialogs, the message box and the question: a table of functions the editor calls, which tests
// replace with their own. The default entries run `zenity` (or `kdialog` when zenity is missing) as
// a child process with an argument vector, never through a shell; with no display, or when neither
// program can run, a dialog counts as cancelled (a question as unanswered) and a message box goes to
// standard error.
#pragma once

#include <string>

namespace vyr_editor {

// One file pattern list of an open or save dialog, such as {"*.vyr", "*.zip"}.
struct FilePatterns {
    const char* const* patterns;
    int count;
};

struct FileDialogs {
    // Asks for an existing file; true with its path in `out`, false when cancelled.
    bool (*open_file)(const char* title, const char* start_path, FilePatterns patterns, std::string* out);
    // Asks for a file to write; true with its path in `out`, false when cancelled.
    bool (*save_file)(const char* title, const char* start_path, FilePatterns patterns, std::string* out);
    // Asks for a folder; true with its path in `out`, false when cancelled.
    bool (*select_folder)(const char* title, const char* start_path, std::string* out);
    // Shows a message with an OK button.
    void (*message_box)(const char* title, const char* text);
    // Asks a question with two or three answers (the first the default, the last the one that
    // changes nothing); the index of the answer chosen, -1 when the question went unanswered.
    int (*choose)(const char* title, const char* text, const char* const* answers, int count);
};

// The answer a question table function gives: `choose` when the table has one, else unanswered.
int ChooseAnswer(const FileDialogs& dialogs, const char* title, const char* text, const char* const* answers, int count);

// The desktop's dialogs through zenity or kdialog.
FileDialogs DesktopFileDialogs();
// Where a desktop dialog asked to start at `start` opens: an absolute path as it is; an empty or
// relative one inside the user's home folder, never the working folder (which may be a build tree).
std::string DialogStartPath(const char* start);

} // namespace vyr_editor
