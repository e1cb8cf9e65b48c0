// The renderer's containers: vector growth and headers (also aligned and in linear memory), the
// sorted map with its index reuse, the fixed-capacity hash map and the bucket array.

#include <gtest/gtest.h>

#include <string>

#include "memory/containers.h"
#include "support/vesk/host_memory_fixture.h"
#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

using test_kit::host_device;

namespace {

// These tests drive the containers through real allocators and read back both the stored values
// and the bookkeeping around them. Heap cases take memory from a test arena or a host device,
// while linear cases hand a static byte array to a linear allocator, where old blocks stay behind
// and running out is an expected ending. Several cases first fill a container exactly, such as
// eight of eight, so that the next call has to grow or refuse. Counts, capacities and earlier
// values are then compared to show what that call changed.
constexpr uint64_t kMiB = 1 << 20;

// ------------------------------------------------------------------------------------------------
// Vectors
// ------------------------------------------------------------------------------------------------

TEST(Vector, GrowsByHalfFromEightAndAlwaysByOneAtLeast) {
    // The table needs nothing but a non-null address. A null vector starts at 8 whatever n says;
    // otherwise n grows by half, rounded down, and by at least one. So 12 gives 12 + 6 = 18, 1
    // gives 2 because its half is 0, and UINT32_MAX stays put since nothing larger fits.
    int dummy = 0;
    struct Case {
        const void* vector;
        uint32_t n, grown;
    } cases[] = {{nullptr, 0, 8}, {nullptr, 100, 8}, {&dummy, 8, 12}, {&dummy, 12, 18},
                 {&dummy, 0, 1},  {&dummy, 1, 2},     {&dummy, 2, 3},   {&dummy, UINT32_MAX, UINT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(vesk__grow_capacity(c.vector, c.n), c.grown) << c.n;

    test_kit::arena pool(256 * 1024);
    uint32_t* values = nullptr;
    std::vector<uint32_t> capacities;
    // Nineteen is the smallest count that shows four capacities: push 9 finds 8 slots full and
    // grows to 12, push 13 grows to 18 and push 19 to 27.
    for (uint32_t i = 0; i < 19; ++i) {
        ASSERT_NE(vesk__vec_push(pool.allocator, values, i), nullptr);
        if (capacities.empty() || capacities.back() != vesk__vec_capacity(values)) capacities.push_back(vesk__vec_capacity(values));
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 12, 18, 27}));
    for (uint32_t i = 0; i < 19; ++i) EXPECT_EQ(values[i], i);
    vesk__vec_free(pool.allocator, values);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(pool.check(), "");
}

TEST(Vector, AReservedVectorCarriesItsHeaderInFrontOfTheElements) {
    test_kit::arena pool(256 * 1024);
    uint32_t* values = (uint32_t*)vesk__vec_reserve(pool.allocator, nullptr, sizeof(uint32_t), 10, 0);
    ASSERT_NE(values, nullptr);
    vesk_vector_header_t* header = vesk__vec_header(values);
    EXPECT_EQ(test_kit::body_of(header), 56u); // 40 bytes of elements and the 16-byte header
    EXPECT_EQ(header->identifier, 0x224E57u);
    EXPECT_EQ(header->capacity, 10u);
    EXPECT_EQ(header->count, 0u);
    EXPECT_EQ(header->id, 0u); // no device or context owns this allocator
    EXPECT_EQ(vesk__vec_reserve(pool.allocator, values, sizeof(uint32_t), 10, 0), values);
    EXPECT_EQ(vesk__vec_reserve(pool.allocator, nullptr, sizeof(uint32_t), 0, 0), nullptr); // nothing asked, nothing made
    // Count and capacity accept null and report zero, which lets a null pointer stand for an empty
    // vector.
    EXPECT_EQ(vesk__vec_count(nullptr), 0u);
    EXPECT_EQ(vesk__vec_capacity(nullptr), 0u);
}

TEST(Vector, StorageFromADeviceAllocatorIsStampedWithTheDevicesVectorCounter) {
    host_device device(kMiB, kMiB);
    device.memory.vector_id = 41;
    uint64_t* a = nullptr;
    uint64_t* b = nullptr;
    ASSERT_TRUE(vesk__vec_reserve_to(device.allocator(), a, 4));
    ASSERT_TRUE(vesk__vec_reserve_to(device.allocator(), b, 4));
    EXPECT_EQ(vesk__vec_header(a)->id, 41u);
    EXPECT_EQ(vesk__vec_header(b)->id, 42u);
    // This push fits in the four reserved slots, so it takes no number. The stamps go 41 for a, 42
    // for b and 43 for a's new storage, which leaves the counter at 44.
    vesk__vec_push(device.allocator(), a, (uint64_t)7);
    ASSERT_TRUE(vesk__vec_reserve_to(device.allocator(), a, 100)); // reallocated: stamped again
    EXPECT_EQ(vesk__vec_header(a)->id, 43u);
    EXPECT_EQ(vesk__vec_count(a), 1u);
    EXPECT_EQ(a[0], 7u);
    EXPECT_EQ(device.memory.vector_id, 44u);
}

TEST(Vector, AlignedStorageAlignsTheElementsAndKeepsThemWhenItGrows) {
    const uint32_t alignments[] = {16, 64, 256};
    for (uint32_t alignment : alignments) {
        test_kit::arena pool(256 * 1024);
        float* values = nullptr;
        for (uint32_t i = 0; i < 40; ++i) {
            ASSERT_NE(vesk__vec_push(pool.allocator, values, (float)i, alignment), nullptr);
            // Checked after each push because growth may move the elements, and the header in
            // front must not shift them off the boundary.
            EXPECT_EQ((uintptr_t)values % alignment, 0u) << alignment;
        }
        for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(values[i], (float)i);
        EXPECT_EQ(vesk__vec_header(values)->identifier, 0x224E57u);
        vesk__vec_free(pool.allocator, values);
        EXPECT_EQ(pool.check(), "");
        EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
    }
}

TEST(Vector, AppendingAnElementOfTheSameVectorCopiesItFirst) {
    test_kit::arena pool(256 * 1024);
    uint64_t* values = nullptr;
    // Eight pushes fill the first capacity, so the ninth has to move the storage. Its argument
    // refers to values[3], which holds 3 + 100 = 103 and must be read before the old block goes
    // away.
    for (uint64_t i = 0; i < 8; ++i) vesk__vec_push(pool.allocator, values, i + 100);
    ASSERT_EQ(vesk__vec_capacity(values), 8u);
    vesk__vec_push(pool.allocator, values, values[3]); // the vector moves while the value is read
    EXPECT_EQ(values[8], 103u);
}

TEST(VectorFaults, AByteSizePastFourGiBIsRefusedRatherThanWrapped) {
    test_kit::arena pool(256 * 1024);
    uint32_t* values = nullptr;
    vesk__vec_push(pool.allocator, values, 5u);
    // 16 x 2^28 + 16 wraps to 16 bytes in 32-bit arithmetic.
    EXPECT_EQ(vesk__vec_reserve(pool.allocator, values, 16, 1u << 28, 0), nullptr);
    // With no vector yet this is a first allocation, which has to refuse the size just as growth
    // does.
    EXPECT_EQ(vesk__vec_reserve(pool.allocator, nullptr, 16, 1u << 28, 0), nullptr);
    EXPECT_EQ(vesk__vec_capacity(values), 8u);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(pool.check(), "");
}

TEST(VectorFaults, AVectorThatCannotGrowStaysAsItWas) {
    test_kit::arena pool(YORP_ALLOCATOR_SIZE + 2048); // no owner: it never grows
    uint64_t* values = nullptr;
    uint32_t pushed = 0;
    while (vesk__vec_push(pool.allocator, values, (uint64_t)pushed)) ++pushed;
    ASSERT_GT(pushed, 8u);
    // The counter goes up only after a push that returned storage, so equality means the failed
    // push did not count an element it could not store.
    EXPECT_EQ(vesk__vec_count(values), pushed);
    for (uint32_t i = 0; i < pushed; ++i) EXPECT_EQ(values[i], i);
    EXPECT_EQ(pool.check(), "");
}

TEST(Vector, LinearStorageCopiesOnGrowthAndAbandonsTheOldBlock) {
    alignas(16) static uint8_t data[4096];
    yorp_linear_allocator_t linear;
    yorp_InitialiseLinearAllocator(&linear, data, sizeof(data));
    uint32_t* values = nullptr;
    for (uint32_t i = 0; i < 9; ++i) ASSERT_NE(vesk__vec_push(&linear, values, i), nullptr);
    EXPECT_EQ(vesk__vec_capacity(values), 12u);
    EXPECT_EQ(vesk__vec_header(values)->id, 0u);
    EXPECT_EQ((uintptr_t)values % 16, 0u);
    // The first block is a 16-byte header and 32 bytes of elements, the second a header and 48
    // bytes: 48 + 64 = 112 bytes used. The live block alone would give 64.
    EXPECT_EQ(linear.current_offset, 16u + 8 * 4 + 16 + 12 * 4); // both blocks stay in the chain
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(values[i], i);
    EXPECT_EQ(vesk__vec_linear_reserve(&linear, nullptr, 1, 1u << 20), nullptr); // the chain cannot grow
}

// ------------------------------------------------------------------------------------------------
// Sorted map
// ------------------------------------------------------------------------------------------------

TEST(SortedMap, KeepsKeysInOrderAndReusesReleasedIndexesFirst) {
    test_kit::arena pool(256 * 1024);
    vesk_map map = {};
    int values[6];
    // Insertion order fixes each value's index: 50 gets 0, 10 gets 1, 40 gets 2, 20 gets 3 and 30
    // gets 4. The entries are sorted by key and lead to their values through that index.
    const uint64_t keys[] = {50, 10, 40, 20, 30};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(vesk__map_insert(pool.allocator, &map, keys[i], &values[i]), 1);
    ASSERT_EQ(vesk__vec_count(map.entries), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(map.entries[i].key, 10u * (i + 1));
    // The result is the index into values, not the position among the entries: 40 is the fourth
    // sorted entry but was inserted third, hence 2.
    EXPECT_EQ(vesk__map_get_index(map.entries, 40), 2u);
    EXPECT_EQ(vesk__map_get_index(map.entries, 45), VESK_MAP_ABSENT);
    EXPECT_EQ(vesk__map_get_index(nullptr, 45), VESK_MAP_ABSENT);
    EXPECT_EQ(vesk__map_get(&map, 10), &values[1]);
    EXPECT_EQ(map.last_index, 4u);

    // An existing key: the value is replaced, the entry count unchanged.
    EXPECT_EQ(vesk__map_insert(pool.allocator, &map, 40, &values[5]), 1);
    EXPECT_EQ(vesk__vec_count(map.entries), 5u);
    EXPECT_EQ(vesk__map_get(&map, 40), &values[5]);

    // A released index is taken before the values vector grows.
    EXPECT_EQ(vesk__map_remove(pool.allocator, &map, 20), 1);
    // Removing an absent key must not release its old index a second time, or two later keys would
    // share one value slot.
    EXPECT_EQ(vesk__map_remove(pool.allocator, &map, 20), 0);
    EXPECT_EQ(vesk__map_get(&map, 20), nullptr);
    EXPECT_EQ(vesk__vec_count(map.free_indices), 1u);
    EXPECT_EQ(vesk__map_insert(pool.allocator, &map, 25, &values[0]), 1);
    EXPECT_EQ(map.last_index, 3u); // key 20's index
    // Still five: removal left the slot in place and listed its index as free, so key 25 fills it
    // without a push.
    EXPECT_EQ(vesk__vec_count(map.values), 5u);
    EXPECT_EQ(vesk__vec_count(map.free_indices), 0u);
    EXPECT_EQ(vesk__map_get(&map, 25), &values[0]);
    EXPECT_EQ(map.entries[1].key, 25u);
    vesk__map_free(pool.allocator, &map);
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
}

TEST(SortedMap, LivesInLinearMemoryAndStaysWholeWhenTheChainIsFull) {
    alignas(16) static uint8_t data[16384];
    yorp_linear_allocator_t linear;
    yorp_InitialiseLinearAllocator(&linear, data, sizeof(data));
    vesk_map map = {};
    uint64_t key = 1000;
    while (vesk__map_insert(&linear, &map, key, (void*)key)) --key; // descending: every key goes in front
    // The loop stops with key at the first one refused, so the stored keys are key + 1 to 1000. If
    // 800 were refused, 200 would be stored.
    uint32_t stored = 1000 - (uint32_t)key;
    ASSERT_GT(stored, 100u);
    EXPECT_EQ(vesk__vec_count(map.entries), stored);
    // An insert needs room in both vectors, and either may run out first. Equal counts show that
    // the refused insert left no entry without a value and no value without an entry.
    EXPECT_EQ(vesk__vec_count(map.values), stored);
    for (uint64_t k = key + 1; k <= 1000; ++k) EXPECT_EQ(vesk__map_get(&map, k), (void*)k);
    EXPECT_EQ(vesk__map_get(&map, key), nullptr);
}

// ------------------------------------------------------------------------------------------------
// Hash map
// ------------------------------------------------------------------------------------------------

TEST(HashMap, AcceptsUpToItsCapacityAndRefusesTheNext) {
    test_kit::arena pool(256 * 1024);
    vesk_hash_map map;
    ASSERT_EQ(vesk__initialise_map(pool.allocator, &map, sizeof(uint32_t), 4), 1);
    for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(vesk__insert_key(&map, i * 4, &i), 1) << i; // every key probes from slot 0
    EXPECT_EQ(map.count, 4u);
    // Keys 4, 8, 12 and 16 all leave remainder 0 for four slots. The first lands at once and each
    // later one passes the slots already taken, so the counter ends at 6.
    EXPECT_EQ(map.collisions, 0u + 1 + 2 + 3);
    EXPECT_EQ(map.slots[0], 0u);
    EXPECT_EQ(map.slots[3], 3u);
    uint32_t five = 5;
    // Key 20 is new and all four slots are taken, so the probe has to end after the full table
    // instead of circling for an empty slot.
    EXPECT_EQ(vesk__insert_key(&map, 20, &five), 0);
    EXPECT_EQ(vesk__insert_key(&map, 8, &five), 1); // replacing still works when full
    EXPECT_EQ(*(uint32_t*)vesk__at_key(&map, 8), 5u);
    EXPECT_EQ(vesk__at_key(&map, 20), nullptr);
    // Access by index follows insertion order: index 2 is key 12, whose value is 3.
    EXPECT_EQ(*(uint32_t*)vesk__at_index(&map, 2), 3u);
    EXPECT_EQ(vesk__at_index(&map, 4), nullptr);
    EXPECT_EQ(vesk__ensure_capacity(&map, 4), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(vesk__ensure_capacity(&map, 9), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\33[1;33mWARNING: vesk__ensure_capacity called but not implemented. Current capacity: 4, Required: 9\n\33[0m");
    vesk__free_map(pool.allocator, &map);
    EXPECT_EQ(map.entries, nullptr);
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
    vesk__free_map(pool.allocator, nullptr);
}

TEST(HashMap, FindsByNameAndLeavesOutAloneWhenItCannotAnswer) {
    test_kit::arena pool(256 * 1024);
    vesk_hash_map map;
    ASSERT_EQ(vesk__initialise_map(pool.allocator, &map, 24, 16), 1);
    // The map's own address serves as a marker, so an untouched out can be told from one set to
    // null.
    void* out = &map;
    EXPECT_EQ(vesk__find(&map, "bloom", &out), 0);
    EXPECT_EQ(out, &map); // empty map: out untouched
    char value[24] = "bloom pass";
    EXPECT_EQ(vesk__insert(&map, "bloom", value), 1);
    EXPECT_EQ(vesk__insert(&map, nullptr, value), 0);
    // Without a place for the result the find fails even for a name that is present, so a 0 does
    // not prove absence.
    EXPECT_EQ(vesk__find(&map, "bloom", nullptr), 0);
    EXPECT_EQ(vesk__find(&map, "bloom", &out), 1);
    EXPECT_STREQ((const char*)out, "bloom pass");
    // A name is stored under its hash, taken over the five characters without the terminator, so
    // lookup by name and by key reach the same value.
    EXPECT_EQ(out, vesk__at_key(&map, vesk_Hash("bloom", 5, VESK_HASH_SEED)));
    EXPECT_EQ(vesk__find(&map, "glow", &out), 0);
    // A miss in a map that has entries writes null to out, unlike the empty map above.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vesk__find_key(&map, vesk_Hash("bloom", 5, VESK_HASH_SEED), &out), 1);
    EXPECT_EQ(vesk__at(&map, nullptr), nullptr);
    vesk__free_map(pool.allocator, &map);
}

TEST(HashMapFaults, KeyZeroWhichMarksEmptyEntriesIsRefused) {
    test_kit::arena pool(256 * 1024);
    vesk_hash_map map;
    ASSERT_EQ(vesk__initialise_map(pool.allocator, &map, 3, 4), 1); // odd value size: unaligned keys
    uint8_t value[3] = {1, 2, 3};
    EXPECT_EQ(vesk__insert_key(&map, 0, value), 0);
    EXPECT_EQ(map.count, 0u);
    EXPECT_EQ(vesk__insert_key(&map, 7, value), 1);
    EXPECT_EQ(memcmp(vesk__at_key(&map, 7), value, 3), 0);
    vesk__free_map(pool.allocator, &map);

    // Nothing sets this map's fields beforehand, so initialise has to leave it in an empty state
    // even when it returns 0, because the insert and the lookup below still use it.
    vesk_hash_map empty;
    EXPECT_EQ(vesk__initialise_map(pool.allocator, &empty, 8, 0), 0); // a table of no entries
    EXPECT_EQ(vesk__insert_key(&empty, 7, value), 0);
    EXPECT_EQ(vesk__at_key(&empty, 7), nullptr);
}

// ------------------------------------------------------------------------------------------------
// Bucket array
// ------------------------------------------------------------------------------------------------

TEST(BucketArray, ElementsKeepTheirAddressesAsBucketsAreAdded) {
    test_kit::arena pool(256 * 1024);
    vesk_bucket_array array;
    // Elements are 24 bytes with eight to a bucket, so 33 pushes fill four buckets and open a
    // fifth with a single element.
    vesk__bucket_array_initialise(&array, 24, 8);
    std::vector<void*> addresses;
    for (uint32_t i = 0; i < 33; ++i) {
        uint8_t* element = (uint8_t*)vesk__bucket_array_push(pool.allocator, &array);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(test_kit::bytes_equal(element, 24, 0));
        // Each element is filled with its own index. Reading them all back after the last push
        // shows that none overlap and that opening a bucket disturbed no earlier one.
        memset(element, (int)i, 24);
        addresses.push_back(element);
    }
    EXPECT_EQ(vesk__vec_count(array.buckets), 5u);
    for (uint32_t i = 0; i < 33; ++i) {
        EXPECT_EQ(vesk__bucket_array_get(&array, i), addresses[i]);
        EXPECT_TRUE(test_kit::bytes_equal(addresses[i], 24, (uint8_t)i));
    }
    EXPECT_EQ(vesk__bucket_array_get(&array, 33), nullptr);
    EXPECT_EQ(vesk__bucket_array_get(nullptr, 0), nullptr);
    EXPECT_EQ((uintptr_t)array.buckets[1] % 16, 0u);
    vesk__bucket_array_free(pool.allocator, &array);
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);

    alignas(16) static uint8_t data[4096];
    yorp_linear_allocator_t linear;
    yorp_InitialiseLinearAllocator(&linear, data, sizeof(data));
    vesk_bucket_array frame;
    vesk__bucket_array_initialise(&frame, 64, 8);
    // Seventeen elements need three buckets, 3 x 8 x 64 = 1,536 bytes, which the 4,096-byte array
    // holds along with the list of buckets.
    for (uint32_t i = 0; i < 17; ++i) ASSERT_NE(vesk__bucket_array_push(&linear, &frame), nullptr);
    EXPECT_EQ(frame.count, 17u);
}

} // namespace
