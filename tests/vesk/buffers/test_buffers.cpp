// Buffer allocators, buffers and uniform buffers on the mock backend: where requests go and how
// pools grow, buffer growth and release, and uniform buffers per frame in flight. Contents of
// host-visible memory are checked on the GPU (gpu/test_buffers.cpp); the mock maps nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffers/buffer_allocators.h"
#include "buffers/uniform_buffers.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "support/vesk/buffer_context.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"

using test_kit::buffer_context;
using test_kit::mock_count;

namespace {

constexpr uint64_t kKiB = 1ull << 10;
constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;
// Sizes in the checks below are rounded up to this: a 100,000-byte request becomes 391 * 256 =
// 100,096 bytes, and 4,000 bytes become 4,096.
constexpr uint64_t kBufferAlignment = 256;

// A mock device with the default pool sizes and lavapipe's buffer alignment.
struct buffer_device {
    // Declared before device because members are initialised in declaration order and device is
    // read from it. It is destroyed after the destructor's body has run, so the device still
    // exists while that body frees what hangs off it.
    test_kit::test_device mock{test_kit::mock()};
    vesk_device_t* device;

    // The body runs after the mock device has been created, so the reset comes between device
    // creation and the test's own calls. The alignment, threshold and pool sizes have to be in
    // place before a test makes its first buffer, because they decide which allocator a request
    // goes to and how large its pool is.
    buffer_device() : device(mock.device) {
        test_kit::mock_reset();
        device->buffer_alignment = kBufferAlignment;
        device->options.small_buffer_threshold = VESK_SMALL_BUFFER_THRESHOLD;
        vesk__set_default_memory_pool_sizes(device);
    }
    // The order matters: queued buffers are blocks inside the allocators' pools, so the deferred
    // frees are carried out while those pools still exist, and the allocators go afterwards. Tests
    // can therefore end with live or queued buffers.
    ~buffer_device() {
        vesk__release_all_deferred(device);
        vesk__free_buffer_allocators(device);
        vesk__free_tracked_timelines(device);
        test_kit::mock_reset();
    }
    // Two device updates: what was freed before them is released.
    void update_twice() {
        // One call is not enough. A freed buffer waits in one of the device's deferred lists; the
        // first update after the free releases nothing and the second releases it, as the tests
        // that check the return values 0 and then 1 show.
        vesk_UpdateDevice(device);
        vesk_UpdateDevice(device);
    }
};

vesk_buffer_info_t info_of(uint32_t buffer_type, uint32_t memory_type) {
    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, buffer_type, memory_type);
    return info;
}

// Builds an info by hand, for property combinations that the buffer and memory types do not give.
// A non-zero allocator_key keeps the request away from allocators that other requests with the
// same properties would share. Fields not set here stay zero.
vesk_buffer_info_t info_with_properties(uint32_t memory_properties, uint32_t allocator_key = 0) {
    vesk_buffer_info_t info = {};
    info.usage = vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
    info.memory_properties = memory_properties;
    info.allocator_key = allocator_key;
    return info;
}

TEST(BufferInfo, TypesAndMemoryTypesGiveUsageAndProperties) {
    struct row {
        uint32_t buffer_type, memory_type, usage, properties;
    };
    // Usage bits combine: transfer_only gives 0x3, vertex adds 0x80 to that (0x83), storage adds
    // 0x20 (0x23), and vertex_storage has all of them (0xA3). Uniform is the exception, with 0x10
    // and no transfer bits. The last row passes a memory type outside the known ones: the usage is
    // still filled in and the properties come out as 0.
    const row rows[] = {
        {vesk_buffer_type_vertex, vesk_memory_type_gpu_only, 0x83, 0x1},
        {vesk_buffer_type_uniform, vesk_memory_type_cpu_to_gpu, 0x10, 0x6},
        {vesk_buffer_type_transfer_only, vesk_memory_type_gpu_to_cpu, 0x3, 0xA},
        {vesk_buffer_type_index, vesk_memory_type_gpu_only, 0x43, 0x1},
        {vesk_buffer_type_storage, vesk_memory_type_gpu_only, 0x23, 0x1},
        {vesk_buffer_type_storage_indirect, vesk_memory_type_gpu_only, 0x123, 0x1},
        {vesk_buffer_type_vertex_storage, vesk_memory_type_cpu_to_gpu, 0xA3, 0x6},
        {vesk_buffer_type_index_storage, vesk_memory_type_cpu_to_gpu, 0x63, 0x6},
        {vesk_buffer_type_uniform, 7, 0x10, 0x0},
    };
    for (const row& r : rows) {
        vesk_buffer_info_t info;
        // Junk first, so that a field the call forgets to write shows up as 0xCD bytes instead of
        // passing as zero by chance.
        memset(&info, 0xCD, sizeof(info));
        EXPECT_EQ(vesk_CreateBufferInfo(&info, r.buffer_type, r.memory_type), &info);
        EXPECT_EQ(info.usage, r.usage) << r.buffer_type << "/" << r.memory_type;
        EXPECT_EQ(info.memory_properties, r.properties) << r.buffer_type << "/" << r.memory_type;
        // The OR is zero when all four fields are zero, so one check covers them.
        EXPECT_EQ(info.image | info.allocator_key | info.memory_type_bits | info.alignment, 0u);
    }
}

