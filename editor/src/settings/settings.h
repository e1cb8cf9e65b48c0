// The editor's settings: the 71 keys of "config.cfg" with their kinds and defaults, in the order
// they are registered and written.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

constexpr uint32_t kSettingCount = 71;         // settings the editor registers
constexpr uint32_t kCustomSettingKeyCount = 57; // of them, keys the particle library's dictionary lacks
constexpr uint32_t kDefaultPathColor = 0xFFFF00FFu; // magenta, red in the low byte
constexpr const char* kDefaultLibraryFile = "Effects.vyr"; // appended to the base folder
constexpr const char* kConfigFileName = "config.cfg";

// One setting: its key, kind, default and whether the particle library's dictionary already knows it.
struct SettingDefinition {
    const char* key;
    vyr_data_type kind;
    float float_default;  // kind 3
    int32_t int_default;  // kinds 1 and 5
    uint32_t color_default; // kind 6
    bool library_key;     // the particle library's dictionary knows the key
};

// The settings in registration order.
extern const SettingDefinition kSettings[kSettingCount];

} // namespace vyr_editor
