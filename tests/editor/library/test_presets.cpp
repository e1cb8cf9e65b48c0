// The preset library the resource package carries: it loads, offers the effects a designer
// expects, and every preset emitter added to a new library (as a new effect at the roots and in a
// folder) runs on a stage and saves into a package that opens again without an error.
#include <set>
#include <string>

#include "app/composition.h"
#include "library/library_context.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"
#include "support/editor/library_files_fixture.h"
#include "support/vyr/library_builder.h"

namespace {

using namespace vyr_editor;

constexpr uint32_t kTicks = 30;
constexpr double kTickMs = 1000.0 / 60.0;

class Presets : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        editor->document.library = vyr_CreateLibrary();
        ReIndexRootParent(&editor->history, editor->document.library);
    }
    void TearDown() override {
        CloseResourcePackage();
        vyr_editor::ReleaseLibraryUserData(EditContextOf(editor.get()));
        LibraryFilesTest::TearDown();
    }
    // The open library saved as a package in the test's folder and opened again (its shapes'
    // images not supplied, every other load flag clear but `allowed`); null when either fails.
    vyr_library_s* SavedAndReopened(const char* name, uint32_t allowed = 0) {
        const std::string path = folder.at(name);
        const LibrarySaveSources sources = GatherSaveSources(editor->shapes, editor->document.default_shape_key);
        const vyr_library_save_info_s save_info = SaveInfo(sources, false);
        if (!vyr_SaveEffectLibraryPackage(editor->document.library, path.c_str(), &save_info)) return nullptr;
        vyr_library_s* reopened = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
        if (reopened) {
            EXPECT_EQ(reopened->error_status & ~(VYR_LOAD_SHAPE_NOT_SUPPLIED | allowed), 0u) << LoadReportText(reopened);
        }
        return reopened;
    }
    // Every visible emitter of the preset library, by its effect.
    std::vector<vyr_effect_descriptor_s*> PresetEmitters() {
        std::vector<vyr_effect_descriptor_s*> emitters;
        for (vyr_effect_descriptor_s* effect : editor->document.preset_library->effects)
            for (vyr_effect_descriptor_s* child : effect->children)
                if (vyr__is_emitter_type(child) && !vyr__is_descriptor_hidden(child)) emitters.push_back(child);
        return emitters;
    }
};

TEST_F(Presets, ThePackageCarriesTheExpectedPresetEffects) {
    ASSERT_TRUE(LoadPresetEffects(LibraryContextOf(editor.get())));
    vyr_library_s* presets = editor->document.preset_library;
    std::set<std::string> names;
    for (vyr_effect_descriptor_s* effect : presets->effects) names.insert(effect->name.c_str());
    for (const char* expected : {"Fire", "Smoke", "Sparks", "Magic", "Rain", "Ribbons"}) EXPECT_TRUE(names.count(expected)) << expected;
    EXPECT_STREQ(presets->name.c_str(), "preset_effects.vyr");
    EXPECT_FALSE(presets->unsaved_changes);
    bool ribbon = false;
    for (vyr_effect_descriptor_s* emitter : PresetEmitters()) ribbon = ribbon || emitter->type == vyr_type_ribbon_emitter;
    EXPECT_TRUE(ribbon) << "a ribbon trail is among the presets";
    // Without the entry (or its package) the preset menus stay empty.
    CloseResourcePackage();
    SetResourcePackagePath("/nonexistent/resources.pkg");
    EXPECT_FALSE(LoadPresetEffects(LibraryContextOf(editor.get())));
    EXPECT_EQ(editor->document.preset_library, nullptr);
}