TEST(BufferAllocators, RequestsGoToTheAllocatorOfTheirPropertiesAndSize) {
    struct row {
        uint64_t size;
        vesk_buffer_info_t info;
        const char* name;
        // pool_size is what the allocator is configured with, while first_pool is the size of the
        // pool it really made. They differ in the last row, where a 100 MiB request gets a 128 MiB
        // pool from an allocator whose pool size remains 32 MiB.
        uint64_t pool_size, minimum, first_pool;
        uint32_t kind;
    };
    // Both the properties and the size pick the allocator: 64 KiB still goes to the small pools
    // (kind 2), 1 MiB to the large ones (kind 0). For the derived pools, 100 bytes give a 4 MiB
    // pool with a minimum of 4 MiB / 128 = 32,768, and 10 MiB give 16 MiB, whose 131,072 is capped
    // at 65,536.
    const row rows[] = {
        {100, info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only), "Small Device Buffers", 4 * kMiB, 1024, 4 * kMiB, 2},
        {64 * kKiB, info_of(vesk_buffer_type_storage, vesk_memory_type_gpu_only), "Small Device Buffers", 4 * kMiB, 1024, 4 * kMiB, 2},
        {1 * kMiB, info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only), "Device Buffers", 32 * kMiB, 65536, 32 * kMiB, 0},
        {100, info_of(vesk_buffer_type_uniform, vesk_memory_type_cpu_to_gpu), "Small Host buffers", 4 * kMiB, 1024, 4 * kMiB, 2},
        {1 * kMiB, info_of(vesk_buffer_type_transfer_only, vesk_memory_type_cpu_to_gpu), "Host buffers", 32 * kMiB, 65536, 32 * kMiB, 0},
        {100, info_of(vesk_buffer_type_transfer_only, vesk_memory_type_gpu_to_cpu), "GPU Read Buffers", 4 * kMiB, 1024, 4 * kMiB, 2},
        {1 * kMiB, info_of(vesk_buffer_type_storage, vesk_memory_type_gpu_to_cpu), "GPU Read Buffers (large)", 32 * kMiB, 65536, 32 * kMiB, 0},
        // No record for these properties: a derived pool of max(4 MiB, next power of two) whose
        // minimum is min(pool / 128, 64 KiB).
        {100, info_with_properties(0x3), "Derived Pool", 4 * kMiB, 32768, 4 * kMiB, 2},
        {10 * kMiB, info_with_properties(0x3), "Derived Pool", 16 * kMiB, 65536, 16 * kMiB, 0},
        // The first pool made for a request larger than the pool size is the next power of two.
        {100 * kMiB, info_with_properties(0x1, 1), "Device Buffers", 32 * kMiB, 65536, 128 * kMiB, 0},
    };
    for (const row& r : rows) {
        // A fresh device per row, so that the allocator starts without pools and pools[0] is the
        // one made for this request.
        buffer_device gpu;
        vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, r.size, &r.info);
        ASSERT_NE(buffer, nullptr) << r.name;
        vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(buffer);
        EXPECT_STREQ(allocator->name, r.name) << r.size;
        EXPECT_EQ(allocator->pool_size, r.pool_size) << r.name;
        EXPECT_EQ(allocator->minimum_allocation, r.minimum) << r.name;
        EXPECT_EQ(allocator->pool_key.pool_kind, r.kind) << r.name;
        ASSERT_EQ(vesk__vec_count(allocator->pools), 1u) << r.name;
        EXPECT_EQ(allocator->pools[0]->size, r.first_pool) << r.name;
        EXPECT_EQ(buffer->offset, 0u);
        // The range may be larger than the request, since a request below the allocator's minimum
        // is raised to it: 100 bytes take at least 1,024 in the small pools. The exact size is
        // left open here, but it has to be a multiple of the alignment.
        EXPECT_GE(buffer->size, r.size);
        EXPECT_EQ(buffer->size % kBufferAlignment, 0u);
        EXPECT_EQ(buffer->usage, r.info.usage);
        EXPECT_EQ(buffer->pool, allocator->pools[0]);
    }
}

