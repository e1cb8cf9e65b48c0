// The device builder without a GPU: defaults and setters, the bindless clamp as a table over made-up
// ceilings, and vesk_EndDeviceBuilder and vesk_DestroyDevice on the mock backend (the order of the
// steps, the log, the failures, the leak reports).

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_builder.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/temporary_folder.h"
#include "vesk/vesk.h"

using test_kit::test_device;
using test_kit::mock_device_builder;
using test_kit::temporary_folder;
using test_kit::stdout_of;

namespace {

// The builder is inspected without ever being ended, so no device and no backend call is involved.
// The first half reads the defaults, the second half changes them one setter at a time.
TEST(DeviceBuilder, DefaultsAndSetters) {
    vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(vesk_device_flag_log_to_memory);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->magic, 0x2E4E57u);
    EXPECT_EQ(builder->platform, 1u);
    EXPECT_EQ(builder->flags, (uint32_t)vesk_device_flag_log_to_memory);
    EXPECT_EQ(builder->memory_pool_size, 0x4000000ull);
    const uint32_t counts[] = {64, 1024, 1024, 1024, 256, 256, 1024, 1024, 64};
    // The comparison is bytewise, so it also fixes the layout: nine 32-bit counts with no padding,
    // in the order samplers, the five sampled image bindings, storage buffers, storage images,
    // uniform buffers. Reordering the fields breaks this check even when the values are right.
    EXPECT_EQ(memcmp(&builder->bindless, counts, sizeof(counts)), 0);
    EXPECT_EQ(builder->small_buffer_threshold, 0x10000ull);
    EXPECT_EQ(builder->dedicated_image_threshold, 0x400000ull);
    EXPECT_STREQ(builder->log_path, "./");
    EXPECT_STREQ(builder->shader_cache_path, "./spv/");
    EXPECT_EQ(builder->requested_features, 0u);

    // Each row holds the whole flags word one setter must leave behind. Plain validation sets two
    // bits (0x8 and 0x4), and full validation sets those same two plus 0x10, so asking for full
    // validation alone is enough.
    struct {
        void (*set)(vesk_device_builder_t*);
        uint32_t flags;
    } const setters[] = {
        {vesk_DeviceBuilderCacheShaders, 0x1},        {vesk_AddDeviceBuilderValidation, 0xC},
        {vesk_AddDeviceBuilderFullValidation, 0x1C},  {vesk_DeviceBuilderLogToConsole, 0x20},
        {vesk_DeviceBuilderLogToMemory, 0x40},        {vesk_DeviceBuilderPrintMemoryInfo, 0x80},
        {vesk_DeviceBuilderForceLegacyRenderPass, 0x100}, {vesk_DeviceBuilderEnableMemoryBudget, 0x400},
    };
    for (const auto& setter : setters) {
        // The word is cleared before each setter, which drops the flag given to
        // vesk_BeginVulkanDeviceBuilder and the bits of the previous row. The equality below
        // therefore catches a setter that misses a bit as well as one that sets too many.
        builder->flags = 0;
        setter.set(builder);
        EXPECT_EQ(builder->flags, setter.flags);
    }
    // Requests add up instead of replacing each other: 0x100 followed by 0x1 leaves 0x101.
    vesk_RequestDeviceFeature(builder, 0x100);
    vesk_RequestDeviceFeature(builder, 0x1);
    EXPECT_EQ(builder->requested_features, 0x101u);
    vesk_SetDeviceBuilderMemoryPoolSize(builder, 1234);
    vesk_SetDeviceBuilderDedicatedImageThreshold(builder, 99);
    // A null log path is stored as null and does not fall back to the "./" default.
    vesk_DeviceBuilderLogPath(builder, nullptr);
    vesk_SetDeviceBuilderCacheShaderPath(builder, "cache/");
    EXPECT_EQ(builder->memory_pool_size, 1234u);
    EXPECT_EQ(builder->dedicated_image_threshold, 99u);
    EXPECT_EQ(builder->log_path, nullptr);
    EXPECT_STREQ(builder->shader_cache_path, "cache/");

