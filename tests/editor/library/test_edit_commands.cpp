// The edit commands on a small library with the preview stage running on the CPU: cut then paste,
// paste into another effect, delete then undo then redo, deleting the last emitter, clone, add
// folder, and where a copy is placed for each kind of selected node (the placement rule as a
// table). After each command the visible tree is as expected, and Undo brings back the effect's
// state hash from before the command.
#include <algorithm>
#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "export/sprite_export.h"
#include "library/library_context.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// The visible tree below a descriptor: "name[child,child]".
std::string Tree(const vyr_effect_descriptor_s* d) {
    std::string text = d->name.c_str();
    std::string children;
    for (const vyr_effect_descriptor_s* child : d->children) {
        if (vyr__is_descriptor_hidden(child)) continue;
        children += (children.empty() ? "" : ",") + Tree(child);
    }
    return children.empty() ? text : text + "[" + children + "]";
}

class EditCommands : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        fire = test_kit::RichEffect(library, "Fire", 2); // E0 (with Sub[S0]), E1, R
        smoke = test_kit::RichEffect(library, "Smoke", 1);
        folder_a = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "A");
        spark = test_kit::NewDescriptor(library, folder_a, vyr_type_effect, "Spark");
        vyr__reset_effect_graphs(spark, true);
        vyr__reset_transform_graphs(spark, true);
        folder_b = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "B");
        SettleLibrary();
    }
    void TearDown() override {
        for (vyr_effect_descriptor_s* loose : detached) vyr__free_effect(loose);
        HistoryTest::TearDown();
    }
    // Runs a command as a menu click does: the guard clear first.
    void Run(void (*command)(LibraryContext&)) {
        editor->library_pane.menu_command_done = false;
        LibraryContext library_context = LibraryContextOf(editor.get());
        command(library_context);
    }
    void Undo() {
        editor->library_pane.menu_command_done = false;
        LibraryContext library_context = LibraryContextOf(editor.get());
        MenuUndo(library_context);
    }
    void Redo() {
        editor->library_pane.menu_command_done = false;
        LibraryContext library_context = LibraryContextOf(editor.get());
        MenuRedo(library_context);
    }
    // The effect's hash at its current revision, as replay leaves it.
    uint64_t Settled(vyr_effect_descriptor_s* root) {
        EmitterData* data = GetEmitterData(&editor->history, root);
        RevertChanges(EditContextOf(editor.get()), root, (uint32_t)data->current_revision);
        return HashEffectState(root);
    }
    const char* LastDescription(vyr_effect_descriptor_s* root) {
        EmitterData* data = GetEmitterData(&editor->history, root);
        return data->revisions.data[data->current_revision].description.c_str();
    }
    std::string Roots() {
        std::string text;
        for (const vyr_effect_descriptor_s* root : library->effects)
            if (!vyr__is_descriptor_hidden(root)) text += (text.empty() ? "" : ",") + std::string(root->name.c_str());
        return text;
    }
    vyr_effect_descriptor_s* Child(vyr_effect_descriptor_s* d, const char* name) {
        for (vyr_effect_descriptor_s* child : d->children)
            if (strcmp(child->name.c_str(), name) == 0) return child;
        return nullptr;
    }
    vyr_effect_descriptor_s* Find(const std::string& path) { return test_kit::FindByPath(library, path); }
    vyr_effect_descriptor_s *fire = nullptr, *smoke = nullptr, *spark = nullptr, *folder_a = nullptr, *folder_b = nullptr;
    std::vector<vyr_effect_descriptor_s*> detached;
};

TEST_F(EditCommands, CutThenPasteInItsOwnEffectPutsTheEmitterBack) {
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    Select(e1);
    const uint64_t before = Settled(fire);
    const std::string tree = Tree(fire);
    Run(MenuCut);
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],R]");
    EXPECT_STREQ(LastDescription(fire), "E1 (particle emitter): removed from effect###");
    EXPECT_NE(HashEffectState(fire), before);
    EXPECT_TRUE(library->unsaved_changes);
    Select(fire);
    const uint32_t children = fire->children.size;
    Run(MenuPaste);
    EXPECT_EQ(fire->children.size, children) << "no copy is made";
    EXPECT_EQ(Tree(fire), tree);
    EXPECT_STREQ(LastDescription(fire), "E1 (particle emitter): pasted previously removed emitter.###");
    EXPECT_EQ(Settled(fire), before);
    Undo(); // the paste
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],R]");
    Undo(); // the cut
    EXPECT_EQ(Tree(fire), tree);
    EXPECT_EQ(HashEffectState(fire), before);
}

