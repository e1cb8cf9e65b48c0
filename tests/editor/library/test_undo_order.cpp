// Ctrl+Z through the one undo order: over seeded random mixes of value edits handed to the edit
// door, root effects and folders sent to the bin, an emitter deleted (a revision), imports from the
// import library and path edit sessions (whose snapshots Ctrl+Z steps first while the path is edited),
// each Undo gives back the library as it was before the latest change of any kind, until nothing is
// left, and Redo gives every state back in turn. Plus the seams: a step whose effect was freed or
// whose history was cut since is passed over, never followed.
// A failure names its seed; VYR_UNDO_SEED=s runs seed s in place of the first.
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "library/library.h"
#include "library/library_context.h"
#include "paths/path_context.h"
#include "paths/paths.h"
#include "preview/preview_instances.h"
#include "support/vyr/library_builder.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// The library as the person sees it: every visible root, folder and what they hold, by state hash.
uint64_t LibraryHash(vyr_library_s* library) {
    vyr_hasher_s hasher;
    vyr__hasher_reset(&hasher, 0);
    for (vyr_effect_descriptor_s* root : library->effects) {
        if (vyr__is_descriptor_hidden(root)) continue;
        const uint64_t hash = HashEffectState(root);
        vyr__hasher_add(&hasher, &hash, sizeof hash);
    }
    return vyr__get_hash(&hasher);
}

// The roots with their visibility and a short hash, for a failure's message.
std::string Roots(vyr_library_s* library) {
    std::string text;
    for (vyr_effect_descriptor_s* root : library->effects)
        text += std::string(root->name.c_str()) + (vyr__is_descriptor_hidden(root) ? "(hidden)" : "") + ":" + std::to_string(HashEffectState(root) % 100000) + " ";
    return text;
}

class UndoOrderTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        fire = test_kit::RichEffect(library, "Fire", 2); // E0 (with Sub[S0]), E1, R
        for (const char* name : {"Smoke", "Ash", "Dust"}) test_kit::RichEffect(library, name, 1);
        vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Pack");
        vyr_effect_descriptor_s* spark = test_kit::NewDescriptor(library, folder, vyr_type_effect, "Spark");
        vyr__reset_effect_graphs(spark, true);
        vyr__reset_transform_graphs(spark, true);
        import = vyr_CreateLibrary();
        flash = test_kit::Fountain(import, "Flash", 1, 50.0f, 500.0f, 2.0f);
        vyr__reindex_library(import);
        vyr__update_library_effect_paths(import);
        vyr__update_all_library_graphs(import);
        editor->document.import_library = import;
        e0 = fire->children.data[0];
        // E0's path built as the path tools leave it: its node count that of its control points.
        vyr_emitter_path_s* path = Path();
        path->editor_node_count = path->points.size;
        vyr__build_path_nodes(path);
        SettleLibrary();
        e1 = fire->children.data[1];
        // Each root effect edited once, as a person meets them: selecting an effect turns its emitters
        // on, which its state holds, so the states below differ by the changes alone.
        for (vyr_effect_descriptor_s* root : library->effects)
            if (root->type == vyr_type_effect) Select(root);
        EditE0();
    }
    void TearDown() override {
        if (editor->document.import_library) vyr_FreeLibrary(editor->document.import_library);
        editor->document.import_library = nullptr;
        HistoryTest::TearDown();
    }
    // Fire's E0 edited with the stage running it, as a click on its row leaves it.
    void EditE0() {
        Select(fire);
        Select(e0);
        editor->selection.selected_tree_node = e0; // the row clicked
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
        vyr_CompleteStageWork(editor->preview.preview_stage);
        SetCurrentPathAttributes(&editor->selection, e0->common.path, e0->common.second_path);
    }
    // The frame's end: the preview shows what the queue holds and the stage ticks once.
    void EndFrame() {
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
        vyr_CompleteStageWork(editor->preview.preview_stage);
        // The Properties panel names the edited emitter's paths each frame.
        if (editor->selection.edited_emitter == e0) SetCurrentPathAttributes(&editor->selection, e0->common.path, e0->common.second_path);
    }
    void Undo() {
        editor->library_pane.menu_command_done = false; // a new frame: one command each
        LibraryContext context = LibraryContextOf(editor.get());
        MenuUndo(context);
        EndFrame();
    }
    void Redo() {
        editor->library_pane.menu_command_done = false;
        LibraryContext context = LibraryContextOf(editor.get());
        MenuRedo(context);
        EndFrame();
    }
    bool CanUndoNow() { return CanUndo(LibraryContextOf(editor.get())); }
    bool CanRedoNow() { return CanRedo(LibraryContextOf(editor.get())); }
    void Command(void (*command)(LibraryContext&)) {
        editor->library_pane.menu_command_done = false;
        LibraryContext context = LibraryContextOf(editor.get());
        command(context);
    }
    // A value edit of an emitter finished in its row and handed to the door.
    bool EditValue(vyr_effect_descriptor_s* emitter, float value) {
        vyr_str_t<32> text;
        text.Setf("%.2f", value);
        Edit edit;
        edit.step = EditStep_Done;
        edit.descriptor = emitter;
        edit.key = "delay_spawning";
        edit.value = text.c_str();
        edit.record = EditRecord_Property;
        return ApplyEdit(EditContextOf(editor.get()), edit).recorded;
    }
    vyr_emitter_path_s* Path() { return vyr__get_library_path(library, e0->common.path); }
    PathSnapshots& Slot() { return editor->selection.edited_emitter_data->path_history[0]; }
    // The path edit mode on E0's path; the toolbar takes the starting state as the first snapshot.
    void EnterPathMode() {
        SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
        if (Slot().snapshots.size == 0) {
            StorePathChange(PathToolContextOf(editor.get()), Path());
            Slot().committed = Slot().position;
        }
    }
    void MovePathPoint(uint32_t point, float dz) {
        vyr_emitter_path_s* path = Path();
        path->points.data[point % path->points.size].z += dz;
        vyr__build_path_nodes(path);
        StorePathChange(PathToolContextOf(editor.get()), path);
    }
    // Queues Flash of the import library into the roots and runs the frame's tree tasks.
    void ImportFlash() {
        QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportEffect, flash->path_hash, 0, 0);
        Command(MoveThings);
    }
    // A visible root other than Fire (an effect or the folder), chosen by `pick`; null when none is left.
    vyr_effect_descriptor_s* OtherRoot(uint32_t pick) {
        std::vector<vyr_effect_descriptor_s*> roots;
        for (vyr_effect_descriptor_s* root : library->effects)
            if (root != fire && !vyr__is_descriptor_hidden(root)) roots.push_back(root);
        return roots.empty() ? nullptr : roots[pick % roots.size()];
    }
    void Delete(vyr_effect_descriptor_s* node) {
        Select(node);
        Command(MenuDelete);
    }
    void RunSeed(uint32_t seed, uint32_t changes);

    vyr_library_s* import = nullptr;
    vyr_effect_descriptor_s *fire = nullptr, *e0 = nullptr, *e1 = nullptr, *flash = nullptr;
};

class UndoOrderSeeds : public UndoOrderTest, public ::testing::WithParamInterface<uint32_t> {};

