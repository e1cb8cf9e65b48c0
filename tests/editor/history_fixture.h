// Shared pieces of the revision-history tests: an editor with an open library and a preview stage,
// on the plain editor test or on the GUI test driver's.
#pragma once

#include "support/editor/editor_fixture.h"
#include "support/editor/effect_builder.h"

namespace test_kit {

// An edit of `d` handing the door the first node of `graph` at `value` to write (as a graph row
// hands its value in), at `step`.
inline vyr_editor::Edit FirstNodeEdit(vyr_effect_descriptor_s* d, vyr_graph_s* graph, float value,
                                      vyr_editor::EditStep step = vyr_editor::EditStep_Done) {
    vyr_editor::Edit edit;
    edit.descriptor = d;
    edit.step = step;
    edit.graph_write.kind = vyr_editor::EditGraphWrite_Node;
    edit.graph_write.graph = graph;
    edit.graph_write.node = *vyr__graph_node(graph, 0);
    edit.graph_write.node.value = value;
    return edit;
}

// Gives emitter `b` the colours of emitter `a` and rebuilds the library's ramps as a load does, so
// the two lists share one ramp row; whether they do.
inline bool ShareRampRow(vyr_library_s* library, vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b) {
    for (uint32_t c = 0; c < 3; c++)
        vyr__copy_graph(vyr__get_effect_graph_by_index(a, vyr_emitter_graph_overtime_red + c),
                        vyr__get_effect_graph_by_index(b, vyr_emitter_graph_overtime_red + c), false);
    vyr__update_all_library_graphs(library);
    return vyr__get_library_graph_list(library, a->common.graph_list)->color_ramp_location ==
           vyr__get_library_graph_list(library, b->common.graph_list)->color_ramp_location;
}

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
        DeriveAsLoaded(library); // as an opened library stands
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

} // namespace test_kit
