// Loading block-compressed shapes: a KTX2 file validated field by field, then either every mip
// level kept as block data for the GPU, or level 0 decoded on the CPU by the shape block codec when
// the GPU cannot sample the format.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include <zstd.h>

#include "render/block_shapes.h"
#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"

namespace vyr_editor {

namespace {

// Turns the bytes of a KTX2 block shape into the CPU side of a render image. ValidateBlockShape
// first fills a BlockShapeFile with the header, the counts and the level index, and the two
// loaders rely on its checks instead of repeating them. One loader unpacks every level as blocks,
// the other unpacks level 0 and decodes it to pixels; both get their bytes through ReadLevel and
// hand a malloc'd buffer to the image on success. The atomic flag is the only state kept between
// calls, and it steers just the choice of loader.
std::atomic<bool> force_cpu_fallback{false};

// The reasons are string literals, so callers may keep the returned pointer and must not free it.
constexpr const char* kNotKtx2 = "it is not a KTX2 file";
constexpr const char* kFormatMismatch = "the KTX2 vkFormat does not match its shape format";
constexpr const char* kNot2d = "it is not a 2D KTX2 file with a single face";
constexpr const char* kUnknownScheme = "it uses a KTX2 supercompression scheme this loader can't inflate";
constexpr const char* kNoSize = "the KTX2 file has no size";
constexpr const char* kTooLarge = "the KTX2 file is larger than this loader accepts";
constexpr const char* kTooManyLevels = "the KTX2 file has more mip levels than its size allows";
constexpr const char* kIndexTruncated = "the KTX2 level index is truncated";
constexpr const char* kWrongLevelSize = "a KTX2 mip level has the wrong size";
constexpr const char* kLevelOutside = "a KTX2 mip level lies outside the file";
constexpr const char* kNoMemoryToLoad = "there was not enough memory to load it";
constexpr const char* kNoMemoryToDecode = "there was not enough memory to decode it";
constexpr const char* kInflateFailed = "a zstd supercompressed mip level could not be inflated";

// A validated file: its header, layer and level counts and the level index.
struct BlockShapeFile {
    Ktx2Header header;
    uint32_t layers;
    uint32_t levels;
    // Only the first `levels` entries are filled in.
    Ktx2LevelEntry entries[kKtx2MaxLevels];
};

// Returns null when the file can be loaded, otherwise the first reason found. `file` is filled
// along the way, so after a failure it may be incomplete and must not be passed to the loaders.
const char* ValidateBlockShape(const vyr_shape_format_info_s* format, const unsigned char* data, uint64_t size,
                               uint32_t bytes_per_block, BlockShapeFile* file) {
    if (!Ktx2HasIdentifier(data, size)) return kNotKtx2;
    const Ktx2Header& header = file->header = ReadKtx2Header(data);
    // The caller zeroes bytes_per_block for a format the block codec has no row for, so such a
    // format ends here and DecodeLevelZero can use its row without a null check.
    if (header.vk_format != format->block_format || bytes_per_block == 0) return kFormatMismatch;
    if (header.pixel_depth != 0 || header.face_count != 1) return kNot2d;
    if (header.supercompression_scheme != kKtx2SchemeNone && header.supercompression_scheme != kKtx2SchemeZstd) {
        return kUnknownScheme;
    }
    if (header.pixel_width == 0 || header.pixel_height == 0) return kNoSize;
    // Sizes past the shape limits are refused before any size is computed from them.
    if (header.pixel_width > kShapeMaxSide || header.pixel_height > kShapeMaxSide || header.layer_count > kShapeMaxLayers) {
        return kTooLarge;
    }
    // A layer count of 0 still means one image. DecodeLevelZero divides by this value, so it must
    // never be 0.
    file->layers = header.layer_count ? header.layer_count : 1;
    file->levels = Ktx2StoredLevelCount(header);
    // The level count comes from the file and drives the loop that writes entries[level], so it is
    // bounded before the loop starts.
    if (file->levels > Ktx2MaxLevelCount(header.pixel_width, header.pixel_height)) return kTooManyLevels;
    // The whole index must be present before any entry is read; the cast keeps the product in 64
    // bits.
    if (size < kKtx2HeaderBytes + (uint64_t)kKtx2LevelEntryBytes * file->levels) return kIndexTruncated;
    for (uint32_t level = 0; level < file->levels; ++level) {
        const Ktx2LevelEntry entry = file->entries[level] = ReadKtx2LevelEntry(data, level);
        // The expected size comes from the dimensions, not from the entry, so the buffers
        // allocated later match what the image really needs.
        const uint64_t expected = Ktx2LevelBytes(header.pixel_width, header.pixel_height, file->layers, bytes_per_block, level);
        if (entry.uncompressed_byte_length != expected) return kWrongLevelSize;
        if (!Ktx2LevelFitsFile(entry, size)) return kLevelOutside;
        // ReadLevel copies a plain level by its uncompressed length, so the stored length, which
        // the range check covers, has to be the same. A zstd level may differ.
        if (header.supercompression_scheme == kKtx2SchemeNone && entry.byte_length != expected) return kWrongLevelSize;
    }
    return nullptr;
}

// Writes one level's uncompressed bytes to `destination`: inflated, or copied when stored plainly.
bool ReadLevel(const BlockShapeFile& file, const unsigned char* data, uint32_t level, uint8_t* destination) {
    const Ktx2LevelEntry& entry = file.entries[level];
    if (file.header.supercompression_scheme == kKtx2SchemeNone) {
        memcpy(destination, data + entry.byte_offset, entry.uncompressed_byte_length);
        return true;
    }
    const size_t inflated =
        ZSTD_decompress(destination, entry.uncompressed_byte_length, data + entry.byte_offset, entry.byte_length);
    // A level that inflates to fewer bytes than expected is refused as well, since the end of the
    // malloc'd buffer would stay uninitialised.
    return !ZSTD_isError(inflated) && inflated == entry.uncompressed_byte_length;
}

// Unpacks all levels back to back into one buffer, level 0 first. The image's bitmap is written
// only after the last level succeeded, so a failure leaves it untouched.
const char* LoadBlockLevels(const vyr_shape_format_info_s* format, const unsigned char* data, const BlockShapeFile& file,
                            vyr_render_image_s* image) {
    uint64_t total = 0;
    for (uint32_t level = 0; level < file.levels; ++level) total += file.entries[level].uncompressed_byte_length;
    // A total above the limit skips the allocation and is reported like a failed one.
    uint8_t* levels = total <= kShapeMaxDecodedBytes ? (uint8_t*)malloc(total) : nullptr;
    if (!levels) return kNoMemoryToLoad;
    uint64_t offset = 0;
    for (uint32_t level = 0; level < file.levels; ++level) {
        if (!ReadLevel(file, data, level, levels + offset)) {
            free(levels);
            return kInflateFailed;
        }
        // For an 8x8 single-layer shape with 16-byte blocks the levels take 64, 16, 16 and 16
        // bytes, so they start at 0, 64, 80 and 96 and the total is 112.
        offset += file.entries[level].uncompressed_byte_length;
    }
    image->levels = file.levels;
    image->format = format->block_format;
    memset(&image->bitmap, 0, sizeof(image->bitmap));
    image->bitmap.width = file.header.pixel_width;
    image->bitmap.height = file.header.pixel_height;
    image->bitmap.channels = format->channels;
    image->bitmap.size = total;
    image->bitmap.format = format->block_format;
    image->bitmap.data = levels;
    return nullptr;
}

// Decodes each layer of level 0 and stacks the results top to bottom. With 3 layers of 8x8,
// 16-byte blocks and 4 channels, each layer goes from 64 block bytes to 256 pixel bytes, giving a
// bitmap 24 rows high with a stride of 32 and a size of 768.
const char* DecodeLevelZero(const vyr_shape_format_info_s* format, const unsigned char* data, const BlockShapeFile& file,
                            vyr_render_image_s* image) {
    const BlockFormatInfo* row = ShapeBlockFormatRowOfVulkanFormat(format->block_format);
    const uint32_t width = file.header.pixel_width, height = file.header.pixel_height;
    const uint64_t compressed_bytes = file.entries[0].uncompressed_byte_length;
    const uint64_t layer_pixels = (uint64_t)width * height * row->channels;
    const uint64_t pixel_bytes = layer_pixels * file.layers;
    uint8_t* compressed = nullptr;
    uint8_t* pixels = nullptr;
    if (pixel_bytes <= kShapeMaxDecodedBytes) {
        compressed = (uint8_t*)malloc(compressed_bytes);
        pixels = (uint8_t*)malloc(pixel_bytes);
    }
    if (!compressed || !pixels) {
        // Either pointer may be null here, which free accepts, so one branch covers the size limit
        // and both allocations.
        free(compressed);
        free(pixels);
        return kNoMemoryToDecode;
    }
    if (!ReadLevel(file, data, 0, compressed)) {
        free(compressed);
        free(pixels);
        return kInflateFailed;
    }
    // Validation fixed the level's size for this layer count, and every layer has equal
    // dimensions, so each one takes the same share.
    const uint64_t layer_blocks = compressed_bytes / file.layers;
    for (uint32_t layer = 0; layer < file.layers; ++layer) {
        DecodeBlockPlane(*row, compressed + layer * layer_blocks, width, height, pixels + layer * layer_pixels);
    }
    free(compressed);
    // Zero levels marks the bitmap as plain pixels rather than blocks.
    image->levels = 0;
    image->format = format->pixel_format;
    memset(&image->bitmap, 0, sizeof(image->bitmap));
    image->bitmap.width = width;
    image->bitmap.height = height * file.layers;
    image->bitmap.channels = row->channels;
    image->bitmap.bytes_per_pixel = row->channels;
    image->bitmap.stride = width * row->channels;
    image->bitmap.size = pixel_bytes;
    image->bitmap.format = format->pixel_format;
    image->bitmap.data = pixels;
    return nullptr;
}

} // namespace

vyr_shape_format_info_s ShapeFormatUploadInfo(uint32_t shape_format) {
    // An unknown format is replaced before the lookups, so all four describe the same format.
    if (!ShapeFormatIsKnown(shape_format)) shape_format = vyr_image_format_unknown;
    vyr_shape_format_info_s info = {};
    info.block_format = ShapeFormatBlockGpuFormat(shape_format);
    info.pixel_format = ShapeFormatGpuFormat(shape_format);
    info.channels = ShapeFormatChannels(shape_format);
    info.swizzle = ShapeFormatSwizzle(shape_format);
    return info;
}

// The flag is atomic, so it can be switched while another thread loads; a load reads it once,
// after validation.
void ForceBlockShapeCpuFallback(bool force) { force_cpu_fallback.store(force); }

bool BlockShapeCpuFallbackForced() { return force_cpu_fallback.load(); }

const char* vesk__vyr_load_block_shape(vesk_device_t* device, const vyr_shape_format_info_s* format, const unsigned char* data,
                                       uint64_t size, vyr_render_image_s* image) {
    if (!format || !image) return kNotKtx2;
    uint32_t bytes_per_block = 0;
    vesk_GetFormatPixelData(format->block_format, nullptr, nullptr, nullptr, nullptr, &bytes_per_block);
    // A block size alone isn't enough: the format also needs a codec row, because any file may end
    // up in the CPU decoder.
    if (!ShapeBlockFormatRowOfVulkanFormat(format->block_format)) bytes_per_block = 0;
    BlockShapeFile file = {};
    if (const char* reason = ValidateBlockShape(format, data, size, bytes_per_block, &file)) return reason;
    // These fields are set before any level is unpacked, so they stay filled in even when the
    // chosen loader then fails.
    image->frames = file.layers;
    image->width = file.header.pixel_width;
    image->height = file.header.pixel_height;
    image->swizzle = format->swizzle;
    // A file that leaves its mips to the reader is drawn from decoded pixels, whose mips the upload makes.
    const bool supported = !force_cpu_fallback.load() && device && file.header.level_count != 0 &&
                           vesk_IsImageFormatSupported(device, format->block_format, kBlockShapeImageFlags);
    // Without a device the shape is decoded on the CPU. Both loaders set the image's format to
    // match the data they leave in the bitmap.
    return supported ? LoadBlockLevels(format, data, file, image) : DecodeLevelZero(format, data, file, image);
}

} // namespace vyr_editor
