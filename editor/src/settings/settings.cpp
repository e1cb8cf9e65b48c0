// The settings file "config.cfg": registering the settings with their defaults, typing their keys,
// reading the file over the defaults, correcting values the editor cannot run with, and writing it
// back safely (the particle library's data file does the reading and the safe save).
#include "settings/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/update_rate.h"
#include "settings/preview_modes.h"

namespace vyr_editor {

#define TEXT(key) {key, vyr_data_type_text, 0.0f, 0, 0, false}
#define INT(key, value) {key, vyr_data_type_int, 0.0f, value, 0, false}
#define FLOAT(key, value) {key, vyr_data_type_float, value, 0, 0, false}
#define BOOL(key, value) {key, vyr_data_type_bool, 0.0f, value, 0, false}
#define COLOR(key, value) {key, vyr_data_type_color, 0.0f, 0, value, false}
#define LIBRARY_FLOAT(key, value) {key, vyr_data_type_float, value, 0, 0, true}
#define LIBRARY_BOOL(key, value) {key, vyr_data_type_bool, 0.0f, value, 0, true}

const SettingDefinition kSettings[kSettingCount] = {
    BOOL("only_play_selected_emitter", 0),
    BOOL("load_examples", 1),
    BOOL("load_last_file", 1),
    TEXT("load_last_file_path"), // the base folder followed by kDefaultLibraryFile
    TEXT("recent1"),
    TEXT("recent2"),
    TEXT("recent3"),
    TEXT("recent4"),
    TEXT("last_export_zip_path"),
    TEXT("last_export_vyr_path"),
    FLOAT("background_color_red", 0.094f),
    FLOAT("background_color_green", 0.11f),
    FLOAT("background_color_blue", 0.12f),
    FLOAT("background_image_tint_red", 1.0f),
    FLOAT("background_image_tint_green", 1.0f),
    FLOAT("background_image_tint_blue", 1.0f),
    BOOL("use_checker_background", 1),
    FLOAT("preview_zoom", 1.0f),
    INT("preview_texture_scale", 1),
    FLOAT("updates_per_second", 60.0f),
    INT("update_mode", kDefaultUpdateMode),
    TEXT("background_image"),
    BOOL("use_background_image", 0),
    FLOAT("background_image_scale_x", 1.0f),
    FLOAT("background_image_scale_y", 1.0f),
    FLOAT("background_image_offset_x", 0.0f),
    FLOAT("background_image_offset_y", 0.0f),
    INT("autoplay_effect", -1),
    BOOL("sync_refresh_rate", 1),
    BOOL("window_maximised", 1),
    INT("window_width", 1920),
    INT("window_height", 1080),
    INT("window_x", 0),
    INT("window_y", 0),
    BOOL("show_emitter_positions", 1),
    FLOAT("dpi_factor", 1.0f),
    INT("graph_lookup_mode", 1),
    BOOL("show_tool_tips", 1),
    BOOL("preview_trail_mode", 0),
    TEXT("autorecovery_file"),
    BOOL("try_autorecover", 0),
    TEXT("autorecovery_library"),          // the library "autorecovery_file" stands for; empty for a library never saved
    INT("autorecovery_interval_seconds", 120),
    TEXT("last_crash_report_seen"),
    LIBRARY_BOOL("animation_magenta_mask", 1),
    LIBRARY_BOOL("animation_magenta_mask_always", 0),
    LIBRARY_FLOAT("camera_position_x", 0.0f),
    LIBRARY_FLOAT("camera_position_y", 3.5f),
    LIBRARY_FLOAT("camera_position_z", 7.5f),
    LIBRARY_FLOAT("camera_pitch", -30.0f),
    LIBRARY_FLOAT("camera_yaw", -90.0f),
    LIBRARY_FLOAT("camera_fov", 60.0f),
    LIBRARY_FLOAT("camera_floor_height", -5.0f),
    LIBRARY_BOOL("camera_isometric", 0),
    LIBRARY_FLOAT("camera_isometric_scale", 5.0f),
    LIBRARY_FLOAT("camera_free_speed", 5.0f),
    LIBRARY_FLOAT("camera_ray_offset", 6.0f),
    FLOAT("camera_mouse_sensitivity", 0.05f),
    BOOL("draw_outlines", 0),
    BOOL("first_run", 1),
    INT("max_threads", 0),
    BOOL("use_texture_filtering", 1),
    BOOL("new_library_saves_as_folder", 0),
    INT("sprite_data_tab_use_compute", 1),
    BOOL("show_help_window", 1),
    BOOL("show_about_at_start", 1),
    LIBRARY_BOOL("resimulate_on_edit", 0),
    BOOL("confirm_shape_conversion", 1),
    BOOL("supercompress_block_shapes", 1),
    FLOAT("path_node_scale", 1.0f),
    COLOR("path_node_color", kDefaultPathColor),
    FLOAT("path_line_size", 3.0f),
    COLOR("path_line_color", kDefaultPathColor),
};

bool IsEditorSettingKey(const char* key) {
    if (!key) return false;
    for (const SettingDefinition& setting : kSettings) {
        if (!setting.library_key && strcmp(key, setting.key) == 0) return true;
    }
    return false;
}

#undef TEXT
#undef INT
#undef FLOAT
#undef BOOL
#undef COLOR
#undef LIBRARY_FLOAT
#undef LIBRARY_BOOL

static vyr_rgba8_s unpack_color(uint32_t packed) {
    vyr_rgba8_s color;
    color.r = (uint8_t)(packed & 0xFF);
    color.g = (uint8_t)((packed >> 8) & 0xFF);
    color.b = (uint8_t)((packed >> 16) & 0xFF);
    color.a = (uint8_t)(packed >> 24);
    return color;
}

static void set_default(Settings* settings, const std::string& base_folder, const SettingDefinition& setting) {
    vyr_storage_map_t<vyr_data_entry_s>* config = &settings->config;
    switch (setting.kind) {
    case vyr_data_type_text:
        if (strcmp(setting.key, "load_last_file_path") == 0) {
            std::string path = base_folder + kDefaultLibraryFile;
            vyr_AddDataText(config, setting.key, path.c_str());
        } else {
            vyr_AddDataText(config, setting.key, "");
        }
        break;
    case vyr_data_type_int: vyr_AddDataInt(config, setting.key, setting.int_default); break;
    case vyr_data_type_float: vyr_AddDataFloat(config, setting.key, setting.float_default); break;
    case vyr_data_type_bool: vyr_AddDataBool(config, setting.key, setting.int_default != 0); break;
    case vyr_data_type_color: vyr_AddDataColor(config, setting.key, unpack_color(setting.color_default)); break;
    default: break;
    }
}

void InitConfig(Settings* settings, const std::string& base_folder) {
    for (const SettingDefinition& setting : kSettings) set_default(settings, base_folder, setting);
}

void AddCustomDataTypes(Settings* settings) {
    for (const SettingDefinition& setting : kSettings) {
        if (!setting.library_key) settings->data_types.kinds.Insert(setting.key, setting.kind);
    }
}

// ---- Correcting unsafe values ----------------------------------------------------------------------
// A settings file is the user's to edit: a value that would stop the editor (a zero update rate
// hangs the fixed-step loop, a zero window size divides by zero, a zero interface scale trips the
// GUI) is brought back to the default or into the range the interface itself allows.

static const SettingDefinition* find_setting(const char* key) {
    for (const SettingDefinition& setting : kSettings) {
        if (strcmp(setting.key, key) == 0) return &setting;
    }
    return nullptr;
}

static const vyr_data_entry_s* entry_of(const Settings& settings, const char* key) {
    // A lookup by name only writes the map's hashing scratch, never a setting.
    uint32_t index = const_cast<vyr_storage_map_t<vyr_data_entry_s>&>(settings.config).GetIndex(key);
    return index == VYR_NONE ? nullptr : &settings.config.data[index];
}

// A float setting outside [low, high]: non-finite or at most `reset_at_or_below` gives the default,
// anything else is clamped.
static void correct_float(Settings* settings, const char* key, float reset_at_or_below, float low, float high) {
    const vyr_data_entry_s* entry = entry_of(*settings, key);
    const SettingDefinition* setting = find_setting(key);
    if (!entry || !setting || entry->kind != vyr_data_type_float) return;
    float value = entry->float_value;
    if (!isfinite(value) || value <= reset_at_or_below) value = setting->float_default;
    if (value < low) value = low;
    if (value > high) value = high;
    if (value != entry->float_value) vyr_AddDataFloat(&settings->config, key, value);
}

// An integer setting below `low` or above `high` gives the default (reset) or is clamped.
static void correct_int(Settings* settings, const char* key, int32_t low, int32_t high, bool reset) {
    const vyr_data_entry_s* entry = entry_of(*settings, key);
    const SettingDefinition* setting = find_setting(key);
    if (!entry || !setting || entry->kind != vyr_data_type_int) return;
    int32_t value = entry->signed_value;
    if (value < low) value = reset ? setting->int_default : low;
    if (value > high) value = reset ? setting->int_default : high;
    if (value != entry->signed_value) vyr_AddDataInt(&settings->config, key, value);
}

// Limits of the settings that the editor divides by, loops on or sizes windows and images from.
constexpr float kMinDpiFactor = 0.25f;
constexpr float kMaxDpiFactor = 4.0f;
constexpr float kMaxPreviewZoom = 100.0f;
constexpr int32_t kMaxWindowSize = 16384;
constexpr int32_t kMaxRecoveryIntervalSeconds = 86400; // a day between recovery saves

void SanitiseConfig(Settings* settings) {
    // Any float that is not a number or infinite goes back to its default.
    for (const SettingDefinition& setting : kSettings) {
        if (setting.kind != vyr_data_type_float) continue;
        const vyr_data_entry_s* entry = entry_of(*settings, setting.key);
        if (entry && entry->kind == vyr_data_type_float && !isfinite(entry->float_value))
            vyr_AddDataFloat(&settings->config, setting.key, setting.float_default);
    }
    correct_float(settings, "updates_per_second", 0.0f, kMinUpdatesPerSecond, kMaxUpdatesPerSecond);
    correct_float(settings, "dpi_factor", 0.0f, kMinDpiFactor, kMaxDpiFactor);
    correct_float(settings, "preview_zoom", 0.0f, 0.0f, kMaxPreviewZoom);
    correct_float(settings, "path_node_scale", -INFINITY, 0.0f, kMaxPathNodeScale);
    correct_float(settings, "path_line_size", -INFINITY, 0.0f, kMaxPathLineSize);
    correct_int(settings, "window_width", 1, kMaxWindowSize, true);
    correct_int(settings, "window_height", 1, kMaxWindowSize, true);
    correct_int(settings, "window_x", -kMaxWindowSize, kMaxWindowSize, false);
    correct_int(settings, "window_y", -kMaxWindowSize, kMaxWindowSize, false);
    correct_int(settings, "update_mode", UpdateMode_RealTime, UpdateMode_Count - 1, true);
    correct_int(settings, "sprite_data_tab_use_compute", 0, 1, true);
    correct_int(settings, "autorecovery_interval_seconds", 1, kMaxRecoveryIntervalSeconds, false);
    // The preview renders at a scale of 1, 2 or 4 only.
    const vyr_data_entry_s* scale = entry_of(*settings, "preview_texture_scale");
    if (scale && scale->kind == vyr_data_type_int && scale->signed_value != 1 && scale->signed_value != 2 &&
        scale->signed_value != 4)
        vyr_AddDataInt(&settings->config, "preview_texture_scale", 1);
}

// ---- Reading the file -------------------------------------------------------------------------------
// The file is read line by line: a line that could not be read (see ConfigRead) is left out, the
// rest go to the particle library's reader whole, so every good line's value is kept.

enum LineVerdict { Line_Read, Line_Skipped, Line_Unreadable };

static bool is_key_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A whole decimal integer within [low, high] (a sign allowed where the range has room for it).
static bool is_whole_integer(const char* text, size_t length, int64_t low, int64_t high) {
    size_t at = 0;
    bool negative = false;
    if (at < length && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    const int64_t limit = negative ? -low : high; // the largest magnitude allowed
    if (at == length || limit < 0) return false;
    int64_t value = 0;
    for (; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + (text[at] - '0');
        if (value > limit) return false;
    }
    return true;
}

// A decimal number as printf writes one ("%f", or with an exponent), whole.
static bool is_whole_decimal(const char* text, size_t length) {
    size_t at = 0, digits = 0;
    if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) ++digits;
    if (at < length && text[at] == '.')
        for (++at; at < length && text[at] >= '0' && text[at] <= '9'; ++at) ++digits;
    if (digits == 0) return false;
    if (at < length && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
        size_t exponent = 0;
        for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) ++exponent;
        if (exponent == 0) return false;
    }
    return at == length;
}