void UndoOrderTest::RunSeed(uint32_t seed, uint32_t changes) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<uint64_t> states = {LibraryHash(library)};
    std::vector<std::string> made;
    float value = 1.0f;
    std::vector<std::string> roots = {Roots(library)};
    for (uint32_t i = 0; i < changes; i++) {
        const uint32_t kind = random() % 6;
        std::string what;
        if (kind <= 1) {
            value += 0.25f;
            if (!EditValue(kind == 0 ? e0 : (vyr__is_descriptor_hidden(e1) ? e0 : e1), value)) continue;
            what = "value edit";
        } else if (kind == 2) {
            vyr_effect_descriptor_s* root = OtherRoot(random());
            if (!root) continue;
            Delete(root);
            what = std::string("delete of ") + root->name.c_str();
        } else if (kind == 3) {
            if (vyr__is_descriptor_hidden(e1)) continue;
            Delete(e1);
            what = "delete of E1";
        } else if (kind == 4) {
            ImportFlash();
            what = "import";
        } else {
            // A path session: each change is one Ctrl+Z while the path is edited, the whole session one
            // revision once the mode is left.
            EnterPathMode();
            std::vector<uint64_t> session = {LibraryHash(library)};
            const uint32_t moves = 1 + random() % 4;
            for (uint32_t m = 0; m < moves; m++) {
                MovePathPoint(random(), 0.5f + (float)(random() % 8));
                session.push_back(LibraryHash(library));
            }
            const uint32_t back = random() % (moves + 1);
            for (uint32_t m = 1; m <= back; m++) {
                Undo();
                ASSERT_EQ(LibraryHash(library), session[moves - m]) << "path undo " << m << " of " << back;
            }
            for (uint32_t m = back; m-- > 0;) {
                Redo();
                ASSERT_EQ(LibraryHash(library), session[moves - m]) << "path redo, " << m << " left";
            }
            SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_none);
            what = "path session";
        }
        EditE0();
        made.push_back(what);
        states.push_back(LibraryHash(library));
        roots.push_back(Roots(library));
        ASSERT_NE(states.back(), states[states.size() - 2]) << what << " changed nothing";
    }
    // Ctrl+Z until nothing is left: each gives back the state before the latest change. The person
    // edits Fire's E0 again in between (an undone delete selects what came back).
    for (size_t i = made.size(); i-- > 0;) {
        ASSERT_TRUE(CanUndoNow()) << "before undoing " << made[i];
        Undo();
        ASSERT_EQ(LibraryHash(library), states[i]) << "undo of change " << i << ", a " << made[i] << "\n" << Roots(library) << "\n" << roots[i];
        EditE0();
    }
    EXPECT_FALSE(CanUndoNow());
    Undo();
    EXPECT_EQ(LibraryHash(library), states[0]) << "an undo with nothing left changes nothing";
    for (size_t i = 0; i < made.size(); i++) {
        ASSERT_TRUE(CanRedoNow()) << "before redoing " << made[i];
        Redo();
        ASSERT_EQ(LibraryHash(library), states[i + 1]) << "redo of change " << i << ", a " << made[i];
        EditE0();
    }
    EXPECT_FALSE(CanRedoNow());
}

TEST_P(UndoOrderSeeds, CtrlZTakesTheLatestChangeOfAnyKindUntilNoneIsLeftAndRedoGivesThemBack) {
    const char* chosen = getenv("VYR_UNDO_SEED");
    RunSeed(chosen && GetParam() == 0 ? (uint32_t)strtoul(chosen, nullptr, 0) : 0x5eed0 + GetParam(), 14);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoOrderSeeds, ::testing::Range(0u, 8u));

// Undo of a delete changes the library as the delete did: it is marked unsaved again after a save.
TEST_F(UndoOrderTest, AnUndoneDeleteMarksTheLibraryUnsaved) {
    vyr_effect_descriptor_s* smoke = OtherRoot(0);
    Delete(smoke);
    library->unsaved_changes = 0; // saved
    Undo();
    EXPECT_FALSE(vyr__is_descriptor_hidden(smoke));
    EXPECT_EQ(library->unsaved_changes, 1);
    library->unsaved_changes = 0;
    Redo();
    EXPECT_TRUE(vyr__is_descriptor_hidden(smoke));
    EXPECT_EQ(library->unsaved_changes, 1);
}

// The same effect imported again after its import was undone takes the same path as the binned
// copy: each import's Undo and Redo still takes its own copy, never the other.
TEST_F(UndoOrderTest, TheSameEffectImportedAgainIsUndoneAndRedoneOnItsOwn) {
    const uint64_t start = LibraryHash(library);
    ImportFlash();
    Undo();
    ASSERT_EQ(LibraryHash(library), start);
    ImportFlash(); // the undone import's redo is cut
    const uint64_t twice = LibraryHash(library);
    ASSERT_NE(twice, start);
    Undo();
    EXPECT_EQ(LibraryHash(library), start) << "the second import taken back";
    Redo();
    EXPECT_EQ(LibraryHash(library), twice);
    uint32_t shown = 0;
    for (vyr_effect_descriptor_s* root : library->effects) shown += !vyr__is_descriptor_hidden(root) && strcmp(root->name.c_str(), "Flash") == 0;
    EXPECT_EQ(shown, 1u) << "the first import's copy stays in the bin";
}

