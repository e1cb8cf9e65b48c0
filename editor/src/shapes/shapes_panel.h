// The "Shapes" window: every library shape as an image button (a click gives it to the edited
// emitter), its tooltip with size, frames, format, key and use, and its context menu (view, delete,
// rename, reload); the "Rename Shape" and "Delete Shape?" modals; and the "Import Shape" dialog that
// lays out an image's animation frames and queues it as a shape. A shape being converted is disabled
// under a spinner, and an import on its way is a disabled placeholder until it lands. Main thread,
// inside an interface frame.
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
constexpr const char* kShapeNameInUseModal = "Shape Name In Use";
constexpr const char* kShapeViewerPopup = "Shape Viewer";
constexpr const char* kShapeOptionsPopup = "Shape Options";
constexpr const char* kImportShapePayload = "dragging_import_shape"; // carries the dragged shape's key
constexpr const char* kImageNotRead = "The image could not be read: "; // then its path, and on the next line why
constexpr const char* kReadImageModal = "Reading Image"; // the progress of an image being read for import, with its Cancel
// An image an import has not the memory for (its width and height, the memory the import needs, the
// memory it may plan on and the memory available, in GB, then its path).
constexpr const char* kImageNeedsMoreMemory =
    "The image is %u x %u pixels: importing it takes about %.1f GB of memory, and %.1f GB can be spared now (three quarters of the %.1f GB "
    "available). Make it smaller in an image editor, or close other programs and load it again: %s";
// An image a shape can't be made of (its width and height, the side limit, then its path or the scaled size).
constexpr const char* kImageTooLarge = "The image is %u x %u pixels, and a shape image is at most %u pixels on a side: %s";
constexpr const char* kScaledImageTooLarge = "Scaled, the image would be %u x %u pixels, and a shape image is at most %u pixels on a side.";
constexpr const char* kShapeInUseQuestion = "Emitters of the library draw this shape. Delete it anyway? They will draw the default shape.";
constexpr const char* kImportingShapeButton = "##importingshape"; // the placeholder of an import on its way
constexpr const char* kCompressingPreview = "Compressing preview...";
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

// The "Shapes" pane, a drop target for shapes dragged from the Import window; true when it showed.
bool DrawShapesTab(PaneLayer* panes, ShapeContext& context);
// The library's shape list, with its modals and viewer; the Properties panel's image row shows it
// in a popup with the shapes' context its own context holds.
void DrawShapes(ShapeContext& context, bool in_popup);
// The import library's shapes (the default shape left out), each a drag source onto the Shapes
// pane, under an "Import All Shapes" button; the Import window shows it in a popup.
void DrawImportShapes(const ShapeContext& context, bool in_popup);
// The library shape of a key; null when there is none.
ParticleShape* FindLibraryShape(Shapes& shapes, uint64_t key);
// Reads an image file for import (`path` null asks with a file dialog) on the shape encoder's thread,
// "Reading Image" showing its progress with a Cancel; once read (ApplyShapeRead), "Shape Name In Use"
// when a library shape has its name, else "Import Shape". A file that cannot be read, is past the side
// limit or needs more memory than the import may plan on raises the error modal with why. False when
// no file was chosen or its read could not be started; a read still on its way is cancelled.
bool LoadShape(ShapeContext& context, bool assign_to_emitter, const char* path);
// Opens "Import Shape" for an RGBA bitmap (the dialog takes its pixels) with the name it will get;
// its analysis and thumbnail are made here.
void BeginShapeImport(ShapeContext& context, vesk_bitmap_t bitmap, const char* name, bool assign_to_emitter);
// Takes an image read for import with its thumbnail and analysis (the pixels taken): "Shape Name In
// Use" when a library shape has its name, else "Import Shape".
void TakeReadShapeImage(ShapeContext& context, vesk_bitmap_t bitmap, vesk_bitmap_t thumbnail, const ShapePixelAnalysis& analysis, const char* name,
                        bool assign_to_emitter);
// "Reading Image" while a file is read for import: its name, size and rows read, and a Cancel (Escape
// too) that stops the read; drawn every interface frame.
void DrawReadImageModal(ShapeContext& context);
void DrawShapeNameModal(ShapeContext& context);            // "Shape Name In Use", drawn every interface frame
void DrawImportShapeModal(ShapeContext& context);          // "Import Shape", drawn every interface frame
// The interface frame's shape modals: "Reading Image", "Shape Name In Use", "Import Shape", "Convert
// Shape Format" and "Convert All Shapes", in that order.
void DrawShapeModals(ShapeContext& context);
// Scales the dialog's image (and its frame size) by its scale, which goes back to 1, with a notice;
// false, with nothing changed, when the new size has no pixels or is past the shape limits.
bool ScaleImportImage(ShapeContext& context);
// Gives a library shape to the edited particle or ribbon emitter as one undoable change: a value the
// edit door writes (the shape's key and its frames), links and takes to the GPU; the previewed effect
// restarts drawing it at the frame's end.
void GiveShapeToEditedEmitter(ShapeContext& context, const ParticleShape& shape);

} // namespace vyr_editor
