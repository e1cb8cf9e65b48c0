// Starting desktop programs (the file browser, a link's handler) from the editor: always with an
// argument vector, never through a shell, so a path or a link reaches the program as one argument
// whatever characters it holds. Tests put a launcher of their own in place of the real one.
#pragma once

namespace vyr_editor {

// Starts argv[0] (looked up on PATH) with the null-terminated argument vector; true when it started.
typedef bool (*ProgramLauncher)(const char* const* argv);

// Starts a program through the current launcher and does not wait for it.
bool LaunchProgram(const char* const* argv);
// Puts a launcher in place (null puts the real one back); returns the one it replaces.
ProgramLauncher SetProgramLauncher(ProgramLauncher launcher);
// The real launcher: posix_spawnp with the editor's environment; the child is reaped in the background.
bool SpawnProgram(const char* const* argv);

} // namespace vyr_editor