// In a path edit mode, Ctrl+Z and the Edit menu alike step the edited path first; with nothing left
// to step there, the latest other change is undone, and Redo walks back the same way.
TEST_F(UndoOrderTest, InAPathEditModeThePathComesFirstThenTheLatestOtherChange) {
    const uint64_t start = LibraryHash(library);
    ASSERT_TRUE(EditValue(e1, 3.0f));
    const uint64_t edited = LibraryHash(library);
    EnterPathMode();
    MovePathPoint(1, 2.0f);
    const uint64_t moved = LibraryHash(library);
    Undo();
    EXPECT_EQ(LibraryHash(library), edited) << "the path change";
    EXPECT_EQ(Slot().position, 0);
    Undo();
    EXPECT_EQ(LibraryHash(library), start) << "nothing left in the path: the value edit";
    EXPECT_EQ(editor->selection.path_mode, (int32_t)vyr_editor_path_mode_emitter) << "the path stays edited";
    Redo();
    EXPECT_EQ(LibraryHash(library), edited);
    ASSERT_EQ(editor->selection.path_mode, (int32_t)vyr_editor_path_mode_emitter);
    ASSERT_NE(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);
    Redo();
    EXPECT_EQ(LibraryHash(library), moved);
}

// A step that no longer matches the document is passed over, never followed: a revision step of an
// effect whose history was cut below it, a delete step whose descriptor left the bin another way.
TEST_F(UndoOrderTest, AStepThatNoLongerMatchesIsPassedOver) {
    ASSERT_TRUE(EditValue(e0, 2.0f));
    const uint64_t first = LibraryHash(library);
    ASSERT_TRUE(EditValue(e0, 3.0f));
    // Fire's newest revision goes as a trimmed history drops it, behind the order's back: its step
    // still says it is in effect.
    EmitterData* data = GetEmitterData(&editor->history, fire);
    ASSERT_EQ(data->current_revision, 2);
    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = fire;
    move.revision = 1;
    ASSERT_TRUE(ApplyEdit(EditContextOf(editor.get()), move).applied);
    FreeEffectChange(&data->revisions.data[2]);
    data->revisions.size = 2;
    EditE0();
    ASSERT_EQ(LibraryHash(library), first);
    // A deleted root restored from the menu, not by Undo.
    vyr_effect_descriptor_s* smoke = OtherRoot(0);
    Delete(smoke);
    Command([](LibraryContext& context) { RestoreDeletedEffect(context, context.edit.history->bin.data[0]); });
    EditE0();
    Undo(); // the delete step and the cut revision step are passed over: Fire's first edit goes
    EXPECT_EQ(data->current_revision, 0);
    EXPECT_FALSE(vyr__is_descriptor_hidden(smoke)) << "the restored effect stays";
    EXPECT_FALSE(CanUndoNow());
    Redo();
    EXPECT_EQ(data->current_revision, 1);
    EXPECT_EQ(LibraryHash(library), first);
    EXPECT_FALSE(CanRedoNow()) << "the cut revision is not redone";
}

// A change of another effect than the edited one comes first: Ctrl+Z does not reach past it to an
// older delete, until that effect is edited again and its change undone; Redo waits the same way.
TEST_F(UndoOrderTest, AChangeOfAnotherEffectHoldsBackTheOlderSteps) {
    vyr_effect_descriptor_s* ash = OtherRoot(1);
    vyr_effect_descriptor_s* smoke = OtherRoot(0);
    ASSERT_STREQ(ash->name.c_str(), "Ash");
    const uint64_t start = LibraryHash(library);
    Delete(ash);
    const uint64_t deleted = LibraryHash(library);
    Select(smoke);
    ASSERT_TRUE(EditValue(smoke->children.data[0], 5.0f));
    const uint64_t edited = LibraryHash(library);
    EditE0(); // Fire edited, with no change of its own
    EXPECT_FALSE(CanUndoNow());
    Undo();
    EXPECT_EQ(LibraryHash(library), edited) << "Ash stays deleted behind Smoke's edit";
    Select(smoke);
    Undo();
    EXPECT_EQ(LibraryHash(library), deleted) << "Smoke's edit";
    EditE0();
    Undo();
    EXPECT_EQ(LibraryHash(library), start) << "then Ash, whatever is edited";
    Redo();
    EXPECT_EQ(LibraryHash(library), deleted);
    EditE0();
    EXPECT_FALSE(CanRedoNow()) << "Smoke's edit waits for Smoke";
    Select(smoke);
    Redo();
    EXPECT_EQ(LibraryHash(library), edited);
}

