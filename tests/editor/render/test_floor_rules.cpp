// The floor under the preview and the sprite-sheet tab: its height from the preview camera
// settings, hidden by the preview camera outside the sprite-sheet tab, and inside it by a seamless
// sprite sheet or the sheet's own camera; which tab the background is drawn for.
#include <gtest/gtest.h>

#include "editor.h"
#include "preview/background_tasks.h"
#include "support/editor/editor_fixture.h"

using namespace vyr_editor;

namespace {

// Checks the rules that place and hide the floor, then which tab the background is drawn for.
// FloorFrom is called directly with settings built for each row, so its rule is tested without an
// editor; the fixture test below goes through FloorOf and BackgroundForSpriteSheet on a live
// editor's state. The height comes from the preview camera in every row, while the source of the
// hidden flag changes with the tab and with whether sheet settings exist.
TEST(FloorRules, HeightAndHidingForEachTabAndSetting) {
    struct Case {
        const char* name;
        bool sheet_tab, preview_hides, sheet_hides, seamless, has_sheet;
        bool hidden;
    };
    const Case cases[] = {
        {"preview, shown", false, false, false, false, true, false},
        {"preview, its camera hides it", false, true, false, false, true, true},
        {"preview, the sheet's settings are not read", false, false, true, true, true, false},
        {"sheet, shown", true, false, false, false, true, false},
        {"sheet, the preview camera's flag is not read", true, true, false, false, true, false},
        {"sheet, its camera hides it", true, false, true, false, true, true},
        {"sheet, seamless always hides it", true, false, false, true, true, true},
        {"sheet tab without sheet settings: the preview's rule", true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_preview_camera_settings_s preview = {};
        preview.camera.floor_height = -1.5f;
        preview.camera.hide_floor = c.preview_hides;
        vyr_sprite_sheet_settings_s sheet = {};
        // Differs from the preview's -1.5, so a height read from the wrong camera shows up.
        sheet.camera.floor_height = 7.0f;
        sheet.camera.hide_floor = c.sheet_hides;
        // Bit 0x2 is the seamless flag. Bit 0x1 is set in both cases, so testing the flags for
        // non-zero would hide the floor in every sheet row.
        sheet.animation_flags = c.seamless ? 0x2u | 0x1u : 0x1u;
        // Null sheet settings make the sheet tab fall back to the preview camera's flag, as the
        // last row expects.
        const FloorPlacement floor = FloorFrom(c.sheet_tab, &preview, c.has_sheet ? &sheet : nullptr);
        EXPECT_EQ(floor.hidden, c.hidden);
        EXPECT_FLOAT_EQ(floor.height, -1.5f) << "always the preview camera's floor height";
    }
    const FloorPlacement none = FloorFrom(true, nullptr, nullptr);
    EXPECT_FLOAT_EQ(none.height, 0.0f);
    EXPECT_FALSE(none.hidden) << "no edited effect: a shown floor at 0";
}

class FloorOnEditor : public test_kit::EditorTest {};

TEST_F(FloorOnEditor, TheBackgroundIsTheSpriteSheetsOnlyWhenThePreviewTabIsHidden) {
    Preview& preview = editor->preview;
    // Columns are preview_visible, animation_visible and the expected answer. Only the third row
    // is true: with both tabs visible the preview wins, and with neither the answer is false.
    const bool table[4][3] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, false}};
    for (const auto& row : table) {
        preview.preview_visible = row[0];
        preview.animation_visible = row[1];
        EXPECT_EQ(BackgroundForSpriteSheet(&editor->preview), row[2]) << row[0] << row[1];
    }
    const FloorPlacement floor = FloorOf(&editor->preview, &editor->selection); // nothing edited
    EXPECT_FLOAT_EQ(floor.height, 0.0f);
    EXPECT_FALSE(floor.hidden);
}

} // namespace
