// Exporting sprite data through the editor: the marked root effects, with their sprites, ribbons,
// colour ramps and the shape files of the editor's shape map, are written as a ".vyrsd" package
// that the particle library's sprite-data reader loads back whole; nothing marked writes nothing;
// a failed write names the file and the system's reason.
// The export records on a stage of its own, whose update thread runs the effects.
#include <errno.h>
#include <string.h>

#include <limits>
#include <map>
#include <vector>
#include <string>

#include "app/composition.h"
#include "shapes/shape_context.h"
#include "shapes/shapes_panel.h"
#include "support/editor/library_files_fixture.h"
#include "support/small_disk.h"

namespace {

using namespace vyr_editor;

std::map<std::string, std::string> g_loaded_shapes; // name -> the bytes the reader handed over
int g_image = 0;

void keep_loaded_shape(const char* name, vyr_image_data_s* image, const void* bytes, uint64_t size, void*) {
    g_loaded_shapes[name] = std::string((const char*)bytes, (size_t)size);
    image->image = &g_image;
}

class SpriteDataFiles : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        // The context's registries of stages and managers grow once and keep that memory.
        vyr_stage_info_s info;
        vyr_FreeStage(vyr_CreateStage(*vyr_CreateStageInfo(&info, 0)));
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(10, 1000));
        blocks_before = vyrGetAllocator()->blocks_in_use;
    }
    void TearDown() override {
        g_loaded_shapes.clear();
        LibraryFilesTest::TearDown();
    }
    // Marks the root effect for export with every emitter spawning steadily.
    void Mark(vyr_effect_descriptor_s* effect) {
        effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        editor->document.library->sprite_data_settings.data[effect->sprite_data_settings].frames = 8;
        for (uint32_t i = 0; i < effect->children.size; i++) {
            vyr_effect_descriptor_s* emitter = effect->children.data[i];
            emitter->common.state_flags |= VYR_STATE_ENABLED;
            if (emitter->type == vyr_type_emitter) test_kit::SetGraph(emitter, vyr_graph_base_amount, 300.0f);
            if (emitter->type != vyr_type_ribbon_emitter) continue;
            // A static ribbon emitter of 50 ribbons a second living 100 ms.
            emitter->ribbon_flags |= VYR_RIBBON_STATIC;
            vyr__reset_ribbon_graphs(emitter, true);
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_ribbon_graph_base_amount), 50.0f);
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_ribbon_graph_base_life), 100.0f);
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_ribbon_graph_base_width), 1.0f);
        }
    }
};

TEST_F(SpriteDataFiles, MarkedEffectsAreWrittenAndReadBackByTheLibrarysReader) {
    OpenEveryTagLibrary(3, 2);
    vyr_library_s* library = editor->document.library;
    const std::string path = folder.at("effects.vyrsd");

    // Nothing marked: no file, a notice, the cancelled result.
    const uint32_t notices = editor->notifications.notifications.size;
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor.get()), path.c_str()), vyrFileResult_Done);
    EXPECT_EQ(editor->jobs.file_op_result, vyrFileResult_Cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(editor->notifications.notifications.size, notices + 1);
    EXPECT_STREQ(editor->notifications.notifications.data[notices].title.c_str(), "Error exporting");

    // "Effect 0" has a ribbon; "Effect 1" only particles.
    uint32_t marked = 0;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* effect = library->effects.data[i];
        if (strcmp(effect->name.c_str(), "Effect 0") == 0 || strcmp(effect->name.c_str(), "Effect 1") == 0) {
            Mark(effect);
            marked++;
        }
    }
    ASSERT_EQ(marked, 2u);
    vyr__update_all_library_graphs(library);
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    ASSERT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor.get()), path.c_str()), vyrFileResult_Done);
    EXPECT_EQ(editor->jobs.file_op_result, vyrFileResult_Done);
    EXPECT_FALSE(std::filesystem::exists(path + ".vyrtmp"));

    vyr_animation_manager_s* back = vyr_CreateAnimationManager(10, 1000);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vyr_LoadSpriteData(path.c_str(), back, keep_loaded_shape, nullptr), 0u);
    EXPECT_EQ(back->sprite_data.size(), 2u);
    EXPECT_GT(back->sprite_rows.size, 0u);
    EXPECT_GT(back->ribbon_rows.size, 0u);
    EXPECT_GT(back->color_ramps.color_ramp_bitmaps.size, 0u);
    // Every frame with sprites carries a box of some size (the recording leaves none).
    uint32_t boxed = 0;
    for (const vyr_sprite_data_metrics_s& record : back->sprite_data.data)
        for (const vyr_frame_meta_s& frame : record.frames)
            if (frame.total_sprites) {
                boxed++;
                EXPECT_TRUE(frame.max_corner[0] > frame.min_corner[0] && frame.max_corner[1] > frame.min_corner[1] &&
                            frame.max_corner[2] > frame.min_corner[2]);
            }
    EXPECT_GT(boxed, 0u);
    // Every shape the recorded emitters use comes back with the bytes of the editor's shape map.
    EXPECT_FALSE(g_loaded_shapes.empty());
    for (const auto& [name, bytes] : g_loaded_shapes) {
        bool found = false;
        for (const ParticleShape& shape : editor->shapes.library_shapes.data)
            found = found || (strcmp(shape.name.c_str(), name.c_str()) == 0 && bytes == std::string(shape.file_bytes.data, shape.file_bytes.size));
        EXPECT_TRUE(found) << name;
    }
    vyr_FreeAnimationManager(back);

    // A second export of the same library writes the same bytes.
    const std::string again = folder.at("again.vyrsd");
    ASSERT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor.get()), again.c_str()), vyrFileResult_Done);
    EXPECT_TRUE(test_kit::read_text_file(again) == test_kit::read_text_file(path));
}