// Redo waits behind another effect's undone change as Undo does: with Ash's delete undone and then
// Smoke's edit undone after it, Redo with Fire edited brings back neither (the delete waits behind
// Smoke's edit, which waits for Smoke); with Smoke edited it brings back Smoke's edit first, then
// the delete.
TEST_F(UndoOrderTest, RedoWaitsBehindAnotherEffectsUndoneChange) {
    vyr_effect_descriptor_s* ash = OtherRoot(1);
    vyr_effect_descriptor_s* smoke = OtherRoot(0);
    ASSERT_STREQ(ash->name.c_str(), "Ash");
    ASSERT_STREQ(smoke->name.c_str(), "Smoke");
    const uint64_t start = LibraryHash(library);
    Select(smoke);
    ASSERT_TRUE(EditValue(smoke->children.data[0], 5.0f));
    const uint64_t edited = LibraryHash(library);
    Delete(ash);
    const uint64_t deleted = LibraryHash(library);
    Select(smoke);
    Undo();
    ASSERT_EQ(LibraryHash(library), edited) << "the delete, the latest change, undone first";
    Select(smoke); // the undone delete selected Ash
    Undo();
    ASSERT_EQ(LibraryHash(library), start) << "then Smoke's edit";
    EditE0(); // Fire edited, with no change of its own
    EXPECT_FALSE(CanRedoNow()) << "the delete waits behind Smoke's edit, undone after it";
    Redo();
    EXPECT_EQ(LibraryHash(library), start) << "nothing is redone while Fire is edited";
    Select(smoke);
    ASSERT_TRUE(CanRedoNow());
    Redo();
    EXPECT_EQ(LibraryHash(library), edited) << "Smoke's edit comes back first";
    EXPECT_FALSE(vyr__is_descriptor_hidden(ash)) << "Ash stays restored until the next Redo";
    Redo();
    EXPECT_EQ(LibraryHash(library), deleted) << "then the delete";
}

// Deleting the edited root effect after a value edit: Ctrl+Z brings the effect back first, edited
// again, then the value.
TEST_F(UndoOrderTest, ADeletedEditedEffectComesBackBeforeItsValue) {
    const uint64_t start = LibraryHash(library);
    ASSERT_TRUE(EditValue(e0, 4.0f));
    const uint64_t edited = LibraryHash(library);
    Delete(fire);
    ASSERT_TRUE(vyr__is_descriptor_hidden(fire));
    ASSERT_TRUE(CanUndoNow()) << "nothing is edited, but the delete can be undone";
    Undo();
    EXPECT_FALSE(vyr__is_descriptor_hidden(fire));
    EXPECT_EQ(editor->selection.edited_effect, fire);
    EXPECT_EQ(LibraryHash(library), edited);
    Undo();
    EXPECT_EQ(LibraryHash(library), start);
}

// What one command of `command` did at the edit door, from a settled frame on: how often it was
// entered, waited for the preview stage and marked the library, the GPU bits queued, and whether the
// undo order took a new step.
struct DoorVisit {
    uint64_t entries, waits, marks;
    uint32_t gpu;
    bool new_step;
    int unsaved;
};

