// Contexts on the mock backend: which queue family serves each kind, the create info and what the
// context keeps of it, frames in flight, vsync as a desired state, every failure of creation
// cleaning up what was made, a failed swapchain rebuild, reset, and clean-up without leaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "context/swapchain.h"
#include "core/object_cleanup.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"

namespace {

using test_kit::mock_calls;
using test_kit::mock_count;
using test_kit::test_device;
using test_kit::mock_fail;
using test_kit::mock_reset;
using test_kit::stdout_of;

constexpr uint32_t kGraphics = 1, kCompute = 2, kTransfer = 4;
constexpr const char* kContextLeakLine = "There are still used memory blocks in a vesk context";
constexpr const char* kFailureLine = "Unable to initialise the renderer. Check any validation errors.";

// A mock device with the given queue families (Vulkan queue flags, one queue each).
struct context_device {
    test_device owner{test_kit::mock()};
    explicit context_device(const std::vector<uint32_t>& families = {kGraphics | kCompute | kTransfer}) {
        mock_reset();
        std::vector<vesk_queue_family_description_t> descriptions;
        for (uint32_t flags : families) descriptions.push_back({flags, 1});
        EXPECT_TRUE(vesk__create_queue_families(owner.device, descriptions.data(), (uint32_t)descriptions.size()));
    }
    ~context_device() {
        while (vesk_GetDeviceContextCount(device()) > 0) vesk_DestroyContext(vesk_GetDeviceContext(device(), 0));
        vesk__free_queue_families(owner.device);
        mock_reset();
    }
    vesk_device_t* device() const { return owner.device; }
};

vesk_create_context_info_t small_info(uint32_t flags = 0) {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 1u << 20;
    info.frame_graph_allocation_size = 64u << 10;
    info.flags = flags;
    return info;
}

// Window data the mock's surface creation accepts (it looks at nothing).
vesk_window_data_t fake_window() {
    static int window_stand_in;
    vesk_window_data_t window = {};
    window.window = &window_stand_in;
    return window;
}

TEST(Contexts, CreateInfoDefaults) {
    const vesk_create_context_info_t zeroed = {};
    vesk_create_context_info_t info = vesk__context_info_with_defaults(&zeroed);
    EXPECT_STREQ(info.title, "Vesk Window");
    EXPECT_EQ(info.frame_graph_allocation_size, 0x40000u);
    EXPECT_EQ(info.window_width, 1280u);
    EXPECT_EQ(info.window_height, 768u);
    EXPECT_EQ(info.window_x, 0);
    EXPECT_EQ(info.window_y, 50);
    EXPECT_EQ(info.screen_width, 1280u);
    EXPECT_EQ(info.screen_height, 768u);
    EXPECT_EQ(info.semaphore_timeout_ms, 250u);
    EXPECT_EQ(info.fence_wait_limit_ms, 10000u);
    EXPECT_EQ(info.swapchain_format, 44u);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.context_memory_size, 0x800000u);
}

// A create info left zero but for what the caller changes: the context keeps its own copy with
// every zero field at its default and the caller's values as given.
TEST(Contexts, AZeroedCreateInfoMeansTheDefaults) {
    context_device gpu;
    vesk_create_context_info_t info = {};
    info.context_memory_size = 1u << 20; // what the mock device's block can give
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device(), &info);
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->create_info.title, "Vesk Window");
    EXPECT_EQ(context->create_info.context_memory_size, 1u << 20);
    EXPECT_EQ(context->create_info.swapchain_format, (uint32_t)vesk_format_b8g8r8a8_unorm);
    EXPECT_EQ(context->create_info.fence_wait_limit_ms, VESK_DEFAULT_CONTEXT_FENCE_WAIT_LIMIT_MS);
    EXPECT_EQ(context->semaphore_timeout_ns, 250000000ull);
    for (const yorp_linear_allocator_t& block : context->frame_graph_allocators) {
        EXPECT_EQ(block.capacity, VESK_DEFAULT_CONTEXT_FRAME_GRAPH_BYTES);
    }
    EXPECT_EQ(info.title, nullptr) << "the caller's record is left as it was, but for the headless flag";
    vesk_DestroyContext(context);
}

