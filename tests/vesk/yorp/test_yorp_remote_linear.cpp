// yorp's remote pools (header blocks standing for ranges of remote memory) and linear allocators:
// the header-size arithmetic, splits and merges of ranges, remote reallocation, and bump chains.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

namespace {

// The extension record of the test owner: the two remote words, then the owner's own fields.
struct test_extension {
    uint64_t remote_size;
    // A range's start within its own remote pool, not an address. When two free ranges merge, the
    // tests expect the lower range's offset to stay and the sizes to add up, though this owner
    // registers no callback for merges.
    uint64_t remote_offset;
    // The pool's index in remote_owner::pools; check() compares it, so every split has to carry it
    // into the new record.
    uint64_t pool;
    // Brings the record to 32 bytes, the figure the expected header sizes in the tests are built
    // on.
    uint64_t spare;
};
constexpr uint64_t kExtension = sizeof(test_extension);
// Smallest remote range, and the unit header memory is counted in: a 16,384-byte remote pool is 64
// granules.
constexpr uint64_t kGranule = 256;

struct remote_pool_arguments {
    uint64_t size;
    uint64_t pool;
};

test_extension* extension_of(yorp_header* block) {
    return (test_extension*)yorp_BlockUserExtensionPtr(block);
}

// What a remote owner does: splits divide the range, the add-pool callback writes the first range,
// moves are counted.
struct remote_owner {
    // The allocator is built inside this buffer, and both the allocator pointer and user_data
    // refer back to the object, so a remote_owner must not be copied or moved.
    alignas(16) uint8_t header[YORP_ALLOCATOR_SIZE];
    yorp_allocator* allocator = nullptr;
    std::vector<test_kit::pool_range> pools;
    // Runs parallel to pools: entry i is the total that the ranges of pool i must add up to.
    std::vector<uint64_t> remote_sizes;
    int moves = 0;
    yorp_header* moved_from = nullptr;
    yorp_header* moved_to = nullptr;

    // The block keeps the front of the range and new_block gets what follows. Taking 8,192 from a
    // 12,288-byte range at offset 0 leaves a rest of 4,096 bytes at offset 8,192.
    static void split(void*, yorp_header* block, yorp_header* new_block, uint64_t remote_size) {
        test_extension* kept = extension_of(block);
        test_extension* rest = extension_of(new_block);
        // Needs the undivided size, so it has to run before kept->remote_size is overwritten
        // below.
        rest->remote_size = kept->remote_size - remote_size;
        rest->remote_offset = kept->remote_offset + remote_size;
        rest->pool = kept->pool;
        kept->remote_size = remote_size;
    }
    static void add_pool(void*, void* extension, void* arguments) {
        const remote_pool_arguments* pool = (const remote_pool_arguments*)arguments;
        test_extension* first = (test_extension*)extension;
        first->remote_size = pool->size;
        first->remote_offset = 0;
        first->pool = pool->pool;
    }
    // Copies no fields to the new record. Its pool number is already right, because add_pool or
    // split wrote it when that range came into being.
    static void move(void* user, yorp_header* old_block, yorp_header* new_block) {
        remote_owner* owner = (remote_owner*)user;
        owner->moves++;
        owner->moved_from = old_block;
        owner->moved_to = new_block;
    }

    remote_owner() {
        allocator = yorp_InitialiseAllocatorForRemote(header);
        // The extension size and the granule both enter the header pool calculation, so they are
        // set before any pool is added.
        yorp_SetBlockExtensionSize(allocator, kExtension);
        yorp_SetMinimumAllocationSize(allocator, kGranule);
        allocator->user_data = this;
        allocator->split_callback = split;
        allocator->add_pool_callback = add_pool;
        allocator->move_callback = move;
    }
    ~remote_owner() {
        // Undoes the 8-byte shift applied in add_remote_pool, giving free() the address malloc
        // returned; the two must change together.
        for (test_kit::pool_range& pool : pools) free((uint8_t*)pool.memory - 8);
    }

