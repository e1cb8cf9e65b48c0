// Work queues and the worker pool: exact job accounting under contention, the full-ring and
// full-stack rules, FTZ/DAZ for every job, stopping, and freeing a queue's owner while stale
// tokens of it are still on the pool's stack.

#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/pool_jobs.h"
#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace {

constexpr uint32_t kBatches[] = {1, 7, 64, 127, 128, 500, 3000};

class WorkQueueTest : public ::testing::Test {
protected:
    void TearDown() override { vyr_EndVyrelight(); }

    // A context with exactly `workers` workers, whatever the machine's processor count.
    vyr_storage_s* Start(uint32_t workers) {
        vyr_storage_s* context = vyr_InitialiseVyrelightMemory(16u << 20, nullptr);
        EXPECT_NE(context, nullptr);
        context->requested_worker_count = workers;
        vyr_ResumeVyrelight();
        EXPECT_EQ(context->worker_count, workers);
        return context;
    }
};

// A queue on the stack of a test. Tokens of a finished batch may still sit on the pool's stack, so
// the queue is purged before its memory goes away, like any owner does.
struct ScopedQueue : vyr_work_queue_s {
    ScopedQueue() : vyr_work_queue_s{} {}
    ~ScopedQueue() { vyr__purge_work_queue(this); }
};

uint32_t PendingTokens(vyr_storage_s* context, const vyr_work_queue_s* of = nullptr) {
    vyr_worker_pool_s* pool = &context->work_pool;
    vyr__sync_lock(&pool->sync);
    uint32_t count = 0;
    for (uint32_t i = 0; i < pool->pending_count; i++) count += (!of || pool->pending[i] == of);
    vyr__sync_unlock(&pool->sync);
    return count;
}

uint32_t Load(const uint32_t* value) {
    return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}

uint32_t PendingJobs(vyr_work_queue_s* queue) {
    return Load(&queue->next_write_index) - Load(&queue->next_read_index);
}

using test_kit::WaitFor;
using test_kit::Gate;
using test_kit::GateJob;
using test_kit::BlockWorkers;
using test_kit::JobRecord;
using test_kit::RecordJob;
using test_kit::kDefaultMxcsr;

// ------------------------------------------------------------------------------------------------

TEST_F(WorkQueueTest, WithoutWorkersAJobRunsBeforeTheAddReturnsAndTheCountersStayZero) {
    // Both without any context and with a context that has no workers.
    for (bool with_context : {false, true}) {
        SCOPED_TRACE(with_context);
        if (with_context) Start(0);
        vyr_work_queue_s queue = {};
        JobRecord record = {};
        _mm_setcsr(kDefaultMxcsr);
        vyr__add_work_queue_entry(&queue, &record, RecordJob);
        EXPECT_EQ(_mm_getcsr(), kDefaultMxcsr);
        EXPECT_EQ(record.runs, 1u);
        EXPECT_EQ(record.mxcsr & VYR_MXCSR_FTZ_DAZ, VYR_MXCSR_FTZ_DAZ);
        EXPECT_EQ(record.thread, vyr__current_thread_id());
        EXPECT_EQ(queue.completion_goal, 0u);
        EXPECT_EQ(queue.completion_count, 0u);
        EXPECT_EQ(queue.next_read_index, 0u);
        EXPECT_EQ(queue.next_write_index, 0u);
        EXPECT_TRUE(vyr__work_queue_done(&queue));
        vyr__complete_work_queue(&queue); // returns at once
    }
}

