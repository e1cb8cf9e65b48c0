// The log file, report de-duplication, Vulkan result names, type and tag names, and the memory
// printouts.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/log.h"
#include "memory/vector.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/temporary_folder.h"
#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"

using test_kit::mock_context;
using test_kit::test_device;
using test_kit::read_text_file;
using test_kit::stdout_of;
using test_kit::temporary_folder;

namespace {

// Macros rather than constants, so that the compiler can join them to the neighbouring string
// literals in the tables below. The first switches the terminal to bold yellow, the second resets
// it.
#define YELLOW "\033[1;33m"
#define PLAIN "\033[0m"

// ------------------------------------------------------------------------------------------------
// Log file
// ------------------------------------------------------------------------------------------------

TEST(Log, TheLogFileStartsAfreshAndTakesEveryLaterLine) {
    temporary_folder folder;
    // The library adds the file name to the folder it is given. A file with old text is put there
    // first, so the test can tell a fresh start from appending. The inner block closes that stream
    // before the library opens the same file.
    std::string path = folder.path + "/vesk_log.txt";
    { std::ofstream(path) << "a previous run\n"; }
    test_device d{test_kit::mock()};
    EXPECT_EQ(vesk_GetErrorLogPath(d.device), nullptr);
    // Logging without a path is allowed and drops the line. The exact comparison after the path is
    // set shows that it was not held back for later.
    vesk__log(d.device, "nothing is written without a path\n");
    EXPECT_TRUE(vesk_SetErrorLogPath(d.device, folder.path.c_str()));
    EXPECT_EQ(std::string(vesk_GetErrorLogPath(d.device)), path);
    EXPECT_EQ(read_text_file(path), "Start of Log\n");
    vesk__log(d.device, "Allocating %s, size: %llu\n", "pool", 1024ull);
    vesk__log(d.device, "second\n");
    // The device is still alive at this point, so each line has to reach the file by the time its
    // log call returns, not when the device is destroyed.
    EXPECT_EQ(read_text_file(path), "Start of Log\nAllocating pool, size: 1024\nsecond\n");
}

TEST(Log, ALogFileThatCannotBeCreatedIsReportedAndThePathKept) {
    test_device d{test_kit::mock()};
    // Only this call's output is captured. The message goes to stdout because there is no file to
    // write it to.
    std::string output = stdout_of([&] { EXPECT_FALSE(vesk_SetErrorLogPath(d.device, "/nonexistent/vesk/folder")); });
    EXPECT_EQ(output, "Could Not Create Log file!\n");
    EXPECT_EQ(std::string(vesk_GetErrorLogPath(d.device)), "/nonexistent/vesk/folder/vesk_log.txt");
    vesk__log(d.device, "each later line tries again and fails quietly\n");
    // A null folder also returns false, but unlike the failure above it clears the path. The
    // return value alone therefore does not tell whether a path is set.
    EXPECT_FALSE(vesk_SetErrorLogPath(d.device, nullptr));
    EXPECT_EQ(vesk_GetErrorLogPath(d.device), nullptr);
}

TEST(Log, AnEntryIsCutToTheBufferAndAlwaysTerminated) {
    // The function under test takes a va_list, so this variadic lambda stands between it and the
    // plain calls below, pairing va_start with va_end around the call.
    auto entry = [](char* buffer, size_t size, const char* format, ...) {
        va_list args;
        va_start(args, format);
        int length = vesk__log_entry_v(buffer, size, format, args);
        va_end(args);
        return length;
    };
    char buffer[8];
    // Filled with a non-zero byte, so a terminator found later must have been written by the call.
    memset(buffer, 'x', sizeof(buffer));
    // The result is the length of the uncut text, as with vsnprintf: 11 for "vesk_vulkan", 9 for "
    // at line " and 3 for "120" make 23. The buffer holds 7 characters and the terminator, so a
    // result of 8 or more means the text was cut.
    EXPECT_EQ(entry(buffer, sizeof(buffer), "%s at line %d", "vesk_vulkan", 120), 23);
    EXPECT_STREQ(buffer, "vesk_vu");
    EXPECT_EQ(entry(buffer, sizeof(buffer), "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
}

// ------------------------------------------------------------------------------------------------
// Reports
// ------------------------------------------------------------------------------------------------

TEST(Reports, RepeatsAreCountedAndADifferentTextIsAReportOfItsOwn) {
    test_device d{test_kit::mock()};
    mock_context c(d);
    EXPECT_EQ(vesk_ReportCount(c.context), 0u);
    EXPECT_EQ(stdout_of([&] { vesk_PrintReports(c.context); }), "");

    // The format string is the same for "a" and "b" and only the argument differs, so reports must
    // be told apart by the finished text. Three equal calls and one other make two reports, not
    // four and not one.
    for (int i = 0; i < 3; ++i) vesk__add_report(d.device, 1, 40, "images.cpp", "vesk_CreateImage", "Image %s too large", "a");
    vesk__add_report(d.device, 1, 41, "images.cpp", "vesk_CreateImage", "Image %s too large", "b");
    EXPECT_EQ(vesk_ReportCount(c.context), 2u);
    // The key is XXH64 with seed 0 over the text and its terminating zero.
    auto* report = (vesk_report_t*)vesk__map_get(&d.device->log.reports, vesk_Hash("Image a too large", 18, 0));
    // 18 is the 17 characters of "Image a too large" plus the terminating zero; hashing without
    // the zero would look up another key. ASSERT stops the test here, because the next line
    // dereferences the pointer.
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->count, 3u);

    // Reports come out in the order they were first added, each with its count and the place it
    // was raised. Printing does not use them up: the repeat added below still finds its entry.
    EXPECT_EQ(stdout_of([&] { vesk_PrintReports(c.context); }),
              "--- Vesk Reports ---\n\n"
              "Count: 3. Message in file [images.cpp] function [vesk_CreateImage] on line 40: Image a too large\n"
              "-------------------------------------------------\n"
              "Count: 1. Message in file [images.cpp] function [vesk_CreateImage] on line 41: Image b too large\n"
              "-------------------------------------------------\n"
              "\n");

    // Taken after both reports exist, so that a repeat has nothing new to store. The number is
    // read again only after the call, so a temporary block freed inside it would not show.
    uint32_t used = d.allocator()->stats.blocks_in_use;
    vesk__add_report(d.device, 1, 40, "images.cpp", "vesk_CreateImage", "Image %s too large", "a");
    EXPECT_EQ(d.allocator()->stats.blocks_in_use, used) << "a repeat takes no memory";

    vesk_ResetReports(c.context);
    EXPECT_EQ(vesk_ReportCount(c.context), 0u);
    EXPECT_EQ(stdout_of([&] { vesk_PrintReports(c.context); }), "");
    // Adding once more after the reset checks that the emptied store can still be used, and that
    // the count starts again from 0.
    VESK_REPORT(d.device, 2, "after %s", "reset");
    EXPECT_EQ(vesk_ReportCount(c.context), 1u);
}

// ------------------------------------------------------------------------------------------------
// Names
// ------------------------------------------------------------------------------------------------

TEST(Names, VulkanResultsByEnumeratorWithoutThePrefix) {
    struct Case {
        int32_t result;
        const char* name;
    } cases[] = {
        {0, "SUCCESS"},
        {5, "INCOMPLETE"},
        {-1, "ERROR_OUT_OF_HOST_MEMORY"},
        {-4, "ERROR_DEVICE_LOST"},
        {-12, "ERROR_FRAGMENTED_POOL"},
        {-13, "ERROR_UNKNOWN"},
        {-1000069000, "ERROR_OUT_OF_POOL_MEMORY"},
        {-1000001004, "ERROR_OUT_OF_DATE_KHR"},
        {-1000011001, "ERROR_VALIDATION_FAILED_EXT"},
        {-1000174001, "ERROR_NOT_PERMITTED_KHR"},
        {1000001003, "SUBOPTIMAL_KHR"},
        {1000268000, "THREAD_IDLE_KHR"},
        {1000297000, "PIPELINE_COMPILE_REQUIRED"},
        {-14, "UNKNOWN_ERROR"},
        {-1000072003, "ERROR_INVALID_EXTERNAL_HANDLE"},
        {-1000161000, "ERROR_FRAGMENTATION"},
        {6, "UNKNOWN_ERROR"},
        {-1000000, "UNKNOWN_ERROR"},
        {1000001004, "UNKNOWN_ERROR"},
    };
    // The rows that expect UNKNOWN_ERROR include close misses: 6 follows 5, -14 follows -13, and
    // 1000001004 is -1000001004 without its sign, so the lookup must respect the sign.
    // UNKNOWN_ERROR is the answer for codes without a name, while ERROR_UNKNOWN is the real name
    // of -13.
    for (const Case& c : cases) EXPECT_STREQ(vesk__vk_result_name(c.result), c.name) << c.result;
}

TEST(Names, AFailedCallPrintsTheErrorOrWarningFormAndLogsIt) {
    temporary_folder folder;
    test_device d{test_kit::mock()};
    ASSERT_TRUE(vesk_SetErrorLogPath(d.device, folder.path.c_str()));
    // The console and the log get different layouts. The console has the coloured place first and
    // the name on a line of its own after the colour is reset; the log has everything on one line
    // without escape codes. The positive VK_SUBOPTIMAL_KHR takes the warning form and the two
    // negative codes the error form. -5000 stands for a code that has no name.
    struct Case {
        VkResult result;
        const char* console;
        const char* log;
    } cases[] = {
        {VK_SUBOPTIMAL_KHR, YELLOW "Vesk Vulkan Warning: in submodules/vesk/vesk_vulkan at line 77\n" PLAIN "SUBOPTIMAL_KHR\n",
         "Vesk Vulkan Warning: SUBOPTIMAL_KHR in submodules/vesk/vesk_vulkan at line 77\n"},
        {(VkResult)-5000, YELLOW "Vesk Vulkan Error in submodules/vesk/vesk_vulkan at line 77\n" PLAIN "UNKNOWN_ERROR\n",
         "Vesk Vulkan Error: UNKNOWN_ERROR in submodules/vesk/vesk_vulkan at line 77\n"},
        {VK_ERROR_UNKNOWN, YELLOW "Vesk Vulkan Error in submodules/vesk/vesk_vulkan at line 77\n" PLAIN "ERROR_UNKNOWN\n",
         "Vesk Vulkan Error: ERROR_UNKNOWN in submodules/vesk/vesk_vulkan at line 77\n"},
    };
    // Setting the path has already written this first line. Each pass adds the line it expects,
    // and one comparison of the whole file at the end also catches extra or misplaced lines.
    std::string expected_log = "Start of Log\n";
    for (const Case& c : cases) {
        EXPECT_EQ(stdout_of([&] { vesk__log_vulkan_error(d.device, c.result, 77); }), c.console);
        expected_log += c.log;
    }
    EXPECT_EQ(read_text_file(folder.path + "/vesk_log.txt"), expected_log);
}

TEST(Names, ObjectTypesPlatformCommandsAndMemoryContexts) {
    struct Case {
        uint32_t code;
        const char* name;
    } types[] = {{0x01, "image_view_array"}, {0x06, "UNKNOWN"}, {0x16, "imgui"},        {0x22, "vector"},
                 {0x29, "UNKNOWN"},          {0x2B, "image_view"}, {0x2D, "UNKNOWN"}, {0x30, "UNKNOWN"},
                 {0x34, "slang_session"},    {0x35, "UNKNOWN"}};
    // The type code sits in the upper half of the header word, so 0x2B is passed as 0x2B0000.
    // Codes without a type must give UNKNOWN, including the gaps between known ones such as 0x29
    // and 0x2D.
    for (const Case& c : types) EXPECT_STREQ(vesk__struct_type_to_string(c.code << 16), c.name) << c.code;
    EXPECT_STREQ(vesk__struct_type_to_string(vesk__object_word(0x2B)), "image_view"); // a whole header word reads the same

    // 2 and 3 share one name, so a name cannot be turned back into its code. 0 and 27 lie just
    // outside the named range.
    Case commands[] = {{0, "UNKNOWN"}, {1, "Surface"}, {2, "Instance"}, {3, "Instance"}, {20, "Sampler"},
                       {24, "Frame Buffer"}, {26, "Compute Pipeline"}, {27, "UNKNOWN"}};
    for (const Case& c : commands) EXPECT_STREQ(vesk__platform_command_to_string(c.code), c.name) << c.code;
    Case contexts[] = {{0, "UNKNOWN"}, {1, "Renderer"}, {2, "Device"}, {3, "UNKNOWN"}};
    for (const Case& c : contexts) EXPECT_STREQ(vesk__platform_context_to_string(c.code), c.name) << c.code;
    // The command is in the top byte, the context in the next one, and the low half is 0x4E57 in
    // both results. The sampler line shows it: command 20 is 0x14 and renderer is 1, giving
    // 0x14014E57.
    EXPECT_EQ(vesk__allocation_category(vesk_platform_memory_context_device, vesk_platform_command_command_buffer), 0x08024E57u);
    EXPECT_EQ(vesk__allocation_category(vesk_platform_memory_context_renderer, vesk_platform_command_sampler), 0x14014E57u);
}

// ------------------------------------------------------------------------------------------------
// Memory printouts
// ------------------------------------------------------------------------------------------------

TEST(MemoryPrintouts, AnObjectAndAFreeBlockCountAsOneUsedAndOneFree) {
    test_kit::arena pool(YORP_ALLOCATOR_SIZE + 4096);
    uint32_t* object = (uint32_t*)yorp_Allocate(pool.allocator, 64);
    // Both leading words are written, so what the printout finds there does not depend on what the
    // memory held before.
    object[0] = vesk__object_word(vesk_struct_type_buffer_allocator);
    object[1] = 0;
    // With false only the totals are printed; the next test passes true and gets a line for each
    // block. The single free block is the rest of the arena behind the object.
    EXPECT_EQ(stdout_of([&] { vesk_PrintMemoryBlocks(pool.allocator, yorp_GetPool(pool.allocator), false, 0, 0, 0); }),
              "Current used blocks in VESK memory\n"
              "Free blocks: 1, Used blocks: 1\n"
              "Device allocations: 0, Renderer Allocations: 0, Filter Allocations: 0\n");
}

// Lays out one block of each kind in a small arena and compares the complete printout. The
// expected lines are built from the real addresses, so they follow the blocks wherever the arena
// lands. Lines come in the order the blocks were allocated, which means that reordering the
// allocations below requires reordering the expected text.
TEST(MemoryPrintouts, EachUsedBlockIsPrintedByWhatItIsAndFiltered) {
    test_device d{test_kit::mock()};
    vesk_host_memory_t* memory = &d.device->memory;
    test_kit::arena pool(YORP_ALLOCATOR_SIZE + 8192);
    yorp_allocator* a = pool.allocator;
    a->owner = memory; // vectors made here take the device's vector ids
    // The next vector takes this number, which is where "id: 7" in its expected line comes from.
    memory->vector_id = 7;

    uint32_t* sampler = (uint32_t*)yorp_Allocate(a, 96);
    sampler[0] = vesk__object_word(vesk_struct_type_sampler);
    sampler[1] = 0;
    uint32_t* vector = nullptr;
    // Pushing onto a null vector allocates it and changes the pointer, so the block can only be
    // looked up afterwards.
    vesk__vec_push(a, vector, 1u);
    // A Vulkan allocation is recognised by the tag at its start: a timestamp, here 12, then the
    // category word with its context and command.
    vesk_allocation_tag_t* device_block = (vesk_allocation_tag_t*)yorp_Allocate(a, 48);
    *device_block = {12, vesk__allocation_category(vesk_platform_memory_context_device, vesk_platform_command_command_pool)};
    vesk_allocation_tag_t* renderer_block = (vesk_allocation_tag_t*)yorp_Allocate(a, 48);
    *renderer_block = {13, vesk__allocation_category(vesk_platform_memory_context_renderer, vesk_platform_command_image)};
    uint64_t* unknown = (uint64_t*)yorp_Allocate(a, 32);
    // Zero matches neither an object header nor a tag, so this block has to be reported as
    // unknown.
    unknown[0] = 0;
    // The freed 16 bytes join the free space behind them, so the totals say one free block and not
    // two.
    yorp_Free(a, yorp_Allocate(a, 16)); // leaves a free block after the used ones
    // The printouts run without an owner, so the vector's id has to come from its own block.
    a->owner = nullptr;

    // The lines each block is expected to print.
    auto line = [](const char* format, auto... values) {
        // snprintf would cut a longer line without complaint, so each expected line has to fit in
        // 255 characters.
        char text[256];
        snprintf(text, sizeof(text), format, values...);
        return std::string(text);
    };
    // Offsets count from the allocator itself, not from its pool. The cast matches %lli in the
    // formats.
    auto offset = [&](void* p) { return (long long)((char*)p - (char*)a); };
    // The header's size field is compared as stored, whereas the unknown block is expected to show
    // the plain 32 bytes asked for.
    auto size_word = [](void* p) { return (unsigned long long)yorp_BlockHeader(p)->size; };
    // The vector pointer refers to its elements, which lie behind a header. The allocator's block
    // starts at that header, so the address, size and offset must be taken from there.
    void* vector_block = vesk__vec_header(vector);
    const std::string sampler_line =
        line("Allocation: %p, size: %llu, offset: %lli, type: sampler\n", (void*)sampler, size_word(sampler), offset(sampler));
    const std::string vector_line = line("Allocation: %p, id: 7, size: %llu, offset: %lli, type: vector\n", vector_block,
                                         size_word(vector_block), offset(vector_block));
    const std::string device_line =
        line("Vulkan allocation: %p, Timestamp: 12, Category: Device, Command: Command Pool\n", (void*)device_block);
    const std::string renderer_line =
        line("Vulkan allocation: %p, Timestamp: 13, Category: Renderer, Command: Image\n", (void*)renderer_block);
    const std::string unknown_line =
        line("Unknown Block - size: 32 (%p) Offset from allocator: %lli\n", (void*)unknown, offset(unknown));
    const std::string heading = "Current used blocks in VESK memory\n";
    // The same for all the cases: filters choose which lines are printed but do not change the
    // block totals or the device and renderer counts.
    const std::string counts = "Free blocks: 1, Used blocks: 5\n";

    // A context and command filter applies only to Vulkan allocations: sampler and vector are
    // still listed, the device block is left out, and so is the unknown one. A type filter keeps
    // only objects of that type. The filtered number counts Vulkan allocations that match a
    // context and command, so it is 1 for renderer images and 0 for samplers, although one sampler
    // is printed.
    struct Case {
        const char* name;
        uint32_t context, command, type;
        std::string lines;
        uint32_t filtered;
    } cases[] = {
        {"everything", 0, 0, 0, sampler_line + vector_line + device_line + renderer_line + unknown_line, 0},
        {"renderer images", vesk_platform_memory_context_renderer, vesk_platform_command_image, 0,
         sampler_line + vector_line + renderer_line, 1},
        {"samplers", 0, 0, vesk_struct_type_sampler, sampler_line, 0},
    };
    for (const Case& c : cases) {
        std::string expected = heading + c.lines + counts +
                               line("Device allocations: 1, Renderer Allocations: 1, Filter Allocations: %u\n", c.filtered);
        EXPECT_EQ(stdout_of([&] { vesk_PrintMemoryBlocks(a, yorp_GetPool(a), true, c.context, c.command, c.type); }), expected) << c.name;
    }
}

TEST(MemoryPrintouts, MemoryUsageListsTheHostPoolsAndTotals) {
    test_device d{test_kit::mock()};
    mock_context c(d);
    // The mock has one host pool and no device pools, so the host total equals that pool: 4194304
    // / (1024 * 1024) = 4 MB. The device heading is printed even with nothing under it.
    EXPECT_EQ(stdout_of([&] { vesk_OutputMemoryUsage(c.context); }),
              "Host Memory Pools\n"
              "\tMemory Pool Size: 4194304\n"
              "Device Memory Pools\n"
              "Total Host Memory: 4194304 (4 MB)\n"
              "Total Device Memory: 0 (0 MB)\n"
              "\n\t\t\t\t-- * --\n\n");
}

} // namespace