    const char* names[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    vesk_AddDeviceBuilderExtensions(builder, names, 2);
    ASSERT_EQ(vesk__vec_count(builder->extensions), 2u);
    EXPECT_STREQ(builder->extensions[1], "VK_KHR_xlib_surface");
    // Equal text at a different address shows that the builder keeps its own copy of each name, so
    // the caller's strings need not outlive the call.
    EXPECT_NE(builder->extensions[1], names[1]);
    // This builder was not handed to vesk_EndDeviceBuilder, so it has to be freed here. The tests
    // that do end a builder leave it alone afterwards, whether a device came back or not.
    vesk__free_device_builder(builder);
}

// ------------------------------------------------------------------------------------------------
// The bindless clamp
// ------------------------------------------------------------------------------------------------

TEST(DeviceBuilder, BindlessCountsAreClampedToTheCeilings) {
    // The five sampled image bindings share one ceiling, and their default total is 3 * 1024 + 2 *
    // 256 = 3584, the figure the log lines quote.
    const vesk_bindless_counts_t defaults = {64, {1024, 1024, 1024, 256, 256}, 1024, 1024, 64};
    // Scaling is count * ceiling / total, rounded down and raised to at least 1. With a ceiling of
    // 3000, 1024 becomes 857 and 256 becomes 214, 2999 together. With 8, 1024 gives 2 and 256
    // gives 0, lifted to 1, so the sum is exactly 8. With 5 every binding ends at 1 and just fits.
    // With 4 the five ones no longer fit, so the call is refused, although the counts have already
    // been rewritten. The other four counts are each cut to their own ceiling.
    struct {
        vesk_bindless_ceilings_t ceilings;
        bool accepted;
        vesk_bindless_counts_t expected;
        std::vector<std::string> log_lines;
    } const cases[] = {
        {{1000000, 1000000, 1000000, 1000000, 1000000}, true, defaults, {}},
        {{64, 3000, 1024, 1024, 64},
         true,
         {64, {857, 857, 857, 214, 214}, 1024, 1024, 64},
         {"Bindless sampled image counts total 3584 but the device allows 3000, scaling them down proportionally.\n"}},
        {{64, 8, 1024, 1024, 64},
         true,
         {64, {2, 2, 2, 1, 1}, 1024, 1024, 64},
         {"Bindless sampled image counts total 3584 but the device allows 8, scaling them down proportionally.\n"}},
        {{64, 5, 1024, 1024, 64},
         true,
         {64, {1, 1, 1, 1, 1}, 1024, 1024, 64},
         {"Bindless sampled image counts total 3584 but the device allows 5, scaling them down proportionally.\n"}},
        {{64, 4, 1024, 1024, 64},
         false,
         {64, {1, 1, 1, 1, 1}, 1024, 1024, 64},
         {"Bindless sampled image counts total 3584 but the device allows 4, scaling them down proportionally.\n",
          "Device sampled image limit of 4 is below the five bindings the global layout declares.\n"}},
        // A sampled-image ceiling of 0 skips the whole step, the single counts included.
        {{1, 0, 1, 1, 1}, true, defaults, {}},
        {{16, 4096, 500, 200, 12},
         true,
         {16, {1024, 1024, 1024, 256, 256}, 500, 200, 12},
         {"Bindless sampler count reduced from 64 to the device limit of 16.\n",
          "Bindless storage buffer count reduced from 1024 to the device limit of 500.\n",
          "Bindless storage image count reduced from 1024 to the device limit of 200.\n",
          "Bindless uniform buffer count reduced from 64 to the device limit of 12.\n"}},
    };
    for (const auto& c : cases) {
        temporary_folder folder;
        // Every row gets a fresh device and folder, so the log read back below holds the lines of
        // this row alone.
        test_device d{test_kit::mock()};
        vesk_SetErrorLogPath(d.device, folder.path.c_str());
        vesk_bindless_counts_t counts = defaults;
        bool accepted = true;
        // The counts are changed in place, hence the copy of the defaults made for each row. The
        // call runs inside the capture so that its console output can be judged apart from its
        // log.
        std::string console = stdout_of([&] { accepted = vesk__clamp_bindless_counts(d.device, &counts, &c.ceilings); });
        EXPECT_EQ(accepted, c.accepted) << c.ceilings.sampled_images;
        EXPECT_EQ(memcmp(&counts, &c.expected, sizeof(counts)), 0) << c.ceilings.sampled_images;
        std::string log = test_kit::read_text_file(folder.log_path());
        // The header is written when the log is opened, so even a row that reports nothing has it.
        // Comparing the whole file makes an unexpected extra line fail too.
        std::string expected_log = "Start of Log\n";
        for (const std::string& line : c.log_lines) expected_log += line;
        EXPECT_EQ(log, expected_log);
        // A reduction is reported in the log and leaves the console quiet; a refusal also reaches
        // the console. The console is therefore empty exactly when the counts were accepted.
        EXPECT_EQ(console.empty(), c.accepted) << console;
    }
}

// ------------------------------------------------------------------------------------------------
// Making and destroying a device on the mock backend
// ------------------------------------------------------------------------------------------------

TEST(DeviceBuilder, EndDeviceBuilderRunsItsStepsInOrder) {
    // The mock's record of calls belongs to the process and not to a device, so calls from an
    // earlier test would otherwise stand in front of the sequence compared below.
    test_kit::mock_reset();
    temporary_folder folder;
    vesk_device_builder_t* builder = mock_device_builder(vesk_device_flag_fragment_stores);
    vesk_DeviceBuilderLogPath(builder, folder.path.c_str());
    vesk_SetDeviceBuilderCacheShaderPath(builder, "shaders/");
    vesk_AddDeviceBuilderExtension(builder, "VK_KHR_surface");
    vesk_device_t* device = vesk_EndDeviceBuilder(builder);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(device->magic, 0x204E57u);
    // The builder flag and the feature bit are different numbers: flag 0x2 is translated to
    // feature 0x800 while the device is being made, without a call to vesk_RequestDeviceFeature.
    EXPECT_EQ(device->options.requested_features, 0x800u) << "flag 0x2 asks for fragment stores and atomics";
    EXPECT_EQ(device->options.allocator, nullptr);
    // The options kept by the device hold no extension list. The names given to the builder are
    // found in instance_extensions instead, as checked below.
    EXPECT_EQ(device->options.extensions, nullptr);
    EXPECT_EQ(device->memory.pool_sizes[0], test_kit::kMockDeviceBlockBytes);
    EXPECT_EQ(device->scratch.capacity, 0x100000ull);
    EXPECT_STREQ(device->shader_cache_path, "shaders/");
    ASSERT_EQ(vesk__vec_count(device->instance_extensions), 1u);
    EXPECT_STREQ(device->instance_extensions[0], "VK_KHR_surface");
    EXPECT_EQ(vesk__device_store(device, vesk_device_store_images)->header, 0x304E57u);
    EXPECT_EQ(test_kit::read_text_file(folder.log_path()), "Start of Log\nCreate standard pipelines\n");

    // The global bindless layout, its pool and set, then the default pipeline layout.
    const std::vector<uint32_t> expected = {vesk_platform_slot_new_device_backend,   vesk_platform_slot_initialise_device,
                                            vesk_platform_slot_new_set_layout_backend, vesk_platform_slot_create_set_layout,
                                            vesk_platform_slot_new_descriptor_pool_backend, vesk_platform_slot_create_set_pool,
                                            vesk_platform_slot_create_bindless_set,  vesk_platform_slot_new_pipeline_layout_backend,
                                            vesk_platform_slot_build_pipeline_layout, vesk_platform_slot_set_depth_format};
    // Comparing the whole vector checks the order and also that no other backend call was made.
    // Each object appears as a pair: its backend part is allocated first and then created.
    EXPECT_EQ(test_kit::mock_sequence(), expected);

    std::string console = stdout_of([&] { vesk_DestroyDevice(device); });
    EXPECT_EQ(console, "Successful shutdown of Vesk Device.\n");
    // The record is not reset before the device is destroyed, so the expected sequence is the
    // creation steps followed by the teardown steps.
    std::vector<uint32_t> teardown = expected;
    // The wait comes first, because nothing may be destroyed while the GPU could still use it. The
    // pipeline layout goes before the set layout it was built from, and the device backend goes
    // last since the others depend on it.
    for (uint32_t slot : {vesk_platform_slot_wait_for_idle_device, vesk_platform_slot_cleanup_pipeline_layout_backend,
                          vesk_platform_slot_cleanup_set_layout_backend, vesk_platform_slot_cleanup_device_backend}) {
        teardown.push_back(slot);
    }
    EXPECT_EQ(test_kit::mock_sequence(), teardown);
}

// Each row breaks creation at a different point. All of them must give null, and only the row
// without a setup function is expected to print the message about it.
TEST(DeviceBuilder, FailedCreationsReturnNullAndReleaseEverything) {
    struct {
        const char* name;
        void (*prepare)(vesk_device_builder_t*);
        bool expect_message;
    } const cases[] = {
        {"platform 0", [](vesk_device_builder_t* b) { b->platform = 0; }, false},
        {"platform 2", [](vesk_device_builder_t* b) { b->platform = 2; }, false},
        {"no setup function",
         [](vesk_device_builder_t*) { vesk__register_platform(vesk_platform_vulkan, nullptr); }, true},
        {"host block too small", [](vesk_device_builder_t* b) { b->memory_pool_size = 4096; }, false},
        {"backend initialisation fails", [](vesk_device_builder_t*) { test_kit::mock_fail(vesk_platform_slot_initialise_device); },
         false},
    };
    for (const auto& c : cases) {
        test_kit::mock_reset();
        vesk_device_builder_t* builder = mock_device_builder();
        // The change is made after mock_device_builder has filled in its own settings, so the
        // row's value is the one vesk_EndDeviceBuilder sees. The null registration must not
        // outlast its row: the last row reaches the backend again.
        c.prepare(builder);
        vesk_device_t* device = nullptr;
        std::string console = stdout_of([&] { device = vesk_EndDeviceBuilder(builder); });
        EXPECT_EQ(device, nullptr) << c.name;
        EXPECT_EQ(console.find("No platform set up function found") != std::string::npos, c.expect_message) << c.name << console;
    }
    // A backend that failed part-way is cleaned up before the host block goes back.
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_cleanup_device_backend), 1u);
}

