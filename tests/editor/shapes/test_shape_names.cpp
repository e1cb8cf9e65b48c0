// Shape names and use: numbering a taken name, the name rules (with names that would leave the
// library's "shapes" folder refused), use by visible emitters only, the deferred removal of
// unused shapes (emitters fall back to the default shape, preset images stay), and a rename that
// reaches the library's record of the shape's file, so a folder library saved and opened again
// keeps the shape under its new name and finds its file there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "library/library_files.h"
#include "shapes/shape_context.h"
#include "shapes/shape_names.h"
#include "shapes/shapes_panel.h"
#include "shapes/shape_store.h"
#include "support/editor/library_files_fixture.h"
#include "support/editor/shape_records.h"
#include "support/temporary_folder.h"
#include "support/vyr/package_image.h"

using namespace vyr_editor;

namespace {

std::string NamePng(uint32_t side, uint8_t value) { return test_kit::PngBytes(side, side, value); }

uint64_t KeyOf(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

class ShapeNames : public test_kit::LibraryFilesTest {
protected:
    // The shapes' context of the editor under test, as the Shapes window makes it.
    ShapeContext& Context() {
        shape_context = ShapeContextOf(editor.get());
        return shape_context;
    }
    ShapeContext shape_context = {};
    void TearDown() override {
        if (reopened) vyr_FreeLibrary(reopened);
        ReleaseShapes(&reopened_shapes);
        LibraryFilesTest::TearDown();
    }
    // Opens a library of two shapes, smoke.png (used by effect "E", emitter "M") and spark.png
    // (unused), and the default shape.
    void OpenLibrary() {
        const std::string text = test_kit::Lines({"library_version=1", "file_version=6", "16776966",
                                                  ("smoke.png,0,1,4,4,1," + std::to_string(KeyOf(smoke)) + ",smoke.png").c_str(),
                                                  ("spark.png,1,1,4,4,1," + std::to_string(KeyOf(spark)) + ",spark.png").c_str(),
                                                  "16776967", "16776960", "name=E", "16776962", "name=M",
                                                  ("image_hash=" + std::to_string(KeyOf(smoke))).c_str(), "16776963", "16776961",
                                                  "16776972"});
        const std::string image = test_kit::PackageImage(text, {{"smoke.png", smoke}, {"spark.png", spark}});
        vyr_library_s* library = vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), ShapeLoader, EditorShapeUV, &editor->shapes);
        ASSERT_NE(library, nullptr);
        editor->document.library = library;
        AddDefaultShapeToLibrary(&editor->shapes, &editor->document.default_shape_key, library);
    }
    static void AddDefaultShapeToLibrary(Shapes* shapes, uint64_t* default_key, vyr_library_s* library) {
        ShapeImage* image = AddDefaultShapeImage(&shapes->library_shape_images);
        *default_key = AddDefaultShape(shapes, image);
        vyr_image_data_s record;
        memset((void*)&record, 0, sizeof(record));
        record.name = vyr_str_t<256>(kDefaultShapeName);
        record.image_hash = *default_key;
        record.width = record.height = 8.0f;
        record.frame_count = 1.0f;
        record.format = vyr_image_format_rgba_raw;
        record.image = image->regions;
        library->particle_shapes.SetIndex(record.image_hash, record);
    }
    ParticleShape* Shape(const std::string& bytes) {
        const uint32_t index = editor->shapes.library_shapes.GetIndex(KeyOf(bytes));
        return index == VYR_NONE ? nullptr : &editor->shapes.library_shapes.data[index];
    }
    vyr_effect_descriptor_s* Emitter() { return vyr_GetLibraryDescriptor(editor->document.library, "E/M"); }

    const std::string smoke = NamePng(4, 100), spark = NamePng(4, 200);
    vyr_library_s* reopened = nullptr;
    Shapes reopened_shapes;
};

void Name(Shapes* shapes, const char* name, uint64_t key) {
    ParticleShape shape = {};
    shape.name = vyr_str_t<256>(name);
    shape.key = key;
    shapes->library_shapes.SetIndex(key, shape);
}

