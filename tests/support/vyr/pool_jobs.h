// Jobs for tests of the worker pool: a record each job fills (runs, thread, MXCSR) and a gate that
// parks workers inside a job until it opens.
#pragma once

#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"
#include "vyrelight.h"

namespace test_kit {

constexpr uint32_t kDefaultMxcsr = 0x1F80; // all exceptions masked, round to nearest, no FTZ/DAZ

// Holds workers inside a job until opened, or (with `opens_on`) until that flag is raised.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<uint32_t> entered{0};
    const uint8_t* opens_on = nullptr;
};

inline void GateJob(vyr_work_queue_s*, void* data) {
    Gate* gate = (Gate*)data;
    gate->entered.fetch_add(1);
    while (!gate->open.load(std::memory_order_acquire) &&
           !(gate->opens_on && __atomic_load_n(gate->opens_on, __ATOMIC_ACQUIRE)))
        usleep(100);
}

// Parks `workers` workers in gate jobs of `queue`. A worker woken before a job is published finds
// nothing and waits again, so a job that nobody picks up is followed by another one; the extra
// gate jobs stay pending in `queue` until the producer completes it.
inline void BlockWorkers(Gate* gate, vyr_work_queue_s* queue, uint32_t workers) {
    while (gate->entered.load() < workers) {
        uint32_t before = gate->entered.load();
        vyr__add_work_queue_entry(queue, gate, GateJob);
        test_kit::WaitFor([&] { return gate->entered.load() > before; }, 100);
    }
    ASSERT_EQ(gate->entered.load(), workers);
}

// One job: a slot of its own (run twice or never shows), the thread that ran it, and its MXCSR.
struct JobRecord {
    uint32_t runs;
    uint32_t mxcsr;
    uint64_t thread;
};

inline void RecordJob(vyr_work_queue_s*, void* data) {
    JobRecord* record = (JobRecord*)data;
    record->runs++;
    record->mxcsr = _mm_getcsr();
    record->thread = vyr__current_thread_id();
}

} // namespace test_kit
