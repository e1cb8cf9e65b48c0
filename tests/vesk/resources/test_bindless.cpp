// Bindless descriptors on the mock backend: the global layout a device is made with, the order in
// which indexes are taken and given back, the descriptors written on the way, per-mip index lists,
// deferred returns, a threaded take-and-give stress, and the pure steps of the Vulkan side (binding
// flags and pool sizes).

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buffers/buffers.h"
#include "context/context.h"
#include "device/device.h"
#include "resources/descriptors.h"
#include "resources/images.h"
#include "resources/pipeline_layouts.h"
#include "resources/samplers.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "vesk/vesk.h"
#include "vulkan/vk_descriptors.h"

using test_kit::mock_calls;
using test_kit::mock_count;

namespace {

// Runs a device's bindless index pools on a mock backend and judges them by two things: the
// indexes that come back, and the backend calls the mock recorded, read by slot and argument
// position. A test makes a device, takes and gives back indexes through its global layout, then
// looks at the pool's lists or at the recorded writes. The recording is shared by the whole
// process, so tests reset it midway when they want to count from zero. The device keeps plain
// pointers to images that live on a test's stack, so these are cleared before the scope ends. The
// last two tests call only the steps that turn bindings into Vulkan pool sizes and flags.
constexpr uint32_t kNone = VESK_NO_BINDLESS_INDEX;

// A device made on the mock backend (with its global layout), destroyed at the end of the scope and
// checked to shut down without leaks. Counts can be changed before it is made.
struct bindless_device {
    vesk_device_t* device = nullptr;
    // The mock is reset first, so the calls a test reads start with those of this device's
    // creation. The configure step runs on the builder before the device is made, because the
    // pools get their sizes from the builder's counts. It is a plain function pointer: a lambda
    // passed here must capture nothing.
    explicit bindless_device(void (*configure)(vesk_device_builder_t*) = nullptr) {
        test_kit::mock_reset();
        vesk_device_builder_t* builder = test_kit::mock_device_builder();
        if (configure) configure(builder);
        device = vesk_EndDeviceBuilder(builder);
        EXPECT_NE(device, nullptr);
    }
    // The whole output is compared, so one more line printed during shutdown fails the test.
    // GoogleTest allows one capture of stdout at a time, so a test must have ended its own capture
    // before this scope closes.
    ~bindless_device() {
        testing::internal::CaptureStdout();
        vesk_DestroyDevice(device);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vesk Device.\n");
    }
    vesk_set_layout_t* layout() const { return device->bindless_layout; }
    // Counts only indexes that were given back and wait for reuse. Indexes not handed out yet are
    // not on this list, so a new pool gives 0 here even though its whole capacity is available.
    uint32_t free_count(uint32_t binding) const { return vesk__vec_count(layout()->index_pools[binding].free_indices); }
};

// An image record as the image store would hold one, with a default view.
struct test_image {
    vesk_image_t image = {};
    // Layout 5 is the shader read-only one; tests pass 0 for undefined or 1 for general. Every
    // entry of the index record must start at kNone, since 0 is a real index and would read as one
    // already held. The default view points back at the image inside this object, so a copy would
    // still point into the original.
    explicit test_image(uint64_t handle_value = 0x100000001ull, uint32_t layout = 5) {
        image.header = vesk__object_word(vesk_struct_type_image);
        image.handle_value = handle_value;
        image.layout = layout;
        image.default_view.header = vesk__object_word(vesk_struct_type_image_view);
        image.default_view.image = &image;
        for (uint32_t& index : image.bindless_indexes) index = kNone;
    }
};

// A per-mip view array of n views over an image.
struct test_views {
    std::vector<vesk_image_view_t> views;
    vesk_image_view_array_t array = {};
    // The array borrows the vector's storage, so the vector must not be resized, nor this object
    // copied, while the array is in use.
    test_views(vesk_image_t* image, uint32_t count) : views(count) {
        for (vesk_image_view_t& view : views) view.image = image;
        array.count = count;
        array.views = views.data();
    }
};

// ------------------------------------------------------------------------------------------------
// The global layout
// ------------------------------------------------------------------------------------------------

TEST(Bindless, TheDeviceMakesTheGlobalLayoutSetAndDefaultPipelineLayout) {
    bindless_device d;
    vesk_set_layout_t* layout = vesk_GetBindlessLayout(d.device);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->header, 0x0A4E57u);
    EXPECT_EQ(layout->flags, (uint32_t)vesk_set_layout_flag_bindless);
    EXPECT_STREQ(layout->name, "Vesk Global Descriptor Layout");
    EXPECT_NE(vesk_GetBindlessSet(d.device), nullptr);
    ASSERT_NE(layout->pool, nullptr);
    // One set is enough because the device has a single global set that everything shares.
    EXPECT_EQ(layout->pool->max_sets, 1u);

