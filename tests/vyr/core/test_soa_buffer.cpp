// Structure-of-arrays buffers: array offsets and alignment, first capacities, growth rounding,
// ring unrolling on growth and trim (also with a size past the capacity or a start index out of
// range, where ASan proves every copy stays in bounds), the owner's pointer fields after every
// move, the resize callback's arguments, and freeing.

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vyrelight.h"
#include "core/soa_growth.h"

namespace {

class SoaBufferTest : public test_kit::ContextTest {
protected:
    void SetUp() override {
        test_kit::ContextTest::SetUp();
        memset(&buffer, 0, sizeof(buffer));
        memset(&view, 0, sizeof(view));
        calls.clear();
    }
    void TearDown() override {
        vyr__free_soa_buffer(&buffer);
        test_kit::ContextTest::TearDown();
    }

    struct Vec3 {
        float x, y, z;
    };
    // The owner's view: one pointer per array, with other fields in between.
    struct View {
        uint32_t count;
        float* age;     // 4 bytes per entry
        uint64_t other;
        Vec3* position; // 12 bytes per entry
        uint8_t* flags; // 1 byte per entry
    };
    struct Call {
        vyr_soa_buffer_s* buffer;
        uint32_t previous_capacity;
        uint32_t capacity_seen;
        void* data_seen;
    };
    static inline std::vector<Call> calls;
    static void on_resize(vyr_soa_buffer_s* b, uint32_t previous_capacity) {
        calls.push_back({b, previous_capacity, b->capacity, b->data});
    }

    // Three arrays of 4, 12 and 1 bytes; the layout completed for `reserve` entries.
    void make(uint32_t reserve, uint32_t granularity = 4, bool callback = true) {
        vyr__init_soa_buffer(&buffer);
        vyr__add_soa_array(&buffer, offsetof(View, age), sizeof(float));
        vyr__add_soa_array(&buffer, offsetof(View, position), sizeof(Vec3));
        vyr__add_soa_array(&buffer, offsetof(View, flags), sizeof(uint8_t));
        buffer.granularity = granularity;
        if (callback) buffer.resize_callback = on_resize;
        vyr__complete_soa_layout(&buffer, &view, reserve);
    }

    // Entry i of every array gets values derived from `tag + i`.
    void fill(uint32_t tag) {
        for (uint32_t i = 0; i < buffer.capacity; i++) {
            view.age[i] = (float)(tag + i);
            view.position[i] = Vec3{(float)(tag + i), -(float)(tag + i), 0.5f};
            view.flags[i] = (uint8_t)(tag + i);
        }
    }
    // Entry i holds what fill(tag) wrote at `old_index`, in every array.
    void expect_entry(uint32_t i, uint32_t tag, uint32_t old_index) {
        float f = (float)(tag + old_index);
        EXPECT_EQ(view.age[i], f) << "entry " << i;
        EXPECT_EQ(view.position[i].x, f) << "entry " << i;
        EXPECT_EQ(view.position[i].y, -f) << "entry " << i;
        EXPECT_EQ(view.flags[i], (uint8_t)(tag + old_index)) << "entry " << i;
    }
    void expect_zero(uint32_t i) {
        EXPECT_EQ(view.age[i], 0.0f) << "entry " << i;
        EXPECT_EQ(view.position[i].x, 0.0f) << "entry " << i;
        EXPECT_EQ(view.flags[i], 0) << "entry " << i;
    }
    // The view's fields name the arrays, every array lies at its offset on a 16-byte boundary.
    void expect_view_matches() {
        ASSERT_EQ(buffer.arrays.size, 3u);
        EXPECT_EQ((void*)view.age, buffer.arrays[0].pointer);
        EXPECT_EQ((void*)view.position, buffer.arrays[1].pointer);
        EXPECT_EQ((void*)view.flags, buffer.arrays[2].pointer);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ((char*)buffer.arrays[k].pointer - (char*)buffer.data, (ptrdiff_t)vyr__soa_array_offset(&buffer, k, buffer.capacity));
            EXPECT_EQ((uintptr_t)buffer.arrays[k].pointer % 16, 0u);
        }
        EXPECT_EQ(view.count, 0u);
        EXPECT_EQ(view.other, 0u);
    }

    vyr_soa_buffer_s buffer;
    View view;
};

