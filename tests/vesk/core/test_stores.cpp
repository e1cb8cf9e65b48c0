// Object stores and handles: slot reuse and generations, stable addresses across buckets, the
// handles that must be refused, the device's store counts and sweep, and the leftover scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "buffers/buffer_allocators.h"
#include "core/object_cleanup.h"
#include "core/stores.h"
#include "memory/vector.h"
#include "support/vesk/host_memory_fixture.h"
#include "support/vesk/test_device.h"
#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

using test_kit::host_device;
using test_kit::test_device;

namespace {

// This is both arguments of the memory in `layer_store`, and five of them make the block that is
// too large for the device's first pool in the leftover scan.
constexpr uint64_t kMiB = 1 << 20;
constexpr uint32_t kRecordBytes = 32;
// A finished layer record begins with this word. Validity checks compare it, so a slot holding any
// other first word is refused even when its generation matches.
constexpr uint32_t kLayerWord = vesk__object_word(vesk_struct_type_layer);

// A store of layer records in a device-like allocator, with helpers that build an object in a slot
// the way the creating modules do.
struct layer_store {
    // Declared before `store` so that the allocator exists when the constructor initialises the
    // store and outlives the destructor, which gives the store's blocks back to it.
    host_device memory{kMiB, kMiB};
    vesk_resource_store_t store;

    layer_store() { EXPECT_TRUE(vesk__initialise_store(&store, memory.allocator(), &memory, vesk_struct_type_layer, kRecordBytes, 0)); }
    ~layer_store() { vesk__free_store(&store); }