    // One row for each binding, in binding order, with types as plain numbers: 0 sampler, 1
    // sampled image, 2 storage image, 3 uniform buffer, 4 storage buffer. The row {4, 1024} at
    // position 5 is therefore the storage buffers, with 1024 indexes.
    struct binding_row {
        uint32_t type, count;
    } const rows[vesk_bindless_binding_count] = {{0, 64}, {1, 1024}, {1, 1024}, {1, 1024}, {1, 256},
                                                 {4, 1024}, {2, 1024}, {3, 64}, {1, 256}};
    ASSERT_EQ(vesk__vec_count(layout->bindings), 9u);
    ASSERT_EQ(vesk__vec_count(layout->index_pools), 9u);
    for (uint32_t b = 0; b < 9; ++b) {
        EXPECT_EQ(layout->bindings[b].binding, b);
        EXPECT_EQ(layout->bindings[b].descriptor_type, rows[b].type) << b;
        EXPECT_EQ(layout->bindings[b].descriptor_count, rows[b].count) << b;
        EXPECT_EQ(layout->bindings[b].stage_mask, 0x31u);
        EXPECT_EQ(layout->index_pools[b].capacity, rows[b].count);
        // An index sits on the free list at most once, so a list with room for the full count does
        // not have to grow when an index is given back.
        EXPECT_EQ(vesk__vec_capacity(layout->index_pools[b].free_indices), rows[b].count) << "room for every index";
    }
    // The layout was made bindless, the set from its pool, the pipeline layout with 128 bytes.
    auto layouts = mock_calls(vesk_platform_slot_create_set_layout);
    ASSERT_EQ(layouts.size(), 1u);
    // Argument 4 tells the backend whether the layout is bindless; the context layout made in a
    // later test passes 0 in the same place.
    EXPECT_EQ(layouts[0].u32(4), 1u);
    vesk_pipeline_layout_t* pipeline_layout = vesk_GetDefaultPipelineLayout(d.device);
    ASSERT_NE(pipeline_layout, nullptr);
    EXPECT_EQ(pipeline_layout->push_constant_size, 128u);
    EXPECT_EQ(pipeline_layout->push_constant_stages, 0x31u);
    auto builds = mock_calls(vesk_platform_slot_build_pipeline_layout);
    ASSERT_EQ(builds.size(), 1u);
}

TEST(Bindless, ALayoutWithAnUnknownDescriptorTypeIsRefused) {
    bindless_device d;
    // The device has already made its own global layout, so the check compares with this count and
    // not with zero.
    uint32_t layouts_before = mock_count(vesk_platform_slot_create_set_layout);
    vesk_set_layout_builder_t builder;
    vesk_BeginSetLayoutBuilder(&builder, vesk__device_allocator(d.device));
    vesk_AddLayoutBuilderBinding(&builder, {0, vesk_descriptor_type_storage_buffer, 4, 0x31});
    // The bad type comes second, after a binding that is fine on its own. The refusal must
    // therefore cover the whole list before the backend is called.
    vesk_AddLayoutBuilderBinding(&builder, {1, 7, 4, 0x31});
    EXPECT_EQ(vesk_FinishDescriptorSetLayoutForBindless(d.device, &builder, "Unknown"), nullptr);
    EXPECT_EQ(mock_count(vesk_platform_slot_create_set_layout), layouts_before) << "nothing reaches the backend";
    EXPECT_EQ(vesk__vec_count(builder.bindings), 2u) << "a failed bindless finish leaves the builder its list";
    // The list came from the device's allocator and still belongs to the builder, so it has to be
    // freed here, before the device is shut down and checked.
    vesk__vec_free(builder.allocator, builder.bindings);
}

