// The backend operation table: its slot order, the registration rules with their refusals and
// message, and the mock backend later tests run the renderer on.

#include <gtest/gtest.h>

#include <string>

#include "core/platform.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"

using test_kit::test_device;

namespace {

// Checks the operation table by slot number and name, then runs the step that allocates a device's
// table, lets the registered setup function fill it and makes the device backend through it. A
// refused step is measured by its result 0, a null platform pointer and an unchanged count of
// blocks in use. The setup array, the mock's call records and its forced failures outlive a single
// test, so tests that change the array put it back, and tests that read or steer the mock reset it
// first. The last two tests call the mock's slots directly to pin down what it records and
// returns.
constexpr char kNoSetupMessage[] =
    "\033[1;33mNo platform set up function found. Make sure you called the appropriate function for the platform "
    "that you want to use like vesk_BeginVulkanDevice()\n\033[0m";

// A device record with its allocator but no table yet, as device creation has it before the
// backend step.
struct bare_device : test_device {
    // The base constructor makes a complete device first, so only its table has to be taken away
    // again. The base destructor later meets the device as the test left it: without a table after
    // a refused step, with a new one after a successful step.
    bare_device() : test_device(test_kit::mock()) { vesk__free_device_platform(device); }
};

// Restores the process-wide setup array after a test that changes it.
struct saved_setups {
    vesk_platform_setup_t saved[VESK_PLATFORM_SETUP_COUNT];
    // The copy covers the whole array, so a test may change any entry. Declared ahead of the
    // device in a test, it is destroyed after it, and the old setups come back only once the
    // device is gone.
    saved_setups() { memcpy(saved, vesk__platform_setup_callbacks, sizeof(saved)); }
    ~saved_setups() { memcpy(vesk__platform_setup_callbacks, saved, sizeof(saved)); }
};

// Lets a test index the table by slot number. This holds only while the table is nothing but
// pointers laid out in slot order, which the size check in the first test supports.
void* const* slots_of(const vesk_platform_t* table) { return (void* const*)table; }

TEST(BackendTable, SlotsAreNamedAndNumberedInTheirFixedOrder) {
    EXPECT_EQ(sizeof(vesk_platform_t), 149 * sizeof(void*));
    struct Case {
        uint32_t slot;
        const char* name;
    } cases[] = {{0, "begin_command_buffer"}, {18, "new_frame_graph_image_backend"}, {43, "build_pipeline"},
                 {65, "initialise_device"},   {76, "new_device_backend"},            {95, "cleanup_device_backend"},
                 {112, "set_object_name"},    {142, "draw"},                          {147, "set_depth_bias"},
                 {148, "flush_legacy_framebuffers"}};
    // The samples are spread out because an operation inserted in the middle shifts every later
    // number: one added before slot 43 would move build_pipeline to 44.
    for (const Case& c : cases) EXPECT_STREQ(vesk__platform_slot_name(c.slot), c.name) << c.slot;
    // 149 is the first number past the end, since slots run from 0 to 148. It gives an empty
    // string and not null, so the name can be printed unchecked.
    EXPECT_STREQ(vesk__platform_slot_name(149), "");
    EXPECT_EQ(vesk_platform_slot_draw, 142u);
    EXPECT_EQ(vesk_platform_slot_new_device_backend, 76u);
}

TEST(BackendTable, TheMockFillsEverySlotUpTo147AndSlot148OnlyForClassicRenderPasses) {
    // Zeroed first, so that a slot found null afterwards is one the setup did not write.
    vesk_platform_t table = {};
    test_kit::mock_initialise_platform_callbacks(&table);
    for (uint32_t slot = 0; slot < VESK_PLATFORM_FILLED_SLOTS; ++slot)
        EXPECT_NE(slots_of(&table)[slot], nullptr) << vesk__platform_slot_name(slot);
    EXPECT_EQ(table.flush_legacy_framebuffers, nullptr);
    test_kit::mock_use_classic_render_passes(&table);
    EXPECT_NE(table.flush_legacy_framebuffers, nullptr);
}

TEST(BackendTable, PlatformsOtherThanVulkanAreRefusedWithoutAMessage) {
    saved_setups restore;
    vesk__register_platform(vesk_platform_vulkan, test_kit::mock_initialise_platform_callbacks);
    // Every entry gets a working setup function, so the refusals below cannot come from a missing
    // one.
    for (uint32_t setup = 0; setup < VESK_PLATFORM_SETUP_COUNT; ++setup)
        vesk__register_platform(setup, test_kit::mock_initialise_platform_callbacks);
    bare_device d;
    // Counted after the device is built and its table released, so a block the refused call kept
    // would show as a difference.
    uint32_t used = d.allocator()->stats.blocks_in_use;
    for (uint32_t platform : {0u, 2u, 4u, 7u}) {
        // Googletest allows one stdout capture at a time. Starting and ending it inside the loop
        // also ties any output to its platform.
        testing::internal::CaptureStdout();
        EXPECT_EQ(vesk__initialise_device_platform(d.device, platform), 0) << platform;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << platform;
        EXPECT_EQ(d.device->platform, nullptr);
        EXPECT_EQ(d.allocator()->stats.blocks_in_use, used) << "the table block goes back";
    }
}

TEST(BackendTable, VulkanWithoutASetupFunctionIsRefusedWithTheMessage) {
    saved_setups restore;
    bare_device d;
    vesk__register_platform(vesk_platform_vulkan, nullptr);
    uint32_t used = d.allocator()->stats.blocks_in_use;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vesk__initialise_device_platform(d.device, vesk_platform_vulkan), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kNoSetupMessage);
    EXPECT_EQ(d.device->platform, nullptr);
    EXPECT_EQ(d.allocator()->stats.blocks_in_use, used);
}

