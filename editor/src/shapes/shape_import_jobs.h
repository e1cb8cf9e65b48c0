// The Import Shape dialog's work on the shape encoder: the dialog's image queued as an import job
// (the new shape is added once the job comes back, so a large block-compressed image never stalls
// the interface), and the compressed look of the chosen format queued as a preview job whenever the
// image or the format changes (only the newest preview is shown; older ones are dropped). Finished
// jobs are applied on the main thread by the per-frame shape step. Main thread only.
#pragma once

#include <stdint.h>

#include "shapes/shape_encoder.h"
#include "shapes/shapes.h"

namespace vyr_editor {

constexpr const char* kImportNotPrepared = "The image could not be prepared for import.";

// Queues the dialog's image as an import job in the chosen format and frame layout, and closes the
// dialog. The job's id; 0, with the error modal raised, when the image cannot be copied or its frames
// do not fit it.
uint32_t AddShapeFromImport(ShapeContext& context);
// Makes the dialog's preview again for its image and format, at the size of its thumbnail: at once for
// a format without blocks, otherwise through a preview job (the uncompressed thumbnail shows until the
// job is back).
void RebuildImportPreview(ShapeContext& context);
// Adds the shape a finished import job encoded: numbered (with a notice) when its name is taken, an
// error when it failed or the library already has the same file; dropped when the library's shapes
// were replaced since it was queued.
void ApplyShapeImport(ShapeContext& context, ShapeEncodeJob* job);
// Takes a finished read job's image into "Import Shape" (or "Shape Name In Use") when it is the read
// the dialog waits for; a read that failed raises the error modal with its message.
void ApplyShapeRead(ShapeContext& context, ShapeEncodeJob* job);
// Shows a finished preview job when it answers the dialog's newest request and the dialog is open.
void ApplyShapePreview(ShapeContext& context, const ShapeEncodeJob& job);
// Replaces the dialog's preview texture by an RGBA bitmap (the bitmap stays the caller's); the old
// one is freed once the frames in flight are done with it. False when there is no device or the
// image cannot be made (the dialog then shows no picture).
bool SetImportPreviewTexture(ShapeContext& context, const vesk_bitmap_t& bitmap);
// Frees the preview texture and forgets its region.
void ReleaseImportPreview(ShapePanel* panel);

} // namespace vyr_editor
