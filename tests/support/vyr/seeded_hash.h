// The seeded-run tests' fingerprints: a 64-bit FNV-1a hash (kept apart from the library's own
// hashing), the folds of a stage's particle banks and instance rows into it, the tables of expected
// hashes, and the one shape file a seeded library's sprite data is saved with.
#pragma once

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace test_kit {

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
        // The particles' own attributes; the values the writer keeps after them are worked out from these.
        for (uint32_t a = 0; a < bank->arrays.size && a < VYR_PARTICLE_ATTRIBUTE_ARRAYS; a++) {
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

// One expected hash of a seeded-run table, by name.
struct expected_hash_s {
    const char* name;
    uint64_t hash;
};

// The hash named `name` in `table`; false when the table has none.
template <size_t N>
inline bool FindExpectedHash(const expected_hash_s (&table)[N], const char* name, uint64_t* hash) {
    for (const expected_hash_s& e : table) {
        if (strcmp(e.name, name) == 0) {
            *hash = e.hash;
            return true;
        }
    }
    return false;
}

// The one shape of a seeded library: its key and its file bytes.
struct seeded_shape_s {
    uint64_t key;
    std::string bytes;
};

// A sprite-data save's shape-file callback serving the seeded_shape_s `user_data` points to.
inline bool ServeSeededShape(uint64_t key, const void** bytes, uint64_t* size, uint32_t* format, void* user_data) {
    const seeded_shape_s* shape = (const seeded_shape_s*)user_data;
    if (key != shape->key) return false;
    *bytes = shape->bytes.data();
    *size = shape->bytes.size();
    *format = 0;
    return true;
}

// The save settings of sprite data recorded on `stage`, with `shape` as the one shape file.
inline vyr_sprite_data_save_info_s SeededSaveInfo(vyr_stage_s* stage, const seeded_shape_s* shape) {
    vyr_sprite_data_save_info_s info;
    memset((void*)&info, 0, sizeof(info));
    info.stage = stage;
    info.shape_file = ServeSeededShape;
    info.user_data = (void*)shape;
    return info;
}

} // namespace test_kit