// Families are walked in index order, each serving the first kind still wanted that it can run; a
// kind without a family of its own uses the graphics record and the graphics family.
TEST(Contexts, EachQueueKindTakesAFamilyOfItsOwnOrFallsBackToGraphics) {
    struct queue_case {
        const char* name;
        std::vector<uint32_t> families;
        uint32_t queue_count;
        uint32_t kind_index[3];
        uint32_t family_index[3];
    } cases[] = {
        {"one family does everything (lavapipe)", {kGraphics | kCompute | kTransfer}, 1, {0, 0, 0}, {0, 0, 0}},
        {"all, transfer, compute+transfer", {kGraphics | kCompute | kTransfer, kTransfer, kCompute | kTransfer}, 3, {0, 1, 2}, {0, 2, 1}},
        {"transfer first, then all", {kTransfer, kGraphics | kCompute | kTransfer}, 2, {0, 0, 2}, {1, 1, 0}},
    };
    for (const queue_case& c : cases) {
        context_device gpu(c.families);
        vesk_create_context_info_t info = small_info();
        vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device(), &info);
        ASSERT_NE(context, nullptr) << c.name;
        EXPECT_EQ(context->queue_count, c.queue_count) << c.name;
        EXPECT_EQ(mock_count(vesk_platform_slot_initialise_context_queue_backend), c.queue_count) << c.name;
        for (uint32_t kind = 0; kind < 3; ++kind) {
            EXPECT_EQ(context->kind_index[kind], c.kind_index[kind]) << c.name << " kind " << kind;
            EXPECT_EQ(context->family_index[kind], c.family_index[kind]) << c.name << " kind " << kind;
            ASSERT_NE(vesk__context_queue(context, kind), nullptr) << c.name << " kind " << kind;
            EXPECT_EQ(vesk__context_queue(context, kind)->family->family_index, c.family_index[kind]) << c.name;
        }
    }
}

TEST(Contexts, HeadlessContextKeepsItsCreateInfoAndHasNoSwapchain) {
    context_device gpu;
    vesk_create_context_info_t info = small_info();
    info.semaphore_timeout_ms = 5000; // above 4,294 ms: wraps in 32 bits
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device(), &info);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(info.flags & vesk_context_info_flag_headless); // written into the caller's info
    EXPECT_TRUE(vesk_ContextIsHeadless(context));
    EXPECT_TRUE(context->flags & vesk_context_flag_initialised);
    EXPECT_EQ(context->semaphore_timeout_ns, 5000000000ull);
    EXPECT_EQ(context->create_info.semaphore_timeout_ms, 5000u);
    EXPECT_EQ(vesk_GetSwapchain(context), nullptr);
    EXPECT_EQ(vesk_ScreenWidth(context), 0u); // no swapchain to read through
    EXPECT_EQ(vesk_GetSwapChainExtent(context).height, 0u);
    EXPECT_FALSE(vesk_SwapchainWasRecreated(context));
    EXPECT_EQ(mock_count(vesk_platform_slot_create_window_surface), 0u);
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device()), 1u);
    EXPECT_EQ(vesk_GetDeviceContext(gpu.device(), 0), context);
    EXPECT_EQ(vesk_GetContextDevice(context), gpu.device());
    // Three queue-ordering timelines and one per frame in flight.
    EXPECT_EQ(mock_count(vesk_platform_slot_create_execution_timeline_backend), 5u);
    for (const yorp_linear_allocator_t& block : context->frame_graph_allocators) EXPECT_EQ(block.capacity, 64u << 10);
    vesk_SetContextUserData(context, 77);
    EXPECT_EQ(vesk_GetContextUserData(context), 77u);

    std::string printed = stdout_of([&] { vesk_DestroyContext(context); });
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device()), 0u);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_execution_timeline_backend), 5u);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_context_queue_backend), 1u);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_context_backend), 1u);
    EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), 0u);
}

TEST(Contexts, SetFrameInFlightThenRestoreReturnsTheSlotBefore) {
    context_device gpu;
    vesk_create_context_info_t info = small_info();
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device(), &info);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(vesk_CurrentFIF(context), 0u);
    vesk_SetFrameInFlight(context, 1);
    EXPECT_EQ(vesk_CurrentFIF(context), 1u);
    EXPECT_EQ(vesk_RestoreFrameInFlight(context), 0u);
    EXPECT_EQ(vesk_CurrentFIF(context), 0u);
}

