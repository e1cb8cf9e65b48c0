// Shape image files: every particle shape of a library is kept as the bytes of one image file, a
// KTX 2.0 file for the block-compressed formats (6 to 9) and a PNG file for the others. This writes
// those files from an RGBA sheet, reads them back (to RGBA pixels for the editor, to per-level block
// data for the GPU), gives a shape name its format's extension, copies frames out of a sheet and
// saves a file safely. The KTX2 layout here is the shape file format of the whole system: the
// renderer-side block-shape loader reads the same files through the same header helpers.
//
// An animated shape is a sprite sheet of equal frames, left to right, then top to bottom. A PNG file
// stores the whole sheet; in a KTX2 file each frame is one array layer, every mip level holding
// every frame, levels stored smallest first.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "shape_files/shape_formats.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

extern const uint8_t ktx2_identifier[12]; // AB 4B 54 58 20 32 30 BB 0D 0A 1A 0A

constexpr uint32_t kKtx2HeaderBytes = 80;         // identifier and header fields, before the level index
constexpr uint32_t kKtx2LevelEntryBytes = 24;     // byteOffset, byteLength, uncompressedByteLength
constexpr uint32_t kKtx2MaxLevels = 32;           // a 32-bit side allows no more
constexpr uint32_t kKtx2SchemeNone = 0;           // supercompression schemes
constexpr uint32_t kKtx2SchemeZstd = 2;
constexpr int kShapeZstdLevel = 9;                // zstd level of supercompressed levels
// Limits of shape files, checked before any size is computed or allocated from a file read from
// outside, and where a shape is made, so that every shape the editor writes reads back.
constexpr uint32_t kShapeMaxSide = VYR_MAX_SHAPE_SIDE; // widest or tallest image: a frame, and a PNG file's whole sheet
constexpr uint32_t kShapeMaxLayers = 2048;        // most frames
constexpr uint64_t kShapeMaxDecodedBytes = 1ull << 30; // most bytes one decoded shape (all levels, or an RGBA sheet) takes

// The header fields of a KTX2 file, read little-endian (the caller checked there are 80 bytes).
struct Ktx2Header {
    uint32_t vk_format;
    uint32_t type_size;
    uint32_t pixel_width;
    uint32_t pixel_height;
    uint32_t pixel_depth;
    uint32_t layer_count;
    uint32_t face_count;
    uint32_t level_count;
    uint32_t supercompression_scheme;
    uint32_t dfd_byte_offset;
    uint32_t dfd_byte_length;
    uint32_t kvd_byte_offset;
    uint32_t kvd_byte_length;
    uint64_t sgd_byte_offset;
    uint64_t sgd_byte_length;
};

// One entry of the level index.
struct Ktx2LevelEntry {
    uint64_t byte_offset;
    uint64_t byte_length;
    uint64_t uncompressed_byte_length;
};

bool Ktx2HasIdentifier(const uint8_t* bytes, uint64_t size);                         // at least 80 bytes beginning with the identifier
Ktx2Header ReadKtx2Header(const uint8_t* bytes);                                     // the 80-byte header's fields
Ktx2LevelEntry ReadKtx2LevelEntry(const uint8_t* bytes, uint32_t level);             // entry `level`; the caller checked the index fits
uint32_t Ktx2MaxLevelCount(uint32_t width, uint32_t height);                         // 1 + floor(log2(max(width, height)))
// Levels a file stores: its levelCount, or 1 for a levelCount of 0, which stores level 0 alone and
// leaves the rest of the mip chain to the reader (Ktx2ReaderMakesMips).
uint32_t Ktx2StoredLevelCount(const Ktx2Header& header);
// A KTX2 file whose levelCount is 0: the shape is drawn from its level 0 with a mip chain the
// reader makes, so it is uploaded as decoded pixels (a GPU cannot make the mips of a block format).
bool Ktx2ReaderMakesMips(const uint8_t* bytes, uint64_t size);
// Bytes of one mip level's block stream of every layer; sides and layers within the shape limits
// keep it far from overflowing.
uint64_t Ktx2LevelBytes(uint32_t width, uint32_t height, uint32_t layers, uint32_t bytes_per_block, uint32_t level);
bool Ktx2LevelFitsFile(const Ktx2LevelEntry& entry, uint64_t file_size);             // byteLength not 0 and the bytes lie inside the file

// A parsed KTX2 shape file. From LoadShapeKtx2Levels it is one block from malloc, released with
// free, that owns its level bytes.
struct ShapeKtx2Info {
    uint32_t width;                   // pixelWidth
    uint32_t height;                  // pixelHeight
    uint32_t layers;                  // layerCount, at least 1
    uint32_t level_count;             // levels stored: levelCount, at least 1
    uint32_t bytes_per_block;         // from the matching block-format row
    uint32_t vulkan_format;           // vkFormat
    uint32_t supercompression_scheme; // kKtx2SchemeNone or kKtx2SchemeZstd
    const uint8_t* level_data[kKtx2MaxLevels];    // each level's stored bytes
    uint64_t stored_sizes[kKtx2MaxLevels];        // byteLength of each level
    const uint8_t* decoded_data[kKtx2MaxLevels];  // each level's uncompressed bytes (unset by the parser when supercompressed)
    uint64_t uncompressed_sizes[kKtx2MaxLevels];  // uncompressedByteLength of each level
};

