// Block allocator fuzz target: the input is a program of allocator operations (allocate, aligned
// allocate, reallocate, free, freeing a free block again, promote, remove and re-add a pool) on two small private
// pools. After every operation the pools and free lists are walked and compared with a shadow model
// of the live blocks (their contents every 64 steps and at the end); any disagreement aborts.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "support/vyr/allocator_check.h"

namespace {

// Reading past the end yields 0 instead of failing, so an operation whose operands are cut off
// still runs to its end, and the main loop then stops because more() is false.
struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return byte() | (byte() << 8); }
};

[[noreturn]] void fail(const char* what, const std::string& detail) {
    fprintf(stderr, "allocator fuzz: %s: %s\n", what, detail.c_str());
    abort();
}

constexpr size_t kFirstPool = 64 * 1024;
constexpr size_t kSecondPool = 16 * 1024;

alignas(16) uint8_t g_control[16384];
alignas(16) uint8_t g_first[kFirstPool];
// The 16 spare bytes let the pool start 8 bytes in and still hold a full kSecondPool: 8 + 16384
// fits in 16400.
alignas(16) uint8_t g_second[kSecondPool + 16];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_assert(sizeof(g_control) >= sizeof(vyr_allocator), "control block buffer too small");
    vyr_allocator* a = vyr_InitialiseAllocator(g_control);
    a->reserved_tail = 0xFEEDFACECAFEBEEFull;
    uint8_t* second = g_second + 8; // the pool's first header starts 8 bytes before it
    if (!vyr_AddPool(a, g_first + 8, kFirstPool - 8)) fail("setup", "first pool");
    std::vector<test_kit::pool_range> pools = {{g_first + 8, kFirstPool - 8}};
    bool second_added = false;
    // Captured once the first pool is in, then compared after every step, including while the
    // second pool is added.
    const test_kit::control_image control = test_kit::control_image::capture(a);

    std::vector<test_kit::live_block> live;
    reader in{data, size};
    uint8_t fill = 1;
    // Cycles through 1 to 250 and never gives 0, so blocks filled one after the other hold
    // different bytes. It also updates fill, so memset must run before fill is stored in the
    // model.
    auto next_fill = [&]() { return (int)(fill = (uint8_t)(fill % 250 + 1)); };
    // Needs a non-empty list, or the modulo divides by zero; the live.empty() test in the loop
    // ensures that.
    auto pick = [&]() { return (size_t)(in.byte() % live.size()); };
    auto request_size = [&]() -> size_t {
        uint32_t v = in.u16();
        // For example 0x8010 gives 32 and 0x0410 gives 16. The largest request, 65534, exceeds the
        // first pool's 65528 bytes, so refusals get exercised too.
        return (v & 0x8000) ? (v & 0x7FFF) * 2 : (v & 0x3FF); // mostly small, some up to 64 KiB
    };

    uint32_t steps = 0;
    while (in.more()) {
        uint32_t op = in.byte() % 9;
        if (op <= 1 || live.empty()) {
            size_t n = request_size();
            void* p = vyr_Allocate(a, n);
            // Null is an accepted outcome here: the model stays as it was and the check after the
            // step still has to pass.
            if (p) {
                memset(p, next_fill(), n);
                live.push_back({p, n, 8, fill});
            }
        } else if (op == 2) {
            uint32_t b = in.byte();
            // Powers of two from 8 to 4096, or 24, which is not one and must be refused: b = 12
            // gives 1 << 5 = 32, b = 31 gives 24.
            size_t alignment = (b & 15) == 15 ? 24 : (size_t)1 << (3 + b % 10);
            size_t n = request_size();
            void* p = vyr_AllocateAligned(a, n, alignment);
            if (alignment == 24 && p) fail("aligned", "alignment 24 accepted");
            if (p) {
                memset(p, next_fill(), n);
                live.push_back({p, n, alignment, fill});
            }
        } else if (op == 3) {
            size_t i = pick();
            size_t n = request_size();
            test_kit::live_block old = live[i];
            void* p = vyr_Reallocate(a, old.pointer, n);
            // Size 0 acts as a free, so the entry leaves the model. Null for any other size leaves
            // the entry alone, and the old block must still be intact.
            if (n == 0) {
                if (p) fail("reallocate", "size 0 returned a block");
                live[i] = live.back();
                live.pop_back();
            } else if (p) {
                // Only the smaller of both sizes must survive: growing 40 to 100 or shrinking 100
                // to 40 checks 40 bytes, before the refill overwrites them.
                size_t kept = n < old.size ? n : old.size;
                if (!test_kit::bytes_equal(p, kept, (uint8_t)old.fill)) fail("reallocate", "contents lost");
                memset(p, next_fill(), n);
                // A block that moved is only held to alignment 8; one resized in place keeps its
                // earlier alignment.
                live[i] = {p, n, p == old.pointer ? old.alignment : 8, fill};
            }
        } else if (op == 4 || op == 5) {
            size_t i = pick();
            if (!vyr_Free(a, live[i].pointer)) fail("free", "live block refused");
            live[i] = live.back();
            live.pop_back();
        } else if (op == 6) {
            // Free a block that is already free: refused, nothing changes.
            test_kit::walk_result walk;
            std::string fault = test_kit::check_allocator(a, pools, nullptr, nullptr, false, &walk);
            if (!fault.empty()) fail("invariant", fault);
            std::vector<vyr_header*> free_blocks;
            for (vyr_header* b : walk.blocks)
                if (vyr__block_is_free(b)) free_blocks.push_back(b);
            if (!free_blocks.empty()) {
                vyr_header* b = free_blocks[in.byte() % free_blocks.size()];
                if (vyr_Free(a, vyr__block_user_ptr(b))) fail("double free", "accepted");
            }
        } else if (op == 7) {
            size_t i = pick();
            if (live[i].size >= 16) {
                // Gives 16 up to the full size: for 100 bytes, 16 plus 0 to 84.
                size_t used = 16 + in.u16() % (live[i].size - 15);
                if (vyr_PromoteLinearBlock(a, live[i].pointer, used) != live[i].pointer) fail("promote", "refused");
                live[i].size = used;
            }
        } else {
            if (!second_added) {
                if (vyr_AddPool(a, second, kSecondPool) != second) fail("pool", "add refused");
                pools.push_back({second, kSecondPool});
                second_added = true;
            } else {
                bool in_use = false;
                for (const auto& l : live)
                    in_use |= (uint8_t*)l.pointer >= second && (uint8_t*)l.pointer < second + kSecondPool;
                bool removed = vyr_RemovePool(a, second);
                // Removal must succeed exactly when no live block lies in the pool, so equal flags
                // mean a wrong answer.
                if (removed == in_use) fail("pool", in_use ? "removed while in use" : "not removed while empty");
                if (removed) {
                    // The second pool is always the last entry, as the first is never removed.
                    pools.pop_back();
                    second_added = false;
                }
            }
        }
        // The structure after every step; the contents (costly on long programs) every 64 steps.
        ++steps;
        std::string fault = test_kit::check_allocator(a, pools, &live, &control, (steps & 63) == 0);
        if (!fault.empty()) fail("invariant", fault);
    }
    // Checks contents after a last step that was no multiple of 64, and covers empty input. Blocks
    // still live are not freed, since the next run initialises the allocator again over the same
    // static buffers.
    std::string fault = test_kit::check_allocator(a, pools, &live, &control, true);
    if (!fault.empty()) fail("invariant", fault);
    return 0;
}