// Vsync is a desired state: a request is pending only while it differs from the state in effect,
// and the present step makes it the state in effect.
TEST(Contexts, VsyncRequestsAreADesiredStateAppliedAtThePresent) {
    enum action { enable, disable, present };
    struct vsync_case {
        const char* name;
        bool initially_on;
        std::vector<action> actions;
        bool rebuilds_at_last_present; // what the last action (a present) reported
        bool on_after;
    } cases[] = {
        {"enable twice from off: one flip", false, {enable, enable, present}, true, true},
        {"enable when on: nothing", true, {enable, present}, false, true},
        {"disable twice from on: one flip", true, {disable, disable, present}, true, false},
        {"disable then enable before the present: cancelled", true, {disable, enable, present}, false, true},
        {"off, on, present, off, present", false, {enable, present, disable, present}, true, false},
        {"no request: nothing", false, {present}, false, false},
    };
    context_device gpu;
    for (const vsync_case& c : cases) {
        vesk_create_context_info_t info = small_info(c.initially_on ? (uint32_t)vesk_context_info_flag_vsync : 0u);
        vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device(), &info);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(vesk_VSyncEnabled(context), c.initially_on) << c.name;
        bool rebuilt = false;
        for (action a : c.actions) {
            if (a == enable) vesk_EnableVSync(context);
            if (a == disable) vesk_DisableVSync(context);
            if (a == present) rebuilt = vesk__take_vsync_request(context);
        }
        EXPECT_EQ(rebuilt, c.rebuilds_at_last_present) << c.name;
        EXPECT_EQ(vesk_VSyncEnabled(context), c.on_after) << c.name;
        EXPECT_FALSE(context->flags & vesk_context_flag_vsync_change) << c.name;
        vesk_DestroyContext(context);
    }
}

// Whatever step fails, creation returns null, says so, and leaves nothing behind: no context listed,
// no block of the context allocator in use, the surface destroyed once when it was made, and the
// context never pointing at a swapchain that was freed.
TEST(Contexts, EveryFailedStepOfCreationCleansUpWhatWasMade) {
    struct failure_case {
        const char* name;
        uint32_t slot;
        bool windowed;
        uint32_t surfaces_destroyed;
        uint32_t swapchain_backends_released;
        const char* extra_line;
    } cases[] = {
        {"context backend", vesk_platform_slot_new_context_backend, true, 0, 0, nullptr},
        {"window surface", vesk_platform_slot_create_window_surface, true, 1, 0, "Unable to create window surface!"},
        {"swapchain backend", vesk_platform_slot_new_swapchain_backend, true, 1, 0, nullptr},
        {"swapchain", vesk_platform_slot_initialise_swapchain, true, 1, 1, nullptr},
        {"command pools", vesk_platform_slot_initialise_context_backend, true, 1, 1, nullptr},
        {"context queue", vesk_platform_slot_initialise_context_queue_backend, false, 0, 0, nullptr},
        {"timelines", vesk_platform_slot_create_execution_timeline_backend, false, 0, 0, nullptr},
    };
    for (const failure_case& c : cases) {
        context_device gpu;
        mock_fail(c.slot);
        vesk_create_context_info_t info = small_info();
        vesk_window_data_t window = fake_window();
        vesk_context_t* context = nullptr;
        std::string printed = stdout_of([&] {
            context = c.windowed ? vesk_CreateContext(gpu.device(), &window, &info) : vesk_CreateHeadlessContext(gpu.device(), &info);
        });
        EXPECT_EQ(context, nullptr) << c.name;
        EXPECT_NE(printed.find(kFailureLine), std::string::npos) << c.name << printed;
        EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << c.name << printed;
        if (c.extra_line) {
            EXPECT_NE(printed.find(c.extra_line), std::string::npos) << c.name << printed;
        }
        EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device()), 0u) << c.name;
        EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), c.surfaces_destroyed) << c.name;
        EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_swapchain_backend), c.swapchain_backends_released) << c.name;
        EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_execution_timeline_backend),
                  mock_count(vesk_platform_slot_create_execution_timeline_backend)) << c.name;
        EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_context_queue_backend),
                  mock_count(vesk_platform_slot_new_context_queue_backend)) << c.name;
    }
}

// A rebuild that cannot make the new swapchain leaves the context without one (never with a freed
// one); the getters answer 0, and the next rebuild makes it again.
TEST(Contexts, AFailedSwapchainRebuildLeavesNoSwapchainAndTheNextOneRetries) {
    context_device gpu;
    vesk_create_context_info_t info = small_info();
    vesk_window_data_t window = fake_window();
    vesk_context_t* context = vesk_CreateContext(gpu.device(), &window, &info);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(vesk_GetSwapchain(context), nullptr);
    EXPECT_STREQ(vesk_GetSwapchain(context)->name, "Vesk Window");

    mock_fail(vesk_platform_slot_initialise_swapchain);
    EXPECT_FALSE(vesk__recreate_swapchain(context));
    EXPECT_EQ(vesk_GetSwapchain(context), nullptr);
    EXPECT_EQ(vesk_ScreenWidth(context), 0u);
    EXPECT_FALSE(vesk_SwapchainWasRecreated(context));
    vesk_SetSwapchainClearColor(context, 1, 1, 1, 1); // nothing to set: no crash

    mock_fail(vesk_platform_slot_initialise_swapchain, false);
    EXPECT_TRUE(vesk__recreate_swapchain(context));
    ASSERT_NE(vesk_GetSwapchain(context), nullptr);
    EXPECT_TRUE(vesk_SwapchainWasRecreated(context));
    EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), 0u); // the surface stays through rebuilds
    EXPECT_EQ(mock_count(vesk_platform_slot_wait_for_fif_semaphore), 4u);   // both slots, per rebuild

    std::string printed = stdout_of([&] { vesk_DestroyContext(context); });
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), 1u);
}

