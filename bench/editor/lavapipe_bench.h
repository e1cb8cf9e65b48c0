// What a benchmark of the editor's GPU work on a lavapipe device of its own (the test kit's, made
// with lavapipe_for_benchmarks) needs before it reads the resource package: the device, the
// particle library's memory (the package is read through its streams) and the package's path.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/resource_package.h"
#include "support/vesk/test_device.h"
#include "vyrelight.h"

// False, the benchmark marked skipped with the reason, when the device or the memory is missing.
inline bool StartLavapipeBench(benchmark::State& state, const test_kit::test_device& gpu, const char* package) {
    if (!gpu.device) {
        state.SkipWithError("no lavapipe device");
        return false;
    }
    static const bool memory = vyr_InitialiseVyrelightMemory(64u << 20, nullptr) != nullptr;
    if (!memory) {
        state.SkipWithError("no library memory");
        return false;
    }
    vyr_editor::SetResourcePackagePath(package);
    return true;
}
