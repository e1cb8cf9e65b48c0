// A device on lavapipe: creation and destruction with their log lines, the feature words and limits
// the device records, options that change the bring-up, reset, and validation messages.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"

using test_kit::test_device;

namespace {

// Bits 0 to 13 and bit 16 are set; 14 and 15 are the only clear bits below 16. The enabled words
// checked further down are subsets of this mask, so a change to the feature bits means working out
// all three constants again.
constexpr uint32_t kLavapipeSupported = 0x13FFF; // every optional feature but ASTC and ETC2

// Every line in order, each found after the one before it.
void expect_in_order(const std::string& log, const std::vector<std::string>& lines) {
    // The search position moves past a line only when it is found. Gaps between lines are allowed,
    // but one stretch of log cannot satisfy two entries, and a missing line leaves the position
    // alone, so the later lines are still checked from the last match instead of all failing with
    // it.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\nin:\n" << log;
        if (found != std::string::npos) at = found + line.size();
    }
}

TEST(GpuDevice, CreatedOnLavapipeWithItsLogFeatureWordsAndLimits) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_memory_budget));
    ASSERT_NE(gpu.device, nullptr);
    vesk_device_t* device = gpu.device;
    std::string log = gpu.log_text();
    // With a start position of 0, rfind can only match at index 0, so this is a prefix test:
    // nothing may be logged before the header.
    EXPECT_EQ(log.rfind("Start of Log\n", 0), 0u);
    // The entries follow the bring-up: instance, choice of GPU, capability report, queues, logical
    // device, pipelines. Several stop just before text that varies between machines or driver
    // builds, such as the rest of the device name after "llvmpipe (" or the heap size.
    expect_in_order(log, {
                             "Checking for validation support\n",
                             "System supports Vulkan API Version: 1.",
                             "Extension: VK_EXT_debug_utils\n\n",
                             "Validating Vulkan Instance\n",
                             "Enabling validation layers\n\n",
                             "Found 1 devices\n\tllvmpipe (",
                             "The one device found is suitable\n",
                             "Max Memory Allocation Count: ",
                             "Memory available in GPU:\n    Heap flags: 1, Size: ",
                             "Memory types mapping in GPU:\n    0) Heap Index: 0, Property Flags: 15\n",
                             "=== Device Compatibility Report ===\nDevice: llvmpipe (",
                             "Bindless descriptor ceilings: samplers 1000000, sampled images 1000000, storage buffers "
                             "1000000, storage images 1000000, uniform buffers 1000000\n",
                             "Dynamic rendering supported: yes\n",
                             "synchronization2 provided by: VK_KHR_synchronization2 extension\n",
                             "Optional capabilities (supported by hardware):\n  multi_draw_indirect: yes\n",
                             "  texture_compression_astc_ldr: no\n  texture_compression_etc2: no\n",
                             "Iterate available queues:\nIndex: 0) GRAPHICS, COMPUTE, TRANSFER, SPARSE BINDING, Queue count: 1\n",
                             "Memory budget extension enabled, vesk_GetDeviceMemoryBudget will report per heap budget and usage\n",
                             "Dynamic rendering extension available, using dynamic render passes\n",
                             "Creating logical device\n",
                             "synchronization2 entry points resolved: core\n",
                             "Create standard pipelines\n",
                         });
    EXPECT_EQ(log.find("MISSING"), std::string::npos);

    // Vulkan packs the major version from bit 22 and the minor from bit 12, so 0x403000 is
    // 0x400000 + 0x3000, version 1.3.0.
    EXPECT_EQ(device->api_version, 0x403000u);
    EXPECT_EQ(device->minimum_met, 1u);
    EXPECT_EQ(device->supported_features, kLavapipeSupported);
    // The supported word 0x13FFF less 0x130FF leaves 0xF00: bits 8 to 11 are supported but stay
    // off. Tessellation is one of them, as the next two checks show by asking for support and
    // enablement separately.
    EXPECT_EQ(device->enabled_features, 0x130FFu);
    EXPECT_TRUE(vesk_DeviceSupports(device, vesk_device_feature_tessellation));
    EXPECT_FALSE(vesk_DeviceFeatureEnabled(device, vesk_device_feature_tessellation)) << "opt-in, not asked for";
    // 126 is VK_FORMAT_D32_SFLOAT.
    EXPECT_EQ(device->depth_format, 126u);
    EXPECT_EQ(device->buffer_alignment, 256u);
    EXPECT_EQ(device->max_image_size, 16384u);
    for (uint32_t ceiling : device->bindless_ceilings) EXPECT_EQ(ceiling, 1000000u);
    // The largest count here, 1024, is far below the ceiling of 1000000 just checked, so the
    // options must come through the bring-up with these values unchanged.
    const uint32_t sampled[] = {1024, 1024, 1024, 256, 256};
    EXPECT_EQ(memcmp(device->options.bindless.sampled_images, sampled, sizeof(sampled)), 0) << "nothing to clamp";
    EXPECT_EQ(device->flags & vesk_device_flag_legacy_render_pass, 0u);
    EXPECT_EQ(vesk__vk_device_backend(device)->memory_budget, 1u);
    EXPECT_NE(vesk__vk_device_backend(device)->pipeline_cache, nullptr);

    {
        // The queries below take a context, not a device, so a mock one is wrapped around the real
        // device. The inner scope ends it before the queue checks and well before the device goes.
        test_kit::mock_context context(device);
        EXPECT_EQ(vesk_GetVKInstance(context.context), (void*)vesk__vk_device_backend(device)->instance);
        EXPECT_EQ(vesk_GetVKAllocationCallbacks(context.context), (const void*)&vesk__vk_device_backend(device)->callbacks);
        EXPECT_EQ(device->platform->get_msaa_sample_count(context.context), 4u);
    }

    // One family with one queue, its command pool and timeline made.
    ASSERT_EQ(vesk__vec_count(device->queues.families), 1u);
    // Indexing is allowed only because the count was asserted first; an empty list ends the test
    // there.
    vesk_queue_family_t* family = device->queues.families[0];
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->queue_count, 1u);
    // 7 is the Vulkan bits graphics 1, compute 2 and transfer 4 together. The sparse binding the
    // log reports for this family is not part of the mask.
    EXPECT_EQ(family->kinds, 7u);
    // The table is indexed by a mask of kinds. The one family is entered under each single kind
    // (1, 2, 4) and under its full mask 7, while a partial mix such as 3, graphics with compute,
    // finds nothing even though the family could serve it.
    for (uint32_t kind : {2u, 4u, 7u}) EXPECT_EQ(device->queues.kinds[kind], device->queues.kinds[1]) << kind;
    for (uint32_t kind : {3u, 5u, 6u}) EXPECT_EQ(device->queues.kinds[kind], nullptr) << "only the exact mask and single kinds";
    EXPECT_NE(family->queues[0].backend, nullptr);
    EXPECT_NE(family->queues[0].timeline.backend, nullptr);
}

