// Block compression of shape planes: BC4 (one channel), BC5 (two channels: two BC4 blocks) and BC7
// (RGBA), the published 4x4 block formats of those names, encoded and decoded by our own codec.
// The one codec serves the shape files, the shape encoder's previews and the renderer's CPU fallback
// for GPUs that cannot sample a block format.
//
// A plane is a tightly packed image of width x height texels of the row's channel count (1: the
// value; 2: luminance then alpha; 4: R, G, B, A). A block stream is ceil(width / 4) x ceil(height / 4)
// blocks of the row's bytes per block, rows of blocks from the top, blocks from the left; texels
// of a block are taken in row-major order.
//
// BC4 and BC5 are encoded by a fixed endpoint search, so a shape encodes the same way every time.
// BC7 is encoded deterministically (no threads inside a block, no uninitialised bytes, no fused
// arithmetic) with a subset of its modes. Opaque blocks try mode 6 (one subset, 4-bit indices, its
// alpha kept at 255), mode 5 with a colour channel rotated into its 8-bit scalar, and mode 1 (two
// subsets, over the four partitions that look best); blocks with alpha try modes 6, 5 and 4 (colour
// and alpha apart, every rotation) and 7 (two RGBA subsets). A block of one colour takes mode 5's
// exact single-colour endpoints, and the search stops once a block is within a small error.
// Decoding reads all eight modes.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "shape_files/shape_formats.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr uint32_t kBc4BlockBytes = 8;   // bytes of one BC4 block
constexpr uint32_t kBc7BlockBytes = 16;  // bytes of one BC7 block
constexpr uint32_t kBc7ModeCount = 8;    // modes of the BC7 format

// How the BC7 encoder searches. A zeroed record is not meaningful: the encoder's parameters are
// filled by InitialiseBc7Encoder; tests and benchmarks may fill their own.
struct Bc7EncoderParams {
    uint32_t opaque_modes;        // bit m: mode m is tried for blocks whose alpha is 255 throughout
    uint32_t alpha_modes;         // bit m: mode m is tried for blocks with alpha below 255
    uint32_t partitions_tried;    // partitions fully encoded per two- or three-subset mode, best estimates first (1 to 64)
    uint32_t refinement_passes;   // least-squares endpoint refinements after the first fit (0 to 4)
    uint32_t good_enough_error;   // no further mode is tried once a block's weighted squared error is at most this
    uint32_t channel_weights[4];  // error weight of R, G, B, A
    bool all_rotations;           // modes 4 and 5 try every channel rotation (else none)
    bool both_index_selections;   // mode 4 tries both index selections (else colour takes the 2-bit indices)
};

extern Bc7EncoderParams bc7_encoder_params;   // the encoder's parameters, filled once before the first BC7 encode
extern std::once_flag bc7_encoder_initialised; // guards InitialiseBc7Encoder

// Fills bc7_encoder_params and the encoder's tables; run once, by the first BC7 encode.
void InitialiseBc7Encoder();
// The thorough search: every mode for every block, every partition, rotation and index selection.
Bc7EncoderParams Bc7ThoroughParams();

// Appends the block stream of a plane (zero-filled first; nothing for a 0 size). Texels past the
// right or bottom edge repeat the last column or row. A set `cancel` (checked before each row of
// blocks) leaves the rest of the stream zero; the caller checks it again and drops the stream.
void EncodeBlockPlane(const BlockFormatInfo& row, const uint8_t* plane, uint32_t width, uint32_t height,
                      vyr_vector_t<uint8_t>* output, const std::atomic<bool>* cancel = nullptr);
// Writes the width x height texels of a block stream into a plane of the row's channels; texels of
// edge blocks outside the image are dropped. blocks holds a whole stream, plane width x height x channels.
void DecodeBlockPlane(const BlockFormatInfo& row, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* plane);
// Replaces an RGBA bitmap's texels by how they look after compression to a block format (6 to 9);
// nothing for other formats or a bitmap without pixels, and when `cancel` is set during the encode.
void PreviewShapeCompression(vesk_bitmap_t* bitmap, uint32_t format, const std::atomic<bool>* cancel = nullptr);

void EncodeBc4Block(const uint8_t values[kBlockTexels], uint8_t block[kBc4BlockBytes]); // the fixed endpoint search
void DecodeBc4Block(const uint8_t block[kBc4BlockBytes], uint8_t values[kBlockTexels]); // palette of the two endpoint bytes
// Encodes 16 RGBA texels (64 bytes, row-major) with bc7_encoder_params, initialising them once.
void EncodeBc7Block(const uint8_t texels[kBlockTexels * 4], uint8_t block[kBc7BlockBytes]);
// The same with the caller's parameters (the encoder's tables are still initialised once).
void EncodeBc7BlockWith(const Bc7EncoderParams& params, const uint8_t texels[kBlockTexels * 4], uint8_t block[kBc7BlockBytes]);
// Decodes one block to 16 RGBA texels; a block of the reserved mode decodes to (0, 0, 0, 0) texels
// and returns false.
bool DecodeBc7Block(const uint8_t block[kBc7BlockBytes], uint8_t texels[kBlockTexels * 4]);
int32_t Bc7BlockMode(const uint8_t block[kBc7BlockBytes]); // the block's mode, -1 for the reserved mode

} // namespace vyr_editor