TEST(BufferAllocators, UsageIsNotPartOfTheKeyButTheAllocatorKeyWordIs) {
    buffer_device gpu;
    vesk_buffer_info_t vertex = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    vesk_buffer_info_t storage = info_of(vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    vesk_buffer_t* a = vesk_CreateBuffer(gpu.device, 100, &vertex);
    vesk_buffer_t* b = vesk_CreateBuffer(gpu.device, 100, &storage);
    ASSERT_TRUE(a && b);
    // Both types ask for the same memory properties and the same size class, so they share one
    // allocator and sit side by side in its pool. The usage is therefore kept on each buffer and
    // not on the allocator.
    EXPECT_EQ(vesk__buffer_allocator(a), vesk__buffer_allocator(b));
    EXPECT_NE(a->offset, b->offset);
    EXPECT_EQ(b->usage, 0x23u);
    storage.allocator_key = 1;
    vesk_buffer_t* apart = vesk_CreateBuffer(gpu.device, 100, &storage);
    ASSERT_NE(apart, nullptr);
    EXPECT_NE(vesk__buffer_allocator(apart), vesk__buffer_allocator(a));
    // One pool for the shared allocator and one for the allocator set apart by its key; the second
    // buffer added none.
    EXPECT_EQ(mock_count(vesk_platform_slot_add_buffer_memory_pool), 2u);
}

TEST(BufferAllocators, PoolsGrowToTheNextSize) {
    buffer_device gpu;
    vesk_buffer_info_t info = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    // Exactly the size of the first pool, so no free range is left and the next request, however
    // small, has to add a pool.
    vesk_buffer_t* full = vesk_CreateBuffer(gpu.device, 32 * kMiB, &info);
    ASSERT_NE(full, nullptr);
    vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(full);
    EXPECT_STREQ(allocator->name, "Device Buffers");
    // The first pool is full: the second is twice the pool size, the third grows by the last.
    vesk_buffer_t* second = vesk_CreateBuffer(gpu.device, 1 * kMiB, &info);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(vesk__vec_count(allocator->pools), 2u);
    EXPECT_EQ(allocator->pools[1]->size, 64 * kMiB);
    EXPECT_EQ(second->pool, allocator->pools[1]);
    // The second pool has 63 MiB left, too little for this, so a third pool is added.
    vesk_buffer_t* third = vesk_CreateBuffer(gpu.device, 100 * kMiB, &info);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(vesk__vec_count(allocator->pools), 3u);
    EXPECT_EQ(allocator->pools[2]->size, 192 * kMiB) << "128 MiB for 100 MiB, grown by the last pool's 64 MiB";
    EXPECT_EQ(vesk__next_pool_size(allocator, 1 * kMiB), 32 * kMiB + 32 * kMiB);

    vesk_buffer_pool_usage_t rows[4];
    // A recognisable fill shows which rows and fields the report writes.
    memset(rows, 0xEE, sizeof(rows));
    buffer_context context(gpu.device);
    // With capacity 0 the call just returns the number of allocators, which lets a caller size its
    // array first.
    EXPECT_EQ(vesk_GetBufferPoolUsages(context.context, rows, 0), 1u);
    EXPECT_EQ(rows[0].pool_count, 0xEEEEEEEEu) << "capacity 0 writes no row";
    EXPECT_EQ(vesk_GetBufferPoolUsages(context.context, rows, 4), 1u);
    EXPECT_STREQ(rows[0].name, "Device Buffers");
    EXPECT_EQ(rows[0].pool_count, 3u);
    EXPECT_EQ(rows[0].blocks_in_use, 3u);
    EXPECT_EQ(rows[0].total_pool_bytes, (32 + 64 + 192) * kMiB);
    // The requests are already multiples of the alignment and above the minimum, so the bytes in
    // use are exactly 32 + 1 + 100 = 133 MiB out of 288 MiB of pools.
    EXPECT_EQ(rows[0].bytes_in_use, (32 + 1 + 100) * kMiB);
    EXPECT_EQ(rows[0].first_pool_sizes[1], 64 * kMiB);
    // There are three pools, so the fourth entry has to be cleared by the call; left alone it
    // would still hold the 0xEE fill.
    EXPECT_EQ(rows[0].first_pool_sizes[3], 0u);
    EXPECT_EQ(rows[0].memory_properties, 0x1u);
    EXPECT_EQ(rows[0].pool_kind, 0u);
    EXPECT_EQ(rows[0].host_visible, 0u);
}

TEST(BufferAllocators, PoolsStayBelowFourGibibytes) {
    buffer_device gpu;
    // A request no pool can hold is refused before any device memory is asked for.
    vesk_buffer_info_t info = info_with_properties(0x1, 9);
    // Rounded to the next power of two, 3 GiB would need a 4 GiB pool, which is over the limit.
    // The mock's count then shows that the refusal comes before the platform is asked for a pool.
    EXPECT_EQ(vesk_CreateBuffer(gpu.device, 3 * kGiB, &info), nullptr);
    EXPECT_EQ(mock_count(vesk_platform_slot_add_buffer_memory_pool), 0u);
    // Growth stops at the largest pool rather than asking for one the ranges cannot describe.
    info.allocator_key = 10;
    vesk_buffer_t* first = vesk_CreateBuffer(gpu.device, 1536 * kMiB, &info);
    ASSERT_NE(first, nullptr);
    // The first pool is 2 GiB and has 512 MiB left, so a second one is needed. Growing by the last
    // pool would give 2 + 2 = 4 GiB, so the size is held at 2 GiB, which still fits the request.
    vesk_buffer_t* second = vesk_CreateBuffer(gpu.device, 1536 * kMiB, &info);
    ASSERT_NE(second, nullptr);
    vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(second);
    ASSERT_EQ(vesk__vec_count(allocator->pools), 2u);
    EXPECT_EQ(allocator->pools[0]->size, 2 * kGiB);
    EXPECT_EQ(allocator->pools[1]->size, 2 * kGiB);
}

TEST(BufferAllocators, SplittingARangeKeepsOffsetsAndPool) {
    // Raw aligned storage stands in for two neighbouring block headers, each followed by its
    // vesk_buffer_t extension, so the split hook can be called directly without a device or a real
    // allocator.
    alignas(16) unsigned char blocks[2][96] = {};
    yorp_header* block = (yorp_header*)blocks[0];
    yorp_header* split = (yorp_header*)blocks[1];
    vesk_device_memory_pool_t pool = {};
    vesk_buffer_allocator_t allocator = {};
    vesk_buffer_t* range = (vesk_buffer_t*)yorp_BlockUserExtensionPtr(block);
    range->size = 4096;
    range->offset = 8192;
    range->pool = &pool;
    // The first 1,024 bytes stay with the original block and the rest goes to the new one: its
    // offset is 8192 + 1024 = 9216 and its size 4096 - 1024 = 3072. The new record starts out
    // zeroed, so its pool pointer has to come from the hook.
    vesk__on_split_block(&allocator, block, split, 1024);
    const vesk_buffer_t* rest = (const vesk_buffer_t*)yorp_BlockUserExtensionPtr(split);
    EXPECT_EQ(range->offset, 8192u);
    EXPECT_EQ(range->size, 1024u);
    EXPECT_EQ(rest->offset, 9216u);
    EXPECT_EQ(rest->size, 3072u);
    EXPECT_EQ(rest->pool, &pool);
    // The pool was created with no allocator, so it is the hook that ties the two together.
    EXPECT_EQ(pool.allocator, &allocator);
}

TEST(BufferAllocators, PoolBuffersTakeTheDeviceAddressOnlyWhenTheDeviceHasIt) {
    buffer_device gpu;
    gpu.device->enabled_features = 0;
    // 0x1F3 is the union of the usages in the BufferInfo table above (0x83, 0x10, 0x43, 0x23,
    // 0x123 and so on). Since a pool's buffer carries them all, buffers of different usage can
    // share one pool. The device address bit, 0x20000, is added on top when the feature is
    // enabled.
    EXPECT_EQ(vesk__vk_pool_buffer_usage(gpu.device), 0x1F3u);
    gpu.device->enabled_features = vesk_device_feature_buffer_device_address;
    EXPECT_EQ(vesk__vk_pool_buffer_usage(gpu.device), 0x201F3u);

    VkPhysicalDeviceMemoryProperties memory = {};
    memory.memoryTypeCount = 3;
    memory.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    memory.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    memory.memoryTypes[2].propertyFlags = 0xF;
    // The second argument is a mask of permitted type indices, the third the properties the type
    // must have. Types 0 and 2 both have 0x1 and the lower index is returned; 0xA is met by type 2
    // alone, so masking that type out with 0x3 leaves no match and gives -1.
    EXPECT_EQ(vesk__vk_find_memory_type(&memory, 0x7, 0x1), 0);
    EXPECT_EQ(vesk__vk_find_memory_type(&memory, 0x7, 0x6), 1);
    EXPECT_EQ(vesk__vk_find_memory_type(&memory, 0x7, 0xA), 2);
    EXPECT_EQ(vesk__vk_find_memory_type(&memory, 0x3, 0xA), -1);
}

TEST(BufferAllocators, AFailedPoolLeavesNoBufferAndNothingHeld) {
    buffer_device gpu;
    test_kit::mock_fail(vesk_platform_slot_add_buffer_memory_pool);
    vesk_buffer_info_t info = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    EXPECT_EQ(vesk_CreateBuffer(gpu.device, 100, &info), nullptr);
    EXPECT_EQ(vesk_CreateDedicatedBuffer(gpu.device, 100, &info), nullptr);
    EXPECT_EQ(vesk_CreateStagingBuffer(gpu.device, 100, "abc"), nullptr);
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 0u);
    // The backend part of a pool is made before its memory is requested, so a failure has to undo
    // it: as many cleanups as creations means that none of the three failed attempts left one
    // behind.
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_memory_pool_backend), mock_count(vesk_platform_slot_new_memory_pool_backend));
}

