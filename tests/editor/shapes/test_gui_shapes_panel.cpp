// The Shapes window and the Import Shape dialog through the GUI test driver: a sheet imported with
// its frame grid (a frame width halved past 1 stays 1, a layout whose frames do not fit has no OK),
// a click giving a shape to the edited emitter and the tooltip telling use, and a shape in use
// deleted only after "Delete Shape?" is answered (an unused one is queued at once).
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/composition.h"
#include "library/library_context.h"
#include "interface/icons.h"
#include "shapes/shape_context.h"
#include "shapes/shape_conversion_menus.h"
#include "shapes/shape_conversions.h"
#include "shapes/shape_encoder.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_import_jobs.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"
#include "jobs/jobs.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_files_fixture.h"
#include "support/editor/shape_images.h"

using namespace vyr_editor;

namespace {

class ShapesPanelTest : public test_kit::EditorGuiTest {
protected:
    // The shapes' context of the editor under test, as the Shapes window makes it.
    ShapeContext& Context() {
        shape_context = ShapeContextOf(editor.get());
        return shape_context;
    }
    ShapeContext shape_context = {};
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
        editor->document.default_shape_key = AddDefaultShape(&editor->shapes, image);
        vyr_image_data_s record;
        memset((void*)&record, 0, sizeof(record));
        record.name = vyr_str_t<256>(kDefaultShapeName);
        record.image_hash = editor->document.default_shape_key;
        record.width = record.height = 8.0f;
        record.frame_count = 1.0f;
        record.image = image->regions;
        library->particle_shapes.SetIndex(record.image_hash, record);
        vyr__get_shared_emitter_properties(emitter)->image_hash = editor->document.default_shape_key;
        vyr__update_library_particle_shape_references(library, editor->document.default_shape_key);
        test_kit::DeriveAsLoaded(library); // as an opened library holds it
        blocks_before += test_kit::LayOutComputeNodes();
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = emitter;
        // As the interface frame: finished encoder jobs (imports among them) applied first.
        draw = [this] {
            ProcessShapeConversions(Context());
            DrawShapesTab(&editor->panes, Context());
            DrawShapeNameModal(Context());
            DrawImportShapeModal(Context());
        };
    }
    void TearDown() override {
        StopShapeEncoder();
        editor->selection = {};
        ReleaseShapes(&editor->shapes);
        vyr_editor::ReleaseDocument(&editor->document, &editor->load_staging);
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
    // A PNG file of a width x height image of one shade, written into the test's folder.
    std::string WritePng(const char* name, uint32_t width, uint32_t height, uint8_t shade) {
        std::vector<uint8_t> rgba((size_t)width * height * 4, shade);
        const std::string path = folder.at(name);
        EXPECT_NE(stbi_write_png(path.c_str(), (int)width, (int)height, 4, rgba.data(), (int)width * 4), 0);
        return path;
    }
    // The file dialog answers with `chosen_path`.
    void AnswerDialogsWith(const std::string& path) {
        chosen_path = path;
        editor->app.dialogs.open_file = [](const char*, const char*, FilePatterns, std::string* out) {
            *out = chosen_path;
            return true;
        };
    }
    static inline std::string chosen_path;
    // Draws the Shapes window with the conversion step and modals, as the interface frame does.
    void DrawWithConversions() {
        draw = [this] {
            ProcessShapeConversions(Context());
            DrawShapesTab(&editor->panes, Context());
            DrawImportShapeModal(Context());
            DrawConvertShapeModal(Context());
            DrawConvertAllShapesModal(Context());
        };
    }
    // Steps frames until the encoder has nothing in flight (at most a minute), then two more.
    void StepUntilEncoded() {
        for (int i = 0; i < 3000 && ShapeEncodingBusy(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(ShapeEncodingBusy());
        Step(2);
    }
    // Imports the grey 128 x 64 sheet as "cells.png" through the dialog; its key.
    uint64_t ImportCells() {
        BeginShapeImport(Context(), Sheet(), "cells.png", false);
        Step(2);
        Click(kImportShapeModal, "OK##importshape");
        StepUntilEncoded();
        uint64_t key = 0;
        EXPECT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
        return key;
    }
    // The text of the newest notification.
    std::string LastNotice() {
        const vyr_vector_t<Notification>& notices = editor->notifications.notifications;
        if (!notices.size) return std::string();
        const vyr_stream_s& message = notices[notices.size - 1].message;
        return message.data ? std::string((const char*)message.data, strnlen((const char*)message.data, message.size)) : std::string();
    }

    test_kit::temporary_folder folder;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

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
    BeginShapeImport(Context(), Sheet(), "cells.png", true);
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
    StepUntilEncoded();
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
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, editor->document.default_shape_key);
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, "cells.png"}, 2));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "This shape is not used"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "cells.png (64px x 32px)"));
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, kDefaultShapeName}, 2));
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "This shape is not used"));
}

