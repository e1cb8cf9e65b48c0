// The Preview window's playback tool bar beyond its buttons: the time scrubber with the effect's
// bookmarks under it (drag to move, click to jump, a popup to rename, retime, flag or delete) and the
// random seed the preview runs the effect with.
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct EditContext;
struct Preview;

// Where the scrubber's times lie on the screen: the track's start and length in pixels and the
// greatest time (the least is 1 ms).
struct ScrubberTrack {
    float start, length;
    float maximum;
};
// The scrubber's greatest time: the effect's lifetime when it ends, else the autoplay period, else
// 5 seconds.
float ScrubberMaximum(float lifetime_ms, int32_t autoplay_seconds);
// The track of a slider whose frame starts at `left` and is `width` wide, with the style's least grab
// size.
ScrubberTrack ScrubberTrackOf(float left, float width, float grab_min_size, float maximum);
// The time under a screen x (clamped to the track).
float ScrubberTimeAt(const ScrubberTrack& track, float x);
// The screen x of a time (clamped to the track).
float ScrubberXOf(const ScrubberTrack& track, float time_ms);

// The scrubber, its bookmarks and their popups, on the tool bar's line, while the stage runs an
// effect; bookmark edits and restarts go to the edit door through `edit`, whose selection names the
// edited effect.
void DrawScrubber(Preview* preview, const EditContext& edit);
// The field "Seed##previewseed": a finished edit re-seeds the effect and restarts it.
void DrawPreviewSeed(Preview* preview, const EditContext& edit);

} // namespace vyr_editor