TEST_F(Presets, EveryPresetAddedAtTheRootsAndInAFolderRunsAndSaves) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    ASSERT_TRUE(LoadPresetEffects(LibraryContextOf(editor.get())));
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* tree_folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    ReIndexRootParent(&editor->history, library);
    const std::vector<vyr_effect_descriptor_s*> presets = PresetEmitters();
    ASSERT_GE(presets.size(), 12u);
    for (vyr_effect_descriptor_s* preset : presets) {
        SCOPED_TRACE(preset->name.c_str());
        editor->selection.selected_tree_node = nullptr;
        MenuAddPresetEffect(library_context, preset, false, nullptr);
        vyr_effect_descriptor_s* root = library->effects.data[library->effects.size - 1];
        EXPECT_EQ(editor->selection.edited_effect, root);
        ASSERT_EQ(root->children.size, 1u);
        EXPECT_STREQ(root->children.data[0]->name.c_str(), preset->name.c_str());
        editor->selection.selected_tree_node = tree_folder;
        const uint32_t in_folder = tree_folder->children.size;
        MenuAddPresetEffect(library_context, preset, true, nullptr);
        ASSERT_EQ(tree_folder->children.size, in_folder + 1);
        EXPECT_EQ(editor->selection.edited_effect, tree_folder->children.data[in_folder]);
    }
    EXPECT_STREQ(library->effects.data[1]->name.c_str(), "New Effect");
    EXPECT_STREQ(library->effects.data[2]->name.c_str(), "New Effect.1");
    EXPECT_TRUE(library->unsaved_changes);

    // Each new effect runs on a stage of its own: its particle emitters make particles.
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = 20000;
    info.max_effects = 4;
    const int32_t blocks = vyrGetAllocator()->blocks_in_use;
    vyr_FreeStage(vyr_CreateStage(info)); // the context's list of stages grows once and keeps it
    blocks_before += vyrGetAllocator()->blocks_in_use - blocks;
    vyr_stage_s* stage = vyr_CreateStage(info);
    std::vector<vyr_effect_descriptor_s*> added(library->effects.data + 1, library->effects.data + library->effects.size);
    for (vyr_effect_descriptor_s* effect : tree_folder->children) added.push_back(effect);
    for (vyr_effect_descriptor_s* effect : added) {
        SCOPED_TRACE(effect->children.data[0]->name.c_str());
        vyr_ClearStage(stage, false);
        vyr__add_effect_to_stage(stage, effect);
        for (uint32_t t = 0; t < kTicks; t++) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
        if (effect->children.data[0]->type == vyr_type_emitter) {
            EXPECT_GT(vyr_GetParticleCount(stage), 0u);
        }
    }
    vyr_ClearStage(stage, false);
    vyr_FreeStage(stage);

    // The library saves and opens again whole, with every effect.
    vyr_library_s* reopened = SavedAndReopened("presets.vyr");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->effects.size, library->effects.size);
    EXPECT_EQ(reopened->effects.data[0]->children.size, tree_folder->children.size);
    vyr_FreeLibrary(reopened);
}

