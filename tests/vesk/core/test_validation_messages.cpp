// Validation-layer messages as the Vulkan messenger delivers them (callback data made here): what
// is logged, printed and collected, debug stops, and debug names of objects.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context/context.h"
#include "core/log.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

using test_kit::test_device;
using test_kit::stdout_of;

namespace {

// Terminal escape codes for bold yellow and for resetting the style. They are macros because
// string literals placed next to each other are joined, which a variable would not allow.
#define YELLOW "\033[1;33m"
#define PLAIN "\033[0m"

constexpr uint32_t kCollect = vesk_device_flag_log_to_memory;
constexpr uint32_t kConsole = vesk_device_flag_log_to_console;

// Delivers one message through the messenger callback, as the validation layer would.
VkBool32 deliver(vesk_device_t* device, int32_t id, const char* id_name, const char* text) {
    // Everything not set here stays zero or null, so the callback sees a message without any
    // object, queue or label lists.
    VkDebugUtilsMessengerCallbackDataEXT data = {};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.messageIdNumber = id;
    data.pMessageIdName = id_name;
    data.pMessage = text;
    // The device travels as the messenger's user data. The result is passed on so that tests can
    // check for VK_FALSE, which tells the layer not to abort the Vulkan call that triggered the
    // message.
    return vesk__vk_debug_callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                                   &data, device);
}

// The text collected for a message id, "" when none.
std::string collected(vesk_device_t* device, int32_t id) {
    // Ids are signed but the table's keys are not, so -7 is looked up as 0xFFFFFFF9. A missing
    // entry is null, which must not be turned into a string directly.
    const char* text = (const char*)vesk__map_get(&device->log.validation, (uint32_t)id);
    return text ? text : "";
}

struct logged_device : test_device {
    // The base is built first, so the device and its folder exist when the log is directed there.
    // Each test then reads a log containing just its own messages.
    explicit logged_device(uint32_t flags) : test_device(test_kit::mock(flags)) { vesk_SetErrorLogPath(device, folder.path.c_str()); }
    std::string log() { return log_text(); }
};

TEST(ValidationMessages, TheFirstTextOfEachIdIsCollectedOnce) {
    logged_device d(kCollect);
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 0u);
    EXPECT_EQ(deliver(d.device, 1001, "VUID-A", "first text"), VK_FALSE);
    deliver(d.device, 1001, "VUID-A", "second text of the same id");
    deliver(d.device, -7, "VUID-B", "another id");
    // Three messages with two different ids count as 2, since the table has one entry per id.
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 2u);
    EXPECT_EQ(collected(d.device, 1001), "first text");
    EXPECT_EQ(collected(d.device, -7), "another id");
    // Every message still reaches the log, repeats included.
    EXPECT_EQ(d.log(), "Start of Log\nValidation Layer: first text\nValidation Layer: second text of the same id\n"
                       "Validation Layer: another id\n");

    vesk_ResetValidationErrors(d.device);
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 0u);
    // The reset forgets the ids as well as the count, so an id seen before is taken as new and its
    // latest text is stored.
    deliver(d.device, 1001, "VUID-A", "after the reset");
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 1u);
    EXPECT_EQ(collected(d.device, 1001), "after the reset");
}

TEST(ValidationMessages, WithoutCollectionMessagesAreOnlyPrintedAndLogged) {
    logged_device d(kConsole);
    // Console output has three parts: the id's name in yellow, the text followed by the numeric
    // id, and a separating rule.
    std::string output = stdout_of([&] { deliver(d.device, 42, "VUID-vkCmdDraw-None-02699", "Descriptor not updated"); });
    EXPECT_EQ(output, YELLOW "VUID-vkCmdDraw-None-02699\n" PLAIN
                             "Validation Layer: Descriptor not updated / 42\n"
                             "-------------------------------------------------------\n");
    // The count reflects collected messages, so it stays 0 when collection is off even though one
    // was delivered.
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 0u);
    EXPECT_EQ(d.log(), "Start of Log\nValidation Layer: Descriptor not updated\n");
}

TEST(ValidationMessages, TheIgnoredIdLeavesNoTraceAndTheDescriptorMismatchGetsAHint) {
    logged_device d(kCollect);
    // This id is dropped before the log is written, so nothing but the log's opening line remains.
    EXPECT_EQ(stdout_of([&] { deliver(d.device, 0x675DC32E, "ignored", "text"); }), "");
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 0u);
    EXPECT_EQ(d.log(), "Start of Log\n");

    // The hint appears although console logging is off, and the message is still collected like
    // any other.
    EXPECT_EQ(stdout_of([&] { deliver(d.device, 0x215F02CD, "VUID-mismatch", "sets"); }),
              YELLOW "Error: This validation error usually indicates that the descriptor sets that you're binding don't "
                     "match up with the set numbers in your shader.\n" PLAIN);
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 1u);
}

// The loader and the layer also send verbose and informational chatter ("Loading layer library ...")
// through the messenger: it is logged, but it is no finding, so it is neither printed nor collected.
TEST(ValidationMessages, VerboseAndInformationalChatterIsOnlyLogged) {
    // Both flags are on, so the silence below is due to the severity and not to a disabled output.
    logged_device d(kCollect | kConsole);
    VkDebugUtilsMessengerCallbackDataEXT data = {};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.pMessageIdName = "Loader Message";
    data.pMessage = "Loading layer library libVkLayer_khronos_validation.so";
    std::string output = stdout_of([&] {
        // The same data is sent once per severity, which is why the log holds the line twice.
        for (auto severity : {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT}) {
            EXPECT_EQ(vesk__vk_debug_callback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, &data, d.device), VK_FALSE);
        }
    });
    EXPECT_EQ(output, "");
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 0u);
    EXPECT_EQ(d.log(), "Start of Log\nValidation Layer: Loading layer library libVkLayer_khronos_validation.so\n"
                       "Validation Layer: Loading layer library libVkLayer_khronos_validation.so\n");
    // A warning is a finding.
    stdout_of([&] {
        // The same message at warning level is collected. Its id was never set and is therefore 0,
        // so 0 has to work as a key. Capturing the output keeps it off the test's console.
        vesk__vk_debug_callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                                &data, d.device);
    });
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 1u);
}

