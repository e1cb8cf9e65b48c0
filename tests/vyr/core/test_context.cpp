// Library context and host memory: the context built inside the first host allocation, refused
// host records and first allocations, pool growth with its notice and its 32-pool limit, the memory
// report and leak report texts, and the hand-back of every host pool at release.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/vyr/allocator_check.h"
#include "vyrelight.h"

namespace {

// A host allocator that counts its calls, can refuse, and checks what it is given back.
struct fake_host {
    // One served request, kept with the size as asked, so that deallocate can compare it with the
    // size it is handed.
    struct allocation {
        void* pointer;
        size_t size;
    };
    int allocations = 0;
    int deallocations = 0;
    // The limit counts served requests from the start of the test. Setting it to the current value
    // of allocations refuses the very next request, and any negative value turns refusal off.
    int refuse_after = -1; // refuse every request once this many have been served
    // Set by allocate as well as deallocate: a request with an alignment other than 16 raises it
    // too.
    bool bad_deallocation = false;
    // Kept in the order of allocation, so live[0] is the first allocation for as long as that is
    // held and live[1] is the first pool added after it.
    std::vector<allocation> live;
    std::vector<void*> returned; // in the order given back

    // A refusal is not counted in allocations and leaves no entry in live, so a refused request
    // needs no matching deallocation.
    static void* allocate(void* user_data, size_t size, size_t alignment) {
        fake_host* host = (fake_host*)user_data;
        if (alignment != 16) host->bad_deallocation = true;
        if (host->refuse_after >= 0 && host->allocations >= host->refuse_after) return nullptr;
        host->allocations++;
        // aligned_alloc wants a size that is a multiple of the alignment, so 100 becomes 112 here.
        // The list below still gets the size as asked, because that is the size the library must
        // hand back.
        void* pointer = aligned_alloc(16, (size + 15) & ~(size_t)15);
        host->live.push_back({pointer, size});
        return pointer;
    }
    // The pointer is looked up in live and its size and alignment are compared with the request. A
    // mismatch sets a flag instead of failing on the spot, and the fixture reads that flag after
    // the release.
    static void deallocate(void* user_data, void* pointer, size_t size, size_t alignment) {
        fake_host* host = (fake_host*)user_data;
        host->deallocations++;
        bool found = false;
        for (size_t i = 0; i < host->live.size(); ++i) {
            if (host->live[i].pointer == pointer) {
                if (host->live[i].size != size || alignment != 16) host->bad_deallocation = true;
                host->live.erase(host->live.begin() + i);
                found = true;
                break;
            }
        }
        // A pointer that is not in live was either not served by this host or has already been
        // given back.
        if (!found) host->bad_deallocation = true;
        host->returned.push_back(pointer);
        free(pointer);
    }
    // The record carries the address of this object as its user data, so the fake host must stay
    // where it is for as long as a context uses the record.
    vyr_host_allocator_s record() { return {this, allocate, deallocate}; }
};

// The full text, with its escape sequences and the space before the line break. Tests that compare
// with it also prove that nothing else was printed and that the notice came once.
std::string notice(size_t pool_size) {
    char text[160];
    snprintf(text, sizeof(text), "\33[0mVyrelight Notice: Ran out of memory, creating a new pool of size %zu. \n\33[0m", pool_size);
    return text;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
// The phrases searched for here cannot overlap themselves.
size_t count_of(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

// Every test starts without a context and releases the one it made.
class Context : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the counters start at zero every
    // time.
    fake_host host;
    vyr_host_allocator_s record;

    void SetUp() override {
        // The current context is a global. One left behind by an earlier test would be returned by
        // the next initialisation in place of a new one, so the test body is skipped in that case.
        ASSERT_EQ(vyrCurrentContext, nullptr);
        record = host.record();
    }
    void TearDown() override {
        // Some tests release the context themselves to read the closing text, which leaves the
        // global null, and a second release is skipped here. The host checks must follow the
        // release, since the first allocation is held until then.
        if (vyrCurrentContext) vyr__release_context_memory(false);
        EXPECT_TRUE(host.live.empty()) << "host memory not given back";
        EXPECT_FALSE(host.bad_deallocation);
    }
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. Callers
    // that dereference the result at once repeat the check or rely on this one being reported.
    vyr_storage_s* start(size_t size) {
        vyr_storage_s* context = vyr_InitialiseVyrelightMemory(size, &record);
        EXPECT_NE(context, nullptr);
        return context;
    }
};

TEST_F(Context, IsBuiltInsideTheFirstHostAllocation) {
    const size_t size = 16u << 20;
    vyr_storage_s* context = start(size);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(host.allocations, 1);
    EXPECT_EQ(vyrCurrentContext, context);
    EXPECT_EQ(vyr_GetContext(), context);
    // Read before the release, while the first allocation is still in the list.
    void* memory = host.live[0].pointer;
    EXPECT_EQ((void*)vyrGetAllocator(), memory) << "the allocator's control block opens the first allocation";
    EXPECT_EQ(context->allocator, vyrGetAllocator());
    EXPECT_EQ((uintptr_t)context % 16, 0u);
    EXPECT_GT((char*)context, (char*)memory);
    // Together with the line above, this puts the whole context, not just its first byte, within
    // the 16 MiB that the host handed out.
    EXPECT_LT((char*)context + sizeof(vyr_storage_s), (char*)memory + size);
    EXPECT_EQ(context->memory_pool_count, 1u);
    EXPECT_EQ(context->pools[0], vyr_GetPool(context->allocator));
    // The recorded size is that of the whole host allocation, including the control block in front
    // of the pool.
    EXPECT_EQ(context->pool_sizes[0], size);
    EXPECT_EQ(context->default_pool_size, size);
    EXPECT_EQ(context->threads_stopped, 1);
    EXPECT_EQ(context->host.user_data, &host);
    EXPECT_EQ(context->host.allocate, &fake_host::allocate);
    ASSERT_NE(context->ribbon_totals, nullptr);
    // The counts are unsigned and expected to start at zero, so one comparison of their sum covers
    // all three.
    EXPECT_EQ(context->ribbon_totals->ribbons + context->ribbon_totals->segments + context->ribbon_totals->emitters, 0u);
    EXPECT_EQ(context->graph_lookups.count, 0u);
    EXPECT_EQ(context->graph_lookups.row_size, 48u);
    EXPECT_EQ(context->graph_lookups.alignment, 16u);
    EXPECT_EQ(context->graph_lookups.rows, nullptr);
    EXPECT_EQ(context->stages.size(), 0u);
    EXPECT_EQ(context->libraries.size(), 0u);
    EXPECT_EQ(context->graph_indexes.size(), 0u);
    // The lookups, stages, libraries and graph indexes are empty and hold no block yet. A higher
    // number here means something allocates during initialisation, and the clean shutdown below
    // then depends on that being freed too.
    EXPECT_EQ(context->allocator->blocks_in_use, 2) << "the context and the ribbon totals";

    EXPECT_EQ(vyr_InitialiseVyrelightMemory(size, &record), context) << "a second call returns the same context";
    // With a context present the arguments do not matter: a size of 1 could not hold one, and the
    // null record does not replace the host.
    EXPECT_EQ(vyr_InitialiseVyrelightMemory(1, nullptr), context);
    EXPECT_EQ(host.allocations, 1);

    vyr_SetColorRampFormat(3);
    EXPECT_EQ(context->color_ramp_format, 3u);

    testing::internal::CaptureStdout();
    // The context lies in the memory that goes back here, so the checks after this line read only
    // the global, the fake host and the captured text.
    vyr__release_context_memory(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vyrelight.\n");
    EXPECT_EQ(vyrCurrentContext, nullptr);
    EXPECT_EQ(host.deallocations, 1);
    EXPECT_EQ(vyrAllocate(16), nullptr) << "no context, no memory";
}

TEST_F(Context, RefusesBadHostRecordsAndTooSmallMemory) {
    // Each half of the record is removed in turn. Both are needed before the host is asked, since
    // memory taken without a way to return it would be stuck; the count of zero allocations below
    // proves that order.
    vyr_host_allocator_s incomplete = record;
    incomplete.deallocate = nullptr;
    EXPECT_EQ(vyr_InitialiseVyrelightMemory(1u << 20, &incomplete), nullptr);
    incomplete = record;
    incomplete.allocate = nullptr;
    EXPECT_EQ(vyr_InitialiseVyrelightMemory(1u << 20, &incomplete), nullptr);
    EXPECT_EQ(host.allocations, 0);

    struct {
        size_t size;
        const char* why;
    } too_small[] = {
        {vyr_AllocatorSize() + 7, "below the control block plus 8"},
        {vyr_AllocatorSize() + 64, "no room for the context"},
    };
    // Both sizes get as far as a served host request and fail afterwards, at different steps: the
    // first cannot hold the control block with its pool, the second builds the allocator but has
    // no room for the context. Each failure must return the memory once and leave no current
    // context.
    for (const auto& c : too_small) {
        int before = host.deallocations;
        EXPECT_EQ(vyr_InitialiseVyrelightMemory(c.size, &record), nullptr) << c.why;
        EXPECT_EQ(host.deallocations, before + 1) << c.why << ": the memory is given back";
        EXPECT_EQ(vyrCurrentContext, nullptr);
    }

    // The two sizes above were served, so the limit becomes 2 and the next request is turned down.
    // Nothing was handed out, so nothing may come back.
    host.refuse_after = host.allocations;
    EXPECT_EQ(vyr_InitialiseVyrelightMemory(1u << 20, &record), nullptr) << "the host refused";
    EXPECT_EQ(vyrCurrentContext, nullptr);
}

TEST_F(Context, DefaultHostMemoryIsMalloc) {
    // A null record selects the built-in functions. The fake host is not involved, so its checks
    // in TearDown hold trivially.
    vyr_storage_s* context = vyr_InitialiseVyrelightMemory(1u << 20, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->host.allocate, &vyr__default_memory_allocate);
    EXPECT_EQ(context->host.deallocate, &vyr__default_memory_deallocate);
    void* p = vyrAllocate(100);
    ASSERT_NE(p, nullptr);
    vyr__context_free(p);
    vyr__release_context_memory(false);
}

TEST_F(Context, RequestAboveThePoolAddsOnePowerOfTwoPool) {
    vyr_storage_s* context = start(128u << 20);
    testing::internal::CaptureStdout();
    // 200 MiB plus 40 bytes is 209715240, and the next power of two is 268435456, which is 256
    // MiB. The first pool of 128 MiB cannot serve the request.
    void* big = vyrAllocate(200u << 20);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(out, notice(256u << 20)) << "one notice, a pool of the power of two above 200 MiB + 40";
    EXPECT_EQ(context->memory_pool_count, 2u);
    EXPECT_EQ(context->pool_sizes[1], 256u << 20);
    EXPECT_EQ(host.allocations, 2);
    EXPECT_EQ(host.live[1].size, 256u << 20);
    // Freed so that the 256 MiB pool is empty again and can take two of the blocks below.
    vyr_Free(vyrGetAllocator(), big);

    // A request the default size can hold gets a pool of the default size.
    // The first pool holds one block of 100 MiB, the 256 MiB pool two; the fourth needs a pool.
    void* blocks[4];
    // These three fill the pools without growth: 28 MiB or less is left in the first pool and 56
    // MiB or less in the second, too little for a fourth block.
    for (int i = 0; i < 3; ++i) blocks[i] = vyrAllocate(100u << 20);
    testing::internal::CaptureStdout();
    blocks[3] = vyrAllocate(100u << 20);
    out = testing::internal::GetCapturedStdout();
    for (void* block : blocks) EXPECT_NE(block, nullptr);
    EXPECT_EQ(out, notice(128u << 20));
    EXPECT_EQ(context->memory_pool_count, 3u);
    EXPECT_EQ(context->pool_sizes[2], 128u << 20);
    for (void* block : blocks) vyr__context_free(block);

    // Pools go back to the host last-first, then the first allocation.
    std::vector<void*> expected = {context->pools[2], context->pools[1], (void*)context->allocator};
    // The expected pointers were copied first, because the context that lists them goes away here.
    // pools[0] is not among them: the first allocation goes back by the address of its control
    // block, which lies in front of that pool.
    vyr__release_context_memory(false);
    EXPECT_EQ(host.returned, expected);
}

TEST_F(Context, AlignedAllocationAndReallocateGrowToo) {
    vyr_storage_s* context = start(64u << 10);
    uint8_t* p = (uint8_t*)vyrAllocate(100);
    // A known pattern, checked again after the reallocation has moved the block to another pool.
    memset(p, 0x77, 100);

    // The aligned search needs the size rounded to the alignment plus the alignment and 32: here
    // that is more than the power of two above size + alignment + 72, and one pool must still do.
    const size_t size = 131072 - 4096 - 73, alignment = 4096;
    // In numbers: size is 126903, and size + 4096 + 72 is 131071, which would give a pool of 128
    // KiB. Rounded up to the alignment the size is 126976, and adding 4096 + 32 gives 131104, more
    // than 131072. A pool of 128 KiB would therefore fail the search, and 256 KiB is needed at the
    // first attempt.
    testing::internal::CaptureStdout();
    void* aligned = vyrAllocateAligned(size, alignment);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ((uintptr_t)aligned % alignment, 0u);
    EXPECT_EQ(out, notice(256u << 10));
    EXPECT_EQ(context->memory_pool_count, 2u);
    EXPECT_EQ(vyrAllocateAligned(64, 12), nullptr) << "not a power of two";

    testing::internal::CaptureStdout();
    // 200 KiB fits neither the 64 KiB pool nor what the aligned block leaves of the 256 KiB one,
    // about 132 KiB, so a third pool is added and the contents move.
    uint8_t* q = (uint8_t*)vyrReallocate(p, 200u << 10);
    out = testing::internal::GetCapturedStdout();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(out, notice(256u << 10)) << "the power of two above 200 KiB + 40";
    EXPECT_EQ(context->memory_pool_count, 3u);
    EXPECT_TRUE(test_kit::bytes_equal(q, 100, 0x77));
    EXPECT_EQ(vyrReallocate(q, 0), nullptr);
    EXPECT_EQ(vyrReallocate(nullptr, 0), nullptr) << "size 0 never hands out a block";
    void* fresh = vyrReallocate(nullptr, 24);
    EXPECT_NE(fresh, nullptr) << "a null pointer allocates";
    vyr__context_free(fresh);
    vyr__context_free(aligned);
}

TEST_F(Context, ThirtyTwoPoolsAtMost) {
    vyr_storage_s* context = start(64u << 10);
    testing::internal::CaptureStdout();
    // Starts at 1 because the pool made with the context takes the first of the 32 places, which
    // leaves 31 to add.
    for (int i = 1; i < VYR_MAX_MEMORY_POOLS; ++i) EXPECT_TRUE(vyrAddHostMemoryPool(16));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "Ran out of memory"), 31u);
    EXPECT_EQ(context->memory_pool_count, 32u);
    const int calls = host.allocations;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(vyrAddHostMemoryPool(16));
    // 1 MiB is larger than the pools made so far, so it can be served only by adding one. All
    // three allocating calls must report the full table with null.
    EXPECT_EQ(vyrAllocate(1u << 20), nullptr);
    EXPECT_EQ(vyrAllocateAligned(1u << 20, 16), nullptr);
    // Reaching the pool limit stops growth, not allocation: a small block still fits the existing
    // pools.
    void* p = vyrAllocate(64);
    ASSERT_NE(p, nullptr);
    // A failed reallocation leaves the old block in place, and that is why p is still freed at the
    // end.
    EXPECT_EQ(vyrReallocate(p, 1u << 20), nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "no notice without a new pool";
    EXPECT_EQ(host.allocations, calls) << "the host is not asked again";
    vyr__context_free(p);
}

TEST_F(Context, HostRefusingAPoolGivesNull) {
    vyr_storage_s* context = start(64u << 10);
    host.refuse_after = host.allocations;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vyrAllocate(1u << 20), nullptr);
    EXPECT_FALSE(vyrAddHostMemoryPool(1u << 20));
    std::string out = testing::internal::GetCapturedStdout();
    // The notice is printed before the host is asked, so both refused attempts show up although no
    // pool was made. At the pool limit, by contrast, there is no notice.
    EXPECT_EQ(count_of(out, "Ran out of memory"), 2u);
    EXPECT_EQ(context->memory_pool_count, 1u);
    // The ull suffix matters: 4 shifted by 30 does not fit a 32-bit integer.
    EXPECT_EQ(vyrAllocate(4ull << 30), nullptr) << "4 GiB and more never asks the host";
}

TEST_F(Context, LeakReportListsWhatIsStillUsed) {
    vyr_storage_s* context = start(1u << 20);
    vyr_allocator* allocator = context->allocator;
    uint32_t* leaked = (uint32_t*)vyrAllocate(40);
    // The report takes a block's type from its first four bytes, so this raw block is listed as a
    // stream.
    leaked[0] = VYR_STREAM_TAG;
    // Allocated and freed at once: it must leave no trace in the report.
    vyr__context_free(vyrAllocate(64));

    // Once the release has freed the context and its arrays, the leaked block sits between two
    // free blocks and the sentinel follows a free block (size word 2). The expected text is built
    // now, while the memory still exists.
    vyr_header* sentinel = vyr__next_physical_block((vyr_header*)((char*)leaked - 16));
    while (vyr__block_size(sentinel) != 0) sentinel = vyr__next_physical_block(sentinel);
    // The report prints the raw size word, flag bit included: 40 with the bit for a free
    // predecessor is 42, and the sentinel's size 0 with that bit is 2. Offsets count from the
    // control block. The sentinel is listed but left out of the used total, which stays at 1.
    char expected[1024];
    snprintf(expected, sizeof(expected),
             "There are still used memory blocks in Vyrelight, this indicates a memory leak and a possible bug!\n"
             "Current used blocks in vyrelight memory\n"
             "Allocation: %p, size: %zu, offset: %zi, type: stream\n"
             "Allocation: %p, size: 2, offset: %zi, type: Dummy Block In Allocator, ignore\n"
             "Free blocks: 2, Used blocks: 1\n",
             (void*)leaked, (size_t)(40 | VYR_PREV_FREE_BIT), (ptrdiff_t)((char*)leaked - (char*)allocator),
             (void*)&sentinel->size, (ptrdiff_t)((char*)&sentinel->size - (char*)allocator));
    testing::internal::CaptureStdout();
    vyr__release_context_memory(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // A leak does not keep the pool alive: the host still gets its memory back.
    EXPECT_EQ(host.deallocations, 1);
}

TEST_F(Context, MemoryReportAndSnapshot) {
    vyr_storage_s* context = start(1u << 20);
    vyr_header* first = vyr__pool_first_block(context->pools[0]);
    vyr_memory_snapshot with_sentinel, plain;
    // The two calls describe the same pool but start differently, one from the header of its first
    // block and one from the pool itself.
    vyr_CreateMemorySnapshot(&with_sentinel, first);
    vyr_CreateMemorySnapshot(&plain, context->pools[0]);
    EXPECT_EQ(with_sentinel.blocks_in_use, plain.blocks_in_use + 1) << "the context's form counts the sentinel";
    EXPECT_EQ(with_sentinel.free_blocks, plain.free_blocks);
    EXPECT_EQ(with_sentinel.used_size, plain.used_size);

    testing::internal::CaptureStdout();
    // Without the flag the report is just the heading and the totals, and those totals follow the
    // plain snapshot, without the sentinel.
    vyrPrintMemoryBlocks(context->allocator, first, false);
    std::string out = testing::internal::GetCapturedStdout();
    char expected[200];
    snprintf(expected, sizeof(expected), "Current used blocks in vyrelight memory\nFree blocks: %u, Used blocks: %u\n",
             plain.free_blocks, plain.blocks_in_use);
    EXPECT_EQ(out, expected);

    testing::internal::CaptureStdout();
    vyrPrintMemoryBlocks(context->allocator, first, true);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "Allocation: "), plain.blocks_in_use + 1u) << "each used block and the sentinel";
}