// What a walk over every range block saw, per header pool: the blocks in use and the remote bytes
// the pool's blocks stand for, free or not.
struct walked_ranges {
    uint32_t used = 0;
    uint64_t remote_bytes = 0;
    int last_number = 0;
};
// The walk's callback has no parameter for user data, so it collects its results here. Clear it
// before a walk, or entries from an earlier one are counted too.
std::vector<walked_ranges> walked;

void record_range(yorp_header*, uint64_t, int is_free, void* extension, int number) {
    // Block numbers start again at 1 in each header pool, so a 1 opens a new entry. The lines
    // below rely on it: without an entry there is no back() to add to.
    if (number == 1) walked.emplace_back();
    walked.back().used += is_free ? 0 : 1;
    // Free blocks are added too, as they stand for the unused part of the pool; this is why the
    // sum must equal the pool's size.
    walked.back().remote_bytes += ((const vesk_buffer_t*)extension)->size;
    walked.back().last_number = number;
}

TEST(BufferAllocators, EveryRangeBlockOfEveryAllocatorIsWalked) {
    buffer_device gpu;
    buffer_context context(gpu.device);
    vesk_buffer_info_t vertex = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    // The two vertex buffers share the small device allocator, and the 1 MiB staging buffer opens
    // the first pool of the large host allocator.
    ASSERT_NE(vesk_CreateBuffer(gpu.device, 100, &vertex), nullptr);
    ASSERT_NE(vesk_CreateBuffer(gpu.device, 2000, &vertex), nullptr);
    ASSERT_NE(vesk_CreateStagingBuffer(gpu.device, 1 * kMiB, nullptr), nullptr);
    vesk_buffer_t* second_pool = vesk_CreateStagingBuffer(gpu.device, 48 * kMiB, nullptr); // beyond the first 32 MiB pool
    ASSERT_NE(second_pool, nullptr);
    vesk_buffer_allocator_t* host = vesk__buffer_allocator(second_pool);
    ASSERT_EQ(vesk__vec_count(host->header_pools), 2u);

    walked.clear();
    EXPECT_EQ(yorp_VerifyAllRemoteBlocks(context.context, record_range), YORP_VERIFY_OK);
    // Two allocators, three header pools; each pool's ranges add up to the pool.
    ASSERT_EQ(walked.size(), 3u);
    std::vector<uint64_t> pool_bytes;
    uint32_t used = 0;
    for (const walked_ranges& pool : walked) {
        pool_bytes.push_back(pool.remote_bytes);
        used += pool.used;
    }
    // The walk's order over allocators is not what is being tested, so the sizes are sorted before
    // they are compared.
    std::sort(pool_bytes.begin(), pool_bytes.end());
    EXPECT_EQ(pool_bytes, (std::vector<uint64_t>{4 * kMiB, 32 * kMiB, 96 * kMiB})); // the second host pool: 64 MiB for the request, plus the first's 32
    // The four buffers created above; the free remainders are not counted.
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(yorp_VerifyAllRemoteBlocks(context.context, nullptr), YORP_VERIFY_OK);

    // A range block of the last header pool whose successor no longer points back to it.
    yorp_header* first = yorp_PoolFirstBlock(host->header_pools[1]);
    yorp_header* second = yorp_NextBlock(first);
    // Pointing the block at itself breaks the link back to its predecessor while the forward chain
    // stays walkable, so the verifier has to compare both directions to notice.
    second->prev_physical_block = second;
    EXPECT_EQ(yorp_VerifyAllRemoteBlocks(context.context, nullptr), YORP_VERIFY_BROKEN_CHAIN);
    // The link must be restored before the test ends, because the fixture still has to release
    // these blocks and their pools.
    second->prev_physical_block = first;
    EXPECT_EQ(yorp_VerifyAllRemoteBlocks(context.context, nullptr), YORP_VERIFY_OK);
}

