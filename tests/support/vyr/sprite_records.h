// Sprite-data records a test makes: each one zeroed when made, and every one freed with its blocks
// when the test ends.
#pragma once

#include <string.h>

#include <vector>

#include "vyrelight.h"

namespace test_kit {

struct SpriteRecords {
    std::vector<vyr_sprite_data_s*> records;

    vyr_sprite_data_s* New() {
        vyr_sprite_data_s* record = new vyr_sprite_data_s;
        memset((void*)record, 0, sizeof(*record));
        records.push_back(record);
        return record;
    }

    void Free() {
        for (vyr_sprite_data_s* record : records) {
            vyr__free_sprite_data(record);
            delete record;
        }
        records.clear();
    }
};

} // namespace test_kit
