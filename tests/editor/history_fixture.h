// Shared pieces of the revision-history tests: an editor with an open library and a preview stage.
#pragma once

#include "support/editor/editor_fixture.h"
#include "support/editor/effect_builder.h"

namespace test_kit {

// An editor with an open library whose records and libraries are given back at the end.
class HistoryTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        AllowLibraries();
        library = vyr_CreateLibrary();
        editor->document.library = library;
    }
    void TearDown() override {
        if (editor->preview.preview_stage) vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        vyr_editor::ReleaseLibraryUserData(editor.get());
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        EditorTest::TearDown();
    }
    // A preview stage of the editor, counted out of the blocks the test must give back.
    vyr_stage_s* MakePreviewStage() {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 4000;
        info.max_effects = 4;
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr_FreeStage(vyr_CreateStage(info)); // the context's list of stages grows once
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
        editor->preview.preview_stage = vyr_CreateStage(info);
        return editor->preview.preview_stage;
    }
    // Fills the tables the context makes once on first use and keeps (the data-type dictionary, the
    // graph index table, the compute-node lookups), counted out of the blocks the test must give back.
    void FillContextTables() {
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr__context_dictionary();
        if (vyrCurrentContext->graph_indexes.size() == 0) vyr__initialise_graph_indexes();
        vyr__update_library_compute_nodes();
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
    }
    vyr_library_s* library = nullptr;
};

} // namespace test_kit
