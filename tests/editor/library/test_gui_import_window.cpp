// The Import Library window through the GUI test driver: a second library shown as a tree whose
// filter hides what does not match (a folder shows, opened, only with a matching effect), its
// effects, emitters and folders dragged into the open library (onto the empty window, into a
// folder, onto an effect), the context item and the import-all button, the undo of an imported
// emitter, previewing an import effect, and finishing the import.
#include <vector>

#include "app/composition.h"
#include "editor/library_window_fixture.h"

#include <stb/stb_image_write.h>

#include "shape_files/shape_files.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"
#include "support/vyr/library_builder.h"

namespace {

using namespace vyr_editor;
using test_kit::LibraryWindowTest;

constexpr const char* kImportWindow = "Import Library";
// The open library's tree before any import, in the form Library() prints: children in brackets,
// siblings separated by commas. Folder B has to stay the last character, because tests replace the
// character at size() - 1 to describe the folder filled, so "...,B" becomes "...,B[Flash[E0]]".
constexpr const char* kImportStartTree = "Fire[E0[Sub[S0]],E1,R],Smoke[E0[Sub[S0]],R],A[Spark[P]],B";

// Puts a second library beside the open one of the base fixture. Its roots are, in this order, the
// effect Flash with one emitter, the folder Pack holding Soot with its emitter Cinder, and the
// folder Empty. The order matters: the filter test takes effects.data[2] as the empty folder, and
// the import-all test expects the copies in the same sequence.
class ImportWindow : public LibraryWindowTest {
protected:
    // The base SetUp comes first because it provides the editor used here. The import library is
    // finished, reindexed and derived before the document gets it, and the two steps at the end
    // give the window frames to draw in, so its rows can be found when a test starts.
    void SetUp() override {
        LibraryWindowTest::SetUp();
        import = vyr_CreateLibrary();
        flash = test_kit::Fountain(import, "Flash", 1, 50.0f, 500.0f, 2.0f);
        pack = test_kit::NewDescriptor(import, nullptr, vyr_type_folder, "Pack");
        ash = test_kit::NewDescriptor(import, pack, vyr_type_effect, "Soot");
        vyr__reset_effect_graphs(ash, true);
        vyr__reset_transform_graphs(ash, true);
        test_kit::NewPointEmitter(ash, "Cinder", 5.0f);
        test_kit::NewDescriptor(import, nullptr, vyr_type_folder, "Empty");
        vyr__reindex_library(import);
        test_kit::DeriveAsLoaded(import); // as an opened import library holds it
        editor->document.import_library = import;
        editor->library_pane.import_window_open = true;
        Step(2);
    }
    // Frees through the document's pointer and not through the member import: finishing the import
    // frees the library and clears only the document's pointer, so freeing import here would free
    // it twice. The pointer is cleared before the base fixture tears the editor down.
    void TearDown() override {
        if (editor->document.import_library) vyr_FreeLibrary(editor->document.import_library);
        editor->document.import_library = nullptr;
        LibraryWindowTest::TearDown();
    }
    // Rebuilds the label the window gives a row, since the driver finds rows by label. Each type
    // has its own suffix, and an emitter's name also carries leading spaces and its uid, so these
    // formats have to change together with the window's.
    std::string ImportLabel(const vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_folder) return MakeFolderLabel(d->name.c_str(), d->uid, "###import_folder").c_str();
        if (d->type == vyr_type_effect) return MakeLabel(d->name.c_str(), d->uid, "###import_effect");
        vyr_str_t<256> name;
        name.Setf("         %s##%i", d->name.c_str(), (int)d->uid);
        return MakeLabel(name.c_str(), d->uid, "###import_emitter");
    }
    // A missing row fails the test but does not stop it: a function that returns a value cannot
    // use ASSERT, so the caller goes on with a zeroed item whose rectangle lies at the origin.
    gui_driver_item ImportRow(const vyr_effect_descriptor_s* d) {
        gui_driver_item item = {};
        const std::string label = ImportLabel(d);
        EXPECT_TRUE(gui_driver_find(driver, {kImportWindow, label.c_str()}, &item)) << gui_driver_last_error(driver);
        return item;
    }
    // Unlike ImportRow this records no failure when the row is absent, so a test can expect a row
    // to be hidden.
    bool ImportShown(const vyr_effect_descriptor_s* d) {
        const std::string label = ImportLabel(d);
        return gui_driver_item_visible(driver, {kImportWindow, label.c_str()});
    }
    // Clicks 8 pixels in from the row's left edge, at half its height, instead of in the middle. A
    // closed row's children have no rows to drag, so a test calls this before it reaches for an
    // emitter.
    void OpenImportRow(const vyr_effect_descriptor_s* d) {
        const gui_driver_item row = ImportRow(d);
        gui_driver_queue_mouse_move(driver, ImVec2(row.rect.Min.x + 8.0f, row.rect.GetCenter().y));
        gui_driver_queue_click(driver);
        gui_driver_run_queued(driver);
        Step(1);
    }
    // An 8 x 8 PNG shape "ember.png" of one shade in the import library, drawn by Pack/Soot's Cinder; its key.
    uint64_t EmberShapeOfCinder(uint8_t shade) {
        // One value fills all 256 bytes (8 x 8 pixels of 4 channels), alpha included: shade 120
        // gives pixels of 120, 120, 120, 120.
        std::vector<uint8_t> rgba(8 * 8 * 4, shade);
        vyr_vector_t<uint8_t> png = {};
        // The PNG is written to memory: stb hands the encoded bytes to AppendPngBytes with png as
        // its context. The last argument is the length of a row in bytes, 8 pixels x 4 = 32.
        stbi_write_png_to_func(AppendPngBytes, &png, 8, 8, 4, rgba.data(), 8 * 4);
        const uint64_t key = test_kit::AddShape(import, "ember.png", png.data, png.size, 8.0f, vyr_image_format_rgba_png);
        // The record exists only once AddShape has run, so it is looked up by the returned key.
        // The importer then gets that record and the same encoded bytes, which is why png is freed
        // after both calls.
        vyr_image_data_s* record = &import->particle_shapes.data.data[import->particle_shapes.GetIndex(key)];
        ShapeLoaderImporter("ember.png", record, png.data, (int)png.size, &editor->shapes);
        png.free();
        // Cinder has to refer to the shape by its key, as an import brings the shapes that the
        // imported emitters draw.
        vyr__get_shared_emitter_properties(ash->children.data[0])->image_hash = key;
        return key;
    }
    // An empty spot of the library window, below its rows.
    ImVec2 EmptyLibraryArea() { return ImVec2(200.0f, 600.0f); }

