// The crash handler: on a fatal signal (a segmentation fault, a bus error, an illegal instruction, a
// floating-point trap, an abort, a trap or a bad system call) it writes a crash report into the
// crashes folder, which the next start packs and announces (crash_reports.h). Two files share a
// stem, "vyr_crash_<UTC date>-<time>_<pid>":
// - "<stem>.txt", the report to read: the version and build id, the signal with its code and
//   faulting address, the crashing thread's id and name, its backtrace with each address as module
//   and offset, the registers, the GPU and the last lines of the renderer's log;
// - "<stem>.dmp", the raw dump: the signal record, the registers, the top of the crashing thread's
//   stack and the process's memory map, for a developer's tools. The copy of the stack stops below
//   the process's start-up block (the command line, the environment and the auxiliary vector at
//   the top of the main thread's stack), so no dump holds an environment variable or an argument.
// The handler uses async-signal-safe calls only: everything it needs (paths, the build id, the
// executable's path, its buffers, an alternate signal stack for the main thread and one for each
// thread the editor and the particle library start) is prepared when it is installed or the thread
// starts; it allocates nothing and uses no stdio. The backtrace starts at the faulting
// instruction and continues with the return addresses found on the stack (each one preceded by a
// call instruction in a module's code), since the editor is built without frame pointers. After the
// report the signal goes on to the handler that was there before (the default one ends the process
// with that signal, so exit codes and core dumps are as without the handler).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace vyr_editor {

constexpr const char* kCrashReportStemPrefix = "vyr_crash_";
// The test-only trigger: the editor reads this variable at start and, when it is "segv" (a write to
// kCrashTestAddress, in the first page, where nothing is ever mapped) or "abort", crashes on purpose
// right after its first frame is drawn.
constexpr const char* kCrashTestVariable = "VYR_EDITOR_TEST_CRASH";
constexpr uintptr_t kCrashTestAddress = 0x10;
constexpr uint32_t kCrashLogTailLines = 40; // the log's last lines in a report

// Installs the handler: reports go to `state_folder`/crashes (made now), the log's tail is read from
// `state_folder`/vesk_log.txt. A second call moves the reports to the new folder.
void InstallCrashHandler(const std::string& state_folder, const char* version);
// Puts back the handlers that were there before (at shutdown; a later crash is not reported).
void RemoveCrashHandler();
// Gives the calling thread an alternate signal stack of its own, freed when the thread ends, so
// the handler can run when that thread's stack is what overflowed; nothing when the thread has one
// already (the main thread's, or a sanitizer's). Every thread the editor starts calls it first; the
// particle library's workers and stage threads call it through the library's thread-start hook,
// which InstallCrashHandler sets.
void ProtectThreadStack();
// How the handler writes its files: write(2), or a test's stand-in (null puts write(2) back).
typedef ssize_t (*CrashWriteFunction)(int fd, const void* bytes, size_t length);
void SetCrashWriteFunction(CrashWriteFunction write_function);
// The GPU description that reports carry (copied; at most 255 characters).
void SetCrashReportGpuInfo(const char* description);
// The build id of the running program (the GNU build-id note) in hex; empty when it has none.
std::string ProgramBuildId();

// What the test-only trigger asks for.
enum CrashOnPurpose { CrashOnPurpose_None = 0, CrashOnPurpose_Segv = 1, CrashOnPurpose_Abort = 2 };
// Reads kCrashTestVariable.
CrashOnPurpose CrashTestRequest();
// Crashes the process as asked (nothing for CrashOnPurpose_None).
void CrashNow(CrashOnPurpose how);

// One mapping of the process's memory map, as the handler reads it.
struct CrashMapping {
    uintptr_t start, end; // [start, end)
    uintptr_t offset;     // the file offset of start
    bool readable;
    bool executable;
    const char* path;     // the mapped file, or "" for anonymous memory (points into the parsed text)
};
// Parses /proc/<pid>/maps text in place (line ends become NULs); the count of mappings written.
// Async-signal-safe.
size_t ParseMemoryMap(char* text, size_t length, CrashMapping* mappings, size_t capacity);
// Whether the return address `address` inside the executable mapping follows a call instruction
// (a direct call, or an indirect call through a register or memory). Async-signal-safe.
bool FollowsCallInstruction(uintptr_t address, const CrashMapping& mapping);

} // namespace vyr_editor
