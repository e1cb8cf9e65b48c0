// The shadow model both allocator checks (the particle library's and yorp) keep of a pool and its
// allocations.
#pragma once

#include <stdint.h>
#include <string.h>

namespace test_kit {

struct pool_range {
    void* memory;
    uint64_t size;
};

// One allocation the shadow model believes is live. `fill` >= 0: every byte must equal it.
struct live_block {
    void* pointer;
    uint64_t size;
    uint64_t alignment;
    int fill;
};

// Whether the first `count` bytes at `memory` all equal `value`.
inline bool bytes_equal(const void* memory, uint64_t count, uint8_t value) {
    uint8_t pattern[4096];
    memset(pattern, value, sizeof(pattern));
    const uint8_t* bytes = (const uint8_t*)memory;
    for (uint64_t done = 0; done < count; done += sizeof(pattern)) {
        uint64_t chunk = count - done < sizeof(pattern) ? count - done : sizeof(pattern);
        if (memcmp(bytes + done, pattern, chunk) != 0) return false;
    }
    return true;
}

} // namespace test_kit