static LineVerdict judge_line(Settings* settings, const char* line, size_t length) {
    if (length && line[length - 1] == '\r') --length; // "\r\n" ends a line like "\n"
    if (length == 0) return Line_Skipped;
    if (length > VYR_DATA_LINE_CHARACTERS || memchr(line, 0, length)) return Line_Unreadable;
    const char* equals = (const char*)memchr(line, '=', length);
    if (!equals || equals == line || equals - line > VYR_DATA_KEY_CHARACTERS) return Line_Unreadable;
    const size_t key_length = (size_t)(equals - line);
    for (size_t i = 0; i < key_length; ++i)
        if (!is_key_character(line[i])) return Line_Unreadable;
    vyr_data_type kind;
    if (!vyr_GetDataType(&settings->data_types, line, key_length, &kind)) return Line_Skipped; // another version's key
    const char* value = equals + 1;
    const size_t value_length = length - key_length - 1;
    if (value_length == 0) return Line_Skipped;
    switch (kind) {
    // A text is taken as it stands (a path may hold any byte but NUL); one holding a further "=" is
    // one the format skips.
    case vyr_data_type_text: return memchr(value, '=', value_length) ? Line_Skipped : Line_Read;
    case vyr_data_type_int:
    case vyr_data_type_bool: return is_whole_integer(value, value_length, INT32_MIN, INT32_MAX) ? Line_Read : Line_Unreadable;
    case vyr_data_type_color: return is_whole_integer(value, value_length, 0, UINT32_MAX) ? Line_Read : Line_Unreadable;
    case vyr_data_type_float: return is_whole_decimal(value, value_length) ? Line_Read : Line_Unreadable;
    default: return Line_Skipped; // kinds a settings file does not carry
    }
}

