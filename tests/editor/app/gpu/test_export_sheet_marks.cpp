// The Export window's sheet settings that the library file keeps, changed as a designer changes
// them (the popups' combos, checkboxes, buttons and a held drag, by real input): each change marks
// the library unsaved, so closing the editor or opening another library asks first, and a save then
// a reload of the library from its folder gives every value back.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kStartFrames = 240; // the sample library is open and its fire playing by then
constexpr const char* kLibrary = "###effect_library_tab";
constexpr const char* kDockHost = "Vyrelight Docspace";
constexpr const char* kEffect = "Fire";

// The settings of the sheet the changes reach, as the library file keeps them.
struct SavedSheet {
    uint32_t color_option, export_option, flags; // flags: loop, seamless, transparency, auto-set frames
    float frame_width, frame_height, pitch, offset_into_camera;
    uint8_t hide_floor;
    uint32_t view_mode;
};

// The file keeps floats with six decimals.
bool same_sheet(const SavedSheet& a, const SavedSheet& b) {
    return a.color_option == b.color_option && a.export_option == b.export_option && a.flags == b.flags && a.frame_width == b.frame_width &&
           a.frame_height == b.frame_height && fabsf(a.pitch - b.pitch) < 1e-5f && fabsf(a.offset_into_camera - b.offset_into_camera) < 1e-5f &&
           a.hide_floor == b.hide_floor && a.view_mode == b.view_mode;
}

std::string describe(const SavedSheet& sheet) {
    char text[240];
    snprintf(text, sizeof text, "colour %u layout %u flags %u frame %gx%g pitch %g offset %g hide floor %u view %u", sheet.color_option,
             sheet.export_option, sheet.flags, sheet.frame_width, sheet.frame_height, sheet.pitch, sheet.offset_into_camera,
             (unsigned)sheet.hide_floor, sheet.view_mode);
    return text;
}

SavedSheet saved_sheet(const vyr_sprite_sheet_settings_s& sheet) {
    return {sheet.color_option,  sheet.export_option, sheet.animation_flags & 0x1Bu,     sheet.frame_width,
            sheet.frame_height,  sheet.camera.pitch,  sheet.animation_offset_into_camera, sheet.camera.hide_floor,
            sheet.animation_view_mode};
}

// The open library's root effect of that name.
vyr_effect_descriptor_s* root_effect(const char* name) {
    vyr_library_s* library = vyr_editor::editor.document.library;
    if (!library) return nullptr;
    for (vyr_effect_descriptor_s* root : library->effects)
        if (strcmp(root->name.c_str(), name) == 0) return root;
    return nullptr;
}

// One control of the Export window: the toolbar button whose popup holds it, and what a person does there.
struct SheetControl {
    const char* name;
    const char* popup_button;
    std::function<bool(scenario*)> change;
};

bool click(scenario* s, const char* label) { return scenario_click(s, {nullptr, label}); }

const std::vector<SheetControl> kControls = {
    {"the colour option", "Save##save_animation", [](scenario* s) { return click(s, "Color Options") && click(s, "Grey Scale"); }},
    {"the layout", "Save##save_animation", [](scenario* s) { return click(s, "Save As") && click(s, "Animation Strip"); }},
    {"the transparency", "Save##save_animation", [](scenario* s) { return click(s, "Transparency"); }},
    {"Seamless", "Options##sheet_options", [](scenario* s) { return click(s, "Seamless"); }},
    {"the frame width's +", "Options##sheet_options", [](scenario* s) { return click(s, "+##doubleframewidth"); }},
    {"the frame height's -", "Options##sheet_options", [](scenario* s) { return click(s, "-##halfframeheight"); }},
    {"the camera's hide floor", "Camera##sheet_camera", [](scenario* s) { return click(s, "Hide Floor"); }},
    {"the camera's pitch", "Camera##sheet_camera", [](scenario* s) { return scenario_drag(s, {nullptr, "Pitch"}, ImVec2(40.0f, 0.0f)); }},
    {"the effect's offset", "Camera##sheet_camera", [](scenario* s) { return scenario_drag(s, {nullptr, "Effect Z Offset"}, ImVec2(40.0f, 0.0f)); }},
    {"the camera's reset", "Camera##sheet_camera", [](scenario* s) { return click(s, "Reset Defaults"); }},
    {"the view mode", "Camera##sheet_camera", [](scenario* s) { return click(s, "View Mode") && click(s, "Isometric"); }},
};

