// Shared pieces of the revision-history tests: an editor with an open library and a preview stage,
// on the plain editor test or on the GUI test driver's.
#pragma once

#include "support/editor/editor_fixture.h"
#include "support/editor/effect_builder.h"

namespace test_kit {

// An editor with an open library whose records and libraries are given back at the end.
template <typename Base>
class HistoryTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        this->AllowLibraries();
        library = vyr_CreateLibrary();
        this->editor->document.library = library;
    }
    void TearDown() override {
        vyr_editor::Editor* editor = this->editor.get();
        if (editor->preview.preview_stage) vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        vyr_editor::ReleaseLibraryUserData(editor);
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        Base::TearDown();
    }
    // A preview stage of the editor, counted out of the blocks the test must give back.
    vyr_stage_s* MakePreviewStage() {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 4000;
        info.max_effects = 4;
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr_FreeStage(vyr_CreateStage(info)); // the context's list of stages grows once
        this->blocks_before += vyrGetAllocator()->blocks_in_use - before;
        this->editor->preview.preview_stage = vyr_CreateStage(info);
        return this->editor->preview.preview_stage;
    }
    // Fills the tables the context makes once on first use and keeps (the data-type dictionary, the
    // graph index table, the compute-node lookups), counted out of the blocks the test must give back.
    void FillContextTables() {
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr__context_dictionary();
        if (vyrCurrentContext->graph_indexes.size() == 0) vyr__initialise_graph_indexes();
        vyr__update_library_compute_nodes();
        this->blocks_before += vyrGetAllocator()->blocks_in_use - before;
    }
    vyr_library_s* library = nullptr;
};

using HistoryTest = HistoryTestOn<EditorTest>;

} // namespace test_kit
