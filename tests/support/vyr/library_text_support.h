// Shared pieces of the library text tests: a library fixture with the context's dictionary and
// graph index table filled (as vyr_BeginVyrelight and the loader leave them), line splitting, and
// package images built from a text and shape files.
#pragma once

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "support/vyr/library_fixture.h"
#include "support/vyr/package_image.h"

#include "vyrelight.h"
#include "spawn/icospheres.h"

namespace test_kit {

// Frees a loaded library when the test body ends (before the fixture checks for leaks).
struct Loaded {
    vyr_library_s* library;
    explicit Loaded(vyr_library_s* l) : library(l) {}
    ~Loaded() { vyr_FreeLibrary(library); }
    vyr_library_s* operator->() const { return library; }
    operator vyr_library_s*() const { return library; }
};

// The key a shape's bytes get in the library.
inline uint64_t ShapeKey(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

// The context's tables are the context's own; they are freed before the block count is checked
// (the icosphere sets too, which the first library load builds).
class LibraryTextTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        vyr__initialise_dictionary(&vyrCurrentContext->data_types);
        vyr__initialise_graph_indexes();
        pieces = {};
    }
    void TearDown() override {
        pieces.free();
        vyr__free_graph_lookups();
        vyr__free_dictionary(&vyrCurrentContext->data_types);
        vyrCurrentContext->graph_indexes.free();
        vyr__free_icospheres();
        LibraryTest::TearDown();
    }

    // The pieces of one line split at `delimiter`, as the loader hands them to a reader.
    vyr_line_pieces_t* Split(const char* line, char delimiter = ',') {
        vyr__split_line_pieces(line, strlen(line), &pieces, delimiter, VYR_MAX_LINE_PIECES);
        return &pieces;
    }

    vyr_line_pieces_t pieces;
};

// A shape loader that accepts every shape (its image pointer set to the loader's record) and keeps
// the names and sizes it was handed.
struct ShapeLoads {
    std::vector<std::pair<std::string, int>> calls;
    bool accept = true;
    static void Load(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
        ShapeLoads* loads = (ShapeLoads*)user_data;
        loads->calls.push_back({name, size});
        if (loads->accept) vyr_SetImagePointer(image, loads);
    }
};

inline vyr_library_s* LoadText(const std::string& text, uint32_t file_version = 6, ShapeLoads* loads = nullptr,
                               const std::vector<std::pair<std::string, std::string>>& files = {}) {
    std::string image = PackageImage(text, files, file_version);
    return vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), loads ? ShapeLoads::Load : nullptr, nullptr, loads);
}

// The descriptor at `path` of a loaded library (paths are registered by the loader).
inline vyr_effect_descriptor_s* At(vyr_library_s* library, const char* path) {
    return vyr_GetLibraryDescriptor(library, path);
}

// Graph of list type `type` of a loaded descriptor.
inline vyr_graph_s* GraphOf(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    uint32_t kind = descriptor->type;
    return vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, type));
}

} // namespace test_kit
