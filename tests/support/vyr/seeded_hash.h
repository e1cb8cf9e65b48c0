// The seeded-run tests' fingerprints: a 64-bit FNV-1a hash (kept apart from the library's own
// hashing) and the folds of a stage's particle banks and instance rows into it.
#pragma once

#include <stdint.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace vyr_test {

// 64-bit FNV-1a over every byte added.
struct Fnv {
    uint64_t h = 0xCBF29CE484222325ull;
    void Add(const void* data, size_t size) {
        const uint8_t* p = (const uint8_t*)data;
        for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    }
    void Add(const std::vector<uint8_t>& bytes) { Add(bytes.data(), bytes.size()); }
    void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
    template <typename T>
    void Value(const T& value) { Add(&value, sizeof(value)); }
};

// The live rows of every particle bank of the stage, in ring order, array after array.
inline void AddBanks(Fnv* fnv, vyr_stage_s* s) {
    for (uint32_t b = 0; b < s->particle_banks.size; b++) {
        const vyr_soa_buffer_s* bank = &s->particle_banks.data[b];
        fnv->Value(bank->size);
        if (!bank->capacity) continue;
        for (uint32_t a = 0; a < bank->arrays.size; a++) {
            const uint8_t* p = (const uint8_t*)bank->arrays.data[a].pointer;
            const uint32_t element = bank->arrays.data[a].element_size;
            for (uint32_t k = 0; k < bank->size; k++) {
                fnv->Add(p + (size_t)((bank->start_index + k) % bank->capacity) * element, element);
            }
        }
    }
}

// The instance rows the last tick left for the host, with their count.
inline void AddInstances(Fnv* fnv, vyr_stage_s* s) {
    const uint32_t count = vyr_GetInstanceCount(s);
    fnv->Value(count);
    fnv->Add(vyr_GetInstanceBuffer(s), (size_t)count * VYR_INSTANCE_SIZE);
}

} // namespace vyr_test
