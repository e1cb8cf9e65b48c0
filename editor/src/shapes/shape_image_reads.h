// Reading an image file for the Import Shape dialog, on the shape encoder's thread (a ShapeEncode_Read
// job): the file is read (a regular file only), its size taken from its header and checked against
// the side limit and against the memory the import would need, then its pixels are decoded with
// their rows counted and a stop between rows (PNG; another kind of image stb_image reads whole), and
// analysed and made into the dialog's thumbnail. Each refusal is a message with its reason.
//
// The memory an import needs is estimated from the image's size alone: kImportCopies images of
// width x height RGBA pixels at its peak: the decoded image the dialog holds, the encoder's copy of
// it, the file it encodes (no larger), the GPU image with its mip chain and the upload's staging copy
// (lavapipe keeps GPU images in the same memory), and a compressed preview's copy. An import may plan
// on three quarters of the memory the system has available when the file is chosen, the last quarter
// left to the system and to the editor's own growth; a larger image is refused before it is decoded.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "vesk/vesk.h"

namespace vyr_editor {

struct ShapeEncodeJob;

constexpr uint32_t kImportThumbnailSide = 512; // the longest side of the dialog's picture (it draws at most 500)
constexpr uint64_t kImportCopies = 6;          // images of the whole image an import holds at its peak

// The bytes an import of a width x height image takes from memory at its peak.
uint64_t ImportMemoryEstimate(uint32_t width, uint32_t height);
// The bytes an import may plan on when the system has `available` bytes available: three quarters
// of them; no limit (UINT64_MAX) when the memory available is not known (0).
uint64_t ImportMemoryBudget(uint64_t available);
// The image made at most kImportThumbnailSide pixels on its longest side (an RGBA bitmap from malloc,
// the same size when it is smaller); false when there is no memory for it.
bool MakeImportThumbnail(const vesk_bitmap_t& image, vesk_bitmap_t* thumbnail);
// The error of an image that could not be read: "The image could not be read: <path>", then why.
std::string ImageNotReadText(const std::string& path, const std::string& reason);
// The encoder's work for a read: job->path read and decoded into job->result, with job->analysis and
// job->thumbnail, and job->done; else job->error says why (nothing when it was stopped). The rows and
// the image's size go to job->progress and job->image_width/height as they are known; `cancel` (or
// the job's own progress.cancel) stops it between rows.
void ReadImageForImport(ShapeEncodeJob* job, const std::atomic<bool>* cancel);

} // namespace vyr_editor