TEST(Bindless, AContextLayoutHasNoPoolUntilAskedAndFreesItsListOnFailure) {
    bindless_device d;
    test_kit::mock_context owner(d.device);
    // Taken before the builder owns anything. The comparison at the end then covers both the
    // layout that was made and cleaned up and the one that was refused.
    const uint32_t blocks_before = owner.allocator()->stats.blocks_in_use;
    vesk_set_layout_builder_t builder;
    vesk_BeginSetLayoutBuilder(&builder, owner.allocator());
    vesk_AddLayoutBuilderBinding(&builder, {0, vesk_descriptor_type_uniform_buffer, 2, 0x31});
    vesk_AddLayoutBuilderBinding(&builder, {1, vesk_descriptor_type_sampled_image, 8, 0x10});
    vesk_set_layout_t* layout = vesk_FinishDescriptorSetLayout(owner.context, &builder, "Per Frame");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(builder.bindings, nullptr) << "taken over";
    EXPECT_EQ(layout->context, owner.context);
    EXPECT_EQ(layout->flags, 0u);
    EXPECT_EQ(layout->pool, nullptr);
    EXPECT_STREQ(layout->name, "Per Frame");
    auto created = test_kit::mock_calls(vesk_platform_slot_create_set_layout);
    // The first call is the device's own global layout, and the second is this one.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].pointer<vesk_context_t>(1), owner.context);
    EXPECT_EQ(created[1].u32(4), 0u) << "not bindless";
    ASSERT_EQ(vesk__vec_count(layout->index_pools), 2u);
    EXPECT_EQ(layout->index_pools[1].capacity, 8u);
    // A layout outside the bindless path gets a capacity but neither a free list nor released
    // bits. Its indexes can only count upwards, and a returned one is dropped instead of being
    // handed out again.
    EXPECT_EQ(layout->index_pools[1].free_indices, nullptr);
    EXPECT_EQ(layout->index_pools[1].released_bits, nullptr);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, 1), 0u) << "fresh indexes only";
    vesk__release_bindless_index(layout, 1, 0); // nothing to keep it in: ignored

    EXPECT_EQ(vesk_CreateDescriptorPoolForLayout(layout, 3), 1);
    ASSERT_NE(layout->pool, nullptr);
    EXPECT_EQ(layout->pool->max_sets, 3u);
    EXPECT_EQ(test_kit::mock_calls(vesk_platform_slot_create_set_pool).back().u32(4), 3u);
    vesk__cleanup_set_layout(layout);

    // Set only now, because the device and the first layout need this same slot to work.
    test_kit::mock_fail(vesk_platform_slot_create_set_layout);
    // The builder is used again without a new begin: the finish above took its list and left null,
    // so this binding starts a new list from the same allocator.
    vesk_AddLayoutBuilderBinding(&builder, {0, vesk_descriptor_type_sampler, 1, 0x31});
    EXPECT_EQ(vesk_FinishDescriptorSetLayout(owner.context, &builder, "Refused"), nullptr);
    EXPECT_EQ(builder.bindings, nullptr) << "a failed context finish frees the builder's list";
    EXPECT_EQ(owner.allocator()->stats.blocks_in_use, blocks_before) << "nothing of either layout is left";
}

TEST(Bindless, ACreationFailingAtTheLayoutFailsTheDevice) {
    // Each round fails one creation step, so the failure is met at the layout, at the set and at
    // the pipeline layout in turn. The device is built by hand because bindless_device expects
    // creation to succeed.
    for (uint32_t slot : {vesk_platform_slot_create_set_layout, vesk_platform_slot_create_bindless_set,
                          vesk_platform_slot_build_pipeline_layout}) {
        test_kit::mock_reset();
        test_kit::mock_fail(slot);
        vesk_device_t* device = nullptr;
        testing::internal::CaptureStdout();
        device = vesk_EndDeviceBuilder(test_kit::mock_device_builder());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(device, nullptr) << vesk__platform_slot_name(slot);
    }
}

// ------------------------------------------------------------------------------------------------
// Taking and giving back
// ------------------------------------------------------------------------------------------------

TEST(Bindless, IndexesAreTakenFreshInOrderAndGivenBackLastInFirstOut) {
    bindless_device d;
    vesk_set_layout_t* layout = d.layout();
    const uint32_t b = vesk_bindless_binding_storage_buffers;
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 0u);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 1u);
    vesk__release_bindless_index(layout, b, 0);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 0u) << "a given-back index before a fresh one";
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 2u);
    for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(vesk__acquire_bindless_index(layout, b), i);
    // The free list is now 4, 1, 3 and is read from its end, which gives 3, 1, 4. Once it is empty
    // the pool goes back to fresh indexes, and the next one is 6 because 0 to 5 have been out
    // already.
    vesk__release_bindless_index(layout, b, 4);
    vesk__release_bindless_index(layout, b, 1);
    vesk__release_bindless_index(layout, b, 3);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 3u);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 1u);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 4u);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), 6u);
    // Missing layout or binding.
    EXPECT_EQ(vesk__acquire_bindless_index(nullptr, b), kNone);
    // Bindings run from 0 to 8, so 9 is the first one the layout does not have.
    EXPECT_EQ(vesk__acquire_bindless_index(layout, 9), kNone);
}