TEST_F(ShapesPanelTest, FrameWidthHalvedPastOneStaysOne) {
    BeginShapeImport(Context(), Sheet(), "cells.png", false);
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
    BeginShapeImport(Context(), Sheet(), "cells.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    StepUntilEncoded();
    // The default shape cannot be deleted; the emitter's shape only after the question.
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, kDefaultShapeName}, ImGuiMouseButton_Right));
    Step();
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Delete Shape"}));
    gui_driver_press_key(driver, 256); // Escape closes the menu
    Step();
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
    AssignShapeToEmitter(Context(), emitter, editor->shapes.library_shapes.data[editor->shapes.library_shapes.GetIndex(key)]);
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
    RemoveShapesMarkedForDeletion(Context());
    // The emitter that drew it draws the default shape now.
    EXPECT_EQ(emitter->common.image->image_hash, editor->document.default_shape_key);
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.png"));
}

// "Load" reads the file the dialog gives into "Import Shape"; a second file of a name the library
// has goes through "Shape Name In Use", which refuses a taken name and passes a free one on.
TEST_F(ShapesPanelTest, LoadAsksForAnotherNameWhenTheNameIsTaken) {
    AnswerDialogsWith(WritePng("fire.png", 16, 16, 90));
    Step(2);
    Click(kShapesWindow, "Load");
    StepUntilEncoded(); // the file is read on the encoder's thread
    ASSERT_TRUE(gui_driver_popup_open(driver, kImportShapeModal));
    EXPECT_STREQ(Panel().import_name.c_str(), "fire.png");
    Click(kImportShapeModal, "OK##importshape");
    StepUntilEncoded();
    ASSERT_TRUE(ShapeExists(editor->shapes, "fire.png"));

    std::filesystem::create_directories(folder.at("other"));
    ASSERT_TRUE(LoadShape(Context(), false, WritePng("other/Fire.png", 8, 8, 200).c_str()));
    StepUntilEncoded();
    ASSERT_TRUE(gui_driver_popup_open(driver, kShapeNameInUseModal));
    EXPECT_FALSE(gui_driver_popup_open(driver, kImportShapeModal));
    EXPECT_STREQ(Panel().suggested_import_name, "Fire_1.png");
    EXPECT_TRUE(gui_driver_text_shown(driver, kShapeNameInUseModal, "A different image called 'Fire.png' is already in the library."));
    ASSERT_TRUE(gui_driver_type(driver, {kShapeNameInUseModal, "##NewImportShapeName"}, "FIRE.png"));
    Step();
    EXPECT_TRUE(gui_driver_text_shown(driver, kShapeNameInUseModal, kShapeNameTaken));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kShapeNameInUseModal, "Accept##importshapename"}));
    ASSERT_TRUE(gui_driver_type(driver, {kShapeNameInUseModal, "##NewImportShapeName"}, "embers.png"));
    Step();
    Click(kShapeNameInUseModal, "Accept##importshapename");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kShapeNameInUseModal));
    ASSERT_TRUE(gui_driver_popup_open(driver, kImportShapeModal));
    EXPECT_STREQ(Panel().import_name.c_str(), "embers.png");
    EXPECT_EQ(Panel().import_bitmap.width, 8u);
    EXPECT_EQ(Panel().held_import_bitmap.data, nullptr);
    Click(kImportShapeModal, "OK##importshape");
    StepUntilEncoded();
    EXPECT_TRUE(ShapeExists(editor->shapes, "embers.png"));
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u);
}