TEST_F(Context, VersionAndFreeHelpers) {
    EXPECT_STREQ(vyrStringVersion, "Alpha 38");
    vyr_version_s version;
    vyr_GetVersion(&version);
    EXPECT_STREQ(version.label, "Alpha");
    EXPECT_EQ(version.major, 0u);
    EXPECT_EQ(version.minor, 37u);
    EXPECT_EQ(version.patch, 0u);
    EXPECT_EQ(version.build, 0u);

    vyr_storage_s* context = start(1u << 20);
    // The context itself already holds blocks, so the checks below compare with this count and not
    // with zero.
    const int32_t in_use = context->allocator->blocks_in_use;
    void* p = vyrAllocate(10);
    void* q = vyrAllocateAligned(100, 64);
    EXPECT_EQ((uintptr_t)q % 64, 0u);
    EXPECT_EQ(context->allocator->blocks_in_use, in_use + 2);
    // The two free functions are interchangeable here: a plain and an aligned block each go back
    // through a different one.
    vyr__container_free(p);
    vyr__context_free(q);
    EXPECT_EQ(context->allocator->blocks_in_use, in_use);

    // The containers draw on the context's memory too.
    vyr_vector_t<uint64_t> v = {};
    // Starting from an all-zero vector, 1000 pushes force it to grow. The count checked after free
    // shows that the outgrown buffers went back as well as the last one.
    for (uint64_t i = 0; i < 1000; ++i) v.push_back(i);
    EXPECT_EQ(v.size, 1000u);
    v.free();
    EXPECT_EQ(context->allocator->blocks_in_use, in_use);
}