TEST(Bindless, AnIndexIsGivenBackOnceAndOnlyWhenHandedOut) {
    bindless_device d;
    vesk_set_layout_t* layout = d.layout();
    test_image defaults;
    // With a default image set, giving back a texture index writes a descriptor. That write makes
    // it possible to tell an accepted return from a refused one.
    d.device->default_image = &defaults.image;
    const uint32_t b = vesk_bindless_binding_textures;
    uint32_t first = vesk__acquire_bindless_index(layout, b);
    uint32_t second = vesk__acquire_bindless_index(layout, b);
    uint32_t writes = mock_count(vesk_platform_slot_update_bindless_image_descriptor);

    vesk__release_bindless_index(layout, b, first);
    vesk__release_bindless_index(layout, b, first);
    EXPECT_EQ(d.free_count(b), 1u) << "a double release is refused";
    EXPECT_EQ(mock_count(vesk_platform_slot_update_bindless_image_descriptor), writes + 1) << "the second return writes nothing";

    // Indexes never handed out: fresh ones would later be handed out twice, and one past the count
    // lies outside the released bits.
    for (uint32_t index : {second + 1, 1023u, 1024u, 5000u, kNone}) vesk__release_bindless_index(layout, b, index);
    EXPECT_EQ(d.free_count(b), 1u);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), first);
    EXPECT_EQ(vesk__acquire_bindless_index(layout, b), second + 1) << "fresh indexes go on in order";
    // Locals are destroyed in reverse order, so the image goes before the device. Without this the
    // device would shut down holding a pointer to a dead object.
    d.device->default_image = nullptr;
}

TEST(Bindless, AGivenBackSlotShowsItsBindingsDefaultImage) {
    bindless_device d;
    test_image flat, cube;
    vesk_image_view_t cube_array_view = {};
    vesk_image_view_t array_view = {}; // binding 3 is read as a 2D array: a 2D view would not do
    d.device->default_image = &flat.image;
    d.device->default_array_view = &array_view;
    d.device->default_cube_image = &cube.image;
    struct {
        uint32_t binding;
        vesk_image_t* image;  // what the default write names; null: no write
        vesk_image_view_t* view;
    } const cases[] = {
        {0, nullptr, nullptr},
        {1, &flat.image, &flat.image.default_view},
        {2, &cube.image, &cube.image.default_view},
        {3, &flat.image, &array_view},
        {4, &flat.image, &flat.image.default_view},
        {5, nullptr, nullptr},
        {6, nullptr, nullptr},
        {7, nullptr, nullptr},
        {8, nullptr, nullptr}, // no cube-array view on this device
        {8, &cube.image, &cube_array_view},
    };
    for (const auto& c : cases) {
        // This view is set only when its own case comes up. The case before it needs binding 8
        // without such a view, so the order of the two rows matters.
        if (c.view == &cube_array_view) d.device->default_cube_array_view = &cube_array_view;
        uint32_t index = vesk__acquire_bindless_index(d.layout(), c.binding);
        // Reset after the take, so that the recording holds only what the return does. It clears
        // the recorded calls and leaves the device and its pools as they are.
        test_kit::mock_reset();
        vesk__release_bindless_index(d.layout(), c.binding, index);
        auto writes = mock_calls(vesk_platform_slot_update_bindless_image_descriptor);
        // Bindings for samplers, buffers and storage images have no default to show and must write
        // nothing. The same holds for binding 8 while its view is missing.
        ASSERT_EQ(writes.size(), c.image ? 1u : 0u) << "binding " << c.binding;
        if (!c.image) continue;
        EXPECT_EQ(writes[0].u32(1), c.binding);
        EXPECT_EQ(writes[0].u32(2), index);
        EXPECT_EQ(writes[0].u32(3), (uint32_t)vesk_descriptor_type_sampled_image);
        EXPECT_EQ(writes[0].pointer<vesk_image_t>(4), c.image);
        // The view matters as well as the image: bindings 1 and 3 both name the flat image, but 3
        // must come with the array view.
        EXPECT_EQ(writes[0].pointer<vesk_image_view_t>(5), c.view);
        EXPECT_EQ(writes[0].u32(7), 5u) << "shader read-only";
        EXPECT_EQ(writes[0].pointer<vesk_descriptor_set_t>(8), d.device->bindless_set);
    }
    d.device->default_image = d.device->default_cube_image = nullptr;
    d.device->default_cube_array_view = nullptr;
    d.device->default_array_view = nullptr;
}

TEST(Bindless, IndexValidityFollowsTheIndex) {
    bindless_device d;
    const uint32_t b = vesk_bindless_binding_storage_images;
    // Being below the pool's capacity is not enough to be valid: the index must have been handed
    // out and not given back since. Index 0 fails here because nothing has been taken yet.
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, 0, b)) << "never handed out";
    uint32_t index = vesk__acquire_bindless_index(d.layout(), b);
    EXPECT_TRUE(vesk_IsBindlessIndexValid(d.device, index, b));
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, index, vesk_bindless_binding_count)) << "undeclared binding";
    // The device-level calls take the index first and the binding second, while
    // vesk__release_bindless_index takes the binding first. Both are plain 32-bit numbers, so a
    // swapped pair compiles without complaint.
    vesk_ReleaseBindlessIndex(d.device, index, b);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, index, b));
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), b), index);
    EXPECT_TRUE(vesk_IsBindlessIndexValid(d.device, index, b));
}