// A comma in the file name becomes '_'; a file that is no image, or a PNG cut short, raises the error
// modal saying why and opens nothing.
TEST_F(ShapesPanelTest, LoadedNamesLoseTheirCommasAndUnreadableFilesAreReported) {
    ASSERT_TRUE(LoadShape(Context(), false, WritePng("a,b.png", 4, 4, 10).c_str()));
    StepUntilEncoded();
    EXPECT_STREQ(Panel().import_name.c_str(), "a_b.png");
    EXPECT_TRUE(Panel().import_dialog_open);
    Panel().import_dialog_open = 0;
    const std::string junk = folder.at("junk.png");
    std::ofstream(junk) << "not an image";
    const std::string whole = test_kit::read_text_file(WritePng("whole.png", 64, 64, 77));
    const std::string cut = folder.at("cut.png");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 30);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {junk, std::string(kImageNotRead) + junk + "\nIt is not an image stb_image reads (stb_image: unknown image type)."},
        {cut, std::string(kImageNotRead) + cut + "\nThe file ends "},
        {folder.at("missing.png"), std::string(kImageNotRead) + folder.at("missing.png") + "\nThe file cannot be opened: No such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        editor->ui.error_modal_requested = false;
        EXPECT_TRUE(LoadShape(Context(), false, c.path.c_str()));
        StepUntilEncoded();
        EXPECT_TRUE(editor->ui.error_modal_requested.load());
        EXPECT_EQ(editor->ui.error_message.rfind(c.message, 0), 0u) << editor->ui.error_message;
        EXPECT_FALSE(Panel().import_dialog_open);
        EXPECT_FALSE(Panel().name_in_use_open);
    }
}

// One side limit for every shape image, told where the shape is made: an image wider than 16384
// pixels (a strip of 65 frames of 256) is refused with its size before its pixels are read, and so
// is a scale that would take the image past it; an image at the limit imports.
TEST_F(ShapesPanelTest, ImagesPastTheSideLimitAreRefusedWithTheirSize) {
    const std::string strip = WritePng("strip.png", 65 * 256, 4, 30);
    editor->ui.error_modal_requested = false;
    EXPECT_TRUE(LoadShape(Context(), false, strip.c_str()));
    StepUntilEncoded();
    EXPECT_TRUE(editor->ui.error_modal_requested.load());
    EXPECT_EQ(editor->ui.error_message, "The image is 16640 x 4 pixels, and a shape image is at most 16384 pixels on a side: " + strip);
    EXPECT_FALSE(Panel().import_dialog_open);

    editor->ui.error_modal_requested = false;
    ASSERT_TRUE(LoadShape(Context(), false, WritePng("wide.png", 16384, 4, 30).c_str()));
    StepUntilEncoded();
    EXPECT_FALSE(editor->ui.error_modal_requested.load());
    EXPECT_TRUE(Panel().import_dialog_open);
    Panel().import_scale = 2.0f;
    EXPECT_FALSE(ScaleImportImage(Context()));
    EXPECT_TRUE(editor->ui.error_modal_requested.load());
    EXPECT_EQ(editor->ui.error_message, "Scaled, the image would be 32768 x 8 pixels, and a shape image is at most 16384 pixels on a side.");
    EXPECT_EQ(Panel().import_bitmap.width, 16384u);
    Panel().import_dialog_open = 0;
}

// "Scale" resizes the image and its frames, sets the scale back to 1 and says so; the format combo
// picks a block format, whose notes name the supercompression setting.
TEST_F(ShapesPanelTest, ScaleAndFormatOfTheImportDialog) {
    BeginShapeImport(Context(), Sheet(), "cells.png", false);
    Step(2);
    Click(kImportShapeModal, "-##halfwidthsize"); // 64 x 64 frames: two
    Click(kImportShapeModal, "-##halfscale");     // 0.5
    Step();
    EXPECT_EQ(Panel().import_scale, 0.5f);
    const uint32_t notices = editor->notifications.notifications.size;
    Click(kImportShapeModal, "Scale");
    Step();
    EXPECT_EQ(Panel().import_bitmap.width, 64u);
    EXPECT_EQ(Panel().import_bitmap.height, 32u);
    EXPECT_EQ(Panel().import_frame_width, 32);
    EXPECT_EQ(Panel().import_frame_height, 32);
    EXPECT_EQ(Panel().import_scale, 1.0f);
    ASSERT_EQ(editor->notifications.notifications.size, notices + 1);
    EXPECT_STREQ(editor->notifications.notifications[notices].title.c_str(), "Image Scaled");
    EXPECT_FALSE(gui_driver_item_exists(driver, {kImportShapeModal, "Scale"})); // offered only for a scale other than 1

    EXPECT_EQ(Panel().import_format, 3u); // opaque grey: Luminance is the narrowest lossless format
    Click(kImportShapeModal, "Format");
    Step();
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, ShapeFormatName(9)})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_EQ(Panel().import_format, 9u);
    const bool supercompressed = SettingBool(editor->settings, "supercompress_block_shapes");
    EXPECT_TRUE(gui_driver_text_shown(driver, kImportShapeModal,
                                      supercompressed ? "Stored with zstd supercompression (see the Shapes window options)."
                                                      : "Stored without supercompression (see the Shapes window options)."));
    Click(kImportShapeModal, "OK##importshape");
    StepUntilEncoded();
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.ktx2", &key));
    const ParticleShape& shape = editor->shapes.library_shapes.data[editor->shapes.library_shapes.GetIndex(key)];
    EXPECT_EQ(shape.format, 9u);
    EXPECT_EQ(shape.frame_count, 2u);
    EXPECT_EQ(shape.size[0], 32.0f);
}

