// Start and end of the library: worker counts, refusals, host memory taken and given back, and
// the shutdown report.

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace {

// Host callbacks that record every call.
struct HostLog {
    struct Call {
        // True for a call to LogAllocate, false for one to LogDeallocate, so a single list keeps
        // both kinds in the order they happened.
        bool allocate;
        void* pointer;
        size_t size;
        size_t alignment;
    };
    std::vector<Call> calls;
};

// The alignment is only recorded, since malloc takes none; the tests check the value that was
// asked for.
void* LogAllocate(void* user_data, size_t size, size_t alignment) {
    void* pointer = malloc(size);
    ((HostLog*)user_data)->calls.push_back({true, pointer, size, alignment});
    return pointer;
}

// The call is logged before free, while the pointer value may still be copied.
void LogDeallocate(void* user_data, void* pointer, size_t size, size_t alignment) {
    ((HostLog*)user_data)->calls.push_back({false, pointer, size, alignment});
    free(pointer);
}

class LifecycleTest : public ::testing::Test {
protected:
    // The context is shared by the whole process, so one left by an earlier test would change what
    // Begin returns. A failure here skips the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(vyr_GetContext(), nullptr); }
    // Also runs after tests that already ended the library, which relies on a second End doing
    // nothing.
    void TearDown() override { vyr_EndVyrelight(); }
};

std::string EndCapturingLifecycleOutput() {
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // Text still held in the stdio buffer has to reach the redirected output before the capture is
    // closed.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

uint32_t CountOccurrences(const std::string& text, const std::string& what) {
    uint32_t count = 0;
    // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

// ------------------------------------------------------------------------------------------------

TEST_F(LifecycleTest, BeginStartsTheClampedThreadCountMinusOneAndEndStopsThem) {
    const uint32_t processors = vyr_HardwareConcurrencySafe();
    // One thread is started and joined before the baseline is read, so whatever a first thread
    // creation leaves running is already in tasks_before.
    std::thread([] {}).join();
    const uint32_t tasks_before = test_kit::TaskCount();
    for (uint32_t requested : {0u, 1u, 2u, 3u, 8u, 100u, 1000u}) {
        SCOPED_TRACE(requested);
        // With 4 processors, a request of 8 gives min(8, 4) - 1 = 3 and a request of 0 is raised
        // to 1 and gives 0. Raising it first keeps the unsigned subtraction from wrapping, which
        // also needs processors to be at least 1.
        uint32_t expected = std::min(std::max(requested, 1u), processors) - 1;
        expected = std::min(expected, (uint32_t)VYR_MAX_WORKER_THREADS);

        vyr_storage_s* context = vyr_BeginVyrelight(requested, 16u << 20, nullptr);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(vyr_GetContext(), context);
        EXPECT_EQ(context->requested_worker_count, expected);
        EXPECT_EQ(context->worker_count, expected);
        EXPECT_EQ(context->threads_stopped, 0);
        EXPECT_EQ(test_kit::TaskCount(), tasks_before + expected);

        // A Begin over running threads returns null, unlike one over a context whose threads are
        // stopped, which returns that context.
        EXPECT_EQ(vyr_BeginVyrelight(requested, 16u << 20, nullptr), nullptr); // already running
        EXPECT_EQ(context->worker_count, expected);

        // Jobs run: inline with no workers, through the pool otherwise.
        vyr_work_queue_s queue = {};
        std::vector<uint32_t> runs(300, 0);
        // Each job has its own counter, so the increments need no lock, and a job that ran twice
        // would leave 2 instead of 1. The vector is sized beforehand, so the pointers stay valid.
        for (uint32_t& r : runs) vyr__add_work_queue_entry(&queue, &r, [](vyr_work_queue_s*, void* data) { ++*(uint32_t*)data; });
        // Must finish before the counters are read, and before the queue and the vector go out of
        // scope.
        vyr__complete_work_queue(&queue);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1u), 300);

        std::string out = EndCapturingLifecycleOutput();
        EXPECT_EQ(vyr_GetContext(), nullptr);
        // Waited for instead of read once, because an ended thread may stay listed for a moment.
        EXPECT_TRUE(test_kit::WaitFor([&] { return test_kit::TaskCount() == tasks_before; }));
        EXPECT_NE(out.find("Successful shutdown of Vyrelight.\n"), std::string::npos) << out;
    }
}

TEST_F(LifecycleTest, BeginBuildsTheDefaultMemoryThroughTheHostAndEndGivesEveryPoolBack) {
    // Has to outlive the shutdown, which still calls LogDeallocate with this address.
    HostLog log;
    vyr_host_allocator_s host = {&log, LogAllocate, LogDeallocate};
    // A size of 0 selects the default size, as the first logged call shows.
    vyr_storage_s* context = vyr_BeginVyrelight(1, 0, &host);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(log.calls[0].allocate);
    EXPECT_EQ(log.calls[0].size, (size_t)VYR_DEFAULT_MEMORY_SIZE);
    EXPECT_EQ(context->host.user_data, &log);

    // A block bigger than the first pool makes the context add a second host pool.
    testing::internal::CaptureStdout();
    void* big = vyrAllocate(VYR_DEFAULT_MEMORY_SIZE + 1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(log.calls.size(), 2u);
    // Freed before the shutdown, or the report would name it as a leak instead of announcing
    // success.
    vyr__context_free(big);

    std::string out = EndCapturingLifecycleOutput();
    EXPECT_NE(out.find("Successful shutdown of Vyrelight.\n"), std::string::npos) << out;
    ASSERT_EQ(log.calls.size(), 4u);
    // The added pool goes back first, then the first allocation, each with its own size.
    EXPECT_FALSE(log.calls[2].allocate);
    EXPECT_EQ(log.calls[2].pointer, log.calls[1].pointer);
    EXPECT_EQ(log.calls[2].size, log.calls[1].size);
    EXPECT_FALSE(log.calls[3].allocate);
    EXPECT_EQ(log.calls[3].pointer, log.calls[0].pointer);
    EXPECT_EQ(log.calls[3].size, log.calls[0].size);
    for (const HostLog::Call& call : log.calls) EXPECT_EQ(call.alignment, 16u);
}

TEST_F(LifecycleTest, AnIncompleteHostRecordIsRefusedAndBuildsNothing) {
    HostLog log;
    // Each record lacks at least one function but carries the log, so a callback that was used
    // anyway would show up there.
    const vyr_host_allocator_s incomplete[] = {
        {&log, nullptr, LogDeallocate},
        {&log, LogAllocate, nullptr},
        {&log, nullptr, nullptr},
    };
    for (const vyr_host_allocator_s& host : incomplete) {
        EXPECT_EQ(vyr_BeginVyrelight(2, 0, &host), nullptr);
        EXPECT_EQ(vyr_GetContext(), nullptr);
    }
    EXPECT_TRUE(log.calls.empty());

    // Refused also over an existing context, which stays stopped and keeps its host.
    vyr_storage_s* context = vyr_InitialiseVyrelightMemory(8u << 20, nullptr);
    ASSERT_NE(context, nullptr);
    for (const vyr_host_allocator_s& host : incomplete) EXPECT_EQ(vyr_BeginVyrelight(2, 0, &host), nullptr);
    EXPECT_EQ(context->threads_stopped, 1);
    EXPECT_EQ(context->host.user_data, nullptr);
    // The same context comes back once the host argument is acceptable, so the refusals left it
    // usable.
    EXPECT_EQ(vyr_BeginVyrelight(1, 0, nullptr), context);
}

TEST_F(LifecycleTest, BeginKeepsAContextThatAlreadyExists) {
    vyr_storage_s* context = vyr_InitialiseVyrelightMemory(8u << 20, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(vyr_BeginVyrelight(2, 0, nullptr), context);
    // The existing 8 MiB pool stays; the size of 0 given to Begin does not replace it with the
    // default.
    EXPECT_EQ(context->pool_sizes[0], 8u << 20);
    EXPECT_EQ(context->memory_pool_count, 1u);
}

TEST_F(LifecycleTest, EndReportsEveryBlockLeftInTheFirstPool) {
    ASSERT_NE(vyr_BeginVyrelight(2, 16u << 20, nullptr), nullptr);
    std::vector<void*> leaked = {vyrAllocate(24), vyrAllocate(1000), vyrAllocate(5000)};
    void* released = vyrAllocate(300);
    vyr__context_free(released);

    std::string out = EndCapturingLifecycleOutput();
    EXPECT_EQ(vyr_GetContext(), nullptr);
    EXPECT_EQ(out.find("Successful shutdown of Vyrelight."), std::string::npos) << out;
    EXPECT_NE(out.find("There are still used memory blocks in Vyrelight, this indicates a memory leak and a possible bug!\n"),
              std::string::npos) << out;
    for (void* pointer : leaked) {
        char line[64];
        // The trailing comma ends the address, so 0x10 cannot match inside a line for 0x100.
        snprintf(line, sizeof(line), "Allocation: %p,", pointer);
        EXPECT_EQ(CountOccurrences(out, line), 1u) << line << "\n" << out;
    }
    char line[64];
    snprintf(line, sizeof(line), "Allocation: %p,", released);
    EXPECT_EQ(CountOccurrences(out, line), 0u) << out;
}

TEST_F(LifecycleTest, EndWithoutAContextDoesNothingAndASecondEndIsHarmless) {
    EXPECT_EQ(EndCapturingLifecycleOutput(), "");
    EXPECT_EQ(vyr_GetContext(), nullptr);

    // Nothing registered, nothing left: one report, then nothing more.
    ASSERT_NE(vyr_BeginVyrelight(2, 8u << 20, nullptr), nullptr);
    // Compared whole, not searched, so any extra line in the report fails the test.
    EXPECT_EQ(EndCapturingLifecycleOutput(), "Successful shutdown of Vyrelight.\n");
    EXPECT_EQ(EndCapturingLifecycleOutput(), "");
    EXPECT_EQ(vyr_GetContext(), nullptr);
}

// Both numbers are passed in, so the results do not depend on the machine and no context is
// needed.
TEST(WorkerCount, IsTheThreadCountClampedToTheProcessorsLessOneAtMost64) {
    struct Case {
        uint32_t threads;
        uint32_t processors;
        uint32_t workers;
    } cases[] = {
        {0, 4, 0}, {1, 4, 0}, {2, 4, 1}, {4, 4, 3}, {8, 4, 3}, {8, 1, 0}, {1, 1, 0},
        {8, 0, 0}, {0, 0, 0}, // a processor count that cannot be read counts as one
        {64, 128, 63}, {65, 128, 64}, {200, 128, 64}, {0xFFFFFFFFu, 0xFFFFFFFFu, 64},
    };
    for (const Case& c : cases) {
        // On 128 processors, 64 threads give 63 workers, 65 give 64, and 200 would give 127 but
        // stop at the cap of 64.
        EXPECT_EQ(vyr__worker_count_for(c.threads, c.processors), c.workers) << c.threads << " threads, " << c.processors << " processors";
    }
}

} // namespace