TEST_F(EditCommands, PasteIntoAnotherEffectAddsAVisibleCopyUnderAFreeName) {
    Select(Child(fire, "E0"));
    Run(MenuCut);
    Select(smoke);
    const uint64_t before = Settled(smoke);
    Run(MenuPaste);
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R,E0.1[Sub[S0]]]");
    EXPECT_EQ(Tree(fire), "Fire[E1,R]") << "the cut emitter stays hidden in its old effect";
    EXPECT_STREQ(LastDescription(smoke), "E0.1 (particle emitter): pasted emitter.###");
    const uint64_t after = Settled(smoke);
    Select(smoke);
    Undo();
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R]");
    EXPECT_EQ(HashEffectState(smoke), before) << "a hidden copy is no part of the state";
    Redo();
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R,E0.1[Sub[S0]]]");
    EXPECT_EQ(HashEffectState(smoke), after);
    EXPECT_NE(after, before);

    // An effect pasted with nothing selected goes to the roots under a free name.
    editor->document.tree_edits.clipboard = smoke;
    editor->document.tree_edits.clipboard_has_content = true;
    UnSetCurrentEffect(EditContextOf(editor.get()));
    Run(MenuPaste);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B,Smoke.1");
    EXPECT_EQ(editor->selection.edited_effect, library->effects.data[4]);
}

TEST_F(EditCommands, DeleteUndoRedoOfARootEffectAndOfAnEmitter) {
    Select(smoke);
    Run(MenuDelete);
    EXPECT_EQ(Roots(), "Fire,A,B");
    ASSERT_EQ(editor->history.bin.size, 1u);
    EXPECT_EQ(editor->selection.selected_tree_node, nullptr);
    Undo();
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B");
    EXPECT_EQ(editor->selection.edited_effect, smoke);
    EXPECT_EQ(editor->history.bin.size, 0u);
    Redo();
    EXPECT_EQ(Roots(), "Fire,A,B");
    EXPECT_EQ(editor->history.bin.size, 1u);
    Undo();
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B");
    EXPECT_TRUE(CanRedo(LibraryContextOf(editor.get())));

    // An edit after the restore: Redo no longer deletes the restored effect, it redoes the edit.
    vyr_effect_descriptor_s* e0 = Child(fire, "E0");
    Select(e0);
    const uint64_t before = Settled(fire);
    Run(MenuDelete);
    EXPECT_EQ(Tree(fire), "Fire[E1,R]");
    EXPECT_EQ(editor->selection.edited_emitter, Child(fire, "E1")) << "the next visible sibling is selected";
    EXPECT_STREQ(LastDescription(fire), "E0 (particle emitter): deleted from effect###");
    NoteEditedEmitter(SpriteExportContextOf(editor.get())); // the Export window's frame
    const vyr_sprite_sheet_settings_s* sheet = &library->sprite_sheet_settings.data[fire->sprite_sheet_settings];
    EXPECT_TRUE(sheet->animation_flags & kSpriteFlagNeedsRecording);
    const uint64_t after = Settled(fire);
    for (const UndoStep& step : editor->history.order.steps) EXPECT_EQ(step.undone, 0u) << "the edit cut the undone delete";
    Undo();
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R]");
    EXPECT_EQ(HashEffectState(fire), before);
    Redo();
    EXPECT_EQ(HashEffectState(fire), after);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B");

    // A deleted folder leaves the selection: a second Delete cannot bin it twice.
    Select(folder_b);
    Run(MenuDelete);
    Run(MenuDelete);
    EXPECT_EQ(editor->history.bin.size, 1u);
    EXPECT_EQ(Roots(), "Fire,Smoke,A");
}