// "View Shape" opens the Shape Viewer on the shape.
TEST_F(ShapesPanelTest, ViewShapeOpensTheViewer) {
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, kDefaultShapeName}, ImGuiMouseButton_Right));
    Step();
    Click(nullptr, "View Shape");
    Step(3);
    EXPECT_EQ(Panel().viewer_key, editor->document.default_shape_key);
    EXPECT_EQ(Panel().viewer_requested, 0); // cleared only once the viewer's popup began
}

// A shape's context menu adds a preset drawing that shape: as a new effect of the library, or (only
// while an effect is edited) as an emitter joining the edited effect.
TEST_F(ShapesPanelTest, APresetFromAShapesMenuDrawsThatShape) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    BeginShapeImport(Context(), Sheet(), "cells.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    StepUntilEncoded();
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    ASSERT_TRUE(LoadPresetEffects(library_context));
    const auto shape_of = [](vyr_effect_descriptor_s* e) { return vyr__get_shared_emitter_properties(e)->image_hash; };

    const uint32_t roots_before = vyr_GetLibraryRootDescriptorCount(library);
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "Add New Effect to Library"}, 3)) << gui_driver_last_error(driver);
    ASSERT_TRUE(gui_driver_hover(driver, {"##Menu_00", "Fire"}, 3)) << gui_driver_last_error(driver);
    Click("##Menu_01", "Embers");
    Step(2);
    ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(library), roots_before + 1);
    vyr_effect_descriptor_s* added = vyr_GetLibraryRootDescriptor(library, roots_before);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->children.size, 1u);
    EXPECT_EQ(shape_of(added->children.data[0]), key);

    // With the new effect edited, "Add Emitter" puts a second preset emitter into it, drawing the shape.
    ASSERT_EQ(editor->selection.edited_effect, added);
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "Add Emitter"}, 3)) << gui_driver_last_error(driver);
    ASSERT_TRUE(gui_driver_hover(driver, {"##Menu_00", "Fire"}, 3)) << gui_driver_last_error(driver);
    Click("##Menu_01", "Flames");
    Step(2);
    ASSERT_EQ(added->children.size, 2u);
    EXPECT_EQ(shape_of(added->children.data[1]), key);

    // With nothing edited the emitter menu is disabled.
    editor->selection = {};
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Add Emitter"}));
    gui_driver_press_key(driver, 256);
    Step();
    LoadPresetLibrary(library_context, nullptr, 0);
    CloseResourcePackage();
    ReleaseLibraryUserData(EditContextOf(editor.get())); // the revision records the added effects were given
}

// The import library's shapes reach the library through the deferred tree tasks: one by key, then
// all of them, a name the library has numbered with a notice, an image the library has not copied twice.
TEST_F(ShapesPanelTest, ImportLibraryShapesAreCopiedByTheTreeTasks) {
    const std::string one = WritePng("one.png", 4, 4, 30), two = WritePng("two.png", 4, 4, 60);
    auto import = [&](const std::string& path, const char* name) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        vyr_image_data_s record;
        memset((void*)&record, 0, sizeof(record));
        record.name = vyr_str_t<256>(name);
        vyr_hasher_s hasher;
        record.image_hash = vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
        record.width = record.height = 4.0f;
        record.frame_count = 1.0f;
        ShapeLoaderImporter(name, &record, bytes.data(), (int)bytes.size(), &editor->shapes);
        return record.image_hash;
    };
    const uint64_t first = import(one, "spark.png");
    const uint64_t second = import(two, kDefaultShapeName); // a different image under the default shape's name
    ASSERT_EQ(editor->shapes.import_shapes.size(), 2u);

    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportShape, first, 0, 0);
    LibraryCommand<MoveThings>(editor.get());
    ASSERT_NE(FindLibraryShape(editor->shapes, first), nullptr);
    EXPECT_STREQ(FindLibraryShape(editor->shapes, first)->name.c_str(), "spark.png");
    EXPECT_NE(library->shape_files.GetIndex(first), VYR_NONE);
    EXPECT_NE(library->particle_shapes.GetIndex(first), VYR_NONE);

    const uint32_t notices = editor->notifications.notifications.size;
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportAllShapes, 0, 0, 0);
    LibraryCommand<MoveThings>(editor.get());
    ASSERT_NE(FindLibraryShape(editor->shapes, second), nullptr);
    EXPECT_STREQ(FindLibraryShape(editor->shapes, second)->name.c_str(), "default_shape_1.png");
    EXPECT_EQ(editor->shapes.library_shapes.size(), 3u); // spark.png was not copied again
    ASSERT_EQ(editor->notifications.notifications.size, notices + 1);
    EXPECT_STREQ(editor->notifications.notifications[notices].title.c_str(), "Shapes renamed");
}

