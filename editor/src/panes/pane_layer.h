// The pane layer's state as the editor holds it: the tree of areas, the settings reader that
// restores it, and what the host remembers between frames. The drawing lives in dock_host.h.
#pragma once

#include <stdint.h>

#include "panes/pane_text.h"
#include "panes/pane_tree.h"

namespace vyr_editor {

constexpr uint32_t kMaxClearedRects = 64; // rectangles of a frame that show the main window's clear colour

struct PaneLayer {
    PaneTree tree;                                 // the arrangement shown
    PaneTextReader reader = {};                    // reads the "[Panes][Layout]" section
    PaneRect host = {};                            // the last host rectangle that had a size
    float display_width = 0.0f;                    // the last main window size that had one
    float display_height = 0.0f;
    float tab_height = 0.0f;                       // height of an area's tab strip, this frame
    float ui_scale = 1.0f;                         // interface scale of this frame
    vyr_str_t<kPaneNameCapacity> dragged_tab;      // the window whose tab is being dragged, unset when none
    // This frame's rectangles whose background is the main window's clear colour (windows that draw
    // none of their own, the tab strips); the rest of the main window is painted black.
    PaneRect cleared[kMaxClearedRects] = {};
    uint32_t cleared_count = 0;
};

} // namespace vyr_editor
