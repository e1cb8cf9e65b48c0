// The Shapes window and the Import Shape dialog through the GUI test driver: a sheet imported with
// its frame grid (a frame width halved past 1 stays 1, a layout whose frames do not fit has no OK),
// a click giving a shape to the edited emitter and the tooltip telling use, and a shape in use
// deleted only after "Delete Shape?" is answered (an unused one is queued at once).
#include <string>
#include <vector>

#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/library_files_fixture.h"

using namespace vyr_editor;

namespace {

class ShapesPanelTest : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        ASSERT_TRUE(test_kit::PrimeLibraryContext(folder));
        blocks_before = vyrGetAllocator()->blocks_in_use;
        library = vyr_CreateLibrary();
        effect = test_kit::NewEffect(library, "E");
        emitter = test_kit::NewPointEmitter(effect, "M", 10.0f);
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        editor->document.library = library;
        ShapeImage* image = AddDefaultShapeImage(&editor->shapes.library_shape_images);
        editor->shapes.default_shape_key = AddDefaultShape(&editor->shapes, image);
        vyr_image_data_s record;
        memset((void*)&record, 0, sizeof(record));
        record.name = vyr_str_t<256>(kDefaultShapeName);
        record.image_hash = editor->shapes.default_shape_key;
        record.width = record.height = 8.0f;
        record.frame_count = 1.0f;
        record.image = image->regions;
        library->particle_shapes.SetIndex(record.image_hash, record);
        vyr__get_shared_emitter_properties(emitter)->image_hash = editor->shapes.default_shape_key;
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = emitter;
        draw = [this] {
            DrawShapesTab(editor.get());
            DrawImportShapeModal(editor.get());
        };
    }
    void TearDown() override {
        editor->selection = {};
        ReleaseShapes(&editor->shapes);
        vyr_editor::ReleaseDocument(&editor->document);
        // The context's tables that loads of emitters build are not the editor's to give back.
        blocks_before -= test_kit::ReleaseLibraryContextTables();
        EditorGuiTest::TearDown();
    }
    // A 128 x 64 sheet of opaque colour cells (RGBA, pixels from malloc).
    static vesk_bitmap_t Sheet() {
        vesk_bitmap_t bitmap = {};
        bitmap.width = 128;
        bitmap.height = 64;
        bitmap.channels = bitmap.bytes_per_pixel = 4;
        bitmap.stride = 128 * 4;
        bitmap.size = 128 * 64 * 4;
        bitmap.format = vesk_format_r8g8b8a8_unorm;
        bitmap.data = (uint8_t*)malloc(bitmap.size);
        for (uint64_t i = 0; i < bitmap.size; ++i) bitmap.data[i] = (i % 4 == 3) ? 255 : (uint8_t)(i / 4 % 128 / 32 * 60);
        return bitmap;
    }
    ShapePanel& Panel() { return editor->shapes.panel; }

    test_kit::temporary_folder folder;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

} // namespace

TEST(ImportFrames, LayoutArithmetic) {
    EXPECT_EQ(FramesForSize(256, 128, 64, 64).count, 8u);
    EXPECT_EQ(FramesForSize(256, 128, 0, 64).width, 1); // a side halved to 0 stays 1
    EXPECT_EQ(FramesForSize(256, 128, 1, 1).count, 256u);
    EXPECT_EQ(FramesForSize(50000, 50000, 1, 1).count, 256u); // no 32-bit overflow
    EXPECT_TRUE(FramesFitImage(128, 64, {64, 32, 4}));
    EXPECT_FALSE(FramesFitImage(100, 100, {60, 60, 2})); // the areas allow it, the grid does not
    EXPECT_FALSE(FramesFitImage(128, 64, {0, 32, 1}));
}

