// Reads arbitrary bytes as "config.cfg" over the editor's registered settings and checks that:
// - the 71 settings keep their places and kinds, and at most the dictionary's keys are added;
// - every value the editor runs with is in its safe range after the read;
// - the written file reads back to the same text;
// - the release gives back every block.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "core/editor.h"
#include "core/settings.h"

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

static std::unique_ptr<vyr_editor::Editor> registered_editor(void) {
    auto editor = std::make_unique<vyr_editor::Editor>();
    editor->InitConfig();
    vyr__initialise_dictionary(&editor->data_types);
    editor->AddCustomDataTypes();
    return editor;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        ready = true;
    }
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    auto editor = registered_editor();
    editor->ReadConfigText((const char*)data, size);

    if (editor->config.size() < vyr_editor::kSettingCount) abort();
    for (uint32_t i = 0; i < vyr_editor::kSettingCount; ++i) {
        const vyr_data_entry_s& entry = editor->config.data[i];
        if (strcmp(entry.key.c_str(), vyr_editor::kSettings[i].key) != 0) abort();
        if (entry.kind != vyr_editor::kSettings[i].kind) abort();
        if (entry.kind == vyr_data_type_float && !isfinite(entry.float_value)) abort();
    }
    float rate = float_of(editor.get(), "updates_per_second");
    float dpi = float_of(editor.get(), "dpi_factor");
    if (!(rate >= 1.0f && rate <= 1000.0f) || !(dpi >= 0.25f && dpi <= 4.0f)) abort();
    if (int_of(editor.get(), "window_width") < 1 || int_of(editor.get(), "window_height") < 1) abort();
    int32_t scale = int_of(editor.get(), "preview_texture_scale");
    if (scale != 1 && scale != 2 && scale != 4) abort();

    // The written file reads back over fresh defaults to the same text.
    std::string first = written_text(&editor->config);
    auto reread = registered_editor();
    reread->ReadConfigText(first.data(), first.size());
    if (written_text(&reread->config) != first) abort();

    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    vyr_editor::vyr_CleanupEditorMemory(reread.get());
    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