class DoorVisits : public UndoOrderTest {
protected:
    template <typename Command>
    DoorVisit Visit(Command&& command) {
        EndFrame();
        library->unsaved_changes = 0; // saved
        const EditDoorCounts before = editor->edits.counts;
        const uint32_t steps = editor->history.order.steps.size;
        command();
        const EditDoorCounts after = editor->edits.counts;
        uint32_t gpu = 0;
        for (const EditEvent& event : editor->edits.events) gpu |= event.gpu;
        const DoorVisit visit = {after.door_entries - before.door_entries, after.stage_waits - before.stage_waits, after.marks - before.marks, gpu,
                                 editor->history.order.steps.size != steps, library->unsaved_changes};
        EndFrame();
        return visit;
    }
    // Entered once, waited once, marked once (the library counts as unsaved), no new undo step.
    static void ExpectOnce(const DoorVisit& visit, const char* what = "") {
        SCOPED_TRACE(what);
        EXPECT_EQ(visit.entries, 1u) << "one door entry";
        EXPECT_EQ(visit.waits, 1u) << "one wait for the preview stage";
        EXPECT_EQ(visit.marks, 1u) << "one mark of the library";
        EXPECT_EQ(visit.unsaved, 1);
        EXPECT_FALSE(visit.new_step) << "a restore is undone or taken from the bin, never a new step";
    }
};

// An effect back from the bin, by the Edit menu's Restore Deleted Effects, an undone delete or the
// redo of an undone import, is one edit at the door, as the import's undo that binned it is; what it
// changed goes to the GPU with its event.
TEST_F(DoorVisits, AnEffectBackFromTheBinEntersTheDoorOnce) {
    vyr_effect_descriptor_s* smoke = OtherRoot(0);
    Delete(smoke);
    const DoorVisit restored = Visit([&] {
        Command([](LibraryContext& context) { RestoreDeletedEffect(context, context.edit.history->bin.data[0]); });
    });
    ASSERT_FALSE(vyr__is_descriptor_hidden(smoke));
    ExpectOnce(restored, "Restore Deleted Effects");
    EXPECT_EQ(restored.gpu, (uint32_t)(EditGpu_Properties | EditGpu_ColorRamps));

    EditE0();
    vyr_effect_descriptor_s* ash = OtherRoot(1);
    Delete(ash);
    const DoorVisit undone_delete = Visit([&] { Command(MenuUndo); });
    ASSERT_FALSE(vyr__is_descriptor_hidden(ash));
    ExpectOnce(undone_delete, "an undone delete");
    EXPECT_EQ(undone_delete.gpu, (uint32_t)(EditGpu_Properties | EditGpu_ColorRamps));

    EditE0();
    const uint64_t before_import = LibraryHash(library);
    ImportFlash();
    const uint64_t imported = LibraryHash(library);
    const DoorVisit undone_import = Visit([&] { Command(MenuUndo); });
    ASSERT_EQ(LibraryHash(library), before_import);
    ExpectOnce(undone_import, "an undone import");
    EXPECT_EQ(undone_import.gpu, (uint32_t)(EditGpu_Properties | EditGpu_ShapeImages)); // the emitters' image indexes with the image rows
    const DoorVisit redone_import = Visit([&] { Command(MenuRedo); });
    ASSERT_EQ(LibraryHash(library), imported);
    ExpectOnce(redone_import, "a redone import");
    EXPECT_EQ(redone_import.gpu, (uint32_t)(EditGpu_Properties | EditGpu_ColorRamps | EditGpu_ShapeImages));
}

// A path Undo or Redo in the path edit mode hands the door the snapshot's points: one entry, one wait
// for the preview stage before the path is written, one mark, and the running ribbons follow the path
// by the ribbon path's GPU bit. The snapshots stay the path's own undo: no revision, no new step.
TEST_F(DoorVisits, APathUndoInTheEditModeEntersTheDoorOnce) {
    EnterPathMode();
    const uint64_t start = LibraryHash(library);
    MovePathPoint(1, 2.0f);
    const uint64_t moved = LibraryHash(library);
    const EmitterData* data = GetEmitterData(&editor->history, fire);
    const int32_t revision = data->current_revision;
    const DoorVisit undone = Visit([&] { Command(MenuUndo); });
    ASSERT_EQ(LibraryHash(library), start);
    ExpectOnce(undone, "path undo");
    EXPECT_TRUE(undone.gpu & EditGpu_RibbonPath);
    const DoorVisit redone = Visit([&] { Command(MenuRedo); });
    ASSERT_EQ(LibraryHash(library), moved);
    ExpectOnce(redone, "path redo");
    EXPECT_TRUE(redone.gpu & EditGpu_RibbonPath);
    EXPECT_EQ(data->current_revision, revision) << "the edit mode records the session when it is left";
    EXPECT_EQ(Slot().position, 1);
}

} // namespace