// A command marks the library unsaved through the edit door, and the restart it asks for waits in
// the door's queue for the frame's end, which drains it once.
TEST_F(EditCommands, ACommandsRestartWaitsInTheQueueForTheFramesEnd) {
    const struct {
        const char* name;
        void (*command)(LibraryContext&);
        bool restarts;
    } rows[] = {
        {"Delete", MenuDelete, true},
        {"Clone", MenuClone, true},
        {"Move Down", MenuMoveDown, true}, // the moved emitter is selected again
        {"Add Folder", MenuAddFolder, false},
        {"Cut", MenuCut, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vyr_effect_descriptor_s* e0 = Child(fire, "E0");
        ASSERT_NE(e0, nullptr);
        Select(e0);
        library->unsaved_changes = 0;
        Run(row.command);
        EXPECT_EQ(library->unsaved_changes, 1);
        bool restart_queued = false;
        // A selection's Select event restarts the selected emitter's line at the frame's end.
        for (const EditEvent& event : editor->edits.events)
            restart_queued |= event.show == EditShow_Restart || (event.show == EditShow_Select && editor->selection.edited_emitter);
        EXPECT_EQ(restart_queued, row.restarts);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(editor->edits.events.size, 0u);
        if (row.command == MenuDelete) Undo();
    }
}

TEST_F(EditCommands, DeletingTheLastVisibleEmitterSelectsTheEffect) {
    vyr_effect_descriptor_s* solo = test_kit::NewEffect(library, "Solo");
    vyr_effect_descriptor_s* only = test_kit::NewPointEmitter(solo, "Only", 10.0f);
    ReIndexRootParent(&editor->history, library);
    Select(only);
    const uint64_t before = Settled(solo);
    Run(MenuDelete);
    EXPECT_EQ(Tree(solo), "Solo");
    EXPECT_EQ(editor->selection.edited_effect, solo);
    EXPECT_EQ(editor->selection.edited_emitter, nullptr);
    EXPECT_EQ(editor->selection.selected_tree_node, solo);
    Undo();
    EXPECT_EQ(Tree(solo), "Solo[Only]");
    EXPECT_EQ(HashEffectState(solo), before);
}

TEST_F(EditCommands, CloneOfTheEditedEffectGoesBeforeItWithCopiesOfItsRecords) {
    Select(smoke);
    library->sprite_sheet_settings.data[smoke->sprite_sheet_settings].frame_width = 77;
    const uint32_t cameras = library->preview_camera_settings.size;
    Run(MenuClone);
    EXPECT_EQ(Roots(), "Fire,Smoke.1,Smoke,A,B");
    vyr_effect_descriptor_s* clone = library->effects.data[1];
    EXPECT_EQ(editor->selection.edited_effect, clone);
    EXPECT_NE(clone->sprite_sheet_settings, smoke->sprite_sheet_settings);
    EXPECT_EQ(library->sprite_sheet_settings.data[clone->sprite_sheet_settings].frame_width, 77u);
    EXPECT_NE(clone->preview_camera_settings, smoke->preview_camera_settings);
    EXPECT_GT(library->preview_camera_settings.size, cameras);

    // An emitter cloned inside its effect is a revision of it; Undo hides the clone again.
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    Select(e1);
    const uint64_t before = Settled(fire);
    Run(MenuClone);
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R,E1.1]");
    EXPECT_STREQ(LastDescription(fire), "E1.1 (particle emitter): cloned emitter.###");
    Undo();
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R]");
    EXPECT_EQ(HashEffectState(fire), before);
}