    // Creation takes three steps: reserve a slot, write the object's header word, then mark the
    // slot alive. Passing false stops before the last step and yields a handle to a slot whose
    // object is still unfinished.
    vesk_handle make(bool alive = true) {
        uint64_t value = vesk__add_store_resource(&store);
        // Generations start at 1, so no real handle has the value 0 and it can stand for a failed
        // reservation. Indexing a slot with it would touch slot 0, which may belong to another
        // object.
        if (value == 0) return {};
        *(uint32_t*)vesk__store_slot(&store, vesk__handle_index(value)) = kLayerWord;
        if (alive) vesk__mark_store_resource_alive(&store, vesk__handle_index(value));
        return {value, &store};
    }
    // The header is cleared before the slot is given up. In the opposite order another thread
    // could be handed the slot in between, and the late clear would wipe the header of its new
    // object.
    void destroy(vesk_handle handle) {
        vesk__clear_object_header(vesk__store_slot(&store, vesk__handle_index(handle.value)));
        vesk__remove_store_resource(&store, vesk__handle_index(handle.value));
    }
};

// ------------------------------------------------------------------------------------------------
// Slots and generations
// ------------------------------------------------------------------------------------------------

TEST(Stores, TheFirstHandleIsIndexZeroGenerationOneAndReuseAdvancesTheGeneration) {
    // A handle value keeps the generation in the upper 32 bits and the slot index in the lower 32.
    // 0x100000000 is therefore generation 1 of index 0, and 0x100000001 is generation 1 of index
    // 1.
    layer_store s;
    EXPECT_EQ(s.store.header, 0x304E57u);
    // The store keeps its type code shifted left by 16 bits, so a layer's code 7 appears as
    // 0x70000.
    EXPECT_EQ(s.store.type, 0x70000u);
    EXPECT_EQ(vesk__add_store_resource(&s.store), 0x100000000ull);
    EXPECT_EQ(vesk__remove_store_resource(&s.store, 0), 1);
    // The freed slot 0 is preferred over a new one, and its generation has moved from 1 to 2, so
    // the first value no longer matches the slot.
    EXPECT_EQ(vesk__add_store_resource(&s.store), 0x200000000ull);
    EXPECT_EQ(vesk__add_store_resource(&s.store), 0x100000001ull);
    // Three reservations used only two slots. This number counts slots ever handed out, so it
    // neither drops on a removal nor rises on a reuse.
    EXPECT_EQ(s.store.slot_count, 2u);
}

TEST(Stores, The33rdObjectTakesASecondBucketAndEarlierSlotsStayWhereTheyWere) {
    layer_store s;
    // Slot addresses are remembered here to be compared again once the store has had to grow.
    std::vector<void*> addresses;
    for (uint32_t i = 0; i < 32; ++i) {
        vesk_handle h = s.make();
        ASSERT_EQ(vesk__handle_index(h.value), i);
        addresses.push_back(vesk__store_slot(&s.store, i));
        EXPECT_EQ((uintptr_t)addresses.back() % VESK_STORE_SLOT_ALIGNMENT, 0u);
    }
    EXPECT_EQ(vesk__vec_count(s.store.buckets), 1u);
    // Slots in a bucket are packed with no gap: the stride equals the record size of 32 bytes, so
    // slot 31 begins 992 bytes after slot 0.
    for (uint32_t i = 1; i < 32; ++i) EXPECT_EQ((char*)addresses[i] - (char*)addresses[i - 1], kRecordBytes);

    vesk_handle thirty_third = s.make();
    EXPECT_EQ(vesk__handle_index(thirty_third.value), 32u);
    EXPECT_EQ(vesk__vec_count(s.store.buckets), 2u);
    // Index 32 splits into bucket 32 / 32 = 1 and position 32 % 32 = 0, so its slot is the very
    // start of the second bucket.
    EXPECT_EQ(vesk__store_slot(&s.store, 32), s.store.buckets[1]);
    // Growth adds a bucket and never relocates an existing one. Pointers into slots stay usable
    // for as long as their objects live.
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(vesk__store_slot(&s.store, i), addresses[i]) << i;
    EXPECT_EQ(vesk__vec_count(s.store.alive), 1u); // 33 bits fit one word
}

// A removal reports 1 only when it really released a slot. If the repeated removal also put index
// 0 up for reuse, the two reservations at the end would both receive it and two objects would
// share one record.
TEST(Stores, ASlotRemovedTwiceIsHandedOutOnce) {
    layer_store s;
    s.make();
    s.make();
    EXPECT_EQ(vesk__remove_store_resource(&s.store, 0), 1);
    EXPECT_EQ(vesk__remove_store_resource(&s.store, 0), 0);
    EXPECT_EQ(vesk__remove_store_resource(&s.store, 7), 0); // never handed out
    // Two objects were made and one was released. The two refused removals must not lower the
    // count as well.
    EXPECT_EQ(vesk__store_live_count(&s.store), 1u);
    // One of these two can reuse index 0, while the other needs a slot of its own.
    uint32_t first = vesk__handle_index(vesk__add_store_resource(&s.store));
    uint32_t second = vesk__handle_index(vesk__add_store_resource(&s.store));
    EXPECT_NE(first, second);
}

TEST(Stores, TheGenerationWrapsAt24BitsAndSkipsZero) {
    layer_store s;
    vesk_handle h = s.make();
    // The generation is set by hand to avoid millions of reuses. `h` no longer matches the slot
    // after this, but `destroy` uses just the index part of the handle, so it still works.
    s.store.generations[0] = 0xFFFFFF; // as after 2^24 - 1 reuses
    s.destroy(h);
    vesk_handle again = s.make();
    // Advancing 0xFFFFFF gives 0x1000000, whose low 24 bits are 0. Zero is skipped because
    // generation 0 of index 0 would be the value 0, which means no handle, so the slot goes on
    // with generation 1.
    EXPECT_EQ(again.value, 0x100000000ull);
    EXPECT_TRUE(vesk_IsValidHandle(again));
}

TEST(Stores, ABucketThatCannotBeHadLeavesTheStoreUnchanged) {
    // The bucket needs 32 x 128 = 4096 bytes against the 2048 left beside the allocator's own
    // structure. Initialising the store still succeeds, which shows that it does not reserve the
    // first bucket.
    test_kit::arena small(YORP_ALLOCATOR_SIZE + 2048); // cannot grow and has no room for a bucket of 32 x 128
    vesk_resource_store_t store;
    ASSERT_TRUE(vesk__initialise_store(&store, small.allocator, nullptr, vesk_struct_type_sampler, 128, 0));
    // The failure is reported as the value 0. Neither the slot count nor the bucket list may have
    // moved, or a later call would index a bucket that does not exist.
    EXPECT_EQ(vesk__add_store_resource(&store), 0u);
    EXPECT_EQ(store.slot_count, 0u);
    EXPECT_EQ(vesk__vec_count(store.buckets), 0u);
    // Freeing has to cope with a store that never obtained a bucket.
    vesk__free_store(&store);
    EXPECT_EQ(small.check(), "");
}

// ------------------------------------------------------------------------------------------------
// Handles
// ------------------------------------------------------------------------------------------------

TEST(Handles, StaleForeignClearedAndNullHandlesAreRefused) {
    layer_store s;
    vesk_handle live = s.make();
    vesk_handle reused = s.make();
    // The slot must be released before `successor` is made, otherwise the successor would get a
    // fresh slot and `reused` would not be a stale handle to an occupied one.
    s.destroy(reused);
    vesk_handle successor = s.make(); // takes reused's slot with generation 2
    vesk_handle cleared = s.make();
    // Just the header is wiped. The slot stays reserved, marked alive and of the right generation,
    // so the refusal can come from the header check alone.
    vesk__clear_object_header(vesk__store_slot(&s.store, vesk__handle_index(cleared.value)));
    // The mirror case: the header word is right, but the slot was never marked alive.
    vesk_handle reserved = s.make(false);
    vesk_handle wrong_type = s.make();
    *(uint32_t*)vesk__store_slot(&s.store, vesk__handle_index(wrong_type.value)) = vesk__object_word(vesk_struct_type_sampler);
    // This memory begins with an object's word where a store has its own header, 0x304E57. The
    // handle has to be refused on that first word, because the rest of the array is zeros and not
    // a usable store.
    uint32_t not_a_store[16] = {vesk__object_word(vesk_struct_type_layer)};

    // Each row departs from the valid handle in its own way, and its name is printed when the
    // expectation fails.
    struct Case {
        const char* name;
        vesk_handle handle;
        int valid;
    } cases[] = {
        {"live", live, 1},
        {"successor in a reused slot", successor, 1},
        {"slot removed and reused", reused, 0},
        {"object header cleared", cleared, 0},
        {"slot reserved, object not finished", reserved, 0},
        {"object of another type", wrong_type, 0},
        {"null handle", {}, 0},
        {"no store", {live.value, nullptr}, 0},
        {"value 0", {0, &s.store}, 0},
        {"generation 0", {vesk__handle_index(live.value), &s.store}, 0},
        {"index past the slot count", {vesk__handle_value(99, 1), &s.store}, 0},
        {"store pointer to something else", {live.value, (vesk_resource_store_t*)not_a_store}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vesk_IsValidHandle(c.handle), c.valid) << c.name;

    // Freeing zeroes the store's header, which turns down every handle still pointing at it. The
    // fixture's destructor then frees the same store again, so freeing an already freed store must
    // do no harm.
    vesk__free_store(&s.store);
    EXPECT_EQ(s.store.header, 0u);
    EXPECT_EQ(vesk_IsValidHandle(live), 0);
    EXPECT_EQ(vesk_IsValidHandle(successor), 0);
}

// A store of pointers: after a view is destroyed and its record freed, a new view can be given the
// same memory in another slot. The old handle's slot still points there, but the slot is dead, so
// the handle stays invalid and the new record is never mistaken for the old one.
TEST(Handles, ADestroyedRecordReusedByAnotherSlotDoesNotRevalidateTheOldHandle) {
    test_device d{test_kit::mock()};
    // This store's slots hold a pointer to a separately allocated record, whereas a layer's slot
    // is the record itself.
    vesk_resource_store_t* views = vesk__device_store(d.device, vesk_device_store_image_views);
    const uint32_t view_word = vesk__object_word(vesk_struct_type_image_view);

    uint64_t first = vesk__add_store_resource(views);
    uint32_t* record = (uint32_t*)vesk__allocate(d.allocator(), 64);
    *record = view_word;
    *(void**)vesk__store_slot(views, vesk__handle_index(first)) = record;
    // The slot is marked alive after the pointer and the record's header are in place, since a
    // valid handle leads straight to both.
    vesk__mark_store_resource_alive(views, vesk__handle_index(first));
    vesk_handle old_handle = {first, views};
    ASSERT_TRUE(vesk_IsValidHandle(old_handle));
    // The second slot is reserved while the first is still taken, so the two indexes differ.
    // Reserved later, it could reuse the first slot, and the generation alone would expose the old
    // handle.
    uint64_t second = vesk__add_store_resource(views);

    vesk__remove_store_resource(views, vesk__handle_index(first));
    vesk__clear_object_header(record);
    yorp_Free(d.allocator(), record);
    uint32_t* reused = (uint32_t*)vesk__allocate(d.allocator(), 64);
    // The test depends on this: with a different address the old slot would point at freed memory
    // instead of at a valid new view.
    EXPECT_EQ(reused, record); // the allocator gives the same block back
    *reused = view_word;
    *(void**)vesk__store_slot(views, vesk__handle_index(second)) = reused;
    vesk__mark_store_resource_alive(views, vesk__handle_index(second));

    EXPECT_FALSE(vesk_IsValidHandle(old_handle));
    EXPECT_TRUE(vesk_IsValidHandle({second, views}));
    // For a store of pointers, resolving follows the slot and returns the record's address, not
    // the address of the slot.
    EXPECT_EQ(vesk__resolve_handle({second, views}), reused);
    EXPECT_EQ(vesk__resolve_handle(old_handle), nullptr);
    // The slot is released before its record is freed by hand, because the device's sweep destroys
    // and frees the views it finds alive.
    vesk__remove_store_resource(views, vesk__handle_index(second));
    yorp_Free(d.allocator(), reused);
}

TEST(Handles, PerTypeHandlesConvertToTheGenericForm) {
    layer_store s;
    vesk_layer_handle layer = {s.make()};
    EXPECT_TRUE(vesk_IsValidHandle(layer));
    // In a store that holds its records in place, resolving returns the slot's own address.
    EXPECT_EQ(vesk__resolve_handle(layer), vesk__store_slot(&s.store, 0));
    vesk_layer_handle none = {};
    EXPECT_FALSE(vesk_IsValidHandle(none));
}

// Each thread makes 300 objects, destroys those with odd `i` and keeps the other 150, so slots are
// being released and reused while others are reserved. Afterwards 4 x 150 = 600 objects must be
// alive, each in its own slot.
TEST(Handles, ThreadsAddingAndRemovingAtOnceKeepEverySlotDistinct) {
    layer_store s;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    // One list per thread, all created before the threads start. Each thread appends to its own
    // list, so the lists need no lock.
    std::vector<std::vector<vesk_handle>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                vesk_handle h = s.make();
                if (i % 2) {
                    s.destroy(h);
                } else {
                    kept[t].push_back(h);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<uint32_t> indexes;
    for (const auto& handles : kept) {
        for (vesk_handle h : handles) {
            EXPECT_TRUE(vesk_IsValidHandle(h));
            indexes.push_back(vesk__handle_index(h.value));
        }
    }
    // Sorting brings equal indexes side by side, so a single pass over neighbours finds any slot
    // that was handed out twice.
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end());
    EXPECT_EQ(vesk__store_live_count(&s.store), (uint32_t)(kThreads * kPerThread / 2));
}

// A handle is resolved without the store's lock while another thread adds slots: the bucket list
// grows many times meanwhile, and the reader must never see it moved or freed (ASan and TSan watch).
TEST(Handles, ResolvingWhileTheBucketListGrowsReadsAListThatStaysValid) {
    layer_store s;
    // The object in slot 0 is finished before the reader starts. Its contents never change
    // afterwards, so any other word the reader sees would come from a wrong address.
    vesk_handle first = s.make();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        uint32_t wrong = 0;
        while (!done.load(std::memory_order_acquire)) {
            // Mismatches are counted and checked once after the loop, which keeps the reads close
            // together.
            if (*(uint32_t*)vesk__store_slot(&s.store, vesk__handle_index(first.value)) != kLayerWord) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    });
    // With 32 slots to a bucket this adds 2048 objects to the first one. The 2049 slots need 65
    // buckets, so the list has to grow repeatedly.
    for (uint32_t i = 0; i < 64 * VESK_STORE_SLOTS_PER_BUCKET; ++i) ASSERT_NE(s.make().value, 0u);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(vesk__store_live_count(&s.store), 64 * VESK_STORE_SLOTS_PER_BUCKET + 1);
}

// ------------------------------------------------------------------------------------------------
// Device stores
// ------------------------------------------------------------------------------------------------

TEST(DeviceStores, SixStoresInOrderAndTheirLiveCounts) {
    test_device d{test_kit::mock()};
    // The expected type code of each store, in the order of the store indexes. Code 0x2B, for
    // example, must appear in its store as 0x2B0000.
    const uint32_t types[] = {0x02, 0x2B, 0x01, 0x05, 0x15, 0x10};
    for (uint32_t i = 0; i < vesk_device_store_count; ++i) {
        EXPECT_EQ(d.device->stores[i].header, 0x304E57u);
        EXPECT_EQ(d.device->stores[i].type, types[i] << 16) << i;
        EXPECT_EQ(d.device->stores[i].slots_per_bucket, 32u);
        EXPECT_EQ(d.device->stores[i].slot_alignment, 16u);
        EXPECT_EQ(d.device->stores[i].allocator, d.allocator());
        EXPECT_EQ(d.device->stores[i].owner, d.device);
    }
    EXPECT_EQ(d.device->stores[vesk_device_store_image_views].slot_size, sizeof(void*));

    vesk_resource_store_t* images = vesk__device_store(d.device, vesk_device_store_images);
    // These slots are reserved but never marked alive, yet the count below includes them: three
    // reserved and one removed leaves 2.
    for (int i = 0; i < 3; ++i) vesk__add_store_resource(images);
    vesk__remove_store_resource(images, 1);
    EXPECT_EQ(vesk_GetDeviceResourceCount(d.device, vesk_device_store_images), 2u);
    EXPECT_EQ(vesk_GetDeviceResourceCount(d.device, vesk_device_store_samplers), 0u);
    // The enum's count is one past the last store, and asking for it gives 0 instead of reading
    // beyond the array.
    EXPECT_EQ(vesk_GetDeviceResourceCount(d.device, vesk_device_store_count), 0u);
    vesk__remove_store_resource(images, 0);
    vesk__remove_store_resource(images, 2);
}

TEST(DeviceStores, TheSweepDestroysLiveSamplersAndViewsAndFreesEveryStore) {
    // Calls recorded by earlier tests are dropped, so the cleanup counts below belong to this
    // sweep.
    test_kit::mock_reset();
    test_device d{test_kit::mock()};
    // Taken before any slot is reserved. That the final count can equal it means the untouched
    // stores held no blocks at this point.
    uint32_t blocks_before = d.allocator()->stats.blocks_in_use;
    vesk_resource_store_t* samplers = vesk__device_store(d.device, vesk_device_store_samplers);
    vesk_resource_store_t* views = vesk__device_store(d.device, vesk_device_store_image_views);

    std::vector<void*> sampler_records;
    for (int i = 0; i < 3; ++i) {
        uint32_t index = vesk__handle_index(vesk__add_store_resource(samplers));
        *(uint32_t*)vesk__store_slot(samplers, index) = vesk__object_word(vesk_struct_type_sampler);
        // The third slot has a proper header but is not alive. The sweep must pass it over, since
        // its object may lack what a cleanup would use.
        if (i < 2) vesk__mark_store_resource_alive(samplers, index); // the third is still being built
        sampler_records.push_back(vesk__store_slot(samplers, index));
    }
    void* view = vesk__allocate(d.allocator(), 48);
    *(uint32_t*)view = vesk__object_word(vesk_struct_type_image_view);
    uint32_t view_index = vesk__handle_index(vesk__add_store_resource(views));
    *(void**)vesk__store_slot(views, view_index) = view;
    vesk__mark_store_resource_alive(views, view_index);

    vesk__free_all_device_resource_stores(d.device);

    auto cleaned_samplers = test_kit::mock_calls(vesk_platform_slot_cleanup_sampler_backend);
    ASSERT_EQ(cleaned_samplers.size(), 2u);
    // The mock kept the addresses it was given, and they are compared as plain values. The buckets
    // they pointed into are already freed.
    EXPECT_EQ(cleaned_samplers[0].pointer<void>(0), sampler_records[0]);
    EXPECT_EQ(cleaned_samplers[1].pointer<void>(0), sampler_records[1]);
    auto cleaned_views = test_kit::mock_calls(vesk_platform_slot_cleanup_image_view_backend);
    ASSERT_EQ(cleaned_views.size(), 1u);
    // The cleanup receives the record that the slot pointed to, not the slot.
    EXPECT_EQ(cleaned_views[0].pointer<void>(0), view);
    for (uint32_t i = 0; i < vesk_device_store_count; ++i) EXPECT_EQ(d.device->stores[i].header, 0u) << i;
    // The view record, the buckets and the store vectors are all back in the allocator.
    EXPECT_EQ(d.allocator()->stats.blocks_in_use, blocks_before);
    vesk__initialise_device_stores(d.device); // for the fixture's tear-down
}

// ------------------------------------------------------------------------------------------------
// Leftover scan
// ------------------------------------------------------------------------------------------------

TEST(LeftoverScan, FindsPlantedObjectsInEveryPoolAndDestroysTheOnesItKnows) {
    test_kit::mock_reset();
    test_device d{test_kit::mock()};
    yorp_allocator* allocator = d.allocator();
    auto plant = [&](uint32_t type_code, uint64_t bytes = 64) {
        uint32_t* body = (uint32_t*)vesk__allocate(allocator, bytes);
        // The body is zeroed so that destroying a planted object finds zeros in its fields instead
        // of whatever the block held before.
        memset(body, 0, bytes);
        *body = vesk__object_word(type_code);
        return (void*)body;
    };
    // A buffer allocator is a real one (the scan destroys it through its module).
    vesk_buffer_info_t request = {};
    request.usage = 0x3;
    vesk_buffer_pool_key_t pool_key = {0x1, 0, 0};
    void* buffer_allocator = vesk__create_buffer_allocator(d.device, &request, 0, &pool_key, 1024, 0, false);
    ASSERT_NE(buffer_allocator, nullptr);
    // So is a pipeline template (freed through its module).
    vesk_pipeline_template_t* pipeline_template = vesk_CreatePipelineTemplate(d.device, "left over");
    ASSERT_NE(pipeline_template, nullptr);
    // The positions matter, because the checks after the scan refer to entries 1, 2, 3 and 5 by
    // number. Entry 5 is the large timeline appended further down.
    std::vector<void*> planted = {pipeline_template, buffer_allocator,
                                  plant(vesk_struct_type_execution_timeline), plant(vesk_struct_type_pipeline_layout),
                                  plant(vesk_struct_type_shader_options)};
    // Not collected: other objects, vectors, Vulkan host blocks (their tag id never reads as a
    // header) and freed timelines.
    void* image = plant(vesk_struct_type_image);
    uint32_t* vector = nullptr;
    vesk__vec_push(allocator, vector, 5u);
    // The tag is set first because the host allocation that follows is labelled with it.
    vesk__set_allocation_tag(&d.device->memory, VESK_TAG_CATEGORY_CREATE_BUFFER);
    void* vulkan_block = vesk__host_allocation(&d.device->memory, 40, 8);
    yorp_Free(allocator, plant(vesk_struct_type_execution_timeline));
    // One more timeline, larger than the first pool: the allocator grows a second pool for it.
    planted.push_back(plant(vesk_struct_type_execution_timeline, 5 * kMiB));
    ASSERT_EQ(d.device->memory.pool_count, 2u);
    char* second_pool = (char*)d.device->memory.pools[1];
    // Confirms that the large timeline lies inside the second pool, so finding it proves that the
    // scan goes beyond the first.
    ASSERT_TRUE((char*)planted.back() > second_pool && (char*)planted.back() < second_pool + d.device->memory.pool_sizes[1]);

    void** found = vesk__collect_leftover_objects(&d.device->memory);
    // The result is itself a vector from the scanned allocator, owned by the caller. It is copied
    // out and freed before the block count is taken below.
    std::vector<void*> collected(found, found + vesk__vec_count(found));
    vesk__vec_free(allocator, found);
    std::sort(collected.begin(), collected.end());
    // A sorted copy is used so that `planted` keeps the order on which the numbered checks depend.
    std::vector<void*> expected = planted;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collected, expected);

