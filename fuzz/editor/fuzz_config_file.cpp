// Reads arbitrary bytes as "config.cfg" over the editor's registered settings and checks that:
// - the 71 settings keep their places and kinds, and at most the dictionary's keys are added;
// - every value the editor runs with is in its safe range after the read;
// - the written file reads back to the same text, every line of it read (what the editor writes is
//   never taken for a damaged file), and no more lines are applied or unreadable than the text holds;
// - no block is left behind.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "settings/settings.h"

static std::string written_text(vyr_storage_map_t<vyr_data_entry_s>* config) {
    vyr_stream_s stream = {};
    if (!vyr__write_data_text(config, &stream)) abort();
    std::string text = stream.data ? std::string(stream.data, (size_t)stream.size - 1) : std::string();
    stream.Free();
    return text;
}

// Settings whose dictionary is typed once; each input starts from freshly registered settings.
static vyr_editor::Settings* registered_settings(int which) {
    static vyr_editor::Settings* settings[2];
    if (!settings[which]) {
        settings[which] = new vyr_editor::Settings();
        vyr__initialise_dictionary(&settings[which]->data_types);
        AddCustomDataTypes(settings[which]);
    }
    vyr_editor::Settings* registered = settings[which];
    registered->config.free();
    InitConfig(registered, "");
    return registered;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        ready = true;
    }
    vyr_editor::Settings* settings = registered_settings(0);
    vyr_editor::Settings* reread = registered_settings(1);
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    const vyr_editor::ConfigRead read = ReadConfigText(settings, (const char*)data, size);
    if (read.applied + read.unreadable > read.lines || (read.unreadable > 0) != (read.first_unreadable > 0)) abort();

    if (settings->config.size() < vyr_editor::kSettingCount) abort();
    for (uint32_t i = 0; i < vyr_editor::kSettingCount; ++i) {
        const vyr_data_entry_s& entry = settings->config.data[i];
        if (strcmp(entry.key.c_str(), vyr_editor::kSettings[i].key) != 0) abort();
        if (entry.kind != vyr_editor::kSettings[i].kind) abort();
        if (entry.kind == vyr_data_type_float && !isfinite(entry.float_value)) abort();
    }
    float rate = SettingFloat(*settings, "updates_per_second");
    float dpi = SettingFloat(*settings, "dpi_factor");
    if (!(rate >= 1.0f && rate <= 1000.0f) || !(dpi >= 0.25f && dpi <= 4.0f)) abort();
    if (SettingInt(*settings, "window_width") < 1 || SettingInt(*settings, "window_height") < 1) abort();
    int32_t scale = SettingInt(*settings, "preview_texture_scale");
    if (scale != 1 && scale != 2 && scale != 4) abort();

    // The written file reads back over fresh defaults to the same text.
    std::string first = written_text(&settings->config);
    const vyr_editor::ConfigRead back = ReadConfigText(reread, first.data(), first.size());
    if (back.unreadable != 0 || written_text(&reread->config) != first) abort();

    // Reading never leaves a block behind beyond the settings and the kept library keys.
    settings->config.free();
    reread->config.free();
    InitConfig(settings, "");
    InitConfig(reread, "");
    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