TEST_F(Context, ThreadsGrowThePoolsTogether) {
    vyr_storage_s* context = start(256u << 10);
    const int thread_count = 8, blocks = 40;
    std::vector<std::thread> threads;
    // One slot for each thread, so the threads count failures without sharing an element. The main
    // thread reads them after the join.
    std::vector<int> errors(thread_count, 0);
    std::atomic<int> allocated{0};
    testing::internal::CaptureStdout();
    for (int id = 0; id < thread_count; ++id) {
        // The id is captured by value because the loop variable changes while the threads run. The
        // rest is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, id]() {
            std::vector<void*> mine;
            for (int i = 0; i < blocks; ++i) {
                // Alternates between 1024 and 8192 bytes, with odd threads starting on the large
                // size. Each thread asks for 20 of each, 180 KiB, so eight threads need 1440 KiB
                // even before the reallocations, far above the first pool's 256 KiB.
                size_t size = 1024 + 7168 * ((i + id) % 2);
                void* p = (i % 3 == 0) ? vyrAllocateAligned(size, 16) : vyrAllocate(size);
                if (!p) {
                    errors[id]++;
                    continue;
                }
                // Marks the block with its owner. A block handed to two threads at once would show
                // the wrong id when it is checked before the free.
                memset(p, id, size);
                if (i % 5 == 0) p = vyrReallocate(p, size * 2);
                if (!p) {
                    errors[id]++;
                    continue;
                }
                mine.push_back(p);
            }
            // Hold every block until all threads have allocated, so the pools must grow.
            allocated.fetch_add(1);
            while (allocated.load() < thread_count) std::this_thread::yield();
            for (void* p : mine) {
                if (*(uint8_t*)p != (uint8_t)id) errors[id]++;
                vyr__context_free(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::string out = testing::internal::GetCapturedStdout();
    for (int id = 0; id < thread_count; ++id) EXPECT_EQ(errors[id], 0) << "thread " << id;
    EXPECT_GT(context->memory_pool_count, 1u);
    EXPECT_LE(context->memory_pool_count, 32u);
    // Growth is serialised: two threads that run out together must not print a notice without a
    // pool or add a pool without a notice. The host count below ties the same number to real
    // allocations.
    EXPECT_EQ(count_of(out, "Ran out of memory"), context->memory_pool_count - 1);
    EXPECT_EQ(host.allocations, (int)context->memory_pool_count);
    // Zero is the unlocked state, so no thread left the lock held on any path.
    EXPECT_EQ(context->pool_lock, 0u);

    testing::internal::CaptureStdout();
    vyr__release_context_memory(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vyrelight.\n");
}

} // namespace