// What a read line gave that the notice names: a recent file, the recovery file.
static void count_kept(const char* line, size_t length, ConfigRead* read) {
    static const char* const kRecentKeys[] = {"recent1=", "recent2=", "recent3=", "recent4="};
    for (const char* key : kRecentKeys)
        if (length > strlen(key) && strncmp(line, key, strlen(key)) == 0) read->recent_files++;
    const char* recovery = "autorecovery_file=";
    if (length > strlen(recovery) && strncmp(line, recovery, strlen(recovery)) == 0) read->recovery_file = true;
}

ConfigRead ReadConfigText(Settings* settings, const char* text, size_t length) {
    ConfigRead read;
    std::string good;
    size_t at = 0;
    while (text && at < length) {
        const char* line_feed = (const char*)memchr(text + at, '\n', length - at);
        const size_t line_length = line_feed ? (size_t)(line_feed - (text + at)) : length - at;
        read.lines++;
        const LineVerdict verdict = judge_line(settings, text + at, line_length);
        if (verdict == Line_Unreadable) {
            if (read.unreadable++ == 0) read.first_unreadable = read.lines;
        } else if (verdict == Line_Read) {
            good.append(text + at, line_length);
            good.push_back('\n');
            read.applied++;
            count_kept(text + at, line_length, &read);
        }
        at += line_length + 1;
    }
    vyr_ParseDataText(&settings->data_types, &settings->config, good.data(), good.size());
    SanitiseConfig(settings);
    return read;
}