// What the export's dialog was asked.
std::string g_dialog_title, g_dialog_start;
bool record_export_dialog(const char* title, const char* start, FilePatterns, std::string*) {
    g_dialog_title = title;
    g_dialog_start = start;
    return false;
}

// An export that cannot be written names the file and the system's reason, as a library save does,
// and leaves nothing at the target; its dialog says what it does and suggests a file named after
// the library in the library's folder.
TEST_F(SpriteDataFiles, AFailedExportNamesTheFileAndTheSystemsReason) {
    OpenEveryTagLibrary(1, 1);
    vyr_library_s* library = editor->document.library;
    for (vyr_effect_descriptor_s* effect : library->effects)
        if (effect->type == vyr_type_effect) Mark(effect);
    vyr__update_all_library_graphs(library);
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    test_kit::small_disk full(16 * 1024, false);
    struct Case {
        const char* what;
        std::string path;
        int reason;
    };
    std::vector<Case> cases = {{"a folder that is not there", folder.at("gone/fx.vyrsd"), ENOENT}};
    if (full.mounted) cases.push_back({"a full disk", full.folder.at("fx.vyrsd"), ENOSPC});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->jobs.folder_save_error = vyr_save_error_t();
        EXPECT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor.get()), c.path.c_str()), vyrFileResult_Failed);
        EXPECT_EQ(std::string(editor->jobs.folder_save_error.c_str()),
                  "Could not export the sprite data (" + std::string(strerror(c.reason)) + ") to \"" + c.path +
                      "\". Make sure there's enough disk space and that the location you're saving to is not read-only.");
        EXPECT_FALSE(std::filesystem::exists(c.path));
        EXPECT_FALSE(std::filesystem::exists(c.path + ".vyrtmp"));
    }

    ASSERT_TRUE(library->file_path.SetText(folder.at("Sparks.vyr").c_str()));
    library->name = vyr_str_t<256>("Sparks.vyr");
    library->has_file = 1;
    editor->app.dialogs.save_file = record_export_dialog;
    EXPECT_EQ(SaveEffectSpriteDataAs(LibraryFilesContextOf(editor.get())), vyrFileResult_Cancelled);
    EXPECT_EQ(g_dialog_title, "Export Sprite Data");
    EXPECT_EQ(g_dialog_start, folder.at("Sparks.vyrsd"));
}

// The names of the shapes an export of the marked effects to `path` writes, as the library's reader
// hands them over.
std::vector<std::string> exported_shapes(vyr_editor::Editor* editor, const std::string& path) {
    g_loaded_shapes.clear();
    PrepareLibrarySave(LibraryFilesContextOf(editor));
    EXPECT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor), path.c_str()), vyrFileResult_Done);
    vyr_animation_manager_s* back = vyr_CreateAnimationManager(10, 1000);
    EXPECT_EQ(vyr_LoadSpriteData(path.c_str(), back, keep_loaded_shape, nullptr), 0u);
    vyr_FreeAnimationManager(back);
    std::vector<std::string> names;
    for (const auto& entry : g_loaded_shapes) names.push_back(entry.first);
    return names;
}