TEST(Buffers, GrowthSizesFollowUnitsAndTheMinimum) {
    struct row {
        uint64_t unit, minimum;
        int result;
        uint64_t size;
    };
    // A 1,000-byte request holds 1,024 bytes (the small host pools' smallest range).
    const row rows[] = {
        {256, 1500, 1, 1536},     // 4 + 2 units = 1,536 bytes already cover 1,500
        {256, 1700, 1, 1792},     // 1,536 would be short: the minimum, rounded to 256
        {2048, 1500, 1, 16384},   // below one unit: 8 units
        {0, 3000, 1, 3072},       // no unit: the minimum
        {256, 1000, 0, 1024},     // already large enough
        {256, 0, 0, 1024},        // no minimum
    };
    for (const row& r : rows) {
        // Each row needs its own device: growth in place depends on what lies next to the buffer,
        // and the rows assume a lone buffer starting at 1,024 bytes.
        buffer_device gpu;
        vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, 1000, nullptr);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->size, 1024u);
        // The buffer is counted in whole units and grown by half: 1,024 / 256 = 4 units become 6,
        // or 1,536 bytes. When that falls short of the minimum, the minimum rounded to the
        // alignment is used, so 1,700 becomes 7 * 256 = 1,792. The result is 0 when no growth was
        // needed.
        EXPECT_EQ(vesk_GrowBuffer(&buffer, r.unit, r.minimum), r.result) << r.unit << " " << r.minimum;
        EXPECT_EQ(buffer->size, r.size) << r.unit << " " << r.minimum;
        EXPECT_EQ(buffer->usage, 0x3u);
    }
    buffer_device gpu;
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, 4096, nullptr);
    vesk_buffer_t* before = buffer;
    // Resizing does not shrink: a smaller size returns 0 and leaves the pointer and the size
    // alone, whereas asking for the present size counts as success.
    EXPECT_EQ(vesk_ResizeBuffer(&buffer, 1024), 0);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(buffer->size, 4096u);
    EXPECT_EQ(vesk_ResizeBuffer(&buffer, 4096), 1) << "as large already";
    EXPECT_EQ(buffer, before);
}

