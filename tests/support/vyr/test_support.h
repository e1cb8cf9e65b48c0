// Shared pieces of the particle library's tests.
#pragma once

#include <dirent.h>
#include <stdint.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "vyrelight.h"

namespace test_kit {

// Threads of this process. Sanitizer runtimes start a helper thread with the first thread, so
// callers take their baseline after one thread has come and gone.
inline uint32_t TaskCount() {
    uint32_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

// Polls `predicate` every 0.1 ms until it holds (true) or `milliseconds` pass (false).
template <typename Predicate>
bool WaitFor(Predicate predicate, int milliseconds = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(100);
    }
    return true;
}

// Every test runs inside a fresh library context (no worker threads) and must give back every
// block it took.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
        blocks_before = vyrGetAllocator()->blocks_in_use;
    }
    void TearDown() override {
        EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before) << "a block leaked";
        vyr__release_context_memory(false);
    }
    int32_t blocks_before = 0;
};

} // namespace test_kit