TEST_F(EditCommands, CopyIntoLibraryMakesASubEffectARootOfItsOwn) {
    vyr_effect_descriptor_s* sub = Find("Fire/E0/Sub");
    ASSERT_NE(sub, nullptr);
    SetCurrentEffect(EditContextOf(editor.get()), fire);
    editor->selection.selected_tree_node = sub;
    const uint64_t before = Settled(fire);
    const uint32_t revisions = GetEmitterData(&editor->history, fire)->revisions.size;
    library->unsaved_changes = 0;
    Run(MenuCopyIntoLibrary);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B,Sub");
    vyr_effect_descriptor_s* copy = library->effects.data[4];
    EXPECT_EQ(Tree(copy), "Sub[S0]");
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(editor->selection.edited_effect, copy);
    EXPECT_EQ(editor->selection.selected_tree_node, copy);
    EXPECT_NE(copy->preview_camera_settings, fire->preview_camera_settings) << "records of its own";
    EXPECT_NE(copy->sprite_sheet_settings, fire->sprite_sheet_settings);
    EXPECT_TRUE(library->unsaved_changes);
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R]") << "the source stays";
    EXPECT_EQ(Settled(fire), before);
    EXPECT_EQ(GetEmitterData(&editor->history, fire)->revisions.size, revisions) << "no revision of the source";

    // A second copy takes a free name; a root effect or nothing edited copies nothing.
    SetCurrentEffect(EditContextOf(editor.get()), fire);
    editor->selection.selected_tree_node = sub;
    Run(MenuCopyIntoLibrary);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B,Sub,Sub.1");
    Select(smoke);
    Run(MenuCopyIntoLibrary);
    UnSetCurrentEffect(EditContextOf(editor.get()));
    editor->selection.selected_tree_node = sub;
    Run(MenuCopyIntoLibrary);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B,Sub,Sub.1");
}

TEST_F(EditCommands, AddFolderTwiceGivesFreeNamesAndMarksTheLibrary) {
    library->unsaved_changes = 0;
    Run(MenuAddFolder);
    Run(MenuAddFolder);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B,New Folder,New Folder.1");
    EXPECT_TRUE(library->unsaved_changes);
}

TEST_F(EditCommands, MoveUpAndDownAmongRootsAndEmitters) {
    Select(smoke);
    Run(MenuMoveUp);
    EXPECT_EQ(Roots(), "Smoke,Fire,A,B");
    Run(MenuMoveDown);
    EXPECT_EQ(Roots(), "Fire,Smoke,A,B");
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    Select(e1);
    const uint64_t before = Settled(fire);
    Run(MenuMoveUp);
    EXPECT_EQ(Tree(fire), "Fire[E1,E0[Sub[S0]],R]");
    Undo();
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R]");
    EXPECT_EQ(HashEffectState(fire), before);
}

// Where a copy goes for each kind of selected node and copy, the first matching row deciding.
TEST_F(EditCommands, PlacementOfACopyByTheSelectedNode) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    enum Copy { kEffect, kEmitter, kFolder };
    struct Row {
        const char* selected;      // "" for none
        bool edited;               // an effect is edited
        Copy copy;
        const char* parent;        // where the copy lands: "" the roots, null nowhere
        bool stays_inside;
    };
    const Row rows[] = {
        {"", false, kEffect, "", false},
        {"", false, kEmitter, nullptr, true},
        {"Fire/E0", true, kFolder, "", false},
        {"Fire", true, kEffect, "", false},
        {"A/Spark", true, kEffect, "A", false},
        {"Fire/E0/Sub", true, kEffect, "E0", true},
        {"A", false, kEffect, "A", false},
        {"B", false, kEmitter, nullptr, true},
        {"Fire/E1", true, kEmitter, "Fire", true},
        {"Smoke", true, kEmitter, "Smoke", true},
        {"Fire/E1", true, kEffect, "E1", true},
        {"Fire/R", true, kEffect, nullptr, true},
        {"(loose emitter)", true, kEmitter, "Fire", true},
        {"Fire/E0/Sub", false, kEffect, nullptr, true}, // the rows "only while an effect is edited"
        {"Smoke", false, kEmitter, nullptr, true},
    };
    vyr_effect_descriptor_s* loose = vyr__clone_emitter(Child(smoke, "E0"), library, VYR_CLONE_EDITOR_FLAGS);
    loose->user_data = nullptr;
    loose->parent = nullptr;
    detached.push_back(loose);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected);
        vyr_effect_descriptor_s* node = nullptr;
        const std::string selected = row.selected;
        if (selected == "(loose emitter)") node = loose;
        else if (!selected.empty()) node = Find(selected);
        ASSERT_TRUE(selected.empty() || node) << "no descriptor at that path";
        UnSetCurrentEffect(EditContextOf(editor.get()));
        if (row.edited) SetCurrentEffect(EditContextOf(editor.get()), fire);
        editor->selection.selected_tree_node = node;
        vyr_effect_descriptor_s* source = row.copy == kEffect ? smoke : row.copy == kFolder ? folder_b : Child(fire, "E1");
        vyr_effect_descriptor_s* copy = row.copy == kEmitter ? vyr__clone_emitter(source, library, VYR_CLONE_EDITOR_FLAGS)
                                                             : vyr__clone_effect_into_library(source, nullptr, library, VYR_CLONE_EDITOR_FLAGS);
        bool stays_inside = true;
        vyr_effect_descriptor_s* placed = CopyEffectEmitter(library_context, copy, &stays_inside, nullptr);
        EXPECT_EQ(stays_inside, row.stays_inside);
        if (!row.parent) {
            EXPECT_EQ(placed, nullptr);
            vyr__free_effect(copy);
            continue;
        }
        ASSERT_EQ(placed, copy);
        if (!row.parent[0]) {
            EXPECT_EQ(placed->parent, nullptr);
            EXPECT_EQ(library->effects.data[library->effects.size - 1], placed);
        } else {
            ASSERT_NE(placed->parent, nullptr);
            EXPECT_STREQ(placed->parent->name.c_str(), row.parent);
            EXPECT_EQ(placed->parent->children.data[placed->parent->children.size - 1], placed);
        }
        ReIndexRootParent(&editor->history, library);
    }
    // A root effect placed before the edited effect.
    SetCurrentEffect(EditContextOf(editor.get()), smoke);
    editor->selection.selected_tree_node = fire;
    bool stays_inside = true;
    vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(spark, nullptr, library, VYR_CLONE_EDITOR_FLAGS);
    ASSERT_EQ(CopyEffectEmitter(library_context, copy, &stays_inside, smoke), copy);
    EXPECT_EQ(library->effects.data[1], copy);
    EXPECT_EQ(library->effects.data[2], smoke);
}

