// Shared pieces of the editor's tests: an editor on the heap inside a fresh particle-library
// context, and a temporary folder removed afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor.h"

namespace editor_test {

// A temporary folder of its own, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vyr_editor_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Every test runs with a fresh editor inside a fresh library context; the editor's memory is
// released at the end and the library must then hold no block of it.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
        blocks_before = vyrGetAllocator()->blocks_in_use;
        editor = std::make_unique<vyr_editor::Editor>();
    }
    void TearDown() override {
        vyr_editor::vyr_CleanupEditorMemory(editor.get());
        EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before) << "the editor left a block behind";
        editor.reset();
        vyr__release_context_memory(false);
    }
    // Lets a test create libraries: the context's list of libraries grows once and keeps that
    // memory, so the count of blocks the editor must give back is taken after that growth.
    void AllowLibraries() {
        vyr_FreeLibrary(vyr_CreateLibrary());
        blocks_before = vyrGetAllocator()->blocks_in_use;
    }
    // Registers the settings and types their keys, as start-up does.
    void RegisterSettings() {
        InitConfig(&editor->settings, editor->app.base_folder);
        vyr__initialise_dictionary(&editor->settings.data_types);
        AddCustomDataTypes(&editor->settings);
    }
    std::unique_ptr<vyr_editor::Editor> editor;
    int32_t blocks_before = 0;
};

} // namespace editor_test
