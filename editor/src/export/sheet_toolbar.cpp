// The Export window's toolbar rows.
#include "export/sheet_toolbar.h"

#include <math.h>

namespace vyr_editor {

void LayOutSheetToolbar(const float widths[SheetToolbar_Count], float spacing, float row_width, SheetToolbarLayout* layout) {
    // What must follow the slider on its row: its label, the play and the save buttons.
    const float tail = widths[SheetToolbar_Frame] + spacing + widths[SheetToolbar_Play] + spacing + widths[SheetToolbar_Save];
    float x = 0.0f; // the right edge of the row so far
    for (uint32_t i = 0; i < SheetToolbar_Count; ++i) {
        float width = widths[i];
        bool same_row = false;
        if (i == SheetToolbar_Frame) {
            // The slider fills what its row has left, between its floor and its usual width; a row
            // without room for the floor moves the slider and what follows it to a new row.
            const float room = row_width - x - spacing - tail;
            same_row = x > 0.0f && room >= kSheetFrameSliderMinWidth;
            const float slider = same_row ? room : row_width - tail;
            layout->slider_width = fminf(kSheetFrameSliderWidth, fmaxf(kSheetFrameSliderMinWidth, slider));
            width += layout->slider_width;
        } else {
            same_row = x > 0.0f && x + spacing + width <= row_width;
        }
        layout->new_row[i] = !same_row;
        x = same_row ? x + spacing + width : width;
    }
}

} // namespace vyr_editor