// A reset rebuilds the context in place and keeps it listed in its device, so the device's
// destruction still finds it.
TEST(Contexts, ResetRebuildsInPlaceAndStaysListedInTheDevice) {
    context_device gpu;
    vesk_create_context_info_t info = small_info(vesk_context_info_flag_vsync);
    info.title = "Reset Window";
    vesk_window_data_t window = fake_window();
    vesk_context_t* other = vesk_CreateHeadlessContext(gpu.device(), &info);
    info.flags = vesk_context_info_flag_vsync;
    vesk_context_t* context = vesk_CreateContext(gpu.device(), &window, &info);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(other, nullptr);
    vesk_SetFrameInFlight(context, 1);
    vesk_DisableVSync(context);

    EXPECT_TRUE(vesk_ResetContext(context, nullptr));
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device()), 2u);
    EXPECT_EQ(vesk_GetDeviceContext(gpu.device(), 1), context);
    EXPECT_EQ(vesk_CurrentFIF(context), 0u);
    EXPECT_TRUE(vesk_VSyncEnabled(context)); // from the create info again; the pending request is gone
    EXPECT_FALSE(context->flags & vesk_context_flag_vsync_change);
    EXPECT_EQ(vesk_Window(context), window.window);
    ASSERT_NE(vesk_GetSwapchain(context), nullptr);
    EXPECT_STREQ(vesk_GetSwapchain(context)->name, "Reset Window");

    // A reset that cannot rebuild leaves a context holding nothing, which can still be destroyed.
    mock_fail(vesk_platform_slot_initialise_context_backend);
    uint32_t surfaces_destroyed = mock_count(vesk_platform_slot_destroy_context_surface);
    std::string printed = stdout_of([&] { EXPECT_FALSE(vesk_ResetContext(context, nullptr)); });
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device()), 1u); // the other context only
    // The reset's clean-up, then the failed rebuild's; destroying the empty context destroys nothing more.
    EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), surfaces_destroyed + 2);
    vesk_DestroyContext(context);
    EXPECT_EQ(mock_count(vesk_platform_slot_destroy_context_surface), surfaces_destroyed + 2);
    vesk_DestroyContext(other);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_context_backend), mock_count(vesk_platform_slot_new_context_backend));
}

// A context freed as a deferred object (type code 0x2D) is cleaned up, unlisted and freed.
TEST(Contexts, ADeferredContextFreeCleansUpAndUnlists) {
    context_device gpu;
    vesk_create_context_info_t info = small_info();
    vesk_context_t* first = vesk_CreateHeadlessContext(gpu.device(), &info);
    vesk_context_t* second = vesk_CreateHeadlessContext(gpu.device(), &info);
    vesk_context_t* third = vesk_CreateHeadlessContext(gpu.device(), &info);
    ASSERT_TRUE(first && second && third);
    std::string printed = stdout_of([&] { vesk__free_handle(second); });
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    ASSERT_EQ(vesk_GetDeviceContextCount(gpu.device()), 2u);
    EXPECT_EQ(vesk_GetDeviceContext(gpu.device(), 0), first); // the others keep their order
    EXPECT_EQ(vesk_GetDeviceContext(gpu.device(), 1), third);
}

TEST(Contexts, SmallConstructors) {
    vesk_viewport_t viewport;
    EXPECT_EQ(vesk_CreateViewport(&viewport, 1, 2, 3, 4, 0.25f, 0.75f), &viewport);
    EXPECT_EQ(viewport.x, 1.0f);
    EXPECT_EQ(viewport.height, 4.0f);
    EXPECT_EQ(viewport.min_depth, 0.25f);
    EXPECT_EQ(viewport.max_depth, 0.75f);
    vesk_rect_t rect = vesk_CreateRect2D(640, 480, -3, 7);
    EXPECT_EQ(rect.x, -3);
    EXPECT_EQ(rect.y, 7);
    EXPECT_EQ(rect.width, 640u);
    EXPECT_EQ(rect.height, 480u);
}

} // namespace