TEST(Bindless, CountsThatAreNotMultiplesOf64KeepOneBitPerIndex) {
    // 100 is one full group of 64 and a second group of 36, so the last group is only partly used.
    // Storage for the bits must be rounded up, or indexes 64 to 99 would have no place.
    bindless_device d([](vesk_device_builder_t* b) { b->bindless.storage_buffers = 100; });
    const uint32_t b = vesk_bindless_binding_storage_buffers;
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(vesk__acquire_bindless_index(d.layout(), b), i);
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), b), kNone) << "full";
    // 99 is the last index there is, and 64 is the first of the second group. Index 98, next to
    // 99, must stay valid, which shows that a return touches one bit only. The two then come back
    // as 64 and 99, the last returned first.
    vesk__release_bindless_index(d.layout(), b, 99);
    vesk__release_bindless_index(d.layout(), b, 64);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, 99, b));
    EXPECT_TRUE(vesk_IsBindlessIndexValid(d.device, 98, b));
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), b), 64u);
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), b), 99u);
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), b), kNone);
}

// ------------------------------------------------------------------------------------------------
// Taking for images, samplers and buffers
// ------------------------------------------------------------------------------------------------

TEST(Bindless, ImageIndexesAreWrittenRecordedAndRefusedOnOtherTypes) {
    bindless_device d;
    test_image fresh(0x100000002ull, 0); // never transitioned: still undefined
    test_image storage(0x100000003ull, 1);

    uint32_t index = vesk_AcquireSampledImageIndex(d.device, &fresh.image, 3);
    EXPECT_EQ(index, 0u);
    // The image remembers its index for each binding, and that record is how the later release
    // finds what to give back without being told the index.
    EXPECT_EQ(fresh.image.bindless_indexes[3], index);
    auto writes = mock_calls(vesk_platform_slot_update_bindless_image_descriptor);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].u32(1), 3u);
    EXPECT_EQ(writes[0].pointer<vesk_image_view_t>(5), &fresh.image.default_view);
    EXPECT_EQ(writes[0].u32(7), 5u) << "an undefined layout is no layout to read in: the shader read-only one is named";

    // Gives 0 again although the first image also got 0, because each binding counts its indexes
    // on its own.
    EXPECT_EQ(vesk_AcquireStorageImageIndex(d.device, &storage.image, 6), 0u);
    EXPECT_EQ(mock_calls(vesk_platform_slot_update_bindless_image_descriptor)[1].u32(7), 1u) << "general";

    // Wrong types: nothing taken, nothing written.
    test_kit::mock_reset();
    // Binding 5 holds storage buffers and 6 storage images, so neither takes a sampled image;
    // binding 1 holds sampled images and refuses a storage one; binding 9 does not exist. Each
    // call must be refused before an index is taken, or that index would be lost with no record of
    // it.
    EXPECT_EQ(vesk_AcquireSampledImageIndex(d.device, &fresh.image, 5), kNone);
    EXPECT_EQ(vesk_AcquireSampledImageIndex(d.device, &fresh.image, 6), kNone);
    EXPECT_EQ(vesk_AcquireStorageImageIndex(d.device, &fresh.image, 1), kNone);
    EXPECT_EQ(vesk_AcquireSampledImageIndex(d.device, &fresh.image, 9), kNone);
    EXPECT_EQ(mock_count(vesk_platform_slot_update_bindless_image_descriptor), 0u);

    vesk_ReleaseImageIndex(d.device, &fresh.image, 3);
    EXPECT_EQ(fresh.image.bindless_indexes[3], kNone);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, index, 3));
    // Gives back whatever the image holds on any binding, so the caller does not name binding 6.
    // An image about to go away can use this instead of one release per binding.
    vesk_ReleaseAllImageIndexes(d.device, &storage.image);
    EXPECT_EQ(storage.image.bindless_indexes[6], kNone);
    EXPECT_EQ(d.free_count(6), 1u);
}

TEST(Bindless, BufferIndexesWriteTheirRanges) {
    bindless_device d;
    // Both usages are set so that the same buffer can be taken on the storage binding and on the
    // uniform one.
    vesk_buffer_t buffer = {4096, 256, nullptr, vesk_buffer_usage_storage | vesk_buffer_usage_uniform};
    EXPECT_EQ(vesk_AcquireStorageBufferIndex(d.device, &buffer), 0u);
    EXPECT_EQ(vesk_AcquireUniformBufferIndex(d.device, &buffer), 0u);
    // Unlike an image's mip lists, a buffer is not remembered: taking it again gives a second
    // index for the same buffer, and each index has to be given back by itself.
    EXPECT_EQ(vesk_AcquireStorageBufferIndex(d.device, &buffer), 1u);
    auto storage = mock_calls(vesk_platform_slot_update_bindless_storage_buffer_descriptor);
    auto uniform = mock_calls(vesk_platform_slot_update_bindless_uniform_buffer_descriptor);
    ASSERT_EQ(storage.size(), 2u);
    ASSERT_EQ(uniform.size(), 1u);
    EXPECT_EQ(storage[1].u32(1), 5u);
    EXPECT_EQ(storage[1].u32(2), 1u);
    EXPECT_EQ(storage[1].pointer<vesk_buffer_t>(3), &buffer);
    EXPECT_EQ(uniform[0].u32(1), 7u);
    // Returning binding 5 or 7 writes nothing.
    test_kit::mock_reset();
    vesk_ReleaseStorageBufferIndex(d.device, 0);
    vesk_ReleaseBindlessIndex(d.device, 0, 7);
    EXPECT_TRUE(test_kit::mock_all_calls().empty());
    // Index 1 is still held, so this take shows that the returned 0 is used before the fresh 2.
    EXPECT_EQ(vesk_AcquireStorageBufferIndex(d.device, &buffer), 0u);
}