TEST(DeviceBuilder, DestroyingReportsWhatWasLeft) {
    // One leftover timeline is reported in the singular and two in the plural. Timelines alone
    // still end in the success line. The strings are searched for, not compared, so the last row
    // does not say whether the success line is absent.
    struct {
        int timelines;
        int memory_allocations;
        std::vector<std::string> expected;
    } const cases[] = {
        {0, 0, {"Successful shutdown of Vesk Device."}},
        {1, 0,
         {"1 execution timeline created with vesk_CreateExecutionTimeline was never freed with vesk_FreeExecutionTimeline. "
          "Each one holds a backend semaphore and a heap allocation for as long as the device lives.",
          "Successful shutdown of Vesk Device."}},
        {2, 3,
         {"2 execution timelines created with vesk_CreateExecutionTimeline were never freed with vesk_FreeExecutionTimeline.",
          "3 device memory allocations still live after device cleanup. Every vesk__vk_allocate_memory must be matched by a "
          "free before the device is destroyed"}},
    };
    for (const auto& c : cases) {
        test_kit::mock_reset();
        vesk_device_t* device = vesk_EndDeviceBuilder(mock_device_builder());
        ASSERT_NE(device, nullptr);
        for (int i = 0; i < c.timelines; ++i) ASSERT_NE(vesk_CreateExecutionTimeline(device), nullptr);
        // The counter is set by hand to imitate unfreed device memory; no allocation stands behind
        // it.
        device->live_device_memory_allocations = c.memory_allocations;
        std::string console = stdout_of([&] { vesk_DestroyDevice(device); });
        for (const std::string& line : c.expected) EXPECT_NE(console.find(line), std::string::npos) << console;
        // The leftover timelines held host memory, yet the block report must not appear. That
        // needs them to be freed before the host block is examined for used parts.
        EXPECT_EQ(console.find("There are still used memory blocks"), std::string::npos) << console;
        // The leftover timelines were still destroyed, each through the backend once.
        EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_cleanup_execution_timeline_backend), (uint32_t)c.timelines);
    }
}

