// Device queues without a GPU: the family records and kind lists built from made-up families,
// lending queues from many threads, context queue records, a waiting lender that must not block the
// one holding the queue, and the graph-named records with their once-per-frame pool reset.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "context/context.h"
#include "device/device.h"
#include "device/queues.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "vesk/vesk.h"

using test_kit::mock_context;
using test_kit::test_device;
using test_kit::stdout_of;

namespace {

// This matches the "within 20 ms" expected in the report of the waiter that gives up, so the two
// must change together.
constexpr uint64_t kShortLimit = 20000; // µs

// A mock device whose queues come from the given families; they are freed at the end.
struct queue_device : test_device {
    // Each description is a mask of queue kinds followed by a number of queues, and its place in
    // the vector is the family index. The base class is constructed first, so the mock device
    // already exists when the families are added.
    explicit queue_device(std::vector<vesk_queue_family_description_t> families) : test_device(test_kit::mock()) {
        EXPECT_EQ(vesk__create_queue_families(device, families.data(), (uint32_t)families.size()), 1);
    }
    // A derived destructor runs before its base's, so the families are freed while the device that
    // owns them is still alive.
    ~queue_device() { vesk__free_queue_families(device); }
    vesk_queue_family_t* family(uint32_t index) { return vesk__queue_family(device, index); }
};

TEST(QueueLending, FamiliesAndKindLists) {
    // Families 0 (graphics, compute, transfer), 1 (transfer), 2 (compute, transfer), 3 (sparse only).
    queue_device d({{0x7, 1}, {0x4, 2}, {0x6, 3}, {0x8, 1}});
    vesk_device_queues_t* queues = &d.device->queues;
    ASSERT_NE(d.family(0), nullptr);
    EXPECT_EQ(d.family(3), nullptr) << "a family with none of the three kinds is not used";
    EXPECT_EQ(d.family(2)->kinds, 6u);
    EXPECT_EQ(d.family(2)->queue_count, 3u);
    EXPECT_EQ(d.family(2)->available, 3);
    EXPECT_EQ(vesk__vec_count(queues->lists), 3u);
    // A later family replaces an earlier one for every kind they share.
    EXPECT_EQ(queues->kinds[vesk_queue_kind_graphics]->families[0], d.family(0));
    // Compute is offered by families 0 and 2, and transfer by 0, 1 and 2. The last one listed
    // wins, so both kinds lead to family 2, while graphics is offered by family 0 alone and stays
    // there.
    EXPECT_EQ(queues->kinds[vesk_queue_kind_compute]->families[0], d.family(2));
    EXPECT_EQ(queues->kinds[vesk_queue_kind_transfer]->families[0], d.family(2));
    EXPECT_EQ(queues->kinds[7]->families[0], d.family(0));
    EXPECT_EQ(queues->kinds[6]->families[0], d.family(2));
    // The index is a mask of kinds that must match a family exactly, apart from the single kinds.
    // Family 0 can do both graphics and compute, but its mask is 7, so entry 3 remains empty.
    EXPECT_EQ(queues->kinds[3], nullptr);
    // This key is Vulkan's value for an ignored queue family, which is not a real index but can
    // still appear where a family's name is looked up.
    EXPECT_STREQ((const char*)vesk__map_get(&queues->family_names, 0xFFFFFFFF), "Ignored");
    const vesk_queue_t* queue = &d.family(2)->queues[1];
    EXPECT_EQ(queue->magic, 0x174E57u);
    EXPECT_EQ(queue->timeline.header, 0x184E57u);
    EXPECT_EQ(queue->queue_index, 1u);
    EXPECT_EQ(queue->family_index, 2u);
    EXPECT_EQ(queue->family, d.family(2));
    EXPECT_EQ(queue->device, d.device);
}

TEST(QueueLending, TakingNeverBlocksAndGivingBackIsHarmlessToRepeat) {
    // One family serves all three kinds, so the graphics, compute and transfer requests below draw
    // on the same two queues and the same available count.
    queue_device d({{0x7, 2}});
    vesk_queue_t* first = vesk__acquire_queue(d.device, vesk_queue_kind_graphics);
    vesk_queue_t* second = vesk__acquire_queue(d.device, vesk_queue_kind_compute);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->queue_index, 1u) << "the scan starts at the last queue";
    EXPECT_EQ(second->queue_index, 0u);
    EXPECT_EQ(vesk__acquire_queue(d.device, vesk_queue_kind_transfer), nullptr) << "all taken: null at once";
    EXPECT_EQ(vesk__acquire_queue(d.device, 3), nullptr) << "no family of that exact mask";
    vesk__release_queue(first);
    vesk__release_queue(first);
    // One of the two queues is still out, so the count must be 1. If the repeated call raised it
    // again it would read 2 and promise a queue that is not there.
    EXPECT_EQ(d.family(0)->available, 1) << "a second give-back changes nothing";
    EXPECT_EQ(vesk__acquire_queue(d.device, vesk_queue_kind_graphics), first);
    vesk__release_queue(first);
    vesk__release_queue(second);
    vesk__release_queue(nullptr);
    EXPECT_EQ(d.family(0)->available, 2);
}