TEST(Bindless, ADeferredStorageBufferReturnWaitsForItsSlot) {
    bindless_device d;
    test_kit::mock_context owner(d.device);
    vesk_context_t* context = owner.context;
    vesk_buffer_t buffer = {64, 0, nullptr, vesk_buffer_usage_storage};
    uint32_t index = vesk_AcquireStorageBufferIndex(d.device, &buffer);
    // The frame slot picks the list that the return is put on, which is why the entries are read
    // from lists[1] below.
    context->frame_in_flight = 1;
    vesk_ReleaseStorageBufferIndexDeferred(context, index);
    // A missing index is ignored, so the list still has one entry afterwards and callers need not
    // check before deferring.
    vesk_ReleaseStorageBufferIndexDeferred(context, kNone);
    auto* entries = (vesk_bindless_release_t*)context->release_lists.lists[1][vesk_release_list_bindless_indexes];
    ASSERT_EQ(vesk__vec_count(entries), 1u);
    EXPECT_EQ(entries[0].layout, d.layout());
    EXPECT_EQ(entries[0].index, index);
    EXPECT_EQ(entries[0].binding, 5u);
    EXPECT_EQ(vesk__vec_capacity(entries), 8u);
    EXPECT_TRUE(vesk_IsBindlessIndexValid(d.device, index, 5)) << "still handed out until the slot comes round";
    // The waiting index is not on the free list yet, so this take must go to a fresh one. Reusing
    // it now would overwrite a descriptor that a pending frame may still read.
    EXPECT_EQ(vesk_AcquireStorageBufferIndex(d.device, &buffer), index + 1);
    // Called by hand in place of the slot coming round. It gives back the index of each entry and
    // empties the list, so the same entries cannot be returned a second time.
    vesk__release_bindless_entries(entries);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, index, 5));
    EXPECT_EQ(vesk__vec_count(entries), 0u);
    vesk__vec_free(owner.allocator(), entries);
}

// ------------------------------------------------------------------------------------------------
// Per-mip index lists
// ------------------------------------------------------------------------------------------------

TEST(Bindless, MipIndexesAreTakenOncePerImageAndBinding) {
    bindless_device d;
    test_image image;
    test_views views(&image.image, 3);
    uint32_t* list = vesk_AcquireImageMipIndexes(d.device, &image.image, &views.array, 4, vesk_descriptor_type_sampled_image);
    ASSERT_EQ(vesk__vec_count(list), 3u);
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(list[2], 2u);
    auto writes = mock_calls(vesk_platform_slot_update_bindless_image_descriptor);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].pointer<vesk_image_view_t>(5), &views.views[1]);
    // The same pointer comes back and no descriptor is written, so callers may ask again each time
    // they need the list without using up indexes.
    EXPECT_EQ(vesk_AcquireImageMipIndexes(d.device, &image.image, &views.array, 4, 1), list) << "the same list again";
    EXPECT_EQ(mock_count(vesk_platform_slot_update_bindless_image_descriptor), 3u);

    // Gives back 0, 1 and 2 in that order, so the next list is 2, 1, 0. The indexes of an image's
    // mips need not ascend or follow each other: read each mip's own entry, and do not add the mip
    // number to the first one.
    vesk_ReleaseImageMipIndexes(d.device, &image.image, 4);
    uint32_t* again = vesk_AcquireImageMipIndexes(d.device, &image.image, &views.array, 4, 1);
    ASSERT_EQ(vesk__vec_count(again), 3u);
    EXPECT_EQ(again[0], 2u) << "the just-returned indexes, the last returned first";
    EXPECT_EQ(again[1], 1u);
    EXPECT_EQ(again[2], 0u);
}

