// The swapchain's choices over what a surface reports, as tables: format (with the log lines that
// explain it), present mode, image count, extent, usage and composite alpha; and the window data's
// memory of its last valid framebuffer size, which keeps a minimised window's extent usable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/swapchain.h"
#include "context/swapchain_selection.h"
#include "support/vesk/test_device.h"
#include "support/temporary_folder.h"
#include "window/window.h"

namespace {

using test_kit::count_lines_with;
using test_kit::test_device;
using test_kit::read_text_file;
using test_kit::temporary_folder;

// The value is 0, which is why the expected log lines below print "Colorspace 0" for it.
constexpr uint32_t kSrgb = VESK_COLOR_SPACE_SRGB_NONLINEAR;
constexpr uint32_t kOtherSpace = 1000104001; // a wide-gamut colour space: never matched by the rules

// Pairs a mock device with a log file of its own. Members are built in declaration order and
// destroyed in reverse, so the folder exists before the constructor points the log at it and
// outlives the device that writes there.
struct logged_device {
    temporary_folder folder;
    test_device owner{test_kit::mock()};
    // EXPECT rather than ASSERT, because gtest's fatal assertions return a value and cannot be
    // used in a constructor. A failure here is recorded and the test runs on.
    logged_device() { EXPECT_TRUE(vesk_SetErrorLogPath(owner.device, folder.path.c_str())); }
    std::string log() const { return read_text_file(folder.log_path()); }
};

// One row: what the surface offers, the caller's preferred format (0 for none) and the pair that
// must come out. The expected line may be just the start of the real one, as in the second row,
// which leaves off the format and colour space.
struct format_case {
    const char* name;
    std::vector<vesk_surface_format_t> offered;
    uint32_t preference;
    vesk_surface_format_t expected;
    const char* expected_line;
};

// A preference counts only together with the sRGB colour space. After that, the rows show 50
// winning over 44 and 37, and 43 over 37, wherever they stand in the list. With nothing recognised
// the first entry wins as it is, even in another colour space: {97, other}, {64, sRGB} gives 97. A
// lone format 0 means the surface has no favourite, and 50 is chosen although the caller asked for
// 44.
TEST(SwapchainSelection, SurfaceFormatFollowsThePreferenceThenTheFallbackOrder) {
    const format_case cases[] = {
        {"exact default preference (lavapipe under Xvfb)", {{50, kSrgb}, {44, kSrgb}}, 44, {44, kSrgb},
         "Swapchain: Found exact user preference: Format 44, Colorspace 0"},
        {"only 44, default preference", {{44, kSrgb}}, 44, {44, kSrgb}, "Swapchain: Found exact user preference"},
        {"only 44, no preference: sRGB wanted, unorm taken", {{44, kSrgb}}, 0, {44, kSrgb},
         "Swapchain: Falling back to VK_FORMAT_B8G8R8A8_UNORM with SRGB colorspace (Manual gamma needed)."},
        {"no preference picks B8G8R8A8 sRGB", {{44, kSrgb}, {50, kSrgb}}, 0, {50, kSrgb},
         "Swapchain: User preference is UNDEFINED. Defaulting preference to VK_FORMAT_B8G8R8A8_SRGB."},
        {"preference missing: B8G8R8A8 sRGB", {{37, kSrgb}, {50, kSrgb}}, 64, {50, kSrgb},
         "Swapchain: Falling back to available VK_FORMAT_B8G8R8A8_SRGB."},
        {"then R8G8B8A8 sRGB", {{37, kSrgb}, {43, kSrgb}}, 64, {43, kSrgb},
         "Swapchain: Falling back to available VK_FORMAT_R8G8B8A8_SRGB."},
        {"then R8G8B8A8 unorm", {{37, kSrgb}, {97, kSrgb}}, 64, {37, kSrgb},
         "Swapchain: Falling back to VK_FORMAT_R8G8B8A8_UNORM with SRGB colorspace (Manual gamma needed)."},
        {"the preference in another colour space does not count", {{44, kOtherSpace}, {37, kSrgb}}, 44, {37, kSrgb},
         "Swapchain: User preferred format (44) with SRGB colorspace not available."},
        {"nothing known: the first offered", {{97, kOtherSpace}, {64, kSrgb}}, 44, {97, kOtherSpace},
         "Swapchain: Critical Fallback! Using first available format: Format 97, Colorspace 1000104001. Check results!"},
        {"a surface without a preferred format", {{0, kSrgb}}, 44, {50, kSrgb},
         "Swapchain: Surface format is UNDEFINED. Choosing VK_FORMAT_B8G8R8A8_SRGB by default."},
    };
    for (const format_case& c : cases) {
        // A new device for each row starts a new log, so the count below covers this row alone.
        // With a shared one, the second row would find two "Found exact user preference" lines,
        // its own and the first row's.
        logged_device device;
        vesk_surface_format_t chosen =
            vesk__choose_surface_format(device.owner.device, c.offered.data(), (uint32_t)c.offered.size(), c.preference);
        EXPECT_EQ(chosen.format, c.expected.format) << c.name;
        EXPECT_EQ(chosen.color_space, c.expected.color_space) << c.name;
        // Exactly one match is required, so a missing explanation fails and so does a repeated
        // one. The whole log goes into the failure message.
        EXPECT_EQ(count_lines_with(device.log(), c.expected_line), 1u) << c.name << "\n" << device.log();
    }
}

// Without vsync the surface's own order decides between mailbox and immediate: {fifo, immediate,
// mailbox} gives immediate, and swapping the last two gives mailbox. Fifo is passed over while
// either is on offer, and relaxed fifo is not taken in its place. An empty list still yields fifo,
// the mode Vulkan requires surfaces to support.
TEST(SwapchainSelection, PresentModeIsFifoWithVsyncElseTheFirstMailboxOrImmediate) {
    const uint32_t fifo = vesk_present_mode_fifo, mailbox = vesk_present_mode_mailbox, immediate = vesk_present_mode_immediate;
    const uint32_t relaxed = vesk_present_mode_fifo_relaxed;
    struct present_case {
        std::vector<uint32_t> offered;
        bool vsync;
        uint32_t expected;
    } cases[] = {
        {{fifo, immediate, mailbox}, false, immediate},
        {{fifo, mailbox, immediate}, false, mailbox},
        {{immediate, mailbox, fifo, relaxed}, false, immediate}, // lavapipe under Xvfb
        {{immediate, mailbox, fifo, relaxed}, true, fifo},
        {{fifo, relaxed}, false, fifo},
        {{}, false, fifo},
    };
    for (const present_case& c : cases) {
        // For the empty row data() may be null, so the count of 0 has to keep the function from
        // reading the list.
        EXPECT_EQ(vesk__choose_present_mode(c.offered.data(), (uint32_t)c.offered.size(), c.vsync), c.expected);
    }
}

// A maximum of 0 is Vulkan's way of saying there is no upper limit, so it must not be used as a
// bound: {2, 0} gives 3. With a real limit the extra image is dropped when it does not fit: {2, 2}
// would want 3 and gets 2.
TEST(SwapchainSelection, ImageCountIsOneAboveTheMinimumWithinTheMaximum) {
    struct { uint32_t minimum, maximum, expected; } cases[] = {
        {2, 2, 2}, {2, 0, 3}, {3, 0, 4}, {3, 8, 4}, {1, 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(vesk__choose_image_count(c.minimum, c.maximum), c.expected) << c.minimum << "/" << c.maximum;
}

TEST(SwapchainSelection, ExtentIsTheFramebufferLoweredToTheMaximumThenRaisedToTheMinimum) {
    // Width and height are signed, and each axis is clamped by itself. The -5 row depends on the
    // sign: it must rise to the minimum of 1, whereas a conversion to unsigned before clamping
    // would make it 4294967291 and give 4096.
    struct { int32_t width, height; vesk_extent_t minimum, maximum, expected; } cases[] = {
        {1280, 720, {1, 1}, {4096, 4096}, {1280, 720}},
        {5000, 720, {1, 1}, {4096, 4096}, {4096, 720}},
        {100, 50, {200, 200}, {4096, 4096}, {200, 200}},
        {0, 0, {0, 0}, {4096, 4096}, {0, 0}},             // never had a framebuffer: no swapchain can be made
        {-5, 600, {1, 1}, {4096, 4096}, {1, 600}},
        {800, 600, {640, 480}, {640, 480}, {640, 480}},   // X11 surfaces report min = max = the window size
    };
    for (const auto& c : cases) {
        vesk_extent_t extent = vesk__clamp_swap_extent(c.width, c.height, c.minimum, c.maximum);
        EXPECT_EQ(extent.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(extent.height, c.expected.height) << c.width << "x" << c.height;
    }
}

// A surface without the colour-attachment usage cannot be drawn to: no swapchain is made with
// usage 0 (which Vulkan forbids).
TEST(SwapchainSelection, UsageIsColourAttachmentOrNoSwapchainAtAll) {
    logged_device device;
    // 99 is a value neither outcome produces, so the checks below show that the function wrote its
    // result.
    uint32_t usage = 99;
    // 0x9F has the colour-attachment bit 0x10 among others. Only that bit comes back, not
    // everything the surface supports.
    EXPECT_TRUE(vesk__choose_swapchain_usage(device.owner.device, 0x9F, &usage));
    EXPECT_EQ(usage, 0x10u);
    // 0x0F lacks bit 0x10. The output, still 0x10 from the call before, has to be overwritten with
    // 0 on failure too.
    EXPECT_FALSE(vesk__choose_swapchain_usage(device.owner.device, 0x0F, &usage));
    EXPECT_EQ(usage, 0u);
    // The "got" value is what remains of the wanted bits, 0x0F & 0x10 = 0x0, not the surface's
    // full mask.
    EXPECT_EQ(count_lines_with(device.log(), "Swapchain: surface does not support all desired usage flags (wanted 0x10, got 0x0)."), 1u);
}

TEST(SwapchainSelection, CompositeAlphaPrefersOpaqueThenInheritPreAndPostMultiplied) {
    logged_device device;
    // The masks combine opaque 0x1, pre-multiplied 0x2, post-multiplied 0x4 and inherit 0x8. So
    // 0xE offers all but opaque and gives 0x8, and 0x6 gives 0x2. An empty mask falls back to
    // opaque.
    struct { uint32_t supported, expected; } cases[] = {
        {0x9, 0x1}, {0xE, 0x8}, {0x6, 0x2}, {0x4, 0x4}, {0x0, 0x1},
    };
    for (const auto& c : cases) EXPECT_EQ(vesk__choose_composite_alpha(device.owner.device, c.supported), c.expected) << c.supported;
    // All rows share one log. Only 0xE ends in 0x8; the 0x9 row also offers that bit but gets
    // opaque, so it must not add this line.
    EXPECT_EQ(count_lines_with(device.log(), "Swapchain: OPAQUE composite alpha unavailable, using 0x8."), 1u);
}

// The size callback's rule: a minimised window (framebuffer 0 x 0) keeps reporting the last valid
// size; a window that never had one reports 0 x 0.
TEST(WindowData, MinimisedFramebufferReportsTheLastValidSize) {
    struct step { int32_t width, height, reported_width, reported_height; };
    const std::vector<step> steps = {
        {0, 0, 0, 0},           // never had a valid size
        {1280, 720, 1280, 720}, // shown
        {0, 0, 1280, 720},      // minimised
        {0, 720, 1280, 720},    // one axis empty counts as minimised
        {800, 600, 800, 600},   // restored at another size
        {0, 0, 800, 600},
    };
    // Zeroed on purpose: the first step expects 0 x 0 because no size is remembered yet. The same
    // data then runs through all the steps, so their order matters.
    vesk_window_data_t data = {};
    for (const step& s : steps) {
        int32_t width = s.width, height = s.height;
        // Width and height are both input and output: a valid pair is stored and left alone, an
        // empty one is replaced by the stored pair.
        vesk__keep_last_framebuffer_size(&data, &width, &height);
        EXPECT_EQ(width, s.reported_width) << s.width << "x" << s.height;
        EXPECT_EQ(height, s.reported_height) << s.width << "x" << s.height;
    }
    // The last step was 0 x 0, so this shows that a minimised window does not wipe the remembered
    // size.
    EXPECT_EQ(data.last_framebuffer_width, 800);
    EXPECT_EQ(data.last_framebuffer_height, 600);
}

} // namespace
