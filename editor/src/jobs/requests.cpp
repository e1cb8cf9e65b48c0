// Requests from background threads: work on the library's GPU data, its shapes and the library
// itself that only the main thread may do. A thread posts a code into the one request word; the
// main thread serves it at the start of an interface frame and stores 0 (app/requests.cpp).
//
// Posting is a compare-and-swap from 0, so a second poster never overwrites a pending request (the
// main thread would otherwise serve the wrong code and the first poster would free data that is
// still in use): a main-thread poster is refused and does nothing, a background poster waits for the
// word to be free. Waiting sleeps between looks, so a thread that waits for a minimised window's
// next frame costs no CPU. The codes that free GPU images (new library, load, import reset) are
// served only once two frames have been rendered since they were posted; the main thread sets the
// frame counter back to 0 whenever it serves, so a new post always starts counting from 0.
#include "jobs/jobs.h"

#include <immintrin.h>
#include <time.h>

#include <thread>

#include "platform/wake.h"

namespace vyr_editor {

constexpr int kWaitSpins = 64;          // pauses before the waiter starts to yield
constexpr int kWaitYields = 16;         // yields before it starts to sleep
constexpr long kWaitSleepNs = 1000000;  // then it looks once per millisecond

// Codes that free the library's GPU images and wait for frames in flight to finish.
static bool waits_for_frames(uint32_t code) {
    return code == vyrRequest_NewLibrary || code == vyrRequest_LoadLibrary || code == vyrRequest_ResetImportLibrary;
}

bool PostRequest(Jobs* jobs, uint32_t code) {
    if (waits_for_frames(code)) jobs->request_counter.exchange(0);
    uint32_t expected = vyrRequest_None;
    if (!jobs->request_code.compare_exchange_strong(expected, code, std::memory_order_seq_cst)) return false;
    WakeMainLoop();
    return true;
}

// The main thread's posters: while a file operation runs, its thread may read the open library
// (the new library would free it under that thread), so the New command waits for it to end.
bool RequestNewLibrary(Jobs* jobs) {
    return !jobs->file_op_pending && !jobs->library_loading.load() && PostRequest(jobs, vyrRequest_NewLibrary);
}
bool RequestLoadLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_LoadLibrary); }
bool RequestResetImportLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_ResetImportLibrary); }
bool RequestFinishLoadLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_FinishLoadLibrary); }
bool RequestFinishImportLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_FinishImportLibrary); }

// Waits until `done` holds, first spinning briefly, then yielding, then sleeping a millisecond at a time.
template <typename Done>
static void wait_until(Done done) {
    for (int i = 0; i < kWaitSpins; i++) {
        if (done()) return;
        _mm_pause();
    }
    for (int i = 0; i < kWaitYields; i++) {
        if (done()) return;
        std::this_thread::yield();
    }
    const timespec pause = {0, kWaitSleepNs};
    while (!done()) nanosleep(&pause, nullptr);
}

void WaitForRequest(Jobs* jobs) {
    wait_until([jobs] { return jobs->request_code.load() == vyrRequest_None; });
}

void WaitWhileRequest(Jobs* jobs, uint32_t code) {
    wait_until([jobs, code] { return jobs->request_code.load() != code; });
}

void PostRequestAndWait(Jobs* jobs, uint32_t code) {
    while (!PostRequest(jobs, code)) WaitForRequest(jobs);
    WaitForRequest(jobs);
}

void UpdateRequestCounts(Jobs* jobs) {
    if (jobs->request_code.load() != vyrRequest_None) jobs->request_counter.fetch_add(1);
}

bool LibraryWorkHeldOff(const Jobs& jobs) { return jobs.request_code.load() != vyrRequest_None || jobs.library_loading.load(); }

} // namespace vyr_editor