TEST(DeviceBuilder, AHostBlockStillUsedAtShutdownIsListed) {
    test_kit::mock_reset();
    vesk_device_t* device = vesk_EndDeviceBuilder(mock_device_builder());
    ASSERT_NE(device, nullptr);
    // This allocation is left unfreed on purpose. It comes out of the device's own host block,
    // which is why vesk_DestroyDevice can find it.
    void* forgotten = vesk_AllocateMemory(device, 100);
    ASSERT_NE(forgotten, nullptr);
    EXPECT_EQ((uintptr_t)forgotten % 16, 0u);
    std::string console = stdout_of([&] { vesk_DestroyDevice(device); });
    EXPECT_NE(console.find("There are still used memory blocks in a Vesk Device"), std::string::npos) << console;
    // The count is exactly one, so everything the device allocated for itself must have been given
    // back before the block is examined.
    EXPECT_NE(console.find("Used blocks: 1"), std::string::npos) << console;
    EXPECT_EQ(console.find("Successful shutdown"), std::string::npos) << console;
}

TEST(DeviceBuilder, DeviceQueriesAndFileEntryPoints) {
    test_kit::mock_reset();
    vesk_device_t* device = vesk_EndDeviceBuilder(mock_device_builder());
    ASSERT_NE(device, nullptr);
    // The words are written by hand so that they differ in the bits 0xF00. Feature 0x100 is then
    // supported but not enabled, which tells the two queries apart.
    device->supported_features = 0x13FFF;
    device->enabled_features = 0x130FF;
    EXPECT_TRUE(vesk_DeviceSupports(device, 0x100));
    EXPECT_FALSE(vesk_DeviceFeatureEnabled(device, 0x100));
    EXPECT_FALSE(vesk_DeviceSupports(device, 0x4000 | 0x8000));
    // One matching bit is enough when several are asked for: 0x4000 is absent from 0x130FF but 0x1
    // is present, so the answer is true. The query above is false because neither of its bits is
    // supported.
    EXPECT_TRUE(vesk_DeviceFeatureEnabled(device, 0x4000 | 0x1));
    EXPECT_EQ(vesk_GetDeviceContextCount(device), 0u);

    {
        // The inner scope ends the context before the device is destroyed further down.
        test_kit::mock_context context(device);
        device->max_image_size = 16384;
        EXPECT_EQ(vesk_GetMaxImageSize(context.context), 16384u);
        EXPECT_EQ(vesk_GetContextDevice(context.context), device);
        EXPECT_FALSE(vesk_ContextIsHeadless(context.context));
        context.context->flags = 0x8000;
        EXPECT_TRUE(vesk_ContextIsHeadless(context.context));
    }

    temporary_folder folder;
    std::string path = folder.path + "/vesk_log.txt";
    FILE* file = fopen(path.c_str(), "wb");
    fputs("abc", file);
    fclose(file);
    // The last argument asks for a terminator: the file has three bytes, the text is a valid C
    // string, and its size of 4 includes the zero.
    char* text = vesk_ReadEntireFile(device, path.c_str(), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(vesk_TextSize(text), 4u);
    vesk_FreeFile(device, text);
    EXPECT_EQ(vesk_ReadEntireFile(device, (folder.path + "/missing").c_str(), 0), nullptr);
    // Null is accepted by both free functions, so a caller may pass on the result of a failed read
    // unchecked.
    vesk_FreeFile(device, nullptr);
    vesk_FreeMemory(device, nullptr);
    std::string console = stdout_of([&] { vesk_DestroyDevice(device); });
    // An exact match also shows that the file's text went back to the host block, since a block
    // still in use replaces this line with the report tested above.
    EXPECT_EQ(console, "Successful shutdown of Vesk Device.\n");
}

} // namespace