TEST_F(ShapesPanelTest, SheetImportedWithItsFrameGridAndGivenToTheEmitter) {
    BeginShapeImport(editor.get(), Sheet(), "cells.png", true);
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, kImportShapeModal));
    EXPECT_EQ(Panel().import_frame_width, 128);
    Click(kImportShapeModal, "-##halfwidthsize");  // 64: two frames
    Click(kImportShapeModal, "-##halfheightsize"); // 32: four frames
    Step();
    EXPECT_EQ(Panel().import_frame_width, 64);
    EXPECT_EQ(Panel().import_frame_height, 32);
    EXPECT_EQ(Panel().import_frame_count, 4u);
    EXPECT_TRUE(gui_driver_item_exists(driver, {kImportShapeModal, "OK##importshape"}));
    // More frames than the grid holds: no OK, the reason instead.
    Click(kImportShapeModal, "+##doubleframecount");
    Step();
    EXPECT_EQ(Panel().import_frame_count, 8u);
    EXPECT_FALSE(gui_driver_item_exists(driver, {kImportShapeModal, "OK##importshape"}));
    EXPECT_TRUE(gui_driver_text_shown(driver, kImportShapeModal, kFramesDoNotFit));
    Click(kImportShapeModal, "-##halfframecount");
    Step();
    Click(kImportShapeModal, "OK##importshape");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kImportShapeModal));
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
    const ParticleShape& shape = editor->shapes.library_shapes.data[editor->shapes.library_shapes.GetIndex(key)];
    EXPECT_EQ(shape.frame_count, 4u);
    EXPECT_EQ(shape.size[0], 64.0f);
    EXPECT_EQ(shape.image->frame_count, 4u);
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, key); // imported from the emitter's popup
    EXPECT_EQ(emitter->common.image_end_frame, 3.0f);
    EXPECT_NE(library->particle_shapes.GetIndex(key), VYR_NONE);
    EXPECT_NE(library->shape_files.GetIndex(key), VYR_NONE);

    // A click on the default shape gives it to the emitter; the tooltip tells which shape is unused.
    Click(kShapesWindow, kDefaultShapeName);
    Step();
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, editor->shapes.default_shape_key);
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, "cells.png"}, 2));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "This shape is not used"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "cells.png (64px x 32px)"));
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, kDefaultShapeName}, 2));
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "This shape is not used"));
}

TEST_F(ShapesPanelTest, FrameWidthHalvedPastOneStaysOne) {
    BeginShapeImport(editor.get(), Sheet(), "cells.png", false);
    Step(2);
    for (int i = 0; i < 9; ++i) Click(kImportShapeModal, "-##halfwidthsize");
    Step();
    EXPECT_EQ(Panel().import_frame_width, 1);
    EXPECT_GE(Panel().import_frame_count, 1u);
    EXPECT_LE(Panel().import_frame_count, kImportMaxFrames);
    Click(kImportShapeModal, "Cancel##importshape");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kImportShapeModal));
    EXPECT_EQ(editor->shapes.library_shapes.size(), 1u);
}

TEST_F(ShapesPanelTest, DeletingAShapeInUseAsksFirst) {
    BeginShapeImport(editor.get(), Sheet(), "cells.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    Step(2);
    // The default shape cannot be deleted; the emitter's shape only after the question.
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, kDefaultShapeName}, ImGuiMouseButton_Right));
    Step();
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Delete Shape"}));
    gui_driver_press_key(driver, 256); // Escape closes the menu
    Step();
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
    AssignShapeToEmitter(editor.get(), emitter, editor->shapes.library_shapes.data[editor->shapes.library_shapes.GetIndex(key)]);
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    Click(nullptr, "Delete Shape");
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, kDeleteShapeModal));
    EXPECT_TRUE(gui_driver_text_shown(driver, kDeleteShapeModal, kShapeInUseQuestion));
    EXPECT_EQ(editor->shapes.shapes_to_delete.size, 0u);
    Click(kDeleteShapeModal, "Cancel##deleteshape");
    Step(2);
    EXPECT_EQ(editor->shapes.shapes_to_delete.size, 0u);
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    Click(nullptr, "Delete Shape");
    Step(2);
    Click(kDeleteShapeModal, "Delete##deleteshape");
    Step(2);
    ASSERT_EQ(editor->shapes.shapes_to_delete.size, 1u);
    EXPECT_EQ(editor->shapes.shapes_to_delete[0], key);
    RemoveShapesMarkedForDeletion(editor.get());
    // The emitter that drew it draws the default shape now.
    EXPECT_EQ(emitter->common.image->image_hash, editor->shapes.default_shape_key);
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.png"));
}