TEST(Bindless, AnImageLeavesTheMipTableWhenItGivesEverythingBack) {
    bindless_device d;
    test_image first(0x100000001ull), second(0x200000001ull);
    test_views views(&first.image, 2);
    vesk_AcquireImageMipIndexes(d.device, &first.image, &views.array, 1, 1);
    vesk_AcquireImageMipIndexes(d.device, &first.image, &views.array, 6, vesk_descriptor_type_storage_image);
    vesk_AcquireSampledImageIndex(d.device, &first.image, 1);
    // Two lists on two bindings share one record, since the table holds one entry per image. The
    // single index taken on binding 1 is kept in the image itself.
    ASSERT_EQ(vesk__vec_count(d.device->mip_indexes.keys), 1u);
    vesk_ReleaseAllImageIndexes(d.device, &first.image);
    EXPECT_EQ(vesk__vec_count(d.device->mip_indexes.keys), 0u) << "its record left the table";
    EXPECT_EQ(first.image.bindless_indexes[1], kNone);
    // Two from the mip list and one taken for the whole image make 3; binding 6 had only its mip
    // list of 2.
    EXPECT_EQ(d.free_count(1), 3u);
    EXPECT_EQ(d.free_count(6), 2u);

    // The next image reuses the record, and sees none of the first image's lists.
    test_views one(&second.image, 1);
    uint32_t* list = vesk_AcquireImageMipIndexes(d.device, &second.image, &one.array, 6, 2);
    ASSERT_EQ(vesk__vec_count(list), 1u);
    EXPECT_EQ(vesk__vec_count(d.device->mip_indexes.records), 1u);
    // One bit per binding that has a list, so only bit 6 may be set. If bit 1 were left over from
    // the first image, the second would seem to own a list on binding 1 that it did not take.
    EXPECT_EQ(d.device->mip_indexes.records[0].mask, 1u << 6);
}

TEST(Bindless, AMipListThatRunsOutGivesBackWhatItTook) {
    // Entry 3 of this array sizes binding 4, as the sampled image bindings start at 1. The binding
    // gets 4 indexes, one is taken below, and only 3 are left for the 6 views.
    bindless_device d([](vesk_device_builder_t* b) { b->bindless.sampled_images[3] = 4; });
    test_image image;
    test_views views(&image.image, 6);
    EXPECT_EQ(vesk__acquire_bindless_index(d.layout(), 4), 0u);
    EXPECT_EQ(vesk_AcquireImageMipIndexes(d.device, &image.image, &views.array, 4, 1), nullptr);
    EXPECT_EQ(d.free_count(4), 3u) << "the three taken before the binding ran out";
    // No list is marked as held after the failure, so a later request starts anew and does not
    // find a list cut short.
    EXPECT_EQ(d.device->mip_indexes.records[0].mask, 0u);
}

// ------------------------------------------------------------------------------------------------
// Threads
// ------------------------------------------------------------------------------------------------

// Four threads take and give back indexes of one binding at once, each keeping a few. No index is
// ever held by two threads, and when all is given back the free list holds each index handed out
// exactly once. A free list whose positions are reserved and then written, with no lock, lets a
// taker read a position not written yet: entries are lost, and a stale entry naming a handed-out
// index makes takers spin for ever (the watchdog ends such a run).
TEST(Bindless, ThreadsTakeAndGiveBackWithoutLosingOrRepeatingIndexes) {
    bindless_device d([](vesk_device_builder_t* b) { b->bindless.storage_buffers = 64; });
    test_kit::watchdog guard(20, "the bindless take-and-give stress");
    constexpr uint32_t kThreads = 4, kRounds = 100000, kKeep = 8;
    const uint32_t b = vesk_bindless_binding_storage_buffers;
    // One entry per index: 0 when free, otherwise the holding thread's number plus one, so that
    // thread 0 is not mistaken for free.
    std::vector<std::atomic<uint32_t>> holders(64);
    std::atomic<uint32_t> doubles{0}, failures{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint32_t> held;
            uint32_t seed = t * 2654435761u + 1;
            for (uint32_t round = 0; round < kRounds; ++round) {
                // A small generator for each thread gives the same choices on each run without
                // sharing state. The choices below use higher bits, because the low bits of such a
                // generator repeat after a short cycle.
                seed = seed * 1664525u + 1013904223u;
                // A thread with nothing must take, and one that already keeps 8 must give back; in
                // between one bit decides. This caps the total at 4 * 8 = 32 of 64, so a take that
                // finds the pool empty is a fault of the pool.
                bool take = held.empty() || (held.size() < kKeep && (seed >> 16) % 2 == 0);
                if (take) {
                    uint32_t index = vesk__acquire_bindless_index(d.layout(), b);
                    if (index == kNone) {
                        failures++;
                        continue;
                    }
                    // Exchange marks the index and reads the former holder in one step. With a
                    // separate read and write, two threads could both see 0 and a double hand-out
                    // would go unnoticed.
                    if (holders[index].exchange(t + 1) != 0) doubles++;
                    held.push_back(index);
                } else {
                    uint32_t at = (seed >> 8) % held.size();
                    uint32_t index = held[at];
                    held.erase(held.begin() + at);
                    // The mark must be cleared before the index is returned. The other way round,
                    // another thread could take the index at once, find the old mark and count a
                    // double that did not happen, or have its own mark wiped.
                    holders[index].store(0);
                    vesk__release_bindless_index(d.layout(), b, index);
                }
            }
            // Everything still held goes back, since the checks after the join expect the free
            // list to hold each index that was ever handed out.
            for (uint32_t index : held) {
                holders[index].store(0);
                vesk__release_bindless_index(d.layout(), b, index);
            }
        });
    }
    // The pool is read below without any lock, which is sound only once all the threads have
    // ended.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(doubles.load(), 0u) << "an index was handed to two threads at once";
    EXPECT_EQ(failures.load(), 0u) << "32 held at most, of 64";
    const vesk_descriptor_indices_t& pool = d.layout()->index_pools[b];
    // The set drops repeats, which the plain count would miss: with index 5 listed twice and 6
    // lost, the count still matches next_new_index but the set is one short.
    std::set<uint32_t> listed(pool.free_indices, pool.free_indices + vesk__vec_count(pool.free_indices));
    EXPECT_EQ(vesk__vec_count(pool.free_indices), pool.next_new_index) << "every index handed out is on the list once";
    EXPECT_EQ(listed.size(), pool.next_new_index);
    for (uint32_t index = 0; index < pool.next_new_index; ++index) EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, index, b));
}

