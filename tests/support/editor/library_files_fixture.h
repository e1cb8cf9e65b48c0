// The editor test with a library of every section open in the editor (every_tag_library.h), for
// the tests of the editor's library files. The library text is compared through the writer's own
// bytes (written, read back, written again) and every effect through its edit-state hash.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "editor.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/every_tag_library.h"

namespace test_kit {

// Every file of a package or a folder library with its bytes, by path: equal before and after, the
// library was not written over.
inline std::string LibraryFileBytes(const std::string& path) {
    if (!std::filesystem::is_directory(path)) return read_text_file(path);
    std::string all;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) all += entry.path().string() + "\n" + read_text_file(entry.path().string()) + "\n";
    return all;
}

// Loads a small library once, so the context builds what its first load of emitters keeps (key
// tables, graph indexes, shapes) before a test counts its blocks; false when it could not.
inline bool PrimeLibraryContext(const temporary_folder& folder) {
    vyr_library_s* prime = vyr_CreateLibrary();
    AddFullEffect(prime, nullptr, "Prime", 1, true, {});
    vyr__reindex_library(prime);
    vyr__update_library_effect_paths(prime);
    const bool saved = vyr_SaveEffectLibraryPackage(prime, folder.at("prime.vyr").c_str(), nullptr);
    if (saved) vyr_FreeLibrary(vyr_LoadEffectLibrary(folder.at("prime.vyr").c_str(), nullptr, nullptr, nullptr));
    vyr_FreeLibrary(prime);
    return saved;
}

// Frees the context's tables that loads of emitters build, so no later test in the process finds
// them pointing into released memory; the number of blocks they held (not the editor's to give back).
inline int32_t ReleaseLibraryContextTables() {
    const int32_t with_tables = vyrGetAllocator()->blocks_in_use;
    vyr__free_graph_lookups();
    vyr__free_dictionary(&vyrCurrentContext->data_types);
    vyrCurrentContext->graph_indexes.free();
    return with_tables - vyrGetAllocator()->blocks_in_use;
}

// The editor test with a library of every section open in the editor.
class LibraryFilesTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(PrimeLibraryContext(folder));
        blocks_before = vyrGetAllocator()->blocks_in_use;
        editor->app.main_thread_id = pthread_self();
    }
    // The context's tables that loads of emitters build go before the context's memory does.
    void TearDown() override {
        vyr_editor::ReleaseDocument(&editor->document, &editor->load_staging);
        blocks_before -= ReleaseLibraryContextTables();
        EditorTest::TearDown();
    }

    // Runs a save entry as the file modal does, with `queued` as the queued path: the save's sources
    // gathered first, its outcome applied to the library after; the entry's result.
    int32_t RunSaveEntry(vyr_editor::LibrarySaveFn entry, const std::string& queued) {
        const vyr_editor::LibraryFilesContext files = vyr_editor::LibraryFilesContextOf(editor.get());
        editor->jobs.file_op_path = queued;
        vyr_editor::PrepareLibrarySave(files);
        const int32_t result = entry(files);
        vyr_editor::ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        return result;
    }
    // Opens the library at `path` on the main thread, as a test's direct call of the open entry does;
    // the result.
    int32_t OpenOnMainThread(const std::string& path) {
        editor->jobs.file_op_result = vyr_editor::vyrFileResult_Done;
        return vyr_editor::LoadEffectLibraryFromFile(vyr_editor::LibraryFilesContextOf(editor.get()), path.c_str(), false);
    }
    // Opens a library of every section in the editor (every_tag_library.h).
    void OpenEveryTagLibrary(uint32_t effects = 0, uint32_t emitters = 0, size_t shape_size = 4096) {
        test_kit::OpenEveryTagLibrary(editor.get(), effects, emitters, shape_size);
    }
    // The library text the editor writes of `library` with the editor's shapes.
    std::string TextOf(vyr_library_s* library, bool folder_names = false) {
        const vyr_editor::LibrarySaveSources sources = vyr_editor::GatherSaveSources(editor->shapes, editor->document.default_shape_key);
        vyr_stream_s* text = vyr_editor::StreamLibraryData(library, sources, folder_names);
        std::string out = text && text->size ? std::string(text->data, (size_t)text->size - 1) : std::string();
        if (text) vyr__free_stream(text);
        return out;
    }

    // The edit-state hash of every root item of `library` a save writes (hidden ones are not
    // saved), in the library's order. The hash holds the library slots of graphs, paths and
    // property records, which a load numbers afresh: compare libraries that were both loaded.
    static std::vector<uint64_t> EffectHashes(vyr_library_s* library) {
        std::vector<uint64_t> hashes;
        for (uint32_t i = 0; library && i < library->effects.size; i++)
            if (!vyr__is_descriptor_hidden(library->effects.data[i]))
                hashes.push_back(vyr_editor::HashEffectState(library->effects.data[i]));
        return hashes;
    }

    temporary_folder folder;
};

} // namespace test_kit