TEST(QueueLending, ManyThreadsNeverShareAQueue) {
    queue_device d({{0x7, 2}, {0x4, 1}});
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // There is one counter per queue of family 0. The second family offers transfer only, so a
    // graphics request cannot return its queue and an index stays within 0 and 1.
    std::atomic<int> holders[2] = {};
    std::atomic<int> shared{0};
    // The threads spin on this flag until all of them have been started, so that they compete for
    // the queues from the first round.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // Odd threads wait for up to ten seconds and even threads try once and skip the
                // round on null, so both ways of taking a queue run against each other.
                vesk_queue_t* queue = (t % 2) ? vesk__wait_for_queue(d.device, vesk_queue_kind_graphics, 10000000)
                                              : vesk__acquire_queue(d.device, vesk_queue_kind_graphics);
                if (!queue) continue;
                // fetch_add returns the value from before the addition. Anything but 0 means that
                // another thread is holding the same queue at this moment.
                if (holders[queue->queue_index].fetch_add(1) != 0) shared++;
                int32_t available = __atomic_load_n(&d.family(0)->available, __ATOMIC_ACQUIRE);
                if (available < 0 || available > 2) shared++;
                // The counter must drop before the queue is given back. In the other order the
                // next thread could take the queue and still see this thread's mark, a false
                // alarm.
                holders[queue->queue_index].fetch_sub(1);
                vesk__release_queue(queue);
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(d.family(0)->available, 2);
    EXPECT_EQ(d.family(0)->queues[0].in_use + d.family(0)->queues[1].in_use, 0u);
}

