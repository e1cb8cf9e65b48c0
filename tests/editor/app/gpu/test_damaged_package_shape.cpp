// The whole editor (the scenario driver) opening, as its argument, a package whose one shape image is
// damaged inside it (one bit of its image data's header flipped, so its bytes are no longer those the
// library was saved with and no longer decode): the window says the image could not be read, by its
// name, and does not announce it as a shape edited outside the editor whose change a save would keep.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor.h"
#include "shapes/shape_conversions.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/editor/shape_records.h"
#include "support/temporary_folder.h"
#include "support/vyr/package_image.h"

namespace {
namespace damaged_package_shape {

using test_kit::temporary_folder;

constexpr int kLoadFrames = 600; // the library is open by then
constexpr int kShownFrames = 60; // a message raised after the open is drawn by then

// A library of one effect whose emitter draws the shape, keyed by the shape's undamaged bytes, and
// its package holding the shape's bytes with the first byte of its image data (the zlib header)
// damaged.
std::string DamagedShapePackage() {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    std::string shape = test_kit::PngBytes(8, 8, 200);
    vyr_hasher_s hasher;
    const std::string key = std::to_string(vyr_Hash(&hasher, shape.data(), shape.size(), 0));
    const std::string text = "library_version=1\nfile_version=6\n16776966\nsmoke.png,0,1,8,8,1," + key +
                             "\n16776967\n16776960\nname=Fire\n16776962\nname=Sparks\nimage_hash=" + key + "\n16776963\n16776961\n16776972\n";
    const size_t data = shape.find("IDAT");
    if (data != std::string::npos) shape[data + 4] ^= 0x01;
    const std::string image = test_kit::PackageImage(text, {{"smoke.png", shape}});
    vyr__release_context_memory(false);
    return data == std::string::npos ? std::string() : image;
}

// The titles and texts of the notices listed now.
std::vector<std::string> notices() {
    vyr_editor::Notifications& list = vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(list.notifications_lock);
    std::vector<std::string> all;
    for (const vyr_editor::Notification& n : list.notifications)
        all.push_back(std::string(n.title.c_str()) + ": " + (n.message.data ? n.message.data : ""));
    return all;
}

class DamagedPackageShape : public test_kit::DisplaySuite {};

TEST_F(DamagedPackageShape, ADamagedImageInsideAPackageIsToldAsNotReadNotAsEdited) {
    temporary_folder folder;
    const std::string package = DamagedShapePackage();
    ASSERT_FALSE(package.empty());
    const std::string path = folder.at("damaged.vyr");
    ASSERT_TRUE(test_kit::WriteFile(path, package));
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display->name;
    desc.library = path;
    std::vector<std::string> shown;
    std::string error;
    bool error_drawn = false;
    scenario_play(desc, scenario_settings(1280, 800, false), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] {
            return editor.document.library && editor.document.library->file_path.data && !editor.jobs.file_op_pending &&
                   std::string(editor.document.library->file_path.data) == path;
        }, "the library's open"));
        ASSERT_TRUE(scenario_until(s, kShownFrames, [&] { return editor.ui.error_modal_requested.load(); }, "the error"));
        scenario_frames(s, 5);
        error = editor.ui.error_message;
        error_drawn = scenario_text_shown(s, nullptr, "couldn't be read");
        shown = notices();
        scenario_key(s, "Escape");
    });
    // The image is said to be unreadable, by its name and file...
    EXPECT_TRUE(error_drawn) << error;
    EXPECT_NE(error.find(std::string("1") + vyr_editor::kUnreadableShapesText + "'smoke.png' (file smoke.png)"), std::string::npos) << error;
    // ...and not announced as an edit made outside the editor that a save would keep.
    for (const std::string& notice : shown) {
        EXPECT_EQ(notice.find("edited outside the editor"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("save to keep the change"), std::string::npos) << notice;
    }
}

} // namespace damaged_package_shape
} // namespace
