// The crash handler, in a child process of the test that crashes on purpose: a fault on the main
// thread, one on another thread, an abort, a stack overflow and one on a worker thread of the
// particle library each leave a report beside a raw dump in the crashes folder, naming the signal,
// its faulting address, the thread, a backtrace whose first frame is the faulting function as
// module and offset, the build id and the log's last lines; then the process ends with its signal, or the handler that was there before gets it.
// A report and a dump written through short and interrupted writes come out whole, and no dump
// holds the process's environment or its command line. A crash signal sent by kill is reported
// and then ends the program. Also the memory map's reader and the call-site check the backtrace is built with.
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash_handler.h"
#include "platform/crash_reports.h"
#include "support/crash_child.h"
#include "support/editor/editor_fixture.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;
using test_kit::overflow_stack;
using test_kit::kSanitizerGuardsTheStack;
using namespace vyr_editor;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerTakesFaults = true; // its own handler comes after ours and ends the process
#else
constexpr bool kSanitizerTakesFaults = false;
#endif
constexpr int kChainedExitCode = 42;
constexpr uintptr_t kCrashNowBytes = 512; // CrashNow's code is shorter, with a sanitizer's checks too

void chained_handler(int) { _exit(kChainedExitCode); }

enum CrashKind { Crash_Segv, Crash_SegvOnAThread, Crash_Abort, Crash_StackOverflow, Crash_Chained, Crash_OverflowOnAWorker, Crash_ShortWrites };

// A stand-in for write(2) that takes a few bytes at a time and is interrupted every third call,
// as a write to a slow file system may be when a signal comes.
std::atomic<uint32_t> g_short_write_calls{0};
ssize_t short_write(int fd, const void* bytes, size_t length) {
    if (g_short_write_calls.fetch_add(1) % 3 == 2) {
        errno = EINTR;
        return -1;
    }
    return write(fd, bytes, length < 5 ? length : 5);
}


// A job of the particle library's work queue that overflows its worker's stack.
void overflow_job(vyr_work_queue_s*, void*) { _exit(overflow_stack(0)); }

// The child's part: the handler installed for `state`, then the crash.
[[noreturn]] void crash_in_child(const std::string& state, CrashKind kind) {
    if (kind == Crash_Chained) signal(SIGSEGV, chained_handler); // the handler that was there before ours
    InstallCrashHandler(state, "Test 7");
    SetCrashReportGpuInfo("llvmpipe | vendor 0x10005");
    if (kind == Crash_ShortWrites) SetCrashWriteFunction(short_write);
    if (kind == Crash_Segv || kind == Crash_Chained || kind == Crash_ShortWrites) CrashNow(CrashOnPurpose_Segv);
    if (kind == Crash_Abort) CrashNow(CrashOnPurpose_Abort);
    if (kind == Crash_StackOverflow) _exit(overflow_stack(0));
    if (kind == Crash_SegvOnAThread) {
        std::thread worker([] { CrashNow(CrashOnPurpose_Segv); });
        worker.join();
    }
    if (kind == Crash_OverflowOnAWorker) {
        // The library's workers start after the handler, as in the editor.
        vyr_storage_s* context = vyr_InitialiseVyrelightMemory(16u << 20, nullptr);
        context->requested_worker_count = 2;
        vyr_ResumeVyrelight();
        static vyr_work_queue_s queue = {};
        // A worker woken before a job is published waits for the next token (in the library the
        // producer's own completion loop runs such a job); this child has no such loop, so it hands
        // the job in again until a worker takes one, which ends the process.
        for (int token = 0; token < VYR_WORK_QUEUE_SIZE - 8; ++token) {
            vyr__add_work_queue_entry(&queue, nullptr, overflow_job);
            usleep(100 * 1000);
        }
        _exit(3); // no worker took the job in 12 s: the test fails on the exit status
    }
    _exit(0);
}

// The files of the state folder's crashes folder, by extension.
test_kit::crash_files_found crash_files(const std::string& state) {
    return test_kit::crash_files((fs::path(state) / kCrashesFolder).string(), kCrashCompanionExtension, kCrashDumpExtension);
}