// A debug stop breaks into an attached debugger. With none attached, a trap would end the program,
// so the stop is announced instead and the program carries on.
TEST(ValidationMessages, ADebugStopWithoutADebuggerIsAnnouncedNotFatal) {
    // With a debugger attached the stop would really trap, and the announcement tested here would
    // not be printed.
    ASSERT_FALSE(vesk__debugger_attached());
    logged_device d(kCollect);
    vesk_AddDeviceValidationErrorDebugStop(d.device, 77);
    EXPECT_EQ(stdout_of([&] { deliver(d.device, 77, "VUID-stop", "stop here"); }),
              YELLOW "Validation debug stop for message 77 reached, but no debugger is attached.\n" PLAIN);
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), 1u);
    // Id 78 is not on the stop list, and console logging is off, so nothing is printed.
    EXPECT_EQ(stdout_of([&] { deliver(d.device, 78, "VUID-other", "no stop"); }), "");

    int32_t* stops = d.device->log.debug_stops;
    vesk_ClearDeviceValidationErrorDebugStops(d.device);
    EXPECT_EQ(vesk__vec_count(d.device->log.debug_stops), 0u);
    // Clearing sets the length to 0 without freeing the block, so the pointer is unchanged and
    // later stops can reuse the room.
    EXPECT_EQ(d.device->log.debug_stops, stops) << "the list keeps its storage";
    EXPECT_EQ(stdout_of([&] { deliver(d.device, 77, "VUID-stop", "stop here"); }), "");
}

// Validation messages arrive on whichever thread made the Vulkan call, and renderer warnings from
// any thread that creates objects: both tables stay whole.
TEST(ValidationMessages, MessagesAndReportsFromSeveralThreadsAreAllKept) {
    test_device d(test_kit::mock(kCollect));
    test_kit::mock_context c(d);
    constexpr int kThreads = 4;
    constexpr int kIds = 200;
    // A start gate: each thread adds one and waits until all four have arrived, which makes their
    // calls overlap instead of running one after another.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < kThreads) std::this_thread::yield(); // all start together
            for (int i = 0; i < kIds; ++i) {
                deliver(d.device, i, "VUID", "message");
                // The offset by `t` makes the threads report different texts at the same step. At
                // `i` = 199 thread 1 reports "warning 0", for example. Across the whole loop each
                // thread still produces all 200 texts.
                VESK_REPORT(d.device, 0, "warning %d", (i + t) % kIds);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(vesk_GetValidationErrorCount(d.device), (uint32_t)kIds);
    // The warnings were reported on the device, and the context's count includes them. Repeats of
    // a text share one entry.
    EXPECT_EQ(vesk_ReportCount(c.context), (uint32_t)kIds);
    uint32_t total = 0;
    for (uint32_t i = 0; i < vesk__vec_count(d.device->log.reports.values); ++i)
        total += ((vesk_report_t*)d.device->log.reports.values[i])->count;
    // Each of the 200 entries should have been counted by all four threads. A sum below 800 would
    // mean that a repeat was lost in a race.
    EXPECT_EQ(total, (uint32_t)(kThreads * kIds));
}

// ------------------------------------------------------------------------------------------------
// Debug names
// ------------------------------------------------------------------------------------------------

std::vector<std::string> names_given;
// These lists are globals because a Vulkan entry point is a plain function pointer with no user
// data, so the recorder cannot capture anything.
std::vector<uint64_t> objects_named;
// Stands in for the driver's naming function and notes each name and handle it receives.
VKAPI_ATTR VkResult VKAPI_CALL record_name(VkDevice, const VkDebugUtilsObjectNameInfoEXT* info) {
    EXPECT_EQ(info->sType, VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    names_given.push_back(info->pObjectName);
    objects_named.push_back(info->objectHandle);
    return VK_SUCCESS;
}

TEST(DebugNames, ObjectsAreNamedOnlyWhenTheDeviceHasTheNamingEntryPoint) {
    test_device d{test_kit::mock()};
    vesk_device_backend_t backend = {};
    // The mock's backend is kept and put back at the end. The device must not be torn down with a
    // pointer to the local one, which is gone by then.
    void* mock_backend = d.device->backend;
    d.device->backend = &backend;
    names_given.clear();
    objects_named.clear();
    // The zeroed backend has a null naming entry point, so the call has to return without using
    // it.
    vesk__vk_set_object_name(d.device, VK_OBJECT_TYPE_IMAGE, 0x1234, "without the extension");
    EXPECT_TRUE(names_given.empty());
    backend.set_object_name = record_name;
    vesk__vk_set_object_name(d.device, VK_OBJECT_TYPE_IMAGE, 0x1234, "shape atlas");
    EXPECT_EQ(names_given, std::vector<std::string>{"shape atlas"});
    EXPECT_EQ(objects_named, std::vector<uint64_t>{0x1234});
    d.device->backend = mock_backend;
}

} // namespace
