// Work phases: a phase's jobs published at once in fixed shares, run exactly once with FTZ/DAZ,
// each share on its own thread phase after phase, a busy worker's share taken over by the
// publisher instead of waited for, and the ring regions that give a bank's rows their share.

#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/pool_jobs.h"
#include "support/vyr/test_support.h"

#include "vyrelight.h"
#include "core/work_phases.h"

namespace {

using test_kit::BlockWorkers;
using test_kit::Gate;
using test_kit::JobRecord;
using test_kit::RecordJob;
using test_kit::kDefaultMxcsr;

class WorkPhaseTest : public ::testing::Test {
protected:
    void TearDown() override { vyr_EndVyrelight(); }

    // A context with exactly `workers` workers.
    void Start(uint32_t workers) {
        vyr_storage_s* context = vyr_InitialiseVyrelightMemory(16u << 20, nullptr);
        ASSERT_NE(context, nullptr);
        context->requested_worker_count = workers;
        vyr_ResumeVyrelight();
        ASSERT_EQ(context->worker_count, workers);
    }
};

// A phase of `records.size()` jobs, job i in share i (the phase takes it modulo its share count).
struct PhaseRun {
    vyr_work_phase_s phase = {};
    vyr_work_queue_s queue = {};
    std::vector<vyr_phase_job_s> jobs;
    std::vector<vyr_work_queue_entry_s> order;