TEST_F(SoaBufferTest, InitResetsAndFreesTheArrayTable) {
    memset(&buffer, 0, sizeof(buffer));
    vyr__add_soa_array(&buffer, 8, 4);
    vyr__add_soa_array(&buffer, 24, 12);
    buffer.size = 3;
    buffer.trim_extra = 9;
    vyr__init_soa_buffer(&buffer); // gives the table back (the teardown's block count shows it)
    EXPECT_EQ(buffer.arrays.size, 0u);
    EXPECT_EQ(buffer.arrays.data, nullptr);
    EXPECT_EQ(buffer.granularity, 4u);
    EXPECT_EQ(buffer.alignment, 4u);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.trim_extra, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.resize_callback, nullptr);
}

TEST_F(SoaBufferTest, LayoutOffsetsAndSizes) {
    make(4, 1); // capacity 1 * (4 / 1 + 1) = 5
    ASSERT_EQ(buffer.capacity, 5u);
    EXPECT_EQ(buffer.alignment, 16u);
    EXPECT_EQ(buffer.trim_extra, 4u);
    EXPECT_EQ(buffer.entry_size, 17u);
    // 5 * 4 = 20 -> 32; 5 * 12 = 60 -> 64; 5 * 1 = 5 -> 16.
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 0, 5), 0u);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 1, 5), 32u);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 2, 5), 96u);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 3, 5), 112u);
    EXPECT_EQ(buffer.block_bytes, 112u);
    EXPECT_EQ((uintptr_t)buffer.data % 16, 0u);
    expect_view_matches();
    for (uint32_t i = 0; i < 5; i++) expect_zero(i);
    ASSERT_EQ(calls.size(), 1u); // the first block counts as a resize from nothing
    EXPECT_EQ(calls[0].previous_capacity, 0u);
    EXPECT_EQ(calls[0].buffer, &buffer);
}

TEST_F(SoaBufferTest, FirstCapacityIsPastTheReserve) {
    struct Case {
        uint32_t reserve;
        uint32_t granularity;
        uint32_t capacity;
    };
    const Case cases[] = {{0, 4, 4}, {3, 4, 4}, {4, 4, 8}, {8, 4, 12}, {10, 4, 12}, {11, 4, 12}, {2048, 4, 2052}, {0, 1, 1}, {7, 8, 8}};
    for (const Case& c : cases) {
        make(c.reserve, c.granularity, false);
        EXPECT_EQ(buffer.capacity, c.capacity) << "reserve " << c.reserve << " granularity " << c.granularity;
        expect_view_matches();
        vyr__free_soa_buffer(&buffer);
    }
}

TEST_F(SoaBufferTest, GrowthRounding) {
    struct Case {
        uint32_t requested;
        bool exact;
        uint32_t capacity;
    };
    // From capacity 12: the request when above it, else 12 + 6 = 18; then past the next granule.
    const Case cases[] = {{13, false, 16}, {5, false, 20}, {13, true, 13}, {12, false, 20}, {12, true, 18},
                          {0, false, 20},  {100, false, 104}, {100, true, 100}, {16, false, 20}};
    for (const Case& c : cases) {
        make(8, 4, false);
        ASSERT_EQ(buffer.capacity, 12u);
        EXPECT_TRUE(vyr__grow_soa_arrays(&buffer, 12, c.requested, true, c.exact));
        EXPECT_EQ(buffer.capacity, c.capacity) << "request " << c.requested << (c.exact ? " exact" : "");
        EXPECT_EQ(buffer.block_bytes, buffer.entry_size * c.capacity);
        expect_view_matches();
        vyr__free_soa_buffer(&buffer);
    }
}

TEST_F(SoaBufferTest, GrowthUnrollsTheRing) {
    struct Case {
        uint32_t start;
        uint32_t size;
        std::vector<uint32_t> order; // old indexes found at new 0, 1, ... (zeros after them)
    };
    const Case cases[] = {
        {6, 4, {6, 7, 0, 1, 2, 3, 4, 5}}, // wraps: the whole array from the start index round
        {2, 3, {2, 3, 4, 5, 6, 7}},       // does not wrap: from the start index to the end
        {0, 8, {0, 1, 2, 3, 4, 5, 6, 7}}, // full, not a ring
        {0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {7, 1, {7}},
        {7, 2, {7, 0, 1, 2, 3, 4, 5, 6}},
        {5, 10, {5, 6, 7, 0, 1, 2, 3, 4}}, // size past the capacity: still only the old array is read
        {13, 2, {5, 6, 7}},                // start index out of range: taken modulo the capacity
    };
    for (const Case& c : cases) {
        make(7, 4); // capacity 8
        ASSERT_EQ(buffer.capacity, 8u);
        fill(100);
        buffer.start_index = c.start;
        buffer.size = c.size;
        calls.clear();
        void* old_data = buffer.data;
        vyr__grow_soa_arrays(&buffer, 8, 9, true, false);
        ASSERT_EQ(buffer.capacity, 12u);
        EXPECT_NE(buffer.data, old_data);
        EXPECT_EQ(buffer.start_index, 0u);
        EXPECT_EQ(buffer.size, c.size); // growing leaves the size to the owner
        expect_view_matches();
        for (uint32_t i = 0; i < c.order.size(); i++) expect_entry(i, 100, c.order[i]);
        for (uint32_t i = (uint32_t)c.order.size(); i < 12; i++) expect_zero(i);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].previous_capacity, 8u);
        EXPECT_EQ(calls[0].capacity_seen, 12u); // called after the move
        EXPECT_EQ(calls[0].data_seen, buffer.data);
        vyr__free_soa_buffer(&buffer);
    }
}