// Paste with nowhere to go (an emitter with a folder selected) changes nothing and keeps no copy.
TEST_F(EditCommands, PasteWithNoPlaceLeavesTheTreeAndFreesTheCopy) {
    Select(Child(fire, "E1"));
    Run(MenuCopy);
    Select(folder_b);
    const std::string roots = Roots();
    Run(MenuPaste); // a copy kept would be a block left behind at the end of the test
    EXPECT_EQ(Roots(), roots);
    EXPECT_EQ(folder_b->children.size, 0u);
}

// ---- Deferred tree tasks ----------------------------------------------------------------------------

// Drops queued during one frame change nothing until the next frame starts; then they run in the
// order they were queued, each with its undo record, and the queue is empty.
TEST_F(EditCommands, QueuedDropsRunInOrderAtTheStartOfTheNextFrame) {
    vyr_effect_descriptor_s* e0 = Child(fire, "E0");
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    vyr_effect_descriptor_s* r = Child(fire, "R");
    // Smoke's hash is taken as the undo below leaves it: selected, so its emitters all play (selecting
    // an effect turns its emitters on, and an undo selects it again).
    Select(smoke);
    const uint64_t smoke_before = Settled(smoke);
    Select(fire);
    // E0 after R (E1,R,E0), then R before E1 (R,E1,E0): the other order would give E1,R,E0.
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Reorder, e0->path_hash, r->path_hash, TreeTask_After);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Reorder, r->path_hash, e1->path_hash, TreeTask_Before);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_CopyEmitter, e1->path_hash, smoke->path_hash, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_IntoFolder, spark->path_hash, folder_b->path_hash, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Reorder, smoke->path_hash, fire->path_hash, TreeTask_Before);
    EXPECT_EQ(Tree(fire), "Fire[E0[Sub[S0]],E1,R]") << "nothing runs before the next frame";
    EXPECT_EQ(editor->document.tree_edits.tasks.size, 5u);
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(editor->document.tree_edits.tasks.size, 0u);
    EXPECT_EQ(Tree(fire), "Fire[R,E1,E0[Sub[S0]]]");
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R,E1]");
    EXPECT_EQ(Tree(folder_a), "A");
    EXPECT_EQ(Tree(folder_b), "B[Spark]");
    EXPECT_EQ(Roots(), "Smoke,Fire,A,B");
    EXPECT_TRUE(library->unsaved_changes);
    EmitterData* fire_data = GetEmitterData(&editor->history, fire);
    EXPECT_EQ(fire_data->revisions.data[fire_data->current_revision].kind, (uint32_t)vyr_change_child_order);
    EXPECT_STREQ(LastDescription(smoke), "E1 (particle emitter): copied emitter.###");
    // Undo takes the copy back: Smoke's hash is the one from before.
    Select(smoke);
    Undo();
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R]");
    EXPECT_EQ(HashEffectState(smoke), smoke_before);
}