TEST_F(ShapeNames, NumberingAndRules) {
    Shapes& shapes = editor->shapes;
    Name(&shapes, "smoke.png", 1);
    Name(&shapes, "smoke_1.png", 2);
    Name(&shapes, "SMOKE_2.PNG", 3);
    Name(&shapes, "fire", 4);
    EXPECT_EQ(MakeUniqueShapeName(shapes, "smoke.png"), "smoke_3.png");
    EXPECT_EQ(MakeUniqueShapeName(shapes, "Fire"), "Fire_1");
    EXPECT_EQ(MakeUniqueShapeName(shapes, ".png"), ".png_1");
    EXPECT_EQ(MakeUniqueShapeName(shapes, "smoke_1.png"), "smoke_1_1.png");
    struct Case {
        const char* name;
        uint64_t key;
        const char* message;
    } const cases[] = {
        {"", 0, kShapeNameEmpty},
        {"a,b", 0, kShapeNameComma},
        {"Smoke.PNG", 0, kShapeNameTaken},
        {"smoke.png", 1, ""}, // its own name
        {"smoke.png", 2, kShapeNameTaken},
        {"../../x.png", 0, kShapeNameNotAFileName},
        {"dir/x.png", 0, kShapeNameNotAFileName},
        {"x\\y.png", 0, kShapeNameNotAFileName},
        {"tab\there.png", 0, kShapeNameNotAFileName},
        {"new.png", 0, ""},
    };
    for (const Case& c : cases) {
        std::string message = "stale";
        EXPECT_EQ(ShapeNameIsValid(shapes, c.name, &message, c.key), c.message[0] == 0) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    uint64_t key = 0;
    EXPECT_TRUE(ShapeExists(shapes, "FIRE", &key));
    EXPECT_EQ(key, 4u);
    EXPECT_FALSE(ShapeExists(shapes, "fir"));
    EXPECT_FALSE(ShapeNameTaken(shapes, "fire", 4));
    EXPECT_TRUE(ShapeNameTaken(shapes, "fire", 1));
}

// A shape used only inside a hidden effect counts as unused; removing shapes leaves their emitters
// on the default shape, never removes the default shape, and keeps a preset shape's image.
TEST_F(ShapeNames, UnusedShapesGoAtTheNextFrame) {
    OpenLibrary();
    vyr_library_s* library = editor->document.library;
    EXPECT_TRUE(ShapeInUse(KeyOf(smoke), library->effects));
    EXPECT_FALSE(ShapeInUse(KeyOf(spark), library->effects));
    EXPECT_EQ(CountUnusedShapes(Context()), 1u);
    vyr_effect_descriptor_s* effect = library->effects.data[0];
    effect->common.state_flags |= VYR_STATE_HIDDEN;
    EXPECT_FALSE(ShapeInUse(KeyOf(smoke), library->effects));
    EXPECT_EQ(CountUnusedShapes(Context()), 2u);
    effect->common.state_flags &= ~VYR_STATE_HIDDEN;

    ClearUnusedShapes(Context());
    ASSERT_EQ(editor->shapes.shapes_to_delete.size, 1u);
    EXPECT_EQ(editor->shapes.shapes_to_delete[0], KeyOf(spark));
    // The used shape and the default shape queued too: the used one goes, the default stays.
    editor->shapes.shapes_to_delete.push_back(KeyOf(smoke));
    editor->shapes.shapes_to_delete.push_back(editor->document.default_shape_key);
    const uint32_t images_before = editor->shapes.library_shape_images.images.size;
    RemoveShapesMarkedForDeletion(Context());
    EXPECT_EQ(editor->shapes.shapes_to_delete.size, 0u);
    EXPECT_EQ(editor->shapes.library_shapes.size(), 1u);
    EXPECT_EQ(editor->shapes.library_shape_images.images.size, images_before - 2);
    EXPECT_EQ(library->particle_shapes.size(), 1u);
    EXPECT_EQ(Emitter()->common.image, &library->particle_shapes.data[0]);
    EXPECT_EQ(Emitter()->common.image->image_hash, editor->document.default_shape_key);
    EXPECT_EQ(CountUnusedShapes(Context()), 0u);
    // A preset shape's record goes; its image stays in the preset store.
    std::vector<uint8_t> rgba(16, 255);
    vesk_bitmap_t bitmap = {4, 1, 4, 4, 16, 16, vesk_format_r8g8b8a8_unorm, rgba.data(), 1};
    ShapeImage* preset = AddShapeImage(&editor->shapes.preset_shape_images, &bitmap, false, 1, 0, 0, vyr_image_format_rgba_png);
    const float size[2] = {4, 1};
    AddShapeMemory(&editor->shapes.library_shapes, preset, "preset.png", "p", 1, size, 55);
    editor->shapes.shapes_to_delete.push_back(55);
    RemoveShapesMarkedForDeletion(Context());
    EXPECT_EQ(editor->shapes.library_shapes.GetIndex(55), VYR_NONE);
    EXPECT_EQ(editor->shapes.preset_shape_images.images.size, 1u);
}

// Undo may bring back an emitter whose shape has gone: it draws the default shape with its last
// frame; one whose shape is there is linked to it again.
TEST_F(ShapeNames, RelinkingAfterUndo) {
    OpenLibrary();
    vyr_effect_descriptor_s* emitter = Emitter();
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    emitter->common.image = nullptr;
    RelinkOrResetEmitterImage(Context(), emitter);
    ASSERT_NE(emitter->common.image, nullptr);
    EXPECT_EQ(emitter->common.image->image_hash, KeyOf(smoke));
    shared->image_hash = 12345;
    shared->image_start_frame = 3.0f;
    RelinkOrResetEmitterImage(Context(), emitter);
    EXPECT_EQ(shared->image_hash, editor->document.default_shape_key);
    EXPECT_EQ(shared->image_start_frame, 0.0f);
    EXPECT_EQ(emitter->common.image_end_frame, 0.0f);
}

TEST_F(ShapeNames, AssigningAShapePointsTheEmitterAtIt) {
    OpenLibrary();
    AssignShapeToEmitter(Context(), Emitter(), *Shape(spark));
    EXPECT_EQ(vyr__get_shared_emitter_properties(Emitter())->image_hash, KeyOf(spark));
    EXPECT_EQ(Emitter()->common.image->image_hash, KeyOf(spark));
    EXPECT_EQ(CountUnusedShapes(Context()), 1u); // smoke now
}

// A shape given to the edited emitter is a value the door writes: the emitter is linked to the shape,
// its GPU row names the shape's image, the library is marked, and the particle properties the frames
// in flight read go to the GPU with the frame's events.
TEST_F(ShapeNames, GivingTheEditedEmitterAShapeTakesItsImageToTheGpuAtTheFrameEnd) {
    OpenLibrary();
    ReIndexRootParent(&editor->history, editor->document.library); // the records a selection needs
    SetCurrentEmitter(EditContextOf(editor.get()), Emitter(), Emitter()->parent);
    ASSERT_EQ(editor->selection.edited_emitter, Emitter());
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    vyr_storage_map_t<vyr_image_data_s>& records = editor->document.library->particle_shapes;
    ASSERT_LT(records.GetIndex(KeyOf(spark)), records.data.size);
    vyr_image_data_s* record = &records.data[records.GetIndex(KeyOf(spark))];
    record->image_index = 7; // as the GPU image rows number it
    editor->document.library->unsaved_changes = 0;
    GiveShapeToEditedEmitter(Context(), *Shape(spark));
    EXPECT_EQ(Emitter()->common.image, record);
    EXPECT_EQ(vyr__get_gpu_particle_properties(Emitter())->image_index, 7u);
    EXPECT_TRUE(editor->document.library->unsaved_changes);
    uint32_t gpu = 0;
    for (const EditEvent& event : editor->edits.events) gpu |= event.gpu;
    EXPECT_TRUE(gpu & EditGpu_Properties) << "the frame's events take the particle properties to the GPU";
}

// The rename reaches the library's record of the shape's file: after a folder save the record
// names the file the save wrote (the old one is gone), and the reopened library has the shape
// under its new name, still drawn by the emitter.
TEST_F(ShapeNames, RenamedShapeSurvivesAFolderSaveAndReopen) {
    OpenLibrary();
    vyr_library_s* library = editor->document.library;
    ParticleShape* shape = Shape(smoke);
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(RenameShape(Context(), shape, "spark.png")); // taken
    EXPECT_FALSE(RenameShape(Context(), shape, "smoke.png")); // its own name: nothing to do
    EXPECT_FALSE(RenameShape(Context(), shape, "../puff.png"));
    ASSERT_TRUE(RenameShape(Context(), shape, "puff.png"));
    EXPECT_STREQ(shape->name.text, "puff.png");
    EXPECT_STREQ(library->particle_shapes.data[library->particle_shapes.GetIndex(KeyOf(smoke))].name.text, "puff.png");

    test_kit::temporary_folder folder;
    const std::string path = folder.at("lib");
    const LibrarySaveSources sources = GatherSaveSources(editor->shapes, editor->document.default_shape_key);
    const vyr_library_save_info_s info = SaveInfo(sources, false);
    vyr_save_error_t error;
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, path.c_str(), &info, &error)) << error.text;
    const uint32_t file = library->shape_files.GetIndex(KeyOf(smoke));
    ASSERT_NE(file, VYR_NONE);
    EXPECT_STREQ(library->shape_files.data[file].file_name.text, "puff.png");
    vyr_stream_s bytes = {};
    EXPECT_TRUE(vyr__read_library_shape_file(path.c_str(), library->shape_files.data[file].file_name.text, &bytes));
    EXPECT_EQ(std::string(bytes.data, bytes.size), smoke);
    bytes.Free();
    EXPECT_NE(access((path + "/shapes/smoke.png").c_str(), F_OK), 0);

    reopened = vyr_LoadEffectLibrary(path.c_str(), ShapeLoader, EditorShapeUV, &reopened_shapes);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(vyr_GetLibraryErrorStatus(reopened) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
    const uint32_t index = reopened->particle_shapes.GetIndex(KeyOf(smoke));
    ASSERT_NE(index, VYR_NONE);
    EXPECT_STREQ(reopened->particle_shapes.data[index].name.text, "puff.png");
    const uint32_t record = reopened_shapes.library_shapes.GetIndex(KeyOf(smoke));
    ASSERT_NE(record, VYR_NONE);
    EXPECT_STREQ(reopened_shapes.library_shapes.data[record].name.text, "puff.png");
    EXPECT_EQ(vyr__get_shared_emitter_properties(vyr_GetLibraryDescriptor(reopened, "E/M"))->image_hash, KeyOf(smoke));
}

} // namespace
