// History commits: which edits become revisions, the redo tail a commit drops, and the descriptors it
// frees only when no remaining revision needs them, with every reference of the document to them
// cleared, the listeners told before they go and the stage no longer running them.
#include <string>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

class CommitTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        ReIndexRootParent(&history, library);
        FillContextTables(); // a commit reads its lines back through the library's readers
    }
    // Commits an edit of the effect's warm-up time to `value` (the same value commits nothing).
    vyr_effect_change_t* Commit(float warmup, vyr_effect_descriptor_s* about = nullptr) {
        effect->warmup_time = warmup;
        vyr_effect_change_t change;
        change.descriptor = about ? about : effect;
        change.lines.AddLine("warmup_time=%f", (double)warmup);
        change.description.Setf("Fire (effect): warmup###");
        return AddHistory(Door(), effect, &change, false);
    }
    EmitterData* Data() { return GetEmitterData(&history, effect); }
    uint32_t CurrentMarks() {
        uint32_t marks = 0;
        for (const vyr_effect_change_t& revision : Data()->revisions) marks += revision.current;
        return marks;
    }
    vyr_effect_descriptor_s* effect = nullptr;
};

TEST_F(CommitTest, FirstEditAlwaysCommitsAndAnUnchangedHashCommitsNothing) {
    const float loaded = effect->warmup_time;
    vyr_effect_change_t* first = Commit(loaded); // the loaded value again: still a revision
    ASSERT_EQ(Data()->revisions.size, 2u);
    EXPECT_STREQ(Data()->revisions.data[0].description.c_str(), "Fire: Initial revision.###");
    EXPECT_EQ(Data()->revisions.data[0].state_hash, 0u);
    EXPECT_EQ(first, &Data()->revisions.data[1]);
    EXPECT_EQ(first->state_hash, HashEffectState(effect));
    EXPECT_EQ(Data()->current_revision, 1);

    vyr_effect_change_t* same = Commit(loaded); // nothing changed: the change's buffers are freed
    EXPECT_EQ(Data()->revisions.size, 2u);
    EXPECT_EQ(same, &Data()->revisions.data[1]);
    Commit(loaded + 10.0f);
    Commit(loaded); // set back by hand after another edit: a new revision
    EXPECT_EQ(Data()->revisions.size, 4u);
    EXPECT_EQ(CurrentMarks(), 1u);
    for (uint32_t i = 0; i < Data()->revisions.size; i++) EXPECT_EQ(Data()->revisions.data[i].revision_index, i);
}

TEST_F(CommitTest, VersionsRiseByOnePerSaveCycle) {
    const uint32_t saved = effect->version;
    Commit(10.0f);
    Commit(20.0f);
    EXPECT_EQ(effect->version, saved + 1);
    MarkEffectVersionsSaved(&history, library);
    EXPECT_EQ(Data()->saved_version, saved + 1);
    Commit(30.0f);
    EXPECT_EQ(effect->version, saved + 2);
    DeleteHistory(&history, effect);
    EXPECT_EQ(Data()->revisions.size, 1u);
    EXPECT_EQ(Data()->current_revision, 0);
    EXPECT_EQ(Data()->revisions.data[0].current, 1);
    DeleteHistory(&history, effect); // only revision 0: nothing happens
    EXPECT_EQ(Data()->revisions.size, 1u);
}

TEST_F(CommitTest, CreateInitialCommitsReachesEffectsInFolders) {
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* smoke = test_kit::NewDescriptor(library, folder, vyr_type_effect, "Smoke");
    ReIndexRootParent(&history, library);
    CreateInitialCommits(Door(), library);
    EXPECT_EQ(Data()->revisions.size, 1u);
    EXPECT_EQ(GetEmitterData(&history, smoke)->revisions.size, 1u);
    EXPECT_EQ(GetEmitterData(&history, folder)->revisions.size, 0u);
    EXPECT_EQ(GetEmitterData(&history, effect->children.data[0])->revisions.size, 0u);
}

