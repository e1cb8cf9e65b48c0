// The particle-shape row's picker through the GUI test driver: its button opens the popup
// "available_shapes" listing the library's shapes; a click on one gives the edited emitter that
// shape as one revision (undo gives back the state before) and closes the popup; Escape closes it
// without a change.
#include <string.h>

#include <functional>

#include <GLFW/glfw3.h>

#include "app/composition.h"
#include "interface/icons.h"
#include "editor/row_test_fixture.h"
#include "library/library_context.h"
#include "shapes/shape_context.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace {

using namespace vyr_editor;

constexpr const char* kPicker = "available_shapes";

class ShapePickerTest : public test_kit::RowTest {
protected:
    void SetUp() override {
        RowTest::SetUp();
        NewEffect("Picker");
        ShapeImage* image = AddDefaultShapeImage(&editor->shapes.library_shape_images);
        editor->document.default_shape_key = AddDefaultShape(&editor->shapes, image);
        vesk_bitmap_t pixels = {};
        pixels.width = pixels.height = 4;
        pixels.channels = pixels.bytes_per_pixel = 4;
        pixels.stride = 16;
        pixels.size = 64;
        pixels.data = (uint8_t*)malloc(64);
        memset(pixels.data, 200, 64);
        const NewLibraryShape added = {"ember.png", kEmberKey, vyr_image_format_rgba_raw, 1, 4, 4, pixels.data, pixels.size};
        ShapeContext shapes = ShapeContextOf(editor.get());
        ASSERT_NE(AddLibraryShape(shapes, added, &pixels), nullptr);
        free(pixels.data);
    }
    void TearDown() override {
        ReleaseShapes(&editor->shapes);
        RowTest::TearDown();
    }
    void OpenPicker() {
        const std::string label = std::string(kIconChooseEmitter) + "###changeimage";
        Click(test_kit::kRowWindow, label.c_str());
        Step(2);
    }
    bool PickerOpen() { return gui_driver_popup_id_open(driver, gui_driver_path_id(test_kit::kRowWindow, kPicker)); }
    uint64_t ShapeOf(vyr_effect_descriptor_s* d) { return vyr__get_shared_emitter_properties(d)->image_hash; }

    static constexpr uint64_t kEmberKey = 0x5eed5eedULL;
};

TEST_F(ShapePickerTest, AClickOnAShapeGivesItToTheEmitterAsOneRevision) {
    Show("image", emitter);
    const uint64_t hash = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    ASSERT_NE(ShapeOf(emitter), kEmberKey);
    OpenPicker();
    ASSERT_TRUE(PickerOpen());
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "ember.png"})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_FALSE(PickerOpen()) << "a pick closes the popup";
    EXPECT_EQ(ShapeOf(emitter), kEmberKey);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastLines().find("image_hash"), std::string::npos) << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
    EXPECT_NE(ShapeOf(emitter), kEmberKey);
}

TEST_F(ShapePickerTest, EscapeClosesThePickerWithoutAChange) {
    // The frame runs the key navigation first, as the interface frame does: it turns Escape into the
    // request every popup answers.
    const std::function<void()> rows = draw;
    draw = [this, rows] {
        LibraryCommand<HandleKeyNavigation>(editor.get());
        rows();
    };
    Show("image", emitter);
    const uint32_t revisions = Revisions();
    const uint64_t shape = ShapeOf(emitter);
    OpenPicker();
    ASSERT_TRUE(PickerOpen());
    gui_driver_press_key(driver, GLFW_KEY_ESCAPE);
    Step(2);
    EXPECT_FALSE(PickerOpen());
    EXPECT_EQ(Revisions(), revisions);
    EXPECT_EQ(ShapeOf(emitter), shape);
}

} // namespace
