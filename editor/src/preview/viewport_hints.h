// What the windows drawn this frame ask the preview's viewport to show for the edited emitter: the
// Graphs window and the property rows write it while hovered, the viewport's gizmos read it.
#pragma once

#include <stdint.h>

namespace vyr_editor {

constexpr int32_t kNoForce = -1; // no force slot

// The viewport hints of one frame; the interface frame clears them before the windows are drawn.
struct ViewportHints {
    bool show_emission_direction_widget = false; // the emission direction (pitch, yaw and range)
    bool show_emitter_area_widget = false;       // the emitter area (its size and arc)
    int32_t active_force_index = kNoForce;       // the edited emitter's force shown; kNoForce for none
};

} // namespace vyr_editor