TEST(QueueLending, AContextQueueReportsWhenItsDeviceQueueChanged) {
    queue_device d({{0x7, 2}});
    mock_context c(d);
    vesk_context_queue_t record = {};
    record.family = d.family(0);
    // A record that has not had a queue yet has nothing to be ordered against, so its first queue
    // counts as the same.
    EXPECT_EQ(vesk__acquire_context_queue(c.context, &record, 0), vesk_context_queue_same) << "the first one";
    ASSERT_NE(record.device_queue, nullptr);
    EXPECT_EQ(record.device_queue->queue_index, 0u) << "scans upwards from the last one taken";
    // vesk__release_context_queues goes through the records the context knows, so the local record
    // has to be entered there to be given back.
    c.context->queues[0] = &record;
    vesk__release_context_queues(c.context);
    EXPECT_EQ(record.device_queue, nullptr);
    vesk__release_context_queues(c.context);
    EXPECT_EQ(d.family(0)->available, 2);

    // The record's pointer was cleared by the release, yet it still knows which queue it used last
    // and gets queue 0 back when that is free.
    EXPECT_EQ(vesk__acquire_context_queue(c.context, &record, 0), vesk_context_queue_same) << "the same queue again";
    vesk__release_context_queues(c.context);
    // Someone else holds queue 0: the record gets queue 1, which it must order against queue 0.
    vesk_queue_t* other_one = vesk__acquire_queue(d.device, vesk_queue_kind_graphics);
    // Plain lending scans from the last queue down, so the first call took queue 1 and this one
    // takes queue 0. Giving queue 1 back then leaves it as the only choice for the record.
    vesk_queue_t* other_zero = vesk__acquire_queue(d.device, vesk_queue_kind_graphics);
    vesk__release_queue(other_one);
    EXPECT_EQ(vesk__acquire_context_queue(c.context, &record, 0), vesk_context_queue_changed);
    EXPECT_EQ(record.device_queue->queue_index, 1u);
    vesk__release_context_queues(c.context);
    vesk__release_queue(other_zero);
}

TEST(QueueLending, AWaitingLenderDoesNotDeadlockTheOneHoldingTheOnlyQueue) {
    queue_device d({{0x7, 1}});
    test_kit::watchdog guard(20, "the waiting lender and the holder");
    mock_context c(d);
    vesk_context_queue_t frame = {}, other = {};
    // Both records draw on the same family with its single queue, so they cannot both hold one.
    frame.family = d.family(0);
    other.family = d.family(0);

    // The holder asking again for the queue it holds fails at once, with a message, instead of waiting forever.
    ASSERT_EQ(vesk__acquire_context_queue(c.context, &frame, 0), vesk_context_queue_same);
    std::string console = stdout_of([&] {
        EXPECT_EQ(vesk__acquire_context_queue(c.context, &other, 0), vesk_context_queue_unavailable);
        // The wait is given the full limit and must still return at once: the only thread that
        // could give the queue back is the one that would be sleeping.
        EXPECT_EQ(vesk__wait_for_queue(d.device, vesk_queue_kind_graphics, VESK_QUEUE_WAIT_LIMIT_MICROSECONDS), nullptr);
    });
    EXPECT_NE(console.find("asked for by the thread that holds every queue of it"), std::string::npos) << console;
    EXPECT_NE(console.find("waiting would never end"), std::string::npos) << console;

    // Another thread waits for it; the holder goes on working and gives it back; the waiter gets it.
    std::atomic<bool> waiting{false}, holder_done{false};
    // The start value differs from both results of the waiter, so a thread that did not store one
    // is noticed.
    int32_t waiter_result = -2;
    std::thread waiter([&] {
        waiting = true;
        vesk_queue_t* queue = vesk__wait_for_queue(d.device, vesk_queue_kind_graphics, VESK_QUEUE_WAIT_LIMIT_MICROSECONDS);
        // The flag is set before the queue is given back, so a waiter that got the queue too early
        // reads it as false and reports -1.
        waiter_result = queue && holder_done ? 0 : -1;
        vesk__release_queue(queue);
    });
    while (!waiting) std::this_thread::yield();
    // The flag waiting is raised just before the call, not inside it, so this pause gives the
    // other thread time to actually be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    holder_done = true;
    vesk__release_queue(frame.device_queue);
    // vesk__release_queue is given just the queue, unlike vesk__release_context_queues, so the
    // record's own pointer has to be cleared here.
    frame.device_queue = nullptr;
    waiter.join();
    EXPECT_EQ(waiter_result, 0);

    // A waiter past its limit gives up with a report.
    ASSERT_EQ(vesk__acquire_context_queue(c.context, &frame, 0), vesk_context_queue_same);
    // The request comes from a second thread because the holder itself would be refused at once,
    // with the other message. The main thread keeps the queue until after the join, so the wait
    // has to run out.
    std::thread late([&] {
        console = stdout_of([&] { waiter_result = vesk__acquire_context_queue_within(c.context, &other, 0, kShortLimit); });
    });
    late.join();
    EXPECT_EQ(waiter_result, vesk_context_queue_unavailable);
    EXPECT_NE(console.find("no queue of family 0 became free within 20 ms"), std::string::npos) << console;
    vesk__release_queue(frame.device_queue);
    EXPECT_EQ(d.family(0)->available, 1);
}

