// The user's folders of the editor, as a Linux desktop program keeps them: settings and window
// layouts under $XDG_CONFIG_HOME/Vyrelight (else ~/.config/Vyrelight); the renderer's log, crash
// reports and the unsaved library's recovery file under $XDG_STATE_HOME/Vyrelight (else
// ~/.local/state/Vyrelight). Start-up makes them, moves the files an older editor kept in its
// working folder into them once, and notes a folder that cannot be written so the window can say so.
#pragma once

#include <string>
#include <vector>

namespace vyr_editor {

constexpr const char* kUserFolderName = "Vyrelight";            // the editor's folder inside each XDG base folder
constexpr const char* kConfigFileName = "config.cfg";           // the settings file, in the config folder
constexpr const char* kUnsavedRecoveryName = "UnsavedEffects";  // a library never saved recovers to this (".vyr_r" added)
constexpr const char* kFoldersNotWritableTitle = "Settings not kept";
constexpr const char* kFolderNotWritableText = "The editor cannot write to \"%s\" (%s): %s will not be kept after it closes.";
constexpr const char* kNoUserFolderTitle = "Settings kept in the working folder";
constexpr const char* kNoUserFolderText = "Neither %s names a folder, so %s are kept in \"%s\".";

// The editor's folder under an XDG base folder: $variable/Vyrelight when the variable holds an
// absolute path, else $HOME/home_relative/Vyrelight; empty when neither gives an absolute path.
std::string UserFolder(const char* variable, const char* home_relative);
// Settings and window layouts: $XDG_CONFIG_HOME/Vyrelight, else ~/.config/Vyrelight.
std::string UserConfigFolder();
// The log, crash reports and the unsaved library's recovery file: $XDG_STATE_HOME/Vyrelight, else ~/.local/state/Vyrelight.
std::string UserStateFolder();
// The folder the file dialogs start in when no library folder tells them better: $HOME/, else "./".
std::string UserHomeFolder();

// A folder of the editor's that cannot be written, and why.
struct FolderProblem {
    std::string folder;
    std::string reason; // the system's words for the failure
    const char* holds;  // what is lost with it, in words: "settings and window layouts", ...
};

// A folder of the editor's put in the working folder, as no variable named a place for it.
struct FolderFallback {
    std::string folder;    // the working folder, as an absolute path
    const char* holds;     // what it holds, in words
    const char* variables; // the variables that were looked at, in words: "XDG_CONFIG_HOME nor HOME"
};

// The folders the editor runs with, each ending in '/'.
struct EditorFolders {
    std::string config;                 // settings ("config.cfg"), "imgui.ini", "window_layouts.dat"
    std::string state;                  // "vesk_log.txt", "crashes/", "UnsavedEffects.vyr_r"
    std::vector<FolderProblem> problems; // folders that could not be made or written
    std::vector<FolderFallback> fallbacks; // folders put in the working folder for want of HOME and the XDG variables
    std::vector<std::string> moved;     // files moved in from the old working folder (their new paths)
    std::string old_recovery_file;      // the old working folder's recovery file, when it was moved; else empty
};

// Whether a settings key is one only the editor writes (the settings' IsEditorSettingKey).
typedef bool (*EditorSettingKeyFn)(const char* key);

// Finds, makes and checks the config and state folders; a folder that cannot be found (no HOME)
// falls back to the working folder. Files an older editor kept in `working_folder` are moved into
// them once: only when that folder holds the editor's own settings file (a line sets a key
// `editor_key` accepts; nothing moves without one), and never over a file already there.
EditorFolders PrepareEditorFolders(const std::string& working_folder, EditorSettingKeyFn editor_key);

// The unsaved library's recovery file in the state folder, without its ".vyr_r" (recovery saving adds it).
std::string UnsavedRecoveryPath(const std::string& state_folder);

// Whether files can be created in the folder; false with the system's reason when not. The folder
// and its parents are made when missing.
bool MakeWritableFolder(const std::string& folder, std::string* reason);

} // namespace vyr_editor
