// The Export window's toolbar laid out in rows of the window's width: each control stays on the row
// of the one before when it fits and starts a new row when it does not, and the "Frame" slider gives
// up width (down to a floor) before the play and save buttons after it would leave its row.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// The toolbar's controls in their order.
enum SheetToolbarItem : uint32_t {
    SheetToolbar_Options = 0,
    SheetToolbar_Fit,
    SheetToolbar_Refresh,
    SheetToolbar_Camera,
    SheetToolbar_Post,
    SheetToolbar_Zoom,
    SheetToolbar_Frame, // the slider; its width given is its label's (with the space before it)
    SheetToolbar_Play,
    SheetToolbar_Save,
    SheetToolbar_Count,
};

constexpr float kSheetFrameSliderWidth = 250.0f;    // the slider's width when there is room
constexpr float kSheetFrameSliderMinWidth = 100.0f; // it never gets narrower

struct SheetToolbarLayout {
    bool new_row[SheetToolbar_Count]; // the control starts a row (always so for the first)
    float slider_width;               // the "Frame" slider's own width
};

// Lays the controls of `widths` (pixels; by SheetToolbarItem) out in rows of `row_width` with
// `spacing` between neighbours. A control wider than a row gets a row of its own.
void LayOutSheetToolbar(const float widths[SheetToolbar_Count], float spacing, float row_width, SheetToolbarLayout* layout);

} // namespace vyr_editor