// Several producers, each with its own queue, push 10^6 jobs through the pool in batches of
// varied sizes. Every job owns a plain slot: the producer reads it after completing, so a lost
// release/acquire edge is a data race under TSan, and a job run twice or never is counted.
TEST_F(WorkQueueTest, AMillionJobsFromSeveralProducersRunExactlyOnce) {
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kJobsPerProducer = 250000;
    Start(4);

    struct Producer {
        vyr_work_queue_s queue;
        std::vector<JobRecord> records;
        uint64_t thread;
        uint32_t mxcsr_after;
        uint32_t not_done_after_complete;
    };
    std::vector<Producer> producers(kProducers);
    std::vector<std::thread> threads;
    for (Producer& producer : producers) {
        producer.queue = {};
        producer.records.assign(kJobsPerProducer, JobRecord{});
        threads.emplace_back([&producer] {
            _mm_setcsr(kDefaultMxcsr);
            producer.thread = vyr__current_thread_id();
            uint32_t next = 0;
            for (uint32_t batch = 0; next < kJobsPerProducer; batch++) {
                uint32_t size = kBatches[batch % (sizeof(kBatches) / sizeof(kBatches[0]))];
                for (uint32_t i = 0; i < size && next < kJobsPerProducer; i++, next++)
                    vyr__add_work_queue_entry(&producer.queue, &producer.records[next], RecordJob);
                vyr__complete_work_queue(&producer.queue);
                producer.not_done_after_complete += !vyr__work_queue_done(&producer.queue) ||
                                                    Load(&producer.queue.completion_goal) != 0 ||
                                                    PendingJobs(&producer.queue) != 0;
            }
            producer.mxcsr_after = _mm_getcsr();
            vyr__purge_work_queue(&producer.queue);
        });
    }
    for (std::thread& thread : threads) thread.join();

    uint64_t total = 0, by_workers = 0, wrong_runs = 0, without_bits = 0;
    for (const Producer& producer : producers) {
        EXPECT_EQ(producer.mxcsr_after, kDefaultMxcsr);
        EXPECT_EQ(producer.not_done_after_complete, 0u);
        for (const JobRecord& record : producer.records) {
            total += record.runs;
            wrong_runs += record.runs != 1;
            without_bits += (record.mxcsr & VYR_MXCSR_FTZ_DAZ) != VYR_MXCSR_FTZ_DAZ;
            by_workers += record.thread != producer.thread;
        }
    }
    EXPECT_EQ(total, uint64_t(kProducers) * kJobsPerProducer);
    EXPECT_EQ(wrong_runs, 0u);
    EXPECT_EQ(without_bits, 0u); // on workers and on the producers alike
    EXPECT_GT(by_workers, 0u);
    EXPECT_LT(by_workers, total);
}

// With every worker parked, the ring fills at 127 pending jobs and the producer must run jobs
// itself to add more. A helper keeps removing the queue's tokens so the token stack (64) never
// stops the producer first.
TEST_F(WorkQueueTest, AProducerRunsPendingJobsItselfWhenTheRingIsFull) {
    constexpr uint32_t kWorkers = 2;
    constexpr uint32_t kJobs = 200;
    Start(kWorkers);
    Gate gate;
    ScopedQueue gate_queue;
    BlockWorkers(&gate, &gate_queue, kWorkers);

    ScopedQueue queue;
    std::vector<JobRecord> records(kJobs, JobRecord{});
    std::atomic<bool> adding{true};
    std::thread token_remover([&] {
        while (adding.load()) {
            vyr__purge_work_queue(&queue);
            sched_yield();
        }
    });
    for (JobRecord& record : records) vyr__add_work_queue_entry(&queue, &record, RecordJob);
    adding.store(false);
    token_remover.join();

    const uint64_t self = vyr__current_thread_id();
    uint32_t run_by_producer = 0;
    for (const JobRecord& record : records) run_by_producer += record.runs == 1 && record.thread == self;
    EXPECT_EQ(run_by_producer, kJobs - (VYR_WORK_QUEUE_SIZE - 1));
    EXPECT_EQ(PendingJobs(&queue), VYR_WORK_QUEUE_SIZE - 1);
    EXPECT_EQ(Load(&queue.completion_goal), kJobs);

    gate.open.store(true);
    vyr__complete_work_queue(&gate_queue);
    vyr__complete_work_queue(&queue);
    for (const JobRecord& record : records) EXPECT_EQ(record.runs, 1u);
}

