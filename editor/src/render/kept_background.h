// The preview's background kept from frame to frame: "Background Target" as an image of the
// editor's own, imported into the main frame graph, redrawn by "Background Pass" only when what it
// shows changed (the grid, the colour, the camera, the floor or the size). A frame whose background
// is as the last one drawn leaves the pass out, and the tone mapping reads the image as it was left.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#include "render/pipelines.h"

namespace vyr_editor {

// Everything the background's picture depends on; two looks with the same bytes draw the same
// picture (the caller zeroes the record before filling it).
struct BackgroundLook {
    GroundPlanePush push;       // the ground plane's push constants (grid, colour, camera place, floor)
    float view[16];             // the preview uniform's view and projection
    float projection[16];
    vesk_viewport_t viewport;   // where the plane is drawn
    uint32_t width, height;     // the target's size
    uint32_t hidden;            // 1: the floor is hidden (the target is only cleared)
};

struct KeptBackground {
    vesk_device_t* device = nullptr;
    vesk_image_handle image = {};   // R8G8B8A8, sampled and drawn into; ready for sampling between frames
    uint32_t width = 0, height = 0;
    bool drawn = false;             // the image holds the picture of `look`
    BackgroundLook look = {};
    BackgroundLook drawing = {};    // what this frame's "Background Pass" draws, the image's once the pass is recorded
};

// Makes the image the size (a new image for a new size: the context's cached graphs, which import
// the old one, are dropped); false when no image can be had.
bool PrepareKeptBackground(KeptBackground* kept, vesk_context_t* context, uint32_t width, uint32_t height);
// Whether the image already shows `look`; when it does not, this frame's "Background Pass" is to
// draw it (NoteKeptBackgroundDrawn once it is recorded).
bool KeepBackgroundFor(KeptBackground* kept, const BackgroundLook& look);
// The pass that redraws the image was recorded: the image shows what KeepBackgroundFor was last
// given. (A frame that is never recorded leaves the image as it was, and the next frame redraws.)
void NoteKeptBackgroundDrawn(KeptBackground* kept);
// The image, null when none was made.
vesk_image_t* KeptBackgroundImage(const KeptBackground& kept);
// Frees the image once the frames in flight are done.
void ReleaseKeptBackground(KeptBackground* kept);

} // namespace vyr_editor