TEST(QueueLending, GraphQueuesAreMadeOnceAndResetOncePerFrame) {
    test_kit::mock_reset();
    queue_device d({{0x7, 1}, {0x4, 1}});
    mock_context c(d);
    vesk_context_queue_t graphics = {}, transfer = {};
    graphics.family = d.family(0);
    transfer.family = d.family(1);
    c.context->queues[0] = &graphics;
    c.context->queues[2] = &transfer;
    // Kind indices are 0 for graphics, 1 for compute and 2 for transfer, and each entry names the
    // default record to use. Entry 1 is left untouched and leads to record 0.
    c.context->kind_index[2] = 2; // compute falls back to the graphics record (kind index 0)
    c.context->frame_update_mark = 5;

    vesk_context_queue_t* main = vesk__get_frame_graph_queue(c.context, "main", 0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->family, d.family(0));
    EXPECT_EQ(main->reset_mark, 5u);
    EXPECT_EQ(vesk__get_frame_graph_queue(c.context, "main", 0), main);
    // The hash covers the four letters without the terminating zero. Each kind index has a map of
    // its own, so the same name can exist once per kind.
    EXPECT_EQ(vesk__map_get(&c.context->graph_queues[0], vesk_Hash("main", 4, VESK_HASH_SEED)), main) << "keyed by the name's hash";
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_reset_queue_command_pool), 0u) << "made this frame: no reset";
    EXPECT_EQ(vesk__get_frame_graph_queue(c.context, "main", 1)->family, d.family(0)) << "compute falls back to graphics";
    EXPECT_EQ(vesk__get_frame_graph_queue(c.context, "upload", 2)->family, d.family(1));
    EXPECT_NE(vesk__get_frame_graph_queue(c.context, "other", 0), main);
    // The four records are "main" for graphics, "main" for compute, "upload" and "other". The
    // repeated lookup of "main" added none, and compute has its own record even though it shares
    // the graphics family.
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_new_context_queue_backend), 4u);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_initialise_context_queue_backend), 4u);

    // A used command buffer is imitated here so that the reset can be seen: the next lookup with a
    // newer frame mark must bring this back to 0.
    main->next_command_buffer = 3;
    c.context->frame_update_mark = 6;
    EXPECT_EQ(vesk__get_frame_graph_queue(c.context, "main", 0), main);
    EXPECT_EQ(vesk__get_frame_graph_queue(c.context, "main", 0), main);
    // The first lookup after the mark moved from 5 to 6 resets the pool and stores 6 in the
    // record. The second finds the marks equal and leaves alone any commands recorded since.
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_reset_queue_command_pool), 1u) << "once per frame";
    EXPECT_EQ(main->next_command_buffer, 0u);
    EXPECT_EQ(main->reset_mark, 6u);

    // The named records' device queues are given back with the defaults'.
    ASSERT_EQ(vesk__acquire_context_queue(c.context, main, 0), vesk_context_queue_same);
    vesk__release_context_queues(c.context);
    EXPECT_EQ(main->device_queue, nullptr);
    EXPECT_EQ(d.family(0)->available, 1);

    // Each of the four records is cleaned up through the backend once, and the map is left without
    // entries that could lead to a freed record.
    vesk__free_frame_graph_queues(c.context);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_cleanup_context_queue_backend), 4u);
    EXPECT_EQ(vesk__vec_count(c.context->graph_queues[0].entries), 0u);
}

} // namespace