TEST(GpuDevice, OptionsChangeTheBringUp) {
    // Fragment stores through flag 0x2, tessellation asked for, classic render passes forced.
    test_device gpu(test_kit::lavapipe(vesk_device_flag_fragment_stores | vesk_device_flag_force_legacy_render_pass,
                   [](vesk_device_builder_t* builder) { vesk_RequestDeviceFeature(builder, vesk_device_feature_tessellation); }));
    ASSERT_NE(gpu.device, nullptr);
    // The default word 0x130FF gains 0x900, bits 8 and 11, for the two features asked for here:
    // one through a device flag, the other through the builder.
    EXPECT_EQ(gpu.device->enabled_features, 0x139FFu);
    EXPECT_TRUE(vesk_DeviceFeatureEnabled(gpu.device, vesk_device_feature_fragment_stores_and_atomics));
    EXPECT_NE(gpu.device->flags & vesk_device_flag_legacy_render_pass, 0u);
    // The legacy path leaves the dynamic rendering entry point null, although the hardware
    // supports it, because the flag overrides what was detected.
    EXPECT_EQ(vesk__vk_device_backend(gpu.device)->cmd_begin_rendering, nullptr);
    std::string log = gpu.log_text();
    EXPECT_NE(log.find("Dynamic rendering not available, using legacy VkRenderPass fallback\n"), std::string::npos);
    EXPECT_EQ(log.find("Memory budget"), std::string::npos) << "not asked for";
    EXPECT_EQ(log.find("Requested opt-in features not supported"), std::string::npos);
}