// A conversion chosen from a shape's "Convert Format" menu asks first (its loss shown once the
// image is checked); "Don't show me this again" with Convert turns the question off. The converted
// shape is renamed to its format's extension under the key of its new file, and the emitter follows.
TEST_F(ShapesPanelTest, FormatMenuConvertsAfterTheConfirmation) {
    DrawWithConversions();
    const uint64_t key = ImportCells();
    AssignShapeToEmitter(Context(), emitter, *FindLibraryShape(editor->shapes, key));
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, kConvertFormatMenu}, 3)) << gui_driver_last_error(driver);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, ShapeFormatName(3)})); // its own format
    Click(nullptr, ShapeFormatName(7));
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, kConvertShapeModal));
    EXPECT_TRUE(gui_driver_text_shown(driver, kConvertShapeModal, "Convert 'cells.png' to Luminance (BC4)?"));
    StepUntilEncoded(); // the analysis the menu asked for
    ASSERT_TRUE(FindLibraryShape(editor->shapes, key)->analysed);
    EXPECT_TRUE(gui_driver_text_shown(driver, kConvertShapeModal, "Block compression is lossy"));
    EXPECT_TRUE(gui_driver_text_shown(driver, kConvertShapeModal, "Luminance has no alpha channel"));
    Click(kConvertShapeModal, "Don't show me this again");
    Click(kConvertShapeModal, "Convert##convertshape");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kConvertShapeModal));
    EXPECT_FALSE(SettingBool(editor->settings, kConfirmShapeConversion));
    StepUntilEncoded();

    uint64_t converted = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.ktx2", &converted));
    EXPECT_NE(converted, key);
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.png"));
    const ParticleShape* shape = FindLibraryShape(editor->shapes, converted);
    EXPECT_EQ(shape->format, 7u);
    EXPECT_TRUE(shape->analysed);
    EXPECT_EQ(shape->image->format, 7u);
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, converted);
    ASSERT_NE(emitter->common.image, nullptr);
    EXPECT_EQ(emitter->common.image->image_hash, converted);
    EXPECT_EQ(emitter->common.image->image, shape->image->regions);
    EXPECT_EQ(library->particle_shapes.GetIndex(key), VYR_NONE);
    EXPECT_EQ(LastNotice(), "'cells.png' is now Luminance (BC4) and was renamed to 'cells.ktx2'");
    vyr_hasher_s hasher;
    EXPECT_EQ(vyr_Hash(&hasher, shape->file_bytes.data, shape->file_bytes.size, 0), converted);

    // With the question off a choice converts at once; back to the PNG's bytes merges nothing here.
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.ktx2"}, ImGuiMouseButton_Right));
    Step();
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, kConvertFormatMenu}, 3));
    Click(nullptr, ShapeFormatName(3));
    Step();
    EXPECT_FALSE(gui_driver_popup_open(driver, kConvertShapeModal));
    StepUntilEncoded();
    EXPECT_TRUE(ShapeExists(editor->shapes, "cells.png"));
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.ktx2"));
}

// Cancel leaves the question on even with its box ticked; the default shape has no conversions;
// requests that cannot run say why.
TEST_F(ShapesPanelTest, ConversionsRefusedAndCancelled) {
    DrawWithConversions();
    const uint64_t key = ImportCells();
    RequestShapeConversion(Context(), *FindLibraryShape(editor->shapes, key), 9);
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, kConvertShapeModal));
    Click(kConvertShapeModal, "Don't show me this again");
    Click(kConvertShapeModal, "Cancel##convertshape");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kConvertShapeModal));
    EXPECT_TRUE(SettingBool(editor->settings, kConfirmShapeConversion));
    EXPECT_EQ(editor->shapes.conversion.requests.size, 0u);
    StepUntilEncoded();

    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, kDefaultShapeName}, ImGuiMouseButton_Right));
    Step();
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, kConvertFormatMenu}));
    gui_driver_press_key(driver, 256);
    Step();

    std::string text;
    EXPECT_FALSE(StartShapeConversion(Context(), editor->document.default_shape_key, 1, &text));
    EXPECT_EQ(text, kShapeCannotBeConverted);
    EXPECT_TRUE(StartShapeConversion(Context(), key, 3, &text)); // its own plain format: nothing to do
    EXPECT_FALSE(ShapeEncodingBusy());
    HoldShapeEncoder(true);
    EXPECT_TRUE(StartShapeConversion(Context(), key, 9, &text));
    EXPECT_TRUE(ShapeIsConverting(key));
    EXPECT_FALSE(StartShapeConversion(Context(), key, 6, &text));
    EXPECT_EQ(text, "'cells.png' is already being converted.");
    Step();
    EXPECT_TRUE(gui_driver_item_exists(driver, {kShapesWindow, "cells.png"})); // drawn under its busy overlay
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_TRUE(ShapeExists(editor->shapes, "cells.ktx2"));
}

