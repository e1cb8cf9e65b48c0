// The "Shapes" window: every library shape as an image button (a click gives it to the edited
// emitter), its tooltip with size, frames, format, key and use, and its context menu (view, delete,
// rename, reload); the "Rename Shape" and "Delete Shape?" modals; and the "Import Shape" dialog that
// lays out an image's animation frames and adds it as a shape. Main thread, inside an interface frame.
#pragma once

#include <stdint.h>

#include "shapes/shapes.h"
#include "vesk/vesk.h"

namespace vyr_editor {

constexpr uint32_t kImportMaxFrames = 256;
constexpr const char* kShapesWindow = "Shapes";
constexpr const char* kRenameShapeModal = "Rename Shape";
constexpr const char* kDeleteShapeModal = "Delete Shape?";
constexpr const char* kImportShapeModal = "Import Shape";
constexpr const char* kShapeInUseQuestion = "Emitters of the library draw this shape. Delete it anyway? They will draw the default shape.";
constexpr const char* kFramesDoNotFit = "The number of frames and frame size is too large for the loaded image.";

// The frame layout of an image being imported.
struct ImportFrames {
    int32_t width, height; // one frame
    uint32_t count;
};
// After the frame size changed: the frame count the image holds, with a frame side never below 1
// (a side halved to 0 is refused and stays 1) and at most 256 frames; computed in 64 bits.
ImportFrames FramesForSize(uint32_t image_width, uint32_t image_height, int32_t frame_width, int32_t frame_height);
// Whether `count` whole frames of the size fit the image's grid of frames.
bool FramesFitImage(uint32_t image_width, uint32_t image_height, const ImportFrames& frames);

void DrawShapesTab(Editor* editor);                 // the "Shapes" window
void DrawShapes(Editor* editor, bool in_popup);     // the library's shape list, with its modals
// Opens "Import Shape" for an RGBA bitmap (the dialog takes its pixels) with the name it will get.
void BeginShapeImport(Editor* editor, vesk_bitmap_t bitmap, const char* name, bool assign_to_emitter);
void DrawImportShapeModal(Editor* editor);          // "Import Shape", drawn every interface frame
// Adds the dialog's image as a library shape in the chosen format (encoded here, on the main
// thread); the new shape's key, 0 when it could not be made.
uint64_t AddShapeFromImport(Editor* editor);
// Gives a library shape to the edited particle or ribbon emitter as one undoable change.
void GiveShapeToEditedEmitter(Editor* editor, const ParticleShape& shape);

} // namespace vyr_editor