    void Run(std::vector<JobRecord>* records, uint32_t shares, vyr_work_queue_callback callback = RecordJob) {
        jobs.clear();
        for (uint32_t i = 0; i < records->size(); i++) jobs.push_back({callback, &(*records)[i], i});
        order.assign(jobs.size() + 1, vyr_work_queue_entry_s{});
        vyr__publish_work_phase(&phase, &queue, jobs.data(), (uint32_t)jobs.size(), shares, order.data());
        vyr__join_work_phase(&phase);
    }
};

// ------------------------------------------------------------------------------------------------

TEST_F(WorkPhaseTest, EveryJobRunsOnceWithFlushToZeroWhateverTheSharesAndWorkers) {
    struct Case {
        uint32_t workers, jobs, shares;
    };
    const Case cases[] = {
        {0, 5, 3},     // no workers: all on the publisher
        {2, 0, 3},     // an empty phase
        {2, 1, 3},     // one job
        {3, 100, 4},   // a share per thread
        {3, 100, 9},   // more shares than threads
        {7, 5, 8},     // fewer jobs than shares
        {7, 3000, 8},  // many jobs on every thread
        {4, 200, 1},   // one share: the publisher alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.jobs << " jobs, " << c.shares << " shares");
        Start(c.workers);
        PhaseRun run;
        const uint64_t self = vyr__current_thread_id();
        uint64_t wrong_runs = 0, without_bits = 0, on_workers = 0;
        for (uint32_t round = 0; round < 50; round++) {
            std::vector<JobRecord> records(c.jobs, JobRecord{});
            _mm_setcsr(kDefaultMxcsr);
            run.Run(&records, c.shares);
            ASSERT_EQ(_mm_getcsr(), kDefaultMxcsr);
            for (const JobRecord& record : records) {
                wrong_runs += record.runs != 1;
                without_bits += (record.mxcsr & VYR_MXCSR_FTZ_DAZ) != VYR_MXCSR_FTZ_DAZ;
                on_workers += record.thread != self;
            }
        }
        EXPECT_EQ(wrong_runs, 0u);
        EXPECT_EQ(without_bits, 0u);
        if (c.workers == 0 || c.shares == 1) {
            EXPECT_EQ(on_workers, 0u) << "a single share stays on the publisher";
        }
        EXPECT_EQ(vyrCurrentContext->work_pool.phase_count, 0u) << "a joined phase is off the pool's list";
        vyr_EndVyrelight();
    }
}

// Every job waits until all shares have a job running, so no thread can finish its own share and
// take another's: each share's one job runs where the phase put it. Share 0 is the publisher's,
// share s always the same worker's, and no two shares share a thread.
std::atomic<uint32_t> arrived{0};
uint32_t barrier_size = 0;
std::atomic<bool> barrier_timed_out{false};

void BarrierJob(vyr_work_queue_s* queue, void* data) {
    arrived.fetch_add(1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load() < barrier_size) {
        if (std::chrono::steady_clock::now() > end) {
            barrier_timed_out = true;
            break;
        }
        _mm_pause();
    }
    RecordJob(queue, data);
}

TEST_F(WorkPhaseTest, EachShareRunsOnItsOwnThreadPhaseAfterPhase) {
    constexpr uint32_t kWorkers = 4;
    constexpr uint32_t kShares = kWorkers + 1;
    Start(kWorkers);
    PhaseRun run;
    barrier_size = kShares;
    std::vector<uint64_t> first_threads;
    for (uint32_t round = 0; round < 20; round++) {
        arrived = 0;
        std::vector<JobRecord> records(kShares, JobRecord{});
        run.Run(&records, kShares, BarrierJob);
        ASSERT_FALSE(barrier_timed_out.load()) << "round " << round;
        if (round == 0) {
            for (const JobRecord& record : records) first_threads.push_back(record.thread);
            EXPECT_EQ(first_threads[0], vyr__current_thread_id());
            for (uint32_t a = 0; a < kShares; a++) {
                for (uint32_t b = a + 1; b < kShares; b++) EXPECT_NE(first_threads[a], first_threads[b]) << "shares " << a << " and " << b;
            }
        }
        for (uint32_t s = 0; s < kShares; s++) EXPECT_EQ(records[s].thread, first_threads[s]) << "share " << s << ", round " << round;
    }
}

// Both workers are inside long jobs of another queue. The join must not wait for them: the
// publisher runs their shares itself. A join waiting for the workers would only return once the
// watchdog opens the gate, and the workers would then have run their shares.
TEST_F(WorkPhaseTest, TheJoinTakesOverTheSharesOfBusyWorkers) {
    constexpr uint32_t kWorkers = 2;
    Start(kWorkers);
    Gate gate;
    vyr_work_queue_s gate_queue = {};
    BlockWorkers(&gate, &gate_queue, kWorkers);
    std::thread watchdog([&gate] {
        test_kit::WaitFor([&] { return gate.open.load(); }, 5000);
        gate.open = true;
    });

    PhaseRun run;
    std::vector<JobRecord> records(30, JobRecord{});
    run.Run(&records, kWorkers + 1);
    const bool joined_before_the_gate_opened = !gate.open.load();
    gate.open = true;
    watchdog.join();
    vyr__complete_work_queue(&gate_queue);
    vyr__purge_work_queue(&gate_queue);

    EXPECT_TRUE(joined_before_the_gate_opened);
    for (const JobRecord& record : records) {
        EXPECT_EQ(record.runs, 1u);
        EXPECT_EQ(record.thread, vyr__current_thread_id());
    }
}

// A ring's memory is cut into equal regions, one per share, turned by the owner's number: a row
// keeps its share wherever the ring start is, every share gets the same number of rows, and the
// first row of the small rings of different owners lands on different shares.
TEST(WorkPhaseRegions, RowsKeepTheirShareAndSharesGetEqualRegions) {
    struct Case {
        uint64_t capacity;
        uint32_t shares;
    };
    const Case cases[] = {{104, 1}, {104, 2}, {4096, 3}, {131072, 8}, {600000, 5}, {7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " rows, " << c.shares << " shares");
        std::vector<uint64_t> rows(c.shares, 0);
        for (uint64_t row = 0; row < c.capacity; row++) {
            const uint32_t share = vyr__ring_region_share(row, c.capacity, c.shares, 0);
            ASSERT_LT(share, c.shares);
            rows[share]++;
            // Past the end of the ring the row is the same place again, as a moved ring start gives it.
            ASSERT_EQ(vyr__ring_region_share(row + c.capacity, c.capacity, c.shares, 3), vyr__ring_region_share(row, c.capacity, c.shares, 3));
        }
        for (uint32_t s = 0; s < c.shares; s++) {
            if (c.capacity >= c.shares) {
                EXPECT_NEAR((double)rows[s], (double)c.capacity / c.shares, 1.0) << "share " << s;
            }
        }
        for (uint32_t turn = 0; turn < c.shares; turn++) EXPECT_EQ(vyr__ring_region_share(0, c.capacity, c.shares, turn), turn);
    }
    EXPECT_EQ(vyr__ring_region_share(5, 0, 4, 2), 0u) << "an empty ring";
}

TEST(WorkPhaseRegions, ShareCountsFollowTheWorkAndTheThreads) {
    struct Case {
        uint64_t work, min_work;
        uint32_t jobs, workers, expected;
    };
    const Case cases[] = {
        {100000, 8192, 30, 7, 8},  // enough for every thread
        {20000, 8192, 30, 7, 2},   // two threads' worth
        {5000, 8192, 30, 7, 1},    // too little to share
        {100000, 8192, 3, 7, 3},   // no more shares than jobs
        {100000, 8192, 30, 0, 1},  // no workers
        {0, 0, 5, 7, 5},           // a share per job
        {0, 0, 1, 7, 1},           // a single job
        {1u << 30, 1, 1000, 200, VYR_MAX_PHASE_SHARES},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__phase_share_count(c.work, c.min_work, c.jobs, c.workers), c.expected)
            << c.work << " work, " << c.min_work << " a thread, " << c.jobs << " jobs, " << c.workers << " workers";
    }
}

} // namespace