// Presets that draw shapes bring them from the resource package: the preset library's shapes load
// into a map of their own (a new library leaves them), and a preset added as an effect or into the
// edited effect copies its shape into the library once, drawn by the copy and saved with the library.
TEST_F(Presets, PresetsBringTheirShapesIntoTheLibrary) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    ASSERT_TRUE(LoadPresetEffects(LibraryContextOf(editor.get())));
    const Shapes& shapes = editor->shapes;
    ASSERT_GE(shapes.preset_shapes.size(), 3u);
    EXPECT_EQ(shapes.library_shapes.size(), 0u) << "the presets' shapes are not the open library's";
    vyr_library_s* library = editor->document.library;
    std::set<uint64_t> keys;
    uint32_t with_shapes = 0;
    for (vyr_effect_descriptor_s* preset : PresetEmitters()) {
        const uint64_t key = vyr__get_shared_emitter_properties(preset)->image_hash;
        if (shapes.preset_shapes.GetIndex(key) == VYR_NONE) continue;
        SCOPED_TRACE(preset->name.c_str());
        ++with_shapes;
        keys.insert(key);
        editor->selection.selected_tree_node = nullptr;
        MenuAddPresetEffect(library_context, preset, false, nullptr);
        vyr_effect_descriptor_s* copy = library->effects.data[library->effects.size - 1]->children.data[0];
        EXPECT_EQ(vyr__get_shared_emitter_properties(copy)->image_hash, key);
        ASSERT_NE(copy->common.image, nullptr);
        EXPECT_EQ(copy->common.image->image_hash, key) << "the copy draws the preset's shape";
        ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr);
        EXPECT_NE(library->shape_files.GetIndex(key), VYR_NONE) << "a save writes the shape";
    }
    ASSERT_GE(with_shapes, 3u) << "the shipped presets draw shapes";
    EXPECT_EQ(shapes.library_shapes.size(), keys.size()) << "each shape is copied once";

    // Into the edited effect, too.
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Mine");
    ReIndexRootParent(&editor->history, library);
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    editor->selection.selected_tree_node = effect;
    ClearShapes(&editor->shapes.library_shapes, nullptr);
    for (const uint64_t key : keys) vyr__remove_library_shape(library, key);
    for (vyr_effect_descriptor_s* preset : PresetEmitters()) {
        const uint64_t key = vyr__get_shared_emitter_properties(preset)->image_hash;
        if (shapes.preset_shapes.GetIndex(key) == VYR_NONE) continue;
        MenuAddPresetEmitter(library_context, preset, nullptr);
        vyr_effect_descriptor_s* copy = effect->children.data[effect->children.size - 1];
        ASSERT_NE(copy->common.image, nullptr);
        EXPECT_EQ(copy->common.image->image_hash, key);
        EXPECT_NE(FindLibraryShape(editor->shapes, key), nullptr);
        break;
    }

    // The library saves with the shapes and opens again with them supplied. Emitters of the effects
    // added first draw shapes taken out of the library since: the load names each of them.
    vyr_library_s* reopened = SavedAndReopened("with_shapes.vyr", VYR_LOAD_CONTENT_NOT_LOADED | VYR_LOAD_SOME_DATA_NOT_LOADED);
    ASSERT_NE(reopened, nullptr);
    EXPECT_GE(reopened->shape_files.size(), 1u);
    EXPECT_GT(vyr_GetLibraryUnloadedCount(reopened), 0u);
    for (uint32_t i = 0; i < vyr_GetLibraryUnloadedCount(reopened); i++)
        EXPECT_EQ(vyr_GetLibraryUnloadedItem(reopened, i)->reason, (uint32_t)vyr_unloaded_shape_missing);
    vyr_FreeLibrary(reopened);
}

// A preset emitter added to the edited effect is a revision of it; undo takes it out again.
TEST_F(Presets, PresetEmitterAddedToTheEditedEffectIsUndoable) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    ASSERT_TRUE(LoadPresetEffects(LibraryContextOf(editor.get())));
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Mine");
    ReIndexRootParent(&editor->history, library);
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    editor->selection.selected_tree_node = effect;
    const uint64_t before = HashEffectState(effect);
    vyr_effect_descriptor_s* preset = PresetEmitters().front();
    MenuAddPresetEmitter(library_context, preset, nullptr);
    ASSERT_EQ(effect->children.size, 1u);
    EmitterData* data = GetEmitterData(&editor->history, effect);
    EXPECT_EQ(data->current_revision, 1);
    EXPECT_EQ(std::string(data->revisions.data[1].description.c_str()), std::string(preset->name.c_str()) + " (particle emitter): added emitter.###");
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_TRUE(vyr__is_descriptor_hidden(effect->children.data[0]));
    EXPECT_EQ(HashEffectState(effect), before);
    // With no effect edited nothing is added.
    UnSetCurrentEffect(EditContextOf(editor.get()));
    MenuAddPresetEmitter(library_context, preset, nullptr);
    EXPECT_EQ(effect->children.size, 1u);
}

} // namespace