// A staggered buffer whose arrays span pages (4-byte arrays of a multiple of 1024 entries all end on
// a page boundary) starts each large array on its own cache line of the page, keeps the offsets,
// the view and the alignment in agreement, and keeps its entries through a ring-unrolling growth;
// its small arrays and unstaggered buffers keep the plain layout.
TEST_F(SoaBufferTest, StaggeredArraysStartApartWithinThePage) {
    vyr__init_soa_buffer(&buffer);
    vyr__add_soa_array(&buffer, offsetof(View, age), sizeof(float));
    vyr__add_soa_array(&buffer, offsetof(View, position), sizeof(Vec3));
    vyr__add_soa_array(&buffer, offsetof(View, flags), sizeof(uint8_t));
    buffer.staggered = 1;
    vyr__complete_soa_layout(&buffer, &view, 3071); // capacity 3072: 12 KB, 36 KB and 3 KB arrays
    ASSERT_EQ(buffer.capacity, 3072u);
    expect_view_matches();
    // The float and vector arrays would both start at page offset 0; the byte array is below a page.
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 0, 3072), 0u);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 1, 3072), 3072u * 4 + 64);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 2, 3072), 3072u * 4 + 64 + 3072u * 12);
    EXPECT_EQ(vyr__soa_array_offset(&buffer, 3, 3072), 3072u * 4 + 64 + 3072u * 12 + 3072u);
    fill(7);
    buffer.start_index = 3000;
    buffer.size = 100;
    vyr__grow_soa_arrays(&buffer, 3072, 4095, true, true); // 16 KB and 48 KB arrays
    ASSERT_EQ(buffer.capacity, 4095u);
    expect_view_matches();
    for (uint32_t i = 0; i < 72; i++) expect_entry(i, 7, 3000 + i);
    for (uint32_t i = 72; i < 3072; i++) expect_entry(i, 7, i - 72);
    for (uint32_t i = 3072; i < 4095; i++) expect_zero(i);
    const uint64_t first = vyr__soa_array_offset(&buffer, 0, 4095), second = vyr__soa_array_offset(&buffer, 1, 4095);
    EXPECT_EQ(second % 64, 0u);
    EXPECT_NE(first % 4096 / 64, second % 4096 / 64);
    EXPECT_GE(second, 4095u * 4);
    vyr__free_soa_buffer(&buffer);
}

TEST_F(SoaBufferTest, GrowthWithoutKeepingContentsGivesZeros) {
    make(7, 4);
    fill(1);
    buffer.size = 5;
    buffer.start_index = 3;
    calls.clear();
    vyr__grow_soa_arrays(&buffer, 77, 30, false, true);
    EXPECT_EQ(buffer.capacity, 30u);
    EXPECT_EQ(buffer.size, 5u);
    EXPECT_EQ(buffer.start_index, 0u);
    for (uint32_t i = 0; i < 30; i++) expect_zero(i);
    expect_view_matches();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].previous_capacity, 77u); // handed through as given
}

TEST_F(SoaBufferTest, RepeatedGrowthKeepsEveryEntry) {
    make(0, 4);
    uint32_t count = 0;
    for (int round = 0; round < 40; round++) {
        while (count < buffer.capacity) {
            view.age[count] = (float)count;
            view.flags[count] = (uint8_t)count;
            count++;
        }
        buffer.size = count;
        vyr__grow_soa_arrays(&buffer, buffer.capacity, buffer.capacity + 1, true, false);
        expect_view_matches();
    }
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(view.age[i], (float)i);
        ASSERT_EQ(view.flags[i], (uint8_t)i);
    }
}