// The process's environment and its arguments after the program's name, as the kernel laid them
// out at its start (a forked child has the same): the texts that no dump may hold. The program's
// name is left out, as the memory map names the program's file.
std::vector<std::string> startup_texts() {
    std::vector<std::string> texts;
    for (const char* file : {"/proc/self/environ", "/proc/self/cmdline"}) {
        const std::string all = read_text_file(file);
        size_t at = 0;
        for (bool first = true; at < all.size(); first = false) {
            const size_t end = all.find('\0', at);
            const std::string text = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const bool program_name = first && strcmp(file, "/proc/self/cmdline") == 0;
            if (!program_name && text.size() >= 6) texts.push_back(text);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return texts;
}

// The first of `texts` found in `bytes`; empty when none is.
std::string first_found(const std::string& bytes, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (bytes.find(text) != std::string::npos) return text;
    return std::string();
}

// Whether a dump's parts add up to its size: the magic, the four sizes of its header, the signal
// record, the registers, the stack's start and bytes and the memory map's text, which ends a line.
::testing::AssertionResult dump_is_whole(const std::string& dump) {
    uint32_t sizes[4] = {};
    if (dump.size() < 8 + sizeof(sizes) || dump.compare(0, 8, "VYRDUMP1") != 0) return ::testing::AssertionFailure() << "no header";
    memcpy(sizes, dump.data() + 8, sizeof(sizes));
    const uint64_t expected = 8 + sizeof(sizes) + (uint64_t)sizes[0] + sizes[1] + sizeof(uint64_t) + sizes[2] + sizes[3];
    if (expected != dump.size()) return ::testing::AssertionFailure() << "the parts add up to " << expected << " bytes of " << dump.size();
    if (sizes[3] == 0 || dump.back() != '\n') return ::testing::AssertionFailure() << "the memory map does not end a line";
    return ::testing::AssertionSuccess();
}

// The line of `text` that starts with `start`, without it; "(missing)" when there is none.
std::string line_after(const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "(missing)";
    const size_t from = at + 1 + start.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(CrashHandler, ACrashLeavesAReportAndADumpAndTheProcessEndsWithItsSignal) {
    struct Case {
        const char* what;
        CrashKind kind;
        int signal;
        bool main_thread;
        bool test_address; // the faulting address is kCrashTestAddress
    } cases[] = {
        {"a write where nothing is mapped", Crash_Segv, SIGSEGV, true, true},
        {"the same on another thread", Crash_SegvOnAThread, SIGSEGV, false, true},
        {"an abort", Crash_Abort, SIGABRT, true, false},
        {"a stack overflow", Crash_StackOverflow, SIGSEGV, true, false},
        {"a handler there before", Crash_Chained, SIGSEGV, true, true},
        {"a stack overflow on a worker of the particle library", Crash_OverflowOnAWorker, SIGSEGV, false, false},
        {"a fault whose files are written through short and interrupted writes", Crash_ShortWrites, SIGSEGV, true, true},
    };
    Dl_info module = {};
    ASSERT_NE(dladdr((void*)&CrashNow, &module), 0);
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const std::string build_id = ProgramBuildId();
    ASSERT_FALSE(build_id.empty()) << "the test program has no build id";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (kSanitizerGuardsTheStack && (c.kind == Crash_StackOverflow || c.kind == Crash_OverflowOnAWorker)) continue;
        temporary_folder folder;
        std::string log = "Start of Log\n";
        for (int line = 1; line <= 100; ++line) log += "log line " + std::to_string(line) + "\n";
        WriteFile(folder.at("vesk_log.txt"), log);

        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) crash_in_child(folder.path, c.kind);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.kind == Crash_Chained) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kChainedExitCode) << status;
        } else if (!kSanitizerTakesFaults) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.signal) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
        }

        const test_kit::crash_files_found files = crash_files(folder.path);
        ASSERT_EQ(files.reports.size(), 1u);
        ASSERT_EQ(files.dumps.size(), 1u);
        EXPECT_EQ(fs::path(files.reports[0]).stem(), fs::path(files.dumps[0]).stem()); // the dump's companion
        EXPECT_EQ(fs::path(files.dumps[0]).filename().string().rfind(kCrashReportStemPrefix, 0), 0u);
        EXPECT_NE(fs::path(files.dumps[0]).stem().string().find("_" + std::to_string(child)), std::string::npos);
        const std::string dump = read_text_file(files.dumps[0]);
        EXPECT_TRUE(dump_is_whole(dump));
        // The stack copy stops below the start-up block: no environment variable, no argument.
        EXPECT_EQ(first_found(dump, startup_texts()), "");

        const std::string report = read_text_file(files.reports[0]);
        EXPECT_EQ(line_after(report, "Version: "), "Test 7");
        EXPECT_EQ(line_after(report, "Build id: "), build_id);
        EXPECT_EQ(line_after(report, "GPU: "), "llvmpipe | vendor 0x10005");
        EXPECT_EQ(line_after(report, "Signal: ").rfind(std::to_string(c.signal) + " SIG", 0), 0u);
        if (c.test_address) {
            EXPECT_EQ(line_after(report, "Faulting address: "), "0x0000000000000010");
        }
        EXPECT_EQ(line_after(report, "Process: "), std::to_string(child));
        const std::string thread = line_after(report, "Thread: ");
        EXPECT_EQ(thread.find(" (the main thread)") != std::string::npos, c.main_thread) << thread;
        EXPECT_EQ(thread.rfind(std::to_string(child) + " ", 0) == 0, c.main_thread) << thread;
        if (c.kind == Crash_OverflowOnAWorker) {
            EXPECT_NE(thread.find(" \"" VYR_WORKER_THREAD_NAME "\""), std::string::npos) << thread;
        }
        // The first frame is the faulting instruction inside CrashNow, given as this program and its
        // offset (a fork keeps the parent's addresses).
        const std::string first = line_after(report, "#00 ");
        if (c.kind != Crash_Abort && c.kind != Crash_StackOverflow && c.kind != Crash_OverflowOnAWorker) {
            const uintptr_t address = std::stoull(first.substr(2, 16), nullptr, 16);
            EXPECT_GE(address, (uintptr_t)&CrashNow);
            EXPECT_LT(address, (uintptr_t)&CrashNow + kCrashNowBytes);
            char offset[64];
            snprintf(offset, sizeof offset, "%s+0x%llx", program.c_str(), (unsigned long long)(address - (uintptr_t)module.dli_fbase));
            EXPECT_EQ(first.substr(20), offset);
            // The frames after it are return addresses in modules: the thread's or test's callers.
            EXPECT_NE(report.find("\n#01 0x"), std::string::npos) << report;
        }
        // The log's last 40 lines close the report.
        const std::string tail = report.substr(report.find("The last lines of the log ("));
        EXPECT_EQ(tail.find("log line 60\n"), std::string::npos);
        EXPECT_NE(tail.find("\nlog line 61\n"), std::string::npos) << tail;
        EXPECT_EQ(tail.substr(tail.size() - 13), "log line 100\n");
    }
}