    void* add_remote_pool(uint64_t remote_size) {
        // Only header memory is really allocated. For 16,384 remote bytes that is 4,632 bytes; the
        // remote range itself is never touched, which lets a test describe gigabytes.
        uint64_t bytes = yorp_CalculateRemoteBlockPoolSize(allocator, remote_size);
        uint8_t* memory = (uint8_t*)malloc(bytes + 8);
        // pools.size() is read before the push_back below, so it equals the index this pool is
        // about to get.
        remote_pool_arguments arguments = {remote_size, pools.size()};
        void* pool = yorp_AddRemotePool(allocator, memory + 8, bytes, &arguments);
        pools.push_back({memory + 8, bytes});
        remote_sizes.push_back(remote_size);
        return pool;
    }

    // The allocator's own invariants, then the ranges: in each pool they follow one another in
    // physical order from offset 0 and cover the whole remote pool, with no two free ranges adjacent.
    std::string check() {
        // Block structure is checked first, since the walk below relies on sizes and links being
        // sound. An empty string means no fault; otherwise the first one found is described.
        std::string fault = test_kit::check_allocator(allocator, pools);
        if (!fault.empty()) return fault;
        for (size_t i = 0; i < pools.size(); ++i) {
            uint64_t offset = 0;
            bool previous_free = false;
            // A block of size 0 marks the end of the pool and carries no range.
            for (yorp_header* b = yorp_PoolFirstBlock(pools[i].memory); yorp_BlockSize(b) != 0; b = yorp_NextBlock(b)) {
                test_extension* range = extension_of(b);
                if (range->remote_offset != offset) return "range at " + std::to_string(range->remote_offset) + ", expected " + std::to_string(offset);
                if (range->pool != i) return "range names the wrong pool";
                if (previous_free && yorp_BlockIsFree(b)) return "two free ranges side by side";
                previous_free = yorp_BlockIsFree(b);
                offset += range->remote_size;
            }
            // Catches a tail lost from the last range, which the offset comparison inside the loop
            // can't see as no later block follows it.
            if (offset != remote_sizes[i]) return "ranges cover " + std::to_string(offset) + " bytes";
        }
        return "";
    }
};

// The result is the block's extension record, not the start of its allocation; block_of takes it
// back to the header. It is null when no range fits.
test_extension* allocate(remote_owner& owner, uint64_t size) {
    return (test_extension*)yorp_AllocateRemote(owner.allocator, size);
}

yorp_header* block_of(void* extension) {
    return yorp_BlockHeader(yorp_AllocationFromExtensionPtr(extension));
}

TEST(YorpRemote, HeaderBlocksGrowWithTheirRanges) {
    remote_owner owner;
    // 16,384 / 256 = 64 granules at 72 bytes each, plus 24, makes 4,632.
    EXPECT_EQ(yorp_CalculateRemoteBlockPoolSize(owner.allocator, 16384), (32u + 40) * 64 + 24);
    owner.add_remote_pool(16384);
    ASSERT_EQ(owner.check(), "");

    // (32 + 24) x 4 = 224 header bytes for 1,024 remote bytes; the block keeps them plus E.
    test_extension* range = allocate(owner, 1024);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->remote_size, 1024u);
    EXPECT_EQ(range->remote_offset, 0u);
    // 1,024 / 256 = 4 granules at 56 bytes, so 224 + 32 = 256 header bytes stand for 1,024 remote
    // ones.
    EXPECT_EQ(yorp_BlockSize(block_of(range)), 224u + kExtension);
    EXPECT_EQ(yorp_AllocationFromExtensionPtr(range), (char*)range - 16);

    // Below the granule: a range of the minimum size.
    test_extension* small = allocate(owner, 100);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->remote_size, kGranule);
    EXPECT_EQ(small->remote_offset, 1024u);
    EXPECT_EQ(owner.check(), "");

    EXPECT_EQ(allocate(owner, 1 << 20), nullptr); // no range that large
    EXPECT_EQ(yorp_FreeRemote(owner.allocator, nullptr), 0);
}