// The image chosen for an emitter through the Particle Image list (the edit door's value) is the one
// the next export writes; undo gives the export the old one back, redo the chosen one again.
TEST_F(SpriteDataFiles, TheImageChosenForAnEmitterIsTheOneTheNextExportWrites) {
    OpenEveryTagLibrary(2, 1);
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* effect = nullptr;
    for (vyr_effect_descriptor_s* root : library->effects)
        if (strcmp(root->name.c_str(), "Effect 1") == 0) effect = root;
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->children.size, 1u);
    Mark(effect);
    vyr__update_all_library_graphs(library);
    // As opening a library does: every effect's first revision; then Effect 1's emitter selected.
    const EditContext door = EditContextOf(editor.get());
    ReIndexRootParent(&editor->history, library);
    SetGraphTypeToIndexes(&editor->graph_tables);
    CreateInitialCommits(door, library);
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    ASSERT_TRUE(SetCurrentEffect(door, effect));
    SetCurrentEmitter(door, emitter, effect);
    ASSERT_EQ(editor->selection.edited_emitter, emitter);
    const std::string path = folder.at("chosen.vyrsd");
    ASSERT_EQ(exported_shapes(editor.get(), path), std::vector<std::string>{"Spark.png"});

    ShapeContext shapes = ShapeContextOf(editor.get());
    const ParticleShape* smoke = nullptr;
    for (const ParticleShape& shape : editor->shapes.library_shapes.data)
        if (strcmp(shape.name.c_str(), "smoke") == 0) smoke = &shape;
    ASSERT_NE(smoke, nullptr);
    GiveShapeToEditedEmitter(shapes, *smoke);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    EXPECT_EQ(exported_shapes(editor.get(), path), std::vector<std::string>{"smoke"}) << "the chosen image";

    ASSERT_TRUE(Undo(door, effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    EXPECT_EQ(exported_shapes(editor.get(), path), std::vector<std::string>{"Spark.png"}) << "undo";
    ASSERT_TRUE(Redo(door, effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    EXPECT_EQ(exported_shapes(editor.get(), path), std::vector<std::string>{"smoke"}) << "redo";
    ReleaseLibraryUserData(door);
}

// One sprite row at a position with a width, height and stretch.
vyr_instance_s Sprite(float x, float y, float z, float width, float height, float stretch = 1.0f) {
    vyr_instance_s sprite = {};
    sprite.position[0] = x, sprite.position[1] = y, sprite.position[2] = z;
    sprite.stretch = stretch;
    const uint32_t w = (uint32_t)(uint16_t)(int16_t)(width * 511.984375f), h = (uint32_t)(uint16_t)(int16_t)(height * 511.984375f);
    sprite.size = w | (h << 16);
    return sprite;
}

TEST_F(SpriteDataFiles, FrameBoxesHoldEverySpriteOfTheFrame) {
    struct Case {
        const char* what;
        std::vector<vyr_instance_s> rows;      // the frame's rows, in layers of `per_layer`
        uint32_t per_layer;
        float min[3], max[3];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"one sprite grows by its larger side", {Sprite(1, 2, 3, 2, 1)}, 1, {-1, 0, 1}, {3, 4, 5}},
        {"stretch lengthens it", {Sprite(0, 0, 0, 1, 0.5f, 3)}, 1, {-3, -3, -3}, {3, 3, 3}},
        {"a stretch below 1 does not shrink it", {Sprite(0, 0, 0, 1, 1, 0.25f)}, 1, {-1, -1, -1}, {1, 1, 1}},
        {"sprites of every layer", {Sprite(-5, 0, 0, 1, 1), Sprite(0, 7, 0, 1, 1), Sprite(0, 0, 9, 1, 1), Sprite(2, 2, -4, 1, 1)}, 1, {-6, -1, -5}, {3, 8, 10}},
        {"a negative size counts by its length", {Sprite(0, 0, 0, -2, 1)}, 1, {-2, -2, -2}, {2, 2, 2}},
        {"a sprite at no finite place is left out", {Sprite(nan, 0, 0, 1, 1), Sprite(1, 1, 1, 0, 0)}, 2, {1, 1, 1}, {1, 1, 1}},
        {"no sprites: an empty box at the origin", {}, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vyr_animation_manager_s* manager = vyr_CreateAnimationManager(10, 1000);
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < 3; i++) manager->sprite_rows.push_back(Sprite(100, 100, 100, 1, 1)); // another frame's rows before it
        vyr_sprite_data_metrics_s record = {};
        vyr_frame_meta_s frame = {};
        uint32_t row = manager->sprite_rows.size;
        for (const vyr_instance_s& sprite : c.rows) manager->sprite_rows.push_back(sprite);
        for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
            frame.index_offset[layer] = row;
            const uint32_t left = manager->sprite_rows.size - row;
            frame.sprite_count[layer] = c.per_layer < left ? c.per_layer : left;
            row += frame.sprite_count[layer];
        }
        for (int a = 0; a < 3; a++) frame.min_corner[a] = frame.max_corner[a] = 55.0f; // left over
        record.frames.push_back(frame);
        manager->sprite_data.SetIndex(7, record);
        SpriteFrameBounds(manager->sprite_rows, &manager->sprite_data.data.data[0].frames.data[0]);
        // Sizes are stored in 16 bits: a box is right to within a hundredth.
        const vyr_frame_meta_s& boxed = manager->sprite_data.data.data[0].frames.data[0];
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(boxed.min_corner[a], c.min[a], 0.01f) << "axis " << a;
            EXPECT_NEAR(boxed.max_corner[a], c.max[a], 0.01f) << "axis " << a;
        }
        vyr_FreeAnimationManager(manager);
    }
}

} // namespace