// With 64 tokens on the stack and every worker busy, the next add waits until a worker takes one.
TEST_F(WorkQueueTest, TheSixtyFifthTokenWaitsUntilAWorkerTakesOne) {
    constexpr uint32_t kWorkers = 2;
    vyr_storage_s* context = Start(kWorkers);
    Gate gate;
    ScopedQueue gate_queue;
    BlockWorkers(&gate, &gate_queue, kWorkers);

    const uint32_t free_slots = VYR_MAX_PENDING_QUEUES - PendingTokens(context);
    const uint32_t jobs = free_slots + 1;
    ScopedQueue queue;
    std::vector<JobRecord> records(jobs, JobRecord{});
    std::atomic<uint32_t> added{0};
    std::thread producer([&] {
        for (JobRecord& record : records) {
            vyr__add_work_queue_entry(&queue, &record, RecordJob);
            added.fetch_add(1);
        }
        vyr__complete_work_queue(&queue);
    });
    ASSERT_TRUE(WaitFor([&] { return added.load() == free_slots; }));
    usleep(50 * 1000);
    EXPECT_EQ(added.load(), free_slots); // still inside the last add
    EXPECT_EQ(PendingTokens(context), (uint32_t)VYR_MAX_PENDING_QUEUES);

    gate.open.store(true);
    producer.join();
    EXPECT_EQ(added.load(), jobs);
    vyr__complete_work_queue(&gate_queue);
    for (const JobRecord& record : records) EXPECT_EQ(record.runs, 1u);
}

// The stale-token case: a producer finishes its batch alone while every worker is busy, so its
// tokens are still on the stack when the queue's owner is freed. Purging first means no worker
// touches the freed owner afterwards (AddressSanitizer reports any touch) and no job runs twice.
TEST_F(WorkQueueTest, NoWorkerTouchesAQueueOwnerFreedAfterItsProducerFinishedAlone) {
    constexpr uint32_t kWorkers = 3;
    vyr_storage_s* context = Start(kWorkers);
    Gate gate;
    ScopedQueue gate_queue;
    BlockWorkers(&gate, &gate_queue, kWorkers);

    struct Owner {
        uint32_t id;
        vyr_work_queue_s queue;
    };
    static std::atomic<uint32_t> runs;
    static std::atomic<bool> freed;
    runs = 0;
    freed = false;
    auto job = [](vyr_work_queue_s* queue, void* data) {
        if (freed.load()) ADD_FAILURE() << "a job of a freed owner ran";
        runs.fetch_add(1);
    };

    Owner* owner = (Owner*)calloc(1, sizeof(Owner));
    const uint32_t jobs = VYR_MAX_PENDING_QUEUES - PendingTokens(context) - 4;
    for (uint32_t i = 0; i < jobs; i++) vyr__add_work_queue_entry(&owner->queue, nullptr, job);
    vyr__complete_work_queue(&owner->queue);
    EXPECT_EQ(runs.load(), jobs);
    EXPECT_EQ(PendingTokens(context, &owner->queue), jobs); // the stale tokens

    vyr__purge_work_queue(&owner->queue);
    EXPECT_EQ(PendingTokens(context, &owner->queue), 0u);
    free(owner);
    freed = true;

    // The workers take every token left before they are stopped and joined.
    gate.open.store(true);
    EXPECT_TRUE(WaitFor([&] { return PendingTokens(context) == 0; }));
    vyr__complete_work_queue(&gate_queue);
    vyr_SuspendVyrelight();
    EXPECT_EQ(runs.load(), jobs);
}

// A worker that popped a token of the queue is waited out: purging returns only after it has
// finished its job and let go of the queue.
TEST_F(WorkQueueTest, PurgingWaitsForAWorkerStillRunningAJobOfTheQueue) {
    Start(1);
    Gate gate;
    ScopedQueue queue;
    BlockWorkers(&gate, &queue, 1);

    std::atomic<bool> purged{false};
    std::thread purger([&] {
        vyr__purge_work_queue(&queue);
        purged.store(true);
    });
    usleep(30 * 1000);
    EXPECT_FALSE(purged.load());
    gate.open.store(true);
    purger.join();
    EXPECT_TRUE(purged.load());
    vyr__complete_work_queue(&queue);
}