    vyr_library_s* import = nullptr;
    // These point into the import library and are dangling once the import has been finished.
    vyr_effect_descriptor_s *flash = nullptr, *pack = nullptr, *ash = nullptr;
};

TEST_F(ImportWindow, TheFilterShowsMatchingEffectsAndOpensTheirFolders) {
    EXPECT_TRUE(ImportShown(flash));
    EXPECT_TRUE(ImportShown(pack));
    // Upper case on purpose: "OOT" has to match "Soot" whatever the case. It does not match
    // "Flash", and the name "Pack" does not match either, so that folder shows only because of the
    // effect inside it.
    ASSERT_TRUE(gui_driver_type(driver, {kImportWindow, "##Filter Effects"}, "OOT"));
    Step(2);
    EXPECT_FALSE(ImportShown(flash));
    EXPECT_TRUE(ImportShown(pack));
    EXPECT_TRUE(ImportShown(ash)) << "the folder holding a match opens by itself";
    EXPECT_FALSE(gui_driver_item_exists(driver, {kImportWindow, ImportLabel(import->effects.data[2]).c_str()})) << "an empty folder hides";
    ASSERT_TRUE(gui_driver_type(driver, {kImportWindow, "##Filter Effects"}, "oo"));
    Step(2);
    EXPECT_TRUE(ImportShown(flash)) << "two letters show everything";
}

