// The tests of the document layer (tests/editor/document/): a document, its history and the edit
// door with a listener table of the test's own (door_document.h), over an open library, inside a
// fresh particle-library context, with no editor above them. The program that runs them links the
// document layer alone.
//
//   class Commits : public test_kit::DocumentTest {};   // library, Door(), history, calls, Drain()
#pragma once

#include <gtest/gtest.h>

#include "support/editor/door_document.h"
#include "support/editor/effect_builder.h"

namespace test_kit {

// Every test runs with fresh records inside a fresh library context, on an empty open library; the
// records, the library and the stage are given back at the end and the context must then hold no
// block of them.
class DocumentTest : public ::testing::Test, public DoorDocument {
protected:
    void SetUp() override {
        ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
        // The context's list of libraries grows once and keeps that memory: the blocks the test must
        // give back are counted after that growth.
        vyr_FreeLibrary(vyr_CreateLibrary());
        blocks_before = vyrGetAllocator()->blocks_in_use;
        vyr_editor::InitGraphTables(&graph_tables);
        library = vyr_CreateLibrary();
        document.library = library;
    }
    void TearDown() override {
        if (calls.stage) vyr_FreeStage(calls.stage);
        calls.stage = nullptr;
        ReleaseDoorDocument(this);
        vyr_FreeLibrary(document.library);
        document.library = library = nullptr;
        EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before) << "the document left a block behind";
        vyr__release_context_memory(false);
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
    // The library as opened: its descriptors numbered, each with its record, its emitters' control
    // profiles derived (as a load derives them), the context's tables filled and every effect's first
    // revision made.
    void SettleLibrary() {
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        vyr__update_library_control_profiles(library);
        vyr_editor::ReIndexRootParent(&history, library);
        FillContextTables();
        vyr_editor::CreateInitialCommits(Door(), library);
    }
    // A stage of the test's own (4,000 particles, 4 effects) that the door's listeners wait for and
    // clear. The context's list of stages grows once and keeps that memory, counted out of the blocks
    // the test must give back.
    vyr_stage_s* MakeStage() {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 4000;
        info.max_effects = 4;
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr_FreeStage(vyr_CreateStage(info));
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
        calls.stage = vyr_CreateStage(info);
        return calls.stage;
    }
    // Runs `effect` alone on the test's stage, as the preview runs the selected effect.
    void RunOnStage(vyr_effect_descriptor_s* effect) {
        vyr_CompleteStageWork(calls.stage);
        vyr_ClearStage(calls.stage, false);
        vyr_AddEffectToStage(calls.stage, effect);
    }
    // Selects a node as the library tree does, then ends the frame.
    void Select(vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_effect) {
            ASSERT_TRUE(vyr_editor::SetCurrentEffect(Door(), d));
            selection.selected_tree_node = d;
        } else if (d->type == vyr_type_folder) {
            vyr_editor::UnSetCurrentEffect(Door());
            selection.selected_tree_node = d;
        } else {
            vyr_editor::SetCurrentEmitter(Door(), d, d->parent);
        }
        Drain();
    }
    vyr_library_s* library = nullptr;
    int32_t blocks_before = 0;
};

// A settled library of one effect, "Fire" (two particle emitters, a ribbon emitter and a sub-effect:
// RichEffect), with the effect's first emitter selected, the frame ended.
class DocumentEmitterTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        effect = RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        SettleLibrary();
        Select(emitter);
    }
    // How many revisions the effect has.
    uint32_t Revisions() { return vyr_editor::GetEmitterData(&history, effect)->revisions.size; }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

} // namespace test_kit