TEST_F(WorkQueueTest, SuspendJoinsEveryWorkerAndASecondSuspendDoesNothing) {
    vyr_SuspendVyrelight(); // no context: nothing happens
    std::thread([] {}).join();
    const uint32_t tasks_before = test_kit::TaskCount();
    vyr_storage_s* context = Start(3);
    EXPECT_EQ(test_kit::TaskCount(), tasks_before + 3);
    EXPECT_EQ(context->threads_stopped, 0);

    for (int round = 0; round < 2; round++) {
        vyr_SuspendVyrelight();
        EXPECT_EQ(context->worker_count, 0u);
        EXPECT_EQ(context->threads_stopped, 1);
        EXPECT_TRUE(WaitFor([&] { return test_kit::TaskCount() == tasks_before; }));
        for (pthread_t handle : context->worker_threads) EXPECT_EQ(handle, (pthread_t)0);
    }

    // Stopped, jobs run inline; started again, workers take them.
    ScopedQueue queue;
    JobRecord record = {};
    vyr__add_work_queue_entry(&queue, &record, RecordJob);
    EXPECT_EQ(record.runs, 1u);
    vyr_ResumeVyrelight();
    EXPECT_EQ(context->worker_count, 3u);
    std::vector<JobRecord> records(1000, JobRecord{});
    for (JobRecord& r : records) vyr__add_work_queue_entry(&queue, &r, RecordJob);
    vyr__complete_work_queue(&queue);
    for (const JobRecord& r : records) EXPECT_EQ(r.runs, 1u);
}

// The workers carry the name "vyr worker", by which the system's thread list and a profiler tell
// them from the host's threads (the editor's benchmarks count their CPU by it).
TEST_F(WorkQueueTest, WorkersAreNamed) {
    vyr_storage_s* context = Start(3);
    for (uint32_t i = 0; i < context->worker_count; i++) {
        char name[16] = {};
        ASSERT_EQ(pthread_getname_np(context->worker_threads[i], name, sizeof name), 0);
        EXPECT_STREQ(name, "vyr worker");
    }
}

// Stopping while the token stack is full of tokens of finished batches, with every worker in a
// job that ends the moment the quit flag rises: the workers then end without taking a token, and
// a wake-up job waiting for a free slot would wait forever.
TEST_F(WorkQueueTest, StoppingWithAFullTokenStackAndBusyWorkersDoesNotHang) {
    constexpr uint32_t kWorkers = 3;
    vyr_storage_s* context = Start(kWorkers);
    Gate gate;
    gate.opens_on = &context->work_pool.quit;
    ScopedQueue gate_queue;
    BlockWorkers(&gate, &gate_queue, kWorkers);

    ScopedQueue queue;
    std::atomic<uint32_t> runs{0};
    const uint32_t jobs = VYR_MAX_PENDING_QUEUES - PendingTokens(context);
    for (uint32_t i = 0; i < jobs; i++)
        vyr__add_work_queue_entry(&queue, &runs, [](vyr_work_queue_s*, void* data) { ((std::atomic<uint32_t>*)data)->fetch_add(1); });
    vyr__complete_work_queue(&queue);
    ASSERT_EQ(PendingTokens(context), (uint32_t)VYR_MAX_PENDING_QUEUES);

    std::atomic<bool> stopped{false};
    std::thread watchdog([&] {
        if (!WaitFor([&] { return stopped.load(); }, 30000)) {
            fprintf(stderr, "vyr_SuspendVyrelight did not return\n");
            _exit(1);
        }
    });
    vyr_SuspendVyrelight();
    stopped.store(true);
    watchdog.join();
    EXPECT_EQ(context->worker_count, 0u);
    EXPECT_EQ(runs.load(), jobs);
    vyr__complete_work_queue(&gate_queue); // the extra gate jobs, now run inline
}

TEST(WorkQueueHelpers, ProcessorCountsAndThreadHelpers) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    ASSERT_GT(online, 0);
    EXPECT_EQ(vyr_HardwareConcurrency(), (uint32_t)online);
    EXPECT_EQ(vyr_HardwareConcurrencySafe(), (uint32_t)online);
    EXPECT_EQ(vyr_GetDefaultThreadCount(), (uint32_t)(online > 2 ? online : 2) - 1);

    pthread_t none = 0;
    vyr__join_thread(&none); // a zero handle is ignored
    EXPECT_EQ(none, (pthread_t)0);

    auto start = std::chrono::steady_clock::now();
    vyr__thread_sleep_ms(1005);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1005));
}

} // namespace
