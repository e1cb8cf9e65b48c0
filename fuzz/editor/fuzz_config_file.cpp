// Reads arbitrary bytes as "config.cfg" over the editor's registered settings and checks that:
// - the 71 settings keep their places and kinds, and at most the dictionary's keys are added;
// - every value the editor runs with is in its safe range after the read;
// - the written file reads back to the same text;
// - no block is left behind.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "editor.h"
#include "settings/settings.h"

static std::string written_text(vyr_storage_map_t<vyr_data_entry_s>* config) {
    vyr_stream_s stream = {};
    if (!vyr__write_data_text(config, &stream)) abort();
    std::string text = stream.data ? std::string(stream.data, (size_t)stream.size - 1) : std::string();
    stream.Free();
    return text;
}

static float float_of(vyr_editor::Editor* editor, const char* key) {
    return editor->config.data[editor->config.GetIndex(key)].float_value;
}

static int32_t int_of(vyr_editor::Editor* editor, const char* key) {
    return editor->config.data[editor->config.GetIndex(key)].signed_value;
}

// An editor whose dictionary is typed once; each input starts from freshly registered settings.
static vyr_editor::Editor* registered_editor(int which) {
    static vyr_editor::Editor* editors[2];
    if (!editors[which]) {
        editors[which] = new vyr_editor::Editor();
        vyr__initialise_dictionary(&editors[which]->data_types);
        editors[which]->AddCustomDataTypes();
    }
    vyr_editor::Editor* editor = editors[which];
    editor->config.free();
    editor->InitConfig();
    return editor;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        ready = true;
    }
    vyr_editor::Editor* editor = registered_editor(0);
    vyr_editor::Editor* reread = registered_editor(1);
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    editor->ReadConfigText((const char*)data, size);

    if (editor->config.size() < vyr_editor::kSettingCount) abort();
    for (uint32_t i = 0; i < vyr_editor::kSettingCount; ++i) {
        const vyr_data_entry_s& entry = editor->config.data[i];
        if (strcmp(entry.key.c_str(), vyr_editor::kSettings[i].key) != 0) abort();
        if (entry.kind != vyr_editor::kSettings[i].kind) abort();
        if (entry.kind == vyr_data_type_float && !isfinite(entry.float_value)) abort();
    }
    float rate = float_of(editor, "updates_per_second");
    float dpi = float_of(editor, "dpi_factor");
    if (!(rate >= 1.0f && rate <= 1000.0f) || !(dpi >= 0.25f && dpi <= 4.0f)) abort();
    if (int_of(editor, "window_width") < 1 || int_of(editor, "window_height") < 1) abort();
    int32_t scale = int_of(editor, "preview_texture_scale");
    if (scale != 1 && scale != 2 && scale != 4) abort();

    // The written file reads back over fresh defaults to the same text.
    std::string first = written_text(&editor->config);
    reread->ReadConfigText(first.data(), first.size());
    if (written_text(&reread->config) != first) abort();

    // Reading never leaves a block behind beyond the settings and the kept library keys.
    editor->config.free();
    reread->config.free();
    editor->InitConfig();
    reread->InitConfig();
    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