TEST(GpuDevice, ValidationAskedForWithoutTheLayerIsTurnedOff) {
    // An empty layer folder in place of the system's: the validation layer cannot be found.
    test_kit::temporary_folder layers;
    // The Vulkan loader reads this variable when it looks for layers, so it has to be set before
    // the device is made. It belongs to the whole process, and is removed before the first
    // assertion so that an early return cannot leave later tests without the layer.
    setenv("VK_LAYER_PATH", layers.path.c_str(), 1);
    test_device gpu;
    unsetenv("VK_LAYER_PATH");
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_EQ(gpu.device->options.flags & vesk_device_flag_validation, 0u);
    EXPECT_EQ(vesk__vk_device_backend(gpu.device)->messenger, nullptr);
    std::string log = gpu.log_text();
    // Both lines are matched as one string, so nothing may be logged between the check and its
    // outcome.
    EXPECT_NE(log.find("Checking for validation support\nValidation layers not supported. Disabling.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("VK_EXT_debug_utils"), std::string::npos);
    EXPECT_EQ(log.find("Enabling validation layers"), std::string::npos);
}

TEST(GpuDevice, ResetRebuildsTheLogicalDevice) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_execution_timeline_t* before = vesk_CreateExecutionTimeline(gpu.device);
    vesk_FreeExecutionTimeline(before);
    // Any value but zero would do: it makes the zero expected after the reset proof that the
    // counter was started again. No update runs between the free above and the reset, so only the
    // reset can have released that timeline.
    gpu.device->update_counter = 7;

    vesk_ResetDevice(gpu.device);
    EXPECT_EQ(gpu.device->update_counter, 0u);
    EXPECT_EQ(gpu.device->live_execution_timelines, 0) << "the deferred free was released by the reset";
    EXPECT_NE(vesk__vk_device_backend(gpu.device)->device, nullptr);
    ASSERT_EQ(vesk__vec_count(gpu.device->queues.families), 1u);
    EXPECT_NE(gpu.device->queues.families[0]->queues[0].timeline.backend, nullptr);
    EXPECT_EQ(gpu.device->depth_format, 126u);
    // The log goes on after a reset.
    EXPECT_EQ(test_kit::count_lines_with(gpu.log_text(), "Creating logical device"), 2u);

    // The rebuilt device works: a timeline made, waited and freed.
    vesk_execution_timeline_t* after = vesk_CreateExecutionTimeline(gpu.device);
    ASSERT_NE(after, nullptr);
    // A new timeline stands at value 0, which its semaphore has already reached, so the wait
    // succeeds without any submission. The timeout is in microseconds.
    EXPECT_EQ(gpu.device->platform->wait_for_timeline(after, 1000), vesk_wait_done);
    vesk_FreeExecutionTimeline(after);
    // A free is released by the second update after it, so this first call only moves the counter
    // on and the next one reports the single release.
    vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
}

TEST(GpuDevice, AnInvalidCallIsCollectedOnceAndANullLogPathWritesNoLog) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_log_to_console, [](vesk_device_builder_t* builder) { vesk_DeviceBuilderLogPath(builder, nullptr); }));
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_EQ(vesk_GetErrorLogPath(gpu.device), nullptr);
    EXPECT_EQ(gpu.log_text(), "") << "no log file";
    EXPECT_EQ(vesk_GetValidationErrorCount(gpu.device), 0u);

    // A semaphore described with the wrong structure type, twice: each call is reported (printed,
    // as the device logs to the console), and the message id is collected once.
    vesk_device_backend_t* backend = vesk__vk_device_backend(gpu.device);
    std::string console = test_kit::stdout_of([&] {
        for (int call = 0; call < 2; ++call) {
            VkSemaphoreCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            // Starting from a null handle keeps the destroy below valid if the creation fails,
            // since Vulkan ignores a null semaphore there. Both calls must pass the same
            // allocation callbacks.
            VkSemaphore semaphore = VK_NULL_HANDLE;
            vkCreateSemaphore(backend->device, &info, &backend->callbacks, &semaphore);
            vkDestroySemaphore(backend->device, semaphore, &backend->callbacks);
        }
    });
    // The escape sequence is the terminal code for bold yellow, so this counts coloured reports:
    // two printed, against the one collected below.
    EXPECT_EQ(test_kit::count_lines_with(console, "\033[1;33mVUID-VkSemaphoreCreateInfo-sType-sType"), 2u) << console;
    EXPECT_EQ(vesk_GetValidationErrorCount(gpu.device), 1u);
    EXPECT_NE(gpu.collected_messages().find("VUID-VkSemaphoreCreateInfo-sType-sType"), std::string::npos)
        << gpu.collected_messages();
    gpu.expect_validation_messages(1);
}

TEST(GpuDevice, TheGPUIdentityIsWhatTheDriverReports) {
    vesk_gpu_identity_t identity;
    // The fill pattern makes the zeros checked after the failed call meaningful: they can only
    // have been written by the call itself.
    memset(&identity, 0xAB, sizeof(identity));
    EXPECT_FALSE(vesk_GetGPUIdentity(nullptr, &identity));
    EXPECT_EQ(identity.device_name[0], 0) << "zeroed on failure";
    EXPECT_EQ(identity.api_version, 0u);

    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    ASSERT_TRUE(vesk_GetGPUIdentity(gpu.device, &identity));
    // The expected values come from the properties the backend holds, so these comparisons suit
    // any driver; the literal ones after them are particular to lavapipe.
    const VkPhysicalDeviceProperties& properties = vesk__vk_device_backend(gpu.device)->properties;
    EXPECT_STREQ(identity.device_name, properties.deviceName);
    EXPECT_EQ(identity.vendor_id, properties.vendorID);
    EXPECT_EQ(identity.device_id, properties.deviceID);
    EXPECT_EQ(identity.api_version, properties.apiVersion);
    EXPECT_EQ(identity.driver_version, properties.driverVersion);
    EXPECT_EQ(std::string(identity.device_name).rfind("llvmpipe (", 0), 0u) << identity.device_name;
    EXPECT_EQ(identity.vendor_id, 0x10005u) << "Mesa's vendor id";
    EXPECT_STREQ(identity.driver_name, "llvmpipe");
    EXPECT_EQ(std::string(identity.driver_info).rfind("Mesa ", 0), 0u) << identity.driver_info;
    // The packed form puts the major version above the minor, so a plain integer comparison orders
    // versions: 1.3.0 is 0x403000, above the 0x402000 asked for here.
    EXPECT_GE(identity.api_version, (1u << 22) | (2u << 12)) << "Vulkan 1.2 or later";
}

} // namespace