// Bounded growth: half as much again while the pools keep a quarter of themselves free after the
// new block (the old one still held), else exactly the request rounded up; never another pool.
// `left` is the free bytes a hog leaves beyond that quarter (0: no hog).
TEST_F(SoaBufferTest, BoundedGrowthTakesHalfAgainOnlyWithRoom) {
    struct Case {
        const char* name;
        uint32_t wanted;
        uint64_t left;
        uint32_t capacity;
    };
    // From capacity 12: 12 + 6 = 18 rounds to 20; a request past that is met exactly.
    const Case cases[] = {
        {"room, one row more", 13, 0, 20},  {"room, past half again", 100, 0, 104}, {"room, a granule more", 16, 0, 20},
        {"no room, one row more", 13, 64, 16}, {"no room, past half again", 100, 64, 104}, {"just room", 13, 4096, 20},
    };
    vyr_allocator* allocator = vyrGetAllocator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(8, 4);
        ASSERT_EQ(buffer.capacity, 12u);
        fill(7);
        buffer.size = 12;
        void* hog = nullptr;
        if (c.left) {
            const uint64_t quarter = allocator->total_pool_size / 4;
            ASSERT_GT(allocator->total_free_size, quarter + c.left + 64);
            hog = vyrAllocate((size_t)(allocator->total_free_size - quarter - c.left - 64));
            ASSERT_NE(hog, nullptr);
        }
        const uint32_t pools = vyrCurrentContext->memory_pool_count;
        calls.clear();
        EXPECT_TRUE(vyr__grow_soa_arrays_bounded(&buffer, c.wanted));
        EXPECT_EQ(buffer.capacity, c.capacity);
        EXPECT_EQ(vyrCurrentContext->memory_pool_count, pools);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].previous_capacity, 12u);
        expect_view_matches();
        for (uint32_t i = 0; i < 12; i++) expect_entry(i, 7, i);
        for (uint32_t i = 12; i < buffer.capacity; i++) expect_zero(i);
        if (hog) vyr__container_free(hog);
        vyr__free_soa_buffer(&buffer);
    }
}

TEST_F(SoaBufferTest, TrimKeepsRingOrder) {
    make(11, 4); // capacity 12
    ASSERT_EQ(buffer.capacity, 12u);
    fill(50);
    buffer.start_index = 10;
    buffer.size = 5;
    calls.clear();
    vyr__trim_soa_buffer(&buffer);
    EXPECT_EQ(buffer.capacity, 9u); // size + trim extra, not rounded
    EXPECT_EQ(buffer.block_bytes, buffer.entry_size * 9);
    EXPECT_EQ(buffer.start_index, 0u);
    EXPECT_EQ(buffer.size, 5u);
    const uint32_t order[] = {10, 11, 0, 1, 2, 3, 4, 5, 6}; // as many as the new capacity holds
    for (uint32_t i = 0; i < 9; i++) expect_entry(i, 50, order[i]);
    expect_view_matches();
    EXPECT_TRUE(calls.empty()); // trimming does not call back
}

TEST_F(SoaBufferTest, TrimEdgeCases) {
    // Full: nothing changes.
    make(7, 4);
    fill(3);
    buffer.size = 8;
    void* data = buffer.data;
    vyr__trim_soa_buffer(&buffer);
    EXPECT_EQ(buffer.data, data);
    EXPECT_EQ(buffer.capacity, 8u);
    expect_entry(7, 3, 7);

    // Size past the capacity: the trim reads only the old array.
    buffer.size = 10;
    buffer.start_index = 6;
    vyr__trim_soa_buffer(&buffer);
    EXPECT_EQ(buffer.capacity, 14u);
    const uint32_t order[] = {6, 7, 0, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < 8; i++) expect_entry(i, 3, order[i]);
    for (uint32_t i = 8; i < 14; i++) expect_zero(i);
    expect_view_matches();

    // Empty: the buffer is freed and reset.
    buffer.size = 0;
    vyr__trim_soa_buffer(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.arrays.size, 0u);
    EXPECT_EQ(buffer.arrays.data, nullptr);
    EXPECT_EQ(buffer.granularity, 4u);
    EXPECT_EQ(buffer.alignment, 4u);
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);
}

TEST_F(SoaBufferTest, FreeResetsEverything) {
    make(20, 4);
    vyr__free_soa_buffer(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.arrays.data, nullptr);
    EXPECT_EQ(buffer.user_structure, nullptr);
    EXPECT_EQ(buffer.resize_callback, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.block_bytes, 0u);
    EXPECT_EQ(buffer.entry_size, 0u);
    EXPECT_EQ(buffer.granularity, 4u);
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);
    vyr__free_soa_buffer(&buffer); // a second free is harmless

    // Completing a layout twice counts the arrays once and keeps no stale block.
    make(4, 4, false);
    vyr__complete_soa_layout(&buffer, &view, 4);
    EXPECT_EQ(buffer.entry_size, 17u);
    expect_view_matches();
}

} // namespace
