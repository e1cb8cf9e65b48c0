// Choosing and describing a GPU, as tables over made-up physical-device descriptions: which device
// is chosen and what the log says, the required features, the feature words, the limits and the
// names bring-up prints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_selection.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/temporary_folder.h"
#include "vesk/vesk.h"

using test_kit::test_device;
using test_kit::temporary_folder;
using test_kit::stdout_of;

namespace {

// These three are the numbers Vulkan uses for its physical device types.
constexpr uint32_t kIntegrated = 1;
constexpr uint32_t kDiscrete = 2;
constexpr uint32_t kCpu = 4;
// Vulkan packs a version with the major number from bit 22 and the minor number from bit 12, so
// 1.2 is 0x400000 + 0x2000 and 1.3 is 0x400000 + 0x3000.
constexpr uint32_t kApi12 = 0x402000;
constexpr uint32_t kApi13 = 0x403000;
constexpr uint32_t kAllExtensions = vesk_gpu_extension_swapchain | vesk_gpu_extension_synchronization2 |
                                    vesk_gpu_extension_dynamic_rendering | vesk_gpu_extension_memory_budget;

// The defaults describe a GPU that passes every check, so a row in the tables spells out only what
// it wants to be different.
vesk_gpu_description_t gpu(const char* name, uint32_t type, uint32_t api = kApi13, uint32_t extensions = kAllExtensions,
                           uint32_t anisotropy = 1) {
    // The fixed values show up in the expected logs: driver version 1 prints as "0.0.1" and as
    // "raw 1", while 0 and 42 are the enumeration result and the extension count quoted in a
    // rejection.
    return {name, type, api, 0x10005, 1, extensions, 0, 42, anisotropy};
}

// A device with a log of its own: what a selection step logs and prints.
struct logged {
    // The folder is declared before the device because members are destroyed in reverse order: the
    // device, which logs into the folder, has to go first.
    temporary_folder folder;
    test_device d{test_kit::mock()};
    logged() { vesk_SetErrorLogPath(d.device, folder.path.c_str()); }
    // The header line is cut off so that the tables list just what the tested step wrote. The -1
    // leaves out the literal's terminating zero. A log shorter than the header makes substr throw,
    // so a log that was never opened does not pass as empty.
    std::string log() const { return test_kit::read_text_file(folder.log_path()).substr(sizeof("Start of Log\n") - 1); }
};

TEST(DeviceSelection, TheChoiceAndItsLog) {
    // The rows settle the order of preference. Unsuitable devices drop out first, then a discrete
    // GPU wins wherever it stands in the list, and otherwise the first suitable device is taken.
    // Two integrated GPUs therefore give index 0, and an integrated one followed by a discrete one
    // gives index 1.
    struct {
        const char* name;
        std::vector<vesk_gpu_description_t> gpus;
        // The lower of the instance's and the device's version counts. Synchronization 2 is part
        // of Vulkan 1.3, so its extension is demanded as soon as either side is at 1.2.
        uint32_t instance_api;
        // An index into gpus, or VESK_NO_GPU_CHOSEN when no device is suitable.
        uint32_t chosen;
        std::string log;
        // Only the rows that end without a device print to the console; rejecting one GPU while
        // another is chosen stays in the log.
        std::string console;
    } const cases[] = {
        {"one suitable CPU device",
         {gpu("llvmpipe", kCpu)},
         kApi13,
         0,
         "Found 1 devices\n\tllvmpipe (Vulkan 1.3.0, driver 0.0.1)\nThe one device found is suitable\n",
         ""},
        {"one discrete",
         {gpu("big", kDiscrete)},
         kApi13,
         0,
         "Found 1 devices\n\tbig (Vulkan 1.3.0, driver 0.0.1)\nThe one device found is suitable and is a discrete GPU\n",
         ""},
        {"integrated then discrete",
         {gpu("small", kIntegrated), gpu("big", kDiscrete)},
         kApi13,
         1,
         "Found 2 devices\n\tsmall (Vulkan 1.3.0, driver 0.0.1)\n\tbig (Vulkan 1.3.0, driver 0.0.1)\n"
         "Found suitable device that is a discrete GPU: \n\tbig (Vulkan 1.3.0, driver 0.0.1)\n",
         ""},
        {"two integrated",
         {gpu("first", kIntegrated), gpu("second", kIntegrated)},
         kApi13,
         0,
         "Found 2 devices\n\tfirst (Vulkan 1.3.0, driver 0.0.1)\n\tsecond (Vulkan 1.3.0, driver 0.0.1)\n"
         "Found suitable device:\n\tfirst (Vulkan 1.3.0, driver 0.0.1)\n",
         ""},
        {"an unsuitable discrete GPU loses to a suitable integrated one",
         {gpu("big", kDiscrete, kApi13, kAllExtensions, 0), gpu("small", kIntegrated)},
         kApi13,
         1,
         "Found 2 devices\n\tbig (Vulkan 1.3.0, driver 0.0.1)\n\tsmall (Vulkan 1.3.0, driver 0.0.1)\n"
         "Device rejected: big does not support sampler anisotropy.\nFound suitable device:\n\tsmall (Vulkan 1.3.0, driver 0.0.1)\n",
         ""},
        {"one device without sampler anisotropy",
         {gpu("plain", kIntegrated, kApi13, kAllExtensions, 0)},
         kApi13,
         VESK_NO_GPU_CHOSEN,
         "Found 1 devices\n\tplain (Vulkan 1.3.0, driver 0.0.1)\nDevice rejected: plain does not support sampler anisotropy.\n"
         "Fatal: none of the 1 Vulkan device(s) found are suitable (missing required extensions or sampler anisotropy).\n",
         "\033[1;33mNo suitable GPU found. Check the log for details.\n\033[0m"},
        {"API 1.2 without the synchronization-2 extension",
         {gpu("old", kIntegrated, kApi12, vesk_gpu_extension_swapchain)},
         kApi13,
         VESK_NO_GPU_CHOSEN,
         "Found 1 devices\n\told (Vulkan 1.2.0, driver 0.0.1)\n"
         "Device rejected: old (Vulkan 1.2.0, driver 0.0.1, raw 1). Extension enumeration result 0 returned 42 extensions.\n"
         "\tMissing required device extension: VK_KHR_synchronization2\n"
         "Fatal: none of the 1 Vulkan device(s) found are suitable (missing required extensions or sampler anisotropy).\n",
         "\033[1;33mNo suitable GPU found. Check the log for details.\n\033[0m"},
        {"API 1.3 needs no synchronization-2 extension",
         {gpu("new", kIntegrated, kApi13, vesk_gpu_extension_swapchain)},
         kApi13,
         0,
         "Found 1 devices\n\tnew (Vulkan 1.3.0, driver 0.0.1)\nThe one device found is suitable\n",
         ""},
        {"an instance at 1.2 makes a 1.3 device need the extension",
         {gpu("new", kIntegrated, kApi13, vesk_gpu_extension_swapchain)},
         kApi12,
         VESK_NO_GPU_CHOSEN,
         "Found 1 devices\n\tnew (Vulkan 1.3.0, driver 0.0.1)\n"
         "Device rejected: new (Vulkan 1.3.0, driver 0.0.1, raw 1). Extension enumeration result 0 returned 42 extensions.\n"
         "\tMissing required device extension: VK_KHR_synchronization2\n"
         "Fatal: none of the 1 Vulkan device(s) found are suitable (missing required extensions or sampler anisotropy).\n",
         "\033[1;33mNo suitable GPU found. Check the log for details.\n\033[0m"},
        {"no swapchain",
         {gpu("headless", kIntegrated, kApi12, vesk_gpu_extension_synchronization2)},
         kApi13,
         VESK_NO_GPU_CHOSEN,
         "Found 1 devices\n\theadless (Vulkan 1.2.0, driver 0.0.1)\n"
         "Device rejected: headless (Vulkan 1.2.0, driver 0.0.1, raw 1). Extension enumeration result 0 returned 42 extensions.\n"
         "\tMissing required device extension: VK_KHR_swapchain\n"
         "Fatal: none of the 1 Vulkan device(s) found are suitable (missing required extensions or sampler anisotropy).\n",
         "\033[1;33mNo suitable GPU found. Check the log for details.\n\033[0m"},
        {"no devices",
         {},
         kApi13,
         VESK_NO_GPU_CHOSEN,
         "Fatal: no GPUs with Vulkan support were found.\n",
         "\033[1;33mNo GPUs with Vulkan support were found.\n\033[0m"},
    };
    for (const auto& c : cases) {
        logged l;
        uint32_t chosen = 0;
        std::string console = stdout_of([&] {
            // The row without devices passes a count of 0 with whatever pointer an empty vector
            // gives, so the function must look at the count before the array.
            chosen = vesk__choose_gpu(l.d.device, c.gpus.data(), (uint32_t)c.gpus.size(), c.instance_api);
        });
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(l.log(), c.log) << c.name;
        EXPECT_EQ(console, c.console) << c.name;
    }
}

TEST(DeviceSelection, RequiredFeatures) {
    bool present[VESK_REQUIRED_FEATURE_COUNT];
    // The array starts uninitialised, so every entry has to be set before the check reads it.
    for (bool& p : present) p = true;
    {
        logged l;
        std::string console = stdout_of([&] { EXPECT_TRUE(vesk__check_required_features(l.d.device, present)); });
        EXPECT_EQ(l.log(), "");
        EXPECT_EQ(console, "");
    }
    // The positions are tied to the names in the expected log: 4 is
    // descriptorBindingPartiallyBound and 9 is timelineSemaphore. Two gaps are made so that the
    // test notices a check that stops at the first one. Inserting a required feature ahead of
    // these moves the positions.
    present[4] = false;
    present[9] = false;
    logged l;
    std::string console = stdout_of([&] { EXPECT_FALSE(vesk__check_required_features(l.d.device, present)); });
    EXPECT_EQ(l.log(), "  MISSING (required): descriptorBindingPartiallyBound\n  MISSING (required): timelineSemaphore\n"
                       "Fatal: GPU does not meet the Vesk minimum spec (see MISSING lines above).\n");
    EXPECT_EQ(console, "\033[1;33mGPU does not meet the Vesk minimum spec. See the log for the missing feature(s).\n\033[0m");
}

TEST(DeviceSelection, FeatureWords) {
    // The bits 0xF00 are opt-in and the others are enabled whenever the GPU has them. For 0x13FFF
    // without requests that leaves 0x130FF; requesting 0x900 adds those two bits and gives
    // 0x139FF. A request cannot add a bit that is not supported, which is why a supported word of
    // 0 stays 0 even when everything is asked for.
    struct {
        uint32_t supported, requested, enabled;
    } const cases[] = {
        {0x13FFF, 0, 0x130FF},          // lavapipe without opt-ins
        {0x13FFF, 0x900, 0x139FF},      // tessellation and fragment stores asked for
        {0x130FF, 0x100, 0x130FF},      // an opt-in the GPU lacks stays off
        {0, 0xFFFFFFFF, 0},
        {0x1FFFF, 0x1F000, 0x1F0FF},    // asking for an automatic feature changes nothing
    };
    for (const auto& c : cases) EXPECT_EQ(vesk__enabled_feature_word(c.supported, c.requested), c.enabled) << c.requested;

    logged l;
    // The report is made from the supported word alone. The opt-in features read "yes" here
    // although nothing has requested them, and unsupported ones are listed with "no" instead of
    // being left out.
    vesk__log_optional_capabilities(l.d.device, 0x13FFF);
    EXPECT_EQ(l.log(),
              "Optional capabilities (supported by hardware):\n  multi_draw_indirect: yes\n  buffer_device_address: yes\n"
              "  nonuniform_storage_buffer_indexing: yes\n  nonuniform_uniform_buffer_indexing: yes\n"
              "  nonuniform_storage_image_indexing: yes\n  nonuniform_sampled_image_indexing: yes\n"
              "  anisotropic_filtering: yes\n  wireframe: yes\n  texture_compression_bc: yes\n"
              "  texture_compression_astc_ldr: no\n  texture_compression_etc2: no\n  scalar_block_layout: yes\n"
              "  tessellation (opt-in): yes\n  geometry_shader (opt-in): yes\n  shader_int64 (opt-in): yes\n"
              "  fragment_stores_and_atomics (opt-in): yes\n");
}

TEST(DeviceSelection, LimitsAndNames) {
    // The highest count is taken from each mask, and the smaller of the two is the result. For 0x5
    // and 0xF these are 4 and 8, giving 4. For 0x0C and 0x12 they are 8 and 16, giving 8, although
    // the second mask does not contain 8.
    struct {
        uint32_t color, depth, samples;
    } const sample_cases[] = {
        {0x5, 0xF, 4}, {0x7F, 0x7F, 64}, {0x1, 0x4F, 1}, {0x0C, 0x12, 8}, // 0x0C and 0x12 share no count: compared, not intersected
    };
    for (const auto& c : sample_cases) EXPECT_EQ(vesk__max_usable_sample_count(c.color, c.depth), c.samples) << c.color;

    // The result is the largest of the four limits, but at least 256. Limits of 16 and 64 are
    // therefore lifted to 256, while 0x400 and 512 pass through.
    EXPECT_EQ(vesk__general_buffer_alignment(16, 16, 16, 64), 256u);
    EXPECT_EQ(vesk__general_buffer_alignment(0x400, 16, 16, 64), 0x400u);
    EXPECT_EQ(vesk__general_buffer_alignment(16, 16, 16, 512), 512u);

    EXPECT_EQ(vesk__choose_depth_format([](uint32_t) { return true; }), 126u);
    // Formats are tried in a fixed order and the first accepted one is returned. 126 comes first,
    // and 129 is preferred to 124 when both are available. With none accepted the result is 0.
    EXPECT_EQ(vesk__choose_depth_format([](uint32_t f) { return f == 129 || f == 124; }), 129u);
    EXPECT_EQ(vesk__choose_depth_format([](uint32_t) { return false; }), 0u);

    // The patch part is dropped and the version is capped at 1.3: 0x40313F loses its low twelve
    // bits, 0x404000 comes down to 0x403000, and 0x402050 becomes plain 1.2.
    EXPECT_EQ(vesk__requested_api_version(0x40313F), 0x403000u);
    EXPECT_EQ(vesk__requested_api_version(0x404000), 0x403000u);
    EXPECT_EQ(vesk__requested_api_version(0x402050), 0x402000u);

    // NVIDIA packs its driver version differently, with the major number from bit 22 and an
    // eight-bit minor number from bit 14, printed with at least two digits, so 5 appears as "05".
    // Other vendors are read with the ordinary Vulkan split, where (2 << 22) | (3 << 12) | 4 gives
    // "2.3.4".
    struct {
        uint32_t vendor, version;
        const char* text;
    } const drivers[] = {
        {0x10DE, (525u << 22) | (89u << 14), "NVIDIA 525.89"},
        {0x10DE, (535u << 22) | (5u << 14), "NVIDIA 535.05"},
        {0x10005, 1, "0.0.1"},
        {0x1002, (2u << 22) | (3u << 12) | 4u, "2.3.4"},
    };
    for (const auto& d : drivers) {
        char text[VESK_DRIVER_VERSION_TEXT_SIZE];
        vesk__format_driver_version(d.vendor, d.version, text, sizeof(text));
        EXPECT_STREQ(text, d.text);
    }

    // Known flags are named from the lowest bit up. In 0x81 the bit 0x1 is graphics and 0x80 has
    // no name, so it is reported as unknown instead of being dropped. 0x160 splits into 0x20, 0x40
    // and 0x100.
    struct {
        uint32_t flags;
        const char* text;
    } const flags[] = {
        {0, "NONE"},
        {0xF, "GRAPHICS, COMPUTE, TRANSFER, SPARSE BINDING"},
        {0x81, "GRAPHICS, Unknown Queue Flag"},
        {0x160, "VIDEO_DECODE, VIDEO_ENCODE, OPTICAL_FLOW"},
        {0x10, "PROTECTED"},
    };
    test_device d{test_kit::mock()};
    for (const auto& f : flags) {
        vesk_text_t text = vesk__queue_flags_to_string(d.allocator(), f.flags);
        EXPECT_STREQ(text, f.text);
        // The text was allocated through this device's allocator, so it must go back to the same
        // one, once for each row.
        vesk_FreeText(d.allocator(), &text);
    }
}

} // namespace