// A crash signal sent by another program (kill) is reported as sent, and then ends the program
// with that signal: the handler sends it again, since nothing in the program would raise it anew.
TEST(CrashHandler, ACrashSignalSentByKillIsReportedAndThenEndsTheProgram) {
    constexpr int kSurvivedExitCode = 43; // the child lived on after the signal
    constexpr int kWaitMs = 30000;      // the child lives 5 s when the signal does not end it
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
        SCOPED_TRACE(strsignal(signal));
        temporary_folder folder;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            InstallCrashHandler(folder.path, "Test 7");
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (int second = 0; second < 5; ++second) sleep(1); // interrupted by the signal; lives on if the handler returns
            _exit(kSurvivedExitCode);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        pid_t reaped = 0;
        for (int waited = 0; waited < kWaitMs && (reaped = waitpid(child, &status, WNOHANG)) == 0; waited += 10) poll(nullptr, 0, 10);
        if (reaped != child) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the program did not end";
        }
        if (!kSanitizerTakesFaults) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        } else { // a sanitizer's handler, there before ours, may take the signal over and exit
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) != kSurvivedExitCode &&
                                                                              WEXITSTATUS(status) != 0)) << status;
        }
        const test_kit::crash_files_found files = crash_files(folder.path);
        ASSERT_EQ(files.reports.size(), 1u);
        ASSERT_EQ(files.dumps.size(), 1u);
        const std::string report = read_text_file(files.reports[0]);
        EXPECT_EQ(line_after(report, "Signal: ").rfind(std::to_string(signal) + " SIG", 0), 0u) << report;
        EXPECT_EQ(line_after(report, "Code: "), "0 sent by kill");
        EXPECT_TRUE(dump_is_whole(read_text_file(files.dumps[0])));
    }
}