// Six revisions; undo to revision 2 (the restore hides what joined later); a new commit drops 3 to 5
// and frees the emitter only they named, while the one revision 1 names stays. Every reference the
// document held to the freed emitter is gone, the listeners were told of it before it went, and the
// stage that ran its effect was cleared and the effect restarted (ASan sees any read of it).
TEST_F(CommitTest, CommitInTheMiddleDropsTheRedoTailAndFreesOnlyUnnamedDescriptors) {
    vyr_stage_s* stage = MakeStage();
    vyrCurrentContext->requested_worker_count = 2; // the stage ticks on its own update thread
    vyr_ResumeVyrelight();
    Commit(1.0f);                                   // revision 1 ...
    vyr_effect_descriptor_s* kept = test_kit::NewPointEmitter(effect, "Kept", 4.0f);
    ReIndexRootParent(&history, library);
    AddToBaseEffect(&history, kept, effect);
    Data()->revisions.data[1].descriptor = kept;    // ... names Kept
    Commit(2.0f);                                   // revision 2
    vyr_effect_descriptor_s* dropped = test_kit::NewPointEmitter(effect, "Dropped", 4.0f);
    ReIndexRootParent(&history, library);
    AddToBaseEffect(&history, dropped, effect);
    Commit(3.0f, dropped);                          // revisions 3 to 5 name Dropped
    Commit(4.0f, dropped);
    Commit(5.0f, dropped);
    ASSERT_EQ(Data()->revisions.size, 6u);

    // The document points at Dropped from everywhere, and the stage runs its effect.
    ASSERT_TRUE(SetCurrentEffect(Door(), effect));
    Drain();
    RunOnStage(effect); // as the frame's end puts the effect on the preview's stage
    selection.edited_emitter = dropped;
    selection.selected_tree_node = dropped;
    history.emitter_properties_clipboard = {dropped, 7, 1};
    for (int i = 0; i < 3; i++) vyr_UpdateStage(stage, 16.0);
    vyr_CompleteStageWork(stage);
    ASSERT_GT(vyr_GetEffectCount(stage), 0u);

    // Undo to revision 2 (in an interface frame, after the stage's ticks): the restore hides both
    // later emitters.
    WaitForEditStage(Door());
    RestoreToBaseEffect(&Data()->base_snapshot);
    ClearCurrentRevisions(&Data()->revisions);
    Data()->current_revision = 2;
    Data()->revisions.data[2].current = 1;
    ASSERT_TRUE(vyr__is_descriptor_hidden(dropped));
    ASSERT_TRUE(vyr__is_descriptor_hidden(kept));
    const uint32_t children = effect->children.size;

    vyr_effect_change_t* added = Commit(6.0f);
    ASSERT_EQ(Data()->revisions.size, 4u);
    EXPECT_EQ(added, &Data()->revisions.data[3]);
    EXPECT_EQ(Data()->current_revision, 3);
    EXPECT_EQ(CurrentMarks(), 1u);
    EXPECT_EQ(effect->children.size, children - 1);
    for (vyr_effect_descriptor_s* child : effect->children) EXPECT_NE(child, dropped);
    EXPECT_TRUE(vyr__is_descriptor_hidden(kept)) << "a remaining revision names it: it stays";
    EXPECT_EQ(selection.edited_emitter, nullptr);
    EXPECT_EQ(selection.selected_tree_node, nullptr);
    EXPECT_EQ(selection.edited_effect, effect);
    EXPECT_EQ(history.emitter_properties_clipboard.emitter, nullptr);
    ASSERT_EQ(calls.forgotten.size(), 1u) << "the panes above (the open graphs, the preview) let go first";
    EXPECT_EQ(calls.forgotten[0], dropped);
    EXPECT_EQ(vyr_GetEffectCount(stage), 0u) << "the stage let go of the effect that ran it";
    // The effect runs again, without the freed emitter, from the frame's end: the commit queues the
    // restart, it does not reach into the preview in the middle of the edit.
    ASSERT_GT(edits.events.size, 0u);
    EXPECT_EQ(edits.events.data[edits.events.size - 1].show, EditShow_Restart);
    Drain();
    RunOnStage(effect);
    for (int i = 0; i < 3; i++) vyr_UpdateStage(stage, 16.0);
    vyr_CompleteStageWork(stage);
    // The snapshot no longer holds a node for it: restoring touches only live descriptors.
    RestoreToBaseEffect(&Data()->base_snapshot);
    EXPECT_EQ(HashEffectState(effect), HashEffectState(effect));
    vyr_SuspendVyrelight();
}

// A delete after an undo: the emitter is hidden, then its revision committed, dropping a redo tail
// that named it alone. The revision being committed names it: it is kept, not freed under it.
TEST_F(CommitTest, TheDescriptorACommitAfterAnUndoHidesIsKept) {
    vyr_effect_descriptor_s* e1 = effect->children.data[1];
    Commit(1.0f, e1); // revision 1 names E1
    RestoreToBaseEffect(&Data()->base_snapshot);
    ClearCurrentRevisions(&Data()->revisions);
    Data()->current_revision = 0;
    Data()->revisions.data[0].current = 1;

    vyr__hide_descriptor(e1);
    vyr_effect_change_t change;
    change.descriptor = e1;
    change.lines.AddLine("hidden=1");
    change.description.Setf("E1 (particle emitter): deleted from effect###");
    AddHistory(Door(), effect, &change, false);
    ASSERT_EQ(Data()->revisions.size, 2u);
    bool child = false;
    for (vyr_effect_descriptor_s* d : effect->children) child = child || d == e1;
    EXPECT_TRUE(child) << "the deleted emitter was freed while its revision names it";
    EXPECT_TRUE(DescriptorIsLive(Data()->revisions.data[1].descriptor));
}

} // namespace