TEST(Buffers, AHostVisibleBufferGrowsInPlaceWhenItsNextRangeIsFree) {
    buffer_device gpu;
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, 1000, nullptr);
    vesk_buffer_t* before = buffer;
    // The buffer is alone in its pool, so the free space begins right behind it and the range can
    // be extended. The 4,000 bytes are rounded to 16 * 256 = 4,096.
    ASSERT_EQ(vesk_ResizeBuffer(&buffer, 4000), 1);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(buffer->offset, 0u);
    EXPECT_EQ(buffer->size, 4096u);
    // The list itself is still null, since it is not created until a first buffer is queued.
    EXPECT_EQ(gpu.device->deferred.buffers[0], nullptr) << "nothing queued";
}

TEST(Buffers, AMovedHostVisibleBufferKeepsItsOldRangeUntilTheGpuIsDone) {
    buffer_device gpu;
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, 4096, nullptr);
    // Takes the range right after the buffer, from offset 4,096 to 5,120, so the resize below
    // cannot extend in place and has to move.
    vesk_buffer_t* neighbour = vesk_CreateStagingBuffer(gpu.device, 1000, nullptr);
    ASSERT_TRUE(buffer && neighbour);
    vesk_buffer_t* old = buffer;
    ASSERT_EQ(vesk_ResizeBuffer(&buffer, 8192), 1);
    ASSERT_NE(buffer, old);
    EXPECT_EQ(buffer->size, 8192u);
    // The queued mark is set in the usage of the old record, so the new record must carry the
    // plain usage without it.
    EXPECT_EQ(buffer->usage, 0x3u) << "the usage follows the buffer to its new record";
    EXPECT_GE(buffer->offset, neighbour->offset + neighbour->size);
    // Work already submitted may still read the old range: it is queued, not handed out again.
    EXPECT_TRUE(vesk__buffer_block_in_use(old));
    EXPECT_TRUE(old->usage & VESK_BUFFER_QUEUED);
    // This request has exactly the size of the old range at offset 0. Landing anywhere else shows
    // that the range is withheld while it is queued.
    vesk_buffer_t* newcomer = vesk_CreateStagingBuffer(gpu.device, 4096, nullptr);
    ASSERT_NE(newcomer, nullptr);
    EXPECT_NE(newcomer->offset, 0u);
    gpu.update_twice();
    EXPECT_FALSE(vesk__buffer_block_in_use(old));
}

TEST(Buffers, ADeviceLocalBufferGrowsIntoANewRangeAndQueuesTheOld) {
    buffer_device gpu;
    vesk_buffer_info_t info = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, 1000, &info);
    vesk_buffer_t* old = buffer;
    uint64_t old_offset = buffer->offset;
    // The space behind the buffer is free here as well, yet a device-local buffer moves to a new
    // range where a host-visible one would grow in place. Callers must use the pointer written
    // back through the argument.
    ASSERT_EQ(vesk_GrowBuffer(&buffer, 1024, 2000), 1);
    ASSERT_NE(buffer, old);
    EXPECT_NE(buffer->offset, old_offset);
    EXPECT_EQ(buffer->size, 2048u) << "one unit and a half is one unit: the minimum, rounded";
    EXPECT_EQ(buffer->usage, 0x83u);
    EXPECT_EQ(vesk__vec_count(gpu.device->deferred.buffers[0]), 1u);
    // The return value is the number of buffers released: none on the first update, the old range
    // on the second.
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 0u);
    EXPECT_TRUE(vesk__buffer_block_in_use(old));
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
    EXPECT_FALSE(vesk__buffer_block_in_use(old));
}

TEST(Buffers, AFreeIsQueuedOnceAndReleasedByTheNextButOneUpdate) {
    buffer_device gpu;
    vesk_buffer_info_t info = info_of(vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, 4096, &info);
    ASSERT_NE(buffer, nullptr);
    vesk_FreeBuffer(buffer);
    vesk_FreeBuffer(buffer);
    EXPECT_EQ(vesk__vec_count(gpu.device->deferred.buffers[0]), 1u);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 0u);
    vesk_FreeBuffer(buffer);
    // After an update, new frees go to the other list. It stays empty because the buffer is
    // already marked as queued, so it cannot end up in both lists and be released twice.
    EXPECT_EQ(vesk__vec_count(gpu.device->deferred.buffers[1]), 0u) << "queued already";
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
    EXPECT_FALSE(vesk__buffer_block_in_use(buffer));
    // Freeing a block that is already free, and freeing null, are both accepted and do nothing, by
    // either route.
    vesk_FreeBuffer(buffer);
    vesk_FreeBufferNow(buffer);
    vesk_FreeBuffer(nullptr);
    vesk_FreeBufferNow(nullptr);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device) + vesk_UpdateDevice(gpu.device), 0u) << "a free block is not queued";
}

