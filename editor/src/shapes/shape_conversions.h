// Shape conversions: the designer's requests turned into shape-encoder jobs (an analysis of a
// shape's pixels, a conversion of one shape or of every shape to the format with the fewest
// channels it needs), the per-frame step that starts them, reports unreadable shape files and
// applies finished jobs, and the applying itself: a converted shape gets a new image under the key
// of its new file, renamed to the format's extension, with every reference following the key (or
// merged into an identical shape). Main thread only.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shapes/shape_encoder.h"
#include "shapes/shape_store.h"
#include "shapes/shapes.h"

namespace vyr_editor {

constexpr const char* kConfirmShapeConversion = "confirm_shape_conversion";
constexpr const char* kSupercompressBlockShapes = "supercompress_block_shapes";
constexpr const char* kShapeCannotBeConverted = "This shape can't be converted.";
constexpr const char* kOnlyLibraryShapesConvert = "Only shapes that belong to the library can be converted.";
constexpr const char* kUnreadableShapesText = " shape image(s) couldn't be read and will draw blank: ";
constexpr const char* kUnreadableShapesReason = ". They may use a format from a newer version of the editor, or be damaged.";
constexpr uint32_t kUnreadableShapesNamed = 10; // shapes the message names; the rest are counted

// What a bulk conversion would do.
struct ShapeConversionPlan {
    uint32_t count = 0;            // shapes that would be converted
    uint32_t checking = 0;         // shapes left out while their pixels are being analysed
    uint32_t block_compressed = 0; // of those to convert, the ones block-compressed now
    uint64_t gpu_bytes_before = 0; // GPU memory of the shapes to convert now
    uint64_t gpu_bytes_after = 0;  // and in their target formats
};

// True when the shape is analysed; otherwise queues its analysis (unless one is in flight).
bool RequestShapeAnalysis(ShapeContext& context, const ParticleShape& shape);
// Asks for a conversion: through "Convert Shape Format" when the confirmation setting is on,
// otherwise straight into the requests the next frame starts.
void RequestShapeConversion(ShapeContext& context, const ParticleShape& shape, uint32_t format);
// Checks a request and queues its job; false with the reason in `text` when the shape cannot be
// converted now; true when the job was queued or nothing needs doing.
bool StartShapeConversion(ShapeContext& context, uint64_t key, uint32_t format, std::string* text);
// The frame's step: the unreadable-shape error, the requests started (emptied), finished jobs applied.
void ProcessShapeConversions(ShapeContext& context);
// The error for shapes whose files could not be read: their count, then each by name with its file
// (as the first of `libraries` that recorded one names it), the first kUnreadableShapesNamed of them.
std::string UnreadableShapesText(const std::vector<UnreadableShape>& shapes, std::initializer_list<const vyr_library_s*> libraries);
// The bulk rule over the library's shapes: each analysed shape's narrowest format (block-compressed
// when asked); unanalysed shapes are counted as checking and their analysis queued. Each planned
// conversion is appended to `list` when one is given.
ShapeConversionPlan PlanShapeBulkConversion(ShapeContext& context, bool block_compressed, vyr_vector_t<ShapeConversion>* list);

// Applies every finished encoder job, unless a request or a library load is pending or a sprite
// recording runs (its thread reads the shape images a conversion replaces): they wait in the encoder.
void ProcessShapeEncodes(ShapeContext& context);
void ApplyShapeAnalysis(ShapeContext& context, const ShapeEncodeJob& job);   // fills a shape's pixel flags
void ApplyShapeConversion(ShapeContext& context, ShapeEncodeJob* job);       // the converted image replaces the shape's
// Removes the shape of `old_key` and points everything that used it at the shape of `survivor_key`.
void MergeDuplicateShape(ShapeContext& context, uint64_t old_key, uint64_t survivor_key);
// Moves every reference from the old key (and image regions) to the new: emitters' settings, the
// undo history's lines, the recorded sprite data's flags and the playback's shapes. The library's
// links follow by the edit the caller hands the door (EditDerive_ShapeRefs).
void RekeyShapeReferences(ShapeContext& context, uint64_t old_key, uint64_t new_key, const vesk_atlas_region_t* old_regions,
                          vesk_atlas_region_t* new_regions, uint32_t new_format);
// Rewrites every line of `text` that is exactly "image_hash=<old key>" to the new key; false (and
// `out` untouched) when no line matched. A NUL ends the text; a carriage return ends a line too.
bool RewriteImageHashLines(const char* text, uint64_t size, uint64_t old_key, uint64_t new_key, std::string* out);
// Whether the descriptor, or an emitter below it, draws the shape of `key`.
bool EffectUsesShape(const vyr_effect_descriptor_s* descriptor, uint64_t key);

} // namespace vyr_editor