TEST(YorpRemote, ASplitLeavesTheRestAfterTheRangeTaken) {
    remote_owner owner;
    owner.add_remote_pool(12288);
    test_extension* first = allocate(owner, 8192);
    test_extension* second = allocate(owner, 1024);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->remote_offset, 0u);
    EXPECT_EQ(second->remote_offset, 8192u);
    EXPECT_EQ(second->remote_size, 1024u);
    yorp_header* rest = yorp_NextBlock(block_of(second));
    EXPECT_TRUE(yorp_BlockIsFree(rest));
    // 8,192 + 1,024 = 9,216, which leaves 12,288 - 9,216 = 3,072 bytes.
    EXPECT_EQ(extension_of(rest)->remote_offset, 9216u);
    EXPECT_EQ(extension_of(rest)->remote_size, 3072u);
    EXPECT_EQ(owner.check(), "");
}

TEST(YorpRemote, AdjacentFreesMergeToTheLowerOffsetInEveryOrder) {
    // Starts sorted because next_permutation stops after the last ordering; from here it visits
    // all six.
    int order[3] = {0, 1, 2};
    do {
        remote_owner owner;
        owner.add_remote_pool(16384);
        test_extension* ranges[3];
        for (int i = 0; i < 3; ++i) ranges[i] = allocate(owner, 1024);
        // Separates the three ranges from the free remainder of the pool. Without it the last one
        // would merge with that remainder, and the total would not be 3,072.
        test_extension* guard = allocate(owner, 1024);
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(yorp_FreeRemote(owner.allocator, ranges[order[step]]), 1);
            ASSERT_EQ(owner.check(), "") << "order " << order[0] << order[1] << order[2] << " step " << step;
        }
        test_extension* merged = extension_of(yorp_PoolFirstBlock(owner.pools[0].memory));
        EXPECT_EQ(merged->remote_offset, 0u);
        EXPECT_EQ(merged->remote_size, 3072u);
        yorp_FreeRemote(owner.allocator, guard);
        // The record is still the right one to read, as a merge keeps the lower block: 3,072 +
        // 1,024 for the guard + 12,288 behind it.
        EXPECT_EQ(merged->remote_size, 16384u); // the whole pool again
        EXPECT_EQ(owner.check(), "");
    } while (std::next_permutation(order, order + 3));
}

TEST(YorpRemote, ReallocateGrowsIntoAFreeNeighbourShrinksOrMoves) {
    remote_owner owner;
    owner.add_remote_pool(16384);
    test_extension* a = allocate(owner, 1024);
    test_extension* b = allocate(owner, 1024);
    test_extension* guard = allocate(owner, 1024);
    yorp_FreeRemote(owner.allocator, b);

    // The freed neighbour gives exactly the 1,024 bytes lacking, so the block grows in place and
    // its pointer stays valid.
    EXPECT_EQ(yorp_ReallocateRemote(owner.allocator, a, 2048), a);
    EXPECT_EQ(a->remote_size, 2048u);
    EXPECT_EQ(owner.check(), "");

    EXPECT_EQ(yorp_ReallocateRemote(owner.allocator, a, 512), a);
    EXPECT_EQ(a->remote_size, 512u);
    EXPECT_EQ(extension_of(yorp_NextBlock(block_of(a)))->remote_offset, 512u);
    EXPECT_EQ(owner.check(), "");

    // The guard is in the way of 4,096 bytes: the block moves, the owner hears of it, and the old
    // range is freed. The caller writes its own fields into the new record.
    test_extension* moved = (test_extension*)yorp_ReallocateRemote(owner.allocator, a, 4096);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(owner.moves, 1);
    EXPECT_EQ(owner.moved_from, block_of(a));
    EXPECT_EQ(owner.moved_to, block_of(moved));
    EXPECT_EQ(moved->remote_size, 4096u);
    // The guard covers 2,048 to 3,072, so the first free range large enough begins right after it.
    EXPECT_EQ(moved->remote_offset, 3072u);
    EXPECT_TRUE(yorp_BlockIsFree(yorp_PoolFirstBlock(owner.pools[0].memory)));
    EXPECT_EQ(owner.check(), "");

    // A failed reallocation returns null and leaves the old range live and unchanged.
    EXPECT_EQ(yorp_ReallocateRemote(owner.allocator, moved, 1 << 20), nullptr);
    EXPECT_EQ(moved->remote_size, 4096u);
    test_extension* fresh = (test_extension*)yorp_ReallocateRemote(owner.allocator, nullptr, 256);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->remote_size, 256u);
    EXPECT_EQ(owner.check(), "");
    (void)guard;
}