// What is in use in place of a damaged settings file, in the notice's words.
static std::string describe_read(const ConfigRead& read) {
    char text[512];
    snprintf(text, sizeof(text),
             "the %u settings read from its good lines (%u recent file%s%s) and the defaults of the settings on its %u "
             "unreadable line%s (the first is line %u)",
             read.applied, read.recent_files, read.recent_files == 1 ? "" : "s", read.recovery_file ? " and the recovery file" : "",
             read.unreadable, read.unreadable == 1 ? "" : "s", read.first_unreadable);
    return text;
}

bool LoadConfig(Settings* settings) {
    const int descriptor = open(settings->config_file_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        SanitiseConfig(settings);
        return false;
    }
    struct stat status = {};
    std::string bytes;
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    bool failed = false; // a read error: what came before it is read, the rest counts as cut off
    char block[64 * 1024];
    while (regular && bytes.size() <= kMaxSettingsFileBytes) {
        const ssize_t got = read(descriptor, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        failed = got < 0;
        if (got <= 0) break;
        bytes.append(block, (size_t)got);
    }
    close(descriptor);
    if (!regular) { // a folder or a device is no settings file: nothing is read from it or done to it
        SanitiseConfig(settings);
        return false;
    }
    // The editor ends every line it writes with a line feed: a last line without one was cut short
    // (as is a file past the size read, or one whose reading failed), and is not read.
    size_t whole = std::min<size_t>(bytes.size(), kMaxSettingsFileBytes);
    while (whole > 0 && bytes[whole - 1] != '\n') --whole;
    ConfigRead read = ReadConfigText(settings, bytes.data(), whole);
    if (whole < bytes.size() || failed) {
        read.lines++;
        if (read.unreadable++ == 0) read.first_unreadable = read.lines;
    }
    if (read.unreadable > 0) {
        const DamagedFile& damaged = NoteDamagedFile(&settings->damaged_files, settings->config_file_path, kUnreadableWhole, describe_read(read));
        settings->keep_file_unwritten = damaged.kept_as.empty();
    }
    return true;
}

bool SaveConfig(Settings* settings) {
    if (settings->keep_file_unwritten) return false;
    return vyr_SaveDataFile(&settings->config, settings->config_file_path.c_str());
}

void ReleaseSettings(Settings* settings) {
    settings->config.free();
    settings->data_types.kinds.free();
    settings->data_types.initialised = 0;
}

// ---- Reading one setting -----------------------------------------------------------------------
// Every key is registered before anything reads it; a key missing all the same (a caller's typo, a
// map not yet registered) reads as its registered default, never out of bounds.

int32_t SettingInt(const Settings& settings, const char* key) {
    const vyr_data_entry_s* entry = entry_of(settings, key);
    if (entry) return entry->signed_value;
    const SettingDefinition* setting = find_setting(key);
    return setting ? setting->int_default : 0;
}

bool SettingBool(const Settings& settings, const char* key) {
    const vyr_data_entry_s* entry = entry_of(settings, key);
    if (entry) return entry->kind == vyr_data_type_bool ? entry->flag_value : entry->signed_value != 0;
    const SettingDefinition* setting = find_setting(key);
    return setting && setting->int_default != 0;
}

float SettingFloat(const Settings& settings, const char* key) {
    const vyr_data_entry_s* entry = entry_of(settings, key);
    if (entry) return entry->float_value;
    const SettingDefinition* setting = find_setting(key);
    return setting ? setting->float_default : 0.0f;
}

const char* SettingText(const Settings& settings, const char* key) {
    const vyr_data_entry_s* entry = entry_of(settings, key);
    return entry ? entry->text_value.c_str() : "";
}

} // namespace vyr_editor
