// Reading KTX2 shape files: the header helpers both shape readers share, the validation of a
// file's header and level index, and the loading of its levels into a record of their own. Every
// count, size and offset is checked against the shape limits and the file before it is used.
#include <stdlib.h>
#include <string.h>

#include <zstd.h>

#include "shape_files/shape_files.h"

namespace vyr_editor {

namespace {

// Puts the value together byte by byte, lowest byte first, so neither the host's byte order nor
// the alignment of `bytes` matters: 01 02 00 00 reads as 513. Nothing here checks a length;
// callers must have done so.
uint32_t ReadU32(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

uint64_t ReadU64(const uint8_t* bytes) { return (uint64_t)ReadU32(bytes) | (uint64_t)ReadU32(bytes + 4) << 32; }

// The record's size rounded up so the level bytes after it start 16-byte aligned.
constexpr uint64_t kRecordBytes = (sizeof(ShapeKtx2Info) + 15) / 16 * 16;

} // namespace

// Asks for a whole header, not just the identifier, so a true result is what lets callers go on to
// ReadKtx2Header, which has no size to check against.
bool Ktx2HasIdentifier(const uint8_t* bytes, uint64_t size) {
    return bytes && size >= kKtx2HeaderBytes && memcmp(bytes, ktx2_identifier, sizeof(ktx2_identifier)) == 0;
}

// Reads up to byte 79 unchecked, so call it only after Ktx2HasIdentifier has accepted the same
// bytes. The values come back raw; ParseShapeKtx2 judges them.
Ktx2Header ReadKtx2Header(const uint8_t* bytes) {
    Ktx2Header header;
    header.vk_format = ReadU32(bytes + 12);
    header.type_size = ReadU32(bytes + 16);
    header.pixel_width = ReadU32(bytes + 20);
    header.pixel_height = ReadU32(bytes + 24);
    header.pixel_depth = ReadU32(bytes + 28);
    header.layer_count = ReadU32(bytes + 32);
    header.face_count = ReadU32(bytes + 36);
    header.level_count = ReadU32(bytes + 40);
    header.supercompression_scheme = ReadU32(bytes + 44);
    header.dfd_byte_offset = ReadU32(bytes + 48);
    header.dfd_byte_length = ReadU32(bytes + 52);
    header.kvd_byte_offset = ReadU32(bytes + 56);
    header.kvd_byte_length = ReadU32(bytes + 60);
    header.sgd_byte_offset = ReadU64(bytes + 64);
    header.sgd_byte_length = ReadU64(bytes + 72);
    return header;
}

// The caller must know that the file holds the index up to this level. The offset is worked out in
// 64 bits, so a large level cannot wrap it.
Ktx2LevelEntry ReadKtx2LevelEntry(const uint8_t* bytes, uint32_t level) {
    const uint8_t* entry = bytes + kKtx2HeaderBytes + (uint64_t)kKtx2LevelEntryBytes * level;
    return {ReadU64(entry), ReadU64(entry + 8), ReadU64(entry + 16)};
}

// Counts the halvings of the longer side down to 1: 300 x 200 goes 300, 150, 75, 37, 18, 9, 4, 2,
// 1, which is 9 levels.
uint32_t Ktx2MaxLevelCount(uint32_t width, uint32_t height) {
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side >>= 1) ++levels;
    return levels;
}

// A count of 0 asks the reader to make the mips itself, yet the file still stores its base level,
// hence 1.
uint32_t Ktx2StoredLevelCount(const Ktx2Header& header) { return header.level_count ? header.level_count : 1; }

bool Ktx2ReaderMakesMips(const uint8_t* bytes, uint64_t size) {
    return Ktx2HasIdentifier(bytes, size) && ReadKtx2Header(bytes).level_count == 0;
}

// A side that halves to nothing stays 1, and partly covered blocks count whole. The `level < 32`
// test comes first because shifting a 32-bit value by 32 or more is undefined.
uint64_t Ktx2LevelBytes(uint32_t width, uint32_t height, uint32_t layers, uint32_t bytes_per_block, uint32_t level) {
    const uint64_t level_width = level < 32 && (width >> level) ? width >> level : 1;
    const uint64_t level_height = level < 32 && (height >> level) ? height >> level : 1;
    const uint64_t blocks = (level_width + kBlockSide - 1) / kBlockSide * ((level_height + kBlockSide - 1) / kBlockSide);
    return blocks * (layers ? layers : 1) * bytes_per_block;
}

// Subtracting after the offset test avoids a sum of offset and length that could wrap. In a file
// of 100 bytes, offset 90 with length 20 fails, since only 10 bytes remain.
bool Ktx2LevelFitsFile(const Ktx2LevelEntry& entry, uint64_t file_size) {
    return entry.byte_length != 0 && entry.byte_offset <= file_size && entry.byte_length <= file_size - entry.byte_offset;
}

// On success the level pointers in `info` point into `bytes`, which must outlive them. A failure
// inside the level loop leaves earlier levels filled in, so `info` means something only when this
// returns true.
bool ParseShapeKtx2(const uint8_t* bytes, uint64_t size, ShapeKtx2Info* info) {
    if (!info) return false;
    memset(info, 0, sizeof(*info));
    if (!Ktx2HasIdentifier(bytes, size)) return false;
    const Ktx2Header header = ReadKtx2Header(bytes);
    const BlockFormatInfo* row = ShapeBlockFormatRowOfVulkanFormat(header.vk_format);
    if (!row) return false;
    if (header.face_count != 1 || header.pixel_depth != 0) return false;
    if (header.pixel_width == 0 || header.pixel_height == 0) return false;
    if (header.supercompression_scheme != kKtx2SchemeNone && header.supercompression_scheme != kKtx2SchemeZstd) return false;
    // Sizes past the shape limits are refused before any size is computed from them.
    if (header.pixel_width > kShapeMaxSide || header.pixel_height > kShapeMaxSide || header.layer_count > kShapeMaxLayers) {
        return false;
    }
    const uint32_t level_count = Ktx2StoredLevelCount(header);
    // Bounds the count before it is used to size the level index and to step through the arrays in
    // `info`.
    if (level_count > Ktx2MaxLevelCount(header.pixel_width, header.pixel_height)) return false;
    if (size < kKtx2HeaderBytes + (uint64_t)kKtx2LevelEntryBytes * level_count) return false;

    const uint32_t layers = header.layer_count ? header.layer_count : 1;
    for (uint32_t level = 0; level < level_count; ++level) {
        const Ktx2LevelEntry entry = ReadKtx2LevelEntry(bytes, level);
        const uint64_t expected = Ktx2LevelBytes(header.pixel_width, header.pixel_height, layers, row->bytes_per_block, level);
        // The size must match exactly, because loading allocates and copies by these uncompressed
        // sizes.
        if (entry.uncompressed_byte_length != expected || !Ktx2LevelFitsFile(entry, size)) return false;
        if (header.supercompression_scheme == kKtx2SchemeNone && entry.byte_length != expected) return false;
        info->level_data[level] = bytes + entry.byte_offset;
        info->stored_sizes[level] = entry.byte_length;
        info->uncompressed_sizes[level] = entry.uncompressed_byte_length;
        // For Zstandard files this stays null from the memset, as no decoded bytes exist until
        // LoadShapeKtx2Levels makes them.
        if (header.supercompression_scheme == kKtx2SchemeNone) info->decoded_data[level] = info->level_data[level];
    }
    info->width = header.pixel_width;
    info->height = header.pixel_height;
    info->layers = layers;
    info->level_count = level_count;
    info->bytes_per_block = row->bytes_per_block;
    info->vulkan_format = header.vk_format;
    info->supercompression_scheme = header.supercompression_scheme;
    return true;
}

// True for every scheme but none, including ones ParseShapeKtx2 refuses, so it does not promise
// that the file can be loaded.
bool ShapeKtx2IsSupercompressed(const uint8_t* bytes, uint64_t size) {
    return Ktx2HasIdentifier(bytes, size) && ReadKtx2Header(bytes).supercompression_scheme != kKtx2SchemeNone;
}

// Record and level bytes share one allocation, so a single free of the returned pointer releases
// both.
ShapeKtx2Info* LoadShapeKtx2Levels(const uint8_t* bytes, uint64_t size) {
    ShapeKtx2Info parsed;
    if (!ParseShapeKtx2(bytes, size, &parsed)) return nullptr;
    uint64_t total = 0;
    for (uint32_t level = 0; level < parsed.level_count; ++level) total += parsed.uncompressed_sizes[level];
    if (total > kShapeMaxDecodedBytes) return nullptr;
    ShapeKtx2Info* record = (ShapeKtx2Info*)malloc(kRecordBytes + total);
    if (!record) return nullptr;
    *record = parsed;
    // The record owns a copy of every level: it may outlive the file bytes it was read from.
    uint8_t* place = (uint8_t*)record + kRecordBytes;
    for (uint32_t level = 0; level < parsed.level_count; ++level) {
        const uint64_t length = parsed.uncompressed_sizes[level];
        if (parsed.supercompression_scheme == kKtx2SchemeZstd) {
            // `length` is also the room given to zstd, so a level that inflates to more is an
            // error rather than an overrun; one that inflates to less is caught by the comparison.
            const size_t inflated = ZSTD_decompress(place, length, parsed.level_data[level], parsed.stored_sizes[level]);
            if (ZSTD_isError(inflated) || inflated != length) {
                free(record);
                return nullptr;
            }
            // The compressed bytes are not copied, so the parsed pointer into the file is cleared
            // rather than left to dangle.
            record->level_data[level] = nullptr;
        } else {
            // Without compression the parser required the stored size to equal the uncompressed
            // one, so `length` stays within the file.
            memcpy(place, parsed.level_data[level], length);
            record->level_data[level] = place;
        }
        record->decoded_data[level] = place;
        place += length;
    }
    return record;
}

} // namespace vyr_editor