// A setup function receives only the table, so the count of its calls has to live outside it.
uint32_t custom_setup_calls = 0;
void custom_setup(vesk_platform_t* table) {
    custom_setup_calls++;
    test_kit::mock_initialise_platform_callbacks(table);
}

TEST(BackendTable, TheRegisteredSetupFillsTheTableThenTheDeviceBackendIsMade) {
    saved_setups restore;
    bare_device d;
    // Drops whatever was recorded while the device was built, so the single backend call expected
    // below belongs to the step under test.
    test_kit::mock_reset();
    EXPECT_EQ(vesk__register_platform(vesk_platform_vulkan, custom_setup), 1);
    EXPECT_EQ(vesk__register_platform(VESK_PLATFORM_SETUP_COUNT, custom_setup), 0); // past the array: refused
    custom_setup_calls = 0;
    EXPECT_EQ(vesk__initialise_device_platform(d.device, vesk_platform_vulkan), 1);
    EXPECT_EQ(custom_setup_calls, 1u);
    ASSERT_NE(d.device->platform, nullptr);
    EXPECT_EQ(yorp_BlockHeader(d.device->platform)->allocator, d.allocator()); // in the device's own allocator
    for (uint32_t slot = 0; slot < VESK_PLATFORM_FILLED_SLOTS; ++slot) EXPECT_NE(slots_of(d.device->platform)[slot], nullptr);
    auto made = test_kit::mock_calls(vesk_platform_slot_new_device_backend);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].pointer<vesk_device_t>(0), d.device);
    EXPECT_NE(d.device->backend, nullptr);
}

TEST(BackendTable, ADeviceBackendThatCannotBeMadeFailsTheStep) {
    saved_setups restore;
    test_kit::mock_reset();
    vesk__register_platform(vesk_platform_vulkan, test_kit::mock_initialise_platform_callbacks);
    bare_device d;
    uint32_t used = d.allocator()->stats.blocks_in_use;
    // Forced only after the device exists, so that the failure hits this step and not the
    // construction of the device. The table is already allocated and filled when the backend
    // fails, which is why the block count is compared again.
    test_kit::mock_fail(vesk_platform_slot_new_device_backend);
    EXPECT_EQ(vesk__initialise_device_platform(d.device, vesk_platform_vulkan), 0);
    EXPECT_EQ(d.device->platform, nullptr);
    EXPECT_EQ(d.allocator()->stats.blocks_in_use, used);
    // The forced failure is not tied to this device and would carry over into later tests.
    test_kit::mock_reset();
}

TEST(BackendTable, TheVulkanSetupFillsTheOperationsBuiltSoFar) {
    vesk_platform_t table = {};
    vesk__vk_initialise_platform_callbacks(&table);
    EXPECT_EQ(table.set_object_name, vesk__vk_set_object_name);
}

// ------------------------------------------------------------------------------------------------
// The mock backend
// ------------------------------------------------------------------------------------------------