TEST_F(ImportWindow, EffectsAndFoldersDraggedInBecomeRootsOrFolderContents) {
    DragTo(ImportRow(flash).hit_rect.GetCenter(), EmptyLibraryArea());
    Step(2);
    EXPECT_EQ(Library(), std::string(kImportStartTree) + ",Flash[E0]");
    DragTo(ImportRow(flash).hit_rect.GetCenter(), Centre(folder_b));
    Step(2);
    // The copy inside folder B keeps the plain name although a root is already called Flash; only
    // a second Flash among the roots would be numbered.
    EXPECT_EQ(Library(), std::string(kImportStartTree).replace(std::string(kImportStartTree).size() - 1, 1, "B[Flash[E0]]") + ",Flash[E0]");
    DragTo(ImportRow(pack).hit_rect.GetCenter(), EmptyLibraryArea());
    Step(2);
    EXPECT_NE(Library().find(",Pack[Soot[Cinder]]"), std::string::npos) << Library();
    EXPECT_EQ(Find("Pack/Soot")->library, library) << "the copies belong to the open library";
}

TEST_F(ImportWindow, AnEmitterDraggedOntoAnEffectIsOneRevisionThatUndoTakesBack) {
    // Brings Smoke to a settled state first, because the hash and the revision count taken next
    // are what the import and its undo are measured against.
    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), smoke, 0));
    const uint64_t hash = HashEffectState(smoke);
    const uint32_t revisions = Revisions(smoke);
    OpenImportRow(flash);
    DragTo(ImportRow(flash->children.data[0]).hit_rect.GetCenter(), Centre(smoke));
    Step(2);
    // Smoke already has an E0, so the imported emitter becomes E0.1 and goes to the end, after R.
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R,E0.1]");
    ASSERT_EQ(Revisions(smoke), revisions + 1);
    EXPECT_NE(strstr(LastDescription(smoke), "imported"), nullptr) << LastDescription(smoke);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), smoke));
    EXPECT_EQ(Tree(smoke), "Smoke[E0[Sub[S0]],R]");
    // The tree text shows names and nesting only; the hash also covers state that the text leaves
    // out.
    EXPECT_EQ(HashEffectState(smoke), hash);
}

TEST_F(ImportWindow, TheContextItemTwiceGivesTwoCopiesAndImportAllTakesEveryRoot) {
    for (int i = 0; i < 2; i++) {
        const std::string label = ImportLabel(flash);
        // The right click opens the menu and the step after it draws the menu, so the item exists
        // when it is clicked. The item is looked up without a window name.
        ASSERT_TRUE(gui_driver_click(driver, {kImportWindow, label.c_str()}, ImGuiMouseButton_Right));
        Step(1);
        ASSERT_TRUE(gui_driver_click(driver, {nullptr, "Import Effect to Library with Shapes"})) << gui_driver_last_error(driver);
        Step(2);
    }
    EXPECT_EQ(Library(), std::string(kImportStartTree) + ",Flash[E0],Flash.1[E0]");
    gui_driver_item button = {};
    int count = 0;
    // The button is found by the "##import_all" part of its label and then clicked by id, so the
    // test does not depend on the text in front of it.
    const gui_driver_item* items = gui_driver_items(driver, &count);
    for (int i = 0; i < count; i++)
        if (strstr(items[i].label, "##import_all")) button = items[i];
    ASSERT_NE(button.id, 0u);
    ASSERT_TRUE(gui_driver_click(driver, {kImportWindow, nullptr, button.id}));
    Step(2);
    EXPECT_EQ(Library(), std::string(kImportStartTree) + ",Flash[E0],Flash.1[E0],Flash.2[E0],Pack[Soot[Cinder]],Empty");
}

// An imported tree brings the shapes its emitters draw: the import library's shape is copied into
// the library (once, however often it is imported) and the copied emitter draws it, not the default.
TEST_F(ImportWindow, ImportedEffectsBringTheShapesTheirEmittersDraw) {
    const uint64_t key = EmberShapeOfCinder(120);
    // The image has been loaded through editor->shapes, yet the open library must not list the
    // shape before the import; otherwise finding it afterwards would prove nothing.
    ASSERT_EQ(FindLibraryShape(editor->shapes, key), nullptr);

    for (int i = 0; i < 2; i++) {
        QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportFolder, pack->path_hash, 0, 0);
        // Runs the queued task directly instead of through a frame. The queue names the folder by
        // its path hash, and both rounds import the same tree.
        LibraryCommand<MoveThings>(editor.get());
    }
    ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr);
    EXPECT_STREQ(FindLibraryShape(editor->shapes, key)->name.c_str(), "ember.png");
    EXPECT_EQ(editor->shapes.library_shapes.size(), 1u);
    EXPECT_NE(library->shape_files.GetIndex(key), VYR_NONE);
    vyr_effect_descriptor_s* cinder = Find("Pack/Soot")->children.data[0];
    EXPECT_EQ(vyr__get_shared_emitter_properties(cinder)->image_hash, key);
    // The right hash in the properties is not enough: the emitter draws through this pointer,
    // which has to be resolved to the library's copy of the shape.
    ASSERT_NE(cinder->common.image, nullptr);
    EXPECT_EQ(cinder->common.image->image_hash, key);
}

