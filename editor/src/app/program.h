// The program's spine outside the frame loop: start-up, the main loop, shutdown, and the main
// window's close and size callbacks. main() is RunEditor with the program's arguments; tests run
// the same function with their own device flags and a frame hook.
#pragma once

#include <stdint.h>

#include <string>

struct GLFWwindow;

namespace vyr_editor {

constexpr uint64_t kEditorLibraryMemory = 0x8000000;      // the particle library's first pool (128 MiB)
constexpr uint64_t kEditorFrameGraphMemory = 0x400000;    // frame-graph bytes per frame in flight (4 MiB)
constexpr int32_t kLowestWindowY = 5;                     // with no monitor known, a window stored higher up is placed here
constexpr const char* kWindowTitleFormat = "Vyrelight Particle Editor %s";
constexpr const char* kRendererLogFile = "vesk_log.txt";
constexpr const char* kBaseFolder = "./";             // the editor's files are relative to the working folder
constexpr const char* kGuiSettingsFile = "imgui.ini";
constexpr const char* kMessageBoxTitle = "Vyrelight Editor";
constexpr const char* kNoGpuMessage =
    "Vyrelight could not find a compatible Vulkan GPU, or failed to initialise it.\n\nPlease update your graphics "
    "drivers. The details are in vesk_log.txt in:\n";
constexpr const char* kNoResourcesMessage =
    "Vyrelight's resource package (resources.pkg) is missing or damaged.\n\nReinstall the editor, or run it from "
    "the folder that holds resources.pkg. Looked for it in:\n";
constexpr const char* kMemoryBudgetLine = "GPU Memory Budget after startup: %lluMB\n";
constexpr const char* kFirstFrameLine = "First frame drawn %.2f s after start\n";
constexpr const char* kSecondFrameLine = "Second frame drawn %.2f s after start\n"; // the first that answers input
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// How the program is started.
struct EditorLaunch {
    int argc = 0;                       // the program's arguments: argv[1], when given, is a library to open
    char** argv = nullptr;
    uint32_t device_flags = 0x400;      // vesk_device_flags: memory budget only
    uint32_t context_flags = 0;         // vesk_context_info_flags added to the main window's (the profilers)
    std::string executable_folder;      // where the resource package is looked for after the working folder
    void (*frame_hook)(void* user) = nullptr; // called after every rendered frame
    void (*interface_hook)(void* user) = nullptr; // after the interface ticks of a frame, before its widgets are built (same user)
    void* frame_hook_user = nullptr;
    void (*before_shutdown)(void* user) = nullptr; // called once the main loop has returned, device still alive
    bool keep_drawing = false;          // never rest: a frame every update tick (tests that count frames)
};

// Starts the editor, runs it until its window closes and shuts it down: kExitOk after a normal
// shutdown, kExitFailed when it could not start (no resource package, no Vulkan device, no window).
int RunEditor(const EditorLaunch& launch);

// Where the shipped sample library lies, beside the program.
constexpr const char* kSampleLibraryFolder = "samples/Sample Effects";
// Finds the sample library: the working folder first, then the executable's folder. Empty when
// neither holds it.
std::string FindSampleLibrary(const std::string& executable_folder);

// Finds the resource package: the working folder first, then the executable's folder. Empty when
// neither holds a package that opens and has every entry the editor needs.
std::string FindResourcePackage(const std::string& executable_folder);
// The resource package at path opens and holds every entry the editor reads at start-up.
bool ResourcePackageIsUsable(const char* path);
// The folder of the running executable, ending in '/'; empty when it cannot be read.
std::string ExecutableFolder();

// Moves the log at path to its stem plus ".prev.txt" (replacing an older one); returns that path,
// also when there was no log. Errors are ignored. An empty path gives an empty path.
std::string RotateLogFile(const std::string& path);
// True when path exists (as anything) or was created as a folder; never throws.
bool CreateFolderIfNotExists(const std::string& path);

// The main window's close callback: the window manager's close button, Quit and a postponed quit.
void QuitIntercept(GLFWwindow* window);
// The main window's size callback: passes the event on to the callback it replaced.
void ResizeCallback(GLFWwindow* window, int width, int height);
// Keeps the size callback ResizeCallback replaced (the renderer's window glue keeps the size with it).
void KeepWindowSizeCallback(void (*replaced)(GLFWwindow*, int, int));

} // namespace vyr_editor