// ------------------------------------------------------------------------------------------------
// The Vulkan side's pure steps
// ------------------------------------------------------------------------------------------------

TEST(Bindless, PoolSizesTotalEachVulkanTypeInAscendingOrder) {
    bindless_device d;
    const vesk_descriptor_binding_t* bindings = d.layout()->bindings;
    std::vector<VkDescriptorSetLayoutBinding> vulkan(9);
    for (uint32_t i = 0; i < 9; ++i) {
        // The library numbers descriptor types differently from Vulkan: its uniform buffer is 3,
        // while VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER is 6. Types must be converted before the sizes
        // are added up.
        vulkan[i] = {bindings[i].binding, (VkDescriptorType)vesk__api_descriptor_type(bindings[i].descriptor_type),
                     bindings[i].descriptor_count, bindings[i].stage_mask, nullptr};
    }
    VkDescriptorPoolSize sizes[9];
    // Nine bindings become 5 entries because equal types are added together. Sampled images come
    // from bindings 1 to 4 and 8: 1024 + 1024 + 1024 + 256 + 256 = 3584. The output array has 9
    // places, enough even if each binding had its own type.
    ASSERT_EQ(vesk__vk_descriptor_pool_sizes(vulkan.data(), 9, 1, true, sizes), 5u);
    const VkDescriptorPoolSize expected[] = {{VK_DESCRIPTOR_TYPE_SAMPLER, 64},
                                             {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 3584},
                                             {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1024},
                                             {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 64},
                                             {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1024}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sizes[i].type, expected[i].type) << i;
        EXPECT_EQ(sizes[i].descriptorCount, expected[i].descriptorCount) << i;
    }
    // An ordinary pool for 3 sets of one uniform-buffer binding of 2; an immutable sampler takes no room.
    VkSampler immutable = (VkSampler)(uintptr_t)0x1234;
    const VkDescriptorSetLayoutBinding plain[] = {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2, 0x31, nullptr},
                                                  {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, 0x31, &immutable}};
    // Sizes are for the whole pool, so the 2 descriptors of binding 0 times 3 sets give 6. The
    // sampler binding adds no entry, which leaves a single type.
    ASSERT_EQ(vesk__vk_descriptor_pool_sizes(plain, 2, 3, false, sizes), 1u);
    EXPECT_EQ(sizes[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(sizes[0].descriptorCount, 6u);
}

TEST(Bindless, BindingFlagsGiveUniformBuffersUpdateAfterBindWhereTheDeviceAllowsIt) {
    struct {
        uint32_t type;
        bool uniform_update_after_bind;
        // The Vulkan binding flags as a number: update-after-bind is 1 and partially bound is 4,
        // so 5 is both. Partially bound is in each row because slots without a written descriptor
        // are normal in a bindless set.
        uint32_t flags;
    } const cases[] = {
        {vesk_descriptor_type_sampler, false, 5},       {vesk_descriptor_type_sampled_image, false, 5},
        {vesk_descriptor_type_storage_image, false, 5}, {vesk_descriptor_type_storage_buffer, false, 5},
        {vesk_descriptor_type_uniform_buffer, false, 4}, // partially bound only
        // Uniform buffers are written while frames that bound the set may still be pending (a new
        // uniform buffer mid-frame); without update-after-bind that invalidates those frames.
        {vesk_descriptor_type_uniform_buffer, true, 5},
        {vesk_descriptor_type_sampler, true, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk__vk_bindless_binding_flags(c.type, c.uniform_update_after_bind), c.flags) << c.type;
    }
}

} // namespace