// Undo of an import takes back the shapes it brought (records, the library's shape and file records)
// and Redo brings them back, drawn again by the copied emitter; a shape an earlier import brought
// stays when a later import of the same tree is undone.
TEST_F(ImportWindow, UndoOfAnImportTakesBackTheShapesItBroughtAndRedoBringsThemBack) {
    const uint64_t key = EmberShapeOfCinder(90);
    // Both counts are taken after the shape was made in the import library, so whatever that added
    // belongs to the baseline and only the import's own additions have to vanish.
    const uint32_t shapes_before = editor->shapes.library_shapes.size();
    const uint32_t images_before = editor->shapes.library_shape_images.images.size;

    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportFolder, pack->path_hash, 0, 0);
    Step(2);
    ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr);
    const std::string imported = Library();
    // A menu command sets this flag, and while it is set further commands are ignored. It is
    // cleared before each Undo or Redo click, or the click would do nothing.
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), kImportStartTree);
    EXPECT_EQ(FindLibraryShape(editor->shapes, key), nullptr);
    EXPECT_EQ(editor->shapes.library_shapes.size(), shapes_before);
    EXPECT_EQ(editor->shapes.library_shape_images.images.size, images_before);
    EXPECT_EQ(library->particle_shapes.GetIndex(key), VYR_NONE);
    EXPECT_EQ(library->shape_files.GetIndex(key), VYR_NONE) << "a folder save would write the shape still";

    editor->library_pane.menu_command_done = false;
    ClickRedo();
    Step(2);
    EXPECT_EQ(Library(), imported);
    ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr);
    EXPECT_STREQ(FindLibraryShape(editor->shapes, key)->name.c_str(), "ember.png");
    EXPECT_NE(library->shape_files.GetIndex(key), VYR_NONE);
    vyr_effect_descriptor_s* cinder = Find("Pack/Soot")->children.data[0];
    ASSERT_NE(cinder->common.image, nullptr);
    EXPECT_EQ(cinder->common.image->image_hash, key) << "the copied emitter draws the shape again";

    // A second import of the tree brings no shape: undoing it leaves the first one's shape.
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportFolder, pack->path_hash, 0, 0);
    Step(2);
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), imported);
    EXPECT_NE(FindLibraryShape(editor->shapes, key), nullptr);
}

// The hashes of the visible roots, in order.
static std::vector<uint64_t> RootHashes(vyr_library_s* library) {
    std::vector<uint64_t> hashes;
    // Hidden roots are skipped, so the result matches what the tree shows and a hidden entry
    // cannot shift the positions being compared.
    for (vyr_effect_descriptor_s* root : library->effects)
        if (!vyr__is_descriptor_hidden(root)) hashes.push_back(HashEffectState(root));
    return hashes;
}