TEST(MockBackend, CountsRecordsAndReportsSuccessByResultType) {
    test_device d{test_kit::mock()};
    test_kit::mock_reset();
    vesk_platform_t* p = d.platform();
    // A made-up address that is never dereferenced here; it only has to come back unchanged from
    // the records.
    auto* list = (vesk_command_list_t*)0x1000;

    p->draw(list, 3, 2, 1, 0);
    p->draw(list, 6, 1, 0, 4);
    p->view_port(list, vesk_viewport_t{0, 0, 640, 480, 0, 1});
    p->draw_indexed(list, 12, 1, 0, -4, 0);
    // Success depends on the result type: true for a bool, 0 for end_command_buffer, where a
    // failure is negative, and a nonzero value for a shader handle.
    EXPECT_TRUE(p->begin_render_pass(list, nullptr));
    EXPECT_EQ(p->end_command_buffer(list), 0);
    EXPECT_EQ(p->add_buffer_memory_pool(d.device, nullptr, 1024, nullptr, nullptr), 1);
    EXPECT_EQ(p->wait_for_timeline(nullptr, 1000), vesk_wait_done);
    EXPECT_EQ(p->get_msaa_sample_count(nullptr), 1u);
    EXPECT_NE(p->get_db_overlay_vertex_shader(d.device).value, 0u);

    // Pointer results are zeroed records the caller may fill.
    vesk_image_view_t* view = p->create_image_view(d.device, nullptr, 1, 1, 0, 0, 1, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*(uint32_t*)view, 0u);
    *(uint32_t*)view = vesk__object_word(vesk_struct_type_image_view);

    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_draw), 2u);
    auto draws = test_kit::mock_calls(vesk_platform_slot_draw);
    EXPECT_EQ(draws[1].pointer<vesk_command_list_t>(0), list);
    // The list is word 0, so the later arguments of draw(list, 6, 1, 0, 4) are words 1 to 4: 6 is
    // read from word 1 and the last 4 from word 4.
    EXPECT_EQ(draws[1].u32(1), 6u);
    EXPECT_EQ(draws[1].u32(4), 4u);
    auto viewports = test_kit::mock_calls(vesk_platform_slot_view_port);
    EXPECT_EQ(viewports[0].f32(1), 0.0f);  // x and y share the first word after the list
    vesk_viewport_t recorded;
    // A struct passed by value spans several words. The viewport's six floats go two to a word, so
    // they fill words 1 to 3 and are copied out together.
    memcpy(&recorded, &viewports[0].words[1], sizeof(recorded));
    EXPECT_EQ(recorded.width, 640.0f);
    EXPECT_EQ(recorded.max_depth, 1.0f);
    EXPECT_EQ(test_kit::mock_calls(vesk_platform_slot_draw_indexed)[0].i32(4), -4);
    std::vector<uint32_t> order = test_kit::mock_sequence();
    // Guards the range below, which would run past the end of a shorter sequence. Only the first
    // four entries are compared because the later calls are recorded too.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 4),
              (std::vector<uint32_t>{vesk_platform_slot_draw, vesk_platform_slot_draw, vesk_platform_slot_view_port,
                                     vesk_platform_slot_draw_indexed}));
}

TEST(MockBackend, AFailingSlotReportsFailureInItsOwnTerms) {
    test_kit::mock_reset();
    test_device d{test_kit::mock()};
    vesk_platform_t* p = d.platform();
    for (uint32_t slot : {vesk_platform_slot_begin_render_pass, vesk_platform_slot_end_command_buffer,
                          vesk_platform_slot_wait_for_timeline, vesk_platform_slot_create_image_view,
                          vesk_platform_slot_get_db_overlay_fragment_shader})
        test_kit::mock_fail(slot);
    EXPECT_FALSE(p->begin_render_pass(nullptr, nullptr));
    EXPECT_LT(p->end_command_buffer(nullptr), 0);
    EXPECT_EQ(p->wait_for_timeline(nullptr, 5), vesk_wait_error);
    EXPECT_EQ(p->create_image_view(d.device, nullptr, 1, 1, 0, 0, 1, nullptr), nullptr);
    EXPECT_EQ(p->get_db_overlay_fragment_shader(d.device).value, 0u);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_begin_render_pass), 1u); // failures are counted too
    test_kit::mock_set_value(vesk_platform_slot_get_image_raw_layout, 5);
    EXPECT_EQ(p->get_image_raw_layout(nullptr), 5u);
    // A reset clears forced failures, set values and counts alike: the pass begins again, the
    // layout falls from 5 back to 0, and the count of 1 below covers only the call after the
    // reset.
    test_kit::mock_reset();
    EXPECT_TRUE(p->begin_render_pass(nullptr, nullptr));
    EXPECT_EQ(p->get_image_raw_layout(nullptr), 0u);
    EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_begin_render_pass), 1u);
}

} // namespace