    // Planting a header bypasses the code that creates timelines, so the counter is set by hand to
    // the two that are waiting. The scan must bring it down to 0.
    d.device->live_execution_timelines = 2;
    uint32_t used_before = allocator->stats.blocks_in_use;
    vesk__scan_memory_and_free_resources(d.device);
    auto timelines = test_kit::mock_calls(vesk_platform_slot_cleanup_execution_timeline_backend);
    ASSERT_EQ(timelines.size(), 2u);
    // The timeline from the first pool is cleaned up before the one in the second.
    EXPECT_EQ(timelines[0].pointer<void>(0), planted[2]);
    EXPECT_EQ(timelines[1].pointer<void>(0), planted[5]);
    auto layouts = test_kit::mock_calls(vesk_platform_slot_cleanup_pipeline_layout_backend);
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].pointer<void>(0), planted[3]);
    EXPECT_EQ(d.device->live_execution_timelines, 0);
    auto buffer_allocators = test_kit::mock_calls(vesk_platform_slot_cleanup_buffer_allocator_backend);
    ASSERT_EQ(buffer_allocators.size(), 1u);
    EXPECT_EQ(buffer_allocators[0].pointer<void>(0), planted[1]);
    // Both timelines, the layout, the options, the template, and the buffer allocator with its range allocator.
    EXPECT_EQ(allocator->stats.blocks_in_use, used_before - 7);

    // The scan left these three alone, so they are released here, the Vulkan block through the
    // host interface that allocated it.
    yorp_Free(allocator, image);
    vesk__vec_free(allocator, vector);
    vesk__host_free(&d.device->memory, vulkan_block);
}

TEST(LeftoverScan, AContextScansItsOwnAllocator) {
    test_kit::mock_reset();
    test_device d{test_kit::mock()};
    test_kit::mock_context c(d);
    uint32_t* layout = (uint32_t*)vesk__allocate(c.allocator(), 32);
    *layout = vesk__object_word(vesk_struct_type_pipeline_layout);
    // An identical leftover on the device's allocator acts as the control. It must still have its
    // header after the context's scan, and it is freed by hand at the end.
    uint32_t* on_device = (uint32_t*)vesk__allocate(d.allocator(), 32);
    *on_device = vesk__object_word(vesk_struct_type_pipeline_layout);
    vesk__scan_memory_and_free_resources(c.context);
    auto layouts = test_kit::mock_calls(vesk_platform_slot_cleanup_pipeline_layout_backend);
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].pointer<void>(0), layout);
    EXPECT_EQ(*on_device, vesk__object_word(vesk_struct_type_pipeline_layout));
    yorp_Free(d.allocator(), on_device);
}

} // namespace