// "Convert All Shapes" waits for every shape to be checked, then plans each shape's narrowest
// format: the grey sheet is already Luminance as a PNG, and becomes Luminance (BC4) in the block plan.
TEST_F(ShapesPanelTest, ConvertAllShapesPlansTheNarrowestFormats) {
    DrawWithConversions();
    const uint64_t key = ImportCells();
    EXPECT_TRUE(FindLibraryShape(editor->shapes, key)->analysed); // the import analysed its pixels
    FindLibraryShape(editor->shapes, key)->analysed = 0;          // as a shape read from a library file
    ShapeConversionPlan plan = PlanShapeBulkConversion(Context(), false, nullptr);
    EXPECT_EQ(plan.checking, 1u); // not analysed yet: its analysis is queued
    EXPECT_EQ(plan.count, 0u);
    EXPECT_TRUE(ShapeIsBeingAnalysed(key));
    StepUntilEncoded();
    plan = PlanShapeBulkConversion(Context(), false, nullptr);
    EXPECT_EQ(plan.checking, 0u);
    EXPECT_EQ(plan.count, 0u);
    plan = PlanShapeBulkConversion(Context(), true, nullptr);
    EXPECT_EQ(plan.count, 1u);
    EXPECT_EQ(plan.gpu_bytes_before, ShapeFormatGpuBytes(3, 1, 128, 64));
    EXPECT_EQ(plan.gpu_bytes_after, ShapeFormatGpuBytes(7, 1, 128, 64));

    char options[32];
    snprintf(options, sizeof(options), "%s###shapeoptions", kIconChooseEmitter);
    Click(kShapesWindow, options);
    Step();
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "Convert All Shapes"}, 3)) << gui_driver_last_error(driver);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Minimum Channels (PNG)"}));
    EXPECT_FALSE(gui_driver_item_disabled(driver, {nullptr, "Minimum Channels (Block Compressed)"}));
    Click(nullptr, "Minimum Channels (Block Compressed)");
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, kConvertAllShapesModal));
    EXPECT_TRUE(gui_driver_text_shown(driver, kConvertAllShapesModal,
                                      "Convert 1 shape to the block compressed format with the fewest channels each one needs?"));
    EXPECT_TRUE(gui_driver_text_shown(driver, kConvertAllShapesModal, "GPU memory for these shapes: 10.7 KB -> 5.3 KB"));
    HoldShapeEncoder(true); // the request is started by the next frame
    Click(kConvertAllShapesModal, "Convert##convertallshapes");
    Step(2);
    uint32_t target = 0;
    EXPECT_TRUE(ShapeConversionInFlight(key, &target));
    EXPECT_EQ(target, 7u);
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_TRUE(ShapeExists(editor->shapes, "cells.ktx2"));
}