TEST_F(ImportWindow, UndoTakesBackAFramesImportsOfRootsAndFolderContentsAndRedoBringsThemBack) {
    const std::vector<uint64_t> before = RootHashes(library);
    const uint64_t folder_hash = HashEffectState(folder_b);
    // One frame's drops: an effect at the end, a folder, an effect into a folder.
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportEffect, flash->path_hash, 0, 0);
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportFolder, pack->path_hash, 0, 0);
    // Flash is imported twice in this frame, as a root and into folder B. The three tasks form one
    // undo step: a single click below takes all of them back, after which CanUndo is false.
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportIntoFolder, flash->path_hash, folder_b->path_hash, 0);
    Step(2);
    const std::vector<uint64_t> after = RootHashes(library);
    // The roots are Fire, Smoke, A and B, so index 3 is folder B and the loop below covers the
    // three that the import must leave alone.
    EXPECT_NE(after[3], before[3]) << "folder B holds the imported effect";
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(after[i], before[i]) << "root " << i << " changed by the import";
    const std::string imported = Library();
    EXPECT_EQ(imported, std::string(kImportStartTree).replace(std::string(kImportStartTree).size() - 1, 1, "B[Flash[E0]]") + ",Flash[E0],Pack[Soot[Cinder]]");
    EXPECT_TRUE(CanUndo(LibraryContextOf(editor.get()))) << "nothing is selected, but the import can be taken back";
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), kImportStartTree);
    // Comparing the whole vectors also checks the number of roots, so a copy left visible would
    // fail here.
    EXPECT_EQ(RootHashes(library), before);
    EXPECT_EQ(HashEffectState(folder_b), folder_hash);
    EXPECT_FALSE(CanUndo(LibraryContextOf(editor.get())));
    ASSERT_TRUE(CanRedo(LibraryContextOf(editor.get())));
    editor->library_pane.menu_command_done = false;
    ClickRedo();
    Step(2);
    EXPECT_EQ(Library(), imported);
    EXPECT_TRUE(CanUndo(LibraryContextOf(editor.get())));

    // A delete after an import is what Undo takes back first, then the import; Redo walks back.
    Select(smoke);
    editor->library_pane.menu_command_done = false;
    // The delete is a different kind of step from the import, so the clicks below check that both
    // kinds share one order: Undo takes the delete and then the import, Redo the import and then
    // the delete.
    LibraryCommand<MenuDelete>(editor.get());
    const std::string deleted = Library();
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), imported) << "the delete was undone, the import stays";
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), kImportStartTree) << "then the import";
    editor->library_pane.menu_command_done = false;
    ClickRedo();
    Step(2);
    EXPECT_EQ(Library(), imported);
    editor->library_pane.menu_command_done = false;
    ClickRedo();
    Step(2);
    EXPECT_EQ(Library(), deleted);
}

TEST_F(ImportWindow, AnEditAfterAnImportIsWhatUndoTakesBack) {
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportEffect, flash->path_hash, 0, 0);
    Step(2);
    const std::string imported = Library();
    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), smoke, 0));
    Select(smoke);
    const uint64_t hash = HashEffectState(smoke);
    // The name is set directly and then recorded as a property change, since Undo works on
    // recorded revisions. The hash was taken before the rename, so it is the state Undo has to
    // return to.
    vyr__set_effect_name(smoke->children.data[0], "Renamed");
    RecordPropertyChange(EditContextOf(editor.get()), smoke->children.data[0], "name", "", nullptr, VYR_NONE);
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), imported) << "the import stays";
    EXPECT_EQ(HashEffectState(smoke), hash);
    // The import stays in the undo order below the edit: the next Undo takes it back.
    editor->library_pane.menu_command_done = false;
    ClickUndo();
    Step(2);
    EXPECT_EQ(Library(), kImportStartTree);
}

TEST_F(ImportWindow, PressingAnEffectPreviewsItAndFinishingHidesTheWindow) {
    const std::string label = ImportLabel(flash);
    ASSERT_TRUE(gui_driver_click(driver, {kImportWindow, label.c_str()}));
    Step(1);
    EXPECT_EQ(editor->selection.import_effect, flash);
    // The preview now draws from the import library, which finishing the import frees; that is why
    // the preview has to be back on the open library at the end.
    EXPECT_EQ(editor->preview.preview_library, import);
    EXPECT_TRUE(vyr__effect_handle_valid(editor->preview.preview_stage, editor->preview.preview_effect));
    int count = 0;
    ImGuiID finish = 0;
    const gui_driver_item* items = gui_driver_items(driver, &count);
    for (int i = 0; i < count; i++)
        if (strstr(items[i].label, "##finish_import")) finish = items[i].id;
    ASSERT_TRUE(gui_driver_click(driver, {kImportWindow, nullptr, finish}));
    Step(1);
    EXPECT_EQ(editor->document.import_library, nullptr);
    EXPECT_FALSE(editor->library_pane.import_window_open);
    EXPECT_EQ(editor->selection.import_effect, nullptr);
    EXPECT_EQ(editor->preview.preview_library, library) << "the preview no longer draws with the freed library";
    EXPECT_FALSE(gui_driver_window_open(driver, kImportWindow));
    editor->jobs.request_code = vyrRequest_None; // the main loop would serve the reset request
}

} // namespace
