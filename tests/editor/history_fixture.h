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
        vyr_editor::ReleaseLibraryUserData(EditContextOf(editor));
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        Base::TearDown();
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
    // Numbers the library's descriptors and gives each its record, then makes the preview stage,
    // the context's tables and every effect's first revision, as opening a library does.
    void SettleLibrary() {
        vyr_editor::Editor* editor = this->editor.get();
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        vyr_editor::ReIndexRootParent(&editor->history, library);
        vyr_editor::SetGraphTypeToIndexes(&editor->graph_tables);
        this->MakePreviewStage();
        FillContextTables();
        vyr_editor::CreateInitialCommits(vyr_editor::EditContextOf(editor), library);
    }
    // Selects a node as the library tree does.
    void Select(vyr_effect_descriptor_s* d) {
        vyr_editor::Editor* editor = this->editor.get();
        if (d->type == vyr_type_effect) {
            ASSERT_TRUE(vyr_editor::SetCurrentEffect(EditContextOf(editor), d));
            editor->selection.selected_tree_node = d;
        } else if (d->type == vyr_type_folder) {
            vyr_editor::UnSetCurrentEffect(EditContextOf(editor));
            editor->selection.selected_tree_node = d;
        } else {
            vyr_editor::SetCurrentEmitter(EditContextOf(editor), d, d->parent);
        }
        vyr_editor::DrainEditQueue(PreviewListenerContextOf(editor)); // the frame's end shows the new selection in the preview
    }
    vyr_library_s* library = nullptr;
};

using HistoryTest = HistoryTestOn<EditorTest>;

// An editor with a settled library of one effect, "Fire" (two particle emitters, a ribbon emitter and
// a sub-effect: RichEffect), the curve editor's slots built as start-up builds them, and the effect's
// first emitter selected, the frame ended.
class EditorEmitterTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        SettleLibrary();
        vyr_editor::SetupGraphs(&editor->curves.graph_slots);
        Select(emitter);
    }
    // How many revisions the effect has.
    uint32_t Revisions() { return vyr_editor::GetEmitterData(&editor->history, effect)->revisions.size; }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

} // namespace test_kit