TEST(Buffers, DedicatedBuffersHaveAnAllocatorOfTheirOwn) {
    buffer_device gpu;
    vesk_buffer_info_t info = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    vesk_buffer_t* shared = vesk_CreateBuffer(gpu.device, 100000, &info);
    vesk_buffer_t* dedicated = vesk_CreateDedicatedBuffer(gpu.device, 100000, &info);
    ASSERT_TRUE(shared && dedicated);
    vesk_buffer_allocator_t* allocator = vesk__buffer_allocator(dedicated);
    EXPECT_NE(allocator, vesk__buffer_allocator(shared));
    EXPECT_EQ(allocator->dedicated, 1u);
    EXPECT_EQ(allocator->pool_size, 100096u) << "the request rounded to the alignment";
    EXPECT_GE(dedicated->size, 100096u);
    EXPECT_EQ(dedicated->usage, 0x83u);
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 1u);
    // The count of bytes uses the size of the allocator's pool, 100,096, and not the 100,000 that
    // were requested.
    EXPECT_EQ(gpu.device->dedicated_buffer_bytes, 100096u);
    EXPECT_EQ(vesk__find_buffer_allocator(gpu.device, 0), nullptr) << "not registered";

    // Growing makes a new dedicated buffer; the old one goes with its allocator two updates later.
    ASSERT_EQ(vesk_ResizeBuffer(&dedicated, 200000), 1);
    // Until the deferred free runs, the old and the new buffer both hold memory of their own, so a
    // resize briefly needs room for both.
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 2u);
    gpu.update_twice();
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 1u);
    EXPECT_EQ(gpu.device->dedicated_buffer_bytes, 200192u);
    // Released at once, together with its allocator, so the totals drop without a device update.
    vesk_FreeBufferNow(dedicated);
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 0u);
    EXPECT_EQ(gpu.device->dedicated_buffer_bytes, 0u);

    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(gpu.device, 100, nullptr);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(vesk__buffer_allocator(staging)->pool_key.pool_kind, (uint32_t)vesk_pool_kind_small);
    // 100 bytes would round to 256, but the small pools' minimum is larger and decides the size.
    EXPECT_EQ(vesk__buffer_allocator(staging)->pool_size, 1024u) << "the small host pools' smallest range";
    vesk_FreeBuffer(staging);
    gpu.update_twice();
    EXPECT_EQ(gpu.device->dedicated_buffer_count, 0u);
}

TEST(Buffers, PoolSizesCanBeSetAndRead) {
    buffer_device gpu;
    vesk_buffer_pool_size_t host = vesk_GetDevicePoolSize(gpu.device, 0x6);
    EXPECT_STREQ(host.name, "Host buffers");
    EXPECT_EQ(host.pool_size, 32 * kMiB);
    // Both values are rounded up to a power of two: 3,000 becomes 4,096 and 5 MiB becomes 8 MiB.
    vesk_SetStagingBufferPoolSize(gpu.device, 3000, 5 * kMiB);
    host = vesk_GetDevicePoolSize(gpu.device, 0x6);
    EXPECT_EQ(host.minimum_allocation, 4096u);
    EXPECT_EQ(host.pool_size, 8 * kMiB);
    // Properties without a record report a pool size of 0; buffers with them go to a derived pool
    // instead.
    EXPECT_EQ(vesk_GetDevicePoolSize(gpu.device, 0x3).pool_size, 0u);
    // Set while the device has no small device allocator yet; the one created for the 100-byte
    // request below takes these values.
    vesk_SetGPUSmallBufferPoolSize(gpu.device, 512, 1 * kMiB);
    vesk_buffer_info_t info = info_of(vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, 100, &info);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(vesk__buffer_allocator(buffer)->pool_size, 1 * kMiB);
    EXPECT_EQ(vesk__buffer_allocator(buffer)->minimum_allocation, 512u);
}

// ------------------------------------------------------------------------------------------------
// Uniform buffers
// ------------------------------------------------------------------------------------------------