TEST(YorpRemote, AddRemotePoolWritesTheFirstRangeBeforeFilingIt) {
    remote_owner owner;
    void* pool = owner.add_remote_pool(1 << 20);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(yorp_BlockUserExtensionPtr(yorp_PoolFirstBlock(pool)), (char*)pool + 32);
    EXPECT_EQ(extension_of(yorp_PoolFirstBlock(pool))->remote_size, 1u << 20);
    EXPECT_EQ(owner.check(), ""); // filed in the class of its remote size
    // Zeroed so that a write anywhere in the buffer would show in the comparison below.
    uint8_t tiny[64] = {};
    remote_pool_arguments arguments = {1 << 20, 9};
    EXPECT_EQ(yorp_AddRemotePool(owner.allocator, tiny + 8, 40, &arguments), nullptr);
    EXPECT_TRUE(test_kit::bytes_equal(tiny, sizeof(tiny), 0)); // refused before the callback wrote a range
}

// Global because the walk's callback receives no user pointer; clear it before each walk.
std::vector<int> walked_numbers;

void record_block(yorp_header* block, uint64_t, int, void* extension, int number) {
    EXPECT_EQ(extension, yorp_BlockUserExtensionPtr(block));
    walked_numbers.push_back(number);
}

TEST(YorpRemote, TheWalkNumbersBlocksAndPrintsEachRange) {
    remote_owner owner;
    owner.add_remote_pool(4096);
    allocate(owner, 1024);
    yorp_header* first = yorp_PoolFirstBlock(owner.pools[0].memory);
    walked_numbers.clear();
    EXPECT_EQ(yorp_VerifyRemoteBlocks(first, record_block), YORP_VERIFY_OK);
    EXPECT_EQ(walked_numbers, (std::vector<int>{1, 2}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(yorp_VerifyRemoteBlocks(first, yorp__output_buffer_info), YORP_VERIFY_OK);
    std::string printed = testing::internal::GetCapturedStdout();
    char expected[256];
    snprintf(expected, sizeof(expected),
             "1) \tused range size: \t256 \tbuffer size: 1024 \toffset: 0 \n"
             "2) \tfree range size: \t%llu \tbuffer size: 3072 \toffset: 1024 \n",
             (unsigned long long)yorp_BlockSize(yorp_NextBlock(first)));
    EXPECT_EQ(printed, expected);

    yorp_header* second = yorp_NextBlock(first);
    // Breaks only the back link, so the forward walk still reaches this block and finds that it
    // doesn't point to its predecessor.
    second->prev_physical_block = second;
    EXPECT_EQ(yorp_VerifyRemoteBlocks(first, nullptr), YORP_VERIFY_BROKEN_CHAIN);
    second->prev_physical_block = first;
}

TEST(YorpRemoteFaults, ATrimmedRangeMergesWithAFreeSuccessor) {
    remote_owner owner;
    owner.add_remote_pool(16384);
    test_extension* a = allocate(owner, 4096);
    test_extension* b = allocate(owner, 1024);
    // Keeps b from merging with the rest of the pool, so the size expected below is just the
    // trimmed 3,072 plus b's 1,024.
    allocate(owner, 1024);
    yorp_FreeRemote(owner.allocator, b);
    EXPECT_EQ(yorp_ReallocateRemote(owner.allocator, a, 1024), a);
    test_extension* rest = extension_of(yorp_NextBlock(block_of(a)));
    EXPECT_EQ(rest->remote_offset, 1024u);
    EXPECT_EQ(rest->remote_size, 3072u + 1024);
    EXPECT_EQ(owner.check(), "");
}

TEST(YorpRemote, ARangeOfFourGiBOrMoreIsFiledInTheLastClass) {
    remote_owner owner;
    // Must precede add_remote_pool. 8 GiB is 8,192 granules of 1 MiB, about 590 KB of headers;
    // with 256-byte granules it would take over 2 GB.
    yorp_SetMinimumAllocationSize(owner.allocator, 1 << 20); // a coarse granule keeps the header pool small
    owner.add_remote_pool(8ull << 30);
    ASSERT_EQ(owner.check(), "");
    test_extension* range = allocate(owner, 1ull << 30);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->remote_offset, 0u);
    EXPECT_EQ(range->remote_size, 1ull << 30);
    // Refused although a free range of 7 GiB remains.
    EXPECT_EQ(allocate(owner, 1ull << 32), nullptr); // requests have no class there
    EXPECT_EQ(owner.check(), "");
}

// ------------------------------------------------------------------------------------------------
// Linear allocators
// ------------------------------------------------------------------------------------------------

TEST(YorpLinear, InitialisingNeedsMemoryAndMoreThanSixteenBytes) {
    alignas(16) static uint8_t data[64];
    yorp_linear_allocator_t linear;
    // Filled with a non-zero pattern so the null and zero fields expected below must have been
    // written by the refused call.
    memset(&linear, 0xEE, sizeof(linear));
    EXPECT_EQ(yorp_InitialiseLinearAllocator(&linear, nullptr, 64), 0);
    EXPECT_EQ(linear.data, nullptr);
    EXPECT_EQ(linear.capacity, 0u);
    EXPECT_EQ(linear.user_data, nullptr);
    EXPECT_EQ(linear.next, nullptr);
    EXPECT_EQ(yorp_InitialiseLinearAllocator(&linear, data, 16), 0);
    EXPECT_EQ(yorp_LinearAllocation(&linear, 1), nullptr);
    EXPECT_EQ(yorp_InitialiseLinearAllocator(&linear, data, 17), 1);
    EXPECT_EQ(linear.capacity, 17u);
}

TEST(YorpLinear, AllocationsAreSixteenByteAlignedAndMoveAlongTheChain) {
    alignas(16) static uint8_t first_data[64];
    alignas(16) static uint8_t second_data[128];
    yorp_linear_allocator_t first, second;
    yorp_InitialiseLinearAllocator(&first, first_data, 64);
    yorp_InitialiseLinearAllocator(&second, second_data, 128);

    EXPECT_EQ(yorp_LinearAllocation(&first, 1), first_data);
    // The offset is the unrounded end of the last allocation; rounding up to 16 happens on the
    // next one, which starts at 16 and ends at 17.
    EXPECT_EQ(first.current_offset, 1u);
    EXPECT_EQ(yorp_LinearAllocation(&first, 1), first_data + 16);
    EXPECT_EQ(first.current_offset, 17u);
    uint64_t marker = yorp_GetMarker(&first);
    EXPECT_EQ(yorp_LinearAllocation(&first, 8), first_data + 32);
    // Back to 17, which rounds up to 32 again, so the same address is handed out twice.
    yorp_ResetToMarker(&first, marker);
    EXPECT_EQ(yorp_LinearAllocation(&first, 8), first_data + 32);
    EXPECT_EQ(yorp_LinearAllocation(&first, 32), nullptr); // 48 + 32 > 64: no room, and no chain yet

    yorp_AddNextLinearAllocator(&first, &second);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(yorp_LinearAllocation(&first, 32), second_data);
    EXPECT_EQ(yorp_LinearAllocation(&first, 16), first_data + 48); // the first block with room
    // Neither block has room: the first is full at 64, and in the second 32 + 100 = 132 exceeds
    // 128.
    EXPECT_EQ(yorp_LinearAllocation(&first, 100), nullptr);
    EXPECT_EQ(yorp_GetLinearAllocatorCapacity(&first), 192u);

    // Called on the head, it rewinds the whole chain.
    yorp_ResetLinearAllocator(&first);
    EXPECT_EQ(first.current_offset, 0u);
    EXPECT_EQ(second.current_offset, 0u);
    EXPECT_EQ(yorp_LinearAllocation(&first, 64), first_data);
    yorp_SetLinearAllocatorUserData(&first, &second);
    EXPECT_EQ(first.user_data, &second);
}

} // namespace
