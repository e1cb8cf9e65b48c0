// The words of the preview's modes: what it shows, how the edited effect restarts by itself and
// how the preview advances. The preview record and the main loop's frame clock both speak them.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// What the preview shows.
enum PreviewMode : int32_t {
    PreviewMode_Live = 0,        // the live simulation of the edited effect
    PreviewMode_SpriteSheet = 1, // the sprite-sheet export's preview
    PreviewMode_SpriteData = 2,  // sprite-data playback
};

// How the edited effect restarts by itself (the setting "autoplay_effect"): a count above 0
// restarts it every that many seconds.
constexpr int32_t kAutoplayWhenEffectEnds = -1; // when it has finished
constexpr int32_t kAutoplayNever = 0;

// How the preview advances (the setting "update_mode", an int): in real time, or in fixed steps with
// the update ticks at a rate the Update Mode menu sets.
enum UpdateMode : int32_t {
    UpdateMode_RealTime = 0,  // once per rendered frame, by the frame's real time
    UpdateMode_Fixed30 = 1,   // fixed steps at 30 updates a second
    UpdateMode_Fixed60 = 2,   // fixed steps at 60 updates a second
    UpdateMode_Fixed120 = 3,  // fixed steps at 120 updates a second
    UpdateMode_Count = 4,
};
constexpr UpdateMode kDefaultUpdateMode = UpdateMode_Fixed60;

} // namespace vyr_editor