TEST(CrashHandler, TheMemoryMapIsReadAsItsLinesSay) {
    std::string text = "55d0a1c00000-55d0a1c20000 r--p 00000000 08:01 1234   /opt/vyr/vyr_editor\n"
                       "55d0a1c20000-55d0a1e00000 r-xp 00020000 08:01 1234   /opt/vyr/vyr_editor\n"
                       "7ffd1c000000-7ffd1c021000 rw-p 00000000 00:00 0                          [stack]\n"
                       "7f0000000000-7f0000001000 ---p 00000000 00:00 0 \n"
                       "not a mapping line\n"
                       "7f1000000000-7f1000100000 --xp 00001000 08:01 99 /lib/with spaces/libx.so";
    CrashMapping mappings[8];
    const size_t count = ParseMemoryMap(text.data(), text.size(), mappings, 8);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(mappings[1].start, 0x55d0a1c20000u);
    EXPECT_EQ(mappings[1].end, 0x55d0a1e00000u);
    EXPECT_EQ(mappings[1].offset, 0x20000u);
    EXPECT_TRUE(mappings[1].readable && mappings[1].executable);
    EXPECT_STREQ(mappings[1].path, "/opt/vyr/vyr_editor");
    EXPECT_FALSE(mappings[0].executable);
    EXPECT_STREQ(mappings[2].path, "[stack]");
    EXPECT_STREQ(mappings[3].path, "");
    EXPECT_FALSE(mappings[4].readable);
    EXPECT_STREQ(mappings[4].path, "/lib/with spaces/libx.so");
    // A map cut short keeps the lines before the cut.
    std::string cut = "1000-2000 r-xp 00000000 08:01 1 /a\n3000-40";
    EXPECT_EQ(ParseMemoryMap(cut.data(), cut.size(), mappings, 8), 1u);
    EXPECT_EQ(ParseMemoryMap(text.data(), 0, mappings, 8), 0u);
}

TEST(CrashHandler, AReturnAddressCountsOnlyAfterACallInstruction) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code; // the bytes before the return address
        bool call;
    } cases[] = {
        {"call rel32", {0x90, 0x90, 0xE8, 0x10, 0x20, 0x30, 0x40}, true},
        {"call rax", {0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0xD0}, true},
        {"call r11 (with REX)", {0x90, 0x90, 0x90, 0x90, 0x41, 0xFF, 0xD3}, true},
        {"call [rip+disp32]", {0x90, 0xFF, 0x15, 0x10, 0x20, 0x30, 0x40}, true},
        {"call [rax+disp8]", {0x90, 0x90, 0x90, 0x90, 0xFF, 0x50, 0x08}, true},
        {"jmp rax", {0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0xE0}, false},
        {"no call", {0x48, 0x89, 0xC7, 0x48, 0x89, 0xC6, 0xC3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.code);
        bytes.push_back(0xC3);
        CrashMapping mapping = {(uintptr_t)bytes.data(), (uintptr_t)bytes.data() + bytes.size(), 0, true, true, "/a"};
        const uintptr_t return_address = (uintptr_t)bytes.data() + c.code.size();
        EXPECT_EQ(FollowsCallInstruction(return_address, mapping), c.call);
        mapping.executable = false; // not code: never a return address
        EXPECT_FALSE(FollowsCallInstruction(return_address, mapping));
    }
}

} // namespace