// While a sprite recording's thread may read the shape images, queued deletions and finished
// conversions wait; both go ahead once the recording is collected.
TEST_F(ShapesPanelTest, ShapeImagesOutliveARunningRecording) {
    DrawWithConversions();
    const uint64_t key = ImportCells();
    vyr__add_data_value_bool(&editor->settings.config, kConfirmShapeConversion, false);
    editor->sprite_export.recording_busy.store(true);
    RequestShapeConversion(Context(), *FindLibraryShape(editor->shapes, key), 4);
    for (int i = 0; i < 3000 && FinishedShapeEncodeCount() == 0; ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Step(2);
    ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr); // finished, not applied
    EXPECT_EQ(FindLibraryShape(editor->shapes, key)->format, 3u);
    EXPECT_TRUE(ShapeIsConverting(key));
    EXPECT_TRUE(ShapeEncodingBusy());
    editor->shapes.shapes_to_delete.push_back(key);
    RemoveShapesMarkedForDeletion(Context());
    ASSERT_NE(FindLibraryShape(editor->shapes, key), nullptr);
    EXPECT_EQ(editor->shapes.shapes_to_delete.size, 1u); // still queued
    editor->shapes.shapes_to_delete.clear();
    editor->sprite_export.recording_busy.store(false);
    StepUntilEncoded();
    EXPECT_FALSE(editor->ui.error_modal_requested.load()) << editor->ui.error_message;
    // Alpha keeps the PNG's extension, and the one-channel PNG is the Luminance one byte for byte:
    // the shape keeps its key, its format and image change.
    uint64_t converted = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &converted));
    EXPECT_EQ(converted, key);
    EXPECT_EQ(FindLibraryShape(editor->shapes, converted)->format, 4u);
    EXPECT_EQ(FindLibraryShape(editor->shapes, converted)->image->format, 4u);
    EXPECT_EQ(library->particle_shapes.data[library->particle_shapes.GetIndex(key)].format, 4u);
    EXPECT_EQ(LastNotice(), "'cells.png' is now Alpha");
    editor->shapes.shapes_to_delete.push_back(converted);
    RemoveShapesMarkedForDeletion(Context());
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.png"));
}

// An import is encoded in the background: until it lands the Shapes window shows a disabled busy
// placeholder with what it is becoming, and nothing of the shape exists to be used or deleted; then
// the shape is added, analysed, and given to the emitter it was loaded for.
TEST_F(ShapesPanelTest, AnImportInFlightIsABusyPlaceholderUntilItLands) {
    HoldShapeEncoder(true);
    BeginShapeImport(Context(), Sheet(), "cells.png", true);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, kImportShapeModal));
    ASSERT_EQ(PendingShapeImports().size(), 1u);
    EXPECT_EQ(PendingShapeImports()[0].name, "cells.png");
    EXPECT_FALSE(ShapeExists(editor->shapes, "cells.png"));
    ASSERT_TRUE(gui_driver_item_exists(driver, {kShapesWindow, kImportingShapeButton}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kShapesWindow, kImportingShapeButton}));
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, kImportingShapeButton}, 2));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Importing as Luminance..."));
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, kImportingShapeButton}, ImGuiMouseButton_Right));
    Step();
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0); // no menu: nothing to delete or convert yet
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, editor->document.default_shape_key);

    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_FALSE(gui_driver_item_exists(driver, {kShapesWindow, kImportingShapeButton}));
    uint64_t key = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.png", &key));
    const ParticleShape* shape = FindLibraryShape(editor->shapes, key);
    EXPECT_TRUE(shape->analysed);
    EXPECT_TRUE(shape->analysis.grey);
    EXPECT_EQ(shape->format, 3u);
    EXPECT_NE(library->shape_files.GetIndex(key), VYR_NONE);
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, key);
    EXPECT_FALSE(editor->ui.error_modal_requested.load()) << editor->ui.error_message;
}