// Writes the shape file of an RGBA sheet into `output` (emptied first): KTX2 for formats 6 to 9
// (zstd-supercompressed levels when asked), PNG for the others. Frames 0 counts as 1; a frame width
// or height of 0 takes the bitmap's. False, with `output` empty, when the bitmap has no pixels, the
// frame size is 0, the file would be too large (a frame, or a PNG file's sheet, wider or taller than
// kShapeMaxSide; more than kShapeMaxLayers frames), zstd fails or PNG writing fails, and when `cancel`
// is set while the blocks are encoded (it is checked between rows of blocks, levels and frames).
bool EncodeShapePixels(const vesk_bitmap_t* bitmap, uint32_t format, uint32_t frames, uint32_t frame_width,
                       uint32_t frame_height, bool supercompress, vyr_vector_t<uint8_t>* output,
                       const std::atomic<bool>* cancel = nullptr);
void AppendPngBytes(void* context, void* data, int size);                              // stb_image_write's callback: appends to the byte vector `context`
void AppendKtx2KeyValue(vyr_vector_t<uint8_t>* vector, const char* key, const char* value); // one key/value entry, padded to 4 bytes from the vector's start
// Clears `info`, validates the file and fills `info`; level pointers point into `bytes`.
bool ParseShapeKtx2(const uint8_t* bytes, uint64_t size, ShapeKtx2Info* info);
bool ShapeKtx2IsSupercompressed(const uint8_t* bytes, uint64_t size);                  // a KTX2 file naming a scheme other than 0
// The file's levels in a record of its own (one malloc block, released with free) holding every
// level's uncompressed bytes; null when the file is refused, a level does not inflate to exactly
// its size, or the levels are too large.
ShapeKtx2Info* LoadShapeKtx2Levels(const uint8_t* bytes, uint64_t size);
// Decodes shape file bytes into a new RGBA bitmap (cleared first; its pixels from malloc). Format 0
// is detected; width and height are read only for raw RGBA (format 5). Block formats decode level 0
// with every layer laid out in a grid. False when the bytes do not decode.
bool DecodeShapePixels(const uint8_t* bytes, int64_t size, uint32_t format, uint32_t width, uint32_t height,
                       vesk_bitmap_t* bitmap);
bool CopyShapePixels(const vesk_bitmap_t* source, vesk_bitmap_t* destination);        // a deep copy; false for no pixels or no memory
bool IsPngFile(const uint8_t* bytes, uint64_t size);                                  // the bytes begin with the PNG signature
// How far an image's decoding has come, and a request to stop it: the decoding thread counts rows,
// another thread reads the count and may ask it to stop (between two rows).
struct ImageDecodeProgress {
    std::atomic<uint64_t> done{0};     // rows decoded
    std::atomic<uint64_t> total{0};    // rows there are; 0 until the decoder knows
    std::atomic<bool> cancel{false};   // set to stop the decoding (it then fails as cancelled)
};
// The PNG decoder of the shapes (png_decoder.cpp): the file's chunks checked, its image data
// inflated row by row straight into the image, each row as stb_image gives it in `channels` (1, 2 or
// 4) 8-bit channels. Refuses sides past kShapeMaxSide and image data too short for its image before
// it allocates the image. Null on failure, with the reason (a sentence) in `reason` when given;
// `progress` (may be null) counts the rows and can stop the decoding. `file_channels` (may be null)
// gets the file's channels as stb_image counts them.
uint8_t* DecodePng(const uint8_t* bytes, uint64_t size, uint32_t channels, uint32_t* width, uint32_t* height, uint32_t* file_channels,
                   ImageDecodeProgress* progress, std::string* reason);
// A PNG file's size from its checked chunks; false with the reason when they do not check.
bool ReadPngSize(const uint8_t* bytes, uint64_t size, uint32_t* width, uint32_t* height, std::string* reason);
// Decodes a PNG file to `channels` channels (1, 2 or 4; pixels from malloc) with DecodePng: every
// chunk inside the file, sides within kShapeMaxSide, the image allocated only when the file's data
// can inflate to it and filled only as far as it does. Null when refused or not decoded;
// `file_channels` (may be null) gets the file's own channel count.
uint8_t* DecodeShapePng(const uint8_t* bytes, uint64_t size, uint32_t channels, uint32_t* width, uint32_t* height,
                        uint32_t* file_channels);
// Whether a sheet holds `frames` whole frames of frame_width x frame_height in its grid (left to
// right, then top to bottom); one frame or none always fits.
bool ShapeFramesFitSheet(uint32_t sheet_width, uint32_t sheet_height, uint32_t frames, uint32_t frame_width, uint32_t frame_height);
// Copies a rectangle of a sheet, tightly packed in the channels of the format's base; texels outside
// the sheet are not written.
void CopyShapeFrameTexels(const vesk_bitmap_t* sheet, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          uint32_t format, uint8_t* output);
std::string ShapeNameForFormat(const char* name, uint32_t format);                    // the name with its format's extension (".ktx2" or ".png")
// Writes a shape file through a sibling temporary file renamed over the target; false (the old file
// left whole) when any step fails.
bool SaveShapeFile(const char* path, const uint8_t* bytes, uint64_t size);

} // namespace vyr_editor