// A task whose descriptor was freed (or binned) after it was queued is skipped; nothing breaks.
TEST_F(EditCommands, TaskNamingAFreedDescriptorIsSkipped) {
    vyr_effect_descriptor_s* e1 = Child(fire, "E1");
    const uint64_t smoke_key = smoke->path_hash, spark_key = spark->path_hash;
    QueueTreeTask(&editor->document.tree_edits, TreeTask_CopyEmitter, e1->path_hash, smoke_key, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_IntoFolder, spark_key, folder_b->path_hash, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Reorder, Child(fire, "E0")->path_hash, e1->path_hash, TreeTask_After);
    QueueTreeTask(&editor->document.tree_edits, 99, e1->path_hash, smoke_key, 0); // no such kind
    // Smoke goes for good before the next frame; Spark goes to the bin.
    ForgetDescriptors(EditContextOf(editor.get()), smoke);
    library->effects.find_erase(smoke);
    vyr__free_effect(smoke);
    smoke = nullptr;
    Select(spark);
    Run(MenuDelete);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(Roots(), "Fire,A,B");
    EXPECT_EQ(Tree(folder_b), "B");
    EXPECT_EQ(Tree(fire), "Fire[E1,E0[Sub[S0]],R]") << "the task after the skipped ones still runs";
    EXPECT_EQ(editor->document.tree_edits.tasks.size, 0u);

    // Clone and Paste tasks on a stale selected node clear it; two clones in one frame both run.
    Select(Child(fire, "E1"));
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Clone, 0, 0, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Clone, 0, 0, 0);
    editor->library_pane.menu_command_done = true; // a chord still held does not stop queued tasks
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(Tree(fire), "Fire[E1,E0[Sub[S0]],R,E1.1,E1.2]");
}

// An effect with paired emitters moved into a folder keeps its pairing: the hashes follow the new paths.
TEST_F(EditCommands, PairedEmittersFollowAMoveBetweenFolders) {
    vyr_effect_descriptor_s* a = test_kit::NewPointEmitter(spark, "Source", 10.0f);
    vyr_effect_descriptor_s* b = test_kit::NewPointEmitter(spark, "Follower", 10.0f);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    ReIndexRootParent(&editor->history, library);
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(b);
    shared->emission_type = vyr_emission_other_emitter;
    shared->paired_emitter_hash = a->path_hash;
    test_kit::DeriveAsLoaded(library); // the two emitters as an opened library holds them
    vyr__update_library_compute_nodes();
    const uint64_t old_path = a->path_hash;
    QueueTreeTask(&editor->document.tree_edits, TreeTask_IntoFolder, spark->path_hash, folder_b->path_hash, 0);
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(Tree(folder_b), "B[Spark[Source,Follower]]");
    EXPECT_NE(a->path_hash, old_path);
    EXPECT_EQ(shared->paired_emitter_hash, a->path_hash);
    // Out of the folder to the roots, placed before Smoke.
    QueueTreeTask(&editor->document.tree_edits, TreeTask_Reorder, spark->path_hash, smoke->path_hash, TreeTask_Before);
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(Roots(), "Fire,Spark,Smoke,A,B");
    EXPECT_EQ(shared->paired_emitter_hash, a->path_hash);
    EXPECT_EQ(editor->selection.edited_effect, spark);
    // Dropping an effect on its own folder does nothing.
    library->unsaved_changes = 0;
    QueueTreeTask(&editor->document.tree_edits, TreeTask_IntoFolder, spark->path_hash, folder_b->path_hash, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_IntoFolder, spark->path_hash, folder_b->path_hash, 0);
    LibraryCommand<MoveThings>(editor.get());
    EXPECT_EQ(Tree(folder_b), "B[Spark[Source,Follower]]");
}

} // namespace