class ExportSheetMarks : public test_kit::DisplaySuite {
protected:
    temporary_folder folder;
};

// Each control, changed in a saved library, marks it unsaved and changes its value; saved and opened
// again, the library holds every value.
TEST_F(ExportSheetMarks, EverySavedSheetSettingMarksTheLibraryAndComesBackAfterASave) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    SavedSheet kept = {}, reloaded = {};
    bool was_reloaded = false;
    const scenario_result result = scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kStartFrames, [&] { return editor.selection.edited_effect != nullptr; }, "the samples"));
        ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the notice"));
        ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
        scenario_item row;
        ASSERT_TRUE(scenario_wait_item(s, {kLibrary, kEffect}, &row)) << scenario_last_error(s) << scenario_labels(s, kLibrary);
        scenario_click_at(s, ImVec2(row.rect.Min.x + 10.0f, row.rect.GetCenter().y));
        ASSERT_TRUE(scenario_until(s, 60, [&] { return editor.selection.edited_effect == root_effect(kEffect); }, kEffect));
        ASSERT_TRUE(scenario_click(s, {kDockHost, "Export"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
        scenario_frames(s, 4);
        const vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(root_effect(kEffect));
        ASSERT_NE(sheet, nullptr);
        for (const SheetControl& control : kControls) {
            SCOPED_TRACE(control.name);
            scenario_key(s, "ctrl+s");
            ASSERT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; },
                                       "the save"));
            const SavedSheet before = saved_sheet(*sheet);
            ASSERT_TRUE(scenario_click(s, {"Export", control.popup_button})) << scenario_last_error(s) << scenario_labels(s, "Export");
            ASSERT_TRUE(control.change(s)) << scenario_last_error(s) << scenario_labels(s, nullptr);
            scenario_frames(s, 2);
            EXPECT_FALSE(same_sheet(saved_sheet(*sheet), before)) << "the value did not change";
            EXPECT_TRUE(editor.document.library->unsaved_changes) << "the change left the library marked saved";
            scenario_key(s, "Escape");
            scenario_frames(s, 2);
        }
        // Saved, then opened again from its folder as File > Open Library Folder opens it.
        kept = saved_sheet(*sheet);
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; },
                                   "the save"));
        const vyr_library_s* saved = editor.document.library;
        ASSERT_TRUE(saved->file_path.data);
        scenario_answer_dialog(s, saved->file_path.data);
        const size_t asked = scenario_dialogs_asked(s).size();
        ASSERT_TRUE(scenario_menu(s, {"File", "Open Library Folder"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_dialogs_asked(s).size() > asked; }, "the folder dialog"));
        ASSERT_TRUE(scenario_until(s, 240, [&] { return !editor.jobs.file_op_pending && root_effect(kEffect); }, "the library opened again"));
        scenario_frames(s, 4);
        const vyr_sprite_sheet_settings_s* again = vyr_editor::SpriteSheetSettingsOf(root_effect(kEffect));
        ASSERT_NE(again, nullptr);
        reloaded = saved_sheet(*again);
        was_reloaded = true;
    });
    ASSERT_TRUE(was_reloaded);
    // Once at the start, once from the menu.
    size_t opened = 0;
    for (size_t at = result.console.find("Library opened: "); at != std::string::npos; at = result.console.find("Library opened: ", at + 1)) opened++;
    EXPECT_EQ(opened, 2u) << result.console;
    EXPECT_TRUE(same_sheet(reloaded, kept)) << "saved " << describe(kept) << ", opened again " << describe(reloaded);
}

} // namespace
