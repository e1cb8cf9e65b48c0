// Shared pieces of the editor's tests: an editor on the heap inside a fresh particle-library
// context, and the kit's temporary folder.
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
#include "support/temporary_folder.h"

namespace test_kit {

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

} // namespace test_kit