// What an import finds when it lands: the same file already in the library is refused with its
// name; a name taken meanwhile is numbered with a notice; a library whose shapes were replaced since
// it was queued takes nothing; an image that cannot be copied closes the dialog with the reason.
TEST_F(ShapesPanelTest, ImportsLandingOnAChangedLibrary) {
    const uint64_t key = ImportCells();
    ImportCells();
    EXPECT_TRUE(editor->ui.error_modal_requested.load());
    EXPECT_EQ(editor->ui.error_message, "This image is already in the library as 'cells.png'.");
    EXPECT_EQ(editor->shapes.library_shapes.size(), 2u);
    editor->ui.error_modal_requested.store(false);

    // Two different images queued under one name: the second is numbered when it lands.
    HoldShapeEncoder(true);
    vesk_bitmap_t first = Sheet();
    first.data[0] = first.data[1] = first.data[2] = 250; // still grey, but another file
    BeginShapeImport(Context(), first, "embers.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    vesk_bitmap_t other = Sheet();
    other.data[0] = 200;
    BeginShapeImport(Context(), other, "embers.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    EXPECT_EQ(PendingShapeImports().size(), 2u);
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_TRUE(ShapeExists(editor->shapes, "embers.png"));
    EXPECT_TRUE(ShapeExists(editor->shapes, "embers_1.png")) << editor->ui.error_message;
    EXPECT_EQ(LastNotice(), "Added as 'embers_1.png' because 'embers.png' is already taken");

    // The library's shapes replaced while the import was on its way: dropped without a word.
    HoldShapeEncoder(true);
    vesk_bitmap_t third = Sheet();
    third.data[0] = 100;
    BeginShapeImport(Context(), third, "late.png", false);
    Step(2);
    Click(kImportShapeModal, "OK##importshape");
    editor->shapes.shape_generation++;
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_FALSE(ShapeExists(editor->shapes, "late.png"));
    EXPECT_FALSE(editor->ui.error_modal_requested.load());
    EXPECT_NE(FindLibraryShape(editor->shapes, key), nullptr);

    // No image to copy: the dialog closes with the reason and nothing is queued.
    BeginShapeImport(Context(), Sheet(), "empty.png", false);
    Step(2);
    free(Panel().import_bitmap.data);
    Panel().import_bitmap.data = nullptr;
    EXPECT_EQ(AddShapeFromImport(Context()), 0u);
    EXPECT_FALSE(Panel().import_dialog_open);
    EXPECT_EQ(editor->ui.error_message, kImportNotPrepared);
    EXPECT_FALSE(ShapeEncodingBusy());
}

// A shape being converted is disabled under its busy overlay: its tooltip names the target format,
// it has no context menu and a click gives it to no emitter.
TEST_F(ShapesPanelTest, AShapeBeingConvertedCannotBeUsed) {
    const uint64_t key = ImportCells();
    HoldShapeEncoder(true);
    std::string text;
    ASSERT_TRUE(StartShapeConversion(Context(), key, 9, &text));
    Step();
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kShapesWindow, "cells.png"}));
    ASSERT_TRUE(gui_driver_hover(driver, {kShapesWindow, "cells.png"}, 2));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Converting to RGBA (BC7)..."));
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "This shape is not used"));
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}, ImGuiMouseButton_Right));
    Step();
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
    ASSERT_TRUE(gui_driver_click(driver, {kShapesWindow, "cells.png"}));
    Step();
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, editor->document.default_shape_key);
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kShapesWindow, "cells.ktx2"}));
    Click(kShapesWindow, "cells.ktx2");
    Step();
    uint64_t converted = 0;
    ASSERT_TRUE(ShapeExists(editor->shapes, "cells.ktx2", &converted));
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, converted);
}

// A quit while a large sheet is being imported does not wait for its encode: the background work
// the close waits for does not count the encoder, and stopping it drops the import, placeholder and all.
TEST_F(ShapesPanelTest, AQuitDuringALongImportEndsPromptly) {
    std::vector<uint8_t> big = shape_test::MakeImage(shape_test::kGlow, 2048, 2048);
    vesk_bitmap_t wrapped = ktx2_test::WrapRgba(big, 2048, 2048);
    vesk_bitmap_t copy = {};
    ASSERT_TRUE(CopyShapePixels(&wrapped, &copy));
    BeginShapeImport(Context(), copy, "big.png", false);
    Panel().import_format = 9; // BC7 with every mip level: far longer to encode than to stop
    const uint32_t id = AddShapeFromImport(Context());
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 6000 && shape_encoder.running_job.load() != id; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(shape_encoder.running_job.load(), id);
    EXPECT_FALSE(BackgroundWorkRunning(editor->jobs)); // a postponed quit does not wait for it
    JoinEditorThreads(&editor->jobs);
    EXPECT_EQ(shape_encoder.running_job.load(), 0u);
    EXPECT_FALSE(ShapeEncodingBusy());
    EXPECT_TRUE(PendingShapeImports().empty());
    Step(2);
    EXPECT_FALSE(ShapeExists(editor->shapes, "big.ktx2"));
}

// The preset library read again while the library holds a user's shape and effects made from presets
// (one drawing the user's shape, one a shape copied from the presets) gives back everything the
// earlier read took: the count of blocks stays, and the editor's teardown finds none left over.
TEST_F(ShapesPanelTest, ReadingThePresetsAgainKeepsNoMemory) {
    LibraryContext library_context = LibraryContextOf(editor.get());
    const uint64_t key = ImportCells();
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    ASSERT_TRUE(LoadPresetEffects(library_context));
    vyr_effect_descriptor_s* preset = editor->document.preset_library->effects.data[0]->children.data[0];
    MenuAddPresetEffect(library_context, preset, false, FindLibraryShape(editor->shapes, key));
    MenuAddPresetEffect(library_context, preset, false, nullptr);
    const int32_t blocks_after_first = vyrGetAllocator()->blocks_in_use;
    ASSERT_TRUE(LoadPresetEffects(library_context));
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_after_first);
    ASSERT_TRUE(LoadPresetEffects(library_context));
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_after_first);
    EXPECT_NE(FindLibraryShape(editor->shapes, key), nullptr);
    LoadPresetLibrary(library_context, nullptr, 0);
    CloseResourcePackage();
}

} // namespace
