// Opens arbitrary bytes as a library package through the editor's own open (the path checked, the
// library and its shape files read into objects of their own, then swapped in) and checks that:
// - a refused input leaves the open library as it was and is told in words;
// - an opened library keeps a copy of every shape file it read, under the key the library has;
// - the opened library, written again by the editor, reads back without an error.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/composition.h"
#include "editor.h"

static std::string g_path;

// A folder of its own for the input file, made once.
static const std::string& input_path() {
    if (g_path.empty()) {
        char folder[] = "/tmp/vyr_fuzz_open_XXXXXX";
        if (!mkdtemp(folder)) abort();
        g_path = std::string(folder) + "/input.vyr";
    }
    return g_path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vyr_editor::Editor* editor = nullptr;
    if (!editor) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        editor = new vyr_editor::Editor();
        editor->app.main_thread_id = pthread_self();
        editor->app.base_folder = "/tmp/";
    }
    FILE* file = fopen(input_path().c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) abort();

    vyr_editor::Document* document = &editor->document;
    editor->jobs.file_op_result = vyr_editor::vyrFileResult_Done;
    editor->ui.error_message.clear();
    const int32_t result = vyr_editor::LoadEffectLibraryFromFile(LibraryFilesContextOf(editor), input_path().c_str(), false);
    if (result != vyr_editor::vyrFileResult_Done) {
        if (document->library || editor->load_staging.loaded_library || editor->shapes.library_shapes.size()) abort();
        if (editor->ui.error_message.empty()) abort();
    } else {
        vyr_library_s* library = document->library;
        if (!library || editor->load_staging.loaded_library || editor->load_staging.loaded_shapes.size()) abort();
        for (const vyr_editor::ParticleShape& shape : editor->shapes.library_shapes.data)
            if (library->particle_shapes.GetIndex(shape.key) == VYR_NONE || shape.file_bytes.size == 0) abort();
        vyr_editor::SettleSpriteSheetSettings(library);
        const vyr_editor::LibrarySaveSources sources = vyr_editor::GatherSaveSources(editor->shapes, editor->document.default_shape_key);
        const vyr_library_save_info_s info = vyr_editor::SaveInfo(sources, false);
        vyr_stream_s* image = vyr_BuildEffectLibraryPackage(library, &info);
        if (image) {
            vyr_library_s* reread = vyr_LoadEffectLibraryFromMemory(image->data, (uint32_t)image->size, nullptr, nullptr, nullptr);
            const uint32_t errors = vyr_GetLibraryErrorStatus(reread) & ~(VYR_LOAD_SHAPE_NOT_SUPPLIED | VYR_LOAD_SHAPES_CHANGED);
            vyr_FreeLibrary(reread);
            vyr__free_stream(image);
            if (errors) abort();
        }
    }
    vyr_editor::ReleaseDocument(document, &editor->load_staging);
    vyr_editor::ClearShapes(&editor->shapes.library_shapes, nullptr);
    vyr_editor::ReleaseNotifications(&editor->notifications);
    return 0;
}