TEST(UniformBuffers, ResolvePerFrameInFlightAndGoStaleOnceReleased) {
    buffer_device gpu;
    buffer_context context(gpu.device);
    vesk_uniform_buffer_handle handle = vesk_CreateUniformBuffer(context.context, "Camera", 256);
    ASSERT_NE(handle.value, 0u);
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(handle);
    ASSERT_NE(uniform, nullptr);
    EXPECT_STREQ(uniform->name, "Camera");
    ASSERT_TRUE(uniform->buffers[0] && uniform->buffers[1]);
    EXPECT_NE(uniform->buffers[0], uniform->buffers[1]);
    EXPECT_EQ(uniform->buffers[0]->usage, 0x10u);
    EXPECT_STREQ(vesk__buffer_allocator(uniform->buffers[0])->name, "Small Host buffers");
    // The context starts in frame 0, so the first buffer is the current one. The same uniform
    // buffer resolves to the second after begin_frame(1), which lets the CPU write one while the
    // GPU reads the other.
    EXPECT_EQ(vesk_GetUniformBufferBuffer(uniform), uniform->buffers[0]);
    EXPECT_EQ(vesk_GetUniformBufferDescriptorIndex(uniform), VESK_NO_BINDLESS_INDEX) << "no bindless set on this device";
    context.begin_frame(1);
    EXPECT_EQ(vesk_GetUniformBufferBuffer(uniform), uniform->buffers[1]);
    // Kept aside because the uniform buffer's slot is released further down, and the blocks are
    // still checked after that.
    vesk_buffer_t* buffers[2] = {uniform->buffers[0], uniform->buffers[1]};

    // Freed in frame 1: still resolved until frame 1's slot comes round again.
    vesk_FreeUniformBuffer(handle);
    // Each frame in flight has its own queue of frees. The entry made in frame 1 is untouched by
    // begin_frame(0) and is processed by the next begin_frame(1).
    EXPECT_EQ(context.queued(1), 1u);
    context.begin_frame(0);
    EXPECT_EQ(vesk_GetUniformBuffer(handle), uniform);
    context.begin_frame(1);
    EXPECT_EQ(vesk_GetUniformBuffer(handle), nullptr);
    EXPECT_FALSE(vesk_IsValidHandle(handle));
    vesk_FreeUniformBuffer(handle);
    EXPECT_EQ(context.queued(1), 0u) << "a stale handle queues nothing";

    // Frame 0 may still be reading its buffer on the GPU: both are released through the device's
    // deferred frees.
    EXPECT_TRUE(vesk__buffer_block_in_use(buffers[0]));
    // There are two delays in a row: the context first waits for the frame's slot to come round,
    // then the buffers pass through the device's deferred list, which takes two updates.
    gpu.update_twice();
    EXPECT_FALSE(vesk__buffer_block_in_use(buffers[0]));
    EXPECT_FALSE(vesk__buffer_block_in_use(buffers[1]));

    // A zeroed handle resolves to null, just as a stale one does.
    vesk_uniform_buffer_handle null_handle = {};
    EXPECT_EQ(vesk_GetUniformBuffer(null_handle), nullptr);
}

TEST(UniformBuffers, AFreeIsQueuedOnceEvenAcrossFrames) {
    buffer_device gpu;
    buffer_context context(gpu.device);
    vesk_uniform_buffer_handle first = vesk_CreateUniformBuffer(context.context, "First", 64);
    vesk_FreeUniformBuffer(first);
    vesk_FreeUniformBuffer(first);
    EXPECT_EQ(context.queued(0), 1u);
    context.begin_frame(1);
    // A new frame means a new, empty queue, so looking through the current queue would not find
    // the earlier entry; the buffer itself has to remember that it was freed.
    vesk_FreeUniformBuffer(first);
    EXPECT_EQ(context.queued(1), 0u);
    context.begin_frame(0);
    EXPECT_EQ(vesk_GetUniformBuffer(first), nullptr);
    // A later uniform buffer reusing the slot is not released by a stale queue entry.
    vesk_uniform_buffer_handle second = vesk_CreateUniformBuffer(context.context, "Second", 64);
    // The rest of the test proves something just when the slot is really reused: the two handles
    // have the same index but differ as handles, so the first stays stale.
    ASSERT_EQ(vesk__handle_index(second.value), vesk__handle_index(first.value));
    // Goes through both frames' queues once more, so an entry left over from the first handle
    // would be processed now and take the second buffer with it.
    context.begin_frame(1);
    context.begin_frame(0);
    EXPECT_NE(vesk_GetUniformBuffer(second), nullptr);
}

TEST(UniformBuffers, AFailedCreationLeavesNoSlotOrBuffer) {
    buffer_device gpu;
    buffer_context context(gpu.device);
    // 12 MiB left in the host pool: the first buffer fits, the second needs a pool that fails.
    vesk_buffer_t* filler = vesk_CreateStagingBuffer(gpu.device, 20 * kMiB, nullptr);
    ASSERT_NE(filler, nullptr);
    // Set after the filler, which needs its own pool to succeed.
    test_kit::mock_fail(vesk_platform_slot_add_buffer_memory_pool);
    // Both buffers go to the large host allocator that the filler uses. The first takes 8 of the
    // 12 MiB left, and the remaining 4 MiB cannot hold the second.
    vesk_uniform_buffer_handle handle = vesk_CreateUniformBuffer(context.context, "Big", 8 * kMiB);
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(handle.store, nullptr);
    EXPECT_EQ(vesk__store_live_count(context.store()), 0u);
    // The filler alone is in use, so the first 8 MiB buffer was given back at once and not left in
    // the deferred list, where its block would still count.
    EXPECT_EQ(vesk__buffer_allocator(filler)->remote->stats.blocks_in_use, 1u);
}

} // namespace
