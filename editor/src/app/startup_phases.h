// The start-up's phases, timed: the wall time and the process's CPU time (all its threads) each
// phase took, printed as one line beside the first-frame line. It tells where a slow start goes
// without a profiler.
#pragma once

#include <stdint.h>

#include <string>

namespace vyr_editor {

constexpr const char* kStartupPhasesLine = "Start-up phases (wall/CPU s): %s\n";

struct StartupPhases {
    uint64_t last_wall_us = 0;  // the steady clock when the last phase ended
    uint64_t last_cpu_us = 0;   // the process's CPU time then
    std::string text;           // "name 0.12/0.10, name 0.03/0.03, ..."
};

// Starts the timing: the first phase begins now.
void BeginStartupPhases(StartupPhases* phases);
// Ends the current phase under `name` and begins the next.
void EndStartupPhase(StartupPhases* phases, const char* name);

} // namespace vyr_editor
