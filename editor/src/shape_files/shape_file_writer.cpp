// Writing shape files: KTX2 files of every mip level of every frame in a block format (zstd
// supercompressed per level when asked), PNG files of the whole sheet for the other formats.
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>
#include <zstd.h>

#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"

namespace vyr_editor {

// Turns an RGBA sheet into the bytes of an image file held in one byte vector. EncodeShapePixels
// checks its arguments, fills in defaults, empties the output and sends block formats down the
// KTX2 path and the rest down the PNG path. For KTX2, each frame is cut from the sheet, encoded
// and shrunk level by level into one stream per mip level. The streams are compressed if asked,
// then header, level index, descriptor, key/values and level data are appended in that order. The
// level index is patched at absolute offsets, so the output has to be empty when the KTX2 path
// starts.
const uint8_t ktx2_identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

namespace {

constexpr const char* kKtx2WriterName = "Vyrelight Editor";
constexpr uint32_t kDfdBasicBlockBytes = 24;   // descriptor block header before its samples
constexpr uint32_t kDfdSampleBytes = 16;
constexpr uint32_t kDfdVersion = 2;
constexpr uint8_t kDfdPrimariesBt709 = 1;
// Agrees with the unorm formats of the block rows and with the linear filtering in ResizePlane.
constexpr uint8_t kDfdTransferLinear = 1;
constexpr uint64_t kLargestFile = 0xF0000000ull; // what one byte vector holds, with room for the header and zstd's bound

// Keeps the old end as an index, since resize may move the storage; for the same reason `bytes`
// must not point into `vector`. The early return keeps memcpy away from the null data of an empty
// source. Sizes are cut to 32 bits, so callers stay below kLargestFile.
void AppendBytes(vyr_vector_t<uint8_t>* vector, const void* bytes, uint64_t size) {
    if (size == 0) return;
    const uint32_t start = vector->size;
    vector->resize(start + (uint32_t)size);
    memcpy(vector->data + start, bytes, size);
}

void AppendZeros(vyr_vector_t<uint8_t>* vector, uint64_t count) {
    const uint32_t start = vector->size;
    vector->resize(start + (uint32_t)count);
    memset(vector->data + start, 0, count);
}

void AppendU8(vyr_vector_t<uint8_t>* vector, uint8_t value) { vector->push_back(value); }

// KTX2 fields are little-endian. Shifting the bytes out gives that order on any host: 0x0102 is
// stored as 02 01.
void AppendU16(vyr_vector_t<uint8_t>* vector, uint16_t value) {
    for (uint32_t b = 0; b < 2; ++b) vector->push_back((uint8_t)(value >> (8 * b)));
}

void AppendU32(vyr_vector_t<uint8_t>* vector, uint32_t value) {
    for (uint32_t b = 0; b < 4; ++b) vector->push_back((uint8_t)(value >> (8 * b)));
}

void AppendU64(vyr_vector_t<uint8_t>* vector, uint64_t value) {
    for (uint32_t b = 0; b < 8; ++b) vector->push_back((uint8_t)(value >> (8 * b)));
}

// Overwrites in place and never grows the vector, so the 8 bytes at `offset` must already exist.
void WriteU64At(vyr_vector_t<uint8_t>* vector, uint32_t offset, uint64_t value) {
    for (uint32_t b = 0; b < 8; ++b) vector->data[offset + b] = (uint8_t)(value >> (8 * b));
}

// The data format descriptor: one basic block with a sample per encoded channel group.
void AppendDataFormatDescriptor(vyr_vector_t<uint8_t>* file, const BlockFormatInfo& row, bool supercompressed) {
    // A BC5 block is two independent 8-byte halves, red then green, and gets a sample for each;
    // BC4 and BC7 blocks are described by one.
    const uint32_t samples = row.channels == 2 ? 2 : 1;
    const uint32_t block_size = kDfdBasicBlockBytes + kDfdSampleBytes * samples;
    // The total counts its own 4 bytes: 44 with one sample, 60 with two. EncodeKtx2Shape computes
    // the same length for the header, so the two must change together.
    AppendU32(file, 4 + block_size);
    AppendU32(file, 0); // vendor 0 (Khronos), descriptor type 0 (basic)
    AppendU16(file, kDfdVersion);
    AppendU16(file, (uint16_t)block_size);
    AppendU8(file, (uint8_t)row.color_model);
    AppendU8(file, kDfdPrimariesBt709);
    AppendU8(file, kDfdTransferLinear);
    AppendU8(file, 0); // straight alpha
    // Dimensions are stored minus one, so a side of 4 texels is written as 3 and an unused
    // dimension as 0.
    const uint8_t block_dimensions[4] = {kBlockSide - 1, kBlockSide - 1, 0, 0};
    AppendBytes(file, block_dimensions, sizeof(block_dimensions));
    uint8_t bytes_plane[8] = {};
    // Supercompressed data has no fixed number of bytes per block, so the field is 0 then.
    bytes_plane[0] = supercompressed ? 0 : (uint8_t)row.bytes_per_block;
    AppendBytes(file, bytes_plane, sizeof(bytes_plane));
    // Bit lengths are also stored minus one. BC5 has 16 * 8 / 2 = 64 bits a sample, written as 63
    // at bit offsets 0 and 64; BC7 has one sample of 128 bits, written as 127.
    const uint32_t sample_bits = row.bytes_per_block * 8 / samples;
    for (uint32_t s = 0; s < samples; ++s) {
        AppendU16(file, (uint16_t)(64 * s));
        AppendU8(file, (uint8_t)(sample_bits - 1));
        AppendU8(file, (uint8_t)s); // channel: red, then green
        AppendU32(file, 0);         // sample position 0, 0, 0, 0
        AppendU32(file, 0);         // sample lower
        AppendU32(file, 0xFFFFFFFFu);
    }
}

// One frame's plane at level 0: the frame rectangle of the sheet in the row's channels, zero where
// the frame lies outside the sheet.
void FramePlane(const vesk_bitmap_t* bitmap, uint32_t format, uint32_t frame, uint32_t frames_per_row,
                uint32_t frame_width, uint32_t frame_height, uint8_t* plane, uint64_t plane_bytes) {
    // The plane buffer still holds texels of the previous frame, and the copy below skips texels
    // outside the sheet, so they have to be cleared first.
    memset(plane, 0, plane_bytes);
    // With 4 frames of 64 x 64 a row, frame 5 starts at x = 64, y = 64. The 64-bit products cannot
    // wrap round to a position inside the sheet.
    const uint64_t x = (uint64_t)frame_width * (frame % frames_per_row);
    const uint64_t y = (uint64_t)frame_height * (frame / frames_per_row);
    if (x >= bitmap->width || y >= bitmap->height) return;
    CopyShapeFrameTexels(bitmap, (uint32_t)x, (uint32_t)y, frame_width, frame_height, format, plane);
}

// The next mip level from the current one, colour weighted by alpha.
bool ResizePlane(const uint8_t* plane, uint32_t width, uint32_t height, uint8_t* next, uint32_t next_width,
                 uint32_t next_height, uint32_t channels) {
    // Alpha is the last of 2 or 4 channels. Naming it makes stb weight colour by it, so that
    // transparent texels do not bleed their hidden colour into smaller levels.
    const int alpha_channel = channels == 2 ? 1 : channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
    return stbir_resize_uint8_generic(plane, (int)width, (int)height, (int)(width * channels), next, (int)next_width,
                                      (int)next_height, (int)(next_width * channels), (int)channels, alpha_channel, 0,
                                      STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

// Halves per level and stops at 1, so the short side of a narrow frame stays valid: a side of 5
// gives 5, 2, 1, 1. `level` must be below 32.
uint32_t LevelSide(uint32_t side, uint32_t level) { return side >> level ? side >> level : 1; }

// Appends to `output` only once every level has been encoded and compressed, so a failure before
// that leaves it untouched.
bool EncodeKtx2Shape(const vesk_bitmap_t* bitmap, const BlockFormatInfo& row, uint32_t frames, uint32_t frame_width,
                     uint32_t frame_height, bool supercompress, vyr_vector_t<uint8_t>* output,
                     const std::atomic<bool>* cancel) {
    const uint32_t level_count = Ktx2MaxLevelCount(frame_width, frame_height);
    uint64_t total = 0;
    for (uint32_t level = 0; level < level_count; ++level) {
        total += Ktx2LevelBytes(frame_width, frame_height, frames, row.bytes_per_block, level);
        // Checked before anything is allocated; the 32-bit casts of level sizes below depend on
        // it.
        if (total > kLargestFile) return false;
    }
    const uint64_t plane_bytes = (uint64_t)frame_width * frame_height * row.channels;
    // One allocation holds two planes of level 0 size: the current level and the next one. Smaller
    // levels use only the front of their half.
    uint8_t* planes = (uint8_t*)malloc(plane_bytes * 2);
    if (!planes) return false;
    vyr_vector_t<uint8_t> levels[kKtx2MaxLevels] = {};
    for (uint32_t level = 0; level < level_count; ++level) {
        // Room for all the frames at once, so the stream need not grow while frames are added.
        levels[level].reserve((uint32_t)Ktx2LevelBytes(frame_width, frame_height, frames, row.bytes_per_block, level));
    }
    // A frame wider than the sheet would give 0 here, and FramePlane divides by this value.
    const uint32_t frames_per_row = frame_width <= bitmap->width ? bitmap->width / frame_width : 1;
    bool ok = true;
    for (uint32_t frame = 0; frame < frames && ok; ++frame) {
        uint8_t* plane = planes;
        uint8_t* next = planes + plane_bytes;
        FramePlane(bitmap, row.shape_format, frame, frames_per_row, frame_width, frame_height, plane, plane_bytes);
        for (uint32_t level = 0; level < level_count && ok; ++level) {
            const uint32_t width = LevelSide(frame_width, level), height = LevelSide(frame_height, level);
            // Frames are the outer loop, so each level's stream collects its blocks in frame
            // order, which is the array layer order of the file.
            EncodeBlockPlane(row, plane, width, height, &levels[level], cancel);
            // A cancelled encode may have left this stream short, so the flag is read again before
            // the stream is used. It is not read after the last plane.
            if (cancel && cancel->load(std::memory_order_relaxed)) ok = false;
            if (level + 1 == level_count || !ok) break;
            ok = ResizePlane(plane, width, height, next, LevelSide(frame_width, level + 1), LevelSide(frame_height, level + 1),
                             row.channels);
            // The level just made becomes the source of the one after it. `planes` keeps the
            // address to free, whichever half is current.
            uint8_t* held = plane;
            plane = next;
            next = held;
        }
    }
    free(planes);

    uint64_t uncompressed[kKtx2MaxLevels] = {};
    // Taken before compression replaces the streams, because the level index needs both sizes.
    for (uint32_t level = 0; level < level_count; ++level) uncompressed[level] = levels[level].size;
    if (ok && supercompress) {
        for (uint32_t level = 0; level < level_count && ok; ++level) {
            vyr_vector_t<uint8_t> packed = {};
            // The bound is zstd's worst case, so compression cannot run out of room. Each level is
            // a separate zstd frame and can be inflated alone.
            packed.resize((uint32_t)ZSTD_compressBound(levels[level].size));
            const size_t written =
                ZSTD_compress(packed.data, packed.size, levels[level].data, levels[level].size, kShapeZstdLevel);
            ok = !ZSTD_isError(written);
            packed.size = ok ? (uint32_t)written : 0;
            levels[level].free();
            levels[level] = packed;
        }
    }

    if (ok) {
        vyr_vector_t<uint8_t> key_values = {};
        // KTX2 wants its keys sorted, and KTXswizzle comes before KTXwriter. The BC7 row has no
        // swizzle and leaves the key out.
        if (row.swizzle) AppendKtx2KeyValue(&key_values, "KTXswizzle", row.swizzle);
        AppendKtx2KeyValue(&key_values, "KTXwriter", kKtx2WriterName);
        // A 64 x 64 frame has 7 levels, so the descriptor starts at 80 + 24 * 7 = 248 and, with
        // one sample, the key/values at 248 + 44 = 292. All parts are multiples of 4, which keeps
        // the entries padded in their own vector aligned in the file too.
        const uint32_t dfd_offset = kKtx2HeaderBytes + kKtx2LevelEntryBytes * level_count;
        const uint32_t dfd_length = 4 + kDfdBasicBlockBytes + kDfdSampleBytes * (row.channels == 2 ? 2 : 1);
        AppendBytes(output, ktx2_identifier, sizeof(ktx2_identifier));
        AppendU32(output, row.vulkan_format);
        AppendU32(output, 1); // typeSize
        AppendU32(output, frame_width);
        AppendU32(output, frame_height);
        AppendU32(output, 0); // pixelDepth
        // In KTX2 a layerCount of 0 means a plain texture, not an array of one.
        AppendU32(output, frames > 1 ? frames : 0);
        AppendU32(output, 1); // faceCount
        AppendU32(output, level_count);
        AppendU32(output, supercompress ? kKtx2SchemeZstd : kKtx2SchemeNone);
        AppendU32(output, dfd_offset);
        AppendU32(output, dfd_length);
        AppendU32(output, dfd_offset + dfd_length);
        AppendU32(output, key_values.size);
        AppendU64(output, 0); // no supercompression global data
        AppendU64(output, 0);
        // Offsets are known only as the level data is appended, so the index is reserved as zeros
        // and patched in the loop below.
        AppendZeros(output, (uint64_t)kKtx2LevelEntryBytes * level_count);
        AppendDataFormatDescriptor(output, row, supercompress);
        AppendBytes(output, key_values.data, key_values.size);
        key_values.free();
        for (uint32_t level = level_count; level-- > 0;) {
            if (!supercompress) {
                // Uncompressed levels must start on a multiple of the block size. In the 64 x 64
                // BC7 case the key/values end at 324, so 12 zeros move the first level to 336.
                const uint32_t misaligned = output->size % row.bytes_per_block;
                if (misaligned) AppendZeros(output, row.bytes_per_block - misaligned);
            }
            const uint32_t entry = kKtx2HeaderBytes + kKtx2LevelEntryBytes * level;
            WriteU64At(output, entry, output->size);
            WriteU64At(output, entry + 8, levels[level].size);
            WriteU64At(output, entry + 16, uncompressed[level]);
            AppendBytes(output, levels[level].data, levels[level].size);
        }
    }
    for (uint32_t level = 0; level < level_count; ++level) levels[level].free();
    return ok;
}

// The frame layout is not stored, so a reader has to know it from elsewhere. PackShapeTexels takes
// red as the luminance, so the sheet should have been through ConvertShapePixels first.
bool EncodePngShape(const vesk_bitmap_t* bitmap, uint32_t format, vyr_vector_t<uint8_t>* output) {
    const uint32_t channels = ShapeFormatChannels(format);
    const uint64_t texels = (uint64_t)bitmap->width * bitmap->height;
    uint8_t* packed = (uint8_t*)malloc(texels * channels);
    if (!packed) return false;
    PackShapeTexels(format, bitmap->data, texels, packed);
    const int written = stbi_write_png_to_func(AppendPngBytes, output, (int)bitmap->width, (int)bitmap->height,
                                               (int)channels, packed, (int)(bitmap->width * channels));
    free(packed);
    return written != 0;
}

} // namespace

void AppendPngBytes(void* context, void* data, int size) {
    if (context && data && size > 0) AppendBytes((vyr_vector_t<uint8_t>*)context, data, (uint64_t)size);
}

// The length field counts both strings with their terminators but not the padding. KTXwriter takes
// 10 + 17 = 27 bytes, which makes 31 with the field and 32 once padded.
void AppendKtx2KeyValue(vyr_vector_t<uint8_t>* vector, const char* key, const char* value) {
    const uint32_t key_bytes = (uint32_t)strlen(key) + 1;
    const uint32_t value_bytes = (uint32_t)strlen(value) + 1;
    AppendU32(vector, key_bytes + value_bytes);
    AppendBytes(vector, key, key_bytes);
    AppendBytes(vector, value, value_bytes);
    const uint32_t misaligned = vector->size % 4;
    if (misaligned) AppendZeros(vector, 4 - misaligned);
}

bool EncodeShapePixels(const vesk_bitmap_t* bitmap, uint32_t format, uint32_t frames, uint32_t frame_width,
                       uint32_t frame_height, bool supercompress, vyr_vector_t<uint8_t>* output,
                       const std::atomic<bool>* cancel) {
    if (!output) return false;
    output->clear();
    if (!bitmap || !bitmap->data || bitmap->width == 0 || bitmap->height == 0) return false;
    // Later steps read width * height texels without looking at `size` again.
    if (bitmap->size < (uint64_t)bitmap->width * bitmap->height * 4) return false;
    if (frames == 0) frames = 1;
    if (frame_width == 0) frame_width = bitmap->width;
    if (frame_height == 0) frame_height = bitmap->height;
    bool ok;
    if (const BlockFormatInfo* row = ShapeBlockFormatRow(format)) {
        // The limits stand first in the chain because the size arithmetic of EncodeKtx2Shape
        // relies on them.
        ok = frame_width <= kShapeMaxSide && frame_height <= kShapeMaxSide && frames <= kShapeMaxLayers &&
             EncodeKtx2Shape(bitmap, *row, frames, frame_width, frame_height, supercompress, output, cancel);
    } else {
        // A PNG file keeps the whole sheet, which every reader takes only within the side limit.
        ok = bitmap->width <= kShapeMaxSide && bitmap->height <= kShapeMaxSide && EncodePngShape(bitmap, format, output);
    }
    if (!ok) output->clear();
    return ok;
}

} // namespace vyr_editor
