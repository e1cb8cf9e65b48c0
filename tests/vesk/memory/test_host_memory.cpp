// The renderer's host memory: pool sizes when a device or context allocator grows, growth and its
// single retry, the 64-pool list, allocation tags and the Vulkan host-allocation callbacks' bodies,
// and the growing linear allocate.

#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "support/vesk/host_memory_fixture.h"
#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

using test_kit::host_context;
using test_kit::host_device;

namespace {

// These tests make host-memory allocators run short and check where the new memory comes from.
// Growth cases build a small device or context, send a request its first block cannot meet, then
// read the pool count and sizes. A device adds pools from the system heap, a context takes them as
// blocks from its device, and a linear chain takes new blocks from the context named in its user
// data. Block counts taken before and after show that memory is given back.
constexpr uint64_t kHostMiB = 1 << 20;

TEST(HostMemory, PoolsAreThePowerOfTwoAboveTheLargerOfRequestAndSetting) {
    // A request below the setting gets the power of two above the setting. A request equal to it
    // or larger gets twice the power above the request: 5 MiB against 1 MiB goes to 8 and then 16
    // MiB. That is why 32 MiB - 1 gives 64 MiB but 32 MiB gives 128. A request of 2^32 bytes
    // yields 0.
    struct Case {
        uint64_t request, setting, pool;
    } cases[] = {
        {1, 32 * kHostMiB, 64 * kHostMiB},          {32 * kHostMiB - 1, 32 * kHostMiB, 64 * kHostMiB}, {32 * kHostMiB, 32 * kHostMiB, 128 * kHostMiB},
        {40 * kHostMiB, 32 * kHostMiB, 128 * kHostMiB}, {1, 64 * kHostMiB, 128 * kHostMiB},            {100 * 1024, kHostMiB, 2 * kHostMiB},
        {5 * kHostMiB, kHostMiB, 16 * kHostMiB},        {0, 0, 2},                             {1ull << 32, kHostMiB, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vesk__host_pool_size(c.request, c.setting), c.pool) << c.request << " " << c.setting;
    // The next power is strictly above its argument: 256 gives 512, and 0 gives 1, which doubled
    // is the 2 in the table.
    EXPECT_EQ(vesk_GetNextPower(0), 1u);
    EXPECT_EQ(vesk_GetNextPower(200), 256u);
    EXPECT_EQ(vesk_GetNextPower(256), 512u);
}

TEST(HostMemory, ADeviceGrowsFromTheSystemHeapAndRetriesOnce) {
    // The table above scaled from MiB to KiB: a 32 KiB setting, and a first block with no room.
    constexpr uint64_t kKiB = 1024;
    // After the allocator's own record only 64 bytes are left, too few for the smallest request of
    // 1,024, so each case has to add a pool.
    constexpr uint64_t kFirstBlock = YORP_ALLOCATOR_SIZE + 64;
    struct Case {
        uint64_t request, pool;
    } cases[] = {{1 * kKiB, 64 * kKiB}, {32 * kKiB - 8, 64 * kKiB}, {32 * kKiB, 128 * kKiB}, {40 * kKiB, 128 * kKiB}};
    for (const Case& c : cases) {
        host_device device(kFirstBlock, 32 * kKiB);
        void* p = vesk__allocate(device.allocator(), c.request);
        ASSERT_NE(p, nullptr) << c.request;
        ASSERT_EQ(device.memory.pool_count, 2u);
        EXPECT_EQ(device.memory.pool_sizes[0], kFirstBlock);
        EXPECT_EQ(device.memory.pool_sizes[1], c.pool) << c.request;
        // The first pool starts behind the allocator record, so its range is the block less that
        // record; the added pool is listed at full size.
        std::vector<test_kit::pool_range> pools = {{yorp_GetPool(device.allocator()), kFirstBlock - YORP_ALLOCATOR_SIZE},
                                                    {device.memory.pools[1], c.pool}};
        EXPECT_EQ(test_kit::check_allocator(device.allocator(), pools), "");
    }
}

TEST(HostMemory, AContextCarvesItsPoolsFromTheDevice) {
    host_device device(4 * kHostMiB, kHostMiB);
    host_context context(device, 64 * 1024, 256 * 1024);
    uint32_t device_blocks = device.allocator()->stats.blocks_in_use;
    void* p = vesk__allocate(context.allocator(), 100 * 1024);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(context.memory.pool_count, 2u);
    EXPECT_EQ(context.memory.pool_sizes[1], 512 * 1024u);
    EXPECT_EQ(device.allocator()->stats.blocks_in_use, device_blocks + 1);
    EXPECT_EQ(yorp_BlockHeader(context.memory.pools[1])->allocator, device.allocator());
    EXPECT_EQ(device.memory.pool_count, 1u);
    // Release hands back the added pool and keeps pool 0, the context's first block, so the
    // device's block count returns to its earlier value.
    vesk__release_host_pools(&context.memory);
    EXPECT_EQ(context.memory.pool_count, 1u);
    EXPECT_EQ(device.allocator()->stats.blocks_in_use, device_blocks);
}

TEST(HostMemory, AnAllocatorWithoutADeviceOrContextOwnerNeverGrows) {
    test_kit::arena plain(16 * 1024);
    EXPECT_EQ(vesk__add_memory_pool(plain.allocator, 64), 0);
    EXPECT_EQ(vesk__allocate(plain.allocator, 64 * 1024), nullptr);
    vesk_host_memory_t builder = {};
    // The owner is not null here, but its type word names neither a device nor a context. The type
    // has to be checked before the owner is used as a source of pools.
    builder.owner_type = vesk__object_word(vesk_struct_type_device_builder);
    plain.allocator->owner = &builder;
    EXPECT_EQ(vesk__allocator_host_memory(plain.allocator), nullptr);
    EXPECT_EQ(vesk__allocate(plain.allocator, 64 * 1024), nullptr);
    EXPECT_EQ(plain.check(), "");
}

TEST(HostMemory, TheSixtyFifthPoolIsRefused) {
    host_device device(4 * kHostMiB, kHostMiB);
    host_context context(device, 16 * 1024, 0);
    // With no pool setting each added pool is 2,048 bytes: room for one 1,000-byte block.
    uint32_t allocations = 0;
    while (vesk__allocate(context.allocator(), 1000)) ++allocations;
    EXPECT_EQ(context.memory.pool_count, (uint32_t)VESK_MAX_HOST_POOLS);
    EXPECT_EQ(context.memory.pool_sizes[VESK_MAX_HOST_POOLS - 1], 2048u);
    // Each added pool served the request that caused it, so one block per added pool is the least
    // to expect; the first block holds more.
    EXPECT_GE(allocations, (uint32_t)VESK_MAX_HOST_POOLS - 1);
    EXPECT_EQ(vesk__add_memory_pool(context.allocator(), 1000), 0);
}

TEST(HostMemory, ThreadsShortOfMemoryTogetherAddOnePool) {
    // Four threads need 720 KiB between them; the first pool added (2 MiB) serves them all.
    host_device device(64 * 1024, kHostMiB);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 6;
    std::vector<std::thread> threads;
    std::vector<void*> blocks[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends only to its own vector, so the test needs no lock around them.
            // They are read after the joins.
            for (int i = 0; i < kBlocks; ++i) blocks[t].push_back(vesk__allocate(device.allocator(), 30 * 1024));
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Several threads can find the first 64 KiB full at the same moment. One that waited while
    // another added the pool has to try again before adding its own, or the count would pass 2.
    ASSERT_EQ(device.memory.pool_count, 2u);
    EXPECT_EQ(device.memory.pool_sizes[1], 2 * kHostMiB);
    std::vector<test_kit::pool_range> pools = {{yorp_GetPool(device.allocator()), 64 * 1024 - YORP_ALLOCATOR_SIZE},
                                                {device.memory.pools[1], 2 * kHostMiB}};
    std::vector<test_kit::live_block> live;
    for (int t = 0; t < kThreads; ++t) {
        for (void* p : blocks[t]) {
            ASSERT_NE(p, nullptr);
            live.push_back({p, 30 * 1024, 8, -1});
        }
    }
    EXPECT_EQ(test_kit::check_allocator(device.allocator(), pools, &live), "");
}

TEST(HostMemory, AlignedAndReallocatedRequestsGrowToo) {
    host_device device(64 * 1024, 256 * 1024);
    // 100 KiB is below the setting, so this adds 512 KiB. The 600 KiB request below exceeds that
    // pool and adds a third of 2 MiB, twice the power above 600 KiB.
    void* aligned = vesk__allocate_aligned(device.allocator(), 100 * 1024, 256);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ((uintptr_t)aligned % 256, 0u);
    void* small = vesk__allocate(device.allocator(), 64);
    memset(small, 0x3C, 64);
    void* grown = vesk__reallocate(device.allocator(), small, 600 * 1024);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(test_kit::bytes_equal(grown, 64, 0x3C));
    EXPECT_EQ(device.memory.pool_count, 3u);
}

TEST(HostMemory, AllocationTagIdsSkipObjectHeaderWords) {
    host_device device(64 * 1024, kHostMiB);
    // The counter is tested when an id is taken, not when it is advanced, so 0x4E57 may sit in it
    // between calls. The low sixteen bits decide: 0x14E57 is skipped as well.
    struct Case {
        uint32_t counter, id, next;
    } cases[] = {{0, 0, 1}, {0x4E56, 0x4E56, 0x4E57}, {0x4E57, 0x4E58, 0x4E59}, {0x14E57, 0x14E58, 0x14E59}};
    for (const Case& c : cases) {
        device.memory.next_allocation_id = c.counter;
        vesk__set_allocation_tag(&device.memory, VESK_TAG_CATEGORY_CREATE_BUFFER);
        EXPECT_EQ(device.memory.allocation_tag.id, c.id) << c.counter;
        EXPECT_EQ(device.memory.allocation_tag.category, VESK_TAG_CATEGORY_CREATE_BUFFER);
        EXPECT_EQ(device.memory.next_allocation_id, c.next);
    }
}

vesk_allocation_tag_t tag_before(void* pointer) {
    vesk_allocation_tag_t tag;
    // The tag lies directly in front of the address given to the caller, so it is read by stepping
    // back its size.
    memcpy(&tag, (char*)pointer - sizeof(tag), sizeof(tag));
    return tag;
}

TEST(HostMemory, VulkanHostBlocksCarryTheTagAndMeetTheirAlignment) {
    const size_t alignments[] = {1, 8, 16, 64, 256, 4096};
    for (size_t alignment : alignments) {
        host_device device(256 * 1024, kHostMiB);
        uint32_t baseline = device.allocator()->stats.blocks_in_use;
        vesk__set_allocation_tag(&device.memory, VESK_TAG_CATEGORY_ALLOCATE_MEMORY);
        uint8_t* p = (uint8_t*)vesk__host_allocation(&device.memory, 100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % alignment, 0u) << alignment;
        EXPECT_EQ(tag_before(p).category, VESK_TAG_CATEGORY_ALLOCATE_MEMORY);
        EXPECT_EQ(tag_before(p).id, device.memory.allocation_tag.id);
        EXPECT_GE(test_kit::body_of(p - 8), 108u); // the block starts at the tag
        memset(p, 0x77, 100);

        // Changing the category first shows that the reallocated block gets the current tag and
        // not a copy of the old one.
        vesk__set_allocation_tag(&device.memory, VESK_TAG_CATEGORY_CREATE_BUFFER);
        uint8_t* grown = (uint8_t*)vesk__host_reallocation(&device.memory, p, 3000, alignment);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ((uintptr_t)grown % alignment, 0u) << alignment;
        EXPECT_TRUE(test_kit::bytes_equal(grown, 100, 0x77));
        EXPECT_EQ(tag_before(grown).category, VESK_TAG_CATEGORY_CREATE_BUFFER);
        // Shrinking keeps the address aligned and preserves the bytes that still fit, 40 of them.
        uint8_t* shrunk = (uint8_t*)vesk__host_reallocation(&device.memory, grown, 40, alignment);
        ASSERT_NE(shrunk, nullptr);
        EXPECT_EQ((uintptr_t)shrunk % alignment, 0u) << alignment;
        EXPECT_TRUE(test_kit::bytes_equal(shrunk, 40, 0x77));

        vesk__host_free(&device.memory, shrunk);
        vesk__host_free(&device.memory, nullptr);
        EXPECT_EQ(device.allocator()->stats.blocks_in_use, baseline) << alignment;
        // Reallocating null acts as an allocation, and reallocating to size 0 acts as a free that
        // returns null; the block count shows that the block was released.
        void* fresh = vesk__host_reallocation(&device.memory, nullptr, 32, alignment);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(vesk__host_reallocation(&device.memory, fresh, 0, alignment), nullptr);
        EXPECT_EQ(device.allocator()->stats.blocks_in_use, baseline);
        // The tag takes 8 more bytes, and SIZE_MAX - 4 + 8 would wrap to 3, a size that would
        // succeed. The sum has to be checked before it is used.
        EXPECT_EQ(vesk__host_allocation(&device.memory, SIZE_MAX - 4, alignment), nullptr);
        // A driver copying an empty array asks for zero bytes and takes null for running out of memory.
        void* empty = vesk__host_allocation(&device.memory, 0, alignment);
        ASSERT_NE(empty, nullptr) << alignment;
        EXPECT_EQ((uintptr_t)empty % alignment, 0u) << alignment;
        vesk__host_free(&device.memory, empty);
        EXPECT_EQ(device.allocator()->stats.blocks_in_use, baseline);
    }
}

// A context's frame chain: the embedded first record over a block of `capacity` bytes, filled up.
struct full_chain {
    yorp_linear_allocator_t first;
    explicit full_chain(host_context& context, uint64_t capacity) {
        yorp_InitialiseLinearAllocator(&first, vesk__allocate_aligned(context.allocator(), capacity, 16), capacity);
        // Growth finds its source of memory through the user data, so without this line the chain
        // could not be extended.
        yorp_SetLinearAllocatorUserData(&first, &context.memory);
        // One allocation of the whole capacity leaves no room, so the next request has to add a
        // block.
        yorp_LinearAllocation(&first, capacity);
    }
};

TEST(HostMemory, AFullLinearChainGrowsByThePowerAboveOrTwiceItsLargestBlock) {
    // The added block is the larger of the power above the request and twice the largest block:
    // for 4,096 and 100 that is 128 against 8,192, for 4,096 and 10,000 it is 16,384 against
    // 8,192.
    struct Case {
        uint64_t largest, request, added;
    } cases[] = {{4096, 100, 8192}, {4096, 10000, 16384}, {256, 1023, 1024}, {256, 511, 512}, {64, 4095, 4096}};
    for (const Case& c : cases) {
        for (int shift = 0; shift < 2; ++shift) {
            // A 16-byte block before the chain's memory moves later blocks by 8 bytes mod 16: a
            // request just below its power of two fits in both parities.
            host_device device(4 * kHostMiB, kHostMiB);
            host_context context(device, 512 * 1024, 256 * 1024);
            for (int i = 0; i < shift; ++i) yorp_Allocate(context.allocator(), 16);
            full_chain chain(context, c.largest);
            void* p = vesk__linear_allocate(&chain.first, c.request);
            ASSERT_NE(p, nullptr) << c.request;
            ASSERT_NE(chain.first.next, nullptr);
            EXPECT_EQ(chain.first.next->capacity, c.added) << c.request;
            EXPECT_EQ(chain.first.next->user_data, &context.memory);
            EXPECT_EQ(p, chain.first.next->data);
            EXPECT_EQ((uintptr_t)p % YORP_LINEAR_ALIGNMENT, 0u);
            EXPECT_EQ(yorp_GetLinearAllocatorCapacity(&chain.first), c.largest + c.added);
        }
    }
}

TEST(HostMemory, OnlyAContextsChainGrows) {
    host_device device(4 * kHostMiB, kHostMiB);
    host_context context(device, 512 * 1024, 256 * 1024);
    full_chain chain(context, 256);
    yorp_SetLinearAllocatorUserData(&chain.first, nullptr);
    EXPECT_EQ(vesk__linear_allocate(&chain.first, 64), nullptr);
    // The device's host memory can add pools but may not extend a linear chain, so it is refused
    // just as null is, and neither attempt links a block.
    yorp_SetLinearAllocatorUserData(&chain.first, &device.memory);
    EXPECT_EQ(vesk__linear_allocate(&chain.first, 64), nullptr);
    EXPECT_EQ(chain.first.next, nullptr);
}

} // namespace
