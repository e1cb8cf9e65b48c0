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
    // Lets the door write property values by their text: the context's data dictionary, which start-up
    // builds, is built once and keeps that memory, so the count is taken after it.
    void AllowPropertyText() {
        vyr_GetDataDictionary();
        blocks_before = vyrGetAllocator()->blocks_in_use;
    }
    // Registers the settings and types their keys, as start-up does.
    void RegisterSettings() {
        InitConfig(&editor->settings, editor->app.base_folder);
        vyr__initialise_dictionary(&editor->settings.data_types);
        AddCustomDataTypes(&editor->settings);
    }
    // The editor's preview stage (4,000 particles, 4 effects). The context's list of stages (and,
    // with `with_manager`, of animation managers) grows once and keeps that memory, so it is counted
    // out of the blocks the test must give back.
    vyr_stage_s* MakePreviewStage(bool with_manager = false) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 4000;
        info.max_effects = 4;
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr_FreeStage(vyr_CreateStage(info));
        if (with_manager) vyr_FreeAnimationManager(vyr_CreateAnimationManager(10, 1000));
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
        editor->preview.preview_stage = vyr_CreateStage(info);
        return editor->preview.preview_stage;
    }
    std::unique_ptr<vyr_editor::Editor> editor;
    int32_t blocks_before = 0;
};

} // namespace test_kit
