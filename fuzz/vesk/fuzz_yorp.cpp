// yorp fuzz target: the input is a program of allocator operations (allocate, aligned allocate,
// free, refused second free, reallocate, promote, remove and re-add a pool) over two small pools.
// After every operation the pools and free lists are walked and compared with a shadow model of the
// live blocks (their contents every 64 steps and at the end); any disagreement aborts.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "support/vesk/yorp_check.h"

namespace {

// A cursor over the fuzzer's bytes. Reading past the end yields 0 without moving on, so an
// operation cut short still runs with zeros for its missing arguments.
struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return byte() | (byte() << 8); }
};

// Aborting is what makes libFuzzer record the input as a crash.
[[noreturn]] void fail(const char* what, const std::string& detail) {
    fprintf(stderr, "yorp fuzz: %s: %s\n", what, detail.c_str());
    abort();
}

constexpr uint64_t kFirstPool = 64 * 1024;
constexpr uint64_t kSecondPool = 16 * 1024;

alignas(16) uint8_t g_header[YORP_ALLOCATOR_SIZE];
// The pool handed over starts 8 bytes into this buffer, so its address is a multiple of 8 but not
// of 16.
alignas(16) uint8_t g_first[kFirstPool + 8];
alignas(16) uint8_t g_second[kSecondPool + 8];

// Picked as a byte modulo op_count: byte 9 gives 9 % 7 = 2, op_free. Adding or reordering entries
// changes what saved inputs do.
enum operation : uint32_t {
    op_allocate,
    op_allocate_aligned,
    op_free,
    op_free_twice,
    op_reallocate,
    op_promote,
    op_toggle_second_pool,
    op_count
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static buffers are reused by each call, so the allocator is set up anew here and blocks
    // left live by the previous input need no freeing.
    yorp_allocator* a = yorp_InitialiseAllocator(g_header);
    std::vector<test_kit::pool_range> pools = {{g_first + 8, kFirstPool}};
    if (!yorp_AddPool(a, g_first + 8, kFirstPool)) fail("setup", "first pool");
    bool second_added = false;
    std::vector<test_kit::live_block> live;
    reader in{data, size};
    uint32_t step = 0;
    while (in.more()) {
        uint32_t op = in.byte() % op_count;
        uint32_t argument = in.u16();
        uint8_t fill = (uint8_t)(step * 37 + 1);
        // With nothing live, whatever was picked becomes an allocation, which also keeps the
        // modulo by live.size() below from dividing by zero.
        if (op == op_allocate || op == op_allocate_aligned || live.empty()) {
            uint64_t request = argument % 9000;
            // Gives 8 to 4096: a byte of 3 makes 8 << 3 = 64. A result of 8 takes the plain
            // allocate path.
            uint64_t alignment = op == op_allocate_aligned ? 8ull << (in.byte() % 10) : 8;
            void* p = alignment > 8 ? yorp_AllocateAligned(a, request, alignment) : yorp_Allocate(a, request);
            // A null result is accepted as a refusal and leaves the model unchanged.
            if (p) {
                memset(p, fill, request);
                live.push_back({p, request, alignment, fill});
            }
        } else {
            size_t index = argument % live.size();
            test_kit::live_block block = live[index];
            if (!test_kit::bytes_equal(block.pointer, block.size, (uint8_t)block.fill)) fail("contents", "before use");
            if (op == op_free || op == op_free_twice) {
                if (yorp_Free(a, block.pointer) != 1) fail("free", "refused a live block");
                // The second free follows at once, before another allocation could be given the
                // same address.
                if (op == op_free_twice && yorp_Free(a, block.pointer) != 0) fail("free", "accepted a free block");
                live[index] = live.back();
                live.pop_back();
            } else if (op == op_reallocate) {
                uint64_t request = in.u16() % 9000;
                void* p = yorp_Reallocate(a, block.pointer, request);
                // Size 0 counts as a free, so the block leaves the model. For other sizes a null
                // result keeps the old entry, whose contents must then still be intact.
                if (request == 0) {
                    live[index] = live.back();
                    live.pop_back();
                } else if (p) {
                    // Only the smaller size must survive: going from 100 to 40 bytes checks 40.
                    uint64_t kept = block.size < request ? block.size : request;
                    if (!test_kit::bytes_equal(p, kept, (uint8_t)block.fill)) fail("reallocate", "contents lost");
                    memset(p, fill, request);
                    // The moved block is held to 8-byte alignment only, even if it was allocated
                    // with more.
                    live[index] = {p, request, 8, fill};
                }
            } else if (op == op_promote) {
                uint64_t length = in.u16() % 9000;
                void* p = yorp_PromoteLinearBlock(a, block.pointer, length);
                if (length < 16 ? p != nullptr : p != block.pointer) fail("promote", "wrong result");
                // A length beyond the block's size must still return the same pointer, but the
                // model never grows.
                if (p && length < block.size) live[index].size = length;
            } else if (op == op_toggle_second_pool) {
                if (!second_added) {
                    if (!yorp_AddPool(a, g_second + 8, kSecondPool)) fail("pool", "second pool refused");
                    pools.push_back({g_second + 8, kSecondPool});
                    second_added = true;
                } else if (yorp_RemovePool(a, g_second + 8)) {
                    // The second pool is the last entry whenever it is present, so popping removes
                    // the right one.
                    pools.pop_back();
                    second_added = false;
                }
            }
        }
        std::string fault = test_kit::check_allocator(a, pools, &live, ++step % 64 == 0);
        if (!fault.empty()) fail("check", fault);
    }
    // Covers the steps since the last full content check, and an empty input too.
    std::string fault = test_kit::check_allocator(a, pools, &live, true);
    if (!fault.empty()) fail("final check", fault);
    return 0;
}
