// Crashing a child process of a test on purpose, for the crash handler's tests: a stack overflow,
// and what the child's crash left in a crashes folder.
//
//   if (fork() == 0) { ...; _exit(test_kit::overflow_stack(0)); }
//   test_kit::crash_files(crashes, ".txt", ".dmp").reports   // the reports written into the folder
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_kit {

// Whether a sanitizer checks the stack and reports an overflow before the fault, so no crash
// handler of the program sees it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerGuardsTheStack = true;
#else
constexpr bool kSanitizerGuardsTheStack = false;
#endif

inline volatile int recursion_limit = 1 << 30; // far beyond any stack

// Recurses until the stack is gone.
inline int overflow_stack(int depth) {
    if (depth > recursion_limit) return 0;
    volatile char frame[512];
    frame[depth % 512] = (char)depth;
    return overflow_stack(depth + 1) + frame[(depth + 1) % 512];
}

// The files of a crashes folder, by extension.
struct crash_files_found {
    std::vector<std::string> reports, dumps;
};

inline crash_files_found crash_files(const std::string& crashes_folder, const char* report_extension, const char* dump_extension) {
    crash_files_found files;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(crashes_folder, error)) {
        if (entry.path().extension() == report_extension) files.reports.push_back(entry.path().string());
        if (entry.path().extension() == dump_extension) files.dumps.push_back(entry.path().string());
    }
    return files;
}

} // namespace test_kit
