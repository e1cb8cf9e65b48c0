// The editor's settings: the 73 keys of "config.cfg" with their kinds and defaults, in the order
// they are registered and written, and the record that holds them while the editor runs.
// Settings change in memory and reach the file when the whole map is written (start-up, a good
// recovery save, closing); everything here runs on the main thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "settings/damaged_files.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr uint32_t kSettingCount = 73;         // settings the editor registers
constexpr uint32_t kCustomSettingKeyCount = 59; // of them, keys the particle library's dictionary lacks
constexpr uint32_t kDefaultPathColor = 0xFFFF00FFu; // magenta, red in the low byte
constexpr const char* kDefaultLibraryFile = "Effects.vyr"; // appended to the base folder
constexpr float kMaxPathNodeScale = 1000.0f; // the "Path Node Size" range (Outlines menu and the file's value)
constexpr float kMaxPathLineSize = 20.0f;    // the "Path Line Size" range

// One setting: its key, kind, default and whether the particle library's dictionary already knows it.
struct SettingDefinition {
    const char* key;
    vyr_data_type kind;
    float float_default;    // vyr_data_type_float
    int32_t int_default;    // vyr_data_type_int and vyr_data_type_bool
    uint32_t color_default; // vyr_data_type_color
    bool library_key;     // the particle library's dictionary knows the key
};

// The settings in registration order.
extern const SettingDefinition kSettings[kSettingCount];
// Whether `key` is one of the settings only the editor writes (not a key of the particle library's dictionary).
bool IsEditorSettingKey(const char* key);

constexpr uint64_t kMaxSettingsFileBytes = 16u << 20; // a settings file larger than this is read this far (and counts as damaged)

// What reading a settings text found. A line is read when it is one the editor writes (or one
// the format lets it skip: a blank line, an unknown key, an empty value, a text value holding a
// further "="); it could not be read when it holds a NUL, runs past the longest line, has no key
// before an "=", a key no setting could have (anything but letters, digits and "_"), or a number
// that is not whole and in range for its key's kind. A line that could not be read is not applied:
// its setting keeps what it had. (A file whose last line has no line feed was cut: LoadConfig.)
struct ConfigRead {
    uint32_t lines = 0;            // lines the text held
    uint32_t unreadable = 0;       // of them, lines that could not be read
    uint32_t first_unreadable = 0; // the first of those, counted from 1 (0: none)
    uint32_t applied = 0;          // lines whose values are in use
    uint32_t recent_files = 0;     // of them, recent files ("recent1" to "recent4") that name a file
    bool recovery_file = false;    // the recovery file ("autorecovery_file") was among them
};

// The settings while the editor runs.
struct Settings {
    vyr_storage_map_t<vyr_data_entry_s> config = {}; // every setting, in registration order, then kept library keys
    vyr_data_types_dictionary_s data_types = {};     // the kind of every key the reader accepts
    std::string config_file_path;                    // the settings file; start-up sets "config.cfg"
    std::vector<DamagedFile> damaged_files;          // a settings file read with lines it could not read, kept aside; the window says so once
    bool keep_file_unwritten = false;                // a damaged file that could not be kept aside is never written over
};

// Sets every setting to its default, registering it on an empty map; other keys stay. The last
// library's default path is `base_folder` followed by "Effects.vyr".
void InitConfig(Settings* settings, const std::string& base_folder);
// Teaches the data-type dictionary the kinds of the editor's own settings keys (after the particle
// library's dictionary is initialised in it).
void AddCustomDataTypes(Settings* settings);
// Reads config_file_path over the settings and corrects unsafe values; false when it cannot be
// read at all. A file with lines that could not be read keeps the values of the lines that could;
// it is kept aside (damaged_files.h) before anything is written in its place, and noted in
// damaged_files with what was read from it.
bool LoadConfig(Settings* settings);
// Reads settings text (the file's bytes) over the settings, line by line, and corrects unsafe
// values; what it read and what it could not.
ConfigRead ReadConfigText(Settings* settings, const char* text, size_t length);
// Brings every numeric setting that the editor could not run with back into its safe range.
void SanitiseConfig(Settings* settings);
// Writes every setting to config_file_path safely; false (old file intact) on failure, or when
// the file there is a damaged one that could not be kept aside.
bool SaveConfig(Settings* settings);
// Gives back the memory of the map and the dictionary.
void ReleaseSettings(Settings* settings);

// A setting's value by key, read through its kind; a key not in the map reads as its default.
int32_t SettingInt(const Settings& settings, const char* key);
bool SettingBool(const Settings& settings, const char* key);
float SettingFloat(const Settings& settings, const char* key);
const char* SettingText(const Settings& settings, const char* key);

} // namespace vyr_editor
